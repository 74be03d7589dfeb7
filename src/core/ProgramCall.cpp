/*
 * Splits a typed command line into words, turns them into a program and its arguments, and starts
 * that program through the shared services without a shell. RunDesktopOpener runs the desktop's
 * opener as a child process owned by the application and reports its outcome through a callback
 * from the event loop. AnswerLater delivers answers that are known at once by the same queued
 * route, so callers always get their answer after they return.
 */
#include "core/ProgramCall.h"

#include "core/Services.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace core {

// Traced on `a "b c"d`: a ends at the blank, the quote opens a word that keeps its blank, and d
// joins it after the quote closes, giving the words a and b cd.
QStringList SplitCommandLine(const QString& commandLine) {
    QStringList words;
    QString word;
    bool inWord = false; // a word has begun (it may still be empty: "")
    QChar quote;         // the open quote, null when outside quotes
    for (const QChar c : commandLine) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (c == u'"' || c == u'\'') {
            // Setting inWord at the quote is what lets "" produce an empty word.
            quote = c;
            inWord = true;
        } else if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            if (inWord) words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it, and a quote left open also ends its word here.
    if (inWord) words.append(word);
    return words;
}

ProgramCall ProgramCallFromCommandLine(const QString& commandLine) {
    QStringList words = SplitCommandLine(commandLine);
    ProgramCall call;
    // An empty or blank line leaves the program empty, so StartProgramCall refuses this call.
    if (words.isEmpty()) return call;
    call.program = words.takeFirst();
    call.arguments = words;
    return call;
}

bool StartProgramCall(const ProgramCall& call) {
    if (call.isEmpty()) return false;
    return core::services().startProgram(call.program, call.arguments);
}

namespace {

// The opener's exit codes, as xdg-open documents them.
QString openerFailure(int exitCode) {
    switch (exitCode) {
    case 1:
        return QStringLiteral("The desktop's opener did not take the request (xdg-open ended with code 1: "
                              "error in command line syntax).");
    case 2:
        return QStringLiteral("It could not be found (xdg-open ended with code 2: a file passed to it does "
                              "not exist).");
    case 3:
        return QStringLiteral("This desktop has no program set up to open it (xdg-open ended with code 3: "
                              "no method available).");
    case 4:
        return QStringLiteral("The program that opens it failed (xdg-open ended with code 4: the action "
                              "failed).");
    default:
        return QStringLiteral("The desktop's opener ended with code %1.").arg(exitCode);
    }
}

} // namespace

void AnswerLater(OpenAnswer done, const QString& failure) {
    if (!done) return;
    QObject* app = QCoreApplication::instance();
    // Without an application object there is no event loop to queue on, so `done` runs at once,
    // before this function returns.
    if (!app) {
        done(failure);
        return;
    }
    // Queued, so the caller has returned before `done` runs, even when the failure was known
    // immediately.
    QMetaObject::invokeMethod(
        app, [done = std::move(done), failure] { done(failure); }, Qt::QueuedConnection);
}

void RunDesktopOpener(const QUrl& url, OpenAnswer done) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        AnswerLater(
            std::move(done),
            QStringLiteral("This desktop has no program to open it with (xdg-open is not installed)."));
        return;
    }
    // Owned by the application until it has ended: the answer comes from its
    // end, in the event loop, so the GUI thread never waits for it.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    // A local file is passed as a plain path and anything else as a fully encoded address, always
    // as one argument.
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Both handlers share this slot, and the first one to answer empties it, so `done` is called
    // at most once.
    auto answer = std::make_shared<OpenAnswer>(std::move(done));
    QObject::connect(process, &QProcess::finished, process,
                     [process, answer](int exitCode, QProcess::ExitStatus status) {
                         // The process deletes itself once control is back in the event loop,
                         // after this handler has finished using it.
                         process->deleteLater();
                         if (!*answer) return;
                         const OpenAnswer done = std::exchange(*answer, OpenAnswer{});
                         if (status != QProcess::NormalExit)
                             done(QStringLiteral("The desktop's opener stopped before it had opened it."));
                         else
                             done(exitCode == 0 ? QString() : openerFailure(exitCode));
                     });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
            // Only a failure to start is answered here, because any other error is left to the
            // finished handler.
            if (error != QProcess::FailedToStart || !*answer) return;
            process->deleteLater();
            const OpenAnswer done = std::exchange(*answer, OpenAnswer{});
            done(
                QStringLiteral("The desktop's opener could not be started: %1.").arg(process->errorString()));
        });
    process->start();
}

} // namespace core
