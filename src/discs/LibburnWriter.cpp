// The real CD writer behind AudioWriterSeam: libburn, track-at-once audio.
#include "discs/AudioWriterSeam.h"
#include "discs/LibburnSupport.h"
#include "files/OutputFiles.h"
#include "libraries/BurnLibrary.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <libburn/libburn.h>

// The C++ face of libburn.h puts everything into this namespace.
using namespace burn;

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace discs {

using files::SystemErrorText;
using libraries::libburn;
using libraries::LibburnLoadError;

// libburn keeps process-wide state: initialised once, never shut down while
// the program runs (a drive may still be released at exit).
bool libburnReady() {
    // std::call_once runs the set-up once even when several threads ask at the same moment; a
    // failed start is remembered, so every later call returns false without trying again.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        ready = libburn().burn_initialize() != 0;
        if (!ready) return;
        // Qt owns the signals; libburn must not exit the program on its own.
        libburn().burn_set_signal_handling(nullptr, nullptr, 1);
        // Messages are collected for the error texts, never printed.
        static char queue[] = "SORRY";
        static char print[] = "NEVER";
        static char id[] = "corvane: ";
        libburn().burn_msgs_set_severities(queue, print, id);
    });
    return ready;
}

namespace {

// libburn's queued messages, the queue drained: the last one's text, the
// system's error number the latest one carrying one gave, and whether one
// had the given code.
struct LibburnNews {
    QString last;
    int osError = 0;
    bool sawCode = false;
};

// Calls burn_msgs_obtain from the lowest severity until it returns no more, so the queue ends
// empty. `last` holds the final message's text and osError the latest nonzero errno. With code 0
// no code is looked for. Example: queued A (errno 28) then B (errno 0) gives last = B's text and
// osError = 28.
LibburnNews drainMessages(int code = 0) {
    static char minimum[] = "ALL";
    LibburnNews news;
    // burn_msgs_obtain writes the message text into a buffer of this size.
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int got = 0;
    int osErrno = 0;
    while (libburn().burn_msgs_obtain(minimum, &got, text, &osErrno, severity) > 0) {
        news.last = QString::fromLocal8Bit(text).trimmed();
        if (osErrno != 0) news.osError = osErrno;
        if (code != 0 && got == code) news.sawCode = true;
    }
    return news;
}

} // namespace

QString libburnLastMessage(int* osError) {
    if (osError) *osError = 0;
    // When libburn could not be loaded, its queue is not touched and *osError stays 0.
    const QString missing = LibburnLoadError();
    if (!missing.isEmpty())
        return QStringLiteral("The CD writing library libburn could not be loaded (%1).").arg(missing);
    const LibburnNews news = drainMessages();
    if (osError) *osError = news.osError;
    return news.last;
}

// Example: why "write error" with os 28 gives "write error (No space left on device)". An empty
// why with os 28 gives the system text alone, and neither one gives the fixed sentence.
QString libburnWriteFailure(int* osError) {
    int os = 0;
    const QString why = libburnLastMessage(&os);
    if (osError) *osError = os;
    if (os != 0)
        return why.isEmpty() ? SystemErrorText(os) : QStringLiteral("%1 (%2)").arg(why, SystemErrorText(os));
    return why.isEmpty() ? QStringLiteral("The writer reported a failed write.") : why;
}

