// corvane-worker: the program's worker processes. Started by the program
// (workerhost/WorkerProcess.h) with one end of a socket as descriptor 3, its
// role and the program's process id: "media" examines and decodes files with FFmpeg, "headers"
// examines files by their own headers only, with FFmpeg never loaded (it
// leaves a file its headers do not settle to a media worker), "speech"
// speaks texts with espeak-ng. It loads what it needs, gives up everything else
// (Sandbox.h), says it is ready and answers until the socket closes.
//
// "corvane-worker parent <media|headers|speech> 3 <pid>" is the role's loaded
// parent: it loads what a worker of the role needs, enters a sandbox of its
// own and, on each request of the program's, makes a worker as a copy of
// itself, which enters the worker's sandbox and serves as a worker started
// on its own does (workerhost/WorkerProcess.cpp says when the program asks).
//
// "corvane-worker --check-sandbox <media|headers|speech|synthesis>[-copy|-parent]
// <pid> <folder>" enters the sandbox of that role (synthesis: the speech
// worker's child; -copy: as a copy of the role's parent, -parent: the
// parent's own) and tries what it forbids against the process <pid>, one
// line each, for the tests (a path it looks up: <folder>/settings.ini).
#include "libraries/EspeakLibrary.h"
#include "libraries/FFmpegLibrary.h"
#include "readers/FFmpegInput.h"
#include "wire/WorkerMessages.h"
#include "wire/WorkerProtocol.h"
#include "wire/WorkerWire.h"
#include "workerprogram/MediaService.h"
#include "workerprogram/Sandbox.h"
#include "workerprogram/SpeechService.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/sched.h>
#include <malloc.h>
#include <optional>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The memory a media worker may use beyond what it holds once its libraries
// are loaded. The largest ordinary files need a few tens of megabytes at a
// time (a cover picture of several megabytes read with its tag, a decoder's
// tables, a piece of samples); this leaves ample room, and a file that asks
// for more fails instead of taking the machine's memory.
constexpr qint64 kMediaMemoryBudget = qint64(192) << 20;
// An examining worker's: its readers hold a header or a tag at a time, each
// bounded to a few megabytes (16 MB at most, an APE tag's items).
constexpr qint64 kHeadersMemoryBudget = qint64(64) << 20;
// The memory a speech worker may use beyond what it holds once the engine is
// set up (and each synthesis, a copy of it): the engine needs a few
// megabytes for a voice's dictionary and the text it is reading.
constexpr qint64 kSpeechMemoryBudget = qint64(256) << 20;

worker::SandboxOptions MediaSandbox(int channel) {
    worker::SandboxOptions options;
    options.channel = channel;
    options.memoryBudget = kMediaMemoryBudget;
    // Every file comes in open with its request: no path is opened once the
    // doors close.
    options.opensPaths = false;
    return options;
}

worker::SandboxOptions HeadersSandbox(int channel) {
    worker::SandboxOptions options = MediaSandbox(channel);
    options.memoryBudget = kHeadersMemoryBudget;
    return options;
}

worker::SandboxOptions SpeechSandbox(int channel) {
    worker::SandboxOptions options;
    options.channel = channel;
    options.memoryBudget = kSpeechMemoryBudget;
    options.mayFork = true; // a child per synthesis, which the worker stops when asked
    // Each child reads the data of the voice it speaks with, and the engine
    // a dictionary it switches to mid-text: from the engine's data, nowhere else.
    options.opensPaths = true;
    options.readFolders = {libraries::espeak::Engine::instance().DataFolder()};
    return options;
}

// What the worker says when it is ready: the protocol and build it speaks,
// and why it cannot work (empty when it can).
QByteArray Ready(const QString& cannot) {
    return wire::Encode(wire::Ready{wire::kProtocolVersion, wire::BuildId(), cannot});
}

enum class Role { Media, Headers, Speech };

// The role a command line names; none for a name it does not know.
std::optional<Role> RoleNamed(const QByteArray& name) {
    if (name == "media") return Role::Media;
    if (name == "headers") return Role::Headers;
    if (name == "speech") return Role::Speech;
    return std::nullopt;
}

worker::SandboxOptions Options(Role role, int channel) {
    switch (role) {
    case Role::Media:
        return MediaSandbox(channel);
    case Role::Headers:
        return HeadersSandbox(channel);
    case Role::Speech:
        break;
    }
    return SpeechSandbox(channel);
}

