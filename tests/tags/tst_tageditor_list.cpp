// The MP3 Tags Editor beside the main window's open list: the tags it saves
// into a file reach every row of the list that holds the file, the list file
// and what a tool writes, and are still there when the list is read again,
// whether its rows take their tags from the files or keep their own; a row
// whose tags the user edited takes what the save changed and keeps the rest
// of its own.
#include "ConverterTools.h"
#include "ListFixtures.h"
#include "MainWindowWorld.h"
#include "MediaTools.h"
#include "RunSettings.h"
#include "TagEditorFixture.h"

#include "controls/cGrid.h"
#include "core/mdlModes.h"
#include "itemlists/ItemRows.h"
#include "itemlists/ItemsListFile.h"
#include "listviews/ItemsGrid.h"
#include "mainwindow/frmMain.h"
#include "settings/SettingsVariables.h"
#include "tools/frmJoiner.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using World = testsupport::MainWindowWorld;
using itemlists::COL_TAG_ALBUM;
using itemlists::COL_TAG_ARTIST;
using itemlists::COL_TAG_TITLE;

namespace {

// A list record of a whole, marked item.
itemlists::ListRecord Record(const QString& file) {
    itemlists::ListRecord r;
    r.inc = "1";
    r.itemName = QFileInfo(file).fileName();
    r.file = file;
    r.rangeAll = "1";
    return r;
}

} // namespace

class tst_tageditor_list : public QObject {
    Q_OBJECT

private slots:
    void savedTagsReachTheListAndTheTools_data();
    void savedTagsReachTheListAndTheTools();
};

void tst_tageditor_list::savedTagsReachTheListAndTheTools_data() {
    QTest::addColumn<bool>("fromFiles");
    QTest::addColumn<QString>("firstArtist"); // row 1's artist, which the save left alone
    QTest::newRow("tags from the files") << true << "Old Artist";
    QTest::newRow("tags kept in the list") << false << "";
}

void tst_tageditor_list::savedTagsReachTheListAndTheTools() {
    QFETCH(bool, fromFiles);
    QFETCH(QString, firstArtist);
    World w(core::Edition::Full);
    QVERIFY(QDir().mkpath(w.env.path("audio")));
    const QString song = w.env.path("audio/song.mp3");
    const QString other = w.env.path("audio/other.wav");
    QVERIFY(testsupport::runFfmpeg(testsupport::sineInput(1.5) +
                                   QStringList{"-c:a", "libmp3lame", "-id3v2_version", "3", "-metadata",
                                               "title=Old Title", "-metadata", "album=Old Album", "-metadata",
                                               "artist=Old Artist", song}));
    QVERIFY(testsupport::writeSilentWav(other, 1.0));
    // The song twice, the second time with tags the user edited: his artist
    // and a title of his own.
    itemlists::ListRecord mine = Record(song);
    mine.tags.title = "My Title";
    mine.tags.artist = "Mine";
    mine.tagsEdited = true;
    QVERIFY(
        itemlists::WriteListBytes(w.list, itemlists::ComposeListBytes({Record(song), Record(other), mine})));
    QVERIFY(testsupport::writeMarkedList(w.empty, {}));

    w.loadDialogs();
    testsupport::useSmallOutputSettings();
    w.load();
    settings::g_bCopyID3FromSource = fromFiles;
    w.selectList(w.empty);
    w.selectList(w.list);
    QCOMPARE(w.main->cGrid1->Rows(), 3);
    QCOMPARE(w.cell(1, COL_TAG_TITLE), fromFiles ? QString("Old Title") : QString());
    QCOMPARE(w.cell(3, COL_TAG_TITLE), QString("My Title"));
    const QString otherTitle = w.cell(2, COL_TAG_TITLE);

    auto editor = tagtests::OpenTagsEditor(w.env.services(), song);
    QCOMPARE(editor->txtTitle->text(), QString("Old Title"));
    editor->txtTitle->setText("New Title");
    editor->txtAlbum->setText("New Album");
    editor->cmdApply_Click();
    QCOMPARE(tagtests::LastPrompt(w.env.services()), QString("Done."));
    const auto inFile = convtest::mutagenTags(song);
    QCOMPARE(inFile.value("title"), QString("New Title"));
    QCOMPARE(inFile.value("album"), QString("New Album"));

    // The rows, the list file, and the list read again.
    const auto rowTags = [&] {
        const auto edited = [&](qint32 row) {
            return listviews::RowTagsEdited(*w.main->cGrid1, row) ? QString("edited") : QString();
        };
        return QStringList{w.cell(1, COL_TAG_TITLE),
                           w.cell(1, COL_TAG_ALBUM),
                           w.cell(1, COL_TAG_ARTIST),
                           edited(1),
                           w.cell(2, COL_TAG_TITLE),
                           w.cell(3, COL_TAG_TITLE),
                           w.cell(3, COL_TAG_ALBUM),
                           w.cell(3, COL_TAG_ARTIST),
                           edited(3)};
    };
    const QStringList expected{"New Title", "New Album", firstArtist, "",      otherTitle,
                               "New Title", "New Album", "Mine",      "edited"};
    QCOMPARE(rowTags(), expected);
    const QStringList records = testsupport::listRecords(w.list);
    QCOMPARE(records.size(), 3);
    for (int i : {0, 2}) {
        const itemlists::ListRecord r = itemlists::ParseRecord(records[i]);
        QCOMPARE(r.tags.title, QString("New Title"));
        QCOMPARE(r.tags.album, QString("New Album"));
        QCOMPARE(r.tags.artist, i == 0 ? firstArtist : QString("Mine"));
        QCOMPARE(r.tagsEdited, i == 2);
    }
    w.selectList(w.empty);
    w.selectList(w.list);
    QCOMPARE(w.main->cGrid1->Rows(), 3);
    QCOMPARE(rowTags(), expected);

    // What a tool writes is what the row shows: the joiner writes its first item's tags.
    w.markRows({true, true, false});
    const QString dest = w.env.path("joined");
    bool finished = false;
    QVERIFY(w.run<frmJoiner>("Audio Joiner", [&](frmJoiner* j) {
        const QString mp3 = "MP3 - MPEG-1 Audio Layer 3 (*.mp3)";
        j->cboTargetFormat->setCurrentIndex(j->cboTargetFormat->findText(mp3));
        QCOMPARE(j->cboTargetFormat->currentText(), mp3);
        j->txtToPath->setEditText(dest);
        j->txtJoinedFileName->setText("joined.[dest_extension]");
        QSignalSpy ended(&j->Join(), &jobs::Job::Finished);
        j->cmdConvert->click();
        finished = ended.count() == 1 || ended.wait(120000);
    }));
    QVERIFY(finished);
    const auto written = convtest::mutagenTags(dest + "/joined.mp3");
    QCOMPARE(written.value("title"), QString("New Title"));
    QCOMPARE(written.value("album"), QString("New Album"));
}

QTEST_MAIN(tst_tageditor_list)
#include "tst_tageditor_list.moc"
