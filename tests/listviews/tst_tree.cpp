// The tree of items lists and audio CDs: building it from the lists folder
// and the drives, loading the clicked node, new, rename and remove of lists,
// the list summary and opening a folder.
#include "ListWindowsFixture.h"
#include "TestEnv.h"
#include "components/cAudioCDRipper.h"
#include "controls/cBalloonTip.h"
#include "controls/cGrid.h"
#include "controls/cTreeView.h"
#include "core/Services.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"
#include "files/PartialFiles.h"
#include "itemlists/TreeKeys.h"
#include "listviews/ItemsGrid.h"
#include "listviews/ItemsTree.h"
#include "settings/SettingsVariables.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace itemlists;
using namespace listwindows;
using namespace listviews;

namespace {

// Collects the texts of a node's direct children in tree order. cTreeViewNodes is indexed from 1
// to Count(), so a node with no children gives an empty list.
QStringList childTexts(const cTreeViewNode& node) {
    QStringList out;
    const cTreeViewNodes ch = node.Children();
    for (int i = 1; i <= ch.Count(); ++i)
        out << ch.Item(i).Text();
    return out;
}

using testsupport::folderEntries;

} // namespace

// Each test runs on a new ListsFixture made in init and dropped in cleanup, so no window, tree
// node or list file from one test reaches the next.
class tst_tree : public QObject {
    Q_OBJECT

    std::unique_ptr<ListsFixture> fx;
    // Records, in call order, each on/off value the tree passes to its SetCDPolling hook. It is
    // cleared in init, and again mid-test where only later calls matter.
    QList<bool> m_polling;

    // Builds the tree over a fresh window (the virtual drives must exist first).
    void build() {
        // The callback installs the polling recorder and wires the tree's signals to the lists
        // object. The rename slot is a direct connection, so it runs inside the emission, before
        // EndLabelEdit returns and the test checks files and keys.
        fx->build([this] {
            fx->lists->link().SetCDPolling = [this](bool on) { m_polling << on; };
            connect(fx->tree, &cTreeView::NodeClick, fx->lists.get(), &ItemsTree::cTreeView1_NodeClick);
            connect(fx->tree, &cTreeView::AfterLabelEdit, fx->lists.get(),
                    &ItemsTree::cTreeView1_AfterLabelEdit, Qt::DirectConnection);
        });
    }

    // Calls the click slot directly instead of through the signal, so the node is fully loaded
    // when click returns.
    void click(const cTreeViewNode& n) { fx->lists->cTreeView1_NodeClick(n); }
    // A label editor is open on some node.
    bool editing() const {
        // Walks every item and reports whether any of them has an index widget attached, which is
        // how an open label editor shows up.
        for (QTreeWidgetItemIterator it(fx->tree); *it; ++it)
            if (fx->tree->indexWidget(fx->tree->indexFromItem(*it))) return true;
        return false;
    }

private slots:
    // A new fixture for each test. The edition switches that build reads are set by tests such as
    // rootsFollowTheEditionSwitches before build is called.
    void init() {
        fx = std::make_unique<ListsFixture>();
        m_polling.clear();
    }
    void cleanup() { fx.reset(); }

    // Two virtual drives and no lists yet: building must create exactly one empty list file and
    // add one CD node per drive.
    void emptyProgramFolderGivesFirstListAndOneNodePerDrive() {
        fx->env->addVirtualDrive("one");
        fx->env->addVirtualDrive("two");
        build();

        QCOMPARE(fx->tree->topLevelItemCount(), 2);
        const cTreeViewNode items = g_cItemsListsNode;
        QCOMPARE(items.Key(), "##MAINITEMS" + fx->dir);
        QCOMPARE(items.Text(), QString("Items Lists"));
        QCOMPARE(items.Image(), 17);
        QCOMPARE(childTexts(items), QStringList{"New Items List 1"});
        const cTreeViewNode list = items.Children().Item(1);
        QCOMPARE(list.Key(), fx->dir + "New Items List 1.flst");
        QCOMPARE(list.Image(), 42);
        QCOMPARE(list.SelectedImage(), 43);
        QVERIFY(items.ChildrenOption());
        // The created list is a zero-byte file, and it is the only entry the folder gains.
        QCOMPARE(QFileInfo(list.Key()).size(), 0);
        QCOMPARE(folderEntries(fx->dir), QStringList{"New Items List 1.flst"});

        const cTreeViewNode cds = g_cAudioCDsNode;
        QCOMPARE(cds.Key(), QString("##MAINCDSAudio CDs"));
        QCOMPARE(cds.Text(), QString("Audio CDs"));
        QCOMPARE(cds.Image(), 71);
        QVERIFY(cds.Expanded());
        // A separate ripper is asked for the device names, so the drive nodes can be checked
        // against it. Each key is "##CD" plus the name, and each text is the name's first two
        // characters.
        components::cAudioCDRipper ripper;
        QCOMPARE(ripper.DeviceCount(), 2);
        QCOMPARE(cds.Children().Count(), 2);
        for (int i = 0; i < 2; ++i) {
            const cTreeViewNode drive = cds.Children().Item(i + 1);
            QCOMPARE(drive.Key(), "##CD" + ripper.DeviceName(i));
            QCOMPARE(drive.Text(), ripper.DeviceName(i).left(2));
            QCOMPARE(drive.Image(), 25);
        }
        // Drives added as "one" then "two" appear in that order, as D: and E:.
        QCOMPARE(cds.Children().Item(1).Text(), QString("D:"));
        QCOMPARE(cds.Children().Item(2).Text(), QString("E:"));
    }