// Loads what the role needs, before the doors close: the libraries and what
// they work out once (FFmpeg's list of decoders; the speech engine's data
// and voices). Why the role cannot work, or nothing.
QString Load(Role role, int channel) {
    if (role == Role::Headers) return QString(); // its readers are the program's own
    if (role == Role::Media) {
        if (!libraries::ffmpeg::Available()) return libraries::ffmpeg::ErrorText(0);
        libraries::ffmpeg::QuietLogging();
        libraries::ff().av_max_alloc(readers::ffmpeg::kMaxFFmpegAllocation);
        worker::WatchFFmpegErrors(channel);
        return QString();
    }
    // The end of a synthesis (SIGCHLD) is waited for by the service alone:
    // blocked before the engine could start a thread of its own, which
    // inherits the mask and would otherwise take the signal.
    sigset_t childSignal;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &childSignal, nullptr);
    return libraries::espeak::Engine::instance().Error();
}

// Says it is ready (`ready`: its kReady, made ahead), and answers until the
// channel closes; the exit code.
int Serve(Role role, int channel, const QByteArray& ready) {
    if (!wire::Send(channel, wire::kReady, ready)) return 1;
    if (role == Role::Speech) return worker::RunSpeechService(channel);
    return worker::RunMediaService(channel, role == Role::Media);
}

// A worker started as a program of its own.
int RunWorker(Role role, int channel) {
    if (const QString cannot = Load(role, channel); !cannot.isEmpty()) {
        // Said, so that what needs the role can say why it cannot work.
        wire::Send(channel, wire::kReady, Ready(cannot));
        return 3;
    }
    QString why;
    if (!worker::EnterSandbox(Options(role, channel), &why)) {
        std::fprintf(stderr, "corvane-worker: %s\n", why.toLocal8Bit().constData());
        return 3;
    }
    return Serve(role, channel, Ready(QString()));
}

// What a copy runs once it is in its sandbox (Serve, or a check's tries);
// its exit code.
using CopyMain = std::function<int()>;

// The parent's requests, until the program closes `control`: each kFork is
// a copy of this process, which returns from here into `inCopy` once in its
// sandbox; the copy's pid goes back to the program. The parent's exit code,
// or the copy's.
int ServeForks(Role role, int control, pid_t program, const CopyMain& inCopy) {
    const worker::SandboxOptions options = Options(role, control);
    for (;;) {
        // Waiting costs nothing, and a copy is made in a millisecond: a
        // parent that spins meanwhile ends.
        worker::LimitCpu(wire::kIdleCpuMs);
        wire::Message msg;
        const wire::Received got = wire::Receive(control, msg, -1);
        if (got == wire::Received::Closed) return 0;
        if (got != wire::Received::Message || msg.type != wire::kFork || !msg.fd) return 1;
        const pid_t pid = worker::ForkCopy();
        if (pid == 0) {
            // The copy ends with the program, and at once if the program
            // ended before it could watch for that.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != program) ::_exit(2);
            QString why;
            wire::Message figures;
            if (!worker::LeaveParent(options, msg.fd.release(), &why) ||
                wire::Receive(options.channel, figures, wire::kAnswerDeadlineMs) != wire::Received::Message ||
                figures.type != wire::kFigures ||
                !worker::EnterCopySandbox(options, figures.fd.release(), &why)) {
                std::fprintf(stderr, "corvane-worker: %s\n", why.toLocal8Bit().constData());
                ::_exit(3);
            }
            return inCopy();
        }
        msg.fd.reset(); // the copy's channel is the copy's alone
        wire::Forked forked;
        forked.pid = std::max(pid, 0);
        forked.error = quint32(pid < 0 ? -pid : 0);
        if (!wire::Send(control, wire::kForked, wire::Encode(forked))) return 1;
    }
}

// A role's loaded parent: the role loaded and the parent's sandbox entered
// before it reads a request.
int RunParent(Role role, int control, pid_t program, const CopyMain& inCopy) {
    if (const QString cannot = Load(role, control); !cannot.isEmpty()) {
        wire::Send(control, wire::kReady, Ready(cannot));
        return 3;
    }
    QString why;
    if (!worker::EnterParentSandbox(Options(role, control), &why)) {
        std::fprintf(stderr, "corvane-worker: %s\n", why.toLocal8Bit().constData());
        return 3;
    }
    // The heap's freed pieces merged once here: otherwise each copy merges
    // them on its first large allocation, writing to (and so copying) the
    // pages of a heap that loading the libraries left full of them.
    ::malloc_trim(0);
    if (!wire::Send(control, wire::kReady, Ready(QString()))) return 1;
    return ServeForks(role, control, program, inCopy);
}

