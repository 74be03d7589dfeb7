#include "listviews/ItemsGrid.h"

#include "controls/ControlsLocale.h"
#include "controls/cGrid.h"
#include "core/Services.h"
#include "core/mdlFileSystem.h"
#include "core/mdlFileTime.h"
#include "core/mdlFunctions.h"
#include "settings/SettingsVariables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtNumeric>

namespace listviews {

using namespace itemlists;

void InitGridColumns(cGrid& grid, cImageList* imageList, GridVariant variant) {
    // The grids format dates with the services' locale, whichever services are in.
    controls::SetControlsLocaleProvider([] { return core::services().locale(); });
    grid.setRowHeight(24);
    grid.setImageList(imageList);
    grid.BeginColumns();
    for (const ItemColumn& c : ItemColumns(variant))
        grid.AddColumn(c.key, c.caption, 0, -1, c.width, c.visible);
    grid.EndColumns();
    grid.setSetting3(true);
    grid.setGridLines(true);
    grid.setSetting2(true);
    grid.setSetting1(true);
    grid.setSetting5(false);
    grid.setSettingColor(0x80000008); // the system colour of window text
    grid.setHotTrack(true);
    grid.setSetting4(false);
}

namespace {
// The flag rides on the format of the hidden title cell: hidden cells are
// never drawn, and the bit is none of the drawing flags.
constexpr qint32 kTagsEditedFormat = 0x10000000;
} // namespace

bool RowTagsEdited(const cGrid& grid, qint32 row) {
    return (grid.CellFormat(row, grid.ColumnIndex(COL_TAG_TITLE)) & kTagsEditedFormat) != 0;
}

void SetRowTagsEdited(cGrid& grid, qint32 row, bool edited) {
    const qint32 col = grid.ColumnIndex(COL_TAG_TITLE);
    if (row < 1 || row > grid.Rows() || col < 1) return;
    qint32 format = grid.CellFormat(row, col) & ~kTagsEditedFormat;
    if (edited) format |= kTagsEditedFormat;
    grid.CellDetails(row, col, grid.CellText(row, col), format, grid.CellIcon(row, col));
}

namespace {
// The column numbers of the stored fields, looked up once per save.
struct RecordColumns {
    qint32 inc, itemName, file, rangeAll, rangeStart, rangeLength, album, artist, comment, genre, year, title,
        track;
    explicit RecordColumns(const cGrid& grid)
        : inc(grid.ColumnIndex(COL_INC)), itemName(grid.ColumnIndex(COL_ITEM_NAME)),
          file(grid.ColumnIndex(COL_FILE)), rangeAll(grid.ColumnIndex(COL_RANGE_ALL)),
          rangeStart(grid.ColumnIndex(COL_RANGE_START_TIME)),
          rangeLength(grid.ColumnIndex(COL_RANGE_LENGTH_TIME)), album(grid.ColumnIndex(COL_TAG_ALBUM)),
          artist(grid.ColumnIndex(COL_TAG_ARTIST)), comment(grid.ColumnIndex(COL_TAG_COMMENT)),
          genre(grid.ColumnIndex(COL_TAG_GEN)), year(grid.ColumnIndex(COL_TAG_YEAR)),
          title(grid.ColumnIndex(COL_TAG_TITLE)), track(grid.ColumnIndex(COL_TAG_TRACK)) {}
};

ListRecord RecordOfRow(const cGrid& grid, const RecordColumns& c, qint32 row) {
    ListRecord r;
    r.inc = QString::number(grid.CellIcon(row, c.inc));
    r.type = QStringLiteral("Audio");
    r.itemName = grid.CellText(row, c.itemName);
    r.file = grid.CellText(row, c.file);
    r.rangeAll = grid.CellText(row, c.rangeAll);
    r.rangeStart = grid.CellText(row, c.rangeStart);
    r.rangeLength = grid.CellText(row, c.rangeLength);
    r.tags.album = grid.CellText(row, c.album);
    r.tags.artist = grid.CellText(row, c.artist);
    r.tags.comment = grid.CellText(row, c.comment);
    r.tags.genre = grid.CellText(row, c.genre);
    r.tags.year = grid.CellText(row, c.year);
    r.tags.title = grid.CellText(row, c.title);
    r.tags.track = grid.CellText(row, c.track);
    r.tagsEdited = (grid.CellFormat(row, c.title) & kTagsEditedFormat) != 0;
    return r;
}
} // namespace

ListRecord RecordOfGridRow(cGrid& grid, qint32 row) {
    return RecordOfRow(grid, RecordColumns(grid), row);
}

namespace {
// Whether a row's COL_FILE names the file at `path`: the same text, or
// another name of the same file.
bool SameFile(const QString& cell, const QString& path, const QString& canonical) {
    if (cell == path) return true;
    if (canonical.isEmpty() || core::GetFileName(cell) != core::GetFileName(path)) return false;
    return QFileInfo(cell).canonicalFilePath() == canonical;
}
} // namespace

qint32 ApplySavedFileTags(cGrid& grid, const QString& path, const wire::TagTexts& before,
                          const wire::TagTexts& after, bool followsFile) {
    using Tag = QString wire::TagTexts::*;
    const std::pair<const QString*, Tag> tags[] = {
        {&COL_TAG_TITLE, &wire::TagTexts::title},     {&COL_TAG_ARTIST, &wire::TagTexts::artist},
        {&COL_TAG_ALBUM, &wire::TagTexts::album},     {&COL_TAG_YEAR, &wire::TagTexts::year},
        {&COL_TAG_TRACK, &wire::TagTexts::track},     {&COL_TAG_GEN, &wire::TagTexts::genre},
        {&COL_TAG_COMMENT, &wire::TagTexts::comment},
    };
    const qint32 fileCol = grid.ColumnIndex(COL_FILE);
    if (fileCol < 1 || path.isEmpty()) return 0;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    qint32 changed = 0;
    for (qint32 row = 1; row <= grid.Rows(); ++row) {
        if (!SameFile(grid.CellText(row, fileCol), path, canonical)) continue;
        const bool all = followsFile && !RowTagsEdited(grid, row);
        bool rowChanged = false;
        for (const auto& [key, tag] : tags) {
            if (!all && before.*tag == after.*tag) continue;
            const qint32 col = grid.ColumnIndex(*key);
            if (col < 1 || grid.CellText(row, col) == after.*tag) continue;
            // setCellText keeps the cell's format, and with it the edit mark on the title.
            grid.setCellText(row, col, after.*tag);
            rowChanged = true;
        }
        if (rowChanged) ++changed;
    }
    return changed;
}

bool IsListNodeKey(const QString& nodeKey) {
    return !nodeKey.isEmpty() && !nodeKey.startsWith(QLatin1String("##MAIN")) &&
           !nodeKey.startsWith(QLatin1String("##CD"));
}

bool SaveGridToFile(cGrid& grid, const QString& nodeKey, const ItemsListHolder* holder, QString* reason) {
    if (!IsListNodeKey(nodeKey)) return false;
    if (holder && holder->Holds(nodeKey) && holder->Unreadable()) {
        if (reason)
            *reason =
                QStringLiteral("the file could not be read whole when the list was opened, so it is not "
                               "written over (open the list again once it can be read)");
        return false;
    }
    const QList<KeptRecord> kept =
        (holder && holder->Holds(nodeKey)) ? holder->KeptRecords() : QList<KeptRecord>();
    // The bytes are made straight from the cells and written a piece at a
    // time: neither a record list nor the whole file is ever held in memory.
    ListFileWriter writer(nodeKey);
    if (!writer.Open(reason)) return false;
    const RecordColumns c(grid);
    const QString type = QStringLiteral("Audio");
    // The mark is one of a few icons: their numbers are made once.
    QString incTexts[16];
    auto appendRow = [&](QByteArray& out, qint32 i) {
        const qint32 row = i + 1;
        const qint32 icon = grid.CellIcon(row, c.inc);
        QString inc;
        if (icon >= 0 && icon < 16) {
            if (incTexts[icon].isNull()) incTexts[icon] = QString::number(icon);
            inc = incTexts[icon];
        } else {
            inc = QString::number(icon);
        }
        const QString texts[] = {grid.CellText(row, c.itemName),    grid.CellText(row, c.file),
                                 grid.CellText(row, c.rangeAll),    grid.CellText(row, c.rangeStart),
                                 grid.CellText(row, c.rangeLength), grid.CellText(row, c.album),
                                 grid.CellText(row, c.artist),      grid.CellText(row, c.comment),
                                 grid.CellText(row, c.genre),       grid.CellText(row, c.year),
                                 grid.CellText(row, c.title),       grid.CellText(row, c.track)};
        const QStringView values[kListFieldCount] = {inc,      type,     texts[0],  texts[1], texts[2],
                                                     texts[3], texts[4], texts[5],  texts[6], texts[7],
                                                     texts[8], texts[9], texts[10], texts[11]};
        AppendListRecordBytes(out, values, (grid.CellFormat(row, c.title) & kTagsEditedFormat) != 0);
    };
    // A failed write ends the list; Commit gives the reason.
    AppendListBytes(writer.Buffer(), grid.Rows(), kept, appendRow, [&writer] { return writer.Flush(); });
    return writer.Commit(reason);
}

namespace {
// The item columns as a row fills them, listed once: each column's key and
// its cell of an item row ("Created" as the grid shows it, given).
struct ItemCell {
    const QString* key;
    cGridCellValue (*of)(const ItemRow& item, const QString& createdText);
};
using Created = const QString&;
const ItemCell kItemCells[] = {
    {&COL_INC,
     [](const ItemRow& r, Created) {
         return cGridCellValue{QString(), cGrid::FormatIcon, r.incIcon};
     }},
    {&COL_TYPE,
     [](const ItemRow& r, Created) {
         return cGridCellValue{QString(), cGrid::FormatIcon, r.typeIcon};
     }},
    {&COL_ITEM_NAME, [](const ItemRow& r, Created) { return cGridCellValue{r.itemName}; }},
    {&COL_TIME, [](const ItemRow& r, Created) { return cGridCellValue{r.time}; }},
    {&COL_SIZE, [](const ItemRow& r, Created) { return cGridCellValue{r.size}; }},
    {&COL_FILE, [](const ItemRow& r, Created) { return cGridCellValue{r.file}; }},
    {&COL_BYTES_SIZE, [](const ItemRow& r, Created) { return cGridCellValue{r.bytesSize}; }},
    {&COL_RANGE_ALL, [](const ItemRow& r, Created) { return cGridCellValue{r.rangeAll}; }},
    {&COL_RANGE_START_TIME, [](const ItemRow& r, Created) { return cGridCellValue{r.rangeStart}; }},
    {&COL_RANGE_LENGTH_TIME, [](const ItemRow& r, Created) { return cGridCellValue{r.rangeLength}; }},
    {&COL_RANGE, [](const ItemRow& r, Created) { return cGridCellValue{r.range}; }},
    {&COL_TAG_ALBUM, [](const ItemRow& r, Created) { return cGridCellValue{r.tags.album}; }},
    {&COL_TAG_ARTIST, [](const ItemRow& r, Created) { return cGridCellValue{r.tags.artist}; }},
    {&COL_TAG_COMMENT, [](const ItemRow& r, Created) { return cGridCellValue{r.tags.comment}; }},
    {&COL_TAG_GEN, [](const ItemRow& r, Created) { return cGridCellValue{r.tags.genre}; }},
    {&COL_TAG_YEAR, [](const ItemRow& r, Created) { return cGridCellValue{r.tags.year}; }},
    // The edit mark rides on the title cell (RowTagsEdited).
    {&COL_TAG_TITLE,
     [](const ItemRow& r, Created) {
         return cGridCellValue{r.tags.title, r.tagsEdited ? kTagsEditedFormat : 0};
     }},
    {&COL_TAG_TRACK, [](const ItemRow& r, Created) { return cGridCellValue{r.tags.track}; }},
    {&COL_CREATED, [](const ItemRow&, Created created) { return cGridCellValue{created}; }},
};
static_assert(std::size(kItemCells) == kItemColumnCount);

// "Created" as the grid shows a date.
QString CreatedText(const ItemRow& item) {
    return core::LocalShortDateTimeText(item.created, controls::ControlsLocale());
}

// The cells of an item row in the grid's column order; the column numbers
// are looked up once per grid.
class RowCells {
public:
    explicit RowCells(const cGrid& grid) : m_columns(grid.Columns()) {
        for (int i = 0; i < kItemColumnCount; ++i)
            m_col[i] = grid.ColumnIndex(*kItemCells[i].key);
    }
    // The texts are copied here, on the grid's thread: strings made by the
    // examining threads would otherwise pin those threads' freed memory for
    // as long as the list is shown. Texts that repeat from row to row
    // (times, sizes, album, artist, ...) are kept once.
    QList<cGridCellValue> operator()(const ItemRow& item, const QString& createdText) {
        QList<cGridCellValue> cells(m_columns);
        for (int i = 0; i < kItemColumnCount; ++i) {
            const qint32 col = m_col[i];
            if (col < 1 || col > cells.size()) continue;
            cGridCellValue cell = kItemCells[i].of(item, createdText);
            cell.text = Own(cell.text);
            cells[col - 1] = std::move(cell);
        }
        return cells;
    }

private:
    QString Own(const QString& text) {
        if (text.isEmpty()) return QString();
        const auto known = m_texts.constFind(text);
        if (known != m_texts.cend()) return *known;
        QString copy(text.constData(), text.size());
        // Paths, names and the like are unique: only short texts are worth keeping.
        if (text.size() <= 32 && m_texts.size() < 100000) m_texts.insert(copy);
        return copy;
    }

