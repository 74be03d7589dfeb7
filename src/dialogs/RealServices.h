// The services the running program uses: real dialogs, the desktop, the
// audio server and logind.
#pragma once

#include "core/Services.h"

namespace dialogs {

// Implements every core::Services call on the real desktop; the owned Sound holds state shared
// between playSound and stopSound.
class RealServices final : public core::Services {
public:
    RealServices();
    // Sound is only declared here, so the destructor must be defined where Sound is complete for
    // the std::unique_ptr member to compile.
    ~RealServices() override;

    int msgBox(QWidget* owner, const QString& prompt, int style, const QString& title) override;
    std::optional<QString> inputBox(QWidget* owner, const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    QStringList openFiles(const core::FileDialogRequest& request) override;
    QString saveFile(const core::FileDialogRequest& request) override;
    QString browseForFolder(QWidget* owner, const QString& title, const QString& startDir) override;
    std::optional<qint32> chooseColor(QWidget* owner, qint32 initial) override;
    // Returns before the URL is opened; the outcome comes later through `done`, which receives a
    // failure text.
    void openUrl(const QUrl& url, std::function<void(const QString& failure)> done) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
    bool playSound(const QString& wavFile) override;
    void stopSound() override;
    // Reports failure through the return value, with its reason in `error`.
    bool powerOff(QString* error) override;
    QDateTime now() override;
    QLocale locale() override;

private:
    struct Sound;
    // Owned by this object and destroyed with it.
    std::unique_ptr<Sound> m_sound;
};

} // namespace dialogs
