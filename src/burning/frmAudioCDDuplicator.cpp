/*
 * A window that copies an audio CD through a DuplicateJob, built on the batch-tool frame. Its
 * destination and file-name controls are hidden, and the format area holds the source drive and
 * the writer controls. The ripper and the burner are owned here; the job reads the chosen source,
 * writer and speed through lambdas each time it asks. A timer re-runs cboDevices_Click to recheck
 * the source disc and is stopped while the job runs, since the job then uses the drives. The
 * writer side is handled by the shared WriterControls, and Unload closes both components and
 * deletes the temporary files.
 */
#include "burning/frmAudioCDDuplicator.h"

#include "components/cAudioBurner.h"
#include "components/cAudioCDRipper.h"
#include "controls/ControlColor.h"
#include "controls/DriveComboBox.h"
#include "controls/LinkLabel.h"
#include "controls/cGrid.h"
#include "core/AppPaths.h"
#include "core/Services.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"
#include "dialogs/WindowChrome.h"
#include "discs/DriveRegistry.h"
#include "itemlists/ItemRows.h"
#include "toolframe/CDDevices.h"
#include "toolframe/OpenBatchTool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace burning {
// A QPointer, so it becomes null when the window is destroyed; OpenBatchTool is given its address
// to find an open duplicator.
QPointer<frmAudioCDDuplicator> g_frmAudioCDDuplicator;
} // namespace burning

