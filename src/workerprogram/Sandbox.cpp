#include "workerprogram/Sandbox.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/landlock.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace worker {

namespace {

qint64 s_memoryLimit = 0; // bytes of address space; 0 when none is set
// /proc/self/status, opened before the filter is set: inside the sandbox a
// media worker opens no path, and reads its memory figures through this.
int s_status = -1;

// A field of /proc/self/status, as the number it states. (Read into a
// buffer of its own, without the heap: a copy of a parent reads it before
// it has touched much of its memory, every page it writes a page copied.)
qint64 StatusNumber(const char* field) {
    const int fd = s_status >= 0 ? s_status : ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[4096]; // the memory figures and the thread count come first
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (fd != s_status) ::close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    const size_t length = std::strlen(field);
    for (const char* line = text; *line;) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            return std::strtoll(line + length + 1, nullptr, 10);
        const char* next = std::strchr(line, '\n');
        if (!next) break;
        line = next + 1;
    }
    return 0;
}

// A field of /proc/self/status that counts kilobytes, in bytes.
qint64 StatusBytes(const char* field) {
    return StatusNumber(field) * 1024;
}

bool s_pathsConfined = false;

// Files opened by their path lie beneath `folders`, read only, for this
// process and every child it makes (Landlock). False when the kernel has no
// such means, or it cannot be set up: the call list is what holds then.
bool ConfineReadingTo(const QStringList& folders) {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) return false;
    landlock_ruleset_attr attr{};
    // Every kind of access the kernel knows of is handled, so refused
    // unless a rule below allows it.
    attr.handled_access_fs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (abi >= 2) attr.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
    // Truncating (version 3) and device controls (version 5), newer than
    // the system's headers may be.
    if (abi >= 3) attr.handled_access_fs |= 1ULL << 14;
    if (abi >= 5) attr.handled_access_fs |= 1ULL << 15;
    const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr.handled_access_fs, 0));
    if (ruleset < 0) return false;
    bool ok = true;
    for (const QString& folder : folders) {
        const int at = ::open(QFile::encodeName(folder).constData(), O_PATH | O_CLOEXEC | O_DIRECTORY);
        if (at < 0) continue; // nothing to read there
        landlock_path_beneath_attr rule{};
        rule.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
        rule.parent_fd = at;
        ok = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0 && ok;
        ::close(at);
    }
    ok = ok && ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return ok;
}

bool s_privateMounts = false; // PrepareEmptyRoot made the namespaces
bool s_emptyRoot = false;

