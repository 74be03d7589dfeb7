/*
 * Builds the Audio Joiner window on the shared batch-tool frame and turns its Settings page into
 * one join. JoinerDesign supplies the frame's captions and switches, and the constructor puts a
 * template line edit into the file-name box's grid cell. cmdConvert_Click builds a JoinRequest
 * from the frame's Request() plus the template and target format, and hands it to m_join. A new
 * click is ignored while a job runs, and Unload closes the joiner component.
 */
#include "tools/frmJoiner.h"

#include "controls/LinkLabel.h"
#include "toolframe/OpenBatchTool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace tools {
QPointer<frmJoiner> g_frmJoiner;
}

namespace {

// Captions and switches the frame reads when it builds itself; the Run button reads "Join" and the
// frame is told not to honour the overwrite box, which the constructor also hides.
toolframe::frmBatchTool::Design JoinerDesign() {
    toolframe::frmBatchTool::Design d;
    d.objectName = QStringLiteral("frmJoiner");
    d.caption = QStringLiteral("Audio Joiner");
    d.settingsTabCaption = QStringLiteral("Joiner Options        ");
    d.settingsTabIcon = 64;
    d.iconName = QStringLiteral("colors");
    d.noticeAppText = QStringLiteral("Notice application ");
    d.runButtonCaption = QStringLiteral("Join");
    d.honourOverwriteBox = false;
    return d;
}

} // namespace

// cAudioJoin1 is declared before m_join, so the job is given a component that is already
// constructed; swapping the two declarations would hand it an unbuilt object.
frmJoiner::frmJoiner(cImageList* imgMenu, QWidget* parent)
    : frmBatchTool(JoinerDesign(), nullptr, jobs::BatchPolicy{}, imgMenu, parent), cAudioJoin1(this),
      m_join(cAudioJoin1, EndActionsHooks(), this) {
    auto* g = new QGridLayout(formatArea);
    g->setContentsMargins(0, 0, 0, 0);
    AddTargetFormatRow(g, 0);
    g->setColumnStretch(1, 1);

    // The name of the one output is a template typed in place of the list of formats.
    txtJoinedFileName =
        new QLineEdit(QStringLiteral("Joined_File-[date]-[time].[dest_extension]"), TabSettings);
    txtJoinedFileName->setObjectName(QStringLiteral("txtJoinedFileName"));
    // The template edit takes the exact row, column and spans of cboFileName; if the Settings page
    // has no grid layout, the edit is created but never placed.
    if (auto* settings = qobject_cast<QGridLayout*>(TabSettings->layout())) {
        const int index = settings->indexOf(cboFileName);
        int row = 0, col = 0, rowSpan = 0, colSpan = 0;
        settings->getItemPosition(index, &row, &col, &rowSpan, &colSpan);
        settings->addWidget(txtJoinedFileName, row, col, rowSpan, colSpan);
    }
    // The joiner always asks before it replaces a file, and has no time left.
    for (QWidget* w :
         std::initializer_list<QWidget*>{cboFileName, lblSetAsDefaultFileName, chkOverWrite, lblTimeLeft})
        w->hide();
    chkPlaySound->setText(QStringLiteral("Play sound"));
    ShowJob(m_join);
}

void frmJoiner::LoadFormatArea() {
    LoadTargetFormatRow();
}

// Rows, destination, subfolder and output come from the frame's Request(); only the name template
// and the target format text are the joiner's own.
jobs::JoinRequest frmJoiner::JoinRequest() const {
    const jobs::BatchRequest batch = Request();
    jobs::JoinRequest r;
    r.rows = batch.rows;
    r.destination = batch.destination;
    r.createSubFolder = batch.createSubFolder;
    r.subFolderName = batch.subFolderName;
    r.nameTemplate = txtJoinedFileName->text();
    r.targetFormatText = TargetFormatText();
    r.output = batch.output;
    return r;
}

// A second click while a join runs does nothing, not even remembering the destination.
void frmJoiner::cmdConvert_Click() {
    if (IsJobRunning()) return;
    m_join.Start(JoinRequest());
    // The destination leads the path history whether the join started or not.
    RememberDestination();
}

// Closes the joiner component when the frame unloads the window.
void frmJoiner::Unload() {
    cAudioJoin1.Close();
}

namespace tools {

// The hand-over lambda holds launch by reference; that stays valid because OpenBatchTool shows the
// window modally and returns only after it has closed.
void OpenAudioJoiner(const toolframe::ToolLaunch& launch) {
    toolframe::OpenBatchTool<frmJoiner>(
        launch, {.current = &g_frmJoiner, .handOver = [&launch](frmJoiner& window, cGrid& mainGrid) {
                     window.HandOver(mainGrid, launch.listName, QStringLiteral(" items to join."));
                 }});
}

} // namespace tools
