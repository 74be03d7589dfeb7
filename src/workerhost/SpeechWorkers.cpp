#include "workerhost/SpeechWorkers.h"
#include "threads/OffGuiThread.h"

#include "wire/WorkerProtocol.h"
#include "workerhost/WorkerProcess.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace workerhost::speech {

using threads::OnGuiThread;

namespace {

// Faults kept for syntheses that nobody asked about (stopped by their owner first).
constexpr size_t kKeptFaults = 64;

// How long a piece may be in coming before the synthesis is looked at.
constexpr qint64 kLateMs = 500;

// A process descriptor of the synthesis the worker says it started: only
// of a child of that worker (the number comes from the worker, which could
// name any process), checked again once it is open, so that it is that
// process's whatever number is used again later. -1 when it is not.
int OpenChild(pid_t pid, pid_t worker) {
    if (WorkerProcess::StateOf(pid).parent != worker) return -1;
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return -1;
    if (WorkerProcess::StateOf(pid).parent != worker) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// Why a synthesis ended, from how its process ended.
QString FaultText(int signal, int status) {
    const WorkerProcess::Fault fault = WorkerProcess::FaultOf(signal, status);
    return WorkerProcess::FaultText(fault, WorkerProcess::Task::Speech,
                                    fault == WorkerProcess::Fault::Crash ? signal : 0);
}

// Why a synthesis ended with its worker.
QString LostWorkerText(WorkerProcess::Fault fault) {
    return WorkerProcess::FaultText(fault, WorkerProcess::Task::SpeechWorker);
}

struct Shared {
    std::mutex mutex;
    std::unique_ptr<WorkerProcess> worker;
    quint64 generation = 0; // counts the workers started
    bool lost = false;      // the worker's channel closed or broke
    wire::FrameReader control;
    EngineInfo info;
    bool haveInfo = false;
    quint32 nextId = 1;
    bool starting = false;             // a worker is being started (StartInBackground)
    quint64 startsEnded = 0;           // starts that ended, with a worker or without
    QString startError;                // why the last start ended without one
    std::condition_variable changed;   // a start ended
    std::map<quint32, QString> faults; // synthesis id -> why it ended
    std::vector<pid_t> syntheses;
};

// Never destroyed: a synthesis may end on another thread at exit.
Shared& shared() {
    static Shared* s = new Shared;
    return *s;
}

// Reads what the worker said unasked (how syntheses ended); under the lock.
void Drain(Shared& s) {
    if (!s.worker || s.lost) return;
    for (;;) {
        wire::Message msg;
        switch (s.control.Read(s.worker->Channel(), msg)) {
        case wire::FrameReader::Result::Nothing:
            return;
        case wire::FrameReader::Result::Message: {
            wire::SpeechEnded ended;
            if (msg.type == wire::kSpeechEnded && wire::Decode(msg.body, ended)) {
                s.faults[ended.id] = FaultText(ended.signal, ended.status);
                while (s.faults.size() > kKeptFaults)
                    s.faults.erase(s.faults.begin());
                break;
            }
        }
            s.lost = true; // nothing else comes unasked
            s.worker->Stop(WorkerProcess::Fault::Crash);
            return;
        case wire::FrameReader::Result::Closed:
            s.lost = true;
            s.worker->Lost(false);
            return;
        default:
            s.lost = true;
            s.worker->Stop(WorkerProcess::Fault::Crash);
            return;
        }
    }
}

const QString kNotStarted = LostWorkerText(WorkerProcess::Fault::Start);
const QString kTooLong =
    QStringLiteral("The speech engine spoke far longer than the text can last and was stopped.");
const QString kMiscounted =
    QStringLiteral("The speech worker ended the speech with a count of samples other than it sent.");

// LongestSpeechMs at the engine's rate (under the lock, a worker Ready: the
// first worker lists the engine's offer before it is taken).
qint64 MostSamples(const Shared& s, qint64 longestMs) {
    return longestMs * s.info.sampleRate / 1000;
}

// Whether the worker runs and may be handed a synthesis now; one found
// lost or stopped is marked lost (under the lock).
bool Ready(Shared& s) {
    if (!s.worker || s.lost) return false;
    Drain(s);
    if (!s.lost && s.worker->Responsive()) return true;
    s.lost = true;
    return false;
}

// Starts a worker on a thread of its own, unless one is on its way (under
// the lock): a worker takes a moment to start, and up to its whole start
// time when the machine is busy, which no caller on the GUI thread may wait
// for. It replaces the worker once it is ready, and lists the engine's
// voices first if they are not known yet.
void StartInBackground(Shared& s) {
    if (s.starting) return;
    s.starting = true;
    std::thread([] {
        Shared& s = shared();
        QString error;
        std::unique_ptr<WorkerProcess> w = WorkerProcess::Start(WorkerProcess::Role::Speech, &error);
        bool needInfo = false;
        {
            const std::lock_guard lock(s.mutex);
            needInfo = !s.haveInfo;
        }
        EngineInfo info;
        if (w && needInfo) {
            wire::Message answer;
            if (!w->Ask(wire::kSpeechVoices, QByteArray(), wire::kSpeechVoiceList, answer,
                        WorkerProcess::Deadline(wire::kAnswerDeadlineMs)) ||
                !wire::Decode(answer.body, info)) {
                error = QStringLiteral("The speech worker did not list its voices.");
                w.reset();
            }
        }
        std::unique_ptr<WorkerProcess> old;
        {
            const std::lock_guard lock(s.mutex);
            s.starting = false;
            ++s.startsEnded;
            if (w) {
                s.startError.clear();
                old = std::move(s.worker);
                s.worker = std::move(w);
                s.lost = false;
                s.control = wire::FrameReader();
                ++s.generation;
                if (needInfo && !s.haveInfo) {
                    s.info = std::move(info);
                    s.haveInfo = true;
                }
            } else {
                s.startError = error;
            }
        }
        s.changed.notify_all();
    }).detach();
}

// A running worker, waited for while one starts (off the GUI thread);
// false, with the reason, when none could be started.
bool AwaitWorker(std::unique_lock<std::mutex>& lock, Shared& s, QString* error) {
    if (Ready(s)) return true;
    StartInBackground(s);
    const quint64 ended = s.startsEnded;
    s.changed.wait(lock, [&] { return s.startsEnded != ended || (!s.starting && Ready(s)); });
    if (Ready(s)) return true;
    if (error) *error = s.startError.isEmpty() ? kNotStarted : s.startError;
    return false;
}

// Hands a synthesis to the worker (under the lock, the worker Ready): its
// request, and the end of its socket the synthesis speaks on. False when
// the worker took neither: it is then lost.
bool Hand(Shared& s, const QByteArray& request, int synthesisEnd) {
    if (s.worker->Send(wire::kSpeechStart, request, synthesisEnd)) return true;
    s.lost = true;
    if (s.worker->Alive()) s.worker->Stop(WorkerProcess::Fault::Crash);
    return false;
}

} // namespace

qint64 LongestSpeechMs(const QString& text) {
    qint64 points = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate()) ++points;
    return kSpeechLeadMs + points * kSpeechMsPerPoint;
}

