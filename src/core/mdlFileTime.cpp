#include "core/mdlFileTime.h"

#include <QFile>
#include <QFileInfo>

#include <ctime>

namespace core {

namespace {
const QDateTime& fileTimeEpoch() {
    static const QDateTime epoch(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch;
}
constexpr quint64 kIntervalsPerSecond = 10'000'000;
} // namespace

QDateTime FileTimeToDate(const FILETIME& fileTime) {
    const quint64 intervals = (quint64(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
    // Whole seconds, halves rounded up.
    const quint64 seconds =
        intervals / kIntervalsPerSecond + (intervals % kIntervalsPerSecond >= 5'000'000 ? 1 : 0);
    return fileTimeEpoch().addSecs(qint64(seconds));
}

QDateTime ZeroDate() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

void GetFileTimes(const QString& file, QDateTime& created, QDateTime& accessed, QDateTime& written,
                  bool local) {
    if (file.isEmpty()) return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QFileInfo info(file);
    QDateTime c = info.fileTime(QFileDevice::FileBirthTime);
    if (!c.isValid()) c = info.fileTime(QFileDevice::FileMetadataChangeTime);
    const QDateTime a = info.fileTime(QFileDevice::FileAccessTime);
    const QDateTime w = info.fileTime(QFileDevice::FileModificationTime);
    if (!c.isValid() || !a.isValid() || !w.isValid()) return;
    auto convert = [local](const QDateTime& t) { return local ? t.toLocalTime() : t.toUTC(); };
    created = convert(c);
    accessed = convert(a);
    written = convert(w);
}

QDateTime GetFileCreatedDate(const QString& file) {
    QDateTime created = ZeroDate(), accessed, written;
    GetFileTimes(file, created, accessed, written, true);
    return created;
}

QString LocalShortDateTimeText(const QDateTime& time, const QLocale& locale) {
    if (!time.isValid()) return QString();
    const QString format = locale.dateTimeFormat(QLocale::ShortFormat);
    const qint64 ms = time.toMSecsSinceEpoch();
    const qint64 secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const time_t t = time_t(secs);
    tm local{};
    // Qt sets the time zone up again before each time it turns to local
    // time, which reads the zone's file each time; the C library's
    // localtime_r sets it up once. A format that writes the zone itself
    // ('t') is left to Qt.
    if (format.contains(u't') || qint64(t) != secs || !localtime_r(&t, &local))
        return locale.toString(time.toLocalTime(), QLocale::ShortFormat);
    // The local clock's reading, written as it stands.
    const QDateTime wall(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                         QTime(local.tm_hour, local.tm_min, local.tm_sec, int(ms - secs * 1000)), Qt::UTC);
    return locale.toString(wall, format);
}

} // namespace core
