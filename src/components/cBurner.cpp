/*
 * Wraps a DataDiscBurner in the component's own interface: the engine's signals are relayed under
 * the component's event names, with a finish fanning out to three events and a cancel to two. The
 * file list, volume name, publisher and three file-system flags are kept here and turned into a
 * DataDiscLayout only when BurnDisc runs. Drives are looked up by number in the shared
 * DriveRegistry at each call. Failures found before the engine takes the burn are emitted queued,
 * so they arrive after BurnDisc has returned, like the engine's own events.
 */
#include "components/cBurner.h"

#include <QFileInfo>
#include <QMetaObject>

namespace components {

using discs::AudioWriterSeam;
using discs::DataDiscBurner;
using discs::DataDiscLayout;
using discs::DriveInfo;
using discs::DriveRegistry;

namespace {
// A function-local static, so the test answer exists once and starts as nullopt, which leaves
// IsInstalled to ask the engine.
std::optional<bool>& installedAnswer() {
    static std::optional<bool> answer;
    return answer;
}
} // namespace

cBurner::cBurner(QObject* parent, std::shared_ptr<AudioWriterSeam> writer)
    : QObject(parent), m_engine(std::move(writer)) {
    connect(&m_engine, &DataDiscBurner::Initializing, this, &cBurner::BurnerInitializing);
    connect(&m_engine, &DataDiscBurner::AddingFile, this, &cBurner::BurnerAddingFile);
    connect(&m_engine, &DataDiscBurner::FileCount, this, &cBurner::BurnerFileCount);
    connect(&m_engine, &DataDiscBurner::WritingStarted, this, &cBurner::StartBurning);
    connect(&m_engine, &DataDiscBurner::Progress, this, &cBurner::BurnerProgress);
    connect(&m_engine, &DataDiscBurner::Closing, this, &cBurner::BurnerFinalization);
    // A finished burn gives three events in this order, with BurnerEnd last.
    connect(&m_engine, &DataDiscBurner::Finished, this, [this] {
        emit BurnerCompleted();
        emit BurnerDoneBurn();
        emit BurnerEnd();
    });
    // An abort is reported as a cancel and also as an error with the engine's abort code, so a
    // listener that only watches BurnerError still sees the burn end.
    connect(&m_engine, &DataDiscBurner::Cancelled, this, [this] {
        emit BurnerCanceled();
        emit BurnerError(QString::number(DataDiscBurner::ErrAborted),
                         QStringLiteral("The burn was aborted."));
    });
    connect(&m_engine, &DataDiscBurner::Failed, this, [this](qint32 code, const QString& message) {
        emit BurnerError(QString::number(code), message);
    });
}

cBurner::~cBurner() = default;

bool cBurner::IsInstalled() {
    if (installedAnswer()) return *installedAnswer();
    return DataDiscBurner::librariesReady();
}

void cBurner::SetInstalledForTesting(std::optional<bool> answer) {
    installedAnswer() = answer;
}

qint32 cBurner::DeviceCount() const {
    return DriveRegistry::instance().count();
}

QString cBurner::DevicePath(qint32 recorder) const {
    const std::optional<DriveInfo> d = DriveRegistry::instance().drive(recorder);
    return d ? d->letter : QString();
}

QString cBurner::DeviceName(qint32 recorder) const {
    const std::optional<DriveInfo> d = DriveRegistry::instance().drive(recorder);
    if (!d) return QString();
    QString name = d->name;
    // A registry name "E: Drive X" with letter "E:" becomes "Drive X"; a name that does not start
    // with the letter is returned whole.
    if (name.startsWith(d->letter)) name = name.mid(d->letter.size()).trimmed();
    return name;
}

void cBurner::ClearFiles() {
    m_files.clear();
    // The flags and volume name are reset too, so the next disc falls back to ISO 9660 with Joliet
    // unless they are set again.
    m_iso = m_joliet = m_udf = false;
    m_volumeName.clear();
}

bool cBurner::AddFile(const QString& path) {
    const QFileInfo info(path);
    // Only regular files are taken; a symlink is refused even when it points at a file.
    if (!info.isFile() || info.isSymLink()) return false;
    // Names are compared by their last path part, case-sensitively, since each file goes on the
    // disc under its own name: /a/x.wav and /b/x.wav clash.
    for (const QString& f : m_files)
        if (QFileInfo(f).fileName() == info.fileName()) return false;
    m_files << info.absoluteFilePath();
    return true;
}

void cBurner::BurnDisc(qint32 recorder) {
    DataDiscLayout layout;
    layout.volumeName = m_volumeName;
    layout.publisher = layout.preparer = layout.application = m_publisher;
    // With neither ISO nor Joliet asked, Joliet is switched on so the disc still gets long names;
    // UDF alone (iso off, joliet off, udf on) thus gives ISO 9660 with Joliet and the first note.
    const bool fallback = !m_iso && !m_joliet;
    layout.rockRidge = m_iso;
    layout.joliet = m_joliet || fallback;
    QString note;
    if (m_udf)
        note = fallback ? QStringLiteral("UDF cannot be written: the disc gets ISO 9660 and Joliet instead.")
                        : QStringLiteral("UDF cannot be written: the disc gets the other file systems only.");
    if (!note.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, note] { emit BurnerNote(note); }, Qt::QueuedConnection);
    const std::optional<DriveInfo> d = DriveRegistry::instance().drive(recorder);
    // An unknown recorder number still goes to the engine, as drive "?".
    const QString drive = d ? d->letter : QStringLiteral("?");
    // A false return means the engine refused the job; it is reported with the busy code, queued
    // so it arrives like any other burn event.
    if (!m_engine.burn(drive, m_files, layout, 0))
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit BurnerError(QString::number(DataDiscBurner::ErrBusy),
                                 QStringLiteral("The writer is busy."));
            },
            Qt::QueuedConnection);
}

void cBurner::Abort() {
    m_engine.abort();
}

bool cBurner::isBurning() const {
    return m_engine.isBusy();
}

void cBurner::waitForFinished() {
    m_engine.waitForFinished();
}

void cBurner::Close() {
    m_engine.close();
}

} // namespace components
