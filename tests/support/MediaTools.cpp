/*
 * Runs ffmpeg and ffprobe as child processes, each allowed at most 60 seconds, to make audio
 * fixtures and measure them. The WAV reader works on the file's bytes alone.
 */
#include "MediaTools.h"

#include <QFile>
#include <QProcess>

namespace testsupport {

bool runFfmpeg(const QStringList& args) {
    QProcess p;
    p.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double ffprobeSeconds(const QString& file) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
    p.waitForFinished(60000);
    // A failed or timed-out probe leaves no output, and an empty string converts to 0.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble();
}

qint64 decodedFrames(const QString& file) {
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", file, "-f", "s16le", "-ac", "2", "-ar", "44100", "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return -1;
    // Each decoded frame is two 16-bit samples, 4 bytes. One second gives 176400 bytes, so 44100
    // frames.
    return p.readAllStandardOutput().size() / 4;
}

QStringList sineInput(double seconds, int channels, int hz, int rate) {
    return {"-f",  "lavfi",
            "-i",  QString("sine=frequency=%1:duration=%2:sample_rate=%3").arg(hz).arg(seconds).arg(rate),
            "-ac", QString::number(channels)};
}

bool writeCutShortMp3(const QString& path) {
    return runFfmpeg(sineInput(12.0) + QStringList{"-c:a", "libmp3lame", "-b:a", "128k", path}) &&
           QFile::resize(path, 20000);
}

QByteArray wavPcm(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    // The search starts at 12 to pass the RIFF header. The 8 skips the chunk's id and its 4-byte
    // size.
    const qsizetype at = all.indexOf("data", 12);
    return at < 0 ? QByteArray() : all.mid(at + 8);
}

} // namespace testsupport
