// Examining a mix of formats as a collection holds it (MP3 CBR and VBR with
// a VBR header, a few VBR without one, Ogg Vorbis, Opus, FLAC, WMA, WAV; 3
// to 5 minutes each, tagged): a list of them read by the list reader
// (itemlists::ListEngine, its threads sending the next few records' files to
// the workers together, lengths and tags, until every row is ready), and the
// files one at a time through the converter, against TagLib reading the
// same files' lengths and tags one after the other, the two taking turns
// for several rounds. Beside the times, the CPU of the program and its workers
// and TagLib's; and, per format, the CPU one examination costs in process,
// read from the headers and read by FFmpeg's search alone. Every length is
// held to the tone's true length, and every tag ours reads to TagLib's.
// The files are made once into a cache folder (CORVANE_BENCH_CACHE, else
// the user's cache folder) and linked into a temporary folder under as many
// names as the list has items.
// Usage: bench_formats [item count, default 600]
#include "BenchSupport.h"
#include "ExamineSums.h"
#include "FormatsMix.h"
#include "ListReading.h"
#include "components/cAudioConverter.h"
#include "itemlists/ListEngine.h"
#include "readers/MediaExamine.h"
#include "workerhost/MediaWorkers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = bench::CountArg(argc, argv, 1, 600);
    const QString cacheFolder = bench::MixCacheFolder();
    if (cacheFolder.isEmpty()) return 1;
    const QDir cache(cacheFolder);
    QElapsedTimer made;
    made.start();
    const std::vector<bench::CachedFile> sources = bench::CachedMix(cache);
    if (sources.empty()) return 1;
    std::printf("bench_formats: %zu files of the mix in %s (%.1f s to find or make)\n", sources.size(),
                qPrintable(cache.path()), double(made.elapsed()) / 1000.0);

    // The list: the mix under `count` names, in the order a collection
    // would list them (formats interleaved).
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    QStringList files;
    std::vector<const bench::CachedFile*> of;
    for (int i = 0; i < count; ++i) {
        const bench::CachedFile& s = sources[size_t(i * 7 % int(sources.size()))];
        const QString name =
            dir.filePath(QStringLiteral("item%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(s.shape->extension));
        if (::link(QFile::encodeName(s.path).constData(), QFile::encodeName(name).constData()) != 0 &&
            !QFile::copy(s.path, name))
            return 1;
        files << name;
        of.push_back(&s);
    }

    const QString listPath = dir.filePath("Mix.flst");
    if (!bench::WriteList(listPath, files)) return 1;

    components::cAudioConverter converter;
    int failures = 0;
    std::map<QString, qint64> lengths; // the last length each file was given
    auto ours = [&](const QString& f) { return bench::ConverterSum(converter, f, &failures, &lengths[f]); };
    auto tagLib = [](const QString& f) { return bench::TagLibSum(f); };
    qint64 ourSum = 0, tagLibSum = 0;
    std::vector<double> ourCpu, workersCpu, tagLibCpu; // per file, microseconds
    int listShown = 0;                                 // rows the list reader gave in its last round
    auto asListed = [&](int) {
        // The workers' clocks are read by a walk over /proc, a few ms of
        // this process's CPU: outside the span its own clock measures.
        const double workers0 = bench::ChildrenCpu();
        const double self0 = bench::CpuSeconds();
        const double us = bench::ReadListMicros(listPath, &listShown);
        const double self1 = bench::CpuSeconds();
        const double workers1 = bench::ChildrenCpu();
        ourCpu.push_back((self1 - self0) * 1e6 / double(files.size()));
        workersCpu.push_back((workers1 - workers0) * 1e6 / double(files.size()));
        return us;
    };
    auto tagLibTimed = [&](int) {
        const double cpu0 = bench::CpuSeconds();
        const double us = bench::MicrosPerFile(files, tagLib, &tagLibSum);
        tagLibCpu.push_back((bench::CpuSeconds() - cpu0) * 1e6 / double(files.size()));
        return us;
    };
    // The workers start before the first round is timed, as they do at the program's start.
    ours(files.first());
    bench::Turns turns, single;
    // Rounds of a fraction of a second each: nine, so that a few of them
    // slowed by whatever else the machine runs move no median.
    bench::Alternate(bench::Rounds(9), asListed, tagLibTimed, &turns);
    bench::Alternate(
        bench::Rounds(5), [&](int) { return bench::MicrosPerFile(files, ours, &ourSum); },
        [&](int) { return bench::MicrosPerFile(files, tagLib, &tagLibSum); }, &single);

    // Per format, in this process: the examination as the workers run it,
    // and FFmpeg's reading alone (what every file but an MP3 cost before
    // the headers were read), against TagLib.
    std::printf("  CPU per file in process, median of %d passes over each format's files:\n",
                bench::Rounds(5));
    std::printf("  %-20s %12s %14s %10s\n", "format", "examination", "FFmpeg alone", "TagLib");
    for (const bench::Shape& shape : bench::Mix()) {
        QStringList some;
        for (const bench::CachedFile& s : sources)
            if (s.shape == &shape) some << s.path;
        auto cpuPerFile = [&](const std::function<void(const QString&)>& read) {
            std::vector<double> v;
            for (int r = 0; r < bench::Rounds(5); ++r) {
                const double c0 = bench::CpuSeconds();
                for (const QString& f : some)
                    read(f);
                v.push_back((bench::CpuSeconds() - c0) * 1e6 / double(some.size()));
            }
            return bench::Median(v);
        };
        auto inProcess = [](bool headers) {
            return [headers](const QString& f) {
                const int fd = ::open(QFile::encodeName(f).constData(), O_RDONLY);
                if (headers)
                    readers::ExamineMedia(fd, f);
                else
                    readers::ExamineMediaWithFFmpeg(fd, f);
                ::close(fd);
            };
        };
        std::printf("  %-20s %9.0f us %11.0f us %7.0f us\n", shape.name, cpuPerFile(inProcess(true)),
                    cpuPerFile(inProcess(false)), cpuPerFile([&](const QString& f) { tagLib(f); }));
    }

    std::printf("  peak memory (ru_maxrss) after the passes: %.1f MB\n", bench::MaxRssMb());
    std::printf(
        "  the list reader (rows with lengths and tags, %d threads):     %8.1f us per item (median)\n",
        workerhost::media::ExaminerCount(), turns.Ours());
    std::printf("  TagLib    (FileRef: length + tags):                          %8.1f us per item (median)\n",
                turns.Peer());
    std::printf("  rounds as a list is read: %s us; TagLib %s us\n", qPrintable(bench::EachRound(turns.ours)),
                qPrintable(bench::EachRound(turns.peer)));
    std::printf("  CPU per item as a list is read: program %.1f us and its workers %.1f us, TagLib %.1f us\n",
                bench::Median(ourCpu), bench::Median(workersCpu), bench::Median(tagLibCpu));
    std::printf("  converter, one file at a time, nothing sent ahead:          %8.1f us per item (median), "
                "%.3f x TagLib's %.1f\n",
                single.Ours(), single.Ratio(), single.Peer());
    std::printf("  files refused: %d, rows not shown by the list reader: %lld; checksum converter %lld, "
                "TagLib %lld\n",
                failures, (long long)(files.size() - listShown), (long long)ourSum, (long long)tagLibSum);

    bench::Outcome o;
    o.name = QStringLiteral("bench_formats");
    o.figure = QStringLiteral("%1 us/item, CPU %2 us/item (program %3, workers %4)")
                   .arg(turns.Ours(), 0, 'f', 1)
                   .arg(bench::Median(ourCpu) + bench::Median(workersCpu), 0, 'f', 1)
                   .arg(bench::Median(ourCpu), 0, 'f', 1)
                   .arg(bench::Median(workersCpu), 0, 'f', 1);
    o.peer = QStringLiteral("TagLib %1 us/item, CPU %2 us/item")
                 .arg(turns.Peer(), 0, 'f', 1)
                 .arg(bench::Median(tagLibCpu), 0, 'f', 1);
    o.ratio = turns.Ratio();
    // The CPU of the program and its workers as a list is read, against TagLib's.
    const double cpuRatio = (bench::Median(ourCpu) + bench::Median(workersCpu)) / bench::Median(tagLibCpu);
    o.figure += QStringLiteral(", CPU %1x TagLib's").arg(cpuRatio, 0, 'f', 2);
    o.target = QStringLiteral("ratio <= 1.0, CPU <= 1.5x");
    o.met = o.ratio <= 1.0 && cpuRatio <= 1.5;
    if (failures) o.faults << QStringLiteral("%1 items refused").arg(failures);
    if (listShown != files.size())
        o.faults << QStringLiteral("%1 rows not shown by the list reader").arg(files.size() - listShown);
    // Every length within 0.1 s or 1 % of the tone written; the wrong ones
    // counted by shape, with one of each.
    std::map<QString, std::pair<int, QString>> wrong;
    for (int i = 0; i < files.size(); ++i) {
        const bench::CachedFile& s = *of[size_t(i)];
        const qint64 truth = qint64(s.seconds) * 1000;
        const qint64 ms = lengths.count(files[i]) ? lengths[files[i]] : 0;
        if (std::llabs(ms - truth) <= std::max<qint64>(100, truth / 100)) continue;
        auto& [n, example] = wrong[s.shape->name];
        if (n++ == 0)
            example =
                QStringLiteral("%1: %2 ms for %3 ms").arg(QFileInfo(s.path).fileName()).arg(ms).arg(truth);
    }
    for (const auto& [shape, w] : wrong)
        o.faults
            << QStringLiteral("%1 items of %2 with a wrong length (%3)").arg(w.first).arg(shape, w.second);
    // Both sides read the same tags of every file of the mix; their lengths
    // are held to the tone's above (TagLib estimates some).
    for (const bench::CachedFile& s : sources) {
        const QString d =
            bench::Disagreement(s.path, bench::ReadOurs(converter, s.path), bench::ReadTagLib(s.path), false);
        if (!d.isEmpty()) o.faults << d;
    }
    return bench::Conclude(o) ? 0 : 1;
}
