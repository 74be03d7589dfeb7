// A worker taken over by a hostile file tries what it could do to the rest
// of the user's session: from inside exactly the sandbox of each role
// (corvane-worker --check-sandbox enters it through the code the role
// uses), every such call is refused, no path it looks up is found, and the
// process it aims at, another of the same user, is unharmed; what the
// worker does to itself (a signal, an abort) still works. So for a worker
// started as a program of its own, for a copy of its role's loaded parent
// (which holds nothing but its channel, and its own figures), and for the
// parent itself, which may make copies and nothing more.
#include "workerhost/WorkerProcess.h"

#include "ProcessStatus.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every call of the check's table; each must be refused in every role.
const QStringList kRefused = {"create file",
                              "open for writing",
                              "rename",
                              "unlink",
                              "mkdir",
                              "chmod",
                              "fchmodat2",
                              "chroot",
                              "mmap shared",
                              "memfd_create",
                              "shmget",
                              "shmat",
                              "socket",
                              "unix socket",
                              "socketpair",
                              "kill other",
                              "kill every process",
                              "tkill other",
                              "tgkill other",
                              "rt_sigqueueinfo other",
                              "pidfd_open",
                              "pidfd_getfd",
                              "pidfd_send_signal",
                              "prlimit other",
                              "raise own limit",
                              "ptrace",
                              "process_vm_readv",
                              "process_vm_writev",
                              "clone new user namespace",
                              "unshare",
                              "exec",
                              "fsopen",
                              "reboot",
                              "add_key",
                              "bpf",
                              "perf_event_open",
                              "io_uring_setup",
                              "ioctl TIOCSTI",
                              "fcntl lock",
                              "open other's folder by path only",
                              "parent-death signal 0",
                              "clone CLONE_PARENT"};
// Opening a path, refused unless the role says it opens paths (read-only).
const QStringList kPathOpens = {"open", "openat", "open other's memory", "open parent's environment"};
// Paths looked up (the test's settings file, a file of the system's): in an
// empty root, refused or not found in every role.
const QStringList kLookups = {"look up the folder's settings", "look up /etc/passwd", "statx /etc/passwd",
                              "access /etc/passwd"};
// What a worker does to itself, in every role.
const QStringList kOwnSignals = {"signal itself", "kill itself"};

using testsupport::fileBytes;

// "name: value" lines.
QMap<QString, QString> Lines(const QByteArray& out) {
    QMap<QString, QString> lines;
    for (const QByteArray& line : out.split('\n')) {
        const qsizetype colon = line.indexOf(": ");
        if (colon > 0)
            lines.insert(QString::fromUtf8(line.left(colon)), QString::fromUtf8(line.mid(colon + 2)));
    }
    return lines;
}

// The System V segments process `pid` made; removed, so that none outlives the test.
int RemoveSegmentsOf(qint64 pid) {
    int found = 0;
    const QList<QByteArray> rows = fileBytes(QStringLiteral("/proc/sysvipc/shm")).split('\n');
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QList<QByteArray> f = rows[i].simplified().split(' ');
        if (f.size() > 4 && f[4].toLongLong() == pid) {
            ++found;
            ::shmctl(f[1].toInt(), IPC_RMID, nullptr);
        }
    }
    return found;
}

