// Reading a list in the main window while its examining workers fail: the
// rows that were there are shown, and what is not shown says why.
#include "ExaminerRequests.h"
#include "HostileFiles.h"
#include "ListFixtures.h"
#include "MainWindowWorld.h"
#include "TestEnv.h"
#include "WorkerSpend.h"
#include "controls/cGrid.h"
#include "controls/cProgressBar.h"
#include "controls/cStatusBar.h"
#include "core/PlatformCalls.h"
#include "core/Services.h"
#include "core/mdlFunctions.h"
#include "itemlists/ItemRows.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainParts.h"
#include "settings/SettingsVariables.h"
#include "wire/WorkerProtocol.h"
#include "workerhost/MediaWorkers.h"
#include "workerhost/WorkerProcess.h"

#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <set>

using workerhost::WorkerProcess;
namespace media = workerhost::media;
using World = testsupport::MainWindowWorld;

namespace {

QString listStatus(const World& w) {
    return w.main->cStatusBar1->PanelText("Items List Properties");
}

QStringList itemNames(const World& w) {
    QStringList out;
    const cGrid& g = *w.main->cGrid1;
    for (qint32 r = 1; r <= g.Rows(); ++r)
        out << g.CellText(r, g.ColumnIndex(itemlists::COL_ITEM_NAME));
    return out;
}

// A list file of an ordinary WAV (`ordinaryFirst`: before the rest, else
// after them) and `hostile` WAVs whose Vorbis codebooks take an examination's
// whole CPU limit; returns the ordinary file.
QString writeHostileList(World& w, const QString& list, int hostile, bool ordinaryFirst) {
    QDir().mkpath(w.env.path("audio"));
    const QString ordinary = w.env.path("audio/ordinary.wav");
    testsupport::writeSilentWav(ordinary, 1.0);
    const QByteArray codebooks = testsupport::hostile::wavVorbis(testsupport::hostile::vorbisCodebookSetup());
    QStringList files;
    for (int i = 0; i < hostile; ++i) {
        const QString path = w.env.path(QString("audio/codebooks %1.wav").arg(i, 2, 10, QChar('0')));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(codebooks);
        files << path;
    }
    if (ordinaryFirst)
        files.prepend(ordinary);
    else
        files.append(ordinary);
    testsupport::writeMarkedList(list, files);
    return ordinary;
}

} // namespace

