/*
 * Checks what loading the main window builds and how its first actions behave. This covers the
 * named controls and their nesting, the status panels and notes summary, toolbar contents for each
 * edition, the tool column, the first selection, commands dispatched by key, command-line switches
 * and a later start's hand-over. Tests either load the window alone through MainWindowWorld or run
 * the whole start-up through app::StartApplication, then call handler slots directly. settle()
 * lets deferred start-up work run. snapshot() shows that a command left files untouched. Fake
 * services record message boxes and open-file dialogs and answer them from queues filled
 * beforehand.
 */
#include "DiscImages.h"
#include "ListFixtures.h"
#include "MainWindowWorld.h"
#include "TestEnv.h"
#include "WindowFixtures.h"

#include "app/StartApplication.h"
#include "controls/cGrid.h"
#include "controls/cPopupMenu.h"
#include "controls/cProgressBar.h"
#include "controls/cStatusBar.h"
#include "controls/cToolbar.h"
#include "controls/cToolbarHost.h"
#include "controls/cTreeView.h"
#include "core/SingleInstance.h"
#include "core/mdlModes.h"
#include "discs/DriveRegistry.h"
#include "itemlists/TreeKeys.h"
#include "listviews/ItemsTree.h"
#include "mainwindow/ToolsTable.h"
#include "mainwindow/frmMain.h"
#include "options/frmAudioProp.h"
#include "options/frmOptions.h"
#include "settings/SettingsVariables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

using testsupport::processDeletes;

// Lets the deferred start-up work (the command-line switches) run. The
// switches wait for the first list to be read, on its own threads, so that
// reading is waited for first, however busy the machine.
void settle() {
    // With no window or tree there is no reading to wait for, and only the event passes below run.
    // QTRY_VERIFY_WITH_TIMEOUT keeps processing events while it polls, which is what lets the
    // reading finish, and the 60-second ceiling allows for a busy machine.
    if (frmMain* main = frmMain::instance(); main && main->m_cTree)
        QTRY_VERIFY_WITH_TIMEOUT(!main->m_cTree->IsLoading(), 60000);
    // A fixed number of passes rather than a wait on a condition: they let events queued once the
    // reading has finished, such as the switches' work, run before the test looks.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A silent stereo WAV the converter can open.
void writeWav(const QString& path) {
    QVERIFY(testsupport::writeSilentWav(path, 1.0));
}

// An items-list file naming the given audio files, every item marked.
void writeList(const QString& path, const QStringList& files) {
    QVERIFY(testsupport::writeMarkedList(path, files));
}

// Every file under a folder with a hash of its bytes, to see that nothing was touched.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    // Hidden files are included and subfolders are walked, so a change to any list file or dot
    // file anywhere below the folder shows up when two snapshots are compared.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is left out of the map rather than failing the test.
        if (file.open(QIODevice::ReadOnly))
            files.insert(path, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
    }
    return files;
}

QStringList buttonCaptions(const cToolbar& bar) {
    QStringList out;
    // Buttons are numbered from 1 to ButtonCount(). A separator is written as "|" in place of a
    // caption so that the expected lists read like the toolbar's layout.
    for (qint32 i = 1; i <= bar.ButtonCount(); ++i)
        out << (bar.ButtonStyleOf(i) == cToolbar::StyleSeparator ? QStringLiteral("|")
                                                                 : bar.ButtonCaption(i));
    return out;
}

QStringList buttonKeys(const cToolbar& bar) {
    QStringList out;
    for (qint32 i = 1; i <= bar.ButtonCount(); ++i)
        out << (bar.ButtonStyleOf(i) == cToolbar::StyleSeparator ? QStringLiteral("|") : bar.ButtonKey(i));
    return out;
}

// The letter of the virtual drive kept in `folder`.
QString letterOf(const QString& folder) {
    // Folders are compared as QDir objects rather than as strings, so two spellings of the same
    // folder match. An empty string is returned when no virtual drive lives there.
    for (const discs::DriveInfo& drive : discs::DriveRegistry::instance().drives())
        if (drive.isVirtual && QDir(drive.device) == QDir(folder)) return drive.letter;
    return QString();
}

// A private world: the main window alone (or a whole start-up), unloaded at the end.
using World = testsupport::MainWindowWorld;

} // namespace

