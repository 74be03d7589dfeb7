// Counting marked rows, handing rows over to a tool window's grid, and the
// time and size totals.
#include "TestEnv.h"
#include "controls/cGrid.h"
#include "core/mdlFunctions.h"
#include "listviews/HandOver.h"
#include "listviews/ItemsGrid.h"

#include <QSignalSpy>
#include <QtTest>

using namespace itemlists;
using namespace listviews;

namespace {

// One test row before it is written: mark goes into the mark column as an icon index, all and
// length go into the two range cells exactly as given, and ms, when set, becomes the row's exact
// length.
struct RowSpec {
    int mark = 0;
    QString time = "00:04:00";
    QString all = "1";
    QString length;
    QString bytes = "1000";
    QString name;
    std::optional<qint64> ms; // the exact length, when the row has one
};

// Builds an unnamed row with no exact length; callers pass only the fields a case varies and keep
// the defaults for the rest.
RowSpec spec(int mark, const QString& time = "00:04:00", const QString& all = "1", const QString& length = "",
             const QString& bytes = "1000") {
    RowSpec s;
    s.mark = mark;
    s.time = time;
    s.all = all;
    s.length = length;
    s.bytes = bytes;
    return s;
}

// Appends each spec below the grid's present rows, so rows keep the list's order and rows written
// earlier stay.
void fill(cGrid& g, const QList<RowSpec>& rows) {
    for (const RowSpec& s : rows) {
        ItemRow r;
        r.incIcon = s.mark;
        r.itemName = s.name;
        r.time = s.time;
        r.bytesSize = s.bytes;
        r.file = "/music/" + s.name + ".mp3";
        r.tags.title = "Title " + s.name;
        // The range text follows the flag only when it is exactly "1"; every other flag, the empty
        // one included, gives "range".
        r.range = s.all == "1" ? "All" : "range";
        r.lengthMs = s.ms;
        // WriteItemRow fills the new last row from r, and the two range cells are then overwritten
        // so a case can hold flags and lengths WriteItemRow would not write.
        WriteItemRow(g, g.Rows() + 1, r);
        // The range cells exactly as given (also empty or odd values).
        g.Cell(g.Rows(), g.ColumnIndex(COL_RANGE_ALL)).setText(s.all);
        g.Cell(g.Rows(), g.ColumnIndex(COL_RANGE_LENGTH_TIME)).setText(s.length);
    }
}

// Gives n rows named "Item 1" to "Item n"; a row is marked when its 1-based number is in marked,
// so named(6, {2, 5}) marks rows 2 and 5.
QList<RowSpec> named(int n, QList<int> marked) {
    QList<RowSpec> rows;
    for (int i = 1; i <= n; ++i) {
        RowSpec s;
        s.name = QString("Item %1").arg(i);
        s.mark = marked.contains(i) ? 1 : 0;
        rows << s;
    }
    return rows;
}

} // namespace

class tst_handover : public QObject {
    Q_OBJECT
private slots:
    // m_src is a member and lives across every test and data row, so its columns are set up again
    // for the main list's layout before each one.
    void init() {
        m_env = std::make_unique<testsupport::TestEnv>(false);
        InitGridColumns(m_src, nullptr, GridVariant::Main);
    }
    // Clearing the rows keeps one data row's rows out of the next case's counts and totals; the
    // grid is cleared before the environment is dropped.
    void cleanup() {
        m_src.Clear();
        m_env.reset();
    }

    void emptyGridGivesZeroAndLeavesTheDestinationAlone() {
        cGrid dst;
        InitGridColumns(dst, nullptr, GridVariant::Tool);
        // Drawing is turned off first, so a copy that switched it on for an empty source would
        // fail the check at the end.
        dst.setRedraw(false);
        QCOMPARE(GetMarkedCount(m_src), 0);
        QVERIFY(!IsAnyItemMarked(m_src));
        // An empty grid gives the text "0" for both totals, not an empty string.
        QCOMPARE(GetTotalTime(m_src, false), QString("0"));
        QCOMPARE(GetTotalSize(m_src, false), QString("0"));
        // Both modes run on the empty source: true copies marked rows only, false copies every row
        // with its mark.
        CopyGridRows(m_src, dst, true);
        CopyGridRows(m_src, dst, false);
        QCOMPARE(dst.Rows(), 0);
        QVERIFY(!dst.Redraw()); // not even its drawing switch was touched
    }

