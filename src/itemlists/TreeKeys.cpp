#include "itemlists/TreeKeys.h"

#include "core/mdlFileSystem.h"
#include "core/mdlFunctions.h"
#include "files/OutputFiles.h"
#include "itemlists/ItemRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace itemlists {

bool IsCDNode(const QString& key) {
    return key.startsWith(kCDNodePrefix);
}

bool IsMainNode(const QString& key) {
    return key.startsWith(QLatin1String("##MAIN"));
}

QString GetCDNameNode(const QString& key) {
    return key.mid(4, 2);
}

bool IsItemsListFileName(const QString& fileName) {
    return fileName.size() > kItemsListExt.size() && fileName.endsWith(kItemsListExt);
}

QStringList ItemsListFileNames(const QString& folder) {
    QStringList out;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return out;
    const QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names)
        if (IsItemsListFileName(name)) out << name;
    return out;
}

QString GetNewItemsListName(const QString& folder) {
    const QString base = folder.endsWith('/') || folder.isEmpty() ? folder : folder + '/';
    for (qint32 n = 1;; ++n) {
        const QString name = QStringLiteral("New Items List %1").arg(n) + kItemsListExt;
        // Any entry of that name (a folder too) makes the name taken: the
        // empty list file could not be created over it.
        if (!QFileInfo::exists(base + name) && !QFileInfo(base + name).isSymLink()) return name;
    }
}

bool CreateEmptyFile(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) return false;
    // Made as every list is written: a partial file given its name, never
    // over another file, then the file and its folder synced.
    files::PartialFile partial;
    return partial.Create(info.absolutePath(), info.fileName()) && partial.Commit(path, false);
}

QString EnsureFirstItemsList(const QString& folder, bool* ok) {
    if (ok) *ok = true;
    if (folder.isEmpty()) {
        if (ok) *ok = false;
        return QString();
    }
    if (!core::IsFolder(folder) && core::CreateFolderTree(folder) != 0) {
        if (ok) *ok = false;
        return QString();
    }
    if (!ItemsListFileNames(folder).isEmpty()) return QString();
    const QString name = GetNewItemsListName(folder);
    const QString base = folder.endsWith('/') ? folder : folder + '/';
    if (!CreateEmptyFile(base + name)) {
        if (ok) *ok = false;
        return QString();
    }
    return name;
}

bool PathExistsIgnoringCase(const QString& path) {
    if (QFileInfo::exists(path)) return true;
    const QFileInfo fi(path);
    const QDir dir = fi.dir();
    if (!dir.exists()) return false;
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(fi.fileName(), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool IsLegalListName(const QString& name) {
    return core::IsLegalFileName(name) && !name.startsWith(QLatin1Char('.'));
}

HiddenReason HiddenReasonOf(wire::Examination examined) {
    using wire::Examination;
    switch (examined) {
    case Examination::NotMedia:
    case Examination::NoAudio:
    case Examination::NoDecoder:
    case Examination::TooManyChannels:
        return HiddenReason::NoAudio;
    case Examination::BeyondBounds:
    case Examination::OverMemory:
    case Examination::OverTime:
        return HiddenReason::Limits;
    case Examination::OverBudget:
        return HiddenReason::ListTime;
    case Examination::ExaminerFailed:
        return HiddenReason::ExaminerFailed;
    case Examination::NoExaminer:
        return HiddenReason::NoExaminer;
    default:
        return HiddenReason::Unreadable;
    }
}

namespace {
struct HiddenWords {
    const char* one;   // the sentence for one item
    const char* many;  // for several: after "<n> items not shown: "
    const char* count; // after its count, beside other reasons
    const char* brief; // the short text's: after "<n> not shown: ", or after its count
};
// In the order of HiddenReason.
constexpr HiddenWords kHiddenWords[kHiddenReasonCount] = {
    {"its file is missing or unreadable", "their files are missing or unreadable", "missing or unreadable",
     "missing or unreadable"},
    {"its file holds no audio this program can use", "their files hold no audio this program can use",
     "with no audio this program can use", "no audio"},
    {"its file cannot be examined within the limits", "their files cannot be examined within the limits",
     "beyond the examination's limits", "over the limits"},
    {"its file takes longer to examine than this list has left",
     "their files take longer to examine than this list has left",
     "beyond the examining time this list has left", "over the list's time"},
    {"the process examining its file failed", "the process examining their files failed",
     "lost with the process examining them", "examiner failed"},
    {"no process could be started to examine its file", "no process could be started to examine their files",
     "with no process to examine them", "no examiner"},
};
} // namespace

QString HiddenItemsText(const HiddenCounts& counts) {
    qint32 total = 0;
    int reasons = 0;
    int only = 0;
    for (int i = 0; i < kHiddenReasonCount; ++i) {
        if (counts[i] <= 0) continue;
        total += counts[i];
        ++reasons;
        only = i;
    }
    if (total == 0) return QString();
    if (reasons == 1)
        return total == 1 ? QStringLiteral("1 item not shown: ") + QLatin1String(kHiddenWords[only].one)
                          : QString::number(total) + QStringLiteral(" items not shown: ") +
                                QLatin1String(kHiddenWords[only].many);
    QStringList parts;
    for (int i = 0; i < kHiddenReasonCount; ++i)
        if (counts[i] > 0)
            parts << QString::number(counts[i]) + QLatin1Char(' ') + QLatin1String(kHiddenWords[i].count);
    return QString::number(total) + QStringLiteral(" items not shown: ") + parts.join(QStringLiteral(", "));
}

QString HiddenItemsShortText(const HiddenCounts& counts) {
    qint32 total = 0;
    QStringList reasons; // with their counts
    QString only;        // the one reason, without
    for (int i = 0; i < kHiddenReasonCount; ++i) {
        if (counts[i] <= 0) continue;
        total += counts[i];
        only = QLatin1String(kHiddenWords[i].brief);
        reasons << QString::number(counts[i]) + QLatin1Char(' ') + only;
    }
    if (total == 0) return QString();
    return QString::number(total) + QStringLiteral(" not shown: ") +
           (reasons.size() == 1 ? only : reasons.join(QStringLiteral(", ")));
}

QString ItemsListStatusText(qint32 rows, qint64 bytes, qint64 seconds) {
    if (rows <= 0) return QStringLiteral("0 Items, 0 KB, 00:00:00");
    return QStringLiteral("%1 Items, %2, %3")
        .arg(rows)
        .arg(core::FormatByteSize(bytes), FormatTwoDigitTime(seconds));
}

} // namespace itemlists
