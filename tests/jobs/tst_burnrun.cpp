// The Audio CD Burner's burn job against the real burner on virtual drives,
// shown in an in-memory window: log lines, labels and bars, the end-of-job
// events only after a clean finish, abort, and the window's display rules.
#include "jobs/AudioBurnJob.h"

#include "BatchFakes.h"
#include "BurnerFixtures.h"
#include "TestEnv.h"
#include "core/Services.h"
#include "discs/DriveRegistry.h"
#include "settings/SettingsVariables.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

using components::cAudioBurner;
using discs::DriveRegistry;
using jobs::AudioBurnJob;
using testsupport::FakeBatchView;
using testsupport::RecordingEndActions;

namespace {

// Tests AudioBurnJob driving a real cAudioBurner on a virtual drive, with FakeBatchView recording
// what the window shows and RecordingEndActions recording the end-of-job events. Each test builds
// a Fixture, adds rows to the view, ticks end boxes when it wants them, and calls burn(). Start
// returns only after the burn is over, so results are checked right after the call. Finished is
// queued instead, and arrives only once the event loop runs. Ticking all five boxes lets a test
// see that each end event fires, or that none does.
const QStringList kAllBoxes{jobs::BOX_PLAY_SOUND, jobs::BOX_OPEN_DEST_FOLDER, jobs::BOX_NOTICE_APP,
                            jobs::BOX_OPEN_CD_DRIVE, jobs::BOX_TURN_OFF};

// One burner window's worth of run: the burner, the view, the end actions.
struct Fixture {
    testsupport::TestEnv env;
    // The drive initializer calls env, so env must stay declared above it, because members are
    // built in declaration order.
    QString drive = env.addVirtualDrive("writer");
    cAudioBurner burner;
    FakeBatchView view;
    RecordingEndActions end;
    int openCDs = 0;
    // run takes burner and end by reference, so it is declared after both. The drive entry text is
    // fixed to "D: Virtual drive", the speed is the maximum, and the open-CD action only counts
    // calls in openCDs.
    AudioBurnJob run{burner, end,
                     jobs::BurnChoices{[] { return QStringLiteral("D: Virtual drive"); },
                                       [] { return cAudioBurner::kMaxSpeed; }, [this] { ++openCDs; }}};
    // The view is attached once run exists, so it receives the job's signals from the first burn
    // on.
    Fixture() { view.attach(run, end); }
    // The Burn button with the window's rows.
    void burn() { run.Start(view.files()); }

    // Writes a tone WAV under items/ with the given seed and frame count, and returns its path,
    // ready for addItem.
    QString wav(const QString& name, int seed, qint64 frames = 44100) {
        const QString path = env.path("items/" + name);
        burnertest::writeToneWav(path, seed, frames);
        return path;
    }
    // Hidden files are listed too, so any file the burner leaves in the drive folder (the AudioCD
    // image) shows up.
    QStringList driveFiles() const { return QDir(drive).entryList(QDir::Files | QDir::Hidden); }
    // Balloons are left out, because an abort shows an "Aborted." balloon even though no end event
    // runs.
    bool noEndEvents() const {
        return end.sounds.isEmpty() && end.folders.isEmpty() && end.programs == 0 && end.turnOffs.isEmpty() &&
               openCDs == 0;
    }
};

} // namespace

class TestBurnRun : public QObject {
    Q_OBJECT

private slots:
    void burnsTheRowsAndRunsTheEndEvents();
    void secondBurnToTheFullDiscIsRefused();
    void failingSourceEndsWithErrorOnly();
    void abortLeavesNoImageAndNoEndEvents();
    void abortQuestion_data();
    void abortQuestion();
    void nothingToBurn();
    void finishedOncePerBurn();
    void dataSize_data();
    void dataSize();
    void capacityAndSpeedTexts();
};

