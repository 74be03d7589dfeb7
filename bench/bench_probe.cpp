// How long examining one item takes, as a list of such files is read (the
// list reader's threads examining each record's file, length and tags, the
// next few records' files sent to the workers together), against TagLib
// reading the same length and tags one file after the other, the two taking
// turns for several rounds; and, for the figures, the same one file at a
// time with nothing sent ahead, a whole round trip to a worker each. Three
// sets of files, each file a different piece of changing sound: VBR with a
// Xing header, VBR without a VBR header (its frames counted through the
// file) and CBR without one. Both must find the same tags in every file,
// and ours every length within a millisecond of what the file's frames
// last; TagLib's lengths must agree too where it reads rather than
// estimates them.
// Usage: bench_probe [file count, default 1000]
#include "BenchSupport.h"
#include "ExamineSums.h"
#include "ListReading.h"
#include "components/cAudioConverter.h"
#include "itemlists/ItemsListFile.h"
#include "workerhost/MediaWorkers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

QByteArray TextFrame(const char* id, const QByteArray& text) {
    return bench::Id3v23Frame(id, '\0' + text); // Latin-1
}

// An ID3v2.3 tag with the seven fields, and the matching ID3v1 tag.
QByteArray Id3v2(int n) {
    QByteArray frames = TextFrame("TIT2", "Title number " + QByteArray::number(n)) +
                        TextFrame("TPE1", "Artist " + QByteArray::number(n % 37)) +
                        TextFrame("TALB", "Album " + QByteArray::number(n % 11)) +
                        TextFrame("TYER", QByteArray::number(1960 + n % 60)) +
                        TextFrame("TRCK", QByteArray::number(n % 20 + 1) + "/20") + TextFrame("TCON", "Rock");
    const QByteArray comm = QByteArray(1, '\0') + "eng" + '\0' + "Comment for file " + QByteArray::number(n);
    frames += bench::Id3v23Frame("COMM", comm);
    frames += QByteArray(256, '\0'); // padding, as taggers leave it
    return bench::Id3v23Tag(frames);
}

QByteArray Id3v1(int n) {
    auto field = [](QByteArray s, int len) {
        s.truncate(len);
        return s + QByteArray(len - s.size(), '\0');
    };
    return "TAG" + field("Title number " + QByteArray::number(n), 30) + field("Artist", 30) +
           field("Album", 30) + field(QByteArray::number(1960 + n % 60), 4) + field("Comment", 28) + '\0' +
           char(n % 20 + 1) + char(17);
}

// The encodes the pieces are cut from: ten minutes of changing sound
// (bench::VariedSource), one VBR (LAME's -V 4) and one CBR at 128 kbps,
// neither with tags nor a VBR header.
constexpr int kSourceSeconds = 600;

// Encodes both at once; false, with ffmpeg's words, when either failed.
bool EncodeSources(const QString& vbr, const QString& cbr) {
    QProcess encoders[2];
    for (int i = 0; i < 2; ++i)
        encoders[i].start("ffmpeg", QStringList{"-v", "error", "-y"} +
                                        bench::VariedSource(kSourceSeconds, 44100, 2) +
                                        QStringList{"-c:a", "libmp3lame"} +
                                        (i == 0 ? QStringList{"-q:a", "4"} : QStringList{"-b:a", "128k"}) +
                                        QStringList{"-write_xing", "0", "-id3v2_version", "0", "-write_id3v1",
                                                    "0", i == 0 ? vbr : cbr});
    bool ok = true;
    for (QProcess& ff : encoders)
        if (!ff.waitForFinished(1800000) || ff.exitStatus() != QProcess::NormalExit || ff.exitCode() != 0) {
            std::fprintf(stderr, "bench_probe: ffmpeg failed: %s\n", ff.readAllStandardError().constData());
            ok = false;
        }
    return ok;
}

// A piece of an encode: its audio as ffmpeg wrote it, and how long that is.
struct Piece {
    QString path;
    qint64 ms = 0; // the frames it holds, as ffmpeg's cut times give them
};

