// What the main window lends a tool window it opens: one launch context for
// every tool, filled by the dispatcher from the tools table. A tool's open
// function takes what it needs of it; nothing in it belongs to one tool.
#pragma once

#include "controls/cTreeView.h"
#include "dialogs/ModalShow.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

class QDialog;
class QWidget;
class cGrid;
class cImageList;

namespace components {
class cAudioConverter;
}
namespace jobs {
class ItemJob;
}

namespace toolframe {

// Makes a tool window's item job: what does the items of its batch run.
using ItemJobFactory = std::function<std::unique_ptr<jobs::ItemJob>()>;

// The Audio CD Maker's measure of the marked items against an 80-minute disc,
// as its window shows it. A warning only: the window opens either way.
struct DiscFill {
    qint32 minutes = 0;    // seconds / 60, an exact half to the even neighbour
    bool tooBig = false;   // more than 4800 seconds
    QString filesText;     // lblFilesToConvert
    QString sizePanelText; // the panel keyed "Total Size" ("Total Time" stays empty)
    qint32 barMin = 0;     // prgSize
    qint32 barMax = 83;
    qint32 barValue = 0;
    qint32 barColor = -1;      // 255 (red) when too big; -1 leaves the window's colour
    QString dataSizeText;      // lblDataSize
    bool dataSizeBold = false; // lblDataSize's font becomes bold when too big
};
DiscFill ComputeDiscFill(qint32 marked, qint64 seconds);

struct ToolLaunch {
    QString toolKey; // the command key the tool was started with

    // The main window.
    QWidget* owner = nullptr;      // parent, hourglass
    cGrid* mainGrid = nullptr;     // the items grid (rows, totals, the end-of-job program's last row)
    cTreeView* tree = nullptr;     // the tree of lists and drives
    cImageList* imgMenu = nullptr; // the menu pictures (tool windows' tabs)
    // A balloon on the main window's tray icon.
    std::function<void(const QString& text)> balloon;
    // Renames a node as the user's label edit does (the list caption follows).
    std::function<void(cTreeViewNode node, const QString& newText)> renameNode;
    // Adds files to the selected list through the Add Files window, saves the
    // list and refreshes its summary.
    std::function<void(QStringList& files)> addFiles;
    // Loads the selected node into the grid again.
    std::function<void()> reloadShownList;

    // The hand-over of a list-fed tool, ready to write into its window.
    qint32 marked = 0;       // GetMarkedCount
    qint64 totalSeconds = 0; // GetTotalTime(True) in whole seconds
    QString totalSize;       // GetTotalSize(True)
    QString listName;        // MakeSafeFileName of the selected node's text
    qint32 selectedRow = 0;  // the main grid's selected row
    bool allRows = false;    // every row with its mark, not the marked rows only
    QString filesText;       // lblFilesToConvert ("3 items to convert.")
    QString timePanelText;   // "Total Time: H:MM:SS", for the panel keyed "Total Size"
    QString sizePanelText;   // "Total Size: ...", for the panel keyed "Total Time"
    DiscFill discFill;       // filled for a tool that measures the disc

    // Tests: a stand-in for the window's item job (empty: the tool's own),
    // and a look at the loaded window just before it shows.
    ItemJobFactory makeJob;
    std::function<void(QDialog* window)> beforeShow;
};

// The item job over the real converter: the converters' and the splitter's
// own, and the one-file conversion's.
std::unique_ptr<jobs::ItemJob> NewConverterJob();

// The converter a window lists codecs or measures sources with, as one
// control does both: the one `job` drives when it is a converter job, else
// one made into `own`, which the caller keeps as long as the window.
components::cAudioConverter& ConverterOf(jobs::ItemJob& job,
                                         std::unique_ptr<components::cAudioConverter>& own);

// Shows a loaded tool window modally as the dispatcher does: the owner's
// pointer back to the default (unless `pointer` keeps the hourglass), then
// the modal loop until it closes.
void ShowToolModal(const ToolLaunch& launch, QDialog* window,
                   dialogs::OwnerPointer pointer = dialogs::OwnerPointer::Reset);

class frmBatchTool;

// The end-of-job steps that need the main window: its tray balloon, and the
// end-of-job program's file values from its grid's last row.
void ConnectToMainWindow(frmBatchTool& window, const ToolLaunch& launch);

} // namespace toolframe
