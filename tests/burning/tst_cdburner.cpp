// The Audio CD Burner window, headless through its handlers: the hand-over
// of the marked items, the writer, speed and disc display, the trays and the
// drive link, a burn from "Burn" to the log (a source cut short logged with
// its name), the close rule while burning, and the stored "Open the CD
// drive" box.
#include "burning/frmCDBurner.h"

#include "BurnerFixtures.h"
#include "DiscImages.h"
#include "MediaTools.h"
#include "TestEnv.h"
#include "controls/LinkLabel.h"
#include "controls/cGrid.h"
#include "controls/cProgressBar.h"
#include "controls/cStatusBar.h"
#include "controls/cTabControl.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"
#include "core/mdlSettingStore.h"
#include "listviews/ItemsGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using components::cAudioBurner;
using discs::DriveRegistry;

namespace {

// Reads the stored "Open the CD drive" box with "missing" as the default, so a test can tell a
// setting never written apart from a stored "0" or "1".
QString storedBox() {
    return core::GetSetting(core::g_sProductName, "General", "chkOpenCDdrive", "missing");
}

} // namespace

// Drives frmCDBurner without showing it, through its click handlers. Each test gets a fresh
// TestEnv from init, and the window's end-of-job hooks only record what they were asked to do.
class TestCDBurner : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TestEnv> env;
    // The main list the window takes its marked items from. fillMainGrid refills it before each
    // HandOver.
    cGrid mainGrid;
    // Seconds handed to the turn-off countdown hook, as text. A burn with "Turn off computer"
    // checked adds "30"; an aborted or failed burn adds nothing.
    QStringList countdowns;
    // Texts the window shows as balloons, such as "Aborted." after an abort.
    QStringList balloons;

    // A main grid of the given items (file, seconds, marked).
    void fillMainGrid(const QList<std::tuple<QString, int, bool>>& items) {
        // Cleared and given its columns again, so rows from an earlier fill in the same test don't
        // stay behind.
        mainGrid.Clear();
        listviews::InitGridColumns(mainGrid, nullptr, itemlists::GridVariant::Main);
        // Rows are written from 1 on, matching the window's Cell(1, …), which reads back the first
        // item.
        int row = 0;
        for (const auto& [file, seconds, marked] : items) {
            itemlists::ItemRow r;
            // Only rows with the marked icon reach the window: handOver gives it three rows and
            // finds two.
            r.incIcon = marked ? itemlists::ICON_MARKED : itemlists::ICON_UNMARKED;
            r.itemName = QFileInfo(file).fileName();
            r.file = file;
            // These times set the totals the window shows. Two marked items of 2385 s make 79.5
            // min, which is shown as 80.
            r.time = core::SecondsToTime(seconds);
            // The size and range fields are the same on every row; only the file, name, time and
            // mark vary between tests.
            r.bytesSize = "1000";
            r.rangeAll = "1";
            listviews::WriteItemRow(mainGrid, ++row, r);
        }
    }

    // Passing no writer leaves the window with only the drives the test set up. Passing a
    // ScriptedWriter lets a test choose the speeds and disc state it reports.
    std::unique_ptr<frmCDBurner> newWindow(std::shared_ptr<discs::AudioWriterSeam> writer = {}) {
        auto w = std::make_unique<frmCDBurner>(nullptr, nullptr, std::move(writer));
        // The hooks are set before Form_Load, so any countdown or balloon the window raises lands
        // in the lists instead of acting.
        w->EndActionsHooks().turnOffCountdown = [this](qint32 s) { countdowns << QString::number(s); };
        w->EndActionsHooks().balloon = [this](const QString& t) { balloons << t; };
        // Form_Load fills the drive and speed lists, the disc display and the stored box; the
        // tests check these right after.
        w->Form_Load();
        return w;
    }

    // Writes a tone WAV of seconds × 44100 frames under items/. Different seeds give items
    // different content.
    QString wav(const QString& name, int seed, int seconds) {
        const QString path = env->path("items/" + name);
        burnertest::writeToneWav(path, seed, qint64(seconds) * 44100);
        return path;
    }

