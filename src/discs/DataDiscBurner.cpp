/*
 * Burns a set of files as one data disc, either on a real writer through libburn or into an image
 * file in a virtual drive's folder. The queries for speeds, readiness, free room, disc state and
 * trays find the drive through DriveRegistry, then ask the registry for virtual drives or the
 * AudioWriterSeam for real ones. burn runs one job on the JobThread: it claims the device, checks
 * the disc, builds the image with libisofs, feeds it through a libburn fifo to a grabbed drive and
 * polls progress. For a virtual drive it then renames the finished partial file. Progress goes out
 * as queued signals, and the thread's done, aborted and error signals are relayed as Finished,
 * Cancelled and Failed.
 */
#include "discs/DataDiscBurner.h"

#include "discs/DriveClaim.h"
#include "discs/LibburnSupport.h"
#include "files/OutputFiles.h"
#include "libraries/BurnLibrary.h"
#include "libraries/IsofsLibrary.h"
#include "threads/JobThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace discs {

using files::PartialFile;
using files::SystemErrorText;
using libraries::libburn;
using libraries::LibburnLoadError;
using libraries::libisofs;
using libraries::LibisofsLoadError;
using threads::JobThread;

namespace {

using Outcome = JobThread::Outcome;
using burn::burn_disc;
using burn::burn_drive;
using burn::burn_drive_info;
using burn::burn_progress;
using burn::burn_session;
using burn::burn_source;
using burn::burn_track;
using burn::burn_write_opts;

// The size of one data sector in bytes, used for free room, the fifo's chunk size and progress.
constexpr qint64 kBlock = DriveRegistry::kDataSectorBytes;

// libisofs keeps process-wide state too: set up once, names taken as UTF-8
// whatever the locale says, since Qt hands them over as UTF-8.
bool isofsReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        // ready stays false when libisofs failed to load or to start. call_once keeps the setup to
        // a single run however many threads ask.
        ready = LibisofsLoadError().isEmpty() && libisofs().iso_init_with_flag(1) >= 0;
        if (!ready) return;
        static char utf8[] = "UTF-8";
        libisofs().iso_set_local_charset(utf8, 0);
        static char queue[] = "NEVER";
        static char print[] = "NEVER";
        static char id[] = "corvane: ";
        // Neither queued nor printed messages are wanted; failures are read from return codes
        // through isoError.
        libisofs().iso_set_msgs_severities(queue, print, id);
    });
    return ready;
}

// Gives libisofs's text for a return code, or "error <code>" when it has none.
QString isoError(int code) {
    const char* text = libisofs().iso_error_to_msg(code);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("error %1").arg(code);
}

// These deleters let unique_ptr hand each libisofs and libburn object to its own free function on
// every early return of the burn job.
struct ImageDeleter {
    void operator()(IsoImage* p) const { libisofs().iso_image_unref(p); }
};
struct IsoOptsDeleter {
    void operator()(IsoWriteOpts* p) const { libisofs().iso_write_opts_free(p); }
};
struct SourceDeleter {
    void operator()(burn_source* p) const { libburn().burn_source_free(p); }
};
struct DiscDeleter {
    void operator()(burn_disc* p) const { libburn().burn_disc_free(p); }
};
struct WriteOptsDeleter {
    void operator()(burn_write_opts* p) const { libburn().burn_write_opts_free(p); }
};

// One grabbed libburn drive, released on every path.
class Grab {
public:
    // Scans for and grabs the one drive at this address. On failure, or when libburn is not ready,
    // drive() stays null.
    explicit Grab(const QString& address) {
        if (!libburnReady()) return;
        QByteArray a = QFile::encodeName(address);
        if (libburn().burn_drive_scan_and_grab(&m_info, a.data(), 1) > 0 && m_info) m_drive = m_info[0].drive;
    }
    // The drive is released before the info array its pointer was taken from is freed.
    ~Grab() {
        if (m_drive) libburn().burn_drive_release(m_drive, 0);
        if (m_info) libburn().burn_drive_info_free(m_info);
    }
    Grab(const Grab&) = delete;
    Grab& operator=(const Grab&) = delete;
    burn_drive* drive() const { return m_drive; }

private:
    burn_drive_info* m_info = nullptr;
    burn_drive* m_drive = nullptr;
};

