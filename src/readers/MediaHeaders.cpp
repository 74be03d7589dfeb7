#include "readers/MediaHeaders.h"

#include "files/ReadFully.h"
#include "id3/ID3v2Format.h"
#include "id3/Mp3Tags.h"
#include "wire/AudioLimits.h"
#include "wire/Mp3TagTexts.h"
#include "wire/WorkerProtocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace readers {

using wire::kMaxChannels;
using wire::kMaxSampleRate;
using wire::kMinSampleRate;
using wire::TagTexts;

namespace {

// The first read of a file's start or end: what an ordinary file's headers,
// or its last page or frames, fit in. A read that falls short is followed
// by a larger one.
constexpr qint64 kFirstRead = 16 * 1024;
// The larger read: an Ogg page at most, a frame of most FLAC files.
constexpr qint64 kBlock = 64 * 1024;
// The most read for one header (an Ogg comment packet, a FLAC comment
// block, a WMA header with a cover picture): a file claiming more is left
// to FFmpeg.
constexpr qint64 kMaxHeaderBytes = 4 * 1024 * 1024;
// Bytes kept of one tag value: TagFieldText reads no more.
constexpr qsizetype kMaxTagBytes = qsizetype(wire::kMaxTagChars) * 4;
// Tag fields read from one file: more leave it to FFmpeg, so that a
// comment block of a million tiny fields costs little.
constexpr int kMaxTagFields = 1024;
// Pages or frames checksummed whole in looking for a file's last one: an
// ordinary file needs one or two, and a tail made of false ones costs no
// more than these.
constexpr int kMaxTailChecks = 16;

quint16 Le16(const uchar* p) {
    return quint16(p[0] | p[1] << 8);
}
quint32 Le32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint64 Le64(const uchar* p) {
    return quint64(Le32(p)) | quint64(Le32(p + 4)) << 32;
}
quint32 Be16(const uchar* p) {
    return quint32(p[0]) << 8 | p[1];
}
quint32 Be24(const uchar* p) {
    return quint32(p[0]) << 16 | quint32(p[1]) << 8 | p[2];
}

// Bytes of the file from `at` on.
struct Block {
    qint64 at = 0;
    std::unique_ptr<uchar[]> buffer; // not cleared: only what was read is looked at
    qint64 capacity = 0, length = 0;
    qint64 size() const { return length; }
    const uchar* data() const { return buffer.get(); }
    // Reads up to `count` bytes at `offset`; false when the read fails.
    bool read(int fd, qint64 offset, qint64 count) {
        count = std::max<qint64>(count, 0);
        if (count > capacity) {
            buffer.reset(new uchar[size_t(count)]);
            capacity = count;
        }
        length = 0;
        const qint64 n = files::ReadFully(fd, offset, reinterpret_cast<char*>(buffer.get()), count);
        if (n < 0) return false;
        length = n;
        at = offset;
        return true;
    }
    // True when [offset, offset + length) of the file lies in the block.
    bool holds(qint64 offset, qint64 count) const {
        return offset >= at && count >= 0 && offset - at <= size() && count <= size() - (offset - at);
    }
    const uchar* p(qint64 offset) const { return buffer.get() + (offset - at); }
};

// The milliseconds of `samples` at `rate`, rounded as FFmpeg rescales.
qint64 SamplesToMs(quint64 samples, qint64 rate) {
    if (rate <= 0 || samples > quint64(INT64_MAX) / 2000) return -1;
    return qint64((samples * 2000 + quint64(rate)) / (2 * quint64(rate)));
}

qint32 Kbps(qint64 bitsPerSecond) {
    return bitsPerSecond > 0 ? qint32(std::min<qint64>((bitsPerSecond + 500) / 1000, INT32_MAX)) : 0;
}

// What the program takes of a stream, as the FFmpeg examination refuses
// it: a file beyond these is left to it, which says why.
bool WithinBounds(qint64 rate, qint64 channels) {
    return channels > 0 && channels <= kMaxChannels && rate >= kMinSampleRate && rate <= kMaxSampleRate;
}

// The tags as FFmpeg keeps them: keys compared without case, a later value
// replacing an earlier one, or (Vorbis comments) joined to it.
class TagDict {
public:
    // False once more fields were offered than a file is taken with.
    bool roomy() const { return offered <= kMaxTagFields; }
    void set(const QByteArray& key, QByteArray value) {
        ++offered;
        if (value.isEmpty()) return;
        value.truncate(kMaxTagBytes);
        if (auto* e = find(key))
            e->second = value;
        else if (roomy())
            entries.emplace_back(key, value);
    }
    void append(const QByteArray& key, QByteArray value) {
        if (value.isEmpty()) return;
        if (auto* e = find(key)) {
            ++offered;
            if (e->second.size() < kMaxTagBytes) e->second = (e->second + ';' + value).left(kMaxTagBytes);
        } else {
            set(key, std::move(value));
        }
    }
    QString lookup(std::initializer_list<const char*> keys) const {
        for (const char* key : keys) {
            for (const auto& e : entries)
                if (e.first.compare(key, Qt::CaseInsensitive) == 0 && e.second.constData()[0] != '\0')
                    return TagFieldText(e.second.constData());
        }
        return QString();
    }
    TagTexts texts() const {
        TagTexts t;
        t.title = lookup({"title"});
        t.artist = lookup({"artist", "author"});
        t.album = lookup({"album"});
        t.year = wire::YearOfDate(lookup({"date", "year", "TYER", "TDRC", "WM/Year"}));
        t.track = lookup({"track", "tracknumber", "WM/TrackNumber"});
        t.genre = lookup({"genre", "WM/Genre"});
        t.comment = lookup({"comment", "description", "WM/Comments"});
        return t;
    }

private:
    std::pair<QByteArray, QByteArray>* find(const QByteArray& key) {
        for (auto& e : entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0) return &e;
        return nullptr;
    }
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    int offered = 0;
};

// A Vorbis comment block (Ogg Vorbis and Opus, FLAC): a vendor string,
// then "KEY=value" fields. False when its counts run past its bytes, or it
// holds what FFmpeg reads otherwise (chapters).
bool ReadVorbisComment(const uchar* p, qint64 n, TagDict& tags) {
    if (n < 8) return false;
    const qint64 vendor = Le32(p);
    if (vendor > n - 8) return false;
    qint64 at = 4 + vendor;
    const quint32 count = Le32(p + at);
    at += 4;
    for (quint32 i = 0; i < count; ++i) {
        if (n - at < 4 || !tags.roomy()) return false;
        const qint64 length = Le32(p + at);
        at += 4;
        if (length > n - at) return false;
        const char* field = reinterpret_cast<const char*>(p + at);
        at += length;
        const char* eq = static_cast<const char*>(std::memchr(field, '=', size_t(length)));
        if (!eq || eq == field || eq == field + length - 1) continue;
        const QByteArray key = QByteArray(field, eq - field).toUpper();
        if (key.startsWith("CHAPTER")) return false;
        if (key == "METADATA_BLOCK_PICTURE") continue; // a cover picture, no text
        const qint64 valueBytes = std::min<qint64>(field + length - eq - 1, kMaxTagBytes);
        tags.append(key, QByteArray(eq + 1, qsizetype(valueBytes)));
    }
    return true;
}

// ---- Ogg ----

// The Ogg checksum, four bytes a step (a page's header and last page are
// checksummed for every file read).
quint32 OggCrc(const uchar* data, qint64 n) {
    using Table = std::array<quint32, 256>;
    static const std::array<Table, 4> tables = [] {
        std::array<Table, 4> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[0][i] = r;
        }
        for (size_t k = 1; k < 4; ++k)
            for (quint32 i = 0; i < 256; ++i)
                t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
        return t;
    }();
    quint32 crc = 0;
    auto run = [&](const uchar* p, qint64 count) {
        for (; count >= 4; p += 4, count -= 4) {
            crc ^= quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
            crc = tables[3][crc >> 24] ^ tables[2][(crc >> 16) & 0xff] ^ tables[1][(crc >> 8) & 0xff] ^
                  tables[0][crc & 0xff];
        }
        for (; count > 0; ++p, --count)
            crc = (crc << 8) ^ tables[0][((crc >> 24) ^ *p) & 0xff];
    };
    // The checksum's own field counts as zeros.
    static const uchar zeros[4] = {};
    run(data, 22);
    run(zeros, 4);
    run(data + 26, n - 26);
    return crc;
}

