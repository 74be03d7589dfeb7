// Each synthesis runs in a child forked from the worker, which set the engine
// up once and never speaks itself: every child starts from the same state of
// the engine (its wave generator, its translator, the C library's random
// numbers that some voices breathe with), so the same text gives the same
// samples whatever was spoken before. The child speaks on the socket the
// program handed over with the request, blocking while the program has not
// taken what it said: it is only ever a little ahead of the listener. The
// child reads its voice's data, then enters a sandbox of its own before it
// reads the text. The worker stops a child when asked (by shutting the
// socket it speaks on: the worker may signal no other process) and tells the
// program how a child ended that did not finish (a crash, its memory or time
// gone).
#include "workerprogram/SpeechService.h"

#include "libraries/EspeakLibrary.h"
#include "wire/WorkerMessages.h"
#include "wire/WorkerProtocol.h"
#include "wire/WorkerWire.h"
#include "workerprogram/Sandbox.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace worker {

namespace {

namespace espeak = libraries::espeak;

// The CPU time a synthesis may take from one piece of speech to the next.
// The engine needs well under a millisecond per piece; it reads a clause at
// a time before the first piece of it, which on a long clause takes a few
// milliseconds more. A text that keeps it busy for seconds is stopped.
constexpr int kPieceCpuMs = wire::kSpeechPieceCpuMs;
// A failed allocation leaves the address space at most this far below its limit.
constexpr qint64 kNearLimit = qint64(64) << 20;

struct Child {
    pid_t pid = -1;
    quint32 id = 0;
    int socket = -1; // the worker's copy of the socket the child speaks on
    bool stopped = false;
};

void OnChildEnded(int) {}

// --- In the child --------------------------------------------------------

// The address space came within reach of its limit: a failed allocation
// leaves less room than kNearLimit below it, which a mapping of that size
// (reserved, never touched) then finds. Async-signal-safe: a fault handler
// asks. (The child has no /proc to read its figures from.)
bool NearAddressLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    void* room =
        ::mmap(nullptr, size_t(kNearLimit), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) return true;
    ::munmap(room, size_t(kNearLimit));
    return false;
}

// A fault near the memory limit is an allocation that failed (and that the
// engine did not check): said as such. Any other fault, or the signal sent
// from outside, ends the child as it would have (the handler is reset; the
// child leads its own process group, the one place its signals may go).
void OnFault(int signal, siginfo_t* info, void*) {
    if (info && info->si_code > 0 && NearAddressLimit()) ::_exit(wire::kSpeechExitOverMemory);
    ::kill(0, signal);
}

void WatchFaults() {
    static char stack[64 * 1024];
    stack_t alt{};
    alt.ss_sp = stack;
    alt.ss_size = sizeof stack;
    ::sigaltstack(&alt, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = OnFault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS})
        ::sigaction(sig, &sa, nullptr);
}

struct Request {
    QString voice;
    int wordsPerMinute = 0;
    int volume = 0;
    int pieceMs = 0;
    QString text;
};

// The synthesis itself: speaks the request on `fd`; the child's exit status.
int Synthesise(int fd, const Request& request) {
    espeak::Engine& engine = espeak::Engine::instance();
    if (!wire::Send(fd, wire::kSpeechBegun, wire::Encode(wire::SpeechBegun{::getpid()}))) return 0;
    espeak::SpeechRequest r;
    r.voiceIdentifier = request.voice;
    r.wordsPerMinute = request.wordsPerMinute;
    r.volume = request.volume;
    QString error;
    bool ok = engine.SetUp(r, &error);
    QString why;
    if (!EnterSynthesisSandbox(&why)) {
        wire::Send(fd, wire::kSpeechEnd, wire::Encode(wire::SpeechEnd{false, why, 0, 0}));
        return 0;
    }
    const qint64 piece =
        std::max<qint64>(1, qint64(engine.SampleRate()) * std::max(1, request.pieceMs) / 1000);
    // The body of the next kSpeechData, built in place: the length of its
    // samples, the samples, then the words.
    QByteArray body;
    std::vector<wire::SpeechWord> words;
    qint64 total = 0;
    int peak = 0;
    bool gone = false; // the program no longer listens
    auto sampleBytes = [&] { return wire::SpeechPieceSampleBytes(body); };
    auto start = [&] { wire::BeginSpeechPiece(body); };
    auto flush = [&] {
        wire::FinishSpeechPiece(body, words);
        if (!wire::Send(fd, wire::kSpeechData, body)) gone = true;
        start();
        words.clear();
        LimitCpu(kPieceCpuMs); // from this piece to the next
    };
    try {
        body.reserve(qsizetype(piece) * 2 + 4096);
        start();
        LimitCpu(kPieceCpuMs);
        ok = ok && engine.Speak(
                       request.text,
                       [&](const short* in, int count, const std::vector<espeak::WordMark>& marks) {
                           for (int i = 0; i < count; ++i)
                               peak = std::max(peak, std::abs(int(in[i])));
                           total += count;
                           wire::AppendSpeechSamples(body, in, count);
                           for (const espeak::WordMark& m : marks)
                               words.push_back({m.sample, m.start, m.length});
                           if (sampleBytes() / 2 >= piece) flush();
                           return !gone;
                       },
                       &error);
        LimitCpu(0);
        if (gone) return 0;
        if (sampleBytes() > 0 || !words.empty()) flush();
        LimitCpu(0);
    } catch (const std::bad_alloc&) {
        return wire::kSpeechExitOverMemory;
    }
    if (!ok && NearAddressLimit()) return wire::kSpeechExitOverMemory;
    wire::Send(fd, wire::kSpeechEnd, wire::Encode(wire::SpeechEnd{ok, error, total, quint32(peak)}));
    return 0;
}