namespace {

// Names the widget and returns it, so creating and naming fit in one expression.
template <class W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Colour values for lblCDStatus: the first when the disc check passes, the second when it fails.
constexpr qint64 kBlack = 0;
constexpr qint64 kRed = 255;
// Milliseconds between rechecks of the source disc.
constexpr int kStateCheckMs = 3000;

toolframe::frmBatchTool::Design DuplicatorDesign() {
    toolframe::frmBatchTool::Design d;
    d.objectName = QStringLiteral("frmAudioCDDuplicator");
    d.caption = QStringLiteral("Audio CD Duplicator");
    d.settingsTabCaption = QStringLiteral("Duplicator Options    ");
    d.settingsTabIcon = 83;
    d.noticeAppText = QStringLiteral("Execute external program");
    d.runButtonCaption = QStringLiteral("Duplicate");
    d.tracksFrame = true;
    return d;
}

// Returns the same label, so it can wrap a new QLabel inline.
QLabel* Bold(QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

frmAudioCDDuplicator::frmAudioCDDuplicator(cImageList* imgMenu, QWidget* parent,
                                           std::shared_ptr<discs::AudioWriterSeam> writer)
    : frmBatchTool(DuplicatorDesign(), nullptr, jobs::BatchPolicy{}, imgMenu, parent),
      m_ripper(std::make_unique<components::cAudioCDRipper>()),
      m_burner(std::make_unique<components::cAudioBurner>(nullptr, std::move(writer))) {
    cAudioCDRipper1 = m_ripper.get();
    cAudioCDRipper1->setObjectName(QStringLiteral("cAudioCDRipper1"));
    cAudioBurner1 = m_burner.get();
    cAudioBurner1->setObjectName(QStringLiteral("cAudioBurner1"));
    // A real writer's tracks are cached in the program folder while it burns.
    cAudioBurner1->setCacheFolder(core::ProgramFolder());
    // Creates tmrState, the drive combos and m_writer, which the job's lambdas and the Running
    // handler below rely on.
    BuildDriveArea();
    // A disc check that finds an audio CD enables it.
    cmdConvert->setEnabled(false);

    jobs::DuplicateChoices choices;
    // Each choice is read from the controls when the job calls it, not when it is built.
    choices.sourceDevice = [this] { return cboDevices->currentIndex(); };
    choices.writerEntry = [this] { return cboDrv->currentText(); };
    choices.speed = [this] { return m_writer.Speed(); };
    choices.openDestCD = [this] { cmdOpenDestCD_Click(); };
    m_job =
        std::make_unique<jobs::DuplicateJob>(*cAudioCDRipper1, *cAudioBurner1, EndActionsHooks(), choices);
    ShowJob(*m_job);
    // While the job runs, the controls are disabled and the disc checks paused; both resume when
    // it stops.
    connect(m_job.get(), &jobs::Job::Running, this, [this](bool running) {
        EnableControls(!running);
        // The disc is never examined while the job reads or writes a drive.
        if (running)
            tmrState->stop();
        else
            tmrState->start();
    });
    connect(m_job.get(), &jobs::DuplicateJob::SelectRow, cGrid1, &cGrid::setSelectedRow);
    // The job reports the files it will burn, and the grid lists them in place of the CD's tracks.
    connect(m_job.get(), &jobs::DuplicateJob::TracksToBurn, this, &frmAudioCDDuplicator::LoadTempFilesToGrid);
    // A duplication that ended well closes the window.
    connect(m_job.get(), &jobs::Job::Finished, this, [this](bool success) {
        // A failed or stopped duplication leaves the window open.
        if (success) close();
    });
}

frmAudioCDDuplicator::~frmAudioCDDuplicator() = default;

void frmAudioCDDuplicator::BuildDriveArea() {
    // No destination, file names or target format: the temporary folder takes their place.
    for (QWidget* w : std::initializer_list<QWidget*>{
             Label4, txtToPath, cmdSelectPath, lblSetAsDefaultDestination, chkCreateSubFolder, txtUndeForlder,
             chkOverWrite, Label21, cboFileName, lblSetAsDefaultFileName, Image1, lblParameters,
             imgOpenDestFolder, lblOpenDestinationDestinationFolder, lblTimeLeft})
        w->setVisible(false);

    // Everything below goes into the frame's format area, laid out over four columns.
    auto* g = new QGridLayout(formatArea);
    g->setContentsMargins(0, 0, 0, 0);
    Label1 = Named(Bold(new QLabel(QStringLiteral("Source Audio CD:"), formatArea)), "Label1");
    cboDevices = Named(new controls::DriveComboBox(formatArea), "cboDevices");
    cmdOpenCD = Named(new QPushButton(QStringLiteral("Open"), formatArea), "cmdOpenCD");
    cmdCloseCD = Named(new QPushButton(QStringLiteral("Close"), formatArea), "cmdCloseCD");
    lblCDStatus = Named(new QLabel(QStringLiteral("Ready."), formatArea), "lblCDStatus");
    chkOnTheFly =
        Named(new QCheckBox(QStringLiteral("On The Fly - Duplicate without using a temp folder"), formatArea),
              "chkOnTheFly");
    // Created for its object name and ApplyView, but never shown.
    chkOnTheFly->setVisible(false);
    Label2 = Named(Bold(new QLabel(QStringLiteral("Destination Audio CD:"), formatArea)), "Label2");
    cboDrv = Named(new controls::DriveComboBox(formatArea), "cboDrv");
    cboSpeed = Named(new QComboBox(formatArea), "cboSpeed");
    cmdOpenDestCD = Named(new QPushButton(QStringLiteral("Open CD"), formatArea), "cmdOpenDestCD");
    cmdClose = Named(new QPushButton(QStringLiteral("Close CD"), formatArea), "cmdClose");
    lblDiskSize = Named(new QLabel(QStringLiteral("Disk Size"), formatArea), "lblDiskSize");
    lblDiskCapacity = Named(new QLabel(QStringLiteral("Disk Capacity"), formatArea), "lblDiskCapacity");
    lblState = Named(new QLabel(QStringLiteral("State"), formatArea), "lblState");

    // The row advances after the last widget of each row.
    int row = 0;
    g->addWidget(Label1, row++, 0, 1, 4);
    g->addWidget(cboDevices, row, 0, 1, 2);
    g->addWidget(cmdOpenCD, row, 2);
    g->addWidget(cmdCloseCD, row++, 3);
    g->addWidget(lblCDStatus, row++, 0, 1, 4);
    g->addWidget(chkOnTheFly, row++, 0, 1, 4);
    g->addWidget(Label2, row++, 0, 1, 4);
    auto* writerRow = new QHBoxLayout();
    writerRow->addWidget(cboDrv, 1);
    writerRow->addWidget(Named(new QLabel(QStringLiteral("Speeds:"), formatArea), "Label10"));
    writerRow->addWidget(cboSpeed);
    g->addLayout(writerRow, row++, 0, 1, 4);
    g->addWidget(cmdOpenDestCD, row, 2);
    g->addWidget(cmdClose, row++, 3);
    // The disc rows: a caption, a dash and the value.
    auto discRow = [&](const char* name, const QString& caption, const char* dashName, QLabel* value) {
        QLabel* label = new QLabel(caption, formatArea);
        if (name) label->setObjectName(QString::fromLatin1(name));
        QLabel* dash = Named(new QLabel(QStringLiteral("-"), formatArea), dashName);
        g->addWidget(label, row, 0);
        g->addWidget(dash, row, 1);
        g->addWidget(value, row++, 2, 1, 2);
        return QList<QWidget*>{label, dash, value};
    };
    discRow("Label9", QStringLiteral("Disk Size"), "Label6", lblDiskSize);
    discRow(nullptr, QStringLiteral("Disk Capacity"), "Label7", lblDiskCapacity);
    // Filled with the writer's state like the burner's, but never shown here.
    m_stateRow = discRow(nullptr, QStringLiteral("Disk State"), "Label8", lblState);
    for (QWidget* w : m_stateRow)
        w->setVisible(false);
    g->setColumnStretch(0, 1);
    g->setRowStretch(row, 1);

    chkOpenCDdrive = AddEjectBox();

    // Parented to the form. It is started in Form_Load and by the job's Running handler, not here.
    tmrState = Named(new QTimer(this), "tmrState");
    tmrState->setInterval(kStateCheckMs);
    connect(tmrState, &QTimer::timeout, this, &frmAudioCDDuplicator::tmrState_Timer);

    // Filled in the order of WriterControls' fields: burner, cboDrv, cboSpeed, size, capacity,
    // state.
    m_writer = {cAudioBurner1, cboDrv, cboSpeed, lblDiskSize, lblDiskCapacity, lblState};
    // A drive the user picks that holds no disc is told so (the state timer's re-reads are not).
    connect(cboDevices, &QComboBox::activated, this, [this](int index) {
        // SelectDevice must succeed before IsDiscIn is asked. activated comes from the user's
        // choice, so the timer's rechecks never raise this message.
        if (index >= 0 && cAudioCDRipper1->SelectDevice(index) && !cAudioCDRipper1->IsDiscIn())
            core::services().msgBox(this, QStringLiteral("There is no CD in the drive."), core::vbInformation,
                                    core::AppTitle());
    });
    // currentIndexChanged also fires for changes made in code; index -1 (an emptied combo) is
    // skipped.
    connect(cboDevices, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) cboDevices_Click();
    });
    connect(cboDrv, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) cboDrv_Click();
    });
    connect(cmdOpenCD, &QPushButton::clicked, this, &frmAudioCDDuplicator::cmdOpenCD_Click);
    connect(cmdCloseCD, &QPushButton::clicked, this, &frmAudioCDDuplicator::cmdCloseCD_Click);
    connect(cmdOpenDestCD, &QPushButton::clicked, this, &frmAudioCDDuplicator::cmdOpenDestCD_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmAudioCDDuplicator::cmdClose_Click);
}

