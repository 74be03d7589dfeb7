// What the program and its media workers together spend: CPU time (this
// process, the workers still running, and those already ended) and peak
// memory (this process's, and a bound for the workers' from the largest
// peak any of them reached).
#pragma once

#include "wire/WorkerProtocol.h"
#include "workerhost/MediaWorkers.h"

#include "ProcessStatus.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <map>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

inline double RusageCpu(int who) {
    rusage ru{};
    getrusage(who, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The program's child processes as they are now, ended ones not yet reaped
// included, each with the CPU it has spent.
inline std::map<pid_t, double> ChildrenCpu() {
    std::map<pid_t, double> out;
    const pid_t self = ::getpid();
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        if (!number) continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = f.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13 || fields[1].toInt() != self) continue;
        out[pid] = double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    return out;
}

// All the CPU the program's children have spent so far: those reaped, and
// those not yet (a worker the pool let go is reaped a moment later, and
// its CPU belongs to the work that made it, not to the next).
inline double AllChildrenCpu() {
    for (;;) {
        const std::map<pid_t, double> before = ChildrenCpu();
        const double reaped = RusageCpu(RUSAGE_CHILDREN);
        const std::map<pid_t, double> after = ChildrenCpu();
        // A child reaped between the two looks would be counted twice.
        const bool steady = std::all_of(before.begin(), before.end(),
                                        [&](const auto& c) { return after.count(c.first) > 0; });
        if (!steady) continue;
        double total = reaped;
        for (const auto& c : after)
            total += c.second;
        return total;
    }
}

class ProgramSpend {
public:
    ProgramSpend() : m_self(RusageCpu(RUSAGE_SELF)), m_children(AllChildrenCpu()) {}
    // This process and its children (the workers) since this was made.
    double cpu() const { return RusageCpu(RUSAGE_SELF) - m_self + AllChildrenCpu() - m_children; }
    // The highest peak (VmHWM) of any worker, running or ended, in KB.
    static qint64 WorkerPeakKb() {
        rusage ru{};
        getrusage(RUSAGE_CHILDREN, &ru);
        qint64 peak = ru.ru_maxrss;
        for (const pid_t pid : workerhost::media::LiveWorkerPids())
            peak = std::max(peak, StatusKb(pid, "VmHWM"));
        return peak;
    }

private:
    double m_self = 0;
    double m_children = 0;
};

// What starting an examining worker and examining an ordinary file with it
// costs on this machine as it is loaded now (the slowest of three tries):
// the room a bound on the workers' CPU leaves for each worker that the pool
// starts or replaces on the way, which a busy or slow machine makes dearer
// alike. Both the examiners' parent and the parent with FFmpeg (whose
// copies examine what the headers leave open) are started first, outside
// any bound, as a running program has them by then.
inline double WorkerStartCpu(const QString& ordinaryFile) {
    // The background starts are done first (StopIdleWorkers waits for
    // them), so that none falls in a try.
    workerhost::media::PrepareInBackground();
    std::thread([] {
        QString why;
        workerhost::media::GiveBackDecoder(workerhost::media::TakeDecoder(&why));
    }).join();
    double slowest = 0;
    for (int i = 0; i < 3; ++i) {
        workerhost::media::StopIdleWorkers();
        const ProgramSpend spend;
        // Off the calling thread, which may be a window's (never to wait on a worker).
        std::thread([&] { workerhost::media::Examine(ordinaryFile); }).join();
        slowest = std::max(slowest, spend.cpu());
    }
    return slowest;
}

// A bound on what the program and its workers spend on a piece of work:
// `limits` seconds of CPU the work's own worker requests may take, and a
// worker start (`startCpu`, WorkerStartCpu) for each worker the pool may
// start on the way (its examiners, a decoder and its spare).
inline double WorkersCpuBound(double limits, double startCpu) {
    return limits + (workerhost::media::ExaminerCount() + 2) * startCpu + 0.25;
}

// The same for examining `files` files each of which may meet the examining
// CPU limit, its worker then being replaced.
inline double ExaminationCpuBound(qsizetype files, double startCpu) {
    return WorkersCpuBound(double(files) * (wire::kExamineCpuMs / 1000.0 + startCpu), startCpu);
}

} // namespace testsupport
