/*
 * Examines a source file in a worker process, either at once or off the GUI thread, and answers
 * the file's facts and tags from that examination. It lists the ACM and WMA codec choices and runs
 * one conversion at a time on a job thread through Transcoder. The job thread's progress, done,
 * aborted and error signals are wired straight to the component's own. Each conversion copies the
 * current settings, tags, paths and range, so the caller can prepare the next item while one runs.
 * A counter of open requests lets a newer open or Close discard an examination that is still
 * pending.
 */
#include "components/cAudioConverter.h"

#include "audio/ConverterCodecs.h"
#include "audio/Transcoder.h"
#include "files/OutputFiles.h"
#include "threads/JobThread.h"
#include "threads/OffGuiThread.h"
#include "workerhost/MediaWorkers.h"

#include <QDir>

namespace components {

using audio::EncoderSetup;
using audio::TaggedOutput;
using audio::Transcoder;
using files::SameFile;
using threads::AskOffGuiThread;
using threads::JobThread;
using wire::Examination;
using wire::MediaFacts;
using wire::TagTexts;
namespace codecs = audio::codecs;
namespace media = workerhost::media;

// Held only after an examination answered Ok, so Duration and the other fact getters return 0
// whenever it is absent.
struct cAudioConverter::Source {
    QString path;
    MediaFacts facts;
};

namespace {

// What OpenSource answers for what an examination found: the one place the
// converter's own values, which the windows compare with, meet the
// examination's.
cAudioConverter::OpenResult OpenResultOf(Examination examined) {
    switch (examined) {
    case Examination::Ok:
        return cAudioConverter::OpenOk;
    case Examination::NoFile:
        return cAudioConverter::OpenNoFile;
    case Examination::NotMedia:
        return cAudioConverter::OpenNotMedia;
    case Examination::NoAudio:
        return cAudioConverter::OpenNoAudio;
    case Examination::NoDecoder:
        return cAudioConverter::OpenNoDecoder;
    case Examination::TooManyChannels:
        return cAudioConverter::OpenTooManyChannels;
    case Examination::BeyondBounds:
        return cAudioConverter::OpenBeyondBounds;
    case Examination::OverMemory:
        return cAudioConverter::OpenOverMemory;
    case Examination::OverTime:
        return cAudioConverter::OpenOverTime;
    case Examination::ExaminerFailed:
        return cAudioConverter::OpenExaminerFailed;
    case Examination::NoExaminer:
        return cAudioConverter::OpenNoExaminer;
    case Examination::OverBudget:
        return cAudioConverter::OpenOverBudget;
    }
    // Reached only for a value outside the enum's listed cases.
    return cAudioConverter::OpenNotMedia;
}

} // namespace

cAudioConverter::cAudioConverter(QObject* parent)
    : TaggedOutput(parent), m_thread(std::make_unique<JobThread>()) {
    connect(m_thread.get(), &JobThread::progress, this, &cAudioConverter::Progress);
    connect(m_thread.get(), &JobThread::done, this, &cAudioConverter::Done);
    connect(m_thread.get(), &JobThread::aborted, this, &cAudioConverter::Aborted);
    connect(m_thread.get(), &JobThread::error, this, &cAudioConverter::Error);
    media::PrepareInBackground();
}

cAudioConverter::~cAudioConverter() = default;

// Raising m_openRequest makes any OpenSourceLater still pending drop its answer. For example,
// OpenSourceLater(a) takes request 1, then OpenSource(b) makes it 2, and a's callback sees 1 != 2
// and returns.
qint32 cAudioConverter::OpenSource(const QString& path) {
    CloseSource();
    ++m_openRequest;
    // Examined in a worker process: nothing of the file is parsed here.
    auto src = std::make_unique<Source>();
    src->path = path;
    src->facts = media::Examine(path);
    // The examination result and unread format are kept even on failure, so they describe the last
    // attempt while m_source stays empty.
    m_examination = src->facts.result;
    m_unreadFormat = src->facts.unreadFormat;
    if (m_examination == Examination::Ok) m_source = std::move(src);
    return OpenResultOf(m_examination);
}

void cAudioConverter::OpenSourceLater(const QString& path, std::function<void(qint32)> done) {
    CloseSource();
    const quint64 request = ++m_openRequest;
    AskOffGuiThread(
        this, [path] { return media::Examine(path); },
        [this, path, request, done = std::move(done)](const MediaFacts& facts) {
            // A newer OpenSource, OpenSourceLater or Close has raised the counter since this
            // request, so this answer is dropped and its done callback never runs.
            if (request != m_openRequest) return;
            CloseSource();
            m_examination = facts.result;
            m_unreadFormat = facts.unreadFormat;
            if (facts.result == Examination::Ok) m_source = std::make_unique<Source>(Source{path, facts});
            if (done) done(OpenResultOf(facts.result));
        });
}

qint32 cAudioConverter::Duration() const {
    return m_source ? m_source->facts.durationMs : 0;
}
qint32 cAudioConverter::SampleRate() const {
    return m_source ? m_source->facts.sampleRate : 0;
}
qint16 cAudioConverter::Channels() const {
    return m_source ? m_source->facts.channels : 0;
}
qint32 cAudioConverter::BitsPerSample() const {
    return m_source ? m_source->facts.bitsPerSample : 0;
}
qint32 cAudioConverter::BitRate() const {
    return m_source ? m_source->facts.bitRateKbps : 0;
}

void cAudioConverter::CloseSource() {
    m_source.reset();
}

void cAudioConverter::Close() {
    // Raised first so that an examination still running cannot install a source after Close.
    ++m_openRequest;
    Abort();
    CloseSource();
    m_examination = Examination::NoFile;
    m_unreadFormat = wire::UnreadFormat::None;
    ClearTags();
}

bool cAudioConverter::ReadTags(const QString& path) {
    ClearTags();
    // The examined file usually is the one asked for: its tags came with it.
    TagTexts t;
    // Reuses the tags that came with the examination only for the same path and only when they
    // were read. On failure the tags stay cleared and false is returned.
    if (m_source && m_source->path == path && m_source->facts.tagsRead)
        t = m_source->facts.tags;
    else if (!media::ReadTags(path, t))
        return false;
    m_tags = t;
    return true;
}

// QTime wraps at midnight: 3725 gives 01:02:05, but 90000 gives 01:00:00.
QTime cAudioConverter::SecondsToTime(qint32 seconds) {
    return QTime(0, 0).addSecs(seconds);
}

void cAudioConverter::EnumACMTags(qint32 formatTag, qint32 samplesPerSec, qint32 channels,
                                  qint32 bitsPerSample, qint32 flags) {
    Q_UNUSED(bitsPerSample);
    // Every codec here takes PCM as its source; other source tags list nothing.
    if (formatTag != 1) return;
    // Without the convert flag every tag is listed. With it, a tag is listed only if one of its
    // formats matches the rate and channel count exactly: at 44100 Hz stereo, a tag whose formats
    // are all 22050 Hz is skipped.
    const bool convertOnly = (flags & ACM_FORMATENUMF_CONVERT) != 0;
    for (const codecs::AcmTag& tag : codecs::AcmTags()) {
        bool listed = !convertOnly;
        for (const codecs::AcmFormat& f : tag.formats)
            if (!listed && f.sampleRate == samplesPerSec && f.channels == channels) listed = true;
        if (listed) emit ACMTagItem(tag.name);
    }
}

// An unknown tag name emits nothing, and every tag with that name contributes its formats.
void cAudioConverter::EnumACMFormats(const QString& tagName) {
    for (const codecs::AcmTag& tag : codecs::AcmTags()) {
        if (tag.name != tagName) continue;
        for (const codecs::AcmFormat& f : tag.formats)
            emit ACMFormatItem(codecs::AcmFormatName(tag, f));
    }
}

qint32 cAudioConverter::WMACodecCount() const {
    return qint32(codecs::WmaCodecs().size());
}

QString cAudioConverter::WMACodecName(qint32 index) const {
    const auto& list = codecs::WmaCodecs();
    // An index out of range answers an empty name rather than indexing the list.
    return index >= 0 && index < qint32(list.size()) ? list[size_t(index)].name : QString();
}

qint32 cAudioConverter::WMAFormatCount(qint32 codecIndex) const {
    const auto& list = codecs::WmaCodecs();
    return codecIndex >= 0 && codecIndex < qint32(list.size())
               ? qint32(list[size_t(codecIndex)].formats.size())
               : 0;
}

QString cAudioConverter::WMAFormatName(qint32 codecIndex, qint32 formatIndex) const {
    // WMAFormatCount answers 0 for a bad codec index, so this one test rejects a bad codec index
    // and a bad format index alike.
    if (formatIndex < 0 || formatIndex >= WMAFormatCount(codecIndex)) return QString();
    return codecs::WmaFormatName(codecs::WmaCodecs()[size_t(codecIndex)].formats[size_t(formatIndex)]);
}

namespace {

// Everything one conversion needs, copied when it starts so that the caller
// may set up the next item while this one runs.
struct ConvertJob {
    EncoderSetup setup;
    TagTexts tags;
    QString source;
    QString destination;
    qint32 rangeStart = 0;
    qint32 rangeLength = 0;
};

JobThread::Outcome RunConversion(const ConvertJob& job, JobThread::Context& ctx,
                                 const std::function<void(const QString&)>& note) {
    using O = JobThread::Outcome;
    // Native separators are used only in the message texts; the job itself keeps the paths as
    // given.
    const QString source = QDir::toNativeSeparators(job.source);
    ctx.progress(0);
    if (job.source.isEmpty())
        return O::error(cAudioConverter::ErrSourceOpen,
                        QStringLiteral("Cannot open the source file: no file is set."));
    if (job.destination.isEmpty())
        return O::error(cAudioConverter::ErrDestination, QStringLiteral("No destination file is set."));
    // Refused before anything is opened, so the output cannot be written over the file being read.
    if (SameFile(job.source, job.destination))
        return O::error(cAudioConverter::ErrDestination,
                        QStringLiteral("The destination file is the source file itself: %1").arg(source));

    // These three templates are the texts for a failure to open the source, a range that starts
    // past its end, and a decode failure.
    Transcoder run(ctx, job.setup,
                   {QStringLiteral("Cannot open the source file: %1. %2"),
                    QStringLiteral("The range starts after the end of the source file: %1"),
                    QStringLiteral("Cannot decode the source file: %1. %2")});
    // The steps run in order and stop at the first that fails: source, then output, then pumping.
    // Failure() reports whichever step failed.
    if (!run.OpenSource(job.source, job.rangeStart, job.rangeLength) ||
        !run.OpenOutput(job.destination, job.tags) ||
        !run.Pump([&ctx](qint32 percent) { ctx.progress(percent); }))
        return run.Failure();
    const qint64 done = run.Written();
    // Nothing was decoded, so the output is cancelled instead of being finished as a file without
    // audio.
    if (done == 0) {
        run.Cancel();
        return O::error(
            cAudioConverter::ErrDecode,
            QStringLiteral("Cannot decode the source file: %1. It holds no audio that can be decoded.")
                .arg(source));
    }
    // The shortfall note goes out only after the file was finished successfully.
    if (!run.Finish()) return run.Failure();
    // A file cut short converts as far as it goes; the user is told.
    if (const QString shortfall = run.ShortReadNote(); !shortfall.isEmpty()) note(shortfall);
    ctx.progress(100);
    return O::done();
}

} // namespace

void cAudioConverter::StartConvert() {
    ConvertJob job;
    job.setup = m_setup;
    job.tags = m_tags;
    job.source = m_sSourceFile;
    job.destination = m_sDestinationFile;
    job.rangeStart = m_lRangeStart;
    job.rangeLength = m_lRangeLength;
    // A range belongs to the one conversion it was set for.
    m_lRangeStart = 0;
    m_lRangeLength = 0;

    if (m_thread->isBusy()) {
        // Queued so that the Error arrives after StartConvert has returned, not from inside the
        // call.
        QMetaObject::invokeMethod(
            this, [this] { emit Error(ErrBusy, QStringLiteral("A conversion is already running.")); },
            Qt::QueuedConnection);
        return;
    }
    // The job is captured by value. Notes are sent through ctx.post rather than emitted directly
    // from the job thread.
    m_thread->start([this, job](JobThread::Context& ctx) {
        return RunConversion(
            job, ctx, [this, &ctx](const QString& text) { ctx.post([this, text] { emit Note(text); }); });
    });
}

void cAudioConverter::Abort() {
    m_thread->abort();
}

bool cAudioConverter::IsConverting() const {
    return m_thread->isBusy();
}

} // namespace components