struct OggPage {
    qint64 offset = 0, length = 0;
    int flags = 0; // 1 continued packet, 2 first page, 4 last page
    qint64 granule = -1;
    quint32 serial = 0;
    int segments = 0;
    const uchar* lacing = nullptr;
    const uchar* body = nullptr;
};

// The page at `offset` of the block, when one whose checksum holds starts
// there (with `checked`; else one whose fields fit the block).
bool OggPageAt(const Block& b, qint64 offset, OggPage& page, bool checked = true) {
    if (!b.holds(offset, 27)) return false;
    const uchar* h = b.p(offset);
    if (std::memcmp(h, "OggS", 4) != 0 || h[4] != 0) return false;
    const int segments = h[26];
    if (!b.holds(offset, 27 + segments)) return false;
    qint64 body = 0;
    for (int k = 0; k < segments; ++k)
        body += h[27 + k];
    const qint64 length = 27 + segments + body;
    if (!b.holds(offset, length) || (checked && OggCrc(h, length) != Le32(h + 22))) return false;
    page.offset = offset;
    page.length = length;
    page.flags = h[5];
    page.granule = qint64(Le64(h + 6));
    page.serial = Le32(h + 14);
    page.segments = segments;
    page.lacing = h + 27;
    page.body = h + 27 + segments;
    return true;
}

// True when the block holds the whole page at `offset`.
bool PageHeld(const Block& b, qint64 offset) {
    if (!b.holds(offset, 27)) return false;
    const int segments = b.p(offset)[26];
    if (!b.holds(offset, 27 + segments)) return false;
    qint64 length = 27 + segments;
    for (int k = 0; k < segments; ++k)
        length += b.p(offset)[27 + k];
    return b.holds(offset, length);
}

// Makes the block hold the whole page at `offset` if the file does,
// reading a block there when it does not yet.
bool HoldPage(int fd, qint64 size, Block& b, qint64 offset) {
    return PageHeld(b, offset) || b.at + b.size() >= size || b.read(fd, offset, kBlock);
}

enum class OggCodec { None, Vorbis, Opus };

// What a stream's identification header states.
struct OggLink {
    OggCodec codec = OggCodec::None;
    qint64 rate = 0, channels = 0;
    qint64 preSkip = 0;          // samples decoded before the audio (Opus)
    qint64 maxPacketSamples = 0; // the most one packet decodes to
    qint32 kbps = 0;             // the nominal bit rate (Vorbis)
};

// The identification header of `n` bytes at `id`: false for another codec,
// or a version or channel mapping FFmpeg may read otherwise.
bool ParseOggId(const uchar* id, qint64 n, OggLink& link) {
    if (n >= 30 && std::memcmp(id, "\x01vorbis", 7) == 0) {
        if (Le32(id + 7) != 0 || !(id[29] & 1)) return false;
        link.codec = OggCodec::Vorbis;
        link.channels = id[11];
        link.rate = Le32(id + 12);
        link.kbps = Kbps(qint64(Le32(id + 20))); // the nominal rate, as FFmpeg takes it
        link.maxPacketSamples = qint64(1) << ((id[28] >> 4) & 15);
        return true;
    }
    if (n >= 19 && std::memcmp(id, "OpusHead", 8) == 0) {
        if ((id[8] >> 4) != 0 || id[18] > 1) return false;
        link.codec = OggCodec::Opus;
        link.channels = id[9];
        link.preSkip = Le16(id + 10);
        link.rate = 48000;            // Opus always decodes at 48 kHz
        link.maxPacketSamples = 5760; // 120 ms
        return true;
    }
    return false;
}

// The packets that end on the page.
int PacketsEnded(const OggPage& page) {
    int n = 0;
    for (int k = 0; k < page.segments; ++k)
        n += page.lacing[k] < 255;
    return n;
}

// The most of a chain walked page by page, and the longest the walk takes
// on the clock (a slow disk): a longer one is left to FFmpeg.
constexpr qint64 kMaxChainBytes = qint64(256) << 20;
constexpr qint64 kMaxChainWalkNs = 2'000'000'000;

// The length in ms of a chain of streams one after another (files joined
// end to end), walked page by page from `from`, where the first link's audio
// begins. Each link lasts from its start to its last page's granule; every
// link after the first must be of the first one's codec, rate and channels,
// its pages following one another with granules that move no more than
// their packets hold. -1 for anything else: pages not where the one before
// ends, streams side by side, links of other kinds.
qint64 OggChainMs(int fd, qint64 size, qint64 from, quint32 serial, const OggLink& first) {
    if (size > kMaxChainBytes) return -1;
    QElapsedTimer clock;
    clock.start();
    Block b;
    OggPage page;
    OggLink link = first;
    quint64 samples = 0; // of the links before this one
    qint64 granule = -1; // this link's last
    for (qint64 pos = from; pos < size; pos += page.length) {
        if (!PageHeld(b, pos) && clock.nsecsElapsed() > kMaxChainWalkNs) return -1;
        if (!HoldPage(fd, size, b, pos) || !OggPageAt(b, pos, page, false)) return -1;
        if (page.flags & 2) {
            // The next link: its first page holds its identification header alone.
            if (granule <= link.preSkip || page.segments != 1 || page.lacing[0] == 255) return -1;
            samples += quint64(granule - link.preSkip);
            OggLink next;
            if (!ParseOggId(page.body, page.lacing[0], next) || next.codec != first.codec ||
                next.rate != first.rate || next.channels != first.channels)
                return -1;
            link = next;
            serial = page.serial;
            granule = -1;
            continue;
        }
        if (page.serial != serial) return -1;
        if (page.granule < 0) continue;
        const qint64 most = qint64(PacketsEnded(page)) * link.maxPacketSamples;
        if (page.granule < std::max<qint64>(granule, 0) ||
            page.granule - std::max(granule, link.preSkip) > most)
            return -1;
        granule = page.granule;
    }
    if (granule <= link.preSkip) return -1;
    samples += quint64(granule - link.preSkip);
    return SamplesToMs(samples, first.rate);
}

