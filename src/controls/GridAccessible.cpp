/*
 * Gives each cGrid table view an accessible table whose children are column headers and cells,
 * numbered row by row, made on demand and cached by number. GridFactory builds a GridTable for a
 * cGrid. GridTable::child makes GridCell objects, registers them with QAccessible and keeps only
 * their ids in m_children. Each GridCell reaches its view through a QPointer and its row through a
 * persistent index, so the table can recompute any cell's number from the model. child and
 * modelChange use that to find cached cells whose number no longer matches and replace or renumber
 * them.
 */
#include "controls/GridAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

namespace controls {

namespace {

// Declared ahead because GridCell::parent needs the table's interface before GridTable is defined.
QAccessibleInterface* TableOf(QTableView* view);

// A cell (a valid index) or a column's header (a column and no index). A
// cell follows its row as rows above it come and go.
class GridCell final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // A cell keeps a persistent index, so its row and column follow insertions and removals made
    // through the model; m_column stays -1.
    GridCell(QTableView* view, const QModelIndex& index) : m_view(view), m_index(index) {}
    // A header keeps only a column number, which no model change moves.
    GridCell(QTableView* view, int column) : m_view(view), m_column(column), m_header(true) {}

    bool isHeader() const { return m_header; }
    int column() const { return m_header ? m_column : m_index.column(); }
    // False once the view is destroyed, its model is removed, a header's column falls outside the
    // model, or a cell's row or column is removed.
    bool isValid() const override {
        if (!m_view || !m_view->model()) return false;
        return m_header ? m_column >= 0 && m_column < m_view->model()->columnCount() : m_index.isValid();
    }
    // A cell has no QObject of its own; it exists only as an interface registered by the table.
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_view ? TableOf(m_view) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override {
        return m_header ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    void setText(QAccessible::Text, const QString&) override {}

    // For headers and cells alike, the name is the model's accessible text when it has one, else
    // its display text; any other text, and an invalid cell, give an empty string.
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        if (m_header) {
            const QAbstractItemModel* model = m_view->model();
            const QString own =
                model->headerData(m_column, Qt::Horizontal, Qt::AccessibleTextRole).toString();
            return own.isEmpty() ? model->headerData(m_column, Qt::Horizontal, Qt::DisplayRole).toString()
                                 : own;
        }
        const QString own = m_index.data(Qt::AccessibleTextRole).toString();
        return own.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : own;
    }

    // Screen coordinates: a header's section inside the header viewport, or a cell's visual rect
    // inside the view's viewport, each moved by that viewport's global origin.
    QRect rect() const override {
        if (!isValid()) return {};
        if (m_header) {
            const QHeaderView* header = m_view->horizontalHeader();
            const QRect r(header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column),
                          header->height());
            return r.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
        }
        return m_view->visualRect(m_index).translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    // Invisible while the view is hidden or the cell is scrolled outside the viewport; a header
    // stops there, while a cell adds selection and focus from the view's selection mode.
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        const QRect shown =
            m_view->viewport()->rect().translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
        if (!m_view->isVisible() || !shown.intersects(rect())) st.invisible = true;
        if (m_header) return st;
        const QAbstractItemView::SelectionMode mode = m_view->selectionMode();
        if (mode != QAbstractItemView::NoSelection) {
            st.selectable = true;
            st.focusable = true;
            st.selected = isSelected();
            if (mode == QAbstractItemView::ExtendedSelection || mode == QAbstractItemView::MultiSelection)
                st.multiSelectable = true;
        }
        // Focused only while the view itself has focus and its current index is this cell.
        st.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        return st;
    }

    // Only a cell offers the table-cell interface; a header's index is invalid, so its rowIndex
    // and columnIndex would both be -1.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface && !m_header)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // --- the cell's place
    bool isSelected() const override {
        return isValid() && !m_header && m_view->selectionModel() &&
               m_view->selectionModel()->isSelected(m_index);
    }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    int columnIndex() const override { return m_index.column(); }
    int rowIndex() const override { return m_index.row(); }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QAccessibleInterface* table() const override { return parent(); }

private:
    // Goes null when the view is destroyed, which makes the cell invalid instead of dangling.
    QPointer<QTableView> m_view;
    // Becomes invalid when its row or column is removed, after which indexOfChild gives -1 and the
    // table drops the cell.
    QPersistentModelIndex m_index;
    int m_column = -1;
    bool m_header = false;
};

