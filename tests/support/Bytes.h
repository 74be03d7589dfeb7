// Numbers as the bytes of a file's fields, for the fixtures that write
// headers by hand: little-endian (RIFF, APE, GIF) and big-endian (MPEG's
// VBRI, FLAC, ISO 9660's second copies).
#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>

namespace testsupport {

inline QByteArray le16(quint16 v) {
    char c[2];
    qToLittleEndian(v, c);
    return QByteArray(c, 2);
}
inline QByteArray le32(quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    return QByteArray(c, 4);
}
inline QByteArray be16(quint16 v) {
    char c[2];
    qToBigEndian(v, c);
    return QByteArray(c, 2);
}
inline QByteArray be24(quint32 v) {
    return QByteArray(1, char(v >> 16)) + char(v >> 8) + char(v);
}
inline QByteArray be32(quint32 v) {
    char c[4];
    qToBigEndian(v, c);
    return QByteArray(c, 4);
}

} // namespace testsupport
