/*
 * Runs the burn stage of a data disc. Burn picks the first engine when the engine choice is
 * position 0 and the second otherwise, loads the files and starts the write. The constructor wires
 * every engine signal to the log, label and bars. A finish or end event ends the job with
 * End(true), while an engine error goes through Failed, which ends it with Finish(false).
 * m_abortRequested is cleared at each start and after a failure; it keeps Abort to one request and
 * makes Failed report "Aborted." instead of showing the error box.
 */
#include "jobs/DataBurnJob.h"

#include "core/Services.h"
#include "core/mdlModes.h"

namespace jobs {

using core::g_sProductName;
using core::vbExclamation;
using core::vbInformation;
using core::vbOKOnly;

namespace {

// Text after the last "/"; with no "/" lastIndexOf gives -1, so the whole path is returned.
QString fileName(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

// Both engines are wired at once; the end and error handlers check IsRunning, so an event arriving
// while no burn runs is ignored.
DataBurnJob::DataBurnJob(components::cAudioDataBurner& first, components::cBurner& second, EndActions& end,
                         DataBurnChoices choices, QObject* parent)
    : Job(end, parent), m_first(first), m_second(second), m_choices(std::move(choices)) {
    using A = components::cAudioDataBurner;
    connect(&m_first, &A::BurnStarted, this, &DataBurnJob::cAudioDataBurner1_BurnStarted);
    connect(&m_first, &A::BurnProgress, this, &DataBurnJob::cAudioDataBurner1_BurnProgress);
    connect(&m_first, &A::ClosingSession, this, &DataBurnJob::cAudioDataBurner1_ClosingSession);
    connect(&m_first, &A::BurnFinished, this, &DataBurnJob::cAudioDataBurner1_BurnFinished);
    connect(&m_first, &A::Error, this, &DataBurnJob::cAudioDataBurner1_BurnError);
    using B = components::cBurner;
    connect(&m_second, &B::BurnerInitializing, this, &DataBurnJob::cBurner1_BurnerInitializing);
    connect(&m_second, &B::StartBurning, this, &DataBurnJob::cBurner1_StartBurning);
    connect(&m_second, &B::BurnerFileCount, this, &DataBurnJob::cBurner1_BurnerFileCount);
    connect(&m_second, &B::BurnerAddingFile, this, &DataBurnJob::cBurner1_BurnerAddingFile);
    connect(&m_second, &B::BurnerProgress, this, &DataBurnJob::cBurner1_BurnerProgress);
    connect(&m_second, &B::BurnerFinalization, this, &DataBurnJob::cBurner1_BurnerFinalization);
    connect(&m_second, &B::BurnerCompleted, this, &DataBurnJob::cBurner1_BurnerCompleted);
    connect(&m_second, &B::BurnerDoneBurn, this, &DataBurnJob::cBurner1_BurnerDoneBurn);
    connect(&m_second, &B::BurnerCanceled, this, &DataBurnJob::cBurner1_BurnerCanceled);
    connect(&m_second, &B::BurnerEnd, this, &DataBurnJob::cBurner1_BurnerEnd);
    connect(&m_second, &B::BurnerError, this, &DataBurnJob::cBurner1_BurnerError);
    connect(&m_second, &B::BurnerNote, this, &DataBurnJob::cBurner1_BurnerNote);
}

// Only the first character of the writer entry; empty when there is no writerEntry callback or its
// text is empty.
QString DataBurnJob::DriveLetter() const {
    const QString entry = m_choices.writerEntry ? m_choices.writerEntry() : QString();
    return entry.left(1);
}

bool DataBurnJob::Burn(const QStringList& files) {
    if (IsRunning()) return false;
    // Only what this run produced is burned; a run that produced nothing burns nothing.
    if (files.isEmpty()) {
        Step(QStringLiteral("Nothing to burn."));
        return false;
    }
    // Without an engine callback, or with any position other than 0 (including -1), the second
    // engine is used.
    if (m_choices.engine && m_choices.engine() == 0) {
        // This start reports no failure, so the first engine's path always returns true.
        BurnDiskImapiV1(files);
        return true;
    }
    return BurnDiskImapiV2(files);
}

void DataBurnJob::BurnDiskImapiV1(const QStringList& files) {
    SetRunning(true);
    emit LogLine(QStringLiteral("Add files to burn."));
    m_first.ClearFiles();
    for (const QString& path : files) {
        // A file the first engine refuses is reported, with its full path in a box and its name in
        // the log, and skipped; the burn goes on with the rest.
        if (!m_first.AddFile(path)) {
            Ask(QStringLiteral("Couldn't add the file ") + path, vbOKOnly | vbExclamation,
                QStringLiteral("Error"));
            emit LogLine(QStringLiteral("Couldn't add the file ") + fileName(path));
        }
    }
    // The bars run 0 to 100 because the progress handlers put the engine's percent straight into
    // them.
    SetCurrentBar(0);
    SetTotalBarMax(100);
    SetTotalBar(0);
    m_first.setVolumeName(m_choices.volumeName ? m_choices.volumeName() : QString());
    m_first.setFileSystem(QStringLiteral("CDFS"));
    m_first.setPublisher(g_sProductName);
    m_first.setPreparer(g_sProductName);
    m_first.setBurnOption(false);
    m_abortRequested = false;
    // Without a speed callback, the engine's maximum speed is used.
    const qint32 speed = m_choices.speed ? m_choices.speed() : components::cAudioDataBurner::kMaxSpeed;
    m_first.BurnDisc(DriveLetter(), speed);
}

bool DataBurnJob::BurnDiskImapiV2(const QStringList& files) {
    // Checked before anything is touched, so a missing second engine returns false with the job
    // still idle.
    if (m_choices.imapi2Installed && !m_choices.imapi2Installed()) return false;
    // All three file systems are switched off first, then each is switched on only by its ticked
    // box; without a boxTicked callback none is on.
    m_second.ClearFiles();
    m_second.setFileSystemISO(false);
    m_second.setFileSystemJoliet(false);
    m_second.setFileSystemUDF(false);
    auto ticked = [this](const char* box) {
        return m_choices.boxTicked && m_choices.boxTicked(QString::fromLatin1(box));
    };
    if (ticked("chkISO")) m_second.setFileSystemISO(true);
    if (ticked("chkJOLIET")) m_second.setFileSystemJoliet(true);
    if (ticked("chkUDF")) m_second.setFileSystemUDF(true);
    m_second.setVolumeName(m_choices.volumeName ? m_choices.volumeName() : QString());
    m_second.setPublisher(g_sProductName);
    for (const QString& path : files)
        m_second.AddFile(path);
    SetCurrentBar(0);
    SetTotalBarMax(100);
    SetTotalBar(0);
    SetRunning(true);
    m_abortRequested = false;
    // Without a writerPosition callback the recorder at position 0 is used.
    m_second.BurnDisc(m_choices.writerPosition ? m_choices.writerPosition() : 0);
    return true;
}

void DataBurnJob::Abort() {
    // Ignored when idle or already requested. Both engines are told to stop because the job does
    // not record which one is writing.
    if (!IsRunning() || m_abortRequested) return;
    // The write stops first; "Aborted." is said when the engine has stopped.
    m_abortRequested = true;
    m_first.Abort();
    m_second.Abort();
}

// The burn is a single step, so both bars show the same percent, and the label reads like "42%".
void DataBurnJob::ShowPercent(qint32 percent) {
    SetTotalBar(percent);
    SetCurrentBar(percent);
    emit CurrentTask(QString::number(percent) + u'%');
}

// Running is cleared first, then the text is logged. An abort in progress is reported as
// "Aborted."; otherwise only a too-big error gets an information box. The flag is reset before
// Finish(false) so the next Burn starts clean.
void DataBurnJob::Failed(const QString& text, bool tooBig) {
    SetRunning(false);
    Step(text);
    if (m_abortRequested) {
        emit LogLine(QStringLiteral("Aborted."));
        emit CurrentTask(QStringLiteral("Aborted."));
    } else if (tooBig) {
        Ask(text, vbOKOnly | vbInformation, AppTitle());
    }
    m_abortRequested = false;
    Finish(false);
}

// --- first engine ------------------------------------------------------------

void DataBurnJob::cAudioDataBurner1_BurnStarted() {
    Step(QStringLiteral("Start the burning process..."));
}

void DataBurnJob::cAudioDataBurner1_BurnProgress(qint16 Percent) {
    ShowPercent(Percent);
}

void DataBurnJob::cAudioDataBurner1_ClosingSession() {
    Step(QStringLiteral("Closing session..."));
}

// The IsRunning check keeps a late finish event from ending an already ended job a second time.
void DataBurnJob::cAudioDataBurner1_BurnFinished() {
    if (!IsRunning()) return;
    Step(QStringLiteral("Finished"));
    End(true);
}

void DataBurnJob::cAudioDataBurner1_BurnError(qint32 Code, const QString& Message) {
    if (!IsRunning()) return;
    // The disc-too-big case is recognised by the engine's numeric code.
    Failed(Message, Code == discs::DataDiscBurner::ErrTooBig);
}

// --- second engine -----------------------------------------------------------

void DataBurnJob::cBurner1_BurnerInitializing() {
    Step(QStringLiteral("BurnerInitializing..."));
}

void DataBurnJob::cBurner1_StartBurning() {
    Step(QStringLiteral("StartBurning..."));
}

// Two log lines joined by CRLF, e.g. "12 files to burn." and "3 dirs to burn.".
void DataBurnJob::cBurner1_BurnerFileCount(qint32 Files, qint32 Folders) {
    emit LogLine(QString::number(Files) + QStringLiteral(" files to burn.\r\n") + QString::number(Folders) +
                 QStringLiteral(" dirs to burn."));
}

void DataBurnJob::cBurner1_BurnerAddingFile(const QString& Path) {
    Step(QStringLiteral("Adding:") + fileName(Path));
}

void DataBurnJob::cBurner1_BurnerProgress(qint32 Percent) {
    ShowPercent(Percent);
}

void DataBurnJob::cBurner1_BurnerFinalization() {
    emit LogLine(QStringLiteral("BurnerFinalization - Please wait..."));
    emit CurrentTask(QStringLiteral("BurnerFinalization"));
}

void DataBurnJob::cBurner1_BurnerCompleted() {
    Step(QStringLiteral("BurnerCompleted."));
}

void DataBurnJob::cBurner1_BurnerDoneBurn() {
    Step(QStringLiteral("BurnerDoneBurn."));
}

// Only logged; the job's end still waits for BurnerEnd or BurnerError.
void DataBurnJob::cBurner1_BurnerCanceled() {
    Step(QStringLiteral("BurnerCanceled..."));
}

// For the second engine, BurnerEnd is the success signal; BurnerCompleted and BurnerDoneBurn only
// log a step.
void DataBurnJob::cBurner1_BurnerEnd() {
    if (!IsRunning()) return;
    Step(QStringLiteral("BurnerEnd."));
    End(true);
}

void DataBurnJob::cBurner1_BurnerError(const QString& Detail, const QString& Message) {
    if (!IsRunning()) return;
    // This engine gives its detail as text, so too-big is matched against the code's decimal text;
    // the shown text reads "Message (Detail)".
    Failed(Message + QStringLiteral(" (") + Detail + u')',
           Detail == QString::number(discs::DataDiscBurner::ErrTooBig));
}

void DataBurnJob::cBurner1_BurnerNote(const QString& Text) {
    emit LogLine(Text);
}

} // namespace jobs
