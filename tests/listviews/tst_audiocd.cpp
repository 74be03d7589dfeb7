// Audio CDs as sources: the tracks of a disc as rows, the disc poll, the
// "-addaudiocd" selection and the ripper's error message. Every disc is a
// CUE/BIN image in a virtual drive.
#include "DiscImages.h"
#include "ListWindowsFixture.h"
#include "TestEnv.h"
#include "components/cAudioCDRipper.h"
#include "controls/cGrid.h"
#include "controls/cTreeView.h"
#include "core/Services.h"
#include "core/mdlFileSystem.h"
#include "core/mdlModes.h"
#include "discs/DriveRegistry.h"
#include "itemlists/TreeKeys.h"
#include "listviews/AudioCDSource.h"
#include "listviews/ItemsGrid.h"
#include "listviews/ItemsTree.h"
#include "settings/SettingsVariables.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace itemlists;
using namespace listviews;

namespace {

// A CUE/BIN of silence whose tracks are given in sectors (75 a second), so
// lengths need not be whole seconds. The BIN is sparse: long tracks cost nothing.
QString writeSectorCue(const QString& folder, const QList<int>& sectors) {
    // The BIN is opened for writing first, so a folder it can't be created in fails before any CUE
    // text is built; any failure returns an empty string, which the tests check with isEmpty().
    QFile bin(folder + "/odd.bin");
    if (!bin.open(QIODevice::WriteOnly)) return {};
    QString cue = "FILE \"odd.bin\" BINARY\r\n";
    // start is the running sector offset of the next track. Each INDEX 01 is written as
    // minutes:seconds:frames with 75 frames a second; for sectors {180, 149, …} the second track
    // starts at sector 180, written 00:02:30.
    int start = 0;
    for (int i = 0; i < sectors.size(); ++i) {
        cue += QString("  TRACK %1 AUDIO\r\n    INDEX 01 %2:%3:%4\r\n")
                   .arg(i + 1, 2, 10, QChar('0'))
                   .arg(start / 75 / 60, 2, 10, QChar('0'))
                   .arg(start / 75 % 60, 2, 10, QChar('0'))
                   .arg(start % 75, 2, 10, QChar('0'));
        // The offset grows only after the line is written, so each track's INDEX is its own first
        // sector and not its end.
        start += sectors[i];
    }
    // Each raw audio sector is 2352 bytes; {180, 149, 20625} makes 20954 sectors, or 49,283,808
    // bytes of zeros.
    if (!bin.resize(qint64(start) * 2352)) return {};
    QFile f(folder + "/odd.cue");
    if (!f.open(QIODevice::WriteOnly)) return {};
    // The CUE text holds only ASCII, so Latin-1 writes it byte for byte.
    f.write(cue.toLatin1());
    return f.fileName();
}

} // namespace

class tst_audiocd : public QObject {
    Q_OBJECT

    std::unique_ptr<listwindows::ListsFixture> fx;
    // The ripper is owned here and lent by reference to both the lists and the AudioCDSource, so
    // it must outlive them both.
    std::unique_ptr<components::cAudioCDRipper> m_ripper;
    std::unique_ptr<AudioCDSource> m_cds;
    // m_emptyShown and m_emptyText record the EmptyPanel calls; the text is kept only when a call
    // gives one, so a later hide doesn't erase the last message.
    bool m_emptyShown = false;
    QString m_emptyText;
    bool m_progressVisible = false;
    int m_freeDB = 0;
    // m_clicks counts loads that go through the link's LoadAudioCD, whether from a click or from
    // the poll; m_freeDB counts title lookups.
    int m_clicks = 0;

    // The main window's parts over the drives that exist now.
    void build() {
        // The source holds references to the lists and the ripper, so it goes first; the old
        // ripper is replaced only after nothing refers to it.
        m_cds.reset();
        fx->lists.reset();
        m_ripper = std::make_unique<components::cAudioCDRipper>();
        fx->build([this] {
            fx->lists->setRipper(m_ripper.get());
            m_cds =
                std::make_unique<AudioCDSource>(*fx->lists, *fx->tree, *fx->grid, *m_ripper, fx->owner.get());
            // The default lookup hook only counts, so no lookup does real work.
            m_cds->RunFreeDB = [this] { ++m_freeDB; };
            MainWindowLink& l = fx->lists->link();
            l.EmptyPanel = [this](bool show, const QString& text) {
                m_emptyShown = show;
                if (!text.isEmpty()) m_emptyText = text;
            };
            l.ShowProgress = [this](bool v) { m_progressVisible = v; };
            l.IsProgressVisible = [this] { return m_progressVisible; };
            // Routing loads through this wrapper lets each test count them before handing over to
            // the source.
            l.LoadAudioCD = [this](const QString& d) {
                ++m_clicks;
                m_cds->LoadAudioCD(d);
            };
        });
    }