bool Info(EngineInfo& out, QString* error) {
    Shared& s = shared();
    std::unique_lock lock(s.mutex);
    if (!s.haveInfo && OnGuiThread()) {
        // The GUI thread waits for no worker: the voices are listed by the
        // start, which it only begins (the window lists them off its thread).
        if (!s.starting && !s.startError.isEmpty()) {
            if (error) *error = s.startError;
            return false;
        }
        StartInBackground(s);
        if (error) *error = QStringLiteral("The speech engine is not ready yet.");
        return false;
    }
    if (!s.haveInfo && !AwaitWorker(lock, s, error)) return false;
    out = s.info;
    return true;
}

std::unique_ptr<Synthesis> Start(const Request& request, QString* error) {
    if (quint64(request.text.toUtf8().size()) + 4096 > wire::kMaxBody) {
        if (error) *error = QStringLiteral("The text is too long to be spoken at once.");
        return nullptr;
    }
    Shared& s = shared();
    std::unique_lock lock(s.mutex);
    const quint32 id = s.nextId++;
    const QByteArray asked = wire::Encode(wire::SpeechStart{
        id, request.voice, quint32(std::max(0, request.wordsPerMinute)), quint32(std::max(0, request.volume)),
        quint32(std::max(1, request.pieceMs)), request.text});
    std::unique_ptr<Synthesis> synthesis(new Synthesis);
    synthesis->m_id = id;
    synthesis->m_longestMs = LongestSpeechMs(request.text);
    // A worker found lost only now is replaced, and the request made once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            if (error)
                *error = QStringLiteral("The speech cannot be started: %1.")
                             .arg(QString::fromLocal8Bit(strerror(errno)));
            return nullptr;
        }
        // The program reads; the synthesis only writes.
        ::shutdown(fds[0], SHUT_WR);
        ::shutdown(fds[1], SHUT_RD);
        if (!Ready(s) && OnGuiThread()) {
            // Handed over once a worker has started: the synthesis waits
            // for it, the GUI thread does not.
            StartInBackground(s);
            synthesis->m_fd = fds[0];
            synthesis->m_pending = asked;
            synthesis->m_pendingEnd = fds[1];
            synthesis->m_pendingStart = s.startsEnded;
            return synthesis;
        }
        if (!AwaitWorker(lock, s, error)) {
            // One that started but cannot be used (stopped at once, say) is tried once more.
            ::close(fds[0]);
            ::close(fds[1]);
            if (!s.startError.isEmpty()) return nullptr;
            continue;
        }
        const bool handed = Hand(s, asked, fds[1]);
        ::close(fds[1]);
        if (!handed) {
            ::close(fds[0]);
            continue;
        }
        synthesis->m_fd = fds[0];
        synthesis->m_worker = s.generation;
        synthesis->m_mostSamples = MostSamples(s, synthesis->m_longestMs);
        return synthesis;
    }
    if (error) *error = kNotStarted;
    return nullptr;
}

