#include "components/ShortRead.h"

namespace components {

namespace {

// "m:ss" of a number of milliseconds.
QString minutesText(qint64 ms) {
    const qint64 s = (ms + 500) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString ShortReadNote(const DecodedSpan& span) {
    if (span.rate <= 0 || span.expected <= 0 || span.estimate) return QString();
    // A range read to its end had all it asked for, whatever the file holds beyond.
    if (span.limit >= 0 && span.read >= span.limit) return QString();
    // Half a second, or a hundredth of the length, is left to the length's estimate.
    const qint64 missing = span.expected - span.read;
    if (missing <= qMax<qint64>(span.rate / 2, span.expected / 100)) return QString();
    return QStringLiteral("Only the first %1 of the source's %2 could be read; the rest of the file is "
                          "missing or damaged.")
        .arg(minutesText(span.read * 1000 / span.rate), minutesText(span.expected * 1000 / span.rate));
}

} // namespace components
