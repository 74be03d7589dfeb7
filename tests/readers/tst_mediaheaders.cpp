// The header readers of Ogg Vorbis and Opus, FLAC, WAV and WMA files: for
// ordinary files they answer, and with the facts FFmpeg's examination gives;
// for files whose headers contradict their audio (a claim beyond the bytes)
// they leave the file to FFmpeg; a FLAC written to a pipe, whose STREAMINFO
// states no length, is measured by its last frame; a file cut short is as
// long as the audio it holds, and streams joined end to end as all of them,
// with the first one's tags; and no cut or damaged copy of any of them makes
// a reader misbehave.
#include "components/cAudioConverter.h"
#include "libraries/FFmpegLibrary.h"
#include "readers/MediaExamine.h"
#include "readers/MediaHeaders.h"
#include "wire/WorkerMessages.h"

#include "MediaTools.h"
#include "TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using wire::MediaFacts;

namespace {

// The tags every generated file carries.
const QStringList kTagArgs{"-metadata", "title=Title of the piece",
                           "-metadata", "artist=Some Artist",
                           "-metadata", "album=An Album",
                           "-metadata", "date=2004-05-06",
                           "-metadata", "track=7",
                           "-metadata", "genre=Jazz",
                           "-metadata", "comment=A comment with ümlauts"};

// A file open for reading, closed when it goes.
class OpenFile {
public:
    explicit OpenFile(const QString& path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY)) {}
    ~OpenFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int fd() const { return m_fd; }
    qint64 size() const { return m_fd < 0 ? -1 : qint64(::lseek(m_fd, 0, SEEK_END)); }

private:
    int m_fd;
};

// ffmpeg writing to its standard output, kept in `path`: a stream whose
// headers cannot be rewritten once its end is known.
bool FfmpegToPipe(const QStringList& args, const QString& path) {
    QProcess p;
    p.setStandardOutputFile(path);
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args + QStringList{"-"});
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString Describe(const MediaFacts& f) {
    return QStringLiteral("result %1, %2 ms, %3 Hz, %4 ch, %5 bits, %6 kbps, tags [%7|%8|%9|%10|%11|%12|%13]")
        .arg(qint32(f.result))
        .arg(f.durationMs)
        .arg(f.sampleRate)
        .arg(f.channels)
        .arg(f.bitsPerSample)
        .arg(f.bitRateKbps)
        .arg(f.tags.title, f.tags.artist, f.tags.album, f.tags.year, f.tags.track, f.tags.genre,
             f.tags.comment);
}

bool SameTags(const wire::TagTexts& a, const wire::TagTexts& b) {
    return a.title == b.title && a.artist == b.artist && a.album == b.album && a.year == b.year &&
           a.track == b.track && a.genre == b.genre && a.comment == b.comment;
}

bool CloseLengths(qint64 a, qint64 b) {
    return std::llabs(a - b) <= std::max<qint64>(100, std::max(a, b) / 100);
}

MediaFacts HeadersOf(const QString& path, bool* answered) {
    OpenFile f(path);
    MediaFacts facts;
    *answered = readers::ReadMediaHeaders(f.fd(), f.size(), facts);
    return facts;
}

MediaFacts FFmpegOf(const QString& path) {
    OpenFile f(path);
    return readers::ExamineMediaWithFFmpeg(f.fd(), path);
}

MediaFacts ExaminedOf(const QString& path) {
    OpenFile f(path);
    return readers::ExamineMedia(f.fd(), path);
}

} // namespace

class TestMediaHeaders : public QObject {
    Q_OBJECT

private slots:
    // FFmpeg loads here, as a worker loads it before its first file: an
    // examination's reading is limited in CPU time, and loading the
    // libraries (slow on a busy machine) is no part of reading a file.
    void initTestCase() {
        QVERIFY2(libraries::ffmpeg::Available(), qPrintable(libraries::ffmpeg::LoadError()));
    }

