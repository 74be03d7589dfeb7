/*
 * Implements a table control on QTableView whose rows and columns are numbered from 1. cGridModel
 * stores rows of cells, each holding text, an icon number and format bits, along with optional
 * per-row font tables and a hidden per-row number. It converts Qt's 0-based indexes in data().
 * cGrid wraps the model with setters that grow cell storage on write and emit dataChanged, and it
 * uses the current index as the selected row and column. A redraw switch turns painting off; while
 * it is off and the grid is shown, the grid emits RedrawNeeded, at most once per pending timer.
 * cGridDelegate shades the hovered row. Mouse releases and file drops are forwarded as MouseUp and
 * OLEDragDrop with button and shift bit masks.
 */
#include "controls/cGrid.h"

#include "controls/ControlsLocale.h"
#include "controls/GridAccessible.h"
#include "controls/ShownText.h"
#include "controls/cImageList.h"

#include <QDateTime>

#include <QAbstractTableModel>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <cmath>

// ---------------------------------------------------------------- model

class cGridModel : public QAbstractTableModel {
public:
    // A cell is its text and two numbers. A grid holds hundreds of thousands
    // of them, so nothing else lives in a cell: a font, which few cells ever
    // get, is a number into the grid's table of fonts, kept by the row only
    // once one of its cells has one.
    struct CellData {
        QString text;
        // -1 means no icon; data() then returns no decoration.
        qint32 icon = -1;
        // data() reads only DT_CENTER and DT_RIGHT from these bits, and centre wins when both are
        // set; CellFormat returns the bits as stored.
        qint32 format = 0;
    };
    struct Row {
        std::vector<CellData> cells;      // may be shorter than the columns: the rest are empty
        std::unique_ptr<quint16[]> fonts; // per cell, 0 for none, else 1 + number in m_fonts
        qsizetype fontCount = 0;          // entries in `fonts`
        std::optional<qint64> value;      // the row's own number, never shown
    };
    struct Column {
        QString key;
        QString caption;
    };

