/*
 * Builds the Audio CD ripper window on the shared batch-tool frame: a fixed design, a job whose
 * ripper does the ripping, and a policy that reads the ripper and the chosen drive index only when
 * it is asked. The constructor first settles which ripper the drive list, disc check and tray
 * button use, then lays out the drive row above the target format row. Changing the drive runs a
 * disc check whose result shows in the status label. HandOverCD fills the window from the main
 * grid's marked tracks and fixes the drive to the CD they came from, and OpenCDRipper opens or
 * reuses the window through OpenBatchTool.
 */
#include "ripping/frmCDRipper.h"

#include "components/cAudioCDRipper.h"
#include "controls/ControlColor.h"
#include "controls/DriveComboBox.h"
#include "controls/cGrid.h"
#include "controls/cStatusBar.h"
#include "core/Services.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"
#include "core/mdlSupportedDestination.h"
#include "itemlists/TreeKeys.h"
#include "jobs/RipperItemJob.h"
#include "listviews/HandOver.h"
#include "options/frmOptions.h"
#include "settings/SettingsVariables.h"
#include "toolframe/CDDevices.h"
#include "toolframe/OpenBatchTool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace ripping {
// A QPointer, so it reads null once the window is destroyed; OpenCDRipper passes it to
// OpenBatchTool as the current window.
QPointer<frmCDRipper> g_frmCDRipper;
}

namespace {

toolframe::frmBatchTool::Design RipperDesign() {
    toolframe::frmBatchTool::Design d;
    d.objectName = QStringLiteral("g_frmCDRipper");
    d.caption = QStringLiteral("Audio CD Ripper");
    d.settingsTabCaption = QStringLiteral("Ripper Options    ");
    d.settingsTabIcon = 25;
    d.iconName = QStringLiteral("cd_music");
    d.noticeAppText = QStringLiteral("Execute external program");
    d.tracksFrame = true;
    d.questionTitle = core::AppTitle;
    return d;
}

// The job owns the ripper (a Qt child), and the window owns the job.
std::unique_ptr<jobs::ItemJob> NewRipperJob() {
    auto* ripper = new components::cAudioCDRipper;
    ripper->setObjectName(QStringLiteral("cAudioCDRipper1"));
    auto job = std::make_unique<jobs::RipperItemJob>(*ripper);
    ripper->setParent(job.get());
    return job;
}

} // namespace

// Without a job from the caller a new ripper job is made. The policy's lambdas read the members
// only when called: before cboDevices exists they give index 0, and qMax turns the -1 of an empty
// combo into 0.
frmCDRipper::frmCDRipper(cImageList* imgMenu, QWidget* parent, std::unique_ptr<jobs::ItemJob> job)
    : frmBatchTool(RipperDesign(), job ? std::move(job) : NewRipperJob(),
                   jobs::RipperPolicy(
                       [this]() -> components::cAudioCDRipper* { return cAudioCDRipper1; },
                       [this]() -> qint32 { return cboDevices ? qMax(0, cboDevices->currentIndex()) : 0; }),
                   imgMenu, parent) {
    // The drive list and the disc check use the ripper that rips, or one of the
    // window's own under a stand-in job.
    if (auto* ripJob = dynamic_cast<jobs::RipperItemJob*>(&Component())) {
        cAudioCDRipper1 = &ripJob->Ripper();
    } else {
        m_ownRipper = std::make_unique<components::cAudioCDRipper>();
        m_ownRipper->setObjectName(QStringLiteral("cAudioCDRipper1"));
        cAudioCDRipper1 = m_ownRipper.get();
    }

    // Row 0 holds the drive label, drive combo, status and Open button, and row 1 the target
    // format; column 1 stretches so the combo takes the spare width.
    auto* g = new QGridLayout(formatArea);
    g->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("Audio CD:"), formatArea);
    Label1->setObjectName(QStringLiteral("Label1"));
    cboDevices = new controls::DriveComboBox(formatArea);
    cboDevices->setObjectName(QStringLiteral("cboDevices"));
    lblCDStatus = new QLabel(QStringLiteral("Ready."), formatArea);
    lblCDStatus->setObjectName(QStringLiteral("lblCDStatus"));
    cmdOpenCD = new QPushButton(QStringLiteral("Open"), formatArea);
    cmdOpenCD->setObjectName(QStringLiteral("cmdOpenCD"));
    g->addWidget(Label1, 0, 0);
    g->addWidget(cboDevices, 0, 1);
    g->addWidget(lblCDStatus, 0, 2);
    g->addWidget(cmdOpenCD, 0, 3);

    AddTargetFormatRow(g, 1);
    g->setColumnStretch(1, 1);

    chkOpenCDdrive = AddEjectBox();
    cmdConvert->setText(QStringLiteral("Rip"));

    // The combo reports -1 when it is cleared; no disc check runs then.
    connect(cboDevices, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) cboDevices_Click();
    });
    connect(cmdOpenCD, &QPushButton::clicked, this, &frmCDRipper::cmdOpenCD_Click);
}

