#include "worker/Sandbox.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <linux/landlock.h>
#include <linux/sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace worker {

namespace {

qint64 g_memoryLimit = 0; // bytes of address space; 0 when none is set
// /proc/self/status, opened before the filter is set: inside the sandbox a
// media worker opens no path, and reads its memory figures through this.
int g_status = -1;

// A field of /proc/self/status, in bytes.
qint64 StatusBytes(const char* field) {
    const int fd = g_status >= 0 ? g_status : ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    QByteArray text(8192, '\0');
    const ssize_t n = ::pread(fd, text.data(), size_t(text.size()), 0);
    if (fd != g_status) ::close(fd);
    text.truncate(n > 0 ? qsizetype(n) : 0);
    const QByteArray key = QByteArray(field) + ':';
    const qsizetype at = text.indexOf(key);
    if (at < 0) return 0;
    const qsizetype end = text.indexOf('\n', at);
    const QByteArray kb = text.mid(at + key.size(), end - at - key.size()).trimmed().split(' ').value(0);
    return kb.toLongLong() * 1024;
}

bool g_pathsConfined = false;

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

bool Fail(QString* why, const QString& text) {
    if (why) *why = text;
    return false;
}

// A condition on argument `arg` of a call, compared as 64 bits (a value
// with high bits set never passes for a small one).
scmp_arg_cmp Arg(unsigned arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
    return scmp_arg_cmp{arg, op, a, b};
}

// The flags of a clone that makes a namespace of any kind.
constexpr scmp_datum_t kNewNamespaces =
    CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;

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
    // Signals to itself (abort() sends one), to no other process.
    f.allow(SCMP_SYS(kill), {Arg(0, SCMP_CMP_EQ, scmp_datum_t(self))});
    f.allow(SCMP_SYS(tgkill), {Arg(0, SCMP_CMP_EQ, scmp_datum_t(self))});
    // clone3 hides its flags where no filter can see them.
    f.absent(SCMP_SYS(clone3));
}

// Files opened by their path, for reading only.
void AllowOpeningToRead(Filter& f) {
    for (int call : {SCMP_SYS(open), SCMP_SYS(openat)})
        f.allow(call, {Arg(call == SCMP_SYS(open) ? 1 : 2, SCMP_CMP_MASKED_EQ,
                           O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | __O_TMPFILE, 0)});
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
    for (int option : {PR_SET_PTRACER, PR_SET_PDEATHSIG, PR_GET_DUMPABLE, PR_SET_DUMPABLE})
        f.allow(SCMP_SYS(prctl), {Arg(0, SCMP_CMP_EQ, scmp_datum_t(option))});
    AllowOpeningToRead(f);
    // The leak check lists the process's threads through the plain open
    // and getdents of x86_64 (the C library's open() is openat), read-only
    // too, folders included (020000000: the bit that makes O_TMPFILE).
    f.allow(SCMP_SYS(open),
            {Arg(1, SCMP_CMP_MASKED_EQ, O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | 020000000, 0)});
    f.allow(SCMP_SYS(getdents));
#endif
}

} // namespace

