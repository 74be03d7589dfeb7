// Ripping tracks of generated CUE/BIN images: bit-exact WAV, ranges, the
// compressed formats checked with ffprobe and mutagen, abort, failures, and
// the event rules (queued, one closing event, restart from inside Done).
#include "ConverterTools.h"
#include "DiscImages.h"
#include "MediaTools.h"
#include "TestEnv.h"

#include "components/cAudioCDRipper.h"

#include "files/PartialFiles.h"
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <memory>

using namespace components;
using audio::tMP3Settings;
using audio::tOGGSettings;
using audio::tWAVSettings;
using audio::tWMASettings;

namespace {

// Frames per second of the generated images. Each frame is 4 bytes (16-bit stereo), which is why
// byte offsets below are seconds * kCd * 4.
constexpr int kCd = testsupport::kCdSampleRate;

// CD-quality WAV output, so a ripped file can be compared byte for byte with the image's samples.
tWAVSettings cdWav() {
    tWAVSettings w;
    w.SampleRate = 44100;
    w.Channels = 2;
    w.BitsPerSample = 16;
    return w;
}

// The PCM of a canonical or extended WAV file's "data" chunk, with its format.
struct WavData {
    // All three stay 0 when no "fmt " chunk is found.
    int rate = 0, channels = 0, bits = 0;
    QByteArray pcm;
};
// Returns an empty WavData when the file cannot be opened or does not start with RIFF....WAVE.
// Otherwise it walks the chunks from offset 12 and stops at the first "data" chunk, so a "fmt "
// chunk after it is never read.
WavData readWav(const QString& path) {
    WavData w;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return w;
    const QByteArray all = f.readAll();
    if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE") return w;
    qsizetype pos = 12;
    while (pos + 8 <= all.size()) {
        const QByteArray id = all.mid(pos, 4);
        // Each chunk header is a 4-byte id and a little-endian 32-bit body size, 8 bytes in all.
        const quint32 size = qFromLittleEndian<quint32>(all.constData() + pos + 4);
        const qsizetype body = pos + 8;
        if (id == "fmt ") {
            // Offsets inside the fmt body: channels at 2, sample rate at 4, bits per sample at 14.
            // Bytes 0-1 (the format tag) are not checked, so extended WAV files read the same.
            w.channels = qFromLittleEndian<quint16>(all.constData() + body + 2);
            w.rate = static_cast<int>(qFromLittleEndian<quint32>(all.constData() + body + 4));
            w.bits = qFromLittleEndian<quint16>(all.constData() + body + 14);
        } else if (id == "data") {
            // QByteArray::mid clamps a size past the end of the file, so a truncated data chunk
            // yields the bytes that are present.
            w.pcm = all.mid(body, size);
            break;
        }
        // Chunk bodies of odd size are followed by one pad byte. For example, a 7-byte chunk at 12
        // puts the next one at 12 + 8 + 7 + 1 = 28.
        pos = body + size + (size & 1);
    }
    return w;
}

// The title, artist and album tags as mutagen reads them, "title|artist|album".
QString mutagenTags(const QString& path) {
    // A missing tag becomes an empty string, so a file without tags gives "||".
    const QMap<QString, QString> t = convtest::mutagenTags(path);
    return t.value("title") + '|' + t.value("artist") + '|' + t.value("album");
}

// What one StartRip ended with.
struct Outcome {
    // Stays empty when no closing event arrived within run's wait.
    QString kind; // "done", "aborted", "error"
    qint32 code = 0;
    QString message;
    QList<qint32> progress;
};

} // namespace

class tst_ripper : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TestEnv> m_env;
    QString m_cd;  // the drive folder with the 3-track disc (D:)
    QString m_out; // where the tracks go

    // Defaults shared by most tests: format 1 with CD-quality WAV settings, and device 0, the
    // 3-track disc that init adds as the first drive.
    void prepare(cAudioCDRipper& r, qint32 format = 1) {
        r.setOutputFormat(format);
        r.SetWAVSettings(cdWav());
        r.setDeviceIndex(0);
    }

    // Starts the rip that is set up and waits for its one closing event.
    Outcome run(cAudioCDRipper& r) {
        Outcome o;
        int terminals = 0;
        // The lambdas capture the local Outcome by reference. Their connections are kept so they
        // can be cut before returning, or a later rip on the same ripper would write into a dead
        // object.
        QMetaObject::Connection c[4];
        c[0] = connect(&r, &cAudioCDRipper::Progress, this, [&](qint32 p) { o.progress << p; });
        c[1] = connect(&r, &cAudioCDRipper::Done, this, [&] {
            o.kind = "done";
            ++terminals;
        });
        c[2] = connect(&r, &cAudioCDRipper::Aborted, this, [&] {
            o.kind = "aborted";
            ++terminals;
        });
        c[3] = connect(&r, &cAudioCDRipper::Error, this, [&](qint32 code, const QString& m) {
            o.kind = "error";
            o.code = code;
            o.message = m;
            ++terminals;
        });
        r.StartRip();
        // QCOMPARE and QTRY_COMPARE return from the function on failure, which only compiles in a
        // void function, hence the lambdas. A failure is recorded, but run still goes on and
        // returns.
        [&] { QCOMPARE(terminals, 0); }(); // never from inside the start call
        [&] { QTRY_COMPARE_WITH_TIMEOUT(terminals, 1, 60000); }();
        // Delivers anything queued behind the first closing event, so a second Done, Aborted or
        // Error shows up in the count below.
        QCoreApplication::processEvents();
        [&] { QCOMPARE(terminals, 1); }();
        for (auto& x : c)
            disconnect(x);
        return o;
    }

