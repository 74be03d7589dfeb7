/*
 * Tests the options dialog's pages: the end-of-recording sound, the external program, the check
 * boxes that enable or disable their related controls, the lists folder and its link, the two
 * colour pickers, and the links to other dialogs and pages. Each test makes a fresh TestEnv, whose
 * services answer file, folder, colour and message-box requests from queues and record every
 * request, then takes a dialog from loadedOptions. Throughout, picking a value changes only the
 * dialog's controls; cmdOk_Click copies them into the g_ globals and the stored settings, and
 * cmdCancel_Click puts the stored values back.
 */
#include "SettingsStore.h"
#include "TestEnv.h"
#include "WindowFixtures.h"

#include "controls/ControlColor.h"
#include "controls/cTreeView.h"
#include "core/AppPaths.h"
#include "core/RegistryRoutines.h"
#include "core/mdlFunctions.h"
#include "dialogs/mdlCommDialog.h"
#include "options/frmOptions.h"
#include "settings/SettingsVariables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace settings;
using testsupport::loadedOptions;
using testsupport::storedSetting;
using testsupport::storeSetting;

namespace {

// The title label's text colour, read from the WindowText role of its palette; the text colour
// picker is expected to change it at once.
QColor TitleTextColor(const frmOptions& dialog) {
    return dialog.lblTitle->palette().color(QPalette::WindowText);
}

} // namespace

