// The grid and tree adapters, and the item columns every item grid carries.
#include "TestEnv.h"
#include "controls/cGrid.h"
#include "controls/cImageList.h"
#include "controls/cTreeView.h"
#include "itemlists/ItemRows.h"
#include "listviews/ItemsGrid.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

using namespace itemlists;
using namespace listviews;

// Each private slot is one test that QTEST_MAIN runs in order. init and cleanup wrap every test,
// so each test gets a TestEnv of its own. The grid and tree under test are local to each test and
// are built fresh there.
class tst_gridtree : public QObject {
    Q_OBJECT

    static void addColumns(cGrid& g, int n) {
        // Keys run K1..Kn and captions C1..Cn. The loop starts at 1 because cGrid numbers its
        // columns from 1, and AddColumn returns that number.
        for (int i = 1; i <= n; ++i)
            g.AddColumn(QStringLiteral("K%1").arg(i), QStringLiteral("C%1").arg(i));
    }
    // This turns the grid's 1-based row and column into Qt's 0-based model index: row 2, column 3
    // becomes index(1, 2). visualRect is in viewport coordinates, which is where the mouse helpers
    // send their clicks.
    static QPoint cellCenter(cGrid& g, int row, int col) {
        const QRect r = g.visualRect(g.model()->index(row - 1, col - 1));
        return r.center();
    }

private slots:
    // m_env->path gives the places under this environment where the tag test creates its files and
    // link.
    void init() { m_env = std::make_unique<testsupport::TestEnv>(false); }
    void cleanup() { m_env.reset(); }

    // --- grid

    void columnsAreNumberedFromOneAndFoundByKey() {
        cGrid g;
        // AddColumn's arguments are key, caption, two unnamed values, width and visible. Its
        // result is the new column's 1-based number.
        QCOMPARE(g.AddColumn("Inc", "Inc", 0, -1, 26), 1);
        QCOMPARE(g.AddColumn("Hidden", "Hidden", 0, -1, -1, false), 2);
        QCOMPARE(g.AddColumn("Name", "Item Name", 0, -1, 120), 3);
        // A repeated key adds nothing and returns 0, so Columns() stays at 3.
        QCOMPARE(g.AddColumn("Name", "again"), 0); // keys are unique
        QCOMPARE(g.Columns(), 3);
        QCOMPARE(g.ColumnIndex("Name"), 3);
        // Key lookup matches case exactly, and 0 stands for "no such column".
        QCOMPARE(g.ColumnIndex("name"), 0);
        QCOMPARE(g.ColumnIndex("missing"), 0);
        QVERIFY(g.ColumnVisible(1));
        QVERIFY(!g.ColumnVisible(2));
        QCOMPARE(g.ColumnWidth(3), 120);
        QCOMPARE(g.ColumnCaption(3), QString("Item Name"));
        // The model's header sections start at 0, so grid column 3 is section 2.
        QCOMPARE(g.model()->headerData(2, Qt::Horizontal).toString(), QString("Item Name"));
    }

    // Columns added in one batch (the layout put off to its end) give the
    // same grid as columns added one at a time: header, widths, hidden
    // columns and where the cells start; nested batches lay out once.
    void columnsAddedInABatchLookTheSame() {
        // Both grids get the same size and are shown, so that header and viewport geometry can be
        // compared between them.
        cGrid single, batch;
        for (cGrid* g : {&single, &batch}) {
            g->resize(500, 200);
            g->show();
        }
        // The batch is opened twice, so the second EndColumns is the one that lays it out.
        batch.BeginColumns();
        batch.BeginColumns();
        for (cGrid* g : {&single, &batch}) {
            // Every third column gets the fixed width 40 + i, so column 3 is 43 and column 12 is
            // 52. The others pass -1. Every fourth column (4, 8, 12) is hidden, so column 12 is
            // both fixed-width and hidden.
            for (int i = 1; i <= 12; ++i)
                g->AddColumn(QStringLiteral("K%1").arg(i), QStringLiteral("Caption number %1").arg(i), 0, -1,
                             i % 3 == 0 ? 40 + i : -1, i % 4 != 0);
        }
        batch.EndColumns();
        batch.EndColumns();
        batch.EndColumns();                // one too many: nothing happens
        QCoreApplication::processEvents(); // the scroll bars' layout
        QCOMPARE(batch.Columns(), single.Columns());
        QCOMPARE(batch.horizontalHeader()->length(), single.horizontalHeader()->length());
        QCOMPARE(batch.horizontalHeader()->height(), single.horizontalHeader()->height());
        QCOMPARE(batch.horizontalHeader()->geometry(), single.horizontalHeader()->geometry());
        QCOMPARE(batch.viewport()->geometry(), single.viewport()->geometry());
        for (int c = 1; c <= 12; ++c) {
            QCOMPARE(batch.ColumnWidth(c), single.ColumnWidth(c));
            QCOMPARE(batch.ColumnVisible(c), single.ColumnVisible(c));
        }
        // A zero-height header on both grids would make the equal heights above prove nothing.
        QVERIFY(single.horizontalHeader()->height() > 0);
    }