// There are three rows: two tones and an empty .txt that cannot be added. The job reports "3
// tracks" from the row count but burns only two.
void TestBurnRun::burnsTheRowsAndRunsTheEndEvents() {
    Fixture f;
    f.view.addItem(f.wav("one.wav", 1));
    const QString bad = f.env.path("items/notes.txt");
    QFile(bad).open(QIODevice::WriteOnly);
    f.view.addItem(bad);
    f.view.addItem(f.wav("two.wav", 2, 3 * 44100));
    f.view.checkedBoxes = kAllBoxes;
    f.view.log << "an earlier run";

    // While the call runs, "Burn" stays disabled and the window stays open.
    QStringList whileBurning;
    // ClosingTrack fires once per burned track, so two samples are taken. Each one records
    // "running" and "CanClose" from inside the blocking Start call.
    connect(&f.burner, &cAudioBurner::ClosingTrack, &f.burner,
            [&] { whileBurning << QStringLiteral("%1 %2").arg(f.view.running).arg(f.run.CanClose()); });
    f.burn();

    QCOMPARE(whileBurning, (QStringList{"1 0", "1 0"}));
    QVERIFY(!f.view.running);
    QVERIFY(f.run.CanClose());
    // The earlier run's line is kept, and a blank line separates it from this run.
    QCOMPARE(f.view.log,
             (QStringList{"an earlier run", "", "Preparing to burn: 3 tracks.", "List the files to burn...",
                          "Cannot add notes.txt", "Caching track...", "Writing track...", "Closing track...",
                          "Caching track...", "Writing track...", "Closing track...", "Closing session...",
                          "Finished."}));
    QCOMPARE(f.view.currentTrack, QStringLiteral("Finished."));
    QCOMPARE(f.view.logPageShown, 1);
    // Two tracks burned; the label counts against the three rows.
    QCOMPARE(f.view.filesLabels, (QStringList{"Files: 1/3", "Files: 2/3"}));
    // totalMax is 2, the number of tracks actually added, while the label still divides by the
    // three rows.
    QCOMPARE(f.view.totalMax, 2);
    QCOMPARE(f.view.totalBar, 2);
    QCOMPARE(f.view.currentBar, 100);
    // The burner's track list is empty again after the finish.
    QCOMPARE(f.burner.TrackCount(), qint16(0));
    QCOMPARE(DriveRegistry::instance().readDisc(0).tracks.size(), 2);

    // Every end-of-job event, the drive root for the destination.
    QCOMPARE(f.end.sounds, QStringList{settings::g_sPlayAtEnd});
    // The destination folder is the root of the drive letter taken from the entry text "D: Virtual
    // drive".
    QCOMPARE(f.end.folders, QStringList{"D:/"});
    QCOMPARE(f.end.programs, 1);
    QCOMPARE(f.openCDs, 1);
    QCOMPARE(f.end.turnOffs, QList<qint32>{30});
    QVERIFY(f.end.balloons.isEmpty()); // no "Done." balloon here
}

// After one track is written, the virtual disc is no longer blank. A second burn stops with error
// (2) before any track, and it leaves the image untouched.
void TestBurnRun::secondBurnToTheFullDiscIsRefused() {
    Fixture f;
    f.view.addItem(f.wav("one.wav", 1));
    f.burn();
    QCOMPARE(f.view.currentTrack, QStringLiteral("Finished."));
    const QStringList image = f.driveFiles();
    QCOMPARE(image, (QStringList{"AudioCD.bin", "AudioCD.cue"}));

    f.view.checkedBoxes = kAllBoxes;
    // With the log cleared, no blank separator line appears before "Preparing…", unlike the first
    // test, where the log already held a line.
    f.view.log.clear();
    f.view.filesLabels.clear();
    f.burn();
    QCOMPARE(f.view.log, (QStringList{"Preparing to burn: 1 tracks.", "List the files to burn...",
                                      "Error:The disc in the drive is not blank.(2)"}));
    QCOMPARE(f.view.currentTrack, QStringLiteral("Error:The disc in the drive is not blank.(2)"));
    QVERIFY(f.view.filesLabels.isEmpty());
    QVERIFY(!f.view.running);
    QVERIFY(f.noEndEvents());
    QCOMPARE(f.driveFiles(), image);

    // The image moved out of the folder: the drive is blank and burns again.
    QVERIFY(QDir().rename(f.drive + "/AudioCD.bin", f.env.path("kept/AudioCD.bin")));
    QVERIFY(QDir().rename(f.drive + "/AudioCD.cue", f.env.path("kept/AudioCD.cue")));
    f.view.checkedBoxes.clear();
    f.burn();
    QCOMPARE(f.view.currentTrack, QStringLiteral("Finished."));
    QCOMPARE(f.view.filesLabels, QStringList{"Files: 1/1"}); // counts from track 1 again
}