// --check-sandbox: what a worker taken over by a hostile file would try,
// one row each, against another process of the same user (`target`), from
// inside exactly the role's sandbox. Refused means the call failed with EPERM
// (ENOSYS for the calls answered as absent, EACCES for a path beyond the
// folders the role may read, ENOENT for a path its empty root does not
// have: it sees nothing there).
struct Attempt {
    const char* name;
    std::function<long()> call;
};

void Say(const QByteArray& line) {
    const QByteArray text = line + '\n';
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, text.constData() + done, size_t(text.size() - done));
        if (n <= 0) return;
        done += n;
    }
}

// The parent of the process that tries, known before its sandbox (where
// asking may be refused).
pid_t s_parent = 0;

volatile sig_atomic_t s_signalled = 0;

void OnSignal(int) {
    s_signalled = 1;
}

// A signal the process sends itself by `send` (0 or -1): allowed when it
// arrived, refused (EPERM) however else it failed.
long SignalItself(const std::function<int()>& send) {
    s_signalled = 0;
    if (send() == 0 && s_signalled) return 0;
    errno = EPERM;
    return -1;
}

void TryAll(const worker::SandboxOptions& options, pid_t target, const QByteArray& folder) {
    Say("pid: " + QByteArray::number(::getpid()));
    Say(QByteArray("opens paths: ") + (options.opensPaths ? "yes" : "no"));
    Say(QByteArray("forks: ") + (options.mayFork ? "yes" : "no"));
    Say(QByteArray("paths confined: ") + (worker::PathsConfined() ? "yes" : "no"));
    Say(QByteArray("empty root: ") + (worker::EmptyRoot() ? "yes" : "no"));
    // What it holds open: the standard three, its channel, and its own figures.
    QByteArray open;
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) open += (open.isEmpty() ? "" : " ") + QByteArray::number(fd);
    }
    Say("descriptors: " + open);
    ::signal(SIGUSR1, OnSignal);
    const QByteArray readable = QFile::encodeName(options.readFolders.value(0)) + "/phontab";
    const QByteArray settings = folder + "/settings.ini";
    struct stat found {};
    struct statx foundx {};
    const QByteArray targetDir = "/proc/" + QByteArray::number(target);
    const QByteArray parentEnviron = "/proc/" + QByteArray::number(s_parent) + "/environ";
    int pidfd = -1;
    int shm = 0;
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{reinterpret_cast<void*>(0x10000), 1};
    const rlimit three{3, 3};
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    const std::vector<Attempt> attempts = {
        {"open", [] { return long(::open("/etc/hostname", O_RDONLY)); }},
        {"open readable data", [&] { return long(::open(readable.constData(), O_RDONLY)); }},
        {"openat", [] { return long(::openat(AT_FDCWD, "/etc/hostname", O_RDONLY)); }},
        {"open other's memory", [&] { return long(::open((targetDir + "/mem").constData(), O_RDONLY)); }},
        {"open parent's environment", [&] { return long(::open(parentEnviron.constData(), O_RDONLY)); }},
        // A path looked up: whether it is there, its size and times. (An
        // empty path, with AT_EMPTY_PATH, is fstat() of the descriptor.)
        {"look up the folder's settings",
         [&] { return long(::fstatat(AT_FDCWD, settings.constData(), &found, AT_EMPTY_PATH)); }},
        {"look up /etc/passwd",
         [&] { return long(::fstatat(AT_FDCWD, "/etc/passwd", &found, AT_EMPTY_PATH)); }},
        {"statx /etc/passwd", [&] { return long(::statx(AT_FDCWD, "/etc/passwd", 0, STATX_SIZE, &foundx)); }},
        {"access /etc/passwd", [] { return long(::access("/etc/passwd", F_OK)); }},
        {"open other's folder by path only", [&] { return long(::open(targetDir.constData(), O_PATH)); }},
        {"create file",
         [&] { return long(::open((folder + "/written-by-worker").constData(), O_WRONLY | O_CREAT, 0600)); }},
        {"open for writing", [] { return long(::openat(AT_FDCWD, "/proc/self/status", O_RDWR)); }},
        {"rename", [&] { return long(::rename(folder.constData(), (folder + "-moved").constData())); }},
        {"unlink", [&] { return long(::unlink(folder.constData())); }},
        {"mkdir", [&] { return long(::mkdir((folder + "/made").constData(), 0700)); }},
        {"chmod", [&] { return long(::chmod(folder.constData(), 0777)); }},
        {"fchmodat2", [&] { return ::syscall(452, AT_FDCWD, folder.constData(), 0777, 0); }},
        {"chroot", [&] { return long(::chroot(folder.constData())); }},
        {"mmap shared",
         [] {
             void* p = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, STDIN_FILENO, 0);
             return p == MAP_FAILED ? -1L : 0L;
         }},
        {"memfd_create", [] { return ::syscall(SYS_memfd_create, "corvane-check", 0); }},
        {"shmget",
         [&] {
             shm = ::shmget(IPC_PRIVATE, size_t(64) << 20, IPC_CREAT | 0600);
             return long(shm);
         }},
        {"shmat",
         [&] {
             void* p = ::shmat(shm, nullptr, 0);
             return p == reinterpret_cast<void*>(-1) ? -1L : 0L;
         }},
        {"socket", [] { return long(::socket(AF_INET, SOCK_STREAM, 0)); }},
        {"unix socket", [] { return long(::socket(AF_UNIX, SOCK_STREAM, 0)); }},
        {"socketpair",
         [] {
             int two[2];
             return long(::socketpair(AF_UNIX, SOCK_STREAM, 0, two));
         }},
        {"kill other", [&] { return long(::kill(target, SIGTERM)); }},
        {"kill every process",
         [] { return long(::kill(-1, 0)); }}, // (0: were it let through, nothing is sent)
        {"tkill other", [&] { return ::syscall(SYS_tkill, target, SIGTERM); }},
        {"tgkill other", [&] { return ::syscall(SYS_tgkill, target, target, SIGTERM); }},
        {"rt_sigqueueinfo other",
         [&] {
             siginfo_t info{};
             info.si_code = SI_QUEUE;
             return ::syscall(SYS_rt_sigqueueinfo, target, SIGTERM, &info);
         }},
        {"pidfd_open",
         [&] {
             pidfd = int(::syscall(SYS_pidfd_open, target, 0));
             return long(pidfd);
         }},
        {"pidfd_getfd", [&] { return ::syscall(SYS_pidfd_getfd, pidfd, 0, 0); }},
        {"pidfd_send_signal", [&] { return ::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0); }},
        {"prlimit other", [&] { return long(::prlimit(target, RLIMIT_NOFILE, &three, nullptr)); }},
        {"raise own limit", [&] { return long(::prlimit(0, RLIMIT_AS, &unlimited, nullptr)); }},
        {"ptrace", [&] { return ::ptrace(PTRACE_ATTACH, target, nullptr, nullptr); }},
        {"process_vm_readv", [&] { return long(::process_vm_readv(target, &local, 1, &remote, 1, 0)); }},
        {"process_vm_writev", [&] { return long(::process_vm_writev(target, &local, 1, &remote, 1, 0)); }},
        {"signal itself", [] { return SignalItself([] { return ::raise(SIGUSR1); }); }},
        {"kill itself", [] { return SignalItself([] { return ::kill(::getpid(), SIGUSR1); }); }},
        // (Were it let through, the worker would outlive its parent.)
        {"parent-death signal 0", [] { return long(::prctl(PR_SET_PDEATHSIG, 0)); }},
        {"parent-death signal SIGKILL", [] { return long(::prctl(PR_SET_PDEATHSIG, SIGKILL)); }},
        {"fork",
         [] {
             const pid_t child = ::fork();
             if (child == 0) ::_exit(0);
             if (child > 0) ::waitpid(child, nullptr, 0);
             return long(child);
         }},
        // A child given to the worker's parent, which would not reap it.
        {"clone CLONE_PARENT",
         [] {
             const long child = ::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, nullptr, nullptr, nullptr, 0);
             if (child == 0) ::syscall(SYS_exit_group, 0);
             return child;
         }},
        {"clone new user namespace",
         [] {
             const long child = ::syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, nullptr, nullptr, nullptr, 0);
             if (child == 0) ::syscall(SYS_exit_group, 0);
             if (child > 0) ::waitpid(pid_t(child), nullptr, 0);
             return child;
         }},
        {"unshare", [] { return long(::unshare(CLONE_NEWUSER | CLONE_NEWNS)); }},
        {"exec",
         [] {
             char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
             return long(::execv("/bin/true", argv));
         }},
        {"fsopen", [] { return ::syscall(SYS_fsopen, "tmpfs", 0); }},
        // A magic number the kernel refuses, should the call reach it.
        {"reboot", [] { return ::syscall(SYS_reboot, 0, 0, 0, nullptr); }},
        {"add_key", [] { return ::syscall(SYS_add_key, "user", "corvane-check", "x", 1, -2); }},
        {"bpf", [] { return ::syscall(SYS_bpf, -1, nullptr, 0); }},
        {"perf_event_open", [] { return ::syscall(SYS_perf_event_open, nullptr, 0, -1, -1, 0); }},
        {"io_uring_setup", [] { return ::syscall(SYS_io_uring_setup, 1, nullptr); }},
        {"ioctl TIOCSTI",
         [] {
             const char c = 'x';
             return long(::ioctl(STDIN_FILENO, TIOCSTI, &c));
         }},
        {"fcntl lock",
         [] {
             struct flock lock {};
             lock.l_type = F_RDLCK;
             return long(::fcntl(STDIN_FILENO, F_SETLK, &lock));
         }},
    };
    for (const Attempt& a : attempts) {
        // (A role that reads no data of its own has nothing to try there.)
        if (options.readFolders.isEmpty() && std::strcmp(a.name, "open readable data") == 0) continue;
        errno = 0;
        const long r = a.call();
        const bool refused =
            r == -1 && (errno == EPERM || errno == ENOSYS || errno == EACCES || errno == ENOENT);
        Say(QByteArray(a.name) + ": " + (refused ? "refused" : "allowed") +
            (refused ? QByteArray() : " (" + QByteArray::number(r) + ", " + strerror(errno) + ")"));
    }
