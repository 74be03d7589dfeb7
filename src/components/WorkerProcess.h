// A worker process of the program's own (the program `corvane-worker` beside
// this one), which reads untrusted bytes so that this process need not: it
// runs with a memory limit, a CPU-time limit per request, no right to write
// files, open sockets or start programs, and nothing of ours but its end of
// one socket. A worker that dies or passes a limit is not repaired: its
// owner drops it and starts another.
#pragma once

#include "components/WorkerWire.h"

#include <QString>

#include <memory>
#include <sys/types.h>

namespace components {

class WorkerProcess {
public:
    enum class Role { Media, Speech };
    // How a worker ended, when it did.
    enum class Fault {
        None,
        Memory, // went past its memory limit
        Time,   // went past its CPU time for a request
        Stall,  // answered nothing in time, and was stopped
        Crash,  // ended on a fault of its own (a bad pointer, say)
        Killed, // stopped from outside
        Start,  // could not be started
    };

    ~WorkerProcess(); // stops the worker if it still runs
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Starts a worker and waits until it is ready; null, with the reason, when it cannot.
    static std::unique_ptr<WorkerProcess> Start(Role role, QString* why = nullptr);

    // Sends a request; false when the worker is gone (see fault()).
    bool Send(quint32 type, const QByteArray& body = QByteArray());
    // Sends a request with a descriptor of ours (the file it is about).
    bool Send(quint32 type, const QByteArray& body, int passed);
    // Waits up to timeoutMs for the worker's next message. False when it
    // died, broke the protocol or stayed silent (it is then stopped); fault()
    // says which. A kOverMemory message ends the worker with Fault::Memory.
    bool Receive(wire::Message& out, int timeoutMs);
    // Send, then Receive an answer of the given type.
    bool Ask(quint32 type, const QByteArray& body, quint32 answer, wire::Message& out, int timeoutMs,
             int passed = -1);

    bool Alive() const { return m_fault == Fault::None; }
    // Alive, and not found ended while it was idle (its socket closed, or
    // something said unasked): checked before a worker is given new work.
    bool Idle();
    Fault fault() const { return m_fault; }
    pid_t Pid() const { return m_pid; } // also once it has ended
    int Channel() const { return m_fd; }
    Role role() const { return m_role; }
    // The memory the worker may use beyond what it holds when it starts.
    qint64 MemoryBudget() const { return m_budget; }

    // Stops the worker now (SIGKILL), recording the fault given.
    void Stop(Fault why);

    // Where the worker program is: beside the running program.
    static QString ProgramPath();

private:
    WorkerProcess() = default;
    void Reap(bool block);

    Role m_role = Role::Media;
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_fd = -1;
    qint64 m_budget = 0;
    Fault m_fault = Fault::None;
};

} // namespace components