// QtTest runs each private slot as a test, and a slot named with a trailing _data supplies the
// rows of the test with the same name.
class tst_options_pages : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before every test, so each one starts with the exiting flag false whatever
    // an earlier test left behind.
    void init() { g_bAppExiting = false; }

    // --- Sound ---------------------------------------------------------------

    void soundPickerShowsNameKeepsPathStoresOnOk() {
        // The environment is declared before the dialog, so the dialog is destroyed first, while
        // the services it uses still exist.
        testsupport::TestEnv env;
        auto dialog = loadedOptions();
        const QString before = g_sPlayAtEnd;
        const QString chosen = env.path("sounds") + "/Ding Dong.wav";
        // The queued answer is what the next open-file request returns; with nothing queued the
        // request counts as cancelled.
        env.services().openAnswers.enqueue({chosen});

        dialog->cmdAddSound_Click();
        QCOMPARE(env.services().openRequests.size(), 1);
        QCOMPARE(env.services().openRequests[0].title, QString("Select files"));
        QVERIFY(env.services().openRequests[0].filter.contains("*.mp3"));
        QVERIFY(env.services().openRequests[0].filter.contains("*.wav"));
        // The box shows only the file name, while the tooltip and the "Tag" property hold the full
        // path; OK later takes the Tag.
        QCOMPARE(dialog->txtPlayAtEnd->text(), QString("Ding Dong.wav"));
        QCOMPARE(dialog->txtPlayAtEnd->toolTip(), chosen);
        QCOMPARE(dialog->txtPlayAtEnd->property("Tag").toString(), chosen);
        QCOMPARE(g_sPlayAtEnd, before); // not before OK

        // OK applies the Tag to g_sPlayAtEnd and stores it under Events/txtPlayAtEnd.
        dialog->cmdOk_Click();
        QCOMPARE(g_sPlayAtEnd, chosen);
        QCOMPARE(storedSetting("Events", "txtPlayAtEnd"), chosen);
    }

    void soundPickerCancelledChangesNothing() {
        testsupport::TestEnv env;
        auto dialog = loadedOptions();
        const QString before = dialog->txtPlayAtEnd->property("Tag").toString();
        const QString shown = dialog->txtPlayAtEnd->text();
        // A non-empty starting sound makes the unchanged-value checks below meaningful.
        QVERIFY(!before.isEmpty());

        dialog->cmdAddSound_Click(); // no answer queued: cancelled
        QCOMPARE(dialog->txtPlayAtEnd->property("Tag").toString(), before);
        QCOMPARE(dialog->txtPlayAtEnd->text(), shown);
        dialog->cmdOk_Click();
        QCOMPARE(g_sPlayAtEnd, before);
    }

    void testSoundPlaysTheChosenFile() {
        testsupport::TestEnv env;
        auto dialog = loadedOptions();
        const QString chosen = env.path("sounds") + "/bell.mp3";
        env.services().openAnswers.enqueue({chosen});
        dialog->cmdAddSound_Click();

        // Test sound plays the Tag's full path, which the services record in playedSounds.
        dialog->cmdTestSound_Click();
        QCOMPARE(env.services().playedSounds, QList<QString>{chosen});
        QVERIFY(env.services().messages.isEmpty());
        // A sound that cannot be played is said, naming the file.
        env.services().soundPlays = false;
        dialog->cmdTestSound_Click();
        QCOMPARE(env.services().messages.size(), 1);
        QVERIFY(env.services().messages.first().prompt.contains(chosen));
        // Hiding the dialog stops a sound that still plays.
        const int stops = env.services().soundStops;
        // Cancel hides the dialog, and hiding counts exactly one more stop.
        dialog->cmdCancel_Click();
        QCOMPARE(env.services().soundStops, stops + 1);
    }

    // --- External program ------------------------------------------------------

    void testProgramRunsTheTemplateAsTyped() {
        testsupport::TestEnv env;
        auto dialog = loadedOptions();
        dialog->chkNoticeApp->setChecked(true);
        // The quoted path holds a space, so it must stay one argument; the bracketed placeholders
        // are passed as typed, not replaced.
        dialog->txtAppNotice->setPlainText("\"/opt/my tools/notify\" [PROG_NAME] [FILE_RECORDED]");
        // The test command line is the template text unchanged.
        QCOMPARE(dialog->TestAppCommandLine(), dialog->txtAppNotice->toPlainText());

        dialog->cmdTestApp_Click();
        QCOMPARE(env.services().startedPrograms.size(), 1);
        // The template is split like a shell line: the quotes are removed and the path stays
        // whole.
        QCOMPARE(env.services().startedPrograms[0],
                 (QStringList{"/opt/my tools/notify", "[PROG_NAME]", "[FILE_RECORDED]"}));

        // A template of blanks only starts no program at all.
        dialog->txtAppNotice->setPlainText("   ");
        dialog->cmdTestApp_Click();
        QCOMPARE(env.services().startedPrograms.size(), 1); // nothing to start
    }

    // --- Enabling rules ----------------------------------------------------------

    void enablingRules_data() {
        // Each row names a check box, the state it is put in, and the widgets expected enabled and
        // disabled with that state.
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        const QStringList sound{"txtPlayAtEnd", "cmdAddSound", "cmdTestSound"};
        const QStringList program{"txtAppNotice", "cmdTestApp"};
        const QStringList tags{"lblTagArtist", "lblTagSong",    "lblTagAlbum",  "lblTagGenre",  "lblTagTrack",
                               "lblTagYear",   "lblTagComment", "txtTagArtist", "txtTagSong",   "txtTagAlbum",
                               "txtTagGenre",  "txtTagTrack",   "txtTagYear",   "txtTagComment"};
        QTest::newRow("sound on") << "chkPlaySound" << true << sound << QStringList{};
        QTest::newRow("sound off") << "chkPlaySound" << false << QStringList{} << sound;
        QTest::newRow("program on") << "chkNoticeApp" << true << program << QStringList{};
        QTest::newRow("program off") << "chkNoticeApp" << false << QStringList{} << program;
        // Copying tags works the other way round: checking it disables every manual tag label and
        // field.
        QTest::newRow("copy tags on") << "chkCopyID3FromSource" << true << QStringList{} << tags;
        QTest::newRow("copy tags off") << "chkCopyID3FromSource" << false << tags << QStringList{};
    }
    void enablingRules() {
        QFETCH(QString, box);
        QFETCH(bool, checked);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        // Widgets are found by object name; a widget that cannot be found fails as well, with its
        // name and the moment in the message.
        auto check = [&](frmOptions& dialog, const char* how) {
            for (const QString& name : enabled) {
                QWidget* widget = dialog.findChild<QWidget*>(name);
                QVERIFY2(widget && widget->isEnabled(), qPrintable(name + " " + how));
            }
            for (const QString& name : disabled) {
                QWidget* widget = dialog.findChild<QWidget*>(name);
                QVERIFY2(widget && !widget->isEnabled(), qPrintable(name + " " + how));
            }
            // The links stay usable whatever the boxes say.
            for (QLabel* link : {dialog.lblNoticParameters, dialog.lblID3TagParameters, dialog.lblParameters})
                QVERIFY(link->isEnabled());
        };

        {
            // The stored value, read at load.
            testsupport::TestEnv env;
            // The copy-tags box is stored in the "ID3 Tags" group, the other boxes in "Events".
            storeSetting(box == "chkCopyID3FromSource" ? "ID3 Tags" : "Events", box, checked ? "1" : "0");
            auto dialog = loadedOptions();
            check(*dialog, "at load");
        }
        {
            // A click, from the opposite state.
            testsupport::TestEnv env;
            // The stored value is the opposite of the row's state, so that the click below has
            // something to change.
            storeSetting(box == "chkCopyID3FromSource" ? "ID3 Tags" : "Events", box, checked ? "0" : "1");
            auto dialog = loadedOptions();
            QCheckBox* checkBox = dialog->findChild<QCheckBox*>(box);
            QVERIFY(checkBox->isChecked() != checked);
            // Clicks near the box's left edge, vertically centred, so that it toggles as it would
            // for a user.
            QTest::mouseClick(checkBox, Qt::LeftButton, {}, QPoint(4, checkBox->height() / 2));
            QCOMPARE(checkBox->isChecked(), checked);
            check(*dialog, "after a click");
            // Cancel puts the stored value back, and the states with it.
            dialog->cmdCancel_Click();
            // Only the enabled list is checked again after cancel; for the copy-tags-on row that
            // list is empty, so nothing is looped over.
            QCOMPARE(checkBox->isChecked(), !checked);
            for (const QString& name : enabled)
                QVERIFY2(!dialog->findChild<QWidget*>(name)->isEnabled(), qPrintable(name + " after cancel"));
        }
    }

    // A tag field disabled by copy-tags keeps its stored text, and OK still stores it and sets
    // g_sTagArtist.
    void disabledTagFieldsKeepAndStoreTheirTexts() {
        testsupport::TestEnv env;
        storeSetting("ID3 Tags", "chkCopyID3FromSource", "1");
        storeSetting("ID3 Tags", "txtTagArtist", "Kept");
        auto dialog = loadedOptions();
        QVERIFY(!dialog->txtTagArtist->isEnabled());
        QCOMPARE(dialog->txtTagArtist->text(), QString("Kept"));
        dialog->cmdOk_Click();
        QCOMPARE(storedSetting("ID3 Tags", "txtTagArtist"), QString("Kept"));
        QCOMPARE(g_sTagArtist, QString("Kept"));
    }

    // --- Lists folder ------------------------------------------------------------

    void folderPicker_data() {
        QTest::addColumn<QString>("answer"); // relative to the test folder; "/" alone is the root
        QTest::addColumn<QString>("expected");
        // A closing slash is added when missing and not doubled when present; the root "/" stays
        // as it is.
        QTest::newRow("no closing slash") << "lists/a"
                                          << "lists/a/";
        QTest::newRow("closing slash kept single") << "lists/b/"
                                                   << "lists/b/";
        QTest::newRow("root") << "/"
                              << "/";
    }
    void folderPicker() {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        testsupport::TestEnv env;
        auto dialog = loadedOptions();
        const QString before = g_sItemsListDir;
        // Turns a row's relative path into one under the test folder, except the root, which
        // passes through unchanged.
        auto full = [&](const QString& relative) {
            return relative == "/" ? relative : env.root() + "/" + relative;
        };
        env.services().folderAnswers.enqueue(full(answer));

        dialog->cmdSelectPath_Click();
        // Exactly one folder request is made, with this title.
        QCOMPARE(env.services().folderRequests, QList<QString>{"Select a new directory"});
        QCOMPARE(dialog->txtToPath->currentText(), full(expected));
        // The chosen folder also becomes the first entry of the combo's history.
        QCOMPARE(dialog->txtToPath->itemText(0), full(expected)); // first in the history
        QCOMPARE(g_sItemsListDir, before);                        // not before OK

        // OK is expected to emit settingsApplied once, with true as its first argument.
        QSignalSpy applied(dialog.get(), &frmOptions::settingsApplied);
        dialog->cmdOk_Click();
        QCOMPARE(g_sItemsListDir, full(expected));
        QCOMPARE(storedSetting("General", "txtToPath"), full(expected));
        QCOMPARE(applied.count(), 1);
        QCOMPARE(applied[0][0].toBool(), true);
    }

    void folderPickerCancelledChangesNothing() {
        testsupport::TestEnv env;
        auto dialog = loadedOptions();
        const QString before = dialog->txtToPath->currentText();
        // A cancelled pick adds no history entry and leaves the shown text alone.
        const int historyBefore = dialog->txtToPath->count();
        dialog->cmdSelectPath_Click(); // no answer: cancelled
        QCOMPARE(dialog->txtToPath->currentText(), before);
        QCOMPARE(dialog->txtToPath->count(), historyBefore);
    }

    void openFolderLink_data() {
        QTest::addColumn<QString>("typed"); // relative to the test folder, as typed (no closing slash)
        QTest::addColumn<bool>("exists");
        // When answer is 0 no message-box answer is queued, and no question may be asked.
        QTest::addColumn<int>("answer"); // 0: no question expected
        QTest::addColumn<bool>("created");
        QTest::addColumn<bool>("opened");
        QTest::newRow("existing folder") << "here" << true << 0 << false << true;
        // A missing folder with Yes is created and then opened; with No it is neither created nor
        // opened.
        QTest::newRow("missing, yes") << "new/deep" << false << int(core::vbYes) << true << true;
        QTest::newRow("missing, no") << "new/deep" << false << int(core::vbNo) << false << false;
    }
    void openFolderLink() {
        QFETCH(QString, typed);
        QFETCH(bool, exists);
        QFETCH(int, answer);
        QFETCH(bool, created);
        QFETCH(bool, opened);
        testsupport::TestEnv env;
        auto dialog = loadedOptions();
        // The path is typed without a closing slash; the click is expected to add it to the edit
        // text.
        const QString folder = env.root() + "/" + typed;
        if (exists) QVERIFY(QDir().mkpath(folder));
        if (answer) env.services().msgBoxAnswers.enqueue(answer);
        dialog->txtToPath->setEditText(folder);

        dialog->lblOpenDestinationDestinationFolder_Click();
        QCOMPARE(dialog->txtToPath->currentText(), folder + "/");
        if (answer) {
            QCOMPARE(env.services().messages.size(), 1);
            // The question's exact text: the folder with its slash, 44 spaces, then two CRLF pairs
            // before the question.
            QCOMPARE(env.services().messages[0].prompt, "The folder " + folder + "/ does not exist." +
                                                            QString(44, ' ') +
                                                            "\r\n\r\nWould you like to create it?");
            QCOMPARE(env.services().messages[0].style, int(core::vbYesNo | core::vbInformation));
            QCOMPARE(env.services().messages[0].title, QString("Corvane 1.2"));
        } else {
            QVERIFY(env.services().messages.isEmpty());
        }
        // The folder exists afterwards only if it existed already or the answer was Yes.
        QCOMPARE(core::IsFolder(folder), exists || created);
        // A folder just created goes first in the history.
        if (created) QCOMPARE(dialog->txtToPath->itemText(0), folder + "/");
        // openedUrls records what the shell was asked to open.
        QCOMPARE(env.services().openedUrls.size(), opened ? 1 : 0);
        if (opened) QCOMPARE(env.services().openedUrls[0].toLocalFile(), folder + "/");
    }

    void openFolderLinkThatCannotBeCreated() {
        testsupport::TestEnv env;
        auto dialog = loadedOptions();
        // A plain file named blocker makes any folder beneath it impossible to create.
        const QString blocker = env.root() + "/blocker";
        {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString folder = blocker + "/inside/";
        env.services().msgBoxAnswers.enqueue(core::vbYes);
        dialog->txtToPath->setEditText(folder);

        dialog->lblOpenDestinationDestinationFolder_Click();
        // Two messages: the question answered Yes, then the notice that the path cannot be
        // created.
        QCOMPARE(env.services().messages.size(), 2);
        QCOMPARE(env.services().messages[1].prompt, "The path: " + folder + " cannot be created.");
        QCOMPARE(env.services().messages[1].style, int(core::vbOKOnly));
        // The shell is still asked, as after any answer but No.
        QCOMPARE(env.services().openedUrls.size(), 1);
    }

    // --- Colours -------------------------------------------------------------

    void applicationColourPicker() {
        testsupport::TestEnv env;
        // Storing 0 makes the application colour start at 0, so the check before OK can tell a
        // change.
        storeSetting("General", "picColor", "0");
        auto dialog = loadedOptions();
        env.services().colorAnswers.enqueue(0x302010);

        // Clicking the swatch opens the picker; the picked colour shows both on picColor and on
        // picTitle.
        QTest::mouseClick(dialog->picColor, Qt::LeftButton);
        QCOMPARE(frmOptions::BackColor(dialog->picColor), 0x302010);
        QCOMPARE(frmOptions::BackColor(dialog->picTitle), 0x302010);
        QCOMPARE(g_lAppColor, 0); // not before OK

        dialog->cmdOk_Click();
        QCOMPARE(g_lAppColor, 0x302010);
        QCOMPARE(storedSetting("General", "picColor"), QString::number(0x302010));
    }

    void textColourPickerReachesTheMainWindowAtOnce() {
        testsupport::TestEnv env;
        storeSetting("General", "picTextColor", "0");
        auto dialog = loadedOptions();
        // textColorPicked is emitted at once with the picked long value, before OK, so listeners
        // need not wait for OK.
        QSignalSpy picked(dialog.get(), &frmOptions::textColorPicked);
        env.services().colorAnswers.enqueue(0x0080FF);

        QTest::mouseClick(dialog->picTextColor, Qt::LeftButton);
        QCOMPARE(frmOptions::BackColor(dialog->picTextColor), 0x0080FF);
        // The long value is read with red in the low byte: 0x0080FF gives red 0xFF, green 0x80 and
        // blue 0x00, that is QColor(255, 128, 0).
        QCOMPARE(TitleTextColor(*dialog), QColor(0xFF, 0x80, 0x00));
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked[0][0].toInt(), 0x0080FF);
        QCOMPARE(g_lTextColor, 0); // not before OK

        dialog->cmdOk_Click();
        QCOMPARE(g_lTextColor, 0x0080FF);
        QCOMPARE(storedSetting("General", "picTextColor"), QString::number(0x0080FF));
    }

    void cancelledColourPickersChangeNothing() {
        testsupport::TestEnv env;
        // 255 and 65280 are the stored application and text colours, distinct so that a swap
        // between them would show.
        storeSetting("General", "picColor", "255");
        storeSetting("General", "picTextColor", "65280");
        auto dialog = loadedOptions();
        QSignalSpy picked(dialog.get(), &frmOptions::textColorPicked);
        const QColor titleText = TitleTextColor(*dialog);

        // No colour answers are queued, so both pickers are cancelled.
        dialog->picColor_Click(); // no answers: both cancelled
        dialog->picTextColor_Click();
        QCOMPARE(frmOptions::BackColor(dialog->picColor), 255);
        QCOMPARE(frmOptions::BackColor(dialog->picTitle), 255);
        QCOMPARE(frmOptions::BackColor(dialog->picTextColor), 65280);
        QCOMPARE(TitleTextColor(*dialog), titleText);
        QCOMPARE(picked.count(), 0);
    }

    void cancelAfterPickingShowsTheStoredColours() {
        testsupport::TestEnv env;
        storeSetting("General", "picColor", "255");
        storeSetting("General", "picTextColor", "65280");
        auto dialog = loadedOptions();
        // Two answers, taken in order: one for each picker.
        env.services().colorAnswers.enqueue(0xFFFFFF);
        env.services().colorAnswers.enqueue(0xFFFFFF);
        dialog->picColor_Click();
        dialog->picTextColor_Click();

        dialog->cmdCancel_Click();
        QCOMPARE(frmOptions::BackColor(dialog->picColor), 255);
        QCOMPARE(frmOptions::BackColor(dialog->picTitle), 255);
        QCOMPARE(frmOptions::BackColor(dialog->picTextColor), 65280);
        // The title text goes back to the stored text colour, converted from its long value by
        // ColorFromLong.
        QCOMPARE(TitleTextColor(*dialog), controls::ColorFromLong(65280));
        // The globals still hold the stored values, not the white picked before cancel.
        QCOMPARE(g_lAppColor, 255);
        QCOMPARE(g_lTextColor, 65280);
        QCOMPARE(storedSetting("General", "picColor"), QString("255"));
    }

    // --- Links and pages ---------------------------------------------------------

    void linksOpenTheOtherDialogsAtTheirPage() {
        testsupport::TestEnv env;
        auto dialog = loadedOptions();
        QStringList formats;
        QList<QWidget*> owners;
        QList<int> sections;
        // The hooks are replaced so that the calls are recorded instead of other dialogs being
        // opened.
        dialog->openAudioFormat = [&](QWidget* owner, const QString& key) {
            owners << owner;
            formats << key;
            return false;
        };
        dialog->openProgParameters = [&](QWidget*, int section) { sections << section; };

        // Index 1 is MP3; the edit button is pressed once by click and once by calling its slot
        // directly.
        dialog->cboTargetFormat->setCurrentIndex(1); // MP3
        dialog->cmdEditTargetFormat->click();
        // Index -1 leaves no format selected, which is passed on as an empty key.
        dialog->cboTargetFormat->setCurrentIndex(-1); // no default format: an empty key
        dialog->cmdEditTargetFormat_Click();
        QCOMPARE(formats, (QStringList{"MP3", ""}));
        // Both times the options dialog itself is passed as the owner.
        QCOMPARE(owners, (QList<QWidget*>{dialog.get(), dialog.get()}));

        // Each parameters link opens the parameters dialog at its own section: 0, 1 and 2 in this
        // order.
        emit dialog->lblNoticParameters->linkActivated("#");
        emit dialog->lblID3TagParameters->linkActivated("#");
        emit dialog->lblParameters->linkActivated("#");
        QCOMPARE(sections, (QList<int>{0, 1, 2}));
    }

    void moreAdvancedOptionsShowsTheAdvancedPage() {
        testsupport::TestEnv env;
        auto dialog = loadedOptions();
        // The link switches pages: the title, which frame is shown, and the tree's selected item
        // all change to Advanced.
        emit dialog->lblMoreAdvancedOptions->linkActivated("#");
        QCOMPARE(dialog->lblTitle->text(), QString("Advanced"));
        QVERIFY(!dialog->froAdvanced->isHidden());
        QVERIFY(dialog->froGeneral->isHidden());
        QCOMPARE(dialog->cTreeView1->SelectedItem().Key(), QString("Advanced"));
    }

    void showingFocusesOk() {
        testsupport::TestEnv env;
        auto dialog = loadedOptions();
        dialog->show();
        // A dialog that is shown gives the focus to OK.
        QCOMPARE(dialog->focusWidget(), static_cast<QWidget*>(dialog->cmdOk));
        dialog->hide();
    }
};

// QTEST_MAIN creates the application and runs every test; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_options_pages)
#include "tst_options_pages.moc"
