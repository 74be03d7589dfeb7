// A list's records go to every examining worker side by side: a short list
// is not left queued at one worker while the others wait idle, a file lost
// with its worker is asked again while the others are still out, and files
// never answered end past their deadline, each asked of two workers, for
// the time limit. The workers are scripted ones that take a request and
// answer nothing until the test lets them (HeldExaminers).
#include "ExaminerRequests.h"
#include "HeldExaminers.h"
#include "ListFixtures.h"
#include "TestEnv.h"
#include "itemlists/ItemsListFile.h"
#include "workerhost/MediaWorkers.h"
#include "workerhost/WorkerProcess.h"

#include <QtTest>

#include <algorithm>

using namespace itemlists;
namespace media = workerhost::media;
using workerhost::WorkerProcess;
using RequestEvent = media::RequestEvent;

namespace {

// Silent WAVs named "<stem> <i>.wav", one for each stem, in the folder "audio".
QStringList writeFiles(testsupport::TestEnv& env, const QStringList& stems) {
    QDir().mkpath(env.path("audio"));
    QStringList files;
    for (int i = 0; i < stems.size(); ++i) {
        files << env.path(QStringLiteral("audio/%1 %2.wav").arg(stems[i]).arg(i));
        if (!testsupport::writeSilentWav(files.last(), 0.1)) return {};
    }
    return files;
}

QStringList songs(int count) {
    return QStringList(count, QStringLiteral("song"));
}

struct Taken {
    bool shown = false;
    HiddenReason reason = HiddenReason::Unreadable;
};

// Every result of the loader, taken in file order as they come; false when
// they did not all come.
bool takeAll(ListLoader& loader, QList<Taken>* out) {
    return QTest::qWaitFor(
        [&] {
            while (const ListLoader::Result* r = loader.Next()) {
                out->append({r->shown, r->reason});
                loader.Release();
            }
            return loader.AllTaken();
        },
        600000);
}

// How many requests ended (answered, or lost with their worker), in the log.
int ended(const QList<testsupport::ExaminerRequests::Event>& log) {
    return int(
        std::count_if(log.begin(), log.end(), [](const auto& e) { return e.event == RequestEvent::Done; }));
}

// How many requests about `path` were sent to a worker, in the log.
int timesSent(const QList<testsupport::ExaminerRequests::Event>& log, const QString& path) {
    return int(std::count_if(log.begin(), log.end(),
                             [&](const auto& e) { return e.event == RequestEvent::Sent && e.path == path; }));
}

} // namespace

class tst_listloader : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { WorkerProcess::SetDeadlineForTesting(0); }

    // With every worker of the pool idle, the files of a short list go to
    // all of them at once: each worker is handed one before any answers.
    void shortListReachesEveryWorker_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("3 files") << 3;
        QTest::newRow("10 files") << 10;
    }
    void shortListReachesEveryWorker() {
        QFETCH(int, count);
        testsupport::TestEnv env;
        testsupport::HeldExaminers held(env.path("held"));
        QVERIFY(held.fill(env.path("warm")));
        const QStringList files = writeFiles(env, songs(count));
        QVERIFY(testsupport::writeMarkedList(env.path("list.flst"), files));
        const testsupport::ExaminerRequests requests;
        ListLoader loader(env.path("list.flst"), false, QLocale::c());
        loader.start();
        // Until the first deadline passes, nothing ends.
        const int workers = std::min(count, media::ExaminerCount());
        QTRY_VERIFY_WITH_TIMEOUT(held.workers() >= workers || ended(requests.log()) > 0, 60000);
        QCOMPARE(ended(requests.log()), 0);
        QVERIFY2(
            held.workers() >= workers,
            qPrintable(QStringLiteral("%1 of %2 workers handed a file").arg(held.workers()).arg(workers)));
        held.release();
        QList<Taken> results;
        QVERIFY(takeAll(loader, &results));
        QCOMPARE(results.size(), count);
        for (const Taken& t : results)
            QVERIFY(t.shown);
    }

    // A file whose worker ends on it is asked again of another worker at
    // once, while the list's other files are still out at theirs, rather
    // than after them.
    void fileLostWithItsWorkerIsAskedAgainBesideTheRest() {
        testsupport::TestEnv env;
        testsupport::HeldExaminers held(env.path("held"));
        QVERIFY(held.fill(env.path("warm")));
        const QStringList files = writeFiles(env, {"kill", "song", "song"});
        QVERIFY(testsupport::writeMarkedList(env.path("list.flst"), files));
        testsupport::ExaminerRequests requests;
        ListLoader loader(env.path("list.flst"), false, QLocale::c());
        loader.start();
        // Its worker ends once another file is held at a worker of its own.
        QTRY_VERIFY_WITH_TIMEOUT(held.workers() >= 1, 60000);
        held.letKill();
        QTRY_VERIFY_WITH_TIMEOUT(timesSent(requests.log(), files[0]) >= 2, 60000);
        // The other files out at workers when it was sent again.
        QHash<QString, int> out;
        int sent = 0;
        QStringList outThen;
        for (const auto& e : requests.log()) {
            if (e.event == RequestEvent::Done) --out[e.path];
            if (e.event != RequestEvent::Sent) continue;
            if (e.path == files[0] && ++sent == 2) {
                for (auto it = out.cbegin(); it != out.cend(); ++it)
                    if (it.key() != files[0] && it.value() > 0) outThen << it.key();
                break;
            }
            ++out[e.path];
        }
        QVERIFY2(!outThen.isEmpty(), "no other file was out when the lost one was asked again");
        held.release();
        QList<Taken> results;
        QVERIFY(takeAll(loader, &results));
        QCOMPARE(results.size(), 3);
        for (const Taken& t : results)
            QVERIFY(t.shown);
    }

    // Files whose workers never answer end once their deadline has passed,
    // each asked once more of another worker first, for the time limit.
    void filesNeverAnsweredEndPastTheirDeadline() {
        testsupport::TestEnv env;
        testsupport::HeldExaminers held(env.path("held"));
        QVERIFY(held.fill(env.path("warm")));
        // A short deadline keeps the test short: nothing is ever answered.
        WorkerProcess::SetDeadlineForTesting(1000);
        const QStringList files = writeFiles(env, songs(3));
        QVERIFY(testsupport::writeMarkedList(env.path("list.flst"), files));
        ListLoader loader(env.path("list.flst"), false, QLocale::c());
        loader.start();
        QList<Taken> results;
        QVERIFY(takeAll(loader, &results));
        QCOMPARE(results.size(), 3);
        for (const Taken& t : results) {
            QVERIFY(!t.shown);
            QCOMPARE(t.reason, HiddenReasonOf(wire::Examination::OverTime));
        }
        const QMultiHash<qint64, QString> handed = held.held();
        for (const QString& file : files)
            QCOMPARE(int(std::count(handed.cbegin(), handed.cend(), QFileInfo(file).fileName())), 2);
    }
};

QTEST_MAIN(tst_listloader)
#include "tst_listloader.moc"
