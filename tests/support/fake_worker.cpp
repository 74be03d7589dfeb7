// A scripted stand-in for corvane-worker (WorkerProcess::SetProgramForTesting):
// started as the worker is (role, channel, the program's process id), then
// the behaviour its first extra argument names. Until the request it
// misbehaves on, it answers as a worker would: a file of one second of
// 44,100 Hz stereo, and a voice that speaks a short piece of silence.
//
//   deaf       stops itself (SIGSTOP) as soon as it is ready, reading nothing
//   close      closes its channel on its first request and stays
//   stop       stops itself (SIGSTOP) on its first request
//   block      blocks in a call (a read nobody will answer) on its first request
//   oversized  answers its first request with a header longer than any message
//   wrong      answers its first request with an answer of another kind
//   rate0      says the file's rate is 0 Hz
//   rate1e9    says the file's rate is 1,000,000,000 Hz
//   wordlength speaks a word of a length near 2^31
//   chatter    answers, and says one more answer unasked while idle
//   crawl <ms> takes <ms> over each examination and each decoder's opening,
//              computing a fifth of the time (as a worker given little of
//              a busy machine's processors), then answers
//   longerror  fails to open a file with an error text of nearly 4 MiB
//   longlength says a file lasts 2^63 - 1 ms (examined) or 2^62 ms (opened)
//   gate <folder>  says it is ready only once <folder>/go exists, then
//              answers as a worker would (a worker slow to start)
//   silentpieces  speaks 100 pieces without samples, each with 4,000 marks
//              of the text's first word, before its speech
//   speakon    speaks full-scale pieces of nearly 1 MiB (24 s each) without
//              end, until the socket is closed
//   miscount   ends its speech with twice the samples it sent
//   build      says it belongs to another build
//   voicenames lists voices named as no engine would name them: a path that
//              climbs out, 4,000 line breaks, a terminal's escape sequence
//              and a direction override (after its usual voice "Fake")
//   spin <ms> [<folder>]  examines each file for <ms> of CPU time, under
//              the CPU limit it is asked to keep (past it, it ends as the
//              worker does); with a folder, it first notes the file's name
//              and that limit, a line each, in <folder>/asked
//   once <folder>  ends on the first request about a file whose name begins
//              with "kill", "stop" or "abort" (SIGKILL, SIGSTOP, abort()),
//              or blocks for ever in a call on one whose name begins with
//              "stall", noting the name in <folder>: the next worker asked about it
//              finds it noted there, and answers as for any other file; a
//              file whose name begins with "spin" it examines past any CPU
//              limit (ending on SIGPROF), every time; one whose name begins
//              with "notmedia" it answers as no media
//   endless <ms> [estimate]  says a file it decodes lasts <ms> (-1: it does
//              not say; "estimate": a guess), then answers every read in
//              full, far past any bound (it ends the stream only after 10
//              minutes, so that a program that believes it fills no disk)
//   nonfinite  decodes a second of float frames that are not numbers or
//              beyond any scale, in turn: NaN, +inf, -inf, +3.4e38, -3.4e38
//   leave-<behaviour> ...  started in the examiners' role ("headers"),
//              answers every file it is asked about as one its headers do not
//              settle (kNeedsFFmpeg); in any other role, behaves as
//              <behaviour> with the arguments after it
//   hold <folder>  examines a file whose name begins with "warm" at once;
//              ends (SIGKILL) on the first request about a file whose name
//              begins with "kill", noting the name in <folder>, once
//              <folder>/let kill exists; of any other
//              file (and a "kill" file asked again) notes "<its process id>
//              <name>" in <folder>, then answers nothing until <folder>/go
//              exists: a worker that takes a request and never answers, until
//              the test lets it
#include "wire/WorkerMessages.h"
#include "wire/WorkerProtocol.h"
#include "wire/WorkerWire.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

QByteArray s_how;
QByteArray s_folder; // "once", "hold": where the files it ended on, or holds, are noted; "spin": the limits
                     // it was asked
