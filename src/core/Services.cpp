/*
 * Keeps one process-wide Services implementation, reached through services() and replaced through
 * setServices(). Until something else is installed, a passive one answers each box with the first
 * button of its style, cancels every dialog, starts and plays nothing, refuses power-off, and
 * passes the real clock and system locale through. setServices hands back the implementation it
 * replaced, so a caller can put it back later.
 */
#include "core/Services.h"

#include "core/ProgramCall.h"

namespace core {

// Only the low three bits choose the button set, so icon and default-button bits do not matter:
// vbYesNo | vbQuestion is 36, 36 & 7 is 4, which gives vbYes. vbOKOnly, vbOKCancel and the unused
// codes 6 and 7 give vbOK.
int firstButtonOf(int style) {
    switch (style & 7) {
    case vbAbortRetryIgnore:
        return vbAbort;
    case vbYesNoCancel:
    case vbYesNo:
        return vbYes;
    case vbRetryCancel:
        return vbRetry;
    default:
        return vbOK;
    }
}

namespace {

class PassiveServices final : public Services {
public:
    int msgBox(QWidget*, const QString&, int style, const QString&) override { return firstButtonOf(style); }
    std::optional<QString> inputBox(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    QStringList openFiles(const FileDialogRequest&) override { return {}; }
    QString saveFile(const FileDialogRequest&) override { return {}; }
    QString browseForFolder(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<qint32> chooseColor(QWidget*, qint32) override { return std::nullopt; }
    void openUrl(const QUrl&, std::function<void(const QString&)> done) override {
        AnswerLater(std::move(done), QStringLiteral("No services are installed."));
    }
    bool startProgram(const QString&, const QStringList&) override { return false; }
    bool playSound(const QString&) override { return false; }
    void stopSound() override {}
    bool powerOff(QString* error) override {
        if (error) *error = QStringLiteral("No services are installed.");
        return false;
    }
    QDateTime now() override { return QDateTime::currentDateTime(); }
    QLocale locale() override { return QLocale::system(); }
};

// The slot is a function-local static, so it is filled with the passive implementation on first
// use, whatever the order of static initialisation.
std::unique_ptr<Services>& slot() {
    static std::unique_ptr<Services> current = std::make_unique<PassiveServices>();
    return current;
}

} // namespace

Services& services() {
    return *slot();
}

// A null implementation puts a fresh passive one in the slot, so services() always has an object
// to return.
std::unique_ptr<Services> setServices(std::unique_ptr<Services> impl) {
    if (!impl) impl = std::make_unique<PassiveServices>();
    std::swap(slot(), impl);
    return impl;
}

} // namespace core
