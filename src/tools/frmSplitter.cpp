/*
 * Turns one item of the main list into a batch of numbered parts and hands them to the shared
 * item-by-item run of frmBatchTool. OpenAudioSplitter builds the window, and HandOverItem copies
 * the selected main-grid row into row 1 and records its file in g_sFileToSplit. Pressing Split
 * first has the probe measure the source off the GUI thread. The answer comes back to StartSplit,
 * which works out the part length and expands the single row into one row per part. It then starts
 * the run and remembers the destination it used.
 */
#include "tools/frmSplitter.h"

#include "components/cAudioConverter.h"
#include "controls/LinkLabel.h"
#include "controls/cGrid.h"
#include "controls/cStatusBar.h"
#include "core/Services.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"
#include "dialogs/WindowChrome.h"
#include "dialogs/mdlFunctionsGui.h"
#include "itemlists/ItemRows.h"
#include "jobs/SplitParts.h"
#include "listviews/HandOver.h"
#include "toolframe/OpenBatchTool.h"
#include "workerhost/MediaWorkers.h"
#include "workerhost/WorkerProcess.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace tools {
// A QPointer, so it turns null by itself once the window is destroyed.
QPointer<frmSplitter> g_frmSplitter;
}

namespace {

// The captions leave room for the text box that sits in them.
const QString kByPartsCaption = QStringLiteral("Split to") + QString(25, u' ') + QStringLiteral("parts");
// The box of each option is placed over these runs of spaces by PlaceTextBoxes, so the run of
// spaces sets how wide the box can be.
const QString kBySecsCaption = QStringLiteral("Split each") + QString(20, u' ') + QStringLiteral("seconds");

toolframe::frmBatchTool::Design SplitterDesign() {
    toolframe::frmBatchTool::Design d;
    d.objectName = QStringLiteral("frmSplitter");
    d.caption = QStringLiteral("Audio Splitter");
    d.settingsTabCaption = QStringLiteral("Settings        ");
    d.settingsTabIcon = 9;
    d.iconName = QStringLiteral("cut");
    d.noticeAppText = QStringLiteral("Execute external program");
    d.runButtonCaption = QStringLiteral("Split");
    return d;
}

// The splitter's differences from the converter's run: its parts named from
// the source, the short tag tokens, the product name as caption, and "No" at
// the overwrite question ending the run.
jobs::BatchPolicy SplitterPolicy(frmSplitter* window) {
    jobs::BatchPolicy policy;
    policy.tags = jobs::BatchPolicy::Tags::Short;
    policy.noEndsRun = true;
    policy.hourglass = false;
    // The pointer is stored before the window's members exist. That holds because these lambdas
    // only read g_sFileToSplit when the run calls them, after construction, and so they see the
    // file handed over last.
    policy.texts = [window] {
        jobs::RunTexts t = jobs::TitleCaptionTexts();
        t.preparing.log = QStringLiteral("Preparing to split: ") + core::GetFileName(window->g_sFileToSplit) +
                          QStringLiteral("..");
        t.itemStart.log = QStringLiteral("Start to split: %1...");
        // The count label keeps "Split: <item>".
        t.filesLabel.clear();
        return t;
    };
    // The part's number is its row in the run.
    policy.outputName = [window](qint32 row) {
        // Target format text is read at call time, so a format changed after the window opened
        // still names the parts.
        return jobs::CreatePartFileName(row, window->g_sFileToSplit, window->TargetFormatText());
    };
    return policy;
}

} // namespace

