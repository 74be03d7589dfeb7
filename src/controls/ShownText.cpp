/*
 * Makes text fit to show on screen: ShownLine gives a single line, while ShownLines keeps line
 * breaks and tabs. AlreadySafe first checks, without a copy, whether the text may be returned
 * unchanged. Otherwise Shown copies it one character at a time: it drops bidirectional controls,
 * turns other controls into visible symbols and lone surrogates into the replacement character,
 * and cuts at maxChars with an ellipsis added.
 */
#include "controls/ShownText.h"

namespace controls {

namespace {

bool IsLineBreak(char16_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool IsBidiControl(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool IsControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// True when the text is shown as it is: the common case, checked without a copy.
bool AlreadySafe(const QString& text, qsizetype maxChars, bool lines) {
    // Text longer than the limit always needs the copy, which cuts it.
    if (text.size() > maxChars) return false;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x20 && c < 0x7F) continue;
        if (lines && (c == u'\n' || c == u'\t')) continue;
        if (IsControl(c) || IsLineBreak(c) || IsBidiControl(c)) return false;
        // A well-formed surrogate pair passes as one character; a lone half of a pair sends the
        // text to the copy.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(p[i + 1])) return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

QString Shown(const QString& text, qsizetype maxChars, bool lines) {
    // A limit below 1 is raised to 1, so a cut text always keeps room for one character before the
    // ellipsis.
    if (maxChars < 1) maxChars = 1;
    if (AlreadySafe(text, maxChars, lines)) return text;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    QString out;
    // The one extra place is for the ellipsis, which comes after up to maxChars characters.
    out.reserve(qMin(n, maxChars) + 1);
    bool cut = false;
    // The first character that does not fit stops the loop, and a pair needing two places when one
    // is left is dropped whole. For example, "abcdefg" with maxChars 5 gives "abcde…".
    auto room = [&](qsizetype chars) {
        if (out.size() + chars <= maxChars) return true;
        cut = true;
        return false;
    };
    for (qsizetype i = 0; i < n && !cut; ++i) {
        const char16_t c = p[i];
        if (lines && IsLineBreak(c)) {
            // In ShownLines a CR LF pair becomes one "\n", and a lone CR or any other line break
            // becomes "\n" too.
            if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n') ++i; // CR LF is one break
            if (room(1)) out += u'\n';
        } else if (lines && c == u'\t') {
            if (room(1)) out += u'\t';
        } else if (c == 0x85 || c == 0x2028 || c == 0x2029) {
            if (room(1)) out += QChar(char16_t(0x2424)); // the symbol for a new line
        } else if (IsBidiControl(c)) {
            continue;
        } else if (c < 0x20) {
            if (room(1)) out += QChar(char16_t(0x2400 + c)); // the control's picture
        } else if (c == 0x7F) {
            if (room(1)) out += QChar(char16_t(0x2421));
        } else if (IsControl(c)) {
            if (room(1)) out += QChar(QChar::ReplacementCharacter);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            if (room(2)) {
                out += QChar(c);
                out += QChar(p[i + 1]);
            }
            ++i;
        } else if (QChar::isSurrogate(c)) {
            if (room(1)) out += QChar(QChar::ReplacementCharacter);
        } else if (room(1)) {
            out += QChar(c);
        }
    }
    if (cut) out += QChar(0x2026); // "…"
    return out;
}

} // namespace

QString ShownLine(const QString& text, qsizetype maxChars) {
    return Shown(text, maxChars, false);
}

QString ShownLines(const QString& text, qsizetype maxChars) {
    return Shown(text, maxChars, true);
}

} // namespace controls
