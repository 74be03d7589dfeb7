#include "components/cAudioJoin.h"

#include "audio/Transcoder.h"
#include "files/OutputFiles.h"
#include "threads/JobThread.h"

#include <QDir>
#include <QMetaObject>

namespace components {

using audio::EncoderSetup;
using audio::TaggedOutput;
using audio::Transcoder;
using files::SameFile;
using threads::JobThread;
using wire::TagTexts;

namespace {

// Everything one join needs, copied when it starts so that the caller may
// change the list while it runs.
struct JoinJob {
    EncoderSetup setup;
    TagTexts tags;
    QList<QString> paths;
    QList<qint32> starts;  // seconds; -1 whole file
    QList<qint32> lengths; // seconds; 0 or less: to the end
    QString destination;
};

JobThread::Outcome RunJoin(const JoinJob& job, JobThread::Context& ctx, cAudioJoin* joiner) {
    using O = JobThread::Outcome;
    // Progress goes through the job thread, in order with the terminal event; a
    // value equal to the last one is not sent again.
    qint32 lastIndex = 0, lastPercent = -1;
    auto progress = [&](qint32 index, qint32 percent) {
        if (index == lastIndex && percent == lastPercent) return;
        lastIndex = index;
        lastPercent = percent;
        ctx.post([joiner, index, percent] { emit joiner->Progress(index, percent); });
    };
    if (job.paths.isEmpty())
        return O::error(cAudioJoin::ErrNothingToJoin, QStringLiteral("Nothing to join."));
    if (job.destination.isEmpty())
        return O::error(cAudioJoin::ErrDestination, QStringLiteral("No destination file is set."));
    for (const QString& path : job.paths)
        if (SameFile(path, job.destination))
            return O::error(cAudioJoin::ErrDestination,
                            QStringLiteral("The joined file would replace one of the files to join: %1")
                                .arg(QDir::toNativeSeparators(path)));

    // The first input decides the output's rate and channels where the
    // settings leave them to the source; every input is brought to them.
    Transcoder run(ctx, job.setup,
                   {QStringLiteral("Cannot open the file to join: %1. %2"),
                    QStringLiteral("The range starts after the end of the file: %1"),
                    QStringLiteral("Cannot decode the file: %1. %2")});
    if (!run.OpenSource(job.paths[0], job.starts[0], job.lengths[0]) ||
        !run.OpenOutput(job.destination, job.tags))
        return run.Failure();

    qint64 total = 0;
    for (qsizetype i = 0; i < job.paths.size(); ++i) {
        const qint32 index = qint32(i + 1);
        if (i > 0 && !run.OpenSource(job.paths[i], job.starts[i], job.lengths[i])) {
            run.Cancel();
            return run.Failure();
        }
        progress(index, 0);
        if (!run.Pump([&](qint32 percent) { progress(index, percent); })) return run.Failure();
        total += run.Written();
        progress(index, 100);
        // An input cut short is joined as far as it goes; the user is told,
        // after the input's own progress.
        if (const QString shortfall = run.ShortReadNote(); !shortfall.isEmpty())
            ctx.post([joiner, shortfall] { emit joiner->Note(shortfall); });
    }
    if (total == 0) {
        run.Cancel();
        return O::error(cAudioJoin::ErrDecode,
                        QStringLiteral("The files to join hold no audio that can be decoded."));
    }
    if (!run.Finish()) return run.Failure();
    return O::done();
}

} // namespace

cAudioJoin::cAudioJoin(QObject* parent) : TaggedOutput(parent), m_thread(std::make_unique<JobThread>()) {
    connect(m_thread.get(), &JobThread::done, this, &cAudioJoin::Done);
    connect(m_thread.get(), &JobThread::aborted, this, &cAudioJoin::Aborted);
    connect(m_thread.get(), &JobThread::error, this, &cAudioJoin::Error);
}

cAudioJoin::~cAudioJoin() = default;

void cAudioJoin::AddFile(const QString& path, qint32 start, qint32 length) {
    m_inputs.append(Input{path, start, length});
}

void cAudioJoin::RemoveFile(qint32 index) {
    if (index >= 1 && index <= FileCount()) m_inputs.removeAt(index - 1);
}

QString cAudioJoin::GetFile(qint32 index, qint32& start, qint32& length) const {
    if (index < 1 || index > FileCount()) {
        start = length = -1;
        return QString();
    }
    const Input& in = m_inputs[index - 1];
    start = in.start;
    length = in.length;
    return in.path;
}

void cAudioJoin::StartJoin() {
    if (m_thread->isBusy()) {
        QMetaObject::invokeMethod(
            this, [this] { emit Error(ErrBusy, QStringLiteral("A join is already running.")); },
            Qt::QueuedConnection);
        return;
    }
    JoinJob job;
    job.setup = m_setup;
    job.tags = m_tags;
    job.destination = m_sDestinationFile;
    for (const Input& in : m_inputs) {
        job.paths << in.path;
        job.starts << in.start;
        job.lengths << in.length;
    }
    m_thread->start([job, this](JobThread::Context& ctx) { return RunJoin(job, ctx, this); });
}

void cAudioJoin::Abort() {
    m_thread->abort();
}

void cAudioJoin::Cleanup() {
    m_thread->abort();
}

void cAudioJoin::Close() {
    Abort();
    m_inputs.clear();
    ClearTags();
}

bool cAudioJoin::IsJoining() const {
    return m_thread->isBusy();
}

} // namespace components