class tst_mainwindow_load : public QObject {
    Q_OBJECT
private slots:
    void loadBuildsEveryControl() {
        World w;
        frmMain* main = w.load();

        const char* names[] = {
            "cSysTray1",        "imgMenu",        "imgGeneral",
            "imgGrid",          "picTitle",       "lblTitle",
            "cToolbarHost1",    "tlbrTop",        "picToolBarJPGPicHolder",
            "splMain",          "picResizer",     "picTitleProject",
            "lblProjects",      "cTreeView1",     "froTreeControl",
            "tlbrProjectsHost", "tlbrProjects",   "picTitleList",
            "lblListName",      "cAudioGraphAmp", "cAudioGraphFreq",
            "cGrid1",           "picEmptyMsg",    "lblAddorDrag",
            "lblEmptylist",     "picList",        "rbrList",
            "tlbrList",         "froControl",     "cToolbarHostRecorder",
            "tlbrRecorder",     "cSlider1",       "picPlayTime",
            "picControl",       "cStatusBar1",    "prgStatus",
            "tmrCDs",           "tmrRemove",      "cAudioConverter1",
            "cAudioCDRipper1",  "m_cMenu",
        };
        // findChild searches every descendant by object name, so each name must be set somewhere
        // in the window's tree; the failure message is the name that was not found.
        for (const char* name : names)
            QVERIFY2(main->findChild<QObject*>(name), name);

        // Toolbars sit in their hosts, the items toolbar in the rebar on its strip.
        QCOMPARE(main->cToolbarHost1->Toolbar(), main->tlbrTop);
        QCOMPARE(main->tlbrProjectsHost->Toolbar(), main->tlbrProjects);
        QCOMPARE(main->cToolbarHostRecorder->Toolbar(), main->tlbrRecorder);
        QVERIFY(main->picList->isAncestorOf(main->tlbrList));
        QVERIFY(main->froControl->isAncestorOf(main->cToolbarHostRecorder));
        QVERIFY(main->froTreeControl->isAncestorOf(main->tlbrProjectsHost));
        QVERIFY(main->picTitleList->isAncestorOf(main->lblListName));
        QVERIFY(main->picTitleList->isAncestorOf(main->cAudioGraphFreq));
        // Tree left of the grid in the splitter.
        QVERIFY(main->splMain->widget(0)->isAncestorOf(main->cTreeView1));
        QVERIFY(main->splMain->widget(1)->isAncestorOf(main->cGrid1));

        QCOMPARE(main->cGrid1->Columns(), 19);
        QCOMPARE(main->cGrid1->ColumnKey(1), QString("Inc"));
        QCOMPARE(main->tmrCDs->interval(), 5000);
        QCOMPARE(main->tmrRemove->interval(), 50);
        QVERIFY(!main->tmrRemove->isActive());
        QVERIFY(!main->tmrCDs->isActive()); // a list is selected
        // The progress bar stays hidden while no reading is under way.
        QVERIFY(!main->prgStatus->isVisibleTo(main));
        QCOMPARE(main->windowTitle(), QString("Corvane 1.2"));
        QCOMPARE(main->lblTitle->text(), QString("Corvane 1.2"));
        QCOMPARE(main->lblProjects->text(), QString("Items Lists"));
        QCOMPARE(main->lblEmptylist->text(), QString("Empty list."));
    }

    void statusPanels() {
        World w;
        frmMain* main = w.load();
        cStatusBar* bar = main->cStatusBar1;
        // Panels are numbered from 1 in this fixed order. Other tests read panels by key, so these
        // keys are what they depend on.
        QCOMPARE(bar->PanelCount(), 4);
        QCOMPARE(bar->PanelKey(1), QString("Main"));
        QCOMPARE(bar->PanelKey(2), QString("Items List Properties"));
        QCOMPARE(bar->PanelKey(3), QString("Notes"));
        QCOMPARE(bar->PanelKey(4), QString("Master Volume"));
        QCOMPARE(bar->PanelText("Main"), QString("Ready."));
        QCOMPARE(bar->PanelText("Notes"), QString("Notes [ Empty ]"));
        QCOMPARE(bar->PanelToolTip("Notes"), QString("Notes"));
        QCOMPARE(bar->PanelText("Master Volume"), QString("Master Volume"));
        QCOMPARE(bar->PanelIcon("Main"), 47);
        QCOMPARE(bar->PanelIcon("Items List Properties"), -1);
        QCOMPARE(bar->PanelIcon("Notes"), 8);
        QCOMPARE(bar->PanelIcon("Master Volume"), 79);
    }

    // Each row maps the contents of the Notes file to the panel's text. By the rows, up to two
    // empty CRLF lines read as empty and a third does not, and line breaks become single spaces.
    // The text keeps 36 characters whole, while 37 are cut to 35 followed by three dots.
    void notesSummary_data() {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty file") << QByteArray("") << "Notes [ Empty ]";
        QTest::newRow("one empty line") << QByteArray("\r\n") << "Notes [ Empty ]";
        QTest::newRow("two empty lines") << QByteArray("\r\n\r\n") << "Notes [ Empty ]";
        QTest::newRow("three empty lines") << QByteArray("\r\n\r\n\r\n") << "Notes [    ]";
        QTest::newRow("36 characters") << QByteArray(36, 'a') << "Notes [ " + QString(36, 'a') + " ]";
        QTest::newRow("37 characters") << QByteArray(37, 'a') << "Notes [ " + QString(35, 'a') + "... ]";
        QTest::newRow("line breaks") << QByteArray("buy\r\nmilk") << "Notes [ buy milk ]";
    }
    void notesSummary() {
        QFETCH(QByteArray, notes);
        QFETCH(QString, expected);
        World w;
        // The Notes file is written before load because the panel is filled from it while the
        // window loads.
        QFile file(w.env.home() + "/Notes");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(notes);
        file.close();
        frmMain* main = w.load();
        QCOMPARE(main->cStatusBar1->PanelText("Notes"), expected);
    }

