// The CPU a fresh start costs: the program started with a saved list of 20
// files of the collection's mix (FormatsMix.h), counted in all its processes
// (the program, the workers' parents, the workers) from its start until it is
// idle with the list's rows in, beside a bare Qt main window shown
// (bench_startup_bare) plus TagLib reading the same 20 files' lengths and
// tags. The two sides take turns for several rounds; medians are compared.
// Needs a display: scripts/bench.sh runs it under xvfb-run when there is none.
//
//   bench_startup_cpu [rounds]            the comparison; exits 1 when the
//                                         target is missed or a start fails
//   bench_startup_cpu --corvane           one start of the program; prints
//                                         "loaded <rows>" once its first list is read
//   bench_startup_cpu --taglib <file>...  TagLib reads the files; prints "cpu <s>"
//
// This process is the subreaper of every start: a worker or parent left
// behind by the program when it ends is handed to it and waited for here, so
// that RUSAGE_CHILDREN holds the whole tree's CPU once the start has ended.
// The program is idle once its list is read and its tree has spent less than
// kQuietCpuMs in the last kQuietMs; it is then killed (from here, so that the
// watching costs it nothing) and everything it left is waited for.
#include "BenchSupport.h"
#include "ExamineSums.h"
#include "FormatsMix.h"
#include "ListReading.h"
#include "app/StartApplication.h"
#include "controls/cGrid.h"
#include "core/AppPaths.h"
#include "core/SingleInstance.h"
#include "dialogs/RealServices.h"
#include "listviews/ItemsTree.h"
#include "mainwindow/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kTarget = 3.0;
constexpr int kFiles = 20;
// Idle: less than this CPU in the tree's threads, and not a clock tick of
// any of its processes, over the last kQuietMs.
constexpr double kQuietCpuMs = 3.0;
constexpr qint64 kQuietMs = 1000;
constexpr int kPollMs = 50;
constexpr qint64 kGiveUpMs = 60000;

int runCorvane(int argc, char** argv) {
    // As the program's main() does.
    app::AskDesktopAhead();
    QApplication app(argc, argv);
    core::setServices(std::make_unique<dialogs::RealServices>());
    QApplication::setQuitOnLastWindowClosed(false);
    core::SingleInstance instance(core::ProgramFolder());
    if (instance.HandOverOrListen(QString())) return 1;
    if (!app::StartApplication(QString())) return 1;
    frmMain* main = frmMain::instance();
    auto loaded = [main] {
        std::printf("loaded %d\n", int(main->cGrid1->Rows()));
        std::fflush(stdout);
    };
    if (main->m_cTree->IsLoading())
        QObject::connect(main->m_cTree, &listviews::ItemsTree::LoadEnded, main, loaded,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    else
        QMetaObject::invokeMethod(main, loaded, Qt::QueuedConnection);
    return app.exec();
}

int runTagLib(int argc, char** argv) {
    const double cpu0 = bench::CpuSeconds();
    qint64 sum = 0;
    for (int i = 2; i < argc; ++i)
        sum += bench::TagLibSum(QString::fromLocal8Bit(argv[i]));
    std::printf("cpu %.6f sum %lld\n", bench::CpuSeconds() - cpu0, (long long)sum);
    return sum > 0 ? 0 : 1;
}

// Clock ticks of a process and its threads (utime + stime), from /proc;
// its parent in `parent`. -1 when it is gone.
qint64 Ticks(pid_t pid, pid_t* parent) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the name: state (0), ppid (1), ... utime (11), stime (12).
    if (fields.size() < 13) return -1;
    if (parent) *parent = pid_t(fields[1].toLongLong());
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// What the tree under `root` has spent so far, as far as it still runs:
// clock ticks of each process (its ended threads included, but coarse) and
// nanoseconds of its live threads (fine); and the root's own ticks.
struct TreeCpu {
    qint64 ticks = 0;
    qint64 threadNs = 0;
    qint64 rootTicks = 0;
    // Quiet since `earlier`: not a tick more, and less than `ms` of the threads'.
    bool QuietSince(const TreeCpu& earlier, double ms) const {
        return ticks == earlier.ticks && double(threadNs - earlier.threadNs) / 1e6 < ms;
    }
};

TreeCpu TreeCpuOf(pid_t root) {
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, qint64> ticks;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = pid_t(name.toLongLong(&numeric));
        if (!numeric) continue;
        pid_t parent = -1;
        const qint64 t = Ticks(pid, &parent);
        if (t < 0) continue;
        parents[pid] = parent;
        ticks[pid] = t;
    }
    std::set<pid_t> tree{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : parents)
            if (tree.count(parent) && tree.insert(pid).second) grew = true;
    }
    TreeCpu cpu;
    cpu.rootTicks = ticks.count(root) ? ticks[root] : 0;
    for (pid_t pid : tree) {
        if (!ticks.count(pid)) continue;
        cpu.ticks += ticks[pid];
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(tasks + "/" + task + "/schedstat");
            if (f.open(QIODevice::ReadOnly)) cpu.threadNs += f.readAll().split(' ').value(0).toLongLong();
        }
    }
    return cpu;
}

