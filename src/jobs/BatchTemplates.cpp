/*
 * Builds the file names and tag texts of a batch run's items and checks where their outputs may
 * go. Template tokens are replaced with the item's values, each path level is cleaned and fitted
 * to a byte limit, and a joined path is accepted only inside the destination folder. The same
 * stateless helpers give the progress caption and the time-left figures that BatchRun derives from
 * its counters. BatchRun calls CreateDestFileName, then JoinOutputPath and PathLevelIsCut, then
 * IsSameFile for each item.
 */
#include "jobs/BatchTemplates.h"

#include "core/mdlFunctions.h"
#include "discs/DriveRegistry.h"
#include "files/OutputFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace jobs {

using core::FormatTwoDigitTime;
using core::GetBaseName;
using core::RoundHalfEven;

namespace {

// The locale's long time format without a time zone.
QString TimeText(const QLocale& locale, const QTime& time) {
    // Strips the zone part of the format, such as "t" or "(t)" with the spaces before it, then
    // trims, so "h:mm:ss AP t" becomes "h:mm:ss AP".
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?\\bt+\\b\\)?"));
    format.remove(zone);
    return locale.toString(time, format.trimmed());
}

// A nullopt value leaves the token in the text, while an empty string removes it; matching is
// case-sensitive, so "[date]" and "[DATE]" are different tokens.
void ReplaceAll(QString& text, const QString& token, const std::optional<QString>& value) {
    if (value) text.replace(token, *value, Qt::CaseSensitive);
}

} // namespace

// Drops "/", control characters and DEL and keeps every other character, so a value cannot add a
// path level: "AC/DC" becomes "ACDC".
QString CleanFileNameValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7f) continue;
        out += c;
    }
    return out;
}

// The extension is the text before the first " -", lowercased: "MP3 - Layer 3" gives "mp3". Text
// without " -" gives nullopt, which leaves "[dest_extension]" unreplaced.
std::optional<QString> DestExtensionOf(const QString& targetFormatText) {
    const qsizetype at = targetFormatText.indexOf(QLatin1String(" -"));
    if (at < 0) return std::nullopt;
    return targetFormatText.left(at).toLower();
}

QString CreateDestFileName(const QString& fileNameTemplate, const FileNameContext& item) {
    auto clean = [](const std::optional<QString>& v) -> std::optional<QString> {
        if (!v) return std::nullopt;
        return CleanFileNameValue(*v);
    };
    // Taken apart here: core::GetFileName lets events run, which a run must not do mid-item.
    const QString fileName = item.sourcePath.mid(item.sourcePath.lastIndexOf(u'/') + 1);
    const std::optional<QString> destExt = clean(item.destExtension);
    // The date's "/" becomes "-" before cleaning, because cleaning would drop the separators and
    // run the numbers together.
    QString date = item.locale.toString(item.now.date(), QLocale::ShortFormat);
    date.replace(u'/', u'-');

    // A CD track's ".cda" names no file format: it is not what the output is
    // made of, so it never reaches an output name.
    const bool cdTrack = discs::DriveRegistry::parseTrackPath(item.sourcePath, nullptr, nullptr);
    QString itemName = item.itemName;
    if (cdTrack && itemName.endsWith(QLatin1String(".cda"), Qt::CaseInsensitive)) itemName.chop(4);
    // The source extension comes from the item name, not the path, and is empty for a CD track.
    const QString sourceExt = cdTrack ? QString() : clean(core::GetFileExt(item.itemName).toLower()).value();

    QString name = fileNameTemplate;
    ReplaceAll(name, QStringLiteral("[123]"), QString::number(item.row));
    ReplaceAll(name, QStringLiteral("[file_name]"), clean(GetBaseName(fileName)));
    // No extension: the dot that would have led it goes too ("Track01.wav", not "Track01..wav").
    if (sourceExt.isEmpty()) {
        ReplaceAll(name, QStringLiteral(".[source_extension]"), QString());
        ReplaceAll(name, QStringLiteral("[source_extension]."), QString());
    }
    ReplaceAll(name, QStringLiteral("[source_extension]"), sourceExt);
    ReplaceAll(name, QStringLiteral("[dest_extension]"), destExt);
    ReplaceAll(name, QStringLiteral("[convert_extension]"), destExt);
    // The time uses a fixed "HH-mm-ss" with no colons, whatever the locale.
    ReplaceAll(name, QStringLiteral("[time]"), item.now.time().toString(QStringLiteral("HH-mm-ss")));
    ReplaceAll(name, QStringLiteral("[date]"), clean(date));
    ReplaceAll(name, QStringLiteral("[item_name]"), clean(itemName));
    return name;
}

