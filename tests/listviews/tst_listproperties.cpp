// The Items List Properties window: opening it on the selected node, renaming
// a list (its file, its node, the rows shown) and the names it refuses.
#include "ListWindowsFixture.h"
#include "core/Services.h"
#include "core/mdlFunctions.h"
#include "itemlists/TreeKeys.h"
#include "listviews/frmDirProperties.h"

#include <QDir>
#include <QLineEdit>
#include <QtTest>

using namespace itemlists;
using namespace listviews;
using namespace listwindows;

namespace {
// Lists every entry of the folder except "." and "..", sorted by name, so tests can compare the
// folder's whole contents against a fixed QStringList.
QStringList folderEntries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

class tst_listproperties : public QObject {
    Q_OBJECT

    std::unique_ptr<ListsFixture> f;
    // Path of the one readable audio file in "Rock". buildRockAndPop sets it.
    QString m_wav;

    // Lists "Rock" (one readable item and one whose file is gone) and "Pop"; "Rock" is loaded.
    void buildRockAndPop() {
        // Builds the fixture each test starts from. "Rock" holds two records, but only the first
        // has a real file. "Pop" holds only the closing "\r\n", so it has no records.
        QVERIFY(QDir().mkpath(f->dir));
        m_wav = f->env->path("audio/one.wav");
        QVERIFY(writeFileBytes(m_wav, silentWav(1)));
        QVERIFY(writeFileBytes(f->listPath("Rock"),
                               (record("one", m_wav) + record("gone", "/no/such.wav") + "\r\n").toUtf8()));
        QVERIFY(writeFileBytes(f->listPath("Pop"), "\r\n"));
        f->build();
        f->click(f->listNode("Rock"));
        // One row, not two: the record whose file is missing is kept in the list file but not
        // shown in the grid.
        QCOMPARE(f->grid->Rows(), 1);
    }

    // The default summary matches the single readable one-second item in "Rock". It comes back as
    // lblContain's text. When a root node is selected, the call returns null and no window opens.
    frmDirProperties* open(const QString& contains = "1 Items, 16 KB, 00:00:01") {
        return ShowItemsListProperties(*f->lists, *f->tree, contains, f->owner.get());
    }

private slots:
    // Each test function, and each data row of a data-driven test, gets a fresh fixture and
    // folder.
    void init() { f = std::make_unique<ListsFixture>(); }
    void cleanup() {
        // Deletes any window a test left open, so g_frmDirProperties is null when the next test
        // starts. Balloons are closed too, because several tests read shownBalloonText.
        if (g_frmDirProperties) delete g_frmDirProperties.data();
        closeBalloons();
        f.reset();
    }

    void opensOnTheSelectedListOnly() {
        buildRockAndPop();
        frmDirProperties* w = open();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(!w->isModal());
        QCOMPARE(w->windowTitle(), QString("Items List Properties"));
        QCOMPARE(w->txtFolderName->text(), QString("Rock"));
        QVERIFY(w->txtFolderName->isEnabled());
        QCOMPARE(w->txtPath->text(), f->listPath("Rock"));
        QCOMPARE(w->lblContain->text(), QString("1 Items, 16 KB, 00:00:01"));
        QVERIFY(w->bEditFolderName);
        // QTRY_VERIFY keeps polling while events are processed, so the check also passes if the
        // global pointer is cleared only after the close finishes.
        w->cmdCancel_Click();
        QTRY_VERIFY(!g_frmDirProperties);
        // Cancel leaves both list files exactly as they were.
        QCOMPARE(folderEntries(f->dir), (QStringList{"Pop.flst", "Rock.flst"}));

        // The roots show nothing.
        g_cItemsListsNode.setSelected(true);
        // Neither root node (the Items Lists root or the Audio CDs root) opens a properties
        // window.
        QVERIFY(!open());
        g_cAudioCDsNode.setSelected(true);
        QVERIFY(!open());
    }

    void renameMovesTheFileAndKeepsTheRows() {
        buildRockAndPop();
        const cTreeViewNode node = f->listNode("Rock");
        frmDirProperties* w = open();
        // The blanks around the name are trimmed, so the file becomes "Jazz.flst", not "  Jazz
        // .flst".
        w->txtFolderName->setText("  Jazz  ");
        w->cmdOk_Click();

        QCOMPARE(f->svc().messages.size(), 0);
        QTRY_VERIFY(!g_frmDirProperties);
        QCOMPARE(folderEntries(f->dir), (QStringList{"Jazz.flst", "Pop.flst"}));
        // The node handle taken before the rename now reports the new key and text, so the rename
        // updates the existing node rather than replacing it.
        QCOMPARE(node.Key(), f->listPath("Jazz"));
        QCOMPARE(node.Text(), QString("Jazz"));
        QCOMPARE(f->listName, QString("Jazz"));
        QCOMPARE(f->tree->SelectedItem(), node);
        // The grid is not read again, and its next save goes to the renamed
        // file with the item whose source is missing still in it.
        QCOMPARE(f->grid->Rows(), 1);
        // Saving the unchanged grid writes to the renamed file and does not recreate "Rock.flst".
        f->lists->SaveGridToFile();
        const QByteArray saved = fileBytes(f->listPath("Jazz"));
        QVERIFY(saved.contains("<Item Name>one</Item Name>"));
        QVERIFY(saved.contains("/no/such.wav"));
        QCOMPARE(folderEntries(f->dir), (QStringList{"Jazz.flst", "Pop.flst"}));
    }