    // The model is parented to the grid and keeps it to reach the grid's image list.
    explicit cGridModel(cGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_cols.size());
    }

    // index is 0-based and cell() is 1-based; any index outside the rows or columns yields an
    // empty QVariant.
    QVariant data(const QModelIndex& index, int role) const override {
        const CellData* c = cell(index.row() + 1, index.column() + 1);
        if (!c) return QVariant();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            // Cells hold names, paths and tags as the files gave them; they
            // are shown as controls::ShownLine makes them. CellText still
            // reads the cell as it is.
            return c->text.isEmpty() ? QVariant() : QVariant(controls::ShownLine(c->text));
        // Icon numbers are resolved through the grid's image list at paint time, so a new list
        // changes the icons without touching the cells.
        case Qt::DecorationRole: {
            cImageList* list = m_grid->ImageList();
            if (!list || c->icon < 0) return QVariant();
            QIcon icon = list->IconForNumber(c->icon);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        case Qt::FontRole: {
            const QFont* f = font(index.row() + 1, index.column() + 1);
            return f ? QVariant(*f) : QVariant();
        }
        case Qt::TextAlignmentRole: {
            Qt::Alignment h = Qt::AlignLeft;
            if (c->format & cGrid::DT_CENTER)
                h = Qt::AlignHCenter;
            else if (c->format & cGrid::DT_RIGHT)
                h = Qt::AlignRight;
            // Cells are always centred vertically.
            return QVariant(int(h | Qt::AlignVCenter));
        }
        default:
            return QVariant();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Only horizontal captions are given; the vertical header is hidden.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < m_cols.size())
            return m_cols[section].caption;
        return QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Cells can be selected but not edited; the grid also turns edit triggers off.
        return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
    }

    bool inside(qint32 row, qint32 col) const {
        // Both row and column are 1-based and inclusive of the last.
        return row >= 1 && static_cast<size_t>(row) <= m_rows.size() && col >= 1 && col <= m_cols.size();
    }
    const CellData* cell(qint32 row, qint32 col) const {
        if (!inside(row, col)) return nullptr;
        const Row& r = m_rows[static_cast<size_t>(row) - 1];
        // A read past a row's stored cells returns the shared empty cell instead of growing the
        // row, so reading never changes the model.
        if (static_cast<size_t>(col) > r.cells.size()) return &m_empty; // a column added after the row
        return &r.cells[static_cast<size_t>(col) - 1];
    }
    CellData* writableCell(qint32 row, qint32 col) {
        if (!inside(row, col)) return nullptr;
        Row& r = m_rows[static_cast<size_t>(row) - 1];
        // A write past a row's stored cells first widens the row to the current column count; rows
        // are never shrunk.
        if (static_cast<size_t>(col) > r.cells.size()) r.cells.resize(static_cast<size_t>(m_cols.size()));
        return &r.cells[static_cast<size_t>(col) - 1];
    }
    void cellChanged(qint32 row, qint32 col) {
        // Converts 1-based numbers back to Qt's 0-based index.
        const QModelIndex i = index(row - 1, col - 1);
        emit dataChanged(i, i);
    }

    // The cell's own font, null when it has none.
    const QFont* font(qint32 row, qint32 col) const {
        if (!inside(row, col)) return nullptr;
        const Row& r = m_rows[static_cast<size_t>(row) - 1];
        // Entries hold 1 + the index in m_fonts, so the zeroed array means no font, and any column
        // past fontCount has none.
        if (col > r.fontCount || r.fonts[col - 1] == 0) return nullptr;
        return &m_fonts[r.fonts[col - 1] - 1];
    }
    bool setFont(qint32 row, qint32 col, const QFont& f) {
        if (!inside(row, col)) return false;
        // The few fonts a grid uses are kept once.
        qsizetype n = m_fonts.indexOf(f);
        if (n < 0) {
            // Entries are quint16 holding index + 1, so at most 0xFFFF distinct fonts fit; past
            // that a new font is refused and the cell keeps what it had.
            if (m_fonts.size() >= 0xFFFF) return false;
            m_fonts.append(f);
            n = m_fonts.size() - 1;
        }
        Row& r = m_rows[static_cast<size_t>(row) - 1];
        // The per-row table is created on a row's first font, or regrown to the current column
        // count when a later column is set. The old entries are copied and the rest stay zero,
        // because make_unique value-initialises the array.
        if (col > r.fontCount) {
            const qsizetype count = m_cols.size();
            auto fonts = std::make_unique<quint16[]>(static_cast<size_t>(count)); // zeroed
            std::copy_n(r.fonts.get(), r.fontCount, fonts.get());
            r.fonts = std::move(fonts);
            r.fontCount = count;
        }
        r.fonts[col - 1] = static_cast<quint16>(n + 1);
        return true;
    }

    qint32 addColumn(const QString& key, const QString& caption) {
        // A key already used adds nothing and returns 0.
        if (m_colIndex.contains(key)) return 0;
        const int n = static_cast<int>(m_cols.size());
        beginInsertColumns(QModelIndex(), n, n);
        m_cols.append({key, caption});
        // The 1-based column number is stored, so columnIndex's default of 0 means an unknown key.
        m_colIndex.insert(key, n + 1);
        endInsertColumns();
        return n + 1;
    }
    qint32 columnIndex(const QString& key) const { return m_colIndex.value(key, 0); }
    const Column* column(qint32 col) const {
        return (col >= 1 && col <= m_cols.size()) ? &m_cols[col - 1] : nullptr;
    }

    void appendRow() {
        const int n = static_cast<int>(m_rows.size());
        beginInsertRows(QModelIndex(), n, n);
        // A new row gets an empty cell for every current column.
        m_rows.emplace_back().cells.resize(static_cast<size_t>(m_cols.size()));
        endInsertRows();
    }
    // The whole batch is announced with one begin/end pair, so views lay out once rather than per
    // row.
    void appendRows(const QList<QList<cGridCellValue>>& rows, const QList<std::optional<qint64>>& values) {
        if (rows.isEmpty()) return;
        const int n = static_cast<int>(m_rows.size());
        const size_t cols = static_cast<size_t>(m_cols.size());
        beginInsertRows(QModelIndex(), n, n + static_cast<int>(rows.size()) - 1);
        const size_t needed = m_rows.size() + static_cast<size_t>(rows.size());
        // Capacity at least doubles, so repeated appends of small batches stay amortised linear.
        if (needed > m_rows.capacity()) m_rows.reserve(std::max(needed, m_rows.capacity() * 2)); // amortised
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QList<cGridCellValue>& cells = rows[i];
            Row& row = m_rows.emplace_back();
            row.cells.resize(cols);
            // Values past the column count are dropped and missing ones stay empty; rows past the
            // end of values keep no number.
            const size_t used = std::min(cols, static_cast<size_t>(cells.size()));
            for (size_t c = 0; c < used; ++c) {
                const cGridCellValue& v = cells[static_cast<qsizetype>(c)];
                row.cells[c] = {v.text, v.icon, v.format};
            }
            if (i < values.size()) row.value = values[i];
        }
        endInsertRows();
    }
    std::optional<qint64> rowValue(qint32 row) const {
        if (row < 1 || static_cast<size_t>(row) > m_rows.size()) return std::nullopt;
        return m_rows[static_cast<size_t>(row) - 1].value;
    }
    bool setRowValue(qint32 row, std::optional<qint64> value) {
        if (row < 1 || static_cast<size_t>(row) > m_rows.size()) return false;
        m_rows[static_cast<size_t>(row) - 1].value = value;
        return true;
    }
    void removeRowAt(qint32 row) {
        // The row must be in range; RemoveRow checks it before calling.
        beginRemoveRows(QModelIndex(), row - 1, row - 1);
        m_rows.erase(m_rows.begin() + (row - 1));
        endRemoveRows();
    }
    void clearRows() {
        if (m_rows.empty()) return;
        beginResetModel();
        // Assigning a fresh vector frees the rows' capacity as well. The font table can go too,
        // because no row remains to refer to it.
        m_rows = std::vector<Row>();
        m_fonts.clear();
        endResetModel();
    }
    void refreshAll() {
        // Tells views to reread every cell, e.g. after the image list changes.
        if (m_rows.empty() || m_cols.isEmpty()) return;
        emit dataChanged(index(0, 0),
                         index(static_cast<int>(m_rows.size()) - 1, static_cast<int>(m_cols.size()) - 1));
    }

