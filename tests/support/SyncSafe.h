// The ID3v2 synchsafe number (four bytes, seven bits each, most significant
// first), written by the test's own hand for the fixtures that build tags and
// the checks that read them.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

inline QByteArray syncSafe(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 3; i >= 0; --i, v >>= 7)
        b[i] = char(v & 0x7f);
    return b;
}

inline quint32 syncSafeValue(const char* p) {
    return quint32(uchar(p[0])) << 21 | quint32(uchar(p[1])) << 14 | quint32(uchar(p[2])) << 7 | uchar(p[3]);
}

} // namespace testsupport
