#include "workerhost/MediaWorkers.h"

#include "threads/OffGuiThread.h"
#include "wire/WorkerMessages.h"
#include "wire/WorkerProtocol.h"
#include "workerhost/SourceFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>
#include <thread>

namespace workerhost::media {

using threads::RefuseGuiThread;
using wire::Examination;
using wire::MediaFacts;
using wire::TagTexts;

namespace {

using Clock = std::chrono::steady_clock;

// Decoder workers kept for the next file; a few cover the player beside a
// running tool.
constexpr size_t kIdleDecoders = 3;

struct Examiner;

// An examining worker, shared: requests from any thread are sent as they
// come (up to kDepth waiting in its socket) and answered in order, so the
// worker goes from one file to the next without waiting for the thread
// that asked to wake. Whichever waiting thread finds no one reading reads
// the answers, hands each to its asker and stops at its own; the pool's
// clock (KeepDeadlines) reads those nobody waits at once the request they
// are on is past its deadline. Requests lost with a worker go to other
// workers at once, whoever found them lost, beside the requests still out:
// a thread waiting for one file holds up none of its others.
struct Request {
    std::condition_variable changed; // answered, sent on, or its examiner wants a reader
    quint32 type = 0;
    quint32 answerType = 0;
    // The answer read, checked and decoded into `facts` or `tags`: false
    // for one the worker had no business giving.
    bool (*check)(Request& r, const QByteArray& body) = nullptr;
    QString path;
    qint64 fileBytes = -1; // the file's size, which bounds what may be said of it
    // The file, open: sent with the request (again, should it go to another
    // worker) and closed here once answered.
    files::Descriptor file;
    int cpuMs = wire::kExamineCpuMs;           // the CPU time the worker may take on it
    std::shared_ptr<ExaminationBudget> budget; // the run it is charged to, if any
    bool held = false;                         // a limit of the budget's is held for it until Settle
    // A request of a run sent with the whole limit: the worker's CPU time
    // (ns) as it came to it (sent to it, or the answer before it read), and
    // what it spent from then until its answer was read (ms), which holds
    // all of this request's and perhaps a little of its neighbours'; -1
    // while unknown.
    qint64 sentCpuNs = -1;
    qint64 spentMs = -1;
    bool answered = false; // done with: its answer read, or its fault final
    // Answered kNeedsFFmpeg: its file's headers did not settle it, and a
    // worker with FFmpeg is asked (AskFFmpeg).
    bool needsFFmpeg = false;
    // The examiner it waits at; null while it waits for room (Pools::waiting).
    std::shared_ptr<Examiner> at;
    int unread = 0;    // sent again as its worker ended before it came to it
    bool lost = false; // lost with a worker once already: the next loss is its answer
    wire::Message answer;
    MediaFacts facts;    // a kExamine's answer, decoded
    wire::TagsRead tags; // a kReadTags' answer, decoded
    WorkerProcess::Fault fault = WorkerProcess::Fault::None;
};

struct Examiner {
    std::unique_ptr<WorkerProcess> process;
    pid_t pid = -1;
    std::deque<Request*> sent; // sent, not yet answered, in order
    // Since when the worker has been on the request at the front of `sent`
    // (sent to it idle, or the answer before it read): its deadline runs
    // from then, whoever reads it and whenever. A worker found computing at
    // its deadline, on a machine too busy to let it reach its CPU limit in
    // time, has the deadline run again from there (ComputingPastDeadline):
    // `frontSince` and `frontCpuNs` (its CPU clock then, -1 unknown) move
    // on; `frontBegan` does not.
    Clock::time_point frontSince;
    Clock::time_point frontBegan;
    qint64 frontCpuNs = -1;
    bool reading = false; // a thread reads its answers
    bool dead = false;
};

// Requests waiting in one examiner's socket at most: room for what two
// threads of a list's reading send ahead together.
constexpr size_t kDepth = 12;

// How long a list's files wait for a busy examiner before the pool grows
// for them (GrowAfter). A worker costs more to start than dozens of
// ordinary files cost to examine: a short list is read by the examiner at
// hand in less than this, and one that takes longer (a long list, a slow
// file) has its workers moments later.
constexpr int kGrowAfterMs = 25;
std::atomic<int> g_growAfterMs{kGrowAfterMs}; // a test's (SetGrowDelayForTesting)

Clock::duration GrowAfter() {
    return std::chrono::milliseconds(g_growAfterMs.load(std::memory_order_relaxed));
}

struct Pools {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<Examiner>> examiners;
    int starting = 0; // examiners being started
    // A list's threads waiting for an examiner before the pool grows
    // (GrowAfter); since when they have been, their waits no further apart
    // than that; and when the last of them stopped waiting.
    int deferred = 0;
    Clock::time_point deferredSince;
    Clock::time_point undeferredAt;
    // Requests lost with a worker, to be sent again, for which no examiner
    // had room, in order.
    std::deque<Request*> waiting;
    std::vector<std::unique_ptr<WorkerProcess>> idleDecoders;
    std::vector<pid_t> busyDecoders;
    int ffmpegAsks = 0;                  // files being examined by a worker with FFmpeg (AskFFmpeg)
    std::condition_variable ffmpegPlace; // one of them done with
    bool ffmpegStarted = false;          // a worker with FFmpeg has started
    QString ffmpegError;                 // why the last one could not be, if it could not
    QString startError;                  // why the last examiner could not be started
    // PrepareInBackground's caller, told once why an examiner, or the first
    // worker with FFmpeg, could not be started (called outside the mutex).
    std::function<void(const QString& why)> whenNoExaminer;
    // The clock's (KeepDeadlines): the time it sleeps until (min: it is
    // awake, or not started), and what wakes it before.
    std::condition_variable clockChanged;
    Clock::time_point clockWake = Clock::time_point::min();
    bool clockStarted = false;
    // A test's (SetRequestWatchForTesting); `watched` says whether there is
    // one without taking the mutex.
    std::function<void(RequestEvent, const QString&)> watch;
    std::atomic<bool> watched{false};
};

// Never destroyed: workers outlive no one (each ends when its socket closes
// with this process), and no thread may find the pools gone at exit.
Pools& pools() {
    static Pools* p = new Pools;
    return *p;
}

// Tells a test's watch, if any, of an Examine or ReadTags about a file, as
// it is called and as it returns.
class CallWatched {
public:
    explicit CallWatched(const QString& path) : m_path(path) { Tell(RequestEvent::Asked); }
    ~CallWatched() { Tell(RequestEvent::Answered); }
    CallWatched(const CallWatched&) = delete;
    CallWatched& operator=(const CallWatched&) = delete;

private:
    void Tell(RequestEvent event) {
        Pools& p = pools();
        if (!p.watched.load(std::memory_order_acquire)) return;
        const std::lock_guard lock(p.mutex);
        if (p.watch) p.watch(event, m_path);
    }
    const QString& m_path;
};

// The CPU time the examiner's worker has spent, in ns; -1 when it cannot be read.
qint64 WorkerCpuNs(const Examiner& e) {
    return e.process ? e.process->CpuNs() : -1;
}

// Whether what a request spends is measured: one of a run, at the whole
// limit (the short one bounds the rest by itself).
bool Measured(const Request& r) {
    return r.budget && r.cpuMs >= wire::kExamineCpuMs;
}

// Takes a dead examiner out of the pool (under the mutex); the caller lets
// its process go outside.
std::unique_ptr<WorkerProcess> Bury(Pools& p, const std::shared_ptr<Examiner>& e) {
    e->dead = true;
    std::erase(p.examiners, e);
    p.changed.notify_all();
    return std::move(e->process);
}

// Buries the examiner and lets its process go outside the mutex.
void BuryNow(Pools& p, std::unique_lock<std::mutex>& lock, const std::shared_ptr<Examiner>& e) {
    std::unique_ptr<WorkerProcess> gone = Bury(p, e);
    lock.unlock();
    gone.reset();
    lock.lock();
}

// A worker started for the pool joins it (under the mutex), its CPU clock
// at hand for measuring what its requests spend.
void AddExaminer(Pools& p, std::unique_ptr<WorkerProcess> w) {
    auto e = std::make_shared<Examiner>();
    e->pid = w->Pid();
    e->process = std::move(w);
    p.examiners.push_back(std::move(e));
    p.changed.notify_all();
}

// What a worker is told of a file's path: its name, for its extension.
QString FileName(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Whether the calling thread keeps to one examiner (OneExaminerScope), and
// the examiner it sent to last.
thread_local bool t_oneExaminer = false;
thread_local std::weak_ptr<Examiner> t_home;

// The run the calling thread's examinations are charged to (BudgetScope).
thread_local std::shared_ptr<ExaminationBudget> t_budget;

// The request's CPU limit, from its run's budget when it has one; `whole`:
// a whole place was taken for it already (TakeWhole).
void TakeLimitOf(Request& r, bool whole) {
    r.cpuMs = wire::kExamineCpuMs;
    if (!r.budget) return;
    if (!whole) r.cpuMs = r.budget->Take();
    r.held = true;
}

// The same for a request of the calling thread, charged to its run.
void TakeLimit(Request& r, bool whole) {
    r.budget = t_budget;
    TakeLimitOf(r, whole);
}

// What a request done with costs its run's budget: a limit passed costs
// the limit; an answer after more than an ordinary file takes costs what it
// spent (the limit, when that is unknown); a request never read nothing.
int ChargeOf(const Request& r) {
    if (r.fault != WorkerProcess::Fault::None) return WorkerProcess::Rule(r.fault).costly ? r.cpuMs : 0;
    if (!Measured(r)) return 0;
    if (r.spentMs < 0) return r.cpuMs;
    return r.spentMs > ExaminationBudget::kShortCpuMs ? int(std::min<qint64>(r.spentMs, r.cpuMs)) : 0;
}

// Gives the request's limit back to its budget, once, when it is done with
// (answered, lost, or never sent), charging what ChargeOf says.
void Settle(Request& r) {
    if (!r.held) return;
    r.held = false;
    r.budget->Settle(r.cpuMs, ChargeOf(r));
}

// How often a request may be sent again because its worker ended before it
// came to it.
constexpr int kMaxUnread = 64;

// A request the worker was on when it crashed, was killed or stopped
// answering was lost with it, most often through nothing in the file (the
// system short of memory, a process ended from outside): the file is asked
// once more of another worker. A limit passed is the file's own doing, and
// is not asked again.
bool LostWithTheWorker(WorkerProcess::Fault fault) {
    return fault != WorkerProcess::Fault::None && WorkerProcess::Rule(fault).askedAgain;
}

// --- the deadlines

// When the request the examiner is on is past its deadline (a file of a
// batch as any other: each is answered by itself).
Clock::time_point FrontDeadline(const Examiner& e) {
    return e.frontSince + std::chrono::milliseconds(WorkerProcess::Deadline(wire::kExamineDeadlineMs));
}

// The examiner begins the request at the front of `sent` (under the mutex);
// `cpuNs`: its CPU clock now, when read already.
void BeginFront(Examiner& e, qint64 cpuNs = -1) {
    e.frontSince = e.frontBegan = Clock::now();
    e.frontCpuNs = cpuNs >= 0 ? cpuNs : WorkerCpuNs(e);
}

// A worker silent at its deadline that kept computing is not stalled
// (WorkerProcess::Computed): its deadline runs again from now, up to
// kDeadlineRounds in all. Under the mutex.
bool ComputingPastDeadline(Examiner& e) {
    const Clock::time_point now = Clock::now();
    const qint64 cpuNs = WorkerCpuNs(e);
    const auto deadline = std::chrono::milliseconds(WorkerProcess::Deadline(wire::kExamineDeadlineMs));
    if (now - e.frontBegan >= WorkerProcess::kDeadlineRounds * deadline) return false;
    const qint64 waitedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now - e.frontSince).count();
    if (!WorkerProcess::Computed(e.frontCpuNs, cpuNs, waitedNs)) return false;
    e.frontSince = now;
    e.frontCpuNs = cpuNs;
    return true;
}

// Wakes the clock by `when` at the latest (under the mutex).
void WakeClockBy(Pools& p, Clock::time_point when) {
    if (when >= p.clockWake) return; // it wakes by then, or is awake and looks again before it sleeps
    p.clockWake = when;
    p.clockChanged.notify_one();
}

void KeepDeadlines();

bool CheckExamined(Request& r, const QByteArray& body) {
    return wire::Decode(body, r.facts, r.fileBytes);
}

bool CheckTagsRead(Request& r, const QByteArray& body) {
    return wire::Decode(body, r.tags);
}

// --- sending

// What goes to a worker about the requests: one request as it is, several
// examinations (at most wire::kMaxBatch) as one kExamineBatch.
bool SendRequests(int channel, std::span<Request* const> rs) {
    if (rs.size() == 1) {
        const Request& r = *rs.front();
        return wire::Send(channel, r.type,
                          wire::Encode(wire::FileRequest{FileName(r.path), quint32(r.cpuMs), r.fileBytes}),
                          r.file.get());
    }
    wire::ExamineBatch batch;
    int fds[wire::kMaxBatch];
    for (size_t i = 0; i < rs.size(); ++i) {
        batch.files.push_back(
            wire::FileRequest{FileName(rs[i]->path), quint32(rs[i]->cpuMs), rs[i]->fileBytes});
        fds[i] = rs[i]->file.get();
    }
    return wire::Send(channel, wire::kExamineBatch, wire::Encode(batch), fds, int(rs.size()));
}

// Sends the requests to the examiner in one message (under the mutex),
// which holds them until they are answered or lost. False when the examiner
// is gone: no request goes there any more, and it leaves the pool unless
// requests sent before are still to be read there (whoever reads them
// finds it lost).
bool SendTo(Pools& p, std::unique_lock<std::mutex>& lock, const std::shared_ptr<Examiner>& e,
            std::span<Request* const> rs) {
    if (!p.clockStarted) {
        p.clockStarted = true;
        std::thread(KeepDeadlines).detach();
    }
    // Sent as it is (a few hundred bytes a file, which the socket always
    // takes); the thread reading the answers judges the worker.
    const bool anyMeasured = std::any_of(rs.begin(), rs.end(), [](const Request* r) { return Measured(*r); });
    const qint64 cpuNs = anyMeasured ? WorkerCpuNs(*e) : -1;
    for (Request* r : rs) {
        r->sentCpuNs = Measured(*r) ? cpuNs : -1;
        r->spentMs = -1;
    }
    if (!SendRequests(e->process->Channel(), rs)) {
        e->dead = true;
        if (e->reading) return false;
        if (e->sent.empty())
            BuryNow(p, lock, e);
        else
            WakeClockBy(p, Clock::now()); // its requests go on from the clock
        return false;
    }
    const bool wasIdle = e->sent.empty();
    for (Request* r : rs) {
        e->sent.push_back(r);
        r->at = e;
        if (p.watch) p.watch(RequestEvent::Sent, r->path);
    }
    if (wasIdle) {
        BeginFront(*e, cpuNs);
        if (!e->reading) WakeClockBy(p, FrontDeadline(*e));
    }
    return true;
}

enum class Placed { Sent, NoRoom, NoExaminer, Deferred };

// Whether a list's thread (OneExaminerScope) waits for the examiners that
// run, or are being started, rather than start one: until the threads of a
// list have been waiting for GrowAfter(), counted from the first of their
// waits that came after none for as long.
bool WaitsBeforeGrowing(const Pools& p, bool own, bool busyExaminer) {
    if (!own || !t_oneExaminer || (!busyExaminer && p.starting == 0)) return false;
    const Clock::time_point now = Clock::now();
    const bool waiting = p.deferred > 0 || now - p.undeferredAt < GrowAfter();
    return !waiting || now - p.deferredSince < GrowAfter();
}

// Sends the requests to the least busy examiner with room, starting one
// while the pool is not full (the mutex let go meanwhile): as many of them
// as it has room for, in one message (*placed says how many, the first
// ones). `own`: requests of the calling thread's, which go to the examiner
// it sent to last when it keeps to one (OneExaminerScope). NoRoom: every
// examiner has its fill; NoExaminer: none runs and none could be started
// (the first request's fault says so); Deferred: a list's thread is to
// wait for a busy examiner, or one being started (WaitsBeforeGrowing).
Placed Place(Pools& p, std::unique_lock<std::mutex>& lock, std::span<Request* const> rs, bool own,
             size_t* placed = nullptr) {
    bool startFailed = false;
    for (;;) {
        std::shared_ptr<Examiner> best;
        for (const auto& e : p.examiners)
            if (!e->dead && e->sent.size() < kDepth && (!best || e->sent.size() < best->sent.size()))
                best = e;
        const bool canStart = !startFailed && int(p.examiners.size()) + p.starting < ExaminerCount();
        // A thread that keeps to one examiner sends to the one it sent to
        // last while that has room, once the pool is full or the examiner
        // has nothing to do.
        if (const std::shared_ptr<Examiner> home = own && t_oneExaminer ? t_home.lock() : nullptr;
            home && best && !home->dead && home->sent.size() < kDepth && (!canStart || home->sent.empty()))
            best = home;
        if (best && best->sent.empty() && !best->reading && !best->process->Idle(true)) {
            // Ended while idle, or said something unasked: nothing it says
            // from now on could be told from an answer.
            BuryNow(p, lock, best);
            continue;
        }
        if (best && (best->sent.empty() || !canStart)) {
            // While the pool grows, one file to a worker, so that the next
            // goes to a worker of its own.
            const size_t n = canStart ? 1 : std::min(rs.size(), kDepth - best->sent.size());
            if (!SendTo(p, lock, best, rs.first(n))) continue; // gone: the requests go elsewhere
            if (own && t_oneExaminer) t_home = best;
            if (placed) *placed = n;
            return Placed::Sent;
        }
        if (canStart && WaitsBeforeGrowing(p, own, best != nullptr)) return Placed::Deferred;
        if (canStart) {
            ++p.starting;
            lock.unlock();
            QString why;
            std::unique_ptr<WorkerProcess> w = WorkerProcess::Start(WorkerProcess::Role::Headers, &why);
            lock.lock();
            --p.starting;
            if (!w) {
                p.startError = why;
                p.changed.notify_all();
                startFailed = true;
                if (auto told = std::exchange(p.whenNoExaminer, {})) {
                    lock.unlock();
                    told(why);
                    lock.lock();
                }
                if (!p.examiners.empty()) continue;
                rs.front()->fault = WorkerProcess::Fault::Start;
                return Placed::NoExaminer;
            }
            AddExaminer(p, std::move(w));
            continue;
        }
        return Placed::NoRoom;
    }
}

// Sends the requests waiting for room on, in order, as far as the pool has
// room (under the mutex); one for which no worker runs or can be started is
// done with, with that fault.
void SendWaiting(Pools& p, std::unique_lock<std::mutex>& lock) {
    while (!p.waiting.empty()) {
        Request* r = p.waiting.front();
        p.waiting.pop_front();
        Request* const one[] = {r};
        const Placed placed = Place(p, lock, one, false);
        if (placed == Placed::NoRoom) {
            p.waiting.push_front(r);
            return;
        }
        if (placed == Placed::NoExaminer) r->answered = true;
        r->changed.notify_one();
    }
}

// --- reading

// The examiner's worker is lost: it died, was stopped, passed a limit or
// its deadline, or fell out of step (under the mutex, by the thread reading
// it). The request it was on is its fault: lost so the first time (see
// LostWithTheWorker), the file is asked once more of another worker, else
// that is its answer. Those behind it were never read, and go to other
// workers as they are. Both are sent at once, rather than when their askers
// come to them. A batch's files are answered one by one, so the file a
// worker was lost on is known there too, and those answered before it are
// done with.
void Lose(Pools& p, std::unique_lock<std::mutex>& lock, const std::shared_ptr<Examiner>& e,
          WorkerProcess::Fault fault) {
    if (e->process->Alive()) e->process->Stop(fault);
    std::deque<Request*> sent;
    sent.swap(e->sent);
    for (size_t i = 0; i < sent.size(); ++i) {
        Request& r = *sent[i];
        r.at = nullptr;
        if (p.watch) p.watch(RequestEvent::Done, r.path);
        if (i == 0 && (r.lost || !LostWithTheWorker(fault))) {
            r.fault = fault;
            r.answered = true;
            r.changed.notify_one();
            continue;
        }
        if (i == 0) {
            r.lost = true;
            r.fault = fault;
        } else if (++r.unread >= kMaxUnread) {
            // A request the worker never came to cost nothing, and is sent
            // again however often the file ahead of it ends its worker (a
            // list of hostile files ends many): what bounds it is the files
            // ahead, each of which ends a worker twice at most. The cap only
            // stops a pool gone wrong.
            r.fault = WorkerProcess::Fault::Crash;
            r.answered = true;
            r.changed.notify_one();
            continue;
        } else {
            r.spentMs = 0; // the worker never came to it
        }
        // What this ask cost its run is settled (nothing, unless it was
        // lost), and the next one takes its limit as any ask does.
        Settle(r);
        r.fault = WorkerProcess::Fault::None;
        TakeLimitOf(r, false);
        p.waiting.push_back(&r);
    }
    BuryNow(p, lock, e);
    SendWaiting(p, lock);
}

// Reads the examiner's next answer (the calling thread reads it: e->reading)
// within what is left of the deadline of the request it is on, and hands it
// to its asker; a worker lost, silent past the deadline or out of step is
// done with (Lose).
void ReadOne(Pools& p, std::unique_lock<std::mutex>& lock, const std::shared_ptr<Examiner>& e) {
    WorkerProcess* w = e->process.get();
    const qint64 leftMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(FrontDeadline(*e) - Clock::now()).count();
    lock.unlock();
    wire::Message msg;
    bool silent = false;
    bool got = w->Receive(msg, int(std::clamp<qint64>(leftMs, 0, wire::kExamineDeadlineMs)), &silent);
    // The worker's CPU clock as it answered, read before the mutex is
    // taken (a system call the other threads need not wait for).
    const qint64 answeredCpuNs = got ? w->CpuNs() : -1;
    lock.lock();
    if (silent) {
        // Nothing read: whoever reads next waits out the deadline run anew.
        if (!e->dead && ComputingPastDeadline(*e)) return;
        w->StopSilent();
    }
    if (got) {
        // The wrong answer, or numbers beyond belief: the worker's fault. A
        // file its headers did not settle goes on to a worker with FFmpeg.
        Request* asked = e->sent.front();
        if (msg.type == wire::kNeedsFFmpeg) {
            asked->needsFFmpeg = true;
        } else if (msg.type != asked->answerType || (asked->check && !asked->check(*asked, msg.body))) {
            w->Stop(WorkerProcess::Fault::Crash);
            got = false;
        }
    }
    if (!got) {
        Lose(p, lock, e, w->fault() == WorkerProcess::Fault::None ? WorkerProcess::Fault::Crash : w->fault());
        return;
    }
    Request* front = e->sent.front();
    e->sent.pop_front();
    Request* next = e->sent.empty() ? nullptr : e->sent.front();
    const qint64 cpuNs = answeredCpuNs;
    if (front->sentCpuNs >= 0 || (next && next->sentCpuNs >= 0)) {
        if (cpuNs >= 0 && front->sentCpuNs >= 0) front->spentMs = (cpuNs - front->sentCpuNs) / 1000000;
        // Sent ahead (in the same batch, say), the next one is measured from
        // here, not with the files before it.
        if (cpuNs >= 0 && next && next->sentCpuNs >= 0) next->sentCpuNs = std::max(next->sentCpuNs, cpuNs);
    }
    if (next) BeginFront(*e, cpuNs); // the worker is on the next one
    front->answer = std::move(msg);
    front->at = nullptr;
    front->answered = true;
    if (p.watch) p.watch(RequestEvent::Done, front->path);
    front->changed.notify_one();
    SendWaiting(p, lock);
    // Room for one more request (and, once none waits, for a stop).
    if (e->sent.empty())
        p.changed.notify_all();
    else
        p.changed.notify_one();
}

// The calling thread stops reading the examiner: whoever waits at it takes
// the reading over, and until one does the clock keeps the deadline of the
// request it is on.
void LetGo(Pools& p, const std::shared_ptr<Examiner>& e) {
    e->reading = false;
    if (e->sent.empty()) return;
    for (Request* next : e->sent)
        next->changed.notify_one();
    WakeClockBy(p, e->dead ? Clock::now() : FrontDeadline(*e));
}

// The pool's clock, on a thread of its own: an examiner nobody waits at is
// read once the request it is on is past its deadline (its answer, if it
// has come, else the worker is stopped and its requests go on), so that a
// thread waiting for the answer of one of its files holds up none of those
// it sent to other workers.
void KeepDeadlines() {
    Pools& p = pools();
    std::unique_lock lock(p.mutex);
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        std::shared_ptr<Examiner> due;
        for (const auto& e : p.examiners) {
            if (e->reading || e->sent.empty()) continue;
            const Clock::time_point at = e->dead ? now : FrontDeadline(*e);
            if (at <= now) {
                due = e;
                break;
            }
            next = std::min(next, at);
        }
        if (due) {
            due->reading = true;
            ReadOne(p, lock, due);
            LetGo(p, due);
            continue;
        }
        p.clockWake = next;
        if (next == Clock::time_point::max())
            p.clockChanged.wait(lock);
        else
            p.clockChanged.wait_until(lock, next);
        p.clockWake = Clock::time_point::min();
    }
}

// Sends a request of the calling thread's (Place), after any sent on from
// a lost worker; false when no worker runs and none can be started
// (r.fault set). A list's thread told to wait before the pool grows is
// counted among those waiting until its request is placed.
bool Submit(Request& r) {
    Pools& p = pools();
    std::unique_lock lock(p.mutex);
    Request* const one[] = {&r};
    // Counted among the list's threads waiting before the pool grows while
    // it is one of them; no longer, however it leaves (under the mutex).
    struct Deferral {
        Pools& p;
        bool counted = false;
        void Set(bool now) {
            if (now == counted) return;
            counted = now;
            const Clock::time_point at = Clock::now();
            if (!now) {
                if (--p.deferred == 0) p.undeferredAt = at;
            } else if (p.deferred++ == 0 && at - p.undeferredAt >= GrowAfter()) {
                p.deferredSince = at;
            }
        }
        ~Deferral() { Set(false); }
    } deferral{p};
    for (;;) {
        SendWaiting(p, lock);
        Placed placed = Placed::NoRoom;
        if (p.waiting.empty()) {
            placed = Place(p, lock, one, true);
            if (placed == Placed::Sent) return true;
            if (placed == Placed::NoExaminer) return false;
        }
        deferral.Set(placed == Placed::Deferred);
        if (deferral.counted)
            p.changed.wait_until(lock, p.deferredSince + GrowAfter());
        else
            p.changed.wait(lock);
    }
}

// Sends examinations of the calling thread's ahead, in one message as far
// as an examiner has room, without waiting for room: how many were sent
// (the first ones).
size_t SubmitAhead(std::span<Request* const> rs) {
    Pools& p = pools();
    std::unique_lock lock(p.mutex);
    SendWaiting(p, lock);
    size_t placed = 0;
    if (p.waiting.empty() && Place(p, lock, rs, true, &placed) == Placed::Sent) return placed;
    return 0;
}

// Waits until the request is answered or done with, reading the answers of
// the examiner it is at meanwhile if no other thread does. Each asker is
// woken for its own answer only.
void Await(Request& r) {
    Pools& p = pools();
    std::unique_lock lock(p.mutex);
    while (!r.answered) {
        const std::shared_ptr<Examiner> e = r.at;
        if (!e || e->reading) {
            r.changed.wait(lock);
            continue;
        }
        e->reading = true;
        while (!r.answered && r.at == e)
            ReadOne(p, lock, e);
        LetGo(p, e);
    }
}

// The answer of an answered request (Await read and checked it); false,
// with the fault, when there is none.
const QByteArray* TakeAnswer(const Request& r, WorkerProcess::Fault* fault) {
    *fault = r.fault;
    return r.fault == WorkerProcess::Fault::None ? &r.answer.body : nullptr;
}

// A request of the given type, with the answer it expects.
void Prepare(Request& r, quint32 type, const QString& path) {
    r.type = type;
    r.path = path;
    r.answerType = type == wire::kExamine ? wire::kExamined : wire::kTagsRead;
    r.check = type == wire::kExamine ? &CheckExamined : &CheckTagsRead;
}

// A request of a run that passed its short limit: asked again at the whole
// one while the run's budget lasts.
bool PassedShortLimit(const Request& r) {
    return r.budget && r.cpuMs < wire::kExamineCpuMs && r.fault == WorkerProcess::Fault::Time;
}

// The examinations a thread sent ahead (ExamineAhead), until it asks for
// them; any it never asks for are waited for when the thread ends, so that
// no answer is left for a request that is gone.
struct Ahead {
    std::vector<std::unique_ptr<Request>> sent;
    // Files handed ahead and not sent, in order: the pool had no room for
    // them, or their check refused them.
    std::vector<SourceFile> waiting;
    ~Ahead() {
        for (const std::unique_ptr<Request>& r : sent) {
            Await(*r);
            Settle(*r);
        }
    }
};
thread_local Ahead t_ahead;

// Answers the calling thread's requests sent ahead and gives their places
// in the budget back, before it waits for one: a thread that waits holds no
// place, so the places come free as the answers are read.
void SettleSentAhead() {
    for (const std::unique_ptr<Request>& r : t_ahead.sent) {
        Await(*r);
        Settle(*r);
    }
}

// Waits for a whole place in the budget (false once it is spent), the
// thread's requests sent ahead settled first.
bool TakeWholePlace(ExaminationBudget& budget) {
    SettleSentAhead();
    // A place comes free within an examination's deadline; past a few, the
    // file is counted with those over the budget rather than wait on.
    return budget.TakeWhole(3 * WorkerProcess::Deadline(wire::kExamineDeadlineMs));
}

// How an ask stands before it is made.
struct AskState {
    bool wholeAsked = false; // asked again at the whole limit already
    bool wholeHeld = false;  // a whole place is taken for the next ask
};

// Asks an examiner (the pool sends a request lost with its worker on by
// itself); one that passed the short limit of its run is asked once more at
// the whole limit.
const QByteArray* AskExaminer(Request& r, quint32 type, const QString& path, WorkerProcess::Fault* fault,
                              AskState state = {}) {
    for (;;) {
        r.answered = false;
        r.fault = WorkerProcess::Fault::None;
        Prepare(r, type, path);
        TakeLimit(r, state.wholeHeld);
        state.wholeHeld = false;
        if (!Submit(r)) {
            Settle(r);
            *fault = r.fault;
            return nullptr;
        }
        Await(r);
        Settle(r);
        if (PassedShortLimit(r) && !state.wholeAsked) {
            state.wholeAsked = true;
            if (TakeWholePlace(*r.budget)) {
                state.wholeHeld = true;
                continue;
            }
        }
        return TakeAnswer(r, fault);
    }
}

// The same ask of a worker with FFmpeg, for a file an examiner (which reads
// headers only) answered kNeedsFFmpeg: a decoder's worker, taken and given
// back, so that FFmpeg's loaded parent starts only once something needs it.
// As many such asks run at once as the pool has examiners. Held to what an
// examiner's ask is: its run's limit and budget, asked once more of another
// worker when lost with its worker, once more at the whole limit after the
// short one. False, with the fault, when no answer came.
bool AskFFmpeg(Request& r, WorkerProcess::Fault* fault) {
    Pools& p = pools();
    const auto takePlace = [&p] {
        if (p.ffmpegAsks >= ExaminerCount()) return false;
        ++p.ffmpegAsks;
        return true;
    };
    std::unique_lock lock(p.mutex);
    if (!takePlace()) {
        lock.unlock();
        SettleSentAhead();
        lock.lock();
        p.ffmpegPlace.wait(lock, takePlace);
    }
    lock.unlock();
    struct Leave {
        Pools& p;
        ~Leave() {
            {
                const std::lock_guard lock(p.mutex);
                --p.ffmpegAsks;
            }
            p.ffmpegPlace.notify_one();
        }
    } leave{p};
    AskState state;
    bool lostOnce = false;
    for (;;) {
        r.needsFFmpeg = false;
        r.fault = WorkerProcess::Fault::None;
        TakeLimit(r, state.wholeHeld);
        state.wholeHeld = false;
        QString why;
        std::unique_ptr<WorkerProcess> w = TakeDecoder(&why);
        if (!w) {
            {
                const std::lock_guard lock(p.mutex);
                p.startError = why;
            }
            r.fault = WorkerProcess::Fault::Start;
            Settle(r);
            *fault = r.fault;
            return false;
        }
        const qint64 before = Measured(r) ? w->CpuNs() : -1;
        r.spentMs = -1;
        wire::Message msg;
        bool ok =
            w->Ask(r.type, wire::Encode(wire::FileRequest{FileName(r.path), quint32(r.cpuMs), r.fileBytes}),
                   r.answerType, msg, WorkerProcess::Deadline(wire::kExamineDeadlineMs), r.file.get());
        if (ok && before >= 0) {
            const qint64 after = w->CpuNs();
            if (after >= 0) r.spentMs = (after - before) / 1000000;
        }
        if (ok && !r.check(r, msg.body)) {
            w->Stop(WorkerProcess::Fault::Crash); // numbers beyond belief
            ok = false;
        }
        if (!ok)
            r.fault = w->fault() == WorkerProcess::Fault::None ? WorkerProcess::Fault::Crash : w->fault();
        GiveBackDecoder(std::move(w));
        Settle(r);
        if (ok) return true;
        if (PassedShortLimit(r) && !state.wholeAsked) {
            state.wholeAsked = true;
            if (TakeWholePlace(*r.budget)) {
                state.wholeHeld = true;
                continue;
            }
        } else if (LostWithTheWorker(r.fault) && !lostOnce) {
            lostOnce = true;
            continue;
        }
        *fault = r.fault;
        return false;
    }
}

// What a fault means for a file examined: past the short limit of a run
// whose budget is spent, that rather than the worker's time limit.
Examination ExamineResultOf(WorkerProcess::Fault fault, int cpuMs) {
    if (fault == WorkerProcess::Fault::Time && cpuMs < wire::kExamineCpuMs) return Examination::OverBudget;
    return WorkerProcess::ExamineResult(fault);
}

} // namespace