private:
    cGrid* m_grid;
    QVector<Column> m_cols;
    QHash<QString, qint32> m_colIndex;
    std::vector<Row> m_rows;
    QList<QFont> m_fonts;
    // Shared by all reads of cells a row does not store.
    const CellData m_empty;
};

// ---------------------------------------------------------------- hot tracking

// Shades the row under the pointer when hot tracking is on.
class cGridDelegate : public QStyledItemDelegate {
public:
    explicit cGridDelegate(cGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Reads the grid's hot-track flag and hovered row directly; a hovered row of -1 matches no
        // row. Selected rows keep their own highlight.
        if (m_grid->m_hotTrack && index.row() == m_grid->m_hoverRow &&
            !(option.state & QStyle::State_Selected)) {
            QColor c = option.palette.color(QPalette::Highlight);
            c.setAlpha(40);
            painter->fillRect(option.rect, c);
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    cGrid* m_grid;
};

// ---------------------------------------------------------------- cGridCell

cGridCell::cGridCell(cGrid* grid, qint32 row, qint32 col) : m_grid(grid), m_row(row), m_col(col) {}

// A cell with no grid reads as empty text, icon -1 and unselected, and its setters do nothing.
QString cGridCell::Text() const {
    return m_grid ? m_grid->CellText(m_row, m_col) : QString();
}
void cGridCell::setText(const QString& text) {
    if (m_grid) m_grid->setCellText(m_row, m_col, text);
}
qint32 cGridCell::IconIndex() const {
    return m_grid ? m_grid->CellIcon(m_row, m_col) : -1;
}
void cGridCell::setIconIndex(qint32 icon) {
    if (m_grid) m_grid->setCellIcon(m_row, m_col, icon);
}
bool cGridCell::Selected() const {
    return m_grid && m_grid->IsRowSelected(m_row);
}

// ---------------------------------------------------------------- cGrid

cGrid::cGrid(QWidget* parent) : QTableView(parent), m_model(new cGridModel(this)) {
    controls::InstallGridAccessible();
    setModel(m_model);
    setItemDelegate(new cGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Text is only set through the grid's methods, never by typing in a cell.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setCornerButtonEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The grid accepts drops but never starts a drag of its own.
    setDragDropMode(QAbstractItemView::DropOnly);
    verticalHeader()->hide();
    // Fixed sections make every row take the default size that setRowHeight sets.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(8); // narrow icon columns keep the width asked for
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    // Double clicks are reported with 1-based row and column.
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& i) { emit DblClick(i.row() + 1, i.column() + 1); });
}

cGrid::~cGrid() = default;

qint32 cGrid::RowHeight() const {
    return verticalHeader()->defaultSectionSize();
}
void cGrid::setRowHeight(qint32 pixels) {
    // Zero or negative heights are ignored.
    if (pixels > 0) verticalHeader()->setDefaultSectionSize(pixels);
}

cImageList* cGrid::ImageList() const {
    return m_imageList.data();
}
void cGrid::setImageList(cImageList* list) {
    // Every icon shown may change with the list, so all cells are reread below.
    m_imageList = list;
    if (list) {
        const QSize s = list->IconSize();
        // The view's icon size follows the list when the list gives a valid size.
        if (s.isValid()) setIconSize(s);
    }
    m_model->refreshAll();
}

bool cGrid::GridLines() const {
    return showGrid();
}
void cGrid::setGridLines(bool on) {
    setShowGrid(on);
}

void cGrid::setHotTrack(bool on) {
    m_hotTrack = on;
    setMouseTracking(on);
    // With tracking off, no row stays shaded.
    if (!on) m_hoverRow = -1;
    viewport()->update();
}

// The two unnamed arguments are ignored.
qint32 cGrid::AddColumn(const QString& key, const QString& caption, qint32, qint32, qint32 width,
                        bool visible) {
    const qint32 col = m_model->addColumn(key, caption);
    // A duplicate key adds no column and sets no width or visibility.
    if (col == 0) return 0;
    if (width >= 0) setColumnWidth(col - 1, width);
    setColumnHidden(col - 1, !visible);
    return col;
}

void cGrid::BeginColumns() {
    ++m_columnBatch;
}

void cGrid::EndColumns() {
    // Only the outermost EndColumns acts, and only if a layout pass was held back; an unmatched
    // call with no batch open does nothing.
    if (m_columnBatch == 0 || --m_columnBatch > 0 || !m_geometriesPending) return;
    m_geometriesPending = false;
    updateGeometries();
}

void cGrid::updateGeometries() {
    // While a batch is open, each layout pass the base view asks for is folded into one pass that
    // runs when the batch ends.
    if (m_columnBatch > 0) {
        m_geometriesPending = true;
        return;
    }
    QTableView::updateGeometries();
}

qint32 cGrid::ColumnIndex(const QString& key) const {
    return m_model->columnIndex(key);
}
QString cGrid::ColumnKey(qint32 col) const {
    const auto* c = m_model->column(col);
    return c ? c->key : QString();
}
QString cGrid::ColumnCaption(qint32 col) const {
    const auto* c = m_model->column(col);
    return c ? c->caption : QString();
}
qint32 cGrid::ColumnWidth(qint32 col) const {
    return m_model->column(col) ? columnWidth(col - 1) : 0;
}
bool cGrid::ColumnVisible(qint32 col) const {
    return m_model->column(col) && !isColumnHidden(col - 1);
}
qint32 cGrid::Rows() const {
    return m_model->rowCount();
}
qint32 cGrid::Columns() const {
    return m_model->columnCount();
}

// Dates and times use the controls' locale in short format; a null or invalid value gives an empty
// text.
QString cGrid::ValueText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return controls::ControlsLocale().toString(value.toDateTime(), QLocale::ShortFormat);
    case QMetaType::QDate:
        return controls::ControlsLocale().toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QTime:
        return controls::ControlsLocale().toString(value.toTime(), QLocale::ShortFormat);
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Whole numbers below 1e15 in magnitude print without a point, e.g. 3.0 as "3". Fractions,
        // NaN, infinities and larger values use up to 15 significant digits, e.g. 2.5 as "2.5".
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

bool cGrid::CellDetails(qint32 row, qint32 col, const QVariant& value, qint32 format, qint32 icon) {
    if (col < 1 || col > Columns()) return false;
    // Writing to the row just past the end appends it, so a grid can be filled row by row; any
    // other row outside the grid fails below.
    if (row == Rows() + 1) m_model->appendRow();
    cGridModel::CellData* c = m_model->writableCell(row, col);
    if (!c) return false;
    // Stores the value's text form; the value itself is not kept.
    c->text = ValueText(value);
    c->format = format;
    c->icon = icon;
    m_model->cellChanged(row, col);
    return true;
}

QString cGrid::CellText(qint32 row, qint32 col) const {
    const auto* c = m_model->cell(row, col);
    return c ? c->text : QString();
}
// Text is stored as given and cleaned only when shown.
bool cGrid::setCellText(qint32 row, qint32 col, const QString& text) {
    auto* c = m_model->writableCell(row, col);
    if (!c) return false;
    c->text = text;
    m_model->cellChanged(row, col);
    return true;
}
qint32 cGrid::CellIcon(qint32 row, qint32 col) const {
    const auto* c = m_model->cell(row, col);
    return c ? c->icon : -1;
}
bool cGrid::setCellIcon(qint32 row, qint32 col, qint32 icon) {
    auto* c = m_model->writableCell(row, col);
    if (!c) return false;
    c->icon = icon;
    m_model->cellChanged(row, col);
    return true;
}
qint32 cGrid::CellFormat(qint32 row, qint32 col) const {
    const auto* c = m_model->cell(row, col);
    return c ? c->format : 0;
}
QFont cGrid::CellFont(qint32 row, qint32 col) const {
    const QFont* f = m_model->font(row, col);
    // A cell without its own font reads as the grid's font.
    return f ? *f : font();
}
bool cGrid::setCellFont(qint32 row, qint32 col, const QFont& f) {
    if (!m_model->setFont(row, col, f)) return false;
    m_model->cellChanged(row, col);
    return true;
}

void cGrid::AppendRows(const QList<QList<cGridCellValue>>& rows, const QList<std::optional<qint64>>& values) {
    m_model->appendRows(rows, values);
}

std::optional<qint64> cGrid::RowValue(qint32 row) const {
    return m_model->rowValue(row);
}

bool cGrid::setRowValue(qint32 row, std::optional<qint64> value) {
    return m_model->setRowValue(row, value);
}

void cGrid::RemoveRow(qint32 row) {
    // Rows outside 1..Rows() are ignored.
    if (row < 1 || row > Rows()) return;
    const qint32 selected = SelectedRow();
    m_model->removeRowAt(row);
    // A current row below the removed one moves up by one; e.g. with row 5 current, removing row 3
    // prefers row 4.
    keepSelectionValid(selected > row ? selected - 1 : selected);
}

void cGrid::Clear() {
    m_model->clearRows();
    m_hoverRow = -1;
}

void cGrid::keepSelectionValid(qint32 preferredRow) {
    const qint32 rows = Rows();
    // An empty grid keeps no selection.
    if (rows == 0) return;
    // A current row with a live selection is left alone; otherwise the preferred row is selected,
    // clamped to the last row, so removing the last current row selects the new last row.
    if (SelectedRow() >= 1 && selectionModel()->hasSelection()) return;
    setSelectedRow(qBound(1, preferredRow, rows));
}

qint32 cGrid::SelectedRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

void cGrid::setSelectedRow(qint32 row) {
    if (row < 1 || row > Rows()) return;
    // The current column is kept, or column 0 is used when there is none.
    const qint32 col = qMax(0, SelectedCol() - 1);
    const QModelIndex i = m_model->index(row - 1, col);
    // Selects the whole row, clears any other selection and moves the current index.
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Scrolling is skipped while redraw is off and is done when it comes back on.
    if (m_redraw) scrollTo(i);
}

qint32 cGrid::SelectedCol() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() + 1 : 0;
}

