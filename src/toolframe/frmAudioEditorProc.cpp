/*
 * Runs one file conversion through an item job inside a small modal window. `ConvertFileModal`
 * makes the window, stores the paths and starts a 10 ms timer; its first tick inside `exec` calls
 * `ConvertX`, which picks the output settings from the static `g_bConvertTo` and
 * `g_sConvertToTarget`, then starts the item. The job's Done, Aborted and Error signals all end in
 * `Finish`, which records the outcome, resets `g_bConvertTo` and emits `Ended`. Done and Aborted
 * close the window; Error leaves it open showing the reason.
 */
#include "toolframe/frmAudioEditorProc.h"

#include "controls/ControlColor.h"
#include "controls/cProgressBar.h"
#include "core/Services.h"
#include "core/mdlModes.h"
#include "dialogs/WindowChrome.h"
#include "dialogs/mdlSetFormIcon32.h"
#include "jobs/BatchTemplates.h"
#include "settings/EncoderSettings.h"
#include "settings/RunOutput.h"
#include "settings/SettingsVariables.h"
#include "toolframe/ToolLaunch.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace toolframe {
// Set by `ConvertFileModal` for the length of the modal show and cleared after it.
QPointer<frmAudioEditorProc> g_frmAudioEditorProc;
}

bool frmAudioEditorProc::g_bConvertTo = false;
QString frmAudioEditorProc::g_sConvertToTarget;