bool ReadOgg(int fd, qint64 size, Block& b, MediaFacts& out) {
    OggPage page;
    if (!OggPageAt(b, 0, page) || !(page.flags & 2)) return false;
    const quint32 serial = page.serial;
    OggCodec codec = OggCodec::None;
    int headers = 0; // header packets wanted in all
    std::vector<QByteArray> packets;
    QByteArray partial;
    qint64 pos = 0, headerBytes = 0, audioStart = -1;
    // The header packets, page by page; audio begins on the page after them.
    while (audioStart < 0) {
        if (!HoldPage(fd, size, b, pos)) return false;
        if (!OggPageAt(b, pos, page) || page.serial != serial || (pos > 0 && (page.flags & 2))) return false;
        headerBytes += page.length;
        if (headerBytes > kMaxHeaderBytes) return false;
        const uchar* body = page.body;
        for (int k = 0; k < page.segments; ++k) {
            const int n = page.lacing[k];
            partial.append(reinterpret_cast<const char*>(body), n);
            body += n;
            if (n == 255) continue;
            packets.push_back(std::move(partial));
            partial.clear();
            if (packets.size() == 1) {
                const QByteArray& id = packets.front();
                if (id.size() >= 30 && id.startsWith("\x01vorbis")) {
                    codec = OggCodec::Vorbis;
                    headers = 3;
                } else if (id.size() >= 19 && id.startsWith("OpusHead")) {
                    codec = OggCodec::Opus;
                    headers = 2;
                } else {
                    return false;
                }
            }
        }
        pos += page.length;
        if (headers > 0 && int(packets.size()) >= headers) {
            // Audio starts on a page of its own after the headers.
            if (int(packets.size()) > headers || !partial.isEmpty()) return false;
            audioStart = pos;
        }
        if (pos >= size) return false; // no audio at all
    }

    OggLink link;
    if (!ParseOggId(reinterpret_cast<const uchar*>(packets[0].constData()), packets[0].size(), link) ||
        link.codec != codec)
        return false;
    const qint64 rate = link.rate, channels = link.channels, preSkip = link.preSkip;
    const qint64 maxPacketSamples = link.maxPacketSamples;
    TagDict tags;
    if (codec == OggCodec::Vorbis) {
        const QByteArray& c = packets[1];
        const QByteArray& setup = packets[2];
        if (!c.startsWith("\x03vorbis") || !setup.startsWith("\x05vorbis") ||
            !ReadVorbisComment(reinterpret_cast<const uchar*>(c.constData()) + 7, c.size() - 7, tags))
            return false;
    } else {
        const QByteArray& c = packets[1];
        if (!c.startsWith("OpusTags") ||
            !ReadVorbisComment(reinterpret_cast<const uchar*>(c.constData()) + 8, c.size() - 8, tags))
            return false;
    }
    if (!WithinBounds(rate, channels)) return false;

    // The first seconds of audio: the granule they reach, and the bytes
    // they take. Their first page must not start past the stream's start
    // (a stream cut out of a longer one counts from there).
    qint64 headEnd = audioStart, headGranule = -1;
    bool firstPage = true;
    while (headEnd < size && headEnd - audioStart < kFirstRead && headGranule < 2 * rate) {
        // What the first read holds will do, once it holds a page with a granule.
        if (headGranule >= 0 && !PageHeld(b, headEnd)) break;
        if (!HoldPage(fd, size, b, headEnd)) return false;
        if (!OggPageAt(b, headEnd, page, false)) break; // only the rate is taken from these
        if (page.flags & 2) break;                      // the next link of a chain
        if (page.serial != serial) return false;
        if (page.granule >= 0) {
            if (firstPage) {
                if (page.granule > preSkip + qint64(PacketsEnded(page)) * maxPacketSamples) return false;
                firstPage = false;
            }
            headGranule = page.granule;
        }
        headEnd += page.length;
    }
    if (headGranule < 0) return false;

    // The last page, which must end the file and belong to the same stream;
    // where another link's pages end it, the file is a chain, walked page by
    // page. Only the pages that decide are checksummed: the last one, and
    // any that would be another link's.
    Block tail;
    qint64 lastGranule = -1;
    bool ended = false, chained = false;
    int checks = 0;
    for (qint64 want : {kFirstRead, kBlock}) {
        const qint64 tailBytes = std::min(size, want);
        if (!tail.read(fd, size - tailBytes, tailBytes) || tail.size() != tailBytes) return false;
        for (qint64 i = 0; i + 27 <= tailBytes; ++i) {
            const void* found = std::memchr(tail.data() + i, 'O', size_t(tailBytes - i));
            if (!found) break;
            i = static_cast<const uchar*>(found) - tail.data();
            if (!OggPageAt(tail, tail.at + i, page, false)) continue;
            const bool last = page.offset + page.length == size;
            const bool foreign = page.serial != serial || ((page.flags & 2) && page.offset > 0);
            if (last || foreign) {
                if (++checks > kMaxTailChecks) return false;
                if (!OggPageAt(tail, tail.at + i, page)) continue;
            }
            if (foreign) {
                chained = true;
                break;
            }
            lastGranule = page.granule; // the length is the last page's
            ended = last;
            i += page.length - 1;
        }
        if (chained || ended || tailBytes == size) break;
    }
    if (chained) {
        const qint64 ms = OggChainMs(fd, size, audioStart, serial, link);
        if (ms <= 0) return false;
        out.durationMs = qint32(std::min<qint64>(ms, INT32_MAX));
    } else {
        if (!ended || lastGranule <= 0 || lastGranule < headGranule) return false;
        const qint64 samples = lastGranule - preSkip;
        if (samples <= 0) return false;
        // The length is held to the bytes, as FFmpeg's examination holds it
        // to its first packets: no more than twice what the file holds at the
        // rate of its first seconds.
        const double headSeconds = double(headGranule) / double(rate);
        const double held = headEnd >= size
                                ? headSeconds
                                : headSeconds * double(size - audioStart) / double(headEnd - audioStart);
        const double claimed = double(samples) / double(rate);
        if (claimed > (headEnd >= size ? 1.05 : 2.0) * held + 1.0) return false;
        out.durationMs = qint32(std::clamp<qint64>(SamplesToMs(quint64(samples), rate), 0, INT32_MAX));
    }
    out.sampleRate = qint32(rate);
    out.channels = qint16(channels);
    out.bitsPerSample = 16; // lossy: decoded to 16 bits
    // Opus states no rate: the audio's bytes over its length give it.
    out.bitRateKbps = link.kbps > 0 ? link.kbps : AudioKbps(fd, size, audioStart, out.durationMs);
    out.tags = tags.texts();
    return true;
}

// ---- FLAC ----

quint8 FlacCrc8(const uchar* p, qint64 n) {
    static const std::array<quint8, 256> table = [] {
        std::array<quint8, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80) ? (r << 1) ^ 0x07 : r << 1;
            t[i] = quint8(r);
        }
        return t;
    }();
    quint8 crc = 0;
    for (qint64 i = 0; i < n; ++i)
        crc = table[crc ^ p[i]];
    return crc;
}

// FLAC's frame checksum, two bytes a step (a last frame is checksummed
// whole for every file read).
quint16 FlacCrc16(const uchar* p, qint64 n) {
    using Table = std::array<quint16, 256>;
    static const std::array<Table, 2> tables = [] {
        std::array<Table, 2> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 8;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x8000) ? (r << 1) ^ 0x8005 : r << 1;
            t[0][i] = quint16(r);
        }
        for (quint32 i = 0; i < 256; ++i)
            t[1][i] = quint16((t[0][i] << 8) ^ t[0][t[0][i] >> 8]);
        return t;
    }();
    quint16 crc = 0;
    qint64 i = 0;
    for (; i + 2 <= n; i += 2) {
        const quint16 x = quint16(crc ^ (p[i] << 8 | p[i + 1]));
        crc = quint16(tables[1][x >> 8] ^ tables[0][x & 0xff]);
    }
    for (; i < n; ++i)
        crc = quint16((crc << 8) ^ tables[0][((crc >> 8) ^ p[i]) & 0xff]);
    return crc;
}

struct FlacStreamInfo {
    quint32 minBlock = 0, maxBlock = 0;
    quint32 rate = 0;
    int channels = 0, bits = 0;
    quint64 samples = 0; // 0: not stated (a stream written to a pipe)
};

struct FlacFrame {
    quint64 first = 0; // the number of its first sample (or of the frame, for fixed blocks)
    bool variable = false;
    quint32 blockSize = 0;
};

// The frame header at `p` (at most `n` bytes), when its fields are valid,
// agree with the stream's and its checksum holds.
bool FlacFrameAt(const uchar* p, qint64 n, const FlacStreamInfo& si, FlacFrame& f) {
    if (n < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8) return false;
    const int blockCode = p[2] >> 4, rateCode = p[2] & 15;
    const int channelCode = p[3] >> 4, bitsCode = (p[3] >> 1) & 7;
    if (blockCode == 0 || rateCode == 15 || channelCode > 10 || (p[3] & 1) || bitsCode == 3) return false;
    static const int kBits[8] = {0, 8, 12, 0, 16, 20, 24, 32};
    if (bitsCode != 0 && kBits[bitsCode] != si.bits) return false;
    if ((channelCode < 8 ? channelCode + 1 : 2) != si.channels) return false;
    // The UTF-8 coded frame or sample number.
    qint64 at = 4;
    int extra = 0;
    quint64 number = p[at];
    if (number < 0x80) {
    } else if (number >= 0xC0 && number <= 0xFE) {
        while (number & (0x40 >> extra))
            ++extra;
        number &= 0x3F >> extra;
    } else {
        return false;
    }
    ++at;
    // The number, and at most two bytes of block size, two of rate and the checksum.
    if (at + extra + 5 > n) return false;
    for (int k = 0; k < extra; ++k, ++at) {
        if ((p[at] & 0xC0) != 0x80) return false;
        number = number << 6 | (p[at] & 0x3F);
    }
    f.variable = p[1] & 1;
    if (!f.variable && extra > 5) return false;
    if (blockCode == 1)
        f.blockSize = 192;
    else if (blockCode <= 5)
        f.blockSize = 576u << (blockCode - 2);
    else if (blockCode == 6)
        f.blockSize = p[at++] + 1u;
    else if (blockCode == 7)
        f.blockSize = Be16(p + at) + 1u, at += 2;
    else
        f.blockSize = 256u << (blockCode - 8);
    quint32 rate = si.rate;
    static const quint32 kRates[12] = {0,     88200, 176400, 192000, 8000,  16000,
                                       22050, 24000, 32000,  44100,  48000, 96000};
    if (rateCode >= 1 && rateCode <= 11)
        rate = kRates[rateCode];
    else if (rateCode == 12)
        rate = p[at++] * 1000u;
    else if (rateCode == 13)
        rate = Be16(p + at), at += 2;
    else if (rateCode == 14)
        rate = Be16(p + at) * 10u, at += 2;
    if (at >= n || rate != si.rate || FlacCrc8(p, at) != p[at]) return false;
    f.first = number;
    return true;
}

