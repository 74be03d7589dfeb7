/*
 * Exercises the turn-off countdown window. Each test builds a Countdown, which sets up a private
 * test environment, loads and shows the window, and then drives the window's timer by hand through
 * tick() instead of waiting on the one-second timer. The environment's services count power-off
 * requests and keep any message boxes, so the tests can check how often the platform was asked to
 * turn off and that no box was shown. Cancel and the close box stop the countdown, while Turn Off
 * Now and a count of zero request the power-off at once. The last test also checks that the main
 * window goes away and that a refused request is logged.
 */
#include "MainWindowWorld.h"
#include "TestEnv.h"

#include "core/mdlModes.h"
#include "core/mdlShutDown.h"
#include "dialogs/frmTurnOff.h"
#include "mainwindow/frmMain.h"
#include "settings/SettingsVariables.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace {

using testsupport::processDeletes;

// A shown countdown window in a private world.
struct Countdown {
    // The body runs after every member is built, and env is built first, so the modes and the form
    // load inside the environment that TestEnv sets up.
    Countdown() {
        core::InitModes();
        window.Form_Load();
        window.show();
    }
    QStringList ticks() const { return shown; }
    // Calls the timer handler directly, one simulated second, and records the label afterwards, so
    // ticks() lists what the countdown showed after each step.
    void tick() {
        window.Timer1_Timer();
        shown.append(window.lblSecToShutDown->text());
    }
    // Declared before window, so it is constructed before the window and destroyed after it.
    testsupport::TestEnv env;
    frmTurnOff window;
    QStringList shown;
};

} // namespace

class tst_turnoff : public QObject {
    Q_OBJECT
private slots:
    void countsDownThenPowersOff() {
        Countdown c;
        QCOMPARE(c.window.windowTitle(), QString("Turn Off Computer"));
        QCOMPARE(c.window.lblApplInfo->text(), QString("Corvane 1.2"));

        // Starting at 3 shows 3 at once. Three ticks then show 2, 1 and 0, and the third tick, on
        // reaching 0, powers off, stops the timer and hides the window.
        c.window.StartShutDown(3);
        QCOMPARE(c.window.lblSecToShutDown->text(), QString("3"));
        QVERIFY(c.window.Timer1->isActive());
        QCOMPARE(c.window.Timer1->interval(), 1000);

        c.tick();
        c.tick();
        QCOMPARE(c.env.services().powerOffs, 0);
        QVERIFY(c.window.isVisible());
        c.tick();
        QCOMPARE(c.ticks(), QStringList({"2", "1", "0"}));
        QCOMPARE(c.env.services().powerOffs, 1);
        QVERIFY(!c.window.Timer1->isActive());
        QVERIFY(!c.window.isVisible());
        QVERIFY(c.env.services().messages.isEmpty());
    }

    void cancelStopsEverything_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("close box") << true;
    }
    void cancelStopsEverything() {
        QFETCH(bool, closeBox);
        Countdown c;
        c.window.StartShutDown(30);
        // Ten ticks from 30 leave 20, checked below, so the cancel lands in the middle of a
        // running countdown.
        for (int i = 0; i < 10; ++i)
            c.tick();
        QCOMPARE(c.window.lblSecToShutDown->text(), QString("20"));

        // Both ways out, close() for the close box and the Cancel handler, must leave the window
        // hidden, the timer stopped and nothing powered off.
        if (closeBox)
            c.window.close();
        else
            c.window.cmdCancel_Click();

        QVERIFY(!c.window.isVisible());
        QVERIFY(!c.window.Timer1->isActive());
        QCOMPARE(c.env.services().powerOffs, 0);
    }

    void shutdownNow() {
        Countdown c;
        c.window.StartShutDown(30);
        // Turn Off Now sets the count to zero, so the label and lNumOfSecToShutDown both read 0,
        // and it powers off once without any tick.
        c.window.cmdTurnOffNow_Click();
        QCOMPARE(c.window.lblSecToShutDown->text(), QString("0"));
        QCOMPARE(c.window.lNumOfSecToShutDown, 0);
        QCOMPARE(c.env.services().powerOffs, 1);
        QVERIFY(!c.window.Timer1->isActive());
        QVERIFY(!c.window.isVisible());
    }

    // The program ends after the request, also when the platform refuses;
    // a refusal is logged, never put in a box that an unattended job would
    // wait on.
    void closesMainWindow_data() {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }
    void closesMainWindow() {
        QFETCH(bool, accepted);
        Countdown c;
        // The exit flags start from known values. g_bAppExiting is reset again at the end because
        // the path through shutdown may set it.
        settings::g_bAppExiting = false;
        settings::g_bDisplayMSGWhenExit = false;
        QPointer<frmMain> main = testsupport::loadMainWindow();
        main->show();
        // Only what the countdown shows counts here.
        c.env.services().messages.clear();
        c.env.services().powerOffResult = accepted;
        QStringList logged;
        // Replaces the window's logger so the refusal text can be checked.
        c.window.LogLine = [&](const QString& line) { logged << line; };

        // A count of zero powers off at once, with no tick.
        c.window.StartShutDown(0);

        QCOMPARE(c.env.services().powerOffs, 1);
        QVERIFY(!c.window.isVisible());
        // Runs deferred deletions, so a main window deleted later shows as a null QPointer.
        processDeletes();
        // The main window counts as gone whether it was deleted or only hidden. It is closed and
        // deletions run before the checks, since a failing check returns at once.
        const bool mainGone = main.isNull() || !main->isVisible();
        if (main) {
            main->close();
            processDeletes();
        }
        settings::g_bAppExiting = false;
        QVERIFY(mainGone);
        QVERIFY(c.env.services().messages.isEmpty());
        if (accepted) {
            QVERIFY(logged.isEmpty());
        } else {
            QCOMPARE(logged.size(), 1);
            QVERIFY(logged.first().contains("could not be turned off"));
            QVERIFY(logged.first().contains("refused by the test"));
            // The refusal is also kept as the last shutdown error, with its number and a source
            // ending in .mShutDown.
            QCOMPARE(core::LastShutdownError().number, core::kErrShutdownFailed);
            QVERIFY(core::LastShutdownError().source.endsWith(".mShutDown"));
        }
    }
};

QTEST_MAIN(tst_turnoff)
#include "tst_turnoff.moc"
