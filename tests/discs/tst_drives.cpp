/*
 * Tests how the drive registry and the CD ripper component see virtual drives: folders registered
 * by the test environment that hold a CUE/BIN pair, an ISO image or nothing. Every cAudioCDRipper
 * goes through the one shared registry, so tray state set through one ripper is seen by all of
 * them. init gives the registry a clock the test controls, and cleanup takes it away. readDisc
 * sorts a drive's contents into kinds such as Audio, Mixed, Data, Blank, NoDisc and Unreadable. An
 * unreadable image raises the Error signal once, and only after events are processed, not on every
 * poll. Track paths of the form letter:/TrackNN.cda are both parsed and built.
 */
#include "DiscImages.h"
#include "TestEnv.h"

#include "components/cAudioCDRipper.h"
#include "discs/DriveRegistry.h"

#include <QFile>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <cdio/iso9660.h>

using namespace components;
using discs::CdioHandle;
using discs::DiscInfo;
using discs::DiscKind;
using discs::DriveRegistry;
using testsupport::CueTrackSpec;

class tst_drives : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TestEnv> m_env;
    // The time the registry's test clock returns. Tests move it by hand to make an open virtual
    // tray close.
    qint64 m_now = 0;
    // Every test shares this one registry, so state it keeps between tests, such as the test
    // clock, is set in init and removed in cleanup.
    DriveRegistry& reg() { return DriveRegistry::instance(); }

