/*
 * Carries out what OutputFiles.h promises, mostly on top of PartialFiles.h. PartialFile and
 * TempFolder each hold a path and a locked descriptor made by CreatePartialFile or
 * CreateTempFolder; the lock lasts until the descriptor is closed, and each destructor removes
 * whatever was not handed on. An output's path is Create, writes, then Commit or LinkAs. Commit
 * syncs the data, renames the file, then syncs the folder, and skips both syncs in folders that
 * MarkWorkingFolder recorded. A failed Commit discards the partial file, while a failed LinkAs
 * keeps it.
 */
#include "files/OutputFiles.h"

#include "files/PartialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>

#include <atomic>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

// The returned pointer is used rather than buf, because the GNU strerror_r may return a string of
// its own without writing into buf.
QString SystemErrorText(int error) {
    char buf[256] = {};
    return QString::fromLocal8Bit(strerror_r(error, buf, sizeof buf));
}

// Example: "abc.flac", maxBytes 6, keepExtension: ext is ".flac" and base is "abc". That leaves
// room 1, so only "a" fits and the result is "a.flac".
QString FitNameToBytes(const QString& name, qsizetype maxBytes, bool keepExtension) {
    // Three bytes per UTF-16 unit at most: short names need no count.
    if (name.size() * 3 <= maxBytes) return name;
    QStringView base = name;
    QString ext;
    if (keepExtension) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && name.size() - dot <= 16) {
            ext = name.mid(dot);
            base = base.left(dot);
        }
    }
    qsizetype room = maxBytes - ext.toUtf8().size();
    // An extension that leaves no room for any base is dropped, and the whole name is cut instead.
    if (room <= 0) {
        ext.clear();
        base = name;
        room = maxBytes;
    }
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < base.size()) {
        const char16_t c = base[i].unicode();
        qsizetype units = 1;
        qsizetype width = 3;
        if (c < 0x80)
            width = 1;
        else if (c < 0x800)
            width = 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < base.size() &&
                 QChar::isLowSurrogate(base[i + 1].unicode())) {
            width = 4;
            units = 2;
        }
        // The cut stops before a character that would overflow. An unpaired surrogate counts as 3
        // bytes.
        if (bytes + width > room) break;
        bytes += width;
        i += units;
    }
    // Nothing was cut, so the name comes back whole, extension included.
    if (i == base.size()) return name;
    return base.left(i).toString() + ext;
}

bool WriteAll(QIODevice& device, const char* data, qint64 size) {
    bool retried = false;
    while (size > 0) {
        const qint64 n = device.write(data, size);
        // Each failure gets one flush retry. A successful write clears retried, so a later failure
        // may retry again.
        if (n <= 0) {
            // A file's buffer that the disk took only part of fails the write
            // without a reason; writing the rest of the buffer again either
            // goes through or gives the system's reason ("No space left on
            // device") to errorString().
            auto* file = qobject_cast<QFileDevice*>(&device);
            if (!file || retried || !file->flush()) return false;
            retried = true;
            continue;
        }
        retried = false;
        data += n;
        size -= n;
    }
    return true;
}

bool SameFile(const QString& a, const QString& b) {
    // Equal absolute paths settle it without touching the disk. Otherwise the device and inode
    // decide, and a path that cannot be stat'ed, such as one not created yet, gives false.
    if (QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath()) return true;
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

unsigned NewFileMode() {
    // Read, not set: umask() itself changes the mask for every thread.
    unsigned mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const unsigned value = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) mask = value;
            break;
        }
    }
    // Example: "Umask: 0027" gives 0666 & ~0027 = 0640. When /proc cannot be read, the 022 default
    // gives 0644.
    return 0666 & ~mask;
}

PartialFile::~PartialFile() {
    Discard();
}

void PartialFile::close() {
    if (m_fd >= 0) ::close(m_fd); // releases the lock
    m_fd = -1;
}

bool PartialFile::Create(const QString& folder, const QString& name) {
    // A file left from an earlier Create on this object is removed before the new one is made.
    Discard();
    m_error.clear();
    int error = 0;
    const int fd = CreatePartialFile(folder, name, &m_path, &error);
    if (fd < 0) {
        m_path.clear();
        m_error = SystemErrorText(error);
        return false;
    }
    m_fd = fd;
    return true;
}

