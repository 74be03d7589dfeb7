#include "components/WorkerProcess.h"

#include "components/OffGuiThread.h"
#include "components/WorkerProtocol.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace components {

namespace {

// How long a new worker may take to start (the libraries it loads included).
constexpr int kStartTimeoutMs = 30000;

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

QString WorkerProcess::ProgramPath() {
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self).absolutePath() + QStringLiteral("/corvane-worker");
}

std::unique_ptr<WorkerProcess> WorkerProcess::Start(Role role, QString* why) {
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return std::unique_ptr<WorkerProcess>();
    };
    const QByteArray program = QFile::encodeName(ProgramPath());
    if (::access(program.constData(), X_OK) != 0)
        return fail(QStringLiteral("The worker program %1 is missing.").arg(ProgramPath()));
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return fail(
            QStringLiteral("A worker cannot be started: %1.").arg(QString::fromLocal8Bit(strerror(errno))));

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
    std::vector<char*> envp;
    for (QByteArray& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    QByteArray roleName = role == Role::Media ? QByteArray("media") : QByteArray("speech");
    QByteArray channel("3");
    char* argv[] = {const_cast<char*>(program.constData()), roleName.data(), channel.data(), nullptr};

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.constData(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return fail(
            QStringLiteral("A worker cannot be started: %1.").arg(QString::fromLocal8Bit(strerror(rc))));
    }
    std::unique_ptr<WorkerProcess> w(new WorkerProcess);
    w->m_role = role;
    w->m_pid = pid;
    w->m_fd = fds[0];
    wire::Message ready;
    if (!w->Receive(ready, kStartTimeoutMs) || ready.type != wire::kReady) {
        w->Stop(Fault::Start);
        return fail(QStringLiteral("A worker could not be started."));
    }
    wire::Reader r(ready.body);
    r.u32();
    w->m_budget = r.i64();
    const QString cannot = r.text();
    if (!cannot.isEmpty()) {
        w->Stop(Fault::Start);
        return fail(cannot);
    }
    return w;
}

WorkerProcess::~WorkerProcess() {
    if (!m_reaped && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        Reap(true);
    }
    if (m_fd >= 0) ::close(m_fd);
}

void WorkerProcess::Reap(bool block) {
    if (m_reaped || m_pid <= 0) return;
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got != m_pid) return;
    m_reaped = true;
    if (m_fault != Fault::None) return; // already judged (stopped by us, or said so itself)
    if (WIFSIGNALED(status)) {
        switch (WTERMSIG(status)) {
        case SIGXCPU:
        case SIGPROF:
            m_fault = Fault::Time;
            break;
        case SIGKILL:
        case SIGTERM:
            m_fault = Fault::Killed;
            break;
        default:
            m_fault = Fault::Crash;
        }
    } else {
        m_fault = Fault::Crash; // it has no reason to end by itself while we talk to it
    }
}

void WorkerProcess::Stop(Fault why) {
    if (m_fault == Fault::None) m_fault = why;
    if (!m_reaped && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        Reap(true);
    }
}

bool WorkerProcess::Idle() {
    if (!Alive()) return false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 0) return true;
    Stop(Fault::Killed); // ended, or speaking out of turn: either way not to be used
    return false;
}

bool WorkerProcess::Send(quint32 type, const QByteArray& body) {
    return Send(type, body, -1);
}

bool WorkerProcess::Send(quint32 type, const QByteArray& body, int passed) {
    if (!Alive()) return false;
    if (wire::Send(m_fd, type, body, passed)) return true;
    Reap(true); // the socket is gone: so is the worker, or it soon will be
    if (m_fault == Fault::None) Stop(Fault::Crash);
    return false;
}

bool WorkerProcess::Receive(wire::Message& out, int timeoutMs) {
    if (m_role == Role::Media) RefuseGuiThread("WorkerProcess::Receive");
    if (!Alive()) return false;
    switch (wire::Receive(m_fd, out, timeoutMs)) {
    case wire::Received::Message:
        if (out.type == wire::kOverMemory) {
            Stop(Fault::Memory);
            return false;
        }
        return true;
    case wire::Received::TimedOut:
        Stop(Fault::Stall);
        return false;
    case wire::Received::Closed:
        Reap(true);
        if (m_fault == Fault::None) m_fault = Fault::Crash;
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

} // namespace components
