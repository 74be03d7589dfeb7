// What a worker process gives up before it reads anything it is handed:
// every descriptor but its channel, memory beyond a budget, core dumps,
// writing files, the sight of the machine's files (where the kernel lets it
// make an empty root), and every system call that is not on its role's list
// (the calls FFmpeg or espeak-ng make on descriptors already open, measured,
// and nothing that reaches another process, the file system, shared memory,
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
    // folders, or cannot be opened (the process's children alike). In the
    // empty root they are the only folders there are, at their own paths.
    QStringList readFolders;
};

// Gives the process a mount namespace of its own, in a user namespace of its
// own (or alone, where the process may make one so, as root), its mounts no
// longer shared with the system's: EnterSandbox makes the empty root in it.
// Called while the process has a single thread (a new namespace takes in
// only the thread that makes it): before a library starts one. False where
// the kernel allows neither; the process then sees the machine's files as
// before, through what its role's call list lets it ask.
bool PrepareEmptyRoot();

// True when EnterSandbox confined the paths opened to its readFolders (the
// kernel may have no means to: the system-call list still holds then).
bool PathsConfined();

// True when EnterSandbox put the process in an empty root: a read-only
// folder that holds nothing but its readFolders (read-only too), so that no
// path beyond them names anything (PrepareEmptyRoot came first).
bool EmptyRoot();

// False, with the reason, when a part of it cannot be set up (the worker
// then ends rather than run without it). A worker that may fork becomes the
// leader of a process group of its own, so that it and its children signal
// nothing beyond it; a call of its own or a child's that names another
// process is answered by a handler of SIGSYS, which refuses it (a child's
// signal to itself goes to its group, which holds it alone).
bool EnterSandbox(const SandboxOptions& options, QString* why);

// A synthesis, in the speech worker's child, once the engine has read its
// voice: a list of its own on top of the worker's, with no thread, no child,
// and writes to the standard descriptors only (it speaks on the socket it
// was handed). Files it may still open by their path, for reading: the
// engine loads the dictionary of a language it switches to mid-text.
// Signals reach only its own process group, which it leads alone: a signal
// to itself (abort() sends one) goes there and ends it as the signal says.
bool EnterSynthesisSandbox(QString* why);

// A role's loaded parent, which makes the role's workers as copies of
// itself (ForkCopy) and reads nothing but the program's small requests: it
// gives up what a worker does (every descriptor but its channel, a memory
// limit, writing files, the machine's files where the kernel gives it an
// empty root) and leads a process group of its own. Its system-call list is
// what its copies call and what it takes to make one and for the copy to
// enter its own sandbox: nothing that reaches another process, no path
// opened but beneath the copies' folders. It makes its copies' list once
// (it names no pid: a copy's signals to itself go through its own group).
// `copies` are its copies' options.
bool EnterParentSandbox(const SandboxOptions& copies, QString* why);

// A copy of the parent, made a child of the parent's own parent (the
// program, which reaps it and reads its end and CPU clock as a worker's):
// its pid in the parent, 0 in the copy, -errno when none could be made.
pid_t ForkCopy();

// In a copy, before anything else: its own process group, `channel` as
// options.channel and nothing else of the parent's (descriptors included),
// and a mount namespace of its own in the parent's empty root (its reading
// confined as the parent's is).
bool LeaveParent(const SandboxOptions& options, int channel, QString* why);

// Then, once the program has handed it `figures` (its own /proc/<pid>/status,
// which it has no path to, and the parent no means to open): its memory
// limit, and the role's list the parent made loaded on top of the parent's.
bool EnterCopySandbox(const SandboxOptions& options, int figures, QString* why);

// The CPU time the next piece of work may take: past it the worker ends on
// SIGPROF. Disarmed by 0.
void LimitCpu(int milliseconds);

// True when the address space came within reach of its limit since the
// worker started: a failure then was a failure to get memory.
bool NearMemoryLimit();

// The address space the process holds now, in bytes.
qint64 AddressSpace();

} // namespace worker