// The samples a frame counts from: its own number, or for fixed blocks its
// number times the stream's block (all frames but the last hold one).
// False when fixed blocks of several sizes leave that unknown.
bool FlacFirstSample(const FlacFrame& f, const FlacStreamInfo& si, quint64& first) {
    if (f.variable) {
        first = f.first;
        return true;
    }
    if (si.minBlock != si.maxBlock || si.maxBlock == 0) return false;
    first = f.first * si.maxBlock;
    return true;
}

// The samples a FLAC stream's frames hold, read from the end of the file.
struct FlacTail {
    quint64 samples = 0; // 0: not found
    bool cut = false;    // the file ends inside a frame, which holds no samples then
};

// The last frame, which must end the file (or the ID3v1 tag after it) with
// its checksum holding: its first sample plus its block. Or, in a file cut
// short, the frame the cut falls in: the frame before it ends right where
// its header begins (its checksum holding there), and the samples are
// those before it. Only the end is read, more of it where a frame is longer.
FlacTail FlacSamplesFromTail(int fd, qint64 size, qint64 audioStart, const FlacStreamInfo& si) {
    Block tail;
    int checks = 0;
    // The checksum of the frame at `from` holds where it ends at `to`.
    auto endsAt = [&](qint64 from, qint64 to) {
        return to - from > 8 && FlacCrc16(tail.p(from), to - from - 2) == Be16(tail.p(to - 2));
    };
    for (qint64 want : {kFirstRead, kBlock, 8 * kBlock}) {
        const qint64 from = std::max(audioStart, size - want);
        if (!tail.read(fd, from, size - from) || tail.size() != size - from) return {};
        qint64 end = size;
        if (end - 128 >= from && std::memcmp(tail.p(end - 128), "TAG", 3) == 0) end -= 128;
        // The frame headers found after the one looked at, nearest first.
        std::vector<std::pair<qint64, FlacFrame>> later;
        for (qint64 i = end - 6; i >= from; --i) {
            // The next 0xFF back, found a vector at a time.
            const void* sync = memrchr(tail.p(from), 0xFF, size_t(i - from + 1));
            if (!sync) break;
            i = from + (static_cast<const uchar*>(sync) - tail.p(from));
            const uchar* p = tail.p(i);
            if ((p[1] & 0xFE) != 0xF8) continue;
            FlacFrame f;
            if (!FlacFrameAt(p, end - i, si, f)) continue;
            quint64 first = 0;
            if (!FlacFirstSample(f, si, first)) return {};
            if (++checks > kMaxTailChecks) return {};
            if (endsAt(i, end)) return {first + f.blockSize, false};
            // The frame at `i` ends where a later header begins: that frame
            // is the one cut short, unless it is whole itself and only the
            // header after it was cut (a header is 16 bytes at most).
            for (const auto& [at, next] : later) {
                if (++checks > kMaxTailChecks) return {};
                if (!endsAt(i, at)) continue;
                quint64 nextFirst = 0;
                if (!FlacFirstSample(next, si, nextFirst) || nextFirst != first + f.blockSize) return {};
                for (qint64 k = std::max(at + 8, end - 16); k < end; ++k)
                    if (tail.p(k)[0] == 0xFF && (k + 1 == end || (tail.p(k + 1)[0] & 0xFE) == 0xF8) &&
                        endsAt(at, k))
                        return {nextFirst + next.blockSize, true};
                return {nextFirst, true};
            }
            later.insert(later.begin(), {i, f});
        }
        if (from == audioStart) break;
    }
    return {};
}

// A FLAC file's metadata: STREAMINFO, where its frames begin, its comments.
struct FlacHead {
    FlacStreamInfo si;
    qint64 audioStart = 0;
};

// The metadata blocks from `start` (where "fLaC" stands), read through `b`
// where it holds them; the Vorbis comment's fields into `tags`, when given.
bool ReadFlacHead(int fd, qint64 size, const Block& b, qint64 start, FlacHead& head, TagDict* tags) {
    if (!b.holds(start, 4 + 4 + 34) || std::memcmp(b.p(start), "fLaC", 4) != 0) return false;
    FlacStreamInfo& si = head.si;
    bool comments = false;
    qint64 pos = start + 4;
    for (int n = 0;; ++n) {
        if (n > 1024 || size - pos < 4) return false;
        uchar h[4];
        if (b.holds(pos, 4))
            std::memcpy(h, b.p(pos), 4);
        else if (files::ReadFully(fd, pos, reinterpret_cast<char*>(h), 4) != 4)
            return false;
        const int type = h[0] & 0x7F;
        const qint64 length = Be24(h + 1);
        const qint64 body = pos + 4;
        if (length > size - body || type == 127) return false;
        if (n == 0) {
            if (type != 0 || length < 34 || !b.holds(body, 34)) return false;
            const uchar* s = b.p(body);
            si.minBlock = Be16(s);
            si.maxBlock = Be16(s + 2);
            si.rate = Be24(s + 10) >> 4;
            si.channels = ((s[12] >> 1) & 7) + 1;
            si.bits = ((s[12] & 1) << 4 | s[13] >> 4) + 1;
            si.samples = quint64(s[13] & 15) << 32 | quint64(s[14]) << 24 | quint64(s[15]) << 16 |
                         quint64(s[16]) << 8 | s[17];
        } else if (type == 0) {
            return false; // a second STREAMINFO
        } else if (type == 4 && tags) {
            if (comments || length > kMaxHeaderBytes) return false;
            comments = true;
            Block c;
            const Block* from = &b;
            if (!b.holds(body, length)) {
                if (!c.read(fd, body, length) || c.size() != length) return false;
                from = &c;
            }
            if (!ReadVorbisComment(from->p(body), length, *tags)) return false;
        }
        pos = body + length;
        if (h[0] & 0x80) break;
    }
    head.audioStart = pos;
    return WithinBounds(si.rate, si.channels) && si.bits >= 4;
}

// The bytes at the end of a file that are tags, not audio: an ID3v1
// record, an APE tag before it or in its place.
qint64 TrailingTagBytes(int fd, qint64 size) {
    uchar t[160];
    const qint64 n = std::min<qint64>(size, sizeof t);
    if (files::ReadFully(fd, size - n, reinterpret_cast<char*>(t), n) != n) return 0;
    qint64 tags = 0;
    if (n >= 128 && std::memcmp(t + n - 128, "TAG", 3) == 0) tags = 128;
    if (n - tags >= 32 && std::memcmp(t + n - tags - 32, "APETAGEX", 8) == 0) {
        const uchar* footer = t + n - tags - 32;
        qint64 ape = Le32(footer + 12);
        if (Le32(footer + 20) & 0x80000000u) ape += 32; // a header in front as well
        if (ape >= 32 && ape <= size - tags) tags += ape;
    }
    return tags;
}

