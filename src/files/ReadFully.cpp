#include "files/ReadFully.h"

#include <cerrno>
#include <unistd.h>

namespace files {

qint64 ReadFully(int fd, qint64 offset, char* into, qint64 count) {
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

} // namespace files
