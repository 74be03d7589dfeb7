// The Add Files window: shows the progress of adding the paths it is given
// to a grid, with a Cancel button, and appends one marked item row per audio
// file as the list engine (itemlists::ListEngine) hands the rows over, in
// the order of the paths, while the window repaints and answers Cancel. The
// rows that arrived are appended a slice of time at a time, together, so
// that what the GUI thread does per file does not grow with the list.
//
// Protocol: frmStat::Load(owner), g_frmStat->AddFilesToList(...),
// frmStat::Unload(). Saving the list is the caller's.
#pragma once

#include "itemlists/ItemFileCheck.h"
#include "itemlists/MainWindowLink.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>

#include <memory>

class QEventLoop;
class QLabel;
class QTimer;
class QPushButton;
class cGrid;
class cProgressBar;

namespace itemlists {
class ListEngine;
} // namespace itemlists

namespace listviews {
class ItemRowBatch;
} // namespace listviews

class frmStat : public QDialog {
    Q_OBJECT
public:
    explicit frmStat(QWidget* owner = nullptr);
    ~frmStat() override;

    // Creates the window as listviews::g_frmStat (when not loaded yet), owned
    // by `owner`; sets the cancel flag to False.
    static frmStat* Load(QWidget* owner);
    // Unloads listviews::g_frmStat; does nothing when it is not loaded.
    static void Unload();

    // Adds the paths of Data, in order, to cGrid1 (rows appended after the
    // existing ones): folders, empty files and unsupported extensions are
    // skipped silently, files that cannot be added are refused with
    // "Cannot add <path>" and the reason, every other file becomes a marked row. Shows the
    // window (owned by frm, the owner kept from loading when null) while it
    // works and unloads it at the end. `link` reaches the main window's status
    // bar and empty-list panel. bHide is not read. Returns when done.
    void AddFilesToList(QStringList& Data, cGrid& cGrid1, QWidget* frm, bool bHide,
                        const itemlists::MainWindowLink& link = {});

    static bool SupportAudioFile(const QString& sFileName) { return itemlists::SupportAudioFile(sFileName); }
    static QString getLegaName(const QString& sPath) { return itemlists::getLegaName(sPath); }

    // True while AddFilesToList runs.
    bool IsAdding() const { return m_bAdding; }

    // Controls
    QLabel* lblStat = nullptr;
    cProgressBar* cProgressBar1 = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Stops any add: what unloading does.
    void Form_Unload();
    // Takes the results that came, a slice of time at a time.
    void Drain();
    // Appends the rows taken so far and shows the last file taken: `now`,
    // or once the time since the last append is four times what it took.
    void ShowTaken(bool now);
    // True once every result was taken, or the add was cancelled.
    bool AllTaken() const;
    void MaybeFinish();

    // Examines the files and builds their rows (while an add runs).
    std::unique_ptr<itemlists::ListEngine> m_engine;
    // What Drain took from the engine and has not shown yet.
    std::unique_ptr<listviews::ItemRowBatch> m_taken;
    QString m_lastAdded;
    qint32 m_lastIndex = 0;
    // How long the last append took, and the time since: an append whose
    // cost grows with the list (as an assistive tool's copy of the cells
    // does) comes less often, so that it stays a small part of the time.
    qint64 m_appendNs = 0;
    QElapsedTimer m_sinceAppend;
    QTimer* m_drainTimer = nullptr;
    QPointer<cGrid> m_grid;
    QEventLoop* m_loop = nullptr;
    bool m_bAdding = false;
    bool m_bDraining = false;
};

namespace listviews {
// The loaded Add Files window, or null.
extern QPointer<frmStat> g_frmStat;
// Set by Cancel and by unloading the Add Files window; read before each result is taken.
extern bool g_bCancelAdding;
} // namespace listviews
