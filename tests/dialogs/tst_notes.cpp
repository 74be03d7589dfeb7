/*
 * Checks the notes window, which keeps free text in a file named Notes under the test home. Tests
 * load and unload the window directly or through editNotes. They then inspect the bytes on disk,
 * the text a fresh window loads back, the main window's Notes status panel, the message raised
 * when saving fails, and how the text box tracks the window size.
 */
#include "FileFixtures.h"
#include "MainWindowWorld.h"
#include "TestEnv.h"

#include "controls/cStatusBar.h"
#include "core/mdlModes.h"
#include "dialogs/frmNotes.h"
#include "mainwindow/frmMain.h"
#include "settings/SettingsVariables.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>

namespace {

using testsupport::processDeletes;
using testsupport::readFile;

// Opens the notes window as the "Notes" command does, types the text and closes it.
void editNotes(const QString& text) {
    // QPointer clears itself when the window is deleted, which lets the helper prove that closing
    // destroys it.
    QPointer<frmNotes> notes = new frmNotes;
    notes->Form_Load();
    notes->show();
    notes->Text1->setPlainText(text);
    QVERIFY(notes->close());
    // The deletion only shows once processDeletes has run, so the null check must come after it.
    processDeletes();
    QVERIFY(notes.isNull());
}

QString loadedText() {
    frmNotes notes;
    notes.Form_Load();
    return notes.Text1->toPlainText();
}

} // namespace

class tst_notes : public QObject {
    Q_OBJECT
private slots:
    void firstUseCreatesEmptyFile() {
        testsupport::TestEnv env;
        const QString file = env.home() + "/Notes";
        QVERIFY(!QFile::exists(file));
        frmNotes notes;
        notes.Form_Load();
        QCOMPARE(notes.windowTitle(), QString("Notes"));
        QVERIFY(QFile::exists(file));
        // Loading only creates the file empty; unloading writes it, and even empty text is saved
        // as one CRLF.
        QCOMPARE(readFile(file), QByteArray());
        QCOMPARE(notes.Text1->toPlainText(), QString());
        notes.Form_Unload();
        QCOMPARE(readFile(file), QByteArray("\r\n"));
        QCOMPARE(loadedText(), QString());
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stored");
        // Each line is written followed by CRLF. So "last\n" splits into "last" and an empty line,
        // giving "last\r\n\r\n", and loading drops the final CRLF to return the text unchanged.
        QTest::newRow("empty") << "" << QByteArray("\r\n");
        QTest::newRow("one character") << "a" << QByteArray("a\r\n");
        QTest::newRow("one line") << "abc" << QByteArray("abc\r\n");
        QTest::newRow("two lines") << "line one\nline two" << QByteArray("line one\r\nline two\r\n");
        QTest::newRow("ends with a break") << "last\n" << QByteArray("last\r\n\r\n");
        QTest::newRow("only a break") << "\n" << QByteArray("\r\n\r\n");
        QTest::newRow("blank line inside") << "a\n\nb" << QByteArray("a\r\n\r\nb\r\n");
        QTest::newRow("non-ASCII") << QString::fromUtf8("caf\u00e9 \u00fcber")
                                   << QByteArray("caf\xc3\xa9 \xc3\xbc"
                                                 "ber\r\n");
    }
    void roundTrip() {
        QFETCH(QString, text);
        QFETCH(QByteArray, stored);
        testsupport::TestEnv env;
        editNotes(text);
        QCOMPARE(readFile(env.home() + "/Notes"), stored);
        QCOMPARE(loadedText(), text);
    }

    // Closing the window refreshes the main window's "Notes" panel.
    void statusPanelFollowsNotes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("panel");
        QTest::newRow("empty") << ""
                               << "Notes [ Empty ]";
        QTest::newRow("two lines") << "buy\nblank discs"
                                   << "Notes [ buy blank discs ]";
        // Per these rows, line breaks show as spaces, empty text shows "Empty", and 50 characters
        // are cut to the first 35 plus "...".
        QTest::newRow("long") << QString(50, 'n') << "Notes [ " + QString(35, 'n') + "... ]";
    }
    void statusPanelFollowsNotes() {
        QFETCH(QString, text);
        QFETCH(QString, panel);
        testsupport::TestEnv env;
        settings::g_bAppExiting = false;
        settings::g_bDisplayMSGWhenExit = false;
        QPointer<frmMain> main = testsupport::loadMainWindow();
        // A stale value proves that closing the notes window rewrote the panel.
        main->cStatusBar1->setPanelText("Notes", "stale");

        editNotes(text);
        // Read before the main window closes and is deleted; the comparison waits until after
        // teardown so a failure leaves no window behind.
        const QString shown = main->cStatusBar1->PanelText("Notes");
        main->close();
        processDeletes();
        settings::g_bAppExiting = false;
        QCOMPARE(shown, panel);
    }

    // Notes that cannot be read are not replaced by an empty box; a failed save is told.
    void unreadableNotesAreKept() {
        testsupport::TestEnv env;
        // A directory where the file should be makes both reading and writing it fail.
        QVERIFY(QDir(env.home()).mkpath("Notes"));
        {
            frmNotes notes;
            notes.Form_Load();
            QCOMPARE(notes.Text1->toPlainText(), QString());
            notes.Form_Unload();
        }
        // Unloading with nothing typed raises no message and leaves the directory in place.
        QVERIFY(env.services().messages.isEmpty());
        QVERIFY(QFileInfo(env.home() + "/Notes").isDir());

        frmNotes notes;
        notes.Form_Load();
        QTest::keyClicks(notes.Text1, "typed");
        notes.Form_Unload();
        QCOMPARE(env.services().messages.size(), 1);
        QVERIFY(env.services().messages.first().prompt.contains("could not be saved"));
        QCOMPARE(env.services().messages.first().title, core::AppTitle());
    }

    void boxFollowsWindowSize() {
        testsupport::TestEnv env;
        frmNotes notes;
        notes.Form_Load();
        notes.show();
        notes.resize(400, 300);
        const QSize outer = notes.frameGeometry().size();
        QCOMPARE(notes.Text1->pos(), QPoint(0, 0));
        // Integer division makes these 6 and 33, so the box sits at the origin and fills the frame
        // less those amounts.
        QCOMPARE(notes.Text1->size(), QSize(outer.width() - 100 / 15, outer.height() - 500 / 15));
        const QSize valid = notes.Text1->size();
        notes.resize(1, 1);
        // At a frame height of 33 or less the box would get no positive height, so it keeps its
        // last size.
        if (notes.frameGeometry().height() <= 500 / 15) QCOMPARE(notes.Text1->size(), valid);
    }
};

QTEST_MAIN(tst_notes)
#include "tst_notes.moc"
