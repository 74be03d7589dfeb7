/*
 * Builds the Audio Data Burner, which first converts or copies the handed-over items into a
 * temporary "datacdtmp" folder and then writes that folder to a disc. The frame's own run is a
 * DataPrepJob, and the DataDiscJob chains that preparation with a burn stage on one of two engines
 * that share one writer: cAudioDataBurner for the first engine choice and cBurner for the second.
 * The job reads every choice (engine, writer, speed, volume name, file-system boxes) through
 * callbacks at run time, so the controls built in BuildDataArea and their object names must stay
 * as they are. Choosing an engine relists the writers, choosing a writer shows its disc state, and
 * Unload erases the temporary files and stores the engine for the next Form_Load.
 */
#include "burning/frmDataBurner3.h"

#include "burning/WriterControls.h"

#include "controls/DriveComboBox.h"
#include "controls/LinkLabel.h"
#include "controls/cGrid.h"
#include "controls/cProgressBar.h"
#include "core/AppPaths.h"
#include "core/Services.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"
#include "core/mdlSettingStore.h"
#include "core/mdlSupportedDestination.h"
#include "dialogs/WindowChrome.h"
#include "dialogs/mdlFunctionsGui.h"
#include "dialogs/mdlSupportedDestinationGui.h"
#include "files/OutputFiles.h"
#include "files/PartialFiles.h"
#include "jobs/AudioBurnJob.h"
#include "options/frmOptions.h"
#include "settings/RunOutput.h"
#include "settings/SettingsVariables.h"
#include "toolframe/OpenBatchTool.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace burning {
QPointer<frmDataBurner3> g_frmDataBurner3;
} // namespace burning