namespace {

// Atomic because commits on any thread read it while a test sets it.
std::atomic<bool> s_noHardLinks{false};

int makeLink(const char* from, const char* to) {
    if (s_noHardLinks) {
        errno = EPERM;
        return -1;
    }
    return ::link(from, to);
}

QMutex s_workingLock;
QSet<QString> s_workingFolders;

bool isWorkingFolder(const QString& folder) {
    QMutexLocker lock(&s_workingLock);
    // Callers pass absolute paths, as Commit does, so they can match the absolute paths that
    // MarkWorkingFolder stored.
    return !s_workingFolders.isEmpty() && s_workingFolders.contains(QDir::cleanPath(folder));
}

} // namespace

void MarkWorkingFolder(const QString& folder) {
    QMutexLocker lock(&s_workingLock);
    s_workingFolders.insert(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

void PartialFile::SetNoHardLinksForTesting(bool noLinks) {
    s_noHardLinks = noLinks;
}

bool CommitDurably(QSaveFile& file, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!file.flush()) return fail(file.errorString());
    if (const int e = SyncFile(file.handle(), file.fileName())) {
        // cancelWriting followed by commit drops the temporary file and leaves the destination as
        // it was.
        file.cancelWriting();
        file.commit(); // removes what was written
        return fail(SystemErrorText(e));
    }
    if (!file.commit()) return fail(file.errorString());
    if (const int e = SyncFolder(QFileInfo(file.fileName()).absolutePath())) return fail(SystemErrorText(e));
    return true;
}

bool PartialFile::Commit(const QString& destination, bool replace) {
    if (m_path.isEmpty()) {
        m_error = SystemErrorText(EBADF);
        return false;
    }
    const QString folder = QFileInfo(destination).absolutePath();
    const bool durable = !isWorkingFolder(folder);
    // In a working folder neither the file nor the folder is synced.
    if (const int error = durable ? SyncFile(m_fd, destination) : 0) {
        m_error = SystemErrorText(error);
        Discard();
        return false;
    }
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(destination);
    int rc = 0;
    if (replace) {
        rc = ::rename(from.constData(), to.constData());
    } else {
        // When the destination exists this fails with EEXIST and is not retried.
        rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        // File systems without that flag: a link never replaces a file either.
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            rc = makeLink(from.constData(), to.constData());
            // Once the link exists the partial name goes, leaving the file under the destination
            // only.
            if (rc == 0) ::unlink(from.constData());
        }
    }
    if (rc != 0) {
        m_error = SystemErrorText(errno);
        Discard();
        return false;
    }
    // Cleared before close so that a later Discard unlinks nothing. The file now lives under the
    // destination.
    m_path.clear();
    close();
    // The name is on the disk too before the output counts as written.
    if (const int error = durable ? SyncFolder(folder) : 0) {
        // At this point the file is already in place, yet the commit reports failure.
        m_error = SystemErrorText(error);
        return false;
    }
    return true;
}

bool PartialFile::LinkAs(const QString& destination) {
    if (m_path.isEmpty()) {
        m_error = SystemErrorText(EBADF);
        return false;
    }
    // Unlike Commit, this syncs even in a working folder.
    if (const int error = SyncFile(m_fd, destination)) {
        m_error = SystemErrorText(error);
        return false;
    }
    if (makeLink(QFile::encodeName(m_path).constData(), QFile::encodeName(destination).constData()) == 0)
        return true;
    // On a file system without links the file is moved instead, so its partial name is gone
    // afterwards.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) return Commit(destination, false);
    m_error = SystemErrorText(errno);
    return false;
}

void PartialFile::Discard() {
    // Removed while still locked, so no sweep takes it for a stale one first.
    if (!m_path.isEmpty()) ::unlink(QFile::encodeName(m_path).constData());
    m_path.clear();
    close();
}

TempFolder::~TempFolder() {
    // Emptied while still locked, so no sweep takes it for a stale one first.
    if (!m_path.isEmpty()) RemoveTempFolder(m_path);
    // Closing only after the removal keeps the lock held until the folder's contents are gone.
    if (m_fd >= 0) ::close(m_fd);
}

bool TempFolder::Create(const QString& parent, const QString& prefix) {
    int error = 0;
    m_fd = CreateTempFolder(parent, prefix, &m_path, &error);
    if (m_fd >= 0) return true;
    // CreateTempFolder returned -1, which m_fd now holds, so the destructor closes nothing.
    m_path.clear();
    m_error = SystemErrorText(error);
    return false;
}

} // namespace files
