/*
 * Wraps one DataDiscBurner. The constructor re-emits the engine's signals as this component's own,
 * writer queries go to the shared DriveRegistry, and drive, tray and burn calls pass straight to
 * the engine. The file list and disc layout build up in members until BurnDisc hands copies of
 * them over. WriteSpeedCount caches one drive's speed list, which WriteSpeed then reads by number.
 */
#include "components/cAudioDataBurner.h"

#include <QFileInfo>

namespace components {

using discs::AudioWriterSeam;
using discs::DataDiscBurner;
using discs::DataDiscLayout;
using discs::DriveInfo;
using discs::DriveRegistry;

cAudioDataBurner::cAudioDataBurner(QObject* parent, std::shared_ptr<AudioWriterSeam> writer)
    : QObject(parent), m_engine(std::move(writer)) {
    connect(&m_engine, &DataDiscBurner::WritingStarted, this, &cAudioDataBurner::BurnStarted);
    // The engine's percent is narrowed to qint16 for BurnProgress.
    connect(&m_engine, &DataDiscBurner::Progress, this,
            [this](qint32 percent) { emit BurnProgress(qint16(percent)); });
    connect(&m_engine, &DataDiscBurner::Closing, this, &cAudioDataBurner::ClosingSession);
    connect(&m_engine, &DataDiscBurner::Finished, this, &cAudioDataBurner::BurnFinished);
    // A cancel becomes Error with ErrAborted, so an aborted burn ends on Error just as a failed
    // one does.
    connect(&m_engine, &DataDiscBurner::Cancelled, this,
            [this] { emit Error(DataDiscBurner::ErrAborted, QStringLiteral("The burn was aborted.")); });
    connect(&m_engine, &DataDiscBurner::Failed, this, &cAudioDataBurner::Error);
}

cAudioDataBurner::~cAudioDataBurner() = default;

qint32 cAudioDataBurner::DeviceCount() const {
    return DriveRegistry::instance().count();
}

QString cAudioDataBurner::DeviceName(qint32 writer) const {
    // Writers count from 1 here and from 0 in the registry: writer 1 is entry 0. Writer 0, or a
    // number past the count, gives an empty name.
    const std::optional<DriveInfo> d = DriveRegistry::instance().drive(writer - 1);
    return d ? d->name : QString();
}

qint32 cAudioDataBurner::WriteSpeedCount(const QString& drive) {
    m_speeds = m_engine.writeSpeeds(drive);
    return qint32(m_speeds.size());
}

qint32 cAudioDataBurner::WriteSpeed(qint32 number) const {
    // Number 1 is the first speed cached by the last WriteSpeedCount; 0 or a number past the list
    // gives 0.
    return number >= 1 && number <= m_speeds.size() ? m_speeds.at(number - 1) : 0;
}

bool cAudioDataBurner::IsDriveReady(const QString& drive) const {
    return m_engine.isDriveReady(drive);
}

bool cAudioDataBurner::IsDiscEmpty(const QString& drive) const {
    return m_engine.isDiscEmpty(drive);
}

qint64 cAudioDataBurner::FreeBytes(const QString& drive) const {
    return m_engine.freeBytes(drive);
}

QString cAudioDataBurner::DriveState(const QString& drive) const {
    return m_engine.discState(drive);
}

bool cAudioDataBurner::AddFile(const QString& path) {
    const QFileInfo info(path);
    // A symbolic link is refused even when it points to a plain file.
    if (!info.isFile() || info.isSymLink()) return false;
    // Only the file name part is compared, so /a/x.wav and /b/x.wav clash.
    for (const QString& f : m_files)
        if (QFileInfo(f).fileName() == info.fileName()) return false;
    m_files << info.absoluteFilePath();
    return true;
}

void cAudioDataBurner::BurnDisc(const QString& drive, qint32 speed) {
    // A speed of zero or less, or of kMaxSpeed or more, is passed to the engine as 0; for example
    // 70000 becomes 0, and 1760 stays 1760.
    const qint32 kbs = (speed <= 0 || speed >= kMaxSpeed) ? 0 : speed;
    DataDiscLayout layout = m_layout;
    // Only this copy gets the publisher text as its application; m_layout keeps its own fields.
    layout.application = layout.publisher;
    // When the engine refuses to start, the ErrBusy Error is queued, so it arrives after BurnDisc
    // returns, as the burn's other outcomes do.
    if (!m_engine.burn(drive, m_files, layout, kbs))
        QMetaObject::invokeMethod(
            this, [this] { emit Error(DataDiscBurner::ErrBusy, QStringLiteral("The writer is busy.")); },
            Qt::QueuedConnection);
}

void cAudioDataBurner::Abort() {
    m_engine.abort();
}

bool cAudioDataBurner::isBurning() const {
    return m_engine.isBusy();
}

void cAudioDataBurner::waitForFinished() {
    m_engine.waitForFinished();
}

void cAudioDataBurner::OpenTray(const QString& drive) {
    m_engine.openTray(drive);
}

void cAudioDataBurner::CloseTray(const QString& drive) {
    m_engine.closeTray(drive);
}

void cAudioDataBurner::Close() {
    m_engine.close();
    // With the cache cleared, WriteSpeed gives 0 until the next WriteSpeedCount.
    m_speeds.clear();
}

} // namespace components
