// The GUI thread never waits on a worker process: a stopped or stuck worker
// would freeze the window until its deadline. Whatever asks a worker from the
// GUI thread asks from another thread instead (AskOffGuiThread) and shows the
// answer when it comes.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

namespace threads {

// True on the main thread of an application with windows (false when there
// is none, or no windows).
bool OnGuiThread();

// Every wait for a media worker's answer passes here first (WorkerProcess's
// Receive, media::Examine and ReadTags). With CORVANE_REFUSE_GUI_WAITS=1 in
// the environment (CTest sets it for every test), a wait on the GUI thread
// ends the program at once with the call's name, so that a test shows each
// window that would freeze on a stuck worker; otherwise it does nothing.
void RefuseGuiThread(const char* call);

// Runs `fn` on the GUI thread, queued, unless the object `guard` watches is
// gone by then. Callable from any thread.
void PostToGuiThread(const QPointer<QObject>& guard, std::function<void()> fn);

// Runs `work` on a thread of its own; what it returns runs on the GUI thread
// afterwards, unless `context` is gone by then (closing a window while its
// answer is pending is safe).
void RunOffGuiThread(QObject* context, std::function<std::function<void()>()> work);

// Runs `work` on a thread of its own and returns once it has, for a caller
// that needs its answer at once: this thread runs its events meanwhile
// (`events` says which; user input held back or not), so a window stays
// painted and its timers go on. An exception `work` throws is thrown again
// here, as from a call made on this thread.
void WaitOffGuiThread(const std::function<void()>& work, QEventLoop::ProcessEventsFlags events);

// Asks on another thread and hands the answer to `answer` on the GUI thread,
// while `context` lives.
template <typename Ask, typename Answer> void AskOffGuiThread(QObject* context, Ask ask, Answer answer) {
    RunOffGuiThread(context, [ask = std::move(ask), answer = std::move(answer)]() mutable {
        auto result = std::make_shared<decltype(ask())>(ask());
        return std::function<void()>([answer = std::move(answer), result] { answer(*result); });
    });
}

} // namespace threads