bool Synthesis::HandOver() {
    if (m_pendingEnd < 0) return true;
    Shared& s = shared();
    const std::lock_guard lock(s.mutex);
    if (Ready(s)) {
        const bool handed = Hand(s, m_pending, m_pendingEnd);
        ::close(m_pendingEnd);
        m_pendingEnd = -1;
        m_pending.clear();
        m_worker = s.generation;
        m_mostSamples = MostSamples(s, m_longestMs);
        if (!handed) {
            m_ended = true;
            m_why = kNotStarted;
        }
        return true;
    }
    if (s.startsEnded != m_pendingStart && !s.starting) {
        // The start it waited for ended without a worker.
        ::close(m_pendingEnd);
        m_pendingEnd = -1;
        m_ended = true;
        m_why = s.startError.isEmpty() ? kNotStarted : s.startError;
        return true;
    }
    StartInBackground(s); // (a worker lost while it waited)
    return false;
}

Synthesis::~Synthesis() {
    Stop();
}

Synthesis::Got Synthesis::Poll(wire::Message& out) {
    if (!m_ended && !HandOver()) {
        if (!m_waiting) {
            m_waiting = true;
            m_waitingFor.start();
        }
        return Got::Nothing;
    }
    while (!m_ended) {
        switch (m_reader.Read(m_fd, out)) {
        case wire::FrameReader::Result::Nothing:
            if (!m_waiting) {
                m_waiting = true;
                m_waitingFor.start();
            }
            return Got::Nothing;
        case wire::FrameReader::Result::Message:
            m_waiting = false;
            if (out.type == wire::kSpeechBegun) {
                // Said first, and kept here: the owner gets the speech.
                wire::SpeechBegun begun;
                if (m_pid >= 0 || !wire::Decode(out.body, begun)) {
                    m_ended = true; // out of step: nothing more is read
                    continue;
                }
                m_pid = begun.pid;
                Shared& s = shared();
                const std::lock_guard lock(s.mutex);
                s.syntheses.push_back(m_pid);
                if (s.generation == m_worker && s.worker && !s.lost)
                    m_pidfd = OpenChild(m_pid, s.worker->Pid());
                continue;
            }
            if (!Tally(out)) continue; // stopped: ended
            return Got::Message;
        default:
            m_ended = true;
        }
    }
    return Got::Ended;
}

bool Synthesis::Tally(const wire::Message& message) {
    if (message.type == wire::kSpeechData) {
        // A piece the reader refuses counts for none.
        m_samples += wire::Reader(message.body).bytes().size() / 2;
        if (m_samples <= m_mostSamples) return true;
        m_why = kTooLong;
    } else if (message.type == wire::kSpeechEnd) {
        wire::SpeechEnd end;
        if (!wire::Decode(message.body, end) || end.samples == m_samples) return true;
        m_why = kMiscounted;
    } else {
        return true;
    }
    Stop();
    return false;
}

