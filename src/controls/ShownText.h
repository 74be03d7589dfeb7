// Texts that come from files and from the worker processes (tags, item and
// file names, paths, voice names, reasons) as they are shown on screen. Such
// a text may hold anything: control characters (an escape sequence, a bell,
// a backspace that overdraws what came before), direction overrides that
// turn the rest of a line around so that "evil\u202Ewav.exe" reads as a
// WAV, line breaks that make one field look like several, or megabytes of
// text that stall the layout. The controls show what these give; what is
// stored (the grid's cell, the list file, the tag) stays as it came.
#pragma once

#include <QString>

namespace controls {

// The most characters shown of one text: more is cut and ends in "…".
constexpr qsizetype kShownLineChars = 1024;
constexpr qsizetype kShownLinesChars = 64 * 1024;

// The text made safe to show on one line: every control character shows as
// a visible stand-in (C0 and DEL as their pictures U+2400..U+2421, so a line
// break is "␊"; NEL and the line and paragraph separators as "␤"; the other
// C1 controls as U+FFFD), the bidi controls (U+061C, U+200E/F, U+202A..E,
// U+2066..9) go, and a lone surrogate becomes U+FFFD; then a text longer
// than `maxChars` is cut to that many and "…" appended. A text that needs
// none of this comes back as it is (no copy).
QString ShownLine(const QString& text, qsizetype maxChars = kShownLineChars);

// The same for a box of several lines (a comment, lyrics): each line break
// (CR, LF, VT, FF, NEL, the separators; CR LF counts as one) becomes "\n"
// and a tab stays; the rest as ShownLine.
QString ShownLines(const QString& text, qsizetype maxChars = kShownLinesChars);

} // namespace controls