// Writes all of `text` to a file of the process's own in /proc.
bool WriteProcFile(const char* path, const QByteArray& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// The flags of mount() that keep how `path`'s mount updates access times: a
// mount handed to a user namespace keeps them (the kernel refuses a remount
// that changes them).
unsigned long AccessTimeFlags(const char* path) {
    struct statvfs st {};
    if (::statvfs(path, &st) != 0) return 0;
    unsigned long flags = 0;
    if (st.f_flag & ST_NOATIME) flags |= MS_NOATIME;
    if (st.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
    if (st.f_flag & ST_RELATIME)
        flags |= MS_RELATIME;
    else if (!(st.f_flag & ST_NOATIME))
        flags |= MS_STRICTATIME;
    return flags;
}

// The folder `from` shown read-only at `to`, the folders on the way to it made.
bool ShowReadOnly(const QByteArray& from, const QByteArray& to) {
    for (qsizetype at = 1; at <= to.size(); ++at) {
        if (at < to.size() && to.at(at) != '/') continue;
        if (::mkdir(to.left(at).constData(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (::mount(from.constData(), to.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
    const unsigned long readOnly =
        MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC | AccessTimeFlags(to.constData());
    return ::mount(nullptr, to.constData(), nullptr, readOnly, nullptr) == 0;
}

// Puts the process (the namespaces PrepareEmptyRoot made) in a new root: an
// empty read-only file system of its own that shows `folders` alone, each
// at its path, read-only; the old root is unmounted. False when the kernel
// refused a step: the old root is then the root again. *stuck when the
// process is left in neither as it should be (the way back refused, or the
// new root's read-only mount).
bool MakeEmptyRoot(const QStringList& folders, bool* stuck) {
    // Each folder by its real path, found while the old root is the root:
    // a link on the way would lead elsewhere from the new one.
    QList<QPair<QByteArray, QByteArray>> shown;
    for (const QString& folder : folders) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty() || !QDir::isAbsolutePath(folder)) continue; // nothing to read there
        shown.append({"/old" + QFile::encodeName(real), QFile::encodeName(QDir::cleanPath(folder))});
    }
    // Made on /tmp, which then becomes the root with the old root beneath it
    // at /old: a folder to show lies in the old root whatever its path.
    const QByteArray base = QFile::encodeName(QFileInfo(QStringLiteral("/tmp")).canonicalFilePath());
    if (base.isEmpty() || ::mount("corvane-empty", base.constData(), "tmpfs",
                                  MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0755,size=64k,nr_inodes=256") != 0)
        return false;
    if (::chdir(base.constData()) != 0 || ::mkdir("old", 0700) != 0 ||
        ::syscall(SYS_pivot_root, ".", "old") != 0) {
        if (::chdir("/") != 0 || ::umount2(base.constData(), MNT_DETACH) != 0) *stuck = true;
        return false;
    }
    bool ok = ::chdir("/") == 0;
    for (const auto& [from, to] : shown)
        ok = ok && ShowReadOnly(from, to);
    ok = ok && ::umount2("/old", MNT_DETACH) == 0;
    if (!ok) {
        // The old root back, and the new one (with what it shows) unmounted.
        if (::syscall(SYS_pivot_root, "/old", ("/old" + base).constData()) != 0 || ::chdir("/") != 0 ||
            ::umount2(base.constData(), MNT_DETACH) != 0)
            *stuck = true;
        return false;
    }
    ::rmdir("/old");
    // Read-only from here on (the call lists refuse every change to a file
    // already; this holds whatever a list lets through).
    if (::mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                nullptr) != 0)
        *stuck = true;
    return ::chdir("/") == 0;
}

// A parent's copies' list, made once by the parent: it names no pid.
std::vector<sock_filter> s_copyFilter;

// Set by EnterSynthesisSandbox: the process leads a process group that holds
// it alone, so that a signal to the group is a signal to itself.
volatile sig_atomic_t s_aloneInGroup = 0;

// The machines on which a handler of SIGSYS answers for a call the filter
// traps (it finds the call's arguments and sets its result in the registers
// it is handed); elsewhere such a call is refused outright.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool kTrapsCalls = true;
// The si_code of a SIGSYS that a filter raised (SYS_SECCOMP, which not every
// C library's headers name).
constexpr int kSeccompCode = 1;

// Sends `signal` to the process itself, by the one way its filters leave it
// (its group, where it leads one alone; else its first thread, whose id is
// the process's): 0 or -errno.
long SignalItself(pid_t self, long signal) {
    const long r =
        s_aloneInGroup ? ::syscall(SYS_kill, 0, signal) : ::syscall(SYS_tgkill, self, self, signal);
    return r == 0 ? 0 : -errno;
}

// The answer to a kill or tgkill the speech worker's filter trapped (one
// that names any process but the worker, or the worker's group): a signal
// to itself is sent (in the worker's child, to its group, which holds it
// alone); any other is refused. A SIGSYS sent from outside ends the
// process, as it would without the handler.
void OnTrappedCall(int, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const pid_t self = pid_t(::syscall(SYS_getpid));
    if (info->si_code != kSeccompCode) {
        ::signal(SIGSYS, SIG_DFL);
        SignalItself(self, SIGSYS); // delivered once the handler returns
        errno = savedErrno;
        return;
    }
    auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    greg_t* regs = uc->uc_mcontext.gregs;
    const long args[3] = {long(regs[REG_RDI]), long(regs[REG_RSI]), long(regs[REG_RDX])};
#else
    auto* regs = uc->uc_mcontext.regs;
    const long args[3] = {long(regs[0]), long(regs[1]), long(regs[2])};
#endif
    // (Pids as the kernel reads them: the low 32 bits.)
    long answer = -EPERM;
    if (info->si_syscall == SYS_kill && pid_t(args[0]) == self)
        answer = SignalItself(self, args[1]);
    else if (info->si_syscall == SYS_tgkill && pid_t(args[0]) == self && pid_t(args[1]) == self)
        answer = SignalItself(self, args[2]);
#if defined(__x86_64__)
    regs[REG_RAX] = greg_t(answer);
#else
    regs[0] = static_cast<unsigned long long>(answer);
#endif
    errno = savedErrno;
}

bool AnswerTrappedCalls() {
    struct sigaction sa {};
    sa.sa_sigaction = OnTrappedCall;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    return ::sigaction(SIGSYS, &sa, nullptr) == 0;
}
#else
constexpr bool kTrapsCalls = false;

bool AnswerTrappedCalls() {
    return true;
}
#endif

bool Fail(QString* why, const QString& text) {
    if (why) *why = text;
    return false;
}

// A condition on argument `arg` of a call, compared as 64 bits (a value
// with high bits set never passes for a small one).
scmp_arg_cmp Arg(unsigned arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
    return scmp_arg_cmp{arg, op, a, b};
}

// The flags of the C library's fork(): a copy of the process with memory,
// files and all of its own, a child of the process (no thread, namespace or
// sibling given to the process's parent, which would not reap it) whose end
// is signalled.
constexpr scmp_datum_t kForkFlags = CSIGNAL | CLONE_CHILD_SETTID | CLONE_CHILD_CLEARTID;

// One filter being built: a call not on it is refused (EPERM).
class Filter {
public:
    Filter() : m_ctx(seccomp_init(SCMP_ACT_ERRNO(EPERM))) {}
    ~Filter() { seccomp_release(m_ctx); }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    bool made() const { return m_ctx != nullptr; }

    // Allowed when every condition holds (a call may have several such rules).
    void allow(int call, std::initializer_list<scmp_arg_cmp> conditions = {}) {
        rule(SCMP_ACT_ALLOW, call, conditions);
    }
    void allow(std::initializer_list<int> calls) {
        for (int call : calls)
            allow(call);
    }
    // Answered "no such call", so that the C library falls back to an older
    // one whose arguments the filter can see.
    void absent(int call) { rule(SCMP_ACT_ERRNO(ENOSYS), call, {}); }
    // Answered by the process's handler of SIGSYS.
    void trap(int call, std::initializer_list<scmp_arg_cmp> conditions) {
        rule(SCMP_ACT_TRAP, call, conditions);
    }

    // The program it makes, as the kernel takes it (no attribute of the
    // filter's goes with it: the process has given up new privileges
    // already); false when it cannot be made.
    bool compile(std::vector<sock_filter>* out) {
        int ends[2];
        if (m_rc != 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        // (A list of some hundred rules, far within what a pipe holds.)
        const bool exported = seccomp_export_bpf(m_ctx, ends[1]) == 0;
        ::close(ends[1]);
        QByteArray program;
        char piece[4096];
        for (ssize_t n; (n = ::read(ends[0], piece, sizeof piece)) > 0;)
            program.append(piece, n);
        ::close(ends[0]);
        if (!exported || program.isEmpty() || program.size() % qsizetype(sizeof(sock_filter)) != 0)
            return false;
        out->resize(size_t(program.size()) / sizeof(sock_filter));
        std::memcpy(out->data(), program.constData(), size_t(program.size()));
        return true;
    }

    // Loads it on top of the filters the process has, for each of its
    // threads (a library may have started one already); 0 or -errno.
    int load(bool setNoNewPrivileges) {
        if (m_rc == 0 && !setNoNewPrivileges) m_rc = seccomp_attr_set(m_ctx, SCMP_FLTATR_CTL_NNP, 0);
        if (m_rc == 0) m_rc = seccomp_attr_set(m_ctx, SCMP_FLTATR_CTL_TSYNC, 1);
        if (m_rc == 0) m_rc = seccomp_load(m_ctx);
        return m_rc;
    }

private:
    void rule(uint32_t action, int call, std::initializer_list<scmp_arg_cmp> conditions) {
        // A call this architecture does not have (libseccomp's negative
        // stand-in for it) is absent anyway.
        if (call < 0 || m_rc != 0) return;
        const int rc =
            seccomp_rule_add_array(m_ctx, action, call, unsigned(conditions.size()), conditions.begin());
        if (rc != -EEXIST) m_rc = rc; // the same rule twice is the rule
    }

    scmp_filter_ctx m_ctx;
    int m_rc = 0;
};

// What every role does on what it holds, as measured (the tests that reach
// the workers, benchmarks and the fuzz seeds through them): memory of its own,
// waits, the clock and its CPU timer, its own signals and limits, and
// reading the descriptors it was handed or opened before the doors closed.
// `writable` is the highest descriptor it may write to.
void AllowEveryRole(Filter& f, int writable, pid_t self) {
    f.allow({SCMP_SYS(read),         SCMP_SYS(pread64),
             SCMP_SYS(lseek),        SCMP_SYS(close),
             SCMP_SYS(recvfrom),
             SCMP_SYS(recvmsg), // the channel: requests and the files that come with them
             SCMP_SYS(sendto),       SCMP_SYS(poll),
             SCMP_SYS(brk),          SCMP_SYS(munmap),
             SCMP_SYS(mremap),       SCMP_SYS(madvise),
             SCMP_SYS(futex),        SCMP_SYS(clock_gettime),
             SCMP_SYS(setitimer),    SCMP_SYS(getpid),
             SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask),
             SCMP_SYS(rt_sigreturn), SCMP_SYS(restart_syscall),
             SCMP_SYS(exit_group)});
    f.allow(SCMP_SYS(gettid)); // raise() names the thread it signals (abort() raises one)
    // Error output and the channel; every other descriptor it holds is read.
    f.allow(SCMP_SYS(write), {Arg(0, SCMP_CMP_LE, scmp_datum_t(writable))});
    // Memory of its own: a file it maps is a private copy, never the file.
    f.allow(SCMP_SYS(mmap), {Arg(3, SCMP_CMP_MASKED_EQ, MAP_SHARED, 0)});
    // fstat() of a descriptor (the C library's fstatat with an empty path).
    f.allow(SCMP_SYS(newfstatat), {Arg(3, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)});
    // Its own limits, read, never set (a worker of a privileged user could
    // raise them again).
    for (const scmp_datum_t pid : {scmp_datum_t(0), scmp_datum_t(self)})
        f.allow(SCMP_SYS(prlimit64), {Arg(0, SCMP_CMP_EQ, pid), Arg(2, SCMP_CMP_EQ, 0)});
    // clone3 hides its flags where no filter can see them.
    f.absent(SCMP_SYS(clone3));
}

// Signals to itself (abort() sends one), to no other process.
void AllowSignalsToItself(Filter& f, pid_t self) {
    f.allow(SCMP_SYS(kill), {Arg(0, SCMP_CMP_EQ, scmp_datum_t(self))});
    f.allow(SCMP_SYS(tgkill), {Arg(0, SCMP_CMP_EQ, scmp_datum_t(self))});
}

// The speech worker's signals: to itself and to its own group (whose
// members, its children, end themselves through it), to no other process.
// A signal its child sends itself passes this list too, which cannot know
// the child's pid: a kill or tgkill naming any pid but those allowed here
// is trapped and answered by OnTrappedCall, which sends a signal to itself
// on (a child's to its group, which holds it alone: the worker's kill of
// itself is among these) and refuses any other. The rules of each call
// cover disjoint sets of pids, so that no order among them matters.
void AllowSignalsToGroup(Filter& f, pid_t self) {
    f.allow(SCMP_SYS(kill), {Arg(0, SCMP_CMP_EQ, 0)});
    f.allow(SCMP_SYS(tgkill), {Arg(0, SCMP_CMP_EQ, scmp_datum_t(self))});
    if (kTrapsCalls) {
        f.trap(SCMP_SYS(kill), {Arg(0, SCMP_CMP_NE, 0)});
        f.trap(SCMP_SYS(tgkill), {Arg(0, SCMP_CMP_NE, scmp_datum_t(self))});
    } else {
        f.allow(SCMP_SYS(kill), {Arg(0, SCMP_CMP_EQ, scmp_datum_t(self))});
    }
}

// A parent's copies' signals, in a list that names no pid (the parent makes
// it once for all of them): to the copy's own group, which it leads (alone,
// or with the children a speech worker makes), and to itself through it. A
// kill naming a pid and every tgkill are trapped and answered by
// OnTrappedCall, which sends a signal to itself on to its group and refuses
// any other.
void AllowCopySignals(Filter& f) {
    f.allow(SCMP_SYS(kill), {Arg(0, SCMP_CMP_EQ, 0)});
    f.trap(SCMP_SYS(kill), {Arg(0, SCMP_CMP_NE, 0)});
    f.trap(SCMP_SYS(tgkill), {});
}

// Files opened by their path, for reading only, and never for the path
// alone (O_PATH: such a descriptor names a file Landlock does not judge, a
// process's /proc folder included).
void AllowOpeningToRead(Filter& f) {
    for (int call : {SCMP_SYS(open), SCMP_SYS(openat)})
        f.allow(call, {Arg(call == SCMP_SYS(open) ? 1 : 2, SCMP_CMP_MASKED_EQ,
                           O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | __O_TMPFILE | O_PATH, 0)});
    f.absent(SCMP_SYS(openat2)); // its flags are out of the filter's sight: openat instead
}

// What the sanitizers' runtime does in a checking build, and in that build
// only: the undefined-behaviour checks try whether memory can be read by
// writing it to a pipe; the leak check at the end stops the process's
// threads (ptrace, of this process only) from a task of its own (a clone
// with these flags and no other) and reads the process's maps and threads.
// Measured on x86_64 (a worker's end with the leak check on).
void AllowSanitizerRuntime([[maybe_unused]] Filter& f, [[maybe_unused]] pid_t self) {
#if defined(__SANITIZE_ADDRESS__)
    f.allow({SCMP_SYS(pipe), SCMP_SYS(pipe2), SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(wait4),
             SCMP_SYS(getdents64), SCMP_SYS(mprotect), SCMP_SYS(sched_yield), SCMP_SYS(sigaltstack),
             SCMP_SYS(gettid), SCMP_SYS(getppid), SCMP_SYS(readlink), SCMP_SYS(nanosleep), SCMP_SYS(exit)});
    f.allow(SCMP_SYS(ptrace), {Arg(1, SCMP_CMP_EQ, scmp_datum_t(self))});
    constexpr scmp_datum_t tracer = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_UNTRACED;
    f.allow(SCMP_SYS(clone), {Arg(0, SCMP_CMP_MASKED_EQ, ~scmp_datum_t(CSIGNAL), tracer)});
    for (int option : {PR_SET_PTRACER, PR_GET_DUMPABLE, PR_SET_DUMPABLE})
        f.allow(SCMP_SYS(prctl), {Arg(0, SCMP_CMP_EQ, scmp_datum_t(option))});
    // (Its task ends with the process: killed, as the speech worker's children.)
    f.allow(SCMP_SYS(prctl), {Arg(0, SCMP_CMP_EQ, PR_SET_PDEATHSIG), Arg(1, SCMP_CMP_EQ, SIGKILL)});
    AllowOpeningToRead(f);
    // The leak check lists the process's threads through the plain open
    // and getdents of x86_64 (the C library's open() is openat), read-only
    // too, folders included (020000000: the bit that makes O_TMPFILE).
    f.allow(SCMP_SYS(open),
            {Arg(1, SCMP_CMP_MASKED_EQ, O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | 020000000 | O_PATH, 0)});
    f.allow(SCMP_SYS(getdents));
#endif
}

// What a role does once its doors are closed (its signals aside, which the
// caller adds: the rules of each of kill and tgkill must cover disjoint sets
// of pids).
void AllowRoleCalls(Filter& f, const SandboxOptions& options, pid_t self) {
    AllowEveryRole(f, options.channel, self);
    if (options.opensPaths) {
        // Files opened by their path, for reading only, and what the C
        // library and FFmpeg ask of a path before they open it (in the
        // empty root, where the kernel allows one, nothing but its folders
        // is found).
        AllowOpeningToRead(f);
        f.allow({SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(access)});
    }
    if (options.mayFork) {
        // Copies of itself, waited for, and stopped by shutting the socket
        // they speak on; signals to its own group too (AllowSignalsToGroup),
        // which holds nothing but the worker and its children.
        f.allow(SCMP_SYS(clone), {Arg(0, SCMP_CMP_MASKED_EQ, ~kForkFlags, 0)});
        f.allow({SCMP_SYS(wait4), SCMP_SYS(shutdown), SCMP_SYS(ppoll), SCMP_SYS(recvmsg), SCMP_SYS(getppid),
                 SCMP_SYS(set_robust_list), SCMP_SYS(sigaltstack)});
        // A child: ends when the worker does (killed, whatever it is doing),
        // leads a group of its own and loads its own list on top of this one.
        f.allow(SCMP_SYS(prctl), {Arg(0, SCMP_CMP_EQ, PR_SET_PDEATHSIG), Arg(1, SCMP_CMP_EQ, SIGKILL)});
        f.allow(SCMP_SYS(setpgid), {Arg(0, SCMP_CMP_EQ, 0), Arg(1, SCMP_CMP_EQ, 0)});
        f.allow(SCMP_SYS(seccomp));
    }
    AllowSanitizerRuntime(f, self);
}

// Every descriptor above `last` closed.
void CloseAbove(int last) {
    if (::syscall(SYS_close_range, last + 1, ~0u, 0) != 0) {
        for (int fd = last + 1; fd < 1024; ++fd)
            ::close(fd);
    }
}

// No core dump, and no file grows: a file that grows is a file written.
void GiveUpWriting() {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const rlimit noFiles{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &noFiles);
    ::signal(SIGXFSZ, SIG_IGN); // such a write fails instead of ending the worker
}

// The address space limited to what the process holds now and `budget`
// more (never above a limit it has already).
bool LimitMemory([[maybe_unused]] qint64 budget) {
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer reserves terabytes of address space up front: a
    // checking build runs its workers without this limit.)
    if (budget <= 0) return true;
    rlimit as{};
    ::getrlimit(RLIMIT_AS, &as);
    s_memoryLimit = AddressSpace() + budget;
    if (as.rlim_max != RLIM_INFINITY) s_memoryLimit = std::min(s_memoryLimit, qint64(as.rlim_max));
    as = {rlim_t(s_memoryLimit), rlim_t(s_memoryLimit)};
    return ::setrlimit(RLIMIT_AS, &as) == 0;
#else
    return true;
#endif
}

} // namespace

bool EnterSandbox(const SandboxOptions& options, QString* why) {
    // Nothing of the parent's beyond the channel and the standard three.
    CloseAbove(options.channel);
    // What the memory check reads, opened while paths may still be opened (not
    // in a worker that makes copies of itself: they would read its figures).
    if (s_status < 0 && !options.mayFork) s_status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    GiveUpWriting();
    if (!LimitMemory(options.memoryBudget))
        return Fail(why, QStringLiteral("The memory limit cannot be set."));
    // The worker and its children signal one another through their own
    // group, never the program's.
    if (options.mayFork && ::getpgrp() != ::getpid() && ::setpgid(0, 0) != 0)
        return Fail(why, QStringLiteral("The worker cannot make a process group of its own."));
    // A call of its children's that names another process is trapped (see
    // AllowSignalsToGroup): answered, never the end of the process.
    if (options.mayFork && !AnswerTrappedCalls())
        return Fail(why, QStringLiteral("The worker cannot answer the calls its filter traps."));

    const QStringList folders = options.opensPaths ? options.readFolders : QStringList();
    // The empty root, made while mounts may still be made (Landlock and the
    // filter forbid them): what the worker reads is open or loaded already,
    // but for its folders.
    bool stuck = false;
    s_emptyRoot = s_privateMounts && MakeEmptyRoot(folders, &stuck);
    if (stuck) return Fail(why, QStringLiteral("The worker's root cannot be set up."));
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return Fail(why, QStringLiteral("The worker cannot give up its privileges."));

#if defined(__SANITIZE_ADDRESS__)
    // The checking runtime's calls to open are on the list in this build:
    // the paths are held here instead (the program runs its workers without
    // the leak check, the one part of the runtime that reads files).
    s_pathsConfined = ConfineReadingTo(folders);
#else
    if (options.opensPaths) s_pathsConfined = ConfineReadingTo(folders);
#endif

    Filter f;
    if (!f.made()) return Fail(why, QStringLiteral("The system-call filter cannot be made."));
    const pid_t self = ::getpid();
    AllowRoleCalls(f, options, self);
    if (options.mayFork)
        AllowSignalsToGroup(f, self);
    else
        AllowSignalsToItself(f, self);
    if (const int rc = f.load(true); rc != 0)
        return Fail(why, QStringLiteral("The system-call filter cannot be set up (%1).").arg(-rc));
    return true;
}

bool EnterSynthesisSandbox(QString* why) {
    // Its own group, which its signals then reach (the worker's filter lets
    // a process signal only the worker's pid or its own group, and its
    // handler sends a signal to itself there), and which holds it alone: it
    // makes no process.
    if (::setpgid(0, 0) != 0)
        return Fail(why, QStringLiteral("The synthesis cannot lead a group of its own."));
    s_aloneInGroup = 1;
    Filter f;
    if (!f.made()) return Fail(why, QStringLiteral("The system-call filter cannot be made."));
    AllowEveryRole(f, STDERR_FILENO, ::getpid());
    AllowSignalsToItself(f, ::getpid());
    f.allow(SCMP_SYS(kill), {Arg(0, SCMP_CMP_EQ, 0)});
    // The engine loads the dictionary of a language it switches to while it
    // reads the text (English, for letters and words of other languages, in
    // most voices): by its path, for reading.
    AllowOpeningToRead(f);
    f.allow(SCMP_SYS(newfstatat));
    AllowSanitizerRuntime(f, ::getpid());
    // No new privileges were set by the worker already.
    if (const int rc = f.load(false); rc != 0)
        return Fail(why, QStringLiteral("The system-call filter cannot be set up (%1).").arg(-rc));
    return true;
}

namespace {

void EndThisThread(int) {
    ::syscall(SYS_exit, 0); // this thread alone, nothing of it unwound
}

// Whether thread `tid` of this process waits in a futex wait without a time
// limit (in which a thread holds no lock of the C library's).
bool WaitsForEver(const QString& tid) {
    QFile f(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    if (!f.open(QIODevice::ReadOnly)) return false;
    // The call's number, then its arguments: futex(address, operation, value, timeout, ...).
    const QList<QByteArray> call = f.readAll().trimmed().split(' ');
    if (call.size() < 5 || call[0].toLong() != SYS_futex) return false;
    bool ok = false;
    const long operation = call[2].toLong(&ok, 16) & FUTEX_CMD_MASK;
    return ok && (operation == FUTEX_WAIT || operation == FUTEX_WAIT_BITSET) && call[4] == "0x0";
}

// Ends every other thread of the process once it waits for ever, holding
// nothing; false when one does not come to such a wait within `timeoutMs`.
// The speech engine starts one for requests of a mode of its that the
// workers do not use (each synthesis runs in a copy without it): it waits
// on a condition nobody signals.
bool EndWaitingThreads(int timeoutMs) {
    const QString self = QString::number(::syscall(SYS_gettid));
    struct sigaction end {};
    struct sigaction before {};
    end.sa_handler = EndThisThread;
    sigemptyset(&end.sa_mask);
    if (::sigaction(SIGUSR2, &end, &before) != 0) return false;
    timespec start{}, now{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    bool alone = false;
    for (;;) {
        QStringList others =
            QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        others.removeAll(self);
        alone = others.isEmpty();
        if (alone) break;
        for (const QString& tid : others)
            if (WaitsForEver(tid)) ::syscall(SYS_tgkill, ::getpid(), tid.toInt(), SIGUSR2);
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 > timeoutMs) break;
        const timespec moment{0, 1000000};
        ::nanosleep(&moment, nullptr);
    }
    ::sigaction(SIGUSR2, &before, nullptr);
    return alone;
}

} // namespace

bool EnterParentSandbox(const SandboxOptions& copies, QString* why) {
    // Its copies' signals to themselves are trapped by its list (which
    // cannot know their pids) and sent on to their own groups.
    if (!kTrapsCalls)
        return Fail(why, QStringLiteral("The worker's copies could not signal themselves on this machine."));
    // A copy has the thread that made it and no other: were there another,
    // a lock it held would stay held in the copy for ever. A thread that
    // waits for ever, holding nothing, is ended first.
    if (!EndWaitingThreads(2000) || StatusNumber("Threads") != 1)
        return Fail(why, QStringLiteral("The worker's parent runs more than one thread."));
    // Nothing of the program's beyond the channel and the standard three.
    CloseAbove(copies.channel);
    const QStringList folders = copies.opensPaths ? copies.readFolders : QStringList();
#if defined(__SANITIZE_ADDRESS__)
    const bool confine = true; // (in every role, as EnterSandbox has it in this build)
#else
    const bool confine = copies.opensPaths;
#endif
    GiveUpWriting();
    // It holds no more than a copy may: no file it reads makes it grow.
    if (!LimitMemory(copies.memoryBudget))
        return Fail(why, QStringLiteral("The memory limit cannot be set."));
    // A group of its own, which each copy then leaves for one of its own:
    // a signal to the group is a signal to itself.
    if (::getpgrp() != ::getpid() && ::setpgid(0, 0) != 0)
        return Fail(why, QStringLiteral("The worker cannot make a process group of its own."));
    s_aloneInGroup = 1;
    if (!AnswerTrappedCalls())
        return Fail(why, QStringLiteral("The worker cannot answer the calls its filter traps."));
    // The empty root its copies share, each in a mount namespace of its own.
    bool stuck = false;
    s_emptyRoot = s_privateMounts && MakeEmptyRoot(folders, &stuck);
    if (stuck) return Fail(why, QStringLiteral("The worker's root cannot be set up."));
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return Fail(why, QStringLiteral("The worker cannot give up its privileges."));

    // Its copies' paths confined as a worker's are, and its own with them.
    if (confine) s_pathsConfined = ConfineReadingTo(folders);

    // Its own list holds what its copies do (a copy's list is loaded on top
    // of it), and beyond that what it takes to make a copy and for the copy
    // to enter its sandbox: no path opened but beneath its copies' folders,
    // no process reached but itself.
    Filter f;
    if (!f.made()) return Fail(why, QStringLiteral("The system-call filter cannot be made."));
    const pid_t self = ::getpid();
    AllowRoleCalls(f, copies, self);
    AllowSignalsToGroup(f, self);
    f.allow(SCMP_SYS(clone), {Arg(0, SCMP_CMP_MASKED_EQ, ~(kForkFlags | CLONE_PARENT), 0)});
    f.allow(SCMP_SYS(getppid));
    f.allow(SCMP_SYS(prctl), {Arg(0, SCMP_CMP_EQ, PR_SET_PDEATHSIG), Arg(1, SCMP_CMP_EQ, SIGKILL)});
    f.allow(SCMP_SYS(setpgid), {Arg(0, SCMP_CMP_EQ, 0), Arg(1, SCMP_CMP_EQ, 0)});
    f.allow({SCMP_SYS(dup2), SCMP_SYS(dup3), SCMP_SYS(close_range), SCMP_SYS(seccomp)});
    f.allow(SCMP_SYS(unshare), {Arg(0, SCMP_CMP_EQ, CLONE_NEWNS)});
    // A copy's limits, set lower (its memory) or as they are: no process
    // may raise a hard limit without the privilege.
    f.allow(SCMP_SYS(prlimit64), {Arg(0, SCMP_CMP_EQ, 0)});

    // The copies' own list, made once here: a copy loads it as it is.
    Filter copy;
    if (!copy.made()) return Fail(why, QStringLiteral("The system-call filter cannot be made."));
    AllowRoleCalls(copy, copies, 0);
    AllowCopySignals(copy);
    if (!copy.compile(&s_copyFilter))
        return Fail(why, QStringLiteral("The workers' system-call filter cannot be made."));

    if (const int rc = f.load(false); rc != 0)
        return Fail(why, QStringLiteral("The system-call filter cannot be set up (%1).").arg(-rc));
    return true;
}

pid_t ForkCopy() {
    // The flags of a plain fork, but a child of the parent's own parent:
    // the program reaps the copy, reads how it ended and what it spent, and
    // the copy's parent-death signal follows the program, not this process.
    const long pid = ::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, nullptr, nullptr, nullptr, 0);
    return pid < 0 ? -errno : pid_t(pid);
}

bool LeaveParent(const SandboxOptions& options, int channel, QString* why) {
    // A group of its own, which it leads alone, before anything else: its
    // signals to itself go there (the parent's handler of SIGSYS, which it
    // keeps, sends them on), never to the parent's.
    if (::setpgid(0, 0) != 0)
        return Fail(why, QStringLiteral("The worker cannot make a process group of its own."));
    // Its channel where the parent's was.
    if (channel != options.channel && (::dup2(channel, options.channel) < 0 || ::close(channel) != 0))
        return Fail(why, QStringLiteral("The worker's channel cannot be set up."));
    // Nothing of the parent's.
    CloseAbove(options.channel);
    // The parent's empty root, in a mount namespace of the copy's own.
    if (s_privateMounts && ::unshare(CLONE_NEWNS) != 0)
        return Fail(why, QStringLiteral("The worker's root cannot be set up."));
    return true;
}

bool EnterCopySandbox(const SandboxOptions& options, int figures, QString* why) {
    // Its figures at the descriptor after the channel, kept for the memory
    // check where EnterSandbox keeps them, else read once for its limit.
    if (figures < 0) return Fail(why, QStringLiteral("The worker cannot read its own figures."));
    if (figures != options.channel + 1) {
        if (::dup2(figures, options.channel + 1) < 0)
            return Fail(why, QStringLiteral("The worker cannot keep its own figures."));
        ::close(figures);
    }
    s_status = options.channel + 1;
    if (!LimitMemory(options.memoryBudget))
        return Fail(why, QStringLiteral("The memory limit cannot be set."));
    if (options.mayFork) {
        ::close(s_status);
        s_status = -1;
    }
    // The list the parent made for its copies (no new privileges were set
    // by the parent already).
    sock_fprog program{};
    program.len = static_cast<unsigned short>(s_copyFilter.size());
    program.filter = s_copyFilter.data();
    if (s_copyFilter.empty() || ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
        return Fail(why, QStringLiteral("The system-call filter cannot be set up (%1).").arg(errno));
    return true;
}

bool PrepareEmptyRoot() {
    if (s_privateMounts) return true;
    if (StatusNumber("Threads") != 1) return false;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        // The same user inside as outside: the folders of the empty root
        // need an owner the namespace knows. (Its groups cannot be changed
        // there, which a process that is not root must say first.)
        WriteProcFile("/proc/self/setgroups", "deny");
        if (!WriteProcFile("/proc/self/uid_map",
                           QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map",
                           QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
            return false;
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    // Nothing mounted or unmounted here reaches the system's mounts.
    s_privateMounts = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return s_privateMounts;
}

bool PathsConfined() {
    return s_pathsConfined;
}

bool EmptyRoot() {
    return s_emptyRoot;
}

void LimitCpu(int milliseconds) {
    itimerval t{};
    t.it_value.tv_sec = milliseconds / 1000;
    t.it_value.tv_usec = (milliseconds % 1000) * 1000;
    ::setitimer(ITIMER_PROF, &t, nullptr);
}

bool NearMemoryLimit() {
    if (s_memoryLimit <= 0) return false;
    // Within reach: FFmpeg asks for no more than 64 MB at once, so a request
    // that failed for memory left the peak at most that far below the limit.
    return StatusBytes("VmPeak") + (qint64(72) << 20) >= s_memoryLimit;
}

qint64 AddressSpace() {
    return StatusBytes("VmSize");
}

} // namespace worker