int ExaminerCount() {
    // Each worker may use its memory budget on a hostile file: the pool, and
    // as many examinations with FFmpeg beside it (AskFFmpeg), are what bound
    // the sum, whatever the machine has.
    static const int count = int(std::clamp(std::thread::hardware_concurrency(), 2u, 3u));
    return count;
}

MediaFacts Examine(const QString& path) {
    RefuseGuiThread("media::Examine");
    const CallWatched watched(path);
    MediaFacts facts;
    WorkerProcess::Fault fault = WorkerProcess::Fault::None;
    Request asked;
    bool answer = false;             // an answer came, and passed its check
    int cpuMs = wire::kExamineCpuMs; // the limit of the last ask
    const auto ahead = std::find_if(t_ahead.sent.begin(), t_ahead.sent.end(),
                                    [&](const std::unique_ptr<Request>& r) { return r->path == path; });
    if (ahead != t_ahead.sent.end()) {
        const std::unique_ptr<Request> first = std::move(*ahead);
        t_ahead.sent.erase(ahead);
        Await(*first);
        Settle(*first);
        asked.file = std::move(first->file);
        asked.fileBytes = first->fileBytes;
        asked.lost = first->lost;
        AskState again;
        if (PassedShortLimit(*first)) {
            again.wholeAsked = true;
            again.wholeHeld = TakeWholePlace(*first->budget);
        }
        if (again.wholeHeld) {
            answer = AskExaminer(asked, wire::kExamine, path, &fault, again) != nullptr;
            cpuMs = asked.cpuMs;
        } else {
            answer = TakeAnswer(*first, &fault) != nullptr;
            cpuMs = first->cpuMs;
            if (answer) asked.facts = std::move(first->facts);
            if (answer && first->needsFFmpeg) {
                Prepare(asked, wire::kExamine, path);
                asked.needsFFmpeg = true;
            }
        }
    } else {
        // What needs no worker is answered here, by the check of the file
        // its caller handed ahead or, if none did, by one made now.
        const auto waiting = std::find_if(t_ahead.waiting.begin(), t_ahead.waiting.end(),
                                          [&](const SourceFile& f) { return f.path == path; });
        SourceFile file;
        if (waiting != t_ahead.waiting.end()) {
            file = std::move(*waiting);
            t_ahead.waiting.erase(waiting);
        } else {
            file = OpenSourceFile(path);
        }
        if (file.state != SourceState::Ok) {
            facts.result = file.state == SourceState::Empty ? Examination::NotMedia : Examination::NoFile;
            return facts;
        }
        asked.file = std::move(file.fd);
        asked.fileBytes = file.size;
        answer = AskExaminer(asked, wire::kExamine, path, &fault) != nullptr;
        cpuMs = asked.cpuMs;
    }
    if (answer && asked.needsFFmpeg) {
        answer = AskFFmpeg(asked, &fault);
        cpuMs = asked.cpuMs;
    }
    // The answer was decoded as it was read (its check).
    if (answer)
        facts = std::move(asked.facts);
    else
        facts.result = ExamineResultOf(fault, cpuMs);
    return facts;
}