QString CreateID3TagsString(const QString& text, const TagContext& item) {
    QString s = text;
    // Tag values are not file names, so they are not cleaned. A token whose value is nullopt stays
    // as written, which is how the Short tag set keeps "[SOURCE_NAME]".
    ReplaceAll(s, QStringLiteral("[DATE]"), item.locale.toString(item.now.date(), QLocale::ShortFormat));
    ReplaceAll(s, QStringLiteral("[TIME]"), TimeText(item.locale, item.now.time()));
    ReplaceAll(s, QStringLiteral("[TRACK_NUM]"), item.trackNum);
    ReplaceAll(s, QStringLiteral("[PROG_NAME]"), item.productName);
    ReplaceAll(s, QStringLiteral("[PROG_VERSION]"), item.productVersion);
    ReplaceAll(s, QStringLiteral("[SOURCE_NAME]"), item.sourceName);
    ReplaceAll(s, QStringLiteral("[ITEM_NAME]"), item.itemName);
    ReplaceAll(s, QStringLiteral("[RANGE]"), item.range);
    // The year is zero-padded to four digits: 987 gives "0987".
    ReplaceAll(s, QStringLiteral("[YEAR]"),
               QStringLiteral("%1").arg(item.now.date().year(), 4, 10, QLatin1Char('0')));
    return s;
}

wire::TagTexts SetID3Tags(const wire::TagTexts& cells, const TagContext& item) {
    wire::TagTexts t;
    t.album = CreateID3TagsString(cells.album, item);
    t.artist = CreateID3TagsString(cells.artist, item);
    t.comment = CreateID3TagsString(cells.comment, item);
    t.genre = CreateID3TagsString(cells.genre, item);
    t.title = CreateID3TagsString(cells.title, item);
    t.track = CreateID3TagsString(cells.track, item);
    t.year = CreateID3TagsString(cells.year, item);
    return t;
}

QString WithClosingSlash(const QString& folder) {
    // An empty folder stays empty, so JoinOutputPath can reject it.
    if (folder.isEmpty() || folder.endsWith(u'/')) return folder;
    return folder + u'/';
}

namespace {
// A level cleaned as CleanPathLevel does, before it is shortened.
QString uncutPathLevel(const QString& level) {
    QString out = CleanFileNameValue(level);
    if (out.isEmpty()) return out;
    // A level made only of dots becomes "-" (".." gives "-"), and a leading dot gets a "-" in
    // front (".x" gives "-.x"), so no level can name the current or parent folder.
    if (out.count(u'.') == out.size())
        out = QStringLiteral("-");
    else if (out.startsWith(u'.'))
        out.prepend(u'-');
    return out;
}
} // namespace

QString CleanPathLevel(const QString& level, bool isFileName) {
    // The cleaned level is passed to files::FitNameToBytes with kMaxOutputNameBytes.
    return files::FitNameToBytes(uncutPathLevel(level), kMaxOutputNameBytes, isFileName);
}

bool PathLevelIsCut(const QString& level, bool isFileName) {
    // True when fitting changed the cleaned level; BatchRun logs the shortened name when this
    // happens.
    return CleanPathLevel(level, isFileName) != uncutPathLevel(level);
}