// The table: its children are, row by row, the column headers (while the
// header shows) and then the cells, as Qt numbers them in the focus and
// selection events a table view sends.
class GridTable final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridTable(QTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    // Unregistering each cached id deletes that cell's interface, so the table's cells go with it.
    ~GridTable() override {
        for (const QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    QTableView* view() const { return static_cast<QTableView*>(object()); }
    // Without a model the table has no children and answers every table query with zero, null or
    // false.
    bool isValid() const override { return QAccessibleWidget::isValid() && view()->model(); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    int childCount() const override {
        if (!isValid()) return 0;
        // For example, 10 rows and 3 columns with the header shown give (10 + 1) * 3 = 33
        // children.
        return (rowCount() + HeaderRows()) * columnCount();
    }

    QAccessibleInterface* child(int index) const override {
        if (!isValid() || index < 0 || index >= childCount()) return nullptr;
        // A cell read before is kept; one whose row has moved or gone since
        // (where the view sent no word of it, as it does not while no
        // assistive tool listens) is let go and made anew.
        if (const auto found = m_children.constFind(index); found != m_children.cend()) {
            QAccessibleInterface* kept = QAccessible::accessibleInterface(*found);
            // A cached cell is reused only if its number, recomputed from its persistent index, is
            // still this one.
            if (kept && indexOfChild(kept) == index) return kept;
            QAccessible::deleteAccessibleInterface(*found);
            m_children.remove(index);
        }
        const int columns = columnCount();
        // With the header shown and 3 columns, index 7 gives row 7 / 3 - 1 = 1 and column 1;
        // indexes 0 to 2 give row -1, the headers of columns 0 to 2.
        const int row = index / columns - HeaderRows();
        const int column = index % columns;
        QAccessibleInterface* made = row < 0 ? new GridCell(view(), column)
                                             : new GridCell(view(), view()->model()->index(row, column));
        // Registering gives the interface to QAccessible; only the id is kept, and
        // accessibleInterface(id) later shows whether the cell still exists.
        m_children.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    // The number comes from the cell's present model position, not from any stored number, so a
    // cell whose row has moved answers its new number.
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!isValid() || !child) return -1;
        const QAccessibleInterface* parent = child->parent();
        // Interfaces of other objects are rejected here; the cast below holds because every child
        // this table makes is a GridCell.
        if (parent != this) return -1;
        const auto* cell = static_cast<const GridCell*>(child);
        if (!cell->isValid()) return -1;
        // A header's number is its column within the first row, and a header has no number while
        // the header row is hidden.
        if (cell->isHeader()) return HeaderRows() ? cell->column() : -1;
        return IndexOf(cell->rowIndex(), cell->columnIndex());
    }

    // A point inside the header viewport hits the header of the section under it; any other point
    // gives the cell under it, or null between cells.
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!isValid()) return nullptr;
        const QHeaderView* header = view()->horizontalHeader();
        if (HeaderRows()) {
            const QPoint inHeader = header->viewport()->mapFromGlobal(QPoint(x, y));
            if (header->viewport()->rect().contains(inHeader)) {
                const int column = header->logicalIndexAt(inHeader.x());
                return column >= 0 ? child(column) : nullptr;
            }
        }
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(IndexOf(at.row(), at.column())) : nullptr;
    }

    // --- the table
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        // Out-of-range coordinates give null rather than a child of a neighbouring row, which
        // IndexOf alone would return.
        if (!isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        return child(IndexOf(row, column));
    }
    int rowCount() const override { return isValid() ? view()->model()->rowCount() : 0; }
    int columnCount() const override { return isValid() ? view()->model()->columnCount() : 0; }
    // Uses only the display role, unlike a header cell's name, which prefers the accessible text
    // role.
    QString columnDescription(int column) const override {
        return isValid() ? view()->model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override {
        return isValid() ? view()->model()->headerData(row, Qt::Vertical).toString() : QString();
    }
    int selectedCellCount() const override {
        // Counts every selected index, so one selected row of 3 columns counts as 3.
        return Selection() ? int(Selection()->selectedIndexes().size()) : 0;
    }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        if (!Selection()) return cells;
        // Each selected cell goes through cellAt, so it is made, registered and cached like any
        // other child.
        for (const QModelIndex& i : Selection()->selectedIndexes())
            if (QAccessibleInterface* c = cellAt(i.row(), i.column())) cells.append(c);
        return cells;
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<int> selectedColumns() const override {
        QList<int> columns;
        if (!Selection()) return columns;
        for (const QModelIndex& i : Selection()->selectedColumns())
            columns.append(i.column());
        return columns;
    }
    QList<int> selectedRows() const override {
        QList<int> rows;
        if (!Selection()) return rows;
        for (const QModelIndex& i : Selection()->selectedRows())
            rows.append(i.row());
        return rows;
    }
    bool isColumnSelected(int column) const override {
        // Checks only the model's top level, the same flat table that child numbers.
        return Selection() && Selection()->isColumnSelected(column, QModelIndex());
    }
    bool isRowSelected(int row) const override {
        return Selection() && Selection()->isRowSelected(row, QModelIndex());
    }
    // Each call adds to or takes from the present selection by a whole row or column; it returns
    // false for a number out of range or a view without a selection model.
    bool selectRow(int row) override { return Select(row, true, QItemSelectionModel::Select); }
    bool selectColumn(int column) override { return Select(column, false, QItemSelectionModel::Select); }
    bool unselectRow(int row) override { return Select(row, true, QItemSelectionModel::Deselect); }
    bool unselectColumn(int column) override { return Select(column, false, QItemSelectionModel::Deselect); }

    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        if (!isValid()) return;
        using Change = QAccessibleTableModelChangeEvent;
        switch (event->modelChangeType()) {
        case Change::DataChanged:
            // Changed data moves no cell, so every cached number still holds.
            return;
        case Change::RowsInserted:
            // Rows after the last one move no cell read so far.
            if (event->lastRow() == rowCount() - 1) return;
            break;
        case Change::ModelReset:
            // After a reset no persistent index is valid, so every cached cell is unregistered at
            // once.
            for (const QAccessible::Id id : std::as_const(m_children))
                QAccessible::deleteAccessibleInterface(id);
            m_children.clear();
            return;
        default:
            break;
        }
        // Cells follow their rows and columns: each keeps its place in the
        // model and is numbered again; those whose row or column went, go.
        QHash<int, QAccessible::Id> renumbered;
        // Each cached cell is numbered again from its persistent index. A cell no longer in this
        // table is unregistered, and the rest are keyed by their new numbers, so later calls to
        // child find them without remaking them.
        for (auto i = m_children.cbegin(); i != m_children.cend(); ++i) {
            QAccessibleInterface* iface = QAccessible::accessibleInterface(i.value());
            const int at = iface ? indexOfChild(iface) : -1;
            if (at < 0)
                QAccessible::deleteAccessibleInterface(i.value());
            else
                renumbered.insert(at, i.value());
        }
        m_children.swap(renumbered);
    }

private:
    // The header row counts only while the horizontal header is shown; hiding it moves every
    // cell's number back by one row of columns.
    int HeaderRows() const { return view()->horizontalHeader()->isHidden() ? 0 : 1; }
    // For example, row 2, column 1 of 3 columns with the header shown gives (2 + 1) * 3 + 1 = 10.
    int IndexOf(int row, int column) const { return (row + HeaderRows()) * columnCount() + column; }
    QItemSelectionModel* Selection() const { return isValid() ? view()->selectionModel() : nullptr; }
    bool Select(int at, bool row, QItemSelectionModel::SelectionFlags how) {
        QItemSelectionModel* selection = Selection();
        if (!selection || at < 0 || at >= (row ? rowCount() : columnCount())) return false;
        const QAbstractItemModel* model = view()->model();
        const QModelIndex first = row ? model->index(at, 0) : model->index(0, at);
        // The selection runs from the first to the last cell of the row or column, so the whole
        // line is selected or deselected in one call.
        const QModelIndex last = row ? model->index(at, columnCount() - 1) : model->index(rowCount() - 1, at);
        selection->select(QItemSelection(first, last), how);
        return true;
    }

    // What has been read, by number, until the view goes.
    mutable QHash<int, QAccessible::Id> m_children;
};

// Qt makes or finds the view's interface, which is a GridTable when the view's class is cGrid.
QAccessibleInterface* TableOf(QTableView* view) {
    return QAccessible::queryAccessibleInterface(view);
}

// Because a header's number is its column, the table's child at this cell's column is that
// column's header; there is none while the header row is hidden.
QList<QAccessibleInterface*> GridCell::columnHeaderCells() const {
    QList<QAccessibleInterface*> headers;
    if (!isValid() || m_header || m_view->horizontalHeader()->isHidden()) return headers;
    if (QAccessibleInterface* table = parent())
        if (QAccessibleInterface* header = table->child(m_index.column())) headers.append(header);
    return headers;
}

QAccessibleInterface* GridFactory(const QString& className, QObject* object) {
    // Any other class gets null here, which leaves it to the other installed factories or to Qt's
    // own.
    if (className != QLatin1String("cGrid") || !object) return nullptr;
    auto* view = qobject_cast<QTableView*>(object);
    return view ? new GridTable(view) : nullptr;
}

} // namespace

void InstallGridAccessible() {
    static bool installed = false;
    // The flag keeps GridFactory from being installed a second time by later calls.
    if (installed) return;
    QAccessible::installFactory(GridFactory);
    installed = true;
}

} // namespace controls
