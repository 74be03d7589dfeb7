#include "readers/MediaExamine.h"

#include "files/ReadFully.h"
#include "id3/Mp3Tags.h"
#include "readers/FFmpegInput.h"
#include "readers/MediaHeaders.h"
#include "readers/Mp3Frames.h"
#include "wire/AudioLimits.h"
#include "wire/Mp3TagTexts.h"
#include "wire/WorkerMessages.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <sys/stat.h>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

namespace readers {

using libraries::ff;
using wire::kMaxChannels;
using wire::kMaxSampleRate;
using wire::kMinSampleRate;
using wire::TagTexts;

namespace {

int FirstAudioStream(const AVFormatContext* fc) {
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVStream* st = fc->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    }
    return -1;
}

bool NeedsStreamInfo(const AVFormatContext* fc, const AVStream* st) {
    return st->codecpar->sample_rate <= 0 || st->codecpar->ch_layout.nb_channels <= 0 ||
           (st->duration == AV_NOPTS_VALUE && fc->duration == AV_NOPTS_VALUE);
}

// The length in milliseconds as the stream states it, else as the container
// states it (the latter is what FFmpeg estimates from the bit rate when a file
// carries no length of its own, as an MP3 without a VBR header).
qint32 DurationMs(const AVFormatContext* fc, const AVStream* st) {
    qint64 ms = 0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        ms = ff().av_rescale_q(st->duration, st->time_base, AVRational{1, 1000});
    else if (fc->duration != AV_NOPTS_VALUE && fc->duration > 0)
        ms = ff().av_rescale(fc->duration, 1000, AV_TIME_BASE);
    return qint32(std::clamp<qint64>(ms, 0, INT32_MAX));
}

// The width of one sample as the file stores it for PCM and lossless codecs;
// lossy codecs have no stored width and decode to (at least) 16 bits.
qint32 SampleBits(const AVCodecParameters* par) {
    const AVCodecID id = par->codec_id;
    if (id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT) {
        const int bits = ff().av_get_bits_per_sample(id);
        if (bits > 0) return bits;
    }
    if (par->bits_per_raw_sample > 0) return par->bits_per_raw_sample;
    const AVCodecDescriptor* desc = ff().avcodec_descriptor_get(id);
    if (desc && (desc->props & AV_CODEC_PROP_LOSSLESS) && par->bits_per_coded_sample > 0)
        return par->bits_per_coded_sample;
    return 16;
}

// FFmpeg hands ID3v1 and some ID3v2 text over in the file's own 8-bit code
// page; TagFieldText reads text that is not valid UTF-8 as Latin-1.
QString TagText(const char* value) {
    return TagFieldText(value);
}

QString Lookup(const AVDictionary* first, const AVDictionary* second,
               std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        for (const AVDictionary* d : {first, second}) {
            if (!d) continue;
            const AVDictionaryEntry* e =
                ff().av_dict_get(d, key, nullptr, 0); // keys compare case-insensitively
            if (e && e->value && *e->value) return TagText(e->value);
        }
    }
    return QString();
}

