// Small files whose header fields claim gigabytes: chunks and tags that a
// reader allocating what they claim would pay for in memory and time. Each is
// a few hundred bytes. With them, the process's peak memory, reset around a
// step (ProcessStatus.h).
#pragma once

#include "Bytes.h"
#include "ProcessStatus.h"
#include "SyncSafe.h"
#include "WavFixtures.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

namespace testsupport {

struct HostileFile {
    const char* name;
    QByteArray bytes;
    bool hasAudio; // the samples it holds can be read (else it is refused)
};

namespace hostile {

using testsupport::syncSafe;
inline QByteArray chunk(const char* id, quint32 claimed, const QByteArray& body) {
    return QByteArray(id, 4) + le32(claimed) + body;
}

// About 1.27 GB, as the size field of a damaged chunk read.
constexpr quint32 kHuge = 0x4BE00000u;

// fmt (extensible, stereo, 16 bits, 8 kHz) + `before` + 40 frames of samples + `after`.
inline QByteArray wav(const QByteArray& before, const QByteArray& after, const char* magic = "RIFF") {
    WavSpec s;
    s.rate = 8000;
    s.extensible = true;
    const QByteArray fmt = fmtBody(s);
    const QByteArray pcm = tonePcm(s, 40);
    const QByteArray body = "WAVE" + chunk("fmt ", quint32(fmt.size()), fmt) + before +
                            chunk("data", quint32(pcm.size()), pcm) + after;
    return QByteArray(magic, 4) + le32(quint32(body.size())) + body;
}

// An ID3v2.3 tag claiming `claimed` bytes that holds one frame claiming `frameClaim`.
inline QByteArray id3(quint32 claimed, const char* frameId, quint32 frameClaim) {
    return QByteArray("ID3\x03\x00\x00", 6) + syncSafe(claimed) + QByteArray(frameId, 4) + be32(frameClaim) +
           QByteArray(2, '\0') + QByteArray("\x00image/png\x00\x03\x00", 13) + QByteArray(40, 'x');
}

// Twelve MPEG-1 layer 3 frames of silence (32 kbit/s, 32 kHz, mono).
inline QByteArray mp3Frames() {
    QByteArray mp3;
    for (int i = 0; i < 12; ++i)
        mp3 += QByteArray("\xff\xfb\x18\xc4", 4) + QByteArray(140, '\0');
    return mp3;
}

// An APEv2 tag (footer only) whose one text item claims `claimed` bytes.
inline QByteArray apeTag(quint32 claimed) {
    const QByteArray item = le32(claimed) + le32(0) + QByteArray("Title\0", 6) + "abc";
    const QByteArray footer = QByteArray("APETAGEX") + le32(2000) + le32(quint32(item.size() + 32)) +
                              le32(1) + le32(0) + QByteArray(8, '\0');
    return item + footer;
}

// ---- Shapes no check of a header can see: the cost is in what a decoder
// builds from valid fields, in our own buffers sized by a ratio, or in what
// a tag inflates to. They are bounded by the workers' limits alone.

// Bits packed the way Vorbis packs them: the lowest bit first.
class VorbisBits {
public:
    void put(quint64 value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (m_n % 8 == 0) m_out.append('\0');
            // Fields wider than the value are zero past its 64 bits.
            if (i < 64 && ((value >> i) & 1))
                m_out[m_out.size() - 1] = char(uchar(m_out.back()) | (1u << (m_n % 8)));
            ++m_n;
        }
    }
    const QByteArray& bytes() const { return m_out; }

private:
    QByteArray m_out;
    qint64 m_n = 0;
};

inline int ilog(quint64 x) {
    int r = 0;
    for (; x; x >>= 1)
        ++r;
    return r;
}

inline QByteArray vorbisIdentification(quint32 rate = 8000, int channels = 1) {
    QByteArray h("\x01vorbis", 7);
    h += le32(0) + QByteArray(1, char(channels)) + le32(rate) + le32(0) + le32(0) + le32(0);
    h += QByteArray(1, char((11 << 4) | 8)) + QByteArray(1, '\x01');
    return h;
}

inline QByteArray vorbisComment() {
    return QByteArray("\x03vorbis", 7) + le32(1) + "x" + le32(0) + QByteArray(1, '\x01');
}

// A setup header of `books` codebooks, each of 32,500 sixteen-dimensional
// entries (268 codes of 14 bits and 32,232 of 15: a whole code tree), with
// the one-value lookup table that makes a decoder build every code vector:
// 2 MB a book, half a gigabyte for 256, from 5 KB. The rest (floor,
// residue, mapping, one mode) is the least a setup may hold.
inline QByteArray vorbisCodebookSetup(int books = 256) {
    VorbisBits b;
    const quint32 entries = 268 + 32232;
    b.put(quint64(books - 1), 8);
    for (int i = 0; i < books; ++i) {
        b.put(0x564342, 24);
        b.put(16, 16);
        b.put(entries, 24);
        b.put(1, 1);  // ordered lengths
        b.put(13, 5); // from 14 bits
        b.put(268, ilog(entries));
        b.put(32232, ilog(entries - 268));
        b.put(1, 4); // lookup type 1
        b.put(0, 32);
        b.put(0, 32);
        b.put(0, 4);
        b.put(0, 1);
        b.put(0, 1); // the one lookup value
    }
    b.put(0, 6); // time
    b.put(0, 16);
    b.put(0, 6); // floor 1, no partitions
    b.put(1, 16);
    b.put(0, 5 + 2 + 4);
    b.put(0, 6); // residue 0
    b.put(0, 16 + 24 + 24 + 24 + 6 + 8 + 3 + 1);
    b.put(0, 6); // mapping
    b.put(0, 16 + 1 + 1 + 2 + 8 + 8 + 8);
    b.put(0, 6); // one mode
    b.put(0, 1 + 16 + 16 + 8);
    b.put(1, 1); // framing
    return QByteArray("\x05vorbis", 7) + b.bytes();
}

inline quint32 oggCrc(const QByteArray& data) {
    quint32 crc = 0;
    for (const char c : data) {
        crc ^= quint32(uchar(c)) << 24;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

inline QByteArray oggPage(const QList<QByteArray>& packets, quint32 sequence, quint8 flags, qint64 granule) {
    QByteArray segments, body;
    for (const QByteArray& p : packets) {
        qsizetype n = p.size();
        for (; n >= 255; n -= 255)
            segments.append(char(255));
        segments.append(char(n));
        body += p;
    }
    QByteArray h("OggS\0", 5);
    h.append(char(flags));
    h += le32(quint32(granule)) + le32(quint32(quint64(granule) >> 32)) + le32(1234) + le32(sequence) +
         le32(0);
    h.append(char(segments.size()));
    h += segments;
    const QByteArray page = h + body;
    return page.left(22) + le32(oggCrc(page)) + page.mid(26);
}

// An Ogg Vorbis file of the three headers and two small audio packets.
inline QByteArray oggVorbis(const QByteArray& setup, qint64 lastGranule = 2048) {
    return oggPage({vorbisIdentification()}, 0, 2, 0) + oggPage({vorbisComment(), setup}, 1, 0, 0) +
           oggPage({QByteArray(4, '\0'), QByteArray(4, '\0')}, 2, 4, lastGranule);
}

// The same headers inside a WAV (format tag 0x566F, the headers after the
// fmt fields, each behind its 16-bit length), with no byte rate, so that
// the length can be learnt only by decoding.
inline QByteArray wavVorbis(const QByteArray& setup) {
    QByteArray extra;
    for (const QByteArray& h : {vorbisIdentification(), vorbisComment(), setup}) {
        extra.append(char(h.size() >> 8));
        extra.append(char(h.size() & 0xff));
        extra += h;
    }
    QByteArray fmt;
    fmt += QByteArray("\x6f\x56", 2) + QByteArray("\x01\x00", 2) + le32(8000) + le32(0) +
           QByteArray("\x01\x00", 2) + QByteArray("\x00\x00", 2);
    fmt.append(char(extra.size() & 0xff));
    fmt.append(char(extra.size() >> 8));
    fmt += extra;
    if (fmt.size() % 2) fmt.append('\0');
    const QByteArray payload(64, '\0');
    const QByteArray body = "WAVE" + chunk("fmt ", quint32(fmt.size()), fmt) + chunk("data", 64, payload);
    return "RIFF" + le32(quint32(body.size())) + body;
}

// A mono 16-bit PCM WAV at `rate` Hz with the given block align and bytes of samples.
inline QByteArray pcmWav(quint32 rate, quint16 blockAlign, int dataBytes) {
    QByteArray fmt = QByteArray("\x01\x00\x01\x00", 4) + le32(rate) + le32(rate * 2);
    fmt.append(char(blockAlign & 0xff));
    fmt.append(char(blockAlign >> 8));
    fmt += QByteArray("\x10\x00", 2);
    QByteArray pcm(dataBytes, '\0');
    for (int i = 0; i + 1 < dataBytes; i += 2)
        pcm[i + 1] = char((i / 2) % 2 ? 0x40 : 0xC0); // a square wave, not silence
    const QByteArray body = "WAVE" + chunk("fmt ", 16, fmt) + chunk("data", quint32(dataBytes), pcm);
    return "RIFF" + le32(quint32(body.size())) + body;
}

// An ID3v2.4 tag of one title frame, compressed with zlib, that inflates to
// `chars` characters: 57 KB of tag for 58 million.
inline QByteArray compressedTitleTag(int chars) {
    QByteArray text(chars + 1, 'A');
    text[0] = '\x03';                                    // UTF-8
    const QByteArray packed = qCompress(text, 9).mid(4); // zlib, without Qt's own length
    const QByteArray content = syncSafe(quint32(text.size())) + packed;
    const QByteArray frame =
        QByteArray("TIT2") + syncSafe(quint32(content.size())) + QByteArray("\x00\x09", 2) + content;
    return QByteArray("ID3\x04\x00\x00", 6) + syncSafe(quint32(frame.size())) + frame;
}

// MP3 frames whose first holds a VBR header (Xing, else VBRI) claiming `frames` frames.
inline QByteArray vbrHeaderMp3(quint32 frames, bool vbri = false) {
    QByteArray mp3 = mp3Frames();
    if (vbri)
        mp3.replace(36, 18, QByteArray("VBRI\x00\x01\x00\x00\x00\x50", 10) + be32(0x7FFFFFFF) + be32(frames));
    else
        mp3.replace(4 + 17, 12, QByteArray("Xing") + be32(1) + be32(frames));
    return mp3;
}

// An RF64 WAV whose ds64 chunk claims `dataBytes` of samples for 40 frames.
inline QByteArray rf64Claiming(quint64 dataBytes) {
    QByteArray w = wav({}, {}, "RF64");
    const QByteArray ds64 = chunk("ds64", 28,
                                  le32(0) + le32(0) + le32(quint32(dataBytes)) +
                                      le32(quint32(dataBytes >> 32)) + QByteArray(12, '\0'));
    w.insert(12, ds64);
    const qsizetype data = w.indexOf("data");
    w.replace(data + 4, 4, le32(0xFFFFFFFFu));
    return w;
}

} // namespace hostile

// The shapes, each claiming far more than its file holds.
inline QList<HostileFile> hostileFiles() {
    using namespace hostile;
    const QByteArray info = "INFO" + chunk("INAM", kHuge - 12, "name");
    QList<HostileFile> out;
    out.append({"LIST/INFO after the samples", wav({}, chunk("LIST", kHuge, info)), true});
    out.append({"LIST/INFO before the samples", wav(chunk("LIST", kHuge, info), {}), false});
    out.append({"lower-case list/INFO", wav({}, chunk("list", kHuge, info)), true});
    out.append({"bext", wav({}, chunk("bext", kHuge, QByteArray(700, 'b'))), true});
    out.append({"cue points", wav({}, chunk("cue ", kHuge, le32(kHuge / 24) + QByteArray(48, '\0'))), true});
    out.append({"ID3 chunk", wav({}, chunk("ID3 ", kHuge, id3(0x0FFFFFFF, "APIC", 0x0FFFFF00))), true});
    out.append({"fmt claiming gigabytes",
                [] {
                    QByteArray w = wav({}, {});
                    w.replace(16, 4, le32(kHuge)); // the fmt chunk's size
                    return w;
                }(),
                false});
    {
        // RF64: the sizes in a "ds64" chunk, then a LIST claiming a gigabyte.
        QByteArray w = wav({}, chunk("LIST", kHuge, info), "RF64");
        const QByteArray ds64 =
            chunk("ds64", 28, le32(0) + le32(0) + le32(160) + le32(0) + QByteArray(12, '\0'));
        w.insert(12, ds64);
        const qsizetype data = w.indexOf("data");
        w.replace(data + 4, 4, le32(0xFFFFFFFFu));
        out.append({"RF64 with LIST/INFO", w, true});
    }
    out.append({"ID3v2 before MP3 frames", id3(0x0FFFFFFF, "APIC", 0x0FFFFF00) + mp3Frames(), false});
    out.append({"ID3v2 frame past its tag", id3(63, "TIT2", 0x7FFFFF00) + mp3Frames(), true});
    out.append({"APEv2 item after MP3 frames", mp3Frames() + apeTag(0x7FFFF000), true});
    return out;
}

// Files whose every field is within bounds, costly only in what reading
// them builds, and files whose stated length they cannot hold. `suffix` is
// the name they go by; `hasAudio` whether some audio can be read from them
// at all (the others are refused, or read within the limits: either is
// right); `maxMs` the longest length that may be shown for them.
struct BoundedFile {
    const char* name;
    QByteArray bytes;
    const char* suffix;
    bool hasAudio;
    qint64 maxMs;
};

inline QList<BoundedFile> filesBoundedByTheWorkers() {
    using namespace hostile;
    const QByteArray setup = vorbisCodebookSetup();
    const qint64 kYears = qint64(1) << 45;
    QList<BoundedFile> out;
    out.append({"Vorbis codebooks in Ogg", oggVorbis(setup), "ogg", false, 1000});
    out.append({"Vorbis codebooks in WAV", wavVorbis(setup), "wav", false, 1000});
    out.append({"1 Hz, block align 65535", pcmWav(1, 65535, 20000), "wav", false, 20000 * 1000});
    out.append({"30 Hz, 60 KB", pcmWav(30, 2, 60000), "wav", false, 1001 * 1000});
    out.append(
        {"compressed title before WAV", compressedTitleTag(58'000'000) + wav({}, {}), "wav", true, 1000});
    out.append({"Xing frame count of years", vbrHeaderMp3(0x7FFFFFFF), "mp3", true, 2000});
    out.append({"VBRI frame count of years", vbrHeaderMp3(0x7FFFFFFF, true), "mp3", true, 2000});
    out.append({"Ogg granule of years", oggVorbis(vorbisCodebookSetup(1), kYears), "ogg", false, 2000});
    out.append({"RF64 ds64 of years", rf64Claiming(quint64(1) << 50), "wav", true, 2000});
    return out;
}

} // namespace testsupport
