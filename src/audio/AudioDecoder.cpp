#include "audio/AudioDecoder.h"

#include "threads/OffGuiThread.h"
#include "wire/WorkerMessages.h"
#include "wire/WorkerProtocol.h"
#include "workerhost/MediaWorkers.h"
#include "workerhost/SourceFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

namespace audio {

using threads::OnGuiThread;
using wire::SampleKind;
using workerhost::OpenSourceFile;
using workerhost::SourceFile;
using workerhost::SourceState;
using workerhost::WorkerProcess;
namespace media = workerhost::media;

namespace {

// How long a decoder worker may stay silent on one request (WorkerProtocol.h).
int AnswerDeadlineMs() {
    return WorkerProcess::Deadline(wire::kDecodeDeadlineMs);
}
// Frames asked of the worker at a time: a quarter to half a second of audio.
constexpr qint64 kReadAheadFrames = 16384;

QString FaultText(WorkerProcess::Fault fault) {
    return WorkerProcess::FaultText(fault, WorkerProcess::Task::Decode);
}

// How far a stream may run past the length it stated when it was opened. A
// real file's stated length is off by little (a decoder's delay, a last
// packet, a header that counts a little short); half again, or 10 s on a
// short file, is more than any needs, and keeps a decoder that never ends
// its stream from filling the disk. The worker measures a length FFmpeg
// only estimates (an MP3 without a frame count: its frames counted; an Ogg
// chain: its links walked); one still said to be estimated from the first
// frames' bit rate may be off by as much as a VBR file's first frames spend
// more bits than the rest (320 kbit/s against 32): ten times, and 10 s.
// What the file's bytes can hold (wire::LongestMsFor) bounds either.
qint64 StatedLimitMs(qint64 durationMs) {
    return durationMs + std::max<qint64>(durationMs / 2, 10000);
}
qint64 EstimatedLimitMs(qint64 durationMs) {
    return durationMs > (INT64_MAX - 10000) / 10 ? INT64_MAX : 10 * durationMs + 10000;
}

// Milliseconds as frames at `rate`, saturating rather than overflowing.
qint64 FramesIn(qint64 ms, int rate) {
    if (rate <= 0) return 0;
    if (ms > INT64_MAX / rate) return INT64_MAX;
    return ms * rate / 1000;
}

// Float samples are made what every later stage takes for granted: finite,
// and within full scale of their own sign (NaN, which has none, as
// silence). Converted to integers unchecked, +inf became the lowest sample.
inline float Finite(float x) {
    return x == x ? std::min(std::max(x, -1.0f), 1.0f) : 0.0f;
}
void MakeFinite(QByteArray& samples) {
    float* v = reinterpret_cast<float*>(samples.data());
    const qsizetype n = samples.size() / qsizetype(sizeof(float));
    // Eight at a time: a loop of a known count the compiler makes vector
    // code of, at half a nanosecond a sample.
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            v[i + k] = Finite(v[i + k]);
    for (; i < n; ++i)
        v[i] = Finite(v[i]);
}

} // namespace

struct AudioDecoder::State {
    std::unique_ptr<WorkerProcess> worker;
    bool open = false;
    int sourceRate = 0;
    int sourceChannels = 0;
    qint64 durationMs = -1;
    bool estimate = false;
    int outRate = 0;
    int outChannels = 0;
    SampleKind outKind = SampleKind::S16;
    QString error;
    // The furthest the stream may run (StatedLimitMs, or what the file's
    // bytes can hold, whichever is nearer), and which of the two that is.
    qint64 limitMs = INT64_MAX;
    bool limitStated = false;
    // Output frames from the stream's start to the end of what the worker
    // has sent: the point sought, and every frame received since.
    qint64 position = 0;
    bool failed = false; // decoding ended with `error`, the worker let go
    // Read ahead: the next piece is asked for as soon as one arrives, so the
    // worker decodes it while the caller works on this one.
    bool asked = false; // a read is on its way
    bool ended = false; // the worker said the stream ends
    QByteArray ready;   // samples received and not yet handed out
    qsizetype readyAt = 0;

    int bytesPerFrame() const { return outChannels * (outKind == SampleKind::S16 ? 2 : 4); }