// A virtual drive's disc as the data burner sees it: "" when blank and ready.
QString virtualState(const DriveInfo& drive, qint64* freeBytes) {
    DriveRegistry& reg = DriveRegistry::instance();
    *freeBytes = 0;
    // An open tray wins over whatever disc the registry still reads. Only a blank disc gives room,
    // its capacity in sectors times kBlock; for example, 333,000 sectors of 2,048 bytes give
    // 681,984,000 bytes.
    const qint32 index = reg.indexOf(drive.letter);
    if (index >= 0 && reg.isTrayOpen(index)) return QStringLiteral("The tray is open.");
    const DiscInfo disc = reg.readDisc(drive);
    switch (disc.kind) {
    case DiscKind::Blank:
        *freeBytes = qint64(disc.capacitySectors) * kBlock;
        return {};
    case DiscKind::NoDisc:
        return QStringLiteral("There is no disc in the drive.");
    case DiscKind::Unreadable:
        return QStringLiteral("The disc in the drive cannot be read.");
    // Any kind other than blank, empty or unreadable counts as a disc that already holds
    // something.
    default:
        return QStringLiteral("The disc in the drive is not blank.");
    }
}

// Maps the writer's view of the medium onto the same messages as virtualState: an empty string and
// some room only for a blank disc. A missing drive reports the writer's own detail only when
// libburn failed to load, so the load error reaches the user; otherwise it falls through to the
// general unreachable message.
QString realState(AudioWriterSeam& writer, const DriveInfo& drive, qint64* freeBytes) {
    const AudioWriterSeam::Medium m = writer.medium(drive.device);
    *freeBytes = 0;
    switch (m.state) {
    case AudioWriterSeam::Medium::Blank:
        *freeBytes = m.freeSectors * kBlock;
        return {};
    case AudioWriterSeam::Medium::NoDisc:
        return QStringLiteral("There is no disc in the drive.");
    case AudioWriterSeam::Medium::Written:
        return QStringLiteral("The disc in the drive is not blank.");
    case AudioWriterSeam::Medium::Unsuitable:
        return QStringLiteral("The disc in the drive cannot take a data disc.");
    case AudioWriterSeam::Medium::Busy:
        return QStringLiteral("The writer is busy.");
    case AudioWriterSeam::Medium::Missing:
        if (!LibburnLoadError().isEmpty()) return m.detail;
        break;
    }
    return QStringLiteral("The writer cannot be reached.");
}

// A free image name in the folder: DataCD.iso, DataCD-2.iso, ...
QString freeImagePath(const QDir& dir) {
    // Counts up from 1 until a name is free, and the first try has no number. With DataCD.iso and
    // DataCD-2.iso present it gives DataCD-3.iso.
    for (int i = 1;; ++i) {
        const QString base =
            i == 1 ? QString::fromLatin1(DataDiscBurner::kImageBase)
                   : QStringLiteral("%1-%2").arg(QLatin1String(DataDiscBurner::kImageBase)).arg(i);
        const QString path = dir.filePath(base + QStringLiteral(".iso"));
        if (!QFileInfo::exists(path)) return path;
    }
}

// What a burn killed before this way of naming left: ".DataCD-<8 hex digits>.iso.part".
// The program folder holds one running copy, and no burn makes such names any
// more, so every one that is a regular file (never a link) is stale.
void removeOldPartialImages(const QDir& dir) {
    static const QRegularExpression re(QStringLiteral("^\\.DataCD-[0-9a-f]{8}\\.iso\\.part$"));
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.isSymLink() || !entry.isFile() || !re.match(entry.fileName()).hasMatch()) continue;
        // A failed removal is ignored and does not stop the burn.
        QFile::remove(entry.absoluteFilePath());
    }
}

// Volume names are at most 32 characters on the disc.
QByteArray volumeId(const QString& name) {
    // A blank name becomes CDROM. The name is shortened one character at a time from its end until
    // its UTF-8 form fits 32 bytes; 31 ASCII letters followed by 'é' (33 bytes) lose the 'é'.
    QString v = name.trimmed();
    if (v.isEmpty()) v = QStringLiteral("CDROM");
    QByteArray out = v.toUtf8();
    while (out.size() > 32) {
        v.chop(1);
        out = v.toUtf8();
    }
    return out;
}

} // namespace

// A null writer means the libburn writer, and a caller may pass another AudioWriterSeam. The job
// thread's three end signals are relayed as this object's own.
DataDiscBurner::DataDiscBurner(std::shared_ptr<AudioWriterSeam> writer, QObject* parent)
    : QObject(parent), m_writer(writer ? std::move(writer) : makeLibburnWriter()),
      m_thread(std::make_unique<JobThread>()) {
    connect(m_thread.get(), &JobThread::done, this, &DataDiscBurner::Finished);
    connect(m_thread.get(), &JobThread::aborted, this, &DataDiscBurner::Cancelled);
    connect(m_thread.get(), &JobThread::error, this, &DataDiscBurner::Failed);
}

