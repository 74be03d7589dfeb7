/*
 * Builds the source text and the errno-based failures that the tag classes raise as TagError.
 */
#include "id3/TagError.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstring>

namespace id3 {

QString TagErrorSource(const char* className) {
    QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (exe.isEmpty()) exe = QStringLiteral("corvane");
    return exe + QLatin1Char('.') + QLatin1String(className);
}

TagError FileError(int errnoValue, const char* className) {
    // FileFailure marks Number as an errno value rather than one of the tag classes' own numbers.
    TagError error(errnoValue, TagErrorSource(className), QString::fromLocal8Bit(std::strerror(errnoValue)));
    error.FileFailure = true;
    return error;
}

} // namespace id3
