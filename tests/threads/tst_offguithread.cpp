// A call that needs an answer at once, waited for off the calling thread:
// the work runs on a thread of its own while the caller's events go on, and
// returns to the caller only once it has ended, as a call made there would.
#include "threads/OffGuiThread.h"

#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

class tst_offguithread : public QObject {
    Q_OBJECT

private slots:
    void theEventsGoOnUntilTheWorkHasEnded_data() {
        QTest::addColumn<int>("events");
        QTest::newRow("all events") << int(QEventLoop::AllEvents);
        QTest::newRow("user input held back") << int(QEventLoop::ExcludeUserInputEvents);
    }

    // The work waits for what a timer of the caller's thread sends: it comes
    // only if the caller runs its events while the work runs.
    void theEventsGoOnUntilTheWorkHasEnded() {
        QFETCH(int, events);
        QSemaphore fromTheCaller;
        QTimer::singleShot(0, [&] { fromTheCaller.release(); });
        QThread* ranOn = nullptr;
        bool heard = false, ended = false;
        threads::WaitOffGuiThread(
            [&] {
                ranOn = QThread::currentThread();
                heard = fromTheCaller.tryAcquire(1, 60000);
                ended = true;
            },
            QEventLoop::ProcessEventsFlags(events));
        QVERIFY(ended);
        QVERIFY(heard);
        QVERIFY(ranOn != QThread::currentThread());
    }

    // What the work throws is thrown to the caller once the work has ended.
    void anExceptionReachesTheCaller() {
        QString caught;
        try {
            threads::WaitOffGuiThread([] { throw std::runtime_error("refused"); }, QEventLoop::AllEvents);
        } catch (const std::runtime_error& e) {
            caught = QString::fromLatin1(e.what());
        }
        QCOMPARE(caught, QString("refused"));
    }
};

QTEST_GUILESS_MAIN(tst_offguithread)
#include "tst_offguithread.moc"
