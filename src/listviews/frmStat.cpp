#include "listviews/frmStat.h"

#include "controls/ShownText.h"
#include "controls/cGrid.h"
#include "controls/cProgressBar.h"
#include "core/Services.h"
#include "core/mdlModes.h"
#include "dialogs/mdlSetFormIcon32.h"
#include "itemlists/ListEngine.h"
#include "listviews/ItemsGrid.h"
#include "settings/SettingsVariables.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace listviews {

QPointer<frmStat> g_frmStat;
bool g_bCancelAdding = false;
} // namespace listviews

using listviews::g_bCancelAdding;
using listviews::g_frmStat;

frmStat::frmStat(QWidget* owner) : QDialog(owner) {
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
}

void frmStat::cmdCancel_Click() {
    g_bCancelAdding = true;
    // The files examined ahead are dropped, and the add ends at once.
    MaybeFinish();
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
        // One add is one run of examinations, as reading a list is: the
        // engine's threads check and examine the files and build the rows,
        // which this thread takes in the order of the paths.
        m_engine = std::make_unique<itemlists::ListEngine>(Data, itemlists::AddTagDefaults::FromSettings(),
                                                           core::services().locale());
        m_engine->SetWake([this] {
            QMetaObject::invokeMethod(
                this, [this] { Drain(); }, Qt::QueuedConnection);
        });
        QEventLoop loop;
        m_loop = &loop;
        const QPointer<frmStat> alive(this);
        m_engine->start();
        m_drainTimer->start();
        Drain();
        if (alive && !AllTaken()) loop.exec();
        if (!alive) return; // the window went with its owner while adding
        m_drainTimer->stop();
        m_loop = nullptr;
        // A cancelled add leaves the examinations under way to end by themselves.
        m_engine.reset();
    }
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

void frmStat::Drain() {
    // A refusal's message box runs events; results arriving meanwhile wait
    // their turn in the engine, so rows keep the order of the paths.
    if (m_bDraining || !m_engine) return;
    m_bDraining = true;
    constexpr qint64 kSliceMs = 6;
    QElapsedTimer slice;
    slice.start();
    while (slice.elapsed() < kSliceMs) {
        // After Cancel the file shown last is done; the ones examined ahead are dropped.
        if (g_bCancelAdding) break;
        const itemlists::ListEngine::Result* result = m_engine->Next();
        if (!result) break;
        if (result->shown) {
            if (m_taken) m_taken->Add(result->row, result->createdText);
            m_lastAdded = QString(result->row.file.constData(), result->row.file.size());
            m_engine->Release();
            m_lastIndex = m_engine->Taken();
            continue;
        }
        const QString text =
            itemlists::CannotAddText(controls::ShownLine(result->path), controls::ShownLine(result->refusal));
        m_engine->Release();
        // The rows before it are shown first: its message comes at its turn.
        ShowTaken(true);
        m_lastIndex = m_engine->Taken();
        const QPointer<frmStat> alive(this);
        core::services().msgBox(this, text, core::vbInformation,
                                core::g_sProductName + " " + core::g_sProductVersion);
        if (!alive) return; // the window went with its owner meanwhile
    }
    // The paths passed over count as done too.
    if (!g_bCancelAdding) m_lastIndex = m_engine->Taken();
    // The last results are shown at once.
    ShowTaken(AllTaken());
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

bool frmStat::AllTaken() const {
    return g_bCancelAdding || !m_engine || m_engine->AllTaken();
}

void frmStat::MaybeFinish() {
    if (m_loop && !m_bDraining && AllTaken()) m_loop->quit();
}