    bool ask() {
        asked = worker->Send(wire::kDecodeRead, wire::Encode(wire::DecodeRead{kReadAheadFrames}));
        return asked;
    }
    // Receives the piece asked for into `ready`; false on a failure (error set).
    bool receive() {
        asked = false;
        wire::Message msg;
        if (!worker->Receive(msg, AnswerDeadlineMs()) || msg.type != wire::kDecodeData) {
            if (worker->Alive()) worker->Stop(WorkerProcess::Fault::Crash);
            lost();
            return false;
        }
        // What the worker hands over is checked against what was asked of it.
        wire::DecodeData data;
        if (!wire::Decode(msg.body, data, kReadAheadFrames, bytesPerFrame())) {
            worker->Stop(WorkerProcess::Fault::Crash);
            lost();
            return false;
        }
        if (data.frames < 0) {
            error = data.error;
            ended = true;
            return false;
        }
        position += data.frames;
        if (position > FramesIn(limitMs, outRate)) {
            // No piece of it is used: what the worker decoded past its
            // file's bounds is no audio of the file's.
            fail(limitStated ? QStringLiteral("The file goes on past the length it states.")
                             : QStringLiteral("The file goes on longer than its size can hold."));
            return false;
        }
        ready = data.samples.toByteArray();
        if (outKind == SampleKind::Float) MakeFinite(ready);
        readyAt = 0;
        if (data.frames < kReadAheadFrames) ended = true; // the end of the stream
        return true;
    }
    // Forgets what was read ahead (before a seek or a new output format).
    void drop() {
        if (asked && worker->Alive()) {
            wire::Message msg;
            if (!worker->Receive(msg, AnswerDeadlineMs())) lost();
        }
        asked = false;
        ended = false;
        ready.clear();
        readyAt = 0;
    }

    // Decoding cannot go on: the file stays "open" for the caller, every
    // further call fails with the reason. The worker goes to no other file.
    void fail(const QString& why) {
        error = why;
        failed = true;
        ended = true;
        ready.clear();
        readyAt = 0;
        if (worker->Alive()) worker->Stop(WorkerProcess::Fault::Crash);
    }

    // The worker failed: the file stays "open" for the caller, every further
    // call fails with the reason.
    bool lost() {
        if (failed) return true;
        if (worker && !worker->Alive()) {
            error = FaultText(worker->fault());
            return true;
        }
        return false;
    }

    ~State() {
        if (!worker) return;
        // No answer is left for the worker's next user: a read on its way is
        // drained first, on a thread of its own when this is the GUI thread
        // (the worker may be slow or stuck).
        auto finish = [](std::unique_ptr<WorkerProcess> w, bool pending) {
            wire::Message msg;
            if (pending && w->Alive()) w->Receive(msg, AnswerDeadlineMs());
            if (w->Alive()) w->Send(wire::kDecodeClose);
            media::GiveBackDecoder(std::move(w));
        };
        if (asked && OnGuiThread())
            std::thread(finish, std::move(worker), true).detach();
        else
            finish(std::move(worker), asked);
    }
};

AudioDecoder::AudioDecoder() = default;
AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::Open(const QString& path) {
    Close();
    auto s = std::make_unique<State>();
    auto refuse = [&](const QString& why) {
        s->error = why;
        d = std::move(s);
        return false;
    };
    // Opened here, and read by the worker through this descriptor only.
    const SourceFile file = OpenSourceFile(path);
    switch (file.state) {
    case SourceState::Ok:
        break;
    case SourceState::Missing:
        return refuse(QStringLiteral("The file does not exist."));
    case SourceState::Unreadable:
        return refuse(QStringLiteral("The file cannot be read."));
    case SourceState::Folder:
    case SourceState::NotRegular:
        return refuse(QStringLiteral("It is not a file but a folder, a device or a pipe."));
    case SourceState::Empty:
        return refuse(QStringLiteral("The file is empty."));
    }

    QString why;
    s->worker = media::TakeDecoder(&why);
    if (!s->worker) return refuse(why);
    wire::Message msg;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); // for its extension
    if (!s->worker->Ask(wire::kDecodeOpen, wire::Encode(wire::DecodeOpen{name}), wire::kDecodeOpened, msg,
                        AnswerDeadlineMs(), file.fd.get())) {
        s->lost();
        return refuse(FaultText(s->worker->fault()));
    }
    wire::DecodeOpened opened;
    if (!wire::Decode(msg.body, opened, file.size)) {
        s->worker->Stop(WorkerProcess::Fault::Crash);
        return refuse(FaultText(WorkerProcess::Fault::Crash));
    }
    if (!opened.ok)
        return refuse(opened.error.isEmpty() ? QStringLiteral("The file cannot be decoded.") : opened.error);
    s->open = true;
    s->sourceRate = opened.rate;
    s->sourceChannels = opened.channels;
    s->durationMs = opened.durationMs;
    s->estimate = opened.estimate;
    s->limitMs = wire::LongestMsFor(file.size);
    if (opened.durationMs >= 0) {
        const qint64 stated =
            opened.estimate ? EstimatedLimitMs(opened.durationMs) : StatedLimitMs(opened.durationMs);
        if (stated <= s->limitMs) {
            s->limitMs = stated;
            s->limitStated = true;
        }
    }
    s->outRate = s->sourceRate;
    s->outChannels = std::clamp(s->sourceChannels, 1, 2);
    d = std::move(s);
    return true;
}

