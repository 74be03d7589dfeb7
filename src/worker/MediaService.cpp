#include "worker/MediaService.h"

#include "components/DirectDecoder.h"
#include "components/FFmpegLibrary.h"
#include "components/MediaExamine.h"
#include "components/WorkerProtocol.h"
#include "components/WorkerWire.h"
#include "worker/Sandbox.h"

#include <QByteArray>

#include <cstdarg>

#include <algorithm>
#include <memory>
#include <new>
#include <unistd.h>

namespace worker {

namespace {

using namespace components;

void WriteTags(wire::Writer& w, const TagTexts& t) {
    for (const QString* s : {&t.title, &t.artist, &t.album, &t.year, &t.track, &t.genre, &t.comment})
        w.text(s->left(wire::kMaxTagChars));
}

// A request that failed for want of memory ends the worker: its owner is
// told, and starts another with all its memory.
[[noreturn]] void OverMemory(int channel) {
    wire::Send(channel, wire::kOverMemory);
    ::_exit(0);
}

int g_channel = -1;

// The CPU time a request about a file may take: what the program asked
// for, never more than the examination's limit.
int AskedCpuMs(wire::Reader& r) {
    const quint32 asked = r.u32();
    return r.ok() && asked > 0 ? int(std::min<quint32>(asked, wire::kExamineCpuMs)) : wire::kExamineCpuMs;
}

// FFmpeg's error messages, which it prints when something it reads cannot
// be set up: one that comes with the memory used up ends the request at
// once (a decoder set up again and again would otherwise spend the CPU
// limit failing the same way), and none is printed.
void OnFFmpegMessage(void*, int level, const char*, va_list) {
    if (level <= AV_LOG_ERROR && g_channel >= 0 && NearMemoryLimit()) OverMemory(g_channel);
}

} // namespace

void WatchFFmpegErrors(int channel) {
    g_channel = channel;
    ff().av_log_set_level(AV_LOG_ERROR);
    ff().av_log_set_callback(&OnFFmpegMessage);
}

int RunMediaService(int channel) {
    std::unique_ptr<DirectDecoder> decoder;
    std::vector<char> samples;
    for (;;) {
        wire::Message msg;
        // Waiting costs nothing: a worker that spins meanwhile ends. Each
        // request sets its own limit in place of this one.
        LimitCpu(wire::kIdleCpuMs);
        const wire::Received got = wire::Receive(channel, msg, -1);
        if (got == wire::Received::Closed) return 0;
        if (got != wire::Received::Message) return 1;
        wire::Reader r(msg.body);
        try {
            switch (msg.type) {
            // A file comes open with its request (msg.fd), and is closed
            // when the request ends (or, decoded, when the decoder does).
            case wire::kExamine: {
                const QString name = r.text();
                LimitCpu(AskedCpuMs(r));
                const MediaFacts f = ExamineMedia(msg.fd.get(), name);
                if (f.result != 0 && NearMemoryLimit()) OverMemory(channel);
                wire::Writer w;
                w.u32(quint32(f.result))
                    .i64(f.durationMs)
                    .u32(quint32(f.sampleRate))
                    .u32(quint32(f.channels))
                    .u32(quint32(f.bitsPerSample))
                    .u32(quint32(f.bitRateKbps))
                    .u32(f.mp3)
                    .u32(f.tagsRead);
                WriteTags(w, f.tags);
                if (!wire::Send(channel, wire::kExamined, w.data())) return 1;
                break;
            }
            case wire::kReadTags: {
                const QString name = r.text();
                TagTexts t;
                LimitCpu(AskedCpuMs(r));
                const bool read = ReadTagTexts(msg.fd.get(), name, t);
                if (!read && NearMemoryLimit()) OverMemory(channel);
                wire::Writer w;
                w.u32(read);
                WriteTags(w, t);
                if (!wire::Send(channel, wire::kTagsRead, w.data())) return 1;
                break;
            }
            case wire::kDecodeOpen: {
                const QString name = r.text();
                decoder = std::make_unique<DirectDecoder>();
                LimitCpu(wire::kDecodeCpuMs);
                const bool ok = decoder->Open(std::move(msg.fd), name);
                const qint64 duration = ok ? decoder->DurationMs() : -1;
                LimitCpu(0);
                if (!ok && NearMemoryLimit()) OverMemory(channel);
                wire::Writer w;
                w.u32(ok)
                    .text(ok ? QString() : decoder->ErrorText())
                    .u32(quint32(decoder->SourceRate()))
                    .u32(quint32(decoder->SourceChannels()))
                    .i64(duration)
                    .u32(ok && decoder->DurationIsEstimate());
                if (!ok) decoder.reset();
                if (!wire::Send(channel, wire::kDecodeOpened, w.data())) return 1;
                break;
            }
            case wire::kDecodeSetOutput: {
                const int rate = int(std::min<quint32>(r.u32(), INT32_MAX));
                const int channels = int(std::min<quint32>(r.u32(), 2));
                const SampleKind kind = r.u32() ? SampleKind::Float : SampleKind::S16;
                if (decoder) decoder->SetOutput(rate, channels, kind);
                break;
            }
            case wire::kDecodeSeek: {
                const qint64 ms = r.i64();
                LimitCpu(wire::kDecodeCpuMs);
                const bool ok = decoder && decoder->Seek(ms);
                LimitCpu(0);
                if (!ok && NearMemoryLimit()) OverMemory(channel);
                wire::Writer w;
                w.u32(ok).text(ok || !decoder ? QString() : decoder->ErrorText());
                if (!wire::Send(channel, wire::kDecodeSought, w.data())) return 1;
                break;
            }
            case wire::kDecodeRead: {
                const qint64 want = std::clamp<qint64>(r.i64(), 0, wire::kMaxReadFrames);
                wire::Writer w;
                if (!decoder) {
                    w.i64(-1).text(QStringLiteral("No file is open.")).bytes(nullptr, 0);
                } else {
                    const int bpf = decoder->BytesPerFrame();
                    samples.resize(size_t(want) * size_t(bpf));
                    LimitCpu(wire::kDecodeCpuMs);
                    const qint64 n = decoder->Read(samples.data(), want);
                    LimitCpu(0);
                    if (n < 0 && NearMemoryLimit()) OverMemory(channel);
                    w.i64(n)
                        .text(n < 0 ? decoder->ErrorText() : QString())
                        .bytes(samples.data(), n > 0 ? n * bpf : 0);
                }
                if (!wire::Send(channel, wire::kDecodeData, w.data())) return 1;
                break;
            }
            case wire::kDecodeClose:
                decoder.reset();
                break;
            default:
                return 1; // not ours to guess at
            }
        } catch (const std::bad_alloc&) {
            OverMemory(channel);
        }
    }
}

} // namespace worker
