// Texts as a hostile file or worker may hand them over (tags, names, voice
// names), each with what the controls show of it on one line
// (controls::ShownLine): control characters as their pictures, the bidi
// controls gone, a long text cut.
#pragma once

#include <QList>
#include <QString>
#include <QtTest>

namespace testsupport {

struct HostileText {
    const char* name;
    QString raw;
    QString shown;
};

inline QString Pictures(QChar control, int count) {
    return QString(count, QChar(0x2400 + control.unicode()));
}

inline QList<HostileText> HostileTexts() {
    const QString ellipsis(QChar(0x2026));
    return {
        {"plain", "Beyond the Sea", "Beyond the Sea"},
        {"path climbing out", "../../../etc/passwd", "../../../etc/passwd"},
        {"terminal title", "\x1b]0;owned\x07Song", QString::fromUtf8("␛]0;owned␇Song")},
        {"colour escape", "\x1b[31mRed\x1b[0m", QString::fromUtf8("␛[31mRed␛[0m")},
        {"backspaces", "Good\b\b\b\bEvil", QString::fromUtf8("Good␈␈␈␈Evil")},
        {"carriage return", "Good\rEvil", QString::fromUtf8("Good␍Evil")},
        {"line breaks", "One\r\nTwo\nThree", QString::fromUtf8("One␍␊Two␊Three")},
        {"tab", "A\tB", QString::fromUtf8("A␉B")},
        {"right-to-left override", QString::fromUtf8("song\u202Evaw.exe"), "songvaw.exe"},
        {"isolates and marks", QString::fromUtf8("\u2066a\u2069\u200Eb\u200F\u061Cc\u202A\u202C"), "abc"},
        {"separators", QString("x%1y%2z%3w").arg(QChar(0x2028), QChar(0x2029), QChar(0x85)),
         QString::fromUtf8("x␤y␤z␤w")},
        {"C1 and DEL", QString("a%1b%2").arg(QChar(0x9B), QChar(0x7F)), QString::fromUtf8("a\uFFFDb␡")},
        {"lone surrogate", QString(QChar(0xD800)) + "x", QString::fromUtf8("\uFFFDx")},
        {"4,000 line breaks", QString(4000, QChar('\n')), Pictures('\n', 1024) + ellipsis},
        {"very long", QString(5000, QChar('a')), QString(1024, QChar('a')) + ellipsis},
    };
}

// The rows of a data function: `raw` and `shown` of each text.
inline void HostileTextRows() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("shown");
    for (const HostileText& t : HostileTexts())
        QTest::newRow(t.name) << t.raw << t.shown;
}

} // namespace testsupport