void cGrid::setSelectedCol(qint32 col) {
    if (col < 1 || col > Columns()) return;
    // In an empty grid row 1 exceeds Rows(), so nothing is selected.
    const qint32 row = qMax(1, SelectedRow());
    if (row > Rows()) return;
    const QModelIndex i = m_model->index(row - 1, col - 1);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool cGrid::IsRowSelected(qint32 row) const {
    if (row < 1 || row > Rows()) return false;
    return selectionModel()->isRowSelected(row - 1, QModelIndex());
}

void cGrid::setRedraw(bool on) {
    if (on == m_redraw) return;
    m_redraw = on;
    // Clearing the flag lets the next change of state ask again; a timer already pending still
    // checks m_redraw before it emits.
    m_redrawAsked = false;
    setUpdatesEnabled(on);
    if (on) {
        const QModelIndex i = currentIndex();
        // Brings the current cell into view, since setSelectedRow skipped scrolling while redraw
        // was off.
        if (i.isValid()) scrollTo(i);
        viewport()->update();
    } else if (isVisible()) {
        // Nothing will be painted until the owner answers; tell it once the
        // current change is over.
        askRedraw();
    }
}

void cGrid::askRedraw() {
    if (m_redraw || m_redrawAsked) return;
    m_redrawAsked = true;
    // The zero-delay timer runs after the current event is handled, so several changes in one turn
    // ask once. The grid as the context object keeps the lambda from running after the grid is
    // destroyed.
    QTimer::singleShot(0, this, [this] {
        m_redrawAsked = false;
        if (!m_redraw) emit RedrawNeeded();
    });
}

void cGrid::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    // A grid shown with painting off asks its owner to draw.
    if (!m_redraw) askRedraw();
}

void cGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // A resize with painting off leaves stale pixels, so the owner is asked again.
    if (!m_redraw && isVisible()) askRedraw();
}

void cGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    // Left, right and middle become 1, 2 and 4; any other button reports 0.
    qint32 button = 0;
    switch (event->button()) {
    case Qt::LeftButton:
        button = 1;
        break;
    case Qt::RightButton:
        button = 2;
        break;
    case Qt::MiddleButton:
        button = 4;
        break;
    default:
        break;
    }
    // Shift, Control and Alt become bits 1, 2 and 4.
    qint32 shift = 0;
    if (event->modifiers() & Qt::ShiftModifier) shift |= 1;
    if (event->modifiers() & Qt::ControlModifier) shift |= 2;
    if (event->modifiers() & Qt::AltModifier) shift |= 4;
    // The position is given in the grid's own coordinates rather than the viewport's, so it
    // includes the header's offset.
    const QPointF p = viewport()->mapTo(this, event->position().toPoint());
    emit MouseUp(button, shift, p.x(), p.y());
}

void cGrid::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    if (!m_hotTrack) return;
    // rowAt gives -1 below the last row, which shades nothing.
    const int row = rowAt(event->position().toPoint().y());
    if (row != m_hoverRow) {
        m_hoverRow = row;
        viewport()->update();
    }
}

