// The program started where FFmpeg cannot be loaded (CTest points
// CORVANE_FFMPEG_DIR at nothing): its window comes up, the files whose
// headers say what they hold are read without it, and it says once, when the
// first worker that needs FFmpeg cannot load it, that audio files cannot be
// played or converted until it is installed.
#include "ListFixtures.h"
#include "StartupSession.h"

#include "app/StartApplication.h"
#include "mainwindow/frmMain.h"
#include "workerhost/MediaWorkers.h"

#include <QtTest>

#include <thread>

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
        // Nothing at the start needs FFmpeg; a file whose header says what
        // it holds is read without it. One that only FFmpeg could read (its
        // first bytes name no format) is the first need.
        const QString folder = s.env.path("files");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(testsupport::writeSilentWav(folder + "/tone.wav", 0.5));
        QFile odd(folder + "/odd.bin");
        QVERIFY(odd.open(QIODevice::WriteOnly) && odd.write(QByteArray(4096, 'Z')) == 4096);
        odd.close();
        // The examiner made ready after the start comes up without FFmpeg,
        // and nothing is said of it.
        QTRY_VERIFY_WITH_TIMEOUT(!workerhost::media::ExaminerPids().empty(), 60000);
        wire::MediaFacts tone, unknown, again;
        std::thread([&] { tone = workerhost::media::Examine(folder + "/tone.wav"); }).join();
        QCOMPARE(tone.result, wire::Examination::Ok);
        QCOMPARE(tone.durationMs, 500);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(messages.size(), 0);
        std::thread([&] {
            unknown = workerhost::media::Examine(folder + "/odd.bin");
            again = workerhost::media::Examine(folder + "/odd.bin");
        }).join();
        QCOMPARE(unknown.result, wire::Examination::NoExaminer);
        QCOMPARE(again.result, wire::Examination::NoExaminer);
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
