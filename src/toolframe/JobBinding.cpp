/*
 * Connects a job's signals to a window's widgets and gives the job's questions and end actions
 * their GUI forms. Each connection has the window, or the job itself when there is no window, as
 * its context, so Qt drops it when that object is destroyed. Each slot also holds a QPointer to
 * its widget and does nothing once that widget is gone. Each end action that depends on a hook
 * does nothing while the hook is unset.
 */
#include "toolframe/JobBinding.h"

#include "controls/ShownText.h"
#include "controls/cProgressBar.h"
#include "core/Services.h"
#include "core/mdlFunctions.h"
#include "dialogs/mdlFunctionsGui.h"
#include "settings/SettingsVariables.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QWidget>

namespace toolframe {

void BindJob(jobs::Job& job, const JobWidgets& w) {
    QObject* context = w.window ? static_cast<QObject*>(w.window) : static_cast<QObject*>(&job);
    auto label = [&](QLabel* target, void (jobs::Job::*signal)(const QString&)) {
        if (!target) return;
        QPointer<QLabel> l = target;
        // The texts name the items in hand: shown safely, as text.
        target->setTextFormat(Qt::PlainText);
        QObject::connect(&job, signal, context, [l](const QString& text) {
            if (l) l->setText(controls::ShownLine(text));
        });
    };
    label(w.currentTask, &jobs::Job::CurrentTask);
    label(w.files, &jobs::Job::FilesLabel);
    label(w.timeLeft, &jobs::Job::TimeLeft);

    if (QPointer<QWidget> window = w.window) {
        QObject::connect(&job, &jobs::Job::Caption, context, [window](const QString& text) {
            if (window) window->setWindowTitle(controls::ShownLine(text));
        });
        QObject::connect(&job, &jobs::Job::Busy, context, [window](bool busy) {
            if (!window) return;
            if (busy)
                window->setCursor(Qt::WaitCursor);
            else
                window->unsetCursor();
        });
    }
    if (QPointer<QPlainTextEdit> log = w.log) {
        QObject::connect(&job, &jobs::Job::LogLine, context, [log](const QString& text) {
            if (log) dialogs::AddLogLine(text, log);
        });
        QObject::connect(&job, &jobs::Job::LogSeparator, context, [log] {
            if (log) AddLogSeparator(log);
        });
    }
    if (w.showLog) QObject::connect(&job, &jobs::Job::ShowLog, context, w.showLog);
    if (QPointer<cProgressBar> bar = w.currentBar)
        QObject::connect(&job, &jobs::Job::CurrentProgress, context, [bar](qint32 value) {
            if (bar) bar->setValue(value);
        });
    if (QPointer<cProgressBar> bar = w.totalBar)
        QObject::connect(&job, &jobs::Job::TotalProgress, context, [bar](qint32 value, qint32 max) {
            if (!bar) return;
            // Sets only what changed. After 2 of 10, a report of 3 of 10 calls setValue alone. The
            // max goes first, so the new value is set against the new range.
            if (bar->Max() != max) bar->setMax(max);
            if (bar->Value() != value) bar->setValue(value);
        });
    // Guarded copies are taken now: a widget added to the list after BindJob is not locked, and a
    // deleted one is skipped.
    QList<QPointer<QWidget>> locked;
    for (QWidget* widget : w.disabledWhileRunning)
        locked << widget;
    QObject::connect(&job, &jobs::Job::Running, context, [locked](bool running) {
        for (const QPointer<QWidget>& widget : locked)
            if (widget) widget->setEnabled(!running);
    });
}

void AddLogSeparator(QPlainTextEdit* log) {
    // Nothing on an empty log, so the first run starts at the top without a blank line. The cursor
    // moves to the end so the break goes after the last line, whatever the user had selected.
    if (log->toPlainText().isEmpty()) return;
    QTextCursor cursor = log->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\r\n"));
    log->setTextCursor(cursor);
}

int WindowQuestions::Ask(const QString& prompt, int style, const QString& title) {
    return core::services().msgBox(m_owner, prompt, style, title);
}

bool StandardEndActions::Wanted(const QString& box) const {
    // False while no hook is set, so no end-of-job box is wanted.
    return wanted && wanted(box);
}

void StandardEndActions::PlaySound() {
    core::services().playSound(settings::g_sPlayAtEnd);
}

void StandardEndActions::OpenFolder(const QString& folder) {
    core::ShellOpen(nullptr, folder);
}

void StandardEndActions::RunNoticApp() {
    // Without a hook, the program runs with default-constructed token values.
    const itemlists::NoticeFileValues values = noticeValues ? noticeValues() : itemlists::NoticeFileValues{};
    itemlists::RunNoticApp(values); // a program that cannot start is passed over
}

void StandardEndActions::TurnOffCountdown(qint32 seconds) {
    if (turnOffCountdown) turnOffCountdown(seconds);
}

void StandardEndActions::Balloon(const QString& text) {
    if (balloon) balloon(text);
}

} // namespace toolframe
