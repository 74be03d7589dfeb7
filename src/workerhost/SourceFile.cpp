#include "workerhost/SourceFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace workerhost {

SourceFile OpenSourceFile(const QString& path) {
    SourceFile out;
    out.path = path;
    if (path.isEmpty()) return out;
    const QByteArray name = QFile::encodeName(path);
    // What is no regular file is refused before it is opened: opening a
    // device may do something of its own.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        out.error = errno;
        return out; // Missing
    }
    if (!S_ISREG(st.st_mode)) {
        out.state = S_ISDIR(st.st_mode) ? SourceState::Folder : SourceState::NotRegular;
        return out;
    }
    // Not blocking, and checked again once open: the path may have been
    // swapped for a FIFO in between.
    files::Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        out.error = errno;
        out.state = errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? SourceState::Missing
                                                                          : SourceState::Unreadable;
        return out;
    }
    // One look at the open file for what it is, its size and its creation
    // time, which a list's row shows.
    struct statx sx {};
    if (::statx(fd.get(), "", AT_EMPTY_PATH, STATX_TYPE | STATX_SIZE | STATX_BTIME | STATX_CTIME, &sx) != 0) {
        out.error = errno;
        out.state = SourceState::Unreadable;
        return out;
    }
    if (!S_ISREG(sx.stx_mode)) {
        out.state = S_ISDIR(sx.stx_mode) ? SourceState::Folder : SourceState::NotRegular;
        return out;
    }
    out.size = qint64(sx.stx_size);
    out.created = CreatedUtc(sx);
    if (out.size == 0) {
        out.state = SourceState::Empty;
        return out;
    }
    out.state = SourceState::Ok;
    out.fd = std::move(fd);
    return out;
}

QDateTime CreatedUtc(const struct statx& st) {
    const statx_timestamp& t = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime;
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000, Qt::UTC);
}

} // namespace workerhost