void cGrid::leaveEvent(QEvent* event) {
    QTableView::leaveEvent(event);
    if (m_hoverRow != -1) {
        m_hoverRow = -1;
        viewport()->update();
    }
}

namespace {
// Only URLs of local files are kept; any other URL is left out.
QStringList droppedFiles(const QMimeData* data) {
    QStringList files;
    if (!data) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}
} // namespace

void cGrid::dragEnterEvent(QDragEnterEvent* event) {
    // A drag without any local file is refused, so the pointer shows no drop.
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void cGrid::dragMoveEvent(QDragMoveEvent* event) {
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void cGrid::dropEvent(QDropEvent* event) {
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    qint32 button = 0;
    // Buttons held at the drop, as bits 1 for left and 2 for right.
    if (event->buttons() & Qt::LeftButton) button |= 1;
    if (event->buttons() & Qt::RightButton) button |= 2;
    qint32 shift = 0;
    if (event->modifiers() & Qt::ShiftModifier) shift |= 1;
    if (event->modifiers() & Qt::ControlModifier) shift |= 2;
    if (event->modifiers() & Qt::AltModifier) shift |= 4;
    const QPointF p = viewport()->mapTo(this, event->position().toPoint());
    // The drop action is passed as its Qt enum value.
    emit OLEDragDrop(files, static_cast<qint32>(event->dropAction()), button, shift, p.x(), p.y());
}
