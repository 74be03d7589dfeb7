// The one tone the tests make in memory: a sine of `hz`, sampled at `rate`,
// at `amplitude` of full scale, and the one writer of samples as PCM bytes.
// The fixtures that write samples (WAV fixtures, the recorder's, the
// burner's and the discs' tracks, the analyser's data) take their values
// from them; files of a tone come from ffmpeg through sineInput
// (MediaTools.h).
#pragma once

#include <QByteArray>
#include <QVector>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace testsupport {

inline double sineAt(double hz, qint64 frame, int rate, double amplitude = 1.0) {
    return amplitude * std::sin(2.0 * M_PI * hz * double(frame) / double(rate));
}

// `count` samples of it as floats, as the analyser's graphs take them.
inline QVector<float> sineFloats(double hz, double amplitude, int rate, int count) {
    QVector<float> out(count);
    for (int i = 0; i < count; ++i)
        out[i] = float(sineAt(hz, i, rate, amplitude));
    return out;
}

// A sample value of `v` (of full scale) as a 16-bit sample.
inline qint16 sample16(double v) {
    return qint16(std::lround(v * 32767.0));
}

// Frames `first` to `first + frames - 1`, channels interleaved, each sample
// value(frame, channel) in -1..1 of full scale: little-endian integers of
// `bits` bits (8-bit ones unsigned) or, with `isFloat`, 32-bit floats.
template <class Value>
QByteArray pcmBytes(int bits, bool isFloat, int channels, qint64 frames, Value value, qint64 first = 0) {
    QByteArray out;
    out.reserve(int(frames * channels * bits / 8));
    for (qint64 f = first; f < first + frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double v = value(f, c);
            char b[4];
            if (isFloat) {
                const float x = float(v);
                std::memcpy(b, &x, 4);
                out.append(b, 4);
            } else if (bits == 8) {
                out.append(char(quint8(std::lround(v * 127.0) + 128)));
            } else if (bits == 16) {
                qToLittleEndian(sample16(v), b);
                out.append(b, 2);
            } else if (bits == 24) {
                qToLittleEndian(qint32(std::lround(v * 8388607.0)), b);
                out.append(b, 3);
            } else {
                qToLittleEndian(qint32(std::lround(v * 2147483000.0)), b);
                out.append(b, 4);
            }
        }
    }
    return out;
}

// `frames` frames of the tone as 16-bit PCM, the same sample in each of `channels`.
inline QByteArray sinePcm16(double hz, double amplitude, int rate, int channels, qint64 frames) {
    return pcmBytes(16, false, channels, frames,
                    [&](qint64 f, int) { return sineAt(hz, f, rate, amplitude); });
}

} // namespace testsupport