double TicksToMs(qint64 ticks) {
    return double(ticks) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Waits for every child of this process (the start and what it left).
void WaitForAll() {
    while (true) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0 && errno == EINTR) continue;
        if (pid < 0) break;
    }
}

struct Run {
    double cpuMs = -1;     // the tree's CPU; negative on failure
    double programMs = -1; // the program's own, in clock ticks, when watched
    QByteArray out;        // what it printed
};

// Starts `program` with `arguments`; with `watch`, kills it once it has said
// "loaded" and its tree is quiet, else lets it end by itself. The CPU of the
// whole tree, from RUSAGE_CHILDREN once everything is waited for.
Run RunTree(const QString& program, const QStringList& arguments, bool watch) {
    Run run;
    WaitForAll();
    const double before = bench::CpuSeconds(RUSAGE_CHILDREN);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return run;
    std::vector<QByteArray> args{QFile::encodeName(program)};
    for (const QString& a : arguments)
        args.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return run;
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(pipeFds[1]);
    QElapsedTimer clock;
    clock.start();
    bool loaded = false, ended = false;
    std::deque<std::pair<qint64, TreeCpu>> samples; // since loaded
    while (clock.elapsed() < kGiveUpMs) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, kPollMs) > 0) {
            char buf[4096];
            const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
            if (n <= 0) {
                ended = true;
                break;
            }
            run.out.append(buf, n);
        }
        if (!watch) continue;
        if (!loaded && run.out.contains("loaded ")) loaded = true;
        if (!loaded) continue;
        const qint64 now = clock.elapsed();
        samples.emplace_back(now, TreeCpuOf(child));
        while (samples.size() > 1 && now - samples[1].first >= kQuietMs)
            samples.pop_front();
        if (now - samples.front().first >= kQuietMs &&
            samples.back().second.QuietSince(samples.front().second, kQuietCpuMs)) {
            run.programMs = TicksToMs(samples.back().second.rootTicks);
            break;
        }
    }
    ::close(pipeFds[0]);
    if (watch || !ended) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // What it left (its workers and their parents, which end with it) is
    // handed to this process and waited for.
    WaitForAll();
    const bool ok = watch ? loaded : (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (ok && clock.elapsed() < kGiveUpMs) run.cpuMs = (bench::CpuSeconds(RUSAGE_CHILDREN) - before) * 1000.0;
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--corvane") return runCorvane(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--taglib") return runTagLib(argc, argv);

    QCoreApplication app(argc, argv);
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::fprintf(stderr, "bench_startup_cpu: cannot collect the program's processes\n");
        return 1;
    }
    const QString cacheFolder = bench::MixCacheFolder();
    if (cacheFolder.isEmpty()) return 1;
    const std::vector<bench::CachedFile> sources = bench::CachedMix(QDir(cacheFolder));
    if (int(sources.size()) < kFiles) return 1;
    // 20 files of the mix, its formats interleaved as bench_formats lists them.
    QStringList files;
    for (int i = 0; i < kFiles; ++i)
        files << sources[size_t(i * 7 % int(sources.size()))].path;

    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    bench::UseFreshProgramHome(dir.path());
    // The saved list the program opens first.
    if (!QDir().mkpath(dir.path() + "/home/Main") ||
        !bench::WriteList(dir.path() + "/home/Main/Mix.flst", files))
        return 1;

    const QString self = QCoreApplication::applicationFilePath();
    const QString bareProgram = QCoreApplication::applicationDirPath() + "/bench_startup_bare";
    QStringList tagLibArgs{"--taglib"};
    tagLibArgs += files;
    int rowsSeen = -1;
    std::vector<double> programCpu;
    auto corvane = [&](int) {
        const Run r = RunTree(self, {"--corvane"}, true);
        const int at = r.out.indexOf("loaded ");
        rowsSeen = at < 0 ? -1 : r.out.mid(at + 7).split('\n').value(0).toInt();
        programCpu.push_back(r.programMs);
        return r.cpuMs;
    };
    std::vector<double> bareCpu, tagLibCpu;
    auto peer = [&](int) {
        const Run bare = RunTree(bareProgram, {}, false);
        const Run tagLib = RunTree(self, tagLibArgs, false);
        const int at = tagLib.out.indexOf("cpu ");
        if (bare.cpuMs < 0 || tagLib.cpuMs < 0 || at < 0) return -1.0;
        bareCpu.push_back(bare.cpuMs);
        tagLibCpu.push_back(tagLib.out.mid(at + 4).split(' ').value(0).toDouble() * 1000.0);
        return bareCpu.back() + tagLibCpu.back();
    };
    // The first start installs the settings and the assets; later ones are
    // ordinary starts.
    if (corvane(0) < 0 || peer(0) < 0) {
        std::fprintf(stderr, "bench_startup_cpu: a start failed (is there a display?)\n");
        return 1;
    }
    bareCpu.clear();
    tagLibCpu.clear();
    programCpu.clear();
    bench::Turns turns;
    if (!bench::Alternate(bench::CountArg(argc, argv, 1, bench::Rounds(7)), corvane, peer, &turns)) {
        std::fprintf(stderr, "bench_startup_cpu: a start failed\n");
        return 1;
    }
    std::printf("CPU from the start until idle, %zu rounds each (median):\n", turns.ours.size());
    std::printf("  Corvane, all its processes   : %7.1f ms (%s)\n", turns.Ours(),
                qPrintable(bench::EachRound(turns.ours)));
    std::printf("  of it the program process    : %7.1f ms (to the clock tick)\n", bench::Median(programCpu));
    std::printf("  bare Qt window               : %7.1f ms\n", bench::Median(bareCpu));
    std::printf("  TagLib reading the %d files  : %7.1f ms\n", kFiles, bench::Median(tagLibCpu));
    bench::Outcome o;
    o.name = QStringLiteral("bench_startup_cpu");
    o.figure = QStringLiteral("Corvane %1 ms CPU (program %2 ms, the rest its workers) with %3 files listed")
                   .arg(turns.Ours(), 0, 'f', 0)
                   .arg(bench::Median(programCpu), 0, 'f', 0)
                   .arg(kFiles);
    o.peer = QStringLiteral("bare Qt window %1 ms + TagLib %2 ms")
                 .arg(bench::Median(bareCpu), 0, 'f', 0)
                 .arg(bench::Median(tagLibCpu), 0, 'f', 0);
    o.ratio = turns.Ratio();
    o.target = QStringLiteral("%1").arg(kTarget, 0, 'f', 1);
    o.met = o.ratio <= kTarget;
    if (rowsSeen != kFiles) o.faults << QStringLiteral("%1 rows shown of %2").arg(rowsSeen).arg(kFiles);
    return bench::Conclude(o) ? 0 : 1;
}
