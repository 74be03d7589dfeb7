// The thread every component runs its long work on: one terminal event per
// start, always queued to the owner's thread, cooperative abort.
#include "threads/JobThread.h"

#include "TestEnv.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <stdexcept>

using threads::JobThread;

namespace {

// Records every signal of a job thread in arrival order, with the thread it arrived on.
struct Recorder {
    // Each entry is one signal as text, such as "progress 10" or "error 7 disk full"; a job may
    // also append "posted" directly, which adds no thread.
    QStringList events;
    // The thread each signal handler ran on, in the same order as the signal entries of events.
    QList<QThread*> threads;
    // Connecting with ctx as context runs every handler on ctx's thread, so signals from the
    // worker thread arrive queued.
    explicit Recorder(JobThread& w, QObject* ctx) {
        auto note = [this](const QString& e) {
            events << e;
            threads << QThread::currentThread();
        };
        QObject::connect(&w, &JobThread::progress, ctx,
                         [note](qint32 p) { note(QStringLiteral("progress %1").arg(p)); });
        QObject::connect(&w, &JobThread::done, ctx, [note] { note("done"); });
        QObject::connect(&w, &JobThread::aborted, ctx, [note] { note("aborted"); });
        QObject::connect(&w, &JobThread::error, ctx, [note](qint32 code, const QString& d) {
            note(QStringLiteral("error %1 %2").arg(code).arg(d));
        });
    }
    // Counts entries that are neither progress nor posted, so done, aborted and error; {"progress
    // 10", "done"} gives 1.
    int terminals() const {
        int n = 0;
        for (const QString& e : events)
            if (!e.startsWith("progress") && !e.startsWith("posted")) ++n;
        return n;
    }
};

} // namespace

class tst_jobthread : public QObject {
    Q_OBJECT

private slots:
    // A fresh environment per test function, dropped in cleanup so nothing carries over between
    // rows.
    void init() { m_env = std::make_unique<testsupport::TestEnv>(false); }
    void cleanup() { m_env.reset(); }

    void outcomes_data();
    void outcomes();
    void nothingFromInsideStart();
    void abortIsCooperative();
    void busyUntilTerminalAndChainFromHandler();
    void postedEventsKeepTheirOrder();
    void waitForFinishedRunsUntilTheEnd();
    void destroyingARunningThreadStopsIt();

private:
    std::unique_ptr<testsupport::TestEnv> m_env;
};

void tst_jobthread::outcomes_data() {
    // kind picks the job's ending: 0 done, 1 returned error, 2 thrown exception, 3 aborted.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("done") << 0 << QStringList{"progress 10", "progress 50", "progress 100", "done"};
    QTest::newRow("error") << 1 << QStringList{"progress 10", "progress 50", "error 7 disk full"};
    // An exception's own text (a library's) is not passed on to the user.
    QTest::newRow("exception") << 2
                               << QStringList{"progress 10", "progress 50", "error -1 Unexpected failure."};
    QTest::newRow("aborted") << 3 << QStringList{"progress 10", "progress 50", "aborted"};
}

void tst_jobthread::outcomes() {
    QFETCH(int, kind);
    QFETCH(QStringList, expected);
    JobThread w;
    QObject ctx;
    Recorder r(w, &ctx);
    QVERIFY(w.start([kind](JobThread::Context& c) -> JobThread::Outcome {
        c.progress(10);
        c.progress(50);
        // The expected lists hold "progress 50" once, so this call must send nothing.
        c.progress(50); // repeated values are not sent again
        switch (kind) {
        case 1:
            return JobThread::Outcome::error(7, "disk full");
        case 2:
            throw std::runtime_error("broken");
        case 3:
            return JobThread::Outcome::aborted();
        default:
            c.progress(100);
            return JobThread::Outcome::done();
        }
    }));
    // Runs the event loop until the single terminal event has arrived.
    QTRY_COMPARE(r.terminals(), 1);
    // A signal queued after the terminal one would be delivered here and make the comparison below
    // fail.
    QCoreApplication::processEvents(); // nothing may follow the terminal event
    QCOMPARE(r.events, expected);
    // Every handler ran on the test's own thread, though the job body ran on the worker.
    for (QThread* t : r.threads)
        QCOMPARE(t, QThread::currentThread());
    QVERIFY(!w.isBusy());
}

void tst_jobthread::nothingFromInsideStart() {
    JobThread w;
    QObject ctx;
    Recorder r(w, &ctx);
    QSemaphore finished;
    // The job ends before start() returns; its events still wait for the event loop.
    QVERIFY(w.start([&finished](JobThread::Context& c) {
        c.progress(100);
        finished.release();
        return JobThread::Outcome::done();
    }));
    finished.acquire();
    QVERIFY(r.events.isEmpty());
    // Busy stays true until the terminal event is handled on the owner thread, not when the job
    // body returns.
    QVERIFY(w.isBusy());
    QTRY_COMPARE(r.terminals(), 1);
    QCOMPARE(r.events, (QStringList{"progress 100", "done"}));
}