void ExamineAhead(std::vector<SourceFile> files) {
    std::vector<SourceFile>& waiting = t_ahead.waiting;
    for (SourceFile& file : files)
        waiting.push_back(std::move(file));
    // Those handed earlier first, in order, as far as the pool has room, a
    // few to a message.
    for (;;) {
        std::vector<size_t> at; // in `waiting`
        std::vector<std::unique_ptr<Request>> batch;
        std::vector<Request*> rs;
        for (size_t i = 0; i < waiting.size() && batch.size() < size_t(wire::kMaxBatch); ++i) {
            SourceFile& file = waiting[i];
            if (file.state != SourceState::Ok) continue; // Examine answers it without a worker
            auto r = std::make_unique<Request>();
            Prepare(*r, wire::kExamine, file.path);
            r->file = std::move(file.fd);
            r->fileBytes = file.size;
            TakeLimit(*r, false);
            at.push_back(i);
            rs.push_back(r.get());
            batch.push_back(std::move(r));
        }
        if (batch.empty()) return;
        const size_t sent = SubmitAhead(rs);
        for (size_t i = sent; i < batch.size(); ++i) {
            batch[i]->spentMs = 0; // never sent: it cost nothing
            Settle(*batch[i]);
            waiting[at[i]].fd = std::move(batch[i]->file);
        }
        for (size_t i = sent; i-- > 0;)
            waiting.erase(waiting.begin() + qsizetype(at[i]));
        for (size_t i = 0; i < sent; ++i)
            t_ahead.sent.push_back(std::move(batch[i]));
        if (sent == 0) return; // no room now: the rest are sent later, or by their Examine
    }
}

