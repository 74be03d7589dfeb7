/*
 * The Audio Converter window: the batch-tool frame with the default BatchPolicy, whose format area
 * holds only the target-format row. AddTargetFormatRow lays that row out, and the LoadFormatArea
 * override fills it through LoadTargetFormatRow.
 */
#include "conversion/frmConverter.h"

#include <QGridLayout>

namespace conversion {
QPointer<frmConverter> g_frmConverter;
}

namespace {
toolframe::frmBatchTool::Design ConverterDesign() {
    toolframe::frmBatchTool::Design d;
    d.objectName = QStringLiteral("frmConverter");
    d.caption = QStringLiteral("Audio Converter");
    d.settingsTabCaption = QStringLiteral("Converter        ");
    d.settingsTabIcon = 7;
    d.iconName = QStringLiteral("replace2");
    return d;
}
} // namespace

frmConverter::frmConverter(std::unique_ptr<jobs::ItemJob> job, cImageList* imgMenu, QWidget* parent)
    : frmBatchTool(ConverterDesign(), std::move(job), jobs::BatchPolicy{}, imgMenu, parent) {
    auto* g = new QGridLayout(formatArea);
    g->setContentsMargins(0, 0, 0, 0);
    // Placed in grid row 0; the stretch on column 1 gives the list the spare width.
    AddTargetFormatRow(g, 0);
    g->setColumnStretch(1, 1);
}

void frmConverter::LoadFormatArea() {
    LoadTargetFormatRow();
}
