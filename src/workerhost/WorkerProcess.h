// A worker process of the program's own (the program `corvane-worker` beside
// this one), which reads untrusted bytes so that this process need not: it
// runs with a memory limit, a CPU-time limit per request, no right to write
// files, open sockets or start programs, and nothing of ours but its end of
// one socket. A worker that dies or passes a limit is not repaired: its
// owner drops it and starts another.
//
// Every worker is started (or the loaded parent of its role, which makes it
// as a copy of itself, a child of this process: see WorkerProcess.cpp), and
// reaped the moment it ends (busy or idle), by one thread that lives as long
// as the program: a worker dies with the thread that started it or its
// parent (its parent-death signal), so with the program and never before. Nothing here waits for a process
// that may still run: a worker that is killed is reaped by that thread.
#pragma once

#include "wire/Examination.h"
#include "wire/WorkerWire.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <ctime>
#include <memory>
#include <sys/types.h>

namespace workerhost {

class WorkerProcess {
public:
    // Media: examines and decodes with FFmpeg; Headers: examines by the
    // files' own headers only, never loading FFmpeg (what they leave goes to
    // a media worker); Speech: speaks texts.
    enum class Role { Media, Headers, Speech };
    // How a worker ended, when it did.
    enum class Fault {
        None,
        Memory,  // went past its memory limit
        Time,    // went past its CPU time for a request
        Stall,   // answered nothing in time, and was killed for it
        Stopped, // answered nothing because a signal or a tracer stopped it, and was killed for it
        Crash,   // ended on a fault of its own (a bad pointer, say), or said what it may not
        Killed,  // stopped from outside
        Start,   // could not be started
    };
    // What a worker was doing for the user when it failed: examining or
    // decoding a file, speaking a text (the synthesis failed, or said what
    // it may not: SpeechMessages), or serving the syntheses (the speech
    // worker itself failed).
    enum class Task { Examine, Decode, Speech, SpeechMessages, SpeechWorker };
    // How a list words the items it does not show for a fault: the sentence
    // for one item ("1 item not shown: " and this), for several ("<n> items
    // not shown: " and this), after its count beside other reasons, and
    // after "<n> not shown: " or its count where the words must be few.
    struct ListWords {
        const char* one;
        const char* many;
        const char* count;
        const char* brief;
    };
    // What follows from a fault: the one table of it (WorkerProcess.cpp).
    struct FaultRule {
        Fault fault;
        bool askedAgain;                 // a file being examined is asked once more of another worker
        bool costly;                     // charged to the examination budget of its run
        wire::Examination examineResult; // the result of a file examined
        const char* examine;             // and its sentence (%1: why no worker could be started)
        ListWords list;                  // and a list's words for the items it does not show for it
        const char* decode;              // the sentence for a file decoded
        const char* speech;              // for a text whose synthesis ended so
        const char* speechMessages;      // for a text whose synthesis said what it may not; null: `speech`
        const char* speechWorker;        // for a text whose speech worker ended so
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
    // died, broke the protocol or stayed silent (it is then killed); fault()
    // says which. A worker silent that long while it computed is waited for
    // again (Computed). A kOverMemory message ends the worker with Fault::Memory.
    bool Receive(wire::Message& out, int timeoutMs);
    // The same, except that a worker silent for timeoutMs is left as it is:
    // false with `*silent` set and no fault, for a caller that looks at what
    // the worker is doing before it judges it.
    bool Receive(wire::Message& out, int timeoutMs, bool* silent);
    // Ends a worker that answered nothing in time, for stalling (or for
    // being stopped from outside), as Receive does.
    void StopSilent() { Stop(Silent()); }
    // The worker's CPU time so far (ns), -1 when it cannot be read.
    qint64 CpuNs() const;
    // Whether a worker silent for `waitedNs` computed meanwhile (its CPU
    // time moved from `cpuBeforeNs` to `cpuNowNs` by a twentieth of that or
    // more): not stalled, but given too little of a busy machine's
    // processors to answer or reach its CPU limit, which still bounds it. A
    // worker that waits (blocked, stopped, wedged) spends next to nothing.
    // Such a worker has its deadline run again, up to kDeadlineRounds in all.
    static bool Computed(qint64 cpuBeforeNs, qint64 cpuNowNs, qint64 waitedNs) {
        return cpuBeforeNs >= 0 && cpuNowNs >= 0 && (cpuNowNs - cpuBeforeNs) * 20 >= waitedNs;
    }
    static constexpr int kDeadlineRounds = 3;
    // Send, then Receive an answer of the given type.
    bool Ask(quint32 type, const QByteArray& body, quint32 answer, wire::Message& out, int timeoutMs,
             int passed = -1);