    void markedCount_data() {
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<int>("count");
        QTest::newRow("none") << QList<int>{0, 0, 0} << 0;
        QTest::newRow("some") << QList<int>{1, 0, 1} << 2;
        // Only exactly 1 is a mark (-1 is a never-written cell).
        QTest::newRow("other icons") << QList<int>{2, -1, 3, 1} << 1;
    }
    // Every row gets the default time and size and only the mark icon varies; IsAnyItemMarked must
    // agree with a count above zero.
    void markedCount() {
        QFETCH(QList<int>, marks);
        QFETCH(int, count);
        QList<RowSpec> rows;
        for (int m : marks)
            rows << spec(m);
        fill(m_src, rows);
        QCOMPARE(GetMarkedCount(m_src), count);
        QCOMPARE(IsAnyItemMarked(m_src), count > 0);
    }

    void copyMarkedRows() {
        fill(m_src, named(6, {2, 5}));
        // Source row 5 gets the data picture in its type column, to see that this icon travels
        // with the row.
        m_src.Cell(5, m_src.ColumnIndex(COL_TYPE)).setIconIndex(ICON_DATA);
        cGrid dst;
        InitGridColumns(dst, nullptr, GridVariant::Tool);
        CopyGridRows(m_src, dst, true);
        QCOMPARE(dst.Rows(), 2);
        QCOMPARE(dst.Rows(), GetMarkedCount(m_src));
        // dst row n holds source row srcRows[n - 1]: the marked rows keep their order and are
        // packed from row 1 with no gaps.
        const int srcRows[] = {2, 5};
        for (int n = 1; n <= 2; ++n) {
            // Columns 2 to 19 are compared by number, so each copied cell must land in the same
            // column position it had.
            for (int j = 2; j <= 19; ++j)
                QCOMPARE(dst.Cell(n, j).Text(), m_src.Cell(srcRows[n - 1], j).Text());
            // The type picture travels (the tool's grid shows it), the mark does not.
            QCOMPARE(dst.Cell(n, 1).IconIndex(), -1);
            // dst row 2 is source row 5, the one given ICON_DATA above; dst row 1 must show
            // ICON_AUDIO.
            QCOMPARE(dst.Cell(n, 2).IconIndex(), n == 2 ? ICON_DATA : ICON_AUDIO);
        }
        QCOMPARE(dst.Cell(2, dst.ColumnIndex(COL_ITEM_NAME)).Text(), QString("Item 5"));
        // After the copy the first row is selected, drawing is back on, and the copy holds no
        // marks.
        QCOMPARE(dst.SelectedRow(), 1);
        QVERIFY(dst.Redraw());
        QCOMPARE(GetMarkedCount(dst), 0);
        // The source is unchanged.
        QCOMPARE(m_src.Rows(), 6);
        QCOMPARE(GetMarkedCount(m_src), 2);
    }

    void copyAllRowsWithTheirMarksForTheRipper() {
        // Rows 1 to 11 are marked; row 12 is left unmarked.
        QList<int> marked;
        for (int i = 1; i <= 11; ++i)
            marked << i;
        fill(m_src, named(12, marked)); // track 12: a data track, unmarked
        cGrid dst;
        InitGridColumns(dst, nullptr, GridVariant::Tool);
        // false hands over every row and keeps each row's mark.
        CopyGridRows(m_src, dst, false);
        QCOMPARE(dst.Rows(), 12);
        for (int i = 1; i <= 12; ++i) {
            // In this mode an unmarked row's mark cell holds icon 0, while a marked-only copy
            // leaves the mark cell at -1.
            QCOMPARE(dst.Cell(i, 1).IconIndex(), i <= 11 ? 1 : 0);
            QCOMPARE(dst.Cell(i, dst.ColumnIndex(COL_ITEM_NAME)).Text(), QString("Item %1").arg(i));
            QCOMPARE(dst.Cell(i, dst.ColumnIndex(COL_TAG_TITLE)).Text(), QString("Title Item %1").arg(i));
        }
        QCOMPARE(dst.SelectedRow(), 1);
        QCOMPARE(GetMarkedCount(dst), 11);
    }

    void copyMatchesColumnsByPosition() {
        // A single marked row named "Item 1", copied into a grid of only three plain columns.
        fill(m_src, named(1, {1}));
        cGrid dst; // a grid with fewer columns: the missing ones are skipped
        for (int i = 1; i <= 3; ++i)
            dst.AddColumn(QString("c%1").arg(i), QString());
        CopyGridRows(m_src, dst, true);
        QCOMPARE(dst.Rows(), 1);
        // Only source columns 1 to 3 fit, and the item name, held in source column 3 here, lands
        // in dst column 3.
        QCOMPARE(dst.Cell(1, 3).Text(), QString("Item 1"));
    }

