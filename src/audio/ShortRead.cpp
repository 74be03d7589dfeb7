#include "audio/ShortRead.h"

namespace audio {

namespace {

// "m:ss" of a number of milliseconds.
QString minutesText(qint64 ms) {
    const qint64 s = (ms + 500) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString ShortReadNote(const DecodedSpan& span) {
    if (span.rate <= 0 || span.length <= 0 || span.estimate) return QString();
    // What the length promised of the part asked for: a range read to its
    // end had all of it, whatever the file holds beyond.
    qint64 expected = span.length - span.start;
    if (span.limit >= 0) expected = qMin(expected, span.limit);
    // Half a second, or a hundredth of the length, is left to the length's estimate.
    const qint64 missing = expected - span.read;
    if (missing <= qMax<qint64>(span.rate / 2, expected / 100)) return QString();
    return QStringLiteral("Only the first %1 of the source's %2 could be read; the rest of the file is "
                          "missing or damaged.")
        .arg(minutesText((span.start + span.read) * 1000 / span.rate),
             minutesText(span.length * 1000 / span.rate));
}

} // namespace audio
