// Small disc images for tests: an audio (or mixed) CD as CUE/BIN with known
// sine samples, and a minimal ISO 9660 data disc.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace testsupport {

constexpr int kCdSampleRate = 44100;
constexpr int kCdBytesPerSecond = 176400; // 16-bit stereo
constexpr int kCdSectorBytes = 2352;
constexpr int kCdSectorsPerSecond = 75;

// The raw 16-bit little-endian stereo PCM of `frames` frames of audio track
// `track` (from 1): a sine of 220 Hz times the track number, the right
// channel at half the amplitude.
QByteArray cdTrackPcm(int track, qint64 frames);

// `frames` stereo frames of 16-bit noise, the same for the same seed.
QByteArray randomPcm(qint64 frames, quint32 seed);

// A track of a disc image: audio of `seconds` of the track's tone (or of
// `pcm`, padded with silence to whole sectors), or a MODE1/2352 data track of
// `seconds` (zero-filled).
struct CueTrackSpec {
    CueTrackSpec(int seconds = 1, bool audio = true) : seconds(seconds), audio(audio) {}
    CueTrackSpec(const QByteArray& pcm) : pcm(pcm) {} // an audio track of these samples
    int seconds = 1;
    bool audio = true;
    QByteArray pcm;
};

// Writes <folder>/<baseName>.cue and <folder>/<baseName>.bin (the CUE names the
// BIN relatively), the tracks one after the other with no gaps. Returns the
// CUE path, or "" when it could not be written.
QString writeCueBin(const QString& folder, const QList<CueTrackSpec>& tracks,
                    const QString& baseName = QStringLiteral("disc"));
// The same for audio tracks of the given lengths in seconds.
QString writeAudioCueBin(const QString& folder, const QList<int>& trackSeconds,
                         const QString& baseName = QStringLiteral("disc"));

// Writes a minimal ISO 9660 image (an empty root folder) of `sectors`
// 2,048-byte sectors (at least 21). Returns false when it could not be written.
bool writeIso(const QString& path, const QString& volumeId = QStringLiteral("CORVANE_TEST"),
              int sectors = 21);

} // namespace testsupport
