#include "ExaminerRequests.h"
#include "HeldExaminers.h"
#include "ListFixtures.h"
#include "StartupSession.h"
#include "TestEnv.h"
#include "WindowFixtures.h"

#include "app/StartApplication.h"
#include "controls/cGrid.h"
#include "controls/cPopupMenu.h"
#include "controls/cProgressBar.h"
#include "controls/cStatusBar.h"
#include "controls/cSysTray.h"
#include "core/mdlModes.h"
#include "dialogs/frmSplash.h"
#include "dialogs/mdlMain.h"
#include "mainwindow/frmMain.h"
#include "options/frmAudioProp.h"
#include "options/frmOptions.h"
#include "settings/SettingsVariables.h"
#include "threads/OffGuiThread.h"
#include "workerhost/MediaWorkers.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

namespace {

const QString kNotInstalled =
    "This program cannot run, please reinstall the software or connect to the sofrware "
    "aurhor.\r\n\r\nThe main reistry key doesn't existed.";

using Session = testsupport::StartupSession;

bool noWindowLoaded() {
    return !frmMain::instance() && !frmOptions::loadedInstance() && !options::g_frmAudioProp &&
           !dialogs::g_frmSplash;
}

// Counts the splash's paints: how many came before its fade began (the first
// time the fade asks its clock), and how many before it was first seen (the
// first reading of the clock at an opacity above 0).
class SplashPaints : public QObject {
public:
    int paints = 0;
    int beforeFade = -1;
    int beforeSeen = -1;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only these two: the splash is not looked at while it is being
        // destroyed (a half-destroyed splash is no longer a frmSplash).
        if (event->type() != QEvent::Paint && event->type() != QEvent::Show) return false;
        QWidget* splash = dialogs::g_frmSplash;
        if (!splash || watched != splash) return false;
        if (event->type() == QEvent::Paint) ++paints;
        if (event->type() == QEvent::Show && !m_clockSet) {
            m_clockSet = true;
            dialogs::g_frmSplash->SetFadeClock([this] {
                if (beforeFade < 0) beforeFade = paints;
                if (beforeSeen < 0 && dialogs::g_frmSplash && dialogs::g_frmSplash->windowOpacity() > 0)
                    beforeSeen = paints;
                return m_clock.elapsed();
            });
            m_clock.start();
        }
        return false;
    }

private:
    bool m_clockSet = false;
    QElapsedTimer m_clock;
};

// Notes what the examining workers had answered when the main window was
// first shown.
class ShownBeforeAnswers : public QObject {
public:
    explicit ShownBeforeAnswers(const testsupport::ExaminerRequests& requests) : m_requests(requests) {
        qApp->installEventFilter(this);
    }
    ~ShownBeforeAnswers() override { qApp->removeEventFilter(this); }
    bool shown = false;
    int answersThen = -1; // requests answered or ended, and examinations returned
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (shown || event->type() != QEvent::Show || !qobject_cast<frmMain*>(watched)) return false;
        shown = true;
        const auto log = m_requests.log();
        answersThen = int(std::count_if(log.begin(), log.end(), [](const auto& e) {
            return e.event == workerhost::media::RequestEvent::Done ||
                   e.event == workerhost::media::RequestEvent::Answered;
        }));
        return false;
    }

private:
    const testsupport::ExaminerRequests& m_requests;
};

// The first list, "Songs", of `count` one-second WAVs; its files.
QStringList writeFirstList(testsupport::TestEnv& env, int count) {
    QDir().mkpath(env.path("audio"));
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files << env.path(QStringLiteral("audio/song %1.wav").arg(i));
        if (!testsupport::writeSilentWav(files.last(), 1.0)) return {};
    }
    QDir().mkpath(env.home() + "/Main");
    if (!testsupport::writeMarkedList(env.home() + "/Main/Songs.flst", files)) return {};
    return files;
}

// Whether a library whose file name starts with `name` is mapped into this process.
bool libraryMapped(const QByteArray& name) {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("/" + name);
}

QString listStatus(frmMain* main) {
    return main->cStatusBar1->PanelText("Items List Properties");
}

} // namespace