namespace {

// Sets the object name and returns the widget; the boxTicked callback finds check boxes by exactly
// these names.
template <class W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

const QString kEngineSection = QStringLiteral("BurnerEngine");
const QString kEngineValue = QStringLiteral("cmbEngine");
// Where "Yes" of the missing-engine question leads: the disc libraries' home.
constexpr qint64 kWindowText = 0x80000012; // the system colour of a label's text
const QString kEnginePage = QStringLiteral("https://dev.lovelyhq.com/libburnia/web/wiki");

QString appTitle() {
    return core::g_sProductName + QLatin1Char(' ') + core::g_sProductVersion;
}

// runIsStage makes the frame's run one stage of the data-disc job, not the whole job.
toolframe::frmBatchTool::Design DataBurnerDesign() {
    toolframe::frmBatchTool::Design d;
    d.objectName = QStringLiteral("g_frmDataBurner3");
    d.caption = QStringLiteral("Audio Data Burner");
    d.openDestFolderText = QStringLiteral("Open destination folder"); // it opens the disc's drive
    d.settingsTabCaption = QStringLiteral("Options        ");
    d.settingsTabIcon = 72;
    d.iconName = QStringLiteral("cd_music");
    d.runButtonCaption = QStringLiteral("Burn");
    d.runIsStage = true; // the preparation of the data-disc job
    return d;
}

void MakeBold(QWidget* w) {
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

} // namespace

// The policy's copy-mode callback goes through m_prep, which is only assigned in the body below,
// so it is only usable once construction is done.
frmDataBurner3::frmDataBurner3(cImageList* imgMenu, QWidget* parent,
                               std::shared_ptr<discs::AudioWriterSeam> writer,
                               std::unique_ptr<jobs::ItemJob> converter)
    : frmBatchTool(DataBurnerDesign(), std::make_unique<jobs::DataPrepJob>(std::move(converter)),
                   jobs::DataPrepPolicy([this] { return m_prep->copyMode(); },
                                        [this] { return Run().Output().destExtension; }),
                   imgMenu, parent),
      m_writer(writer ? std::move(writer) : discs::makeLibburnWriter()) {
    // Component() is the DataPrepJob made in the initialiser list above, so the cast matches what
    // was passed to the frame.
    m_prep = &static_cast<jobs::DataPrepJob&>(Component());
    m_first = std::make_unique<components::cAudioDataBurner>(nullptr, m_writer);
    m_second = std::make_unique<components::cBurner>(nullptr, m_writer);
    cAudioDataBurner1 = m_first.get();
    cBurner1 = m_second.get();
    BuildDataArea();

    jobs::DataBurnChoices c;
    c.engine = [this] { return cmbEngine->currentIndex(); };
    c.writerEntry = [this] { return cboDrv->currentText(); };
    c.writerPosition = [this] { return cboDrv->currentIndex(); };
    // A speed entry without a whole number, or an empty list, asks for the engine's maximum speed.
    c.speed = [this] {
        bool ok = false;
        const qint32 v = cboSpeed->currentData().toInt(&ok);
        return ok ? v : components::cAudioDataBurner::kMaxSpeed;
    };
    c.volumeName = [this] { return txtCDName->text(); };
    // A box that no child carries under that name counts as unticked.
    c.boxTicked = [this](const QString& box) {
        const auto* check = findChild<QCheckBox*>(box);
        return check && check->isChecked();
    };
    c.imapi2Installed = [this] { return IsImapi2Installed(); };
    c.eraseTempFiles = [this] { EraseTempFiles(); };
    m_disc = std::make_unique<jobs::DataDiscJob>(Run(), *cAudioDataBurner1, *cBurner1, EndActionsHooks(), c);
    ShowJob(*m_disc);
    // The trays stay shut while the disc is written.
    connect(&m_disc->BurnStage(), &jobs::Job::Running, this, [this](bool running) {
        lblOpenCDDoor->setEnabled(!running);
        lblCloseCDDoor->setEnabled(!running);
    });
}

frmDataBurner3::~frmDataBurner3() {
    // The job and its burn stage go before the engines they listen to.
    m_disc.reset();
}

void frmDataBurner3::BuildDataArea() {
    // No destination, sub-folder or overwrite choice: the items go to the temporary folder.
    for (QWidget* w : std::initializer_list<QWidget*>{
             Label4, txtToPath, cmdSelectPath, lblSetAsDefaultDestination, chkCreateSubFolder, txtUndeForlder,
             chkOverWrite, lblSetAsDefaultFileName, imgOpenDestFolder, lblOpenDestinationDestinationFolder})
        w->setVisible(false);
    MakeBold(cmdConvert);

    auto* g = new QGridLayout(formatArea);
    g->setContentsMargins(0, 0, 0, 0);
    cmbEngine = Named(new QComboBox(formatArea), "cmbEngine");
    cmbEngine->addItems({QStringLiteral("IMAPI V1 - CDs only."), QStringLiteral("IMAPI V2 - CDs / DVDs")});
    // Starting with no engine makes the engine set in Form_Load a real change of index, so its
    // signal fires.
    cmbEngine->setCurrentIndex(-1);
    cboDrv = Named(new controls::DriveComboBox(formatArea), "cboDrv");
    lblCDStatus = Named(new QLabel(QStringLiteral("Ready."), formatArea), "lblCDStatus");
    lblOpenCDDoor = Named(new controls::LinkLabel(QStringLiteral("Open"), formatArea), "lblOpenCDDoor");
    lblOpenCDDoor->setToolTip(QStringLiteral("Open CD"));
    lblCloseCDDoor = Named(new controls::LinkLabel(QStringLiteral("Close"), formatArea), "lblCloseCDDoor");
    lblCloseCDDoor->setToolTip(QStringLiteral("Close CD"));
    lblRefreshCDInfo =
        Named(new controls::LinkLabel(QStringLiteral("Refresh"), formatArea), "lblRefreshCDInfo");
    lblRefreshCDInfo->setToolTip(QStringLiteral("Refresh CD Information"));
    lblSpeeds = new QLabel(QStringLiteral("Speeds:"), formatArea);
    cboSpeed = Named(new QComboBox(formatArea), "cboSpeed");
    lblFileSys = Named(new QLabel(QStringLiteral("File Sytem:"), formatArea), "lblFileSys");
    chkJOLIET = Named(new QCheckBox(QStringLiteral("JOLIET"), formatArea), "chkJOLIET");
    chkISO = Named(new QCheckBox(QStringLiteral("ISO"), formatArea), "chkISO");
    chkUDF = Named(new QCheckBox(QStringLiteral("UDF"), formatArea), "chkUDF");
    chkJOLIET->setChecked(true);
    chkISO->setChecked(true);
    txtCDName = Named(new QLineEdit(formatArea), "txtCDName");
    PublisherID = Named(new QLineEdit(QStringLiteral("Publisher"), formatArea), "PublisherID");
    chkDoNotConvertSource =
        Named(new QCheckBox(
                  QStringLiteral("Do not convert the source files - Burn the files with the same format as "
                                 "they are."),
                  formatArea),
              "chkDoNotConvertSource");
    lblCDFormat = Named(new QLabel(QStringLiteral("CD / DVD Format:"), formatArea), "lblCDFormat");
    MakeBold(lblCDFormat);
    cboTargetFormat = Named(new QComboBox(formatArea), "cboTargetFormat");
    cmdEditTargetFormat = Named(new QPushButton(QStringLiteral("Edit"), formatArea), "cmdEditTargetFormat");
    cmdEditTargetFormat->setToolTip(QStringLiteral("Edit Target Audio Formats"));

    g->addWidget(new QLabel(QStringLiteral("Burning Engine:"), formatArea), 0, 0);
    g->addWidget(cmbEngine, 0, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Destination CD:"), formatArea), 1, 0);
    g->addWidget(cboDrv, 1, 1, 1, 3);
    auto* links = new QHBoxLayout();
    links->addWidget(lblCDStatus);
    links->addStretch(1);
    links->addWidget(lblOpenCDDoor);
    links->addWidget(lblCloseCDDoor);
    links->addWidget(lblRefreshCDInfo);
    g->addLayout(links, 2, 1, 1, 3);
    g->addWidget(lblSpeeds, 3, 0);
    g->addWidget(cboSpeed, 3, 1, 1, 3);
    auto* fs = new QHBoxLayout();
    fs->addWidget(chkJOLIET);
    fs->addWidget(chkISO);
    fs->addWidget(chkUDF);
    fs->addStretch(1);
    g->addWidget(lblFileSys, 4, 0);
    g->addLayout(fs, 4, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("CD Name:"), formatArea), 5, 0);
    g->addWidget(txtCDName, 5, 1);
    g->addWidget(new QLabel(QStringLiteral("Publisher ID:"), formatArea), 5, 2);
    g->addWidget(PublisherID, 5, 3);
    g->addWidget(chkDoNotConvertSource, 6, 0, 1, 4);
    g->addWidget(lblCDFormat, 7, 0);
    g->addWidget(cboTargetFormat, 7, 1, 1, 2);
    g->addWidget(cmdEditTargetFormat, 7, 3);
    g->setColumnStretch(1, 1);
    // The speed row is laid out but hidden for both engines; speeds are still loaded for the first
    // engine and read by the burn.
    lblSpeeds->setVisible(false);
    cboSpeed->setVisible(false);

    chkOpenCDdrive = Named(new QCheckBox(QStringLiteral("Eject the CD door"), TabEvents), "chkOpenCDdrive");
    chkEraseTempfiles =
        Named(new QCheckBox(QStringLiteral("Erase Temp files"), TabEvents), "chkEraseTempfiles");
    MakeBold(chkOpenCDdrive);
    MakeBold(chkEraseTempfiles);
    // Both boxes start ticked here; Form_Load does not read any stored value for them.
    chkOpenCDdrive->setChecked(true);
    chkEraseTempfiles->setChecked(true);
    lblErasetempfilesnow = Named(new controls::LinkLabel(QStringLiteral("Erase temp files now."), TabEvents),
                                 "lblErasetempfilesnow");
    lblErasetempfilesnow->setToolTip(QStringLiteral("Erase temp files now."));
    // The three controls go right after the play-sound box, in this order.
    const int after = eventsLayout->indexOf(chkPlaySound) + 1;
    eventsLayout->insertWidget(after, chkOpenCDdrive);
    eventsLayout->insertWidget(after + 1, chkEraseTempfiles);
    eventsLayout->insertWidget(after + 2, lblErasetempfilesnow);

    // An index of -1 (no engine, or a cleared list) is passed over here and below.
    connect(cmbEngine, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) cmbEngine_Click();
    });
    connect(cboDrv, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) cboDrv_Click();
    });
    connect(lblOpenCDDoor, &controls::LinkLabel::clicked, this, &frmDataBurner3::lblOpenCDDoor_Click);
    connect(lblCloseCDDoor, &controls::LinkLabel::clicked, this, &frmDataBurner3::lblCloseCDDoor_Click);
    connect(lblRefreshCDInfo, &controls::LinkLabel::clicked, this, &frmDataBurner3::lblRefreshCDInfo_Click);
    connect(cmdEditTargetFormat, &QPushButton::clicked, this, &frmDataBurner3::cmdEditTargetFormat_Click);
    connect(lblErasetempfilesnow, &controls::LinkLabel::clicked, this,
            &frmDataBurner3::lblErasetempfilesnow_Click);
    connect(chkDoNotConvertSource, &QCheckBox::clicked, this, &frmDataBurner3::chkDoNotConvertSource_Click);
}

