// A decoder let go on the GUI thread while its read-ahead is on its way: the
// answer is drained on another thread, which hands the worker back for the
// next file, so a slow or stopped worker never holds the window. Linked with
// the GUI library: only an application with windows has a GUI thread.
#include "MediaTools.h"
#include "TestEnv.h"
#include "audio/AudioDecoder.h"
#include "workerhost/MediaWorkers.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

class tst_decoder_teardown : public QObject {
    Q_OBJECT

private slots:
    void closingOnTheGuiThreadNeverWaitsForTheWorker() {
        testsupport::TestEnv env;
        const QString file = env.path("tone.wav");
        QVERIFY(testsupport::runFfmpeg(testsupport::sineInput(3.0) << file));
        auto decoder = std::make_unique<audio::AudioDecoder>();
        // Opened and read off the GUI thread, as the player does; a read asks
        // for the next piece before it returns.
        bool read = false;
        std::thread([&] {
            std::vector<char> buf(1024 * 4);
            read = decoder->Open(file) && decoder->Read(buf.data(), 1024) == 1024;
        }).join();
        QVERIFY(read);
        const std::vector<pid_t> busy = workerhost::media::DecoderPids();
        QCOMPARE(busy.size(), size_t(1));
        const pid_t worker = busy.front();
        QCOMPARE(::kill(worker, SIGSTOP), 0);
        const auto goOn = qScopeGuard([&] { ::kill(worker, SIGCONT); });

        QElapsedTimer clock;
        clock.start();
        decoder.reset();
        const qint64 ms = clock.elapsed();
        QCOMPARE(::kill(worker, SIGCONT), 0);
        // A wait for the stopped worker would last until its deadline (30 s).
        QVERIFY2(ms < 5000, qPrintable(QString("closing took %1 ms").arg(ms)));

        // Drained and given back: no longer busy, and kept for the next file.
        QTRY_VERIFY_WITH_TIMEOUT(workerhost::media::DecoderPids().empty(), 20000);
        const std::vector<pid_t> live = workerhost::media::LiveWorkerPids();
        QVERIFY(std::find(live.begin(), live.end(), worker) != live.end());
    }
};

QTEST_MAIN(tst_decoder_teardown)
#include "tst_decoder_teardown.moc"
