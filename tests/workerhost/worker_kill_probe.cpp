// Starts work in worker processes and kills itself (SIGKILL) in the middle
// of it, first printing "pid <n>" for each worker, parent of workers and
// synthesis that runs then; tst_workerprocess checks that none of them
// outlives it.
//
//   examine <folder>  examines files of the folder while they are swapped with
//                     FIFOs, and is killed in the middle of its second round
//   convert <folder>  converts a long WAV to MP3, killed at its first progress
//   speech <folder>   speaks a long text into a WAV, killed once the
//                     synthesis runs (which it stops first, SIGSTOP)
#include "components/cAudioConverter.h"
#include "components/cOrlath.h"
#include "workerhost/MediaWorkers.h"
#include "workerhost/SpeechWorkers.h"
#include "workerhost/WorkerProcess.h"

#include "WavFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace media = workerhost::media;

namespace {

[[noreturn]] void DieWith(std::vector<pid_t> pids) {
    using Role = workerhost::WorkerProcess::Role;
    for (const auto role : {Role::Media, Role::Headers, Role::Speech})
        if (const pid_t parent = workerhost::WorkerProcess::ParentPid(role); parent > 0)
            pids.push_back(parent);
    for (const pid_t pid : pids)
        std::printf("pid %d\n", int(pid));
    std::fflush(stdout);
    std::raise(SIGKILL);
    std::abort();
}

int Examine(const QString& folder) {
    testsupport::WavSpec spec;
    const QByteArray pcm = testsupport::tonePcm(spec, 4410);
    QStringList files;
    std::vector<std::pair<QByteArray, QByteArray>> swaps;
    for (int i = 0; i < 3 * 6; ++i) {
        const QString path = QStringLiteral("%1/file%2.wav").arg(folder).arg(i);
        if (!testsupport::writeWav(path, spec, pcm)) return 101;
        const QByteArray fifo = QFile::encodeName(path + ".fifo");
        if (::mkfifo(fifo.constData(), 0600) != 0) return 101;
        files << path;
        swaps.emplace_back(QFile::encodeName(path), fifo);
    }
    // Each name is a file one moment and a FIFO the next (a FIFO found
    // there is refused without waiting on it, a file examined).
    std::thread([swaps] {
        for (;;)
            for (const auto& [file, fifo] : swaps)
                ::syscall(SYS_renameat2, AT_FDCWD, file.constData(), AT_FDCWD, fifo.constData(),
                          RENAME_EXCHANGE);
    }).detach();
    // Killed in the middle of the second round, with the pool at work.
    static std::atomic<int> examined{0};
    const int killAt = int(files.size()) + int(files.size()) / 2;
    std::thread([killAt] {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 120000) {
            if (examined.load() >= killAt && !media::ExaminerPids().empty()) DieWith(media::LiveWorkerPids());
            ::usleep(1000);
        }
        std::fprintf(stderr, "the examinations never got under way\n");
        std::_Exit(102);
    }).detach();
    for (;;) {
        std::vector<workerhost::SourceFile> checked;
        for (const QString& path : files)
            checked.push_back(workerhost::OpenSourceFile(path));
        media::ExamineAhead(std::move(checked));
        for (const QString& path : files) {
            media::Examine(path);
            ++examined;
        }
    }
}

int Convert(const QString& folder) {
    testsupport::WavSpec spec;
    const QString source = folder + "/long.wav";
    if (!testsupport::writeWav(source, spec, testsupport::tonePcm(spec, qint64(44100) * 120))) return 101;
    components::cAudioConverter c;
    c.setOutputFormat(3); // MP3: slow enough to be caught halfway
    QObject::connect(&c, &components::cAudioConverter::Progress, [](qint32 percent) {
        if (percent > 0) DieWith(media::LiveWorkerPids());
    });
    c.setSourceFile(source);
    c.setDestinationFile(folder + "/long.mp3");
    c.StartConvert();
    QTimer::singleShot(120000, qApp, [] { QCoreApplication::exit(102); });
    return QCoreApplication::exec();
}

int Speak(const QString& folder) {
    components::cOrlath speech;
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("The quick brown fox jumps over the lazy dog, and then it runs away. ");
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        const std::vector<pid_t> children = workerhost::speech::SynthesisPids();
        if (children.empty()) return;
        std::vector<pid_t> pids = children;
        pids.push_back(workerhost::speech::WorkerPid());
        for (const pid_t child : children)
            ::kill(child, SIGSTOP); // it cannot notice anything: only its parent's end ends it
        DieWith(pids);
    });
    poll.start(1);
    speech.SpeakToWave(text, folder + "/speech.wav");
    std::fprintf(stderr, "the speech ended before it was seen running\n");
    return 102;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 100;
    const QByteArray mode = argv[1];
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (mode == "examine") return Examine(folder);
    if (mode == "convert") return Convert(folder);
    if (mode == "speech") return Speak(folder);
    return 100;
}
