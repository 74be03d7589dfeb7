// Texts from files and workers as the controls show them: control characters
// made visible, bidi controls gone, long texts cut (controls::ShownLine,
// ShownLines), and the grid drawing its cells so while it keeps them as
// they were written.
#include "HostileTexts.h"
#include "controls/ShownText.h"
#include "controls/cGrid.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QtTest>

namespace {

// A grid of one wide column holding `text` in its one cell.
std::unique_ptr<cGrid> GridWith(const QString& text) {
    auto grid = std::make_unique<cGrid>();
    grid->AddColumn("Item Name", "Item Name", 0, -1, 400);
    grid->CellDetails(1, 1, text);
    grid->resize(420, 80);
    return grid;
}

} // namespace

class tst_showntext : public QObject {
    Q_OBJECT

private slots:
    void shownLine_data() { testsupport::HostileTextRows(); }
    void shownLine() {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(controls::ShownLine(raw), shown);
        // What is shown is shown as it is: made safe once is safe.
        QCOMPARE(controls::ShownLine(shown), shown);
    }

    // A text with nothing to change is handed back, not copied: the grid asks
    // for every cell it paints.
    void aSafeTextIsNotCopied() {
        const QString plain = QString::fromUtf8("Résumé – 東京 🎵 ../x");
        QCOMPARE(controls::ShownLine(plain).constData(), plain.constData());
        const QString lines = plain + "\nsecond\tline";
        QCOMPARE(controls::ShownLines(lines).constData(), lines.constData());
    }

    void shownLines_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("shown");
        const int lines = int(controls::kShownLinesChars);
        QTest::newRow("line ends") << "One\r\nTwo\rThree\nFour\x0b"
                                      "Five\x0cSix"
                                   << lines << "One\nTwo\nThree\nFour\nFive\nSix";
        QTest::newRow("separators") << QString("a%1b%2c%3d").arg(QChar(0x2028), QChar(0x2029), QChar(0x85))
                                    << lines << "a\nb\nc\nd";
        QTest::newRow("tab stays") << "a\tb" << lines << "a\tb";
        QTest::newRow("escape") << "\x1b[2J\x07lyrics" << lines << QString::fromUtf8("␛[2J␇lyrics");
        QTest::newRow("override") << QString::fromUtf8("la\u202Ela\u202Cla") << lines << "lalala";
        QTest::newRow("cut") << QString(70000, 'x') << lines << QString(lines, 'x') + QChar(0x2026);
        // The cut never splits a character of two halves.
        QTest::newRow("cut before a pair")
            << QString(9, 'x') + QString::fromUtf8("🎵") << 10 << QString(9, 'x') + QChar(0x2026);
    }
    void shownLines() {
        QFETCH(QString, raw);
        QFETCH(int, max);
        QFETCH(QString, shown);
        QCOMPARE(controls::ShownLines(raw, max), shown);
    }

    // The grid paints and tips its cells as shown texts; CellText, which the
    // lists and the tools read back, still gives the cell as written.
    void gridShowsCellsSafely_data() { testsupport::HostileTextRows(); }
    void gridShowsCellsSafely() {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        auto grid = GridWith(raw);
        QCOMPARE(grid->CellText(1, 1), raw);
        const QModelIndex cell = grid->model()->index(0, 0);
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), shown);
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), shown);

        // What is drawn is what the same grid draws of the shown text.
        auto expected = GridWith(shown);
        const QImage drawn = grid->grab().toImage();
        QVERIFY(!drawn.isNull());
        QVERIFY2(drawn == expected->grab().toImage(), "the cell is drawn otherwise than its shown text");
    }

    // The row's own number, never shown: set, read, carried along as rows
    // above it go, and none outside the grid.
    void rowValues() {
        cGrid grid;
        grid.AddColumn("A", "A");
        grid.AppendRows({{{"one"}}, {{"two"}}, {{"three"}}}, {500, std::nullopt, 1500});
        QCOMPARE(grid.RowValue(1), std::optional<qint64>(500));
        QCOMPARE(grid.RowValue(2), std::optional<qint64>());
        QVERIFY(grid.setRowValue(2, 250));
        grid.RemoveRow(1);
        QCOMPARE(grid.RowValue(1), std::optional<qint64>(250));
        QCOMPARE(grid.RowValue(2), std::optional<qint64>(1500));
        // Writing its cells leaves it alone.
        grid.setCellText(2, 1, "changed");
        QCOMPARE(grid.RowValue(2), std::optional<qint64>(1500));
        QVERIFY(!grid.setRowValue(3, 1));
        QCOMPARE(grid.RowValue(3), std::optional<qint64>());
        grid.CellDetails(3, 1, "new row");
        QCOMPARE(grid.RowValue(3), std::optional<qint64>());
    }
};

QTEST_MAIN(tst_showntext)
#include "tst_showntext.moc"