private slots:
    // Runs before each test. The shell drive resolver is pointed at the registry, so the drive
    // link resolves to the virtual drive's folder.
    void init() {
        env = std::make_unique<testsupport::TestEnv>();
        core::SetShellDriveResolver(&DriveRegistry::localPath);
        countdowns.clear();
        balloons.clear();
    }
    // The resolver is unset before the environment holding the drives is dropped.
    void cleanup() {
        core::SetShellDriveResolver(nullptr);
        env.reset();
    }

    void loadShowsTheWriterAndItsDisc();
    void handOver_data();
    void handOver();
    void speedsFollowTheWriter();
    void burnFromTheWindow();
    void abortFromTheWindow();
    void shortSourceIsLogged_data();
    void shortSourceIsLogged();
    void writerControlsLockedWhileBurning_data();
    void writerControlsLockedWhileBurning();
    void noWriter();
    void showOpensAndUnloads();
    void openCDdriveBoxIsStored_data();
    void openCDdriveBoxIsStored();
};

void TestCDBurner::loadShowsTheWriterAndItsDisc() {
    const QString folder = env->addVirtualDrive("writer");
    auto w = newWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("Audio CD Burner"));
    QCOMPARE(w->lblTitle->text(), QStringLiteral("Audio CD Burner"));
    QCOMPARE(w->cmdConvert->text(), QStringLiteral("Burn"));
    QCOMPARE(w->cTabControl1->TabIndex("Settings"), 1);
    // One virtual drive gives one writer entry, and it is selected.
    QCOMPARE(w->cboDrv->count(), 1);
    QCOMPARE(w->cboDrv->currentText(), QStringLiteral("D: Virtual drive (%1)").arg(folder));
    // A virtual drive offers only "Max.", carried as the value 65535.
    QCOMPARE(w->cboSpeed->count(), 1);
    QCOMPARE(w->cboSpeed->currentText(), QStringLiteral("Max."));
    QCOMPARE(w->cboSpeed->currentData().toInt(), 65535);
    QCOMPARE(w->lblDiskSize->text(), QStringLiteral("703 MB"));
    QCOMPARE(w->lblDiskCapacity->text(), QStringLiteral("80 Min"));
    QCOMPARE(w->lblState->text(), QStringLiteral("OK - Ready to be burn."));
    QVERIFY(!w->lblState->font().bold());
    QVERIFY(!w->txtToPath->isVisibleTo(w.get()));
    QCOMPARE(w->lblOpenDestinationDestinationFolder->text(), QStringLiteral("Browse with explorer"));

    // The trays; the display follows only when a writer is selected again.
    w->cmdOpenCD_Click();
    QCOMPARE(w->lblState->text(), QStringLiteral("OK - Ready to be burn."));
    w->cboDrv_Click();
    QCOMPARE(w->lblState->text(), QStringLiteral("The tray is open."));
    QVERIFY(w->lblState->font().bold());
    // With the tray open, the capacity reads 0 Min. cmdClose_Click closes it, and the next
    // cboDrv_Click shows the ready state again.
    QCOMPARE(w->lblDiskCapacity->text(), QStringLiteral("0 Min"));
    w->cmdClose_Click();
    w->cboDrv_Click();
    QCOMPARE(w->lblState->text(), QStringLiteral("OK - Ready to be burn."));

    // The drive link opens the writer's disc, here the drive's folder.
    w->lblOpenDestinationDestinationFolder_Click();
    QCOMPARE(env->services().openedUrls, QList<QUrl>{QUrl::fromLocalFile(folder)});
}

