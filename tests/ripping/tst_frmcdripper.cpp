// The Audio CD Ripper window on generated discs: the drive list and disc
// check, the CD hand-over with every row and its mark, the command's
// refusals, and one rip end to end from "Rip" to the ejected tray.
#include "DiscImages.h"
#include "MediaTools.h"
#include "TestEnv.h"

#include "components/cAudioCDRipper.h"
#include "controls/LinkLabel.h"
#include "controls/cGrid.h"
#include "controls/cProgressBar.h"
#include "controls/cStatusBar.h"
#include "controls/cTabControl.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"
#include "core/mdlSupportedDestination.h"
#include "discs/DriveRegistry.h"
#include "listviews/HandOver.h"
#include "listviews/ItemsGrid.h"
#include "ripping/frmCDRipper.h"
#include "settings/EncoderSettings.h"
#include "settings/SettingsVariables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace itemlists;
using namespace listviews;

// Test class for the ripper window, where init builds a fresh environment, settings and main grid
// before each slot and cleanup tears them down after it, so no slot sees another's discs, files or
// hook records.
class tst_frmcdripper : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TestEnv> m_env;
    // Stands in for the main window's list that HandOverCD copies rows from; it is rebuilt in init
    // and released in cleanup before the environment.
    std::unique_ptr<cGrid> m_main;
    // Seconds handed to the turn-off hook in place of a real shutdown; an empty list means the run
    // never started the turn-off countdown.
    QList<qint32> m_countdowns;
    // Texts handed to the balloon hook, so the test can check the end-of-run notice without any
    // tray icon.
    QStringList m_balloons;

    // The main window's list of the disc in E: (3, 2 and 4 s), tracks 1 and 3 marked.
    void fillMainGrid() {
        // A new grid on each call, so rows from an earlier slot never reach HandOverCD.
        m_main = std::make_unique<cGrid>();
        InitGridColumns(*m_main, nullptr, GridVariant::Main);
        const QList<int> secs{3, 2, 4};
        for (int t = 1; t <= 3; ++t) {
            ItemRow r;
            // Only track 2 is unmarked, so two of the three rows are to be ripped; with 3 s and 4
            // s marked, the expected total is 7 s.
            r.incIcon = t == 2 ? ICON_UNMARKED : ICON_MARKED;
            // The arg call pads to two digits with zeros, so track 1 is named Track01.cda and the
            // rip output is Track01.wav.
            r.itemName = QString("Track%1.cda").arg(t, 2, 10, QChar('0'));
            r.file = discs::DriveRegistry::trackPath("E:", t);
            r.time = QString("00:00:0%1").arg(secs[t - 1]);
            // CD audio is 176400 bytes per second (44100 Hz × 2 channels × 2 bytes), so the 3 s
            // track gets 529200.
            r.bytesSize = QString::number(secs[t - 1] * 176400);
            r.rangeAll = "1";
            // The placeholder in the title is left for the window to fill from the track.
            r.tags.title = "Song [TRACK_NUM]";
            WriteItemRow(*m_main, t, r);
        }
    }

    // Returns a window the caller owns; each slot wraps it in a unique_ptr. The hooks record
    // countdowns and notices instead of acting on them.
    frmCDRipper* open() {
        auto* w = new frmCDRipper(nullptr);
        w->EndActionsHooks().turnOffCountdown = [this](qint32 s) { m_countdowns << s; };
        w->EndActionsHooks().balloon = [this](const QString& t) { m_balloons << t; };
        w->Form_Load();
        // The node key and album name are those of the CD in E:; the name comes back through
        // MakeSafeFileName as the subfolder text.
        w->HandOverCD(*m_main, "##CDE:", "The Band - First Album");
        return w;
    }

