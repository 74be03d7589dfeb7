// Small files whose header fields claim gigabytes: chunks and tags that a
// reader allocating what they claim would pay for in memory and time. Each is
// a few hundred bytes. And the process's peak memory, reset around a step.
#pragma once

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

inline QByteArray le32(quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    return QByteArray(c, 4);
}
inline QByteArray be32(quint32 v) {
    char c[4];
    qToBigEndian(v, c);
    return QByteArray(c, 4);
}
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

// The process's highest resident size since ResetPeakMemory, in KB.
inline qint64 PeakMemoryKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}
// Starts a new peak at the present resident size; false where the system does not allow it.
inline bool ResetPeakMemory() {
    QFile f("/proc/self/clear_refs");
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace testsupport