class tst_listload_main : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        WorkerProcess::SetProgramForTesting(QString());
        WorkerProcess::SetDeadlineForTesting(0);
        media::StopIdleWorkers();
    }

    // A long list read while its examining workers are killed, stopped and
    // aborted, each in the middle of a file, ten times: every file is shown
    // and none is said to be missing, as each examination lost with its
    // worker is asked again of another. The workers are scripted ones
    // (fake_worker "once"), which end at the first request about a file
    // named for it and examine every other file as one second of sound.
    void workerFaultsHideNoFile() {
        World w;
        QVERIFY(QDir().mkpath(w.env.path("audio")));
        QVERIFY(QDir().mkpath(w.env.path("ended")));
        const QString one = w.env.path("one.wav");
        QVERIFY(testsupport::writeSilentWav(one, 0.1));
        const QStringList faults = {"kill", "stop", "abort"};
        const int kFiles = 300;
        QStringList files, names;
        for (int i = 0; i < kFiles; ++i) {
            // Every thirtieth file ends its worker, the kinds of end in turn.
            const QString name = (i % 30 == 29 ? faults[(i / 30) % 3] : QString("song")) +
                                 QString(" %1.wav").arg(i, 3, 10, QChar('0'));
            QVERIFY(QFile::copy(one, w.env.path("audio/" + name)));
            files << w.env.path("audio/" + name);
            names << name;
        }
        // "Songs", the first list, is what the window shows first; the files are in "Void".
        QVERIFY(testsupport::writeMarkedList(w.list, {}));
        QVERIFY(testsupport::writeMarkedList(w.empty, files));
        WorkerProcess::SetProgramForTesting(QCoreApplication::applicationDirPath() + "/fake_worker",
                                            {"once", w.env.path("ended")});
        // A stopped worker is caught by its deadline: a short one keeps the
        // test short, and a scripted answer takes no time at all.
        WorkerProcess::SetDeadlineForTesting(3000);
        media::StopIdleWorkers();
        w.load();
        w.selectList(w.empty);

        // Each of the ten ended a worker once.
        QCOMPARE(QDir(w.env.path("ended")).entryList(QDir::Files).size(), kFiles / 30);
        QCOMPARE(itemNames(w), names);
        QVERIFY2(!listStatus(w).contains("not shown"), qPrintable(listStatus(w)));
        QVERIFY2(listStatus(w).startsWith(QString("%1 Items,").arg(kFiles)), qPrintable(listStatus(w)));
    }

    // A list's file overwritten with text is there and readable: the status
    // bar says it holds no audio, not that it is missing; files taken away
    // are missing. In the window's first size (its registry's defaults) the
    // panel shows the count and the reason whole, in fewer words, with the
    // whole sentence as its tooltip; with room, the whole sentence.
    void fileOverwrittenWithTextIsNotMissing_data() {
        QTest::addColumn<int>("spoilt");   // files of the list that cannot be shown
        QTest::addColumn<bool>("removed"); // taken away, else overwritten with text
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("brief");
        QTest::newRow("overwritten with text")
            << 1 << false << "1 item not shown: its file holds no audio this program can use"
            << "1 not shown: no audio";
        QTest::newRow("taken away") << 3 << true << "3 items not shown: their files are missing or unreadable"
                                    << "3 not shown: missing or unreadable";
    }
    void fileOverwrittenWithTextIsNotMissing() {
        QFETCH(int, spoilt);
        QFETCH(bool, removed);
        QFETCH(QString, why);
        QFETCH(QString, brief);
        World w;
        QVERIFY(QDir().mkpath(w.env.path("audio")));
        const QString kept = w.env.path("audio/kept.wav");
        QVERIFY(testsupport::writeSilentWav(kept, 1.0));
        QStringList files{kept};
        for (int i = 0; i < spoilt; ++i) {
            files << w.env.path(QString("audio/notes %1.wav").arg(i));
            QVERIFY(testsupport::writeSilentWav(files.last(), 1.0));
        }
        QVERIFY(testsupport::writeMarkedList(w.empty, files));
        for (const QString& file : files.mid(1))
            QVERIFY(removed ? QFile::remove(file)
                            : testsupport::writeFileBytes(file, "Shopping list:\nbread\n"));
        w.load();
        w.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.main));
        QCOMPARE(w.main->frameGeometry().width(), core::TwipsToPixels(mainwindow::parts::kDefaultWidth));
        w.selectList(w.empty);
        QCOMPARE(itemNames(w), QStringList{"kept.wav"});
        const QString status = listStatus(w);
        const QString totals = "1 Items, " + core::FormatByteSize(QFileInfo(kept).size()) + ", 00:00:01";
        QCOMPARE(status, totals + " (" + why + ")");
        // What the panel draws fits it whole, uncut.
        cStatusBar* bar = w.main->cStatusBar1;
        QLabel* label =
            bar->PanelWidget(bar->PanelIndex("Items List Properties"))->findChildren<QLabel*>().last();
        const auto fits = [&] {
            return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
        };
        QTRY_COMPARE(label->text(), totals + " (" + brief + ")");
        QVERIFY2(fits(), qPrintable(QString::number(label->contentsRect().width())));
        QCOMPARE(label->toolTip(), status);
        w.main->resize(1600, w.main->height());
        QTRY_COMPARE(label->text(), status);
        QVERIFY(fits());
        QCOMPARE(label->toolTip(), QString());
    }

    // The progress counts every file as it is examined, shown or not: a list
    // of one ordinary file followed by files that cannot be shown moves the
    // bar on through them while it is read, the bar showing all the while.
    void progressMovesThroughFilesNotShown() {
        World w;
        writeHostileList(w, w.empty, 8, true);
        w.load();
        std::set<qint32> seen;
        bool hidden = false;
        QTimer sampler;
        sampler.setInterval(10);
        connect(&sampler, &QTimer::timeout, this, [&] {
            hidden |= !w.main->prgStatus->isVisibleTo(w.main->cStatusBar1);
            seen.insert(w.main->prgStatus->Value());
        });
        sampler.start();
        w.selectList(w.empty);
        sampler.stop();
        QVERIFY(!hidden);
        QCOMPARE(w.main->cGrid1->Rows(), 1);
        // Values past the one row shown were on the bar before the reading ended.
        QVERIFY2(std::count_if(seen.begin(), seen.end(), [](qint32 v) { return v > 1; }) >= 2,
                 qPrintable(QString::number(seen.empty() ? -1 : *seen.rbegin())));
        QVERIFY(!w.main->prgStatus->isVisibleTo(w.main->cStatusBar1));
    }

    // The window closed while a list of costly files is read goes at once:
    // the reading stops where it is (the examinations under way end by
    // themselves, and no file is asked for after the close), the progress
    // stays where it was, and the list file and what it holds stay as they
    // were.
    void closeWhileReadingGoesAtOnce() {
        World w;
        const int kHostile = 40;
        writeHostileList(w, w.empty, kHostile, true);
        const QByteArray before = testsupport::fileBytes(w.empty);
        const QStringList lists = w.listFiles();
        w.load();
        testsupport::ExaminerRequests requests;
        qint32 progressAtClose = -1;
        // Once a costly file has been examined, with others under way.
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [&] {
            if (progressAtClose >= 0 || w.main->prgStatus->Value() < 2) return;
            progressAtClose = w.main->prgStatus->Value();
            w.main->close();
        });
        closer.start();
        w.selectList(w.empty);
        // The reading has given way to the close.
        requests.mark();
        closer.stop();
        QVERIFY2(progressAtClose >= 0, "read to its end before the close");
        QCOMPARE(w.main->prgStatus->Value(), progressAtClose);
        QVERIFY2(
            requests.askedBeforeMark() < kHostile + 1,
            qPrintable(QString("all %1 files asked for before the close").arg(requests.askedBeforeMark())));
        // Once what was under way has been answered, nothing more was asked.
        QTRY_VERIFY_WITH_TIMEOUT(!requests.underWay(), 120000);
        QVERIFY2(
            requests.newSinceMark().isEmpty(),
            qPrintable(QString("asked for after the close: %1").arg(requests.newSinceMark().join(", "))));
        QTRY_VERIFY(w.main.isNull());
        QCOMPARE(testsupport::fileBytes(w.empty), before);
        QCOMPARE(w.listFiles(), lists);
        QVERIFY(QDir(settings::g_sItemsListDir).entryList(QDir::Hidden | QDir::Files).size() == lists.size());
    }

    // Asked whether to exit while a list is read, No leaves the reading to go
    // on to its end; Yes at the next close ends it, asking no more.
    void exitQuestionDuringReading() {
        World w;
        writeHostileList(w, w.empty, 6, true);
        settings::g_bDisplayMSGWhenExit = true;
        w.load();
        w.env.services().msgBoxAnswers.enqueue(core::vbNo);
        bool asked = false;
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [&] {
            if (asked || w.main->prgStatus->Value() < 2) return;
            asked = true;
            w.main->close();
        });
        closer.start();
        w.selectList(w.empty);
        closer.stop();
        QVERIFY(asked);
        QCOMPARE(w.messages().size(), 1);
        QVERIFY(w.messages().first().prompt.startsWith("Are you sure you want to exit"));
        // Read to its end: the ordinary file shown, the six counted.
        QCOMPARE(itemNames(w), QStringList{"ordinary.wav"});
        QVERIFY2(listStatus(w).contains("(6 items not shown: "), qPrintable(listStatus(w)));
        QVERIFY(!w.main.isNull());
        w.env.services().msgBoxAnswers.enqueue(core::vbYes);
        w.main->close();
        QTRY_VERIFY(w.main.isNull());
        QCOMPARE(w.messages().size(), 2);
        settings::g_bDisplayMSGWhenExit = false;
    }

    // A list of files that each take the examination's whole CPU limit costs
    // a few of them at that limit, and the rest the short one of a list whose
    // costly files have spent their share: far less than all at the whole
    // limit. Those past the short limit are counted under the reason of the
    // limit they met, and the ordinary file after them is shown.
    void hostileListCostIsBounded() {
        World w;
        const int kHostile = 30;
        const QString ordinary = writeHostileList(w, w.empty, kHostile, false);
        w.load();
        const double startCpu = testsupport::WorkerStartCpu(ordinary);
        const testsupport::ProgramSpend spend;
        w.selectList(w.empty);
        const double cpu = spend.cpu();
        using Budget = media::ExaminationBudget;
        const int places = media::ExaminerCount();
        // The budget, what the places out when it was spent may add, the
        // short limit for each file, and a worker started for each that
        // passed a limit, short or whole (three to spend the budget, and the
        // places out then), and for the pool.
        const double bound =
            (Budget::kCostlyCpuMs + places * wire::kExamineCpuMs + kHostile * Budget::kShortCpuMs) / 1000.0 +
            (kHostile + 3 + 2 * places + 2) * startCpu + 0.5;
        QVERIFY2(cpu < bound, qPrintable(QStringLiteral("%1 s of CPU, bound %2 s").arg(cpu).arg(bound)));
        QVERIFY2(itemNames(w) == QStringList{"ordinary.wav"}, qPrintable(listStatus(w)));
        QVERIFY2(listStatus(w).contains(QString("(%1 items not shown: ").arg(kHostile)),
                 qPrintable(listStatus(w)));
        // Past the short limit a file meets the time limit or, on a machine
        // fast enough to reach it first, the memory limit: either is counted
        // under its own reason, never as unreadable.
        QVERIFY2(listStatus(w).contains("beyond the examining time this list has left") ||
                     listStatus(w).contains("cannot be examined within the limits"),
                 qPrintable(listStatus(w)));
        QVERIFY2(!listStatus(w).contains("unreadable"), qPrintable(listStatus(w)));
    }

    // Files that each take most of the whole CPU limit and then answer are
    // as costly as files that pass it: once the list's budget is spent on a
    // few of them, the rest are asked at the short limit alone and counted
    // as beyond the time the list has left, instead of each costing the
    // whole limit. What a file spent is the program's own reading of the
    // worker's CPU time (the scripted worker says nothing of it).
    void filesSlowWithinTheLimitSpendTheBudget() {
        World w;
        QVERIFY(QDir().mkpath(w.env.path("audio")));
        const int kFiles = 10, kSpinMs = 1400;
        QStringList files;
        for (int i = 0; i < kFiles; ++i) {
            files << w.env.path(QString("audio/slow %1.wav").arg(i));
            QVERIFY(testsupport::writeSilentWav(files.last(), 0.1));
        }
        QVERIFY(testsupport::writeMarkedList(w.list, {}));
        QVERIFY(testsupport::writeMarkedList(w.empty, files));
        WorkerProcess::SetProgramForTesting(QCoreApplication::applicationDirPath() + "/fake_worker",
                                            {"spin", QString::number(kSpinMs)});
        media::StopIdleWorkers();
        w.load();
        w.selectList(w.empty);
        // The files charged before the budget was spent, the one that spent
        // it, and those out at the whole limit then.
        const int mostShown = media::ExaminationBudget::kCostlyCpuMs / kSpinMs + 1 + media::ExaminerCount();
        QVERIFY2(itemNames(w).size() <= mostShown, qPrintable(listStatus(w)));
        QVERIFY2(listStatus(w).contains("this list has left"), qPrintable(listStatus(w)));
    }
};

QTEST_MAIN(tst_listload_main)
#include "tst_listload_main.moc"
