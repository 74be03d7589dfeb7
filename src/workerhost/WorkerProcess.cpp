#include "workerhost/WorkerProcess.h"

#include "threads/OffGuiThread.h"
#include "wire/WorkerMessages.h"
#include "wire/WorkerProtocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace workerhost {

using threads::RefuseGuiThread;
using wire::Examination;

namespace {

// How long a new worker may take to start (the libraries it loads included).
constexpr int kStartTimeoutMs = 30000;
// How long a worker whose socket closed may take to end by itself before it
// is killed: a process that is ending closes its descriptors last but one
// step before it can be reaped.
constexpr int kEndGraceMs = 2000;
// How often the reaper looks for stopped workers.
constexpr int kStoppedCheckMs = 500;

std::atomic<int> s_deadlineCap{0};
std::mutex s_programMutex;
QString s_program;       // tests: the program started instead of the worker
QStringList s_arguments; // tests: and what it is told besides

// What a worker is told of the environment: where the libraries it loads
// live, and how a checking build reports. Nothing else of ours goes along.
const char* const kPassedVariables[] = {
    "CORVANE_FFMPEG_DIR",
    "CORVANE_ESPEAK_DIR",
    "CORVANE_LIBRARY_DIR",
    "ASAN_OPTIONS",
    "UBSAN_OPTIONS",
    "LSAN_OPTIONS",
    "LANG",
    "LC_ALL",
    "ESPEAK_DATA_PATH",
};

} // namespace

// How a worker ended, filled in by the reaper's thread.
struct WorkerProcess::Exit {
    pid_t pid = -1;
    int pidfd = -1; // signals reach this process and no other, even once it is reaped
    bool ended = false;
    bool stopped = false; // found stopped (SIGSTOP, SIGTSTP...), and killed for it
    int status = 0;
    ~Exit() {
        if (pidfd >= 0) ::close(pidfd);
    }
};

namespace {

// The thread that starts every worker and reaps each as soon as it ends. It
// runs as long as the program: a worker's parent-death signal is sent when
// the thread that started it ends, so each worker ends with the program and
// no sooner. It waits on each worker's process descriptor (where the system
// has none, it looks every 50 ms). A worker that is stopped (a signal
// stopped it, busy or idle) runs into no limit of its own and answers
// nothing: the thread looks for such workers every kStoppedCheckMs and
// kills them, so that none waits stopped for the next request.
class Reaper {
public:
    using Exit = WorkerProcess::Exit;

    static Reaper& instance() {
        static Reaper* r = new Reaper; // never destroyed: workers may end at exit
        return *r;
    }

    // Runs `spawn` on the reaper's thread; a process it started is watched
    // from then on. Returns what `spawn` returned (0, or an errno).
    int Spawn(const std::function<int(pid_t*)>& spawn, std::shared_ptr<Exit>* exit) {
        Job job;
        job.spawn = spawn;
        std::unique_lock lock(m_mutex);
        m_jobs.push_back(&job);
        Wake();
        m_changed.wait(lock, [&] { return job.done; });
        *exit = job.exit;
        return job.rc;
    }

    // Waits up to timeoutMs until the process has been reaped.
    bool Wait(const std::shared_ptr<Exit>& exit, int timeoutMs) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                  [&] { return exit->ended; });
    }
    // Whether it has been reaped, and how it ended.
    bool Ended(const std::shared_ptr<Exit>& exit, int* status, bool* stopped = nullptr) {
        const std::lock_guard lock(m_mutex);
        if (exit->ended && status) *status = exit->status;
        if (exit->ended && stopped) *stopped = exit->stopped;
        return exit->ended;
    }
    // Whether it was killed for being stopped.
    bool KilledStopped(const std::shared_ptr<Exit>& exit) {
        const std::lock_guard lock(m_mutex);
        return exit->stopped;
    }
    // Whether the process is stopped now (by a signal or its tracer), or
    // was killed for it: it answers nothing.
    bool Stopped(const std::shared_ptr<Exit>& exit) {
        const std::lock_guard lock(m_mutex);
        if (exit->stopped) return true;
        if (exit->ended) return false;
        // Not reaped: the number is still this process's.
        return WorkerProcess::IsStopped(WorkerProcess::StateOf(exit->pid).state);
    }
    // SIGKILL to the process unless it is already reaped (never to another
    // that took its number).
    void Kill(const std::shared_ptr<Exit>& exit) {
        const std::lock_guard lock(m_mutex);
        if (exit->ended) return;
        if (exit->pidfd >= 0)
            ::syscall(SYS_pidfd_send_signal, exit->pidfd, SIGKILL, nullptr, 0);
        else
            ::kill(exit->pid, SIGKILL);
    }

