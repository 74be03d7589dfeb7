/*
 * Shared helpers for slash-separated paths and file names, name checks, size and duration text,
 * folder creation, opening documents, text files, the recent-folder history and log lines. Text
 * files are read whole, decoded as UTF-8 or, when that fails, as Windows-1252, and split into
 * lines without their breaks; they are written as UTF-8 with CR LF through QSaveFile. The path
 * history is built on those readers and writers. ShellOpen and FormatLogLine go through
 * services(), so a test controls the desktop, the clock and the locale.
 */
#include "core/mdlFunctions.h"

#include "core/AppPaths.h"
#include "core/Services.h"
#include "core/mdlFileSystem.h"
#include "core/mdlModes.h"
#include "files/OutputFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>
#include <QUrl>

#include <cmath>
#include <limits>

namespace core {

// --- Paths and names -------------------------------------------------------

namespace {

// The last path element, where the extension rules look for their dot.
qsizetype lastElementStart(const QString& path) {
    // With no slash, lastIndexOf gives -1, so the start is 0 and the whole text counts; "a.b/c"
    // gives 4, so the dot in the folder name falls before it.
    return path.lastIndexOf('/') + 1;
}

} // namespace

QString GetFileName(const QString& path) {
    // Pure string work: it never runs the event loop, so no handler is
    // re-entered from inside a caller's loop.
    return path.mid(path.lastIndexOf('/') + 1);
}

// Keeps everything up to and including the last slash: "/x/y.txt" gives "/x/", "/x/y/" gives
// itself, and a name without a slash gives empty text.
QString GetFolderPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// Unlike GetFolderPath, a path that ends in a slash gives empty text here; otherwise it gives the
// part up to the last slash, so "/x/y" gives "/x/".
QString GetParentFolder(const QString& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0 || slash == path.size() - 1) return QString();
    return path.left(slash + 1);
}

// The dot must lie in the last element: in "a.b/c" the dot at 1 comes before the element start at
// 4, so there is no extension, and with no dot at all -1 also comes before it. "c.tar.gz" gives
// "gz" and "c." gives empty text.
QString GetFileExt(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot < lastElementStart(fileName)) return QString();
    return fileName.mid(dot + 1);
}

QString GetExtension(const QString& fileName) {
    return GetFileExt(fileName).left(12);
}

QString GetBaseName(const QString& fileName) {
    QStringList parts = fileName.split('.');
    if (parts.size() < 2) return QString();
    parts.removeLast();
    return parts.join(QString());
}

// Each character found in the set below, among them slashes, colons and spaces, becomes '-', one
// for one, so the result keeps the length of the name.
QString MakeSafeFileName(const QString& name) {
    static const QString unsafe = QStringLiteral(u"!/\\;:, $+&[](){}?*|<>\u05D6\uF893\u20AC@\u00A8~\u00B4`=%"
                                                 u"\u00BD#\u00A3'\"\u05D9");
    QString result = name;
    for (QChar& c : result)
        if (unsafe.contains(c)) c = '-';
    return result;
}

// These nine characters are refused in a name; kIllegalNameBalloonText lists the same nine, so the
// two must change together.
bool IsIllegalNameChar(QChar c) {
    return QStringLiteral("/\\:?*<>|\"").contains(c);
}

bool IsLegalFileName(const QString& name) {
    for (QChar c : name)
        if (IsIllegalNameChar(c)) return false;
    return true;
}

const QString kIllegalNameBalloonText =
    QStringLiteral("Illegal name.\r\n\r\nThe chars:   /\\:?*<>\"|   are not legal.");

// --- Sizes and durations ----------------------------------------------------