QString frmDataBurner3::StoredEngine() {
    const QString stored =
        core::GetSetting(core::g_sProductName, kEngineSection, kEngineValue, QStringLiteral("0")).trimmed();
    // Anything but the two engines' positions is the first engine.
    return stored == u"1" ? stored : QStringLiteral("0");
}

void frmDataBurner3::Form_Load() {
    frmBatchTool::Form_Load();
    dialogs::chrome::ApplyView(
        {chkDoNotConvertSource, chkOpenCDdrive, chkEraseTempfiles, chkISO, chkUDF, chkJOLIET}, nullptr,
        QList<QWidget*>{});
    // Lists the first engine's writers before any engine is chosen, so cboDrv already has entries.
    LoadImapi1Devices();
    // The engine last used; its writers are listed as it is chosen.
    const qint32 engine = StoredEngine().toInt();
    // setCurrentIndex does not signal when the index does not change, so the handler is called
    // directly in that case.
    if (cmbEngine->currentIndex() == engine)
        cmbEngine_Click();
    else
        cmbEngine->setCurrentIndex(engine);
    {
        // The signal blocker keeps filling the list from raising the change handler for each
        // format added.
        const QSignalBlocker block(cboTargetFormat);
        dialogs::FillDestinationFormats(cboTargetFormat);
    }
    frmOptions* options = frmOptions::instance();
    const QString wanted = options && options->cboTargetFormat ? options->cboTargetFormat->currentText()
                                                               : settings::g_sTargetFormat;
    // findText gives -1 when the format is not in the list, which leaves no format selected.
    cboTargetFormat->setCurrentIndex(cboTargetFormat->findText(wanted, Qt::MatchExactly));
    // The first template, whatever the default file-name format is.
    if (cboFileName->count() > 0) cboFileName->setCurrentIndex(0);
    CheckDoNotConvertEna();
}