bool ReadTags(const QString& path, TagTexts& out) {
    RefuseGuiThread("media::ReadTags");
    const CallWatched watched(path);
    out = TagTexts();
    SourceFile file = OpenSourceFile(path);
    if (file.state != SourceState::Ok) return false;
    WorkerProcess::Fault fault = WorkerProcess::Fault::None;
    Request asked;
    asked.file = std::move(file.fd);
    asked.fileBytes = file.size;
    bool ok = AskExaminer(asked, wire::kReadTags, path, &fault) != nullptr;
    if (ok && asked.needsFFmpeg) ok = AskFFmpeg(asked, &fault);
    if (ok && asked.tags.read) out = std::move(asked.tags.tags);
    return ok && asked.tags.read;
}

int ExaminationBudget::Take() {
    const std::lock_guard lock(m_mutex);
    if (m_spentMs >= kCostlyCpuMs || m_whole >= ExaminerCount()) return kShortCpuMs;
    ++m_whole;
    return wire::kExamineCpuMs;
}

bool ExaminationBudget::TakeWhole(int waitMs) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                       [&] { return m_spentMs >= kCostlyCpuMs || m_whole < ExaminerCount(); });
    if (m_spentMs >= kCostlyCpuMs || m_whole >= ExaminerCount()) return false;
    ++m_whole;
    return true;
}