// The bit rate of `bytes` of audio lasting `ms`.
qint32 KbpsOfAudio(qint64 bytes, qint64 ms) {
    if (bytes <= 0 || ms <= 0 || bytes > INT64_MAX / 8) return 0;
    return qint32(std::min<qint64>((bytes * 8 + ms / 2) / ms, INT32_MAX));
}

// Where a FLAC stream begins after the ID3v2 tags some writers put in front
// of it (the FLAC readers pass over them); 0 without any.
qint64 AfterLeadingId3(int fd, qint64 size, const Block& b) {
    qint64 at = 0;
    for (int n = 0; n < 64 && size - at >= 10; ++n) {
        uchar h[10];
        if (b.holds(at, 10))
            std::memcpy(h, b.p(at), 10);
        else if (files::ReadFully(fd, at, reinterpret_cast<char*>(h), 10) != 10)
            break;
        const char* synchsafe = reinterpret_cast<const char*>(h + 6);
        if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xff || h[4] == 0xff || !id3::v2::IsSynchsafe(synchsafe))
            break;
        at += 10 + qint64(id3::v2::DecodeSynchsafe(synchsafe)) + ((h[5] & 0x10) ? 10 : 0);
    }
    return at;
}

bool ReadFlac(int fd, qint64 size, Block& b, qint64 start, MediaFacts& out) {
    if (!b.holds(start, 4 + 4 + 34) && !b.read(fd, start, std::min(size - start, kFirstRead))) return false;
    FlacHead head;
    TagDict tags;
    if (!ReadFlacHead(fd, size, b, start, head, &tags)) return false;
    const FlacStreamInfo& si = head.si;
    // The frames give the length where STREAMINFO does not, and must agree
    // with it where it does: the same count, or less in a file cut short.
    const FlacTail counted = FlacSamplesFromTail(fd, size, head.audioStart, si);
    if (counted.samples == 0 ||
        (si.samples != 0 && (counted.cut ? counted.samples >= si.samples : counted.samples != si.samples)))
        return false;
    out.durationMs = qint32(std::clamp<qint64>(SamplesToMs(counted.samples, si.rate), 0, INT32_MAX));
    out.sampleRate = qint32(si.rate);
    out.channels = qint16(si.channels);
    out.bitsPerSample = si.bits;
    out.bitRateKbps = KbpsOfAudio(size - head.audioStart - TrailingTagBytes(fd, size), out.durationMs);
    out.tags = tags.texts();
    return true;
}

// ---- WAV ----

// The RIFF INFO keys FFmpeg names.
const char* InfoKey(const uchar* id) {
    static const std::pair<const char*, const char*> kKeys[] = {
        {"IART", "artist"},     {"ICMT", "comment"},  {"ICOP", "copyright"}, {"ICRD", "date"},
        {"IGNR", "genre"},      {"ILNG", "language"}, {"INAM", "title"},     {"IPRD", "album"},
        {"IPRT", "track"},      {"ITRK", "track"},    {"ISFT", "encoder"},   {"ISMP", "timecode"},
        {"ITCH", "encoded_by"},
    };
    for (const auto& [four, key] : kKeys)
        if (std::memcmp(id, four, 4) == 0) return key;
    return nullptr;
}

void ReadInfoList(const uchar* p, qint64 n, TagDict& tags) {
    qint64 at = 0;
    while (n - at >= 8 && tags.roomy()) {
        const uchar* id = p + at;
        const qint64 length = Le32(p + at + 4);
        at += 8;
        if (length > n - at) break;
        const char* text = reinterpret_cast<const char*>(p + at);
        const qint64 textBytes = std::min<qint64>(qint64(strnlen(text, size_t(length))), kMaxTagBytes);
        if (const char* key = InfoKey(id)) tags.set(key, QByteArray(text, qsizetype(textBytes)));
        at += length + (length & 1);
    }
}

// The fields of the ID3v2 tag in the chunk of `length` bytes at `body`, over
// `tags`: each field the tag holds replaces the one there, as the tag
// readers prefer it to the INFO list. The tag is read no further than
// kMaxHeaderBytes (its text frames come before the pictures, if any).
void OverlayId3Chunk(int fd, qint64 body, qint64 length, TagTexts& tags) {
    QByteArray tag(std::min(length, kMaxHeaderBytes), Qt::Uninitialized);
    tag.resize(std::max<qint64>(0, files::ReadFully(fd, body, tag.data(), tag.size())));
    if (tag.size() < 10) return;
    // A tag claiming more than was read is taken as far as it was.
    if (const char* claim = tag.constData() + 6;
        id3::v2::IsSynchsafe(claim) && qint64(id3::v2::DecodeSynchsafe(claim)) > tag.size() - 10)
        tag.replace(6, 4, id3::v2::EncodeSynchsafe(quint32(tag.size() - 10)));
    id3::Mp3Tags id3;
    if (!id3::ReadId3v2Tags(tag, id3)) return;
    const TagTexts read = TagTextsOf(id3);
    for (auto field : {&TagTexts::title, &TagTexts::artist, &TagTexts::album, &TagTexts::year,
                       &TagTexts::track, &TagTexts::genre, &TagTexts::comment})
        if (!(read.*field).isEmpty()) tags.*field = read.*field;
}

// Where the "id3 " (or "ID3 ") chunk of a RIFF WAVE file lies: its body and
// length, bounded by the file. False without one.
bool FindId3Chunk(int fd, qint64 size, qint64& body, qint64& length) {
    uchar h[12];
    if (files::ReadFully(fd, 0, reinterpret_cast<char*>(h), 12) != 12 || std::memcmp(h + 8, "WAVE", 4) != 0 ||
        (std::memcmp(h, "RIFF", 4) != 0 && std::memcmp(h, "RF64", 4) != 0 && std::memcmp(h, "BW64", 4) != 0))
        return false;
    qint64 wideData = -1;
    for (qint64 pos = 12, n = 0; n < 4096 && size - pos >= 8; ++n) {
        uchar c[8 + 16];
        const qint64 got = files::ReadFully(fd, pos, reinterpret_cast<char*>(c), sizeof c);
        if (got < 8) return false;
        qint64 chunk = Le32(c + 4);
        if (std::memcmp(c, "ds64", 4) == 0 && got >= 24)
            wideData = qint64(std::min<quint64>(Le64(c + 16), quint64(size)));
        if (std::memcmp(c, "data", 4) == 0 && chunk == 0xFFFFFFFFll && wideData >= 0) chunk = wideData;
        if (std::memcmp(c, "id3 ", 4) == 0 || std::memcmp(c, "ID3 ", 4) == 0) {
            body = pos + 8;
            length = std::min(chunk, size - body);
            return true;
        }
        pos += 8 + chunk + (chunk & 1);
    }
    return false;
}