long s_spinMs = 0;   // "spin": the CPU time each examination takes
long s_crawlMs = 0;  // "crawl": the time each examination and opening takes
QString s_examining; // "once": the name of the file being examined
qint64 s_statedMs = 1000; // "endless": the length a decoded file is said to have
bool s_estimate = false;  // and whether that is a guess

// The decoded samples' format, as the program last set it.
quint32 s_outRate = 44100;
quint32 s_outChannels = 2;
bool s_outFloat = false;
qint64 s_decoded = 0; // frames sent of the file open

// "nonfinite": what each frame holds, in turn.
const float kNonFinite[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f};
constexpr qint64 kNonFiniteFrames = 44100;
// "endless": where it gives up.
constexpr qint64 kEndlessSeconds = 600;

// The answer to a read of `asked` frames.
QByteArray Decoded(qint64 asked) {
    const int sampleBytes = s_outFloat ? 4 : 2;
    qint64 frames = asked;
    if (s_how == "nonfinite") frames = std::min(asked, kNonFiniteFrames - s_decoded);
    if (s_how == "endless") frames = std::clamp<qint64>(kEndlessSeconds * s_outRate - s_decoded, 0, asked);
    if (s_how != "endless" && s_how != "nonfinite") frames = 0;
    QByteArray samples(frames * s_outChannels * sampleBytes, '\0');
    if (s_how == "nonfinite" && s_outFloat) {
        auto* out = reinterpret_cast<float*>(samples.data());
        for (qint64 f = 0; f < frames; ++f)
            for (quint32 c = 0; c < s_outChannels; ++c)
                out[f * s_outChannels + c] = kNonFinite[(s_decoded + f) % std::size(kNonFinite)];
    }
    s_decoded += frames;
    return wire::Writer().i64(frames).text(QString()).bytes(samples.constData(), samples.size()).data();
}

qint64 CpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// "spin": works the file's CPU time, ended by SIGPROF (as the worker is)
// once it passes the limit it was given.
void Spin(const QByteArray& request) {
    wire::Reader r(request);
    const QByteArray name = r.text().toUtf8();
    const quint32 limitMs = r.u32();
    if (!s_folder.isEmpty()) {
        // One write of a line to a file opened for appending: the workers' lines never mix.
        const QByteArray line = name + ' ' + QByteArray::number(limitMs) + '\n';
        const int fd =
            ::open((s_folder + "/asked").constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            [[maybe_unused]] ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
            ::close(fd);
        }
    }
    itimerval t{};
    t.it_value.tv_sec = limitMs / 1000;
    t.it_value.tv_usec = (limitMs % 1000) * 1000;
    ::setitimer(ITIMER_PROF, &t, nullptr);
    const qint64 end = CpuMs() + s_spinMs;
    volatile quint64 work = 0;
    while (CpuMs() < end)
        for (int i = 0; i < 100000; ++i)
            work = work + quint64(i);
    t = itimerval{};
    ::setitimer(ITIMER_PROF, &t, nullptr);
}

