// When a decoded source counts as read short, and the words that say it:
// a shortfall within the length's own slack (an encoder's padding, a rounded
// length), a range read to its end, an unknown or guessed length say
// nothing; a file that breaks off says how far into it the decoding came,
// of its whole length, also when only a range of it was asked for.
#include "audio/ShortRead.h"

#include <QtTest>

using audio::DecodedSpan;

class TestShortRead : public QObject {
    Q_OBJECT
private slots:
    void note_data() {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("estimate");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("read");
        QTest::addColumn<QString>("note"); // "" for none
        const qint64 s = 44100;
        const auto said = [](const char* read, const char* length) {
            return QString(
                       "Only the first %1 of the source's %2 could be read; the rest of the file is missing "
                       "or damaged.")
                .arg(read, length);
        };
        QTest::newRow("read whole") << 12 * s << false << qint64(0) << qint64(-1) << 12 * s << "";
        QTest::newRow("more than promised") << 12 * s << false << qint64(0) << qint64(-1) << 13 * s << "";
        QTest::newRow("half a second short")
            << 12 * s << false << qint64(0) << qint64(-1) << 12 * s - s / 2 << "";
        QTest::newRow("just over half a second short")
            << 12 * s << false << qint64(0) << qint64(-1) << 12 * s - s / 2 - 1 << said("0:11", "0:12");
        // A long file's slack is a hundredth of it: 6 s of ten minutes.
        QTest::newRow("ten minutes, 6 s short")
            << 600 * s << false << qint64(0) << qint64(-1) << 594 * s << "";
        QTest::newRow("ten minutes, 7 s short")
            << 600 * s << false << qint64(0) << qint64(-1) << 593 * s << said("9:53", "10:00");
        QTest::newRow("cut to a tenth")
            << 12 * s << false << qint64(0) << qint64(-1) << s + s / 5 << said("0:01", "0:12");
        QTest::newRow("nothing read")
            << 12 * s << false << qint64(0) << qint64(-1) << qint64(0) << said("0:00", "0:12");
        QTest::newRow("length unknown") << qint64(-1) << false << qint64(0) << qint64(-1) << s << "";
        QTest::newRow("length guessed") << 12 * s << true << qint64(0) << qint64(-1) << s << "";
        QTest::newRow("range read to its end") << 12 * s << false << 2 * s << 3 * s << 3 * s << "";
        QTest::newRow("range to the end read") << 12 * s << false << 2 * s << qint64(-1) << 10 * s << "";
        QTest::newRow("range cut short") << 12 * s << false << 2 * s << 5 * s << s << said("0:03", "0:12");
        // A range reaching past the end asks only for what the length holds.
        QTest::newRow("range over the end, read to it") << 12 * s << false << 10 * s << 5 * s << 2 * s << "";
    }
    void note() {
        QFETCH(qint64, length);
        QFETCH(bool, estimate);
        QFETCH(qint64, start);
        QFETCH(qint64, limit);
        QFETCH(qint64, read);
        QFETCH(QString, note);
        QCOMPARE(audio::ShortReadNote(DecodedSpan{.rate = 44100,
                                                  .length = length,
                                                  .estimate = estimate,
                                                  .start = start,
                                                  .limit = limit,
                                                  .read = read}),
                 note);
    }
};

QTEST_GUILESS_MAIN(TestShortRead)
#include "tst_shortread.moc"