void TestCDBurner::handOver_data() {
    QTest::addColumn<int>("secondsOfEach"); // two marked items of this length, one unmarked
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("dataSize");
    QTest::addColumn<bool>("over");
    // 2 × 2385 s = 4770 s = 79.5 min, which fits. The unmarked 600 s item is not counted.
    QTest::newRow("79.5 min") << 2385 << "2 items to burn (80 minutes)."
                              << "80 Min / 80 Min."
                              << "Data Size: 2 files, 80 Min / 80 Min." << false;
    // 2 × 2415 s = 4830 s = 80.5 min, which is over 80. The totals still round to 80, but the data
    // line changes and turns bold.
    QTest::newRow("80.5 min") << 2415 << "2 items to burn (80 minutes)."
                              << "80 Min / 80 Min."
                              << "Data is to big (more then 80 min). Please remove some tracks." << true;
    // 2 × 90 s = 180 s, which is exactly 3 min.
    QTest::newRow("3 min") << 90 << "2 items to burn (3 minutes)."
                           << "3 Min / 80 Min."
                           << "Data Size: 2 files, 3 Min / 80 Min." << false;
}

void TestCDBurner::handOver() {
    QFETCH(int, secondsOfEach);
    QFETCH(QString, files);
    QFETCH(QString, panel);
    QFETCH(QString, dataSize);
    QFETCH(bool, over);
    env->addVirtualDrive("writer");
    fillMainGrid({{"/music/a.wav", secondsOfEach, true},
                  {"/music/b.wav", 600, false},
                  {"/music/c.wav", secondsOfEach, true}});
    auto w = newWindow();
    w->HandOver(mainGrid);
    QCOMPARE(w->lblFilesToConvert->text(), files);
    QCOMPARE(w->cStatusBar1->PanelText("Total Size"), panel);
    QCOMPARE(w->lblDataSize->text(), dataSize);
    QCOMPARE(w->lblDataSize->font().bold(), over);
    // The bar's maximum stays 83 for every row. Its value is the rounded minutes: 80 for both the
    // 79.5 and the 80.5 rows, and 3 for the last.
    QCOMPARE(w->prgSize->Max(), 83);
    QCOMPARE(w->prgSize->Value(), files.contains("80") ? 80 : 3);
    // Only the over-long row checks the bar colour.
    if (over) QCOMPARE(w->prgSize->BarColor(), qint64(255));
    // Exactly the marked items, in list order.
    QCOMPARE(w->RowCount(), 2);
    QCOMPARE(w->Cell(1, itemlists::COL_FILE), QStringLiteral("/music/a.wav"));
    QCOMPARE(w->Cell(2, itemlists::COL_FILE), QStringLiteral("/music/c.wav"));
}