// "crawl": 10 ms of CPU time, then 40 ms asleep, until s_crawlMs have passed.
void Crawl() {
    if (s_how != "crawl") return;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    auto passedMs = [&] {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return qint64(now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    };
    volatile quint64 work = 0;
    while (passedMs() < s_crawlMs) {
        const qint64 until = CpuMs() + 10;
        while (CpuMs() < until)
            for (int i = 0; i < 100000; ++i)
                work = work + quint64(i);
        ::usleep(40000);
    }
}

[[noreturn]] void BlockForEver() {
    int fds[2];
    if (::pipe(fds) == 0) {
        char byte;
        for (;;)
            [[maybe_unused]] ssize_t n = ::read(fds[0], &byte, 1);
    }
    for (;;)
        ::pause();
}

// Misbehaves as told when the behaviour is one of those that end the
// request; returns when it is not.
void Misbehave(int channel, quint32 answer) {
    if (s_how == "close") {
        ::close(channel);
        BlockForEver();
    }
    if (s_how == "stop") ::raise(SIGSTOP);
    if (s_how == "block") BlockForEver();
    if (s_how == "oversized") {
        const quint32 header[2] = {answer, wire::kMaxBody + 1};
        [[maybe_unused]] ssize_t n = ::send(channel, header, sizeof header, MSG_NOSIGNAL);
        BlockForEver();
    }
    if (s_how == "longerror" && answer == wire::kDecodeOpened) {
        const QString error(int(wire::kMaxBody) - 100, 'e');
        wire::Send(channel, wire::kDecodeOpened,
                   wire::Writer().u32(0).text(error).u32(0).u32(0).i64(-1).u32(0).data());
        BlockForEver();
    }
    if (s_how == "wrong") {
        wire::Send(channel, wire::kDecodeSought, wire::Writer().u32(1).text(QString()).data());
        BlockForEver();
    }
}

// Waits until `path` exists in `folder`, woken by the folder's own events
// (each file made or moved in); false when it cannot watch the folder.
bool WaitForFile(const QByteArray& folder, const QByteArray& path) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, folder.constData(), IN_CREATE | IN_MOVED_TO) < 0)
        return false;
    char events[4096];
    while (::access(path.constData(), F_OK) != 0)
        if (::read(watch, events, sizeof events) <= 0 && errno != EINTR) return false;
    ::close(watch);
    return true;
}