    // Before each case the grid holds two rows and three columns. Row 3 is Rows() + 1 and is
    // appended; row 4 leaves a gap and is refused. Only columns 1..3 exist.
    void cellDetailsAppendsOnlyTheNextRow_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("rows + 1 appends") << 3 << 1 << true << 3;
        QTest::newRow("existing row") << 2 << 2 << true << 2;
        QTest::newRow("rows + 2 refused") << 4 << 1 << false << 2;
        QTest::newRow("row 0 refused") << 0 << 1 << false << 2;
        QTest::newRow("column 0 refused") << 3 << 0 << false << 2;
        QTest::newRow("column past the last refused") << 3 << 4 << false << 2;
    }
    void cellDetailsAppendsOnlyTheNextRow() {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(bool, written);
        QFETCH(int, rowsAfter);
        cGrid g;
        addColumns(g, 3);
        QVERIFY(g.CellDetails(1, 1, "a"));
        QVERIFY(g.CellDetails(2, 1, "b"));
        // Format 0 and icon 5 are written with the text, so a written cell is checked for both.
        QCOMPARE(g.CellDetails(row, col, "x", 0, 5), written);
        QCOMPARE(g.Rows(), rowsAfter);
        // Rows() and the model's rowCount must agree, with no hidden spare rows.
        QCOMPARE(g.model()->rowCount(), rowsAfter);
        if (written) {
            QCOMPARE(g.Cell(row, col).Text(), QString("x"));
            QCOMPARE(g.Cell(row, col).IconIndex(), 5);
        }
    }

    void cellsAreLiveAndValuesBecomeText() {
        cGrid g;
        addColumns(g, 4);
        // An empty QVariant with FormatIcon makes a cell that has an icon but no text.
        g.CellDetails(1, 1, QVariant(), cGrid::FormatIcon, 1);
        // A whole-number double is written as plain digits, not in exponent form.
        g.CellDetails(1, 2, 4000000.0);
        // A 64-bit value too large for a 32-bit int keeps every digit.
        g.CellDetails(1, 3, qint64(3221225472));
        const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
        g.CellDetails(1, 4, when);
        QCOMPARE(g.Cell(1, 1).Text(), QString());
        QCOMPARE(g.Cell(1, 1).IconIndex(), 1);
        QCOMPARE(g.CellFormat(1, 1), 0x40020);
        QCOMPARE(g.Cell(1, 2).Text(), QString("4000000"));
        QCOMPARE(g.Cell(1, 3).Text(), QString("3221225472"));
        // Dates are written with the C locale's short format, so the text does not depend on the
        // machine's locale.
        QCOMPARE(g.Cell(1, 4).Text(), QLocale::c().toString(when, QLocale::ShortFormat));
        // Cells never written carry no icon.
        QCOMPARE(g.Cell(1, 2).IconIndex(), -1);

        // cGridCell is a live handle. Writes through it reach CellText and the model's display
        // data at 0-based index (0, 1).
        cGridCell c = g.Cell(1, 2);
        c.setText("changed");
        c.setIconIndex(0);
        QCOMPARE(g.CellText(1, 2), QString("changed"));
        QCOMPARE(g.model()->index(0, 1).data().toString(), QString("changed"));
        QCOMPARE(g.CellIcon(1, 2), 0);

        // Outside the grid: reads empty, writes nothing, appends nothing.
        cGridCell outside = g.Cell(2, 1);
        QCOMPARE(outside.Text(), QString());
        QCOMPARE(outside.IconIndex(), -1);
        outside.setText("x");
        QCOMPARE(g.Rows(), 1);
        QCOMPARE(g.Cell(1, 0).Text(), QString());
    }

    void iconsComeFromTheImageList() {
        // The image list is set after the columns and cells, and icons are still taken from it.
        cImageList images;
        images.LoadStandardSet();
        cGrid g;
        addColumns(g, 2);
        g.setImageList(&images);
        g.CellDetails(1, 1, QVariant(), cGrid::FormatIcon, 1);
        g.CellDetails(1, 2, "text");
        QVERIFY(!g.model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        // A cell without an icon gives no decoration value at all, rather than an empty icon.
        QVERIFY(!g.model()->index(0, 1).data(Qt::DecorationRole).isValid());
    }

    void removeRowClosesUpAndKeepsASelectedRow() {
        cGrid g;
        addColumns(g, 2);
        for (int r = 1; r <= 5; ++r)
            g.CellDetails(r, 2, QString::number(r));
        // The selected row is the last one, so removing it leaves no row at that number. The
        // selection must then move to one of rows 1..4.
        g.setSelectedRow(5);
        QCOMPARE(g.SelectedRow(), 5);
        g.RemoveRow(5);
        QCOMPARE(g.Rows(), 4);
        QVERIFY(g.SelectedRow() >= 1 && g.SelectedRow() <= 4);
        // With rows "1".."4" left, removing row 2 closes the gap, leaving "1", "3", "4".
        g.RemoveRow(2);
        QStringList left;
        for (int r = 1; r <= g.Rows(); ++r)
            left << g.Cell(r, 2).Text();
        QCOMPARE(left, QStringList({"1", "3", "4"}));
        QVERIFY(g.SelectedRow() >= 1);
        g.RemoveRow(9); // no such row
        QCOMPARE(g.Rows(), 3);
        // Clear drops rows and selection but keeps the columns. Afterwards row 1 is Rows() + 1
        // again, so CellDetails appends it.
        g.Clear();
        QCOMPARE(g.Rows(), 0);
        QCOMPARE(g.Columns(), 2);
        QCOMPARE(g.SelectedRow(), 0);
        QVERIFY(g.CellDetails(1, 1, "again"));
    }

    void selectionRowsAndColumns() {
        cGrid g;
        addColumns(g, 3);
        for (int r = 1; r <= 4; ++r)
            g.CellDetails(r, 1, QString::number(r));
        // SelectedRow() reads 0 while nothing is selected.
        QCOMPARE(g.SelectedRow(), 0);
        g.setSelectedRow(3);
        g.setSelectedCol(2);
        QCOMPARE(g.SelectedRow(), 3);
        QCOMPARE(g.SelectedCol(), 2);
        QVERIFY(g.Cell(3, 1).Selected());
        QVERIFY(!g.Cell(2, 1).Selected());
        // Only 4 rows exist, so row 7 is refused and the selection stays on row 3.
        g.setSelectedRow(7); // ignored
        QCOMPARE(g.SelectedRow(), 3);
        // Several selected rows, as the user makes them with Ctrl.
        g.selectionModel()->select(g.model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Selection is row-wide. Row 3 still reads selected in column 3 though column 2 was
        // chosen, and row 1 is now selected beside it.
        QVERIFY(g.Cell(1, 3).Selected());
        QVERIFY(g.Cell(3, 3).Selected());
    }

    void fontsAndSettings() {
        cGrid g;
        addColumns(g, 2);
        g.CellDetails(1, 1, "a");
        QFont bold("Tahoma", 8);
        bold.setBold(true);
        // setCellFont returns true only for a cell that exists. The font then appears in the
        // model's FontRole.
        QVERIFY(g.setCellFont(1, 2, bold));
        QVERIFY(g.CellFont(1, 2).bold());
        QVERIFY(g.model()->index(0, 1).data(Qt::FontRole).value<QFont>().bold());
        // Cells without a font of their own give no FontRole value, so the view uses the grid's
        // font for them.
        QVERIFY(!g.model()->index(0, 0).data(Qt::FontRole).isValid());
        g.setRowHeight(24);
        QCOMPARE(g.RowHeight(), 24);
        g.setGridLines(false);
        QVERIFY(!g.GridLines());
        g.setHotTrack(true);
        QVERIFY(g.HotTrack());
        // The value is kept as a 64-bit number, so it comes back positive rather than as a
        // negative 32-bit int.
        g.setSettingColor(0x80000008);
        QCOMPARE(g.SettingColor(), qint64(0x80000008));
    }

    // Cells, icons, formats and fonts stay with their rows as rows go and
    // columns come, and a grid emptied starts again with no font anywhere.
    void cellsAndFontsFollowTheirRows() {
        cGrid g;
        addColumns(g, 2);
        // Each cell is {text, format, icon}. The middle row has fewer cells than columns, and the
        // last row's third cell has no column and is dropped.
        g.AppendRows({{{"a1", 0, -1}, {"a2", cGrid::FormatIcon, 7}},
                      {{"b1", 0, -1}}, // shorter than the columns: the rest stay empty
                      {{"c1", 0, -1}, {"c2", 0, -1}, {"dropped", 0, -1}}});
        QCOMPARE(g.Rows(), 3);
        QCOMPARE(g.CellText(2, 2), QString());
        QCOMPARE(g.CellIcon(1, 2), 7);
        QCOMPARE(g.CellFormat(1, 2), cGrid::FormatIcon);
        QCOMPARE(g.CellIcon(2, 2), -1);

        QFont bold("Tahoma", 8);
        bold.setBold(true);
        const QFont plain("Tahoma", 8);
        QVERIFY(g.setCellFont(2, 1, bold));
        QVERIFY(g.setCellFont(3, 2, plain));
        // Row 4 is Rows() + 1, yet setCellFont refuses it: only CellDetails appends rows.
        QVERIFY(!g.setCellFont(4, 1, bold)); // no such row
        // A column added after the rows: its cells read empty and take writes.
        QCOMPARE(g.AddColumn("K3", "C3"), 3);
        QCOMPARE(g.CellText(1, 3), QString());
        QCOMPARE(g.CellIcon(1, 3), -1);
        QVERIFY(g.setCellFont(2, 3, bold));
        QVERIFY(g.setCellText(3, 3, "c3"));

        // Removing row 1 moves old row 2 ("b1") to row 1 with its bold fonts in columns 1 and 3,
        // and moves old row 3 to row 2.
        g.RemoveRow(1);
        QCOMPARE(g.CellText(1, 1), QString("b1"));
        QVERIFY(g.CellFont(1, 1).bold());
        QVERIFY(g.CellFont(1, 3).bold());
        QVERIFY(!g.model()->index(0, 1).data(Qt::FontRole).isValid());
        // A cell with no font of its own reports the grid's font.
        QCOMPARE(g.CellFont(1, 2), g.font()); // a cell without a font of its own
        QCOMPARE(g.CellText(2, 3), QString("c3"));
        // The plain font set on old row 3, column 2 moves with the row: it is not bold, at 8
        // points. Column 1 of that row has no FontRole.
        QVERIFY(!g.CellFont(2, 2).bold());
        QCOMPARE(g.CellFont(2, 2).pointSize(), 8);
        QVERIFY(!g.model()->index(1, 0).data(Qt::FontRole).isValid());

        // After Clear, a new row 1 carries no font left over from the rows that were there before.
        g.Clear();
        g.CellDetails(1, 1, "new");
        QVERIFY(!g.model()->index(0, 0).data(Qt::FontRole).isValid());
        QCOMPARE(g.CellFont(1, 1), g.font());
    }

    void redrawOffAsksToBeRedrawnWhenShown() {
        cGrid g;
        addColumns(g, 1);
        QSignalSpy spy(&g, &cGrid::RedrawNeeded);
        // With drawing off, showing the grid asks once for a redraw through RedrawNeeded.
        // QTRY_COMPARE waits for the signal to arrive.
        g.setRedraw(false);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QTRY_COMPARE(spy.count(), 1);
        g.setRedraw(true);
        QVERIFY(g.Redraw());
        // Turning drawing back on re-enables the widget's own updates.
        QVERIFY(g.updatesEnabled());
        // While drawing is on nothing is asked.
        g.resize(300, 200);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
    }

    void mouseEventsCarryRowAndButton() {
        cGrid g;
        addColumns(g, 3);
        for (int r = 1; r <= 3; ++r)
            g.CellDetails(r, 1, QString::number(r));
        g.resize(400, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        // MouseUp carries the button first and the modifier second. DblClick carries the 1-based
        // row and column.
        QSignalSpy up(&g, &cGrid::MouseUp);
        QSignalSpy dbl(&g, &cGrid::DblClick);
        const QPoint p = cellCenter(g, 2, 3);
        QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, p);
        QCOMPARE(up.count(), 1);
        // The left button arrives as 1, and the click also selects the cell at row 2, column 3.
        QCOMPARE(up[0][0].toInt(), 1);
        QCOMPARE(g.SelectedRow(), 2);
        QCOMPARE(g.SelectedCol(), 3);
        QTest::mouseClick(g.viewport(), Qt::RightButton, Qt::ShiftModifier, p);
        // The right button arrives as 2, and Shift as 1 in the second argument.
        QCOMPARE(up[1][0].toInt(), 2);
        QCOMPARE(up[1][1].toInt(), 1);
        QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, cellCenter(g, 3, 2));
        QTest::mouseDClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, cellCenter(g, 3, 2));
        QCOMPARE(dbl.count(), 1);
        // The double click is reported at row 3, column 2, in the grid's 1-based numbers.
        QCOMPARE(dbl[0][0].toInt(), 3);
        QCOMPARE(dbl[0][1].toInt(), 2);
    }

    void droppedFilesArriveAsPaths() {
        cGrid g;
        addColumns(g, 1);
        g.resize(300, 200);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QSignalSpy spy(&g, &cGrid::OLEDragDrop);
        QMimeData data;
        // The list mixes local files, one with a space in its name, with a web URL.
        data.setUrls({QUrl::fromLocalFile("/tmp/a b.mp3"), QUrl("https://example.invalid/x"),
                      QUrl::fromLocalFile("/tmp/c.wav")});
        const QPointF at(20, 30);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(g.viewport(), &enter);
        // The enter event is checked as accepted, so the viewport takes this drag.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(g.viewport(), &drop);
        QCOMPARE(spy.count(), 1);
        // Only local files reach OLEDragDrop, as plain paths in their order, with the space kept
        // and not encoded.
        QCOMPARE(spy[0][0].toStringList(), QStringList({"/tmp/a b.mp3", "/tmp/c.wav"}));
    }

    void thousandsOfRowsStayCheap() {
        cGrid g;
        // The full item columns are set up with no image list.
        InitGridColumns(g, nullptr);
        g.show();
        QElapsedTimer t;
        t.start();
        // Drawing is off for the whole bulk write and back on only at the end.
        g.setRedraw(false);
        ItemRow row;
        row.itemName = "Item";
        row.setRange("1", "", "");
        // Each WriteItemRow targets Rows() + 1 and so appends. Only the bytes size changes per
        // row, so row 20000 reads "20000".
        for (int r = 1; r <= 20000; ++r) {
            row.bytesSize = QString::number(r);
            WriteItemRow(g, r, row);
        }
        g.setRedraw(true);
        g.setSelectedRow(20000);
        QCoreApplication::processEvents();
        QCOMPARE(g.Rows(), 20000);
        QCOMPARE(g.Cell(20000, g.ColumnIndex(COL_BYTES_SIZE)).Text(), QString("20000"));
        // A grid that rebuilt itself per write would take minutes here.
        QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
        t.restart();
        g.Clear();
        QCOMPARE(g.Rows(), 0);
        // Emptying 20000 rows must also stay within a bound, here 5 seconds.
        QVERIFY(t.elapsed() < 5000);
    }

    // --- item columns

    void nineteenColumnsInOrder_data() {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("incCaption");
        QTest::addColumn<int>("incWidth");
        QTest::addColumn<int>("nameWidth");
        QTest::addColumn<bool>("createdShown");
        QTest::newRow("main window") << int(GridVariant::Main) << "Inc" << 26 << 120 << false;
        QTest::newRow("tool window") << int(GridVariant::Tool) << "" << 20 << 160 << true;
    }
    // Both layouts build the same 19 keys in the same order. The checks below cover only what
    // InitGridColumns sets in each layout.
    void nineteenColumnsInOrder() {
        QFETCH(int, variant);
        QFETCH(QString, incCaption);
        QFETCH(int, incWidth);
        QFETCH(int, nameWidth);
        QFETCH(bool, createdShown);
        cImageList images;
        cGrid g;
        InitGridColumns(g, &images, GridVariant(variant));
        const QStringList keys{"Inc",
                               "Type",
                               "Item Name",
                               "Size",
                               "Time",
                               "Created",
                               "Range",
                               "COL_FILE",
                               "COL_RANGE_ALL",
                               "COL_RANGE_START_TIME",
                               "COL_RANGE_LENGTH_TIME",
                               "COL_BYTES_SIZE",
                               "COL_TAG_ALBUM",
                               "COL_TAG_ARTIST",
                               "COL_TAG_COMMENT",
                               "COL_TAG_GEN",
                               "COL_TAG_YEAR",
                               "COL_TAG_TITLE",
                               "COL_TAG_TRACK"};
        QCOMPARE(g.Columns(), 19);
        for (int c = 1; c <= 19; ++c) {
            QCOMPARE(g.ColumnKey(c), keys[c - 1]);
            QCOMPARE(g.ColumnIndex(keys[c - 1]), c);
            // Columns 8..19 are hidden and use their key as the caption.
            if (c >= 8) {
                QVERIFY2(!g.ColumnVisible(c), qPrintable(keys[c - 1]));
                QCOMPARE(g.ColumnCaption(c), keys[c - 1]);
            }
        }
        QCOMPARE(g.ColumnCaption(1), incCaption);
        QCOMPARE(g.ColumnWidth(1), incWidth);
        QCOMPARE(g.ColumnWidth(3), nameWidth);
        // Column 5 has the key "Time" but the caption "Time-Length".
        QCOMPARE(g.ColumnCaption(5), QString("Time-Length"));
        QCOMPARE(g.ColumnVisible(6), createdShown);
        // Columns 1 to 5 and 7 are shown in both layouts; only column 6 depends on the layout.
        for (int c : {1, 2, 3, 4, 5, 7})
            QVERIFY(g.ColumnVisible(c));
        QCOMPARE(g.RowHeight(), 24);
        QVERIFY(g.GridLines());
        QVERIFY(g.HotTrack());
        // The grid keeps the image list it was given, not a copy of it.
        QCOMPARE(g.ImageList(), &images);
    }

    void writeItemRowPutsEveryCellInItsColumn() {
        cGrid g;
        InitGridColumns(g, nullptr);
        ItemRow r;
        r.incIcon = 1;
        r.typeIcon = 4;
        r.itemName = "Name";
        r.file = "/x/y.mp3";
        r.tags.title = "T";
        r.tags.track = "7";
        r.bytesSize = "123";
        // The second and third values read as start and length in seconds. Start 65 gives
        // 00:01:05, and 65 + 30 = 95 gives the end 00:01:35 in column 7.
        r.setRange("0", "65", "30");
        WriteItemRow(g, 1, r);
        QCOMPARE(g.Rows(), 1);
        QCOMPARE(g.Cell(1, 1).IconIndex(), 1);
        // The Inc column holds an icon only, with empty text.
        QCOMPARE(g.Cell(1, 1).Text(), QString());
        QCOMPARE(g.Cell(1, 2).IconIndex(), 4);
        QCOMPARE(g.Cell(1, 3).Text(), QString("Name"));
        QCOMPARE(g.Cell(1, 7).Text(), QString("00:01:05 - 00:01:35"));
        QCOMPARE(g.Cell(1, 8).Text(), QString("/x/y.mp3"));
        QCOMPARE(g.Cell(1, 18).Text(), QString("T"));
        QCOMPARE(g.Cell(1, 19).Text(), QString("7"));
        // RecordOfGridRow reads the row back. The Inc icon 1 becomes "1", type icon 4 becomes
        // "Audio", and the range start comes back as "65".
        const ListRecord rec = RecordOfGridRow(g, 1);
        QCOMPARE(rec.inc, QString("1"));
        QCOMPARE(rec.type, QString("Audio"));
        QCOMPARE(rec.rangeStart, QString("65"));
    }

    // Tags saved into a file reach the rows that hold it, by any name of
    // the file: a row that follows its file takes all seven, a stale one
    // included; a row whose tags the user edited, or any row of a list that
    // keeps its own tags, takes only what the save changed. Other files'
    // rows are left alone.
    void savedFileTagsReachItsRows_data() {
        QTest::addColumn<bool>("followsFile");
        QTest::addColumn<QString>("firstYear"); // row 1 held a stale year; the save left the year alone
        QTest::newRow("tags from the files") << true << "1999";
        QTest::newRow("tags kept in the list") << false << "1998";
    }
    void savedFileTagsReachItsRows() {
        QFETCH(bool, followsFile);
        QFETCH(QString, firstYear);
        // A directory holds one small file, and a link named "linked" points at that directory.
        // This makes "linked/song.mp3" a second name for the same file.
        QVERIFY(QDir().mkpath(m_env->path("music")));
        const QString song = m_env->path("music/song.mp3");
        QVERIFY(testsupport::writeFileBytes(song, "ID3"));
        QVERIFY(QFile::link(m_env->path("music"), m_env->path("linked")));
        cGrid g;
        InitGridColumns(g, nullptr);
        // Each call appends one row. Only the file, title, artist, year and edited flag are set;
        // the other tags stay empty.
        const auto add = [&](const QString& file, const QString& title, const QString& artist,
                             const QString& year, bool edited) {
            ItemRow r;
            r.file = file;
            r.tags.title = title;
            r.tags.artist = artist;
            r.tags.year = year;
            r.tagsEdited = edited;
            WriteItemRow(g, g.Rows() + 1, r);
        };
        add(song, "Old", "Old Artist", "1998", false);
        add(m_env->path("linked/song.mp3"), "Old", "Old Artist", "1998", false);
        add(song, "Mine", "My Artist", "", true);
        add(m_env->path("music/other.mp3"), "Old", "Old Artist", "1998", false);

        wire::TagTexts before;
        before.title = "Old";
        before.artist = "Old Artist";
        before.year = "1999";
        // The save changes title and album. Year 1999 is in both before and after, so the save
        // leaves it alone, while row 1 still holds 1998.
        wire::TagTexts after = before;
        after.title = "New";
        after.album = "New Album";
        // The return value counts the rows changed: the two rows for the song under either name,
        // and the edited row. The other file's row is not counted.
        QCOMPARE(ApplySavedFileTags(g, song, before, after, followsFile), 3);
        const auto row = [&g](qint32 r) {
            return QStringList{
                g.CellText(r, g.ColumnIndex(COL_TAG_TITLE)), g.CellText(r, g.ColumnIndex(COL_TAG_ALBUM)),
                g.CellText(r, g.ColumnIndex(COL_TAG_ARTIST)), g.CellText(r, g.ColumnIndex(COL_TAG_YEAR)),
                RowTagsEdited(g, r) ? "edited" : ""};
        };
        // The title and album follow the save, and the artist was already "Old Artist". The year
        // shows whether the row took every tag or only the changed ones.
        QCOMPARE(row(1), (QStringList{"New", "New Album", "Old Artist", firstYear, ""}));
        QCOMPARE(row(2), row(1));
        // The edited row takes the new title and album but keeps its own artist and empty year,
        // and it stays marked as edited.
        QCOMPARE(row(3), (QStringList{"New", "New Album", "My Artist", "", "edited"}));
        QCOMPARE(row(4), (QStringList{"Old", "", "Old Artist", "1998", ""}));
        // Saved again with nothing new, no row changes.
        QCOMPARE(ApplySavedFileTags(g, song, after, after, followsFile), 0);
    }

    // --- tree

    void nodesAddAndFind() {
        cTreeView t;
        cTreeViewNodes nodes = t.Nodes();
        // Add takes relative, relationship, key, text, image and selected image. A null relative
        // puts the node at the top level.
        cTreeViewNode lists = nodes.Add(cTreeViewNode(), 0, "##MAINITEMS/l/", "Items Lists", 1, 1);
        cTreeViewNode cds = nodes.Add(cTreeViewNode(), 2, "##MAINCDSAudio CDs", "Audio CDs", 2, 2);
        QVERIFY(lists && cds);
        cTreeViewNode a = lists.Children().Add(lists, cTreeViewNodes::tvwChild, "/l/A.flst", "A", 42, 43);
        cTreeViewNode b = nodes.Add(lists, cTreeViewNodes::tvwChild, "/l/B.flst", "B", 42, 43);
        // A key already in the tree, at any level, is refused, and Add returns a null node.
        QVERIFY(!nodes.Add(lists, 4, "/l/A.flst", "dup"));
        QCOMPARE(t.topLevelItemCount(), 2);
        // Count covers nodes at every level. Item(n) is 1-based in the order the nodes were added:
        // Item(3) is a, the third node added, not b, which is third in tree order.
        QCOMPARE(nodes.Count(), 4);
        QCOMPARE(nodes.Item(1), lists);
        QCOMPARE(nodes.Item(1).Key(), QString("##MAINITEMS/l/"));
        QCOMPARE(nodes.Item(3), a);
        QCOMPARE(nodes.Item("/l/B.flst").Text(), QString("B"));
        QVERIFY(nodes.Item(5).isNull());
        QVERIFY(nodes.Item("nope").isNull());
        QCOMPARE(lists.Children().Count(), 2);
        QCOMPARE(lists.Children().Item(1).Text(), QString("A"));
        QCOMPARE(lists.Children().Item(2), b);
        // Children().Item finds only the direct children of its own node, even though the key
        // exists elsewhere in the tree.
        QVERIFY(cds.Children().Item("/l/A.flst").isNull()); // not a child of that node
        QCOMPARE(a.Parent(), lists);
        QCOMPARE(a.Image(), 42);
        QCOMPARE(a.SelectedImage(), 43);

        // Siblings by relationship.
        cTreeViewNode before = nodes.Add(b, cTreeViewNodes::tvwPrevious, "/l/0.flst", "0");
        QCOMPARE(lists.Children().Item(2), before);
        cTreeViewNode first = nodes.Add(b, cTreeViewNodes::tvwFirst, "/l/F.flst", "F");
        QCOMPARE(lists.Children().Item(1), first);
    }

    void nodePropertiesAndSelection() {
        cTreeView t;
        cTreeViewNodes nodes = t.Nodes();
        // Selecting from code emits SelChange but not NodeClick.
        QSignalSpy sel(&t, &cTreeView::SelChange);
        QSignalSpy click(&t, &cTreeView::NodeClick);
        cTreeViewNode root = nodes.Add(cTreeViewNode(), 0, "##MAINITEMS", "Items Lists");
        cTreeViewNode a = nodes.Add(root, 4, "/a.flst", "a");
        cTreeViewNode b = nodes.Add(root, 4, "/b.flst", "b");
        QVERIFY(t.SelectedItem().isNull());
        b.setSelected(true);
        QCOMPARE(t.SelectedItem(), b);
        QVERIFY(b.Selected());
        QVERIFY(sel.count() >= 1);
        QCOMPARE(click.count(), 0); // selecting from code is no click
        a.setSelected(true);
        QCOMPARE(t.SelectedItem(), a);
        QVERIFY(!b.Selected());
        // Deselecting the selected node leaves the tree with no selected node.
        a.setSelected(false);
        QVERIFY(t.SelectedItem().isNull());

        root.setExpanded(true);
        QVERIFY(root.Expanded());
        b.setBold(true);
        QVERIFY(b.Bold());
        root.setChildrenOption(true);
        QVERIFY(root.ChildrenOption());
        b.setText("renamed");
        QCOMPARE(b.Text(), QString("renamed"));
        // The new key replaces the old one for lookup. Changing to a key another node holds is
        // refused.
        QVERIFY(b.setKey("/c.flst"));
        QCOMPARE(nodes.Item("/c.flst"), b);
        QVERIFY(nodes.Item("/b.flst").isNull());
        QVERIFY(!b.setKey("/a.flst"));
    }

    // A node selected from code comes into view: at once in a tree on screen,
    // and when shown in one that is not yet (the main window selects its first
    // list before it shows), its branch opened either way.
    void selectedNodeComesIntoView_data() {
        QTest::addColumn<bool>("shownFirst");
        QTest::newRow("tree on screen") << true;
        QTest::newRow("tree shown later") << false;
    }
    void selectedNodeComesIntoView() {
        QFETCH(bool, shownFirst);
        cTreeView t;
        t.resize(200, 120);
        cTreeViewNodes nodes = t.Nodes();
        // Sixty siblings before the branch put "deep" well below the bottom of a 120-pixel-high
        // view, so the view must scroll to show it.
        cTreeViewNode root = nodes.Add(cTreeViewNode(), 0, "root", "Root");
        for (int i = 0; i < 60; ++i)
            nodes.Add(root, 4, QStringLiteral("n%1").arg(i), QStringLiteral("Node %1").arg(i));
        cTreeViewNode branch = nodes.Add(root, 4, "branch", "Branch");
        cTreeViewNode deep = nodes.Add(branch, 4, "deep", "Deep");
        QVERIFY(!branch.Expanded());
        if (shownFirst) {
            t.show();
            QVERIFY(QTest::qWaitForWindowExposed(&t));
        }
        // Selecting a node inside the closed branch opens that branch, whether or not the tree is
        // on screen yet.
        deep.setSelected(true);
        if (!shownFirst) {
            t.show();
            QVERIFY(QTest::qWaitForWindowExposed(&t));
        }
        QCOMPARE(t.SelectedItem(), deep);
        QVERIFY(branch.Expanded());
        QTreeWidgetItem* item = t.currentItem();
        QVERIFY(item);
        // Once the tree is shown, the selected item's whole rectangle lies inside the viewport.
        QVERIFY(t.viewport()->rect().contains(t.visualItemRect(item)));
    }

    void deletedNodesReadAsNull() {
        cTreeView t;
        cTreeViewNodes nodes = t.Nodes();
        cTreeViewNode root = nodes.Add(cTreeViewNode(), 0, "root", "Root");
        cTreeViewNode child = nodes.Add(root, 4, "child", "Child");
        nodes.Add(root, 4, "child2", "Child 2");
        // Handles to a deleted node read as null, and writes through them do nothing.
        child.Delete();
        QVERIFY(child.isNull());
        QCOMPARE(child.Key(), QString());
        child.setText("ignored");
        QCOMPARE(nodes.Count(), 2);
        QCOMPARE(root.Children().Count(), 1);
        // The key is free again.
        QVERIFY(nodes.Add(root, 4, "child", "Again"));
        // Children().Clear removes only the root's children, so the root is the one node left.
        root.Children().Clear();
        QCOMPARE(nodes.Count(), 1);
        QVERIFY(nodes.Item("child2").isNull());
        // Clearing the tree makes every handle null, including the root's, and leaves nothing
        // selected.
        nodes.Clear();
        QVERIFY(root.isNull());
        QCOMPARE(nodes.Count(), 0);
        QVERIFY(t.SelectedItem().isNull());
    }

    void clickRaisesNodeClick() {
        cTreeView t;
        cTreeViewNode root = t.Nodes().Add(cTreeViewNode(), 0, "r", "Root");
        cTreeViewNode a = t.Nodes().Add(root, 4, "a", "Alpha");
        // The root is opened so that its child has a row on screen to click.
        root.setExpanded(true);
        t.resize(200, 200);
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        QSignalSpy click(&t, &cTreeView::NodeClick);
        const QRect r = t.visualItemRect(t.topLevelItem(0)->child(0));
        QTest::mouseClick(t.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QCOMPARE(click.count(), 1);
        // The signal carries the clicked node itself, and the click also selects it.
        QCOMPARE(click[0][0].value<cTreeViewNode>(), a);
        QCOMPARE(t.SelectedItem(), a);
    }

    void labelEditCanBeCancelled_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("accepted") << false;
        QTest::newRow("cancelled") << true;
    }
    void labelEditCanBeCancelled() {
        QFETCH(bool, cancel);
        cTreeView t;
        cTreeViewNode root = t.Nodes().Add(cTreeViewNode(), 0, "r", "Root");
        cTreeViewNode a = t.Nodes().Add(root, 4, "a", "Old");
        root.setExpanded(true);
        t.setLabelEdit(true);
        QString seen;
        cTreeViewNode seenNode;
        // AfterLabelEdit passes the node, the new text and a cancel flag. Setting the flag to true
        // keeps the old text.
        connect(&t, &cTreeView::AfterLabelEdit, this, [&](cTreeViewNode node, const QString& text, bool* c) {
            seenNode = node;
            seen = text;
            *c = cancel;
        });
        t.resize(200, 200);
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        a.setSelected(true);
        a.StartLabelEdit();
        // The label editor is a QLineEdit under the viewport, and Return commits it. QTRY_COMPARE
        // allows the edit to be reported later.
        auto* editor = t.viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText("New");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(seen, QString("New"));
        QCOMPARE(seenNode, a);
        QCOMPARE(a.Text(), cancel ? QString("Old") : QString("New"));
        // The same through the call the main window's tests use.
        QCOMPARE(t.EndLabelEdit(a, "Third"), !cancel);
        QCOMPARE(a.Text(), cancel ? QString("Old") : QString("Third"));
    }

private:
    std::unique_ptr<testsupport::TestEnv> m_env;
};

// QTEST_MAIN supplies main and the application object. The .moc include is needed because this
// Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(tst_gridtree)
#include "tst_gridtree.moc"