class tst_startup : public QObject {
    Q_OBJECT
private slots:
    void missingInstallationRefusesToStart() {
        Session s(false);
        QTemporaryDir emptyInstall;
        qputenv("CORVANE_INSTALL_DIR", emptyInstall.path().toUtf8());
        QStringList steps;
        dialogs::SetStartupObserver(
            [&](const QString& step, const QString& detail) { steps << step + ":" + detail; });

        QVERIFY(!app::StartApplication(QString()));

        QCOMPARE(s.env.services().messages.size(), 1);
        const auto& shown = s.env.services().messages.first();
        QCOMPARE(shown.prompt, kNotInstalled);
        QCOMPARE(shown.style, int(core::vbInformation));
        QCOMPARE(shown.title, QString("Corvane"));
        QVERIFY(steps.isEmpty());
        QVERIFY(noWindowLoaded());
        QVERIFY(!QFile::exists(s.env.home() + "/SysIcon"));
        // A start refused there leaves no trace: not even an empty settings store.
        QVERIFY(!QFileInfo::exists(s.env.registry()));
        QDirIterator written(s.env.root(),
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        QStringList files;
        while (written.hasNext()) {
            const QFileInfo entry(written.next());
            if (!entry.isDir()) files << entry.filePath();
        }
        QCOMPARE(files, QStringList());
    }

    void unreadableSettingsStoreRefusesToStart() {
        Session s(false);
        const QByteArray garbage = "this is not a settings store, and must stay as it is\n";
        {
            QFile file(s.env.registry());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }

        QVERIFY(!app::StartApplication(QString()));

        QCOMPARE(s.env.services().messages.size(), 1);
        const auto& shown = s.env.services().messages.first();
        QVERIFY(!shown.prompt.isEmpty());
        QVERIFY(shown.prompt != kNotInstalled);
        QCOMPARE(shown.style, int(core::vbCritical));
        QCOMPARE(shown.title, QString("Corvane"));
        QVERIFY(noWindowLoaded());
        QFile file(s.env.registry());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), garbage);
    }

    void startLoadsInOrderBehindTheSplash() {
        Session s;
        QStringList steps;
        QStringList statusAtLoad;
        QList<int> fade;
        QStringList splashTexts;
        bool splashShownWhileLoading = true;
        bool dialogsHidden = true;
        dialogs::SetStartupObserver([&](const QString& step, const QString& detail) {
            steps << step + ":" + detail;
            QVERIFY(dialogs::g_frmSplash);
            splashShownWhileLoading &=
                dialogs::g_frmSplash->isVisible() && dialogs::g_frmSplash->windowOpacity() == 1.0;
            if (step == "loaded") statusAtLoad << dialogs::g_frmSplash->lblStat->text();
            if (steps.size() == 1) {
                fade = dialogs::g_frmSplash->FadeSteps();
                splashTexts << dialogs::g_frmSplash->windowTitle()
                            << dialogs::g_frmSplash->lblAppTitle->text()
                            << dialogs::g_frmSplash->lblVersion->text();
            }
            if (frmOptions::loadedInstance()) dialogsHidden &= !frmOptions::loadedInstance()->isVisible();
            if (options::g_frmAudioProp) dialogsHidden &= !options::g_frmAudioProp->isVisible();
        });

        SplashPaints paints;
        qApp->installEventFilter(&paints);
        QVERIFY(app::StartApplication(QString()));
        qApp->removeEventFilter(&paints);
        // Drawn once, in the fade's first wait (while still fully
        // transparent), before anything of it can be seen.
        QCOMPARE(paints.beforeFade, 0);
        QCOMPARE(paints.beforeSeen, 1);

        QCOMPARE(steps, QStringList({"status:Loading options...", "loaded:frmOptions",
                                     "status:Loading audio properties...", "loaded:g_frmAudioProp",
                                     "status:Loading GUI...", "loaded:frmMain"}));
        QCOMPARE(statusAtLoad,
                 QStringList({"Loading options...", "Loading audio properties...", "Loading GUI..."}));
        QVERIFY(splashShownWhileLoading);
        QVERIFY(dialogsHidden);
        QCOMPARE(splashTexts, QStringList({"Corvane 1.2", "Corvane 1.2", "Version 1.2.1"}));

        QList<int> expectedFade;
        for (int opacity = 0; opacity <= 250; opacity += 10)
            expectedFade << opacity;
        expectedFade << 255;
        QCOMPARE(fade, expectedFade);

        QVERIFY(!dialogs::g_frmSplash);
        QVERIFY(dialogs::g_bSplashVisible);
        frmMain* main = frmMain::instance();
        QVERIFY(main);
        QCOMPARE(main->windowTitle(), QString("Corvane 1.2"));
        QCOMPARE(main->objectName(), QString("frmMain"));
        QVERIFY(main->isVisible());
        // The settings are read; the dialogs are built, hidden, when first needed.
        QVERIFY(!frmOptions::loadedInstance() && !options::g_frmAudioProp);
        QVERIFY(frmOptions::instance() && !frmOptions::instance()->isVisible());
        QCOMPARE(QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion(),
                 QString("Corvane 1.2"));
        // No display name: the desktop would append it to every other window's caption.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QString("Corvane"));
        QVERIFY(s.env.services().messages.isEmpty());
    }

    // The program itself, started as a user starts it: its window comes up
    // on a new folder and store (drawn: the picture it takes of itself on
    // request) and it ends by itself, the first thread being Qt's main one.
    // In a session that names no message bus it launches none: the bus
    // library's launcher, first on the PATH here, is never run.
    void theProgramStartsAndShowsItsWindow() {
        Session s(false);
        const QString shot = s.env.path("window.png");
        const QString launcherRan = s.env.path("bus launcher ran");
        QVERIFY(QDir().mkpath(s.env.path("bin")));
        const QString launcher = s.env.path("bin/dbus-launch");
        {
            QFile script(launcher);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\ntouch '" + QFile::encodeName(launcherRan) + "'\nexit 1\n");
        }
        QVERIFY(QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("CORVANE_SCREENSHOT", shot);
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.insert("DISPLAY", ":4242");
        environment.insert("PATH", s.env.path("bin") + ":" + environment.value("PATH"));
        program.setProcessEnvironment(environment);
        program.start(QCoreApplication::applicationDirPath() + "/corvane", {});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        QVERIFY(program.waitForFinished(120000));
        const QByteArray errors = program.readAllStandardError();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, errors.constData());
        QVERIFY2(!errors.contains("not created in the main() thread"), errors.constData());
        const QImage window(shot);
        QVERIFY(!window.isNull());
        QVERIFY(window.width() > 400 && window.height() > 200);
        // The first start installed the settings and the assets.
        QVERIFY(QFileInfo::exists(s.env.registry()));
        QVERIFY(QFileInfo::exists(s.env.home() + "/SysIcon/systrayicon.png"));
        QVERIFY(!QFileInfo::exists(launcherRan));
    }

    // Examining workers that take the first list's files and answer nothing
    // hold up neither the window nor its events: it shows before anything
    // is answered, draws and runs what is queued to it meanwhile and says
    // that the items are being examined; its rows come in once the workers
    // answer.
    void windowShowsBeforeTheFirstListIsExamined() {
        Session s;
        testsupport::HeldExaminers held(s.env.path("held"));
        QVERIFY(held.fill(s.env.path("warm")));
        const int kFiles = 10;
        QCOMPARE(writeFirstList(s.env, kFiles).size(), kFiles);
        const testsupport::ExaminerRequests requests;
        ShownBeforeAnswers watch(requests);

        QVERIFY(app::StartApplication(QString()));
        QVERIFY(watch.shown);
        QCOMPARE(watch.answersThen, 0);
        frmMain* main = frmMain::instance();
        QVERIFY(main && main->isVisible());
        // The files are out at every worker, and none has answered.
        QTRY_VERIFY_WITH_TIMEOUT(held.workers() >= std::min(kFiles, workerhost::media::ExaminerCount()),
                                 60000);
        QVERIFY(!main->grab().isNull());
        bool ran = false;
        QMetaObject::invokeMethod(
            main, [&ran] { ran = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(ran);
        QCOMPARE(main->cGrid1->Rows(), 0);
        QVERIFY2(listStatus(main).startsWith("Examining the items"), qPrintable(listStatus(main)));
        QVERIFY(main->prgStatus->isVisibleTo(main->cStatusBar1));

        held.release();
        QTRY_COMPARE_WITH_TIMEOUT(main->cGrid1->Rows(), kFiles, 60000);
        QTRY_VERIFY(!main->prgStatus->isVisibleTo(main->cStatusBar1));
        QVERIFY2(listStatus(main).startsWith(QString("%1 Items, ").arg(kFiles)),
                 qPrintable(listStatus(main)));
    }

    // The program's process never loads FFmpeg to start: its first list is
    // examined by the workers, and once the work deferred past the window's
    // first frame has run (the workers prepared for the next file), a file
    // is still examined and FFmpeg is still only in the workers.
    void startsWithoutFFmpegInTheProgram() {
        Session s;
        const int kFiles = 3;
        const QStringList files = writeFirstList(s.env, kFiles);
        QCOMPARE(files.size(), kFiles);
        QVERIFY(app::StartApplication(QString()));
        frmMain* main = frmMain::instance();
        QVERIFY(main);
        QTRY_COMPARE_WITH_TIMEOUT(main->cGrid1->Rows(), kFiles, 60000);
        // A timer set now, longer than any the start set, fires after them;
        // what they started on the thread pool has then ended too.
        bool later = false;
        QTimer::singleShot(1000, [&later] { later = true; });
        QTRY_VERIFY_WITH_TIMEOUT(later, 60000);
        QThreadPool::globalInstance()->waitForDone();
        wire::MediaFacts facts;
        threads::WaitOffGuiThread([&] { facts = workerhost::media::Examine(files.first()); },
                                  QEventLoop::AllEvents);
        QCOMPARE(facts.result, wire::Examination::Ok);
        QVERIFY(!workerhost::media::LiveWorkerPids().empty());
        QVERIFY(!libraryMapped("libavformat.so"));
        QVERIFY(!libraryMapped("libavcodec.so"));
    }

    // The window closes at once while its first list's files are held at
    // workers that answer nothing, and the list stays as it was.
    void windowClosesWhileTheFirstListIsExamined() {
        Session s;
        testsupport::HeldExaminers held(s.env.path("held"));
        QVERIFY(held.fill(s.env.path("warm")));
        QCOMPARE(writeFirstList(s.env, 3).size(), 3);
        const QByteArray before = testsupport::fileBytes(s.env.home() + "/Main/Songs.flst");
        QVERIFY(app::StartApplication(QString()));
        QPointer<frmMain> main = frmMain::instance();
        QVERIFY(main && main->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(held.workers() >= 1, 60000);
        settings::g_bDisplayMSGWhenExit = false;
        main->close();
        testsupport::processDeletes();
        QVERIFY(main.isNull());
        QCOMPARE(testsupport::fileBytes(s.env.home() + "/Main/Songs.flst"), before);
    }

    void trayStartSwitch_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<bool>("inTray");
        QTest::addColumn<QString>("openCaption");
        QTest::newRow("no switch") << "" << true << true << false << false << "Hide";
        QTest::newRow("-st") << "-st" << true << false << true << true << "Show";
        QTest::newRow("capitals") << "-ST" << true << true << false << false << "Hide";
        QTest::newRow("further argument") << "-st x" << true << true << false << false << "Hide";
        QTest::newRow("leading blank") << " -st" << true << true << false << false << "Hide";
        QTest::newRow("-st without a tray") << "-st" << false << true << true << false << "Hide";
    }
    void trayStartSwitch() {
        QFETCH(QString, commandLine);
        QFETCH(bool, trayAvailable);
        QFETCH(bool, visible);
        QFETCH(bool, minimized);
        QFETCH(bool, inTray);
        QFETCH(QString, openCaption);
        Session s;
        cSysTray::OverrideAvailable(trayAvailable);

        QVERIFY(app::StartApplication(commandLine));

        frmMain* main = frmMain::instance();
        QVERIFY(main);
        QCOMPARE(main->isVisible(), visible);
        QCOMPARE(main->isMinimized(), minimized);
        QCOMPARE(main->m_bInTray, inTray);
        const qint32 open = main->m_cMenu->IndexForKey("RC Open");
        QCOMPARE(main->m_cMenu->Caption(open), openCaption);
        QCOMPARE(dialogs::Command(), commandLine);

        if (inTray) {
            // The tray menu's "Show" brings the window back in the normal state.
            main->m_cMenu_Click(open);
            QVERIFY(main->isVisible());
            QVERIFY(!main->isMinimized());
            QVERIFY(!main->m_bInTray);
            QCOMPARE(main->m_cMenu->Caption(open), QString("Hide"));
        }
    }
};

QTEST_MAIN(tst_startup)
#include "tst_startup.moc"