// --- In the worker ---------------------------------------------------------

// Children that ended: those that did not finish (and were not stopped) are told of.
bool Reap(int channel, std::vector<Child>& children) {
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return true;
        const auto it =
            std::find_if(children.begin(), children.end(), [pid](const Child& c) { return c.pid == pid; });
        if (it == children.end()) continue;
        const Child child = *it;
        children.erase(it);
        ::close(child.socket);
        const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        if (child.stopped || (signal == 0 && exit == 0)) continue;
        if (!wire::Send(channel, wire::kSpeechEnded, wire::Encode(wire::SpeechEnded{child.id, signal, exit})))
            return false;
    }
}

} // namespace

int RunSpeechService(int channel) {
    // A child's end interrupts the wait for the next request, and only that
    // wait (SIGCHLD is blocked in every thread of the worker otherwise).
    sigset_t waiting;
    ::sigprocmask(SIG_BLOCK, nullptr, &waiting);
    sigdelset(&waiting, SIGCHLD);
    struct sigaction sa {};
    sa.sa_handler = OnChildEnded;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGCHLD, &sa, nullptr);
    const pid_t self = ::getpid();

    std::vector<Child> children;
    // (The children end with the worker too: PR_SET_PDEATHSIG.)
    auto stopAll = [&] {
        for (const Child& c : children)
            ::shutdown(c.socket, SHUT_RDWR);
    };
    for (;;) {
        pollfd p{channel, POLLIN, 0};
        LimitCpu(wire::kIdleCpuMs); // waiting costs nothing: a worker that spins meanwhile ends
        const int ready = ::ppoll(&p, 1, nullptr, &waiting);
        const int waitError = errno;
        LimitCpu(0);
        if (!Reap(channel, children)) {
            stopAll();
            return 1;
        }
        if (ready < 0 && waitError == EINTR) continue;
        if (ready < 0) {
            stopAll();
            return 1;
        }
        wire::Message msg;
        const wire::Received got = wire::Receive(channel, msg, -1);
        if (got != wire::Received::Message) {
            stopAll();
            return got == wire::Received::Closed ? 0 : 1;
        }
        switch (msg.type) {
        case wire::kSpeechVoices: {
            const espeak::Engine& engine = espeak::Engine::instance();
            wire::VoiceList list;
            list.sampleRate = engine.SampleRate();
            for (const espeak::Voice& v : engine.Voices())
                list.voices.push_back({v.name, v.identifier});
            if (!wire::Send(channel, wire::kSpeechVoiceList, wire::Encode(list))) {
                stopAll();
                return 1;
            }
            break;
        }
        case wire::kSpeechStart: {
            wire::SpeechStart asked;
            const bool read = wire::Decode(msg.body, asked);
            const quint32 id = asked.id;
            Request request;
            request.voice = asked.voice;
            request.wordsPerMinute = int(std::min<quint32>(asked.wordsPerMinute, 1000));
            request.volume = int(std::min<quint32>(asked.volume, 200));
            request.pieceMs = int(std::min<quint32>(asked.pieceMs, 1000));
            request.text = asked.text;
            const int fd = msg.fd.release(); // the synthesis's own socket
            if (fd < 0) {
                stopAll();
                return 1; // out of step with the program
            }
            const pid_t pid = read ? ::fork() : -1;
            if (pid == 0) {
                // The child: the engine as the worker set it up, this request and its socket.
                ::setpgid(0, 0); // before anything: its signals to itself go to its own group
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != self) ::_exit(1);
                ::signal(SIGCHLD, SIG_DFL);
                ::sigprocmask(SIG_SETMASK, &waiting, nullptr);
                ::close(channel);
                for (const Child& c : children)
                    ::close(c.socket); // its siblings' sockets are none of its business
                WatchFaults();
                ::_exit(Synthesise(fd, request));
            }
            if (pid < 0) {
                ::close(fd);
                if (!wire::Send(channel, wire::kSpeechEnded, wire::Encode(wire::SpeechEnded{id, 0, 255}))) {
                    stopAll();
                    return 1;
                }
                break;
            }
            children.push_back({pid, id, fd, false});
            break;
        }
        case wire::kSpeechStop: {
            wire::SpeechStop stop;
            if (!wire::Decode(msg.body, stop)) {
                stopAll();
                return 1;
            }
            for (Child& c : children)
                if (c.id == stop.id && !c.stopped) {
                    c.stopped = true;
                    // Its next piece fails to go, and it ends.
                    ::shutdown(c.socket, SHUT_RDWR);
                }
            break;
        }
        default:
            stopAll();
            return 1; // not ours to guess at
        }
    }
}

} // namespace worker
