#include "worker/Sandbox.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/sched.h>
#include <seccomp.h>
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
    QByteArray text;
    if (g_status >= 0) {
        char buffer[4096];
        const ssize_t n = ::pread(g_status, buffer, sizeof buffer, 0);
        if (n <= 0) return 0;
        text = QByteArray(buffer, qsizetype(n));
    } else {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        text = f.readAll();
    }
    const QByteArray key = QByteArray(field) + ':';
    const qsizetype at = text.indexOf(key);
    if (at < 0) return 0;
    const qsizetype end = text.indexOf('\n', at);
    const QByteArray kb = text.mid(at + key.size(), end - at - key.size()).trimmed().split(' ').value(0);
    return kb.toLongLong() * 1024;
}

bool Fail(QString* why, const QString& text) {
    if (why) *why = text;
    return false;
}

// Refuses a call with EPERM, whatever its arguments.
int Deny(scmp_filter_ctx ctx, int call) {
    return seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), call, 0);
}

} // namespace

bool EnterSandbox(const SandboxOptions& options, QString* why) {
    // Nothing of the parent's beyond the channel and the standard three.
    if (::syscall(SYS_close_range, options.channel + 1, ~0u, 0) != 0) {
        for (int fd = options.channel + 1; fd < 1024; ++fd)
            ::close(fd);
    }
    // (Not in a worker that makes copies of itself: they would read its figures.)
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
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return Fail(why, QStringLiteral("The worker cannot give up its privileges."));

    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (!ctx) return Fail(why, QStringLiteral("The system-call filter cannot be made."));
    int rc = 0;
    auto add = [&rc](int r) {
        if (r != 0 && rc == 0) rc = r;
    };
    // No programs.
    for (int call : {SCMP_SYS(execve), SCMP_SYS(execveat)})
        add(Deny(ctx, call));
    // No sockets beyond the channel it was given.
    for (int call : {SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind),
                     SCMP_SYS(listen), SCMP_SYS(accept), SCMP_SYS(accept4)})
        add(Deny(ctx, call));
    // No writing to the file system, nor to any descriptor but the channel
    // and the standard ones (which lead nowhere but the program's own error output).
    for (int call : {SCMP_SYS(creat),
                     SCMP_SYS(rename),
                     SCMP_SYS(renameat),
                     SCMP_SYS(renameat2),
                     SCMP_SYS(unlink),
                     SCMP_SYS(unlinkat),
                     SCMP_SYS(mkdir),
                     SCMP_SYS(mkdirat),
                     SCMP_SYS(rmdir),
                     SCMP_SYS(link),
                     SCMP_SYS(linkat),
                     SCMP_SYS(symlink),
                     SCMP_SYS(symlinkat),
                     SCMP_SYS(truncate),
                     SCMP_SYS(ftruncate),
                     SCMP_SYS(fallocate),
                     SCMP_SYS(chmod),
                     SCMP_SYS(fchmod),
                     SCMP_SYS(fchmodat),
                     SCMP_SYS(chown),
                     SCMP_SYS(fchown),
                     SCMP_SYS(fchownat),
                     SCMP_SYS(lchown),
                     SCMP_SYS(mknod),
                     SCMP_SYS(mknodat),
                     SCMP_SYS(utime),
                     SCMP_SYS(utimes),
                     SCMP_SYS(utimensat),
                     SCMP_SYS(futimesat),
                     SCMP_SYS(setxattr),
                     SCMP_SYS(lsetxattr),
                     SCMP_SYS(fsetxattr),
                     SCMP_SYS(removexattr),
                     SCMP_SYS(lremovexattr),
                     SCMP_SYS(fremovexattr),
                     SCMP_SYS(pwrite64),
                     SCMP_SYS(pwritev),
                     SCMP_SYS(pwritev2),
                     SCMP_SYS(sendfile),
                     SCMP_SYS(splice),
                     SCMP_SYS(tee),
                     SCMP_SYS(copy_file_range),
                     SCMP_SYS(name_to_handle_at),
                     SCMP_SYS(open_by_handle_at),
                     SCMP_SYS(mount),
                     SCMP_SYS(umount2),
                     SCMP_SYS(ptrace),
                     SCMP_SYS(process_vm_writev),
                     SCMP_SYS(process_vm_readv),
                     SCMP_SYS(unshare),
                     SCMP_SYS(setns),
                     SCMP_SYS(chroot),
                     SCMP_SYS(pivot_root),
                     SCMP_SYS(bpf),
                     SCMP_SYS(perf_event_open),
                     SCMP_SYS(io_uring_setup),
                     SCMP_SYS(keyctl),
                     SCMP_SYS(add_key),
                     SCMP_SYS(request_key)})
        add(Deny(ctx, call));
    for (int call : {SCMP_SYS(write), SCMP_SYS(writev)})
        add(seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), call, 1,
                             SCMP_A0(SCMP_CMP_GT, scmp_datum_t(options.channel))));
    // Files open for reading only.
    for (const scmp_datum_t flag :
         {scmp_datum_t(O_WRONLY), scmp_datum_t(O_RDWR), scmp_datum_t(O_CREAT), scmp_datum_t(O_TRUNC),
          scmp_datum_t(O_APPEND), scmp_datum_t(__O_TMPFILE)}) {
        add(seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(open), 1,
                             SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag)));
        add(seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(openat), 1,
                             SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag)));
    }
    // openat2 hides its flags where no filter can see them; the C library
    // falls back to openat.
    add(seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2), 0));
    // Threads, but no other processes (clone3 hides its flags too).
    add(seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0));
    if (!options.mayFork) {
        add(Deny(ctx, SCMP_SYS(fork)));
        add(Deny(ctx, SCMP_SYS(vfork)));
        add(seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                             SCMP_A0(SCMP_CMP_MASKED_EQ, scmp_datum_t(CLONE_THREAD), 0)));
        // Signals to itself only (abort() sends one).
        add(seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(kill), 1,
                             SCMP_A0(SCMP_CMP_NE, scmp_datum_t(::getpid()))));
        add(seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(tgkill), 1,
                             SCMP_A0(SCMP_CMP_NE, scmp_datum_t(::getpid()))));
    }
    if (rc == 0) rc = seccomp_load(ctx);
    seccomp_release(ctx);
    if (rc != 0) return Fail(why, QStringLiteral("The system-call filter cannot be set up (%1).").arg(-rc));
    return true;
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
