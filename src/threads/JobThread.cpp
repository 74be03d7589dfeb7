/*
 * Runs each job on a std::thread and brings everything back as queued calls on the JobThread, so
 * the signals reach its own thread in the order the job made them. The worker shares with the
 * owner only the Context's atomic abort flag. It queues finish(), which joins the thread and picks
 * the terminal signal from the outcome. The busy flag and both counters are touched only on the
 * owner's thread.
 */
#include "threads/JobThread.h"

#include <new>

#include <QEventLoop>
#include <QMetaObject>

#include <exception>

namespace threads {

void JobThread::Context::progress(qint32 percent) {
    // The first value is sent unless it is -1; reports of 40, 40, 41 send two signals.
    if (percent == m_lastPercent) return;
    m_lastPercent = percent;
    JobThread* owner = m_owner;
    QMetaObject::invokeMethod(
        owner, [owner, percent] { emit owner->progress(percent); }, Qt::QueuedConnection);
}

void JobThread::Context::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(m_owner, std::move(fn), Qt::QueuedConnection);
}

JobThread::JobThread(QObject* parent) : QObject(parent) {}

JobThread::~JobThread() {
    if (m_context) m_context->m_abort = true;
    if (m_thread.joinable()) m_thread.join();
    // Events still queued for this object are dropped with it.
}

bool JobThread::start(Job job) {
    if (m_busy || !job) return false;
    // Joins a thread that has not been joined yet, so that reassigning m_thread below cannot call
    // std::terminate.
    if (m_thread.joinable()) m_thread.join();
    m_context = std::make_unique<Context>(this);
    m_busy = true;
    ++m_started;
    Context* ctx = m_context.get();
    m_thread = std::thread([this, ctx, job = std::move(job)] {
        Outcome outcome;
        try {
            outcome = job(*ctx);
        } catch (const std::bad_alloc&) {
            outcome = Outcome::error(-1, QStringLiteral("There was not enough memory to finish."));
        } catch (...) {
            // An exception's own text is a library's, not a sentence for the user.
            outcome = Outcome::error(-1, QStringLiteral("Unexpected failure."));
        }
        // The outcome is copied into the queued call, because the thread's locals end with it.
        QMetaObject::invokeMethod(
            this, [this, outcome] { finish(outcome); }, Qt::QueuedConnection);
    });
    return true;
}

void JobThread::abort() {
    if (m_busy && m_context) m_context->m_abort = true;
}

void JobThread::finish(const Outcome& outcome) {
    // The job has returned; its thread ends right after queuing this call.
    if (m_thread.joinable()) m_thread.join();
    m_busy = false;
    ++m_finished;
    switch (outcome.kind) {
    case Outcome::Done:
        emit done();
        break;
    case Outcome::Aborted:
        emit aborted();
        break;
    case Outcome::Error:
        emit error(outcome.code, outcome.description);
        break;
    }
}

void JobThread::waitForFinished() {
    if (!m_busy) return;
    // Waits for this job only: if a handler of its terminal signal starts another job, m_finished
    // reaches awaited and the loop quits without waiting for the new job.
    const quint64 awaited = m_started;
    QEventLoop loop;
    auto check = [&] {
        if (m_finished >= awaited) loop.quit();
    };
    const auto c1 = connect(this, &JobThread::done, &loop, check);
    const auto c2 = connect(this, &JobThread::aborted, &loop, check);
    const auto c3 = connect(this, &JobThread::error, &loop, check);
    if (m_finished < awaited) loop.exec();
    disconnect(c1);
    disconnect(c2);
    disconnect(c3);
}

} // namespace threads