    qint32 m_columns;
    qint32 m_col[kItemColumnCount] = {};
    QSet<QString> m_texts;
};
} // namespace

void WriteItemRow(cGrid& grid, qint32 row, const ItemRow& item) {
    // The first write (the mark) appends the row; the others address it by key.
    const QString created = CreatedText(item);
    for (const ItemCell& c : kItemCells) {
        const cGridCellValue cell = c.of(item, created);
        grid.CellDetails(row, grid.ColumnIndex(*c.key), cell.text, cell.format, cell.icon);
    }
    grid.setRowValue(row, item.lengthMs);
}

struct ItemRowBatch::Rows {
    explicit Rows(const cGrid& grid) : cellsOf(grid) {}
    RowCells cellsOf;
    QList<QList<cGridCellValue>> cells;
    QList<std::optional<qint64>> lengths;
};

ItemRowBatch::ItemRowBatch(const cGrid& grid) : m_rows(std::make_unique<Rows>(grid)) {}

ItemRowBatch::~ItemRowBatch() = default;

void ItemRowBatch::Add(const ItemRow& item, const QString& createdText) {
    m_rows->cells.append(m_rows->cellsOf(item, createdText));
    m_rows->lengths.append(item.lengthMs);
}

qint32 ItemRowBatch::Count() const {
    return qint32(m_rows->cells.size());
}

void ItemRowBatch::AppendTo(cGrid& grid) {
    if (m_rows->cells.isEmpty()) return;
    grid.AppendRows(m_rows->cells, m_rows->lengths);
    Clear();
}

void ItemRowBatch::Clear() {
    m_rows->cells.clear();
    m_rows->lengths.clear();
}

namespace {
// The user's input while a list is read is set aside, so that nothing can
// change the grid meanwhile: presses, keys, the wheel, menus and drops are
// dropped; a release ends a gesture begun before the reading, and the
// window's close is no input here (it may end the reading, ListLoadStop).
// A window that a handler opens meanwhile and waits on (the question
// whether to exit) takes its input as usual.
class ListLoadInput : public QObject {
public:
    ListLoadInput() : m_modalBefore(QApplication::activeModalWidget()) {
        if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    }
    ~ListLoadInput() override {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::InputMethod: {
            QWidget* const modal = QApplication::activeModalWidget();
            return !modal || modal == m_modalBefore;
        }
        default:
            return false;
        }
    }

private:
    const QPointer<QWidget> m_modalBefore;
};
} // namespace