    // place 1 is the first drive; tests show driveNode(1) reading "D:" while GetSelectedDriveIndex
    // reports the second drive as 1.
    cTreeViewNode driveNode(int place) const { return g_cAudioCDsNode.Children().Item(place); }
    void click(int place) { fx->lists->cTreeView1_NodeClick(driveNode(place)); }
    // Rows are 1-based here, as every test reads rows 1 to n.
    QString cell(int row, const QString& key) const {
        return fx->grid->CellText(row, fx->grid->ColumnIndex(key));
    }
    int icon(int row, const QString& key) const {
        return fx->grid->CellIcon(row, fx->grid->ColumnIndex(key));
    }

private slots:
    // The settings are process-wide globals, so each test starts from the same values. Each tag
    // gets a distinct text so every tag column can be told apart.
    void init() {
        fx = std::make_unique<listwindows::ListsFixture>();
        settings::g_bSelectTheLastItem = false;
        settings::g_bAutoFreeDB = false;
        settings::g_sTagAlbum = "%album%";
        settings::g_sTagArtist = "Artist";
        settings::g_sTagComment = "Comment";
        settings::g_sTagGenre = "Rock";
        settings::g_sTagYear = "2001";
        settings::g_sTagSong = "%title%";
        settings::g_sTagTrack = "%track%";
        m_emptyShown = false;
        m_emptyText.clear();
        m_progressVisible = false;
        m_freeDB = 0;
        m_clicks = 0;
    }
    // Teardown follows the same order as build: source, lists, ripper, then the fixture that holds
    // the tree and grid.
    void cleanup() {
        m_cds.reset();
        fx->lists.reset();
        m_ripper.reset();
        fx.reset();
    }

