// The mix of formats a collection holds, as the examining and start-up
// benchmarks use it: MP3 CBR and VBR with a VBR header, a few VBR without
// one, Ogg Vorbis, Opus, FLAC, WMA, WAV; 3 to 5 minutes each, tagged. The
// files are made by ffmpeg once into a cache folder (CORVANE_BENCH_CACHE,
// else the user's cache folder) and found there on later runs.
#pragma once

#include "BenchSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace bench {

// One shape of the mix: how many of a collection's files have it, and how
// ffmpeg writes it.
struct Shape {
    const char* name;
    const char* extension;
    int share; // files of every 40
    QStringList encode;
};

inline const std::vector<Shape>& Mix() {
    static const std::vector<Shape> mix{
        {"MP3 CBR", "mp3", 9, {"-c:a", "libmp3lame", "-b:a", "192k"}},
        {"MP3 VBR, header", "mp3", 9, {"-c:a", "libmp3lame", "-q:a", "2"}},
        {"MP3 VBR, no header", "mp3", 2, {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"}},
        {"Ogg Vorbis", "ogg", 6, {"-c:a", "libvorbis", "-q:a", "5"}},
        {"Opus", "opus", 3, {"-c:a", "libopus", "-b:a", "128k"}},
        {"FLAC", "flac", 7, {"-c:a", "flac"}},
        {"WMA", "wma", 2, {"-c:a", "wmav2", "-b:a", "160k"}},
        {"WAV", "wav", 2, {"-c:a", "pcm_s16le"}},
    };
    return mix;
}

// A source with the spread of music rather than a bare tone: pink noise
// under a tone, which varies a VBR encoder's frames as music does.
inline QStringList Source(int seconds) {
    return {"-f",
            "lavfi",
            "-i",
            QStringLiteral("anoisesrc=d=%1:c=pink:r=44100:a=0.25").arg(seconds),
            "-f",
            "lavfi",
            "-i",
            QStringLiteral("sine=f=330:d=%1:r=44100").arg(seconds),
            "-filter_complex",
            "[0][1]amix=inputs=2,aformat=channel_layouts=stereo"};
}

// The tags of the mix's `n`th file, as ffmpeg writes them where both sides
// look for them. ffmpeg keeps an MP3's comment in a user text frame and a
// WMA's year and comment under names of its own, which TagLib does not read
// as the comment and the year: an MP3's ID3v2.3 tag is written here
// (Mp3Tag), a WMA's year goes under its format's own name, and a WMA has no
// comment (ffmpeg cannot write the one TagLib reads).
inline QStringList Tags(const Shape& shape, int n) {
    if (QLatin1String(shape.extension) == QLatin1String("mp3"))
        return {"-id3v2_version", "0", "-write_id3v1", "0"};
    const bool wma = QLatin1String(shape.extension) == QLatin1String("wma");
    QStringList tags{"-metadata", QStringLiteral("title=Title number %1").arg(n),
                     "-metadata", QStringLiteral("artist=Artist %1").arg(n % 37),
                     "-metadata", QStringLiteral("album=Album %1").arg(n % 11),
                     "-metadata", QStringLiteral("%1=%2").arg(wma ? "WM/Year" : "date").arg(1960 + n % 60),
                     "-metadata", QStringLiteral("track=%1").arg(n % 20 + 1),
                     "-metadata", "genre=Rock"};
    if (!wma) tags << "-metadata" << QStringLiteral("comment=Comment for file %1").arg(n);
    return tags;
}

// The same tags as an ID3v2.3 tag, the comment in its comment frame.
inline QByteArray Mp3Tag(int n) {
    auto text = [](const char* id, const QString& value) { return Id3v23Frame(id, '\0' + value.toLatin1()); };
    return Id3v23Tag(text("TIT2", QStringLiteral("Title number %1").arg(n)) +
                     text("TPE1", QStringLiteral("Artist %1").arg(n % 37)) +
                     text("TALB", QStringLiteral("Album %1").arg(n % 11)) +
                     text("TYER", QString::number(1960 + n % 60)) +
                     text("TRCK", QString::number(n % 20 + 1)) + text("TCON", "Rock") +
                     Id3v23Frame("COMM", QByteArray(1, '\0') + "eng" + '\0' +
                                             QStringLiteral("Comment for file %1").arg(n).toLatin1()));
}

struct CachedFile {
    QString path;
    const Shape* shape;
    int seconds;
};

// Each file's pages as a collection's are when a list of it is read warm:
// read from the disk once, not as ffmpeg left them when it wrote the file.
// How a file came into the page cache sets how large its pages are there
// (written a few KB at a time, 4 KB each; read, as large as the kernel's
// file system takes them), and so what a read of it costs: a read of a
// whole MP3 cost up to twice as much in pages of 4 KB on a kernel that
// keeps larger ones. Left to chance, the state moved the workers' CPU for
// this mix by as much as a third from run to run.
inline void AsReadFromDisk(const std::vector<CachedFile>& files) {
    std::vector<char> buffer(size_t(1) << 20);
    for (const CachedFile& f : files) {
        const int fd = ::open(QFile::encodeName(f.path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fdatasync(fd); // a page is dropped only once it is on the disk
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    }
}

// The mix's files in the cache, made where missing, read as AsReadFromDisk
// says.
inline std::vector<CachedFile> CachedMix(const QDir& cache) {
    std::vector<CachedFile> out;
    int n = 0;
    for (const Shape& s : Mix()) {
        for (int i = 0; i < s.share; ++i, ++n) {
            const int seconds = 180 + (n * 37) % 121; // 3 to 5 minutes
            const QString path =
                cache.filePath(QStringLiteral("%1-%2-%3s.%4")
                                   .arg(QString(s.name).replace(QRegularExpression("[^A-Za-z0-9]+"), "_"))
                                   .arg(i)
                                   .arg(seconds)
                                   .arg(s.extension));
            if (!QFileInfo::exists(path)) {
                const QString part = path + ".part." + s.extension;
                if (!RunFfmpeg("bench_formats", Source(seconds) + s.encode + Tags(s, n) + QStringList{part}))
                    return {};
                if (QLatin1String(s.extension) == QLatin1String("mp3")) {
                    QFile f(part);
                    if (!f.open(QIODevice::ReadWrite)) return {};
                    const QByteArray audio = f.readAll();
                    f.seek(0);
                    if (f.write(Mp3Tag(n) + audio) < 0) return {};
                }
                if (!QFile::rename(part, path)) return {};
            }
            out.push_back({path, &s, seconds});
        }
    }
    AsReadFromDisk(out);
    return out;
}

// The folder the mix is cached in, made where missing; empty when it cannot be.
inline QString MixCacheFolder() {
    const QString root =
        qEnvironmentVariableIsEmpty("CORVANE_BENCH_CACHE")
            ? QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/corvane-bench"
            : qEnvironmentVariable("CORVANE_BENCH_CACHE");
    const QString folder = root + "/formats-2";
    return QDir().mkpath(folder) ? folder : QString();
}

} // namespace bench