// Cuts `count` pieces of 10 to 50 s out of `source` into `folder`, copying
// its frames with ffmpeg's segment muxer, which writes a VBR header counting
// each piece's frames (Xing where the bit rate varies, else Info) when
// `header`, and none otherwise. Each cut starts at another point of the
// source and cuts at other times, so that no two pieces hold the same audio
// or last as long. Empty when ffmpeg failed.
std::vector<Piece> CutPieces(const QString& source, const QDir& folder, const QString& stem, int count,
                             bool header) {
    std::vector<Piece> pieces;
    quint32 seed = 12345;
    auto next = [&seed](int below) { // a fixed sequence: every run cuts the same pieces
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(below));
    };
    for (int cut = 0; int(pieces.size()) < count; ++cut) {
        const double offset = (cut * 7919 % 60000) / 1000.0; // up to a minute in
        QStringList times;
        double at = 0;
        for (int n = int(pieces.size()); n < count; ++n) { // each cut time ends a piece
            at += 10 + next(40001) / 1000.0;
            if (offset + at > kSourceSeconds - 1) break;
            times << QString::number(at, 'f', 3);
        }
        if (times.isEmpty()) return {};
        const QString list = folder.filePath(QStringLiteral("%1_%2.csv").arg(stem).arg(cut));
        const QString pattern = folder.filePath(stem + QLatin1Char('_') + QString::number(cut) + "_%03d.mp3");
        if (!bench::RunFfmpeg(
                "bench_probe",
                {"-ss",
                 QString::number(offset, 'f', 3),
                 "-i",
                 source,
                 "-c",
                 "copy",
                 "-f",
                 "segment",
                 "-segment_times",
                 times.join(','),
                 "-reset_timestamps",
                 "1",
                 "-segment_list",
                 list,
                 "-segment_list_type",
                 "csv",
                 "-segment_format",
                 "mp3",
                 "-segment_format_options",
                 QStringLiteral("write_xing=%1:id3v2_version=0:write_id3v1=0").arg(header ? 1 : 0),
                 pattern}))
            return {};
        // name,start,end; the last piece holds what was left of the source.
        QFile csv(list);
        if (!csv.open(QIODevice::ReadOnly)) return {};
        const QList<QByteArray> lines = csv.readAll().trimmed().split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].trimmed().split(',');
            if (fields.size() != 3) return {};
            pieces.push_back({folder.filePath(QString::fromUtf8(fields[0])),
                              qRound64((fields[2].toDouble() - fields[1].toDouble()) * 1000)});
        }
        QFile::remove(folder.filePath(QString::fromUtf8(lines.last().split(',').value(0))));
        csv.remove();
    }
    while (int(pieces.size()) > count) {
        QFile::remove(pieces.back().path);
        pieces.pop_back();
    }
    return pieces;
}

// One set of files and what it holds them to.
struct Set {
    const char* name;   // on the closing line
    const char* shape;  // as the report describes the files
    bool vbr;           // cut from the VBR encode, else from the CBR one
    bool header;        // each file starts with a VBR header
    double target;      // the most the list reader may take over TagLib
    bool tagLibLengths; // TagLib's lengths are exact (read from a header or a constant bit rate)
};