void frmAudioCDDuplicator::Form_Load() {
    frmBatchTool::Form_Load();
    dialogs::chrome::ApplyView({chkOpenCDdrive, chkOnTheFly}, nullptr, QList<QWidget*>{});
    // The first recheck comes one interval after loading.
    tmrState->start();
}

void frmAudioCDDuplicator::LoadFormatArea() {
    // The temporary folder, for show: the job works out its own path.
    txtToPath->clear();
    // Shows the temporary folder name only; the job builds its own path.
    txtToPath->setEditText(jobs::DuplicatorTempFolder());
    LoadWriterDevices();
    // The callback runs the same disc check as choosing a drive.
    toolframe::LoadCDDevices(*cboDevices, *cAudioCDRipper1, [this] { cboDevices_Click(); });
}

// --- source -----------------------------------------------------------------------

void frmAudioCDDuplicator::cboDevices_Click() {
    // The job has the drives while it runs.
    if (m_job->IsRunning()) return;
    // The first two characters are the drive letter and colon, for example "D:".
    const QString drive = cboDevices->currentText().left(2);
    // The grid is emptied before each check, so a failed check leaves it empty.
    cGrid1->Clear();
    const jobs::DiscCheck check = jobs::CheckAudioCD(*cAudioCDRipper1, cboDevices->currentIndex(), drive);
    controls::ApplyTextColor(lblCDStatus, check.ok ? kBlack : kRed);
    lblCDStatus->setText(check.text);
    // Rips that wait for their burn can be burned whatever the source drive holds now.
    cmdConvert->setEnabled(check.ok || m_job->HasKeptRips());
    if (check.ok) LoadCDTracks(drive);
    // The status text is mirrored into the frame's file-count label.
    lblFilesToConvert->setText(lblCDStatus->text());
}

