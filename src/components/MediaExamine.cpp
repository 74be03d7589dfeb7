#include "components/MediaExamine.h"

#include "components/AudioLimits.h"
#include "components/FFmpegInput.h"
#include "components/Mp3Probe.h"
#include "components/WorkerProtocol.h"
#include "components/cAudioConverter.h"
#include "files/ReadFully.h"
#include "id3/Mp3Tags.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <sys/stat.h>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

namespace components {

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
// page; text that is not valid UTF-8 is read as Latin-1, as ID3 defines it.
// No more than kMaxTagChars of it is taken, whatever the file holds.
QString TagText(const char* value) {
    const QByteArrayView bytes(value, qsizetype(strnlen(value, size_t(wire::kMaxTagChars) * 4)));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    if (utf8.hasError())
        s = QString::fromLatin1(bytes.first(std::min<qsizetype>(bytes.size(), wire::kMaxTagChars)));
    return s.left(wire::kMaxTagChars).trimmed();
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

// A full date ("2001-03-14", "2001-03-14T10:00") stands for its year.
QString YearOf(const QString& date) {
    if (date.size() > 4 && date.at(4) != QLatin1Char('/')) {
        bool ok = false;
        date.left(4).toInt(&ok);
        if (ok && !date.at(4).isDigit()) return date.left(4);
    }
    return date;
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

// The size of a regular file; -1 for anything else.
qint64 RegularFileSize(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return qint64(st.st_size);
}

bool IsMpegAudio(AVCodecID id) {
    return id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP1;
}

// Reads the first frame of the stream for its rate and channels.
bool ReadMpegFormat(AVFormatContext* fc, int index, int* rate, int* channels) {
    ffmpeg::Packet pkt(ff().av_packet_alloc());
    if (!pkt) return false;
    for (int tries = 0; tries < 16; ++tries) {
        if (ff().av_read_frame(fc, pkt.get()) < 0) return false;
        const bool ours = pkt->stream_index == index;
        const bool ok = ours && ParseMpegAudioHeader(pkt->data, pkt->size, rate, channels);
        ff().av_packet_unref(pkt.get());
        if (ours) return ok;
    }
    return false;
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The length of the stream as its decoder finds it, for a file whose stated
// length its bytes cannot hold (a count a header claims, or a packet's time
// stamp, is not to be believed there). Past a few tenths of a second of
// decoding, what is left is reckoned from the share of the file read so far.
qint32 CountedDurationMs(AVFormatContext* fc, int index, qint64 size) {
    constexpr double kBudgetSeconds = 0.3;
    const AVCodecParameters* par = fc->streams[index]->codecpar;
    const AVCodec* dec = ff().avcodec_find_decoder(par->codec_id);
    ffmpeg::CodecContext codec(dec ? ff().avcodec_alloc_context3(dec) : nullptr);
    ffmpeg::Packet pkt(ff().av_packet_alloc());
    ffmpeg::Frame frame(ff().av_frame_alloc());
    if (!codec || !pkt || !frame || ff().avcodec_parameters_to_context(codec.get(), par) < 0 ||
        ff().avcodec_open2(codec.get(), dec, nullptr) < 0)
        return 0;
    const double started = CpuSeconds();
    qint64 samples = 0;
    int rate = 0;
    qint64 at = -1; // where in the file the last packet read lies
    bool cut = false, ended = false;
    while (!ended) {
        if (ff().av_read_frame(fc, pkt.get()) < 0) {
            ended = true;
            ff().avcodec_send_packet(codec.get(), nullptr);
        } else {
            if (pkt->pos > at) at = pkt->pos;
            if (pkt->stream_index == index) ff().avcodec_send_packet(codec.get(), pkt.get());
            ff().av_packet_unref(pkt.get());
        }
        while (ff().avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
            samples += frame->nb_samples;
            if (frame->sample_rate > 0) rate = frame->sample_rate;
            ff().av_frame_unref(frame.get());
        }
        if (!ended && CpuSeconds() - started > kBudgetSeconds) {
            cut = true;
            break;
        }
    }
    if (rate <= 0) return 0;
    qint64 ms = samples * 1000 / rate;
    if (cut && at > 0 && size > at) ms = qint64(double(ms) * double(size) / double(at));
    return qint32(std::clamp<qint64>(ms, 0, INT32_MAX));
}

qint32 Examine(AVFormatContext* fc, MediaFacts& src, qint64 fileBytes) {
    using enum cAudioConverter::OpenResult;
    int index = FirstAudioStream(fc);
    int rate = 0, channels = 0;
    if (index >= 0 && IsMpegAudio(fc->streams[index]->codecpar->codec_id) &&
        fc->streams[index]->duration != AV_NOPTS_VALUE && fc->streams[index]->codecpar->sample_rate <= 0) {
        // An MP3 with a VBR header: its length is known, the first frame gives the rest.
        if (!ReadMpegFormat(fc, index, &rate, &channels)) return OpenNoAudio;
    } else if (index < 0 || NeedsStreamInfo(fc, fc->streams[index])) {
        // Reading packets costs time, so only when the header left something
        // unknown (the length of an MP3 without a VBR header, for one).
        if (ff().avformat_find_stream_info(fc, nullptr) < 0) return OpenNotMedia;
        index = FirstAudioStream(fc);
        if (index >= 0 && NeedsStreamInfo(fc, fc->streams[index])) return OpenNoAudio;
    }
    if (index < 0) return OpenNoAudio;
    const AVStream* st = fc->streams[index];
    const AVCodecParameters* par = st->codecpar;
    if (rate <= 0) {
        rate = par->sample_rate;
        channels = par->ch_layout.nb_channels;
    }
    if (rate <= 0 || channels <= 0) return OpenNoAudio;
    if (channels > kMaxChannels) return OpenTooManyChannels;
    // The program believes no rate beyond these (WorkerAnswers.h), nor would it decode one.
    if (rate < kMinSampleRate || rate > kMaxSampleRate) return OpenBeyondBounds;
    if (!ff().avcodec_find_decoder(par->codec_id)) return OpenNoDecoder;

    src.durationMs = DurationMs(fc, st);
    if (!ffmpeg::LengthFitsFile(src.durationMs, fileBytes, par))
        src.durationMs = CountedDurationMs(fc, index, fileBytes);
    src.sampleRate = rate;
    src.channels = qint16(channels);
    const int bits = SampleBits(par);
    src.bitsPerSample = bits >= 0 && bits <= 64 ? bits : 0; // a width no sample has is not known
    // The stream's own rate, else the container's (an MP3 with a VBR header
    // states only the average of the whole file).
    const qint64 bitsPerSecond = par->bit_rate > 0 ? par->bit_rate : fc->bit_rate;
    src.bitRateKbps =
        bitsPerSecond > 0 ? qint32(std::min<qint64>((bitsPerSecond + 500) / 1000, INT32_MAX)) : 0;
    return OpenOk;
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
    t.year = YearOf(Lookup(fileTags, streamTags, {"date", "year", "TYER", "TDRC", "WM/Year"}));
    t.track = Lookup(fileTags, streamTags, {"track", "tracknumber", "WM/TrackNumber"});
    t.genre = Lookup(fileTags, streamTags, {"genre", "WM/Genre"});
    t.comment = Lookup(fileTags, streamTags, {"comment", "description", "WM/Comments"});
    return t;
}

// MP3 tags are read by the ID3 classes, each field from ID3v2 and, where
// that lacks it, from ID3v1.
bool Id3TagsOf(int fd, qint64 size, TagTexts& out) {
    id3::Mp3Tags t;
    if (!id3::ReadMp3Tags(fd, size, t)) return false;
    const int n = wire::kMaxTagChars;
    out.title = t.Title.left(n);
    out.artist = t.Artist.left(n);
    out.album = t.Album.left(n);
    out.year = YearOf(t.Year).left(n);
    out.track = t.Track.left(n);
    out.genre = t.Genre.left(n);
    out.comment = t.Comment.left(n);
    return true;
}

} // namespace

MediaFacts ExamineMedia(int fd, const QString& name) {
    MediaFacts out;
    const qint64 size = RegularFileSize(fd);
    if (size < 0) {
        out.result = cAudioConverter::OpenNoFile;
        return out;
    }
    if (size == 0) {
        out.result = cAudioConverter::OpenNotMedia;
        return out;
    }
    ffmpeg::InputContext input;
    qint32 rc = cAudioConverter::OpenNotMedia;
    // Probing every container format costs more than reading an MP3's header;
    // a file that looks like one is read as one, and probed only if that fails.
    if (QFileInfo(name).suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0 &&
        StartsLikeMpegAudio(fd)) {
        Mp3Facts facts;
        if (ProbeMp3(fd, size, facts)) {
            out.result = cAudioConverter::OpenOk;
            out.mp3 = true;
            out.durationMs = facts.durationMs;
            out.sampleRate = facts.sampleRate;
            out.channels = facts.channels;
            out.bitsPerSample = 16; // decoded MP3 audio
            out.bitRateKbps = facts.bitRateKbps;
            out.tagsRead = Id3TagsOf(fd, size, out.tags);
            return out;
        }
        input = ffmpeg::OpenInput(fd, name, nullptr, ff().av_find_input_format("mp3"));
        if (input) {
            rc = Examine(input.get(), out, size);
            out.mp3 = true;
        }
    }
    if (rc != cAudioConverter::OpenOk) {
        out = MediaFacts();
        int error = 0;
        input = ffmpeg::OpenInput(fd, name, &error);
        if (!input) {
            out.result = ffmpeg::BeyondBounds(error) ? cAudioConverter::OpenBeyondBounds
                                                     : cAudioConverter::OpenNotMedia;
            return out;
        }
        rc = Examine(input.get(), out, size);
    }
    out.result = rc;
    if (rc != cAudioConverter::OpenOk) {
        out = MediaFacts();
        out.result = rc;
        return out;
    }
    if (out.mp3) {
        out.tagsRead = Id3TagsOf(fd, size, out.tags);
    } else {
        out.tags = TagsOf(input.get());
        out.tagsRead = true;
    }
    return out;
}

bool ReadTagTexts(int fd, const QString& name, TagTexts& out) {
    out = TagTexts();
    const qint64 size = RegularFileSize(fd);
    if (size <= 0) return false;
    if (StartsLikeMpegAudio(fd)) return Id3TagsOf(fd, size, out);
    ffmpeg::InputContext input = ffmpeg::OpenInput(fd, name);
    if (!input) return false;
    out = TagsOf(input.get());
    return true;
}

} // namespace components
