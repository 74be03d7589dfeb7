#include "readers/Mp3Frames.h"

#include "files/ReadFully.h"
#include "id3/ID3v2Format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace readers {

namespace {

// What could be read: a failed read counts as the end of the file.
qint64 ReadAt(int fd, qint64 offset, char* buffer, qint64 count) {
    return std::max<qint64>(files::ReadFully(fd, offset, buffer, count), 0);
}

quint32 BE32(const uchar* p) {
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

quint32 LE32(const uchar* p) {
    return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
}

// One Layer III frame header.
struct Header {
    int version = 0; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int kbps = 0;
    int rate = 0;
    int rateIndex = 0; // as the header gives it
    int channels = 0;
    int length = 0; // bytes of the whole frame
    int samples = 0;
};

bool ParseHeader(const uchar* p, Header& h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const int version = (p[1] >> 3) & 3;
    const int layer = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    static const int kMpeg1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kMpeg2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int kRates[3] = {44100, 48000, 32000};
    h.version = version;
    h.kbps = version == 3 ? kMpeg1[bitrateIndex] : kMpeg2[bitrateIndex];
    h.rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    h.rateIndex = rateIndex;
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    h.samples = version == 3 ? 1152 : 576;
    const int padding = (p[2] >> 1) & 1;
    h.length = (version == 3 ? 144 : 72) * h.kbps * 1000 / h.rate + padding;
    return h.length > 4;
}

bool SameStream(const Header& a, const Header& b) {
    return a.version == b.version && a.rate == b.rate;
}

// The frames of one stream told apart and measured without ParseHeader:
// what a walk in step with the stream does for every frame of a file.
struct StreamFrames {
    explicit StreamFrames(const Header& stream) {
        // The sync bits, the version and Layer III; the rate.
        second = uchar(0xE0 | stream.version << 3 | 1 << 1);
        rateBits = uchar(stream.rateIndex << 2);
        seconds = double(stream.samples) / stream.rate;
        uchar p[4] = {0xFF, second, 0, 0};
        Header h;
        for (int bitrate = 0; bitrate < 16; ++bitrate)
            for (int padding = 0; padding < 2; ++padding) {
                p[2] = uchar(bitrate << 4 | rateBits | padding << 1);
                length[bitrate][padding] = ParseHeader(p, h) ? h.length : 0;
            }
    }

    // The length of the frame at `p` when it is one of the stream's (as
    // ParseHeader and SameStream would find), else 0.
    int LengthAt(const uchar* p) const {
        if (p[0] != 0xFF || (p[1] & 0xFE) != second || (p[2] & 0x0C) != rateBits) return 0;
        return length[p[2] >> 4][(p[2] >> 1) & 1];
    }

    uchar second = 0;
    uchar rateBits = 0;
    double seconds = 0; // one frame's
    int length[16][2] = {};
};

// The most of the audio looked at for its first frame.
constexpr qint64 kWindow = 64 * 1024;
// What is read of the file's start at first: an ID3v2 tag's header, and most
// often a small tag with the first frame, its VBR header and the next
// frame's header after it. The rest of the window is read only when needed.
constexpr qint64 kHead = 4096;

// Where the audio starts: after every ID3v2 tag at the start (a v2.4 footer
// included). `read` gets what was read from the start of the audio on, up to
// kHead bytes (empty when the last read ended before it).
qint64 AudioStart(int fd, qint64 size, QByteArray& read) {
    qint64 at = 0;
    qint64 readFrom = 0; // where the bytes in `read` start
    read.resize(std::min(kHead, size));
    read.resize(ReadAt(fd, 0, read.data(), read.size()));
    while (at + 10 <= size) {
        if (at < readFrom || at + 10 > readFrom + read.size()) {
            readFrom = at;
            read.resize(std::min(kHead, size - at));
            read.resize(ReadAt(fd, at, read.data(), read.size()));
            if (read.size() < 10) break;
        }
        const uchar* h = reinterpret_cast<const uchar*>(read.constData()) + (at - readFrom);
        if (std::memcmp(h, "ID3", 3) != 0) break;
        const char* size = reinterpret_cast<const char*>(h + 6);
        if (!id3::v2::IsSynchsafe(size)) break;
        const qint64 tag = id3::v2::DecodeSynchsafe(size);
        at += 10 + tag + ((h[3] == 4 && (h[5] & 0x10)) ? 10 : 0);
    }
    if (at >= readFrom && at < readFrom + read.size())
        read.remove(0, at - readFrom);
    else
        read.clear();
    return at;
}

// The last bytes of the audio looked at for its last frames: more than two
// frames of any bit rate and rate.
constexpr qint64 kTail = 4096;

// Where the audio ends: before an ID3v1 record and an APE tag at the end
// (before the record, or after it where a writer appended it there).
// `tail` gets the last bytes of the audio before that (up to kTail), read
// with the tags where they lie that close.
qint64 AudioEnd(int fd, qint64 size, qint64 start, QByteArray& tail) {
    constexpr qint64 kTags = 160; // an ID3v1 record and an APE footer
    const qint64 want = std::min(size, kTail + kTags);
    const qint64 base = size - want;
    QByteArray read(want, Qt::Uninitialized);
    tail.clear();
    if (ReadAt(fd, base, read.data(), want) != want) return size;
    // `n` bytes at `at`: from what was read, else read now (past a large APE tag).
    auto bytesAt = [&](qint64 at, qint64 n, uchar* into) {
        if (at < 0) return false;
        if (at >= base) {
            std::memcpy(into, read.constData() + (at - base), size_t(n));
            return true;
        }
        return ReadAt(fd, at, reinterpret_cast<char*>(into), n) == n;
    };
    // The bytes of the APE tag that ends at `at`, its header included; 0 for none.
    auto apeBefore = [&](qint64 at) -> qint64 {
        uchar f[32];
        if (at < 32 || !bytesAt(at - 32, 32, f) || std::memcmp(f, "APETAGEX", 8) != 0) return 0;
        qint64 ape = LE32(f + 12);
        if (LE32(f + 20) & 0x80000000u) ape += 32; // a header in front as well
        return ape >= 32 && ape <= at ? ape : 0;
    };
    const qint64 apeLast = apeBefore(size);
    qint64 end = size - apeLast;
    uchar record[3];
    if (end >= 128 && bytesAt(end - 128, 3, record) && std::memcmp(record, "TAG", 3) == 0) {
        end -= 128;
        if (apeLast == 0) end -= apeBefore(end);
    }
    const qint64 from = std::max(start, end - kTail);
    if (from >= end) return end;
    if (from >= base) {
        tail = read.mid(from - base, end - from);
    } else {
        // A large APE tag: the audio ends before what was read.
        tail.resize(end - from);
        tail.resize(ReadAt(fd, from, tail.data(), tail.size()));
    }
    return end;
}

// The place, from `from` on, of the next byte of the `n` at `t` that may
// begin a frame header with a whole header's bytes after it; -1 when none.
qint64 NextSync(const uchar* t, qint64 from, qint64 n) {
    if (from + 4 > n) return -1;
    const void* sync = std::memchr(t + from, 0xFF, size_t(n - from));
    const qint64 at = sync ? static_cast<const uchar*>(sync) - t : -1;
    return at >= 0 && at + 4 <= n ? at : -1;
}

// True when the audio ends in frames of the first frame's stream and bit
// rate: a run of them, each where the one before ends, up to the end (the
// last may be cut short).
bool EndsInFramesLike(const QByteArray& tail, const Header& first) {
    const uchar* t = reinterpret_cast<const uchar*>(tail.constData());
    const qint64 n = tail.size();
    for (qint64 i = 0; (i = NextSync(t, i, n)) >= 0; ++i) {
        qint64 at = i;
        int frames = 0;
        Header h;
        while (at + 4 <= n && ParseHeader(t + at, h) && SameStream(first, h) && h.kbps == first.kbps) {
            at += h.length;
            ++frames;
        }
        // Three bytes or fewer left are a header cut short.
        if (frames >= 2 && at + 4 > n) return true;
    }
    return false;
}

// The place in `bytes` (the audio's bytes from `start` on; the audio ends at
// `end`) of the first frame whose successor starts where its length says, or
// -1. In the first bytes of a longer window (`head`), -1 too where a frame's
// successor lies past them: what follows must be read to know.
qint64 FindFirstFrame(const QByteArray& bytes, qint64 start, qint64 end, bool head, Header& first) {
    const uchar* w = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 got = bytes.size();
    for (qint64 i = 0; (i = NextSync(w, i, got)) >= 0; ++i) {
        if (!ParseHeader(w + i, first)) continue;
        const qint64 next = i + first.length;
        if (start + next >= end) return i;
        if (next + 4 > got) {
            if (head) return -1;
            continue;
        }
        Header second;
        if (ParseHeader(w + next, second) && SameStream(first, second)) return i;
    }
    return -1;
}

// The side information's bytes in a frame: a VBR header follows them.
int SideInfoBytes(const Header& h) {
    return h.version == 3 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
}

// The bytes a first frame needs after it for its VBR header to be read.
constexpr qint64 kVbrHeaderRoom = 64;

// True when the frame at `at` carries a Xing, Info or VBRI header with a
// frame count, read whole within `bytes`.
bool StartsWithVbrHeader(const QByteArray& bytes, qint64 at, const Header& first) {
    if (at < 0 || at + 36 + kVbrHeaderRoom > bytes.size()) return false;
    const char* f = bytes.constData() + at;
    const uchar* x = reinterpret_cast<const uchar*>(f + 4 + SideInfoBytes(first));
    if (std::memcmp(x, "Xing", 4) == 0 || std::memcmp(x, "Info", 4) == 0)
        return (BE32(x + 4) & 1) != 0 && BE32(x + 8) > 0;
    const uchar* v = reinterpret_cast<const uchar*>(f + 36);
    return std::memcmp(v, "VBRI", 4) == 0 && BE32(v + 14) > 0;
}

// The largest frame a stream of `h`'s version and rate may hold.
qint64 MaxFrameBytes(const Header& h) {
    return (h.version == 3 ? 144 * 320 : 72 * 160) * 1000 / h.rate + 1;
}

double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double CpuSeconds() {
    return Seconds(CLOCK_PROCESS_CPUTIME_ID);
}

// The longest a walk reads a file that the disk is slow to give: well
// within the time a worker has to answer, whatever CPU it spends.
constexpr double kWalkWallSeconds = 2.0;

// The audio read in blocks, so that walking its frames costs a read per
// block, not one per frame, into a buffer each thread keeps for its walks:
// its pages are touched once, not once a file (a megabyte freshly mapped
// for each file cost several times the walk itself in first touches).
class Blocks {
public:
    Blocks(int fd, qint64 end, double readEnd)
        : m_fd(fd), m_end(end), m_readEnd(readEnd), m_wallEnd(Seconds(CLOCK_MONOTONIC) + kWalkWallSeconds) {
        if (m_buffer.size() < size_t(kBlock)) m_buffer.resize(size_t(kBlock));
    }

    // The bytes from `pos` on, at least `need` of them (`have` gets how many
    // are at hand); null where the audio ends before, or the reading has
    // spent its time (the CPU time `readEnd` of the examination, 0 for none;
    // kWalkWallSeconds on the clock).
    // `back`: keep what lies just before `pos` where it was read (for a
    // walk that may go back to where it looked ahead from).
    const uchar* At(qint64 pos, qint64 need, qint64& have, bool back = true) {
        if (pos < 0 || pos + need > m_end) return nullptr;
        if (pos < m_base || pos + need > m_base + m_size) {
            // The CPU clock costs a system call: looked at every few
            // blocks, a few hundred microseconds of reading apart (the
            // first time a few blocks in: a walk begins just after the
            // examination, or its end, was set).
            if ((m_readEnd > 0 && ++m_reads % kBlocksPerLook == 0 && CpuSeconds() > m_readEnd) ||
                Seconds(CLOCK_MONOTONIC) > m_wallEnd) {
                m_spent = true;
                return nullptr;
            }
            // Kept from before `pos`: where a look at the frames ahead read
            // on, the walk goes on from the place it looked from.
            m_base = pos - (back && m_size > 0 && pos > m_base ? std::min(kBack, pos - m_base) : 0);
            m_size = ReadAt(m_fd, m_base, m_buffer.data(), std::min(kBlock, m_end - m_base));
            if (pos + need > m_base + m_size) return nullptr;
        }
        have = m_base + m_size - pos;
        return reinterpret_cast<const uchar*>(m_buffer.data()) + (pos - m_base);
    }

    bool Spent() const { return m_spent; }

private:
    static constexpr qint64 kBlock = 128 * 1024;
    static constexpr qint64 kBack = 8 * 1024; // more than a look at a few frames ahead reads
    static constexpr int kBlocksPerLook = 4;
    static thread_local std::vector<char> m_buffer; // the thread's, for every walk
    int m_fd;
    qint64 m_end;
    double m_readEnd;
    double m_wallEnd;
    qint64 m_base = 0;
    qint64 m_size = 0; // the bytes read at m_base
    int m_reads = 0;
    bool m_spent = false;
};

thread_local std::vector<char> Blocks::m_buffer;

// The most bytes passed over looking for frames after the last one.
constexpr qint64 kMaxJunk = 4 * 1024 * 1024;

// Frames of one stream in a row that are taken for audio where the walk
// lost its footing: fewer where they reach the audio's end.
constexpr int kChain = 3;

// True when a stream's frames start at `pos`: kChain of them, each where
// the one before ends, or at least two reaching the audio's end.
bool ChainAt(Blocks& blocks, qint64 pos, qint64 end, Header& first) {
    qint64 have = 0;
    Header h;
    for (int n = 0; n < kChain; ++n) {
        const uchar* p = blocks.At(pos, 4, have);
        if (!p || !ParseHeader(p, h) || (n > 0 && !SameStream(first, h))) return false;
        if (n == 0) first = h;
        pos += h.length;
        if (pos >= end) return n >= 1;
    }
    return true;
}

// The frames counted from `from` to the audio's `end`.
struct FrameCount {
    double seconds = 0; // each frame at its own rate
    qint64 frames = 0;
    qint64 bytes = 0;   // the frames' own
    qint64 reached = 0; // where the walk ended: `end`, unless the reading spent its time
};

// Walks the frames from `from` (a frame of `synced`'s stream, else a place
// to look for frames from) to `end`, each where the one before ends. Where
// that fails (bytes of no frame, a tag between files joined, frames of
// another stream), the frames go on at the next place a chain of them
// starts; bytes that hold none add nothing. A frame cut short by the end
// is no frame.
FrameCount CountFrames(int fd, qint64 from, qint64 end, const Header* synced, double readEnd) {
    FrameCount c;
    Blocks blocks(fd, end, readEnd);
    qint64 pos = from, have = 0;
    Header stream;
    bool inSync = synced != nullptr;
    std::optional<StreamFrames> frames;
    if (synced) stream = *synced;
    while (pos + 4 <= end) {
        if (inSync) {
            // The stream's frames one after another, as far as the bytes at
            // hand hold their headers; the next block is read from the next
            // frame on (nothing before it is kept).
            const uchar* p = blocks.At(pos, 4, have, false);
            if (!p) break;
            if (!frames) frames.emplace(stream);
            qint64 at = 0;
            int length = 0;
            for (; at + 4 <= have; at += length) {
                length = frames->LengthAt(p + at);
                if (length == 0 || pos + at + length > end) break;
                c.seconds += frames->seconds;
                ++c.frames;
                c.bytes += length;
            }
            pos += at;
            if (at + 4 > have) continue;
            if (length > 0) break; // a frame cut short by the end is no frame
            inSync = false;
            frames.reset();
        }
        // What a file joined to the one before may start with: its
        // predecessor's ID3v1 record, its own ID3v2 tag.
        const uchar* p = blocks.At(pos, 10, have);
        if (p && std::memcmp(p, "TAG", 3) == 0 && pos + 128 <= end) {
            pos += 128;
            continue;
        }
        if (p && std::memcmp(p, "ID3", 3) == 0 &&
            id3::v2::IsSynchsafe(reinterpret_cast<const char*>(p + 6))) {
            pos += 10 + id3::v2::DecodeSynchsafe(reinterpret_cast<const char*>(p + 6)) +
                   ((p[3] == 4 && (p[5] & 0x10)) ? 10 : 0);
            continue;
        }
        // The next place a chain of frames starts. Megabytes without one are
        // no audio damaged but something else (a hole, data appended): the
        // walk ends there, as a decoder would find nothing more.
        const qint64 lost = pos;
        for (;;) {
            p = pos - lost <= kMaxJunk ? blocks.At(pos, 4, have) : nullptr;
            if (!p) break;
            const void* sync = std::memchr(p, 0xFF, size_t(have - 3));
            if (!sync) {
                pos += have - 3;
                continue;
            }
            pos += static_cast<const uchar*>(sync) - p;
            if (ChainAt(blocks, pos, end, stream)) break;
            ++pos;
        }
        if (!p) break;
        inSync = true;
    }
    c.reached = blocks.Spent() ? pos : end;
    return c;
}

// The frames from `from` to `end`; where the reading spent its time first,
// what was not walked is reckoned at the rate of what was.
FrameCount WalkFrames(int fd, qint64 from, qint64 end, const Header* synced, double readEnd) {
    FrameCount c = CountFrames(fd, from, end, synced, readEnd);
    if (c.reached < end && c.reached > from) {
        const double scale = double(end - from) / double(c.reached - from);
        c.seconds *= scale;
        c.bytes = qint64(double(c.bytes) * scale);
    }
    return c;
}

// True when frames in the middle of the audio are of the first frame's
// stream and bit rate, as a file of one bit rate is throughout: a VBR file
// may start and end in frames of one (silence). One read, as small as a
// few frames of the first one's length.
bool MiddleLike(int fd, qint64 from, qint64 end, const Header& first) {
    char block[kTail];
    const qint64 at = from + (end - from) / 2;
    const qint64 n =
        ReadAt(fd, at, block,
               std::min<qint64>({qint64(sizeof block), end - at, (kChain + 2) * qint64(first.length + 1)}));
    const uchar* b = reinterpret_cast<const uchar*>(block);
    for (qint64 i = 0; (i = NextSync(b, i, n)) >= 0; ++i) {
        qint64 pos = i;
        int frames = 0;
        bool same = true;
        Header h;
        while (pos + 4 <= n && ParseHeader(b + pos, h) && SameStream(first, h)) {
            same = same && h.kbps == first.kbps;
            pos += h.length;
            ++frames;
        }
        if (frames >= kChain) return same;
    }
    return false;
}

} // namespace

bool ReadMp3Frames(int fd, qint64 size, Mp3Facts& out, double readEnd) {
    if (fd < 0 || size <= 0) return false;
    // The end of the counting, where it is set from the first walk on.
    auto walkEnd = [&readEnd] {
        if (readEnd < 0) readEnd = CpuSeconds() - readEnd;
        return readEnd;
    };

    QByteArray window, tail;
    const qint64 start = AudioStart(fd, size, window);
    const qint64 end = AudioEnd(fd, size, start, tail);
    if (start >= end) return false;

    // The first frame whose successor starts where its length says, looked
    // for in the bytes read with the tags first. A first frame with a VBR
    // header needs nothing more; without one, or where a frame's successor
    // lies past those bytes, the whole window is read and looked at.
    const qint64 want = std::min(kWindow, end - start);
    window.truncate(want);
    Header first;
    qint64 at = -1;
    if (window.size() >= want) {
        at = FindFirstFrame(window, start, end, false, first);
    } else {
        at = FindFirstFrame(window, start, end, true, first);
        if (at < 0 || !StartsWithVbrHeader(window, at, first)) {
            window.resize(want);
            window.resize(ReadAt(fd, start, window.data(), window.size()));
            at = FindFirstFrame(window, start, end, false, first);
        }
    }
    if (at < 0) return false;
    const uchar* w = reinterpret_cast<const uchar*>(window.constData());
    const qint64 got = window.size();

    out.sampleRate = first.rate;
    out.channels = qint16(first.channels);
    const qint64 audioBytes = end - (start + at);

    // A VBR header sits in the first frame, after the side information.
    const int sideInfo = SideInfoBytes(first);
    qint64 frames = 0, bytes = 0;
    bool constant = false; // an "Info" header: the encoder kept one bit rate
    const uchar* f = w + at;
    const qint64 room = got - at;
    if (room >= 4 + sideInfo + 16 &&
        (std::memcmp(f + 4 + sideInfo, "Xing", 4) == 0 || std::memcmp(f + 4 + sideInfo, "Info", 4) == 0)) {
        const uchar* x = f + 4 + sideInfo;
        constant = std::memcmp(x, "Info", 4) == 0;
        const quint32 flags = BE32(x + 4);
        const uchar* field = x + 8;
        if (flags & 1) {
            frames = BE32(field);
            field += 4;
        }
        if ((flags & 2) && field + 4 <= w + got) bytes = BE32(field);
    } else if (room >= 36 + 18 && std::memcmp(f + 36, "VBRI", 4) == 0) {
        bytes = BE32(f + 36 + 10);
        frames = BE32(f + 36 + 14);
    }

    // The bytes a VBR header counts begin with its own frame; some encoders
    // count the ID3v2 tag as well, so no more than the file holds before its
    // closing tags is believed, with a few frames to spare.
    const qint64 held = end + end / 50 + 4096;
    const qint64 firstAt = start + at;
    // Where the length is the sum of the frames, each at its own rate.
    std::optional<FrameCount> walk;
    if (frames <= 0) {
        // Without a VBR header the length follows from the bit rate where
        // every frame has the same one: the frames of the window, a few in
        // the middle and the last ones. Else (a VBR file, frames that stop
        // or change stream, files of other bit rates joined) the frames are
        // counted.
        bool same = true;
        qint64 i = at + first.length;
        for (; i + 4 <= got;) {
            Header next;
            if (!ParseHeader(w + i, next) || !SameStream(first, next)) break;
            same = same && next.kbps == first.kbps;
            i += next.length;
        }
        const bool whole = got >= at + audioBytes;
        const bool oneRate =
            same && i + 4 > got &&
            (whole || (EndsInFramesLike(tail, first) && MiddleLike(fd, firstAt, end, first)));
        if (!oneRate) walk = WalkFrames(fd, firstAt, end, &first, walkEnd());
    } else if (bytes > held) {
        out.disputed = true; // a file cut short: the header counts the whole
    } else if (constant && bytes <= 0 && frames > (held + first.length - 1) / first.length) {
        out.disputed = true; // constant frames, more of them than the bytes hold
    }

    // A frame count the audio's bytes cannot carry, even in frames of the
    // lowest bit rate, is no count: the length is measured instead.
    const int minKbps = first.version == 3 ? 32 : 8;
    const qint64 minFrameBytes = (first.version == 3 ? 144 : 72) * minKbps * 1000 / first.rate;
    if (frames > 0 && frames > audioBytes / std::max<qint64>(1, minFrameBytes) + 1) out.disputed = true;

    if (frames > 0 && !out.disputed) {
        // A count too short for its bytes, even in frames of the highest bit
        // rate, is no count either: the frames after the header frame are
        // counted. Where the header counts fewer bytes than the audio holds
        // and frames go on after them (files joined end to end, the first
        // one's header kept), those are counted and added to its count.
        const qint64 maxFrame = MaxFrameBytes(first);
        const qint64 counted = bytes > 0 ? bytes : audioBytes;
        if (counted > (frames + 1) * maxFrame) {
            walk = WalkFrames(fd, firstAt + first.length, end, nullptr, walkEnd());
        } else if (bytes > 0 && audioBytes - bytes > 2 * maxFrame) {
            FrameCount after = WalkFrames(fd, firstAt + bytes, end, nullptr, walkEnd());
            if (after.frames > 0) {
                after.seconds += double(frames) * first.samples / first.rate;
                after.bytes += bytes;
                walk = after;
            }
        }
    }

    if (walk) {
        const qint64 ms = qint64(std::min(walk->seconds * 1000.0, double(INT32_MAX)));
        out.durationMs = qint32(ms);
        out.bitRateKbps = ms > 0 ? qint32(std::min<qint64>((walk->bytes * 8 + ms / 2) / ms, INT32_MAX)) : 0;
    } else if (frames > 0) {
        const qint64 ms = frames * first.samples * 1000 / first.rate;
        out.durationMs = qint32(std::min<qint64>(ms, INT32_MAX));
        const qint64 measured = bytes > 0 && !out.disputed ? bytes : audioBytes;
        // The frame of an Info header may have a higher bit rate than the
        // audio's (the header must fit in it): the frames after it have the
        // file's one rate.
        int constantKbps = first.kbps;
        Header next;
        if (const qint64 i = at + first.length;
            constant && i + 4 <= got && ParseHeader(w + i, next) && SameStream(first, next))
            constantKbps = next.kbps;
        out.bitRateKbps = ms > 0 && !constant
                              ? qint32(std::min<qint64>((measured * 8 + ms / 2) / ms, INT32_MAX))
                              : constantKbps;
    } else {
        out.durationMs = qint32(std::min<qint64>(audioBytes * 8 / first.kbps, INT32_MAX));
        out.bitRateKbps = first.kbps;
    }
    return out.durationMs > 0;
}

bool FindsMp3Frames(int fd, qint64 size) {
    if (fd < 0 || size <= 0) return false;
    QByteArray window, tail;
    const qint64 start = AudioStart(fd, size, window);
    const qint64 end = AudioEnd(fd, size, start, tail);
    if (start >= end) return false;
    const qint64 want = std::min(kWindow, end - start);
    Header first;
    if (window.size() >= want) return FindFirstFrame(window.first(want), start, end, false, first) >= 0;
    if (FindFirstFrame(window, start, end, true, first) >= 0) return true;
    window.resize(want);
    window.resize(ReadAt(fd, start, window.data(), window.size()));
    return FindFirstFrame(window, start, end, false, first) >= 0;
}

} // namespace readers