// The rate and channels of an MPEG audio frame header, which is the only place
// an MP3 file states them.
bool ParseMpegAudioHeader(const uint8_t* p, int size, int* rate, int* channels) {
    if (size < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const int version = (p[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    static const int rates[3] = {44100, 48000, 32000};
    *rate = rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    *channels = (p[3] >> 6) == 3 ? 1 : 2;
    return true;
}

bool StartsLikeMpegAudio(int fd) {
    char head[4] = {};
    const qint64 n = files::ReadFully(fd, 0, head, sizeof head);
    if (n >= 3 && std::memcmp(head, "ID3", 3) == 0) return true;
    return n >= 2 && uchar(head[0]) == 0xFF && (uchar(head[1]) & 0xE0) == 0xE0;
}

// What a file no format of ours reads is, by its first twelve bytes: an
// IFF "FORM" of AIFF or AIFF-C audio, which the user is told by name.
wire::UnreadFormat UnreadFormatOf(int fd) {
    char head[12] = {};
    if (files::ReadFully(fd, 0, head, sizeof head) != qint64(sizeof head) ||
        std::memcmp(head, "FORM", 4) != 0)
        return wire::UnreadFormat::None;
    if (std::memcmp(head + 8, "AIFF", 4) == 0) return wire::UnreadFormat::Aiff;
    if (std::memcmp(head + 8, "AIFC", 4) == 0) return wire::UnreadFormat::AiffC;
    return wire::UnreadFormat::None;
}

// The size of a regular file; -1 for anything else.
qint64 RegularFileSize(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return qint64(st.st_size);
}

bool IsMpegAudio(AVCodecID id) {
    return id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP1;
}

// The first packets of the stream: read to hold its stated length against,
// and kept for the decoding that measures it when the two disagree.
struct PacketSample {
    std::vector<libraries::ffmpeg::Packet> packets;
    bool ended = false; // the stream has no more (its end, or damage no reader passes)
    // The time they cover, and the bytes of the file that hold it from
    // `firstPos` on (no bytes are counted where the stream ended).
    double seconds = 0;
    qint64 firstPos = -1;
    qint64 span = 0;
    bool constant = false; // a constant bit rate: packets of one length and one size
};

// Reads the next packet of stream `index` into the sample; false at the end.
bool ReadSamplePacket(AVFormatContext* fc, int index, PacketSample& sample) {
    // Packets of other streams are passed over, but not for ever.
    for (int others = 0; others < 256; ++others) {
        libraries::ffmpeg::Packet pkt(ff().av_packet_alloc());
        if (!pkt || ff().av_read_frame(fc, pkt.get()) < 0) {
            sample.ended = true;
            return false;
        }
        if (pkt->stream_index != index) continue;
        sample.packets.push_back(std::move(pkt));
        return true;
    }
    return false;
}

// Reads the first frame of the stream for its rate and channels.
bool ReadMpegFormat(AVFormatContext* fc, int index, PacketSample& sample, int* rate, int* channels) {
    if (!ReadSamplePacket(fc, index, sample)) return false;
    const AVPacket* pkt = sample.packets.back().get();
    return ParseMpegAudioHeader(pkt->data, pkt->size, rate, channels);
}

// Fills the sample with the stream's first packets: a couple of seconds of
// them, within a few dozen packets and 64 KiB, which costs an ordinary file
// a read or two and no decoding.
void SamplePackets(AVFormatContext* fc, int index, PacketSample& sample) {
    constexpr size_t kPackets = 64;
    constexpr qint64 kBytes = 64 * 1024;
    constexpr double kSeconds = 2.0;
    const AVRational tb = fc->streams[index]->time_base;
    if (tb.num <= 0 || tb.den <= 0) return;
    // The time packets cover, from their time stamps, else their lengths.
    struct Cover {
        int64_t low = INT64_MAX, high = INT64_MIN, durations = 0; // FFmpeg's own width
        void take(const AVPacket* p) {
            if (p->pts != AV_NOPTS_VALUE) {
                low = std::min(low, p->pts);
                high = std::max(high, p->pts + std::max<int64_t>(p->duration, 0));
            }
            durations += std::max<int64_t>(p->duration, 0);
        }
        int64_t covered() const { return high > low ? high - low : durations; }
    } all;
    int64_t bytes = 0;
    for (const libraries::ffmpeg::Packet& p : sample.packets) {
        all.take(p.get());
        bytes += p->size;
    }
    while (!sample.ended && sample.packets.size() < kPackets && bytes < kBytes &&
           double(all.covered()) * tb.num / tb.den < kSeconds) {
        if (!ReadSamplePacket(fc, index, sample)) break;
        all.take(sample.packets.back().get());
        bytes += sample.packets.back()->size;
    }
    if (sample.packets.empty()) return;
    if (sample.ended) {
        sample.seconds = double(all.covered()) * tb.num / tb.den;
        return;
    }
    // A container may frame several packets together (an Ogg page, an ASF
    // packet), each then giving the frame's place: the rate is taken from
    // the packets before the last frame's, over the bytes up to it.
    int64_t first = -1, last = -1;
    for (const libraries::ffmpeg::Packet& p : sample.packets)
        if (p->pos >= 0) {
            if (first < 0) first = p->pos;
            last = std::max<int64_t>(last, p->pos);
        }
    Cover before;
    bool constant = true;
    const AVPacket* head = sample.packets.front().get();
    for (const libraries::ffmpeg::Packet& p : sample.packets) {
        if (p->pos < 0 || p->pos >= last) continue;
        before.take(p.get());
        // Within a byte of padding, or a few per cent where frames carry
        // more (a WMA superframe).
        constant = constant && p->duration > 0 && p->duration == head->duration &&
                   std::abs(p->size - head->size) <= head->size / 32 + 2;
    }
    sample.firstPos = first;
    sample.span = last - first;
    sample.seconds = double(before.covered()) * tb.num / tb.den;
    sample.constant = constant && sample.packets.size() >= 8;
}

// True when a stated length of `ms` is more than the stream's own packets
// bear out: more than all of them cover where the sample read them all, or
// more than the file's bytes hold at the rate of those read: a tenth more
// where that rate is constant, twice where it varies (a variable rate does
// not halve from a file's start over the whole of it).
bool ClaimOutrunsPackets(qint64 ms, const PacketSample& sample, qint64 fileBytes) {
    if (sample.seconds <= 0) return false; // nothing to hold the claim against
    const double claimed = double(ms) / 1000.0;
    if (sample.ended) return claimed > sample.seconds * 1.05 + 1.0;
    if (sample.firstPos < 0 || sample.span <= 0) return false;
    const double held = sample.seconds * double(fileBytes - sample.firstPos) / double(sample.span);
    return claimed > (sample.constant ? 1.1 : 2.0) * held + 1.0;
}

quint32 Le32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint32 OggCrc(const uchar* data, qint64 n) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    quint32 crc = 0;
    for (qint64 i = 0; i < n; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xff];
    return crc;
}

} // namespace

// The pages are those of the file's last 64 KiB whose checksum holds.
bool OggEndsInAnotherLink(int fd, qint64 size) {
    uchar head[27];
    if (files::ReadFully(fd, 0, reinterpret_cast<char*>(head), sizeof head) != qint64(sizeof head) ||
        std::memcmp(head, "OggS", 4) != 0)
        return false;
    const quint32 serial = Le32(head + 14);
    const qint64 want = std::min<qint64>(size, 64 * 1024);
    std::vector<uchar> tail(size_t(want), 0);
    if (files::ReadFully(fd, size - want, reinterpret_cast<char*>(tail.data()), want) != want) return false;
    const uchar* t = tail.data();
    for (qint64 i = 0; i + 27 <= want; ++i) {
        const void* found = std::memchr(t + i, 'O', size_t(want - i));
        if (!found) break;
        i = static_cast<const uchar*>(found) - t;
        if (i + 27 > want || std::memcmp(t + i, "OggS", 4) != 0 || t[i + 4] != 0) continue;
        const int segments = t[i + 26];
        if (i + 27 + segments > want) continue;
        qint64 body = 0;
        for (int k = 0; k < segments; ++k)
            body += t[i + 27 + k];
        const qint64 length = 27 + segments + body;
        if (i + length > want) continue;
        std::vector<uchar> page(t + i, t + i + length);
        std::memset(page.data() + 22, 0, 4);
        if (OggCrc(page.data(), length) != Le32(t + i + 22)) continue;
        const bool firstOfLink = (t[i + 5] & 2) && i + (size - want) > 0;
        if (Le32(t + i + 14) != serial || firstOfLink) return true;
        i += length - 1;
    }
    return false;
}

namespace {

// What an examination may spend reading the file through FFmpeg, in CPU
// seconds from its start (an examination by the headers alone counts them
// from its first walk over an MP3's frames): reading ends there, wherever a demuxer is (a
// resync over megabytes that hold no frame, say), so that what is measured
// is known well within the worker's limits. Of it, a length measured by
// decoding decodes for kDecodeSeconds at most.
constexpr double kReadSeconds = 0.4;
constexpr double kDecodeSeconds = 0.3;

// The length of the stream as its decoder finds it, for a file whose stated
// length its bytes cannot hold or its frames do not bear out (a count a
// header claims, or a packet's time stamp, is not to be believed there).
// The packets of `sample` are decoded first. Each frame counts at its own
// rate, which a stream of joined pieces may change. Past a few tenths of a
// second of decoding, the rest of the packets count by the length each
// states of itself (an MP3 frame's header, say), which costs a small share
// of decoding them; once the examination's reading has ended (kReadSeconds),
// wherever a demuxer is in the file, what is left is reckoned at the rate of
// the second half of what was read: a file that changes rate is reckoned at
// its later one, and bytes that held no frame add nothing. `started`: the
// CPU time when the examination began.
qint32 CountedDurationMs(AVFormatContext* fc, int index, qint64 size, PacketSample& sample, double started) {
    const AVCodecParameters* par = fc->streams[index]->codecpar;
    const AVRational tb = fc->streams[index]->time_base;
    const AVCodec* dec = ff().avcodec_find_decoder(par->codec_id);
    libraries::ffmpeg::CodecContext codec(dec ? ff().avcodec_alloc_context3(dec) : nullptr);
    libraries::ffmpeg::Packet pkt(ff().av_packet_alloc());
    libraries::ffmpeg::Frame frame(ff().av_frame_alloc());
    if (!codec || !pkt || !frame || ff().avcodec_parameters_to_context(codec.get(), par) < 0 ||
        ff().avcodec_open2(codec.get(), dec, nullptr) < 0)
        return 0;
    double seconds = 0;
    qint64 at = -1; // where in the file the last packet read lies
    bool cut = false, ended = false;
    bool counting = false;                       // packets are counted, no longer decoded
    std::vector<std::pair<qint64, double>> read; // each packet's place, and the seconds before it
    auto decoded = [&] {
        while (ff().avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
            if (frame->sample_rate > 0) seconds += double(frame->nb_samples) / frame->sample_rate;
            ff().av_frame_unref(frame.get());
        }
    };
    // One packet of the stream; false when it cannot be counted.
    auto take = [&](AVPacket* p) {
        if (p->pos > at) at = p->pos;
        if (p->pos >= 0) read.emplace_back(p->pos, seconds);
        if (!counting) {
            ff().avcodec_send_packet(codec.get(), p);
            decoded();
            return true;
        }
        if (p->duration <= 0 || tb.num <= 0 || tb.den <= 0) return false;
        seconds += double(p->duration) * tb.num / tb.den;
        return true;
    };
    size_t sampled = 0;
    while (!ended && !cut) {
        if (sampled < sample.packets.size()) {
            cut = !take(sample.packets[sampled++].get());
        } else if (sample.ended || ff().av_read_frame(fc, pkt.get()) < 0) {
            ended = true;
        } else {
            if (pkt->stream_index == index) cut = !take(pkt.get());
            ff().av_packet_unref(pkt.get());
        }
        const double spent = ffmpeg::CpuSeconds() - started;
        if (!ended && spent > kReadSeconds) cut = true;
        if (!counting && (ended || cut || spent > kDecodeSeconds)) {
            ff().avcodec_send_packet(codec.get(), nullptr); // what the decoder holds yet
            decoded();
            counting = true;
        }
    }
    sample.packets.clear();
    qint64 readTo = 0;
    if (ffmpeg::ReadingEnded(fc, &readTo)) {
        cut = true; // the budget ended the reading, not the file
        at = std::max(at, readTo);
    }
    if (cut && at > 0 && size > at) {
        const auto half =
            std::find_if(read.begin(), read.end(), [&](const auto& r) { return r.first >= at / 2; });
        if (half != read.end() && half->first < at)
            seconds += (seconds - half->second) * double(size - at) / double(at - half->first);
    }
    const qint64 ms = qint64(std::min(seconds * 1000.0, double(INT32_MAX)));
    return qint32(std::clamp<qint64>(ms, 0, INT32_MAX));
}

// `disputed`: the file's frames were found to contradict what it states
// about its length, which is then measured whatever it states.
// `started`: the CPU time when the examination began.
Examination Examine(AVFormatContext* fc, MediaFacts& src, int fd, qint64 fileBytes, bool disputed,
                    double started) {
    using enum Examination;
    PacketSample sample;
    int index = FirstAudioStream(fc);
    int rate = 0, channels = 0;
    if (index >= 0 && IsMpegAudio(fc->streams[index]->codecpar->codec_id) &&
        fc->streams[index]->duration != AV_NOPTS_VALUE && fc->streams[index]->codecpar->sample_rate <= 0) {
        // An MP3 with a VBR header: its length is known, the first frame gives the rest.
        if (!ReadMpegFormat(fc, index, sample, &rate, &channels)) return NoAudio;
    } else if (index < 0 || NeedsStreamInfo(fc, fc->streams[index])) {
        // Reading packets costs time, so only when the header left something
        // unknown (the length of an MP3 without a VBR header, for one).
        if (ff().avformat_find_stream_info(fc, nullptr) < 0) return NotMedia;
        index = FirstAudioStream(fc);
        if (index >= 0 && NeedsStreamInfo(fc, fc->streams[index])) return NoAudio;
    }
    if (index < 0) return NoAudio;
    const AVStream* st = fc->streams[index];
    const AVCodecParameters* par = st->codecpar;
    if (rate <= 0) {
        rate = par->sample_rate;
        channels = par->ch_layout.nb_channels;
    }
    if (rate <= 0 || channels <= 0) return NoAudio;
    if (channels > kMaxChannels) return TooManyChannels;
    // The program believes no rate beyond these (WorkerAnswers.h), nor would it decode one.
    if (rate < kMinSampleRate || rate > kMaxSampleRate) return BeyondBounds;
    if (!ff().avcodec_find_decoder(par->codec_id)) return NoDecoder;

    src.durationMs = DurationMs(fc, st);
    // A FLAC or WMA file cut short states the whole one's length: its last
    // frames or packets give what it holds.
    const char* format = fc->iformat->name;
    bool measured = false;
    if (!disputed && (std::strcmp(format, "flac") == 0 || std::strcmp(format, "asf") == 0)) {
        const qint64 cut = CutShortLengthMs(fd, fileBytes);
        measured = cut > 0 && cut < src.durationMs;
        if (measured) src.durationMs = qint32(cut);
    }
    if (!disputed && !measured) disputed = !ffmpeg::LengthFitsFile(src.durationMs, fileBytes, par);
    // A PCM-like stream is held to its exact width above; for the others the
    // stated length is held against the first packets, and an Ogg file's
    // against its last link.
    if (!disputed && !measured && ff().av_get_bits_per_sample(par->codec_id) <= 0) {
        SamplePackets(fc, index, sample);
        disputed = ClaimOutrunsPackets(src.durationMs, sample, fileBytes) ||
                   (std::strcmp(format, "ogg") == 0 && OggEndsInAnotherLink(fd, fileBytes));
    }
    // Where the audio begins: the bit rate is that of the bytes from there.
    if (sample.packets.empty() && par->bit_rate <= 0) ReadSamplePacket(fc, index, sample);
    const qint64 audioStart = sample.packets.empty() ? -1 : sample.packets.front()->pos;
    if (disputed) src.durationMs = CountedDurationMs(fc, index, fileBytes, sample, started);
    src.sampleRate = rate;
    src.channels = qint16(channels);
    const int bits = SampleBits(par);
    src.bitsPerSample = bits >= 0 && bits <= 64 ? bits : 0; // a width no sample has is not known
    // The stream's own rate; else that of its bytes over its length, without
    // the tags and pictures the container's rate (the file's size over the
    // length) counts in.
    if (par->bit_rate > 0)
        src.bitRateKbps = qint32(std::min<qint64>((par->bit_rate + 500) / 1000, INT32_MAX));
    else if (audioStart >= 0 && audioStart < fileBytes)
        src.bitRateKbps = AudioKbps(fd, fileBytes, audioStart, src.durationMs);
    else
        src.bitRateKbps =
            fc->bit_rate > 0 ? qint32(std::min<qint64>((fc->bit_rate + 500) / 1000, INT32_MAX)) : 0;
    return Ok;
}

TagTexts TagsOf(const AVFormatContext* fc) {
    TagTexts t;
    const int index = FirstAudioStream(fc);
    if (index < 0) return t; // not audio: whatever it holds is no tag
    // Ogg files keep their comments with the stream, the other formats with the file.
    const AVDictionary* fileTags = fc->metadata;
    const AVDictionary* streamTags = fc->streams[index]->metadata;
    t.title = Lookup(fileTags, streamTags, {"title"});
    t.artist = Lookup(fileTags, streamTags, {"artist", "author"});
    t.album = Lookup(fileTags, streamTags, {"album"});
    t.year = wire::YearOfDate(Lookup(fileTags, streamTags, {"date", "year", "TYER", "TDRC", "WM/Year"}));
    t.track = Lookup(fileTags, streamTags, {"track", "tracknumber", "WM/TrackNumber"});
    t.genre = Lookup(fileTags, streamTags, {"genre", "WM/Genre"});
    t.comment = Lookup(fileTags, streamTags, {"comment", "description", "WM/Comments"});
    return t;
}

// MP3 tags are read by the tag classes, each field from ID3v2, where that
// lacks it from APE, then from ID3v1.
bool Id3TagsOf(int fd, qint64 size, TagTexts& out) {
    id3::Mp3Tags t;
    if (!id3::ReadMp3Tags(fd, size, t)) return false;
    out = wire::TagTextsOfMp3(t);
    return true;
}

bool IsMp3Input(const AVFormatContext* fc) {
    return std::strcmp(fc->iformat->name, "mp3") == 0;
}

// The tags of the file open in `fc`: an MP3's read by the tag classes, a
// WAV's ID3v2 chunk over its INFO list (FFmpeg reads neither), the others'
// as FFmpeg read them on opening (`opened`, before any packet: a chain of
// Ogg streams has the first link's, as the tag readers take them).
bool InputTags(const AVFormatContext* fc, const TagTexts& opened, int fd, qint64 size, TagTexts& out) {
    if (IsMp3Input(fc)) return Id3TagsOf(fd, size, out);
    out = opened;
    if (std::strcmp(fc->iformat->name, "wav") == 0) ReadWavId3Tags(fd, size, out);
    return true;
}

bool IsMp3Name(const QString& name) {
    return QFileInfo(name).suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0;
}

// How far the file's own headers took its examination.
enum class HeadersSaid {
    Answered, // `out` is the answer
    Mp3,      // it looks like an MP3 whose frames did not settle its length
    Nothing,  // its headers answered nothing: FFmpeg probes it
};

// What the file says of itself without FFmpeg: its size, an MP3's frames
// (`mp3` holds what they said, `disputed` among it), the other formats'
// headers when `headers`. `readEnd`: the CPU clock past which reading stops
// (as ReadMp3Frames takes it).
HeadersSaid ExamineHeaders(int fd, const QString& name, qint64 size, bool headers, double readEnd,
                           Mp3Facts& mp3, MediaFacts& out) {
    if (size < 0) {
        out.result = Examination::NoFile;
        return HeadersSaid::Answered;
    }
    if (size == 0) {
        out.result = Examination::NotMedia;
        return HeadersSaid::Answered;
    }
    // Probing every container format costs more than reading an MP3's header;
    // a file that looks like one is read as one, and probed only if that fails.
    if (IsMp3Name(name) && StartsLikeMpegAudio(fd)) {
        if (ReadMp3Frames(fd, size, mp3, readEnd) && !mp3.disputed) {
            out.result = Examination::Ok;
            out.mp3 = true;
            out.durationMs = mp3.durationMs;
            out.sampleRate = mp3.sampleRate;
            out.channels = mp3.channels;
            out.bitsPerSample = 16; // decoded MP3 audio
            out.bitRateKbps = mp3.bitRateKbps;
            out.tagsRead = Id3TagsOf(fd, size, out.tags);
            return HeadersSaid::Answered;
        }
        return HeadersSaid::Mp3;
    }
    // Ogg, FLAC, WAV and WMA files most often answer from their headers,
    // which costs a small share of FFmpeg's stream search.
    if (headers && ReadMediaHeaders(fd, size, out)) return HeadersSaid::Answered;
    return HeadersSaid::Nothing;
}

// The file is `size` bytes (-1: no regular file).
MediaFacts ExamineFile(int fd, const QString& name, bool headers, qint64 size) {
    MediaFacts out;
    // Headers and tags are looked at in many small reads of a few places:
    // each place is read once.
    const files::ReadsKept kept(fd, std::max<qint64>(size, 0));
    const double started = ffmpeg::CpuSeconds();
    const double readEnd = started + kReadSeconds;
    Mp3Facts facts;
    const HeadersSaid said = ExamineHeaders(fd, name, size, headers, readEnd, facts, out);
    if (said == HeadersSaid::Answered) return out;
    ffmpeg::InputContext input;
    Examination rc = Examination::NotMedia;
    if (said == HeadersSaid::Mp3) {
        out = MediaFacts();
        input = ffmpeg::OpenInput(fd, name, nullptr, ff().av_find_input_format("mp3"), readEnd);
        if (input) {
            rc = Examine(input.get(), out, fd, size, facts.disputed, started);
            out.mp3 = true;
        }
        // Not MP3 after all: another format's headers may still answer.
        if (!input && headers && ReadMediaHeaders(fd, size, out)) return out;
    }
    qint64 readTo = 0;
    TagTexts opened;
    if (rc != Examination::Ok && !(input && ffmpeg::ReadingEnded(input.get(), &readTo))) {
        out = MediaFacts();
        int error = 0;
        input = ffmpeg::OpenInput(fd, name, &error, nullptr, readEnd);
        if (!input) {
            out.result = error == AVERROR(ETIMEDOUT)   ? Examination::OverTime
                         : ffmpeg::BeyondBounds(error) ? Examination::BeyondBounds
                                                       : Examination::NotMedia;
            return out;
        }
        opened = TagsOf(input.get());
        rc = Examine(input.get(), out, fd, size, false, started);
        out.mp3 = IsMp3Input(input.get());
    }
    // Facts not found before the reading's end are not known to be wanting.
    if (rc != Examination::Ok && input && ffmpeg::ReadingEnded(input.get(), &readTo))
        rc = Examination::OverTime;
    out.result = rc;
    if (rc != Examination::Ok) {
        out = MediaFacts();
        out.result = rc;
        return out;
    }
    out.tagsRead = InputTags(input.get(), opened, fd, size, out.tags);
    return out;
}

} // namespace

namespace {
// The last word on the facts found of a file of `size` bytes. One found to
// be none of the formats read is named, where its first bytes name a format
// of audio. A length longer than the program believes such a file can hold
// (wire::LongestMsFor) would be taken for the worker's fault, whichever
// reader came to it and however: that file is one beyond the limits set for
// opening a file.
MediaFacts Answer(int fd, MediaFacts facts, qint64 size) {
    if (facts.result == Examination::NotMedia) facts.unreadFormat = UnreadFormatOf(fd);
    if (facts.result != Examination::Ok || size < 0 || facts.durationMs <= wire::LongestMsFor(size))
        return facts;
    MediaFacts beyond;
    beyond.result = Examination::BeyondBounds;
    return beyond;
}

// The file's size as the caller stated it, else as it is now.
qint64 SizeOf(int fd, qint64 stated) {
    return stated >= 0 ? stated : RegularFileSize(fd);
}
} // namespace

MediaFacts ExamineMedia(int fd, const QString& name, qint64 size) {
    const qint64 bytes = SizeOf(fd, size);
    return Answer(fd, ExamineFile(fd, name, true, bytes), bytes);
}

MediaFacts ExamineMediaWithFFmpeg(int fd, const QString& name) {
    const qint64 bytes = RegularFileSize(fd);
    return Answer(fd, ExamineFile(fd, name, false, bytes), bytes);
}

namespace {
// ReadTagTexts as far as the file's own headers take it: true when they
// settle it (`*read`: whether tags were read), false when only FFmpeg can.
// The file's size in `size`.
bool TagTextsOfHeaders(int fd, const QString& name, qint64 size, TagTexts& out, bool* read) {
    out = TagTexts();
    *read = false;
    if (size <= 0) return true;
    // The file is taken for what the examination takes it for, in its order,
    // without measuring its length: its tags are then the ones it gives.
    if (IsMp3Name(name) && StartsLikeMpegAudio(fd) && FindsMp3Frames(fd, size)) {
        *read = Id3TagsOf(fd, size, out);
        return true;
    }
    if (MediaFacts facts; ReadMediaHeaders(fd, size, facts)) {
        out = facts.tags;
        *read = true;
        return true;
    }
    return false;
}
} // namespace

bool ExamineMediaByHeaders(int fd, const QString& name, MediaFacts& out, qint64 statedSize) {
    out = MediaFacts();
    const qint64 size = SizeOf(fd, statedSize);
    const files::ReadsKept kept(fd, std::max<qint64>(size, 0));
    Mp3Facts facts;
    // The reading's CPU time counted from where it may take long, a walk
    // over an MP3's frames: the headers before it are a few small reads, and
    // most files need no look at the clock.
    if (ExamineHeaders(fd, name, size, true, -kReadSeconds, facts, out) != HeadersSaid::Answered)
        return false;
    out = Answer(fd, std::move(out), size);
    return true;
}

bool ReadTagTextsByHeaders(int fd, const QString& name, TagTexts& out, bool* read) {
    const qint64 size = RegularFileSize(fd);
    const files::ReadsKept kept(fd, std::max<qint64>(size, 0));
    return TagTextsOfHeaders(fd, name, size, out, read);
}

bool ReadTagTexts(int fd, const QString& name, TagTexts& out) {
    const qint64 size = RegularFileSize(fd);
    const files::ReadsKept kept(fd, std::max<qint64>(size, 0));
    if (bool read = false; TagTextsOfHeaders(fd, name, size, out, &read)) return read;
    ffmpeg::InputContext input = ffmpeg::OpenInput(fd, name);
    if (!input) return false;
    return InputTags(input.get(), TagsOf(input.get()), fd, size, out);
}

} // namespace readers
