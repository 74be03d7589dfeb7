/*
 * Backs the launch context with the steps every tool window shares: a converter item job, the
 * converter a window uses to list codecs or measure sources, the Audio CD Maker's disc measure,
 * the modal show, and the hooks that tie a window's end-of-job steps to the main window.
 */
#include "toolframe/ToolLaunch.h"

#include "components/cAudioConverter.h"
#include "controls/cGrid.h"
#include "jobs/AudioBurnJob.h"
#include "jobs/ConverterItemJob.h"
#include "listviews/TemplatesGrid.h"
#include "toolframe/frmBatchTool.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace toolframe {

std::unique_ptr<jobs::ItemJob> NewConverterJob() {
    return std::make_unique<jobs::ConverterItemJob>();
}

// The returned reference lives as long as `job` when it is a converter job, else as long as `own`;
// a fresh converter replaces whatever `own` held.
components::cAudioConverter& ConverterOf(jobs::ItemJob& job,
                                         std::unique_ptr<components::cAudioConverter>& own) {
    if (auto* converterJob = dynamic_cast<jobs::ConverterItemJob*>(&job)) return converterJob->Converter();
    own = std::make_unique<components::cAudioConverter>();
    return *own;
}

// `barValue` repeats the minutes; colour and bold change only over the limit, so a fitting disc
// keeps -1 and normal weight.
DiscFill ComputeDiscFill(qint32 marked, qint64 seconds) {
    // The burner's own measure, so that the hand-over and the window agree.
    const jobs::DataSizeDisplay d = jobs::DataSize(seconds, marked);
    DiscFill fill;
    fill.minutes = static_cast<qint32>(d.minutes);
    fill.filesText = d.filesToConvert;
    fill.sizePanelText = d.totalSizePanel;
    fill.barValue = fill.minutes;
    fill.tooBig = d.overLimit;
    fill.dataSizeText = d.dataSize;
    if (fill.tooBig) {
        fill.barColor = 255;
        fill.dataSizeBold = true;
    }
    return fill;
}

void ShowToolModal(const ToolLaunch& launch, QDialog* window, dialogs::OwnerPointer pointer) {
    // The owner's cursor is reset before the null check, so it happens even when no window is
    // given.
    if (launch.owner && pointer == dialogs::OwnerPointer::Reset) launch.owner->unsetCursor();
    if (!window) return;
    if (launch.beforeShow) launch.beforeShow(window);
    dialogs::ExecModal(window, pointer);
}

void ConnectToMainWindow(frmBatchTool& window, const ToolLaunch& launch) {
    window.EndActionsHooks().balloon = launch.balloon;
    QPointer<cGrid> grid = launch.mainGrid;
    // The grid is held by QPointer: if the main grid is gone when the job ends, the end-of-job
    // program gets empty file values.
    window.EndActionsHooks().noticeValues = [grid] {
        return grid ? listviews::LastRowValues(*grid) : itemlists::NoticeFileValues{};
    };
}

} // namespace toolframe