private slots:
    void init() {
        qputenv("CORVANE_KEEP_TRAYS_OPEN", "1"); // the ejected tray is looked at after the run
        m_env = std::make_unique<testsupport::TestEnv>();
        // Drives are added in order, so the blank one is the combo's first entry (index 0), and
        // the CD drive is index 1, the tray number closeTray and isTrayOpen use.
        m_env->addVirtualDrive("blank"); // D: holds no disc image
        const QString cd = m_env->addVirtualDrive("cd");
        // Writes three tracks of 3, 2 and 4 seconds; an empty result means the disc image was not
        // written.
        QVERIFY(!testsupport::writeAudioCueBin(cd, {3, 2, 4}).isEmpty());
        // The settings are process-wide globals, so each is set again here to keep one slot's
        // change from reaching the next.
        settings::g_sFileNameFormat = "[file_name].[dest_extension]";
        settings::g_sTargetFormat = core::DestinationFormatText(core::fmtWAV);
        settings::g_bPlaySound = false;
        settings::g_bOpenDestFolder = false;
        settings::g_bNoticeApp = false;
        // Turn-off is on so that a run that ends well reaches the countdown hook, and one that
        // fails can be told apart by its empty list.
        settings::g_bTurnOffComputer = true;
        settings::g_lWAVSampleRate = 44100;
        settings::g_lWAVChannelsIndex = 1;
        settings::g_lWAVBitsPerSample = 16;
        fillMainGrid();
        m_countdowns.clear();
        m_balloons.clear();
    }
    // The grid goes first, then the environment with its drives and files.
    void cleanup() {
        m_main.reset();
        m_env.reset();
    }

    void setUpAndHandOver() {
        std::unique_ptr<frmCDRipper> w(open());
        QCOMPARE(w->windowTitle(), QString("Audio CD Ripper"));
        QCOMPARE(w->cTabControl1->TabCaption(1), QString("Ripper Options    "));
        QCOMPARE(w->cmdConvert->text(), QString("Rip"));
        QVERIFY(w->chkOpenCDdrive->isChecked());
        QCOMPARE(w->chkOpenCDdrive->objectName(), QString("chkOpenCDdrive"));
        QCOMPARE(w->cboDevices->count(), 2);
        // The CD node's drive (the second entry) is chosen and fixed; the disc check ran for it.
        QCOMPARE(w->cboDevices->currentIndex(), 1);
        QVERIFY(!w->cboDevices->isEnabled());
        QVERIFY(!w->cmdOpenCD->isEnabled());
        QCOMPARE(w->lblCDStatus->text(), QString("OK: 3 CDA tracks"));
        QCOMPARE(w->lblFilesToConvert->text(), QString("2 items to convert."));
        // Only the marked tracks count: 3 + 4 = 7 seconds; track 2's 2 s is left out.
        QCOMPARE(w->Run().g_ltmrItemSecsTotal, 7);
        QCOMPARE(w->cStatusBar1->PanelText("Total Size"), QString("Total Time: 0:00:07"));
        QVERIFY(w->cStatusBar1->PanelText("Total Time").startsWith("Total Size: "));
        QCOMPARE(w->txtUndeForlder->text(), core::MakeSafeFileName("The Band - First Album"));
        // Every track in its own row, with its mark.
        QCOMPARE(w->cGrid1->Rows(), 3);
        QCOMPARE(w->cGrid1->CellIcon(2, w->cGrid1->ColumnIndex(COL_INC)), ICON_UNMARKED);
        QCOMPARE(w->cGrid1->CellIcon(3, w->cGrid1->ColumnIndex(COL_INC)), ICON_MARKED);
        QCOMPARE(w->cGrid1->CellText(3, w->cGrid1->ColumnIndex(COL_FILE)), QString("E:/Track03.cda"));
        QCOMPARE(w->TargetFormatText(), settings::g_sTargetFormat);
        QVERIFY(!w->lblSetAsDefaultFormat->isEnabled());
        // Picking a format other than the saved default is what enables the set-as-default link.
        w->cboTargetFormat->setCurrentIndex(
            w->cboTargetFormat->findText(core::DestinationFormatText(core::fmtMP3)));
        QVERIFY(w->lblSetAsDefaultFormat->isEnabled());
    }

    void discCheckTexts() {
        std::unique_ptr<frmCDRipper> w(open());
        // HandOverCD leaves the combo disabled, so it is enabled here to let the test switch
        // drives.
        w->cboDevices->setEnabled(true);
        w->cboDevices->setCurrentIndex(0);
        QCOMPARE(w->lblCDStatus->text(), QString("'D:\\' is not an Audio CD."));
        w->cboDevices->setCurrentIndex(1);
        QCOMPARE(w->lblCDStatus->text(), QString("OK: 3 CDA tracks"));
        // Opening the tray takes the disc away, and the click runs the check again so the label
        // reports it.
        w->cmdOpenCD_Click(); // the tray of the checked drive
        w->cboDevices_Click();
        QCOMPARE(w->lblCDStatus->text(), QString("'E:\\' is not an Audio CD."));
        // The registry is reached through instance(), so the tray is closed again here rather than
        // left open for the next slot.
        discs::DriveRegistry::instance().closeTray(1);
    }

    // "Rip" to the end: only the marked tracks, bit-exact, the log of a rip,
    // "Done.", the tray ejected and the turn-off countdown.
    void ripEndToEnd() {
        std::unique_ptr<frmCDRipper> w(open());
        const QString dest = m_env->path("rips");
        QVERIFY(QDir().mkpath(dest));
        w->txtToPath->setEditText(dest);
        QSignalSpy finished(&w->Run(), &jobs::BatchRun::Ended);
        w->cmdConvert_Click();
        QVERIFY(!w->cmdConvert->isEnabled());
        QVERIFY(!w->close()); // closing is refused while the run goes
        // The rip runs in the background; this polls for up to 60 s until Ended has fired once.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QVERIFY(w->cmdConvert->isEnabled());
        QCOMPARE(QDir(dest).entryList(QDir::Files), QStringList({"Track01.wav", "Track03.wav"}));
        // Compares the samples of the ripped file with the third track's 4 s of 44100 frames.
        QVERIFY(testsupport::wavPcm(dest + "/Track03.wav") == testsupport::cdTrackPcm(3, 4 * 44100));
        QCOMPARE(w->lblCurrentTrack->text(), QString("Done."));
        QCOMPARE(m_balloons, QStringList{"Done."});
        // The hook got the 30-second countdown once, since turn-off was set in init and the run
        // ended well.
        QCOMPARE(m_countdowns, QList<qint32>{30});
        QVERIFY(discs::DriveRegistry::instance().isTrayOpen(1));
        discs::DriveRegistry::instance().closeTray(1);
        // With the run over, closing is accepted again.
        QVERIFY(w->close());
    }

    // The disc image cut short inside its last track (track 3, sectors
    // 375-674): the sector lost is logged for track 3, which does not end as
    // "Done.", no file of it is left, and the run ends without the turn-off.
    void lostSectorsLoggedForTheirTrack() {
        QFile bin(m_env->drivesRoot() + "/cd/disc.bin");
        // Leaves 600 whole sectors and 500 bytes of sector 600. The expected 226 sectors are 375
        // through 600, and the one lost is the cut sector 600.
        QVERIFY(bin.resize(qint64(600) * testsupport::kCdSectorBytes + 500));
        std::unique_ptr<frmCDRipper> w(open());
        const QString dest = m_env->path("rips");
        QVERIFY(QDir().mkpath(dest));
        w->txtToPath->setEditText(dest);
        QSignalSpy finished(&w->Run(), &jobs::BatchRun::Finished);
        w->cmdConvert_Click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        const QStringList log = w->txtLog->toPlainText().split('\n', Qt::SkipEmptyParts);
        const int start3 = log.indexOf(QRegularExpression(".*:Start to rip: Track03.cda..."));
        // An index above zero also requires a line before track 3's start, which is checked to be
        // track 1's "Done.".
        QVERIFY2(start3 > 0, qPrintable(log.join('|')));
        QVERIFY2(log.value(start3 + 1)
                     .endsWith(":Error: Track 3 of the disc in E: cannot be read whole: 1 of "
                               "its 226 sectors are lost (600).(6)"),
                 qPrintable(log.value(start3 + 1)));
        QVERIFY(log.value(start3 - 1).endsWith(":Done.")); // track 1 is whole
        QVERIFY(w->lblCurrentTrack->text() != "Done.");
        QVERIFY(m_countdowns.isEmpty());
        // Hidden files are listed too, so a hidden partial file of track 3 would also be caught.
        QCOMPARE(QDir(dest).entryList(QDir::Files | QDir::Hidden), QStringList{"Track01.wav"});
    }

    // The window as designed: the progress block above the pages, the grid
    // never shown, the rows and events in their order with their pictures,
    // no default button, and the application title on its questions.
    void layoutAsDesigned() {
        std::unique_ptr<frmCDRipper> w(open());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(!w->cGrid1->isVisible());
        // Positions are taken in window coordinates, so widgets in different layouts and pages can
        // be compared.
        auto top = [&](QWidget* c) { return c->mapTo(w.get(), QPoint(0, 0)).y(); };
        const QList<QWidget*> column{w->lblFilesToConvert, w->prgTotal,   w->lblCurrentTrack, w->prgCurrnet,
                                     w->cTabControl1,      w->cmdConvert, w->cStatusBar1};
        for (int i = 1; i < column.size(); ++i)
            QVERIFY2(top(column[i - 1]) < top(column[i]), qPrintable(column[i]->objectName()));
        // The time-left label sits on the same line as the files-to-convert label.
        QCOMPARE(top(w->lblTimeLeft), top(w->lblFilesToConvert));
        const QList<QWidget*> rows{w->cboDevices,         w->cboTargetFormat, w->txtToPath,
                                   w->chkCreateSubFolder, w->chkOverWrite,    w->cboFileName};
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY2(top(rows[i - 1]) < top(rows[i]), qPrintable(rows[i]->objectName()));
        auto left = [&](QWidget* c) { return c->mapTo(w.get(), QPoint(0, 0)).x(); };
        for (const QList<QWidget*>& row : QList<QList<QWidget*>>{
                 {w->Label1, w->cboDevices, w->lblCDStatus, w->cmdOpenCD},
                 {w->Label5, w->cboTargetFormat, w->lblSetAsDefaultFormat, w->cmdEditTargetFormat},
                 {w->txtToPath, w->lblSetAsDefaultDestination, w->imgOpenDestFolder,
                  w->lblOpenDestinationDestinationFolder},
                 {w->cboFileName, w->lblSetAsDefaultFileName, w->Image1, w->lblParameters},
                 {w->cmdConvert, w->cmdAbort, w->cmdExit}})
            for (int i = 1; i < row.size(); ++i) {
                QVERIFY2(left(row[i - 1]) < left(row[i]), qPrintable(row[i]->objectName()));
                // Integer division by 8 puts tops 16 to 23 in one band; two widgets with tops 15
                // and 17 would fail this check.
                QCOMPARE(top(row[i]) / 8, top(row[0]) / 8); // on one line
            }
        QVERIFY(!w->imgOpenDestFolder->pixmap().isNull());
        QVERIFY(!w->Image1->pixmap().isNull());
        // The event boxes must follow Label20 in the events layout, each after the one before.
        int last = w->eventsLayout->indexOf(w->Label20);
        for (QWidget* box : QList<QWidget*>{w->chkPlaySound, w->chkOpenDestFolder, w->chkTurnOffComputer,
                                            w->chkNoticeApp, w->chkOpenCDdrive}) {
            QVERIFY2(w->eventsLayout->indexOf(box) > last, qPrintable(box->objectName()));
            last = w->eventsLayout->indexOf(box);
        }
        // No button may be default or auto-default, so Enter in a field does not start a rip or
        // close the window.
        for (QPushButton* button : w->findChildren<QPushButton*>())
            QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));

        w->txtToPath->setEditText(m_env->path("missing"));
        // The missing folder brings up a question; the queued No answers it, and the recorded
        // message carries the application title.
        m_env->services().msgBoxAnswers.enqueue(core::vbNo);
        w->lblOpenDestinationDestinationFolder_Click();
        QCOMPARE(m_env->services().messages.last().title, core::AppTitle());
    }
};

QTEST_MAIN(tst_frmcdripper)
#include "tst_frmcdripper.moc"