    void tracksBecomeMarkedRows() {
        const QString drive = fx->env->addVirtualDrive("cd");
        QVERIFY(!testsupport::writeAudioCueBin(drive, {2, 5, 61}).isEmpty());
        // A fixed clock makes the Created column predictable.
        const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9));
        fx->svc().fixedNow = now;
        // With this on, the last row is selected after the load.
        settings::g_bSelectTheLastItem = true;
        build();
        const QString letter = driveNode(1).Text();
        // The first virtual drive takes the letter D:.
        QCOMPARE(letter, QString("D:"));

        click(1);
        QCOMPARE(m_clicks, 1);
        QCOMPARE(fx->grid->Rows(), 3);
        const int seconds[] = {2, 5, 61};
        const QString times[] = {"00:00:02", "00:00:05", "00:01:01"};
        for (int r = 1; r <= 3; ++r) {
            // Size counts every sector: 61 s is 61 × 75 × 2352 = 10,760,400 bytes.
            const qint64 bytes = qint64(seconds[r - 1]) * 75 * 2352;
            QCOMPARE(icon(r, COL_INC), ICON_MARKED);
            QCOMPARE(icon(r, COL_TYPE), ICON_AUDIO);
            QCOMPARE(cell(r, COL_ITEM_NAME), QString("Track0%1.cda").arg(r));
            QCOMPARE(cell(r, COL_FILE), QString("D:/Track0%1.cda").arg(r));
            QCOMPARE(cell(r, COL_TIME), times[r - 1]);
            QCOMPARE(cell(r, COL_BYTES_SIZE), QString::number(bytes));
            QCOMPARE(cell(r, COL_SIZE), core::FormatFileSize(bytes));
            QCOMPARE(cell(r, COL_RANGE), QString("All"));
            QCOMPARE(cell(r, COL_RANGE_ALL), QString("1"));
            QVERIFY(cell(r, COL_RANGE_START_TIME).isEmpty());
            QVERIFY(cell(r, COL_RANGE_LENGTH_TIME).isEmpty());
            QCOMPARE(cell(r, COL_CREATED), cGrid::ValueText(now));
            // Templates go in as they are; the tools expand them.
            QCOMPARE(cell(r, COL_TAG_ALBUM), QString("%album%"));
            QCOMPARE(cell(r, COL_TAG_ARTIST), QString("Artist"));
            QCOMPARE(cell(r, COL_TAG_COMMENT), QString("Comment"));
            QCOMPARE(cell(r, COL_TAG_GEN), QString("Rock"));
            QCOMPARE(cell(r, COL_TAG_YEAR), QString("2001"));
            QCOMPARE(cell(r, COL_TAG_TITLE), QString("%title%"));
            QCOMPARE(cell(r, COL_TAG_TRACK), QString("%track%"));
        }
        // The selected row is 3 because of g_bSelectTheLastItem; sizesCountEverySector shows row 1
        // without it.
        QCOMPARE(fx->grid->SelectedRow(), 3);
        QVERIFY(!m_emptyShown);
        QVERIFY(!m_progressVisible);
        QCOMPARE(fx->panels.value("Main"), QString("Ready."));
        QVERIFY(!fx->panels.value("Items List Properties").isEmpty());
        QVERIFY(fx->grid->Redraw());
        QVERIFY(fx->svc().messages.isEmpty());
        QCOMPARE(m_freeDB, 0);
    }

    void sizesCountEverySector() {
        // 2.4 s and 1 s 74/75: the time is whole seconds, the size every byte.
        const QString drive = fx->env->addVirtualDrive("cd");
        // 180 sectors is 2 s 30 frames and 149 is 1 s 74 frames; 275 × 75 = 20625 sectors is
        // exactly 4:35.
        QVERIFY(!writeSectorCue(drive, {180, 149, 275 * 75}).isEmpty());
        build();
        click(1);
        QCOMPARE(fx->grid->Rows(), 3);
        QCOMPARE(cell(3, COL_TIME), QString("00:04:35"));
        // 20625 × 2352 = 48,510,000.
        QCOMPARE(cell(3, COL_BYTES_SIZE), QString("48510000"));
        QCOMPARE(cell(3, COL_SIZE), core::FormatFileSize(48510000));
        QCOMPARE(cell(1, COL_TIME), QString("00:00:02"));
        QCOMPARE(cell(1, COL_BYTES_SIZE), QString::number(180 * 2352));
        // 1 s 74/75 shows as 1 s, so the time is cut down, not rounded.
        QCOMPARE(cell(2, COL_TIME), QString("00:00:01"));
        QCOMPARE(cell(2, COL_BYTES_SIZE), QString::number(149 * 2352));
        QCOMPARE(fx->grid->SelectedRow(), 1);
    }

    void dataTrackIsTypedDataAndUnmarked() {
        const QString drive = fx->env->addVirtualDrive("mixed");
        // Only the third pair has false, and only the third row comes out as data.
        QVERIFY(!testsupport::writeCueBin(drive, {{3, true}, {2, true}, {4, false}}).isEmpty());
        build();
        click(1);
        QCOMPARE(fx->grid->Rows(), 3);
        for (int r = 1; r <= 2; ++r) {
            QCOMPARE(icon(r, COL_INC), ICON_MARKED);
            QCOMPARE(icon(r, COL_TYPE), ICON_AUDIO);
        }
        QCOMPARE(icon(3, COL_INC), ICON_UNMARKED);
        QCOMPARE(icon(3, COL_TYPE), ICON_DATA);
        QCOMPARE(cell(3, COL_TIME), QString("00:00:04"));
        // A data track is sized like audio: 4 × 75 × 2352 = 705,600 bytes.
        QCOMPARE(cell(3, COL_BYTES_SIZE), QString::number(4 * 75 * 2352));
    }

    // Only a drive with no disc at all (its tray open) is also told in a message.
    void noAudioDiscAsksForOne_data() {
        QTest::addColumn<QString>("disc");
        QTest::addColumn<bool>("told");
        // An empty disc name leaves the drive with no image at all.
        QTest::newRow("empty drive") << "" << false;
        QTest::newRow("data disc") << "iso" << false;
        QTest::newRow("unreadable image") << "bad" << false;
        QTest::newRow("no disc in the drive") << "out" << true;
    }
    void noAudioDiscAsksForOne() {
        QFETCH(QString, disc);
        QFETCH(bool, told);
        const QString drive = fx->env->addVirtualDrive("cd");
        if (disc == "iso") QVERIFY(testsupport::writeIso(drive + "/disc.iso"));
        if (disc == "bad") {
            QFile f(drive + "/disc.cue");
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The CUE names a BIN that doesn't exist, so the image can't be read.
            f.write("FILE \"missing.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n");
        }
        // Automatic lookup is on so that m_freeDB staying 0 shows no lookup follows an empty load.
        settings::g_bAutoFreeDB = true;
        build();
        if (disc == "out") {
            // The tray can only be opened once the ripper has a device selected.
            QVERIFY(m_ripper->SelectDevice(0));
            m_ripper->OpenTray();
        }
        // Rows of a list shown before must go.
        fx->grid->CellDetails(1, 3, "old row");
        click(1);
        QCOMPARE(fx->grid->Rows(), 0);
        QVERIFY(m_emptyShown);
        QCOMPARE(m_emptyText, QString("Insert an Audio CD to the CD drive."));
        QVERIFY(!m_progressVisible);
        QCOMPARE(m_freeDB, 0);
        if (!told) {
            QVERIFY(fx->svc().messages.isEmpty());
            return;
        }
        QCOMPARE(fx->svc().messages.size(), 1);
        QCOMPARE(fx->svc().messages[0].prompt, QString("There is no CD in the drive."));
        QCOMPARE(fx->svc().messages[0].style, int(core::vbInformation));
        QCOMPARE(fx->svc().messages[0].title, core::AppTitle());
    }

    void autoFreeDBRunsAfterALoad() {
        const QString drive = fx->env->addVirtualDrive("cd");
        QVERIFY(!testsupport::writeAudioCueBin(drive, {1, 1}).isEmpty());
        settings::g_bAutoFreeDB = true;
        build();
        int rowsSeen = -1;
        // The hook records the row count at the moment it runs; 2 shows the lookup comes after the
        // rows are filled.
        m_cds->RunFreeDB = [&] {
            ++m_freeDB;
            rowsSeen = fx->grid->Rows();
        };
        click(1);
        QCOMPARE(m_freeDB, 1);
        QCOMPARE(rowsSeen, 2);
    }

    void selectedDriveIsFoundByLetter() {
        fx->env->addVirtualDrive("a");
        const QString second = fx->env->addVirtualDrive("b");
        QVERIFY(!testsupport::writeAudioCueBin(second, {1, 1, 1}).isEmpty());
        build();
        // Nothing selected: drive 0.
        QCOMPARE(m_cds->GetSelectedDriveIndex(), 0);
        driveNode(2).setSelected(true);
        QCOMPARE(m_cds->GetSelectedDriveIndex(), 1);
        click(2);
        QCOMPARE(fx->grid->Rows(), 3);
        // The second drive's tracks carry its letter E:.
        QCOMPARE(cell(1, COL_FILE), QString("E:/Track01.cda"));
        click(1);
        // Clicking the empty first drive clears the rows the second one left.
        QCOMPARE(fx->grid->Rows(), 0);
    }

    void pollFollowsTheSelectedDrive_data() {
        QTest::addColumn<bool>("byTray");
        QTest::newRow("tray") << true;
        QTest::newRow("image deleted") << false;
    }
    void pollFollowsTheSelectedDrive() {
        QFETCH(bool, byTray);
        const QString drive = fx->env->addVirtualDrive("cd");
        QVERIFY(!testsupport::writeAudioCueBin(drive, {1, 2}, "disc").isEmpty());
        settings::g_bAutoFreeDB = true;
        build();
        click(1);
        QCOMPARE(fx->grid->Rows(), 2);
        QCOMPARE(m_freeDB, 1);
        // A title lookup named the disc.
        driveNode(1).setText("Some Album");

        // Nothing changed: the tick touches nothing.
        m_clicks = 0;
        // The timer handler is called directly, so each call is one poll tick.
        m_cds->tmrCDs_Timer();
        QCOMPARE(m_clicks, 0);
        QCOMPARE(driveNode(1).Text(), QString("Some Album"));

        // The disc goes out.
        if (byTray) {
            QVERIFY(m_ripper->SelectDevice(0));
            m_ripper->OpenTray();
        } else {
            QVERIFY(QFile::remove(drive + "/disc.cue"));
            QVERIFY(QFile::remove(drive + "/disc.bin"));
        }
        m_cds->tmrCDs_Timer();
        QCOMPARE(m_clicks, 1);
        QCOMPARE(fx->grid->Rows(), 0);
        QVERIFY(m_emptyShown);
        QCOMPARE(m_emptyText, QString("Insert an Audio CD to the CD drive."));
        // Losing the disc puts the drive letter back in place of the looked-up title, and the node
        // stays selected.
        QCOMPARE(driveNode(1).Text(), QString("D:"));
        QVERIFY(driveNode(1).Selected());

        // Still no disc: no further load.
        m_cds->tmrCDs_Timer();
        QCOMPARE(m_clicks, 1);

        // A disc comes in.
        if (byTray) {
            m_ripper->CloseTray();
        } else {
            QVERIFY(!testsupport::writeAudioCueBin(drive, {3, 1, 1, 1}, "other").isEmpty());
        }
        m_cds->tmrCDs_Timer();
        QCOMPARE(m_clicks, 2);
        // Closing the tray brings the same two-track image back; the file case writes a new
        // four-track image.
        QCOMPARE(fx->grid->Rows(), byTray ? 2 : 4);
        QVERIFY(!m_emptyShown);
        // Each load with automatic lookup on runs one lookup, so two loads give 2.
        QCOMPARE(m_freeDB, 2);
        QVERIFY(fx->svc().messages.isEmpty());
    }

    void pollIgnoresDrivesNotSelected() {
        const QString first = fx->env->addVirtualDrive("a");
        QVERIFY(!testsupport::writeAudioCueBin(first, {1}).isEmpty());
        const QString second = fx->env->addVirtualDrive("b");
        build();
        click(1);
        QCOMPARE(fx->grid->Rows(), 1);
        driveNode(2).setText("Old Title");

        // A disc into the other drive loads nothing; the empty drive gets its letter back.
        QVERIFY(!testsupport::writeAudioCueBin(second, {1, 1}).isEmpty());
        m_cds->tmrCDs_Timer();
        QCOMPARE(m_clicks, 1);
        QCOMPARE(fx->grid->Rows(), 1);
        QCOMPARE(driveNode(2).Text(), QString("Old Title"));

        // A disc swapped between two ticks is not noticed.
        QVERIFY(QFile::remove(first + "/disc.cue"));
        QVERIFY(!testsupport::writeAudioCueBin(first, {1, 1, 1}, "swapped").isEmpty());
        m_cds->tmrCDs_Timer();
        QCOMPARE(fx->grid->Rows(), 1);

        // A list node selected: the poll loads no disc.
        fx->lists->cTreeView1_NodeClick(fx->lists->FirstItemsListNode());
        m_cds->tmrCDs_Timer();
        QCOMPARE(m_clicks, 1);
    }

    void selectFirstAudioCDSkipsDrivesWithoutTracks() {
        const QString data = fx->env->addVirtualDrive("data");
        QVERIFY(testsupport::writeIso(data + "/disc.iso"));
        fx->env->addVirtualDrive("blank");
        const QString audio = fx->env->addVirtualDrive("audio");
        QVERIFY(!testsupport::writeAudioCueBin(audio, {1, 1}).isEmpty());
        const QString audio2 = fx->env->addVirtualDrive("audio2");
        QVERIFY(!testsupport::writeAudioCueBin(audio2, {1}).isEmpty());
        build();
        // Drive 1 holds a data image, drive 2 none, and drive 3 the first audio tracks; drive 4
        // also has audio but is never reached.
        QVERIFY(m_cds->SelectFirstAudioCD());
        QCOMPARE(fx->tree->SelectedItem(), driveNode(3));
        QCOMPARE(fx->grid->Rows(), 2);
    }

    void selectFirstAudioCDWithoutADisc() {
        fx->env->addVirtualDrive("blank");
        build();
        const QString before = fx->tree->SelectedItem().Key();
        // With no audio disc anywhere it returns false, leaves the selection as it was and loads
        // nothing.
        QVERIFY(!m_cds->SelectFirstAudioCD());
        QCOMPARE(fx->tree->SelectedItem().Key(), before);
        QCOMPARE(m_clicks, 0);
    }

    void ripErrorShowsMessageAndCode() {
        build();
        m_cds->cAudioCDRipper1_RipError(5, "The drive is busy.");
        QCOMPARE(fx->svc().messages.size(), 1);
        // The prompt is the ripper's text followed by its code in parentheses.
        QCOMPARE(fx->svc().messages[0].prompt, QString("The drive is busy. (5)"));
        QCOMPARE(fx->svc().messages[0].style, int(core::vbOKOnly));
        // This message uses the product name as its title, while the no-disc message uses
        // AppTitle().
        QCOMPARE(fx->svc().messages[0].title, core::g_sProductName);
    }
};

// QTEST_MAIN runs every private slot, with init before and cleanup after each test, and each _data
// slot's rows feed the test of the same name.
QTEST_MAIN(tst_audiocd)
#include "tst_audiocd.moc"