QString FormatByteSize(qint64 size) {
    // Divides by 1024 while the figure is 1000 or more, stopping at EB, then uses 2 decimals under
    // 10, 1 under 100 and none above: 1536 gives "1.50 KB", 1000 gives "0.98 KB", and 999 stays
    // "999" with no unit.
    if (size < 0) return QString();
    if (size == 0) return QStringLiteral("0");
    static const char* const units[] = {"", " KB", " MB", " GB", " TB", " PB", " EB"};
    int k = 0;
    double v = double(size);
    while (v >= 1000.0 && k < 6) {
        v /= 1024.0;
        ++k;
    }
    const int decimals = v < 10.0 ? 2 : v < 100.0 ? 1 : 0;
    return SizeNumberLocale().toString(v, 'f', decimals) + QLatin1String(units[k]);
}

// Hours are neither padded nor capped at 24: 3725 gives 1 hour, then 62 - 60 = 2 minutes, then 5
// seconds, which is "1:02:05"; 90000 gives "25:00:00".
QString SecondsToTime(qint64 seconds) {
    // Int() rounds down, Mod keeps the sign of the dividend.
    const qint64 hours = qint64(std::floor(double(seconds) / 3600.0));
    const qint64 minutes = qint64(std::floor(double(seconds) / 60.0)) - 60 * hours;
    const qint64 secs = seconds % 60;
    auto twoDigits = [](qint64 v) {
        return v < 0 ? QStringLiteral("-%1").arg(-v, 2, 10, QChar('0'))
                     : QStringLiteral("%1").arg(v, 2, 10, QChar('0'));
    };
    return QString::number(hours) + ':' + twoDigits(minutes) + ':' + twoDigits(secs);
}

