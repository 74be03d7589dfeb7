// Opening a file that a worker is to read (MediaWorkers.h, AudioDecoder.h):
// the program opens it and hands the worker the descriptor, so a worker
// never opens a path, and whatever it reads is the file that was checked
// here. Only a regular file is opened; a folder, a device or a pipe is
// refused without waiting on it (a FIFO with no writer would block an
// ordinary open for good).
#pragma once

#include "files/Descriptor.h"

#include <QString>
#include <QtGlobal>

namespace workers {

enum class SourceState {
    Ok,
    Missing,    // no such file (or no path)
    Unreadable, // there, but this process may not read it
    NotRegular, // a folder, device, pipe or socket
    Empty,
};

struct SourceFile {
    SourceState state = SourceState::Missing;
    files::Descriptor fd; // open for reading when state is Ok
    qint64 size = 0;
};

SourceFile OpenSourceFile(const QString& path);

} // namespace workers