bool ReadWav(int fd, qint64 size, const Block& b, MediaFacts& out) {
    if (!b.holds(0, 12)) return false;
    const uchar* h = b.data();
    const bool wide = std::memcmp(h, "RF64", 4) == 0 || std::memcmp(h, "BW64", 4) == 0;
    if ((!wide && std::memcmp(h, "RIFF", 4) != 0) || std::memcmp(h + 8, "WAVE", 4) != 0) return false;
    int format = 0, channels = 0, bits = 0;
    quint32 rate = 0, byteRate = 0, blockAlign = 0;
    qint64 wideData = -1, dataBytes = -1;
    qint64 id3Body = -1, id3Length = 0; // an ID3v2 tag's chunk, before or after the samples
    TagDict tags;
    qint64 pos = 12;
    for (int n = 0; n < 4096 && size - pos >= 8; ++n) {
        uchar head[8];
        if (b.holds(pos, 8))
            std::memcpy(head, b.p(pos), 8);
        else if (files::ReadFully(fd, pos, reinterpret_cast<char*>(head), 8) != 8)
            return false;
        const qint64 body = pos + 8;
        const qint64 room = size - body;
        qint64 length = Le32(head + 4);
        auto bodyBytes = [&](Block& own, qint64 want) -> const uchar* {
            if (b.holds(body, want)) return b.p(body);
            if (want > kMaxHeaderBytes || !own.read(fd, body, want) || own.size() != want) return nullptr;
            return own.data();
        };
        Block own;
        if (std::memcmp(head, "data", 4) == 0) {
            if (format == 0) return false; // samples before their format
            if (wide && length == 0xFFFFFFFFll) length = wideData;
            // A stream written before its size was known states 0 or the
            // most it can: the samples run to the file's end.
            if (length <= 0 || (!wide && length == 0xFFFFFFFFll) || length >= room) {
                dataBytes = room;
                break;
            }
            dataBytes = length;
        } else if (std::memcmp(head, "fmt ", 4) == 0) {
            if (format != 0 || length < 16 || length > room) return false;
            const uchar* f = bodyBytes(own, std::min<qint64>(length, 40));
            if (!f) return false;
            format = Le16(f);
            channels = Le16(f + 2);
            rate = Le32(f + 4);
            byteRate = Le32(f + 8);
            blockAlign = Le16(f + 12);
            bits = Le16(f + 14);
            if (format == 0xFFFE) {
                static const uchar kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
                if (length < 40 || std::memcmp(f + 26, kGuidTail, 14) != 0) return false;
                format = Le16(f + 24);
            }
            const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool floats = format == 3 && (bits == 32 || bits == 64);
            if (!pcm && !floats) return false; // other codecs: FFmpeg answers
            if (!WithinBounds(rate, channels) || blockAlign != quint32(channels * bits / 8)) return false;
        } else if (std::memcmp(head, "ds64", 4) == 0) {
            if (!wide || length < 16 || length > room) return false;
            const uchar* d = bodyBytes(own, 16);
            if (!d) return false;
            wideData = qint64(std::min<quint64>(Le64(d + 8), quint64(INT64_MAX)));
        } else if (std::memcmp(head, "LIST", 4) == 0) {
            if (length > room) return false;
            const uchar* l = length >= 4 ? bodyBytes(own, length) : nullptr;
            if (!l) return false;
            if (std::memcmp(l, "INFO", 4) == 0) ReadInfoList(l + 4, length - 4, tags);
        } else if (std::memcmp(head, "bext", 4) == 0) {
            return false; // tags FFmpeg reads
        } else if ((std::memcmp(head, "ID3 ", 4) == 0 || std::memcmp(head, "id3 ", 4) == 0) && id3Body < 0) {
            id3Body = body;
            id3Length = std::min(length, room);
        }
        if (length > room) break; // nothing after it can be reached
        pos = body + length + (length & 1);
    }
    if (format == 0 || dataBytes < 0 || !tags.roomy()) return false;
    const quint64 frames = quint64(dataBytes) / blockAlign;
    out.durationMs = qint32(std::clamp<qint64>(SamplesToMs(frames, rate), 0, INT32_MAX));
    out.sampleRate = qint32(rate);
    out.channels = qint16(channels);
    out.bitsPerSample = bits;
    out.bitRateKbps = Kbps(qint64(byteRate) * 8);
    out.tags = tags.texts();
    if (id3Body >= 0) OverlayId3Chunk(fd, id3Body, id3Length, out.tags);
    return true;
}

// ---- WMA (ASF) ----

// A GUID as the file stores it: the first three fields little-endian.
using Guid = std::array<uchar, 16>;
constexpr Guid MakeGuid(quint32 a, quint16 b, quint16 c, quint64 d) {
    Guid g{};
    for (int i = 0; i < 4; ++i)
        g[size_t(i)] = uchar(a >> (8 * i));
    g[4] = uchar(b), g[5] = uchar(b >> 8), g[6] = uchar(c), g[7] = uchar(c >> 8);
    for (int i = 0; i < 8; ++i)
        g[size_t(8 + i)] = uchar(d >> (8 * (7 - i)));
    return g;
}
constexpr Guid kAsfHeader = MakeGuid(0x75B22630, 0x668E, 0x11CF, 0xA6D900AA0062CE6Cull);
constexpr Guid kAsfData = MakeGuid(0x75B22636, 0x668E, 0x11CF, 0xA6D900AA0062CE6Cull);
constexpr Guid kAsfFileProperties = MakeGuid(0x8CABDCA1, 0xA947, 0x11CF, 0x8EE400C00C205365ull);
constexpr Guid kAsfStreamProperties = MakeGuid(0xB7DC0791, 0xA9B7, 0x11CF, 0x8EE600C00C205365ull);
constexpr Guid kAsfAudioMedia = MakeGuid(0xF8699E40, 0x5B4D, 0x11CF, 0xA8FD00805F5C442Bull);
constexpr Guid kAsfContentDescription = MakeGuid(0x75B22633, 0x668E, 0x11CF, 0xA6D900AA0062CE6Cull);
constexpr Guid kAsfExtendedContent = MakeGuid(0xD2D0A440, 0xE307, 0x11D2, 0x97F000A0C95EA850ull);
constexpr Guid kAsfHeaderExtension = MakeGuid(0x5FBF03B5, 0xA92E, 0x11CF, 0x8EE300C00C205365ull);
constexpr Guid kAsfMetadata = MakeGuid(0xC5F8CBEA, 0x5BAF, 0x4877, 0x8467AA8C44FA4CCAull);
constexpr Guid kAsfMetadataLibrary = MakeGuid(0x44231C94, 0x9498, 0x49D1, 0xA1411D134E457054ull);

bool IsGuid(const uchar* p, const Guid& g) {
    return std::memcmp(p, g.data(), g.size()) == 0;
}

// UTF-16LE text up to its first NUL, as UTF-8.
QByteArray Utf16Text(const uchar* p, qint64 n) {
    std::vector<char16_t> units;
    units.reserve(size_t(std::min<qint64>(n / 2, kMaxTagBytes)));
    for (qint64 i = 0; i + 1 < n && qsizetype(units.size()) < kMaxTagBytes; i += 2) {
        const char16_t u = char16_t(Le16(p + i));
        if (u == 0) break;
        units.push_back(u);
    }
    return QString::fromUtf16(units.data(), qsizetype(units.size())).toUtf8();
}

// Tag names FFmpeg gives ASF attributes.
QByteArray AsfKey(const QByteArray& name) {
    static const std::pair<const char*, const char*> kKeys[] = {
        {"WM/AlbumTitle", "album"}, {"Author", "artist"},        {"Description", "comment"},
        {"WM/Genre", "genre"},      {"WM/TrackNumber", "track"},
    };
    for (const auto& [native, key] : kKeys)
        if (name.compare(native, Qt::CaseInsensitive) == 0) return key;
    return name;
}

bool ReadExtendedContent(const uchar* p, qint64 n, TagDict& tags) {
    if (n < 2) return false;
    const int count = Le16(p);
    qint64 at = 2;
    for (int i = 0; i < count; ++i) {
        if (n - at < 2 || !tags.roomy()) return false;
        qint64 nameBytes = Le16(p + at);
        at += 2;
        nameBytes += nameBytes & 1; // some writers count one byte short
        if (n - at < nameBytes + 4) return false;
        const QByteArray name = Utf16Text(p + at, std::min<qint64>(nameBytes, 1024));
        at += nameBytes;
        const int type = Le16(p + at);
        qint64 valueBytes = Le16(p + at + 2);
        at += 4;
        if (type == 0) valueBytes += valueBytes & 1;
        if (n - at < valueBytes) return false;
        const uchar* v = p + at;
        at += valueBytes;
        QByteArray value;
        if (type == 0)
            value = Utf16Text(v, valueBytes);
        else if ((type == 2 || type == 3) && valueBytes >= 4)
            value = QByteArray::number(Le32(v));
        else if (type == 4 && valueBytes >= 8)
            value = QByteArray::number(Le64(v));
        else if (type == 5 && valueBytes >= 2)
            value = QByteArray::number(Le16(v));
        else if (type > 6)
            return false;
        if (name.startsWith("AspectRatio") || name.startsWith("xmp")) continue;
        tags.set(AsfKey(name), value);
    }
    return true;
}

// What an ASF file's header states of its data packets.
struct AsfLayout {
    qint64 dataStart = 0;   // where the first packet begins
    quint64 packets = 0;    // the packets the data object counts
    quint32 packetSize = 0; // every packet's, where the header states one size for all
    quint32 preroll = 0;    // ms before the first presentation time
    int stream = -1;        // the audio stream's number
};