void TestCDBurner::speedsFollowTheWriter() {
    // The fake real drive is listed first (index 0), ahead of the virtual drive.
    burnertest::FakeRealDrive real("/dev/fake-sr0");
    env->addVirtualDrive("writer");
    auto writer = std::make_shared<burnertest::ScriptedWriter>();
    // The speeds are in KB/s; the "x" shown is the speed divided by 176.4 KB/s, one audio CD
    // speed. For example, 2822 / 176.4 ≈ 16 and 7056 / 176.4 = 40.
    writer->speeds = {1764, 2822, 7056};
    // A written medium makes the state read "not blank", in bold.
    writer->disc = {discs::AudioWriterSeam::Medium::Written, 333000, 0, {}};
    auto w = newWindow(writer);
    QCOMPARE(w->cboDrv->count(), 2);
    QCOMPARE(w->cboDrv->currentIndex(), 0);
    QStringList speeds;
    for (int i = 0; i < w->cboSpeed->count(); ++i)
        speeds << w->cboSpeed->itemText(i);
    QCOMPARE(speeds, (QStringList{"1764 KB/s (10x)", "2822 KB/s (16x)", "7056 KB/s (40x)", "Max."}));
    QCOMPARE(w->cboSpeed->currentText(), QStringLiteral("Max."));
    QCOMPARE(w->lblState->text(), QStringLiteral("The disc in the drive is not blank."));
    QVERIFY(w->lblState->font().bold());

    // Index 1 is picked, then the writer changes. Coming back to the real writer rebuilds its
    // speed list, and the choice returns to "Max." rather than the earlier pick.
    w->cboSpeed->setCurrentIndex(1);
    w->cboDrv->setCurrentIndex(1); // the virtual drive: only "Max."
    QCOMPARE(w->cboSpeed->count(), 1);
    QCOMPARE(w->lblState->text(), QStringLiteral("OK - Ready to be burn."));
    w->cboDrv->setCurrentIndex(0);
    QCOMPARE(w->cboSpeed->currentText(), QStringLiteral("Max."));

    // The chosen speed's value goes to the burn; the trays go to the writer.
    writer->disc = {discs::AudioWriterSeam::Medium::Blank, 333000, 333000, {}};
    // Index 1 is 2822 KB/s, and the writer receives exactly that value.
    w->cboSpeed->setCurrentIndex(1);
    fillMainGrid({{wav("one.wav", 1, 1), 1, true}});
    w->HandOver(mainGrid);
    w->cmdConvert_Click();
    QCOMPARE(writer->speed, 2822);
    QCOMPARE(w->lblCurrentTrack->text(), QStringLiteral("Finished."));
    // The tray is ejected on the writer's device path, not in the registry.
    w->cmdOpenCD_Click();
    QCOMPARE(writer->trays, QStringList{"eject /dev/fake-sr0"});
}