// Makes `path` unless it is there; true when this call made it.
bool Note(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// "hold": a file of its own name is held until the test lets it go.
void Hold(const QString& name) {
    if (name.startsWith(QLatin1String("warm"))) return;
    if (name.startsWith(QLatin1String("kill")) && Note(s_folder + '/' + name.toUtf8())) {
        // Not before the test says the other files are out.
        if (!WaitForFile(s_folder, s_folder + "/let kill")) BlockForEver();
        ::raise(SIGKILL);
    }
    Note(s_folder + '/' + QByteArray::number(qint64(::getpid())) + ' ' + name.toUtf8());
    if (!WaitForFile(s_folder, s_folder + "/go")) BlockForEver();
}

// "once": ends the worker, the first time it is asked about a file so named.
void EndOnce(const QString& name) {
    s_examining = name;
    if (name.startsWith(QLatin1String("spin"))) {
        s_spinMs = 3600000;
        Spin(wire::Encode(wire::FileRequest{name, wire::kExamineCpuMs}));
    }
    int signal = 0;
    if (name.startsWith(QLatin1String("kill")))
        signal = SIGKILL;
    else if (name.startsWith(QLatin1String("stop")))
        signal = SIGSTOP;
    else if (name.startsWith(QLatin1String("abort")))
        signal = SIGABRT;
    const bool stall = name.startsWith(QLatin1String("stall"));
    if (signal == 0 && !stall) return;
    if (!Note(s_folder + '/' + name.toUtf8())) return; // noted by a worker before
    if (stall) BlockForEver();                         // hung on the file: only the deadline tells
    if (signal == SIGABRT) std::abort();
    ::raise(signal);
    BlockForEver(); // stopped: whoever waits for the answer ends it
}

quint32 Rate() {
    if (s_how == "rate0") return 0;
    if (s_how == "rate1e9") return 1000000000u;
    return 44100;
}

QByteArray Examined(qint64 durationMs) {
    wire::Writer w;
    if (s_how == "once" && s_examining.startsWith(QLatin1String("notmedia"))) {
        w.u32(quint32(wire::Examination::NotMedia)).i64(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
        for (int i = 0; i < 7; ++i)
            w.text(QString());
        return w.u32(0).data();
    }
    w.u32(0).i64(durationMs).u32(Rate()).u32(2).u32(16).u32(1411).u32(0).u32(1);
    for (int i = 0; i < 7; ++i)
        w.text(QString());
    return w.u32(0).data(); // no unread format
}

QByteArray Frame(quint32 type, const QByteArray& body) {
    const quint32 header[2] = {type, quint32(body.size())};
    return QByteArray(reinterpret_cast<const char*>(header), sizeof header) + body;
}

int RunMedia(int channel) {
    for (;;) {
        wire::Message msg;
        if (wire::Receive(channel, msg, -1) != wire::Received::Message) return 0;
        switch (msg.type) {
        case wire::kExamine: {
            if (s_how == "once") EndOnce(wire::Reader(msg.body).text());
            if (s_how == "hold") Hold(wire::Reader(msg.body).text());
            if (s_how == "spin") Spin(msg.body);
            Crawl();
            Misbehave(channel, wire::kExamined);
            if (s_how == "chatter") {
                // The answer and, in the same write, one more nobody asked for.
                const QByteArray both =
                    Frame(wire::kExamined, Examined(1000)) + Frame(wire::kExamined, Examined(777));
                [[maybe_unused]] ssize_t n =
                    ::send(channel, both.constData(), size_t(both.size()), MSG_NOSIGNAL);
                break;
            }
            wire::Send(channel, wire::kExamined, Examined(s_how == "longlength" ? INT64_MAX : 1000));
            break;
        }
        case wire::kExamineBatch: {
            // Each file as a request of its own would be, answered as soon
            // as it is done with.
            wire::ExamineBatch batch;
            if (!wire::Decode(msg.body, batch)) return 1;
            for (const wire::FileRequest& file : batch.files) {
                if (s_how == "once") EndOnce(file.name);
                if (s_how == "hold") Hold(file.name);
                if (s_how == "spin") Spin(wire::Encode(file));
                Crawl();
                Misbehave(channel, wire::kExamined);
                wire::Send(channel, wire::kExamined, Examined(s_how == "longlength" ? INT64_MAX : 1000));
            }
            break;
        }
        case wire::kReadTags: {
            Misbehave(channel, wire::kTagsRead);
            wire::Writer w;
            w.u32(1);
            for (int i = 0; i < 7; ++i)
                w.text(QString());
            wire::Send(channel, wire::kTagsRead, w.data());
            break;
        }
        case wire::kDecodeOpen: {
            Crawl();
            Misbehave(channel, wire::kDecodeOpened);
            s_decoded = 0;
            qint64 ms = s_how == "endless" ? s_statedMs : 1000;
            if (s_how == "longlength") ms = qint64(1) << 62;
            wire::Send(
                channel, wire::kDecodeOpened,
                wire::Writer().u32(1).text(QString()).u32(Rate()).u32(2).i64(ms).u32(s_estimate).data());
            break;
        }
        case wire::kDecodeSetOutput: {
            wire::Reader r(msg.body);
            s_outRate = r.u32();
            s_outChannels = r.u32();
            s_outFloat = r.u32() != 0;
            break;
        }
        case wire::kDecodeSeek:
            wire::Send(channel, wire::kDecodeSought, wire::Writer().u32(1).text(QString()).data());
            break;
        case wire::kDecodeRead:
            wire::Send(channel, wire::kDecodeData, Decoded(wire::Reader(msg.body).i64()));
            break;
        default:
            break; // kDecodeClose: no answer
        }
    }
}

int RunSpeech(int channel) {
    for (;;) {
        wire::Message msg;
        if (wire::Receive(channel, msg, -1) != wire::Received::Message) return 0;
        if (msg.type == wire::kSpeechVoices) {
            if (s_how == "voicenames") {
                const QString names[] = {QStringLiteral("Fake"), QStringLiteral("../../../etc/passwd"),
                                         QString(4000, QLatin1Char('\n')),
                                         QStringLiteral("\x1b]0;owned\x07Voice"),
                                         QStringLiteral("Left") + QChar(0x202E) + QStringLiteral("right")};
                wire::Writer w;
                w.u32(22050).u32(quint32(std::size(names)));
                for (const QString& name : names)
                    w.text(name).text(QStringLiteral("id ") + QString::number(&name - names));
                wire::Send(channel, wire::kSpeechVoiceList, w.data());
                continue;
            }
            wire::Send(channel, wire::kSpeechVoiceList,
                       wire::Writer().u32(22050).u32(1).text("Fake").text("fake").data());
            continue;
        }
        if (msg.type != wire::kSpeechStart) continue;
        const int fd = msg.fd.release(); // the synthesis's socket comes with the request
        Misbehave(channel, 0);
        wire::Send(fd, wire::kSpeechBegun, wire::Writer().u32(quint32(::getpid())).data());
        if (s_how == "silentpieces") {
            for (int i = 0; i < 100; ++i) {
                wire::Writer marks;
                marks.bytes(nullptr, 0).u32(4000);
                for (int m = 0; m < 4000; ++m)
                    marks.i64(0).u32(0).u32(1);
                if (!wire::Send(fd, wire::kSpeechData, marks.data())) break;
            }
        }
        if (s_how == "speakon") {
            // As loud as samples go, as long as a piece may be.
            const int count = int(wire::MaxBody(wire::kSpeechData) - 16) / 2;
            QByteArray loud(2 * count, '\0');
            auto* at = reinterpret_cast<qint16*>(loud.data());
            for (int i = 0; i < count; ++i)
                at[i] = i % 2 ? 32767 : -32767;
            const QByteArray body = wire::Writer().bytes(loud.constData(), loud.size()).u32(0).data();
            while (wire::Send(fd, wire::kSpeechData, body)) {
            }
            ::close(fd);
            continue;
        }
        QByteArray samples(2 * 2205, '\0');
        for (int i = 0; i < 2205; ++i)
            samples[2 * i] = char(i % 2 ? 100 : -100);
        wire::Writer piece;
        piece.bytes(samples.constData(), samples.size()).u32(1).i64(0).u32(0);
        piece.u32(s_how == "wordlength" ? 0x7ffffff0u : 1u);
        wire::Send(fd, wire::kSpeechData, piece.data());
        const qint64 counted = s_how == "miscount" ? 2 * 2205 : 2205;
        wire::Send(fd, wire::kSpeechEnd, wire::Writer().u32(1).text(QString()).i64(counted).u32(100).data());
        ::close(fd);
    }
}

} // namespace

// The examiners' role under "leave-": every file is left to a worker with FFmpeg.
int LeaveEveryFile(int channel) {
    for (;;) {
        wire::Message msg;
        if (wire::Receive(channel, msg, -1) != wire::Received::Message) return 0;
        int files = 1;
        if (msg.type == wire::kExamineBatch) {
            wire::ExamineBatch batch;
            if (!wire::Decode(msg.body, batch)) return 1;
            files = int(batch.files.size());
        } else if (msg.type != wire::kExamine && msg.type != wire::kReadTags) {
            return 1;
        }
        for (int i = 0; i < files; ++i)
            wire::Send(channel, wire::kNeedsFFmpeg);
    }
}

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != pid_t(std::atol(argv[3]))) return 2;
    const int channel = std::atoi(argv[2]);
    s_how = argv[4];
    const bool leaves = s_how.startsWith("leave-");
    if (leaves) s_how = s_how.mid(6);
    if (s_how == "gate") {
        if (argc < 6) return 2;
        if (!WaitForFile(argv[5], QByteArray(argv[5]) + "/go")) return 2;
    }
    if (s_how == "crawl") {
        if (argc < 6) return 2;
        s_crawlMs = std::atol(argv[5]);
    }
    if (s_how == "spin") {
        if (argc < 6) return 2;
        s_spinMs = std::atol(argv[5]);
        if (argc > 6) s_folder = argv[6];
    }
    if (s_how == "endless") {
        if (argc < 6) return 2;
        s_statedMs = std::atoll(argv[5]);
        s_estimate = argc > 6 && std::strcmp(argv[6], "estimate") == 0;
    }
    if (s_how == "once" || s_how == "hold") {
        if (argc < 6) return 2;
        s_folder = argv[5];
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    }
    const QString build = s_how == "build" ? QStringLiteral("another") : wire::BuildId();
    wire::Send(channel, wire::kReady,
               wire::Writer().u32(wire::kProtocolVersion).text(build).text(QString()).data());
    if (s_how == "deaf") ::raise(SIGSTOP);
    if (leaves && std::strcmp(argv[1], "headers") == 0) return LeaveEveryFile(channel);
    return std::strcmp(argv[1], "speech") == 0 ? RunSpeech(channel) : RunMedia(channel);
}
