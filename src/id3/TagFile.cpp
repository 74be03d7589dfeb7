/*
 * Wraps one descriptor, either opened here and closed by Close, or borrowed with a known size and
 * left open. Size takes the borrowed size when set, else fstat; ReadAt caps its count by that
 * size, and WriteOrUndo reads the bytes it will overwrite before writing so a failed write can be
 * rolled back. The save-step hook is one process-wide pointer that SaveStep calls when set.
 */
#include "id3/TagFile.h"

#include "files/ReadFully.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace id3 {

namespace {
int OpenWith(const QString& path, int flags) {
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    const QByteArray name = QFile::encodeName(path);
    int fd;
    // The open is retried while a signal interrupts it.
    do
        fd = ::open(name.constData(), flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        struct stat st {};
        // A directory can be opened read-only, so it is refused after opening, with errno set to
        // EISDIR.
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            errno = EISDIR;
            return -1;
        }
    }
    return fd;
}
} // namespace

bool TagFile::OpenRead(const QString& path) {
    Close();
    m_fd = OpenWith(path, O_RDONLY);
    return m_fd >= 0;
}

bool TagFile::OpenReadWrite(const QString& path) {
    Close();
    m_fd = OpenWith(path, O_RDWR);
    return m_fd >= 0;
}

void TagFile::Borrow(int fd, qint64 size) {
    Close();
    m_fd = fd;
    m_owned = false;
    m_size = size;
}

void TagFile::Close() {
    // A borrowed descriptor is only forgotten, never closed, and the object returns to its owned,
    // size-unknown state.
    if (m_fd >= 0 && !m_owned) {
        m_fd = -1;
        m_owned = true;
        m_size = -1;
    } else if (m_fd >= 0) {
        // errno is kept across close, so a caller still sees the error of the call that failed
        // before it.
        const int saved = errno;
        ::close(m_fd);
        errno = saved;
        m_fd = -1;
    }
}

qint64 TagFile::Size() const {
    if (m_size >= 0) return m_size;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return -1;
    return st.st_size;
}

bool TagFile::ReadAt(qint64 offset, qint64 count, QByteArray& out) const {
    out.clear();
    // A size read from a header is no promise: never hold more than the file has.
    const qint64 size = Size();
    // A 1000-byte file asked for 200 bytes at 900 gives 100; at or past its end the count is zero
    // or less, giving an empty array and true.
    if (size >= 0) count = std::min(count, size - offset);
    if (count <= 0) return true;
    out.resize(count);
    const qint64 done = files::ReadFully(m_fd, offset, out.data(), count);
    if (done < 0) {
        out.clear();
        return false;
    }
    // The array is shrunk to the count ReadFully reports, which may be short of the count asked.
    out.resize(done);
    return true;
}

bool TagFile::WriteAt(qint64 offset, const char* data, qint64 count, qint64* written) const {
    qint64 done = 0;
    if (written) *written = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(m_fd, data + done, size_t(count - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write that takes no bytes would loop forever, so it ends the write with EIO.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += n;
        if (written) *written = done;
    }
    return true;
}

bool TagFile::WriteOrUndo(qint64 offset, const QByteArray& data) const {
    const qint64 size = Size();
    QByteArray old;
    if (size < 0 || !ReadAt(offset, data.size(), old)) return false;
    qint64 done = 0;
    if (WriteAt(offset, data.constData(), data.size(), &done)) return true;
    const int error = errno;
    // A disk that took part of the bytes takes the same number of old ones back.
    (void)WriteAt(offset, old.constData(), std::min(done, qint64(old.size())));
    if (Size() > size) (void)!::ftruncate(m_fd, size);
    errno = error;
    return false;
}

bool TagFile::Sync() const {
    return ::fsync(m_fd) == 0;
}

QString TargetPath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

namespace {
SaveStepHook s_saveStepHook = nullptr;
}

void SetSaveStepHook(SaveStepHook hook) {
    s_saveStepHook = hook;
}

void SaveStep(const char* step) {
    if (s_saveStepHook) s_saveStepHook(step);
}

} // namespace id3