void TestCDBurner::burnFromTheWindow() {
    const QString folder = env->addVirtualDrive("writer");
    fillMainGrid({{wav("one.wav", 1, 2), 2, true},
                  {wav("skip.wav", 2, 1), 1, false},
                  {wav("two.wav", 3, 1), 1, true}});
    auto w = newWindow();
    w->HandOver(mainGrid);
    // All three end-of-job boxes are on: the tray opens, the destination opens and the countdown
    // starts. The checks below see each of them.
    w->chkOpenCDdrive->setChecked(true);
    w->chkOpenDestFolder->setChecked(true);
    w->chkTurnOffComputer->setChecked(true);

    // While the call runs: "Burn" and "Exit" disabled, closing refused.
    QStringList duringBurn;
    connect(w->cAudioBurner1, &cAudioBurner::ClosingTrack, w.get(), [&] {
        duringBurn << QStringLiteral("%1 %2 %3")
                          .arg(w->cmdConvert->isEnabled())
                          .arg(w->cmdExit->isEnabled())
                          .arg(w->close());
    });
    w->cmdConvert_Click();
    // One entry per closed track, two tracks in all. cmdConvert_Click returns only once the burn
    // is over, so the results can be checked straight away.
    QCOMPARE(duringBurn, (QStringList{"0 0 0", "0 0 0"}));
    QVERIFY(w->cmdConvert->isEnabled());
    QCOMPARE(w->lblCurrentTrack->text(), QStringLiteral("Finished."));
    QCOMPARE(w->lblFilesToConvert->text(), QStringLiteral("Files: 2/2"));
    const QString log = w->txtLog->toPlainText();
    for (const char* line :
         {":Preparing to burn: 2 tracks.", ":List the files to burn...", ":Caching track...",
          ":Writing track...", ":Closing track...", ":Closing session...", ":Finished."})
        QVERIFY2(log.contains(QLatin1String(line)), line);
    QCOMPARE(w->cTabControl1->TabKey(w->cTabControl1->SelectedTab()), QStringLiteral("Log"));

    // The disc holds the two marked items; the end-of-job events ran.
    const discs::DiscInfo disc = DriveRegistry::instance().readDisc(0);
    QCOMPARE(disc.tracks.size(), 0); // the tray was opened at the end
    DriveRegistry::instance().closeTray(0);
    QCOMPARE(DriveRegistry::instance().readDisc(0).tracks.size(), 2);
    // Track one is 2 s long; at 75 sectors a second that is 150 sectors.
    QCOMPARE(DriveRegistry::instance().readDisc(0).tracks.at(0).sectors, 150);
    QCOMPARE(env->services().openedUrls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    QCOMPARE(countdowns, QStringList{"30"});

    // A second burn meets the full disc: the Part's error text, no end-of-job events.
    w->cmdConvert_Click();
    QCOMPARE(w->lblCurrentTrack->text(), QStringLiteral("Error:The disc in the drive is not blank.(2)"));
    // Accepts the error line whether or not it is the log's last.
    QVERIFY(w->txtLog->toPlainText().endsWith(":Error:The disc in the drive is not blank.(2)\n") ||
            w->txtLog->toPlainText().contains(":Error:The disc in the drive is not blank.(2)"));
    // Both lists are unchanged: a failed burn runs no end-of-job events.
    QCOMPARE(countdowns, QStringList{"30"});
    QCOMPARE(env->services().openedUrls.size(), 1);
    QVERIFY(w->cmdConvert->isEnabled());
    // Once idle, the window closes again.
    QVERIFY(w->close());
}

void TestCDBurner::abortFromTheWindow() {
    const QString folder = env->addVirtualDrive("writer");
    fillMainGrid({{wav("long.wav", 1, 180), 180, true}});
    auto w = newWindow();
    w->HandOver(mainGrid);
    w->chkTurnOffComputer->setChecked(true);
    // Answers "Yes" to the question cmdAbort_Click asks before aborting.
    env->services().msgBoxAnswers.enqueue(core::vbYes);
    burnertest::FirstTrackGate gate;
    // The abort is clicked when the first track starts caching, and only then is the gate opened.
    // This way the burn meets the abort before its track goes on.
    connect(w->cAudioBurner1, &cAudioBurner::CachingTrack, w.get(), [&] {
        w->cmdAbort_Click();
        gate.Open();
    });
    w->cmdConvert_Click();
    QCOMPARE(balloons, QStringList{"Aborted."});
    QCOMPARE(w->lblCurrentTrack->text(), QStringLiteral("Error:The burn was aborted.(6)"));
    // The turn-off box was checked, but an aborted burn starts no countdown.
    QVERIFY(countdowns.isEmpty());
    QVERIFY(w->cmdConvert->isEnabled());
    // Nothing is left in the drive's folder, hidden files included.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestCDBurner::shortSourceIsLogged_data() {
    QTest::addColumn<bool>("realWriter"); // else a virtual drive
    QTest::newRow("virtual drive") << false;
    QTest::newRow("real writer") << true;
}

// A file cut short (its header counts 12 s, the file holds about 1.2 s) is
// burned as far as it goes, and the log says so with the file's name, on
// either kind of writer; the whole item beside it says nothing.
void TestCDBurner::shortSourceIsLogged() {
    QFETCH(bool, realWriter);
    std::unique_ptr<burnertest::FakeRealDrive> real;
    std::shared_ptr<burnertest::ScriptedWriter> writer;
    // A real writer is scripted and handed to the window. Otherwise a virtual drive is added and
    // writer stays empty.
    if (realWriter) {
        real = std::make_unique<burnertest::FakeRealDrive>("/dev/fake-sr0");
        writer = std::make_shared<burnertest::ScriptedWriter>();
    } else {
        env->addVirtualDrive("writer");
    }
    const QString cut = env->path("items/cut.mp3");
    QVERIFY(testsupport::writeCutShortMp3(cut));
    // A file that cannot be added before it: the short one is track 1, item 2.
    const QString refused = env->path("items/refused.mp3");
    QVERIFY(testsupport::writeFileBytes(refused, "no audio"));
    fillMainGrid({{refused, 1, true}, {cut, 12, true}, {wav("whole.wav", 1, 2), 2, true}});
    auto w = newWindow(writer);
    w->HandOver(mainGrid);
    w->cmdConvert_Click();
    QCOMPARE(w->lblCurrentTrack->text(), QStringLiteral("Finished."));
    const QString log = w->txtLog->toPlainText();
    QVERIFY(log.contains(":Cannot add refused.mp3\n"));
    QVERIFY2(log.contains(":cut.mp3: Only the first 0:01 of the source's 0:12 could be read; the rest of the "
                          "file is missing or damaged.\n"),
             qPrintable(log));
    // Exactly one such line: the whole WAV beside the cut file adds none.
    QCOMPARE(log.count("Only the first"), 1);
    // The short track holds what could be read (on a real writer padded to
    // its four seconds), not the 12 s the list promised.
    const qint64 bytes = realWriter ? writer->trackBytes.value(0)
                                    : qint64(DriveRegistry::instance().readDisc(0).tracks.value(0).sectors) *
                                          DriveRegistry::kAudioSectorBytes;
    // One second of 16-bit stereo at 44.1 kHz is 176400 bytes.
    const qint64 second = 44100 * 4;
    // About 1.2 s was read, so the track is over one second. It is at most 352800 bytes on the
    // virtual drive, or 705600 on a real writer.
    QVERIFY2(bytes > second && bytes <= (realWriter ? 4 : 2) * second, qPrintable(QString::number(bytes)));
}

void TestCDBurner::writerControlsLockedWhileBurning_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("finished") << "finished";
    QTest::newRow("disc not blank") << "error";
    QTest::newRow("aborted") << "aborted";
}