    // Which files are lists, and when a first list is made. Other files are never touched.
    void listsAreTheFlstFiles_data() {
        // files are created before build, and a trailing '/' makes a folder instead of a file.
        // nodes are the expected list texts. For example, "a.b.flst" shows as "ab" with its dots
        // dropped. "New Items List 1.flst/" is a folder, so the created list takes number 2.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("nodes");
        QTest::newRow("missing folder") << QStringList{} << QStringList{"New Items List 1"};
        QTest::newRow("dots dropped, bak ignored")
            << QStringList{"a.b.flst", "Notes.txt", "old.flst.bak"} << QStringList{"ab"};
        QTest::newRow("only other files")
            << QStringList{"Notes.txt", "old.flst.bak"} << QStringList{"New Items List 1"};
        QTest::newRow("upper-case extension is no list")
            << QStringList{"X.FLST"} << QStringList{"New Items List 1"};
        QTest::newRow("sorted by name")
            << QStringList{"zeta.flst", "Alpha.flst", "mid.flst"} << QStringList{"Alpha", "mid", "zeta"};
        QTest::newRow("hidden file and folder are no lists")
            << QStringList{".hidden.flst", "dir.flst/", "b.flst"} << QStringList{"b"};
        QTest::newRow("first free number")
            << QStringList{"New Items List 1.flst/", "x.txt"} << QStringList{"New Items List 2"};
    }
    // Each created file gets its own content. After every list is clicked and saved back, each
    // file that is not a list name, or that starts with a dot, must still hold its original bytes.
    void listsAreTheFlstFiles() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, nodes);
        QHash<QString, QByteArray> before;
        for (const QString& f : files) {
            // Folders record no content, so the check at the end never reads them.
            if (f.endsWith('/')) {
                QVERIFY(QDir().mkpath(fx->dir + f));
                continue;
            }
            // The lists folder is made only when a row has files, so the "missing folder" row
            // builds over a folder that does not exist.
            QVERIFY(QDir().mkpath(fx->dir));
            const QByteArray content = "content of " + f.toUtf8() + "\r\n";
            QVERIFY(writeFileBytes(fx->dir + f, content));
            before[f] = content;
        }
        build();
        QCOMPARE(childTexts(g_cItemsListsNode), nodes);
        // Click every list and save it back: only real lists may change.
        const cTreeViewNodes ch = g_cItemsListsNode.Children();
        for (int i = 1; i <= ch.Count(); ++i) {
            click(ch.Item(i));
            fx->lists->SaveGridToFile();
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (!IsItemsListFileName(it.key()) || it.key().startsWith('.'))
                QCOMPARE(fileBytes(fx->dir + it.key()), it.value());
    }

    // items and cds are written to the two edition globals. Only the value 1 makes a root appear:
    // the test compares each root's isNull with "!= 1".
    void rootsFollowTheEditionSwitches_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("cds");
        QTest::addColumn<QStringList>("roots");
        QTest::newRow("both") << 1 << 1 << QStringList{"Items Lists", "Audio CDs"};
        QTest::newRow("no ripper") << 1 << 0 << QStringList{"Items Lists"};
        QTest::newRow("no lists") << 0 << 1 << QStringList{"Audio CDs"};
        QTest::newRow("neither") << 0 << 0 << QStringList{};
    }
    void rootsFollowTheEditionSwitches() {
        QFETCH(int, items);
        QFETCH(int, cds);
        // Set before build, so the new tree is built with these switches.
        core::g_lAppIncItemsLists = items;
        core::g_lAppIncCDRipper = cds;
        build();
        QFETCH(QStringList, roots);
        QStringList shown;
        for (int i = 0; i < fx->tree->topLevelItemCount(); ++i)
            shown << fx->tree->topLevelItem(i)->text(0);
        QCOMPARE(shown, roots);
        QCOMPARE(g_cItemsListsNode.isNull(), items != 1);
        QCOMPARE(g_cAudioCDsNode.isNull(), cds != 1);
        // With no drive the CD root has no children and is still expanded.
        if (cds == 1) {
            // This test adds no drive, so the CD root is empty.
            QCOMPARE(g_cAudioCDsNode.Children().Count(), 0);
            QVERIFY(g_cAudioCDsNode.Expanded());
        }
    }

    // The Songs list holds one record for a 2-second WAV and one whose path does not exist. The
    // Empty list is only a line break.
    void clickingNodesLoadsListsAndHandsDrivesToTheLoader() {
        fx->env->addVirtualDrive("cd");
        QVERIFY(QDir().mkpath(fx->dir));
        const QString wav = fx->env->path("audio/two.wav");
        QVERIFY(writeFileBytes(wav, silentWav(2)));
        QVERIFY(writeFileBytes(fx->listPath("Songs"),
                               (record("two", wav) + record("gone", "/no/such.wav") + "\r\n").toUtf8()));
        QVERIFY(writeFileBytes(fx->listPath("Empty"), "\r\n"));
        build();

        click(fx->listNode("Songs"));
        QCOMPARE(fx->tree->SelectedItem(), fx->listNode("Songs"));
        QCOMPARE(fx->listName, QString("Songs"));
        // Only the readable record becomes a row. The missing one is counted in the summary panel
        // instead.
        QCOMPARE(fx->grid->Rows(), 1);
        QCOMPARE(fx->grid->CellText(1, fx->grid->ColumnIndex(COL_ITEM_NAME)), QString("two"));
        QCOMPARE(fx->panels.value("Main"), QString("Ready."));
        QVERIFY2(fx->panels.value("Items List Properties").startsWith("1 Items, "),
                 qPrintable(fx->panels.value("Items List Properties")));
        // The record whose file is away is counted, not hidden without a word.
        QVERIFY(fx->panels.value("Items List Properties")
                    .endsWith(", 00:00:02 (1 item not shown: its file is missing or unreadable)"));
        // Loading a list asks once for CD polling to be off.
        QCOMPARE(m_polling, QList<bool>{false});

        // Saving keeps the record whose file is away.
        fx->lists->SaveGridToFile();
        // The unreadable record survives the save even though the grid never showed it.
        QVERIFY(fileBytes(fx->listPath("Songs")).contains("/no/such.wav"));

        click(fx->listNode("Empty"));
        QCOMPARE(fx->grid->Rows(), 0);
        // An empty list's summary has zero items, zero size and zero time.
        QCOMPARE(fx->panels.value("Items List Properties"), QString("0 Items, 0 KB, 00:00:00"));

        click(fx->listNode("Songs"));
        QCOMPARE(fx->grid->Rows(), 1);
        // A root empties the grid; the caption and the selection stay.
        click(g_cItemsListsNode);
        // Clicking the root clears the grid but leaves the caption on the last list.
        QCOMPARE(fx->grid->Rows(), 0);
        QCOMPARE(fx->listName, QString("Songs"));

        // A CD node goes to the audio-CD loader with its drive, polling on.
        click(fx->listNode("Songs"));
        QStringList loaded;
        // Cleared so the check below sees only the drive clicks.
        m_polling.clear();
        const cTreeViewNode drive = g_cAudioCDsNode.Children().Item(1);
        click(drive); // no loader yet: an empty grid, not the list
        QCOMPARE(fx->grid->Rows(), 0);
        // One drive click reports polling off and then on, in that order, even with no loader
        // installed.
        QCOMPARE(m_polling, (QList<bool>{false, true}));
        // Once the loader hook is set, a drive click hands it the drive's node text.
        fx->lists->link().LoadAudioCD = [&](const QString& d) { loaded << d; };
        click(drive);
        QCOMPARE(loaded, QStringList{"D:"});
        QCOMPARE(fx->listName, QString("D:"));
        QCOMPARE(fx->tree->SelectedItem(), drive);
        // Saving under a CD node writes no file.
        const QByteArray songs = fileBytes(fx->listPath("Songs"));
        // Under a CD node the save writes nothing, so the Songs bytes must stay identical.
        fx->lists->SaveGridToFile();
        QCOMPARE(fileBytes(fx->listPath("Songs")), songs);

        // While a list is read (progress shown) clicks are refused.
        fx->lists->link().IsProgressVisible = [] { return true; };
        // While IsProgressVisible returns true, a click is refused and the selection stays on the
        // drive.
        click(fx->listNode("Songs"));
        QCOMPARE(fx->tree->SelectedItem(), drive);
    }

    void newListIsCreatedSelectedAndOpenForItsName() {
        build();
        const cTreeViewNode first = g_cItemsListsNode.Children().Item(1);
        click(first);
        // Logging starts just before the command, so only the new list's disk syncs are recorded.
        files::StartSyncLogForTesting();
        fx->lists->NewItemsListCommand();
        const QString path = fx->dir + "New Items List 2.flst";
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(QFileInfo(path).size(), 0);
        // On the disk as every list write is: the file, then its folder's entry.
        const QStringList synced = files::SyncLogForTesting();
        // The file's sync must come first, and a sync of its folder must follow it.
        const qsizetype data = synced.indexOf("file " + path);
        QVERIFY2(data >= 0 && synced.lastIndexOf("folder " + QDir(fx->dir).absolutePath()) > data,
                 qPrintable(synced.join('\n')));
        // Nodes are looked up by key, and a list's key is its full file path.
        const cTreeViewNode node = fx->tree->Nodes().Item(path);
        QVERIFY(!node.isNull());
        QCOMPARE(node.Parent(), g_cItemsListsNode);
        QCOMPARE(node.Text(), QString("New Items List 2"));
        QCOMPARE(node.Image(), 42);
        QCOMPARE(fx->tree->SelectedItem(), node);
        QCOMPARE(fx->listName, QString("New Items List 2"));
        // The new list opens straight into label editing.
        QVERIFY(fx->tree->LabelEdit());
        QVERIFY(editing());

        // The typed name renames the new file.
        QVERIFY(fx->tree->EndLabelEdit(node, "Party"));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(QFileInfo(fx->listPath("Party")).isFile());
        QCOMPARE(node.Key(), fx->listPath("Party"));
        QCOMPARE(node.Text(), QString("Party"));
        QCOMPARE(fx->listName, QString("Party"));

        // Nothing happens on a root or a CD node.
        g_cItemsListsNode.setSelected(true);
        click(g_cItemsListsNode);
        fx->lists->NewItemsListCommand();
        QCOMPARE(g_cItemsListsNode.Children().Count(), 2);
    }

    // taken is the expected EndLabelEdit result. message is the expected box text, or empty for
    // none. balloon says whether the illegal-name balloon appears. files is the folder's expected
    // content. "ABC" against "abc" is refused as an existing name, so the name check ignores case.
    // An empty name is refused silently.
    void renameChecksTheName_data() {
        QTest::addColumn<QString>("newText");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("balloon");
        QTest::addColumn<QStringList>("files");
        const QStringList untouched{"Other.flst", "abc.flst"};
        QTest::newRow("new name") << "Road Trip" << true << "" << false
                                  << QStringList{"Other.flst", "Road Trip.flst"};
        QTest::newRow("unchanged") << "abc" << true << "" << false << untouched;
        QTest::newRow("empty") << "" << false << "" << false << untouched;
        QTest::newRow("case only") << "ABC" << false
                                   << "The Items List 'ABC' already exists. Please select a different name."
                                   << false << untouched;
        QTest::newRow("other list")
            << "Other" << false << "The Items List 'Other' already exists. Please select a different name."
            << false << untouched;
        // Each of these characters is refused with the balloon and no message box, and the files
        // stay untouched.
        for (const char* bad : {"a/b", "a\\b", "a:b", "why?", "st*r", "<x", "x>", "p|q", "say \"hi\""})
            QTest::newRow(qPrintable(QString("illegal ") + bad)) << bad << false << "" << true << untouched;
    }
    void renameChecksTheName() {
        QFETCH(QString, newText);
        QVERIFY(QDir().mkpath(fx->dir));
        QVERIFY(writeFileBytes(fx->listPath("abc"), "\r\n"));
        QVERIFY(writeFileBytes(fx->listPath("Other"), "\r\n"));
        build();
        const cTreeViewNode node = fx->listNode("abc");
        click(node);
        // Clears any earlier balloon, so the balloon check sees only this rename's.
        closeBalloons();

        QFETCH(bool, taken);
        QFETCH(QStringList, files);
        QFETCH(QString, message);
        QFETCH(bool, balloon);
        // The return value tells whether the edit was accepted.
        QCOMPARE(fx->tree->EndLabelEdit(node, newText), taken);
        QCOMPARE(folderEntries(fx->dir), files);
        if (message.isEmpty()) {
            QCOMPARE(fx->svc().messages.size(), 0);
        } else {
            QCOMPARE(fx->svc().messages.size(), 1);
            QCOMPARE(fx->svc().messages[0].prompt, message);
            QCOMPARE(fx->svc().messages[0].style, int(core::vbInformation));
        }
        if (balloon) {
            QTRY_COMPARE(shownBalloonText(), core::kIllegalNameBalloonText);
        }
        if (!taken) {
            // Refused: the edit opens again on the old text and the key is the old file's.
            QCOMPARE(node.Text(), QString("abc"));
            QCOMPARE(node.Key(), fx->listPath("abc"));
            // A refused, changed name reopens the editor. QTRY polls because the reopen can arrive
            // through the event loop.
            if (newText != "abc") QTRY_VERIFY(editing());
        } else if (newText != "abc") {
            QCOMPARE(node.Key(), fx->listPath(newText));
            QCOMPARE(fx->tree->SelectedItem(), node);
        }
    }

    void labelEditorRefusesIllegalKeys() {
        build();
        const cTreeViewNode node = g_cItemsListsNode.Children().Item(1);
        click(node);
        // Label editing is switched on, and the window is shown so that an editor widget can open.
        fx->tree->setLabelEdit(true);
        fx->owner->show();
        cTreeViewNode(node).StartLabelEdit();
        QLineEdit* edit = nullptr;
        // Waits for the editor's QLineEdit to appear inside the viewport.
        QTRY_VERIFY((edit = fx->tree->viewport()->findChild<QLineEdit*>()) != nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, "a/b:c");
        // The slash and the colon are dropped as they are typed, and the balloon appears.
        QCOMPARE(edit->text(), QString("abc"));
        QTRY_COMPARE(shownBalloonText(), core::kIllegalNameBalloonText);
    }

    void renameOfACDNodeOnlyChangesItsText() {
        fx->env->addVirtualDrive("cd");
        build();
        const cTreeViewNode drive = g_cAudioCDsNode.Children().Item(1);
        const QString key = drive.Key();
        // A CD node has no file behind it, so even a name containing "/" is accepted. Only the
        // text changes; the key and the message count do not.
        QVERIFY(fx->tree->EndLabelEdit(drive, "My Disc / Live"));
        QCOMPARE(drive.Text(), QString("My Disc / Live"));
        QCOMPARE(drive.Key(), key);
        QCOMPARE(fx->svc().messages.size(), 0);
        // The roots are never renamed.
        QVERIFY(!fx->tree->EndLabelEdit(g_cItemsListsNode, "Lists"));
        QCOMPARE(g_cItemsListsNode.Text(), QString("Items Lists"));
    }

    void removeAsksOnlyForListsWithItems() {
        QVERIFY(QDir().mkpath(fx->dir));
        const QString wav = fx->env->path("audio/one.wav");
        QVERIFY(writeFileBytes(wav, silentWav(1)));
        QVERIFY(writeFileBytes(fx->listPath("A"), (record("one", wav) + "\r\n").toUtf8()));
        // B is zero bytes and C holds only a line break. Both count as empty lists, and neither
        // asks before removal.
        QVERIFY(writeFileBytes(fx->listPath("B"), ""));
        QVERIFY(writeFileBytes(fx->listPath("C"), "\r\n"));
        QVERIFY(writeFileBytes(fx->dir + "keep.flst.bak", "backup"));
        build();

        // An empty list goes without a question; the last list is loaded.
        click(fx->listNode("B"));
        // No question is asked for B. Afterwards the last remaining list, C, is selected.
        fx->lists->RemoveItemsListCommand();
        QCOMPARE(fx->svc().messages.size(), 0);
        QVERIFY(!QFileInfo::exists(fx->listPath("B")));
        QCOMPARE(childTexts(g_cItemsListsNode), (QStringList{"A", "C"}));
        QCOMPARE(fx->tree->SelectedItem(), fx->listNode("C"));

        // A list with items asks; No keeps it.
        click(fx->listNode("A"));
        // The queued answer is consumed by the confirmation box. No keeps both the file and its
        // loaded row.
        fx->svc().msgBoxAnswers.enqueue(core::vbNo);
        fx->lists->RemoveItemsListCommand();
        QCOMPARE(fx->svc().messages.size(), 1);
        QCOMPARE(fx->svc().messages[0].prompt,
                 QString("This operation will erase all the items under the 'A.flst', are you sure?"));
        QCOMPARE(fx->svc().messages[0].style, int(core::vbYesNo | core::vbInformation));
        QVERIFY(QFileInfo::exists(fx->listPath("A")));
        QCOMPARE(fx->grid->Rows(), 1);

        // Yes deletes A, selects C and leaves the grid empty.
        fx->svc().msgBoxAnswers.enqueue(core::vbYes);
        fx->lists->RemoveItemsListCommand();
        QVERIFY(!QFileInfo::exists(fx->listPath("A")));
        QCOMPARE(childTexts(g_cItemsListsNode), QStringList{"C"});
        QCOMPARE(fx->tree->SelectedItem(), fx->listNode("C"));
        QCOMPARE(fx->grid->Rows(), 0);

        // The last list stays.
        fx->lists->RemoveItemsListCommand();
        QVERIFY(QFileInfo::exists(fx->listPath("C")));
        QCOMPARE(g_cItemsListsNode.Children().Count(), 1);
        QCOMPARE(fileBytes(fx->dir + "keep.flst.bak"), QByteArray("backup"));

        // Roots are never removed.
        g_cItemsListsNode.setSelected(true);
        click(g_cItemsListsNode);
        fx->lists->RemoveItemsListCommand();
        QVERIFY(!g_cItemsListsNode.isNull());
    }

    void addFilesOnACDNodeIsRefused() {
        fx->env->addVirtualDrive("cd");
        build();
        click(g_cAudioCDsNode.Children().Item(1));
        fx->lists->AddFilesCommand();
        QCOMPARE(fx->svc().messages.size(), 1);
        QCOMPARE(fx->svc().messages[0].prompt,
                 "Adding new items to the Audio CD List is not possible." + QString(20, ' '));
        // The refusal opens no file dialog.
        QCOMPARE(fx->svc().openRequests.size(), 0);
    }

    void openDestFolderOffersToCreateAMissingFolder() {
        build();
        // The path has no trailing slash. The prompt and the opened URL both add one.
        const QString missing = fx->env->root() + "/out/deep";
        const QString prompt = "The folder " + missing + "/ does not exist." + QString(44, ' ') +
                               "\r\n\r\nWould you like to create it?";

        // Answering No leaves the folder missing and opens nothing.
        fx->svc().msgBoxAnswers.enqueue(core::vbNo);
        fx->lists->OpenDestFolder(missing);
        QCOMPARE(fx->svc().messages.size(), 1);
        QCOMPARE(fx->svc().messages[0].prompt, prompt);
        QVERIFY(!QFileInfo::exists(missing));
        QCOMPARE(fx->svc().openedUrls.size(), 0);

        // Answering Yes creates both levels, out and deep, and then opens the folder.
        fx->svc().msgBoxAnswers.enqueue(core::vbYes);
        fx->lists->OpenDestFolder(missing);
        QVERIFY(QFileInfo(missing).isDir());
        QCOMPARE(fx->svc().openedUrls, QList<QUrl>{QUrl::fromLocalFile(missing + "/")});

        // A list's key opens the lists folder, without a question.
        fx->svc().messages.clear();
        fx->svc().openedUrls.clear();
        // A list file's key and the root's key both open the lists folder itself, and neither asks
        // a question.
        fx->lists->OpenDestFolder(g_cItemsListsNode.Children().Item(1).Key());
        fx->lists->OpenDestFolder(g_cItemsListsNode.Key());
        QCOMPARE(fx->svc().messages.size(), 0);
        QCOMPARE(fx->svc().openedUrls,
                 (QList<QUrl>{QUrl::fromLocalFile(fx->dir), QUrl::fromLocalFile(fx->dir)}));
    }
};

// QTEST_MAIN creates the application and runs every private slot, with init and cleanup around
// each one. The moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_tree)
#include "tst_tree.moc"
