// Opening a file that a worker is to read (MediaWorkers.h, AudioDecoder.h):
// the program opens it and hands the worker the descriptor, so a worker
// never opens a path, and whatever it reads is the file that was checked
// here. Only a regular file is opened; a folder, a device or a pipe is
// refused without waiting on it (a FIFO with no writer would block an
// ordinary open for good). What the check found is its answer for whoever
// reads the file: a caller that refuses a file by it, and hands the file on
// to be examined (MediaWorkers.h), has no need to look at the path again.
#pragma once

#include "files/Descriptor.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

namespace workerhost {

enum class SourceState {
    Ok,
    Missing,    // no such file (or no path)
    Unreadable, // there, but this process may not read it
    Folder,
    NotRegular, // a device, pipe or socket
    Empty,
};

struct SourceFile {
    QString path; // as it was asked for
    SourceState state = SourceState::Missing;
    int error = 0;        // Missing, Unreadable: the errno of the call that failed
    files::Descriptor fd; // open for reading when state is Ok
    qint64 size = 0;
    // Its creation (where the file system keeps none, the last change of
    // its entry), in UTC, read with its size; invalid unless the file was
    // opened.
    QDateTime created;
};

SourceFile OpenSourceFile(const QString& path);

// A file's creation time in UTC, from what statx read of it: its birth where
// the file system keeps one, else the last change of its entry.
QDateTime CreatedUtc(const struct statx& st);

} // namespace workerhost