struct ListLoad::State {
    State(cGrid& g, const QString& path, ItemsListHolder& h, cImageList* images, ListProgress p)
        : grid(g), listPath(path), holder(h), imageList(images), progress(std::move(p)), batch(g) {}

    cGrid& grid;
    const QString listPath;
    ItemsListHolder& holder;
    cImageList* const imageList;
    const ListProgress progress;
    std::function<void(qint32)> finished;
    ItemRowBatch batch;
    ListTotals totals;
    qint32 shown = 0;
    qint32 maximum = -1;
    LengthTotal length;  // the rows' exact lengths, rounded once
    qint32 examined = 0; // as the progress last showed it
    bool running = false;
    // The loader's threads post here; it outlives them (the loader, made
    // after it, stops calling it when it goes).
    QObject wakeTarget;
    QTimer timer;
    std::unique_ptr<ListEngine> loader;
    std::unique_ptr<ListLoadInput> setAside;

    void Drain();
    void Finish(bool stopped);
};

// This thread takes the results in file order, a slice of time at a time,
// and runs its events in between. Appending the slice's rows to the grid
// costs about as much again, so the slice is short.
void ListLoad::State::Drain() {
    constexpr qint64 kSliceMs = 6;
    if (!running) return;
    if (maximum < 0) {
        maximum = loader->RecordCount();
        if (maximum < 0) return; // still reading the file
        // The records are the file's "<ITEM>" pieces.
        if (progress) progress(0, maximum);
    }
    QElapsedTimer slice;
    slice.start();
    while (slice.elapsed() < kSliceMs) {
        const ListEngine::Result* result = loader->Next();
        if (!result) break;
        if (!result->shown) {
            holder.Keep(shown, QString(result->text.constData(), result->text.size()), result->reason);
            loader->Release();
            continue;
        }
        const ItemRow& row = result->row;
        batch.Add(row, result->createdText);
        // As TotalBytes and TotalSeconds add up a grid, while the rows come.
        bool whole = false;
        const qint64 bytes = row.bytesSize.toLongLong(&whole);
        qint64 sum = 0;
        if (whole && !qAddOverflow(totals.bytes, bytes, &sum)) totals.bytes = sum;
        length.AddItem(row.rangeAll, row.time, row.rangeLength, row.lengthMs);
        totals.seconds = length.Seconds();
        loader->Release();
        ++shown;
    }
    batch.AppendTo(grid);
    // Every record examined moves the progress, shown or not, as its
    // examination ends: the rows wait for those before them, the count not.
    if (progress && loader->Examined() != examined) {
        examined = loader->Examined();
        progress(examined, maximum);
    }
    if (loader->AllTaken()) Finish(false);
}