void AudioDecoder::Close() {
    d.reset();
}

bool AudioDecoder::IsOpen() const {
    return d && d->open;
}

int AudioDecoder::SourceRate() const {
    return IsOpen() ? d->sourceRate : 0;
}
int AudioDecoder::SourceChannels() const {
    return IsOpen() ? d->sourceChannels : 0;
}

qint64 AudioDecoder::DurationMs() const {
    return IsOpen() ? d->durationMs : -1;
}

bool AudioDecoder::DurationIsEstimate() const {
    return IsOpen() && d->estimate;
}

void AudioDecoder::SetOutput(int rate, int channels, SampleKind kind) {
    if (!IsOpen()) return;
    d->drop();
    const int oldRate = d->outRate;
    d->outRate = rate > 0 ? rate : d->sourceRate;
    d->position = qint64(double(d->position) * d->outRate / oldRate);
    d->outChannels = channels > 0 ? channels : std::clamp(d->sourceChannels, 1, 2);
    d->outKind = kind;
    d->worker->Send(wire::kDecodeSetOutput,
                    wire::Encode(wire::DecodeSetOutput{quint32(d->outRate), quint32(d->outChannels),
                                                       kind == SampleKind::Float}));
}

int AudioDecoder::OutputRate() const {
    return d ? d->outRate : 0;
}
int AudioDecoder::OutputChannels() const {
    return d ? d->outChannels : 0;
}
SampleKind AudioDecoder::OutputKind() const {
    return d ? d->outKind : SampleKind::S16;
}
int AudioDecoder::BytesPerFrame() const {
    return d ? d->bytesPerFrame() : 0;
}

QString AudioDecoder::ErrorText() const {
    return d ? d->error : QStringLiteral("No file is open.");
}

bool AudioDecoder::Seek(qint64 ms) {
    if (!IsOpen() || d->lost()) return false;
    d->drop();
    if (d->lost()) return false;
    wire::Message msg;
    if (!d->worker->Ask(wire::kDecodeSeek, wire::Encode(wire::DecodeSeek{ms}), wire::kDecodeSought, msg,
                        AnswerDeadlineMs())) {
        d->lost();
        return false;
    }
    wire::DecodeSought sought;
    if (!wire::Decode(msg.body, sought)) {
        d->worker->Stop(WorkerProcess::Fault::Crash);
        d->lost();
        return false;
    }
    if (!sought.ok) d->error = sought.error;
    d->position = FramesIn(std::max<qint64>(0, ms), d->outRate);
    return sought.ok;
}

qint64 AudioDecoder::Read(void* buffer, qint64 maxFrames) {
    if (!IsOpen() || d->lost()) return -1;
    State& s = *d;
    const int bpf = s.bytesPerFrame();
    auto* out = static_cast<char*>(buffer);
    qint64 written = 0;
    while (written < maxFrames) {
        if (s.readyAt < s.ready.size()) {
            const qint64 n = std::min<qint64>(maxFrames - written, (s.ready.size() - s.readyAt) / bpf);
            std::memcpy(out + written * bpf, s.ready.constData() + s.readyAt, size_t(n * bpf));
            s.readyAt += n * bpf;
            written += n;
            continue;
        }
        if (s.ended && !s.asked) break;
        if (!s.asked && !s.ask()) {
            s.lost();
            return written ? written : -1;
        }
        if (!s.receive()) return written ? written : -1;
        if (!s.ended && !s.ask()) s.lost(); // the next piece, decoded while this one is used
    }
    return written;
}

} // namespace audio