private:
    struct Job {
        std::function<int(pid_t*)> spawn;
        int rc = 0;
        bool done = false;
        std::shared_ptr<Exit> exit;
    };

    Reaper() {
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::thread([this] { Run(); }).detach();
    }
    void Wake() {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    }

    void Run() {
        // Signals are for the program's other threads.
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::vector<std::shared_ptr<Exit>> watched; // this thread's alone
        for (;;) {
            std::vector<pollfd> fds{{m_wake, POLLIN, 0}};
            bool look = false; // a process without a descriptor
            for (const auto& e : watched) {
                if (e->pidfd >= 0)
                    fds.push_back({e->pidfd, POLLIN, 0});
                else
                    look = true;
            }
            ::poll(fds.data(), nfds_t(fds.size()), look ? 50 : watched.empty() ? -1 : kStoppedCheckMs);
            quint64 count;
            while (::read(m_wake, &count, sizeof count) > 0) {
            }
            std::deque<Job*> jobs;
            {
                const std::lock_guard lock(m_mutex);
                jobs.swap(m_jobs);
            }
            for (Job* job : jobs) {
                pid_t pid = -1;
                const int rc = job->spawn(&pid);
                auto exit = std::make_shared<Exit>();
                if (rc == 0) {
                    exit->pid = pid;
                    exit->pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
                    if (exit->pidfd >= 0) ::fcntl(exit->pidfd, F_SETFD, FD_CLOEXEC);
                    watched.push_back(exit);
                }
                const std::lock_guard lock(m_mutex);
                job->rc = rc;
                job->exit = exit;
                job->done = true;
                m_changed.notify_all();
            }
            bool reaped = false;
            for (auto it = watched.begin(); it != watched.end();) {
                int status = 0;
                pid_t got;
                do
                    got = ::waitpid((*it)->pid, &status, WNOHANG | WUNTRACED);
                while (got < 0 && errno == EINTR);
                if (got == (*it)->pid && WIFSTOPPED(status)) {
                    // Stopped: killed (a stopped process ends on SIGKILL), and
                    // reaped once it has ended.
                    const std::lock_guard lock(m_mutex);
                    (*it)->stopped = true;
                    if ((*it)->pidfd >= 0)
                        ::syscall(SYS_pidfd_send_signal, (*it)->pidfd, SIGKILL, nullptr, 0);
                    else
                        ::kill((*it)->pid, SIGKILL);
                    continue; // looked at again at once: it may have ended already
                }
                if (got == 0) {
                    ++it;
                    continue;
                }
                const std::lock_guard lock(m_mutex);
                (*it)->ended = true;
                (*it)->status = got == (*it)->pid ? status : 0;
                it = watched.erase(it);
                reaped = true;
            }
            if (reaped) {
                const std::lock_guard lock(m_mutex);
                m_changed.notify_all();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job*> m_jobs;
    int m_wake = -1;
};

} // namespace

int WorkerProcess::Deadline(int ms) {
    const int cap = s_deadlineCap.load();
    return cap > 0 ? std::min(ms, cap) : ms;
}

void WorkerProcess::SetDeadlineForTesting(int ms) {
    s_deadlineCap = ms;
}

void WorkerProcess::SetProgramForTesting(const QString& program, const QStringList& arguments) {
    const std::lock_guard lock(s_programMutex);
    s_program = program;
    s_arguments = arguments;
}

namespace {

// The one table of what follows from each fault, by what the worker was
// doing. A fault that may be none of the file's doing (the worker crashed,
// was killed or stopped answering: the system short of memory, a process
// ended from outside) has the file asked once more of another worker; one
// that is the file's own doing (a limit passed) is charged to its run's
// examination budget. Then the result of a file examined, the sentence for
// it (Add Files, Item Properties) and a list's words for the items it does
// not show for it, the sentence for a file decoded, for a text whose
// synthesis ended so (or said what it may not), and for a text whose speech
// worker did. Rule() takes a fault's first row; the last row is the default.
// A worker stopped from outside is examined as one that stalled (the file
// asked again, its time charged, the result OverTime and its sentence), but
// a file decoded or a text spoken says it was stopped: it is no time limit
// the file ran into. The row after Time's is the time limit of a run whose
// costly files spent its budget (media::ExaminationBudget): a file of it is
// stopped at the short limit, which is worded for an examination alone.
constexpr WorkerProcess::ListWords kLimitsWords = {"its file cannot be examined within the limits",
                                                   "their files cannot be examined within the limits",
                                                   "beyond the examination's limits", "over the limits"};
constexpr WorkerProcess::ListWords kFailedWords = {"the process examining its file failed",
                                                   "the process examining their files failed",
                                                   "lost with the process examining them", "examiner failed"};
constexpr WorkerProcess::FaultRule kFaultRules[] = {
    {WorkerProcess::Fault::Memory, false, true, Examination::OverMemory,
     "It cannot be examined within the memory limit.", kLimitsWords,
     "The file cannot be decoded within the memory limit.",
     "The speech engine went past the memory it may use on this text and was stopped.", nullptr,
     "The speech worker ended before the speech was complete."},
    {WorkerProcess::Fault::Time, false, true, Examination::OverTime,
     "It cannot be examined within the time limit.", kLimitsWords,
     "The file cannot be decoded within the time limit.",
     "The speech engine took longer than it may on this text and was stopped.", nullptr,
     "The speech worker ended before the speech was complete."},
    {WorkerProcess::Fault::Time,
     false,
     true,
     Examination::OverBudget,
     "It takes longer to examine than this list has left.",
     {"its file takes longer to examine than this list has left",
      "their files take longer to examine than this list has left",
      "beyond the examining time this list has left", "over the list's time"},
     nullptr,
     nullptr,
     nullptr,
     nullptr},
    {WorkerProcess::Fault::Stall, true, true, Examination::OverTime,
     "It cannot be examined within the time limit.", kLimitsWords,
     "The file cannot be decoded within the time limit.", "The speech engine stopped answering.", nullptr,
     "The speech engine stopped answering."},
    {WorkerProcess::Fault::Stopped, true, true, Examination::OverTime,
     "It cannot be examined within the time limit.", kLimitsWords, "The decoder of the file was stopped.",
     "The speech engine was stopped from outside before the speech was complete.", nullptr,
     "The speech engine was stopped from outside before the speech was complete."},
    {WorkerProcess::Fault::Killed, true, false, Examination::ExaminerFailed,
     "It cannot be examined: the process examining it failed.", kFailedWords,
     "The decoder of the file was stopped.",
     "The speech engine was stopped from outside before the speech was complete.", nullptr,
     "The speech worker ended before the speech was complete."},
    {WorkerProcess::Fault::Start,
     false,
     false,
     Examination::NoExaminer,
     "It cannot be examined: %1",
     {"no process could be started to examine its file", "no process could be started to examine their files",
      "with no process to examine them", "no examiner"},
     "The decoder could not be started.",
     "The speech worker could not be started.",
     nullptr,
     "The speech worker could not be started."},
    {WorkerProcess::Fault::Crash, true, false, Examination::ExaminerFailed,
     "It cannot be examined: the process examining it failed.", kFailedWords,
     "The decoder failed on the file.", "The speech engine ended before the speech was complete.",
     "The speech worker broke off the speech.", "The speech worker ended before the speech was complete."},
};

} // namespace

const WorkerProcess::FaultRule& WorkerProcess::Rule(Fault fault) {
    for (const FaultRule& r : kFaultRules)
        if (r.fault == fault) return r;
    return kFaultRules[std::size(kFaultRules) - 1];
}

WorkerProcess::Fault WorkerProcess::FaultOf(int signal, int exitStatus) {
    switch (signal) {
    case 0:
        // It has no reason to end by itself while it works, but a synthesis
        // that ran out of memory says so.
        return exitStatus == wire::kSpeechExitOverMemory ? Fault::Memory : Fault::Crash;
    case SIGXCPU:
    case SIGPROF:
        return Fault::Time;
    case SIGKILL:
    case SIGTERM:
        return Fault::Killed;
    default:
        return Fault::Crash;
    }
}

QString WorkerProcess::FaultText(Fault fault, Task task, int signal) {
    if (task == Task::Speech && fault == Fault::Crash && signal != 0)
        return QStringLiteral("The speech engine crashed on this text (%1).")
            .arg(QString::fromLocal8Bit(::strsignal(signal)));
    const FaultRule& rule = Rule(fault);
    switch (task) {
    case Task::Examine:
        return QString::fromLatin1(rule.examine);
    case Task::Decode:
        return QString::fromLatin1(rule.decode);
    case Task::Speech:
        return QString::fromLatin1(rule.speech);
    case Task::SpeechMessages:
        return QString::fromLatin1(rule.speechMessages ? rule.speechMessages : rule.speech);
    case Task::SpeechWorker:
    default:
        return QString::fromLatin1(rule.speechWorker);
    }
}

Examination WorkerProcess::ExamineResult(Fault fault) {
    return Rule(fault).examineResult;
}

QString WorkerProcess::ExamineText(Examination result, const QString& startError) {
    for (const FaultRule& r : kFaultRules) {
        if (r.examineResult != result) continue;
        const QString text = QString::fromLatin1(r.examine);
        return text.contains(QLatin1String("%1")) ? text.arg(startError) : text;
    }
    return QString();
}

const WorkerProcess::ListWords* WorkerProcess::ExamineListWords(Examination result) {
    for (const FaultRule& r : kFaultRules)
        if (r.examineResult == result) return &r.list;
    return nullptr;
}

WorkerProcess::ProcessStat WorkerProcess::StateOf(pid_t pid) {
    ProcessStat out;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return out;
    text[n] = '\0';
    // After the name, which is in parentheses and may hold anything: the
    // state, then the parent.
    const char* close = std::strrchr(text, ')');
    if (!close || close[1] != ' ' || !close[2]) return out;
    out.state = close[2];
    out.parent = pid_t(std::atoi(close + 3));
    return out;
}

QString WorkerProcess::ProgramPath() {
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self).absolutePath() + QStringLiteral("/corvane-worker");
}

