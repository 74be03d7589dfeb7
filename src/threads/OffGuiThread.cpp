#include "threads/OffGuiThread.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <thread>

namespace threads {

namespace {

// Receives the answers on the GUI thread. Never destroyed: a thread still
// asking when the application ends posts to it, not to a deleted object.
QObject* relay() {
    static QObject* r = [] {
        auto* o = new QObject;
        if (QCoreApplication* app = QCoreApplication::instance()) o->moveToThread(app->thread());
        return o;
    }();
    return r;
}

} // namespace

bool OnGuiThread() {
    // A program without windows (a QCoreApplication) has no GUI thread to keep answering.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->inherits("QGuiApplication") && app->thread() == QThread::currentThread();
}

void RefuseGuiThread(const char* call) {
    static const bool refuse = qgetenv("CORVANE_REFUSE_GUI_WAITS") == "1";
    if (refuse && OnGuiThread()) qFatal("%s waits on a worker process on the GUI thread", call);
}

void PostToGuiThread(const QPointer<QObject>& guard, std::function<void()> fn) {
    QMetaObject::invokeMethod(
        relay(),
        [guard, fn = std::move(fn)] {
            if (guard && fn) fn();
        },
        Qt::QueuedConnection);
}

void RunOffGuiThread(QObject* context, std::function<std::function<void()>()> work) {
    relay(); // made on the calling thread, before any other may want it
    // A thread per request, not a pool: a request held by a stuck worker must
    // not hold back the next one (or anything else a pool would run).
    std::thread([guard = QPointer<QObject>(context), work = std::move(work)] {
        PostToGuiThread(guard, work());
    }).detach();
}

void WaitOffGuiThread(const std::function<void()>& work, QEventLoop::ProcessEventsFlags events) {
    QEventLoop loop;
    std::exception_ptr thrown;
    std::thread running([&] {
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(events);
    running.join();
    if (thrown) std::rethrow_exception(thrown);
}

} // namespace threads
