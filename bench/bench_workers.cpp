// Starting a worker, until it says it is ready: a copy of its role's loaded
// parent beside a worker started as a program of its own (the peer, as
// every worker was started before the parents), in turns, for the media and
// the speech worker. What each costs is CPU time as the system's clocks
// count it, not wall time: this process's (the request, the reaper's
// thread), the parent's (making the copy) and the new worker's own (its
// start, its sandbox). The first worker of a role, which starts the parent
// too, is shown beside them, and so is what a bare fork costs on this
// machine as it is loaded now (a busy virtual machine charges a process
// milliseconds of CPU for its first steps, which no worker can go below).
// Usage: bench_workers [rounds, default 15]
#include "BenchSupport.h"
#include "workerhost/WorkerProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

using workerhost::WorkerProcess;

namespace {

// What a worker after the first may cost, program, parent and worker together.
constexpr double kTargetMs = 10.0;

// The CPU time a process has spent, in ms; 0 for no process.
double ProcessCpuMs(pid_t pid) {
    clockid_t clock;
    timespec t{};
    if (pid <= 0 || ::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &t) != 0) return 0;
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A process's command line: a copy keeps its parent's (it started no
// program of its own).
QByteArray CommandLine(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Start {
    double cpuMs = -1; // program + parent + worker, until ready
    double programMs = 0, parentMs = 0, workerMs = 0;
    double wallMs = 0;
    bool copy = false; // made by the role's parent
};

// Starts one worker of the role (a copy, or a program of its own), and lets
// it go once measured, waiting until it has ended.
Start StartOne(WorkerProcess::Role role, bool forking) {
    WorkerProcess::SetForking(forking);
    const pid_t parentBefore = WorkerProcess::ParentPid(role);
    const double parentCpu = ProcessCpuMs(parentBefore);
    const double selfCpu = bench::CpuSeconds() * 1e3;
    QElapsedTimer wall;
    wall.start();
    QString why;
    std::unique_ptr<WorkerProcess> w = WorkerProcess::Start(role, &why);
    Start s;
    s.wallMs = double(wall.nsecsElapsed()) / 1e6;
    if (!w) {
        std::printf("bench_workers: FAILED: no worker: %s\n", qPrintable(why));
        return s;
    }
    const pid_t parent = WorkerProcess::ParentPid(role);
    s.programMs = bench::CpuSeconds() * 1e3 - selfCpu;
    s.workerMs = ProcessCpuMs(w->Pid());
    // The parent's part: all of a parent started on the way.
    s.parentMs = parent == parentBefore ? ProcessCpuMs(parent) - parentCpu : ProcessCpuMs(parent);
    s.cpuMs = s.programMs + s.parentMs + s.workerMs;
    s.copy = parent > 0 && WorkerProcess::StateOf(w->Pid()).parent == ::getpid() &&
             !CommandLine(parent).isEmpty() && CommandLine(w->Pid()) == CommandLine(parent);
    w->Stop(WorkerProcess::Fault::Killed);
    w->WaitEnded(10000);
    return s;
}

// CPU time of a fork of this process whose child ends at once (this
// process's part, and the child's whole life), in ms.
double BareForkMs() {
    const double self = bench::CpuSeconds();
    const double children = bench::CpuSeconds(RUSAGE_CHILDREN);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    const double parent = bench::CpuSeconds() - self;
    if (child < 0 || ::waitpid(child, nullptr, 0) != child) return -1;
    return (parent + bench::CpuSeconds(RUSAGE_CHILDREN) - children) * 1e3;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = bench::CountArg(argc, argv, 1, bench::Rounds(15));
    std::vector<double> bare;
    for (int i = 0; i < rounds; ++i)
        bare.push_back(BareForkMs());
    std::printf(
        "bench_workers: a bare fork of this process, its child ending at once: %.1f ms of CPU (median)\n",
        bench::Median(bare));
    bool pass = true;
    for (const WorkerProcess::Role role : {WorkerProcess::Role::Media, WorkerProcess::Role::Speech}) {
        const char* name = role == WorkerProcess::Role::Media ? "media" : "speech";
        WorkerProcess::StopParents();
        const Start first = StartOne(role, true);
        if (first.cpuMs < 0) return 1;
        std::printf("bench_workers %s: the first worker, with its parent: %.1f ms of CPU, %.1f ms\n", name,
                    first.cpuMs, first.wallMs);
        bench::Turns cpu, wall;
        std::vector<double> programMs, parentMs, workerMs;
        QStringList faults;
        const bool ran = bench::Alternate(
            rounds,
            [&](int) {
                const Start s = StartOne(role, true);
                if (!s.copy) faults << QStringLiteral("a worker was not made by its parent");
                wall.ours.push_back(s.wallMs);
                programMs.push_back(s.programMs);
                parentMs.push_back(s.parentMs);
                workerMs.push_back(s.workerMs);
                return s.cpuMs;
            },
            [&](int) {
                const Start s = StartOne(role, false);
                wall.peer.push_back(s.wallMs);
                return s.cpuMs;
            },
            &cpu);
        if (!ran) return 1;
        std::printf("  copies: %s ms of CPU; ready after %s ms\n", qPrintable(bench::EachRound(cpu.ours)),
                    qPrintable(bench::EachRound(wall.ours)));
        std::printf("  of which this process %.1f ms, the parent %.1f ms, the copy %.1f ms (medians)\n",
                    bench::Median(programMs), bench::Median(parentMs), bench::Median(workerMs));
        std::printf("  spawned: %s ms of CPU; ready after %s ms\n", qPrintable(bench::EachRound(cpu.peer)),
                    qPrintable(bench::EachRound(wall.peer)));
        bench::Outcome o;
        o.name = QStringLiteral("bench_workers %1").arg(QLatin1String(name));
        o.figure = QStringLiteral("%1 ms of CPU to ready (%2 ms)")
                       .arg(cpu.Ours(), 0, 'f', 1)
                       .arg(wall.Ours(), 0, 'f', 1);
        o.peer = QStringLiteral("a worker started as a program %1 ms of CPU (%2 ms)")
                     .arg(cpu.Peer(), 0, 'f', 1)
                     .arg(wall.Peer(), 0, 'f', 1);
        o.ratio = cpu.Ratio();
        o.target = QStringLiteral("a worker after the first <= %1 ms of CPU").arg(kTargetMs, 0, 'f', 0);
        o.met = cpu.Ours() <= kTargetMs;
        faults.removeDuplicates();
        o.faults = faults;
        pass = bench::Conclude(o) && pass;
    }
    WorkerProcess::StopParents();
    return pass ? 0 : 1;
}
