// What assistive technology reads of a grid: its cells and headers, where
// they are drawn, what is selected, and the cells it has read following
// their rows as rows are appended, removed and cleared.
#include "controls/cGrid.h"

#include <QAccessible>
#include <QTest>

namespace {

// What the view tells the table of a change of its rows while an assistive
// tool listens (the headless platform has none, so the test tells it).
void Tell(cGrid& grid, QAccessibleTableModelChangeEvent::ModelChangeType type, int first, int last) {
    QAccessibleTableModelChangeEvent event(&grid, type);
    event.setFirstRow(first);
    event.setLastRow(last);
    QAccessible::queryAccessibleInterface(&grid)->tableInterface()->modelChange(&event);
}

void Fill(cGrid& grid, int rows, int firstRow = 1) {
    QList<QList<cGridCellValue>> cells;
    for (int r = firstRow; r < firstRow + rows; ++r)
        cells.append(
            {{QStringLiteral("f%1").arg(r)}, {QStringLiteral("s%1").arg(r)}, {QStringLiteral("t%1").arg(r)}});
    grid.AppendRows(cells);
}

QAccessible::Id IdOf(QAccessibleInterface* face) {
    return face ? QAccessible::uniqueId(face) : 0;
}

} // namespace

class TestGridAccessible : public QObject {
    Q_OBJECT
private slots:
    void cellsTellTheGrid();
    void cellsFollowTheirRows();
};

void TestGridAccessible::cellsTellTheGrid() {
    QWidget window;
    window.resize(500, 300);
    cGrid grid(&window);
    grid.resize(480, 280);
    grid.AddColumn("file", "File");
    grid.AddColumn("size", "Size");
    grid.AddColumn("title", "Title");
    Fill(grid, 4);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid);
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QAccessibleTableInterface* cells = table->tableInterface();
    QVERIFY(cells);
    QCOMPARE(cells->rowCount(), 4);
    QCOMPARE(cells->columnCount(), 3);
    // The header row first, then the cells row by row.
    QCOMPARE(table->childCount(), 15);
    QCOMPARE(table->child(1)->role(), QAccessible::ColumnHeader);
    QCOMPARE(table->child(1)->text(QAccessible::Name), QString("Size"));
    QVERIFY(!table->child(15));
    QVERIFY(!cells->cellAt(4, 0));

    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            QAccessibleInterface* cell = cells->cellAt(r, c);
            QVERIFY(cell);
            QCOMPARE(cell->role(), QAccessible::Cell);
            QCOMPARE(cell->text(QAccessible::Name), grid.CellText(r + 1, c + 1));
            QCOMPARE(cell->parent(), table);
            QCOMPARE(table->indexOfChild(cell), (r + 1) * 3 + c);
            QCOMPARE(table->child((r + 1) * 3 + c), cell);
            QAccessibleTableCellInterface* place = cell->tableCellInterface();
            QCOMPARE(place->rowIndex(), r);
            QCOMPARE(place->columnIndex(), c);
            QCOMPARE(place->columnHeaderCells().value(0)->text(QAccessible::Name), grid.ColumnCaption(c + 1));
            // Where it is drawn: its rectangle is the view's cell, and a
            // point in it finds it again.
            const QRect drawn = grid.visualRect(grid.model()->index(r, c))
                                    .translated(grid.viewport()->mapToGlobal(QPoint(0, 0)));
            QCOMPARE(cell->rect(), drawn);
            QCOMPARE(table->childAt(drawn.center().x(), drawn.center().y()), cell);
        }
    }
    QAccessibleInterface* header = table->child(2);
    QCOMPARE(table->childAt(header->rect().center().x(), header->rect().center().y()), header);

    grid.setSelectedRow(3);
    QCOMPARE(cells->selectedRows(), QList<int>{2});
    QVERIFY(cells->isRowSelected(2));
    QCOMPARE(cells->selectedCellCount(), 3);
    QVERIFY(cells->cellAt(2, 1)->state().selected);
    QVERIFY(!cells->cellAt(1, 1)->state().selected);
    QVERIFY(cells->selectRow(0));
    QCOMPARE(cells->selectedRowCount(), 2);
    QVERIFY(cells->unselectRow(2));
    QCOMPARE(cells->selectedRows(), QList<int>{0});
}

void TestGridAccessible::cellsFollowTheirRows() {
    cGrid grid;
    grid.AddColumn("file", "File");
    grid.AddColumn("size", "Size");
    grid.AddColumn("title", "Title");
    Fill(grid, 5);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid);
    QAccessibleTableInterface* cells = table->tableInterface();
    // An assistive tool that has read every cell.
    QList<QAccessible::Id> read;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            read.append(IdOf(cells->cellAt(r, c)));
    const QAccessible::Id third = read[2 * 3 + 1]; // "s3"
    const QAccessible::Id first = read[0 * 3 + 1]; // "s1"

    // Appended rows move nothing: every cell read keeps its number.
    Fill(grid, 3, 6);
    Tell(grid, QAccessibleTableModelChangeEvent::RowsInserted, 5, 7);
    QCOMPARE(cells->rowCount(), 8);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            QCOMPARE(IdOf(cells->cellAt(r, c)), read[r * 3 + c]);
    QCOMPARE(cells->cellAt(7, 2)->text(QAccessible::Name), QString("t8"));

    // A row removed above: the cells below move up with their rows, and the
    // removed row's cells are gone.
    grid.RemoveRow(1);
    Tell(grid, QAccessibleTableModelChangeEvent::RowsRemoved, 0, 0);
    QVERIFY(!QAccessible::accessibleInterface(first));
    QAccessibleInterface* moved = QAccessible::accessibleInterface(third);
    QVERIFY(moved);
    QCOMPARE(moved->text(QAccessible::Name), QString("s3"));
    QCOMPARE(moved->tableCellInterface()->rowIndex(), 1);
    QCOMPARE(cells->cellAt(1, 1), moved);
    QCOMPARE(table->indexOfChild(moved), (1 + 1) * 3 + 1);
    QCOMPARE(cells->cellAt(0, 0)->text(QAccessible::Name), QString("f2"));

    // Removed with no word from the view: what is read is still the row now
    // at that place.
    grid.RemoveRow(1);
    QCOMPARE(cells->cellAt(0, 1)->text(QAccessible::Name), QString("s3"));
    QCOMPARE(cells->cellAt(0, 1)->tableCellInterface()->rowIndex(), 0);
    QCOMPARE(cells->cellAt(1, 0)->text(QAccessible::Name), QString("f4"));
    QCOMPARE(cells->rowCount(), 6);

    // Cleared: nothing read stays.
    grid.Clear();
    Tell(grid, QAccessibleTableModelChangeEvent::ModelReset, 0, 0);
    QVERIFY(!QAccessible::accessibleInterface(third));
    QCOMPARE(cells->rowCount(), 0);
    QCOMPARE(table->childCount(), 3);
    QVERIFY(!cells->cellAt(0, 0));
}

QTEST_MAIN(TestGridAccessible)
#include "tst_gridaccessible.moc"
