/*
 * Gives FFmpeg a "file:" name for a local path, and lowers FFmpeg's log level to fatal only, once
 * per process through std::call_once.
 */
#include "libraries/FFmpegHandles.h"

#include <QFile>

#include <mutex>

namespace libraries::ffmpeg {

QByteArray LocalUrl(const QString& path) {
    return QByteArrayLiteral("file:") + QFile::encodeName(path);
}

void QuietLogging() {
    static std::once_flag once;
    std::call_once(once, [] { ff().av_log_set_level(AV_LOG_FATAL); });
}

} // namespace libraries::ffmpeg
