#include "listviews/frmStat.h"

#include "components/cAudioConverter.h"
#include "controls/ShownText.h"
#include "controls/cGrid.h"
#include "controls/cProgressBar.h"
#include "core/Services.h"
#include "core/mdlFileSystem.h"
#include "core/mdlModes.h"
#include "dialogs/mdlSetFormIcon32.h"
#include "listviews/ItemsGrid.h"
#include "settings/SettingsVariables.h"
#include "threads/JobThread.h"
#include "workerhost/MediaWorkers.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <deque>
#include <memory>
#include <vector>

namespace listviews {

frmStat* g_frmStat = nullptr;
bool g_bCancelAdding = false;
} // namespace listviews

using listviews::g_bCancelAdding;
using listviews::g_frmStat;

frmStat::frmStat(QWidget* owner)
    : QDialog(owner), cAudioConverter1(std::make_unique<components::cAudioConverter>()),
      m_thread(std::make_unique<threads::JobThread>()) {
    setObjectName(QStringLiteral("frmStat"));
    setWindowTitle(QStringLiteral("Add Files"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    lblStat = new QLabel(QStringLiteral("Adding"), this);
    lblStat->setObjectName(QStringLiteral("lblStat"));
    lblStat->setTextFormat(Qt::PlainText);
    lblStat->setMinimumWidth(360);
    // Long paths must not widen the window.
    lblStat->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    cProgressBar1 = new cProgressBar(this);
    cProgressBar1->setObjectName(QStringLiteral("cProgressBar1"));

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdCancel, &QPushButton::clicked, this, &frmStat::cmdCancel_Click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblStat);
    layout->addWidget(cProgressBar1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    dialogs::SetFormIcon(this, QStringLiteral("replace2"), true);
    g_bCancelAdding = false;

    // The results are taken every few milliseconds while they come, as a
    // list is read (ListLoad): one insert per slice, however many rows.
    m_drainTimer = new QTimer(this);
    m_drainTimer->setInterval(5);
    connect(m_drainTimer, &QTimer::timeout, this, &frmStat::Drain);
}

frmStat::~frmStat() {
    if (g_frmStat == this) g_frmStat = nullptr;
    if (m_loop) m_loop->quit();
}

frmStat* frmStat::Load(QWidget* owner) {
    if (!g_frmStat) g_frmStat = new frmStat(owner); // owned by `owner`; Unload deletes it
    g_bCancelAdding = false;
    return g_frmStat;
}

void frmStat::Unload() {
    frmStat* w = g_frmStat;
    if (!w) return;
    g_frmStat = nullptr;
    w->Form_Unload();
    w->hide();
    if (w->m_bAdding)
        w->deleteLater(); // still inside its own add: delete once that has returned
    else
        delete w;
}

void frmStat::Form_Unload() {
    cmdCancel_Click();
    // The job thread has ended once the add returned; only then may the
    // converter it used be released.
    if (!m_bAdding) cAudioConverter1->Close();
}

void frmStat::cmdCancel_Click() {
    g_bCancelAdding = true;
    if (m_thread) m_thread->abort();
}

void frmStat::closeEvent(QCloseEvent* event) {
    if (m_bAdding) {
        // Closing while adding stops the add; the add closes the window itself.
        cmdCancel_Click();
        event->ignore();
        return;
    }
    Form_Unload();
    QDialog::closeEvent(event);
}

void frmStat::reject() {
    // Escape: the same as Cancel while adding.
    if (m_bAdding) {
        cmdCancel_Click();
        return;
    }
    QDialog::reject();
}

void frmStat::AddFilesToList(QStringList& Data, cGrid& cGrid1, QWidget* frm, bool /*bHide*/,
                             const itemlists::MainWindowLink& link) {
    if (m_bAdding) return; // one add at a time
    m_bAdding = true;
    m_bJobEnded = false;
    m_pending.clear();
    m_grid = &cGrid1;
    m_taken = std::make_unique<listviews::ItemRowBatch>(cGrid1);
    m_lastAdded.clear();
    m_lastIndex = 0;
    m_appendNs = 0;
    m_sinceAppend.start();

    // Shown without blocking the caller; the owner takes no input meanwhile,
    // so the grid and the tree cannot change under the add.
    if (frm && parentWidget() != frm) setParent(frm, windowFlags());
    setWindowModality(Qt::WindowModal);
    show();

    const qint32 count = static_cast<qint32>(Data.size());
    cProgressBar1->setMin(1);
    cProgressBar1->setMax(count + 1);
    cProgressBar1->setValue(1);

    cGrid1.setRedraw(false);

    if (count > 0 && !g_bCancelAdding) {
        const QStringList paths = Data;
        const itemlists::AddTagDefaults tags = itemlists::AddTagDefaults::FromSettings();
        components::cAudioConverter* converter = cAudioConverter1.get();
        using threads::JobThread;
        QEventLoop loop;
        m_loop = &loop;
        auto ended = [this] {
            m_bJobEnded = true;
            // The results still waiting are taken and shown now, without
            // waiting for the timer.
            if (!m_bDraining) Drain();
            while (!m_bDraining && !m_pending.isEmpty())
                Drain();
            MaybeFinish();
        };
        const auto c1 = connect(m_thread.get(), &JobThread::done, this, ended);
        const auto c2 = connect(m_thread.get(), &JobThread::aborted, this, ended);
        const auto c3 = connect(m_thread.get(), &JobThread::error, this, ended);
        const bool started = m_thread->start([this, paths, tags, converter](JobThread::Context& ctx) {
            namespace media = workerhost::media;
            // One add is one run of examinations, as reading a list is: its
            // costly files spend a bounded budget, and its files go to the
            // examining workers a few ahead of the one in hand, which the
            // workers take in turn; the rows go out in the order of the paths.
            const media::BudgetScope charged(std::make_shared<media::ExaminationBudget>());
            const qint32 n = qint32(paths.size());
            const qint32 ahead = 2 * media::ExaminerCount();
            std::deque<itemlists::AddFileCheck> checked; // of the paths from the one in hand on
            for (qint32 i = 0, next = 0; i < n; ++i) {
                if (ctx.aborted()) return JobThread::Outcome::aborted();
                std::vector<workerhost::SourceFile> files;
                for (; next < n && next <= i + ahead; ++next) {
                    checked.push_back(itemlists::CheckFileForList(paths[next]));
                    if (checked.back().examine) files.push_back(std::move(checked.back().file));
                }
                if (!files.empty()) media::ExamineAhead(std::move(files));
                itemlists::AddFileCheck check = std::move(checked.front());
                checked.pop_front();
                Pending p;
                p.index = i + 1;
                p.path = paths[i];
                p.result = check.examine ? itemlists::ExamineFileForList(paths[i], *converter, tags)
                                         : std::move(check.result);
                if (ctx.aborted()) return JobThread::Outcome::aborted();
                ctx.post([this, p = std::move(p)]() mutable { Enqueue(std::move(p)); });
            }
            return JobThread::Outcome::done();
        });
        const QPointer<frmStat> alive(this);
        if (started) {
            m_drainTimer->start();
            loop.exec();
        }
        if (!alive) return; // the window went with its owner while adding
        m_drainTimer->stop();
        m_loop = nullptr;
        disconnect(c1);
        disconnect(c2);
        disconnect(c3);
    }
    m_pending.clear();
    m_taken.reset();

    cGrid1.setRedraw(true);

    const qint32 rows = cGrid1.Rows();
    if (rows > 0) {
        cGrid1.setSelectedRow(settings::g_bSelectTheLastItem ? rows : 1);
        itemlists::MainWindowLink::Call(link.GetFileInfoToGridInfo, "GetFileInfoToGridInfo");
        cGrid1.setSelectedCol(2);
        itemlists::MainWindowLink::Call(link.EmptyPanel, "EmptyPanel", false, QString());
        itemlists::MainWindowLink::Call(link.PanelText, "PanelText", QStringLiteral("Items List Properties"),
                                        QString::number(rows) + " Items.");
        itemlists::MainWindowLink::Call(link.PanelText, "PanelText", QStringLiteral("Main"),
                                        QStringLiteral("Ready."));
    } else {
        itemlists::MainWindowLink::Call(link.EmptyPanel, "EmptyPanel", true, QString());
    }

    m_grid = nullptr;
    m_bAdding = false;
    // The add unloads the window; the caller's Unload then deletes it.
    hide();
    Form_Unload();
}

void frmStat::Enqueue(Pending p) {
    // Taken by the drain timer, or when the job ends.
    m_pending.enqueue(std::move(p));
}

void frmStat::Drain() {
    // A refusal's message box runs events; results arriving meanwhile wait
    // their turn here, so rows keep the order of the paths.
    if (m_bDraining) return;
    m_bDraining = true;
    constexpr qint64 kSliceMs = 6;
    QElapsedTimer slice;
    slice.start();
    using itemlists::AddFileResult;
    while (!m_pending.isEmpty() && slice.elapsed() < kSliceMs) {
        // After Cancel the file shown last is done; the ones probed ahead are dropped.
        if (g_bCancelAdding) {
            m_pending.clear();
            break;
        }
        const Pending p = m_pending.dequeue();
        switch (p.result.kind) {
        case AddFileResult::Skipped:
            break;
        case AddFileResult::Refused:
            // The rows before it are shown first: its message comes at its turn.
            ShowTaken(true);
            core::services().msgBox(
                this,
                itemlists::CannotAddText(controls::ShownLine(p.path), controls::ShownLine(p.result.reason)),
                core::vbInformation, core::g_sProductName + " " + core::g_sProductVersion);
            break;
        case AddFileResult::Added: {
            itemlists::ItemRow row = p.result.row;
            row.size = core::FormatFileSize(row.bytesSize.toLongLong());
            if (m_taken) m_taken->Add(row);
            m_lastAdded = p.path;
            break;
        }
        }
        m_lastIndex = p.index;
    }
    // The last results are shown at once.
    ShowTaken(m_bJobEnded);
    m_bDraining = false;
    MaybeFinish();
}

void frmStat::ShowTaken(bool now) {
    if (g_bCancelAdding) {
        // Cancel stops after the file shown: what was taken since is dropped.
        if (m_taken) m_taken->Clear();
        return;
    }
    if (!now && m_sinceAppend.nsecsElapsed() < 4 * m_appendNs) return;
    if (m_taken && m_taken->Count() > 0) {
        // Appended after the last row.
        QElapsedTimer append;
        append.start();
        if (m_grid) m_taken->AppendTo(*m_grid);
        m_appendNs = append.nsecsElapsed();
        m_sinceAppend.start();
        lblStat->setText(QStringLiteral("Adding ") + controls::ShownLine(m_lastAdded));
        setWindowTitle(QStringLiteral("Adding ") + controls::ShownLine(m_lastAdded));
    }
    if (m_lastIndex > 0) cProgressBar1->setValue(m_lastIndex);
}

void frmStat::MaybeFinish() {
    if (m_loop && m_bJobEnded && !m_bDraining && m_pending.isEmpty()) m_loop->quit();
}
