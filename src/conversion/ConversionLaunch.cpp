/*
 * Opens the two converting windows through toolframe::OpenBatchTool. Each call passes the window's
 * global pointer, the converter job factory, a lambda that builds the window around the job, and a
 * lambda that hands the main grid over. The ACM window differs in two ways: its constructor also
 * needs a cAudioConverter to answer the codec enumerations, and its hand-over fills its source
 * list afterwards.
 */
#include "conversion/ConversionLaunch.h"

#include "components/cAudioConverter.h"
#include "conversion/frmACMConverter.h"
#include "conversion/frmConverter.h"
#include "toolframe/OpenBatchTool.h"

namespace conversion {

void OpenConverter(const toolframe::ToolLaunch& launch) {
    toolframe::OpenBatchTool<frmConverter>(
        launch, {.current = &g_frmConverter,
                 .job = toolframe::NewConverterJob,
                 .make =
                     [&launch](std::unique_ptr<jobs::ItemJob> job) {
                         return std::make_unique<frmConverter>(std::move(job), launch.imgMenu, launch.owner);
                     },
                 .handOver =
                     [&launch](frmConverter& window, cGrid& mainGrid) {
                         window.HandOver(mainGrid, launch.listName, QStringLiteral(" items to convert."));
                     }});
}

void OpenACMConverter(const toolframe::ToolLaunch& launch) {
    // Declared outside the lambda, which captures it by reference, so that anything ConverterOf
    // places here stays alive until this function returns. The window keeps only a reference to
    // the converter.
    std::unique_ptr<components::cAudioConverter> ownCodecs; // when the job drives no converter
    toolframe::OpenBatchTool<frmACMConverter>(
        launch, {.current = &g_frmACMConverter,
                 .job = toolframe::NewConverterJob,
                 .make =
                     [&](std::unique_ptr<jobs::ItemJob> job) {
                         // The codec lists come from the converter that converts, as one control does both.
                         components::cAudioConverter& codecs = toolframe::ConverterOf(*job, ownCodecs);
                         return std::make_unique<frmACMConverter>(std::move(job), codecs, launch.imgMenu,
                                                                  launch.owner);
                     },
                 .handOver =
                     [&launch](frmACMConverter& window, cGrid& mainGrid) {
                         window.HandOver(mainGrid, launch.listName, QStringLiteral(" items to convert."));
                         // Runs after HandOver. Filling the list makes the selected row's file
                         // current without blocking signals, which runs cboBestAccordItem_Click
                         // and starts the codec enumeration.
                         window.FillSourceList(mainGrid);
                     }});
}

} // namespace conversion
