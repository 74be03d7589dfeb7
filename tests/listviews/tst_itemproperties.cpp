// The Item Properties window: the row it shows (and why, when its file could
// not be examined), the checks of its edits, what it writes into the row and
// the list file, and stepping through the rows.
#include "HostileTexts.h"
#include "ListFixtures.h"
#include "ListWindowsFixture.h"
#include "controls/LinkLabel.h"
#include "controls/cDateTimePick.h"
#include "controls/cTabControl.h"
#include "core/Services.h"
#include "core/mdlFunctions.h"
#include "itemlists/ItemsListFile.h"
#include "listviews/frmItem.h"
#include "workerhost/MediaWorkers.h"
#include "workerhost/WorkerProcess.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace itemlists;
using namespace listviews;
using namespace listwindows;

class tst_itemproperties : public QObject {
    Q_OBJECT

    std::unique_ptr<ListsFixture> f;
    // Folder that holds the test's wav files, set by loadSongs; path labels and saved records are
    // compared against it.
    QString m_audio;

    // Text of the cell in a 1-based row, found by column key rather than by position.
    QString cell(qint32 row, const QString& key) const {
        return f->grid->CellText(row, f->grid->ColumnIndex(key));
    }
    // Reads the list file back from disk and parses each record, so checks see what was written to
    // the file, not only what the grid holds.
    QList<ListRecord> savedRecords() const {
        QList<ListRecord> out;
        for (const QString& text : testsupport::listRecords(f->listPath("Songs")))
            out << ParseRecord(text);
        return out;
    }

    // The list "Songs": one.wav (2 s), two.wav (3 s), long.wav (100 s, ranged 90 s + 5 s),
    // loaded into the grid; false when not every row is shown.
    bool loadSongs() {
        // The wav folder is wherever the environment places audio/one.wav.
        m_audio = QFileInfo(f->env->path("audio/one.wav")).path();
        QDir().mkpath(f->dir);
        writeFileBytes(m_audio + "/one.wav", silentWav(2));
        writeFileBytes(m_audio + "/two.wav", silentWav(3));
        writeFileBytes(m_audio + "/long.wav", silentWav(100));
        // The third record gives all "0", start 90 and length 5, so the long item is ranged from
        // 1:30 to 1:35 within its 1:40.
        writeFileBytes(f->listPath("Songs"),
                       (record("one", m_audio + "/one.wav") + record("two", m_audio + "/two.wav") +
                        record("long", m_audio + "/long.wav", "0", "90", "5") + "\r\n")
                           .toUtf8());
        // build and then a click on the list's node load the records into the grid.
        f->build();
        f->click(f->listNode("Songs"));
        return f->grid->Rows() == 3;
    }

    // The songs with row `row` selected; the window is loaded on it.
    frmItem* openOnRow(qint32 row) {
        // nullptr when the songs did not all load, so each caller's QVERIFY fails instead of using
        // a window that was never made.
        if (!loadSongs()) return nullptr;
        f->grid->setSelectedRow(row);
        return LoadItemProperties(*f->grid, *f->lists, nullptr, f->owner.get());
    }

    // While it lives, every worker started runs the scripted stand-in with
    // `behaviour`, held to a deadline of a second.
    struct FakeWorkers {
        // Stopping idle workers ends any worker already running, so the next examination starts
        // one with the scripted program and its one-second deadline.
        explicit FakeWorkers(const QString& behaviour) {
            workerhost::WorkerProcess::SetProgramForTesting(
                QCoreApplication::applicationDirPath() + "/fake_worker", {behaviour});
            workerhost::WorkerProcess::SetDeadlineForTesting(1000);
            workerhost::media::StopIdleWorkers();
        }
        // Puts back the default program and deadline and stops the scripted workers still idle, so
        // later tests examine files the usual way.
        ~FakeWorkers() {
            workerhost::WorkerProcess::SetProgramForTesting(QString());
            workerhost::WorkerProcess::SetDeadlineForTesting(0);
            workerhost::media::StopIdleWorkers();
        }
    };

private slots:
    void init() { f = std::make_unique<ListsFixture>(); }
    void cleanup() {
        // The window can outlive a test; it is deleted before the fixture whose grid, lists and
        // owner it was loaded with.
        if (g_frmItem) delete g_frmItem.data();
        closeBalloons();
        f.reset();
    }