// The second file is overwritten with bytes that are not WAV, so decoding fails with error (4).
// The burn then ends with no "Finished.", no end events and no image on the drive.
void TestBurnRun::failingSourceEndsWithErrorOnly() {
    Fixture f;
    f.view.addItem(f.wav("one.wav", 1));
    const QString two = f.wav("two.wav", 2);
    f.view.addItem(two);
    f.view.checkedBoxes = kAllBoxes;
    // The file breaks after it was added to the track list and before the
    // burn starts: the total bar is set once every track is listed, on this
    // thread, so the worker cannot have read the file yet.
    connect(&f.run, &jobs::Job::TotalProgress, &f.run, [&] {
        QFile broken(two);
        if (broken.open(QIODevice::WriteOnly)) broken.write(QByteArray(3000, 'x'));
    });
    f.burn();
    QVERIFY2(f.view.log.last().startsWith("Error:The file two.wav cannot be decoded: ") &&
                 f.view.log.last().endsWith("(4)"),
             qPrintable(f.view.log.last()));
    QCOMPARE(f.view.currentTrack, f.view.log.last());
    QVERIFY(!f.view.log.contains("Finished."));
    QVERIFY(f.noEndEvents());
    QVERIFY(!f.view.running);
    QVERIFY(!f.run.g_bBatchError); // a burner error does not set the flag
    QCOMPARE(f.driveFiles(), QStringList());
    // The failed burn leaves the disc blank, not partly written.
    QCOMPARE(DriveRegistry::instance().readDisc(0).kind, discs::DiscKind::Blank);
}

// A three-minute first track keeps the burn busy. The queued vbYes answers the abort question.
void TestBurnRun::abortLeavesNoImageAndNoEndEvents() {
    Fixture f;
    f.view.addItem(f.wav("long.wav", 1, 3 * 60 * 44100));
    f.view.addItem(f.wav("two.wav", 2));
    f.view.checkedBoxes = kAllBoxes;
    f.env.services().msgBoxAnswers.enqueue(core::vbYes);
    bool stillDisabled = false;
    // The burn waits at its first track until gate.Open(), so the abort is registered before any
    // writing.
    burnertest::FirstTrackGate gate;
    connect(&f.burner, &cAudioBurner::CachingTrack, &f.burner, [&] {
        // Only the first CachingTrack acts: once the question is recorded, messages is non-empty
        // and later calls return at once.
        if (!f.env.services().messages.isEmpty()) return;
        f.run.cmdAbort_Click();
        stillDisabled = f.view.running && !f.run.CanClose();
        gate.Open();
    });
    f.burn();
    QCOMPARE(f.env.services().messages.size(), 1);
    // The prompt is padded with 38 spaces, and the comparison needs them exactly.
    QCOMPARE(f.env.services().messages.at(0).prompt, QStringLiteral("Abort operation?") + QString(38, ' '));
    QCOMPARE(f.env.services().messages.at(0).style, core::vbYesNo | core::vbInformation);
    QVERIFY(stillDisabled); // "Burn" comes back only when the call returns
    QVERIFY(!f.view.running);
    QCOMPARE(f.end.balloons, QStringList{"Aborted."});
    QCOMPARE(f.view.log.last(), QStringLiteral("Error:The burn was aborted.(6)"));
    QVERIFY(f.noEndEvents());
    QCOMPARE(f.driveFiles(), QStringList());
}

// Two rows. Idle: abort is clicked before Start, the queued answer goes unused, and no question is
// asked. "answered No": the question appears once during WritingTrack. Either way the single track
// finishes.
void TestBurnRun::abortQuestion_data() {
    QTest::addColumn<bool>("whileBurning");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("messages");
    QTest::newRow("idle") << false << int(core::vbYes) << 0;
    QTest::newRow("answered No") << true << int(core::vbNo) << 1;
}

// Abort while idle asks nothing; answered No the burn goes on untouched.
void TestBurnRun::abortQuestion() {
    QFETCH(bool, whileBurning);
    QFETCH(int, answer);
    QFETCH(int, messages);
    Fixture f;
    f.view.addItem(f.wav("one.wav", 1));
    f.env.services().msgBoxAnswers.enqueue(answer);
    if (whileBurning)
        connect(&f.burner, &cAudioBurner::WritingTrack, &f.burner, [&] { f.run.cmdAbort_Click(); });
    else
        f.run.cmdAbort_Click();
    f.burn();
    QCOMPARE(f.env.services().messages.size(), messages);
    QCOMPARE(f.view.currentTrack, QStringLiteral("Finished."));
    QVERIFY(f.end.balloons.isEmpty());
    QCOMPARE(DriveRegistry::instance().readDisc(0).tracks.size(), 1);
}