// Each field has at least two digits, and the sign appears once in front: -3661 gives "-01:01:01"
// and 360000 gives "100:00:00".
QString FormatTwoDigitTime(qint64 seconds) {
    const bool negative = seconds < 0;
    const qint64 s = negative ? -seconds : seconds;
    const QString text = QStringLiteral("%1:%2:%3")
                             .arg(s / 3600, 2, 10, QLatin1Char('0'))
                             .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                             .arg(s % 60, 2, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

// Under the default rounding mode 2.5 gives 2 and 3.5 gives 4; values at or beyond ±2^63 return
// the ends of the type rather than going through the cast.
qint64 RoundHalfEven(double value) {
    const double r = std::nearbyint(value); // the default rounding mode: halves to even
    if (r >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
    if (r <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(r);
}

namespace {
// A text that reads as a time of day ("1:02:03", "3:20", "1:02 PM") in the
// form "HH:mm:ss"; any other text unchanged.
QString asTimeOfDay(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*(AM|PM)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return text;
    int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const QString ampm = m.captured(4).toUpper();
    // 12 AM becomes hour 0, and 1 to 11 PM add 12, so "1:02 PM" gives "13:02:00"; with AM or PM,
    // an hour outside 1 to 12 leaves the text unchanged.
    if (!ampm.isEmpty()) {
        if (h < 1 || h > 12) return text;
        if (ampm == QLatin1String("AM") && h == 12) h = 0;
        if (ampm == QLatin1String("PM") && h != 12) h += 12;
    }
    // An out-of-range field leaves the text unchanged for TimeToSeconds to read by its own rules:
    // "25:00:00" still counts as 90000 seconds.
    if (h > 23 || min > 59 || s > 59) return text;
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QChar('0'))
        .arg(min, 2, 10, QChar('0'))
        .arg(s, 2, 10, QChar('0'));
}
} // namespace

// At least three colon fields must remain after the time-of-day step, so "3:20" becomes
// "03:20:00", which is 12000, while "25:00" has two fields and gives 0. A field may be any decimal
// number ("1.5:0:0" gives 5400), fields after the third are ignored, and an unreadable field gives
// 0.
qint64 TimeToSeconds(const QString& timeText) {
    const QStringList fields = asTimeOfDay(timeText).split(':');
    if (fields.size() < 3) return 0;
    double total = 0;
    const double weights[] = {3600.0, 60.0, 1.0};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const double v = fields[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) return 0;
        total += v * weights[i];
    }
    // Halves go to the even neighbour; a count beyond the type's range is no count.
    const double rounded = std::nearbyint(total);
    if (std::fabs(rounded) > 9.0e18) return 0;
    return qint64(rounded);
}

// --- Folders and documents --------------------------------------------------

bool IsFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// Walks the path from its start, one level at a time, and makes each missing level: "/a/b/" is
// tried as "/", "/a/" and "/a/b/". Returns 0 when every level exists or was made, 76 when the
// level above a missing one is not a folder, and 75 when mkdir fails; levels made before a failure
// remain. A relative path counts from the current folder.
qint32 CreateFolderTree(const QString& path) {
    QString p = path;
    if (p.endsWith('/')) p.chop(1);
    // "/" alone chops to empty text but still goes through the loop, where "/" exists, so it also
    // gives 0.
    if (p.isEmpty() && path.isEmpty()) return 0;
    QString level;
    const QStringList elements = p.split('/');
    for (const QString& element : elements) {
        level += element + '/';
        if (QFileInfo::exists(level)) continue;
        // The level's own slash is dropped before GetFolderPath, so the parent of "/a/b/" is
        // "/a/".
        const QString parent = GetFolderPath(level.left(level.size() - 1));
        if (!parent.isEmpty() && !QFileInfo(parent).isDir()) return 76;
        if (!QDir().mkdir(level)) return 75;
    }
    return 0;
}

namespace {
DriveResolver s_driveResolver = nullptr;

// A letter and a colon, either alone or followed by a slash or backslash: "C:", "C:/x" and "c:\x"
// all match.
bool isDrivePath(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z]:(/.*|\\\\.*)?$"));
    return re.match(text).hasMatch();
}

bool isWebAddress(const QString& text) {
    // A scheme needs two or more characters before its colon, so a one-letter drive never reads as
    // a web address.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(text).hasMatch() || text.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}
} // namespace

void SetShellDriveResolver(DriveResolver resolver) {
    s_driveResolver = resolver;
}

// Picks the URL by the form of the target, in this order: a drive path through the resolver, an
// absolute local path, a web address, and otherwise a name in the program folder ("Help.txt"
// becomes ProgramFolder() + "/Help.txt"). An empty target or an invalid URL opens nothing and
// shows no box.
void ShellOpen(QWidget* /*window*/, const QString& target) {
    if (target.isEmpty()) return;
    QUrl url;
    if (isDrivePath(target)) {
        // Without a resolver, or when the resolver returns the text unchanged, the drive is taken
        // as missing and nothing opens.
        QString local = s_driveResolver ? s_driveResolver(target) : target;
        if (local == target) return; // no such drive here
        url = QUrl::fromLocalFile(local);
    } else if (target.startsWith('/')) {
        url = QUrl::fromLocalFile(target);
    } else if (isWebAddress(target)) {
        url = QUrl::fromUserInput(target);
    } else {
        url = QUrl::fromLocalFile(ProgramFolder() + '/' + target);
    }
    if (!url.isValid()) return;
    // The answer comes once the desktop has answered, after the event that
    // asked is over, so that what comes after it (the rest of a job's end,
    // the turn-off countdown) is not held up by the box.
    const QString shown = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    // `shown` is captured by value because the callback runs after ShellOpen has returned.
    services().openUrl(url, [shown](const QString& why) {
        if (why.isEmpty()) return;
        services().msgBox(nullptr, QStringLiteral("Cannot open ") + shown + QStringLiteral("\r\n\r\n") + why,
                          vbInformation, AppTitle());
    });
}

// --- Text files -------------------------------------------------------------

namespace {

// Windows-1252: Latin-1 except for 0x80..0x9F.
QString decodeWindows1252(const QByteArray& bytes) {
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text;
    text.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        text += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return text;
}

// The whole file is decoded as UTF-8 first; one bad sequence anywhere sends all of it through
// Windows-1252, so the two are never mixed in one text.
QString decodeText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) return decodeWindows1252(bytes);
    return text;
}

// Splits on LF and strips one CR from each line end, so LF and CR LF files read alike:
// "a\r\nb\r\n" gives "a" and "b", while "a\n\n" gives "a" and one empty line.
QStringList splitLines(const QString& text) {
    if (text.isEmpty()) return {};
    QStringList lines = text.split('\n');
    // The break after the last line starts no line of its own.
    if (lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    return lines;
}

} // namespace

// ok stays false for an empty name, a path that is not a regular file, or an open or read error;
// an empty file reads as ok with no lines.
QStringList ReadTextFileLines(const QString& file, bool* ok) {
    if (ok) *ok = false;
    if (file.isEmpty() || !QFileInfo(file).isFile()) return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return {};
    if (ok) *ok = true;
    return splitLines(decodeText(bytes));
}

// Lines are joined with CR LF and no break after the last one; an unreadable file gives empty
// text, as an empty file does.
QString ReadTextFile(const QString& file) {
    const QStringList lines = ReadTextFileLines(file);
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    if (text.size() > 2) text.chop(2);
    return text;
}

bool WriteTextFile(const QString& text, const QString& file) {
    if (file.isEmpty()) return false;
    // Lines ended by LF alone get CR LF, as every text file of the program has.
    QString body = text;
    // CR LF is folded to LF first so that the next step does not double it: "a\r\nb\n" becomes
    // "a\r\nb\r\n" before the closing break is added.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace('\n', QLatin1String("\r\n"));
    // A closing break is always added, so empty text writes a single CR LF.
    body += QLatin1String("\r\n");
    // QSaveFile writes to a temporary file and replaces the target only on commit; cancelWriting
    // leaves the old file as it was.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = body.toUtf8();
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return files::CommitDurably(f);
}

// --- Path history -----------------------------------------------------------

QString PathHistoryFile() {
    return ProgramFolder() + QLatin1String("/PathHistory");
}

namespace {
// A missing file is created empty, so reading it then gives ok with no lines; the QFile closes
// when it leaves scope.
bool ensureHistoryFile(const QString& file) {
    if (QFileInfo::exists(file)) return true;
    QFile f(file);
    return f.open(QIODevice::WriteOnly);
}
} // namespace

QStringList ReadPathHistory(bool* ok) {
    const QString file = PathHistoryFile();
    if (!ensureHistoryFile(file)) {
        if (ok) *ok = false;
        return {};
    }
    return ReadTextFileLines(file, ok);
}

// Moves `folder` to the front, drops any other line with exactly the same text (case counts) and
// keeps at most kPathHistoryMax lines: "B", "A", "C" with "A" added gives "A", "B", "C". Returns
// false when the history cannot be read or written.
bool AddToPathHistory(const QString& folder) {
    bool ok = false;
    const QStringList old = ReadPathHistory(&ok);
    if (!ok) return false;
    QStringList lines{folder};
    for (const QString& line : old)
        if (line != folder) lines << line;
    while (lines.size() > kPathHistoryMax)
        lines.removeLast();
    // Already first (as at every start that finds the lists folder there):
    // the file stays as it is.
    if (lines == old) return true;

    QSaveFile f(PathHistoryFile());
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray bytes;
    // Every line, the last included, ends with CR LF; splitLines drops the final break again on
    // reading.
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return files::CommitDurably(f);
}

// --- Log lines --------------------------------------------------------------

QString FormatLogLine(const QString& message) {
    const QLocale locale = services().locale();
    // The long time format without the time zone, as the log has always shown it.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removes a zone token made of 't' letters, along with its parentheses and the space before
    // it: "HH:mm:ss t" becomes "HH:mm:ss".
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?\\bt+\\b\\)?"));
    format.remove(zone);
    format = format.trimmed();
    // The time is followed by a colon with no space, then the message and CR LF; with the format
    // "HH:mm:ss" this gives "14:05:09:Done\r\n".
    return locale.toString(services().now().time(), format) + ':' + message + QLatin1String("\r\n");
}

} // namespace core
