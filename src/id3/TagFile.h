// The file the tag classes read and write, over a POSIX descriptor: reads and
// writes at an offset, with errno kept for the caller's error; and the points a
// tag save passes, where tests stop it. Whole reads, partial files and
// temporary folders are the file library's (files/).
#pragma once

#include "files/ReadFully.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace id3 {

class TagFile {
public:
    TagFile() = default;
    ~TagFile() { Close(); }
    TagFile(const TagFile&) = delete;
    TagFile& operator=(const TagFile&) = delete;

    // Opens an existing file; never creates one. False with errno set on failure.
    bool OpenRead(const QString& path);
    bool OpenReadWrite(const QString& path);
    // Reads a descriptor that stays its owner's (Close leaves it open), of a
    // file of `size` bytes that does not change while it is read.
    void Borrow(int fd, qint64 size);
    void Close();
    int Fd() const { return m_fd; }

    // The file's length, -1 on failure.
    qint64 Size() const;
    // Up to `count` bytes from `offset`; fewer at the end of the file. False on a read failure.
    bool ReadAt(qint64 offset, qint64 count, QByteArray& out) const;
    // All bytes or false; *written says how many went before a failure.
    bool WriteAt(qint64 offset, const char* data, qint64 count, qint64* written = nullptr) const;
    bool WriteAt(qint64 offset, const QByteArray& data) const {
        return WriteAt(offset, data.constData(), data.size());
    }
    // WriteAt, and when that fails, what was overwritten is put back and what
    // was appended taken off again, so that the file keeps its former bytes
    // as far as the disk lets it. False with errno of the failure.
    bool WriteOrUndo(qint64 offset, const QByteArray& data) const;
    bool Sync() const;

private:
    int m_fd = -1;
    bool m_owned = true;
    qint64 m_size = -1; // a borrowed file's size, known beforehand
};

// The file a path names, through links: the one a save changes, and whose
// folder holds the save's hidden copy.
QString TargetPath(const QString& path);

// A tag save passes these points, in this order where it passes them:
//   "copy-made", "copy-tag-written", "copy-audio-written",
//   "copy-record-written", "copy-synced", "replaced" (a rewrite through a
//   hidden copy), or "in-place", "written" (a change of one part in place).
// A test may have a hook run at each (to kill the save there, say); none runs
// otherwise.
using SaveStepHook = void (*)(const char* step);
void SetSaveStepHook(SaveStepHook hook);
void SaveStep(const char* step);

} // namespace id3