// Later steps call `m_job` without a null check, so the window must be given a job.
frmAudioEditorProc::frmAudioEditorProc(std::unique_ptr<jobs::ItemJob> job, QWidget* parent)
    : QDialog(parent), m_job(std::move(job)) {
    setObjectName(QStringLiteral("frmAudioEditorProc"));
    setWindowTitle(QStringLiteral("Preparing Audio Analyzer"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* root = new QVBoxLayout(this);
    lblCurrentTrack = new QLabel(QStringLiteral("Preparing..."), this);
    lblCurrentTrack->setObjectName(QStringLiteral("lblCurrentTrack"));
    prgCurrnet = new Glimmet(this);
    prgCurrnet->setObjectName(QStringLiteral("prgCurrnet"));
    cmdAbort = new QPushButton(QStringLiteral("Abort"), this);
    cmdAbort->setObjectName(QStringLiteral("cmdAbort"));
    root->addWidget(lblCurrentTrack);
    root->addWidget(prgCurrnet);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(cmdAbort);
    root->addLayout(buttons);
    setMinimumWidth(360);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // `ConvertX` stops the timer on its first tick, so the repeating timer works as a one-shot
    // that waits for the modal loop to start.
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &frmAudioEditorProc::Timer1_Timer);
    connect(cmdAbort, &QPushButton::clicked, this, &frmAudioEditorProc::cmdAbort_Click);
    connect(m_job.get(), &jobs::ItemJob::Progress, this, &frmAudioEditorProc::cAudioConverter1_Progress);
    connect(m_job.get(), &jobs::ItemJob::Done, this, &frmAudioEditorProc::cAudioConverter1_Done);
    connect(m_job.get(), &jobs::ItemJob::Aborted, this, &frmAudioEditorProc::cAudioConverter1_Aborted);
    connect(m_job.get(), &jobs::ItemJob::Error, this, &frmAudioEditorProc::cAudioConverter1_Error);
    // Notes arriving outside a conversion are dropped; `ConvertX` clears the list before each
    // start.
    connect(m_job.get(), &jobs::ItemJob::Note, this, [this](const QString& text) {
        if (m_converting) m_notes << text;
    });
}

frmAudioEditorProc::~frmAudioEditorProc() = default;

void frmAudioEditorProc::Form_Load() {
    dialogs::chrome::ApplyView({this});
    prgCurrnet->setBarColor(settings::g_lAppColor);
    dialogs::SetFormIcon(this, QStringLiteral("document_pulse"), true);
}

void frmAudioEditorProc::ConvertFile(const QString& sSource, const QString& sDest) {
    g_sConvertSource = sSource;
    g_sConvertDest = sDest;
    // Clearing `m_unloaded` lets `Form_Unload` run again for this conversion.
    m_result = Outcome::None;
    m_unloaded = false;
    Timer1->start();
}

void frmAudioEditorProc::Timer1_Timer() {
    ConvertX();
}

void frmAudioEditorProc::ConvertX() {
    Timer1->stop();
    // A second tick or call while an item runs starts nothing.
    if (m_converting) return;
    // Writing the file it reads would destroy the source.
    if (jobs::IsSameFile(g_sConvertSource, g_sConvertDest)) {
        // Goes through the error slot, so the window stays open showing this text with "(2)" and
        // the result is Failed.
        cAudioConverter1_Error(2, QStringLiteral("The destination is the source file itself."));
        return;
    }
    jobs::ItemRequest item;
    item.row = 1;
    if (g_bConvertTo) {
        // The first three letters, upper-cased, pick the output: a target "mp3 ..." gives "MP3".
        // With a key outside the six, no `BeginRun` is made before `StartItem`.
        const QString key = g_sConvertToTarget.left(3).toUpper();
        static const QStringList keys{"WAV", "ACM", "MP3", "WMA", "OGG", "APE"};
        if (keys.contains(key)) m_job->BeginRun(settings::OutputForFormat(key).settings);
        jobs::TagContext t;
        t.now = core::services().now();
        t.locale = core::services().locale();
        t.trackNum = QStringLiteral("1");
        t.productName = core::g_sProductName;
        t.productVersion = core::g_sProductVersion;
        item.tags = jobs::SetID3Tags(settings::DefaultTags(), t);
    } else {
        // PCM WAV for the analyser: output format 1 with the saved WAV record and no tags on the
        // item.
        jobs::OutputSettings wav;
        wav.outputFormat = 1;
        wav.wav = settings::WAVSettingsRecord();
        m_job->BeginRun(wav);
    }
    item.source = g_sConvertSource;
    item.destination = g_sConvertDest;
    m_notes.clear();
    m_converting = true;
    m_job->StartItem(item);
}

void frmAudioEditorProc::cAudioConverter1_Progress(qint32 lPercent) {
    // Values of 0 or below leave the bar where it is.
    if (lPercent < 1) return;
    prgCurrnet->setValue(lPercent);
}

void frmAudioEditorProc::Finish(Outcome outcome) {
    // State is set before `Ended` is emitted, so a receiver sees the final `Result()` and no
    // running conversion.
    m_converting = false;
    m_result = outcome;
    g_bConvertTo = false;
    Timer1->stop();
    emit Ended(outcome);
}

void frmAudioEditorProc::cAudioConverter1_Done() {
    lblCurrentTrack->setText(QStringLiteral("Done."));
    // `Ended` goes out before the message box and before `accept` ends the modal loop.
    Finish(Outcome::Done);
    // This window closes now and has no log: what the conversion said of its
    // source (one read only in part) is told before the result is used.
    if (!m_notes.isEmpty())
        core::services().msgBox(this, m_notes.join(QStringLiteral("\r\n")), core::vbInformation,
                                core::AppTitle());
    accept();
}

void frmAudioEditorProc::cAudioConverter1_Aborted() {
    lblCurrentTrack->setText(QStringLiteral("Aborted."));
    Finish(Outcome::Aborted);
    // `done` ends the loop without going through the `reject` override.
    done(QDialog::Rejected);
}

void frmAudioEditorProc::cAudioConverter1_Error(qint32 lCode, const QString& sDescription) {
    // The window stays open with the reason; the caller is told it failed.
    lblCurrentTrack->setText(sDescription + u'(' + QString::number(lCode) + u')');
    Finish(Outcome::Failed);
}

void frmAudioEditorProc::cmdAbort_Click() {
    // The result arrives later through the job's Aborted signal.
    m_job->Abort();
}

void frmAudioEditorProc::Form_Unload() {
    // Both `closeEvent` and `reject` land here; the flag makes the job's `Close` run once per
    // conversion.
    if (m_unloaded) return;
    m_unloaded = true;
    // Closing during a conversion stops it; the half-made file is not handed on.
    if (m_converting) {
        m_job->Abort();
        Finish(Outcome::Aborted);
    }
    m_job->Close();
}

void frmAudioEditorProc::closeEvent(QCloseEvent* event) {
    Form_Unload();
    QDialog::closeEvent(event);
}

void frmAudioEditorProc::reject() {
    Form_Unload();
    QDialog::reject();
}

namespace toolframe {

frmAudioEditorProc::Outcome ConvertFileModal(QWidget* owner, const QString& source, const QString& dest,
                                             const std::function<std::unique_ptr<jobs::ItemJob>()>& makeJob,
                                             const std::function<void(QDialog*)>& beforeShow) {
    // The window lives on this stack frame, so the program-wide pointer must be cleared before
    // returning.
    frmAudioEditorProc window(makeJob ? makeJob() : NewConverterJob(), owner);
    g_frmAudioEditorProc = &window;
    window.Form_Load();
    window.ConvertFile(source, dest);
    if (beforeShow) beforeShow(&window);
    window.exec();
    g_frmAudioEditorProc = nullptr;
    // After an error the user closes the window; the Failed result set by `Finish` stays, since no
    // conversion is running at unload.
    return window.Result();
}

} // namespace toolframe
