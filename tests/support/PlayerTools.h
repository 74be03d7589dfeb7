// What the player's tests share: tone fixtures, a capture of what the audio
// server's default sink plays (its monitor, through parec), and a frequency
// measure that does not rely on our own code.
#pragma once

#include "MediaTools.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <vector>

namespace playertest {

constexpr int kCaptureRate = 44100;

// The tests need a running audio server with an output (scripts/test.sh starts one).
inline bool HaveAudioServer() {
    return !qEnvironmentVariableIsEmpty("PULSE_SERVER") && !QMediaDevices::audioOutputs().isEmpty();
}

// A tone of `hz` for `seconds` at `path` (format from the extension), stereo 44.1 kHz.
inline bool MakeTone(const QString& path, double seconds, int hz = 440, double volume = 1.0) {
    QStringList args = testsupport::sineInput(seconds, 2, hz);
    if (volume != 1.0) args << "-af" << QStringLiteral("volume=%1").arg(volume);
    args << "-ar"
         << "44100" << path;
    return testsupport::runFfmpeg(args);
}

// Records the default sink's monitor as mono 16-bit samples while it lives.
class MonitorCapture {
public:
    // latencyMs 0: the recorder asks for none of its own, as a plain recording
    // of the monitor does (the sink then runs at what its players ask for).
    // Returns once the recording stream is connected: what the sink plays from
    // then on is captured. (A recorder only started could still be connecting
    // when a busy machine's player begins, and miss the start of the sound.)
    bool start(int latencyMs = 20) {
        QStringList args{"--verbose",
                         "--device=@DEFAULT_MONITOR@",
                         "--raw",
                         "--format=s16le",
                         QStringLiteral("--rate=%1").arg(kCaptureRate),
                         "--channels=1"};
        if (latencyMs > 0) args << QStringLiteral("--latency-msec=%1").arg(latencyMs);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C"); // its messages untranslated
        env.remove("LANGUAGE");
        m_proc.setProcessEnvironment(env);
        m_proc.setReadChannel(QProcess::StandardError);
        m_proc.start("parec", args);
        if (!m_proc.waitForStarted(5000)) return false;
        QByteArray said;
        while (!said.contains("Stream successfully created")) {
            if (!m_proc.waitForReadyRead(20000)) return false;
            said += m_proc.readAllStandardError();
        }
        m_proc.setReadChannel(QProcess::StandardOutput);
        return true;
    }
    // Bytes captured so far (reads what parec has written).
    qint64 collect() {
        m_proc.readAllStandardError(); // its progress lines, not needed
        m_data += m_proc.readAllStandardOutput();
        return m_data.size();
    }
    // Whether the last `seconds` captured are silent (below `threshold` of full scale).
    bool endsQuiet(double seconds, double threshold = 0.05) {
        collect();
        const qsizetype samples = qsizetype(seconds * kCaptureRate);
        if (m_data.size() / 2 < samples) return false;
        const auto* s = reinterpret_cast<const qint16*>(m_data.constData()) + m_data.size() / 2 - samples;
        return std::all_of(s, s + samples,
                           [threshold](qint16 v) { return std::abs(int(v)) <= threshold * 32768; });
    }
    QVector<qint16> stop() {
        collect();
        m_proc.terminate();
        m_proc.waitForFinished(5000);
        m_data += m_proc.readAllStandardOutput();
        QVector<qint16> out(m_data.size() / 2);
        std::memcpy(out.data(), m_data.constData(), size_t(out.size()) * 2);
        return out;
    }
    ~MonitorCapture() {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }

private:
    QProcess m_proc;
    QByteArray m_data;
};

// Samples louder than `threshold` (of full scale) count as sound.
inline qint64 SoundingSamples(const QVector<qint16>& s, double threshold = 0.05) {
    // A sine of amplitude A is below threshold only near its zero crossings, so
    // count whole 10 ms blocks whose peak is above it.
    const int block = kCaptureRate / 100;
    qint64 n = 0;
    for (qsizetype i = 0; i + block <= s.size(); i += block) {
        int peak = 0;
        for (int j = 0; j < block; ++j)
            peak = std::max(peak, std::abs(int(s[i + j])));
        if (peak > threshold * 32768) n += block;
    }
    return n;
}

// How long sound is heard in the samples, to the sample: each run from a
// sample louder than `threshold` (of full scale) to the last loud one after
// it. A run bridges the quiet around a tone's zero crossings (under 5 ms),
// not a gap in the sound, which is left out.
// `pieces`, when asked for, counts the stretches of sound apart: more than
// one where a single tone was played means the sink ran dry in between.
inline double HeardSeconds(const QVector<qint16>& s, double threshold = 0.05, int* pieces = nullptr) {
    const qsizetype bridge = kCaptureRate / 200;
    qint64 heard = 0;
    qsizetype first = -1, last = -1;
    if (pieces) *pieces = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (std::abs(int(s[i])) <= threshold * 32768) continue;
        if (first >= 0 && i - last > bridge) {
            heard += last - first + 1;
            first = -1;
        }
        if (first < 0 && pieces) ++*pieces;
        if (first < 0) first = i;
        last = i;
    }
    if (first >= 0) heard += last - first + 1;
    return double(heard) / kCaptureRate;
}

// The frequency of the tone in the samples, from the rising zero crossings of
// its sounding part (interpolated between samples); 0 when there is no tone.
// The median period is taken, so that a short gap in the sound (a busy
// machine's underrun) does not pass for a lower tone.
inline double ToneFrequency(const QVector<qint16>& s, double threshold = 0.05) {
    std::vector<double> periods;
    double last = -1;
    const int block = kCaptureRate / 100;
    for (qsizetype i = 0; i + block <= s.size(); i += block) {
        int peak = 0;
        for (int j = 0; j < block; ++j)
            peak = std::max(peak, std::abs(int(s[i + j])));
        if (peak <= threshold * 32768) continue;
        for (int j = 0; j < block; ++j) {
            const qsizetype k = i + j;
            if (k == 0) continue;
            if (s[k - 1] < 0 && s[k] >= 0) {
                const double t = double(k - 1) + double(-s[k - 1]) / double(s[k] - s[k - 1]);
                if (last >= 0) periods.push_back(t - last);
                last = t;
            }
        }
    }
    if (periods.size() < 2) return 0;
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    const double period = periods[periods.size() / 2];
    return period > 0 ? kCaptureRate / period : 0;
}

} // namespace playertest
