// Whole reads of a POSIX descriptor at an offset, errno kept for the caller's
// error: what the tag classes and the engines read files with.
#pragma once

#include <QtGlobal>

namespace files {

// Up to `count` bytes of descriptor `fd` from `offset` into `into`, read
// until done (fewer at the end of the file); -1 with errno set when a read fails.
qint64 ReadFully(int fd, qint64 offset, char* into, qint64 count);

} // namespace files
