/*
 * Exercises the main window's start-up and exit against a private world of settings and files. It
 * covers how the stored window size is read back and limited, how the tray icon and tray menu
 * behave, what the exit question does, and what an exit writes and deletes. Each test builds a
 * MainWindowWorld fixture, seeds registry values or files, and loads the window through it. It
 * then drives close(), tray clicks or tray-menu clicks directly. Deletions queued by a close are
 * flushed with processDeletes before anything unloaded is checked, and the fixture unloads
 * whatever is still loaded when it goes out of scope.
 */
#include "MainWindowWorld.h"
#include "SettingsStore.h"
#include "TestEnv.h"
#include "WindowFixtures.h"

#include "controls/cPopupMenu.h"
#include "controls/cSysTray.h"
#include "core/RegistryRoutines.h"
#include "core/mdlModes.h"
#include "listviews/ItemsTree.h"
#include "mainwindow/frmMain.h"
#include "options/frmAudioProp.h"
#include "options/frmOptions.h"
#include "settings/SettingsVariables.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QtTest>

namespace {

using testsupport::processDeletes;
using testsupport::settingsKey;

// Creates or truncates the file and writes a few bytes so that its existence can be tested later.
// A QVERIFY inside a void helper returns only from the helper, so a failed open marks the test
// failed while the caller carries on.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
}

// A main window as start-up leaves it (the two settings dialogs loaded hidden
// when a test asks), in a private world. Whatever is still loaded at the end
// is unloaded while that world exists.
using Fixture = testsupport::MainWindowWorld;

} // namespace