void ExaminationBudget::Settle(int cpuMs, int chargedMs) {
    if (cpuMs < wire::kExamineCpuMs) return; // a short limit holds no place and costs the budget nothing
    {
        const std::lock_guard lock(m_mutex);
        --m_whole;
        m_spentMs += chargedMs;
    }
    m_changed.notify_all();
}

BudgetScope::BudgetScope(std::shared_ptr<ExaminationBudget> budget)
    : m_previous(std::exchange(t_budget, std::move(budget))) {}

BudgetScope::~BudgetScope() {
    t_budget = std::move(m_previous);
}

OneExaminerScope::OneExaminerScope() : m_previous(std::exchange(t_oneExaminer, true)) {}

OneExaminerScope::~OneExaminerScope() {
    t_oneExaminer = m_previous;
    if (!t_oneExaminer) t_home.reset();
}

std::unique_ptr<WorkerProcess> TakeDecoder(QString* why) {
    Pools& p = pools();
    {
        const std::lock_guard lock(p.mutex);
        while (!p.idleDecoders.empty()) {
            std::unique_ptr<WorkerProcess> w = std::move(p.idleDecoders.back());
            p.idleDecoders.pop_back();
            if (!w->Idle()) continue;
            p.busyDecoders.push_back(w->Pid());
            return w;
        }
    }
    // None idle: one is made now, a copy of the parent with FFmpeg (a few
    // milliseconds once that has started) rather than one kept started
    // ahead, which a start that plays nothing would pay for.
    std::unique_ptr<WorkerProcess> w = WorkerProcess::Start(WorkerProcess::Role::Media, why);
    std::unique_lock lock(p.mutex);
    if (w) {
        p.busyDecoders.push_back(w->Pid());
        p.ffmpegStarted = true;
    } else {
        p.ffmpegError = why ? *why : QStringLiteral("The worker could not be started.");
    }
    // The first worker with FFmpeg settles whether it can be loaded: told
    // once (PrepareInBackground), when it cannot.
    std::function<void(const QString&)> told = std::exchange(p.whenNoExaminer, {});
    const QString error = p.ffmpegError;
    lock.unlock();
    if (told && !w) told(error);
    return w;
}