QString frmDataBurner3::DriveLetter() const {
    // The first character of the entry; first-engine names and second-engine "path - name" entries
    // both start with the drive's letter.
    return cboDrv->currentText().left(1);
}

// --- engines and writers ---------------------------------------------------------

void frmDataBurner3::cmbEngine_Click() {
    // Any index other than 0, including -1, counts as the second engine, which alone shows the
    // file-system boxes.
    const bool second = cmbEngine->currentIndex() != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{chkJOLIET, chkISO, chkUDF, lblFileSys})
        w->setVisible(second);
    if (!second) {
        LoadImapi1Devices();
        return;
    }
    if (IsImapi2Installed())
        LoadImapi2Devices();
    else
        cmbEngine->setCurrentIndex(0); // raises this handler once more, for the first engine
}

bool frmDataBurner3::IsImapi2Installed() {
    // Asks about installing only when the second engine is missing; "No" and "Yes" both return
    // false after the question.
    if (components::cBurner::IsInstalled()) return true;
    const int answer =
        core::services().msgBox(this,
                                QStringLiteral("Windows XP/2003 users - You need to install the IMAPI2 from "
                                               "Microsoft... \r\n\r\nContinue?"),
                                core::vbYesNo | core::vbInformation, appTitle());
    if (answer == core::vbYes) core::ShellOpen(this, kEnginePage);
    return false;
}

