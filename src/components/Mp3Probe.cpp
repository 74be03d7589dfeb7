#include "components/Mp3Probe.h"

#include "files/ReadFully.h"
#include "id3/ID3v2Format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace components {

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
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    h.samples = version == 3 ? 1152 : 576;
    const int padding = (p[2] >> 1) & 1;
    h.length = (version == 3 ? 144 : 72) * h.kbps * 1000 / h.rate + padding;
    return h.length > 4;
}

bool SameStream(const Header& a, const Header& b) {
    return a.version == b.version && a.rate == b.rate;
}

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

// Where the audio ends: before an ID3v1 record and an APE tag at the end.
// `tail` gets the last bytes of the audio before that (up to kTail), read
// with the tags where they lie that close.
qint64 AudioEnd(int fd, qint64 size, qint64 start, QByteArray& tail) {
    qint64 end = size;
    constexpr qint64 kTags = 160; // an ID3v1 record and an APE footer
    const qint64 want = std::min(size, kTail + kTags);
    QByteArray read(want, Qt::Uninitialized);
    tail.clear();
    if (ReadAt(fd, size - want, read.data(), want) != want) return end;
    const uchar* first = reinterpret_cast<const uchar*>(read.constData());
    const uchar* last = first + want;
    if (want >= 128 && std::memcmp(last - 128, "TAG", 3) == 0) {
        end -= 128;
        last -= 128;
    }
    if (last - first >= 32 && std::memcmp(last - 32, "APETAGEX", 8) == 0) {
        const uchar* footer = last - 32;
        qint64 ape = LE32(footer + 12);
        if (LE32(footer + 20) & 0x80000000u) ape += 32; // a header in front as well
        if (ape > 0 && ape <= end) end -= ape;
    }
    const qint64 from = std::max(start, end - kTail);
    if (from >= end) return end;
    if (from >= size - want) {
        tail = read.mid(from - (size - want), end - from);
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

} // namespace

bool ProbeMp3(int fd, qint64 size, Mp3Facts& out) {
    if (fd < 0 || size <= 0) return false;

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
    if (frames <= 0) {
        // Without a VBR header the length follows from the bit rate, which
        // holds only when every frame has the same one: frames of another rate
        // within the window mean a VBR file, which the caller measures. Frames
        // that stop within the window (bytes no decoder finds audio in, frames
        // of another stream) or an end of other frames leave every byte after
        // the first frame reckoned at its rate, which no decoder bears out.
        qint64 i = at + first.length;
        for (; i + 4 <= got;) {
            Header next;
            if (!ParseHeader(w + i, next) || !SameStream(first, next)) break;
            if (next.kbps != first.kbps) return false;
            i += next.length;
        }
        if (i + 4 <= got || (got < at + audioBytes && !EndsInFramesLike(tail, first))) out.disputed = true;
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

    if (frames > 0) {
        const qint64 ms = frames * first.samples * 1000 / first.rate;
        out.durationMs = qint32(std::min<qint64>(ms, INT32_MAX));
        const qint64 measured = bytes > 0 && !out.disputed ? bytes : audioBytes;
        out.bitRateKbps = ms > 0 && !constant
                              ? qint32(std::min<qint64>((measured * 8 + ms / 2) / ms, INT32_MAX))
                              : first.kbps;
    } else {
        out.durationMs = qint32(std::min<qint64>(audioBytes * 8 / first.kbps, INT32_MAX));
        out.bitRateKbps = first.kbps;
    }
    return out.durationMs > 0;
}

} // namespace components