Synthesis::Got Synthesis::Next(wire::Message& out, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const Got got = Poll(out);
        if (got != Got::Nothing) return got;
        const qint64 left = deadline.remainingTime();
        if (left == 0) return Got::Nothing;
        pollfd p{m_fd, POLLIN, 0};
        ::poll(&p, 1, int(std::min<qint64>(left, 1 << 30)));
    }
}

bool Synthesis::Overdue() const {
    if (m_ended || !m_waiting) return false;
    const qint64 waited = m_waitingFor.elapsed();
    if (waited > WorkerProcess::Deadline(wire::kSpeechPieceDeadlineMs)) return true;
    // Stopped by a signal, it would wait out the whole deadline: looked at
    // once a piece is late.
    return waited > kLateMs && m_pid >= 0 && WorkerProcess::IsStopped(WorkerProcess::StateOf(m_pid).state);
}

QString Synthesis::Abandon() {
    // Stopped from outside, it is said so: no fault of the text's.
    WorkerProcess::Fault why = m_pid >= 0 && WorkerProcess::IsStopped(WorkerProcess::StateOf(m_pid).state)
                                   ? WorkerProcess::Fault::Stopped
                                   : WorkerProcess::Fault::Stall;
    if (m_pid < 0) {
        // Never begun: the worker did not start it, and starts no other.
        Shared& s = shared();
        const std::lock_guard lock(s.mutex);
        if (s.generation == m_worker && s.worker && !s.lost) {
            s.lost = true;
            if (!s.worker->Responsive() && s.worker->fault() == WorkerProcess::Fault::Stopped)
                why = WorkerProcess::Fault::Stopped;
            s.worker->Stop(WorkerProcess::Fault::Stall);
        }
    }
    Stop(); // the worker kills it, stopped or not
    return WorkerProcess::FaultText(why, WorkerProcess::Task::Speech);
}

QString Synthesis::Fault(int timeoutMs) {
    Shared& s = shared();
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        int channel = -1;
        {
            const std::lock_guard lock(s.mutex);
            if (!m_why.isEmpty()) return m_why;
            if (s.generation != m_worker || !s.worker) return LostWorkerText(WorkerProcess::Fault::Crash);
            if (!s.lost) Drain(s);
            if (s.lost) return LostWorkerText(s.worker->fault());
            const auto it = s.faults.find(m_id);
            if (it != s.faults.end()) {
                const QString why = it->second;
                s.faults.erase(it);
                return why;
            }
            channel = s.worker->Channel();
        }
        const qint64 left = deadline.remainingTime();
        if (left == 0) return QString();
        pollfd p{channel, POLLIN, 0};
        ::poll(&p, 1, int(std::min<qint64>(left, 50)));
    }
}

void Synthesis::Stop() {
    if (m_fd >= 0) {
        Shared& s = shared();
        const std::lock_guard lock(s.mutex);
        if (m_pid >= 0) std::erase(s.syntheses, m_pid);
        // Its socket closing ends it too, at its next piece; the worker ends it now.
        if (!m_ended && s.generation == m_worker && s.worker && !s.lost)
            s.worker->Send(wire::kSpeechStop, wire::Encode(wire::SpeechStop{m_id}));
        s.faults.erase(m_id);
    }
    // A synthesis that a signal stopped ends only on SIGKILL, which its
    // worker may not send: it is sent from here.
    if (m_pidfd >= 0) {
        if (!m_ended) ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0);
        ::close(m_pidfd);
        m_pidfd = -1;
    }
    if (m_pendingEnd >= 0) {
        ::close(m_pendingEnd);
        m_pendingEnd = -1;
    }
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    m_ended = true;
}

void StopWorker() {
    Shared& s = shared();
    const std::lock_guard lock(s.mutex);
    if (s.worker) s.worker->Stop(WorkerProcess::Fault::Killed);
    s.lost = true;
}

pid_t WorkerPid() {
    Shared& s = shared();
    const std::lock_guard lock(s.mutex);
    return s.worker && !s.lost && s.worker->Alive() ? s.worker->Pid() : -1;
}

std::vector<pid_t> SynthesisPids() {
    Shared& s = shared();
    const std::lock_guard lock(s.mutex);
    return s.syntheses;
}

} // namespace workerhost::speech