    // The view is applied before the toolbars are built: the hosts take the
    // theme's toolbar picture, saved as a bitmap in the program folder.
    void toolbarHostsTakeTheViewPicture_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("background");
        QTest::newRow("picture") << "toolbar.png" << true;
        QTest::newRow("missing file") << "missing.png" << false;
        QTest::newRow("none") << "" << false;
    }
    void toolbarHostsTakeTheViewPicture() {
        QFETCH(QString, picture);
        QFETCH(bool, background);
        World w;
        QVERIFY(QDir().mkpath(w.env.home() + "/View"));
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // The picture is always written. The row decides which name the view setting points at:
        // "missing.png" names a file that does not exist, and the empty name names none at all.
        QVERIFY(image.save(w.env.home() + "/View/toolbar.png"));
        core::g_sViewToolbarPicture = picture;
        frmMain* main = w.load();

        const QString bitmap = w.env.home() + "/tbbg.bmp";
        // tbbg.bmp exists only when the named picture could be read, and both the top host and the
        // lists host then point at it. The recorder host never takes a background.
        QCOMPARE(QFile::exists(bitmap), background);
        for (cToolbarHost* host : {main->cToolbarHost1, main->tlbrProjectsHost}) {
            QCOMPARE(host->BackgroundPicture(), background ? bitmap : QString());
            QCOMPARE(host->HasBackgroundPicture(), background);
        }
        QVERIFY(!main->cToolbarHostRecorder->HasBackgroundPicture());
        // Saving the picture as a bitmap keeps its 40 by 20 size.
        if (background) QCOMPARE(QImage(bitmap).size(), QSize(40, 20));
    }

    // Each row sets whether the edition has items lists and which headline tool it names, then
    // gives the expected top captions and items-toolbar keys. With items lists off and an unknown
    // headline together, the top bar has neither an Add button nor a headline button, and the
    // items toolbar lacks its leading "Add Files" and separator.
    void toolbarsFollowTheEdition_data() {
        QTest::addColumn<bool>("itemsLists");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QStringList>("top");
        QTest::addColumn<QStringList>("listKeys");
        const QStringList itemKeys{"MarkUnmark All",
                                   "|",
                                   "Move Up",
                                   "Move Down",
                                   "|",
                                   "Move To First",
                                   "Move To Last",
                                   "|",
                                   "Rename Item",
                                   "|",
                                   "Save As",
                                   "|",
                                   "Remove Item",
                                   "Clear the List",
                                   "|",
                                   "FreeDB"};
        // The burner headline gives a "Burn" button. The blanks padding "Add File(s)" belong to
        // the caption and are compared along with it.
        QTest::newRow("this product")
            << true << "lAppIncAudioBurner"
            << QStringList{"  Add File(s)  ", "|", "Items List", "|",   "Burn", "Tools", "|",
                           "Options",         "|", "Mode",       "Help"}
            << QStringList{"Add Files", "|"} + itemKeys;
        QTest::newRow("no items lists, unknown headline")
            << false << "lAppIncNothing"
            << QStringList{"Items List", "|", "Tools", "|", "Options", "|", "Mode", "Help"} << itemKeys;
        QTest::newRow("converter headline")
            << true << "lAppIncConverter"
            << QStringList{"  Add File(s)  ", "|", "Items List", "|",   "Convert", "Tools", "|",
                           "Options",         "|", "Mode",       "Help"}
            << QStringList{"Add Files", "|"} + itemKeys;
    }
    void toolbarsFollowTheEdition() {
        QFETCH(bool, itemsLists);
        QFETCH(QString, headline);
        QFETCH(QStringList, top);
        QFETCH(QStringList, listKeys);
        World w;
        // Both switches are set before load because the toolbars are built while the window loads.
        core::g_lAppIncItemsLists = itemsLists ? 1 : 0;
        core::g_sAppMainTool = headline;
        frmMain* main = w.load();

        QCOMPARE(buttonCaptions(*main->tlbrTop), top);
        QCOMPARE(buttonKeys(*main->tlbrList), listKeys);
        QCOMPARE(buttonKeys(*main->tlbrProjects),
                 QStringList({"New Items List", "Rename Items List", "Remove Items List", "|",
                              "Items List Properties"}));
        QCOMPARE(buttonKeys(*main->tlbrRecorder), QStringList({"Play", "|", "Pause", "|", "Stop", "|"}));
        // Play at 1 is a drop-down and Pause at 3 is a check button, with separators taking
        // positions 2 and 4.
        QCOMPARE(main->tlbrRecorder->ButtonStyleOf(1), qint32(cToolbar::StyleDropDown));
        QCOMPARE(main->tlbrRecorder->ButtonStyleOf(3), qint32(cToolbar::StyleCheck));
        if (headline == "lAppIncConverter") {
            // The headline button carries the tool's command key.
            const qint32 convert = main->tlbrTop->ButtonIndex("Audio Converter");
            // The converter's button is found by its command key, "Audio Converter", while it
            // shows "Convert" and keeps the key as its tooltip.
            QVERIFY(convert > 0);
            QCOMPARE(main->tlbrTop->ButtonCaption(convert), QString("Convert"));
            QCOMPARE(main->tlbrTop->ButtonToolTip(convert), QString("Audio Converter"));
        }
    }

    // Each row names a toolbar, a drop-down button, and an item that must be in the popup that
    // button opens. viaArrow sends the drop-down-arrow event instead of a click on the button
    // body, and Tools is run both ways.
    void dropDownButtonsOpenTheirPopups_data() {
        QTest::addColumn<QString>("toolbar");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("item"); // an item of the popup that must open
        QTest::addColumn<bool>("viaArrow");
        QTest::newRow("Items List") << "top"
                                    << "Items List"
                                    << "MarkUnmark All" << false;
        QTest::newRow("Tools") << "top"
                               << "Tools"
                               << "Notes" << false;
        QTest::newRow("Tools arrow") << "top"
                                     << "Tools"
                                     << "Master Volume" << true;
        QTest::newRow("Options") << "top"
                                 << "Options"
                                 << "General" << false;
        QTest::newRow("Mode") << "top"
                              << "Mode"
                              << "On Top" << true;
        QTest::newRow("Help") << "top"
                              << "Help"
                              << "HelpTopic" << false;
        QTest::newRow("Play arrow") << "player"
                                    << "Play"
                                    << "Open Default Player" << true;
    }
    void dropDownButtonsOpenTheirPopups() {
        QFETCH(QString, toolbar);
        QFETCH(QString, button);
        QFETCH(QString, item);
        QFETCH(bool, viaArrow);
        World w;
        frmMain* main = w.load();
        main->show();
        cToolbar* bar = toolbar == "top" ? main->tlbrTop : main->tlbrRecorder;
        const int index = bar->ButtonIndex(button);
        QVERIFY(index > 0);
        if (toolbar == "top")
            viaArrow ? main->tlbrTop_ButtonDropDown(index) : main->tlbrTop_ButtonClick(index);
        else
            main->tlbrRecorder_ButtonDropDown(index);
        // The shown menu is compared with the menu that owns the given item, which proves the
        // right submenu opened rather than just any menu.
        QMenu* shown = main->m_cMenu->LastShownMenu();
        QVERIFY(shown);
        QCOMPARE(shown, main->m_cMenu->MenuForItem(main->m_cMenu->IndexForKey(item)));
        shown->close();
        // Opening a popup must not also run a command such as a file dialog.
        QVERIFY(w.env.services().openRequests.isEmpty());
    }

    // The Pause check button is forced down while nothing is playing, and the click handler must
    // put it back up.
    void pauseWithNothingPlayingStaysUp() {
        World w;
        frmMain* main = w.load();
        main->tlbrRecorder->setButtonChecked("Pause", true);
        main->tlbrRecorder_ButtonClick(main->tlbrRecorder->ButtonIndex("Pause"));
        QVERIFY(!main->tlbrRecorder->ButtonChecked("Pause"));
    }

    void toolButtonColumn_data() {
        QTest::addColumn<bool>("full");
        QTest::newRow("standard edition") << false;
        QTest::newRow("full edition") << true;
    }
    void toolButtonColumn() {
        QFETCH(bool, full);
        World w;
        // The edition is set before load so that the mode switches the tool table reads are in
        // place when the column is built.
        core::InitModes(full ? core::Edition::Full : core::Edition::Standard);
        // The edition's switches decide which tools have a button, in the column's order.
        QStringList expected;
        // Each tool points at its edition switch, and a switch equal to 1 means the tool gets a
        // button. The expected captions keep the column's order.
        for (const QString& key : mainwindow::ToolButtonOrder()) {
            const mainwindow::ToolInfo* tool = mainwindow::FindTool(key);
            QVERIFY2(tool && tool->edition, qPrintable(key));
            if (*tool->edition == 1) expected << tool->caption;
        }
        // The full table offers every tool; the standard one leaves some out.
        if (full)
            QCOMPARE(expected.size(), mainwindow::ToolButtonOrder().size());
        else
            QVERIFY(!expected.isEmpty() && expected.size() < mainwindow::ToolButtonOrder().size());

        frmMain* main = w.load();
        QStringList shown;
        // Starts below any real position so that the first button always passes the
        // strictly-increasing check.
        int lastTop = -1000;
        // Buttons are read from index 2 on; index 1 is the hidden template checked at the end.
        for (int i = 2; i < main->cmdTools.size(); ++i) {
            QPushButton* button = main->cmdTools[i];
            QVERIFY(button->isVisibleTo(main));
            QVERIFY(button->y() > lastTop);
            // Each icon must sit on the same row as its button.
            QCOMPARE(main->cmdToolsIcon[i]->y(), button->y());
            lastTop = button->y();
            shown << button->text();
        }
        QCOMPARE(shown, expected);
        // The template stays hidden, above the column.
        QVERIFY(!main->cmdTools[1]->isVisibleTo(main));
        QVERIFY(main->cmdTools[1]->y() < 0);
    }

    // Lists are taken in name order, so "A list" comes first. It has two rows because it names the
    // same WAV twice, which shows that repeated files stay separate items.
    void firstSelectionLoadsTheFirstList() {
        World w;
        const QString wav = w.env.path("audio/tone.wav");
        writeWav(wav);
        writeList(settings::g_sItemsListDir + "A list.flst", {wav, wav});
        writeList(settings::g_sItemsListDir + "B list.flst", {wav});
        frmMain* main = w.load();

        QCOMPARE(w.selectedKey(), settings::g_sItemsListDir + "A list.flst");
        QCOMPARE(main->cGrid1->Rows(), 2);
        QCOMPARE(main->lblListName->text(), QString("A list"));
        QVERIFY(!main->picEmptyMsg->isVisibleTo(main));
        // listFiles gives bare file names, not full paths.
        QCOMPARE(w.listFiles(), QStringList({"A list.flst", "B list.flst"}));
    }

    void optionsOkWithANewListsFolderLoadsItsFirstList() {
        World w;
        const QString wav = w.env.path("audio/tone.wav");
        writeWav(wav);
        writeList(settings::g_sItemsListDir + "Old.flst", {wav, wav});
        const QString newFolder = w.env.home() + "/Other/";
        QVERIFY(QDir().mkpath(newFolder));
        writeList(newFolder + "New.flst", {wav});

        // The options dialog is built and loaded before the window so that it exists when OK is
        // pressed against the loaded window.
        auto* options = new frmOptions;
        options->Form_Load();
        settings::g_sItemsListDir = w.env.home() + "/Main/";
        frmMain* main = w.load();
        QCOMPARE(main->cGrid1->Rows(), 2);

        options->txtToPath->setEditText(newFolder);
        options->chkDisplayGridLine->setChecked(true);
        // OK applies the new lists folder and the grid-line switch together, and both effects are
        // checked below.
        options->cmdOk_Click();

        // The new folder's first list is selected and its own rows are shown, so a
        // later save cannot write the old list's rows into it.
        QCOMPARE(w.selectedKey(), newFolder + "New.flst");
        QCOMPARE(main->cGrid1->Rows(), 1);
        QVERIFY(main->cGrid1->GridLines());
        // g_sItemsListDir now holds the new folder, so the new list is found under it.
        QVERIFY(QFile::exists(settings::g_sItemsListDir + "New.flst"));
    }

    void dropOnTheEmptyListPanelAddsTheFiles() {
        World w;
        const QString wav = w.env.path("audio/dropped.wav");
        writeWav(wav);
        frmMain* main = w.load();
        main->show();
        QVERIFY(main->picEmptyMsg->isVisible());
        // The panel lies over the grid.
        QVERIFY(main->cGrid1->geometry().contains(main->picEmptyMsg->geometry().center()));

        // The drag carries a local-file URL, as a file dragged from a file manager would.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(wav)});
        const QPoint at = main->picEmptyMsg->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main->picEmptyMsg, &enter);
        // In a real drag, a widget receives the drop only after it has accepted the drag-enter, so
        // acceptance is checked before the drop is sent.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main->picEmptyMsg, &drop);

        QCOMPARE(main->cGrid1->Rows(), 1);
        QCOMPARE(main->cGrid1->CellText(1, main->cGrid1->ColumnIndex("COL_FILE")), wav);
        QVERIFY(!main->picEmptyMsg->isVisible());
        // The dropped file is written into the selected list file straight away, not only shown in
        // the grid.
        QFile list(w.selectedKey());
        QVERIFY(list.open(QIODevice::ReadOnly));
        QVERIFY(list.readAll().contains("dropped.wav"));
    }

    // With no list file in the folder, load creates "New Items List 1", selects it, and shows the
    // empty-list panel over an empty grid.
    void firstStartMakesAnEmptyList() {
        World w;
        frmMain* main = w.load();
        QCOMPARE(w.listFiles(), QStringList({"New Items List 1.flst"}));
        QCOMPARE(w.selectedKey(), settings::g_sItemsListDir + "New Items List 1.flst");
        QCOMPARE(main->cGrid1->Rows(), 0);
        QVERIFY(main->picEmptyMsg->isVisibleTo(main));
    }

    void listsFolderThatCannotBeMadeLeavesTheGridEmpty() {
        World w;
        // A file where the lists folder should be: no folder, no list.
        QFile blocker(w.env.path("blocker"));
        // A plain file where the path's first folder should be makes every folder below it
        // impossible to create.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        settings::g_sItemsListDir = w.env.root() + "/blocker/Main/";
        frmMain* main = w.load();
        QVERIFY(main->m_cMenu->IndexForKey("New Items List") > 0);
        QCOMPARE(listviews::g_cItemsListsNode.Children().Count(), 0);
        // The selection is either nothing or the lists root, and neither holds rows.
        QVERIFY(w.selectedKey().isEmpty() || itemlists::IsMainNode(w.selectedKey()));
        QCOMPARE(main->cGrid1->Rows(), 0);
        // The blocking file is still a file, so load did not replace it with a folder.
        QVERIFY(!QFileInfo(w.env.root() + "/blocker").isDir());
    }

    void noListsAndNoDrivesSelectNothing() {
        World w;
        // With items lists switched off and no drives added, there is nothing that could be
        // selected.
        core::g_lAppIncItemsLists = 0;
        frmMain* main = w.load();
        QVERIFY(w.selectedKey().isEmpty());
        QCOMPARE(main->cGrid1->Rows(), 0);
    }

    // Each row gives the whole command line and the number of open-file dialogs it must raise. By
    // the rows, the switch matches in any letter case, a trailing blank or a second argument
    // prevents the match, and "-st" raises none.
    void commandLineSwitches_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("-addfiles") << "-addfiles" << 1;
        QTest::newRow("upper case") << "-ADDFILES" << 1;
        QTest::newRow("mixed case") << "-AddFiles" << 1;
        QTest::newRow("trailing blank") << "-addfiles " << 0;
        QTest::newRow("second argument") << "-addfiles x" << 0;
        QTest::newRow("none") << "" << 0;
        QTest::newRow("-st") << "-st" << 0;
    }
    void commandLineSwitches() {
        QFETCH(QString, commandLine);
        QFETCH(int, dialogs);
        World w;
        // One empty answer is queued for the dialog the switch may open, so that dialog returns
        // with nothing chosen instead of waiting.
        w.env.services().openAnswers << QStringList();

        QVERIFY(app::StartApplication(commandLine));
        frmMain* main = frmMain::instance();
        QVERIFY(main);
        // Nothing runs before start-up has returned with the window shown or in the tray.
        QCOMPARE(w.env.services().openRequests.size(), 0);
        settle();
        // Checking again after a second settle shows the switch ran once and was not run again by
        // later events.
        QCOMPARE(w.env.services().openRequests.size(), dialogs);
        settle();
        QCOMPARE(w.env.services().openRequests.size(), dialogs);
        // The dialog raised by the switch lets the user pick several files.
        if (dialogs) QVERIFY(w.env.services().openRequests.first().multiSelect);
    }

    // A later start of the program hands its command line to this copy
    // (core::SingleInstance): the window comes out of the tray to the front
    // and runs the switch; the later start ends.
    void laterStartHandsOverItsSwitches() {
        World w;
        w.env.services().openAnswers << QStringList();
        QVERIFY(app::StartApplication("-st"));
        frmMain* main = frmMain::instance();
        QVERIFY(main);
        settle();
        core::SingleInstance running(w.env.home());
        // This first instance finds no other copy, so HandOverOrListen returns false and it starts
        // listening. What it receives is routed to SecondStart.
        QVERIFY(!running.HandOverOrListen("-st"));
        QObject::connect(&running, &core::SingleInstance::CommandLineReceived, main, &frmMain::SecondStart);

        std::atomic<bool> done{false};
        bool handedOver = false;
        // The later start runs on its own thread so that its hand-over can go ahead while this
        // thread keeps processing the listening copy's events.
        std::thread later([&] {
            core::SingleInstance second(w.env.home());
            handedOver = second.HandOverOrListen("-addfiles");
            // done is atomic because the loop below reads it while the other thread writes it.
            // handedOver is read only after join, which orders that read after the write.
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        later.join();
        QVERIFY(handedOver);
        // QTRY is used because SecondStart's work may finish after the hand-over itself has
        // returned.
        QTRY_COMPARE(w.env.services().openRequests.size(), 1);
        QVERIFY(main->isVisible());
        QVERIFY(!main->m_bInTray);
        QVERIFY(!main->isMinimized());
    }

    void addAudioCDSelectsTheFirstReadyDisc() {
        World w;
        // Four drives are added in order: a data disc, a blank one, a two-track audio disc and a
        // second audio disc. The switch must skip the first two and take the first audio disc.
        const QString dataDrive = w.env.addVirtualDrive("data");
        QVERIFY(testsupport::writeIso(dataDrive + "/disc.iso"));
        w.env.addVirtualDrive("blank");
        const QString audioDrive = w.env.addVirtualDrive("audio");
        QVERIFY(!testsupport::writeAudioCueBin(audioDrive, {1, 1}).isEmpty());
        const QString secondAudio = w.env.addVirtualDrive("audio2");
        QVERIFY(!testsupport::writeAudioCueBin(secondAudio, {1}).isEmpty());

        QVERIFY(app::StartApplication("-AddAudioCD"));
        frmMain* main = frmMain::instance();
        QVERIFY(main);
        // Before settle the switch has not yet run, so the selection is not yet a drive.
        QVERIFY(!itemlists::IsCDNode(main->cTreeView1->SelectedItem().Key()));
        settle();
        const QString key = main->cTreeView1->SelectedItem().Key();
        QVERIFY2(itemlists::IsCDNode(key), qPrintable(key));
        QCOMPARE(itemlists::GetCDNameNode(key), letterOf(audioDrive));
        // The CD timer runs while a drive is selected.
        QVERIFY(main->tmrCDs->isActive());
    }

    void addAudioCDWithoutADiscKeepsTheList() {
        World w;
        w.env.addVirtualDrive("blank");
        QVERIFY(app::StartApplication("-addaudiocd"));
        frmMain* main = frmMain::instance();
        const QString before = main->cTreeView1->SelectedItem().Key();
        settle();
        // With only a blank drive, the switch finds no disc and leaves the selection where it was.
        QCOMPARE(main->cTreeView1->SelectedItem().Key(), before);
        QVERIFY(!itemlists::IsCDNode(before));
    }

    // The rows are keys that nearly match a command or are not command keys at all: unknown, wrong
    // letter case, a trailing blank, a status panel key, a menu head, a separator, and a command
    // whose item load does not build.
    void dispatcherRunsOnlyExactKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("no such key") << "No Such Command";
        QTest::newRow("letter case") << "add files";
        QTest::newRow("trailing blank") << "Add Files ";
        QTest::newRow("panel key") << "Main";
        QTest::newRow("head") << "Tools";
        QTest::newRow("separator") << "st1";
        QTest::newRow("not built yet") << "Add Directories";
    }
    void dispatcherRunsOnlyExactKeys() {
        QFETCH(QString, key);
        World w;
        frmMain* main = w.load();
        const QString selected = w.selectedKey();
        const auto files = snapshot(w.env.root());

        main->RunCommand(key);
        // Index 0 and one past the item count lie outside the menu and must be ignored as well.
        main->m_cMenu_Click(0);
        main->m_cMenu_Click(main->m_cMenu->ItemCount() + 5);
        if (key == "Main") main->cStatusBar1_PanelClick(main->cStatusBar1->PanelIndex("Main"));
        settle();

        QVERIFY(w.main);
        QVERIFY(w.env.services().messages.isEmpty());
        QVERIFY(w.env.services().openRequests.isEmpty());
        QCOMPARE(w.selectedKey(), selected);
        // An unchanged file tree, with no message and no dialog, shows that nothing ran.
        QCOMPARE(snapshot(w.env.root()), files);
    }

    void toolbarsAndPanelsDispatchByKey() {
        World w;
        frmMain* main = w.load();
        // Two empty answers are queued for the two file dialogs below, so that each returns at
        // once.
        w.env.services().openAnswers << QStringList() << QStringList();

        // Items toolbar and top toolbar "Add" both run "Add Files".
        main->tlbrList_ButtonClick(main->tlbrList->ButtonIndex("Add Files"));
        QCOMPARE(w.env.services().openRequests.size(), 1);
        main->tlbrTop_ButtonClick(main->tlbrTop->ButtonIndex("Add"));
        QCOMPARE(w.env.services().openRequests.size(), 2);

        // The lists toolbar makes a new list.
        main->tlbrProjects_ButtonClick(main->tlbrProjects->ButtonIndex("New Items List"));
        // The new list takes the next free number after "New Items List 1", is selected, and is
        // opened for renaming.
        QCOMPARE(w.listFiles(), QStringList({"New Items List 1.flst", "New Items List 2.flst"}));
        QCOMPARE(w.selectedKey(), settings::g_sItemsListDir + "New Items List 2.flst");
        QVERIFY(main->cTreeView1->LabelEdit());
    }

    void listCommandsOnRootsAndDrives() {
        World w;
        const QString drive = w.env.addVirtualDrive("audio");
        QVERIFY(!testsupport::writeAudioCueBin(drive, {1}).isEmpty());
        frmMain* main = w.load();
        const auto before = snapshot(w.env.root());

        // On the lists root: nothing at all.
        listviews::g_cItemsListsNode.setSelected(true);
        // The root is selected and then clicked, so that the handler and the commands see the same
        // selection a user's click would give.
        main->cTreeView1_NodeClick(listviews::g_cItemsListsNode);
        QVERIFY(itemlists::IsMainNode(w.selectedKey()));
        for (const char* key : {"Add Files", "New Items List", "Remove Items List", "Rename Items List"})
            main->RunCommand(key);
        QVERIFY(w.env.services().messages.isEmpty());
        QVERIFY(w.env.services().openRequests.isEmpty());
        QCOMPARE(snapshot(w.env.root()), before);

        // On a CD drive: "Add Files" refuses with its message, the others do nothing.
        const cTreeViewNode cd = listviews::g_cAudioCDsNode.Children().Item(1);
        QVERIFY(cd);
        main->cTreeView1_NodeClick(cd);
        for (const char* key : {"Add Files", "New Items List", "Remove Items List"})
            main->RunCommand(key);
        QCOMPARE(w.env.services().messages.size(), 1);
        // The prompt ends in exactly twenty blanks, which are compared as part of it.
        QCOMPARE(w.env.services().messages.first().prompt,
                 "Adding new items to the Audio CD List is not possible." + QString(20, ' '));
        QCOMPARE(w.env.services().messages.first().style, int(core::vbInformation));
        QVERIFY(w.env.services().openRequests.isEmpty());
        QCOMPARE(snapshot(w.env.root()), before);
    }

    void exitWithClearOnExitTouchesNoFileOnRootsAndDrives_data() {
        QTest::addColumn<QString>("node");
        QTest::newRow("CD drive") << "cd";
        QTest::newRow("lists root") << "root";
    }
    void exitWithClearOnExitTouchesNoFileOnRootsAndDrives() {
        QFETCH(QString, node);
        World w;
        const QString wav = w.env.path("audio/tone.wav");
        writeWav(wav);
        writeList(settings::g_sItemsListDir + "Songs.flst", {wav});
        const QString drive = w.env.addVirtualDrive("audio");
        QVERIFY(!testsupport::writeAudioCueBin(drive, {1, 2}).isEmpty());
        frmMain* main = w.load();
        main->show();
        cTreeViewNode target =
            node == "cd" ? listviews::g_cAudioCDsNode.Children().Item(1) : listviews::g_cItemsListsNode;
        target.setSelected(true);
        main->cTreeView1_NodeClick(target);
        // The click must have moved the selection to the chosen node before the snapshots are
        // taken.
        QVERIFY(node == "cd" ? itemlists::IsCDNode(w.selectedKey()) : itemlists::IsMainNode(w.selectedKey()));
        const auto lists = snapshot(settings::g_sItemsListDir);
        const auto disc = snapshot(drive);
        // Clear-on-exit is set after load because it is read when the window exits.
        settings::g_bClearOnExit = true;

        QVERIFY(main->close());
        processDeletes();

        QVERIFY(!w.main);
        QCOMPARE(snapshot(settings::g_sItemsListDir), lists);
        QCOMPARE(snapshot(drive), disc);
        // Both snapshots hold files, so the equality checks above compared real contents.
        QVERIFY(!lists.isEmpty() && !disc.isEmpty());
    }

    void clickingACDDriveShowsItsTracks() {
        World w;
        const QString drive = w.env.addVirtualDrive("audio");
        QVERIFY(!testsupport::writeAudioCueBin(drive, {3, 4}).isEmpty());
        frmMain* main = w.load();
        cTreeViewNode cd = listviews::g_cAudioCDsNode.Children().Item(1);
        QVERIFY(!cd.isNull());
        cd.setSelected(true);
        main->cTreeView1_NodeClick(cd);
        QCOMPARE(main->cGrid1->Rows(), 2);
        // The tracks were written 3 and 4 seconds long, so row 2 shows 00:00:04.
        QCOMPARE(main->cGrid1->CellText(2, main->cGrid1->ColumnIndex("Time")), QString("00:00:04"));
        QVERIFY(main->tmrCDs->isActive());
    }

    void exitWithClearOnExitEmptiesTheSelectedList() {
        World w;
        const QString wav = w.env.path("audio/tone.wav");
        writeWav(wav);
        const QString songs = settings::g_sItemsListDir + "Songs.flst";
        // One playable item and one whose file is gone: clearing drops both.
        writeList(songs, {wav, w.env.root() + "/gone.wav"});
        writeList(settings::g_sItemsListDir + "Zother.flst", {wav});
        frmMain* main = w.load();
        QCOMPARE(w.selectedKey(), songs);
        // Only one row shows because the item whose file is gone is left out of the grid. Clearing
        // still drops that item from the list file.
        QCOMPARE(main->cGrid1->Rows(), 1);
        settings::g_bClearOnExit = true;

        QVERIFY(main->close());
        processDeletes();

        QVERIFY(!w.main);
        QFile file(songs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An emptied list file holds nothing but a CRLF.
        QCOMPARE(file.readAll(), QByteArray("\r\n"));
        // Only the selected list is emptied.
        QVERIFY(QFileInfo(settings::g_sItemsListDir + "Zother.flst").size() > 2);
    }
};

QTEST_MAIN(tst_mainwindow_load)
#include "tst_mainwindow_load.moc"
