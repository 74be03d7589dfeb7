// The splash window: its fade-in on the injected clock, what it draws and
// when, and a double click that closes it for good while loading goes on.
#include "StartupSession.h"

#include "core/mdlModes.h"
#include "dialogs/frmSplash.h"
#include "dialogs/mdlMain.h"

#include <QLabel>
#include <QTimer>
#include <QtTest>

using Session = testsupport::StartupSession;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget* widget, int* paints) : m_paints(paints) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++*m_paints;
        return false;
    }

private:
    int* m_paints;
};

} // namespace

class tst_splash : public QObject {
    Q_OBJECT
private slots:
    // Each of the fade's 26 steps sets its opacity, then dispatches the
    // pending events until the clock has gone on by more than 5 ms; the
    // clock here goes on by 2 ms a reading, so a step reads it four times
    // (0, 2, 4, 6) and 6 ms end it. A double click that arrives during the
    // fade is answered in it.
    void splashFadesInStepByStepOnTheClock() {
        Session s;
        core::InitModes();
        frmSplash splash;
        splash.Form_Load();
        splash.show();
        qint64 now = 0;
        QList<QPair<double, qint64>> readings; // opacity, clock
        splash.SetFadeClock([&] {
            readings.append({splash.windowOpacity(), now});
            const qint64 t = now;
            now += 2;
            return t;
        });
        int dispatchedAtOpacity = -1;
        QTimer::singleShot(0, &splash, [&] { dispatchedAtOpacity = qRound(splash.windowOpacity() * 255); });

        splash.FadeIn();

        QList<int> expectedFade;
        for (int opacity = 0; opacity <= 250; opacity += 10)
            expectedFade << opacity;
        expectedFade << 255;
        QCOMPARE(splash.FadeSteps(), expectedFade);
        QCOMPARE(readings.size(), 26 * 4);
        for (int step = 0; step < 26; ++step) {
            const auto first = readings.at(step * 4);
            const auto last = readings.at(step * 4 + 3);
            QCOMPARE(qRound(first.first * 255), expectedFade.at(step));
            QCOMPARE(qRound(last.first * 255), expectedFade.at(step));
            QVERIFY(last.second - first.second > 5);
        }
        QCOMPARE(splash.windowOpacity(), 1.0);
        QCOMPARE(dispatchedAtOpacity, 0);
    }

    // Shown, the splash is not drawn while it is fully transparent; the fade's
    // first step draws it, and what it draws holds the title on the title
    // bar's colour and the version below.
    void splashIsDrawnByTheFadeBeforeItCanBeSeen() {
        Session s;
        core::InitModes();
        frmSplash splash;
        splash.Form_Load();
        int paints = 0;
        int paintsWhenSeen = -1;
        PaintCounter counter(&splash, &paints);
        splash.show();
        QCoreApplication::processEvents();
        QCOMPARE(paints, 0);

        qint64 now = 0;
        splash.SetFadeClock([&] {
            if (paintsWhenSeen < 0 && splash.windowOpacity() > 0) paintsWhenSeen = paints;
            return now += 2;
        });
        splash.FadeIn();
        QCOMPARE(paintsWhenSeen, 1);

        const QImage image = splash.grab().toImage();
        QCOMPARE(image.size(), QSize(268, 83));
        // Text is drawn where the labels stand: some pixels of the title's
        // and the version's rows differ from the background at their left.
        const auto inkIn = [&image](const QRect& area) {
            const QRgb back = image.pixel(area.right(), area.top());
            int ink = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (image.pixel(x, y) != back) ++ink;
            return ink;
        };
        QVERIFY(inkIn(splash.lblAppTitle->geometry().adjusted(2, 4, -40, -4)) > 20);
        QVERIFY(inkIn(splash.lblVersion->geometry().adjusted(2, 2, -80, -2)) > 10);
    }

    // Work given to the fade runs in its waits, after the splash has been
    // drawn: early in a step (the clock here goes on by 2 ms a reading, so a
    // piece runs at 2 ms into each step and the next would find only 1 ms of
    // the 3 left), one a step; the steps keep their opacities and their 6 ms,
    // and pieces beyond the 26 steps are dropped.
    void fadeWorkRunsEarlyInTheStepsAfterTheFirstPaint() {
        Session s;
        core::InitModes();
        frmSplash splash;
        splash.Form_Load();
        int paints = 0;
        PaintCounter counter(&splash, &paints);
        splash.show();
        qint64 now = 0;
        splash.SetFadeClock([&] { return now += 2; });
        struct Ran {
            int opacity;
            int paints;
        };
        QList<Ran> ran;
        for (int piece = 0; piece < 30; ++piece)
            splash.AddFadeWork([&] { ran.append({qRound(splash.windowOpacity() * 255), paints}); });

        splash.FadeIn();

        QCOMPARE(ran.size(), 26);
        for (int step = 0; step < 26; ++step) {
            QCOMPARE(ran.at(step).opacity, step * 10);
            QVERIFY(ran.at(step).paints >= 1);
        }
        QCOMPARE(splash.FadeSteps().size(), 27);
        // Four readings a step: its start, 2 ms in (a piece runs), 4 ms in (no
        // room for another) and 6 ms in (its end).
        QCOMPARE(now, 26 * 8);
        // What was dropped stays dropped: a later fade has nothing left to run.
        ran.clear();
        splash.FadeIn();
        QVERIFY(ran.isEmpty());
    }

    void splashDoubleClickClosesForGood() {
        Session s;
        core::InitModes();
        const bool wasVisible = dialogs::g_bSplashVisible;
        dialogs::g_bSplashVisible = true;
        {
            frmSplash splash;
            QCOMPARE(splash.lblStat->text(), QString("Loading..."));
            splash.Form_Load();
            QCOMPARE(splash.windowOpacity(), 0.0);
            QVERIFY(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            QCOMPARE(splash.size(), QSize(268, 83));
            splash.show();

            QTest::mouseDClick(&splash, Qt::LeftButton, Qt::NoModifier, QPoint(4, 78));
            QVERIFY(!splash.isVisible());
            QVERIFY(splash.ClosedByUser());

            // Loading goes on: the status still arrives, the splash stays closed.
            dialogs::SetSplashStatus("Loading GUI...");
            QCOMPARE(splash.lblStat->text(), QString("Loading GUI..."));
            QVERIFY(!splash.isVisible());
        }
        QVERIFY(!dialogs::g_frmSplash);
        dialogs::SetSplashStatus("nothing to write to");
        dialogs::g_bSplashVisible = wasVisible;
    }
};

QTEST_MAIN(tst_splash)
#include "tst_splash.moc"
