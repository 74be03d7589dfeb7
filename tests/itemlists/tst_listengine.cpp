// The list engine: a file added and the same file read back from its list
// make the same row, or are refused and kept out of sight alike. A list's
// records go to every examining worker side by side: a short list is not
// left queued at one worker while the others wait idle, and no worker is
// started for files the worker at hand keeps up with, a file lost with
// its worker is asked again while the others are still out, and files never
// answered end past their deadline, each asked of two workers, for the time
// limit. The workers there are scripted ones that take a request and answer
// nothing until the test lets them (HeldExaminers).
#include "EngineResults.h"
#include "ExaminerRequests.h"
#include "HeldExaminers.h"
#include "ListFixtures.h"
#include "MediaTools.h"
#include "TestEnv.h"
#include "itemlists/ListEngine.h"
#include "workerhost/MediaWorkers.h"
#include "workerhost/WorkerProcess.h"

#include <QtTest>

#include <algorithm>
#include <optional>

using namespace itemlists;
namespace media = workerhost::media;
using workerhost::WorkerProcess;
using RequestEvent = media::RequestEvent;

Q_DECLARE_METATYPE(itemlists::HiddenReason)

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

// Every result of the engine, taken in file order as they come; false when
// they did not all come.
bool takeAll(ListEngine& loader, QList<Taken>* out) {
    return testsupport::takeEachResult(loader, [&](const ListEngine::Result& r) {
        out->append({r.shown, r.reason});
    });
}

// The one result of an engine over one item; `got` false when none came
// (the item passed over) or the engine did not end.
ListEngine::Result onlyResult(ListEngine& engine, bool* got) {
    ListEngine::Result out;
    *got = false;
    engine.start();
    const bool ended = testsupport::takeEachResult(
        engine,
        [&](const ListEngine::Result& r) {
            out = r;
            *got = true;
        },
        120000);
    *got = *got && ended;
    return out;
}

