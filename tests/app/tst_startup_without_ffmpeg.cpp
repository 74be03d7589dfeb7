// The program started where FFmpeg cannot be loaded (CTest points
// CORVANE_FFMPEG_DIR at nothing): its window comes up and it says once, when
// the workers that would read the files cannot load it, that audio files
// cannot be read until FFmpeg is installed.
#include "StartupSession.h"

#include "app/StartApplication.h"
#include "mainwindow/frmMain.h"
#include "workerhost/MediaWorkers.h"

#include <QtTest>

class tst_startup_without_ffmpeg : public QObject {
    Q_OBJECT
private slots:
    void missingFFmpegIsSaidOnce() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("CORVANE_FFMPEG_DIR"),
                 "run through CTest, which points it at nothing");
        testsupport::StartupSession s;
        QVERIFY(app::StartApplication(QString()));
        QVERIFY(frmMain::instance() && frmMain::instance()->isVisible());
        const auto& messages = s.env.services().messages;
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 60000);
        QVERIFY2(messages.first().prompt.startsWith("The FFmpeg libraries could not be loaded (") &&
                     messages.first().prompt.contains("libav") &&
                     messages.first().prompt.endsWith("). Audio files cannot be read, played or converted "
                                                      "until they are installed."),
                 qPrintable(messages.first().prompt));
        QCOMPARE(messages.first().style, int(core::vbCritical));
        // Nothing more comes of it: once every worker start under way has
        // ended and what they queued here has run, the message is still one.
        workerhost::media::StopIdleWorkers();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(messages.size(), 1);
    }
};

QTEST_MAIN(tst_startup_without_ffmpeg)
#include "tst_startup_without_ffmpeg.moc"