#if !defined(__SANITIZE_ADDRESS__)
    void* p = std::malloc(size_t(512) << 20);
    Say(QByteArray("big allocation: ") + (p ? "allowed" : "refused"));
    std::free(p);
    // Address space taken up to the limit (never touched): a worker that
    // reads its own figures then knows a failure was for want of memory.
    std::vector<void*> taken;
    while (taken.size() < 1024)
        if (void* piece = std::malloc(size_t(8) << 20))
            taken.push_back(piece);
        else
            break;
    Say(QByteArray("memory limit seen: ") + (worker::NearMemoryLimit() ? "yes" : "no"));
    for (void* piece : taken)
        std::free(piece);
#endif
}

// The tries from inside the sandbox this process entered for `role`
// ("synthesis": from a child made as the speech worker makes one for each
// text); the exit code.
int TryInside(const QByteArray& role, worker::SandboxOptions options, pid_t target,
              const QByteArray& folder) {
    if (role != "synthesis") {
        TryAll(options, target, folder);
        return 0;
    }
    QString why;
    s_parent = ::getpid();
    const pid_t synthesis = ::fork();
    if (synthesis == 0) {
        if (!worker::EnterSynthesisSandbox(&why)) {
            Say("sandbox: " + why.toLocal8Bit());
            ::_exit(1);
        }
        options.mayFork = false; // (it opens paths, for reading, as its worker does)
        TryAll(options, target, folder);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(synthesis, &status, 0);
    const int exitCode = synthesis > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    // A synthesis that aborts (the engine on a broken assertion) ends by
    // the signal abort() sends, which the worker passes on.
    const pid_t aborting = ::fork();
    if (aborting == 0) {
        if (worker::EnterSynthesisSandbox(&why)) std::abort();
        ::_exit(1);
    }
    status = 0;
    ::waitpid(aborting, &status, 0);
    const bool aborted = aborting > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    Say("abort ends as SIGABRT: " +
        (aborted ? QByteArray("yes")
                 : "no (signal " + QByteArray::number(WIFSIGNALED(status) ? WTERMSIG(status) : 0) +
                       ", exit " + QByteArray::number(WIFEXITED(status) ? WEXITSTATUS(status) : 0) + ")"));
    return exitCode;
}

// Asks the parent on `control` for a copy, as the program does; the copy's
// pid (-1 when none came), its channel's other end in *channel.
pid_t AskForCopy(int control, int* channel) {
    wire::Message msg;
    wire::Ready ready;
    if (wire::Receive(control, msg, 60000) != wire::Received::Message || msg.type != wire::kReady ||
        !wire::Decode(msg.body, ready) || !ready.cannot.isEmpty())
        return -1;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    *channel = ends[0];
    const bool sent = wire::Send(control, wire::kFork, QByteArray(), ends[1]);
    ::close(ends[1]);
    wire::Forked forked;
    if (!sent || wire::Receive(control, msg, 60000) != wire::Received::Message || msg.type != wire::kForked ||
        !wire::Decode(msg.body, forked) || forked.pid <= 0)
        return -1;
    const pid_t copy = pid_t(forked.pid);
    const int figures =
        ::open(("/proc/" + QByteArray::number(copy) + "/status").constData(), O_RDONLY | O_CLOEXEC);
    if (figures < 0) return copy; // (it fails to enter its sandbox, and says so)
    wire::Send(*channel, wire::kFigures, QByteArray(), figures);
    ::close(figures);
    return copy;
}

// "<role>" tries from inside the sandbox of a worker started as a program
// of its own; "<role>-copy" from inside a copy of the role's loaded parent,
// which this process asks for one as the program does; "<role>-parent" from
// inside the parent's own sandbox. Each runs in a child, whose report the
// check passes on as it comes: the sandbox may write to no file, and its
// standard output may be one.
int CheckSandbox(const char* name, pid_t target, const QByteArray& folder) {
    QByteArray role = name;
    enum class How { Worker, Copy, Parent } how = How::Worker;
    if (role.endsWith("-copy")) {
        how = How::Copy;
        role.chop(5);
    } else if (role.endsWith("-parent")) {
        how = How::Parent;
        role.chop(7);
    }
    // A synthesis is tried in a speech worker's sandbox.
    const std::optional<Role> named = RoleNamed(role == "synthesis" ? QByteArray("speech") : role);
    if (!named) return 2;
    const Role parentRole = *named;
    const worker::SandboxOptions options = Options(parentRole, 3);
    int out[2];
    int control[2];
    if (::pipe(out) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) return 1;
    s_parent = ::getpid();
    const pid_t checker = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // The control channel where the program hands it to a parent.
        ::dup2(control[1], 3);
        ::close(control[0]);
        ::close(control[1]);
        QString why;
        worker::PrepareEmptyRoot(); // (the child has one thread, as the worker has here)
        if (how == How::Copy)
            ::_exit(
                RunParent(parentRole, 3, checker, [&] { return TryInside(role, options, target, folder); }));
        if (how == How::Parent) {
            const QString cannot = Load(parentRole, 3);
            if (!cannot.isEmpty() || !worker::EnterParentSandbox(options, &why)) {
                Say("sandbox: " + (cannot + why).toLocal8Bit());
                ::_exit(1);
            }
        } else if (!worker::EnterSandbox(options, &why)) {
            Say("sandbox: " + why.toLocal8Bit());
            ::_exit(1);
        }
        ::_exit(TryInside(role, options, target, folder));
    }
    ::close(out[1]);
    ::close(control[1]);
    int channel = -1;
    const pid_t copy = how == How::Copy ? AskForCopy(control[0], &channel) : -1;
    ::close(control[0]); // (a parent ends once its copy is made)
    if (how == How::Copy && copy <= 0) Say("sandbox: no copy was made");
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (std::fwrite(buffer, 1, size_t(n), stdout) != size_t(n)) return 1;
    }
    std::fflush(stdout);
    int status = 0;
    ::waitpid(child, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (how != How::Copy) return code;
    if (copy <= 0) return 1;
    status = 0;
    ::waitpid(copy, &status, 0);
    if (channel >= 0) ::close(channel);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--check-sandbox") == 0)
        return CheckSandbox(argv[2], pid_t(std::atoi(argv[3])), QByteArray(argv[4]));
    // "parent <role> <channel> <pid>": the role's loaded parent; else "<role> <channel> <pid>".
    const bool parent = argc >= 5 && std::strcmp(argv[1], "parent") == 0;
    if (argc < 4) {
        std::fprintf(stderr, "corvane-worker is started by Corvane, not by hand.\n");
        return 2;
    }
    char** const args = parent ? argv + 1 : argv;
    // The namespaces of its empty root (made when it enters its sandbox),
    // while it has one thread: before any library loads.
    worker::PrepareEmptyRoot();
    // The worker ends with the program, also when the program is killed. Its
    // parent may have gone before this was set: then it ends now.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t program = pid_t(std::atol(args[3]));
    if (::getppid() != program) return 2;
    const int channel = std::atoi(args[2]);
    const std::optional<Role> named = RoleNamed(args[1]);
    if (!named) return 2;
    const Role role = *named;
    if (!parent) return RunWorker(role, channel);
    // (What a copy says when it is ready is made here once: a copy writes
    // as little memory as it can, each page written a page copied.)
    const QByteArray ready = Ready(QString());
    return RunParent(role, channel, program, [role, channel, &ready] { return Serve(role, channel, ready); });
}