DataDiscBurner::~DataDiscBurner() {
    // The job thread goes first: it stops and its queued events are dropped.
    m_thread.reset();
}

// Every method that takes a drive name looks it up here and treats no value as no writer.
std::optional<DriveInfo> DataDiscBurner::driveFor(const QString& drive) const {
    DriveRegistry& reg = DriveRegistry::instance();
    return reg.drive(reg.indexOf(drive));
}

QList<qint32> DataDiscBurner::writeSpeeds(const QString& drive) {
    const std::optional<DriveInfo> d = driveFor(drive);
    // An image is written as fast as the disk takes it: only "Max." applies.
    if (!d || d->isVirtual) return {};
    return m_writer->writeSpeeds(d->device);
}

// Ready means a disc can be looked at, not that it is blank. A real drive with a written or
// unsuitable disc counts as ready, while no disc, a missing drive or a busy one do not. A virtual
// drive needs a closed tray and a disc present.
bool DataDiscBurner::isDriveReady(const QString& drive) const {
    const std::optional<DriveInfo> d = driveFor(drive);
    if (!d) return false;
    if (d->isVirtual) {
        DriveRegistry& reg = DriveRegistry::instance();
        const qint32 index = reg.indexOf(d->letter);
        return index >= 0 && !reg.isTrayOpen(index) && reg.readDisc(*d).present();
    }
    const AudioWriterSeam::Medium::State s = m_writer->medium(d->device).state;
    return s != AudioWriterSeam::Medium::NoDisc && s != AudioWriterSeam::Medium::Missing &&
           s != AudioWriterSeam::Medium::Busy;
}

// A disc counts as empty only when it has room, and freeBytes gives 0 whenever the state carries a
// message.
bool DataDiscBurner::isDiscEmpty(const QString& drive) const {
    return freeBytes(drive) > 0;
}

qint64 DataDiscBurner::freeBytes(const QString& drive) const {
    const std::optional<DriveInfo> d = driveFor(drive);
    if (!d) return 0;
    qint64 bytes = 0;
    const QString state = d->isVirtual ? virtualState(*d, &bytes) : realState(*m_writer, *d, &bytes);
    return state.isEmpty() ? bytes : 0;
}

// An empty string means blank and ready; any other value is the reason the drive cannot be burnt,
// ready to show.
QString DataDiscBurner::discState(const QString& drive) const {
    const std::optional<DriveInfo> d = driveFor(drive);
    if (!d) return QStringLiteral("The writer does not exist.");
    qint64 bytes = 0;
    return d->isVirtual ? virtualState(*d, &bytes) : realState(*m_writer, *d, &bytes);
}

// Virtual trays are moved in the registry, real ones through the writer; an unknown drive gives
// false.
bool DataDiscBurner::openTray(const QString& drive) {
    const std::optional<DriveInfo> d = driveFor(drive);
    if (!d) return false;
    if (d->isVirtual) return DriveRegistry::instance().openTray(DriveRegistry::instance().indexOf(d->letter));
    return m_writer->eject(d->device);
}

bool DataDiscBurner::closeTray(const QString& drive) {
    const std::optional<DriveInfo> d = driveFor(drive);
    if (!d) return false;
    if (d->isVirtual)
        return DriveRegistry::instance().closeTray(DriveRegistry::instance().indexOf(d->letter));
    return m_writer->load(d->device);
}

bool DataDiscBurner::librariesReady() {
    return isofsReady() && libburnReady();
}