    // Each case is one marked row: all is its range flag, time its "Time" cell, length its ranged
    // seconds, and total the expected seconds as text.
    void totalTime_data() {
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("total");
        QTest::newRow("ranged counts its length") << "0"
                                                  << "00:04:00"
                                                  << "30"
                                                  << "30";
        // A whole row counts its "Time": 00:04:00 is 240 seconds, and its length of 30 is ignored.
        QTest::newRow("whole counts its time") << "1"
                                               << "00:04:00"
                                               << "30"
                                               << "240";
        // An empty flag is treated like "0", so the row counts its length, 45.
        QTest::newRow("empty flag counts the length") << ""
                                                      << "00:04:00"
                                                      << "45"
                                                      << "45";
        QTest::newRow("empty flag and length add nothing") << ""
                                                           << "00:04:00"
                                                           << ""
                                                           << "0";
        // A length that is not a number adds 0 to the total.
        QTest::newRow("non-number adds nothing") << "0"
                                                 << "00:04:00"
                                                 << "abc"
                                                 << "0";
        // 2.5 seconds rounds to the even neighbour 2, not to 3.
        QTest::newRow("half rounds to even") << "0"
                                             << ""
                                             << "2.5"
                                             << "2";
        // 27:46:40 is 27 × 3600 + 46 × 60 + 40 = 100000 seconds; hours past 24 are not cut.
        QTest::newRow("more than a day") << "1"
                                         << "27:46:40"
                                         << ""
                                         << "100000";
    }
    void totalTime() {
        QFETCH(QString, all);
        QFETCH(QString, time);
        QFETCH(QString, length);
        QFETCH(QString, total);
        RowSpec s = spec(1, time, all, length);
        fill(m_src, {s});
        // The single row is marked, so the marked-only and all-rows totals must agree.
        QCOMPARE(GetTotalTime(m_src, true), total);
        QCOMPARE(GetTotalTime(m_src, false), total);
    }

    // Each row's exact length counts, and the sum is rounded once: rows of
    // half a second, each shown as 00:00:00, add up to what they last.
    void exactLengthsAddUpBeforeRounding_data() {
        QTest::addColumn<QList<qint64>>("lengths"); // of whole rows, in ms; -1: none known
        QTest::addColumn<QString>("range");         // a ranged row's length, "" for none
        QTest::addColumn<QString>("time");          // every whole row's "Time"; "": its length rounded
        QTest::addColumn<qint64>("total");
        // 3 × 500 ms = 1.5 s, rounded once to 2; rounding each 0.5 s row first would give 0 + 0 +
        // 0.
        QTest::newRow("three halves") << QList<qint64>{500, 500, 500} << ""
                                      << "" << qint64(2);
        // 1250 + 1250 = 2500 ms, or 2.5 s, which rounds to the even 2.
        QTest::newRow("two and a half rounds to even") << QList<qint64>{1250, 1250} << ""
                                                       << "" << qint64(2);
        // 0.4 + 0.4 from the whole rows and 0.4 from the range give 1.2 s, rounded to 1.
        QTest::newRow("a range adds its fraction") << QList<qint64>{400, 400} << "0.4"
                                                   << "" << qint64(1);
        // The first row has no exact length and counts its "Time" of 3 s toward the total of 6.
        QTest::newRow("no exact length: its Time") << QList<qint64>{-1, 2600} << ""
                                                   << "00:00:03" << qint64(6);
        // A "Time" written since the length was known is what the user sees: it counts.
        QTest::newRow("a Time written anew") << QList<qint64>{500, 2600} << ""
                                             << "00:01:00" << qint64(120);
        // The exact 3960 ms counts as 3.96 s and rounds to 4, although the row's "Time" shows 3.
        QTest::newRow("a CD track's Time, cut") << QList<qint64>{3960} << ""
                                                << "00:00:03" << qint64(4);
        // 2001 × 500 ms = 1000.5 s, which rounds to the even 1000.
        QList<qint64> many(2001, 500);
        QTest::newRow("2,001 halves") << many << ""
                                      << "" << qint64(1000);
    }
    void exactLengthsAddUpBeforeRounding() {
        QFETCH(QList<qint64>, lengths);
        QFETCH(QString, range);
        QFETCH(QString, time);
        QFETCH(qint64, total);
        QList<RowSpec> rows;
        for (qint64 ms : lengths) {
            RowSpec r =
                spec(1, !time.isEmpty() ? time : core::FormatTwoDigitTime(RoundHalfEven(ms / 1000.0)));
            // A negative entry leaves ms unset, so that row has no exact length.
            if (ms >= 0) r.ms = ms;
            rows << r;
        }
        if (!range.isEmpty()) rows << spec(1, "00:04:00", "0", range);
        // A last, unmarked whole row with an exact 700 ms; it must not reach the marked total.
        rows << spec(0, "00:00:00", "1");
        rows.last().ms = 700; // unmarked: not in the marked total
        fill(m_src, rows);
        // TotalSeconds is the number that GetTotalTime shows as text.
        QCOMPARE(TotalSeconds(m_src, true), total);
        QCOMPARE(GetTotalTime(m_src, true), QString::number(total));

        // Handed over, the rows keep their exact lengths.
        cGrid dst;
        InitGridColumns(dst, nullptr, GridVariant::Tool);
        // Copying marked rows drops only the last, unmarked row, so rows 1 to n - 1 line up one to
        // one in both grids.
        CopyGridRows(m_src, dst, true);
        QCOMPARE(dst.Rows(), m_src.Rows() - 1);
        for (int r = 1; r <= dst.Rows(); ++r)
            QCOMPARE(dst.RowValue(r), m_src.RowValue(r));
        // The copy holds no marks, so its total is taken over all its rows and must match the
        // source's marked total.
        QCOMPARE(TotalSeconds(dst, false), total);
    }