void frmAudioCDDuplicator::LoadCDTracks(const QString& sDrive) {
    cGrid1->Clear();
    // Redraw is held off while the grid fills; grid rows follow the track numbers from 1.
    cGrid1->setRedraw(false);
    if (cAudioCDRipper1->SelectDevice(cboDevices->currentIndex()) && cAudioCDRipper1->IsAudioCD()) {
        const QString letter = sDrive.left(2);
        for (qint32 n = 1; n <= cAudioCDRipper1->TrackCount(); ++n) {
            const QString path = discs::DriveRegistry::trackPath(letter, n);
            cGrid1->CellDetails(n, cGrid1->ColumnIndex(itemlists::COL_ITEM_NAME), core::GetFileName(path));
            cGrid1->CellDetails(n, cGrid1->ColumnIndex(itemlists::COL_FILE), path);
        }
    }
    cGrid1->setRedraw(true);
    if (cGrid1->Rows() > 0)
        cGrid1->setSelectedRow(1);
    else
        lblCDStatus->setText(QStringLiteral("Insert an Audio CD to the CD drive."));
}

void frmAudioCDDuplicator::tmrState_Timer() {
    // Each tick re-runs the full check, clearing and refilling the grid; it returns early while
    // the job runs.
    cboDevices_Click();
}

void frmAudioCDDuplicator::cmdOpenCD_Click() {
    cAudioCDRipper1->OpenTray();
}

void frmAudioCDDuplicator::cmdCloseCD_Click() {
    cAudioCDRipper1->CloseTray();
}

// --- writer -----------------------------------------------------------------------

void frmAudioCDDuplicator::LoadWriterDevices() {
    m_writer.LoadWriterDevices([this] { cboDrv_Click(); });
}

void frmAudioCDDuplicator::cboDrv_Click() {
    m_writer.ShowDisc();
}

void frmAudioCDDuplicator::cmdOpenDestCD_Click() {
    // Opens the tray of the writer letter currently chosen in cboDrv.
    cAudioBurner1->OpenTray(m_writer.SelectedDrive());
}

void frmAudioCDDuplicator::cmdClose_Click() {
    cAudioBurner1->CloseTray(m_writer.SelectedDrive());
}

// --- the job ------------------------------------------------------------------------

void frmAudioCDDuplicator::cmdConvert_Click() {
    // The guard lets callers outside the button respect the disc check's result.
    if (!cmdConvert->isEnabled()) return;
    m_job->Start();
}

void frmAudioCDDuplicator::EnableControls(bool bEnable) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{cmdExit, cmdConvert, cboDevices, cmdOpenCD, cmdCloseCD, cboDrv,
                                         cboSpeed, cmdOpenDestCD, cmdClose})
        control->setEnabled(bEnable);
}

void frmAudioCDDuplicator::LoadTempFilesToGrid(const QStringList& files) {
    // Rows are numbered from 1 in the order the job gave the files.
    cGrid1->Clear();
    cGrid1->setRedraw(false);
    qint32 row = 0;
    for (const QString& path : files) {
        ++row;
        cGrid1->CellDetails(row, cGrid1->ColumnIndex(itemlists::COL_ITEM_NAME), core::GetFileName(path));
        cGrid1->CellDetails(row, cGrid1->ColumnIndex(itemlists::COL_FILE), path);
    }
    cGrid1->setRedraw(true);
}

void frmAudioCDDuplicator::Unload() {
    // The timer stops first so that no disc check runs against components being closed. The
    // burner's tracks are cleared before it closes, and the temporary files are deleted last.
    tmrState->stop();
    cAudioCDRipper1->Close();
    cAudioBurner1->ClearTracks();
    cAudioBurner1->Close();
    jobs::DeleteTempFiles(jobs::DuplicatorTempFolder());
}

namespace burning {

void OpenAudioCDDuplicator(const toolframe::ToolLaunch& launch) {
    // Goes through the shared opener, with the global pointer as the open instance.
    toolframe::OpenBatchTool<frmAudioCDDuplicator>(
        launch, {.current = &g_frmAudioCDDuplicator,
                 // The main window keeps its hourglass while the duplicator is open.
                 .ownerPointer = dialogs::OwnerPointer::Keep});
}

} // namespace burning
