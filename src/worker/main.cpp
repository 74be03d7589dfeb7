// corvane-worker: the program's worker processes. Started by the program
// (components/WorkerProcess.h) with one end of a socket as descriptor 3, its
// role and the program's process id: "media" examines and decodes files with FFmpeg, "speech" speaks
// texts with espeak-ng. It loads what it needs, gives up everything else
// (Sandbox.h), says it is ready and answers until the socket closes.
//
// "corvane-worker --check-sandbox <folder>" enters the same sandbox and
// tries what it forbids, one line each, for the tests.
#include "components/EspeakLibrary.h"
#include "components/FFmpegHandles.h"
#include "components/FFmpegLibrary.h"
#include "components/WorkerProtocol.h"
#include "components/WorkerWire.h"
#include "worker/MediaService.h"
#include "worker/Sandbox.h"
#include "worker/SpeechService.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The memory a media worker may use beyond what it holds once its libraries
// are loaded. The largest ordinary files need a few tens of megabytes at a
// time (a cover picture of several megabytes read with its tag, a decoder's
// tables, a piece of samples); this leaves ample room, and a file that asks
// for more fails instead of taking the machine's memory.
constexpr qint64 kMediaMemoryBudget = qint64(192) << 20;
// The memory a speech worker may use beyond what it holds once the engine is
// set up (and each synthesis, a copy of it): the engine needs a few
// megabytes for a voice's dictionary and the text it is reading.
constexpr qint64 kSpeechMemoryBudget = qint64(256) << 20;

namespace wire = components::wire;

// What the worker says when it is ready: the protocol and build it speaks,
// and why it cannot work (empty when it can).
QByteArray Ready(const QString& cannot) {
    return wire::Writer().u32(wire::kProtocolVersion).text(wire::BuildId()).text(cannot).data();
}

int RunMedia(int channel) {
    // Everything loaded before the doors close: the libraries, and what
    // FFmpeg works out once (its list of decoders).
    if (!components::ffmpeg::Available()) {
        // Said, so that what needs FFmpeg can say why it cannot work.
        wire::Send(channel, wire::kReady, Ready(components::ffmpeg::ErrorText(0)));
        return 3;
    }
    components::ffmpeg::QuietLogging();
    components::ff().av_max_alloc(components::ffmpeg::kMaxFFmpegAllocation);
    worker::WatchFFmpegErrors(channel);

    worker::SandboxOptions options;
    options.channel = channel;
    options.memoryBudget = kMediaMemoryBudget;
    QString why;
    if (!worker::EnterSandbox(options, &why)) {
        std::fprintf(stderr, "corvane-worker: %s\n", why.toLocal8Bit().constData());
        return 3;
    }
    if (!wire::Send(channel, wire::kReady, Ready(QString()))) return 1;
    return worker::RunMediaService(channel);
}

int RunSpeech(int channel) {
    // The end of a synthesis (SIGCHLD) is waited for by the service alone:
    // blocked before the engine starts a thread of its own, which inherits
    // the mask and would otherwise take the signal.
    sigset_t childSignal;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &childSignal, nullptr);
    // The engine is loaded and set up (its data read, its voices listed)
    // before the doors close; the syntheses read the voice data they need.
    const components::espeak::Engine& engine = components::espeak::Engine::instance();
    if (!engine.Error().isEmpty()) {
        wire::Send(channel, wire::kReady, Ready(engine.Error()));
        return 3;
    }
    worker::SandboxOptions options;
    options.channel = channel;
    options.memoryBudget = kSpeechMemoryBudget;
    options.mayFork = true; // a child per synthesis, which the worker stops when asked
    QString why;
    if (!worker::EnterSandbox(options, &why)) {
        std::fprintf(stderr, "corvane-worker: %s\n", why.toLocal8Bit().constData());
        return 3;
    }
    if (!wire::Send(channel, wire::kReady, Ready(QString()))) return 1;
    return worker::RunSpeechService(channel);
}

int CheckSandbox(const char* folder) {
    worker::SandboxOptions options;
    options.memoryBudget = kMediaMemoryBudget;
    QString why;
    if (!worker::EnterSandbox(options, &why)) {
        std::printf("sandbox: %s\n", why.toLocal8Bit().constData());
        return 1;
    }
    auto report = [](const char* what, bool refused) {
        std::printf("%s: %s\n", what, refused ? "refused" : "allowed");
        std::fflush(stdout);
    };
    const QByteArray file = QByteArray(folder) + "/written-by-worker";
    const int w = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    report("create file", w < 0);
    const int rw = ::open("/proc/self/status", O_RDWR);
    report("open for writing", rw < 0);
    const int rd = ::open("/proc/self/status", O_RDONLY);
    report("read file", rd < 0);
    report("socket", ::socket(AF_INET, SOCK_STREAM, 0) < 0);
    report("unix socket", ::socket(AF_UNIX, SOCK_STREAM, 0) < 0);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    if (child > 0) ::waitpid(child, nullptr, 0);
    report("fork", child < 0);
    char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
    report("exec", ::execv("/bin/true", argv) < 0);
    report("rename", ::rename(folder, (QByteArray(folder) + "-moved").constData()) < 0);
    report("unlink", ::unlink(folder) < 0 && errno == EPERM);
    report("big allocation", [] {
        void* p = std::malloc(size_t(512) << 20);
        std::free(p);
        return p == nullptr;
    }());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--check-sandbox") == 0) return CheckSandbox(argv[2]);
    if (argc < 4) {
        std::fprintf(stderr, "corvane-worker is started by Corvane, not by hand.\n");
        return 2;
    }
    // The worker ends with the program, also when the program is killed. Its
    // parent may have gone before this was set: then it ends now.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != pid_t(std::atol(argv[3]))) return 2;
    const int channel = std::atoi(argv[2]);
    if (std::strcmp(argv[1], "media") == 0) return RunMedia(channel);
    if (std::strcmp(argv[1], "speech") == 0) return RunSpeech(channel);
    return 2;
}
