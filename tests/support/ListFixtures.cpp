/*
 * Writes the small fixtures for the items-list tests and reads saved lists back: a silent PCM WAV,
 * a list file of marked whole items, the text of a single record, and the record texts the
 * program's own list reader returns. Each writer returns false when the file cannot be opened or
 * fully written.
 */
#include "ListFixtures.h"

#include "itemlists/ItemsListFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace testsupport {

bool writeSilentWav(const QString& path, double seconds) {
    // Whole frames of 4 bytes (two 16-bit channels); the cast truncates first, so 1.5 s gives
    // 66150 frames and 264600 bytes.
    const quint32 dataBytes = static_cast<quint32>(seconds * 44100) * 4;
    QByteArray header;
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header.append("RIFF");
    // The RIFF size counts the 36 header bytes after this field plus the samples.
    u32(36 + dataBytes);
    header.append("WAVEfmt ");
    u32(16);
    // PCM, stereo, 44.1 kHz, byte rate 176400, block align 4, 16 bits.
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    header.append("data");
    u32(dataBytes);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    return file.write(header) == header.size() && file.write(QByteArray(dataBytes, '\0')) == dataBytes;
}

bool writeMarkedList(const QString& path, const QStringList& files) {
    QByteArray text;
    // One item per CRLF-ended line; names and paths go in as UTF-8 with nothing escaped.
    for (const QString& f : files)
        text +=
            "<ITEM><Inc>1</Inc><Type>Audio</Type><Item Name>" + QFileInfo(f).fileName().toUtf8() +
            "</Item Name><COL_FILE>" + f.toUtf8() +
            "</COL_FILE><COL_RANGE_ALL>1</COL_RANGE_ALL><COL_RANGE_START_TIME></COL_RANGE_START_TIME>"
            "<COL_RANGE_LENGTH_TIME></COL_RANGE_LENGTH_TIME><COL_TAG_ALBUM></COL_TAG_ALBUM>"
            "<COL_TAG_ARTIST></COL_TAG_ARTIST><COL_TAG_COMMENT></COL_TAG_COMMENT><COL_TAG_GEN></COL_TAG_GEN>"
            "<COL_TAG_YEAR></COL_TAG_YEAR><COL_TAG_TITLE></COL_TAG_TITLE><COL_TAG_TRACK></COL_TAG_TRACK>"
            "</ITEM>\r\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    return file.write(text) == text.size();
}

QString oldRecord(const QString& inc, const QString& type, const QString& name, const QString& file,
                  const QString& all, const QString& start, const QString& length, const QString& title,
                  const QString& track) {
    // The nine-argument arg fills %1 to %9 in one pass, so a value holding "%3" is not substituted
    // again.
    return QString("<ITEM><Inc>%1</Inc><Type>%2</Type><Item Name>%3</Item Name><COL_FILE>%4</COL_FILE>"
                   "<COL_RANGE_ALL>%5</COL_RANGE_ALL><COL_RANGE_START_TIME>%6</COL_RANGE_START_TIME>"
                   "<COL_RANGE_LENGTH_TIME>%7</COL_RANGE_LENGTH_TIME><COL_TAG_ALBUM></COL_TAG_ALBUM>"
                   "<COL_TAG_ARTIST></COL_TAG_ARTIST><COL_TAG_COMMENT></COL_TAG_COMMENT><COL_TAG_GEN></"
                   "COL_TAG_GEN>"
                   "<COL_TAG_YEAR></COL_TAG_YEAR><COL_TAG_TITLE>%8</COL_TAG_TITLE><COL_TAG_TRACK>%9</"
                   "COL_TAG_TRACK>"
                   "</ITEM>")
        .arg(inc, type, name, file, all, start, length, title, track);
}

QStringList listRecords(const QString& path) {
    itemlists::ListFileReader reader(path);
    QStringList records;
    if (!reader.Open()) return records;
    // A record whose text cannot be read is left out, so the result can be shorter than Count().
    for (qint32 i = 0; i < reader.Count(); ++i) {
        QString text;
        if (reader.RecordText(i, &text)) records << text;
    }
    return records;
}

} // namespace testsupport
