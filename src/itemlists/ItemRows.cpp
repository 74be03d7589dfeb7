/*
 * Builds the widget-free parts of an item row: the column table of each grid variant, the type
 * icon, the range text, numeric cell parsing, overflow-checked totals and the cells taken from a
 * source file. LengthTotal adds exact milliseconds and rounds only once, in Seconds(). The
 * three-argument setFromSource reads the file's size and creation time itself and hands them to
 * the four-argument one, which fills the row's cells from a converter that already has the file
 * open.
 */
#include "itemlists/ItemRows.h"

#include "components/cAudioConverter.h"
#include "core/Services.h"
#include "core/mdlFileTime.h"
#include "workerhost/SourceFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtNumeric>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>

namespace itemlists {

QList<ItemColumn> ItemColumns(GridVariant variant) {
    const bool main = variant == GridVariant::Main;
    // The variants differ only in the Inc caption and width, the Item Name width, and Created
    // being shown in the tool grid alone.
    QList<ItemColumn> cols{
        {COL_INC, main ? COL_INC : QString(), main ? 26 : 20, true},
        {COL_TYPE, COL_TYPE, 40, true},
        {COL_ITEM_NAME, COL_ITEM_NAME, main ? 120 : 160, true},
        {COL_SIZE, COL_SIZE, 80, true},
        {COL_TIME, QStringLiteral("Time-Length"), 80, true},
        {COL_CREATED, COL_CREATED, 140, !main},
        {COL_RANGE, COL_RANGE, 120, true},
    };
    // Twelve hidden columns follow the seven shown ones, each captioned by its key with width -1,
    // making the nineteen of kItemColumnCount.
    for (const QString& key :
         {COL_FILE, COL_RANGE_ALL, COL_RANGE_START_TIME, COL_RANGE_LENGTH_TIME, COL_BYTES_SIZE, COL_TAG_ALBUM,
          COL_TAG_ARTIST, COL_TAG_COMMENT, COL_TAG_GEN, COL_TAG_YEAR, COL_TAG_TITLE, COL_TAG_TRACK})
        cols.append({key, key, -1, false});
    return cols;
}

qint32 GetTypeIcon(const QString& typeText) {
    if (typeText == QLatin1String("Audio")) return ICON_AUDIO;
    if (typeText == QLatin1String("Data")) return ICON_DATA;
    return 0;
}

QString FormatRangeText(qint64 startSeconds, qint64 lengthSeconds) {
    return FormatTwoDigitTime(startSeconds) + QLatin1String(" - ") +
           FormatTwoDigitTime(startSeconds + lengthSeconds);
}

bool CellNumber(const QString& text, double* value) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    double v = t.toDouble(&ok);
    // A text the C locale rejects, such as "1,5", is tried again with the application's locale.
    if (!ok) v = core::services().locale().toDouble(t, &ok);
    // Infinite and NaN values are refused, so callers' sums start from finite numbers.
    if (!ok || !std::isfinite(v)) return false;
    if (value) *value = v;
    return true;
}

bool AddToTotal(qint64& total, double value) {
    const double sum = static_cast<double>(total) + value;
    // Sums at or beyond about 2^63 cannot be turned into a qint64, so the total is left as it was.
    if (!std::isfinite(sum) || sum >= 9.2233720368547758e18 || sum <= -9.2233720368547758e18) return false;
    // Whole numbers add exactly (a double would lose bytes above 2^53).
    const double whole = std::floor(value);
    // A whole value is added as an integer, with an overflow check: total 2^53 plus 1 gives
    // exactly 2^53+1, which the double sum would round away.
    if (whole == value && std::fabs(value) < 9.2e18) {
        qint64 result = 0;
        if (qAddOverflow(total, static_cast<qint64>(value), &result)) return false;
        total = result;
        return true;
    }
    // A fractional value is added through the double sum, rounded half to even.
    total = RoundHalfEven(sum);
    return true;
}

void LengthTotal::AddMilliseconds(qint64 ms) {
    qint64 sum = 0;
    // On overflow the milliseconds are dropped and the total keeps its old value.
    if (!qAddOverflow(m_ms, ms, &sum)) m_ms = sum;
}

