// Why an item of a list is not shown: the reason of each examination's
// result, and the words a list gives for the items it keeps out of sight.
#include "itemlists/HiddenReasons.h"
#include "wire/Examination.h"

#include <QtTest>

using namespace itemlists;
using wire::Examination;

Q_DECLARE_METATYPE(wire::Examination)

class tst_hiddenreasons : public QObject {
    Q_OBJECT

private slots:
    // Items not shown are counted under why: a file that is there and sound
    // but could not be examined, or that holds no audio, is never said to be
    // missing; in fewer words (`brief`) for a narrow status panel, with the
    // same counts and reasons.
    void hiddenItemsSayWhy_data() {
        QTest::addColumn<QList<Examination>>("results"); // of each hidden item
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("brief");
        using E = Examination;
        QTest::newRow("none") << QList<E>{} << ""
                              << "";
        QTest::newRow("one missing") << QList<E>{E::NoFile}
                                     << "1 item not shown: its file is missing or unreadable"
                                     << "1 not shown: missing or unreadable";
        QTest::newRow("one holding no audio")
            << QList<E>{E::NotMedia} << "1 item not shown: its file holds no audio this program can use"
            << "1 not shown: no audio";
        QTest::newRow("no usable audio is not missing")
            << QList<E>{E::NotMedia, E::NoAudio, E::NoDecoder, E::TooManyChannels}
            << "4 items not shown: their files hold no audio this program can use"
            << "4 not shown: no audio";
        QTest::newRow("missing beside no audio")
            << QList<E>{E::NoFile, E::NotMedia, E::NoFile}
            << "3 items not shown: 2 missing or unreadable, 1 with no audio this program can use"
            << "3 not shown: 2 missing or unreadable, 1 no audio";
        QTest::newRow("one over a limit")
            << QList<E>{E::OverTime} << "1 item not shown: its file cannot be examined within the limits"
            << "1 not shown: over the limits";
        QTest::newRow("limits") << QList<E>{E::OverMemory, E::OverTime, E::BeyondBounds}
                                << "3 items not shown: their files cannot be examined within the limits"
                                << "3 not shown: over the limits";
        QTest::newRow("over the list's time")
            << QList<E>{E::OverBudget, E::OverBudget}
            << "2 items not shown: their files take longer to examine than this list has left"
            << "2 not shown: over the list's time";
        QTest::newRow("examiner failed") << QList<E>{E::ExaminerFailed, E::ExaminerFailed}
                                         << "2 items not shown: the process examining their files failed"
                                         << "2 not shown: examiner failed";
        QTest::newRow("no examiner") << QList<E>{E::NoExaminer}
                                     << "1 item not shown: no process could be started to examine its file"
                                     << "1 not shown: no examiner";
        QTest::newRow("every reason")
            << QList<E>{E::NoFile,         E::OverTime,   E::NotMedia,  E::NoFile,
                        E::ExaminerFailed, E::NoExaminer, E::OverBudget}
            << "7 items not shown: 2 missing or unreadable, 1 with no audio this program can use, 1 beyond "
               "the examination's limits, 1 beyond the examining time this list has left, 1 lost with the "
               "process examining them, 1 with no process to examine them"
            << "7 not shown: 2 missing or unreadable, 1 no audio, 1 over the limits, 1 over the list's time, "
               "1 examiner failed, 1 no examiner";
    }
    void hiddenItemsSayWhy() {
        QFETCH(QList<Examination>, results);
        QFETCH(QString, text);
        QFETCH(QString, brief);
        HiddenCounts counts{};
        for (const Examination r : results)
            ++counts[size_t(HiddenReasonOf(r))];
        QCOMPARE(HiddenItemsText(counts), text);
        QCOMPARE(HiddenItemsShortText(counts), brief);
    }
};

QTEST_GUILESS_MAIN(tst_hiddenreasons)
#include "tst_hiddenreasons.moc"
