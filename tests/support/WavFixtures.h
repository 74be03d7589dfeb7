// WAV files with known frames in each sample format the analyser reads,
// written byte by byte so that a test can compare what it gets back.
#pragma once

#include "Bytes.h"
#include "Tone.h"
#include "audio/WavFile.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QtEndian>

namespace testsupport {

struct WavSpec {
    quint16 tag = 1; // 1 PCM, 3 float
    quint16 bits = 16;
    quint16 channels = 2;
    quint32 rate = 44100;
    bool extensible = false;
};

// The "fmt " chunk's body of the format (the extensible form carries the
// sample type after its own 22 bytes).
inline QByteArray fmtBody(const WavSpec& s) {
    QByteArray fmt;
    const quint16 align = quint16(s.channels * s.bits / 8);
    fmt += le16(s.extensible ? 0xFFFE : s.tag);
    fmt += le16(s.channels);
    fmt += le32(s.rate);
    fmt += le32(s.rate * align);
    fmt += le16(align);
    fmt += le16(s.bits);
    if (s.extensible) {
        fmt += le16(22);
        fmt += le16(s.bits);
        fmt += le32(s.channels == 2 ? 3 : 4);
        fmt += le16(s.tag);
        fmt.append("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    return fmt;
}

// The header and `pcm` as a WAV file; a LIST chunk before the data, as FFmpeg writes one.
inline QByteArray wavBytes(const WavSpec& s, const QByteArray& pcm) {
    const QByteArray fmt = fmtBody(s);
    QByteArray list("INFOISFT\x0e\x00\x00\x00Lavf59.27.100\x00", 26);
    QByteArray out("RIFF");
    out += le32(quint32(4 + 8 + fmt.size() + 8 + list.size() + 8 + pcm.size()));
    out.append("WAVEfmt ");
    out += le32(quint32(fmt.size()));
    out.append(fmt);
    out.append("LIST");
    out += le32(quint32(list.size()));
    out.append(list);
    out.append("data");
    out += le32(quint32(pcm.size()));
    out.append(pcm);
    return out;
}

// `frames` frames of noise under a 440 Hz tone, in the fixture's format.
inline QByteArray tonePcm(const WavSpec& s, qint64 frames) {
    QRandomGenerator rng(42);
    return pcmBytes(s.bits, s.tag == 3, s.channels, frames, [&](qint64 f, int) {
        return sineAt(440.0, f, s.rate, 0.6) + 0.2 * (rng.generateDouble() - 0.5);
    });
}

// The frames of a WAV file as stored, read through the analyser's own header reader.
inline QByteArray wavFrames(const QString& path) {
    audio::WavLayout layout;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !audio::ReadWavLayout(f, &layout, nullptr)) return {};
    f.seek(layout.dataOffset);
    return f.read(layout.BytesOf(layout.frames));
}

inline bool writeWav(const QString& path, const WavSpec& s, const QByteArray& pcm) {
    const QByteArray bytes = wavBytes(s, pcm);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace testsupport