    void showsTheSelectedRow() {
        frmItem* w = openOnRow(2);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("Item Properties"));
        QCOMPARE(w->CurrentRow(), 2);
        QCOMPARE(w->lblTitle->text(), QString("two"));
        QCOMPARE(w->txtItemName->text(), QString("two"));
        QCOMPARE(w->lblFileName->text(), QString("two.wav"));
        // The path label is the folder with a trailing separator, the file name sits in its own
        // label.
        QCOMPARE(w->lblPath->text(), m_audio + "/");
        QCOMPARE(w->lblTotalTime->text(), QString("00:00:03"));
        QCOMPARE(w->lblTotalSize->text(), cell(2, COL_SIZE));
        QCOMPARE(w->lblFormat->text(), QString("WAV"));
        // Examined off the GUI thread: not yet known when the window opens,
        // filled when the answer comes.
        QCOMPARE(w->lblSamples->text(), QString());
        // The examination's answer arrives later; up to 20 seconds are allowed for it.
        QTRY_COMPARE_WITH_TIMEOUT(w->lblSamples->text(), QString("8000"), 20000);
        // The stream's bit rate in kbit/s: 8,000 Hz x 16 bit x 1 channel.
        QCOMPARE(w->lblBitrate->text(), QString("128"));
        QCOMPARE(w->lblChannels->text(), QString("MONO"));
        QCOMPARE(w->txtTagSong->text(), QString("T"));
        QCOMPARE(w->txtTagTrack->text(), QString("1"));
        // A whole item: the span controls are off, the end picker at the item's length.
        QVERIFY(w->ptnAllFile->isChecked());
        QVERIFY(!w->dtStartAfter->isEnabled());
        QVERIFY(!w->cmdGoToEnd->isEnabled());
        QCOMPARE(w->dtStartAfter->Value(), QTime(0, 0, 0));
        QCOMPARE(w->dtUntil->Value(), QTime(0, 0, 3));
        QCOMPARE(f->grid->SelectedRow(), 2);
        // Only the info tab shows; the range tab stays hidden.
        QVERIFY(w->TabInfo->isVisibleTo(w));
        QVERIFY(!w->TabRange->isVisibleTo(w));
        QCOMPARE(w->cTabControl1->TabCount(), 3);
        // The caption keeps its two trailing spaces.
        QCOMPARE(w->cTabControl1->TabCaption(3), QString("Destination ID3 Tags  "));
    }

    // A file whose examining process failed on it (blocked past its deadline,
    // stopped, or gone) shows the sentence Add Files gives for it, and no
    // figures it never got.
    void examinationFailureSaysWhy_data() {
        // behaviour is handed to the worker program; reason is the sentence expected in the
        // samples label.
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QString>("reason");
        QTest::newRow("blocked") << "block"
                                 << "It cannot be examined within the time limit.";
        QTest::newRow("stopped") << "stop"
                                 << "It cannot be examined within the time limit.";
        QTest::newRow("channel closed") << "close"
                                        << "It cannot be examined: the process examining it failed.";
    }
    void examinationFailureSaysWhy() {
        QFETCH(QString, behaviour);
        QFETCH(QString, reason);
        // The list loads before the workers are switched, so only the window's own examination
        // meets the scripted behaviour.
        QVERIFY(loadSongs());
        const FakeWorkers fake(behaviour);
        f->grid->setSelectedRow(2);
        frmItem* w = LoadItemProperties(*f->grid, *f->lists, nullptr, f->owner.get());
        QVERIFY(w);
        // With the one-second deadline a blocked or stopped worker runs out of time, and the label
        // fills with the reason instead of a figure.
        QTRY_VERIFY_WITH_TIMEOUT(!w->lblSamples->text().isEmpty(), 20000);
        QCOMPARE(w->lblSamples->text(), reason);
        // Bit rate and channels stay empty instead of showing figures from an earlier row.
        QCOMPARE(w->lblBitrate->text(), QString());
        QCOMPARE(w->lblChannels->text(), QString());
        // What the list knows of the item stays.
        QCOMPARE(w->lblTotalTime->text(), QString("00:00:03"));
        QCOMPARE(w->lblFormat->text(), QString("WAV"));
    }

    void stepsThroughTheRows() {
        frmItem* w = openOnRow(1);
        QVERIFY(w);
        // On row 1 Back is off, and Next is on because two rows follow.
        QVERIFY(!w->cmdBack->isEnabled());
        QVERIFY(w->cmdNext->isEnabled());

        // Edits not applied are dropped when another row is shown.
        w->txtItemName->setText("changed");
        w->cmdNext_Click();
        QCOMPARE(w->CurrentRow(), 2);
        // Stepping moves the grid's selection along with the window.
        QCOMPARE(f->grid->SelectedRow(), 2);
        QCOMPARE(w->txtItemName->text(), QString("two"));
        QVERIFY(w->cmdBack->isEnabled() && w->cmdNext->isEnabled());

        // The ranged row opens on its span.
        w->cmdNext_Click();
        QCOMPARE(w->CurrentRow(), 3);
        // Row 3 is the last row, so Next is off.
        QVERIFY(!w->cmdNext->isEnabled());
        QVERIFY(w->ptnConvertByTime->isChecked());
        QVERIFY(w->dtStartAfter->isEnabled());
        // Start 90 s and length 5 s give 1:30 to 1:35 inside the 100-second item.
        QCOMPARE(w->dtStartAfter->Value(), QTime(0, 1, 30));
        QCOMPARE(w->dtUntil->Value(), QTime(0, 1, 35));
        QCOMPARE(w->lblTotalTime->text(), QString("00:01:40"));
        w->cmdNext_Click(); // past the last row: nothing
        QCOMPARE(w->CurrentRow(), 3);

        w->cmdBack_Click();
        w->cmdBack_Click();
        QCOMPARE(w->CurrentRow(), 1);
        QCOMPARE(w->txtItemName->text(), QString("one"));
        QVERIFY(!w->cmdBack->isEnabled());
        // Applied values stay after moving away and back.
        w->txtItemName->setText("first");
        // 0 means the edit was accepted and written to the row.
        QCOMPARE(w->ApplyItemChanges(), 0);
        w->cmdNext_Click();
        w->cmdBack_Click();
        QCOMPARE(w->txtItemName->text(), QString("first"));
        // The grid cell holds the applied name too, not only the box.
        QCOMPARE(cell(1, COL_ITEM_NAME), QString("first"));
    }

    void nameIsCheckedBeforeAnythingIsWritten_data() {
        // result is what ApplyItemChanges returns, message the expected box text with its padding,
        // stored the name kept after trimming.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        // A name of blanks only is empty once trimmed.
        QTest::newRow("blanks only") << "   " << -1 << "Empty Item Name." + QString(42, ' ') << "";
        QTest::newRow("question mark") << "why?" << -1 << "Illegal Item Name." + QString(42, ' ') << "";
        QTest::newRow("backslash") << "a\\b" << -1 << "Illegal Item Name." + QString(42, ' ') << "";
        // Surrounding blanks are trimmed and "Intro" is stored.
        QTest::newRow("blanks around") << "  Intro  " << 0 << ""
                                       << "Intro";
    }
    void nameIsCheckedBeforeAnythingIsWritten() {
        QFETCH(QString, name);
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        frmItem* w = openOnRow(1);
        QVERIFY(w);
        // Removes any balloon already up, so only one raised by this apply can be seen.
        closeBalloons();
        // Snapshot of the list file, to show that a refused apply writes nothing.
        const QByteArray before = fileBytes(f->listPath("Songs"));
        w->txtItemName->setText(name);
        // The artist edit must be dropped too when the name is refused, which shows the name is
        // checked before any field is written.
        w->txtTagArtist->setText("Someone");
        QCOMPARE(w->ApplyItemChanges(), result);
        if (result != 0) {
            QCOMPARE(f->svc().messages.size(), 1);
            QCOMPARE(f->svc().messages[0].prompt, message);
            QCOMPARE(f->svc().messages[0].style, int(core::vbInformation));
            QCOMPARE(fileBytes(f->listPath("Songs")), before);
            QCOMPARE(cell(1, COL_ITEM_NAME), QString("one"));
            QCOMPARE(cell(1, COL_TAG_ARTIST), QString());
            // An illegal name also raises a balloon; an empty name gives only the message.
            if (message.startsWith("Illegal"))
                QTRY_COMPARE(shownBalloonText(), core::kIllegalNameBalloonText);
        } else {
            QCOMPARE(f->svc().messages.size(), 0);
            QCOMPARE(w->txtItemName->text(), stored);
            QCOMPARE(cell(1, COL_ITEM_NAME), stored);
            // The record on disk holds the trimmed name.
            QCOMPARE(savedRecords().value(0).itemName, stored);
            // The item's file keeps its name.
            QCOMPARE(savedRecords().value(0).file, m_audio + "/one.wav");
        }
    }

    void rangeIsWrittenOnlyWhenItLiesInTheItem_data() {
        QTest::addColumn<bool>("byTime");
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QTime>("until");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("cells"); // all, start, length, range text
        // What row 3 holds before any edit: ranged from 90 s for 5 s.
        const QStringList untouched{"0", "90", "5", "00:01:30 - 00:01:35"};
        // With the whole item chosen the pickers are ignored and the range cells become "1", empty
        // start and length, and "All".
        QTest::newRow("whole item") << false << QTime(0, 0, 10) << QTime(0, 0, 20) << 0
                                    << QStringList{"1", "", "", "All"};
        QTest::newRow("span") << true << QTime(0, 0, 30) << QTime(0, 1, 30) << 0
                              << QStringList{"0", "30", "60", "00:00:30 - 00:01:30"};
        // 5:00 is clamped to the item's 1:40, so the length is 100 - 60 = 40 s.
        QTest::newRow("end past the item is clamped") << true << QTime(0, 1, 0) << QTime(0, 5, 0) << 0
                                                      << QStringList{"0", "60", "40", "00:01:00 - 00:01:40"};
        // Equal or reversed ends return 1 and leave both row and file as they were.
        QTest::newRow("start equal to end") << true << QTime(0, 1, 0) << QTime(0, 1, 0) << 1 << untouched;
        QTest::newRow("start after end") << true << QTime(0, 1, 20) << QTime(0, 1, 0) << 1 << untouched;
        // Start 3:00 is clamped to 1:40, the same as the end, so it is refused like equal ends.
        QTest::newRow("start past the item, clamped to the end")
            << true << QTime(0, 3, 0) << QTime(0, 1, 40) << 1 << untouched;
    }
    void rangeIsWrittenOnlyWhenItLiesInTheItem() {
        QFETCH(bool, byTime);
        QFETCH(QTime, start);
        QFETCH(QTime, until);
        QFETCH(int, result);
        QFETCH(QStringList, cells);
        frmItem* w = openOnRow(3);
        QVERIFY(w);
        const QByteArray before = fileBytes(f->listPath("Songs"));
        (byTime ? w->ptnConvertByTime : w->ptnAllFile)->setChecked(true);
        QCOMPARE(w->dtStartAfter->isEnabled(), byTime);
        w->dtStartAfter->setValue(start);
        w->dtUntil->setValue(until);
        // The pickers clamp on setValue to the 100-second item length.
        QVERIFY(w->dtStartAfter->Value() <= QTime(0, 1, 40));
        QVERIFY(w->dtUntil->Value() <= QTime(0, 1, 40));

        QCOMPARE(w->ApplyItemChanges(), result);
        const QStringList shown{cell(3, COL_RANGE_ALL), cell(3, COL_RANGE_START_TIME),
                                cell(3, COL_RANGE_LENGTH_TIME), cell(3, COL_RANGE)};
        QCOMPARE(shown, cells);
        if (result == 1) {
            QCOMPARE(f->svc().messages.size(), 1);
            QCOMPARE(f->svc().messages[0].prompt,
                     "'Start after' field is more or an equel to the 'Until' field." + QString(9, ' '));
            QCOMPARE(fileBytes(f->listPath("Songs")), before);
        } else {
            // The record on disk has no range text, so only the first three expected cells are
            // compared.
            const ListRecord saved = savedRecords().value(2);
            QCOMPARE((QStringList{saved.rangeAll, saved.rangeStart, saved.rangeLength}), cells.mid(0, 3));
        }
    }

    void goToButtonsSetTheEnds() {
        frmItem* w = openOnRow(3);
        QVERIFY(w);
        // cmdGoTSoStart puts the start at 0:00 and cmdGoToEnd puts the end at the item's length,
        // 1:40.
        w->cmdGoTSoStart_Click();
        w->cmdGoToEnd_Click();
        QCOMPARE(w->dtStartAfter->Value(), QTime(0, 0, 0));
        QCOMPARE(w->dtUntil->Value(), QTime(0, 1, 40));
        w->ptnAllFile->setChecked(true);
        // Choosing the whole item disables the end picker, its label and the start button.
        QVERIFY(!w->dtUntil->isEnabled() && !w->Label20->isEnabled() && !w->cmdGoTSoStart->isEnabled());
    }

    // Names and tags as a list or a file's tags may hold them are shown
    // safely, as text; applied without an edit, the row keeps them as they
    // were, and an edited field is the only one written.
    void hostileTextsAreShownSafelyAndKept_data() { testsupport::HostileTextRows(); }
    void hostileTextsAreShownSafelyAndKept() {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QVERIFY(loadSongs());
        // The name and tag columns that all get the raw text on row 2.
        const QList<QString> keys{COL_ITEM_NAME, COL_TAG_ARTIST, COL_TAG_TITLE, COL_TAG_ALBUM,
                                  COL_TAG_GEN,   COL_TAG_TRACK,  COL_TAG_YEAR,  COL_TAG_COMMENT};
        for (const QString& key : keys)
            f->grid->setCellText(2, f->grid->ColumnIndex(key), raw);
        f->grid->setSelectedRow(2);
        frmItem* w = LoadItemProperties(*f->grid, *f->lists, nullptr, f->owner.get());
        QVERIFY(w);
        // The comment box is left out here and checked character by character below.
        const QStringList boxes{w->lblTitle->text(),    w->txtItemName->text(), w->txtTagArtist->text(),
                                w->txtTagSong->text(),  w->txtTagAlbum->text(), w->txtTagGenre->text(),
                                w->txtTagTrack->text(), w->txtTagYear->text()};
        QCOMPARE(boxes, QStringList(QList<QString>(boxes.size(), shown)));
        // Plain text, so markup inside a title is shown as written rather than rendered.
        QCOMPARE(w->lblTitle->textFormat(), Qt::PlainText);
        // The comment box keeps lines and tabs, and shows no other control.
        for (QChar c : w->txtTagComment->toPlainText())
            QVERIFY2(c == '\n' || c == '\t' ||
                         (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format),
                     qPrintable(QString::number(c.unicode(), 16)));

        // Applying with no edit must keep each cell exactly as the raw text, not the cleaned text
        // the boxes show.
        QCOMPARE(w->ApplyItemChanges(), 0);
        QCOMPARE(f->svc().messages.size(), 0);
        for (const QString& key : keys)
            QCOMPARE(cell(2, key), raw);
        // No tag was changed, so the row is not flagged as tag-edited.
        QVERIFY(!RowTagsEdited(*f->grid, 2));

        // Only the album changes; every other column must still hold the raw text.
        w->txtTagAlbum->setText("Live");
        QCOMPARE(w->ApplyItemChanges(), 0);
        QCOMPARE(cell(2, COL_TAG_ALBUM), QString("Live"));
        for (const QString& key : keys)
            if (key != COL_TAG_ALBUM) QCOMPARE(cell(2, key), raw);
        QVERIFY(RowTagsEdited(*f->grid, 2));
    }

    void tagsAreSavedAsTypedAndReadBack() {
        frmItem* w = openOnRow(2);
        QVERIFY(w);
        // Blanks and markup characters are kept as typed; the tag boxes are not trimmed the way
        // the name is.
        w->txtTagArtist->setText(" The <Band> & Co ");
        w->txtTagSong->setText("");
        w->txtTagAlbum->setText("Live");
        w->txtTagGenre->setText("Rock");
        w->txtTagTrack->setText("A7");
        w->txtTagYear->setText("nineteen");
        w->txtTagComment->setPlainText("two\nlines");
        w->cmdOK_Click();
        // OK applies the edits and then accepts the dialog.
        QCOMPARE(w->result(), int(QDialog::Accepted));

        const ListRecord saved = savedRecords().value(1);
        QCOMPARE(saved.tags.artist, QString(" The <Band> & Co "));
        QCOMPARE(saved.tags.title, QString());
        QCOMPARE(saved.tags.album, QString("Live"));
        QCOMPARE(saved.tags.genre, QString("Rock"));
        QCOMPARE(saved.tags.track, QString("A7"));
        QCOMPARE(saved.tags.year, QString("nineteen"));
        // The file stores the comment's line break as CRLF.
        QCOMPARE(saved.tags.comment, QString("two\r\nlines"));
        const QByteArray file = fileBytes(f->listPath("Songs"));

        // Read back through the tree into a fresh grid and window.
        delete g_frmItem.data();
        // Clicking the list again reloads the grid from the file just written.
        f->click(f->listNode("Songs"));
        f->grid->setSelectedRow(2);
        w = LoadItemProperties(*f->grid, *f->lists, nullptr, f->owner.get());
        QCOMPARE(w->txtTagArtist->text(), QString(" The <Band> & Co "));
        QCOMPARE(w->txtTagSong->text(), QString());
        QCOMPARE(w->txtTagYear->text(), QString("nineteen"));
        // The CRLF is shown as LF again in the box.
        QCOMPARE(w->txtTagComment->toPlainText(), QString("two\nlines"));
        // Applying again unchanged writes the same file.
        QCOMPARE(w->ApplyItemChanges(), 0);
        // An unchanged apply gives byte for byte the same file.
        QCOMPARE(fileBytes(f->listPath("Songs")), file);
    }

    // OK with nothing edited leaves the record as it was, even where a box
    // cannot show a cell whole: a title longer than a text box holds, a range
    // in fractions of a second, a comment whose lines end in LF alone.
    void okWithNothingEditedChangesNothing() {
        m_audio = QFileInfo(f->env->path("audio/one.wav")).path();
        QDir().mkpath(f->dir);
        writeFileBytes(m_audio + "/one.wav", silentWav(2));
        writeFileBytes(m_audio + "/long.wav", silentWav(100));
        // A title of 40,000 characters, more than a text box holds.
        const QString title(40000, QChar(u'T'));
        QString ranged = testsupport::oldRecord("1", "Audio", "long", m_audio + "/long.wav", "0", "90.5",
                                                "5.25", "short", "1");
        // The record text's empty comment tag is replaced so the comment's lines end in LF alone.
        ranged.replace("<COL_TAG_COMMENT></COL_TAG_COMMENT>", "<COL_TAG_COMMENT>one\ntwo</COL_TAG_COMMENT>");
        writeFileBytes(
            f->listPath("Songs"),
            (testsupport::oldRecord("1", "Audio", "one", m_audio + "/one.wav", "1", {}, {}, title, "1") +
             ranged + "\r\n")
                .toUtf8());
        f->build();
        f->click(f->listNode("Songs"));
        QCOMPARE(f->grid->Rows(), 2);
        for (const qint32 row : {1, 2}) {
            f->grid->setSelectedRow(row);
            // Records read from disk before the window opens on this row.
            const QList<ListRecord> before = savedRecords();
            frmItem* w = LoadItemProperties(*f->grid, *f->lists, nullptr, f->owner.get());
            QVERIFY(w);
            w->cmdOK_Click();
            QCOMPARE(w->result(), int(QDialog::Accepted));
            const QList<ListRecord> after = savedRecords();
            QCOMPARE(after.size(), 2);
            const ListRecord& was = before.value(row - 1);
            const ListRecord& is = after.value(row - 1);
            // The lengths are compared first, so a cut title shows up as a count mismatch.
            QCOMPARE(is.tags.title.size(), was.tags.title.size());
            QCOMPARE(is.tags.title, was.tags.title);
            QCOMPARE(is.tags.comment, was.tags.comment);
            QCOMPARE(is.rangeAll, was.rangeAll);
            QCOMPARE(is.rangeStart, was.rangeStart);
            QCOMPARE(is.rangeLength, was.rangeLength);
            QCOMPARE(is.tagsEdited, was.tagsEdited);
            // Each row gets a window of its own.
            delete g_frmItem.data();
        }
        // After both OKs the full 40,000-character title and the "90.5" start are still on disk.
        QCOMPARE(savedRecords().value(0).tags.title, title);
        QCOMPARE(savedRecords().value(1).rangeStart, QString("90.5"));
    }

    void okStaysOpenOnARefusedApply() {
        frmItem* w = openOnRow(1);
        QVERIFY(w);
        w->show();
        // An empty name makes the apply refuse.
        w->txtItemName->setText("");
        w->cmdOK_Click();
        // A refused OK leaves the window open.
        QVERIFY(w->isVisible());
        w->cmdExit_Click();
        QVERIFY(!w->isVisible());
        // Exit hides the window and its result is Rejected.
        QCOMPARE(w->result(), int(QDialog::Rejected));
    }

    void dataTrackIsRefusedBeforeTheWindowLoads() {
        // Loads the songs by opening a window, then deletes it so the double-click starts with no
        // window.
        QVERIFY(openOnRow(1));
        delete g_frmItem.data();
        // Row 2 becomes a data track by its type icon.
        f->grid->setCellIcon(2, f->grid->ColumnIndex(COL_TYPE), ICON_DATA);
        f->grid->setSelectedRow(2);
        cGrid1_DblClick(*f->grid, 2, *f->lists, nullptr, f->owner.get());
        QCOMPARE(f->svc().messages.size(), 1);
        QCOMPARE(f->svc().messages[0].prompt, "Cannot edit a data track." + QString(36, ' '));
        // The refusal comes before any window is made.
        QVERIFY(!g_frmItem);
    }
};

QTEST_MAIN(tst_itemproperties)
#include "tst_itemproperties.moc"