frmSplitter::frmSplitter(std::unique_ptr<jobs::ItemJob> component, components::cAudioConverter& probe,
                         cImageList* imgMenu, QWidget* parent)
    : frmBatchTool(SplitterDesign(), std::move(component), SplitterPolicy(this), imgMenu, parent),
      m_probe(probe) {
    Label1 = new QLabel(QStringLiteral("Splitter Mode:"), formatArea);
    Label1->setObjectName(QStringLiteral("Label1"));
    ptnSplitByParts = new QRadioButton(kByPartsCaption, formatArea);
    ptnSplitByParts->setObjectName(QStringLiteral("ptnSplitByParts"));
    ptnSplitBySecs = new QRadioButton(kBySecsCaption, formatArea);
    ptnSplitBySecs->setObjectName(QStringLiteral("ptnSplitBySecs"));
    // The boxes are children of the radio buttons, so they move with them and cover the spaces in
    // their captions; the defaults are 6 parts and 10 seconds.
    txtSplitParts = new QLineEdit(QStringLiteral("6"), ptnSplitByParts);
    txtSplitParts->setObjectName(QStringLiteral("txtSplitParts"));
    txtSplitSecs = new QLineEdit(QStringLiteral("10"), ptnSplitBySecs);
    txtSplitSecs->setObjectName(QStringLiteral("txtSplitSecs"));
    ptnSplitByParts->setChecked(true);
    dialogs::InstallNameKeyFilter(txtSplitParts);
    dialogs::InstallNameKeyFilter(txtSplitSecs);

    auto* g = new QGridLayout(formatArea);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(Label1, 0, 0);
    g->addWidget(ptnSplitByParts, 0, 1);
    g->addWidget(ptnSplitBySecs, 1, 1);
    // The shared target-format row goes under the two options, in grid row 2.
    AddTargetFormatRow(g, 2);
    g->setColumnStretch(1, 1);
    // The option's height and contents rectangle are not final before the window is shown, so
    // showEvent places the boxes again.
    PlaceTextBoxes();

    // No file-name format list, no parameters link and no time left here.
    for (QWidget* w : std::initializer_list<QWidget*>{Label21, cboFileName, lblSetAsDefaultFileName, Image1,
                                                      lblParameters, lblTimeLeft})
        w->hide();

    connect(ptnSplitByParts, &QRadioButton::clicked, this, &frmSplitter::ptnSplitByParts_Click);
    connect(ptnSplitBySecs, &QRadioButton::clicked, this, &frmSplitter::ptnSplitBySecs_Click);
}

// Each box starts where the lead words of its caption end. Its width is that of two spaces fewer
// than the caption's gap (23 of 25, 18 of 20), but never narrower than "00000". For example, a
// contents rectangle at x 20 with "Split to " 48 pixels wide puts the box at x 68.
void frmSplitter::PlaceTextBoxes() {
    for (auto [option, box, lead] :
         {std::tuple{ptnSplitByParts, txtSplitParts, QStringLiteral("Split to ")},
          std::tuple{ptnSplitBySecs, txtSplitSecs, QStringLiteral("Split each ")}}) {
        QStyleOptionButton opt;
        opt.initFrom(option);
        const QRect text = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, option);
        const QFontMetrics fm(option->font());
        const int x = text.left() + fm.horizontalAdvance(lead);
        const int width = fm.horizontalAdvance(QString(box == txtSplitParts ? 23 : 18, u' '));
        box->setGeometry(x, 0, qMax(width, fm.horizontalAdvance(QStringLiteral("00000"))), option->height());
        // Keeps the option tall enough that the box sitting in it is not cut off.
        option->setMinimumHeight(box->sizeHint().height());
    }
}

void frmSplitter::showEvent(QShowEvent* event) {
    frmBatchTool::showEvent(event);
    PlaceTextBoxes();
}

void frmSplitter::LoadFormatArea() {
    dialogs::chrome::ApplyView({ptnSplitByParts, ptnSplitBySecs});
    LoadTargetFormatRow();
    // Only the box of the checked option is editable, and this holds from the first load.
    SetSplitMode();
}

void frmSplitter::HandOverItem(cGrid& mainGrid, const toolframe::ToolLaunch& launch) {
    lblFilesToConvert->setText(launch.filesText);
    cStatusBar1->setPanelText(QStringLiteral("Total Size"), launch.timePanelText);
    cStatusBar1->setPanelText(QStringLiteral("Total Time"), launch.sizePanelText);
    txtUndeForlder->setText(launch.listName);
    const qint32 row = launch.selectedRow;
    // Rows count from 1. A row out of range still leaves the labels set, but g_sFileToSplit and
    // the grid stay as they were, so Split then probes an empty path.
    if (row < 1 || row > mainGrid.Rows()) return;
    g_sFileToSplit = mainGrid.CellText(row, mainGrid.ColumnIndex(itemlists::COL_FILE));
    // Every column but the mark, into row 1.
    listviews::CopyGridRow(mainGrid, row, *cGrid1, 1);
}