// Mebibytes with one decimal: 681,984,000 bytes give "650.4 MB".
QString DataDiscBurner::sizeText(qint64 bytes) {
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

bool DataDiscBurner::isBusy() const {
    return m_thread->isBusy();
}

void DataDiscBurner::abort() {
    m_thread->abort();
}

// Aborts a running burn and blocks until the job thread has finished; when idle it returns at
// once.
void DataDiscBurner::close() {
    if (m_thread->isBusy()) {
        m_thread->abort();
        m_thread->waitForFinished();
    }
}

void DataDiscBurner::waitForFinished() {
    m_thread->waitForFinished();
}

// Returns false without starting when a burn already runs, and otherwise whether the thread took
// the job. The job captures copies of the drive, file list, layout and writer pointer, and every
// check that needs the drive runs on the job thread.
bool DataDiscBurner::burn(const QString& drive, const QStringList& files, const DataDiscLayout& layout,
                          qint32 speedKBs) {
    if (m_thread->isBusy()) return false;
    const std::optional<DriveInfo> target = driveFor(drive);
    const std::shared_ptr<AudioWriterSeam> writer = m_writer;

    auto job = [this, target, files, layout, writer, speedKBs](JobThread::Context& ctx) -> Outcome {
        // Each report is queued through the job context and then emitted by this object.
        auto post = [this, &ctx](std::function<void(DataDiscBurner*)> fn) {
            ctx.post([this, fn] { fn(this); });
        };
        post([](DataDiscBurner* b) { emit b->Initializing(); });
        if (!target) return Outcome::error(ErrNoWriter, QStringLiteral("The writer does not exist."));
        if (files.isEmpty()) return Outcome::error(ErrNoFiles, QStringLiteral("There are no files to burn."));
        // The claim is held for the whole job, so a burn on a device already claimed is turned
        // away as busy.
        const DriveClaim claim(target->device);
        if (!claim.held()) return Outcome::error(ErrBusy, QStringLiteral("The writer is busy."));
        qint64 room = 0;
        const QString state =
            target->isVirtual ? virtualState(*target, &room) : realState(*writer, *target, &room);
        if (!state.isEmpty()) return Outcome::error(ErrNotReady, state);
        // The load error is checked apart from isofsReady so that the message can say why libisofs
        // is missing.
        if (!LibisofsLoadError().isEmpty())
            return Outcome::error(ErrWrite,
                                  QStringLiteral("The disc image library libisofs could not be loaded (%1).")
                                      .arg(LibisofsLoadError()));
        if (!isofsReady()) return Outcome::error(ErrWrite, QStringLiteral("The image library cannot start."));

        // The image: every file in the root under its own name.
        IsoImage* raw = nullptr;
        const QByteArray volume = volumeId(layout.volumeName);
        int rc = libisofs().iso_image_new(volume.constData(), &raw);
        if (rc < 0) return Outcome::error(ErrWrite, isoError(rc));
        std::unique_ptr<IsoImage, ImageDeleter> image(raw);
        // Links inside the tree are not followed; files given as links are refused in the loop
        // below.
        libisofs().iso_tree_set_follow_symlinks(image.get(), 0);
        const QByteArray publisher = layout.publisher.toUtf8();
        const QByteArray preparer = layout.preparer.toUtf8();
        const QByteArray application = layout.application.toUtf8();
        libisofs().iso_image_set_publisher_id(image.get(), publisher.constData());
        libisofs().iso_image_set_data_preparer_id(image.get(), preparer.constData());
        libisofs().iso_image_set_application_id(image.get(), application.constData());
        // Every file goes into the root under its file name, so a/x.txt and b/x.txt would collide;
        // the job stops at the first such pair.
        QSet<QString> names;
        for (const QString& file : files) {
            // An abort is noticed between files, before the image is made.
            if (ctx.aborted()) return Outcome::aborted();
            post([file](DataDiscBurner* b) { emit b->AddingFile(file); });
            const QFileInfo info(file);
            const QString name = info.fileName();
            if (!info.isFile() || info.isSymLink())
                return Outcome::error(ErrSource, QStringLiteral("The file %1 cannot be found.").arg(name));
            if (names.contains(name))
                return Outcome::error(ErrSource,
                                      QStringLiteral("Two files are named %1; a disc holds one.").arg(name));
            names.insert(name);
            const QByteArray leaf = name.toUtf8();
            const QByteArray path = QFile::encodeName(info.absoluteFilePath());
            rc = libisofs().iso_tree_add_new_node(image.get(), libisofs().iso_image_get_root(image.get()),
                                                  leaf.constData(), path.constData(), nullptr);
            if (rc < 0)
                return Outcome::error(
                    ErrSource,
                    QStringLiteral("The file %1 cannot be put on the disc: %2").arg(name, isoError(rc)));
        }
        const qint32 count = qint32(files.size());
        post([count](DataDiscBurner* b) { emit b->FileCount(count, 0); });

        IsoWriteOpts* rawOpts = nullptr;
        rc = libisofs().iso_write_opts_new(&rawOpts, 2);
        if (rc < 0) return Outcome::error(ErrWrite, isoError(rc));
        std::unique_ptr<IsoWriteOpts, IsoOptsDeleter> isoOpts(rawOpts);
        // ISO level 3, long UTF-16 Joliet names and relaxed volume attributes are always set; only
        // Rock Ridge and Joliet themselves follow the layout.
        libisofs().iso_write_opts_set_iso_level(isoOpts.get(), 3);
        libisofs().iso_write_opts_set_rockridge(isoOpts.get(), layout.rockRidge ? 1 : 0);
        libisofs().iso_write_opts_set_joliet(isoOpts.get(), layout.joliet ? 1 : 0);
        libisofs().iso_write_opts_set_joliet_long_names(isoOpts.get(), 1);
        libisofs().iso_write_opts_set_joliet_utf16(isoOpts.get(), 1);
        libisofs().iso_write_opts_set_relaxed_vol_atts(isoOpts.get(), 1);
        static char utf8[] = "UTF-8";
        libisofs().iso_write_opts_set_output_charset(isoOpts.get(), utf8);
        // libisofs names the C struct outside libburn's C++ namespace; it is the same struct.
        ::burn_source* made = nullptr;
        rc = libisofs().iso_image_create_burn_source(image.get(), isoOpts.get(), &made);
        burn_source* isoRaw = reinterpret_cast<burn_source*>(made);
        // A negative code or no source ends the job before any drive is touched.
        if (rc < 0 || !isoRaw) return Outcome::error(ErrWrite, isoError(rc));
        std::unique_ptr<burn_source, SourceDeleter> isoSource(isoRaw);
        // The image's maker thread runs until it has been read or cancelled.
        struct CancelOnExit {
            burn_source* s;
            bool done = false;
            // On any return that is not a good, uncancelled write, the image maker is told to
            // stop. cancel is only looked at when the source's version is at least 1.
            ~CancelOnExit() {
                if (!done && s->version >= 1 && s->cancel) s->cancel(s);
            }
        } cancelOnExit{isoRaw};
        // This is the size of the whole image. With 681,984,000 bytes of room, an image one byte
        // larger is refused before any drive is grabbed.
        const qint64 total = qint64(isoRaw->get_size(isoRaw));
        if (total > room)
            return Outcome::error(ErrTooBig, QStringLiteral("The files need %1 but the disc holds only %2.")
                                                 .arg(sizeText(total), sizeText(room)));

        // The image grows under a hidden partial name no drive reads as a
        // disc, removed with this object unless it was renamed in the end;
        // what a killed burn left there is swept first.
        PartialFile part;
        if (target->isVirtual) {
            removeOldPartialImages(QDir(target->device));
            if (!part.Create(target->device, QStringLiteral("DataCD.iso")))
                return Outcome::error(
                    ErrWrite, QStringLiteral("The disc image cannot be created: %1").arg(part.ErrorText()));
        }
        // A virtual drive is written through libburn's "stdio:" address into the partial file, so
        // both kinds of drive share the rest of the job.
        const QString address = target->isVirtual ? QStringLiteral("stdio:") + part.Path() : target->device;

        libburnLastMessage(); // earlier news is not this burn's
        Grab grab(address);
        if (!grab.drive()) {
            const QString why = libburnLastMessage();
            return Outcome::error(ErrWrite,
                                  why.isEmpty() ? QStringLiteral("The writer cannot be opened.") : why);
        }
        burn_drive* d = grab.drive();
        // The disc is checked again on the grabbed drive, since it may have changed after the
        // state check.
        if (libburn().burn_disc_get_status(d) != burn::BURN_DISC_BLANK)
            return Outcome::error(ErrNotReady, QStringLiteral("The disc in the drive is not blank."));

        std::unique_ptr<burn_source, SourceDeleter> fifo(
            libburn().burn_fifo_source_new(isoRaw, kBlock, 2048, 0));
        if (!fifo)
            return Outcome::error(ErrWrite, QStringLiteral("The image cannot be handed to the writer."));
        std::unique_ptr<burn_disc, DiscDeleter> disc(libburn().burn_disc_create());
        burn_session* session = libburn().burn_session_create();
        libburn().burn_disc_add_session(disc.get(), session, BURN_POS_END);
        burn_track* track = libburn().burn_track_create();
        libburn().burn_track_define_data(track, 0, 0, 0, BURN_MODE1);
        // If the source is refused, the track and session are not yet in the disc and are freed
        // here; the fifo, disc and image go with their unique_ptrs.
        if (libburn().burn_track_set_source(track, fifo.get()) != burn::BURN_SOURCE_OK) {
            libburn().burn_track_free(track);
            libburn().burn_session_free(session);
            return Outcome::error(ErrWrite, QStringLiteral("The image cannot be handed to the writer."));
        }
        libburn().burn_session_add_track(session, track, BURN_POS_END);
        libburn().burn_track_free(track);
        libburn().burn_session_free(session); // the disc holds them

        std::unique_ptr<burn_write_opts, WriteOptsDeleter> opts(libburn().burn_write_opts_new(d));
        // Asks for no power calibration and one closed session. auto_write_type picks a write type
        // the drive and disc allow, and its reasons text explains a refusal.
        libburn().burn_write_opts_set_perform_opc(opts.get(), 0);
        libburn().burn_write_opts_set_multi(opts.get(), 0);
        char reasons[BURN_REASONS_LEN] = {};
        if (libburn().burn_write_opts_auto_write_type(opts.get(), disc.get(), reasons, 0) ==
            burn::BURN_WRITE_NONE) {
            QString why = QString::fromLocal8Bit(reasons).trimmed();
            return Outcome::error(ErrWrite, QStringLiteral("The writer refused the disc: %1").arg(why));
        }
        // A speed of 0 asks for the drive's fastest, and any non-positive request becomes 0.
        libburn().burn_drive_set_speed(d, 0, speedKBs > 0 ? speedKBs : 0);
        QString refusal;
        if (!libburnStartWrite(opts.get(), disc.get(), &refusal)) return Outcome::error(ErrWrite, refusal);
        post([](DataDiscBurner* b) { emit b->WritingStarted(); });

        bool cancelled = false;
        bool closing = false;
        qint32 lastPercent = -1;
        // Polls every 10 ms until the drive is idle again. An abort cancels the drive only once
        // and keeps polling, so the job ends only after libburn has stopped. Progress is the bytes
        // of the written sectors against the image size, capped at 99; sector 166,500 of a
        // 681,984,000-byte image gives 50. A percentage is posted only when it changes.
        for (;;) {
            if (ctx.aborted() && !cancelled) {
                libburn().burn_drive_cancel(d);
                cancelled = true;
            }
            burn_progress p{};
            const burn::burn_drive_status st = libburn().burn_drive_get_status(d, &p);
            if (st == burn::BURN_DRIVE_IDLE) break;
            if (st == burn::BURN_DRIVE_WRITING && total > 0) {
                const qint32 percent =
                    qint32(qBound<qint64>(0, qint64(p.sector) * kBlock * 100 / total, qint64(99)));
                if (percent != lastPercent) {
                    lastPercent = percent;
                    post([percent](DataDiscBurner* b) { emit b->Progress(percent); });
                }
            }
            // Closing is posted once, at the first closing or lead-out status seen.
            if (!closing && (st == burn::BURN_DRIVE_CLOSING_TRACK || st == burn::BURN_DRIVE_CLOSING_SESSION ||
                             st == burn::BURN_DRIVE_WRITING_LEADOUT)) {
                closing = true;
                post([](DataDiscBurner* b) { emit b->Closing(); });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const bool wroteWell = libburn().burn_drive_wrote_well(d) != 0;
        // The image maker is spared the cancel only after a good write that was not aborted.
        cancelOnExit.done = wroteWell && !cancelled;
        // A cancel counts as an abort even when the drive reports a good write.
        if (cancelled) return Outcome::aborted();
        if (!wroteWell) {
            int osError = 0;
            const QString why = libburnWriteFailure(&osError);
            // An image file that cannot be written is said as every writer of
            // files says it ("No space left on device"), not in libburn's bytes.
            if (osError != 0 && target->isVirtual)
                return Outcome::error(
                    ErrWrite,
                    QStringLiteral("The disc image cannot be written: %1").arg(SystemErrorText(osError)));
            return Outcome::error(ErrWrite, why);
        }
        post([](DataDiscBurner* b) { emit b->Progress(100); });
        // Closing is still sent when the loop never saw a closing status, so listeners get it
        // before the end.
        if (!closing) post([](DataDiscBurner* b) { emit b->Closing(); });
        if (target->isVirtual) {
            // Never over an existing image: rename refuses to replace one.
            const QString image = freeImagePath(QDir(target->device));
            if (!part.Commit(image, false))
                return Outcome::error(
                    ErrWrite,
                    QStringLiteral("The disc image cannot be stored as %1: %2").arg(image, part.ErrorText()));
        }
        return Outcome::done();
    };
    return m_thread->start(job);
}

} // namespace discs