// While a burn runs the writer, its speed, the trays and the job's buttons
// are off, and every way the burn ends gives them back.
void TestCDBurner::writerControlsLockedWhileBurning() {
    QFETCH(QString, ending);
    const QString folder = env->addVirtualDrive("writer");
    // A cue/bin placed in the drive's folder makes the disc not blank, so the burn ends with an
    // error.
    if (ending == "error") QVERIFY(!testsupport::writeAudioCueBin(folder, {1}).isEmpty());
    // A 30 s item keeps the burn going long enough to abort it.
    const int seconds = ending == "aborted" ? 30 : 1;
    fillMainGrid({{wav("one.wav", 1, seconds), seconds, true}});
    auto w = newWindow();
    w->HandOver(mainGrid);
    // look appends six 0/1 flags, one per control, in the order of this list.
    QList<QWidget*> controls{w->cboDrv, w->cboSpeed, w->cmdOpenCD, w->cmdClose, w->cmdConvert, w->cmdExit};
    QStringList during;
    auto look = [&] {
        QString enabled;
        for (QWidget* c : controls)
            enabled += c->isEnabled() ? '1' : '0';
        during << enabled;
    };
    // Sampled as each track starts caching and when an error is raised, both while the burn still
    // holds the controls.
    connect(w->cAudioBurner1, &cAudioBurner::CachingTrack, w.get(), look);
    connect(w->cAudioBurner1, &cAudioBurner::Error, w.get(), look);
    // The burn waits at its first track until the abort is in.
    burnertest::FirstTrackGate gate;
    if (ending == "aborted") {
        env->services().msgBoxAnswers.enqueue(core::vbYes);
        connect(w->cAudioBurner1, &cAudioBurner::CachingTrack, w.get(), [&] {
            w->cmdAbort_Click();
            gate.Open();
        });
    } else {
        // In the other cases, nothing holds the first track.
        gate.Open();
    }
    w->cmdConvert_Click();
    // At least one sample was taken, so the check below cannot pass on an empty list.
    QVERIFY(!during.isEmpty());
    for (const QString& enabled : during)
        QCOMPARE(enabled, QString("000000"));
    // After any of the three endings, every control is enabled again.
    for (QWidget* c : controls)
        QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
    QCOMPARE(w->lblCurrentTrack->text().startsWith("Error:"), ending != "finished");
}