// The header's objects, walked by their sizes: a few small reads, whatever
// the header holds besides (a cover picture, say).
bool ReadAsfLayout(int fd, qint64 size, AsfLayout& l) {
    uchar h[30];
    if (size < 30 + 50 || files::ReadFully(fd, 0, reinterpret_cast<char*>(h), 30) != 30 ||
        !IsGuid(h, kAsfHeader))
        return false;
    const quint64 headerSize = Le64(h + 16);
    if (headerSize < 30 || headerSize > quint64(size - 50)) return false;
    bool broadcast = true;
    qint64 pos = 30;
    for (int n = 0; n < 1024 && qint64(headerSize) - pos >= 24; ++n) {
        uchar o[24 + 80];
        const qint64 got = files::ReadFully(fd, pos, reinterpret_cast<char*>(o), sizeof o);
        if (got < 24) return false;
        const quint64 length = Le64(o + 16);
        if (length < 24 || length > quint64(qint64(headerSize) - pos)) return false;
        const qint64 body = std::min<qint64>(qint64(length), got) - 24;
        if (IsGuid(o, kAsfFileProperties) && body >= 80) {
            const quint32 least = Le32(o + 24 + 68), most = Le32(o + 24 + 72);
            l.packetSize = least == most ? least : 0;
            l.preroll = Le32(o + 24 + 56);
            l.packets = Le64(o + 24 + 32);
            broadcast = Le32(o + 24 + 64) & 1;
        } else if (IsGuid(o, kAsfStreamProperties) && body >= 50 && l.stream < 0 &&
                   IsGuid(o + 24, kAsfAudioMedia)) {
            l.stream = Le16(o + 24 + 48) & 0x7F;
        }
        pos += qint64(length);
    }
    uchar d[50];
    if (files::ReadFully(fd, qint64(headerSize), reinterpret_cast<char*>(d), 50) != 50 ||
        !IsGuid(d, kAsfData))
        return false;
    if (const quint64 counted = Le64(d + 40); counted != 0) l.packets = counted;
    l.dataStart = qint64(headerSize) + 50;
    return !broadcast && l.stream >= 0 && l.packetSize >= 32 && l.packets > 0;
}

// A field of a data packet whose width a two-bit code gives (none, a byte,
// a word, a double word), at `at` before `end`.
bool AsfField(const uchar* p, qint64 end, qint64& at, int code, quint32& v) {
    static const int kBytes[4] = {0, 1, 2, 4};
    const int k = kBytes[code & 3];
    if (end - at < k) return false;
    v = k == 0 ? 0 : k == 1 ? p[at] : k == 2 ? Le16(p + at) : Le32(p + at);
    at += k;
    return true;
}

// A media object (a block of audio) a packet holds the whole or a piece of.
struct AsfObject {
    quint32 ms = 0;        // its presentation time
    bool complete = false; // its last piece is here
};

// The objects of stream `stream` in the data packet of `n` bytes at `p`,
// in their order; false where its fields run past it. Of a packet the file
// ends in, `have` bytes are there: the objects before the cut count, the
// one it falls in as a piece.
bool AsfPacketObjects(const uchar* p, qint64 n, qint64 have, int stream, std::vector<AsfObject>& out) {
    qint64 at = 0;
    if (have < 1) return false;
    if (p[0] & 0x80) {
        if (p[0] & 0x60) return false; // error correction data of a length type no writer uses
        at = 1 + (p[0] & 0x0F);
    }
    if (have - at < 2) return false;
    const int lengthFlags = p[at], propertyFlags = p[at + 1];
    at += 2;
    quint32 packetLength = 0, sequence = 0, padding = 0;
    if (!AsfField(p, have, at, lengthFlags >> 5, packetLength) ||
        !AsfField(p, have, at, lengthFlags >> 1, sequence) ||
        !AsfField(p, have, at, lengthFlags >> 3, padding) || have - at < 6)
        return false;
    at += 6; // send time and duration
    // The payloads end where the packet's stated length does, before its padding.
    qint64 end = packetLength > 0 && packetLength < n ? qint64(packetLength) : n;
    end -= padding;
    if (end < at) return false;
    const qint64 held = std::min(end, have);
    const bool several = lengthFlags & 1;
    int count = 1, lengthCode = 0;
    if (several) {
        if (held - at < 1) return false;
        count = p[at] & 0x3F;
        lengthCode = p[at] >> 6;
        ++at;
    }
    for (int k = 0; k < count; ++k) {
        quint32 object = 0, offset = 0, replicated = 0, length = 0;
        if (held - at < 1) return held < end; // the cut falls here
        const int number = p[at++] & 0x7F;
        if (!AsfField(p, held, at, propertyFlags >> 4, object) ||
            !AsfField(p, held, at, propertyFlags >> 2, offset) ||
            !AsfField(p, held, at, propertyFlags, replicated) || replicated > held - at)
            return held < end;
        const uchar* rep = p + at;
        at += replicated;
        if (several && !AsfField(p, held, at, lengthCode, length)) return held < end;
        if (!several) length = quint32(end - at);
        if (length > end - at) return false;
        // What the file holds of the payload, all of it but in the packet it ends in.
        const qint64 there = std::min<qint64>(length, held - at);
        if (number == stream) {
            if (replicated >= 8) {
                // The object's size and presentation time.
                out.push_back({Le32(rep + 4), quint64(offset) + quint64(there) >= Le32(rep)});
            } else if (replicated == 1) {
                // Whole objects, each after a byte of its length: the offset
                // field is the first one's time, the replicated byte the step.
                quint32 ms = offset;
                for (qint64 s = at; s < at + there; ms += rep[0]) {
                    s += 1 + p[s];
                    if (s > at + length) return false;
                    if (s > at + there) break;
                    out.push_back({ms, true});
                }
            } else {
                return false;
            }
        }
        if (there < length) return true;
        at += length;
    }
    return true;
}

// The length in ms of an ASF file that ends before the packets its data
// object counts (a download cut short): its last whole packets hold the
// last media objects there are, whose times end the audio. -1 for a file
// that holds every packet, or whose packets do not say.
qint64 AsfCutShortMs(int fd, qint64 size, const AsfLayout& l) {
    if (size <= l.dataStart) return -1;
    const quint64 present = quint64(size - l.dataStart) / l.packetSize;
    if (present >= l.packets || present == 0) return -1;
    // Two packets, so that an object's time step is seen where one packet
    // holds one object, and what the file holds of the one it ends in.
    const quint64 from = present - std::min<quint64>(present, 2);
    const qint64 at = l.dataStart + qint64(from) * l.packetSize;
    const qint64 bytes = std::min<qint64>(size - at, qint64(present - from + 1) * l.packetSize);
    Block b;
    if (bytes > kMaxHeaderBytes || !b.read(fd, at, bytes) || b.size() != bytes) return -1;
    std::vector<AsfObject> objects;
    for (qint64 i = 0; i < bytes; i += l.packetSize) {
        const qint64 have = std::min<qint64>(l.packetSize, bytes - i);
        if (!AsfPacketObjects(b.data() + i, l.packetSize, have, l.stream, objects) && have == l.packetSize)
            return -1;
    }
    // The pieces of one object share its time; it is whole where its last piece is here.
    std::vector<AsfObject> distinct;
    for (const AsfObject& o : objects) {
        if (!distinct.empty() && distinct.back().ms == o.ms)
            distinct.back().complete = distinct.back().complete || o.complete;
        else
            distinct.push_back(o);
    }
    if (distinct.size() < 2) return -1;
    const AsfObject& last = distinct.back();
    const AsfObject& before = distinct[distinct.size() - 2];
    if (last.ms <= before.ms) return -1;
    // An object the cut left without its end holds no audio: the audio ends where it begins.
    const qint64 end = last.complete ? qint64(last.ms) + (last.ms - before.ms) : qint64(last.ms);
    const qint64 ms = end - qint64(l.preroll);
    return ms > 0 ? ms : -1;
}

