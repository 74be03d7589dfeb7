// How long the GUI thread went without answering: the longest gap between
// ticks of a 5 ms timer on its event loop. The time the thread only waited
// for a processor in a gap is not counted: the window was ready to answer
// then, and on a busy machine that wait can be long. Work on the thread, and
// waiting on a lock, a disk or another process, count; the waiting alone is
// watched too (StallWatch::longestWaitMs).
#pragma once

#include "TestEnv.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace testsupport {

// The longest the window may stand still while a test works it: 100 ms, no
// wait a user notices. The checking build runs each line several times
// slower, and its allocator takes the process's memory lock far more often,
// which on a busy machine other threads hold while they wait for a
// processor: it is given 400 ms. Where a test measures the same window
// idle, the bound grows with what it finds (stallBound). A window waiting on
// a worker stands still for seconds in either build.
constexpr qint64 kLongestStallMs = kCheckingBuild ? 400 : 100;

// What the window does, short of waiting on another process: its own work
// however long a busy machine makes it. A window waiting on a worker stands
// still for the worker's deadline, seconds.
constexpr qint64 kLongestWorkMs = 2000;

// The kernel's counts for this thread, in ns: how long it ran, and how long
// it waited, runnable, for a processor (what a busy machine takes from the
// thread, not what the thread did).
struct ThreadTimes {
    qint64 ranNs = 0;
    qint64 waitedForProcessorNs = 0;
};
inline ThreadTimes threadTimes() {
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    if (fields.size() < 2) return {};
    return {fields.at(0).toLongLong(), fields.at(1).toLongLong()};
}

// The longest gap a watch saw (how long the thread stood still) and the
// longest wait within one, in ms.
struct Stall {
    qint64 stoodMs = 0;
    qint64 waitedMs = 0;
};

// Watches the calling (GUI) thread's event loop from its making to its end.
class StallWatch {
public:
    StallWatch() {
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const ThreadTimes times = threadTimes();
            const qint64 gap = (now - m_lastNs) - (times.waitedForProcessorNs - m_last.waitedForProcessorNs);
            m_worstNs = std::max(m_worstNs, gap);
            m_worstWaitNs = std::max(m_worstWaitNs, gap - (times.ranNs - m_last.ranNs));
            m_lastNs = now;
            m_last = times;
            ++m_ticks;
        });
        // The first gap is counted from here: work started before the first
        // tick (a click, say) may hold the thread from the start.
        m_last = threadTimes();
        m_clock.start();
        m_tick.start(5);
    }
    // The longest gap so far, in ms.
    qint64 longestMs() const { return m_worstNs / 1000000; }
    // The longest the thread waited within a gap, neither running nor
    // waiting for a processor (on another process, a lock, a disk), in ms:
    // what holds the window, where longestMs() also counts its own work.
    qint64 longestWaitMs() const { return m_worstWaitNs / 1000000; }
    Stall longest() const { return {longestMs(), longestWaitMs()}; }
    // The ticks so far: a test waits for a number of them to let the loop run a while.
    int ticks() const { return m_ticks; }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_lastNs = 0;
    ThreadTimes m_last;
    qint64 m_worstNs = 0;
    qint64 m_worstWaitNs = 0;
    int m_ticks = 0;
};

// The longest gap while `work` ran (started from the event loop, as a click
// is), and the longest wait within one, in ms.
inline Stall longestStall(const std::function<void()>& work) {
    StallWatch watch;
    bool finished = false;
    QTimer::singleShot(0, [&] {
        work();
        finished = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished) loop.quit();
    });
    poll.start(5);
    loop.exec();
    return watch.longest();
}

// The longest gap while the event loop ran with nothing asked of it for
// `ms`, in ms: what the window's stand-stills come to in this process, on
// this build and this machine as they are now.
inline qint64 longestIdleStall(qint64 ms) {
    StallWatch watch;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return watch.longestMs();
}

// The longest the window may stand still while a test works it, judged
// against the same window idle for as long in the same run (`idleMs`,
// longestIdleStall): kStallOverIdle times that, and never less than
// kLongestStallMs. A busy machine or a slower allocator lengthens both
// alike; a window waiting on a worker stands still for seconds.
constexpr qint64 kStallOverIdle = 4;
inline qint64 stallBound(qint64 idleMs) {
    return std::max(kLongestStallMs, kStallOverIdle * idleMs);
}

// Empty when the window was not held while a test worked it: it waited no
// longer than stallBound(idleMs), and its own work, however long a busy
// machine made it, stood it still no longer than kLongestWorkMs. Else what
// it did, for the test's message.
inline QString heldTheWindow(const Stall& stall, qint64 idleMs) {
    if (stall.waitedMs <= stallBound(idleMs) && stall.stoodMs <= kLongestWorkMs) return {};
    return QStringLiteral("the window waited for %1 ms and stood still for %2 ms (idle as long: %3 ms)")
        .arg(stall.waitedMs)
        .arg(stall.stoodMs)
        .arg(idleMs);
}

} // namespace testsupport