namespace {

const char* RoleName(WorkerProcess::Role role) {
    switch (role) {
    case WorkerProcess::Role::Media:
        return "media";
    case WorkerProcess::Role::Headers:
        return "headers";
    case WorkerProcess::Role::Speech:
        break;
    }
    return "speech";
}

// A request to a process that reads nothing (stopped, say) fails once the
// socket `fd` is full and stays so past the deadline, rather than block its
// caller.
void LimitSendWait(int fd) {
    const int sendMs = WorkerProcess::Deadline(wire::kAnswerDeadlineMs);
    const timeval sendTimeout{sendMs / 1000, (sendMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
}

// A process started as a program of its own, as the reaper's thread watches it.
struct Spawned {
    pid_t pid = -1;
    int fd = -1; // this process's end of its socket
    std::shared_ptr<WorkerProcess::Exit> exit;
};

// Starts `program` with `args` after its name, its end of a new socket as
// descriptor 3 and /dev/null as the standard three, on the reaper's thread.
// 0 or an errno.
int Spawn(const QByteArray& program, const std::vector<QByteArray>& args, Spawned* out) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return errno;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The error output too, but in a checking build, whose reports go there.
    if (!::getenv("ASAN_OPTIONS") && !::getenv("UBSAN_OPTIONS"))
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The worker starts with every signal at its default and none blocked,
    // whatever the thread that starts it has set.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<QByteArray> env;
    for (const char* name : kPassedVariables)
        if (const char* value = ::getenv(name)) env.push_back(QByteArray(name) + '=' + value);
    // In a checking build a worker's crash still reaches the program as the
    // signal it is, which names the fault, rather than as the checker's exit;
    // and a worker, whose memory ends with it, reads no files to look for
    // leaks (its sandbox lets it read none).
    for (QByteArray& e : env)
        if (e.startsWith("ASAN_OPTIONS="))
            e += ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:detect_leaks=0";
    std::vector<char*> envp;
    for (QByteArray& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<QByteArray> allArgs = {program};
    allArgs.insert(allArgs.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (QByteArray& a : allArgs)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = Reaper::instance().Spawn(
        [&](pid_t* started) {
            const int r =
                ::posix_spawn(started, program.constData(), &actions, &attr, argv.data(), envp.data());
            pid = *started;
            return r;
        },
        &out->exit);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return rc;
    }
    LimitSendWait(fds[0]);
    out->pid = pid;
    out->fd = fds[0];
    return 0;
}

// Its role, its channel, and this process: a worker (or a parent) ends at
// once if its parent is another (this one gone before it could watch for that).
std::vector<QByteArray> WorkerArguments(WorkerProcess::Role role) {
    return {RoleName(role), QByteArray("3"), QByteArray::number(::getpid())};
}

std::atomic<bool> s_forking{true};

// A role's loaded parent ("corvane-worker parent <role> ..."): started on
// the role's first need, it loads the role's libraries once, enters a
// sandbox of its own and makes each worker as a copy of itself (a child of
// this process, which reaps it as it does any worker) in a millisecond or
// two, rather than the tens a worker takes to start. It reads nothing but
// the requests below, and holds nothing of any file: a copy is always made
// from it, never from a worker that has read one. One that ends (killed,
// crashed) is replaced on the next need; where none can be had, workers are
// started as programs of their own.
struct Parent {
    std::mutex mutex; // one request at a time, its start included
    pid_t pid = -1;
    int fd = -1; // its channel; -1 while there is no parent
    std::shared_ptr<WorkerProcess::Exit> exit;
    bool served = false; // it made a copy
    int failures = 0;    // parents in a row that made none
};

// After this many parents in a row that made no copy, the role's workers
// are started as programs of their own for the rest of the run.
constexpr int kParentTries = 2;

Parent& ParentOf(WorkerProcess::Role role) {
    static Parent* const parents = new Parent[3]; // never destroyed: workers may be made at exit
    return parents[int(role)];
}

// Lets the parent go (under its mutex): killed, and reaped by the reaper's
// thread. One that made no copy counts as failed.
void DropParent(Parent& p) {
    if (p.exit) Reaper::instance().Kill(p.exit);
    if (p.fd >= 0) ::close(p.fd);
    if (!p.served) ++p.failures;
    p.pid = -1;
    p.fd = -1;
    p.exit.reset();
    p.served = false;
}

enum class Said { Ready, Cannot, Failed };

// Waits for a worker's or a parent's kReady on `fd`: why it cannot work, or
// why it is not of this build, in *why.
Said AwaitReady(int fd, WorkerProcess::Role role, const QString& programPath, QString* why) {
    if (role != WorkerProcess::Role::Speech) RefuseGuiThread("WorkerProcess::Start");
    wire::Message ready;
    if (wire::Receive(fd, ready, kStartTimeoutMs) != wire::Received::Message || ready.type != wire::kReady) {
        *why = QStringLiteral("The worker program %1 could not be started.").arg(programPath);
        return Said::Failed;
    }
    wire::Ready said;
    if (!wire::Decode(ready.body, said) || said.version != wire::kProtocolVersion ||
        said.build != wire::BuildId()) {
        *why = QStringLiteral("The worker program %1 belongs to another build of Corvane.").arg(programPath);
        return Said::Cannot;
    }
    if (!said.cannot.isEmpty()) {
        *why = said.cannot;
        return Said::Cannot;
    }
    return Said::Ready;
}

// Starts the role's parent (under its mutex) and waits until it is ready.
Said StartParent(WorkerProcess::Role role, Parent& p, const QString& programPath, QString* why) {
    std::vector<QByteArray> args = WorkerArguments(role);
    args.insert(args.begin(), QByteArray("parent"));
    Spawned spawned;
    if (const int rc = Spawn(QFile::encodeName(programPath), args, &spawned); rc != 0) {
        ++p.failures;
        return Said::Failed;
    }
    p.pid = spawned.pid;
    p.fd = spawned.fd;
    p.exit = spawned.exit;
    const Said said = AwaitReady(p.fd, role, programPath, why);
    if (said != Said::Ready) DropParent(p);
    if (said == Said::Cannot) p.failures = 0; // the role cannot work: no fault of the parent's
    return said;
}

} // namespace

std::unique_ptr<WorkerProcess> WorkerProcess::Made(Role role, pid_t pid, int fd, std::shared_ptr<Exit> exit) {
    std::unique_ptr<WorkerProcess> w(new WorkerProcess);
    w->m_role = role;
    w->m_pid = pid;
    w->m_cpuClockKnown = ::clock_getcpuclockid(pid, &w->m_cpuClock) == 0;
    w->m_fd = fd;
    w->m_exit = std::move(exit);
    return w;
}

std::unique_ptr<WorkerProcess> WorkerProcess::Copy(Role role, const QString& programPath, QString* why,
                                                   bool* definite) {
    Parent& p = ParentOf(role);
    std::unique_lock lock(p.mutex);
    pid_t pid = -1;
    int channel = -1;
    // Once more with a new parent when the one there had ended since its last copy.
    for (int round = 0; round < 2 && pid < 0; ++round) {
        if (p.fd >= 0 && Reaper::instance().Ended(p.exit, nullptr)) DropParent(p);
        if (p.fd < 0) {
            if (p.failures >= kParentTries) return nullptr;
            const Said said = StartParent(role, p, programPath, why);
            *definite = said == Said::Cannot;
            if (said != Said::Ready) return nullptr;
        }
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
        const bool sent = wire::Send(p.fd, wire::kFork, QByteArray(), ends[1]);
        ::close(ends[1]);
        wire::Message msg;
        wire::Forked forked;
        if (sent && wire::Receive(p.fd, msg, kStartTimeoutMs) == wire::Received::Message &&
            msg.type == wire::kForked && wire::Decode(msg.body, forked)) {
            if (forked.pid == 0) { // none could be made now (the system's limit on processes, say)
                ::close(ends[0]);
                return nullptr;
            }
            // Ours to reap (no other process can make it so): then its
            // number stays its own until we have.
            if (StateOf(pid_t(forked.pid)).parent == ::getpid()) {
                pid = pid_t(forked.pid);
                channel = ends[0];
                break;
            }
        }
        // Gone, or out of step: a parent that served before is replaced at once.
        ::close(ends[0]);
        const bool served = p.served;
        DropParent(p);
        if (!served) return nullptr;
    }
    if (pid < 0) return nullptr;
    p.served = true;
    p.failures = 0;
    const pid_t parent = p.pid;
    lock.unlock();

    // Watched and reaped by the reaper's thread as a worker it started.
    std::shared_ptr<Exit> exit;
    Reaper::instance().Spawn(
        [pid](pid_t* watched) {
            *watched = pid;
            return 0;
        },
        &exit);
    std::unique_ptr<WorkerProcess> w = Made(role, pid, channel, std::move(exit));
    LimitSendWait(channel);
    // Its own figures, which it reads its memory from: it has no path to
    // them, and its parent no means to open them.
    const int figures =
        ::open(QByteArray("/proc/" + QByteArray::number(pid) + "/status").constData(), O_RDONLY | O_CLOEXEC);
    const bool handed = figures >= 0 && w->Send(wire::kFigures, QByteArray(), figures);
    if (figures >= 0) ::close(figures);
    if (handed && AwaitReady(channel, role, programPath, why) == Said::Ready) return w;
    // A copy that cannot enter its sandbox is its parent's fault: a new
    // parent next time, and this worker started as a program of its own.
    w->Stop(Fault::Start);
    lock.lock();
    if (p.fd >= 0 && p.pid == parent) {
        p.served = false;
        DropParent(p);
    }
    return nullptr;
}

std::unique_ptr<WorkerProcess> WorkerProcess::Start(Role role, QString* why) {
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return std::unique_ptr<WorkerProcess>();
    };
    QString programPath = ProgramPath();
    QStringList extra;
    bool standIn = false;
    {
        const std::lock_guard lock(s_programMutex);
        if (!s_program.isEmpty()) {
            programPath = s_program;
            extra = s_arguments;
            standIn = true;
        }
    }
    const QByteArray program = QFile::encodeName(programPath);
    if (::access(program.constData(), X_OK) != 0)
        return fail(QStringLiteral("The worker program %1 is missing.").arg(programPath));
    // A test's stand-in is started as a program of its own, always.
    if (!standIn && s_forking) {
        QString reason;
        bool definite = false;
        if (std::unique_ptr<WorkerProcess> w = Copy(role, programPath, &reason, &definite)) return w;
        if (definite) return fail(reason);
    }

    std::vector<QByteArray> args = WorkerArguments(role);
    for (const QString& a : extra)
        args.push_back(a.toLocal8Bit());
    Spawned spawned;
    if (const int rc = Spawn(program, args, &spawned); rc != 0)
        return fail(
            QStringLiteral("A worker cannot be started: %1.").arg(QString::fromLocal8Bit(strerror(rc))));
    std::unique_ptr<WorkerProcess> w = Made(role, spawned.pid, spawned.fd, std::move(spawned.exit));
    QString reason;
    if (AwaitReady(spawned.fd, role, programPath, &reason) != Said::Ready) {
        w->Stop(Fault::Start);
        return fail(reason);
    }
    return w;
}

void WorkerProcess::SetForking(bool on) {
    s_forking = on;
}

pid_t WorkerProcess::ParentPid(Role role) {
    Parent& p = ParentOf(role);
    const std::lock_guard lock(p.mutex);
    return p.fd >= 0 ? p.pid : -1;
}

void WorkerProcess::StopParents() {
    for (Role role : {Role::Media, Role::Headers, Role::Speech}) {
        Parent& p = ParentOf(role);
        const std::lock_guard lock(p.mutex);
        if (p.fd < 0) {
            p.failures = 0;
            continue;
        }
        const std::shared_ptr<Exit> exit = p.exit;
        p.served = true; // (not a failure)
        DropParent(p);
        p.failures = 0;
        Reaper::instance().Wait(exit, 10000); // killed: it ends within moments
    }
}

WorkerProcess::~WorkerProcess() {
    // Killed, and reaped by the reaper's thread: nobody waits here.
    if (m_exit) Reaper::instance().Kill(m_exit);
    if (m_fd >= 0) ::close(m_fd);
}

bool WorkerProcess::Reap() {
    int status = 0;
    bool stopped = false;
    if (!m_exit || !Reaper::instance().Ended(m_exit, &status, &stopped)) return false;
    if (m_fault != Fault::None) return true; // already judged (stopped by us, or said so itself)
    if (stopped)
        m_fault = Fault::Stopped; // it answered nothing, and was killed for it
    else
        m_fault =
            FaultOf(WIFSIGNALED(status) ? WTERMSIG(status) : 0, WIFEXITED(status) ? WEXITSTATUS(status) : 0);
    return true;
}

void WorkerProcess::Stop(Fault why) {
    if (m_fault == Fault::None) m_fault = why;
    if (m_exit) Reaper::instance().Kill(m_exit);
}

WorkerProcess::Fault WorkerProcess::Silent() const {
    return m_exit && Reaper::instance().Stopped(m_exit) ? Fault::Stopped : Fault::Stall;
}

bool WorkerProcess::WaitEnded(int timeoutMs) {
    if (!m_exit || !Reaper::instance().Wait(m_exit, timeoutMs)) return false;
    Reap();
    return true;
}

void WorkerProcess::Lost(bool wait) {
    // Killed for being stopped: the socket closed as it ended.
    if (m_exit && Reaper::instance().Stopped(m_exit)) Stop(Fault::Stopped);
    // A worker that closes its socket and stays is of no more use: killed.
    if (m_exit && !(wait ? Reaper::instance().Wait(m_exit, Deadline(kEndGraceMs)) : Reap()))
        Stop(Fault::Crash);
    Reap();
    if (m_fault == Fault::None) m_fault = Fault::Crash;
}

bool WorkerProcess::Responsive(bool heardCounts) {
    if (!Alive()) return false;
    if (Reap()) return false;
    // Were one heard from lately stopped since, the reaper finds it within
    // its round, and what it was handed goes elsewhere.
    const bool heardLately = heardCounts && m_lastHeard.isValid() && !m_lastHeard.hasExpired(kStoppedCheckMs);
    if (!m_exit ||
        (heardLately ? !Reaper::instance().KilledStopped(m_exit) : !Reaper::instance().Stopped(m_exit)))
        return true;
    Stop(Fault::Stopped); // it would answer nothing
    return false;
}

bool WorkerProcess::Idle(bool heardCounts) {
    if (!Responsive(heardCounts)) return false;
    // What it said, read ahead with its last answer, is as unasked as what
    // waits in the socket.
    pollfd p{m_fd, POLLIN, 0};
    if (m_reader.HoldsNothing() && ::poll(&p, 1, 0) == 0 && !Reap()) return true;
    Stop(Fault::Killed); // ended, or speaking out of turn: either way not to be used
    return false;
}

bool WorkerProcess::Send(quint32 type, const QByteArray& body) {
    return Send(type, body, -1);
}

bool WorkerProcess::Send(quint32 type, const QByteArray& body, int passed) {
    if (!Alive()) return false;
    if (wire::Send(m_fd, type, body, passed)) return true;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        Stop(Silent()); // it has read nothing for as long as it may answer nothing
    else
        Lost(); // the socket is gone: so is the worker, or it soon will be
    return false;
}

bool WorkerProcess::Receive(wire::Message& out, int timeoutMs) {
    qint64 cpuNs = CpuNs();
    for (int round = 1;; ++round) {
        QElapsedTimer waited;
        waited.start();
        bool silent = false;
        if (Receive(out, timeoutMs, &silent)) return true;
        if (!silent) return false;
        const qint64 nowNs = CpuNs();
        if (round < kDeadlineRounds && Computed(cpuNs, nowNs, waited.nsecsElapsed())) {
            cpuNs = nowNs;
            continue;
        }
        StopSilent();
        return false;
    }
}

qint64 WorkerProcess::CpuNs() const {
    timespec t{};
    if (!m_cpuClockKnown || ::clock_gettime(m_cpuClock, &t) != 0) return -1;
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool WorkerProcess::Receive(wire::Message& out, int timeoutMs, bool* silent) {
    *silent = false;
    if (m_role != Role::Speech) RefuseGuiThread("WorkerProcess::Receive");
    if (!Alive()) return false;
    switch (wire::Receive(m_fd, out, timeoutMs, m_reader)) {
    case wire::Received::Message:
        if (out.type == wire::kOverMemory) {
            Stop(Fault::Memory);
            return false;
        }
        m_lastHeard.start();
        return true;
    case wire::Received::TimedOut:
        *silent = true;
        return false;
    case wire::Received::Closed:
        Lost();
        return false;
    case wire::Received::Broken:
    default:
        Stop(Fault::Crash);
        return false;
    }
}

bool WorkerProcess::Ask(quint32 type, const QByteArray& body, quint32 answer, wire::Message& out,
                        int timeoutMs, int passed) {
    if (!Send(type, body, passed)) return false;
    if (!Receive(out, timeoutMs)) return false;
    if (out.type != answer) {
        Stop(Fault::Crash); // out of step: nothing it says can be trusted any more
        return false;
    }
    return true;
}

} // namespace workerhost
