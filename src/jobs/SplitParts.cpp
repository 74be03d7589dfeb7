/*
 * Pure arithmetic for the splitter. SplitPartLength checks the user's text and yields a
 * whole-second part length, SplitPartCount gives the number of parts asked for, and SplitPartItems
 * turns both into ranged BatchItems through SplitPartStarts. CreatePartFileName names each part.
 * Nothing here touches a widget or a file.
 */
#include "jobs/SplitParts.h"

#include "core/mdlFunctions.h"

#include <cmath>
#include <limits>

namespace jobs {

using core::GetFileName;
using core::RoundHalfEven;

namespace {

std::optional<double> NumberOf(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace

QString SplitRefusedText() {
    return QStringLiteral("Source file length is to small.") + QString(7, u' ');
}

std::optional<qint32> SplitPartLength(bool byParts, const QString& partsText, const QString& secondsText,
                                      qint64 durationMs) {
    const double seconds = double(durationMs) / 1000.0;
    double length = 0;
    if (byParts) {
        const qint32 parts = SplitPartCount(true, partsText);
        if (parts <= 1) return std::nullopt;
        // Example: 6 seconds in 4 parts gives 1.5, which rounds to 2; since 2 × 3 = 6 would leave
        // the fourth part nothing, the length falls to 1.
        length = seconds / parts;
        // Rounded up, the parts before the last could cover the whole source.
        if (length < double(std::numeric_limits<qint32>::max()) &&
            double(RoundHalfEven(length)) * (parts - 1) >= seconds)
            length = std::floor(length);
    } else {
        const std::optional<double> given = NumberOf(secondsText);
        if (!given || *given < 1 || *given >= seconds) return std::nullopt;
        length = *given;
    }
    // Compared before the conversion, so that no length overflows it.
    if (length >= double(std::numeric_limits<qint32>::max())) return std::nullopt;
    const qint64 whole = RoundHalfEven(length);
    // 2 seconds in 4 parts gives 0.5, which rounds to 0 and is refused.
    if (whole < 1) return std::nullopt;
    return qint32(whole);
}

qint32 SplitPartCount(bool byParts, const QString& partsText) {
    if (!byParts) return 0;
    const std::optional<double> parts = NumberOf(partsText);
    if (!parts || *parts < 1 || *parts >= double(std::numeric_limits<qint32>::max())) return 0;
    return qint32(RoundHalfEven(*parts));
}

QList<qint32> SplitPartStarts(qint32 length, qint64 durationMs, qint32 parts) {
    QList<qint32> starts;
    if (length < 1) return starts;
    // start is 64-bit so start * 1000 cannot overflow; 10000 ms in parts of 4 gives starts 0, 4
    // and 8.
    for (qint64 start = 0; start * 1000 < durationMs && (parts <= 0 || starts.size() < parts);
         start += length)
        starts << qint32(start);
    return starts;
}

QList<BatchItem> SplitPartItems(const BatchItem& item, qint32 length, qint64 durationMs, qint32 parts) {
    QList<BatchItem> rows;
    const QList<qint32> starts = SplitPartStarts(length, durationMs, parts);
    for (qsizetype i = 0; i < starts.size(); ++i) {
        BatchItem part = item;
        part.ranged = true;
        part.rangeStart = starts[i];
        part.rangeLength = length;
        // The last of a count of parts takes the rest, in whole seconds up.
        if (parts > 0 && i == starts.size() - 1)
            part.rangeLength = qint32((durationMs - qint64(starts[i]) * 1000 + 999) / 1000);
        part.seconds = part.rangeLength;
        rows << part;
    }
    return rows;
}

QString CreatePartFileName(qint32 partNum, const QString& sourcePath, const QString& targetFormatText) {
    const QString name = GetFileName(sourcePath);
    // A name shorter than three characters is chopped to nothing before the code is added.
    return QStringLiteral("Part_") + QString::number(partNum) + u'_' +
           name.chopped(qMin<qsizetype>(3, name.size())) + targetFormatText.left(3);
}

} // namespace jobs
