// Whole reads of a POSIX descriptor at an offset, errno kept for the caller's
// error: what the tag classes and the engines read files with.
#pragma once

#include <QtGlobal>

#include <memory>

namespace files {

// Up to `count` bytes of descriptor `fd` from `offset` into `into`, read
// until done (fewer at the end of the file); -1 with errno set when a read fails.
qint64 ReadFully(int fd, qint64 offset, char* into, qint64 count);

// While one lives, the small reads of its descriptor that the thread which
// made it makes (ReadFully) are kept, each widened to kLeast bytes, and a
// later read within bytes kept is answered from them: a file's headers and
// tags are looked at in many small reads of the same few places (a format's
// first bytes, then its header; the last 128 bytes, then a footer before
// them). The last kPlaces places are kept, of at most kMost bytes each;
// larger reads go to the file as they are. What an answer from them gives is
// what the file held when they were read. `size`: the file's size as it was
// looked up; only bytes before it are kept. At most one lives on a thread.
class ReadsKept {
public:
    static constexpr qint64 kLeast = 4 * 1024;
    static constexpr qint64 kMost = 8 * 1024;
    static constexpr int kPlaces = 2;
    ReadsKept(int fd, qint64 size);
    ~ReadsKept();
    ReadsKept(const ReadsKept&) = delete;
    ReadsKept& operator=(const ReadsKept&) = delete;

    // The read, answered from or into the bytes kept: the bytes given, or
    // -1 when it is not theirs to answer (another descriptor's, say; errno
    // is then untouched).
    qint64 Read(int fd, qint64 offset, char* into, qint64 count);

private:
    struct Place {
        qint64 from = 0;
        qint64 got = 0; // bytes kept from `from`
        std::unique_ptr<char[]> bytes;
    };

    int m_fd;
    qint64 m_size;
    Place m_places[kPlaces];
    int m_next = 0; // the place the next read kept goes to
    ReadsKept* m_previous;
};

} // namespace files