    // The facts of every ordinary shape equal FFmpeg's (lengths within 0.1 s
    // or 1 %), and the headers answer for each without FFmpeg.
    void headersAgreeWithFFmpeg_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("encode");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        auto row = [](const char* name, const char* file, QStringList encode, double seconds = 7.5,
                      int rate = 44100, int channels = 2) {
            QTest::newRow(name) << QString(file) << encode << seconds << rate << channels;
        };
        row("Vorbis q0", "q0.ogg", {"-c:a", "libvorbis", "-q:a", "0"});
        row("Vorbis q5", "q5.ogg", {"-c:a", "libvorbis", "-q:a", "5"}, 181.0);
        row("Vorbis mono 22 kHz", "mono.ogg", {"-c:a", "libvorbis", "-q:a", "3"}, 12.0, 22050, 1);
        row("Opus", "a.opus", {"-c:a", "libopus", "-b:a", "96k"}, 30.0, 48000);
        row("Opus from 44.1 kHz", "b.opus", {"-c:a", "libopus", "-b:a", "64k"});
        row("FLAC 16-bit", "16.flac", {"-c:a", "flac"}, 200.0);
        row("FLAC 24-bit", "24.flac", {"-c:a", "flac", "-sample_fmt", "s32"}, 7.5, 96000);
        row("FLAC 16-bit mono", "mono.flac", {"-c:a", "flac"}, 3.0, 8000, 1);
        row("WAV 8-bit", "8.wav", {"-c:a", "pcm_u8"});
        row("WAV 16-bit", "16.wav", {"-c:a", "pcm_s16le"}, 65.0);
        row("WAV 24-bit", "24.wav", {"-c:a", "pcm_s24le"}, 7.5, 48000);
        row("WAV float", "f.wav", {"-c:a", "pcm_f32le"});
        row("WAV RF64", "64.wav", {"-c:a", "pcm_s16le", "-rf64", "always"});
        row("WAV 32-bit extensible", "32.wav", {"-c:a", "pcm_s32le", "-ac", "6"}, 7.5, 48000, 6);
        row("WMA v1", "1.wma", {"-c:a", "wmav1", "-b:a", "128k"});
        row("WMA v2", "2.wma", {"-c:a", "wmav2", "-b:a", "192k"}, 125.0);
        row("WMA v2 mono", "m.wma", {"-c:a", "wmav2", "-b:a", "32k"}, 4.0, 22050, 1);
    }
    void headersAgreeWithFFmpeg() {
        QFETCH(QString, file);
        QFETCH(QStringList, encode);
        QFETCH(double, seconds);
        QFETCH(int, rate);
        QFETCH(int, channels);
        testsupport::TestEnv env;
        const QString path = env.path(file);
        QVERIFY(testsupport::runFfmpeg(testsupport::sineInput(seconds, channels, 440, rate) + encode +
                                       kTagArgs + QStringList{path}));
        bool answered = false;
        const MediaFacts headers = HeadersOf(path, &answered);
        const MediaFacts ffmpeg = FFmpegOf(path);
        QVERIFY2(answered, qPrintable("FFmpeg's: " + Describe(ffmpeg)));
        const QString both = "headers' " + Describe(headers) + "\nFFmpeg's " + Describe(ffmpeg);
        QCOMPARE(ffmpeg.result, wire::Examination::Ok);
        QVERIFY2(headers.result == ffmpeg.result && headers.sampleRate == ffmpeg.sampleRate &&
                     headers.channels == ffmpeg.channels && headers.bitsPerSample == ffmpeg.bitsPerSample &&
                     headers.bitRateKbps == ffmpeg.bitRateKbps && headers.tagsRead,
                 qPrintable(both));
        QVERIFY2(CloseLengths(headers.durationMs, ffmpeg.durationMs), qPrintable(both));
        QVERIFY2(SameTags(headers.tags, ffmpeg.tags), qPrintable(both));
        QCOMPARE(headers.tags.title, QStringLiteral("Title of the piece"));
        QCOMPARE(headers.tags.comment, QStringLiteral("A comment with ümlauts"));
        // And the length is the tone's, which ffmpeg wrote.
        QVERIFY2(CloseLengths(headers.durationMs, qint64(seconds * 1000)), qPrintable(both));
        // The examination takes them, and reading tags alone gives the same.
        const MediaFacts examined = ExaminedOf(path);
        QCOMPARE(examined.durationMs, headers.durationMs);
        wire::TagTexts tags;
        {
            OpenFile f(path);
            QVERIFY(readers::ReadTagTexts(f.fd(), path, tags));
        }
        QVERIFY(SameTags(tags, headers.tags));
    }

    // A FLAC written to a pipe states no length: its last frame gives it,
    // the same as the file written with its length gives. The long file
    // numbers its frames in three bytes and more.
    void pipedFlacIsMeasuredByItsLastFrame_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QStringList>("encode");
        QTest::newRow("60 s") << 60.0 << 44100 << 2 << QStringList{"-c:a", "flac"};
        QTest::newRow("60 s, 24-bit")
            << 60.0 << 48000 << 2 << QStringList{"-c:a", "flac", "-sample_fmt", "s32"};
        QTest::newRow("70 min") << 4200.0 << 8000 << 1 << QStringList{"-c:a", "flac"};
        QTest::newRow("odd length") << 0.77 << 44100 << 2 << QStringList{"-c:a", "flac"};
    }
    void pipedFlacIsMeasuredByItsLastFrame() {
        QFETCH(double, seconds);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(QStringList, encode);
        testsupport::TestEnv env;
        const QString piped = env.path("piped.flac");
        const QString seekable = env.path("seekable.flac");
        const QStringList args = testsupport::sineInput(seconds, channels, 440, rate) + encode + kTagArgs;
        QVERIFY(FfmpegToPipe(args + QStringList{"-f", "flac"}, piped));
        QVERIFY(testsupport::runFfmpeg(args + QStringList{seekable}));
        // STREAMINFO's sample count (36 bits from byte 21) is 0 in the piped file.
        QFile f(piped);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(42);
        QCOMPARE(head.left(4), QByteArray("fLaC"));
        QCOMPARE(head.at(21) & 0x0F, 0);
        QCOMPARE(head.mid(22, 4), QByteArray(4, '\0'));

        const MediaFacts examined = ExaminedOf(piped);
        const MediaFacts reference = FFmpegOf(seekable);
        const QString both = "piped " + Describe(examined) + "\nwritten to a file " + Describe(reference);
        QCOMPARE(examined.result, wire::Examination::Ok);
        QCOMPARE(examined.durationMs, qint32(std::llround(seconds * 1000)));
        // As the program opens it, through a worker.
        components::cAudioConverter converter;
        QCOMPARE(converter.OpenSource(piped), qint32(components::cAudioConverter::OpenOk));
        QCOMPARE(converter.Duration(), examined.durationMs);
        QVERIFY2(examined.durationMs == reference.durationMs && examined.sampleRate == reference.sampleRate &&
                     examined.channels == reference.channels &&
                     examined.bitsPerSample == reference.bitsPerSample &&
                     std::abs(examined.bitRateKbps - reference.bitRateKbps) <=
                         1 + reference.bitRateKbps / 100 &&
                     SameTags(examined.tags, reference.tags),
                 qPrintable(both));
    }

    // A WAV written to a pipe states sizes of 0xFFFFFFFF (or 0, as other
    // writers leave them): its samples run to the file's end, as the WAV
    // written to a file says of its own.
    void streamedWavCountsToTheFileEnd_data() {
        QTest::addColumn<quint32>("statedSize");
        QTest::newRow("0xFFFFFFFF, as ffmpeg writes it") << quint32(0xFFFFFFFF);
        QTest::newRow("0") << quint32(0);
    }
    void streamedWavCountsToTheFileEnd() {
        QFETCH(quint32, statedSize);
        testsupport::TestEnv env;
        const QString piped = env.path("piped.wav");
        const QString seekable = env.path("seekable.wav");
        const QStringList args =
            testsupport::sineInput(9.5, 2, 440, 44100) + QStringList{"-c:a", "pcm_s16le"};
        QVERIFY(FfmpegToPipe(args + QStringList{"-f", "wav"}, piped));
        QVERIFY(testsupport::runFfmpeg(args + QStringList{seekable}));
        QFile f(piped);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const qsizetype data = bytes.indexOf("data");
        QVERIFY(data > 0);
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + data + 4), quint32(0xFFFFFFFF));
        qToLittleEndian<quint32>(statedSize, bytes.data() + 4);
        qToLittleEndian<quint32>(statedSize, bytes.data() + data + 4);
        QVERIFY(f.seek(0) && f.write(bytes) == bytes.size());
        f.close();
        bool answered = false;
        const MediaFacts headers = HeadersOf(piped, &answered);
        const MediaFacts reference = FFmpegOf(seekable);
        QVERIFY(answered);
        QCOMPARE(headers.durationMs, 9500);
        QCOMPARE(headers.durationMs, reference.durationMs);
        QCOMPARE(headers.bitRateKbps, reference.bitRateKbps);
        QCOMPARE(ExaminedOf(piped).durationMs, 9500);
    }

    // Files whose headers say what their audio does not are left to FFmpeg,
    // whose examination measures them: the length shown is the audio's.
    void contradictedHeadersAreLeftToFFmpeg_data() {
        QTest::addColumn<QString>("shape");
        QTest::newRow("FLAC stating more samples than its frames") << "flac-claim";
        QTest::newRow("Ogg cut short") << "ogg-cut";
        QTest::newRow("WMA claiming an hour") << "wma-claim";
        QTest::newRow("Ogg granule jumping ahead") << "ogg-jump";
    }
    void contradictedHeadersAreLeftToFFmpeg() {
        QFETCH(QString, shape);
        testsupport::TestEnv env;
        const QString a = env.path("a"), b = env.path("b"), out = env.path("out");
        auto tone = [](double s, const QStringList& encode, const QString& path, const char* format) {
            return testsupport::runFfmpeg(testsupport::sineInput(s, 2, 440, 44100) + encode +
                                          QStringList{"-f", format, path});
        };
        auto bytesOf = [](const QString& p) {
            QFile f(p);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        auto write = [&](const QByteArray& bytes) {
            QFile f(out);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        const QStringList vorbis{"-c:a", "libvorbis", "-q:a", "3"};
        // The seconds of audio the file holds, as FFmpeg measures them.
        double lowest = 0, highest = 0;
        if (shape == "flac-claim") {
            QVERIFY(tone(10, {"-c:a", "flac"}, a, "flac"));
            QByteArray bytes = bytesOf(a);
            bytes[22] = char(bytes[22] | 0x40); // 2^30 samples more: hours
            QVERIFY(write(bytes));
            lowest = highest = 10;
        } else if (shape == "ogg-cut") {
            QVERIFY(tone(20, vorbis, a, "ogg"));
            const QByteArray bytes = bytesOf(a);
            QVERIFY(write(bytes.left(bytes.size() / 2 + 333)));
            // Half the bytes; of a small file the headers take a share.
            lowest = 8.5;
            highest = 10.5;
        } else if (shape == "wma-claim") {
            QVERIFY(tone(10, {"-c:a", "wmav2", "-b:a", "128k"}, a, "asf"));
            QByteArray bytes = bytesOf(a);
            // The file properties' play duration, in 100 ns.
            const qsizetype at = bytes.indexOf(QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365"));
            QVERIFY(at > 0);
            qToLittleEndian<quint64>(quint64(3600) * 10000000, bytes.data() + at + 24 + 40);
            QVERIFY(write(bytes));
            lowest = highest = 10;
        } else if (shape == "ogg-jump") {
            QVERIFY(tone(10, vorbis, a, "ogg"));
            QByteArray bytes = bytesOf(a);
            // The last page's granule ten times its own: the checksum redone.
            const qsizetype at = bytes.lastIndexOf("OggS");
            QVERIFY(at > 0);
            qToLittleEndian<quint64>(qFromLittleEndian<quint64>(bytes.constData() + at + 6) * 10,
                                     bytes.data() + at + 6);
            QByteArray page = bytes.mid(at);
            qToLittleEndian<quint32>(0, page.data() + 22);
            quint32 crc = 0;
            for (uchar c : page) {
                crc ^= quint32(c) << 24;
                for (int k = 0; k < 8; ++k)
                    crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
            }
            qToLittleEndian<quint32>(crc, bytes.data() + at + 22);
            QVERIFY(write(bytes));
            lowest = highest = 10;
        }
        bool answered = true;
        const MediaFacts headers = HeadersOf(out, &answered);
        QVERIFY2(!answered, qPrintable(Describe(headers)));
        const MediaFacts examined = ExaminedOf(out);
        const MediaFacts ffmpeg = FFmpegOf(out);
        QCOMPARE(examined.result, ffmpeg.result);
        QCOMPARE(examined.durationMs, ffmpeg.durationMs);
        if (examined.result == wire::Examination::Ok)
            QVERIFY2(examined.durationMs >= lowest * 1000 - 600 &&
                         examined.durationMs <= highest * 1000 + 600,
                     qPrintable(Describe(examined)));
    }

    // A file cut short (a download that broke off) lasts as long as the
    // audio it holds, as ffmpeg decodes it, whatever its header states of
    // the whole file: read by its headers, by FFmpeg's reading alone, and
    // through a worker. A WMA counts the blocks of audio its packets hold
    // whole, as it counts a whole file's, where the decoder gives one less.
    void cutShortFilesLastAsLongAsTheirAudio_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("encode");
        QTest::addColumn<bool>("quietStart"); // else the tone throughout
        QTest::addColumn<int>("percent");     // of the file's bytes kept
        const QStringList flac{"-c:a", "flac"};
        const QStringList wma{"-c:a", "wmav2", "-b:a", "128k"};
        QTest::newRow("FLAC, 60 %") << "cut.flac" << flac << true << 60;
        QTest::newRow("FLAC, 90 %") << "cut.flac" << flac << true << 90;
        QTest::newRow("FLAC of the tone, 90 %") << "cut.flac" << flac << false << 90;
        QTest::newRow("FLAC 16-bit, 75 %")
            << "cut.flac" << (flac + QStringList{"-sample_fmt", "s16"}) << true << 75;
        QTest::newRow("WMA, 60 %") << "cut.wma" << wma << false << 60;
        QTest::newRow("WMA, 90 %") << "cut.wma" << wma << false << 90;
        QTest::newRow("WMA v1 mono, 70 %")
            << "cut.wma" << QStringList{"-c:a", "wmav1", "-ac", "1", "-b:a", "48k"} << false << 70;
        QTest::newRow("Vorbis, 60 %") << "cut.ogg" << QStringList{"-c:a", "libvorbis"} << true << 60;
        QTest::newRow("Opus, 60 %") << "cut.opus" << QStringList{"-c:a", "libopus"} << true << 60;
        QTest::newRow("WAV, 60 %") << "cut.wav" << QStringList{"-c:a", "pcm_s16le"} << false << 60;
        QTest::newRow("MP3 with an Info header, 60 %")
            << "cut.mp3" << QStringList{"-c:a", "libmp3lame", "-b:a", "128k"} << false << 60;
        QTest::newRow("MP3 with a Xing header, 90 %")
            << "cut.mp3" << QStringList{"-c:a", "libmp3lame", "-q:a", "2"} << true << 90;
    }
    void cutShortFilesLastAsLongAsTheirAudio() {
        QFETCH(QString, file);
        QFETCH(QStringList, encode);
        QFETCH(bool, quietStart);
        QFETCH(int, percent);
        testsupport::TestEnv env;
        const QString whole = env.path("whole." + QFileInfo(file).suffix());
        const QString path = env.path(file);
        // Music's shape as an encoder sees it: a quiet start, then loud noise,
        // so that the first frames say little of what the rest holds.
        const QStringList input =
            quietStart ? QStringList{"-f",
                                     "lavfi",
                                     "-i",
                                     "aevalsrc=exprs='if(lt(t,8),0.02*sin(2*PI*440*t),0.3*(2*random(0)-1))'"
                                     ":s=44100:d=40",
                                     "-ac",
                                     "2"}
                       : testsupport::sineInput(40);
        QVERIFY(testsupport::runFfmpeg(input + encode + kTagArgs + QStringList{whole}));
        const QByteArray bytes = testsupport::fileBytes(whole);
        QVERIFY(testsupport::writeFileBytes(path, bytes.left(bytes.size() * percent / 100)));
        const double decoded = double(testsupport::decodedFrames(path)) / 44100.0;
        QVERIFY2(decoded > 5 && decoded < 39, qPrintable(QString::number(decoded)));
        const MediaFacts examined = ExaminedOf(path);
        const MediaFacts ffmpeg = FFmpegOf(path);
        const QString both = "examined " + Describe(examined) + "\nby FFmpeg " + Describe(ffmpeg) +
                             "\ndecoded " + QString::number(decoded);
        QCOMPARE(examined.result, wire::Examination::Ok);
        QCOMPARE(ffmpeg.result, wire::Examination::Ok);
        QVERIFY2(std::abs(examined.durationMs - decoded * 1000) <= 100, qPrintable(both));
        QVERIFY2(std::abs(ffmpeg.durationMs - decoded * 1000) <= 100, qPrintable(both));
        QCOMPARE(examined.tags.title, QStringLiteral("Title of the piece"));
        components::cAudioConverter converter;
        QCOMPARE(converter.OpenSource(path), qint32(components::cAudioConverter::OpenOk));
        QCOMPARE(converter.Duration(), examined.durationMs);
    }

    // Streams joined end to end (cat a.opus b.opus) are one file as long as
    // all of them, as ffmpeg decodes it, and their tags are the first one's,
    // as the tag readers take them (mutagen here): the list's examination
    // and the tag reader give the same.
    void chainedStreamsAreWholeWithTheFirstLinksTags_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("encode");
        QTest::addColumn<QList<double>>("links"); // each one's seconds
        QTest::newRow("two Opus streams")
            << "chain.opus" << QStringList{"-c:a", "libopus", "-b:a", "96k"} << QList<double>{60, 67};
        QTest::newRow("two Vorbis streams")
            << "chain.ogg" << QStringList{"-c:a", "libvorbis"} << QList<double>{20, 27};
        // The first link ends within what is read of the file's start.
        QTest::newRow("three Opus streams, the first of a second")
            << "chain.opus" << QStringList{"-c:a", "libopus", "-b:a", "64k"} << QList<double>{1, 20, 5};
    }
    void chainedStreamsAreWholeWithTheFirstLinksTags() {
        QFETCH(QString, file);
        QFETCH(QStringList, encode);
        QFETCH(QList<double>, links);
        testsupport::TestEnv env;
        const QString path = env.path(file);
        QByteArray chain;
        for (qsizetype i = 0; i < links.size(); ++i) {
            const QString link = env.path("link" + QString::number(i) + "." + QFileInfo(file).suffix());
            const QStringList tags{"-metadata", QStringLiteral("title=Link %1").arg(i + 1), "-metadata",
                                   QStringLiteral("artist=Artist %1").arg(i + 1)};
            QVERIFY(testsupport::runFfmpeg(testsupport::sineInput(links[i], 2, 440 + 110 * int(i), 48000) +
                                           encode + tags + QStringList{link}));
            chain += testsupport::fileBytes(link);
        }
        QVERIFY(testsupport::writeFileBytes(path, chain));
        const double decoded = double(testsupport::decodedFrames(path)) / 44100.0;
        double seconds = 0;
        for (double s : links)
            seconds += s;
        QVERIFY2(std::abs(decoded - seconds) < 0.1, qPrintable(QString::number(decoded)));
        // The first link's title, as mutagen reads the file.
        QProcess mutagen;
        mutagen.start("/usr/bin/python3",
                      {"-c", "import sys, mutagen\nprint(mutagen.File(sys.argv[1])['title'][0])", path});
        QVERIFY(mutagen.waitForFinished(60000) && mutagen.exitCode() == 0);
        QCOMPARE(QString::fromUtf8(mutagen.readAllStandardOutput()).trimmed(), QStringLiteral("Link 1"));

        const MediaFacts examined = ExaminedOf(path);
        const QString facts = Describe(examined) + "\ndecoded " + QString::number(decoded);
        QCOMPARE(examined.result, wire::Examination::Ok);
        QVERIFY2(std::abs(examined.durationMs - decoded * 1000) <= 100, qPrintable(facts));
        QCOMPARE(examined.tags.title, QStringLiteral("Link 1"));
        QCOMPARE(examined.tags.artist, QStringLiteral("Artist 1"));
        wire::TagTexts tags;
        {
            OpenFile f(path);
            QVERIFY(readers::ReadTagTexts(f.fd(), path, tags));
        }
        QVERIFY(SameTags(tags, examined.tags));
        components::cAudioConverter converter;
        QCOMPARE(converter.OpenSource(path), qint32(components::cAudioConverter::OpenOk));
        QCOMPARE(converter.Duration(), examined.durationMs);
        QVERIFY(converter.ReadTags(path));
        QCOMPARE(converter.TagTitle(), QStringLiteral("Link 1"));
    }

    // A FLAC comment block of tens of thousands of tiny fields (each a
    // look-up among those kept) is not read field by field to its end: the
    // headers decline it, and FFmpeg's examination answers as before.
    void manyTagFieldsAreLeftToFFmpeg() {
        testsupport::TestEnv env;
        const QString path = env.path("many.flac");
        QVERIFY(testsupport::runFfmpeg(testsupport::sineInput(2, 2, 440, 44100) +
                                       QStringList{"-c:a", "flac", "-metadata", "title=t", path}));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        QByteArray comment("\0\0\0\0", 4); // no vendor
        const int fields = 60000;
        comment += QByteArray(4, '\0');
        qToLittleEndian<quint32>(fields, comment.data() + 4);
        for (int i = 0; i < fields; ++i) {
            const QByteArray field = "K" + QByteArray::number(i) + "=v";
            QByteArray length(4, '\0');
            qToLittleEndian<quint32>(quint32(field.size()), length.data());
            comment += length + field;
        }
        // Replaces the comment block ffmpeg wrote, keeping its place and last-block flag.
        qsizetype at = 4;
        for (;;) {
            QVERIFY(at + 4 <= bytes.size());
            const int type = bytes[at] & 0x7F;
            const qsizetype length = qFromBigEndian<quint32>(bytes.constData() + at) & 0xFFFFFF;
            if (type == 4) {
                QByteArray head(4, '\0');
                qToBigEndian<quint32>(quint32(comment.size()), head.data());
                head[0] = char((bytes[at] & 0x80) | 4);
                bytes = bytes.left(at) + head + comment + bytes.mid(at + 4 + length);
                break;
            }
            QVERIFY(!(bytes[at] & 0x80));
            at += 4 + length;
        }
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size());
        out.close();
        bool answered = true;
        const MediaFacts headers = HeadersOf(path, &answered);
        QVERIFY2(!answered, qPrintable(Describe(headers)));
        const MediaFacts examined = ExaminedOf(path);
        const MediaFacts ffmpeg = FFmpegOf(path);
        QCOMPARE(examined.result, ffmpeg.result);
        QCOMPARE(examined.durationMs, ffmpeg.durationMs);
    }

    // A FLAC whose stream information states 172 s in 8.7 KB, more than
    // the program believes a file of that size holds (an answer it takes
    // for the worker's fault): FFmpeg's reading measures the stream instead,
    // and both examinations answer what was measured. Found by fuzzing; the
    // seed's last byte picks the fuzzer's request, the bytes before it are
    // the file.
    void aLengthPastTheFileIsMeasured() {
        QFile seed(QStringLiteral(CORVANE_FUZZ_SEEDS "/media_examine/length_past_the_bytes_ffmpeg.flac"));
        QVERIFY(seed.open(QIODevice::ReadOnly));
        const QByteArray bytes = seed.readAll().chopped(1);
        testsupport::TestEnv env;
        const QString path = env.path("stated.flac");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        for (const MediaFacts& facts : {FFmpegOf(path), ExaminedOf(path)}) {
            QVERIFY2(facts.result == wire::Examination::Ok, qPrintable(Describe(facts)));
            QVERIFY2(facts.durationMs <= wire::LongestMsFor(bytes.size()), qPrintable(Describe(facts)));
        }
    }

    // Cuts of each kind of file, and copies with bytes changed at random:
    // the readers never read out of bounds (under the sanitizers a stray
    // read fails the test), and a cut copy is never answered longer than
    // the whole. A cut is also examined with the whole file's size stated,
    // as a worker is told the size the program found (the file may have
    // shrunk since): the same holds.
    void damagedFilesAreReadSafely() {
        testsupport::TestEnv env;
        const QList<std::pair<QString, QStringList>> shapes{
            {"x.ogg", {"-c:a", "libvorbis"}}, {"x.opus", {"-c:a", "libopus"}},
            {"x.flac", {"-c:a", "flac"}},     {"x.wav", {"-c:a", "pcm_s16le"}},
            {"x.wma", {"-c:a", "wmav2"}},     {"x.mp3", {"-c:a", "libmp3lame"}},
        };
        QRandomGenerator random(62);
        for (const auto& [name, encode] : shapes) {
            const QString path = env.path(name);
            QVERIFY(testsupport::runFfmpeg(testsupport::sineInput(3, 2, 440, 44100) + encode + kTagArgs +
                                           QStringList{path}));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray whole = f.readAll();
            const QString copy = env.path("copy." + QFileInfo(name).suffix());
            // A cut answers no more than the three seconds written; a change
            // may state another rate or count, but never a length of nothing.
            auto tryBytes = [&](const QByteArray& bytes, qint32 mostMs) {
                QFile c(copy);
                if (!c.open(QIODevice::WriteOnly | QIODevice::Truncate) || c.write(bytes) != bytes.size())
                    return false;
                c.close();
                bool answered = false;
                MediaFacts facts;
                if (name.endsWith(QLatin1String(".mp3"))) {
                    // An MP3's headers are read by the examination itself.
                    OpenFile o(copy);
                    answered = readers::ExamineMediaByHeaders(o.fd(), copy, facts) &&
                               facts.result == wire::Examination::Ok;
                } else {
                    facts = HeadersOf(copy, &answered);
                }
                return !answered || (facts.durationMs > 0 && facts.durationMs <= mostMs &&
                                     facts.result == wire::Examination::Ok);
            };
            auto shrunk = [&]() {
                OpenFile c(copy);
                MediaFacts facts;
                return !readers::ExamineMediaByHeaders(c.fd(), copy, facts, whole.size()) ||
                       facts.result != wire::Examination::Ok ||
                       (facts.durationMs > 0 && facts.durationMs <= 3100);
            };
            for (qsizetype cut = 0; cut < whole.size(); cut += 1 + whole.size() / 97) {
                QVERIFY2(tryBytes(whole.left(cut), 3100),
                         qPrintable(name + " cut at " + QString::number(cut)));
                QVERIFY2(shrunk(),
                         qPrintable(name + " cut at " + QString::number(cut) + ", whole size stated"));
            }
            for (int round = 0; round < 300; ++round) {
                QByteArray bytes = whole;
                const qsizetype span = std::min<qsizetype>(bytes.size(), 8192);
                for (int k = 0; k < 4; ++k) {
                    // Mostly in the headers, where the fields are.
                    const qsizetype at = k < 3 ? random.bounded(span) : random.bounded(bytes.size());
                    bytes[at] = char(random.bounded(256));
                }
                QVERIFY2(tryBytes(bytes, INT32_MAX),
                         qPrintable(name + " changed, round " + QString::number(round)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestMediaHeaders)
#include "tst_mediaheaders.moc"
