/*
 * Qt Test cases that drive the main window's row commands (move, mark, remove, clear) and check
 * both the grid and the saved list file. Each test builds a fresh World, writes silent WAVs and a
 * marked list named "Songs" with writeSongs, then loads frmMain. It acts through RunCommand,
 * cGrid1_MouseUp or direct grid setters, then compares w.gridItems() with fileItems(), which reads
 * the saved file back. Removal takes two steps: RunCommand sets m_sPendingRemove and starts
 * tmrRemove, and the test calls tmrRemove_Timer itself. Message-box answers are queued on the
 * environment's services before the command, and every prompt shown is recorded there.
 */
#include "DiscImages.h"
#include "ListFixtures.h"
#include "MainWindowWorld.h"
#include "TestEnv.h"
#include "controls/cGrid.h"
#include "controls/cPopupMenu.h"
#include "controls/cTreeView.h"
#include "core/mdlModes.h"
#include "itemlists/ItemRows.h"
#include "itemlists/ItemsListFile.h"
#include "itemlists/TreeKeys.h"
#include "listviews/ItemsGrid.h"
#include "listviews/ItemsTree.h"
#include "mainwindow/frmMain.h"
#include "settings/SettingsVariables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

namespace {

using testsupport::processDeletes;

// A silent stereo WAV the converter can open.
void writeWav(const QString& path) {
    // QVERIFY in a void helper records the failure and returns from this helper only, so the
    // calling test goes on but is already marked failed.
    QVERIFY(testsupport::writeSilentWav(path, 0.1));
}

// An items-list file naming the given audio files, every item marked.
void writeList(const QString& path, const QStringList& files) {
    QVERIFY(testsupport::writeMarkedList(path, files));
}

QByteArray readFile(const QString& path) {
    return testsupport::fileBytes(path);
}

// The item names of a list file, in file order, with their marks ("a*" marked).
QStringList fileItems(const QString& path) {
    QStringList out;
    const QString text = QString::fromUtf8(readFile(path));
    // Static, so the pattern is compiled once; the lazy .*? pairs each Inc flag with the nearest
    // following Item Name, and since dot does not cross newlines both tags must share a line to be
    // matched.
    static const QRegularExpression re("<Inc>(\\d)</Inc>.*?<Item Name>([^<]*)</Item Name>");
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // "<Inc>1</Inc>…<Item Name>a.wav</Item Name>" gives "a.wav*", and Inc 0 gives plain
        // "a.wav"; any digit but 1 counts as unmarked.
        out << m.captured(2) + (m.captured(1) == "1" ? "*" : "");
    }
    return out;
}

using World = testsupport::MainWindowWorld;

// The list "Songs" of the named WAVs (a.wav ... by default), all marked, and
// with `withMissing` a record whose file is gone; the test loads the main window.
void writeSongs(World& w, const QStringList& names = {"a", "b", "c", "d", "e"}, bool withMissing = false) {
    // The flag is global, so each test starts with the erase question on; tests that want no
    // question clear it after this call and before loading.
    settings::g_bDisplayMSGWhenErase = true;
    QStringList files;
    for (const QString& n : names) {
        const QString wav = w.env.path("audio/" + n + ".wav");
        writeWav(wav);
        files << wav;
    }
    // A record whose file is gone sits after the second row.
    if (withMissing) files.insert(2, w.env.root() + "/gone.wav");
    // Every record is written marked, the missing one too, which is why "gone.wav*" later shows a
    // star.
    writeList(w.list, files);
}

} // namespace

