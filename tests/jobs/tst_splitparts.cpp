// The splitter's arithmetic: which part lengths a start takes or refuses, the
// parts a length gives (they tile the source), and the part names.
#include "jobs/SplitParts.h"

#include <QtTest>

class tst_splitparts : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the mode, the typed number, the source length in ms, and the expected part
    // length, starts and last range in seconds; "7 s to 3 parts" takes 7/3 = 2.33 to 2, starts at
    // 0, 2 and 4, and leaves 7 − 4 = 3 to the last.
    void partLength_data() {
        QTest::addColumn<bool>("byParts");
        QTest::addColumn<QString>("number");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<qint32>("length"); // 0: refused
        QTest::addColumn<QList<qint32>>("starts");
        QTest::addColumn<qint32>("last"); // the range length of the last part
        // Parts mode: the length over the number of parts; exactly that many
        // parts, the last one taking what remains.
        QTest::newRow("7 s to 3 parts") << true << "3" << qint64(7000) << 2 << QList<qint32>{0, 2, 4} << 3;
        // 200/6 = 33.3 rounds to 33, and the last part, from 165, takes 200 − 165 = 35.
        QTest::newRow("6 parts of 200.0 s")
            << true << "6" << qint64(200000) << 33 << QList<qint32>{0, 33, 66, 99, 132, 165} << 35;
        // The last part holds 35.4 s, which rounds up to 36 so that it reaches the end.
        QTest::newRow("6 parts of 200.4 s: the last rounded up to the end")
            << true << "6" << qint64(200400) << 33 << QList<qint32>{0, 33, 66, 99, 132, 165} << 36;
        // 203/6 = 33.8 rounds up to 34, so the last part, from 170, holds only 33.
        QTest::newRow("6 parts of 203.0 s: the last shorter")
            << true << "6" << qint64(203000) << 34 << QList<qint32>{0, 34, 68, 102, 136, 170} << 33;
        // This row and the next show halves rounding to the even neighbour: 2.5 gives 2 (last 15 −
        // 10 = 5) and 3.5 gives 4 (last 21 − 20 = 1).
        QTest::newRow("6 parts of 15 s: 2.5 halves to 2")
            << true << "6" << qint64(15000) << 2 << QList<qint32>{0, 2, 4, 6, 8, 10} << 5;
        QTest::newRow("6 parts of 21 s: 3.5 halves to 4")
            << true << "6" << qint64(21000) << 4 << QList<qint32>{0, 4, 8, 12, 16, 20} << 1;
        // 9/6 = 1.5 would halve to 2, but five parts of 2 end at 10, past 9 s, so the length drops
        // to 1 and the last part takes 9 − 5 = 4.
        QTest::newRow("6 parts of 9 s: rounding up would leave the last nothing")
            << true << "6" << qint64(9000) << 1 << QList<qint32>{0, 1, 2, 3, 4, 5} << 4;
        // The spaces around the count are ignored; 10.2/4 = 2.55 gives 3, and the last 1.2 s
        // rounds up to 2.
        QTest::newRow("4 parts of 10.2 s")
            << true << " 4 " << qint64(10200) << 3 << QList<qint32>{0, 3, 6, 9} << 2;
        // A fractional count halves to even like the lengths do: 2.5 parts are 2 parts of 5 s.
        QTest::newRow("2.5 parts halve to 2")
            << true << "2.5" << qint64(10000) << 5 << QList<qint32>{0, 5} << 5;
        // Counts that are not numbers, are empty, or are below 2 after rounding are all refused.
        for (const char* n : {"1", "1.4", "0", "-3", "six", ""})
            QTest::newRow(qPrintable(QString("%1 parts: refused").arg(n)))
                << true << n << qint64(200000) << 0 << QList<qint32>{} << 0;
        // 10 s over 40 parts is 0.25 s a part, under the one-second floor.
        QTest::newRow("parts shorter than a second: refused")
            << true << "40" << qint64(10000) << 0 << QList<qint32>{} << 0;
        QTest::newRow("a source of no length: refused")
            << true << "6" << qint64(0) << 0 << QList<qint32>{} << 0;
        // Seconds mode: the seconds given, not shorter than a second, shorter
        // than the source; every range that long, the last running past the
        // end, which the converter stops at.
        QTest::newRow("3 s of 10.2 s")
            << false << "3" << qint64(10200) << 3 << QList<qint32>{0, 3, 6, 9} << 3;
        // The last range starts at 10 and claims a full 10 s though only 0.2 s of source is left.
        QTest::newRow("10 s of 10.2 s") << false << "10" << qint64(10200) << 10 << QList<qint32>{0, 10} << 10;
        // A part as long as the whole source is refused; it must be strictly shorter.
        QTest::newRow("10 s of 10.0 s: refused")
            << false << "10" << qint64(10000) << 0 << QList<qint32>{} << 0;
        QTest::newRow("2.5 s halves to 2")
            << false << "2.5" << qint64(10000) << 2 << QList<qint32>{0, 2, 4, 6, 8} << 2;
        // 0.99 is refused although rounding would give 1.
        for (const char* s : {"0.4", "0", "-2", "0.99", "ten"})
            QTest::newRow(qPrintable(QString("%1 s: refused").arg(s)))
                << false << s << qint64(10200) << 0 << QList<qint32>{} << 0;
    }
    void partLength() {
        QFETCH(bool, byParts);
        QFETCH(QString, number);
        QFETCH(qint64, durationMs);
        QFETCH(qint32, length);
        QFETCH(QList<qint32>, starts);
        QFETCH(qint32, last);
        // The other mode's text is never read.
        const std::optional<qint32> got = jobs::SplitPartLength(byParts, byParts ? number : QString("x"),
                                                                byParts ? QString("x") : number, durationMs);
        // value_or(0) turns a refusal into the 0 that the length column uses for it.
        QCOMPARE(got.value_or(0), length);
        // A refused row has no starts or parts to check.
        if (!got) return;
        // In seconds mode the count is 0, and the starts then step by the length until they pass
        // the source's end.
        const qint32 count = jobs::SplitPartCount(byParts, byParts ? number : QString("x"));
        QCOMPARE(count, byParts ? qint32(starts.size()) : 0);
        QCOMPARE(jobs::SplitPartStarts(*got, durationMs, count), starts);

        // The rows of the run: each the item with its part's range; together
        // they cover the source without overlapping.
        jobs::BatchItem item;
        item.file = "/music/song.wav";
        item.tags.title = "Title";
        const QList<jobs::BatchItem> parts = jobs::SplitPartItems(item, *got, durationMs, count);
        QCOMPARE(parts.size(), starts.size());
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QVERIFY(parts[i].ranged);
            QCOMPARE(parts[i].rangeStart, starts[i]);
            // Every part but the last carries the part length; the last carries the row's own
            // range length.
            QCOMPARE(parts[i].rangeLength, i + 1 < parts.size() ? *got : last);
            QCOMPARE(parts[i].file, item.file);
            QCOMPARE(parts[i].tags.title, QString("Title"));
        }
        // The last part's end, in seconds times 1000, must reach the source's end in ms, e.g. (165
        // + 36) × 1000 ≥ 200400; the widening to qint64 comes before the multiply.
        QVERIFY(qint64(starts.last() + last) * 1000 >= durationMs);
    }

    // Each expected name is "Part_", the number and the source's file name with its last three
    // characters replaced by the format label's leading code; so "track.flac" keeps its "f", and
    // "ab" is replaced entirely.
    void partNames_data() {
        QTest::addColumn<qint32>("part");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("name");
        QTest::newRow("mp3") << 1 << "/m/song.mp3"
                             << "MP3 - MPEG-1 Audio Layer 3 (*.mp3)"
                             << "Part_1_song.MP3";
        QTest::newRow("wav") << 1 << "/m/song.mp3"
                             << "WAV - Waveform Audio Format (*.wav)"
                             << "Part_1_song.WAV";
        QTest::newRow("acm") << 1 << "/m/song.mp3"
                             << "ACM - Waveform ACM Codecs (*.wav)"
                             << "Part_1_song.ACM";
        QTest::newRow("no leading zeros") << 10 << "/m/song.wav"
                                          << "OGG - Ogg Media Format (*.ogg)"
                                          << "Part_10_song.OGG";
        QTest::newRow("four-letter extension") << 1 << "/m/track.flac"
                                               << "WAV - Waveform Audio Format (*.wav)"
                                               << "Part_1_track.fWAV";
        QTest::newRow("name of two characters") << 2 << "/m/ab"
                                                << "WAV - Waveform Audio Format (*.wav)"
                                                << "Part_2_WAV";
    }
    void partNames() {
        QFETCH(qint32, part);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, name);
        QCOMPARE(jobs::CreatePartFileName(part, source, target), name);
    }

    void refusedText() {
        // The text is compared exactly, its trailing spaces included.
        QCOMPARE(jobs::SplitRefusedText(), QString("Source file length is to small.       "));
    }
};

// Runs the test under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_splitparts)
#include "tst_splitparts.moc"