// Every cell a row shows and keeps, as text.
QStringList rowFields(const ListEngine::Result& r) {
    const ItemRow& row = r.row;
    return {QString::number(row.incIcon),
            QString::number(row.typeIcon),
            row.itemName,
            row.size,
            row.time,
            row.lengthMs ? QString::number(*row.lengthMs) : QString("none"),
            r.createdText,
            row.range,
            row.file,
            row.rangeAll,
            row.rangeStart,
            row.rangeLength,
            row.bytesSize,
            row.tags.title,
            row.tags.artist,
            row.tags.album,
            row.tags.year,
            row.tags.track,
            row.tags.genre,
            row.tags.comment,
            row.tagsEdited ? "edited" : "not edited"};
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

class tst_listengine : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { WorkerProcess::SetDeadlineForTesting(0); }

    // A file added (as Add Files adds it) and the same file read back from
    // the record its list then holds make the same row, with the same size
    // and creation texts; a file that is not added is one the list keeps out
    // of sight. Where the two differ by design (an empty file is refused
    // aloud when added, and counted as holding no audio in a list), each
    // keeps its own outcome.
    void addedAndReadBackAgree_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("ffmpeg"); // what makes it; none: `bytes`
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal"); // "" for a file shown
        QTest::addColumn<HiddenReason>("reason");
        const QStringList tone = testsupport::sineInput(1.5);
        QTest::newRow("wav") << "tone.wav" << tone << QByteArray() << "" << HiddenReason::Unreadable;
        QTest::newRow("tagged mp3") << "song.MP3"
                                    << tone + QStringList{"-metadata",   "title=Song", "-metadata",
                                                          "artist=Band", "-c:a",       "libmp3lame",
                                                          "-f",          "mp3"}
                                    << QByteArray() << "" << HiddenReason::Unreadable;
        QTest::newRow("ogg") << "tagged.ogg"
                             << tone + QStringList{"-metadata", "album=Record", "-c:a", "libvorbis"}
                             << QByteArray() << "" << HiddenReason::Unreadable;
        QTest::newRow("not media") << "notes.mp3" << QStringList() << QByteArray("these are notes\n")
                                   << "It is not an audio file." << HiddenReason::NoAudio;
        QTest::newRow("AIFF named as WAV")
            << "named.wav" << tone + QStringList{"-f", "aiff"} << QByteArray()
            << "It is not in a format this program reads (AIFF)." << HiddenReason::NoAudio;
        QTest::newRow("empty") << "empty.mp3" << QStringList() << QByteArray() << "It is empty (0 bytes)."
                               << HiddenReason::NoAudio;
    }
    void addedAndReadBackAgree() {
        QFETCH(QString, name);
        QFETCH(QStringList, ffmpeg);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QFETCH(HiddenReason, reason);
        testsupport::TestEnv env;
        QVERIFY(QDir().mkpath(env.path("kinds")));
        const QString path = env.path("kinds/" + name);
        if (ffmpeg.isEmpty())
            QVERIFY(testsupport::writeFileBytes(path, bytes));
        else
            QVERIFY(testsupport::runFfmpeg(ffmpeg + QStringList{path}));
        AddTagDefaults defaults;
        defaults.copyFromSource = true;

        bool got = false;
        ListEngine adding(QStringList{path}, defaults, QLocale::c());
        const ListEngine::Result added = onlyResult(adding, &got);
        QVERIFY(got);
        QCOMPARE(added.shown, refusal.isEmpty());
        QCOMPARE(added.refusal, refusal);

        const QString list = env.path("kinds.flst");
        QVERIFY(WriteListBytes(list, ComposeListBytes({RecordToAdd(path, defaults)})));
        ListEngine reading(list, true, QLocale::c());
        const ListEngine::Result read = onlyResult(reading, &got);
        QVERIFY(got);
        QCOMPARE(read.shown, added.shown);
        if (added.shown) {
            QCOMPARE(rowFields(read), rowFields(added));
        } else {
            QCOMPARE(read.reason, reason);
            QVERIFY(read.text.contains(path));
        }
    }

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
        ListEngine loader(env.path("list.flst"), false, QLocale::c());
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

    // A list's threads keep to the examiner at hand while it keeps up: a
    // worker costs more to start than a short list of ordinary files costs
    // to read. Files that hold their worker get the other workers once they
    // have waited the pool's delay, and nothing ends meanwhile. (The delay
    // is set here, so that the machine's speed cannot decide it.)
    void listWaitsForTheExaminerAtHand_data() {
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("ordinary files") << false << 12 << 20000;
        QTest::newRow("files that hold their worker") << true << 3 << 50;
    }
    void listWaitsForTheExaminerAtHand() {
        QFETCH(bool, held);
        QFETCH(int, count);
        QFETCH(int, delayMs);
        testsupport::TestEnv env;
        std::optional<testsupport::HeldExaminers> holding;
        if (held) holding.emplace(env.path("held"));
        media::StopIdleWorkers();
        media::SetGrowDelayForTesting(delayMs);
        const auto restore = qScopeGuard([] { media::SetGrowDelayForTesting(0); });
        media::PrepareInBackground();
        QTRY_COMPARE_WITH_TIMEOUT(media::ExaminerPids().size(), size_t(1), 60000);
        const std::vector<pid_t> atHand = media::ExaminerPids();
        const QStringList files = writeFiles(env, songs(count));
        QVERIFY(testsupport::writeMarkedList(env.path("list.flst"), files));
        const testsupport::ExaminerRequests requests;
        ListEngine loader(env.path("list.flst"), false, QLocale::c());
        loader.start();
        if (held) {
            const int workers = std::min(count, media::ExaminerCount());
            QTRY_VERIFY_WITH_TIMEOUT(holding->workers() >= workers || ended(requests.log()) > 0, 60000);
            QCOMPARE(ended(requests.log()), 0);
            QCOMPARE(holding->workers(), workers);
            holding->release();
        }
        QList<Taken> results;
        QVERIFY(takeAll(loader, &results));
        QCOMPARE(results.size(), count);
        for (const Taken& t : results)
            QVERIFY(t.shown);
        if (!held) QCOMPARE(media::ExaminerPids(), atHand);
    }

    // The engine's threads read the paths the caller still holds. None may
    // write to that shared list: a list copied on write by several threads
    // at once is freed twice and loses its items. Each round starts every
    // thread on the list at once, on empty files each refused on its thread
    // before any worker is asked.
    void pathsHeldByTheCallerAreOnlyRead() {
        testsupport::TestEnv env;
        QDir().mkpath(env.path("empty"));
        // Several threads on the same list, more than one per worker.
        constexpr int kThreads = 6;
        QStringList paths;
        for (int i = 0; i < 4 * kThreads * ListEngine::kChunk; ++i) {
            paths << env.path(QStringLiteral("empty/%1.wav").arg(i));
            QFile file(paths.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString reason = QStringLiteral("It is empty (0 bytes).");
        for (int round = 0; round < 200; ++round) {
            const QStringList held = paths;
            QStringList refused;
            QStringList otherReasons;
            {
                ListEngine engine(held, AddTagDefaults{}, QLocale::c(), kThreads);
                engine.start();
                QVERIFY(testsupport::takeEachResult(engine, [&](const ListEngine::Result& r) {
                    refused << r.path;
                    if (r.refusal != reason) otherReasons << r.refusal;
                }));
            }
            QCOMPARE(refused, paths);
            QCOMPARE(held, paths);
            QVERIFY2(otherReasons.isEmpty(), qPrintable(otherReasons.value(0)));
        }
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
        ListEngine loader(env.path("list.flst"), false, QLocale::c());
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
        ListEngine loader(env.path("list.flst"), false, QLocale::c());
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

QTEST_MAIN(tst_listengine)
#include "tst_listengine.moc"
