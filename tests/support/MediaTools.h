// The command-line media tools the tests make and check fixtures with.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testsupport {

// Runs ffmpeg quietly, overwriting its output; true when it succeeded.
bool runFfmpeg(const QStringList& args);
// The container duration ffprobe reports, in seconds (0 when it cannot tell).
double ffprobeSeconds(const QString& file);
// The frames ffmpeg decodes from a file as 44100 Hz stereo; -1 when it cannot.
qint64 decodedFrames(const QString& file);
// ffmpeg input arguments for a sine tone of the given length (440 Hz,
// stereo, 44.1 kHz unless said otherwise): the one tone the tests make files of.
QStringList sineInput(double seconds, int channels = 2, int hz = 440, int rate = 44100);
// A copy that broke off: a 12-second 128 kbit/s MP3 tone whose Info header
// counts its frames, cut to its first 20,000 bytes (about 1.2 s of audio),
// so its length is known and far more than the file holds. False when it
// cannot be made.
bool writeCutShortMp3(const QString& path);
// The PCM bytes of a WAV file (all after its data chunk header); empty when
// the file cannot be read or has no data chunk.
QByteArray wavPcm(const QString& path);

} // namespace testsupport
