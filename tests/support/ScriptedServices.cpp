/*
 * Implements core::Services for tests. Each call records what it was given, then takes the next
 * queued answer or falls back to a default, and the public lists and counters let the test check
 * what happened. Answers are consumed one per call, so their order must match the order in which
 * the code asks. installScriptedServices hands the object to core::setServices and returns a
 * reference to it.
 */
#include "ScriptedServices.h"

#include "core/ProgramCall.h"

namespace testsupport {

int ScriptedServices::msgBox(QWidget*, const QString& prompt, int style, const QString& title) {
    messages.append({prompt, style, title});
    // whenShown runs before the queue is read, so it can enqueue the answer that this same message
    // receives.
    if (whenShown) whenShown(messages.constLast());
    return msgBoxAnswers.isEmpty() ? core::firstButtonOf(style) : msgBoxAnswers.dequeue();
}

std::optional<QString> ScriptedServices::inputBox(QWidget*, const QString& prompt, const QString&,
                                                  const QString&) {
    inputPrompts.append(prompt);
    return inputAnswers.isEmpty() ? std::nullopt : inputAnswers.dequeue();
}

bool ScriptedServices::showModal(QDialog* dialog, int* result) {
    ++modalShows;
    // The show is counted even with no handler set. In that case false is returned and result is
    // left unchanged.
    if (!modalHandler) return false;
    const int answer = modalHandler(dialog);
    if (result) *result = answer;
    return true;
}

QStringList ScriptedServices::openFiles(const core::FileDialogRequest& request) {
    openRequests.append(request);
    return openAnswers.isEmpty() ? QStringList{} : openAnswers.dequeue();
}

QString ScriptedServices::saveFile(const core::FileDialogRequest& request) {
    saveRequests.append(request);
    return saveAnswers.isEmpty() ? QString{} : saveAnswers.dequeue();
}

QString ScriptedServices::browseForFolder(QWidget*, const QString& title, const QString&) {
    folderRequests.append(title);
    return folderAnswers.isEmpty() ? QString{} : folderAnswers.dequeue();
}

std::optional<qint32> ScriptedServices::chooseColor(QWidget*, qint32) {
    return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.dequeue();
}

void ScriptedServices::openUrl(const QUrl& url, std::function<void(const QString& failure)> done) {
    openedUrls.append(url);
    // Without the real opener, done is answered through core::AnswerLater with openUrlFailure.
    if (realOpener)
        core::RunDesktopOpener(url, std::move(done));
    else
        core::AnswerLater(std::move(done), openUrlFailure);
}

bool ScriptedServices::startProgram(const QString& program, const QStringList& arguments) {
    startedPrograms.append(QStringList{program} + arguments);
    // Programs are only recorded, never started, and each one is reported as started.
    return true;
}

bool ScriptedServices::playSound(const QString& wavFile) {
    playedSounds.append(wavFile);
    return soundPlays;
}

void ScriptedServices::stopSound() {
    ++soundStops;
}

bool ScriptedServices::powerOff(QString* error) {
    ++powerOffs;
    // error is written only when the power-off is refused and the caller passed a pointer.
    if (!powerOffResult && error) *error = QStringLiteral("refused by the test");
    return powerOffResult;
}

QDateTime ScriptedServices::now() {
    return fixedNow.isValid() ? fixedNow : QDateTime::currentDateTime();
}
QLocale ScriptedServices::locale() {
    return fixedLocale;
}

ScriptedServices& installScriptedServices() {
    auto impl = std::make_unique<ScriptedServices>();
    // The reference is taken before the move, because impl no longer holds the object afterwards.
    ScriptedServices& ref = *impl;
    core::setServices(std::move(impl));
    return ref;
}

} // namespace testsupport