// Each private slot runs as a test; a slot ending in _data supplies rows for the slot of the same
// name.
class tst_rowops_main : public QObject {
    Q_OBJECT
private slots:
    // Rows of five; the selected row moves and the file follows; at the edges
    // nothing moves, and the list is still saved.
    void moveCommands_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<int>("newSelected");
        // Row 2 ("b") swaps with row 1, and the selection follows it to row 1.
        QTest::newRow("up") << "Move Up" << 2 << QStringList{"b", "a", "c", "d", "e"} << 1;
        QTest::newRow("down") << "Move Down" << 2 << QStringList{"a", "c", "b", "d", "e"} << 3;
        // First and last swap with the selected row; the rows between stay.
        QTest::newRow("to first") << "Move To First" << 4 << QStringList{"d", "b", "c", "a", "e"} << 1;
        // Row 2 swaps with row 5: "e" lands in row 2 and "b" in row 5, which becomes selected.
        QTest::newRow("to last") << "Move To Last" << 2 << QStringList{"a", "e", "c", "d", "b"} << 5;
        // Edge cases: the order does not change and the selection stays where it was.
        QTest::newRow("up at first") << "Move Up" << 1 << QStringList{"a", "b", "c", "d", "e"} << 1;
        QTest::newRow("down at last") << "Move Down" << 5 << QStringList{"a", "b", "c", "d", "e"} << 5;
        QTest::newRow("first at first") << "Move To First" << 1 << QStringList{"a", "b", "c", "d", "e"} << 1;
        QTest::newRow("last at last") << "Move To Last" << 5 << QStringList{"a", "b", "c", "d", "e"} << 5;
    }
    void moveCommands() {
        QFETCH(QString, key);
        QFETCH(int, selected);
        QFETCH(QStringList, order);
        QFETCH(int, newSelected);
        World w;
        writeSongs(w);
        frmMain* main = w.load();
        QCOMPARE(main->cGrid1->Rows(), 5);
        // Unmark "a" so that the marks are seen to travel with the texts.
        main->cGrid1->setCellIcon(1, 1, itemlists::ICON_UNMARKED);
        // Taken after the grid-only unmark, so this copy still has "a" marked; any save afterwards
        // writes "a" unmarked and so differs from it.
        const QByteArray before = readFile(w.list);
        main->cGrid1->setSelectedRow(selected);

        main->RunCommand(key);

        QStringList expected;
        for (const QString& n : order)
            expected << n + ".wav" + (n == "a" ? "" : "*");
        QCOMPARE(w.gridItems(), expected);
        QCOMPARE(main->cGrid1->SelectedRow(), newSelected);
        // The file always follows the grid: "a" unmarked shows the save at the edges too.
        QCOMPARE(fileItems(w.list), expected);
        QVERIFY(readFile(w.list) != before);
        // Type icons are checked only when a row actually moved.
        if (newSelected != selected) {
            // Type icons stay audio on every row.
            for (qint32 r = 1; r <= 5; ++r)
                QCOMPARE(main->cGrid1->CellIcon(r, main->cGrid1->ColumnIndex(itemlists::COL_TYPE)),
                         itemlists::ICON_AUDIO);
        }
    }

    // A row whose tags were edited keeps that mark when it moves: the mark
    // travels with the tags, and the file says which record it belongs to.
    void tagEditMarkMovesWithTheRow() {
        World w;
        writeSongs(w);
        frmMain* main = w.load();
        QCOMPARE(main->cGrid1->Rows(), 5);
        // Row 1 is "a"; after Move Down the flag must sit on row 2 and leave row 1.
        listviews::SetRowTagsEdited(*main->cGrid1, 1, true);
        main->cGrid1->setSelectedRow(1);
        main->RunCommand("Move Down");
        QVERIFY(!listviews::RowTagsEdited(*main->cGrid1, 1));
        QVERIFY(listviews::RowTagsEdited(*main->cGrid1, 2));
        // Record 1 is the second record in the file, which after the move holds a.wav and carries
        // the tags-edited flag.
        const QStringList records = testsupport::listRecords(w.list);
        QCOMPARE(records.size(), 5);
        QVERIFY(records[1].contains("<Item Name>a.wav</Item Name>"));
        QVERIFY(itemlists::ParseRecord(records[1]).tagsEdited);
        QVERIFY(!itemlists::ParseRecord(records[0]).tagsEdited);
    }

    void clickOnMarkCellTogglesAndSaves() {
        World w;
        writeSongs(w, {"a", "b"});
        frmMain* main = w.load();
        cGrid* g = main->cGrid1;
        g->setSelectedRow(2);
        g->setSelectedCol(1);

        // Button 1 toggles the mark of the selected row (row 2, "b"), not of the row under y; x =
        // 10 lies inside the mark column.
        main->cGrid1_MouseUp(1, 0, 10, 5);
        QCOMPARE(w.gridItems(), (QStringList{"a.wav*", "b.wav"}));
        QCOMPARE(fileItems(w.list), (QStringList{"a.wav*", "b.wav"}));
        // x = 20 is still inside, so the column's last pixel counts; this second toggle marks "b"
        // again.
        main->cGrid1_MouseUp(1, 0, 20, 5);
        QCOMPARE(fileItems(w.list), (QStringList{"a.wav*", "b.wav*"}));

        // Past the mark column (300 twips, 20 pixels) nothing happens: a click
        // on the item's name leaves its mark.
        const QByteArray saved = readFile(w.list);
        // 20.5 lies just past the edge; each click must leave both the grid and the file bytes
        // unchanged.
        for (const double x : {20.5, 100.0, 299.0}) {
            main->cGrid1_MouseUp(1, 0, x, 5);
            QCOMPARE(w.gridItems(), (QStringList{"a.wav*", "b.wav*"}));
            QCOMPARE(readFile(w.list), saved);
        }

        // Another column only selects.
        g->setSelectedCol(3);
        // x is inside the mark range, but with column 3 selected no toggle happens.
        main->cGrid1_MouseUp(1, 0, 10, 5);
        QCOMPARE(readFile(w.list), saved);

        // A data track keeps its mark.
        g->setSelectedCol(1);
        // Row 2, the selected row, becomes a data track, so a click in the mark column must
        // neither toggle it nor save.
        g->setCellIcon(2, g->ColumnIndex(itemlists::COL_TYPE), itemlists::ICON_DATA);
        main->cGrid1_MouseUp(1, 0, 10, 5);
        QCOMPARE(g->CellIcon(2, 1), itemlists::ICON_MARKED);
        QCOMPARE(readFile(w.list), saved);
    }

    void rightClickShowsItemsMenu() {
        World w;
        writeSongs(w, {"a"});
        frmMain* main = w.load();
        // A positive index shows the menu has this item; its parent is the submenu the right click
        // should open.
        const qint32 index = main->m_cMenu->IndexForKey("MarkUnmark All");
        QVERIFY(index > 0);
        main->cGrid1->setSelectedRow(1);
        main->cGrid1->setSelectedCol(1);
        const QByteArray before = readFile(w.list);

        main->cGrid1_MouseUp(2, 0, 10, 5);
        QMenu* shown = main->m_cMenu->LastShownMenu();
        QVERIFY(shown);
        // The shown menu must be the very submenu that holds "MarkUnmark All".
        QCOMPARE(shown, main->m_cMenu->SubMenu(main->m_cMenu->ItemParent(index)));
        // Closed so the popup does not stay open after the test.
        shown->close();
        // The right click did not flip the mark.
        QCOMPARE(readFile(w.list), before);
    }

    void rightClickOnEmptyGridActsAsClick() {
        World w;
        // An empty name list gives a list file with no items, so the grid loads with no rows.
        writeSongs(w, QStringList{});
        frmMain* main = w.load();
        QCOMPARE(main->cGrid1->Rows(), 0);
        main->cGrid1_MouseUp(2, 0, 10, 5);
        // Passes when no menu was ever shown or the last one is hidden.
        QVERIFY(!main->m_cMenu->LastShownMenu() || !main->m_cMenu->LastShownMenu()->isVisible());
    }

    void markUnmarkAll() {
        World w;
        writeSongs(w, {"a", "b", "c"});
        frmMain* main = w.load();
        cGrid* g = main->cGrid1;
        const qint32 typeCol = g->ColumnIndex(itemlists::COL_TYPE);
        // Grid-only unmarks leave just "b" marked before the first command.
        g->setCellIcon(1, 1, itemlists::ICON_UNMARKED);
        g->setCellIcon(3, 1, itemlists::ICON_UNMARKED);

        // One row marked: every row is unmarked.
        main->RunCommand("MarkUnmark All");
        QCOMPARE(w.gridItems(), (QStringList{"a.wav", "b.wav", "c.wav"}));
        QCOMPARE(fileItems(w.list), (QStringList{"a.wav", "b.wav", "c.wav"}));

        // None marked: every row is marked, a data track too.
        g->setCellIcon(2, typeCol, itemlists::ICON_DATA);
        main->RunCommand("MarkUnmark All");
        QCOMPARE(w.gridItems(), (QStringList{"a.wav*", "b.wav*", "c.wav*"}));
        QCOMPARE(fileItems(w.list), (QStringList{"a.wav*", "b.wav*", "c.wav*"}));
    }

    // "Remove Item" waits for the timer; the question names the selected row
    // only, and the selected rows go.
    void removeSelectedRows_data() {
        QTest::addColumn<QList<qint32>>("selection");
        QTest::addColumn<bool>("ask");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("remaining");
        const QStringList all{"a.wav*", "b.wav*", "c.wav*", "d.wav*", "e.wav*"};
        const QList<qint32> twoFour{2, 4};
        // Rows 2 and 4 go; the prompt names only b.wav, the selected row, though two rows are
        // removed.
        QTest::newRow("yes") << twoFour << true << int(core::vbYes)
                             << QStringList{"a.wav*", "c.wav*", "e.wav*"};
        // Answering no keeps all five rows, and the file bytes stay as they were.
        QTest::newRow("no") << twoFour << true << int(core::vbNo) << all;
        QTest::newRow("no question") << twoFour << false << 0 << QStringList{"a.wav*", "c.wav*", "e.wav*"};
        // The rows after a lone selected row stay.
        QTest::newRow("one row") << QList<qint32>{2} << false << 0
                                 << QStringList{"a.wav*", "c.wav*", "d.wav*", "e.wav*"};
        QTest::newRow("last row") << QList<qint32>{5} << false << 0
                                  << QStringList{"a.wav*", "b.wav*", "c.wav*", "d.wav*"};
    }
    void removeSelectedRows() {
        QFETCH(QList<qint32>, selection);
        QFETCH(bool, ask);
        QFETCH(int, answer);
        QFETCH(QStringList, remaining);
        World w;
        writeSongs(w);
        // Set after writeSongs, which always turns the flag on, and before load.
        settings::g_bDisplayMSGWhenErase = ask;
        frmMain* main = w.load();
        w.selectRows(selection);
        const QByteArray before = readFile(w.list);
        // An answer is queued only when a question is expected.
        if (ask) w.env.services().msgBoxAnswers << answer;

        main->RunCommand("Remove Item");
        // The command alone only arms the timer and records the pending kind; no row has gone yet.
        QVERIFY(main->tmrRemove->isActive());
        QCOMPARE(main->m_sPendingRemove, QString("Item"));
        QCOMPARE(main->cGrid1->Rows(), 5);
        // The slot is called directly instead of waiting for the event loop.
        main->tmrRemove_Timer();
        QVERIFY(!main->tmrRemove->isActive());

        QCOMPARE(w.gridItems(), remaining);
        if (ask) {
            QCOMPARE(w.env.services().messages.size(), 1);
            QCOMPARE(w.env.services().messages.first().prompt,
                     QString("This operation will erase the b.wav under the 'Songs'.\n\nContinue?"));
        } else {
            QVERIFY(w.env.services().messages.isEmpty());
        }
        // Five rows left means nothing was removed, so the file must not even have been rewritten.
        if (remaining.size() == 5) {
            QCOMPARE(readFile(w.list), before);
        } else {
            QCOMPARE(fileItems(w.list), remaining);
            // After a removal the selection lands on a real row, never 0.
            QVERIFY(main->cGrid1->SelectedRow() >= 1);
        }
        // The empty-list notice stays hidden while rows remain.
        QVERIFY(main->picEmptyMsg->isHidden());
    }

    void removingEveryRowLeavesAnEmptyList() {
        World w;
        writeSongs(w, {"a", "b"});
        settings::g_bDisplayMSGWhenErase = false;
        frmMain* main = w.load();
        w.selectRows({1, 2});
        main->RunCommand("Remove Item");
        main->tmrRemove_Timer();
        QCOMPARE(main->cGrid1->Rows(), 0);
        QVERIFY(fileItems(w.list).isEmpty());
        // Removing every row keeps the file on disk, with no items in it.
        QVERIFY(QFile::exists(w.list));
        QVERIFY(!main->picEmptyMsg->isHidden());
        // With no rows the commands do nothing.
        main->RunCommand("Remove Item");
        main->RunCommand("Clear the List");
        // Neither command arms the timer when the grid is empty.
        QVERIFY(!main->tmrRemove->isActive());
    }

    void clearTheList_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(core::vbYes);
        QTest::newRow("no") << int(core::vbNo);
    }
    void clearTheList() {
        QFETCH(int, answer);
        World w;
        writeSongs(w, {"a", "b"});
        frmMain* main = w.load();
        const QByteArray before = readFile(w.list);
        w.env.services().msgBoxAnswers << answer;

        main->RunCommand("Clear the List");
        // Clear records "All" where a removal records "Item".
        QCOMPARE(main->m_sPendingRemove, QString("All"));
        main->tmrRemove_Timer();

        QCOMPARE(w.env.services().messages.size(), 1);
        QCOMPARE(w.env.services().messages.first().prompt,
                 QString("This operation will erase all the items under the 'Songs' list.\n\nAre you sure?"));
        // The style combines the exclamation icon with yes/no buttons.
        QCOMPARE(w.env.services().messages.first().style, int(core::vbExclamation | core::vbYesNo));
        if (answer == core::vbYes) {
            QCOMPARE(main->cGrid1->Rows(), 0);
            // A cleared list file holds just a CRLF.
            QCOMPARE(readFile(w.list), QByteArray("\r\n"));
            // The tree selection stays on the list's own node, whose key is the list path.
            QCOMPARE(main->cTreeView1->SelectedItem().Key(), w.list);
        } else {
            QCOMPARE(main->cGrid1->Rows(), 2);
            QCOMPARE(readFile(w.list), before);
        }
    }

    // The record of a missing file stays through a single removal, at its
    // place, and goes only with a clear.
    void keptRecordsSurviveRemovalButNotClear() {
        World w;
        writeSongs(w, {"a", "b", "c"}, true);
        settings::g_bDisplayMSGWhenErase = false;
        frmMain* main = w.load();
        QCOMPARE(w.gridItems(), (QStringList{"a.wav*", "b.wav*", "c.wav*"}));
        // The record of the missing file is held by the tree's holder and not shown in the grid.
        QCOMPARE(main->m_cTree->holder().KeptCount(), 1);

        w.selectRows({1});
        main->RunCommand("Remove Item");
        main->tmrRemove_Timer();
        // The file was a, b, gone, c; removing "a" leaves b, gone, c with the kept record still
        // after "b".
        QCOMPARE(fileItems(w.list), (QStringList{"b.wav*", "gone.wav*", "c.wav*"}));

        w.env.services().msgBoxAnswers << core::vbYes;
        main->RunCommand("Clear the List");
        main->tmrRemove_Timer();
        // Clear drops the kept record as well, leaving only the CRLF.
        QCOMPARE(readFile(w.list), QByteArray("\r\n"));
    }

    void cdNodeRefusals() {
        World w;
        writeSongs(w, {"a"});
        const QString drive = w.env.addVirtualDrive("audio");
        // A non-empty result means the disc image was written to the virtual drive.
        QVERIFY(!testsupport::writeAudioCueBin(drive, {1, 1}).isEmpty());
        frmMain* main = w.load();
        // The first child under the audio CDs node; the test needs it to exist.
        const cTreeViewNode cd = listviews::g_cAudioCDsNode.Children().Item(1);
        QVERIFY(cd);
        main->cTreeView1_NodeClick(cd);
        QVERIFY(itemlists::IsCDNode(main->cTreeView1->SelectedItem().Key()));
        const QByteArray before = readFile(w.list);
        const qint32 rows = main->cGrid1->Rows();

        // On a CD node the removal is refused at once, so the timer never starts.
        main->RunCommand("Remove Item");
        QVERIFY(!main->tmrRemove->isActive());
        QCOMPARE(w.env.services().messages.size(), 1);
        QCOMPARE(w.env.services().messages.first().prompt,
                 "Cannot remove items from Audio CD." + QString(20, ' '));
        QCOMPARE(w.env.services().messages.first().style, int(core::vbInformation));
        QCOMPARE(main->cGrid1->Rows(), rows);

        // A data track cannot be edited; no window opens.
        if (rows > 0) {
            main->cGrid1->setSelectedRow(1);
            main->cGrid1->setCellIcon(1, main->cGrid1->ColumnIndex(itemlists::COL_TYPE),
                                      itemlists::ICON_DATA);
            // Rename is refused with a second message.
            main->RunCommand("Rename Item");
            QCOMPARE(w.env.services().messages.size(), 2);
            QCOMPARE(w.env.services().messages.last().prompt, "Cannot edit a data track." + QString(36, ' '));
        }
        // Nothing done on the CD node touches the list file.
        QCOMPARE(readFile(w.list), before);
    }

    void rowFonts() {
        World w;
        writeSongs(w, {"a", "b"});
        frmMain* main = w.load();
        cGrid* g = main->cGrid1;
        // Every column of row 2 turns bold, and row 1 stays regular.
        main->SetRowBold(2, true);
        for (qint32 c = 1; c <= g->Columns(); ++c) {
            QVERIFY(g->CellFont(2, c).bold());
            QVERIFY(!g->CellFont(1, c).bold());
        }
        // Takes no row: every row loses bold and ends at point size 8.
        main->SetRowUnBold();
        for (qint32 r = 1; r <= 2; ++r)
            for (qint32 c = 1; c <= g->Columns(); ++c) {
                QVERIFY(!g->CellFont(r, c).bold());
                QCOMPARE(g->CellFont(r, c).pointSize(), 8);
            }
    }
};

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(tst_rowops_main)
#include "tst_rowops_main.moc"