    void markedTotalsIgnoreUnmarkedRows() {
        // Rows: marked whole 60 s of 100 bytes, unmarked whole 120 s of 200 bytes, marked ranged
        // 30 s of 4,000,000 bytes.
        fill(m_src, {spec(1, "00:01:00", "1", "", "100"), spec(0, "00:02:00", "1", "", "200"),
                     spec(1, "00:03:00", "0", "30", "4000000")});
        // Marked: 60 + 30 = 90 seconds; all rows: 60 + 120 + 30 = 210.
        QCOMPARE(GetTotalTime(m_src, true), QString("90"));
        QCOMPARE(GetTotalTime(m_src, false), QString("210"));
        // A ranged row still counts the whole file's bytes.
        QCOMPARE(TotalBytes(m_src, true), qint64(4000100));
        QCOMPARE(TotalBytes(m_src, false), qint64(4000300));
        QCOMPARE(GetTotalSize(m_src, true), core::FormatByteSize(4000100));
    }

    void sizesAreSixtyFourBit() {
        // Three files of a billion bytes: the total goes past 2^31 and counts all three.
        fill(m_src, {spec(1, "", "1", "", "1000000000"), spec(1, "", "1", "", "1000000000"),
                     spec(1, "", "1", "", "1000000000"), spec(1, "", "1", "", "3221225472"),
                     spec(1, "", "1", "", ""), spec(1, "", "1", "", "n/a")});
        // 3 × 1,000,000,000 + 3,221,225,472 = 6,221,225,472; the empty and "n/a" sizes add
        // nothing.
        QCOMPARE(TotalBytes(m_src, true), qint64(6221225472));
        QCOMPARE(GetTotalSize(m_src, true), core::FormatByteSize(6221225472));
        QVERIFY(GetTotalSize(m_src, true).endsWith(" GB"));
        m_src.Clear();
        fill(m_src, {spec(1, "", "1", "", "3221225472")});
        // 3221225472 is 3 << 30, which the byte format shows starting with "3.00".
        QCOMPARE(GetTotalSize(m_src, false), core::FormatByteSize(qint64(3) << 30));
        QCOMPARE(GetTotalSize(m_src, false).left(4), QString("3.00"));
    }

    void totalOverflowSkipsTheRow() {
        // Adding 1000 to 9223372036854775000 would pass the qint64 maximum 9223372036854775807, so
        // that row is left out; the 10 still fits, giving 9223372036854775010.
        fill(m_src, {spec(1, "", "1", "", "9223372036854775000"), spec(1, "", "1", "", "1000"),
                     spec(1, "", "1", "", "10")});
        QCOMPARE(TotalBytes(m_src, false), qint64(9223372036854775010));
    }

private:
    // Made anew in init and dropped in cleanup, after the grid's rows are cleared.
    std::unique_ptr<testsupport::TestEnv> m_env;
    cGrid m_src;
};

QTEST_MAIN(tst_handover)
#include "tst_handover.moc"