// The only row cannot be added, so the job shows "Nothing to burn." as an information box and
// writes nothing.
void TestBurnRun::nothingToBurn() {
    Fixture f;
    const QString bad = f.env.path("items/notes.txt");
    QFile(bad).open(QIODevice::WriteOnly);
    f.view.addItem(bad);
    f.burn();
    QCOMPARE(f.env.services().messages.size(), 1);
    QCOMPARE(f.env.services().messages.at(0).prompt, QStringLiteral("Nothing to burn."));
    QCOMPARE(f.env.services().messages.at(0).style, int(core::vbInformation));
    QCOMPARE(f.view.log.last(), QStringLiteral("Cannot add notes.txt"));
    QVERIFY(!f.view.running);
    QCOMPARE(f.driveFiles(), QStringList());

    // With rows and marks both cleared, an empty window gives the same message a second time.
    f.view.rows.clear();
    f.view.marks.clear();
    f.burn();
    QCOMPARE(f.env.services().messages.size(), 2);
}

// One queued Finished per burn, true only for a burn that finished cleanly;
// none when there was nothing to burn.
void TestBurnRun::finishedOncePerBurn() {
    Fixture f;
    QSignalSpy finished(&f.run, &jobs::Job::Finished);
    f.view.addItem(f.wav("one.wav", 1));
    f.burn();
    // Finished is queued, so nothing has arrived yet when Start returns. QTRY_COMPARE spins the
    // event loop until it does.
    QCOMPARE(finished.size(), 0);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    f.burn(); // the disc is full now
    QTRY_COMPARE(finished.size(), 2);
    QCOMPARE(finished.at(1).at(0).toBool(), false);
    f.view.rows.clear();
    f.view.marks.clear();
    f.burn();
    // This lets any queued Finished arrive. None does, because a burn with nothing to burn never
    // emits it.
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 2);
}

// The minutes round half to even: 79.5 gives 80 and 2.5 gives 2. The limit follows the seconds,
// not the minutes: 4830 s shows 80 minutes yet is over, while 4800 s exactly is not.
void TestBurnRun::dataSize_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<bool>("over");
    QTest::newRow("79.5 min") << qint64(4770) << qint64(80) << false;
    QTest::newRow("80 min") << qint64(4800) << qint64(80) << false;
    QTest::newRow("80.5 min") << qint64(4830) << qint64(80) << true;
    QTest::newRow("2.5 min") << qint64(150) << qint64(2) << false;
    QTest::newRow("none") << qint64(0) << qint64(0) << false;
}

void TestBurnRun::dataSize() {
    QFETCH(qint64, seconds);
    QFETCH(qint64, minutes);
    QFETCH(bool, over);
    // The 4 is the file count that appears in the texts.
    const jobs::DataSizeDisplay d = jobs::DataSize(seconds, 4);
    QCOMPARE(d.minutes, minutes);
    QCOMPARE(d.overLimit, over);
    QCOMPARE(d.filesToConvert, QStringLiteral("4 items to burn (%1 minutes).").arg(minutes));
    QCOMPARE(d.totalSizePanel, QStringLiteral("%1 Min / 80 Min.").arg(minutes));
    QCOMPARE(d.dataSize, over
                             ? QStringLiteral("Data is to big (more then 80 min). Please remove some tracks.")
                             : QStringLiteral("Data Size: 4 files, %1 Min / 80 Min.").arg(minutes));
}

void TestBurnRun::capacityAndSpeedTexts() {
    // The bytes are divided by 153535 × 60 and rounded half to even: 74.5 gives 74 and 75.5 gives
    // 76. A blank virtual disc is 360000 × 2048 = 737280000 bytes, or 80.03, which shows as 80.
    QCOMPARE(jobs::DiscCapacityText(153535 * 60 * 74), QStringLiteral("74 Min"));
    QCOMPARE(jobs::DiscCapacityText(qint32(153535 * 60 * 74.5)), QStringLiteral("74 Min"));
    QCOMPARE(jobs::DiscCapacityText(qint32(153535 * 60 * 75.5)), QStringLiteral("76 Min"));
    QCOMPARE(jobs::DiscCapacityText(0), QStringLiteral("0 Min"));
    QCOMPARE(jobs::DiscCapacityText(360000 * 2048), QStringLiteral("80 Min")); // a blank virtual disc
    // The speed multiple is KB/s divided by 176.4, the 1x audio CD rate: 1764 gives 10x and 7056
    // gives 40x.
    QCOMPARE(jobs::SpeedEntryText(1764), QStringLiteral("1764 KB/s (10x)"));
    QCOMPARE(jobs::SpeedEntryText(2822), QStringLiteral("2822 KB/s (16x)"));
    QCOMPARE(jobs::SpeedEntryText(7056), QStringLiteral("7056 KB/s (40x)"));
}

QTEST_MAIN(TestBurnRun)
#include "tst_burnrun.moc"