QString GetUnderFolder(bool createSubFolder, const QString& subFolderName) {
    if (!createSubFolder) return QString();
    QStringList levels;
    // Empty levels are dropped: "a//b" gives "a/b/". A name with no level left gives no subfolder
    // at all.
    for (const QString& level : subFolderName.split(u'/')) {
        const QString clean = CleanPathLevel(level, false);
        if (!clean.isEmpty()) levels << clean;
    }
    if (levels.isEmpty()) return QString();
    return levels.join(u'/') + u'/';
}

std::optional<QString> JoinOutputPath(const QString& destinationFolder, const QString& underFolder,
                                      const QString& fileName) {
    const QString dest = WithClosingSlash(destinationFolder);
    if (dest.isEmpty() || fileName.isEmpty()) return std::nullopt;
    QStringList parts;
    const QStringList raw = (underFolder + fileName).split(u'/');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const bool last = i == raw.size() - 1;
        const QString part = CleanPathLevel(raw[i], last);
        // An empty middle level is skipped, but an empty last level means there is no file name,
        // so the join fails.
        if (part.isEmpty()) {
            if (last) return std::nullopt; // no file name after the last "/"
            continue;
        }
        parts << part;
    }
    const QString path = dest + parts.join(u'/');
    const QString root = QDir::cleanPath(dest);
    const QString clean = QDir::cleanPath(path);
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    // After cleaning, the path must lie under the destination and be longer than it, which rejects
    // any path that resolves to the destination folder itself.
    if (!clean.startsWith(prefix) || clean.size() <= prefix.size()) return std::nullopt;
    return path;
}

QString NumberedPath(const QString& path, qint32 number) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    // The number goes before the last extension: "/m/a.mp3" with 2 gives "/m/a (2).mp3". A dot
    // only in a folder name ("/m.x/a") puts it at the end.
    if (dot <= slash) return path + suffix;
    return path.left(dot) + suffix + path.mid(dot);
}

bool IsSameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    // When both files exist, canonical paths are compared, so links resolve. Otherwise the cleaned
    // absolute paths are compared.
    if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

QString ProgressCaption(qint32 currentPercent, qint32 totalValue, qint32 totalMax, const QLocale& locale) {
    // Gives the total as a percentage, or 0 when the maximum is 0. Current 50 with total 150 of
    // 400 gives "Converting... [ 50% / 37.5% ]", and 'g' format prints no trailing zeros.
    const double t = totalMax > 0 ? static_cast<double>(totalValue) / totalMax * 100.0 : 0.0;
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return QStringLiteral("Converting... [ ") + QString::number(currentPercent) + QStringLiteral("% / ") +
           l.toString(t, 'g', 15) + QStringLiteral("% ]");
}

qint32 ItemSecondsAt(qint32 percent, qint32 itemSeconds) {
    // 50% of 9 seconds is 4.5, which rounds half to even to 4.
    return static_cast<qint32>(RoundHalfEven(percent / 100.0 * itemSeconds));
}

qint64 TimeLeftSeconds(qint32 elapsed, qint32 curItemSecs, qint32 upToItemSecs, qint32 totalSecs) {
    // Returns 0 before any item seconds have counted, and Timer1_Timer shows nothing on a 0.
    // Otherwise the elapsed time is scaled by the seconds still to do: elapsed 10, current 20,
    // finished 30, total 150 gives 10 / 50 × 100 = 20. A negative result is held at 0.
    if (curItemSecs <= 0) return 0;
    const double done = static_cast<double>(curItemSecs) + upToItemSecs;
    const qint64 left = RoundHalfEven(elapsed / done * (totalSecs - done));
    return left < 0 ? 0 : left;
}

QString TimeLeftText(qint64 seconds) {
    return QStringLiteral("Time Left: ") + FormatTwoDigitTime(seconds);
}

} // namespace jobs
