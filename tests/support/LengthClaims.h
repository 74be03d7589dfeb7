// Files whose stated length is far more than the audio in them, each a
// shape met in the wild or made to look like one (a download cut short, a
// header claiming what its frames do not hold, frames of one stream before
// another, a chain of Ogg streams), and ordinary files beside them whose
// stated length is right. All generated with the ffmpeg command line and
// put together byte by byte.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

struct LengthClaimFile {
    QString name; // what it is, for messages
    QString path;
    bool control = false; // an ordinary file: its length is to be shown as it is
};

// Writes the files into `folder`; empty when one of them could not be made.
QList<LengthClaimFile> makeLengthClaimFiles(const QString& folder);

// What is wrong with the lengths `shown` ("HH:MM:SS", in the files' order)
// against the audio ffmpeg decodes from each file: a claim shown longer than
// that audio + 5 % + 1.5 s, an ordinary file more than 1 s off it. Empty
// when nothing is.
QStringList shownLengthFaults(const QList<LengthClaimFile>& files, const QStringList& shown);

} // namespace testsupport
