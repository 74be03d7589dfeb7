#include "readers/FFmpegInput.h"

#include "files/ReadFully.h"
#include "readers/HeaderBounds.h"
#include "wire/AudioLimits.h"
#include "wire/WorkerMessages.h"

#include <QFileInfo>

#include <cerrno>
#include <mutex>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace readers::ffmpeg {

using libraries::ffmpeg::QuietLogging;

using libraries::ff;
using wire::kMinBitsPerSecond;

namespace {

// Every audio decoder the loaded libraries have, as FFmpeg's list of names.
const QByteArray& AudioDecoders() {
    static const QByteArray names = [] {
        QByteArray list;
        void* it = nullptr;
        while (const AVCodec* c = ff().av_codec_iterate(&it)) {
            if (c->type != AVMEDIA_TYPE_AUDIO || ff().av_codec_is_decoder(c) <= 0) continue;
            if (!list.isEmpty()) list += ',';
            list += c->name;
        }
        return list;
    }();
    return names;
}

// A file as FFmpeg reads it: the bytes on disk, with the header fields that
// claim more than the file holds bounded by it. Its position is its own:
// the descriptor is read at offsets only.
struct BoundedFile {
    int fd = -1; // the caller's
    qint64 position = 0;
    std::vector<HeaderPatch> patches;
    double endAtCpu = 0; // EndReadingAtCpu
    bool ended = false;
};

int ReadBounded(void* opaque, uint8_t* buf, int size) {
    auto* f = static_cast<BoundedFile*>(opaque);
    if (f->endAtCpu > 0 && (f->ended || CpuSeconds() > f->endAtCpu)) {
        f->ended = true;
        return AVERROR_EOF;
    }
    const qint64 n = files::ReadFully(f->fd, f->position, reinterpret_cast<char*>(buf), size);
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    ApplyPatches(f->patches, f->position, reinterpret_cast<char*>(buf), n);
    f->position += n;
    return int(n);
}

int64_t SeekBounded(void* opaque, int64_t offset, int whence) {
    auto* f = static_cast<BoundedFile*>(opaque);
    struct stat st {};
    if (whence & AVSEEK_SIZE) return ::fstat(f->fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    whence &= ~AVSEEK_FORCE;
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = f->position;
    else if (whence == SEEK_END) {
        if (::fstat(f->fd, &st) != 0) return AVERROR(errno);
        base = st.st_size;
    } else if (whence != SEEK_SET)
        return AVERROR(EINVAL);
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return AVERROR(EINVAL);
    f->position = base + offset;
    return f->position;
}

constexpr int kReadBufferBytes = 32768;

void FreeReader(AVIOContext* pb) {
    if (!pb) return;
    delete static_cast<BoundedFile*>(pb->opaque);
    ff().av_free(pb->buffer); // FFmpeg may have replaced the one it was given
    ff().avio_context_free(&pb);
}

// A reader of the file open on `fd`, or null with the error in *error.
AVIOContext* OpenReader(int fd, double endAtCpu, int* error) {
    auto file = std::make_unique<BoundedFile>();
    file->fd = fd;
    file->endAtCpu = endAtCpu;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        *error = fd < 0 ? AVERROR(EBADF) : AVERROR(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = AVERROR(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return nullptr;
    }
    file->patches = BoundHeaders(
        [fd](qint64 offset, char* into, qint64 length) {
            return std::max<qint64>(files::ReadFully(fd, offset, into, length), 0);
        },
        qint64(st.st_size));
    auto* buffer = static_cast<unsigned char*>(ff().av_malloc(kReadBufferBytes));
    AVIOContext* pb = buffer ? ff().avio_alloc_context(buffer, kReadBufferBytes, 0, file.get(), ReadBounded,
                                                       nullptr, SeekBounded)
                             : nullptr;
    if (!pb) {
        ff().av_free(buffer);
        *error = AVERROR(ENOMEM);
        return nullptr;
    }
    file.release();
    return pb;
}

// What a format asks to open besides the file (another file it names, a
// playlist's entries) is refused: a worker reads the one file it is handed.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// The reader of an input OpenInput made, or null.
BoundedFile* ReaderOf(const AVFormatContext* fc) {
    if (!fc || !(fc->flags & AVFMT_FLAG_CUSTOM_IO) || !fc->pb || fc->pb->read_packet != ReadBounded)
        return nullptr;
    return static_cast<BoundedFile*>(fc->pb->opaque);
}

} // namespace

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void EndReadingAtCpu(AVFormatContext* fc, double cpuSeconds) {
    if (BoundedFile* f = ReaderOf(fc)) {
        f->endAtCpu = cpuSeconds;
        f->ended = false;
    }
}

bool ReadingEnded(const AVFormatContext* fc, qint64* position) {
    const BoundedFile* f = ReaderOf(fc);
    if (!f || !f->ended) return false;
    *position = f->position;
    return true;
}

void CloseInput(AVFormatContext* p) {
    AVIOContext* pb = p && (p->flags & AVFMT_FLAG_CUSTOM_IO) ? p->pb : nullptr;
    ff().avformat_close_input(&p);
    FreeReader(pb);
}

InputContext OpenInput(int fd, const QString& name, int* error, const AVInputFormat* format,
                       double endReadingAtCpu) {
    QuietLogging();
    static std::once_flag capped;
    std::call_once(capped, [] { ff().av_max_alloc(kMaxFFmpegAllocation); });
    AVDictionary* options = nullptr;
    // WAV (RF64 included), MP3, Ogg, WMA and Monkey's Audio are what the
    // program takes; FLAC is read as well.
    ff().av_dict_set(&options, "format_whitelist", "wav,mp3,ogg,asf,ape,flac", 0);
    // Pictures and video in a file are never decoded: one tiny GIF declaring
    // 16000 x 16000 pixels costs a gigabyte to decode.
    ff().av_dict_set(&options, "codec_whitelist", AudioDecoders().constData(), 0);
    ff().av_dict_set(&options, "probesize", "5000000", 0);
    ff().av_dict_set(&options, "analyzeduration", "5000000", 0);
    ff().av_dict_set(&options, "fpsprobesize", "0", 0);
    ff().av_dict_set(&options, "max_streams", "16", 0);
    int rc = 0;
    AVIOContext* pb = OpenReader(fd, endReadingAtCpu, &rc);
    if (pb && !format) {
        // Probed here rather than by avformat_open_input, which would want
        // a URL for the name that guides the probe by its extension.
        const QByteArray hint = "probe." + QFileInfo(name).suffix().toUtf8();
        rc = ff().av_probe_input_buffer2(pb, &format, hint.constData(), nullptr, 0, 0);
    }
    AVFormatContext* raw = pb && rc >= 0 ? ff().avformat_alloc_context() : nullptr;
    if (pb && rc >= 0 && !raw) rc = AVERROR(ENOMEM);
    if (raw) {
        raw->pb = pb;
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
        raw->io_open = &RefuseOpen;
        rc = ff().avformat_open_input(&raw, nullptr, format, &options);
    }
    ff().av_dict_free(&options);
    if (rc < 0 && pb && static_cast<const BoundedFile*>(pb->opaque)->ended) rc = AVERROR(ETIMEDOUT);
    if (error) *error = rc;
    if (rc < 0) {
        FreeReader(pb); // FFmpeg frees the context itself on failure, not a reader of ours
        return InputContext();
    }
    return InputContext(raw);
}

bool LengthFitsFile(qint64 ms, qint64 fileBytes, const AVCodecParameters* par) {
    if (ms <= 0) return true;
    const double seconds = double(ms) / 1000.0;
    const int bits = par ? ff().av_get_bits_per_sample(par->codec_id) : 0;
    double needed; // bytes
    if (bits > 0 && par->sample_rate > 0 && par->ch_layout.nb_channels > 0)
        needed = seconds * par->sample_rate * par->ch_layout.nb_channels * bits / 8.0;
    else
        needed = seconds * kMinBitsPerSecond / 8.0;
    // Rounding of the stated length, and a last block not quite whole; never
    // past the longest the program believes of a file of this size.
    return needed <= double(fileBytes) * 1.01 + 4096.0 && ms <= wire::LongestMsFor(fileBytes);
}

bool BeyondBounds(int error) {
    return error == AVERROR(ENOMEM);
}

} // namespace readers::ffmpeg