bool EnterSandbox(const SandboxOptions& options, QString* why) {
    // Nothing of the parent's beyond the channel and the standard three.
    if (::syscall(SYS_close_range, options.channel + 1, ~0u, 0) != 0) {
        for (int fd = options.channel + 1; fd < 1024; ++fd)
            ::close(fd);
    }
    // What the memory check reads, opened while paths may still be opened (not
    // in a worker that makes copies of itself: they would read its figures).
    if (g_status < 0 && !options.mayFork) g_status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // A file that grows is a file written: none may be.
    const rlimit noFiles{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &noFiles);
    ::signal(SIGXFSZ, SIG_IGN); // such a write fails instead of ending the worker
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer reserves terabytes of address space up front: a
    // checking build runs its workers without this limit.)
    if (options.memoryBudget > 0) {
        g_memoryLimit = AddressSpace() + options.memoryBudget;
        const rlimit as{rlim_t(g_memoryLimit), rlim_t(g_memoryLimit)};
        if (::setrlimit(RLIMIT_AS, &as) != 0)
            return Fail(why, QStringLiteral("The memory limit cannot be set."));
    }
#endif
    // The worker and its children signal one another through their own
    // group, never the program's.
    if (options.mayFork && ::getpgrp() != ::getpid() && ::setpgid(0, 0) != 0)
        return Fail(why, QStringLiteral("The worker cannot make a process group of its own."));
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return Fail(why, QStringLiteral("The worker cannot give up its privileges."));

    QStringList folders = options.opensPaths ? options.readFolders : QStringList();
#if defined(__SANITIZE_ADDRESS__)
    // The checking runtime's calls to open are on the list in this build:
    // the paths are held here instead (the program runs its workers without
    // the leak check, the one part of the runtime that reads files).
    g_pathsConfined = ConfineReadingTo(folders);
#else
    if (options.opensPaths) g_pathsConfined = ConfineReadingTo(folders);
#endif

    Filter f;
    if (!f.made()) return Fail(why, QStringLiteral("The system-call filter cannot be made."));
    const pid_t self = ::getpid();
    AllowEveryRole(f, options.channel, self);
    if (options.opensPaths) {
        // Files opened by their path, for reading only, and what the C
        // library and FFmpeg ask of a path before they open it.
        AllowOpeningToRead(f);
        f.allow({SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(access)});
    }
    if (options.mayFork) {
        // Copies of itself, waited for, and stopped by shutting the socket
        // they speak on; signals to its own group too, which holds nothing
        // but the worker and its children.
        f.allow(SCMP_SYS(clone), {Arg(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD | kNewNamespaces, 0)});
        f.allow({SCMP_SYS(wait4), SCMP_SYS(shutdown), SCMP_SYS(ppoll), SCMP_SYS(recvmsg), SCMP_SYS(getppid),
                 SCMP_SYS(set_robust_list), SCMP_SYS(sigaltstack)});
        f.allow(SCMP_SYS(kill), {Arg(0, SCMP_CMP_EQ, 0)});
        // A child: ends when the worker does, leads a group of its own and
        // loads its own list on top of this one.
        f.allow(SCMP_SYS(prctl), {Arg(0, SCMP_CMP_EQ, PR_SET_PDEATHSIG)});
        f.allow(SCMP_SYS(setpgid), {Arg(0, SCMP_CMP_EQ, 0), Arg(1, SCMP_CMP_EQ, 0)});
        f.allow(SCMP_SYS(seccomp));
    }
    AllowSanitizerRuntime(f, self);
    if (const int rc = f.load(true); rc != 0)
        return Fail(why, QStringLiteral("The system-call filter cannot be set up (%1).").arg(-rc));
    return true;
}

bool EnterSynthesisSandbox(QString* why) {
    // Its own group, which its signals then reach (the worker's filter lets
    // a process signal only the worker's pid or its own group).
    if (::setpgid(0, 0) != 0)
        return Fail(why, QStringLiteral("The synthesis cannot lead a group of its own."));
    Filter f;
    if (!f.made()) return Fail(why, QStringLiteral("The system-call filter cannot be made."));
    AllowEveryRole(f, STDERR_FILENO, ::getpid());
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

bool PathsConfined() {
    return g_pathsConfined;
}

void LimitCpu(int milliseconds) {
    itimerval t{};
    t.it_value.tv_sec = milliseconds / 1000;
    t.it_value.tv_usec = (milliseconds % 1000) * 1000;
    ::setitimer(ITIMER_PROF, &t, nullptr);
}

bool NearMemoryLimit() {
    if (g_memoryLimit <= 0) return false;
    // Within reach: FFmpeg asks for no more than 64 MB at once, so a request
    // that failed for memory left the peak at most that far below the limit.
    return StatusBytes("VmPeak") + (qint64(72) << 20) >= g_memoryLimit;
}

qint64 AddressSpace() {
    return StatusBytes("VmSize");
}

} // namespace worker