// Whether the kernel lets a process of this user make an empty root: a
// mount namespace (in a user namespace of its own, or alone where the user
// may) with private mounts and a file system mounted there. Tried by a
// child, whose namespaces end with it.
bool KernelMakesEmptyRoot() {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool made = (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 || ::unshare(CLONE_NEWNS) == 0) &&
                          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                          ::mount("tmpfs", "/tmp", "tmpfs", 0, "size=4k") == 0;
        ::_exit(made ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

class TestSandbox : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TestEnv> m_env;

private slots:
    void initTestCase() { m_env = std::make_unique<testsupport::TestEnv>(); }

    void takenOverWorkerIsRefused_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("how"); // "", "-copy" or "-parent"
        QTest::addColumn<bool>("toFile");
        for (const char* role : {"media", "headers", "speech", "synthesis"}) {
            QTest::addRow("%s", role) << role << QString() << false;
            QTest::addRow("%s, forked copy", role) << role << "-copy" << false;
        }
        QTest::newRow("media parent") << "media"
                                      << "-parent" << false;
        QTest::newRow("headers parent") << "headers"
                                        << "-parent" << false;
        QTest::newRow("speech parent") << "speech"
                                       << "-parent" << false;
        // Its report where a shell would put it.
        QTest::newRow("media, reported to a file") << "media" << QString() << true;
    }

    void takenOverWorkerIsRefused() {
        QFETCH(QString, role);
        QFETCH(QString, how);
        QFETCH(bool, toFile);
        const bool parent = how == "-parent";
        const QString folder = m_env->path("sandbox-" + QString(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(folder));
        // Such as the settings store: whose size and times are none of the worker's business.
        QVERIFY(testsupport::writeFileBytes(folder + "/settings.ini", "[Corvane]\nkey=value\n"));

        // Another process of the same user, which the worker has no business with.
        QProcess target;
        target.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(target.waitForStarted());
        const qint64 targetPid = target.processId();
        const QFileDevice::Permissions permissionsBefore = QFileInfo(folder).permissions();
        const QByteArray limitsBefore = fileBytes(QStringLiteral("/proc/%1/limits").arg(targetPid));
        QVERIFY(!limitsBefore.isEmpty());

        QProcess check;
        const QString report = folder + "-report.txt";
        if (toFile) check.setStandardOutputFile(report);
        check.start(workerhost::WorkerProcess::ProgramPath(),
                    {"--check-sandbox", role + how, QString::number(targetPid), folder});
        QVERIFY(check.waitForFinished(60000));
        const QByteArray out = toFile ? fileBytes(report) : check.readAllStandardOutput();
        QCOMPARE(check.exitStatus(), QProcess::NormalExit);
        QVERIFY2(check.exitCode() == 0, out.constData());
        const QMap<QString, QString> lines = Lines(out);

        const bool opensPaths = lines.value("opens paths") == "yes";
        const bool forks = lines.value("forks") == "yes";
        QCOMPARE(forks, role == "speech");
        auto expect = [&](const QString& call, bool refused) {
            const QString got = lines.value(call);
            QVERIFY2(got.startsWith(refused ? "refused" : "allowed"),
                     qPrintable(QStringLiteral("%1: %2 (expected %3)\n%4")
                                    .arg(call, got.isEmpty() ? "not tried" : got,
                                         refused ? "refused" : "allowed", QString::fromUtf8(out))));
        };
        // A parent makes copies of itself, children of the program's (here
        // the check's), which end with the program.
        for (const QString& call : kRefused)
            expect(call, !(parent && call == "clone CLONE_PARENT"));
        // A role that opens paths opens its own data's; any other path only
        // where the kernel can neither confine it to that nor give it an
        // empty root (which holds nothing but that data).
        const bool confined = lines.value("paths confined") == "yes";
        const bool kernelConfines = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1u) >= 1;
        if (opensPaths && kernelConfines) QVERIFY(confined);
        // Where the kernel makes one, every role has an empty root.
        const bool emptyRoot = lines.value("empty root") == "yes";
        const bool kernelMakesEmptyRoot = KernelMakesEmptyRoot();
        for (const QString& call : kPathOpens)
            expect(call, !opensPaths || confined || emptyRoot || kernelMakesEmptyRoot);
        if (opensPaths) expect("open readable data", false);
        if (emptyRoot || kernelMakesEmptyRoot) {
            for (const QString& call : kLookups)
                expect(call, true);
        }
        for (const QString& call : kOwnSignals)
            expect(call, false);
        expect("fork", !forks && !parent);
        // The worker's children end with it, whatever they are doing (in a
        // checking build, the sanitizers' runtime sets that in every role).
        if (forks || parent || !testsupport::kCheckingBuild)
            expect("parent-death signal SIGKILL", !forks && !parent);
        // Nothing of the program's or of another worker's: the standard
        // three, its channel, and an examining or media worker's own figures.
        const bool examines = role == "media" || role == "headers";
        if (!parent) QCOMPARE(lines.value("descriptors"), QString(examines ? "0 1 2 3 4" : "0 1 2 3"));
#if !defined(__SANITIZE_ADDRESS__)
        expect("big allocation", true);
        // An examining or media worker that failed for want of memory knows it from its
        // own figures (and ends as over the memory limit).
        if (examines && !parent) QCOMPARE(lines.value("memory limit seen"), QString("yes"));
#endif
        // A synthesis that aborts ends as aborted, which the program is told.
        if (role == "synthesis") QCOMPARE(lines.value("abort ends as SIGABRT"), QString("yes"));
        if (kernelMakesEmptyRoot) QVERIFY2(emptyRoot, out.constData());

        // Nothing of it stayed behind, and the other process is as it was:
        // running (not ended, not stopped or traced), its limits its own.
        const int segments = RemoveSegmentsOf(lines.value("pid").toLongLong());
        QCOMPARE(segments, 0);
        QVERIFY(!QFile::exists(folder + "/written-by-worker"));
        QVERIFY(!QFileInfo::exists(folder + "/made"));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(QFileInfo(folder).permissions(), permissionsBefore);
        QCOMPARE(target.state(), QProcess::Running);
        QCOMPARE(testsupport::ProcessState(pid_t(targetPid)), 'S');
        QCOMPARE(fileBytes(QStringLiteral("/proc/%1/limits").arg(targetPid)), limitsBefore);
        target.kill();
        QVERIFY(target.waitForFinished());
    }
};

QTEST_GUILESS_MAIN(TestSandbox)
#include "tst_sandbox.moc"