    void refusedNamesKeepTheWindowOpen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("balloon");
        // These two prompts end in 42 spaces. The test compares prompts exactly, so the padding
        // must be kept.
        const QString empty = "Empty Item Name." + QString(42, ' ');
        const QString illegal = "Illegal Item Name." + QString(42, ' ');
        const QString exists = "Folder name already exists, please select a different name.";
        QTest::newRow("empty") << "" << empty << false;
        QTest::newRow("blanks only") << "   " << empty << false;
        QTest::newRow("slash") << "a/b" << illegal << true;
        QTest::newRow("question mark") << "why?" << illegal << true;
        QTest::newRow("quote") << "say \"hi\"" << illegal << true;
        QTest::newRow("other list") << "Pop" << exists << false;
        // Blanks are trimmed before the duplicate check, so " Pop " collides with "Pop".
        QTest::newRow("other list, blanks around") << " Pop " << exists << false;
        // A name that differs from the list's own name only in letter case is also refused as
        // existing.
        QTest::newRow("letter case only") << "ROCK" << exists << false;
    }
    void refusedNamesKeepTheWindowOpen() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(bool, balloon);
        buildRockAndPop();
        // Clears any balloon left by setup, so only a balloon raised by this OK click can satisfy
        // the balloon check.
        closeBalloons();
        const cTreeViewNode node = f->listNode("Rock");
        frmDirProperties* w = open();
        w->txtFolderName->setText(name);
        w->cmdOk_Click();

        QCOMPARE(f->svc().messages.size(), 1);
        QCOMPARE(f->svc().messages[0].prompt, message);
        QCOMPARE(f->svc().messages[0].style, int(core::vbInformation));
        QCOMPARE(f->svc().messages[0].title, core::AppTitle());
        // Only names with illegal characters raise the balloon; empty and duplicate names show
        // just the message.
        if (balloon) QTRY_COMPARE(shownBalloonText(), core::kIllegalNameBalloonText);
        QVERIFY(g_frmDirProperties);
        QVERIFY(w->isVisible());
        QCOMPARE(folderEntries(f->dir), (QStringList{"Pop.flst", "Rock.flst"}));
        QCOMPARE(node.Key(), f->listPath("Rock"));
        QCOMPARE(node.Text(), QString("Rock"));
    }

    void nameBoxRefusesIllegalKeys() {
        buildRockAndPop();
        frmDirProperties* w = open();
        w->txtFolderName->clear();
        // Illegal characters typed into the box are dropped and the legal ones are kept: "a:b*c"
        // becomes "abc".
        QTest::keyClicks(w->txtFolderName, "a:b*c");
        QCOMPARE(w->txtFolderName->text(), QString("abc"));
        QTRY_COMPARE(shownBalloonText(), core::kIllegalNameBalloonText);
    }

    void unchangedNameClosesWithoutTouchingTheFile() {
        buildRockAndPop();
        const QByteArray before = fileBytes(f->listPath("Rock"));
        // OK with the name unchanged closes the window and leaves the file byte-for-byte
        // identical.
        open()->cmdOk_Click();
        QTRY_VERIFY(!g_frmDirProperties);
        QCOMPARE(f->svc().messages.size(), 0);
        QCOMPARE(fileBytes(f->listPath("Rock")), before);
        QCOMPARE(f->listNode("Rock").Text(), QString("Rock"));
    }

    void okWorksOnTheNodeSelectedAtTheClick() {
        buildRockAndPop();
        frmDirProperties* w = open();
        // The selection moves to "Pop" after the window opened on "Rock". OK renames whatever node
        // is selected when it is clicked, so "Pop" becomes "Blues" and "Rock" stays.
        f->click(f->listNode("Pop"));
        w->txtFolderName->setText("Blues");
        w->cmdOk_Click();
        QTRY_VERIFY(!g_frmDirProperties);
        QCOMPARE(folderEntries(f->dir), (QStringList{"Blues.flst", "Rock.flst"}));
        QCOMPARE(f->tree->SelectedItem().Key(), f->listPath("Blues"));
    }

    void cdNodeTakesTheNameWithoutAFile() {
        // The virtual drive is added before build so that the Audio CDs root has a child node for
        // it.
        f->env->addVirtualDrive("cd");
        buildRockAndPop();
        cTreeViewNode drive = g_cAudioCDsNode.Children().Item(1);
        QVERIFY(!drive.isNull());
        const QString key = drive.Key();
        f->click(drive);
        frmDirProperties* w = open();
        // For a CD node, the path box shows the node's key instead of a list file.
        QCOMPARE(w->txtPath->text(), key);
        w->txtFolderName->setText("My CD");
        w->cmdOk_Click();
        QTRY_VERIFY(!g_frmDirProperties);
        QCOMPARE(drive.Text(), QString("My CD"));
        // The CD node is only relabelled: its key stays the same and no list file is created.
        QCOMPARE(drive.Key(), key);
        QCOMPARE(f->listName, QString("My CD"));
        QCOMPARE(folderEntries(f->dir), (QStringList{"Pop.flst", "Rock.flst"}));
    }

    void linkOpensTheListsFolder() {
        buildRockAndPop();
        frmDirProperties* w = open();
        // The link opens the lists folder through the service, shows no message and leaves the
        // window open.
        w->lblOpenDestinationDestinationFolder_Click();
        QCOMPARE(f->svc().messages.size(), 0);
        QCOMPARE(f->svc().openedUrls, QList<QUrl>{QUrl::fromLocalFile(f->dir)});
        QVERIFY(w->isVisible());
    }
};

QTEST_MAIN(tst_listproperties)
#include "tst_listproperties.moc"
