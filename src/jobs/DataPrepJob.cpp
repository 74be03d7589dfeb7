/*
 * Runs each item of the data-disc preparation either through a wrapped converter job or, in copy
 * mode, as a plain file copy on a job thread. The constructor relays the converter's and the
 * copier's signals to this object's own ItemJob signals, so a batch run sees one set of events
 * whichever way an item went. The mode flag is checked on every BeginRun and StartItem, so
 * changing it during a run sends later items the other way. DataPrepPolicy builds the run's texts
 * and output extension from the same kind of copying predicate.
 */
#include "jobs/DataPrepJob.h"

#include "jobs/ConverterItemJob.h"

#include "files/OutputFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace jobs {

DataPrepJob::DataPrepJob(std::unique_ptr<ItemJob> converter, QObject* parent)
    : ItemJob(parent), m_converter(converter ? std::move(converter) : std::make_unique<ConverterItemJob>()) {
    connect(m_converter.get(), &ItemJob::Progress, this, &ItemJob::Progress);
    connect(m_converter.get(), &ItemJob::Done, this, &ItemJob::Done);
    connect(m_converter.get(), &ItemJob::Error, this, &ItemJob::Error);
    connect(m_converter.get(), &ItemJob::Aborted, this, &ItemJob::Aborted);
    // Only the converter's Note is relayed; a copy reports through progress, done, error and
    // aborted alone.
    connect(m_converter.get(), &ItemJob::Note, this, &ItemJob::Note);
    using threads::JobThread;
    connect(&m_copier, &JobThread::progress, this, &ItemJob::Progress);
    connect(&m_copier, &JobThread::done, this, &ItemJob::Done);
    connect(&m_copier, &JobThread::error, this, &ItemJob::Error);
    connect(&m_copier, &JobThread::aborted, this, &ItemJob::Aborted);
}

DataPrepJob::~DataPrepJob() = default;

void DataPrepJob::BeginRun(const OutputSettings& output) {
    // A copy needs no output settings, so the converter is told nothing of a copy run.
    if (!m_copy) m_converter->BeginRun(output);
}

bool DataPrepJob::CopyFile(const QString& source, const QString& destination,
                           const std::function<bool(qint32)>& keepGoing, QString* error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The file %1 cannot be read: %2")
                     .arg(QFileInfo(source).fileName(), in.errorString());
        return false;
    }
    // Written under a temporary name and renamed at the end: an aborted or
    // failed copy leaves nothing behind.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("The file %1 cannot be written: %2").arg(destination, out.errorString());
        return false;
    }
    const qint64 total = in.size();
    qint64 done = 0;
    QByteArray buffer;
    for (;;) {
        // Reads at most 1,048,576 bytes at a time; an empty buffer means either the end or a read
        // error, which is told apart after the loop.
        buffer = in.read(1 << 20);
        if (buffer.isEmpty()) break;
        if (!files::WriteAll(out, buffer)) {
            *error = QStringLiteral("The file %1 cannot be written: %2").arg(destination, out.errorString());
            out.cancelWriting();
            return false;
        }
        done += buffer.size();
        // The product is taken in qint64, so large files do not overflow: 3,145,728 of 10,485,760
        // bytes gives 30. An empty source ends the loop before any callback, so keepGoing is never
        // called for it.
        if (!keepGoing(total > 0 ? qint32(done * 100 / total) : 100)) {
            out.cancelWriting();
            *error = QString();
            return false;
        }
    }
    if (in.error() != QFile::NoError) {
        *error = QStringLiteral("The file %1 cannot be read: %2")
                     .arg(QFileInfo(source).fileName(), in.errorString());
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = QStringLiteral("The file %1 cannot be written: %2").arg(destination, out.errorString());
        return false;
    }
    return true;
}

void DataPrepJob::StartItem(const ItemRequest& item) {
    if (!m_copy) {
        m_converter->StartItem(item);
        return;
    }
    // The strings are captured by value because the copy runs on another thread after StartItem
    // has returned.
    const QString source = item.source;
    const QString destination = item.destination;
    m_copier.start([source, destination](threads::JobThread::Context& ctx) {
        QString why;
        const bool ok = CopyFile(
            source, destination,
            [&ctx](qint32 percent) {
                // Each chunk reports its percentage and returns false once an abort is requested,
                // which ends CopyFile without committing.
                ctx.progress(percent);
                return !ctx.aborted();
            },
            &why);
        if (ok) return threads::JobThread::Outcome::done();
        // Checked before the error case, so a copy that fails while an abort is pending is
        // reported as aborted.
        if (ctx.aborted()) return threads::JobThread::Outcome::aborted();
        return threads::JobThread::Outcome::error(2, why);
    });
}

void DataPrepJob::Abort() {
    // A busy copier takes the abort; otherwise it goes to the converter, which answers nothing
    // when idle.
    if (m_copier.isBusy())
        m_copier.abort();
    else
        m_converter->Abort();
}

void DataPrepJob::Close() {
    if (m_copier.isBusy()) {
        m_copier.abort();
        // Waits for the copy thread to stop before the converter is closed.
        m_copier.waitForFinished();
    }
    m_converter->Close();
}

BatchPolicy DataPrepPolicy(std::function<bool()> copying,
                           std::function<std::optional<QString>()> convertedExtension) {
    BatchPolicy p;
    p.endEvents = false;
    // Both lambdas call copying() each time they run, so they follow the mode at that moment, not
    // the mode when the policy was built.
    p.texts = [copying] {
        RunTexts t;
        t.preparing.log = QStringLiteral("Preparing to burn: %1 tracks.");
        t.between.label = QStringLiteral("Ready.");
        t.itemStart.label = t.itemStart.log;
        t.itemDone = {};
        t.completed = {.label = QStringLiteral("Ready."), .caption = QStringLiteral("Ready.")};
        // Failed items are counted before "Burn CD?", so that the question is
        // not taken for an answer to a run that went well.
        const QString withErrors = QStringLiteral("Ready with errors (%1 of %2 failed).");
        t.completedWithFailures = {.log = withErrors, .label = withErrors, .caption = withErrors};
        // Copies are not announced one by one, and their progress leaves the caption.
        if (copying()) t.item = t.itemStart = t.progress = {};
        return t;
    };
    // A copy keeps its own extension: the name must not claim another format.
    p.destExtensionFor = [copying, convertedExtension = std::move(convertedExtension)](
                             const QString& source) -> std::optional<QString> {
        // The source's last suffix is kept, e.g. "song.flac" gives "flac".
        if (copying()) return QFileInfo(source).suffix();
        return convertedExtension();
    };
    return p;
}

} // namespace jobs
