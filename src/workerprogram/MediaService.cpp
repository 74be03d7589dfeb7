#include "workerprogram/MediaService.h"

#include "libraries/FFmpegLibrary.h"
#include "readers/DirectDecoder.h"
#include "readers/MediaExamine.h"
#include "wire/WorkerMessages.h"
#include "wire/WorkerProtocol.h"
#include "wire/WorkerWire.h"
#include "workerprogram/Sandbox.h"

#include <QByteArray>

#include <cstdarg>

#include <algorithm>
#include <memory>
#include <new>
#include <unistd.h>

namespace worker {

namespace {

using libraries::ff;
using readers::DirectDecoder;
using readers::ExamineMedia;
using readers::ReadTagTexts;
using wire::Examination;
using wire::MediaFacts;
using wire::SampleKind;

// A request that failed for want of memory ends the worker: its owner is
// told, and starts another with all its memory.
[[noreturn]] void OverMemory(int channel) {
    wire::Send(channel, wire::kOverMemory);
    ::_exit(0);
}

int s_channel = -1;

// The CPU time a request about a file may take: what the program asked
// for, never more than the examination's limit.
int AskedCpuMs(const wire::FileRequest& r) {
    return r.cpuMs > 0 ? int(std::min<quint32>(r.cpuMs, wire::kExamineCpuMs)) : wire::kExamineCpuMs;
}

// FFmpeg's error messages, which it prints when something it reads cannot
// be set up: one that comes with the memory used up ends the request at
// once (a decoder set up again and again would otherwise spend the CPU
// limit failing the same way), and none is printed.
void OnFFmpegMessage(void*, int level, const char*, va_list) {
    if (level <= AV_LOG_ERROR && s_channel >= 0 && NearMemoryLimit()) OverMemory(s_channel);
}

} // namespace

void WatchFFmpegErrors(int channel) {
    s_channel = channel;
    ff().av_log_set_level(AV_LOG_ERROR);
    ff().av_log_set_callback(&OnFFmpegMessage);
}

namespace {

// A file examined: its answer sent, or, where only FFmpeg could examine it
// and this worker has none, kNeedsFFmpeg. False when the channel is gone.
bool SendExamined(int channel, int fd, const wire::FileRequest& r, bool ffmpeg) {
    MediaFacts f;
    if (ffmpeg) {
        f = ExamineMedia(fd, r.name, r.size);
    } else if (!readers::ExamineMediaByHeaders(fd, r.name, f, r.size)) {
        return wire::Send(channel, wire::kNeedsFFmpeg);
    }
    if (f.result != Examination::Ok && NearMemoryLimit()) OverMemory(channel);
    return wire::Send(channel, wire::kExamined, wire::Encode(f));
}

} // namespace

int RunMediaService(int channel, bool ffmpeg) {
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
        try {
            switch (msg.type) {
            // A file comes open with its request (msg.fd), and is closed
            // when the request ends (or, decoded, when the decoder does).
            case wire::kExamine: {
                wire::FileRequest r;
                if (!wire::Decode(msg.body, r)) return 1;
                LimitCpu(AskedCpuMs(r));
                if (!SendExamined(channel, msg.fd.get(), r, ffmpeg)) return 1;
                break;
            }
            case wire::kExamineBatch: {
                // One message in for the lot; each file under its own CPU
                // limit, closed and answered as soon as it is done with, as
                // a kExamine of its own would be.
                wire::ExamineBatch batch;
                if (!wire::Decode(msg.body, batch) || batch.files.size() != msg.more.size() + 1) return 1;
                for (size_t i = 0; i < batch.files.size(); ++i) {
                    files::Descriptor file = std::move(i == 0 ? msg.fd : msg.more[i - 1]);
                    LimitCpu(AskedCpuMs(batch.files[i]));
                    const bool sent = SendExamined(channel, file.get(), batch.files[i], ffmpeg);
                    file.reset();
                    if (!sent) return 1;
                }
                break;
            }
            case wire::kReadTags: {
                wire::FileRequest r;
                if (!wire::Decode(msg.body, r)) return 1;
                wire::TagsRead t;
                LimitCpu(AskedCpuMs(r));
                if (!ffmpeg) {
                    if (!readers::ReadTagTextsByHeaders(msg.fd.get(), r.name, t.tags, &t.read)) {
                        if (!wire::Send(channel, wire::kNeedsFFmpeg)) return 1;
                        break;
                    }
                } else {
                    t.read = ReadTagTexts(msg.fd.get(), r.name, t.tags);
                }
                if (!t.read && NearMemoryLimit()) OverMemory(channel);
                if (!wire::Send(channel, wire::kTagsRead, wire::Encode(t))) return 1;
                break;
            }
            case wire::kDecodeOpen: {
                if (!ffmpeg) return 1; // not this worker's to serve
                wire::DecodeOpen r;
                if (!wire::Decode(msg.body, r)) return 1;
                decoder = std::make_unique<DirectDecoder>();
                LimitCpu(wire::kDecodeCpuMs);
                wire::DecodeOpened opened;
                opened.ok = decoder->Open(std::move(msg.fd), r.name);
                opened.durationMs = opened.ok ? decoder->DurationMs() : -1;
                LimitCpu(0);
                if (!opened.ok && NearMemoryLimit()) OverMemory(channel);
                if (!opened.ok) opened.error = decoder->ErrorText();
                opened.rate = decoder->SourceRate();
                opened.channels = decoder->SourceChannels();
                opened.estimate = opened.ok && decoder->DurationIsEstimate();
                if (!opened.ok) decoder.reset();
                if (!wire::Send(channel, wire::kDecodeOpened, wire::Encode(opened))) return 1;
                break;
            }
            case wire::kDecodeSetOutput: {
                wire::DecodeSetOutput r;
                if (!wire::Decode(msg.body, r)) return 1;
                const int rate = int(std::min<quint32>(r.rate, INT32_MAX));
                const int channels = int(std::min<quint32>(r.channels, 2));
                if (decoder)
                    decoder->SetOutput(rate, channels, r.asFloat ? SampleKind::Float : SampleKind::S16);
                break;
            }
            case wire::kDecodeSeek: {
                wire::DecodeSeek r;
                if (!wire::Decode(msg.body, r)) return 1;
                LimitCpu(wire::kDecodeCpuMs);
                wire::DecodeSought sought;
                sought.ok = decoder && decoder->Seek(r.ms);
                LimitCpu(0);
                if (!sought.ok && NearMemoryLimit()) OverMemory(channel);
                if (!sought.ok && decoder) sought.error = decoder->ErrorText();
                if (!wire::Send(channel, wire::kDecodeSought, wire::Encode(sought))) return 1;
                break;
            }
            case wire::kDecodeRead: {
                wire::DecodeRead r;
                if (!wire::Decode(msg.body, r)) return 1;
                const qint64 want = std::clamp<qint64>(r.frames, 0, wire::kMaxReadFrames);
                wire::DecodeData data;
                if (!decoder) {
                    data.frames = -1;
                    data.error = QStringLiteral("No file is open.");
                } else {
                    const int bpf = decoder->BytesPerFrame();
                    samples.resize(size_t(want) * size_t(bpf));
                    LimitCpu(wire::kDecodeCpuMs);
                    data.frames = decoder->Read(samples.data(), want);
                    LimitCpu(0);
                    if (data.frames < 0 && NearMemoryLimit()) OverMemory(channel);
                    if (data.frames < 0) data.error = decoder->ErrorText();
                    data.samples = QByteArrayView(samples.data(), data.frames > 0 ? data.frames * bpf : 0);
                }
                if (!wire::Send(channel, wire::kDecodeData, wire::Encode(data))) return 1;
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
