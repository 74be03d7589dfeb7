// What a worker process gives up before it reads anything it is handed:
// every descriptor but its channel, memory beyond a budget, core dumps,
// writing files, sockets and starting programs. Once entered, none of it
// comes back.
#pragma once

#include <QString>
#include <QtGlobal>

namespace worker {

struct SandboxOptions {
    int channel = 3;         // the one descriptor kept besides 0 to 2
    qint64 memoryBudget = 0; // bytes of address space beyond what the worker holds now; 0: none set
    bool mayFork = false;    // children (copies of the worker) may be made, programs still not started
};

// False, with the reason, when a part of it cannot be set up (the worker
// then ends rather than run without it).
bool EnterSandbox(const SandboxOptions& options, QString* why);

// The CPU time the next piece of work may take: past it the worker ends on
// SIGPROF. Disarmed by 0.
void LimitCpu(int milliseconds);

// True when the address space came within reach of its limit since the
// worker started: a failure then was a failure to get memory.
bool NearMemoryLimit();

// The address space the process holds now, in bytes.
qint64 AddressSpace();

} // namespace worker
