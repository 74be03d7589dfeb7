// The one tone the tests make in memory: a sine of `hz`, sampled at `rate`,
// at `amplitude` of full scale. The fixtures that write samples (WAV
// fixtures, the recorder's and the burner's, the analyser's data) take their
// values from it; files of a tone come from ffmpeg through sineInput
// (MediaTools.h).
#pragma once

#include <QByteArray>
#include <QVector>
#include <QtEndian>

#include <cmath>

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

// `frames` frames of it as 16-bit little-endian PCM, the same sample in each
// of `channels`; `peak` is full scale in sample units.
inline QByteArray sinePcm16(double hz, double amplitude, int rate, int channels, qint64 frames,
                            double peak = 32768.0) {
    QByteArray pcm;
    pcm.reserve(int(frames * channels * 2));
    for (qint64 f = 0; f < frames; ++f) {
        char b[2];
        qToLittleEndian(qint16(std::lround(peak * sineAt(hz, f, rate, amplitude))), b);
        for (int c = 0; c < channels; ++c)
            pcm.append(b, 2);
    }
    return pcm;
}

} // namespace testsupport