void frmDataBurner3::LoadImapi1Devices() {
    {
        // Signals stay blocked while the list is rebuilt; setting -1 before unblocking makes the
        // later selection of entry 0 a change, so cboDrv_Click runs once for the new first writer.
        const QSignalBlocker block(cboDrv);
        cboDrv->clear();
        const qint32 count = cAudioDataBurner1->DeviceCount();
        // The first engine numbers its writers from 1 to DeviceCount.
        for (qint32 i = 1; i <= count; ++i)
            cboDrv->addItem(cAudioDataBurner1->DeviceName(i));
        cboDrv->setCurrentIndex(-1);
    }
    if (cboDrv->count() > 0) cboDrv->setCurrentIndex(0);
}

void frmDataBurner3::LoadImapi2Devices() {
    {
        const QSignalBlocker block(cboDrv);
        cboDrv->clear();
        // The second engine numbers its writers from 0; each entry is its path, " - " and its
        // name.
        for (qint32 i = 0; i < cBurner1->DeviceCount(); ++i)
            cboDrv->addItem(cBurner1->DevicePath(i) + QStringLiteral(" - ") + cBurner1->DeviceName(i));
        cboDrv->setCurrentIndex(-1);
    }
    if (cboDrv->count() > 0) cboDrv->setCurrentIndex(0);
}

void frmDataBurner3::cboDrv_Click() {
    // Speeds are only listed for the first engine.
    if (cmbEngine->currentIndex() == 0) LoadWriteSpeeds();
    ShowDriveState();
}

void frmDataBurner3::ShowDriveState() {
    // Both engines write through the same drives, named by their letter.
    burning::ShowDriveState(lblCDStatus, cAudioDataBurner1->DriveState(DriveLetter()),
                            QStringLiteral("Ready."), kWindowText);
}

void frmDataBurner3::LoadWriteSpeeds() {
    // Write speeds are numbered from 1. With 3 speeds the list gets 4 entries, the last being
    // "Max.", which is selected at index 3.
    const qint32 count = cAudioDataBurner1->WriteSpeedCount(DriveLetter());
    cboSpeed->clear();
    for (qint32 i = 1; i <= count; ++i) {
        const qint32 kbps = cAudioDataBurner1->WriteSpeed(i);
        cboSpeed->addItem(jobs::SpeedEntryText(kbps), kbps);
    }
    cboSpeed->addItem(QStringLiteral("Max."), components::cAudioDataBurner::kMaxSpeed);
    cboSpeed->setCurrentIndex(cboSpeed->count() - 1);
}

void frmDataBurner3::lblOpenCDDoor_Click() {
    cAudioDataBurner1->OpenTray(DriveLetter());
}

void frmDataBurner3::lblCloseCDDoor_Click() {
    cAudioDataBurner1->CloseTray(DriveLetter());
}

void frmDataBurner3::lblRefreshCDInfo_Click() {
    ShowDriveState();
}

void frmDataBurner3::cmdEditTargetFormat_Click() {
    // After OK this window takes the format the dialog ended on (the Options
    // dialog's) and stores nothing; Exit changes nothing.
    if (!openAudioFormat || !openAudioFormat(this, cboTargetFormat->currentText().left(3))) return;
    frmOptions* options = frmOptions::instance();
    if (options && options->cboTargetFormat)
        cboTargetFormat->setCurrentIndex(options->cboTargetFormat->currentIndex());
}

void frmDataBurner3::chkDoNotConvertSource_Click() {
    CheckDoNotConvertEna();
}

void frmDataBurner3::CheckDoNotConvertEna() {
    // Copying the sources as they are leaves no target format to choose, so the format controls
    // are disabled while the box is ticked.
    const bool convert = !chkDoNotConvertSource->isChecked();
    cboTargetFormat->setEnabled(convert);
    cmdEditTargetFormat->setEnabled(convert);
    lblCDFormat->setEnabled(convert);
}

// --- temporary folder -------------------------------------------------------------

QString frmDataBurner3::GetTempFolder() {
    return core::ProgramFolder() + QStringLiteral("/datacdtmp/");
}