class tst_frmmain : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs the stored lWidth/lHeight strings with the outer size the window restores. By
    // the rows, nothing stored gives 876 by 496. A value under 3000 by 1000 twips, or one that is
    // not a number, gives 916 by 496. Accepted values are divided by 15.
    void restoresSizeWithLimits_data() {
        QTest::addColumn<QVariant>("width");
        QTest::addColumn<QVariant>("height");
        QTest::addColumn<QSize>("expected"); // pixels, 15 twips each
        QTest::newRow("nothing stored") << QVariant() << QVariant() << QSize(876, 496);
        QTest::newRow("just below the limits") << QVariant("2999") << QVariant("999") << QSize(916, 496);
        // 3000 by 1000 twips are the first accepted values: 3000/15 is 200 and 1000/15 is 66.67,
        // shown as 67 pixels.
        QTest::newRow("at the limits") << QVariant("3000") << QVariant("1000") << QSize(200, 67);
        QTest::newRow("letters") << QVariant("wide") << QVariant("high") << QSize(916, 496);
        // 15000 by 9000 twips is exactly 1000 by 600 pixels, so large values are taken as they are
        // and not cut down.
        QTest::newRow("large") << QVariant("15000") << QVariant("9000") << QSize(1000, 600);
        // Negative numbers fall below the limits and get the same fallback as letters.
        QTest::newRow("negative") << QVariant("-15000") << QVariant("-9000") << QSize(916, 496);
    }
    void restoresSizeWithLimits() {
        QFETCH(QVariant, width);
        QFETCH(QVariant, height);
        QFETCH(QSize, expected);
        Fixture f;
        const auto reg = settingsKey("General");
        // An invalid QVariant in a row means the value is not written at all, which is what
        // separates the nothing-stored default from the rejected-value fallback.
        if (width.isValid()) QVERIFY(reg.SetRegistryValue("lWidth", width, core::REG_SZ));
        if (height.isValid()) QVERIFY(reg.SetRegistryValue("lHeight", height, core::REG_SZ));

        // Loading leaves the window hidden. The size is checked before and after show() because a
        // window gains its frame only when shown, and the restored size must be the outer one in
        // both states.
        frmMain* main = f.load();

        QCOMPARE(main->frameGeometry().size(), expected);
        QVERIFY(!main->isVisible());
        QCOMPARE(main->windowTitle(), QString("Corvane 1.2"));
        QCOMPARE(main->lblTitle->text(), QString("Corvane 1.2"));
        // Once framed, the frame is inside the restored outer size.
        main->show();
        QCOMPARE(main->frameGeometry().size(), expected);
    }

    // Every link the tree and the list windows call is filled, and the main
    // window is the host the lower windows reach.
    void fillsEveryLinkAndHostsLowerWindows() {
        Fixture f;
        frmMain* main = f.load();
        // An empty Missing() on the tree's link is the check that nothing the tree calls through
        // it has been left unset.
        QCOMPARE(main->m_cTree->link().Missing(), QStringList());
        // The lower windows reach the main window only through this global host pointer. It must
        // be the frmMain itself while that window is loaded, and it must return to null once the
        // window is deleted.
        QCOMPARE(dialogs::mainWindowHost(), static_cast<dialogs::MainWindowHost*>(main));
        QCOMPARE(dialogs::mainWindowHost()->menuImages(), main->imgMenu);
        // The window is deleted directly rather than closed, to show that destruction alone clears
        // the host pointer.
        delete main;
        QCOMPARE(dialogs::mainWindowHost(), nullptr);
    }

    void trayIconFromLoadToExit() {
        Fixture f;
        frmMain* main = f.load();
        QVERIFY(main->cSysTray1->IconCreated());
        QCOMPARE(main->cSysTray1->ToolTipText(), QString("Corvane 1.2"));
        QCOMPARE(main->cSysTray1->IconFile(), f.env.home() + "/SysIcon/systrayicon.png");
        QVERIFY(!main->cSysTray1->Icon().isNull());
        QCOMPARE(f.openCaption(), QString("Hide"));
        // A QPointer is kept because the tray control may already be gone when destroyed fires; a
        // null pointer counts as removed, just like an icon that is no longer created.
        QPointer<cSysTray> tray = main->cSysTray1;
        bool removedBeforeUnload = false;
        // destroyed is emitted from QObject's destructor, so the flag records the tray's state at
        // the moment the window goes. The check therefore proves the icon was taken down by then.
        connect(main, &QObject::destroyed, this,
                [&] { removedBeforeUnload = !tray || !tray->IconCreated(); });
        QVERIFY(main->close());
        // Runs the deferred deletions queued by close(), without which the window would still
        // exist when the flag is checked.
        processDeletes();
        QVERIFY(removedBeforeUnload);
    }

    // The rows choose which of the two temporary sound files exist before exit. Exit must delete
    // those that are present and cope when one or both are absent.
    void exitStoresSizeUnloadsAndRemovesTempFiles_data() {
        QTest::addColumn<QStringList>("tempFiles");
        QTest::newRow("both") << QStringList{"tmpeditor.wav", "tmptts.wav"};
        QTest::newRow("only speech") << QStringList{"tmptts.wav"};
        QTest::newRow("none") << QStringList{};
    }
    void exitStoresSizeUnloadsAndRemovesTempFiles() {
        QFETCH(QStringList, tempFiles);
        Fixture f;
        for (const QString& name : tempFiles)
            touch(f.env.home() + "/" + name);
        // A WAV with another name in the same folder must survive, which shows that exit removes
        // only the two named files.
        touch(f.env.home() + "/keep.wav");
        // Both settings dialogs are loaded hidden so that the test can see exit unload them as
        // well.
        f.loadDialogs();
        frmMain* main = f.load();
        main->show();
        main->resize(700, 400);
        // The size is read after the resize because what gets stored is the outer size, frame
        // included, which is larger than the 700 by 400 requested.
        const QSize outer = main->frameGeometry().size();

        QVERIFY(main->close());
        processDeletes();

        QVERIFY(settings::g_bAppExiting);
        QVERIFY(!f.main);
        QVERIFY(!frmMain::instance());
        QVERIFY(!f.options);
        QVERIFY(!f.audioProp);
        // Exit clears the global audio-properties pointer as well as the fixture's own pointer to
        // that dialog.
        QVERIFY(!options::g_frmAudioProp);
        QVERIFY(!QFile::exists(f.env.home() + "/tmpeditor.wav"));
        QVERIFY(!QFile::exists(f.env.home() + "/tmptts.wav"));
        QVERIFY(QFile::exists(f.env.home() + "/keep.wav"));
        const auto reg = settingsKey("General");
        // The outer size, frame included, in twips.
        QVERIFY(outer.width() >= 700 && outer.height() >= 400);
        // The size is stored as outer pixels times 15 in decimal text. For example, a 716-pixel
        // outer width would be saved as "10740".
        QCOMPARE(reg.GetRegistryValue("lWidth"), QVariant(QString::number(outer.width() * 15)));
        QCOMPARE(reg.GetRegistryValue("lHeight"), QVariant(QString::number(outer.height() * 15)));
        // Registry strings, not numbers.
        QCOMPARE(reg.GetRegistryValue("lWidth").typeId(), QMetaType::QString);
        QCOMPARE(reg.GetRegistryValue("lHeight").typeId(), QMetaType::QString);
    }

    // The size saved at one exit must restore to the same outer size at the next load. If the
    // saved outer size were applied as a client size, the frame would be added once more at every
    // start.
    void sizeDoesNotGrowFromStartToStart() {
        Fixture f;
        frmMain* main = f.load();
        main->show();
        main->resize(640, 480);
        const QSize outer = main->frameGeometry().size();
        QVERIFY(main->close());
        processDeletes();
        // The first exit left the global exiting flag set, so it is cleared here so that the
        // second load begins as a fresh one.
        settings::g_bAppExiting = false;

        main = f.load();
        main->show();
        QCOMPARE(main->frameGeometry().size(), outer);
        QVERIFY(main->close());
        processDeletes();
        QCOMPARE(settingsKey("General").GetRegistryValue("lWidth"),
                 QVariant(QString::number(outer.width() * 15)));
    }

    // With the exit question turned on, a No answer must leave the window, both dialogs, the tray
    // icon, the temporary file and the registry as they were.
    void exitQuestionNoKeepsEverything() {
        Fixture f;
        touch(f.env.home() + "/tmptts.wav");
        f.loadDialogs();
        settings::g_bDisplayMSGWhenExit = true;
        frmMain* main = f.load();
        main->show();
        // Answers queued in the fake services are used in order by the message boxes; one No is
        // queued for the single question expected.
        f.env.services().msgBoxAnswers << core::vbNo;

        // close() returns false because the close event was refused after the No.
        QVERIFY(!main->close());
        processDeletes();

        QCOMPARE(f.env.services().messages.size(), 1);
        const auto& asked = f.env.services().messages.first();
        QCOMPARE(asked.prompt, QString("Are you sure you want to exit 'Corvane 1.2' ?"));
        QCOMPARE(asked.style, core::vbYesNo | core::vbInformation);
        QCOMPARE(asked.title, QString("Corvane 1.2"));
        QVERIFY(!settings::g_bAppExiting);
        QVERIFY(f.main && main->isVisible());
        QVERIFY(f.options && f.audioProp);
        QVERIFY(main->cSysTray1->IconCreated());
        QVERIFY(QFile::exists(f.env.home() + "/tmptts.wav"));
        // lWidth is written only by a completed exit, so finding no value shows that no part of
        // the exit ran.
        QVERIFY(!settingsKey("General").GetRegistryValue("lWidth").isValid());

        // The tray menu's Exit asks again; Yes ends it.
        f.env.services().msgBoxAnswers << core::vbYes;
        // IndexForKey turns the menu item's key into the index that the click handler takes.
        main->m_cMenu_Click(main->m_cMenu->IndexForKey("RC Exit"));
        processDeletes();
        // The second message shows the tray-menu Exit asked the question again rather than exiting
        // straight away.
        QCOMPARE(f.env.services().messages.size(), 2);
        QVERIFY(!f.main);
        QVERIFY(!f.options && !f.audioProp);
        QVERIFY(!QFile::exists(f.env.home() + "/tmptts.wav"));
        QVERIFY(settingsKey("General").GetRegistryValue("lWidth").isValid());
    }

    // SessionEnding stands for the system ending the session. The exit runs without asking even
    // though the question is switched on, and it still removes temporary files and stores the
    // size.
    void sessionEndExitsWithoutTheQuestion() {
        Fixture f;
        settings::g_bDisplayMSGWhenExit = true;
        touch(f.env.home() + "/tmpeditor.wav");
        frmMain* main = f.load();
        main->show();

        main->SessionEnding();
        processDeletes();

        QVERIFY(f.env.services().messages.isEmpty());
        QVERIFY(!f.main);
        QVERIFY(settings::g_bAppExiting);
        QVERIFY(!QFile::exists(f.env.home() + "/tmpeditor.wav"));
        QVERIFY(settingsKey("General").GetRegistryValue("lHeight").isValid());
    }

    // Each row gives the window state before the click, whether the click comes from the tray icon
    // or from the tray menu's Open item, and whether that first click hides the window to the
    // tray.
    void trayLeftClick_data() {
        QTest::addColumn<QString>("startState");
        QTest::addColumn<bool>("viaMenu");
        QTest::addColumn<bool>("hiddenAfterFirst");
        QTest::newRow("normal") << "normal" << false << true;
        QTest::newRow("normal, tray menu") << "normal" << true << true;
        QTest::newRow("minimised to the taskbar") << "minimized" << false << true;
        // A maximised window is not sent to the tray by the first click; it stays visible and
        // maximised, and the menu keeps offering Hide.
        QTest::newRow("maximised") << "maximized" << false << false;
    }
    void trayLeftClick() {
        QFETCH(QString, startState);
        QFETCH(bool, viaMenu);
        QFETCH(bool, hiddenAfterFirst);
        Fixture f;
        frmMain* main = f.load();
        if (startState == "minimized")
            main->showMinimized();
        else if (startState == "maximized")
            main->showMaximized();
        else
            main->show();
        auto click = [&] {
            // Both routes must behave alike; cSysTray1_TrayClick(1) is the left click this test is
            // named for.
            if (viaMenu)
                main->m_cMenu_Click(main->m_cMenu->IndexForKey("RC Open"));
            else
                main->cSysTray1_TrayClick(1);
        };

        click();
        if (!hiddenAfterFirst) {
            QVERIFY(main->isVisible());
            QVERIFY(main->isMaximized());
            QVERIFY(!main->m_bInTray);
            QCOMPARE(f.openCaption(), QString("Hide"));
            return;
        }
        // Being in the tray means hidden and minimised at once, with m_bInTray set and the tray
        // menu offering Show.
        QVERIFY(!main->isVisible());
        QVERIFY(main->isMinimized());
        QVERIFY(main->m_bInTray);
        QCOMPARE(f.openCaption(), QString("Show"));

        click();
        QVERIFY(main->isVisible());
        // Masking with both flags checks that the second click returns the window to the normal
        // state, neither minimised nor maximised, even when it started out minimised.
        QCOMPARE(main->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowStates());
        QVERIFY(!main->m_bInTray);
        QCOMPARE(f.openCaption(), QString("Hide"));

        // Other buttons than left and right do nothing.
        main->cSysTray1_TrayClick(3);
        QVERIFY(main->isVisible());

        // The tray menu's Exit ends the program also while the window is in the tray.
        click();
        QVERIFY(!main->isVisible());
        main->m_cMenu_Click(main->m_cMenu->IndexForKey("RC Exit"));
        processDeletes();
        QVERIFY(!f.main);
        // A stored width shows that the whole exit ran from the hidden state, including saving the
        // size.
        QVERIFY(settingsKey("General").GetRegistryValue("lWidth").isValid());
    }
};

QTEST_MAIN(tst_frmmain)
#include "tst_frmmain.moc"