void tst_jobthread::abortIsCooperative() {
    JobThread w;
    QObject ctx;
    Recorder r(w, &ctx);
    w.abort(); // idle: no effect, no event
    QSemaphore running;
    // Values cycle 1 to 99 then 0, never the same twice in a row, so each call sends progress.
    QVERIFY(w.start([&running](JobThread::Context& c) {
        running.release();
        qint32 p = 0;
        while (!c.aborted())
            c.progress(++p % 100);
        return JobThread::Outcome::aborted();
    }));
    // Waits until the body is running so the aborts below reach a live job rather than an idle
    // one.
    running.acquire();
    w.abort();
    w.abort(); // twice still gives one answer
    QTRY_COMPARE(r.terminals(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(r.events.last(), QStringLiteral("aborted"));
    QCOMPARE(r.terminals(), 1);

    // The next start begins with the flag down.
    r.events.clear();
    // Reports done only if the abort flag from the previous run is down at start.
    QVERIFY(w.start([](JobThread::Context& c) {
        return c.aborted() ? JobThread::Outcome::aborted() : JobThread::Outcome::done();
    }));
    QTRY_COMPARE(r.terminals(), 1);
    QCOMPARE(r.events, QStringList{"done"});
}

void tst_jobthread::busyUntilTerminalAndChainFromHandler() {
    JobThread w;
    QObject ctx;
    Recorder r(w, &ctx);
    QSemaphore gate;
    // The job holds on the gate, keeping the thread busy while the refused starts below are tried.
    QVERIFY(w.start([&gate](JobThread::Context&) {
        gate.acquire();
        return JobThread::Outcome::done();
    }));
    QVERIFY(w.isBusy());
    QVERIFY(
        !w.start([](JobThread::Context&) { return JobThread::Outcome::done(); })); // refused, nothing emitted
    // An empty job is refused too.
    QVERIFY(!w.start(JobThread::Job()));

    // The next item starts from inside the Done handler, as the batch windows do.
    int started = 1;
    QList<bool> busyInHandler;
    // Connected after the Recorder, so the Recorder notes each done before this handler starts the
    // next job; busy must already be false here or the start would be refused.
    connect(&w, &JobThread::done, &ctx, [&] {
        busyInHandler << w.isBusy();
        // started counts jobs run: the first plus two from here, so the third done starts nothing.
        if (started < 3) {
            ++started;
            QVERIFY(w.start([](JobThread::Context&) { return JobThread::Outcome::done(); }));
        }
    });
    gate.release();
    // The gated job and the two chained ones each give one done.
    QTRY_COMPARE(r.terminals(), 3);
    QCoreApplication::processEvents();
    QCOMPARE(r.events, (QStringList{"done", "done", "done"}));
    QCOMPARE(busyInHandler, (QList<bool>{false, false, false}));
}

void tst_jobthread::postedEventsKeepTheirOrder() {
    JobThread w;
    QObject ctx;
    Recorder r(w, &ctx);
    // post queues its callback to the owner thread among the progress signals, so it runs between
    // them in the order sent.
    QVERIFY(w.start([&r](JobThread::Context& c) {
        c.progress(1);
        c.post([&r] { r.events << "posted"; });
        c.progress(2);
        return JobThread::Outcome::done();
    }));
    QTRY_COMPARE(r.terminals(), 1);
    QCOMPARE(r.events, (QStringList{"progress 1", "posted", "progress 2", "done"}));
}

void tst_jobthread::waitForFinishedRunsUntilTheEnd() {
    JobThread w;
    QObject ctx;
    Recorder r(w, &ctx);
    // Idle, so it returns without blocking.
    w.waitForFinished(); // idle: returns at once
    QVERIFY(w.start([](JobThread::Context& c) {
        for (int i = 0; i <= 100; i += 25)
            c.progress(i);
        return JobThread::Outcome::error(3, "x");
    }));
    // The checks below need the error recorded when this returns, with no event loop run by the
    // test.
    w.waitForFinished();
    QVERIFY(!w.isBusy());
    QCOMPARE(r.events.last(), QStringLiteral("error 3 x"));
    QCOMPARE(r.terminals(), 1);
}

void tst_jobthread::destroyingARunningThreadStopsIt() {
    QObject ctx;
    int events = 0;
    bool sawAbort = false;
    QSemaphore running;
    {
        // Destroying w at the end of this block must raise the abort flag and wait for the body,
        // since sawAbort is checked just after.
        JobThread w;
        connect(&w, &JobThread::progress, &ctx, [&] { ++events; });
        connect(&w, &JobThread::aborted, &ctx, [&] { ++events; });
        connect(&w, &JobThread::done, &ctx, [&] { ++events; });
        QVERIFY(w.start([&](JobThread::Context& c) {
            running.release();
            // Sent before destruction, yet the zero count below requires that it is never
            // delivered.
            c.progress(5);
            while (!c.aborted())
                QThread::yieldCurrentThread();
            sawAbort = true;
            return JobThread::Outcome::aborted();
        }));
        running.acquire();
    }
    QVERIFY(sawAbort);
    // Anything still queued from the destroyed thread would be delivered here.
    QCoreApplication::processEvents();
    QCOMPARE(events, 0);
}

QTEST_MAIN(tst_jobthread)
#include "tst_jobthread.moc"
