// Item rows in a grid: the columns every item grid carries, writing and
// reading whole rows, saving a grid to its items-list file and reading a
// list file into a grid.
#pragma once

#include "itemlists/ItemRows.h"
#include "itemlists/ItemsListFile.h"
#include "itemlists/ListEngine.h"

#include <QString>

#include <functional>
#include <memory>

class cGrid;
class cImageList;

namespace components {
class cAudioConverter;
}

namespace listviews {

// Prepares an empty grid for item rows: row height 24, the image list, the
// nineteen columns of the variant in their order, and the grid options. A
// step that fails is skipped.
void InitGridColumns(cGrid& grid, cImageList* imageList,
                     itemlists::GridVariant variant = itemlists::GridVariant::Main);

// Writes a whole row (row Rows() + 1 appends it): "Inc" and "Type" as icons
// with the icon format, every other cell as text; "Created" as a date.
void WriteItemRow(cGrid& grid, qint32 row, const itemlists::ItemRow& item);
// Item rows gathered to be appended to a grid together, in one AppendRows:
// the cells as WriteItemRow writes them, and each row's exact length as its
// RowValue. One insert for many rows spares the grid's views (and the
// assistive tools that follow them) a signal per row and per cell.
class ItemRowBatch {
public:
    explicit ItemRowBatch(const cGrid& grid);
    ~ItemRowBatch();
    ItemRowBatch(const ItemRowBatch&) = delete;
    ItemRowBatch& operator=(const ItemRowBatch&) = delete;

    // `createdText`: "Created" as the grid shows it (ListEngine::Result).
    void Add(const itemlists::ItemRow& item, const QString& createdText);
    qint32 Count() const;
    // Appends the rows gathered after the grid's last row and empties the batch.
    void AppendTo(cGrid& grid);
    void Clear();

private:
    struct Rows;
    std::unique_ptr<Rows> m_rows;
};

// The record that the list file stores for a grid row: "Inc" from the icon
// number, "Type" always "Audio", the other fields from the cell texts.
itemlists::ListRecord RecordOfGridRow(cGrid& grid, qint32 row);

// Whether the user edited the tags of a grid row (kept with the row's
// hidden title cell; row moves carry it along with the tags).
bool RowTagsEdited(const cGrid& grid, qint32 row);
void SetRowTagsEdited(cGrid& grid, qint32 row, bool edited);

// Gives the rows of `grid` whose source file is `path` the tags that file was
// just given (`before` and `after`: its tags as reading a list takes them).
// A row that follows its file (`followsFile`: tags come from the source
// files, and the user has not edited the row's) takes all seven, as reading
// the list again would give it; any other row takes only the tags that
// changed, and keeps the others it holds. Returns the number of rows changed.
qint32 ApplySavedFileTags(cGrid& grid, const QString& path, const wire::TagTexts& before,
                          const wire::TagTexts& after, bool followsFile);

// True for tree keys that name no list file: the roots ("##MAIN...") and the
// CD drives ("##CD...").
bool IsListNodeKey(const QString& nodeKey);

// Writes every row of the grid to the list file named by the node key,
// replacing the file (the kept records of `holder` are written back at their
// places when it holds that list). Nothing is written for a root or CD key.
// False when the file could not be written (`reason` says why); nothing is
// shown.
bool SaveGridToFile(cGrid& grid, const QString& nodeKey, const itemlists::ItemsListHolder* holder = nullptr,
                    QString* reason = nullptr);

// Reads the list file into the grid, as the list branch of the tree's node
// click does: clears the grid, sets the image list, writes one row per record
// whose source file the converter can open, keeps the others in `holder`
// (reset to this list first), and selects the last row when
// settings::g_bSelectTheLastItem is set, else the first. Tags come from the
// source files when settings::g_bCopyID3FromSource is set. The grid's drawing
// is on afterwards when it has rows and stays off when it has none (the grid
// asks for it with RedrawNeeded). Progress is reported through `progress`;
// the wait pointer, the progress bar and the empty-list panel are the
// caller's. Returns the number of rows.
//
// The file is read and the source files examined on other threads (several
// at once; `converter` is not used); meanwhile this thread appends the rows
// in small batches and runs its events, without user input, so the window
// paints and the progress moves while nothing can change the grid.
// `totals`, when given, receives the sums of "Size" (bytes) and of the
// lengths (seconds) over all rows, as TotalBytes and TotalSeconds give them.
//
// The progress counts the records as their files are examined, shown or
// not, so that it moves through a list of files that cannot be shown. While
// the list is read the user's input is set aside (ListLoadInput), all but
// the window's close: a handler that runs meanwhile may end the reading
// with `stop` (ListLoadStop).
struct ListTotals {
    qint64 bytes = 0;
    qint64 seconds = 0;
};
// Ends a list's reading from a handler that runs while it is read (the
// window's close): the load returns at once with the rows it has shown, and
// the list is not written over (ItemsListHolder::SetUnreadable) until it is
// read again; the examinations under way end by themselves.
struct ListLoadStop {
    void Stop() {
        stopped = true;
        if (quit) quit();
    }
    bool stopped = false;
    std::function<void()> quit; // set by the load while it runs
};
qint32 LoadItemsListToGrid(cGrid& grid, const QString& listPath, components::cAudioConverter& converter,
                           itemlists::ItemsListHolder& holder, cImageList* imageList,
                           const itemlists::ListProgress& progress = {}, ListTotals* totals = nullptr,
                           ListLoadStop* stop = nullptr);

// The same reading, without waiting for it: Start clears the grid and
// returns at once, the rows are appended as the files are examined while
// this thread's events go on, and `finished` is called once with the
// number of rows when the last record is taken (within Start already, when
// nothing is left to wait for) or the reading is stopped.
// The user's input is set aside meanwhile, as LoadItemsListToGrid sets it
// aside (all but the window's close).
class ListLoad {
public:
    ListLoad(cGrid& grid, const QString& listPath, itemlists::ItemsListHolder& holder, cImageList* imageList,
             itemlists::ListProgress progress = {});
    // A reading still under way ends there, `finished` uncalled and the grid
    // untouched (it may be gone with its window); the examinations under way
    // end by themselves.
    ~ListLoad();
    ListLoad(const ListLoad&) = delete;
    ListLoad& operator=(const ListLoad&) = delete;

    void Start(std::function<void(qint32 rows)> finished);
    // Ends the reading now, with the rows shown so far: the list is not
    // written over (ItemsListHolder::SetUnreadable) until it is read again.
    void Stop();
    bool Running() const;
    // The sums of "Size" and of the lengths over the rows shown so far.
    const ListTotals& Totals() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace listviews