bool ReadAsf(int fd, qint64 size, Block& b, MediaFacts& out) {
    if (!b.holds(0, 30) || !IsGuid(b.data(), kAsfHeader)) return false;
    const quint64 headerSize = Le64(b.data() + 16);
    if (headerSize < 30 || headerSize > quint64(kMaxHeaderBytes) || qint64(headerSize) + 50 > size)
        return false;
    // The header and the data object's head after it.
    if (!b.holds(0, qint64(headerSize) + 24) &&
        (!b.read(fd, 0, qint64(headerSize) + 24) || !b.holds(0, qint64(headerSize) + 24)))
        return false;
    if (!IsGuid(b.p(qint64(headerSize)), kAsfData)) return false;
    const qint64 end = qint64(headerSize);
    bool haveFile = false, haveStream = false;
    quint64 playTime = 0, statedSize = 0;
    quint32 preroll = 0, flags = 0;
    int format = 0, channels = 0;
    quint32 rate = 0, avgBytes = 0;
    TagDict tags;
    qint64 pos = 30;
    for (int n = 0; n < 1024 && end - pos >= 24; ++n) {
        const uchar* o = b.p(pos);
        const quint64 length = Le64(o + 16);
        if (length < 24 || length > quint64(end - pos)) return false;
        const uchar* body = o + 24;
        const qint64 bodyBytes = qint64(length) - 24;
        if (IsGuid(o, kAsfFileProperties)) {
            if (bodyBytes < 80 || haveFile) return false;
            haveFile = true;
            statedSize = Le64(body + 16);
            playTime = Le64(body + 40);
            preroll = Le32(body + 56);
            flags = Le32(body + 64);
        } else if (IsGuid(o, kAsfStreamProperties)) {
            if (haveStream || bodyBytes < 54 + 18 || !IsGuid(body, kAsfAudioMedia)) return false;
            haveStream = true;
            const qint64 typeBytes = Le32(body + 40);
            if (typeBytes < 18 || typeBytes > bodyBytes - 54) return false;
            const uchar* w = body + 54;
            format = Le16(w);
            channels = Le16(w + 2);
            rate = Le32(w + 4);
            avgBytes = Le32(w + 8);
        } else if (IsGuid(o, kAsfContentDescription)) {
            if (bodyBytes < 10) return false;
            qint64 at = 10;
            static const char* const kKeys[4] = {"title", "artist", "copyright", "comment"};
            for (int k = 0; k < 5; ++k) {
                const qint64 len = Le16(body + 2 * k);
                if (len > bodyBytes - at) return false;
                if (k < 4) tags.set(kKeys[k], Utf16Text(body + at, len));
                at += len;
            }
        } else if (IsGuid(o, kAsfExtendedContent)) {
            if (!ReadExtendedContent(body, bodyBytes, tags)) return false;
        } else if (IsGuid(o, kAsfHeaderExtension)) {
            // Attributes FFmpeg reads from here too leave the file to it.
            if (bodyBytes < 22) return false;
            const qint64 extBytes = std::min<qint64>(Le32(body + 18), bodyBytes - 22);
            qint64 at = 0;
            while (extBytes - at >= 24) {
                const uchar* e = body + 22 + at;
                const quint64 eLength = Le64(e + 16);
                if (eLength < 24 || eLength > quint64(extBytes - at)) return false;
                if (IsGuid(e, kAsfMetadata) || IsGuid(e, kAsfMetadataLibrary)) return false;
                at += qint64(eLength);
            }
        }
        pos += qint64(length);
    }
    if (!haveFile || !haveStream || (flags & 1)) return false; // a broadcast states no length
    if (format != 0x160 && format != 0x161) return false;      // WMA v1, v2; others: FFmpeg answers
    if (!WithinBounds(rate, channels) || avgBytes == 0) return false;
    qint64 ms = qint64(playTime / 10000) - qint64(preroll);
    if (ms <= 0) return false;
    // A file cut short lasts as long as the packets it holds.
    AsfLayout layout;
    const qint64 cut =
        statedSize > quint64(size) && ReadAsfLayout(fd, size, layout) ? AsfCutShortMs(fd, size, layout) : -1;
    if (cut > 0 && cut < ms) {
        ms = cut;
    } else {
        // A header that states another file's size has no length FFmpeg believes.
        if (statedSize == 0 || statedSize > quint64(size) * 2 ||
            std::llabs(qint64(statedSize) - size) >= std::min<qint64>(size, qint64(statedSize)) / 20)
            return false;
        // A length the bytes bear out at the stream's (constant) rate.
        const double held = double(size - end) / double(avgBytes);
        if (double(ms) / 1000.0 > 1.1 * held + 1.0) return false;
    }
    out.durationMs = qint32(std::min<qint64>(ms, INT32_MAX));
    out.sampleRate = qint32(rate);
    out.channels = qint16(channels);
    out.bitsPerSample = 16;
    out.bitRateKbps = Kbps(qint64(avgBytes) * 8);
    out.tags = tags.texts();
    return true;
}

} // namespace

QString TagFieldText(const char* value) {
    const QByteArrayView bytes(value, qsizetype(strnlen(value, size_t(kMaxTagBytes))));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    if (utf8.hasError())
        s = QString::fromLatin1(bytes.first(std::min<qsizetype>(bytes.size(), wire::kMaxTagChars)));
    return s.left(wire::kMaxTagChars).trimmed();
}

bool ReadMediaHeaders(int fd, qint64 size, MediaFacts& out) {
    // One read holds the headers of an ordinary file.
    Block head;
    if (size < 64 || !head.read(fd, 0, std::min(size, kFirstRead)) || head.size() < 64) return false;
    const uchar* magic = head.data();
    MediaFacts facts;
    bool ok = false;
    if (std::memcmp(magic, "OggS", 4) == 0)
        ok = ReadOgg(fd, size, head, facts);
    else if (std::memcmp(magic, "fLaC", 4) == 0)
        ok = ReadFlac(fd, size, head, 0, facts);
    else if (std::memcmp(magic, "ID3", 3) == 0)
        ok = ReadFlac(fd, size, head, AfterLeadingId3(fd, size, head), facts);
    else if (std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RF64", 4) == 0 ||
             std::memcmp(magic, "BW64", 4) == 0)
        ok = ReadWav(fd, size, head, facts);
    else if (IsGuid(magic, kAsfHeader))
        ok = ReadAsf(fd, size, head, facts);
    if (!ok || facts.durationMs <= 0) return false;
    facts.result = Examination::Ok;
    facts.mp3 = false;
    facts.tagsRead = true;
    out = facts;
    return true;
}

qint64 CutShortLengthMs(int fd, qint64 size) {
    Block head;
    if (size < 64 || !head.read(fd, 0, std::min(size, kFirstRead)) || head.size() < 64) return -1;
    if (IsGuid(head.data(), kAsfHeader)) {
        AsfLayout layout;
        return ReadAsfLayout(fd, size, layout) ? AsfCutShortMs(fd, size, layout) : -1;
    }
    const qint64 start = AfterLeadingId3(fd, size, head);
    if (!head.holds(start, 42) && !head.read(fd, start, std::min(size - start, kFirstRead))) return -1;
    FlacHead flac;
    if (!ReadFlacHead(fd, size, head, start, flac, nullptr)) return -1;
    const FlacTail counted = FlacSamplesFromTail(fd, size, flac.audioStart, flac.si);
    if (!counted.cut || counted.samples == 0 || (flac.si.samples != 0 && counted.samples >= flac.si.samples))
        return -1;
    return SamplesToMs(counted.samples, flac.si.rate);
}

TagTexts TagTextsOf(const id3::Mp3Tags& t) {
    return wire::TagTextsOfMp3(t);
}

void ReadWavId3Tags(int fd, qint64 size, TagTexts& tags) {
    qint64 body = 0, length = 0;
    if (FindId3Chunk(fd, size, body, length)) OverlayId3Chunk(fd, body, length, tags);
}

qint32 AudioKbps(int fd, qint64 size, qint64 audioStart, qint64 ms) {
    return KbpsOfAudio(size - audioStart - TrailingTagBytes(fd, size), ms);
}

} // namespace readers