bool frmDataBurner3::EraseTempFiles() {
    // Returns false only while a job runs; a missing folder or a file that cannot be removed still
    // gives true.
    if (IsJobRunning()) return false;
    QString folder = GetTempFolder();
    // Drops the trailing slash so QFileInfo sees the folder itself.
    folder.chop(1);
    // Only the folder itself: never one that a link leads elsewhere.
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir()) return true;
    // Only plain and system files directly in the folder; sub-folders and their contents are left.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        QFile::remove(
            entry.absoluteFilePath()); // a link goes, what it points to stays; a failure is passed over
    // The hidden partial files a killed conversion left (a running writer's stay).
    files::SweepPartialFiles(folder);
    return true;
}

void frmDataBurner3::lblErasetempfilesnow_Click() {
    if (!EraseTempFiles()) {
        core::services().msgBox(this,
                                QStringLiteral("The temporary files are in use until the job has ended."),
                                core::vbInformation, appTitle());
        return;
    }
    core::services().msgBox(this, QStringLiteral("Done.") + QString(28, u' '), core::vbInformation,
                            appTitle());
}

// --- the job ------------------------------------------------------------------------

jobs::BatchRequest frmDataBurner3::Request() const {
    // The frame's request with its destination overridden by the temporary folder, no sub-folder
    // and no overwriting, whatever the hidden controls hold.
    jobs::BatchRequest r = frmBatchTool::Request();
    r.destination = GetTempFolder();
    r.createSubFolder = false;
    r.overwrite = false;
    return r;
}

jobs::RunOutput frmDataBurner3::RunOutput() const {
    // With "Do not convert" ticked, the output is a default RunOutput carrying only the log line,
    // so no destination format or extension is set.
    if (!chkDoNotConvertSource->isChecked()) return frmBatchTool::RunOutput();
    jobs::RunOutput copy;
    copy.logLine = QStringLiteral("Destination format: the source's own");
    return copy;
}

void frmDataBurner3::cmdConvert_Click() {
    if (IsJobRunning()) return;
    // Copy mode is set before Start so the preparation and its policy see the box as it is now.
    m_prep->setCopyMode(chkDoNotConvertSource->isChecked());
    m_disc->Start(Request());
}

// --- closing ------------------------------------------------------------------------

void frmDataBurner3::Unload() {
    // The temporary folder is emptied first; while a job runs, EraseTempFiles leaves it.
    EraseTempFiles();
    // An index of -1 may be stored; StoredEngine reads it back as the first engine.
    core::SaveSetting(core::g_sProductName, kEngineSection, kEngineValue,
                      QString::number(cmbEngine->currentIndex()));
    cAudioDataBurner1->Close();
    cBurner1->Close();
    frmBatchTool::Unload();
}

namespace burning {

void OpenDataBurner(const toolframe::ToolLaunch& launch, const QString& targetFormat) {
    toolframe::OpenBatchTool<frmDataBurner3>(
        launch, {.current = &g_frmDataBurner3,
                 // The preparation's conversions; with "Do not convert" it copies instead.
                 .job = toolframe::NewConverterJob,
                 .make =
                     [&launch](std::unique_ptr<jobs::ItemJob> job) {
                         // No writer is passed, so the constructor makes the libburn writer; the
                         // converter job made by NewConverterJob becomes the preparation's
                         // converter.
                         return std::make_unique<frmDataBurner3>(launch.imgMenu, launch.owner, nullptr,
                                                                 std::move(job));
                     },
                 .handOver =
                     [&launch, &targetFormat](frmDataBurner3& window, cGrid& mainGrid) {
                         // The tool's key becomes both the title label and the window title.
                         window.lblTitle->setText(launch.toolKey);
                         window.setWindowTitle(launch.toolKey);
                         window.cboTargetFormat->setCurrentIndex(
                             window.cboTargetFormat->findText(targetFormat, Qt::MatchExactly));
                         // The suffix completes the count text for the handed-over items.
                         window.HandOver(mainGrid, launch.listName, QStringLiteral(" items to burn."));
                         // The list's name becomes the disc's volume name, which the burn reads
                         // through the volumeName callback.
                         window.txtCDName->setText(launch.listName);
                     },
                 .needsGrid = true,
                 .hourglassWhileLoading = true});
}

} // namespace burning
