// When a decoded source counts as read short, and the words that say it:
// a shortfall within the length's own slack (an encoder's padding, a rounded
// length), a range read to its end, an unknown or guessed length say
// nothing; a file that breaks off says how far it went.
#include "components/ShortRead.h"

#include <QtTest>

using components::DecodedSpan;

class TestShortRead : public QObject {
    Q_OBJECT
private slots:
    void note_data() {
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("estimate");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("read");
        QTest::addColumn<QString>("note"); // "" for none
        const qint64 s = 44100;
        const QString cut = "Only the first 0:01 of the source's 0:12 could be read; the rest of the file is "
                            "missing or damaged.";
        QTest::newRow("read whole") << 12 * s << false << qint64(-1) << 12 * s << "";
        QTest::newRow("more than promised") << 12 * s << false << qint64(-1) << 13 * s << "";
        QTest::newRow("half a second short") << 12 * s << false << qint64(-1) << 12 * s - s / 2 << "";
        QTest::newRow("just over half a second short")
            << 12 * s << false << qint64(-1) << 12 * s - s / 2 - 1
            << "Only the first 0:11 of the source's 0:12 could be read; the rest of the file is missing or "
               "damaged.";
        // A long file's slack is a hundredth of it: 6 s of ten minutes.
        QTest::newRow("ten minutes, 6 s short") << 600 * s << false << qint64(-1) << 594 * s << "";
        QTest::newRow("ten minutes, 7 s short")
            << 600 * s << false << qint64(-1) << 593 * s
            << "Only the first 9:53 of the source's 10:00 could be read; the rest of the file is missing or "
               "damaged.";
        QTest::newRow("cut to a tenth") << 12 * s << false << qint64(-1) << s + s / 5 << cut;
        QTest::newRow("nothing read")
            << 12 * s << false << qint64(-1) << qint64(0)
            << "Only the first 0:00 of the source's 0:12 could be read; the rest of "
               "the file is missing or damaged.";
        QTest::newRow("length unknown") << qint64(-1) << false << qint64(-1) << s << "";
        QTest::newRow("length guessed") << 12 * s << true << qint64(-1) << s << "";
        QTest::newRow("range read to its end") << 3 * s << false << 3 * s << 3 * s << "";
        QTest::newRow("range cut short") << 12 * s << false << 30 * s << s + s / 5 << cut;
    }
    void note() {
        QFETCH(qint64, expected);
        QFETCH(bool, estimate);
        QFETCH(qint64, limit);
        QFETCH(qint64, read);
        QFETCH(QString, note);
        QCOMPARE(
            components::ShortReadNote(DecodedSpan{
                .rate = 44100, .expected = expected, .estimate = estimate, .limit = limit, .read = read}),
            note);
    }
};

QTEST_GUILESS_MAIN(TestShortRead)
#include "tst_shortread.moc"