void GiveBackDecoder(std::unique_ptr<WorkerProcess> w) {
    if (!w) return;
    Pools& p = pools();
    std::unique_ptr<WorkerProcess> gone;
    {
        const std::lock_guard lock(p.mutex);
        std::erase(p.busyDecoders, w->Pid());
        if (w->Alive() && p.idleDecoders.size() < kIdleDecoders)
            p.idleDecoders.push_back(std::move(w));
        else
            gone = std::move(w);
    }
    // A worker let go is stopped and waited for on a thread of its own: the
    // system takes tens of milliseconds to tear down a process of its size,
    // and the decoder may have been closed on the GUI thread (the player's).
    if (gone) std::thread([gone = std::move(gone)] {}).detach();
}

void PrepareInBackground(std::function<void(const QString& why)> whenNoExaminer) {
    Pools& p = pools();
    const std::lock_guard lock(p.mutex);
    // Once a worker with FFmpeg has started, there is nothing to tell; once
    // one could not be, that is told at once.
    if (whenNoExaminer && !p.ffmpegStarted) {
        if (p.ffmpegError.isEmpty())
            p.whenNoExaminer = std::move(whenNoExaminer);
        else
            std::thread([told = std::move(whenNoExaminer), why = p.ffmpegError] { told(why); }).detach();
    }
    if (!p.examiners.empty() || p.starting > 0) return;
    // Counted as being started from now, so that whoever waits for the
    // starts under way (StopIdleWorkers) waits for this one too.
    ++p.starting;
    std::thread([] {
        QString why;
        std::unique_ptr<WorkerProcess> w = WorkerProcess::Start(WorkerProcess::Role::Headers, &why);
        Pools& p = pools();
        std::unique_lock lock(p.mutex);
        --p.starting;
        std::function<void(const QString&)> told;
        if (!w) told = std::exchange(p.whenNoExaminer, {});
        if (w && int(p.examiners.size()) < ExaminerCount()) AddExaminer(p, std::move(w));
        p.changed.notify_all();
        lock.unlock();
        w.reset(); // not wanted after all: let go outside the mutex
        if (told) told(why);
    }).detach();
}