private slots:
    // Each test gets a fresh environment. Drives are indexed in the order they are added, so this
    // 3-, 2- and 4-second disc is device 0 (D:), and a drive added in a test is device 1 (E:).
    void init() {
        m_env = std::make_unique<testsupport::TestEnv>(false);
        m_cd = m_env->addVirtualDrive("cd");
        QVERIFY(!testsupport::writeAudioCueBin(m_cd, {3, 2, 4}).isEmpty());
        m_out = m_env->path("out");
        QVERIFY(QDir().mkpath(m_out));
    }
    void cleanup() { m_env.reset(); }

    // Every track ripped to WAV, each started from inside the Done of the one
    // before, equals the image's samples.
    void allTracksToWavBitExact() {
        cAudioCDRipper r;
        prepare(r);
        const QList<int> seconds{3, 2, 4};
        // next is the track the following startNext rips; startNext increments it, so inside Done
        // the finished track is next - 1.
        int next = 1;
        int done = 0;
        QStringList errors;
        auto startNext = [&] {
            r.setTrack(next);
            r.setTagTitle(QString("Track %1").arg(next));
            r.setDestinationFile(m_out + QString("/Track%1.wav").arg(next));
            ++next;
            r.StartRip();
        };
        // Each track is on the disk, data then name, before its Done.
        QStringList notSynced;
        // The sync log must hold "file <track>" and, after it, a "folder <out>" entry. This means
        // the file's data reached the disk before its name did, and both happened before Done was
        // emitted.
        connect(&r, &cAudioCDRipper::Done, this, [&] {
            const QString track = m_out + QString("/Track%1.wav").arg(next - 1);
            const QStringList log = files::SyncLogForTesting();
            const qsizetype data = log.indexOf("file " + track);
            if (data < 0 || log.lastIndexOf("folder " + m_out) < data) notSynced << track;
            ++done;
            if (next <= 3) startNext();
        });
        // Logging starts before the first StartRip, so every rip of this test is recorded.
        files::StartSyncLogForTesting();
        connect(&r, &cAudioCDRipper::Error, this, [&](qint32 c, const QString& m) {
            errors << QString("%1 %2").arg(c).arg(m);
            // An Error also starts the next track, so a single failure cannot stall the wait for
            // three closing events.
            if (next <= 3) startNext();
        });
        startNext();
        QTRY_VERIFY_WITH_TIMEOUT(done + errors.size() == 3, 60000);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(notSynced, QStringList{});
        for (int t = 1; t <= 3; ++t) {
            const WavData w = readWav(m_out + QString("/Track%1.wav").arg(t));
            QCOMPARE(w.rate, 44100);
            QCOMPARE(w.channels, 2);
            QCOMPARE(w.bits, 16);
            // cdTrackPcm gives the image's samples for track t over seconds * kCd frames.
            const QByteArray expected = testsupport::cdTrackPcm(t, qint64(seconds[t - 1]) * kCd);
            QCOMPARE(w.pcm.size(), expected.size());
            QVERIFY2(w.pcm == expected, qPrintable(QString("track %1 differs from the image").arg(t)));
        }
        // Only the three outputs: no temporary file stays behind.
        QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    // Audio that looks like noise comes out as the image holds it: nothing
    // is taken for big-endian and byte-swapped (3 s of this noise were).
    void noiseIsNotByteSwapped() {
        const QString folder = m_env->addVirtualDrive("noise");
        const QByteArray noise = testsupport::randomPcm(132300, 1);
        QVERIFY(!testsupport::writeCueBin(folder, {noise}).isEmpty());
        cAudioCDRipper r;
        prepare(r);
        // Device 1 is the "noise" drive added above, after the default disc.
        r.setDeviceIndex(1);
        r.setTrack(1);
        r.setDestinationFile(m_out + "/noise.wav");
        QCOMPARE(run(r).kind, QString("done"));
        QVERIFY(readWav(m_out + "/noise.wav").pcm == noise);
    }

    void rangedRip_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("firstSecond");
        QTest::addColumn<int>("seconds");
        // Columns are start and length in seconds, then the second where the expected PCM begins
        // and how many seconds it spans. Track 3 is 4 s long, so 2 + 10 is cut to 2 s, and length
        // 0 runs from second 1 to the end, 3 s.
        QTest::newRow("middle") << 1 << 2 << 1 << 2;
        QTest::newRow("to the end") << 3 << 1 << 3 << 1;
        QTest::newRow("past the end is cut") << 2 << 10 << 2 << 2;
        QTest::newRow("no length: to the end") << 1 << 0 << 1 << 3;
    }
    void rangedRip() {
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(int, firstSecond);
        QFETCH(int, seconds);
        cAudioCDRipper r;
        prepare(r);
        r.setTrack(3);
        r.setRangeStart(start);
        r.setRangeLength(length);
        r.setDestinationFile(m_out + "/range.wav");
        QDir().mkpath(m_out);
        const Outcome o = run(r);
        QCOMPARE(o.kind, QString("done"));
        // For "middle", the expected bytes start at 1 * kCd * 4 and span 2 * kCd * 4 of track 3's
        // whole 4 seconds.
        const QByteArray all = testsupport::cdTrackPcm(3, 4 * kCd);
        QVERIFY(readWav(m_out + "/range.wav").pcm ==
                all.mid(qint64(firstSecond) * kCd * 4, qint64(seconds) * kCd * 4));

        // The range held for that rip only; setting Track also makes the rip whole.
        const Outcome whole = run(r);
        QCOMPARE(whole.kind, QString("done"));
        QCOMPARE(readWav(m_out + "/range.wav").pcm.size(), 4 * kCd * 4);
        // setTrack clears a range set before it. Even after setRangeStart(1), the second setTrack
        // brings both start and length back to -1.
        r.setTrack(3);
        r.setRangeStart(1);
        r.setTrack(3);
        QCOMPARE(r.RangeStart(), -1);
        QCOMPARE(r.RangeLength(), -1);
    }

    void compressedFormats_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("ext");
        // Output format codes. Format 1, used by prepare, is WAV.
        QTest::newRow("MP3") << 3 << "mp3";
        QTest::newRow("WMA") << 4 << "wma";
        QTest::newRow("OGG") << 5 << "ogg";
    }
    void compressedFormats() {
        QFETCH(int, format);
        QFETCH(QString, ext);
        cAudioCDRipper r;
        r.setOutputFormat(format);
        tMP3Settings mp3;
        mp3.Bitrate = 128;
        mp3.SampleRate = 44100;
        mp3.Mode = 1;
        mp3.Quality = 5;
        r.SetMP3Settings(mp3);
        r.SetWMASettings(tWMASettings{});
        tOGGSettings ogg;
        ogg.Quality = 40;
        r.SetOGGSettings(ogg);
        r.setDeviceIndex(0);
        r.setTrack(3);
        r.setTagAlbum(QString::fromUtf8("Album Ä"));
        r.setTagArtist("The Artist");
        r.setTagComment("c");
        r.setTagGenre("Rock");
        r.setTagTitle(QString::fromUtf8("Café Title"));
        r.setTagTrack("3");
        r.setTagYear("2026");
        const QString dest = m_out + "/track3." + ext;
        r.setDestinationFile(dest);
        QDir().mkpath(m_out);
        const Outcome o = run(r);
        QVERIFY2(o.kind == "done", qPrintable(o.kind + ' ' + o.message));
        // Progress must end at exactly 100 and never go backwards.
        QCOMPARE(o.progress.last(), 100);
        QVERIFY(std::is_sorted(o.progress.begin(), o.progress.end()));
        const double secs = testsupport::ffprobeSeconds(dest);
        QVERIFY2(qAbs(secs - 4.0) < 0.2, qPrintable(QString::number(secs)));
        // Non-ASCII text in title and album must survive the encoder's tagging as UTF-8.
        QCOMPARE(mutagenTags(dest), QString::fromUtf8("Café Title|The Artist|Album Ä"));
    }

    // Abort in the middle of a long track: the destination keeps what it had
    // and nothing else is left in its folder.
    void abortLeavesNothing() {
        // A 120-second track, so the abort issued at the first progress report lands long before
        // the rip ends.
        const QString longCd = m_env->addVirtualDrive("long");
        QVERIFY(!testsupport::writeAudioCueBin(longCd, {120}).isEmpty());
        QDir().mkpath(m_out);
        const QString dest = m_out + "/long.wav";
        {
            QFile f(dest);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("an older file");
        }
        cAudioCDRipper r;
        prepare(r);
        r.setDeviceIndex(1);
        r.setTrack(1);
        r.setDestinationFile(dest);
        // The ripper itself is the connection's context, so the handler goes away with it.
        connect(&r, &cAudioCDRipper::Progress, &r, [&r](qint32 p) {
            if (p >= 1) r.Abort();
        });
        const Outcome o = run(r);
        QCOMPARE(o.kind, QString("aborted"));
        QVERIFY(o.progress.last() < 100);
        // Only the old destination remains. An aborted rip leaves no temporary or partial file and
        // does not replace the existing one.
        QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden), QStringList{"long.wav"});
        QFile f(dest);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("an older file"));
    }

    void failures_data() {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("rangeStart");
        QTest::addColumn<QString>("dest"); // relative to the temporary folder
        QTest::addColumn<int>("code");
        // Paths are taken relative to the test root. "afile" is an empty file created below, so
        // "afile/t.wav" asks for a folder that is a file.
        QTest::newRow("folder missing")
            << 0 << 1 << -1 << "missing/folder/t.wav" << int(cAudioCDRipper::ErrDestination);
        QTest::newRow("folder is a file")
            << 0 << 1 << -1 << "afile/t.wav" << int(cAudioCDRipper::ErrDestination);
        QTest::newRow("no destination") << 0 << 1 << -1 << "" << int(cAudioCDRipper::ErrDestination);
        QTest::newRow("destination is a folder")
            << 0 << 1 << -1 << "out" << int(cAudioCDRipper::ErrDestination);
        // Device 7 was never added. Device 1 is the "blank" drive and device 2 the "mixed" drive,
        // both added in failures() after the default disc.
        QTest::newRow("no such drive") << 7 << 1 << -1 << "out/t.wav" << int(cAudioCDRipper::ErrNoDisc);
        QTest::newRow("blank disc") << 1 << 1 << -1 << "out/t.wav" << int(cAudioCDRipper::ErrNoDisc);
        QTest::newRow("no such track") << 0 << 4 << -1 << "out/t.wav" << int(cAudioCDRipper::ErrBadTrack);
        QTest::newRow("track 0") << 0 << 0 << -1 << "out/t.wav" << int(cAudioCDRipper::ErrBadTrack);
        // Track 2 lasts 2 s, so a range starting at second 2 begins at its end.
        QTest::newRow("range after the end")
            << 0 << 2 << 2 << "out/t.wav" << int(cAudioCDRipper::ErrBadRange);
        QTest::newRow("data track") << 2 << 2 << -1 << "out/t.wav" << int(cAudioCDRipper::ErrBadTrack);
    }
    void failures() {
        QFETCH(int, device);
        QFETCH(int, track);
        QFETCH(int, rangeStart);
        QFETCH(QString, dest);
        QFETCH(int, code);
        m_env->addVirtualDrive("blank");
        const QString mixed = m_env->addVirtualDrive("mixed");
        QVERIFY(!testsupport::writeCueBin(mixed, {{2, true}, {2, false}}).isEmpty());
        QDir().mkpath(m_out);
        QFile file(m_env->path("afile"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        cAudioCDRipper r;
        prepare(r);
        r.setDeviceIndex(device);
        r.setTrack(track);
        if (rangeStart >= 0) {
            r.setRangeStart(rangeStart);
            r.setRangeLength(1);
        }
        // An empty destination stays an empty QString instead of becoming the root followed by a
        // slash.
        r.setDestinationFile(dest.isEmpty() ? QString() : m_env->root() + '/' + dest);
        const Outcome o = run(r);
        QCOMPARE(o.kind, QString("error"));
        QCOMPARE(o.code, code);
        QVERIFY(!o.message.isEmpty());
        // A failed rip leaves nothing in the output folder.
        QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).size(), 0);
        // The component goes on working after an error.
        r.setDeviceIndex(0);
        r.setTrack(2);
        r.setDestinationFile(m_out + "/ok.wav");
        QCOMPARE(run(r).kind, QString("done"));
    }

    // Images of three 2-second tracks (sectors 0-149, 150-299, 300-449) cut
    // short. Inside the last track: that track reports the sector it lost and
    // nothing of it is kept, while the other tracks rip as before. Inside a
    // middle track: the disc says it is damaged, never "no CD" or "Done.".
    void imageCutShortMidTrack() {
        const QString cut = m_env->addVirtualDrive("cut");
        QVERIFY(!testsupport::writeAudioCueBin(cut, {2, 2, 2}).isEmpty());
        QFile bin(cut + "/disc.bin");
        // The image ends 1000 bytes into sector 400. Track 3 starts at 300, so 101 of its sectors
        // (300 to 400) are reached, and the partial sector 400 is the one reported lost.
        QVERIFY(bin.resize(qint64(400) * testsupport::kCdSectorBytes + 1000));
        cAudioCDRipper r;
        prepare(r);
        r.setDeviceIndex(1);
        r.setTrack(3);
        r.setDestinationFile(m_out + "/three.wav");
        Outcome o = run(r);
        QCOMPARE(o.kind, QString("error"));
        QCOMPARE(o.code, int(cAudioCDRipper::ErrRead));
        QCOMPARE(
            o.message,
            QString("Track 3 of the disc in E: cannot be read whole: 1 of its 101 sectors are lost (400)."));
        QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).size(), 0);
        // Track 2 (sectors 150-299) is wholly inside the cut image and must still rip byte for
        // byte.
        r.setTrack(2);
        r.setDestinationFile(m_out + "/two.wav");
        QCOMPARE(run(r).kind, QString("done"));
        QCOMPARE(readWav(m_out + "/two.wav").pcm, testsupport::cdTrackPcm(2, 2 * kCd));

        // Now the image ends at sector 250, inside track 2. Even the intact track 1 must fail with
        // ErrUnreadableDisc, and no file for it is created.
        QVERIFY(bin.resize(qint64(250) * testsupport::kCdSectorBytes));
        r.setTrack(1);
        r.setDestinationFile(m_out + "/one.wav");
        o = run(r);
        QCOMPARE(o.kind, QString("error"));
        QCOMPARE(o.code, int(cAudioCDRipper::ErrUnreadableDisc));
        QVERIFY2(o.message.startsWith("The disc in E: cannot be read: "), qPrintable(o.message));
        QVERIFY(!QFile::exists(m_out + "/one.wav"));
    }

    // The next rip may start from inside the Error of the one before.
    void restartFromInsideError() {
        cAudioCDRipper r;
        prepare(r);
        // Track 9 does not exist on the 3-track disc. The Error handler then picks track 2 and
        // starts again from inside the signal, and t.wav ends up holding track 2.
        r.setTrack(9);
        r.setDestinationFile(m_out + "/t.wav");
        QStringList events;
        connect(&r, &cAudioCDRipper::Error, this, [&](qint32 c, const QString&) {
            events << QString::number(c);
            r.setTrack(2);
            r.StartRip();
        });
        connect(&r, &cAudioCDRipper::Done, this, [&] { events << "done"; });
        r.StartRip();
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 60000);
        QCOMPARE(events, QStringList({QString::number(cAudioCDRipper::ErrBadTrack), "done"}));
        QCOMPARE(readWav(m_out + "/t.wav").pcm, testsupport::cdTrackPcm(2, 2 * kCd));
    }

    void busyAndClose() {
        QDir().mkpath(m_out);
        cAudioCDRipper r;
        prepare(r);
        r.setTrack(1);
        r.setDestinationFile(m_out + "/a.wav");
        QStringList events;
        connect(&r, &cAudioCDRipper::Done, this, [&] { events << "done"; });
        connect(&r, &cAudioCDRipper::Aborted, this, [&] { events << "aborted"; });
        connect(&r, &cAudioCDRipper::Error, this,
                [&](qint32 c, const QString&) { events << QString::number(c); });
        r.StartRip();
        // The second call fails with ErrBusy while the first rip goes on.
        r.StartRip(); // refused: one rip at a time
        QVERIFY(r.isRipping());
        // Close stops the rip; its closing event has come when Close returns.
        r.Close();
        QVERIFY(!r.isRipping());
        QCoreApplication::processEvents();
        QCOMPARE(events.size(), 2);
        QVERIFY(events.contains(QString::number(cAudioCDRipper::ErrBusy)));
        QVERIFY(events.contains("aborted") || events.contains("done"));
        // The tray still moves after Close.
        QVERIFY(r.SelectDevice(0));
        QCOMPARE(r.TrackCount(), 3);
        r.OpenTray();
        QVERIFY(r.SelectDevice(0));
        QCOMPARE(r.TrackCount(), 0);
        r.CloseTray();
        QCOMPARE(r.TrackCount(), 3);
    }
};

QTEST_GUILESS_MAIN(tst_ripper)
#include "tst_ripper.moc"