    bool Alive() const { return m_fault == Fault::None; }
    // Alive, and not stopped (it would answer nothing): a worker found
    // stopped is killed, with Fault::Stopped. Checked before a worker is given
    // new work. `heardCounts`: one heard from within the reaper's round is
    // taken as running without its state read, for a caller whose work,
    // lost with a worker stopped since, goes elsewhere by itself (the
    // examining pool); one whose work would fail with it reads the state.
    bool Responsive(bool heardCounts = false);
    // Responsive, and not found ended while it was idle (its socket closed,
    // or something said unasked): checked before an idle worker that speaks
    // only when asked is given new work.
    bool Idle(bool heardCounts = false);
    Fault fault() const { return m_fault; }
    pid_t Pid() const { return m_pid; } // also once it has ended
    int Channel() const { return m_fd; }

    // Its socket closed or broke: judged by how it ended (with `wait`, it is
    // given a moment to end first), else killed as one that failed.
    void Lost(bool wait = true);
    // Kills the worker now (SIGKILL), recording the fault given; it is reaped
    // without anyone waiting for it.
    void Stop(Fault why);
    // Waits up to timeoutMs until the worker has ended and been reaped
    // (after Stop: tests measure what it used once it is gone).
    bool WaitEnded(int timeoutMs);

    // The state letter ('T': stopped, 't': stopped by its tracer) and parent
    // of a process, as the system lists it now; '?' and -1 when it cannot be
    // read (gone).
    struct ProcessStat {
        char state = '?';
        pid_t parent = -1;
    };
    static ProcessStat StateOf(pid_t pid);
    // Whether that state is one a process waits in until someone else lets it go.
    static bool IsStopped(char state) { return state == 'T' || state == 't'; }

    // Where the worker program is: beside the running program.
    static QString ProgramPath();

    // A request's deadline (WorkerProtocol.h), or the shorter one a test set.
    static int Deadline(int ms);
    // Tests: every deadline cut to `ms` (0: the real ones again).
    static void SetDeadlineForTesting(int ms);
    // Tests: workers started from now on run `program` with `arguments`
    // after the usual ones (an empty program: the real one again). Such a
    // stand-in is always started as a program of its own.
    static void SetProgramForTesting(const QString& program, const QStringList& arguments = {});

    // Whether workers are made as copies of their role's loaded parent (see
    // WorkerProcess.cpp), or each started as a program of its own (tests
    // and benchmarks that measure the one beside the other).
    static void SetForking(bool on);
    // The role's parent now, or -1 (tests watch and kill it).
    static pid_t ParentPid(Role role);
    // Kills the parents and waits until they have ended: the next worker of
    // each role starts a new one (tests and benchmarks measure the first).
    static void StopParents();

    static const FaultRule& Rule(Fault fault);
    // The fault of a process that ended on `signal` (0: none) with `exitStatus`.
    static Fault FaultOf(int signal, int exitStatus);
    // The sentence for a fault (`signal`: what ended a synthesis that crashed).
    static QString FaultText(Fault fault, Task task, int signal = 0);
    static wire::Examination ExamineResult(Fault fault);
    // The sentence for an examination's result that a worker's fault or
    // limit gave; empty for a result of the file's own.
    static QString ExamineText(wire::Examination result, const QString& startError);
    // A list's words for the items not shown for such a result; null for a
    // result of the file's own.
    static const ListWords* ExamineListWords(wire::Examination result);

    // How a worker ended, as the thread that reaps it found.
    struct Exit;

private:
    WorkerProcess() = default;
    static std::unique_ptr<WorkerProcess> Made(Role role, pid_t pid, int fd, std::shared_ptr<Exit> exit);
    // A worker made by the role's parent; null when none could be had that
    // way, *definite when no worker of the role can work (why says why).
    static std::unique_ptr<WorkerProcess> Copy(Role role, const QString& programPath, QString* why,
                                               bool* definite);
    // Takes the worker's end if it has come, without waiting; true once it has.
    bool Reap();
    // The fault of a worker that answered nothing in time: stopped from
    // outside, or stalled of itself.
    Fault Silent() const;

    Role m_role = Role::Media; // media and headers workers are never waited on from the GUI thread
    pid_t m_pid = -1;
    clockid_t m_cpuClock{};       // the worker's CPU time, read by the program (CpuNs)
    bool m_cpuClockKnown = false; // the clock could be had
    int m_fd = -1;
    std::shared_ptr<Exit> m_exit;
    Fault m_fault = Fault::None;
    QElapsedTimer m_lastHeard; // since its last message
    // What the worker says, read a few answers at a time when they come
    // together (a batch's examinations, say).
    wire::FrameReader m_reader{16 * 1024};
};

} // namespace workerhost