private slots:
    void init() {
        m_env = std::make_unique<testsupport::TestEnv>(false);
        // Time stands still here unless a test moves it: no tray closes by itself.
        m_now = 0;
        reg().setClockForTesting([this] { return m_now; });
    }
    void cleanup() {
        // An empty function takes the clock away before the environment goes, so the registry
        // keeps no lambda bound to this test's m_now.
        reg().setClockForTesting({});
        m_env.reset();
    }

    // The test environment keeps real drives out through CORVANE_NO_REAL_DRIVES. With no virtual
    // drive registered there are no devices, so selecting index 0 fails and no tracks are
    // reported.
    void noRealDrivesInTests() {
        QVERIFY(!DriveRegistry::realDrivesAllowed());
        QCOMPARE(reg().count(), 0);
        cAudioCDRipper ripper;
        QCOMPARE(ripper.DeviceCount(), 0);
        QVERIFY(!ripper.SelectDevice(0));
        QCOMPARE(ripper.TrackCount(), 0);

        // Virtual drives come beside the real ones; only the switch hides real drives.
        qunsetenv("CORVANE_NO_REAL_DRIVES");
        QVERIFY(DriveRegistry::realDrivesAllowed());
        // Puts the switch back so that later tests still see no real drives.
        qputenv("CORVANE_NO_REAL_DRIVES", "1");
    }

    // Virtual drives take letters in the order they are added, starting at D:, so a, b and c
    // become D:, E: and F:. Index 3 is past the end, so it has an empty name and cannot be
    // selected, and neither can -1.
    void lettersAndNames() {
        const QString a = m_env->addVirtualDrive("a");
        const QString b = m_env->addVirtualDrive("b");
        const QString c = m_env->addVirtualDrive("c");
        cAudioCDRipper ripper;
        QCOMPARE(ripper.DeviceCount(), 3);
        QCOMPARE(ripper.DeviceName(0), "D: Virtual drive (" + a + ")");
        QCOMPARE(ripper.DeviceName(1), "E: Virtual drive (" + b + ")");
        QCOMPARE(ripper.DeviceName(2).left(3), QString("F: "));
        QVERIFY(ripper.DeviceName(3).isEmpty());
        QVERIFY(ripper.SelectDevice(2));
        QVERIFY(!ripper.SelectDevice(3));
        QVERIFY(!ripper.SelectDevice(-1));

        // indexOf finds a drive by its letter in either case with or without a colon, by a full
        // device name, or by a track path on that drive. Q: has no drive, and Ex is not taken as
        // E.
        QCOMPARE(reg().indexOf("e:"), 1);
        QCOMPARE(reg().indexOf("F"), 2);
        QCOMPARE(reg().indexOf(ripper.DeviceName(0)), 0);
        QCOMPARE(reg().indexOf("E:/Track01.cda"), 1);
        QCOMPARE(reg().indexOf("Q:"), -1);
        QCOMPARE(reg().indexOf("Ex"), -1);
        // A drive's device is the folder path that addVirtualDrive returned.
        QCOMPARE(reg().drive(2)->device, c);
    }

    // Three drives, and only the third holds a disc. writeAudioCueBin is given the track lengths
    // in seconds: 3, 2 and 4.
    void audioDisc() {
        const QString folder = m_env->addVirtualDrive("d");
        m_env->addVirtualDrive("e");
        const QString cue = m_env->addVirtualDrive("cd");
        QVERIFY(!testsupport::writeAudioCueBin(cue, {3, 2, 4}).isEmpty());

        cAudioCDRipper ripper;
        QVERIFY(ripper.SelectDevice(2));
        QVERIFY(ripper.IsAudioCD());
        QCOMPARE(ripper.TrackCount(), 3);
        const QList<int> lengths{3, 2, 4};
        // Starts are running sums of the lengths in seconds: 0, 0+3 and 3+2. Sectors run at 75 a
        // second, so the 3-second first track is 225 sectors.
        const QList<int> starts{0, 3, 5};
        for (int t = 1; t <= 3; ++t) {
            QCOMPARE(ripper.TrackType(t), 1);
            QCOMPARE(ripper.TrackLength(t), lengths[t - 1]);
            QCOMPARE(ripper.TrackStart(t), starts[t - 1]);
            QCOMPARE(ripper.disc().tracks[t - 1].sectors, lengths[t - 1] * 75);
        }
        // Track paths use the drive's letter, F: for the third drive, and a two-digit track
        // number.
        QCOMPARE(ripper.TrackPath(2), QString("F:/Track02.cda"));
        // Out of range tracks answer nothing.
        QCOMPARE(ripper.TrackLength(0), 0);
        QCOMPARE(ripper.TrackLength(4), 0);
        QCOMPARE(ripper.TrackType(4), 0);
        QVERIFY(ripper.TrackPath(4).isEmpty());

        // The other drives are blank: selectable, no tracks.
        QVERIFY(ripper.SelectDevice(0));
        QVERIFY(!ripper.IsAudioCD());
        QCOMPARE(ripper.TrackCount(), 0);
        // The folder is only needed to register the first drive.
        Q_UNUSED(folder);
    }

    // The image reads back sample for sample at each track's start.
    void audioDiscSamples() {
        const QString folder = m_env->addVirtualDrive("cd");
        QVERIFY(!testsupport::writeAudioCueBin(folder, {1, 2}).isEmpty());
        // readDisc classifies the image, and openDisc gives a libcdio handle for reading its
        // sectors.
        const DiscInfo disc = reg().readDisc(0);
        QCOMPARE(disc.kind, DiscKind::Audio);
        CdioHandle cdio = reg().openDisc(0);
        QVERIFY(cdio);
        for (int t = 1; t <= 2; ++t) {
            // Two raw audio sectors of 2352 bytes each. The expected PCM is 2352*2/4 = 1176 units
            // of four bytes, which is what that many bytes hold as 16-bit stereo.
            QByteArray sector(2352 * 2, '\0');
            QCOMPARE(cdio_read_audio_sectors(cdio.get(), sector.data(), disc.tracks[t - 1].startSector, 2),
                     DRIVER_OP_SUCCESS);
            QCOMPARE(sector, testsupport::cdTrackPcm(t, 2352 * 2 / 4));
        }
    }

    // Two audio tracks followed by a data track make a Mixed disc, which still counts as an audio
    // CD. The data track reports type 0 but keeps its 3-second length.
    void mixedDisc() {
        const QString folder = m_env->addVirtualDrive("mixed");
        QVERIFY(!testsupport::writeCueBin(
                     folder, {CueTrackSpec{2, true}, CueTrackSpec{1, true}, CueTrackSpec{3, false}})
                     .isEmpty());
        cAudioCDRipper ripper;
        QVERIFY(ripper.SelectDevice(0));
        QCOMPARE(ripper.disc().kind, DiscKind::Mixed);
        QVERIFY(ripper.IsAudioCD());
        QCOMPARE(ripper.TrackCount(), 3);
        QCOMPARE(ripper.TrackType(1), 1);
        QCOMPARE(ripper.TrackType(2), 1);
        QCOMPARE(ripper.TrackType(3), 0);
        QCOMPARE(ripper.TrackLength(3), 3);
    }

    void dataDisc() {
        const QString folder = m_env->addVirtualDrive("data");
        const QString iso = folder + "/disc.iso";
        // The image is written with 40 used sectors, the count readDisc reports below. Reading its
        // volume ID back through libcdio checks the fixture apart from the registry.
        QVERIFY(testsupport::writeIso(iso, "CORVANE_TEST", 40));
        // The fixture is a real ISO 9660 image.
        iso9660_t* image = iso9660_open(QFile::encodeName(iso).constData());
        QVERIFY(image);
        iso9660_pvd_t pvd;
        const bool pvdRead = iso9660_ifs_read_pvd(image, &pvd);
        char* id = pvdRead ? iso9660_get_volume_id(&pvd) : nullptr;
        const QString volume = id ? QString::fromLatin1(id) : QString();
        // The volume ID string from libcdio is freed here. When the PVD was not read, id is null
        // and free does nothing.
        free(id);
        // The image is closed before the checks, so a failing check leaves no handle open.
        iso9660_close(image);
        QVERIFY(pvdRead);
        QCOMPARE(volume, QString("CORVANE_TEST"));

        cAudioCDRipper ripper;
        QVERIFY(ripper.SelectDevice(0));
        QVERIFY(!ripper.IsAudioCD());
        QCOMPARE(ripper.TrackCount(), 0);
        const DiscInfo disc = reg().readDisc(0);
        QCOMPARE(disc.kind, DiscKind::Data);
        QCOMPARE(disc.tracks.size(), 1);
        QVERIFY(!disc.tracks[0].audio);
        QCOMPARE(disc.usedSectors, 40);
        // A data disc has no audio to read, so openDisc gives no handle.
        QVERIFY(!reg().openDisc(0));
    }

    // An empty folder is a blank disc of 360000 sectors: 360000 / 75 a second / 60 gives 80
    // minutes.
    void blankDisc() {
        m_env->addVirtualDrive("blank");
        const DiscInfo disc = reg().readDisc(0);
        QCOMPARE(disc.kind, DiscKind::Blank);
        QCOMPARE(disc.capacitySectors, 360000);
        QCOMPARE(disc.capacitySectors / 75 / 60, 80);
        QVERIFY(disc.tracks.isEmpty());
        QVERIFY(!reg().openDisc(0));
    }

    void missingFolderHoldsNoDisc() {
        // Pointing the variable at a folder that does not exist still gives one drive, with no
        // disc in it.
        qputenv("CORVANE_VIRTUAL_DRIVES", (m_env->root() + "/not/there").toUtf8());
        cAudioCDRipper ripper;
        QCOMPARE(ripper.DeviceCount(), 1);
        QVERIFY(ripper.SelectDevice(0));
        QCOMPARE(ripper.disc().kind, DiscKind::NoDisc);
        QCOMPARE(ripper.TrackCount(), 0);
    }

    // A CUE is the disc even when an ISO lies beside it.
    void cuePreferredOverIso() {
        const QString folder = m_env->addVirtualDrive("both");
        QVERIFY(testsupport::writeIso(folder + "/a.iso"));
        QVERIFY(!testsupport::writeAudioCueBin(folder, {1}, "z").isEmpty());
        QCOMPARE(reg().readDisc(0).kind, DiscKind::Audio);
    }

    void trayTakesDiscOut() {
        const QString cd = m_env->addVirtualDrive("cd");
        const QString other = m_env->addVirtualDrive("other");
        QVERIFY(!testsupport::writeAudioCueBin(cd, {1, 1}).isEmpty());
        QVERIFY(!testsupport::writeAudioCueBin(other, {2}).isEmpty());

        cAudioCDRipper ripper;
        // A second ripper stands in for another component. Both ask the shared registry, so both
        // see the same tray.
        cAudioCDRipper mainWindowCopy;
        QSignalSpy errors(&ripper, &cAudioCDRipper::Error);
        QVERIFY(ripper.SelectDevice(0));
        QCOMPARE(ripper.TrackCount(), 2);
        // The clock stands still, so the open tray does not close by itself, and every reader
        // finds no disc until CloseTray.
        ripper.OpenTray();
        QVERIFY(reg().isTrayOpen(0));
        QCOMPARE(ripper.TrackCount(), 0);
        QVERIFY(!ripper.IsAudioCD());
        QVERIFY(!reg().openDisc(0));
        // Every component sees the same drive; the other drive keeps its disc.
        QVERIFY(mainWindowCopy.SelectDevice(0));
        QCOMPARE(mainWindowCopy.TrackCount(), 0);
        QVERIFY(mainWindowCopy.SelectDevice(1));
        QCOMPARE(mainWindowCopy.TrackCount(), 1);

        ripper.CloseTray();
        QVERIFY(!reg().isTrayOpen(0));
        QCOMPARE(ripper.TrackCount(), 2);
        QVERIFY(QFile::exists(cd + "/disc.bin")); // the image itself is never touched
        // Lets any queued Error arrive. None does, because an open tray is not an unreadable
        // image.
        QCoreApplication::processEvents();
        QCOMPARE(errors.count(), 0);
    }

    // A virtual tray that was opened closes by itself after a few seconds and
    // the disc is back for every reader; the environment switch keeps it open.
    void virtualTrayClosesByItself() {
        const QString cd = m_env->addVirtualDrive("cd");
        QVERIFY(!testsupport::writeAudioCueBin(cd, {1, 1}).isEmpty());
        m_now = 1000;
        QVERIFY(reg().openTray(0));
        // One millisecond short of kVirtualTrayCloseMs the tray is still open. One millisecond
        // later, readDisc finds it closed with the disc back.
        m_now += DriveRegistry::kVirtualTrayCloseMs - 1;
        QVERIFY(reg().isTrayOpen(0));
        QCOMPARE(reg().readDisc(0).kind, DiscKind::NoDisc);
        m_now += 1;
        QCOMPARE(reg().readDisc(0).kind, DiscKind::Audio);
        QVERIFY(!reg().isTrayOpen(0));
        QVERIFY(reg().openDisc(0));

        // With the switch set, the tray is still open an hour later, and only closeTray brings the
        // disc back.
        qputenv("CORVANE_KEEP_TRAYS_OPEN", "1");
        QVERIFY(reg().openTray(0));
        m_now += 60 * 60 * 1000;
        QVERIFY(reg().isTrayOpen(0));
        QCOMPARE(reg().readDisc(0).kind, DiscKind::NoDisc);
        qunsetenv("CORVANE_KEEP_TRAYS_OPEN");
        QVERIFY(reg().closeTray(0));
        QCOMPARE(reg().readDisc(0).kind, DiscKind::Audio);
    }

    // Each row writes a CUE and, unless binBytes is -1, a BIN of that many zero bytes. why is a
    // phrase the error text must contain; rows without one check only the kind and the CUE's name.
    void unreadableImage_data() {
        QTest::addColumn<QByteArray>("cue");
        QTest::addColumn<int>("binBytes");
        QTest::addColumn<QString>("why");
        const QByteArray file = "FILE \"disc.bin\" BINARY\r\n";
        // Builds one TRACK line with its number padded to two digits, and an INDEX 01 at the given
        // second. For example, track(3, 2) gives TRACK 03 and INDEX 01 00:02:00.
        auto track = [](int number, int second) {
            return QStringLiteral("  TRACK %1 AUDIO\r\n    INDEX 01 00:%2:00\r\n")
                .arg(number, 2, 10, QChar('0'))
                .arg(second, 2, 10, QChar('0'))
                .toLatin1();
        };
        // 750 sectors of 2352 bytes is 10 seconds at 75 sectors a second, which covers every track
        // start the rows list.
        const int tenSeconds = 2352 * 750;
        QTest::newRow("garbage cue") << QByteArray("this is no cue sheet\n") << 0 << QString();
        QTest::newRow("missing bin") << QByteArray("FILE \"gone.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n"
                                                   "    INDEX 01 00:00:00\r\n")
                                     << -1 << QString();
        // Only 10 sectors are written, while track 2 starts at second 2, which is sector 150.
        QTest::newRow("cut-off bin") << QByteArray("FILE \"disc.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n"
                                                   "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n"
                                                   "    INDEX 01 00:02:00\r\n")
                                     << 2352 * 10 << QString();
        // Sheets the CD library would misread (write outside its table, or
        // leak), refused before it sees them.
        QTest::newRow("first track 69")
            << file + track(69, 0) << tenSeconds << "its tracks start at 69, not at 1";
        QTest::newRow("first track 2")
            << file + track(2, 0) + track(3, 2) << tenSeconds << "its tracks start at 2, not at 1";
        QTest::newRow("no FILE, 82 then 3") << QByteArray("REM GENRE x\n") + track(82, 1) + track(3, 2)
                                            << tenSeconds << "a track comes before any FILE line";
        QTest::newRow("a number skipped")
            << file + track(1, 0) + track(3, 2) << tenSeconds << "track 3 follows track 1";
        // Tracks 1 to 100 run in order from 1, so the only fault is the count going past 99.
        QByteArray hundred = file;
        for (int t = 1; t <= 100; ++t)
            hundred += track(t, 0);
        QTest::newRow("100 tracks") << hundred << tenSeconds << "track 100 follows track 99";
        QTest::newRow("FILE, no track") << file << tenSeconds << "a FILE line lists no track";
        QTest::newRow("two FILE lines, then a track")
            << file + file + track(1, 0) << tenSeconds << "a FILE line lists no track";
        QTest::newRow("a FILE line last")
            << file + track(1, 0) + file << tenSeconds << "a FILE line lists no track";
        QTest::newRow("nothing") << QByteArray("REM nothing\r\n") << tenSeconds << "it lists no track";
        // A lone CR separates TRACK from 69 and still splits the words, so the line reads as track
        // 69.
        QTest::newRow("words split by CR") << file + "TRACK\r69\tAUDIO\r\nINDEX 01 00:00:00\r\n"
                                           << tenSeconds << "its tracks start at 69, not at 1";
        QTest::newRow("a NUL byte") << file + QByteArray(1, '\0') + track(1, 0) << tenSeconds
                                    << "it is not text";
        QTest::newRow("a line of 600 bytes") << "REM " + QByteArray(600, 'x') + "\r\n" + file + track(1, 0)
                                             << tenSeconds << "a line is longer than any cue sheet holds";
        QTest::newRow("300 KB") << file + track(1, 0) + QByteArray(300 * 1024, '\n') << tenSeconds
                                << "it is larger than any cue sheet";
    }
    void unreadableImage() {
        QFETCH(QByteArray, cue);
        QFETCH(int, binBytes);
        QFETCH(QString, why);
        const QString folder = m_env->addVirtualDrive("bad");
        QFile c(folder + "/disc.cue");
        QVERIFY(c.open(QIODevice::WriteOnly));
        c.write(cue);
        c.close();
        if (binBytes >= 0) {
            QFile b(folder + "/disc.bin");
            QVERIFY(b.open(QIODevice::WriteOnly));
            b.write(QByteArray(binBytes, '\0'));
        }

        cAudioCDRipper ripper;
        QSignalSpy errors(&ripper, &cAudioCDRipper::Error);
        QVERIFY(ripper.SelectDevice(0));
        QCOMPARE(ripper.disc().kind, DiscKind::Unreadable);
        QVERIFY(!ripper.IsAudioCD());
        QCOMPARE(ripper.TrackCount(), 0);
        QCOMPARE(errors.count(), 0); // never from inside the call
        QCoreApplication::processEvents();
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors[0][0].toInt(), int(cAudioCDRipper::ErrUnreadableDisc));
        QVERIFY(errors[0][1].toString().contains("disc.cue"));
        QVERIFY2(errors[0][1].toString().contains(why), qPrintable(errors[0][1].toString()));
        // The poll asks again and again: one message per bad image.
        QVERIFY(ripper.SelectDevice(0));
        QCoreApplication::processEvents();
        QCOMPARE(errors.count(), 1);
        // The CUE keeps its size: reading it never rewrites it.
        QCOMPARE(c.size(), qint64(cue.size())); // left as it was
    }

    // A bad image that was mended and then broke again is reported again,
    // even when the CUE itself never changed.
    void unreadableAgainAfterMended() {
        const QString folder = m_env->addVirtualDrive("cd");
        QVERIFY(!testsupport::writeAudioCueBin(folder, {1}).isEmpty());
        const QString bin = folder + "/disc.bin";
        const QString kept = m_env->path("disc.bin.kept");
        // Moving the BIN away makes the image unreadable. Copying it back mends it, and removing
        // it breaks it again.
        QVERIFY(QFile::rename(bin, kept));

        cAudioCDRipper ripper;
        QSignalSpy errors(&ripper, &cAudioCDRipper::Error);
        QVERIFY(ripper.SelectDevice(0));
        QCOMPARE(ripper.TrackCount(), 0);
        QVERIFY(QFile::copy(kept, bin));
        QVERIFY(ripper.SelectDevice(0));
        QCOMPARE(ripper.TrackCount(), 1);
        QVERIFY(QFile::remove(bin));
        QVERIFY(ripper.SelectDevice(0));
        QCOMPARE(ripper.TrackCount(), 0);
        QCoreApplication::processEvents();
        // Both breaks are reported: the good read in between lets the same unchanged CUE be
        // reported a second time.
        QCOMPARE(errors.count(), 2);
    }

    void trackPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("track");
        QTest::newRow("plain") << "E:/Track01.cda" << true << "E:" << 1;
        QTest::newRow("backslash, lower case") << "e:\\track12.CDA" << true << "E:" << 12;
        QTest::newRow("three digits") << "D:/Track100.cda" << true << "D:" << 100;
        // Track 00 is refused, while three digits (100) are accepted.
        QTest::newRow("track 0") << "E:/Track00.cda" << false << "" << 0;
        QTest::newRow("a file") << "/music/Track01.cda" << false << "" << 0;
        QTest::newRow("other name") << "E:/Song01.cda" << false << "" << 0;
    }
    void trackPaths() {
        QFETCH(QString, path);
        QFETCH(bool, valid);
        QFETCH(QString, letter);
        QFETCH(int, track);
        QString l;
        qint32 t = 0;
        QCOMPARE(DriveRegistry::parseTrackPath(path, &l, &t), valid);
        if (!valid) return;
        QCOMPARE(l, letter);
        QCOMPARE(t, track);
        // Parsing accepts backslashes and any letter case. Building the path back matches the
        // input, ignoring case, only when the input used forward slashes.
        QCOMPARE(DriveRegistry::trackPath(letter, track).compare(path, Qt::CaseInsensitive) == 0,
                 !path.contains('\\'));
    }
};

QTEST_MAIN(tst_drives)
#include "tst_drives.moc"