std::vector<pid_t> ExaminerPids() {
    Pools& p = pools();
    const std::lock_guard lock(p.mutex);
    std::vector<pid_t> out;
    for (const auto& e : p.examiners)
        out.push_back(e->pid);
    return out;
}

std::vector<pid_t> DecoderPids() {
    Pools& p = pools();
    const std::lock_guard lock(p.mutex);
    return p.busyDecoders;
}

std::vector<pid_t> LiveWorkerPids() {
    Pools& p = pools();
    const std::lock_guard lock(p.mutex);
    std::vector<pid_t> out = p.busyDecoders;
    for (const auto& e : p.examiners)
        out.push_back(e->pid);
    for (const auto& w : p.idleDecoders)
        out.push_back(w->Pid());
    return out;
}

void StopIdleWorkers() {
    Pools& p = pools();
    std::vector<std::unique_ptr<WorkerProcess>> gone;
    {
        std::unique_lock lock(p.mutex);
        // Workers being started are waited for too, so that none comes after.
        p.changed.wait(lock, [&] {
            return p.starting == 0 && p.waiting.empty() &&
                   std::all_of(p.examiners.begin(), p.examiners.end(),
                               [](const auto& e) { return e->sent.empty(); });
        });
        for (const auto& e : std::vector(p.examiners))
            gone.push_back(Bury(p, e));
        for (auto& w : p.idleDecoders)
            gone.push_back(std::move(w));
        p.idleDecoders.clear();
    }
    for (auto& w : gone) {
        w->Stop(WorkerProcess::Fault::Killed);
        w->WaitEnded(10000); // killed: it ends within moments
    }
    gone.clear();
}

void SetGrowDelayForTesting(int milliseconds) {
    g_growAfterMs = milliseconds > 0 ? milliseconds : kGrowAfterMs;
}

void SetRequestWatchForTesting(std::function<void(RequestEvent event, const QString& path)> watch) {
    Pools& p = pools();
    const std::lock_guard lock(p.mutex);
    p.watch = std::move(watch);
    p.watched = bool(p.watch);
}

QString ExaminerStartError() {
    Pools& p = pools();
    const std::lock_guard lock(p.mutex);
    return p.startError;
}

} // namespace workerhost::media