// burn_disc_write reports nothing itself, so a refusal shows only as a queued message with that
// code. 1000 tries with 10 ms sleeps come to about ten seconds. Each try drains the whole queue,
// so any other messages queued by then are dropped.
bool libburnStartWrite(burn_write_opts* opts, burn_disc* disc, QString* why) {
    constexpr int kOperationGoingOn = 0x00020102;
    constexpr int kTriesFor10s = 1000;
    for (int tries = 1;; ++tries) {
        libburn().burn_disc_write(opts, disc);
        const LibburnNews news = drainMessages(kOperationGoingOn);
        if (!news.sawCode) return true;
        if (tries == kTriesFor10s) {
            // The reason is the last message drained on the final try, which may be a later
            // message than the refusal itself.
            if (why) *why = news.last;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

namespace {

// Drains the queue and drops the text; it is also called only to clear messages that belong to
// earlier work.
QString lastMessage() {
    return libburnLastMessage();
}

// One grabbed drive, released on every path.
class Grab {
public:
    // The drive stays null when libburn is not ready or the grab fails. With load set, the grab
    // also loads the tray. The device path goes through QFile::encodeName to get the file system's
    // byte form.
    explicit Grab(const QString& device, bool load = true) {
        if (!libburnReady()) return;
        QByteArray address = QFile::encodeName(device);
        if (libburn().burn_drive_scan_and_grab(&m_info, address.data(), load ? 1 : 0) > 0 && m_info)
            m_drive = m_info[0].drive;
    }
    ~Grab() { release(false); }
    Grab(const Grab&) = delete;
    Grab& operator=(const Grab&) = delete;

    burn_drive* drive() const { return m_drive; }
    // The drive is released before its info array is freed. Both pointers are cleared, so a second
    // call, such as the destructor's after release(true), does nothing.
    void release(bool eject) {
        if (m_drive) libburn().burn_drive_release(m_drive, eject ? 1 : 0);
        m_drive = nullptr;
        if (m_info) libburn().burn_drive_info_free(m_info);
        m_info = nullptr;
    }

private:
    burn_drive_info* m_info = nullptr;
    burn_drive* m_drive = nullptr;
};

struct DiscDeleter {
    void operator()(burn_disc* d) const { libburn().burn_disc_free(d); }
};
struct OptsDeleter {
    void operator()(burn_write_opts* o) const { libburn().burn_write_opts_free(o); }
};

class LibburnWriter final : public AudioWriterSeam {
public:
    // Cancels, then polls every 50 ms until the drive reads idle, so the drive is not released
    // mid-write. The grab is reset before the disc is freed.
    ~LibburnWriter() override {
        // A write still running is stopped before its drive is let go.
        if (m_grab && m_grab->drive()) {
            libburn().burn_drive_cancel(m_grab->drive());
            burn_progress p;
            while (libburn().burn_drive_get_status(m_grab->drive(), &p) != BURN_DRIVE_IDLE)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_grab.reset();
        m_disc.reset();
    }

    // Empty while a burn holds the writer. Otherwise it grabs the drive just for this call. Speeds
    // are deduplicated and sorted: a list of 1764, 3528, 1764 gives {1764, 3528}.
    QList<qint32> writeSpeeds(const QString& device) override {
        QMutexLocker lock(&m_mutex);
        if (m_grab) return {};
        Grab g(device);
        if (!g.drive()) return {};
        QList<qint32> out;
        burn_speed_descriptor* list = nullptr;
        if (libburn().burn_drive_get_speedlist(g.drive(), &list) > 0 && list) {
            for (burn_speed_descriptor* s = list; s; s = s->next)
                if (s->write_speed > 0 && !out.contains(s->write_speed)) out << s->write_speed;
            libburn().burn_drive_free_speedlist(&list);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    Medium medium(const QString& device) override {
        Medium m;
        // Never waits behind a burn that is being set up.
        std::unique_lock<QMutex> lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock() || m_grab) {
            m.state = Medium::Busy;
            return m;
        }
        Grab g(device);
        if (!g.drive()) {
            m.state = Medium::Missing;
            m.detail = lastMessage();
            return m;
        }
        switch (libburn().burn_disc_get_status(g.drive())) {
        case BURN_DISC_EMPTY:
            m.state = Medium::NoDisc;
            break;
        case BURN_DISC_BLANK:
            m.state = Medium::Blank;
            break;
        case BURN_DISC_APPENDABLE:
        case BURN_DISC_FULL:
            m.state = Medium::Written;
            break;
        default:
            m.state = Medium::Unsuitable;
            break;
        }
        std::unique_ptr<burn_write_opts, OptsDeleter> opts(libburn().burn_write_opts_new(g.drive()));
        const off_t space = libburn().burn_disc_available_space(g.drive(), opts.get());
        // libburn gives bytes, counted here in 2048-byte sectors: 737,280,000 bytes give 360,000.
        m.freeSectors = space > 0 ? qint64(space) / 2048 : 0;
        int startLba = 0;
        int nextLba = 0;
        // On a written disc the next writable address counts the sectors already used. Example:
        // nwa 100,000 plus 260,000 free gives 360,000 total. When there is no usable address, the
        // total is the free space alone.
        if (libburn().burn_disc_track_lba_nwa(g.drive(), opts.get(), 0, &startLba, &nextLba) > 0 &&
            nextLba > 0)
            m.totalSectors = m.freeSectors + nextLba;
        else
            m.totalSectors = m.freeSectors;
        return m;
    }

    bool startAudio(const QString& device, const QList<Track>& tracks, qint32 speedKBs, bool underrunProof,
                    QString* error) override {
        QMutexLocker lock(&m_mutex);
        // Called here only to drain messages from before this burn.
        lastMessage(); // earlier news is not this burn's
        // At most one burn at a time: m_grab is set from here until finish.
        if (m_grab) return fail(error, QStringLiteral("The writer is busy."));
        m_grab = std::make_unique<Grab>(device);
        if (!m_grab->drive()) {
            const QString why = lastMessage();
            m_grab.reset();
            return fail(error, why.isEmpty() ? QStringLiteral("The writer cannot be opened.") : why);
        }
        burn_drive* d = m_grab->drive();
        // Only a blank disc is accepted; a written or missing one releases the drive at once.
        if (libburn().burn_disc_get_status(d) != BURN_DISC_BLANK) {
            m_grab.reset();
            return fail(error, QStringLiteral("The disc in the writer is not blank."));
        }
        m_disc.reset(libburn().burn_disc_create());
        burn_session* session = libburn().burn_session_create();
        libburn().burn_disc_add_session(m_disc.get(), session, BURN_POS_END);
        for (const Track& t : tracks) {
            burn_track* track = libburn().burn_track_create();
            // Offset 0, tail 0, pad 1: the track's last partial sector is padded, and its mode is
            // audio.
            libburn().burn_track_define_data(track, 0, 0, 1, BURN_AUDIO);
            const QByteArray path = QFile::encodeName(t.pcmFile);
            burn_source* src = libburn().burn_file_source_new(path.constData(), nullptr);
            // On failure, the objects made so far are freed and the drive is released, leaving no
            // burn set up.
            if (!src || libburn().burn_track_set_source(track, src) != BURN_SOURCE_OK) {
                if (src) libburn().burn_source_free(src);
                libburn().burn_track_free(track);
                libburn().burn_session_free(session);
                m_disc.reset();
                m_grab.reset();
                return fail(error, QStringLiteral("A track cannot be handed to the writer."));
            }
            libburn().burn_source_free(src); // the track holds its own reference
            libburn().burn_session_add_track(session, track, BURN_POS_END);
            libburn().burn_track_free(track);
        }
        libburn().burn_session_free(session); // the disc holds it
        m_trackSectors.clear();
        for (const Track& t : tracks)
            m_trackSectors.push_back((t.bytes + 2351) / 2352);

        std::unique_ptr<burn_write_opts, OptsDeleter> opts(libburn().burn_write_opts_new(d));
        // Track-at-once; libburn takes each track's block layout from its mode
        // (audio here), the session's block type being the usual MODE1.
        libburn().burn_write_opts_set_write_type(opts.get(), BURN_WRITE_TAO, BURN_BLOCK_MODE1);
        // No power calibration, and multi 0 closes the disc so no later session can be added.
        libburn().burn_write_opts_set_perform_opc(opts.get(), 0);
        libburn().burn_write_opts_set_multi(opts.get(), 0);
        libburn().burn_write_opts_set_underrun_proof(opts.get(), underrunProof ? 1 : 0);
        char reasons[BURN_REASONS_LEN] = {};
        // burn_precheck_write fills reasons as a comma-separated list. Trailing commas are
        // chopped, so "a, b," becomes "a, b", and lastMessage drops what the precheck queued.
        if (libburn().burn_precheck_write(opts.get(), m_disc.get(), reasons, 0) <= 0) {
            m_disc.reset();
            m_grab.reset();
            lastMessage();
            QString why = QString::fromLocal8Bit(reasons).trimmed();
            while (why.endsWith(QLatin1Char(',')))
                why.chop(1);
            return fail(error, QStringLiteral("The writer refused the audio tracks: %1.").arg(why));
        }
        // The read speed and a write speed of 0 are left to libburn's choice.
        libburn().burn_drive_set_speed(d, 0, speedKBs > 0 ? speedKBs : 0);
        QString refusal;
        if (!libburnStartWrite(opts.get(), m_disc.get(), &refusal)) {
            m_disc.reset();
            m_grab.reset();
            return fail(error, refusal);
        }
        // poll, cancel and finish act only once this is set.
        m_started = true;
        return true;
    }

    // Returns a default Status until a burn has started. Every call after the first sleeps 100 ms,
    // which paces a caller that polls in a loop.
    Status poll() override {
        Status s;
        if (!m_grab || !m_grab->drive() || !m_started) return s;
        if (m_polled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_polled = true;
        burn_progress p{};
        const burn_drive_status st = libburn().burn_drive_get_status(m_grab->drive(), &p);
        s.track = p.track;
        s.sector = p.sector;
        s.sectors = p.sectors;
        // The fallback applies when libburn reports no sector count for the current track and the
        // track index is within m_trackSectors.
        if (s.sectors <= 0 && p.track >= 0 && size_t(p.track) < m_trackSectors.size())
            s.sectors = m_trackSectors[size_t(p.track)];
        switch (st) {
        case BURN_DRIVE_IDLE:
            s.phase = Status::Idle;
            break;
        case BURN_DRIVE_SPAWNING:
        case BURN_DRIVE_GRABBING:
        case BURN_DRIVE_WRITING_LEADIN:
        case BURN_DRIVE_WRITING_PREGAP:
            s.phase = Status::Starting;
            break;
        case BURN_DRIVE_CLOSING_TRACK:
            s.phase = Status::ClosingTrack;
            break;
        case BURN_DRIVE_CLOSING_SESSION:
        case BURN_DRIVE_WRITING_LEADOUT:
            s.phase = Status::ClosingSession;
            break;
        // Any other status, writing included, counts as Writing.
        default:
            s.phase = Status::Writing;
            break;
        }
        return s;
    }

    void cancel() override {
        if (m_grab && m_grab->drive() && m_started) libburn().burn_drive_cancel(m_grab->drive());
    }

    // Returns false with no error text when no burn was started. Either way every burn field is
    // reset and the drive released, so a new startAudio can follow.
    bool finish(QString* error) override {
        QMutexLocker lock(&m_mutex);
        bool ok = false;
        if (m_grab && m_grab->drive() && m_started) {
            ok = libburn().burn_drive_wrote_well(m_grab->drive()) != 0;
            if (!ok) fail(error, libburnWriteFailure());
        }
        m_started = false;
        m_polled = false;
        m_disc.reset();
        m_grab.reset();
        return ok;
    }

    bool eject(const QString& device) override {
        QMutexLocker lock(&m_mutex);
        if (m_grab) return false;
        // Grabbing without load leaves the tray alone; release(true) then ejects.
        Grab g(device, false);
        if (!g.drive()) return false;
        g.release(true);
        return true;
    }

    bool load(const QString& device) override {
        QMutexLocker lock(&m_mutex);
        if (m_grab) return false;
        Grab g(device, true); // grabbing with "load" closes the tray
        return g.drive() != nullptr;
    }

private:
    // Always false, so callers can return fail(...) in one statement.
    static bool fail(QString* error, const QString& text) {
        if (error) *error = text;
        return false;
    }

    QMutex m_mutex;
    std::unique_ptr<Grab> m_grab;
    std::unique_ptr<burn_disc, DiscDeleter> m_disc;
    // Sectors per track in the order given to startAudio, indexed by the track number poll reads
    // from libburn.
    std::vector<qint64> m_trackSectors;
    bool m_started = false;
    // Tells poll whether to sleep before asking, so the first poll of a burn answers at once.
    bool m_polled = false;
};

} // namespace

std::shared_ptr<AudioWriterSeam> makeLibburnWriter() {
    return std::make_shared<LibburnWriter>();
}

} // namespace discs
