/*
 * Answers questions about tree node keys and manages the items-lists folder: it finds the folder's
 * .flst files, picks a free name for a new list, creates an empty list file and makes sure at
 * least one list exists. EnsureFirstItemsList chains the others in order: folder creation,
 * ItemsListFileNames, GetNewItemsListName, then CreateEmptyFile. It also builds the status-bar
 * summary text for a list.
 */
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
    // Takes the two characters after the four-letter "##CD" prefix, so "##CDE: Virtual drive"
    // gives "E:". A shorter key gives fewer characters or none.
    return key.mid(4, 2);
}

bool IsItemsListFileName(const QString& fileName) {
    // The strict size check rejects a bare ".flst" that has nothing before the extension.
    return fileName.size() > kItemsListExt.size() && fileName.endsWith(kItemsListExt);
}

QStringList ItemsListFileNames(const QString& folder) {
    QStringList out;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return out;
    // QDir::Files without QDir::Hidden leaves out hidden files and every folder, so a hidden .flst
    // never shows as a list.
    const QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names)
        if (IsItemsListFileName(name)) out << name;
    return out;
}

QString GetNewItemsListName(const QString& folder) {
    const QString base = folder.endsWith('/') || folder.isEmpty() ? folder : folder + '/';
    // The loop has no upper bound and ends at the first n whose name has no entry in the folder.
    for (qint32 n = 1;; ++n) {
        const QString name = QStringLiteral("New Items List %1").arg(n) + kItemsListExt;
        // Any entry of that name (a folder too) makes the name taken: the
        // empty list file could not be created over it.
        if (!QFileInfo::exists(base + name) && !QFileInfo(base + name).isSymLink()) return name;
    }
}

bool CreateEmptyFile(const QString& path) {
    const QFileInfo info(path);
    // isSymLink is checked too because exists follows the link, so a dangling link would otherwise
    // look free.
    if (info.exists() || info.isSymLink()) return false;
    // Made as every list is written: a partial file given its name, never
    // over another file, then the file and its folder synced.
    files::PartialFile partial;
    return partial.Create(info.absolutePath(), info.fileName()) && partial.Commit(path, false);
}

QString EnsureFirstItemsList(const QString& folder, bool* ok) {
    // ok starts true and is set false only on a failure, so a folder that already holds a list
    // returns "" with ok still true.
    if (ok) *ok = true;
    if (folder.isEmpty()) {
        if (ok) *ok = false;
        return QString();
    }
    // A missing folder is created level by level, and any nonzero result from CreateFolderTree
    // counts as a failure.
    if (!core::IsFolder(folder) && core::CreateFolderTree(folder) != 0) {
        if (ok) *ok = false;
        return QString();
    }
    // An existing list means nothing is created, and the empty return tells the caller so.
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
    // The exact path is tried first. Only when it is absent is the folder listed and each entry
    // compared without regard to letter case, hidden and system entries included.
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

QString ItemsListStatusText(qint32 rows, qint64 bytes, qint64 seconds) {
    // Zero or negative rows give the fixed empty text, whatever bytes and seconds hold.
    if (rows <= 0) return QStringLiteral("0 Items, 0 KB, 00:00:00");
    // Otherwise the size and time texts come from FormatByteSize and FormatTwoDigitTime, so 3 rows
    // give "3 Items, <size>, <time>".
    return QStringLiteral("%1 Items, %2, %3")
        .arg(rows)
        .arg(core::FormatByteSize(bytes), FormatTwoDigitTime(seconds));
}

} // namespace itemlists