void LengthTotal::AddItem(const QString& rangeAll, const QString& timeText, const QString& rangeLength,
                          std::optional<qint64> lengthMs) {
    if (rangeAll == QLatin1String("1")) {
        qint64 shownMs = 0;
        // For example, a Time of "00:03:25" gives 205000 ms; an exact length of 204600 lies within
        // a second of it and is added instead.
        if (qMulOverflow(core::TimeToSeconds(timeText), qint64(1000), &shownMs)) return;
        // The exact length is the "Time" before its rounding: one that lies a
        // second or more from it belongs to an earlier "Time", and the text,
        // which the user sees, counts.
        if (lengthMs && *lengthMs > shownMs - 1000 && *lengthMs < shownMs + 1000)
            AddMilliseconds(*lengthMs);
        else
            AddMilliseconds(shownMs);
        return;
    }
    double seconds = 0;
    if (!CellNumber(rangeLength, &seconds)) return;
    const double ms = std::round(seconds * 1000.0);
    // A range length of "12.3456" seconds adds 12346 ms.
    if (std::fabs(ms) < 9.2e18) AddMilliseconds(static_cast<qint64>(ms));
}

qint64 LengthTotal::Seconds() const {
    // Whole milliseconds: the halves are exact here, as no double's would be past 2^53.
    qint64 whole = m_ms / 1000;
    const qint64 rest = m_ms % 1000; // takes the sign of m_ms
    // 2500 ms gives 2 (halfway, 2 is even); 3500 ms gives 4; -2500 ms stays -2.
    if (rest > 500 || (rest == 500 && whole % 2 != 0))
        ++whole;
    else if (rest < -500 || (rest == -500 && whole % 2 != 0))
        --whole;
    return whole;
}

void ItemRow::setRange(const QString& rangeAllText, const QString& startText, const QString& lengthText) {
    if (rangeAllText == QLatin1String("0")) {
        rangeAll = QStringLiteral("0");
        rangeStart = startText;
        rangeLength = lengthText;
        double start = 0, length = 0;
        // A start or length that is no number counts as 0 in the Range text, while the cells keep
        // the user's text.
        if (!CellNumber(startText, &start)) start = 0;
        if (!CellNumber(lengthText, &length)) length = 0;
        // A start of 10.5 and a length of 2 give s 10 (half to even) and e 12.
        const qint64 s = RoundHalfEven(start);
        const qint64 e = RoundHalfEven(start + length);
        range = FormatTwoDigitTime(s) + QLatin1String(" - ") + FormatTwoDigitTime(e);
    } else {
        rangeAll = QStringLiteral("1");
        rangeStart.clear();
        rangeLength.clear();
        range = kRangeAllText;
    }
}

qint64 ItemRow::setFromSource(const QString& path, components::cAudioConverter& converter,
                              bool tagsFromSource) {
    // One statx for the size and the creation time, kept in UTC: turning it
    // into local time takes a process-wide lock, which many lists' worth of
    // examining threads would queue on. Whoever shows it converts it.
    qint64 bytes = 0; // 64-bit: files of 2 GiB and more keep their true size
    QDateTime createdUtc;
    struct statx st {};
    if (statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_SIZE | STATX_BTIME | STATX_CTIME,
              &st) == 0) {
        bytes = qint64(st.stx_size);
        createdUtc = workerhost::CreatedUtc(st);
    } else {
        bytes = QFileInfo(path).size();
        createdUtc = core::GetFileCreatedDate(path);
    }
    return setFromSource(path, converter, tagsFromSource, CheckedFile{bytes, createdUtc});
}

qint64 ItemRow::setFromSource(const QString& path, components::cAudioConverter& converter,
                              bool tagsFromSource, const CheckedFile& checked) {
    const qint64 bytes = checked.bytes;
    created = checked.createdUtc;
    lengthMs = converter.Duration();
    // 1500 ms shows as 00:00:02 and 2500 ms as 00:00:02 too, as halves round to even.
    time = FormatTwoDigitTime(RoundHalfEven(*lengthMs / 1000.0));
    file = path;
    // The raw byte count, unformatted; the locale-dependent Size text is left to the caller.
    bytesSize = QString::number(bytes);
    if (tagsFromSource) {
        converter.ReadTags(path);
        tags = converter.Tags();
    }
    return bytes;
}

} // namespace itemlists
