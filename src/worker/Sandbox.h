// What a worker process gives up before it reads anything it is handed:
// every descriptor but its channel, memory beyond a budget, core dumps,
// writing files, and every system call that is not on its role's list (the
// calls FFmpeg or espeak-ng make on descriptors already open, measured, and
// nothing that reaches another process, the file system, shared memory,
// mounts, keys or the kernel's administration). Once entered, none of it
// comes back.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace worker {

struct SandboxOptions {
    int channel = 3;         // the one descriptor kept besides 0 to 2, and the highest it may write to
    qint64 memoryBudget = 0; // bytes of address space beyond what the worker holds now; 0: none set
    bool mayFork =
        false; // children (copies of the worker) may be made and waited for, programs still not started
    bool opensPaths = false; // files may be opened by their path, for reading only
    // Where the kernel can confine it, such files lie beneath one of these
    // folders, or cannot be opened (the process's children alike).
    QStringList readFolders;
};

// True when EnterSandbox confined the paths opened to its readFolders (the
// kernel may have no means to: the system-call list still holds then).
bool PathsConfined();

// False, with the reason, when a part of it cannot be set up (the worker
// then ends rather than run without it). A worker that may fork becomes the
// leader of a process group of its own, so that it and its children signal
// nothing beyond it.
bool EnterSandbox(const SandboxOptions& options, QString* why);

// A synthesis, in the speech worker's child, once the engine has read its
// voice: a list of its own on top of the worker's, with no thread, no child,
// and writes to the standard descriptors only (it speaks on the socket it
// was handed). Files it may still open by their path, for reading: the
// engine loads the dictionary of a language it switches to mid-text.
// Signals reach only its own process group, which it leads.
bool EnterSynthesisSandbox(QString* why);

// The CPU time the next piece of work may take: past it the worker ends on
// SIGPROF. Disarmed by 0.
void LimitCpu(int milliseconds);

// True when the address space came within reach of its limit since the
// worker started: a failure then was a failure to get memory.
bool NearMemoryLimit();

// The address space the process holds now, in bytes.
qint64 AddressSpace();

} // namespace worker