// Writes `count` tagged files of the set and times both readers on them;
// prints the closing line and returns whether the target was met.
bool RunSet(const QTemporaryDir& dir, int count, const Set& set, const QString& source) {
    const QString tag = QString(set.name).replace(QLatin1Char(' '), QLatin1Char('_'));
    const std::vector<Piece> pieces = CutPieces(source, QDir(dir.path()), tag + "_piece", count, set.header);
    if (int(pieces.size()) != count) {
        std::printf("bench_probe %s: FAILED: ffmpeg cut %d pieces of %d\n", set.name, int(pieces.size()),
                    count);
        return false;
    }
    QStringList files;
    std::vector<qint64> truth; // each file's length, ms
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        QFile piece(pieces[size_t(i)].path);
        if (!piece.open(QIODevice::ReadOnly)) return false;
        const QString path =
            dir.filePath(QStringLiteral("%1_item%2.mp3").arg(tag).arg(i, 4, 10, QLatin1Char('0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
        bytes += f.write(Id3v2(i) + piece.readAll() + Id3v1(i));
        piece.remove();
        files << path;
        truth.push_back(pieces[size_t(i)].ms);
    }
    std::printf("%d tagged MP3 files (10 to 50 s of changing sound each, %s, ID3v2.3 + ID3v1), %.1f KB "
                "on average\n",
                count, set.shape, double(bytes) / 1024.0 / count);
    // Each side sums the same values of every file: the length in
    // milliseconds, the text fields' lengths, the year and the track number.
    components::cAudioConverter converter;
    qint64 ourSum = 0, tagLibSum = 0;
    int failures = 0;
    auto ours = [&](const QString& f) { return bench::ConverterSum(converter, f, &failures); };
    auto tagLib = [](const QString& f) { return bench::TagLibSum(f); };
    // As a list of them is read.
    const QString listPath = dir.filePath(tag + ".flst");
    if (!bench::WriteList(listPath, files)) return false;
    int listShown = 0;
    auto asListed = [&](int) { return bench::ReadListMicros(listPath, &listShown); };
    bench::Turns turns, single;
    bench::Alternate(
        bench::Rounds(5), asListed, [&](int) { return bench::MicrosPerFile(files, tagLib, &tagLibSum); },
        &turns);
    bench::Alternate(
        bench::Rounds(5), [&](int) { return bench::MicrosPerFile(files, ours, &ourSum); },
        [&](int) { return bench::MicrosPerFile(files, tagLib, &tagLibSum); }, &single);
    const double oursRss = bench::MaxRssMb();

    std::printf("  the list reader (rows with lengths and tags):                %8.1f us per item (median)\n",
                turns.Ours());
    std::printf("  TagLib    (FileRef: length + tags):                          %8.1f us per item (median)\n",
                turns.Peer());
    std::printf("  converter, one file at a time, nothing sent ahead:          %8.1f us per item (median), "
                "%.3f x TagLib's %.1f\n",
                single.Ours(), single.Ratio(), single.Peer());
    std::printf("  peak memory (ru_maxrss) after the passes: %.1f MB (target < 150 MB)\n", oursRss);
    std::printf("  files refused: %d, rows not shown by the list reader: %lld; checksum converter %lld, "
                "TagLib %lld\n",
                failures, (long long)(files.size() - listShown), (long long)ourSum, (long long)tagLibSum);

    bench::Outcome o;
    o.name = QStringLiteral("bench_probe %1").arg(set.name);
    o.figure = QStringLiteral("%1 us/file, %2 MB").arg(turns.Ours(), 0, 'f', 1).arg(oursRss, 0, 'f', 1);
    o.peer = QStringLiteral("TagLib %1 us/file").arg(turns.Peer(), 0, 'f', 1);
    o.ratio = turns.Ratio();
    o.target = QStringLiteral("ratio <= %1, memory < 150 MB").arg(set.target, 0, 'f', 1);
    o.met = o.ratio <= set.target && oursRss < 150.0;
    if (failures) o.faults << QStringLiteral("%1 files refused").arg(failures / int(single.ours.size()));
    if (listShown != files.size())
        o.faults << QStringLiteral("%1 rows not shown by the list reader").arg(files.size() - listShown);
    // The same values read by both, file by file, and every length ours
    // gives within a millisecond of the frames' (it truncates to whole
    // milliseconds); TagLib's too where it reads them rather than estimates.
    int disagreeing = 0, wrongLengths = 0;
    qint64 tagLibOffMs = 0; // TagLib's length furthest from the frames'
    for (int i = 0; i < files.size(); ++i) {
        const bench::Found ours = bench::ReadOurs(converter, files[i]), tagLib = bench::ReadTagLib(files[i]);
        const QString d = bench::Disagreement(files[i], ours, tagLib, set.tagLibLengths);
        if (!d.isEmpty() && ++disagreeing <= 3) o.faults << d;
        if (std::llabs(ours.ms - truth[size_t(i)]) > 1 && ++wrongLengths <= 3)
            o.faults << QStringLiteral("%1: length %2 ms, its frames last %3 ms")
                            .arg(QFileInfo(files[i]).fileName())
                            .arg(ours.ms)
                            .arg(truth[size_t(i)]);
        tagLibOffMs = std::max(tagLibOffMs, std::llabs(tagLib.ms - truth[size_t(i)]));
    }
    if (disagreeing > 3) o.faults << QStringLiteral("%1 files in all disagree").arg(disagreeing);
    if (wrongLengths > 3) o.faults << QStringLiteral("%1 files in all with a wrong length").arg(wrongLengths);
    std::printf("  TagLib's lengths: %lld ms from the frames' at most%s\n", (long long)tagLibOffMs,
                set.tagLibLengths ? "" : " (it estimates them from the first frame's bit rate)");
    // The sums may differ only by the rounding of each file's length.
    if (set.tagLibLengths && disagreeing == 0 && std::llabs(ourSum - tagLibSum) > files.size())
        o.faults << QStringLiteral("checksums %1 / %2").arg(ourSum).arg(tagLibSum);
    for (const QString& f : files)
        QFile::remove(f);
    return bench::Conclude(o);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = bench::CountArg(argc, argv, 1, 1000);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    std::printf("bench_probe: peak memory at start %.1f MB\n", bench::MaxRssMb());
    // Files with a VBR header count their frames; without one, a VBR file's
    // frames are counted through the file, while a CBR file's length follows
    // from its size.
    const Set sets[] = {
        {"VBR header", "VBR with a Xing header", true, true, 2.0, true},
        {"no VBR header", "VBR without a VBR header", true, false, 1.0, false},
        {"CBR", "128 kbps CBR without a VBR header", false, false, 1.0, true},
    };
    const QString vbr = dir.filePath("source_vbr.mp3"), cbr = dir.filePath("source_cbr.mp3");
    if (!EncodeSources(vbr, cbr)) return 1;
    bool ok = true;
    for (const Set& set : sets)
        ok = RunSet(dir, count, set, set.vbr ? vbr : cbr) && ok;
    std::printf("bench_probe: peak memory at the end %.1f MB\n", bench::MaxRssMb());
    return ok ? 0 : 1;
}