void TestCDBurner::noWriter() {
    // No drive is added and no writer is passed, so the window has no writer at all.
    fillMainGrid({{wav("one.wav", 1, 1), 1, true}});
    auto w = newWindow();
    w->HandOver(mainGrid);
    QCOMPARE(w->cboDrv->count(), 0);
    QCOMPARE(w->cboSpeed->count(), 0);
    QCOMPARE(w->lblDiskSize->text(), QStringLiteral("Disk Size"));
    QCOMPARE(w->lblDiskCapacity->text(), QStringLiteral("Disk Capacity"));
    QCOMPARE(w->lblState->text(), QStringLiteral("State"));
    w->lblOpenDestinationDestinationFolder_Click();
    QVERIFY(env->services().openedUrls.isEmpty());
    // The burn fails at once with error 1 and the "does not exist" text.
    w->cmdConvert_Click();
    QCOMPARE(w->lblCurrentTrack->text(), QStringLiteral("Error:The writer does not exist.(1)"));
}

// The dispatcher's entry: the window opens modally with the marked items and
// is gone once it closes.
void TestCDBurner::showOpensAndUnloads() {
    env->addVirtualDrive("writer");
    fillMainGrid({{"/music/a.wav", 60, true}, {"/music/b.wav", 60, false}});
    QStringList seen;
    // Runs once OpenCDBurner has entered the window's modal loop: it records what the window
    // shows, checks the box and clicks Exit. OpenCDBurner returns only after that, so seen is full
    // below.
    QTimer::singleShot(0, this, [&] {
        QVERIFY(burning::g_frmCDBurner);
        seen << burning::g_frmCDBurner->lblFilesToConvert->text()
             << QString::number(burning::g_frmCDBurner->RowCount())
             << QString::number(burning::g_frmCDBurner->isVisible());
        burning::g_frmCDBurner->chkOpenCDdrive->setChecked(true);
        burning::g_frmCDBurner->cmdExit->click();
    });
    toolframe::ToolLaunch launch;
    launch.mainGrid = &mainGrid;
    burning::OpenCDBurner(launch);
    // One marked 60 s item gives "1 items to burn (1 minutes).", one row, and a visible window.
    QCOMPARE(seen, (QStringList{"1 items to burn (1 minutes).", "1", "1"}));
    // The global window pointer is cleared once the window has closed.
    QVERIFY(!burning::g_frmCDBurner);
    // The box checked before Exit is stored as "1".
    QCOMPARE(storedBox(), QStringLiteral("1"));
}

void TestCDBurner::openCDdriveBoxIsStored_data() {
    QTest::addColumn<QString>("stored"); // "" = nothing stored
    QTest::addColumn<bool>("checkedAtLoad");
    // With nothing stored, the box starts unchecked.
    QTest::newRow("missing") << "" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
}

void TestCDBurner::openCDdriveBoxIsStored() {
    QFETCH(QString, stored);
    QFETCH(bool, checkedAtLoad);
    // Writes the setting only for the rows that have one, leaving the "missing" row with nothing
    // stored.
    if (!stored.isEmpty())
        QVERIFY(core::SaveSetting(core::g_sProductName, "General", "chkOpenCDdrive", stored));
    auto w = newWindow();
    QCOMPARE(w->chkOpenCDdrive->isChecked(), checkedAtLoad);
    // Loading the window reads the setting without writing it.
    QCOMPARE(storedBox(), stored.isEmpty() ? QStringLiteral("missing") : stored);
    // The box is flipped and the window closed; closing stores the new state, "0" or "1".
    w->chkOpenCDdrive->setChecked(!checkedAtLoad);
    QVERIFY(w->close());
    QCOMPARE(storedBox(), checkedAtLoad ? QStringLiteral("0") : QStringLiteral("1"));
}

// A full application, since the window is built from widgets.
QTEST_MAIN(TestCDBurner)
#include "tst_cdburner.moc"
