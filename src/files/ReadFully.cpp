#include "files/ReadFully.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace files {

namespace {

thread_local ReadsKept* t_kept = nullptr;

qint64 ReadFromFile(int fd, qint64 offset, char* into, qint64 count) {
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, into + done, size_t(count - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}

} // namespace

qint64 ReadFully(int fd, qint64 offset, char* into, qint64 count) {
    if (t_kept) {
        const qint64 n = t_kept->Read(fd, offset, into, count);
        if (n >= 0) return n;
    }
    return ReadFromFile(fd, offset, into, count);
}

ReadsKept::ReadsKept(int fd, qint64 size) : m_fd(fd), m_size(size), m_previous(t_kept) {
    t_kept = this;
}

ReadsKept::~ReadsKept() {
    t_kept = m_previous;
}

qint64 ReadsKept::Read(int fd, qint64 offset, char* into, qint64 count) {
    // Written so that no sum can overflow, whatever offset is asked for.
    if (fd != m_fd || m_fd < 0 || offset < 0 || count <= 0 || count > kMost || offset > m_size - count)
        return -1;
    for (const Place& p : m_places) {
        if (p.bytes && offset >= p.from && offset - p.from <= p.got - count) {
            std::memcpy(into, p.bytes.get() + (offset - p.from), size_t(count));
            return count;
        }
    }
    // Kept: kLeast bytes at least, from the read's start, or as far back as
    // keeps them before the end of the file.
    const qint64 want = std::min(std::max(count, kLeast), m_size);
    const qint64 from = std::min(offset, m_size - want);
    Place& p = m_places[m_next];
    if (!p.bytes) p.bytes.reset(new char[size_t(kMost)]);
    const qint64 got = ReadFromFile(m_fd, from, p.bytes.get(), want);
    if (got < 0) {
        p.got = 0;
        return -1; // read again as asked, for its own errno
    }
    p.from = from;
    p.got = got;
    m_next = (m_next + 1) % kPlaces;
    // The file is shorter now than it was: what it holds is read as asked.
    if (offset - from > got - count) return -1;
    std::memcpy(into, p.bytes.get() + (offset - from), size_t(count));
    return count;
}

} // namespace files