void frmSplitter::SetSplitMode() {
    const bool byParts = ptnSplitByParts->isChecked();
    txtSplitParts->setEnabled(byParts);
    txtSplitSecs->setEnabled(!byParts);
}

void frmSplitter::ptnSplitByParts_Click() {
    SetSplitMode();
}

void frmSplitter::ptnSplitBySecs_Click() {
    SetSplitMode();
}

void frmSplitter::cmdConvert_Click() {
    // A second press while parts are being converted does nothing.
    if (IsJobRunning()) return;
    // The source is measured at every start, off the GUI thread; one that
    // cannot be read is said so. The probe may outlive the window.
    m_probe.OpenSourceLater(g_sFileToSplit, [window = QPointer<frmSplitter>(this)](qint32 opened) {
        if (window) window->StartSplit(opened);
    });
}

void frmSplitter::StartSplit(qint32 opened) {
    // Checked again because a run may have started between the press and the probe's answer.
    if (IsJobRunning()) return;
    if (opened != components::cAudioConverter::OpenOk) {
        // Clears the length of an earlier start, so that it no longer counts for this source.
        g_lTotalFileLength = 0;
        QString text =
            QStringLiteral("The file: '") + g_sFileToSplit + QStringLiteral("' cannot be read as audio.");
        // A worker's fault or limit says which, in the words of the workers' one table.
        const QString fault = workerhost::WorkerProcess::ExamineText(m_probe.examination(),
                                                                     workerhost::media::ExaminerStartError());
        // When the examination has nothing to add, only the first sentence is shown.
        if (!fault.isEmpty()) text += QStringLiteral("\r\n\r\n") + fault;
        core::services().msgBox(this, text, core::vbInformation, core::AppTitle());
        return;
    }
    g_lTotalFileLength = m_probe.Duration();
    // The source is closed once its length is read, before the run starts, because the probe may
    // be the very converter the run drives.
    m_probe.CloseSource();
    // Gives no value when the typed parts or seconds cannot split this length, which is refused
    // below without starting anything.
    const std::optional<qint32> length = jobs::SplitPartLength(
        ptnSplitByParts->isChecked(), txtSplitParts->text(), txtSplitSecs->text(), g_lTotalFileLength);
    if (!length) {
        core::services().msgBox(this, jobs::SplitRefusedText(), core::vbInformation, core::AppTitle());
        return;
    }
    g_lLength = *length;

    jobs::BatchRequest request = Request();
    // The first row serves as the template for every part; value(0) yields a default item when
    // there are no rows.
    jobs::BatchItem item = request.rows.value(0);
    item.file = g_sFileToSplit;
    // The parts count only matters in parts mode; in seconds mode the length and total decide how
    // many rows come out.
    request.rows =
        jobs::SplitPartItems(item, g_lLength, g_lTotalFileLength,
                             jobs::SplitPartCount(ptnSplitByParts->isChecked(), txtSplitParts->text()));
    // When the run refuses to start, the destination box and the remembered destination stay as
    // they were.
    if (!Run().Start(request)) return;
    txtToPath->setEditText(Run().Destination());
    RememberDestination();
}

namespace tools {

void OpenAudioSplitter(const toolframe::ToolLaunch& launch) {
    // Declared here so it lives until OpenBatchTool returns, which happens only after the modal
    // window has closed, and so it outlives the window's reference to it.
    std::unique_ptr<components::cAudioConverter> ownProbe; // when the job drives no converter
    toolframe::OpenBatchTool<frmSplitter>(
        launch, {.current = &g_frmSplitter,
                 .job = toolframe::NewConverterJob,
                 .make =
                     [&](std::unique_ptr<jobs::ItemJob> job) {
                         // The source is measured by the converter that converts, as one control does both.
                         components::cAudioConverter& probe = toolframe::ConverterOf(*job, ownProbe);
                         return std::make_unique<frmSplitter>(std::move(job), probe, launch.imgMenu,
                                                              launch.owner);
                     },
                 .handOver = [&launch](frmSplitter& window,
                                       cGrid& mainGrid) { window.HandOverItem(mainGrid, launch); }});
}

} // namespace tools
