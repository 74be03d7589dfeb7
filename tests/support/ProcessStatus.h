// What the system says of a process, as its /proc files read: its state, and
// its memory with the peak reset around a step.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

namespace testsupport {

// The state letter of a process ('S' sleeping, 't' traced, 'Z' once it has
// ended but is not reaped; '?' once it is gone).
inline char ProcessState(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return '?';
    const QByteArray text = f.readAll();
    const qsizetype at = text.lastIndexOf(')');
    return at >= 0 && at + 2 < text.size() ? text.at(at + 2) : '?';
}

// A field of /proc/<pid>/status in KB ("VmRSS", "VmHWM"), or -1.
inline qint64 StatusKb(pid_t pid, const char* field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The process's highest resident size since ResetPeakMemory, in KB.
inline qint64 PeakMemoryKb() {
    return StatusKb(::getpid(), "VmHWM");
}
// Starts a new peak at the present resident size; false where the system does not allow it.
inline bool ResetPeakMemory() {
    QFile f("/proc/self/clear_refs");
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace testsupport
