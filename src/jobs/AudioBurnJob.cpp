/*
 * Drives an audio-CD burn through a cAudioBurner and turns its signals into progress bars, step
 * texts and log lines. Start logs a header and clears the batch-error flag. Burn adds each file as
 * a track, and BurnDisk then runs BurnCD, clears the tracks and finishes the job. Finish reads
 * m_finishedWell right after BurnCD returns, so BurnFinished must have arrived by then for the
 * burn to count as good, and an earlier Abort keeps it false. m_style.copyDisplay switches between
 * two ways of showing progress, and m_trackFiles maps the burner's track numbers back to file
 * names for its notes.
 */
#include "jobs/AudioBurnJob.h"

#include "core/Services.h"
#include "core/mdlFunctions.h"

namespace jobs {

using core::GetFileName;
using core::RoundHalfEven;
using core::vbInformation;

namespace {

// The disc limit, in minutes, that DataSize measures against and shows.
constexpr qint32 kDiscMinutes = 80;

} // namespace

QString SpeedEntryText(qint32 kbps) {
    // The factor is kbps divided by 176 in integers, so 1411 gives "1411 KB/s (8x)".
    return QStringLiteral("%1 KB/s (%2x)").arg(kbps).arg(kbps / 176);
}

QString DiscCapacityText(qint32 capacity) {
    // The capacity is divided by 153535 and by 60, then rounded half to even: 9212100 gives 60 /
    // 60, shown as "1 Min".
    return QStringLiteral("%1 Min").arg(RoundHalfEven(double(capacity) / 153535.0 / 60.0));
}

DataSizeDisplay DataSize(qint64 seconds, qint32 items) {
    DataSizeDisplay d;
    const double exact = double(seconds) / 60.0;
    // The shown minutes are rounded half to even, but overLimit compares the exact value: 4830 s
    // is 80.5 min, shown as 80 yet over the limit.
    d.minutes = RoundHalfEven(exact);
    d.overLimit = exact > kDiscMinutes;
    d.filesToConvert = QStringLiteral("%1 items to burn (%2 minutes).").arg(items).arg(d.minutes);
    d.totalSizePanel = QStringLiteral("%1 Min / %2 Min.").arg(d.minutes).arg(kDiscMinutes);
    d.dataSize = d.overLimit ? QStringLiteral("Data is to big (more then 80 min). Please remove some tracks.")
                             : QStringLiteral("Data Size: %1 files, %2 Min / %3 Min.")
                                   .arg(items)
                                   .arg(d.minutes)
                                   .arg(kDiscMinutes);
    return d;
}

AudioBurnJob::AudioBurnJob(components::cAudioBurner& burner, EndActions& end, BurnChoices choices,
                           AudioBurnStyle style, QObject* parent)
    : Job(end, parent), m_burner(burner), m_choices(std::move(choices)), m_style(style) {
    using B = components::cAudioBurner;
    // Every burner signal goes to the matching slot below. The burner is held by reference, so it
    // must outlive the job.
    connect(&m_burner, &B::StepProgress, this, &AudioBurnJob::cAudioBurner1_StepProgress);
    connect(&m_burner, &B::BurnProgress, this, &AudioBurnJob::cAudioBurner1_BurnProgress);
    connect(&m_burner, &B::ClosingSession, this, &AudioBurnJob::cAudioBurner1_ClosingSession);
    connect(&m_burner, &B::ClosingTrack, this, &AudioBurnJob::cAudioBurner1_ClosingTrack);
    connect(&m_burner, &B::CachingTrack, this, &AudioBurnJob::cAudioBurner1_CachingTrack);
    connect(&m_burner, &B::WritingTrack, this, &AudioBurnJob::cAudioBurner1_WritingTrack);
    connect(&m_burner, &B::BurnFinished, this, &AudioBurnJob::cAudioBurner1_BurnFinished);
    connect(&m_burner, &B::Error, this, &AudioBurnJob::cAudioBurner1_BurnError);
    connect(&m_burner, &B::Note, this, &AudioBurnJob::cAudioBurner1_Note);
}

QString AudioBurnJob::DriveRoot() const {
    const QString entry = m_choices.writerEntry ? m_choices.writerEntry() : QString();
    // "E: Writer" gives "E:/", the drive root handed to the end-of-job step.
    if (entry.size() < 2 || entry.at(1) != QLatin1Char(':')) return QString(); // no writer: nothing to open
    return entry.left(2) + QLatin1Char('/');
}

bool AudioBurnJob::Start(const QStringList& files) {
    // A second Start while a burn runs is refused before anything is logged.
    if (IsRunning()) return false;
    emit LogSeparator();
    emit LogLine(QStringLiteral("Preparing to burn: %1 tracks.").arg(files.size()));
    // The flag is cleared here, so the value DoEndEvents passes reflects only what happens from
    // this point on.
    g_bBatchError = false;
    emit ShowLog();
    emit LogLine(QStringLiteral("List the files to burn..."));
    return Burn(files);
}

bool AudioBurnJob::Burn(const QStringList& files) {
    if (IsRunning()) return false;
    // m_files counts every file given, whether the burner accepts it or not, so the total in the
    // "Files: n/m" label can exceed the tracks actually burned.
    m_files = static_cast<qint32>(files.size());
    // g_lLastTrack restarts at 0 for the label that the non-copy style shows in BurnProgress.
    g_lLastTrack = 0;
    // Only files the burner accepts are appended, in order, so position Track - 1 matches the
    // track numbers that Note reports.
    m_trackFiles.clear();
    // Files other than CD-audio WAVs are opened in media workers while the
    // window keeps painting: it stays open and its buttons off, as in the burn.
    SetRunning(true);
    for (const QString& path : files) {
        // A refused file is logged by name and skipped, and the burn goes on with the rest.
        if (m_burner.AddTrack(path))
            m_trackFiles << path;
        else
            emit LogLine(QStringLiteral("Cannot add ") + GetFileName(path));
    }
    return BurnDisk();
}

void AudioBurnJob::ShowError(const QString& text) {
    Step(text);
    if (m_style.copyDisplay) emit Caption(text);
}

bool AudioBurnJob::BurnDisk() {
    // With no accepted track the job ends before any burn: running is switched off, and the
    // message is shown as a step (copy style only) and asked with vbInformation.
    if (m_burner.TrackCount() < 1) {
        SetRunning(false);
        if (m_style.copyDisplay) ShowError(QStringLiteral("Nothing to burn."));
        Ask(QStringLiteral("Nothing to burn."), vbInformation, AppTitle());
        return false;
    }
    if (m_style.copyDisplay) SetCurrentBar(0);
    SetTotalBarMax(m_burner.TrackCount());
    if (m_style.copyDisplay) SetTotalBar(0);
    const QString entry = m_choices.writerEntry ? m_choices.writerEntry() : QString();
    // Only the first character of the writer entry goes to BurnCD as the drive.
    const QString drive = entry.left(1);
    m_burner.setBurnOption(!m_style.discAtOnce);
    // Both flags are reset before the burn because the slots set them while BurnCD runs, and
    // Finish reads m_finishedWell right after it returns.
    m_abortRequested = false;
    m_finishedWell = false;
    SetRunning(true);
    m_burner.BurnCD(drive, m_choices.speed ? m_choices.speed() : components::cAudioBurner::kMaxSpeed);
    // The tracks are cleared after every burn, so the next Burn starts from an empty burner.
    m_burner.ClearTracks();
    SetRunning(false);
    Finish(m_finishedWell);
    return true;
}

void AudioBurnJob::Abort() {
    if (!IsRunning()) return;
    // Abort only marks the request and asks the burner to stop. The outcome is settled by
    // BurnFinished and the Finish call in BurnDisk.
    m_abortRequested = true;
    m_burner.Abort();
}

void AudioBurnJob::DoEndEvents() {
    // The drive root and the open-drive choice go, together with the batch-error flag, into the
    // shared end-of-job actions.
    RunEndActions(EndOfJobActions(),
                  EndOfJob{DriveRoot(), {ExtraEndStep{BOX_OPEN_CD_DRIVE, m_choices.openCD}}, g_bBatchError});
}

void AudioBurnJob::cAudioBurner1_StepProgress(qint16 Percent, qint16) {
    SetCurrentBar(Percent);
}

void AudioBurnJob::cAudioBurner1_BurnProgress(qint16 Percent, qint16 Track) {
    SetCurrentBar(Percent);
    SetTotalBar(Track);
    // Copy style shows the track the burner reports. The other style shows the last remembered
    // track plus one, and only when the track changes: a first Track 1 shows "Files: 1/m".
    if (m_style.copyDisplay) {
        emit FilesLabel(QStringLiteral("Files: %1/%2").arg(Track).arg(m_files));
    } else if (Track != g_lLastTrack) {
        emit FilesLabel(QStringLiteral("Files: %1/%2").arg(g_lLastTrack + 1).arg(m_files));
        g_lLastTrack = Track;
    }
}

void AudioBurnJob::cAudioBurner1_ClosingSession() {
    if (!m_style.copyDisplay) {
        Step(QStringLiteral("Closing session..."));
        return;
    }
    // Copy style also fills both bars, since the session closes after the last track.
    Step(QStringLiteral("Closing session, please wait..."));
    SetCurrentBar(100);
    SetTotalBar(TotalBarMax());
}

void AudioBurnJob::cAudioBurner1_ClosingTrack(qint16) {
    Step(QStringLiteral("Closing track..."));
}

void AudioBurnJob::cAudioBurner1_CachingTrack() {
    Step(QStringLiteral("Caching track..."));
}

void AudioBurnJob::cAudioBurner1_WritingTrack() {
    Step(QStringLiteral("Writing track..."));
}

void AudioBurnJob::cAudioBurner1_BurnFinished() {
    SetTotalBar(TotalBarMax());
    Step(QStringLiteral("Finished."));
    // An abort the user confirmed wins over a burn that happened to finish.
    if (m_abortRequested) return;
    // BurnDisk passes this flag to Finish, so it stays false after a requested abort.
    m_finishedWell = true;
    // End-of-job actions run only after a good finish, and only when the style asks for them.
    if (m_style.endEvents) DoEndEvents();
}

void AudioBurnJob::cAudioBurner1_Note(qint16 Track, const QString& Text) {
    // The burn's other lines name no file: this one says which track it is about.
    const QString file = Track >= 1 && Track <= m_trackFiles.size() ? m_trackFiles.at(Track - 1) : QString();
    // A Track outside 1..m_trackFiles.size(), such as 0, leaves the text without a file name.
    // Track 2 of a.wav and b.wav gives "b.wav: text".
    emit LogLine(file.isEmpty() ? Text : GetFileName(file) + QStringLiteral(": ") + Text);
}

void AudioBurnJob::cAudioBurner1_BurnError(qint32 Code, const QString& Message) {
    // Code 3 with message "busy" gives "Error:busy(3)", shown as a step and, in copy style, as the
    // caption too.
    ShowError(QStringLiteral("Error:%1(%2)").arg(Message).arg(Code));
}

} // namespace jobs