frmCDRipper::~frmCDRipper() = default;

void frmCDRipper::LoadFormatArea() {
    LoadTargetFormatRow();
    // The callback reruns the disc check once the drive list has been loaded.
    toolframe::LoadCDDevices(*cboDevices, *cAudioCDRipper1, [this] { cboDevices_Click(); });
}

void frmCDRipper::cboDevices_Click() {
    // The drive passed on is the first two characters of the selected entry's text. A passed check
    // shows with colour 0, a failed one with 255.
    const jobs::DiscCheck check =
        jobs::CheckAudioCD(*cAudioCDRipper1, cboDevices->currentIndex(), cboDevices->currentText().left(2));
    controls::ApplyTextColor(lblCDStatus, check.ok ? 0 : 255);
    lblCDStatus->setText(check.text);
}

void frmCDRipper::cmdOpenCD_Click() {
    cAudioCDRipper1->OpenTray();
}

void frmCDRipper::HandOverCD(cGrid& mainGrid, const QString& cdNodeKey, const QString& cdNodeText) {
    const qint32 n = listviews::GetMarkedCount(mainGrid);
    const qint64 s = listviews::TotalSeconds(mainGrid, true);
    lblFilesToConvert->setText(QString::number(n) + QStringLiteral(" items to convert."));
    // Clamped to fit qint32, so 3,000,000,000 seconds is stored as 2,147,483,647.
    Run().g_ltmrItemSecsTotal = static_cast<qint32>(qMin<qint64>(s, std::numeric_limits<qint32>::max()));
    cStatusBar1->setPanelText(QStringLiteral("Total Size"),
                              QStringLiteral("Total Time: ") + core::SecondsToTime(s));
    cStatusBar1->setPanelText(QStringLiteral("Total Time"),
                              QStringLiteral("Total Size: ") + listviews::GetTotalSize(mainGrid, true));
    txtUndeForlder->setText(core::MakeSafeFileName(cdNodeText));
    // Every track goes to its own row with its mark: row n stays track n.
    listviews::CopyGridRows(mainGrid, *cGrid1, false);
    const QString drive = itemlists::GetCDNameNode(cdNodeKey);
    // The first entry whose text starts with the CD's drive name, ignoring case, is chosen. When
    // no tree node was given, the name is empty and nothing is chosen.
    for (int i = 0; i < cboDevices->count() && !drive.isEmpty(); ++i) {
        if (!cboDevices->itemText(i).startsWith(drive, Qt::CaseInsensitive)) continue;
        // Setting the index that is already current emits no change signal, so the check is called
        // directly; any other index runs it through the connection.
        if (cboDevices->currentIndex() == i)
            cboDevices_Click();
        else
            cboDevices->setCurrentIndex(i);
        // Locking the drive row keeps the handed-over tracks tied to the CD they were listed from.
        cboDevices->setEnabled(false);
        cmdOpenCD->setEnabled(false);
        break;
    }
}

namespace ripping {

void OpenCDRipper(const toolframe::ToolLaunch& launch) {
    // Without a tree the node is null, and empty key and text are handed over.
    const cTreeViewNode node = launch.tree ? launch.tree->SelectedItem() : cTreeViewNode();
    toolframe::OpenBatchTool<frmCDRipper>(
        launch, {.current = &g_frmCDRipper,
                 .job = NewRipperJob,
                 .make =
                     [&launch](std::unique_ptr<jobs::ItemJob> job) {
                         return std::make_unique<frmCDRipper>(launch.imgMenu, launch.owner, std::move(job));
                     },
                 .handOver =
                     [&node](frmCDRipper& window, cGrid& mainGrid) {
                         window.HandOverCD(mainGrid, node.isNull() ? QString() : node.Key(),
                                           node.isNull() ? QString() : node.Text());
                     },
                 .needsGrid = true,
                 .hourglassWhileLoading = true});
}

} // namespace ripping