void ListLoad::State::Finish(bool stopped) {
    running = false;
    timer.stop();
    setAside.reset();
    // A list read only in part is not written over until it is read again.
    holder.SetUnreadable(loader->Unreadable() || stopped);
    // A load stopped halfway leaves its examinations under way to end by
    // themselves (see ~ListEngine).
    loader.reset();
    const qint32 rows = grid.Rows();
    if (rows > 0) {
        grid.setRedraw(true);
        grid.setSelectedRow(settings::g_bSelectTheLastItem ? rows : 1);
    }
    if (finished) std::exchange(finished, nullptr)(rows);
}

ListLoad::ListLoad(cGrid& grid, const QString& listPath, ItemsListHolder& holder, cImageList* imageList,
                   ListProgress progress)
    : m_state(std::make_unique<State>(grid, listPath, holder, imageList, std::move(progress))) {}

ListLoad::~ListLoad() {
    // The grid may be gone already (its window closing): only the reading stops.
    State& s = *m_state;
    s.running = false;
    s.timer.stop();
    s.setAside.reset();
    s.loader.reset();
}

void ListLoad::Start(std::function<void(qint32 rows)> finished) {
    State& s = *m_state;
    cGrid& grid = s.grid;
    grid.Clear();
    grid.setRedraw(false);
    grid.setRedraw(true);
    grid.setImageList(s.imageList);
    grid.setRedraw(false);

    s.holder.Reset(s.listPath);
    s.finished = std::move(finished);
    s.running = true;
    s.loader =
        std::make_unique<ListEngine>(s.listPath, settings::g_bCopyID3FromSource, core::services().locale());
    // Results are taken every few milliseconds while they come; the count
    // and the last result also wake this thread at once, so that a short
    // list is shown without waiting for the timer.
    s.timer.setInterval(5);
    QObject::connect(&s.timer, &QTimer::timeout, &s.wakeTarget, [&s] { s.Drain(); });
    s.loader->SetWake([&s] {
        QMetaObject::invokeMethod(
            &s.wakeTarget, [&s] { s.Drain(); }, Qt::QueuedConnection);
    });
    s.setAside = std::make_unique<ListLoadInput>();
    s.loader->start();
    s.timer.start();
    s.Drain();
}

void ListLoad::Stop() {
    if (m_state->running) m_state->Finish(true);
}

bool ListLoad::Running() const {
    return m_state->running;
}

const ListTotals& ListLoad::Totals() const {
    return m_state->totals;
}

qint32 LoadItemsListToGrid(cGrid& grid, const QString& listPath, components::cAudioConverter& converter,
                           ItemsListHolder& holder, cImageList* imageList, const ListProgress& progress,
                           ListTotals* totals, ListLoadStop* stop) {
    Q_UNUSED(converter);
    ListLoad load(grid, listPath, holder, imageList, progress);
    QEventLoop loop;
    if (stop) {
        stop->stopped = false;
        stop->quit = [&load] { load.Stop(); };
    }
    load.Start([&loop](qint32) { loop.quit(); });
    if (load.Running()) loop.exec();
    if (stop) stop->quit = nullptr;
    if (totals) *totals = load.Totals();
    return grid.Rows();
}

} // namespace listviews
