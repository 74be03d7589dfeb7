#include "discs/DriveRegistry.h"

#include "files/PartialFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>

#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace discs {

using files::IsPartialFileName;
using files::SweepPartialFiles;
using libraries::libcdio;
using libraries::LibcdioLoadError;

namespace {

constexpr char kFirstLetter = 'D';
constexpr char kLastLetter = 'Z';

QString letterFor(int position) {
    return QString(QChar(kFirstLetter + position)) + ':';
}

// The first file of the folder whose suffix is `suffix` (any case), by name.
QString firstImage(const QDir& dir, const QString& suffix) {
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : files)
        if (f.suffix().compare(suffix, Qt::CaseInsensitive) == 0) return f.absoluteFilePath();
    return QString();
}

DiscInfo unreadable(const QString& image, const QString& why) {
    DiscInfo d;
    d.kind = DiscKind::Unreadable;
    d.image = image;
    d.error = why;
    return d;
}

// What is wrong with a virtual drive's cue sheet before libcdio reads it
// (empty when nothing is). libcdio takes a sheet's track numbers at their
// word: a sheet whose first track is not number 1 makes it write the
// lead-out that many places before its table of tracks (from first track
// 69 on, outside its memory altogether), and a FILE line that no track
// follows leaks. So a sheet reaches it only as text that lists tracks 1, 2,
// 3... (at most 99), each FILE line followed by a track, the shape every
// disc image takes. Lines and words are cut at least where libcdio cuts
// them; a line longer than its line buffer would be read as two.
QString cueSheetFault(const QString& path) {
    constexpr qint64 kMaxSheetBytes = 256 * 1024;
    constexpr qsizetype kMaxLineBytes = 500;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("it cannot be opened");
    if (file.size() > kMaxSheetBytes) return QStringLiteral("it is larger than any cue sheet");
    const QByteArray text = file.read(kMaxSheetBytes + 1);
    if (text.contains('\0')) return QStringLiteral("it is not text");
    bool haveFile = false;
    bool fileWithoutTrack = false; // a FILE line that no TRACK has followed yet
    int lastTrack = 0;
    for (const QByteArray& line : text.split('\n')) {
        if (line.size() > kMaxLineBytes) return QStringLiteral("a line is longer than any cue sheet holds");
        const QList<QByteArray> words = line.simplified().split(' ');
        const QByteArray keyword = words.first().toUpper();
        if (keyword == "FILE") {
            if (fileWithoutTrack) return QStringLiteral("a FILE line lists no track");
            haveFile = fileWithoutTrack = true;
        }
        if (keyword != "TRACK") continue;
        if (!haveFile) return QStringLiteral("a track comes before any FILE line");
        fileWithoutTrack = false;
        bool ok = false;
        const int number = words.size() > 1 ? words.at(1).toInt(&ok) : 0;
        if (!ok) return QStringLiteral("a TRACK line has no track number");
        if (number != lastTrack + 1 || number > 99)
            return lastTrack == 0 ? QStringLiteral("its tracks start at %1, not at 1").arg(number)
                                  : QStringLiteral("track %1 follows track %2").arg(number).arg(lastTrack);
        lastTrack = number;
    }
    if (fileWithoutTrack) return QStringLiteral("a FILE line lists no track");
    if (lastTrack == 0) return QStringLiteral("it lists no track");
    return QString();
}

DiscInfo readIso(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(path, QStringLiteral("The disc image cannot be opened."));
    const qint64 size = file.size();
    // The primary volume descriptor sits in sector 16: type 1, then "CD001".
    constexpr qint64 kDescriptor = 16 * DriveRegistry::kDataSectorBytes;
    QByteArray head;
    if (file.seek(kDescriptor)) head = file.read(6);
    if (head.size() != 6 || head.at(0) != 1 || head.mid(1) != "CD001")
        return unreadable(path, QStringLiteral("The disc image is no ISO 9660 image."));
    DiscInfo d;
    d.kind = DiscKind::Data;
    d.image = path;
    const auto sectors = static_cast<qint32>(
        qMin<qint64>((size + DriveRegistry::kDataSectorBytes - 1) / DriveRegistry::kDataSectorBytes,
                     std::numeric_limits<qint32>::max()));
    d.tracks = {DiscTrack{1, 0, sectors, false}};
    d.usedSectors = sectors;
    d.capacitySectors = sectors;
    return d;
}

// The names cAudioBurner gives an image's ".bin": "AudioCD.bin", "AudioCD-2.bin"...
bool isBurnedImageName(const QByteArray& name) {
    static const QRegularExpression re(QStringLiteral("^AudioCD(-[0-9]+)?\\.bin$"));
    return re.match(QFile::decodeName(name)).hasMatch();
}

// What burns killed before their disc appeared left in a virtual drive's
// folder: their partial files (".<name>.part-XXXXXX") and an image's ".bin"
// that one had already stored under its own name while its ".cue" was not
// there yet (cAudioBurner stores an image so): a second name of a partial
// file whose burn is gone, or, on a file system without hard links, a ".bin"
// renamed into place, which has no other name. A partial file that a running
// burn holds stays, and so does every ".bin" whose ".cue" is there; while a
// burn runs in the folder, only the second names of killed burns' files go.
void sweepKilledBurns(const QString& folder) {
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    QList<QByteArray> partials;
    QList<QByteArray> bins;
    if (DIR* dir = ::fdopendir(::dup(dirFd))) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name.startsWith('.') && IsPartialFileName(QFile::decodeName(name)))
                partials << name;
            else if (name.size() > 4 && name.endsWith(".bin"))
                bins << name;
        }
        ::closedir(dir);
    }
    // A partial file with a second name whose burn is gone (its lock is free).
    QSet<QPair<dev_t, ino_t>> killed;
    QList<int> held;
    bool burnRunning = false; // a partial file here is held by its writer
    for (const QByteArray& name : std::as_const(partials)) {
        const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            burnRunning = true;
            ::close(fd);
        } else if (st.st_nlink > 1) {
            killed.insert({st.st_dev, st.st_ino});
            held << fd;
        } else {
            ::close(fd);
        }
    }
    for (const QByteArray& name : std::as_const(bins)) {
        struct stat st {};
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!killed.contains({st.st_dev, st.st_ino}) && (burnRunning || !isBurnedImageName(name))) continue;
        const QByteArray cue = name.left(name.size() - 4) + ".cue";
        struct stat cueSt {};
        if (::fstatat(dirFd, cue.constData(), &cueSt, AT_SYMLINK_NOFOLLOW) != 0)
            ::unlinkat(dirFd, name.constData(), 0);
    }
    for (int fd : std::as_const(held))
        ::close(fd); // the sweep below takes their locks
    ::close(dirFd);
    if (!partials.isEmpty()) SweepPartialFiles(folder);
}

} // namespace

DriveRegistry& DriveRegistry::instance() {
    static DriveRegistry registry;
    return registry;
}

// libcdio is loaded (and its messages routed to the log) when first asked.
DriveRegistry::DriveRegistry() = default;

bool DriveRegistry::realDrivesAllowed() {
    return !qEnvironmentVariableIsSet("CORVANE_NO_REAL_DRIVES");
}

QStringList DriveRegistry::realDevices() {
    {
        QMutexLocker lock(&m_mutex);
        if (!m_testDevices.isEmpty()) return m_testDevices;
    }
    if (!realDrivesAllowed()) return {};
    QMutexLocker lock(&m_mutex);
    if (!m_realScanned) {
        m_realScanned = true;
        m_realDevices.clear();
        // Lists the drives only; no disc is read here.
        if (char** list = libcdio().cdio_get_devices(DRIVER_DEVICE)) {
            for (char** p = list; *p; ++p) {
                const QString device = QFileInfo(QString::fromLocal8Bit(*p)).canonicalFilePath();
                const QString name = device.isEmpty() ? QString::fromLocal8Bit(*p) : device;
                if (!m_realDevices.contains(name)) m_realDevices << name;
            }
            libcdio().cdio_free_device_list(list);
        }
    }
    return m_realDevices;
}

void DriveRegistry::rescanRealDrives() {
    {
        QMutexLocker lock(&m_mutex);
        m_realScanned = false;
    }
    realDevices();
}

void DriveRegistry::setRealDevicesForTesting(const QStringList& devices) {
    QMutexLocker lock(&m_mutex);
    m_testDevices = devices;
}

QList<DriveInfo> DriveRegistry::drives() {
    QList<DriveInfo> out;
    const int maxDrives = kLastLetter - kFirstLetter + 1;
    for (const QString& device : realDevices()) {
        if (out.size() >= maxDrives) break;
        DriveInfo d;
        d.letter = letterFor(static_cast<int>(out.size()));
        d.name = d.letter + " CD drive (" + device + ")";
        d.device = device;
        out << d;
    }
    const QStringList folders = qEnvironmentVariable("CORVANE_VIRTUAL_DRIVES").split(':', Qt::SkipEmptyParts);
    for (const QString& entry : folders) {
        if (out.size() >= maxDrives) break;
        if (entry.trimmed().isEmpty()) continue;
        const QString folder = QDir::cleanPath(QDir(entry.trimmed()).absolutePath());
        DriveInfo d;
        d.letter = letterFor(static_cast<int>(out.size()));
        d.name = d.letter + " Virtual drive (" + folder + ")";
        d.device = folder;
        d.isVirtual = true;
        out << d;
    }
    return out;
}

qint32 DriveRegistry::count() {
    return static_cast<qint32>(drives().size());
}

std::optional<DriveInfo> DriveRegistry::drive(qint32 index) {
    const QList<DriveInfo> all = drives();
    if (index < 0 || index >= all.size()) return std::nullopt;
    return all.at(index);
}

qint32 DriveRegistry::indexOf(const QString& driveOrPath) {
    const QString text = driveOrPath.trimmed();
    if (text.isEmpty()) return -1;
    const QString letter = text.left(1).toUpper() + ':';
    if (text.size() >= 2 && text.at(1) != ':') return -1;
    const QList<DriveInfo> all = drives();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i].letter == letter) return static_cast<qint32>(i);
    return -1;
}

DiscInfo DriveRegistry::readDisc(qint32 index) {
    const std::optional<DriveInfo> d = drive(index);
    if (!d) return DiscInfo{};
    return readDisc(*d);
}

DiscInfo DriveRegistry::readDisc(const DriveInfo& drive) {
    {
        QMutexLocker lock(&m_mutex);
        if (trayOpenLocked(drive)) return DiscInfo{};
    }
    if (drive.isVirtual) return readVirtualDisc(drive.device);
    const QByteArray device = QFile::encodeName(drive.device);
    CdioHandle cdio(libcdio().cdio_open(device.constData(), DRIVER_DEVICE));
    if (!cdio) return DiscInfo{};
    DiscInfo disc = readCdio(cdio.get());
    // A real drive that answers no table of contents holds no readable disc.
    if (disc.kind == DiscKind::Unreadable) return DiscInfo{};
    return disc;
}

DiscInfo DriveRegistry::readVirtualDisc(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists()) return DiscInfo{};
    sweepKilledBurns(folder);
    const QString cue = firstImage(dir, QStringLiteral("cue"));
    if (!cue.isEmpty()) {
        const QString fault = cueSheetFault(cue);
        if (!fault.isEmpty())
            return unreadable(cue,
                              QStringLiteral("The disc image's cue sheet cannot be read: %1.").arg(fault));
        const QByteArray path = QFile::encodeName(cue);
        CdioHandle cdio(libcdio().cdio_open(path.constData(), DRIVER_BINCUE));
        if (!cdio)
            return unreadable(cue, LibcdioLoadError().isEmpty()
                                       ? QStringLiteral("The disc image cannot be read.")
                                       : QStringLiteral("The CD library libcdio could not be loaded (%1).")
                                             .arg(LibcdioLoadError()));
        DiscInfo disc = readCdio(cdio.get());
        disc.image = cue;
        return disc;
    }
    const QString iso = firstImage(dir, QStringLiteral("iso"));
    if (!iso.isEmpty()) return readIso(iso);
    DiscInfo blank;
    blank.kind = DiscKind::Blank;
    blank.capacitySectors = kBlankDiscSectors;
    return blank;
}

DiscInfo DriveRegistry::readCdio(CdIo_t* cdio) {
    const track_t first = libcdio().cdio_get_first_track_num(cdio);
    const track_t count = libcdio().cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return unreadable(QString(), QStringLiteral("The disc has no table of contents."));
    const lsn_t leadout = libcdio().cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    DiscInfo disc;
    int audio = 0;
    int data = 0;
    for (int t = first; t < first + count; ++t) {
        const auto track = static_cast<track_t>(t);
        const lsn_t start = libcdio().cdio_get_track_lsn(cdio, track);
        const lsn_t end = (t + 1 < first + count)
                              ? libcdio().cdio_get_track_lsn(cdio, static_cast<track_t>(t + 1))
                              : leadout;
        // A table that runs backwards (a cut-off image) cannot be trusted.
        if (start == CDIO_INVALID_LSN || end == CDIO_INVALID_LSN || start < 0 || end <= start)
            return unreadable(QString(), QStringLiteral("The disc image is damaged or incomplete."));
        DiscTrack tr;
        tr.number = t - first + 1;
        tr.startSector = start;
        tr.sectors = end - start;
        tr.audio = libcdio().cdio_get_track_format(cdio, track) == TRACK_FORMAT_AUDIO;
        (tr.audio ? audio : data)++;
        disc.tracks << tr;
    }
    disc.kind = audio == 0 ? DiscKind::Data : data == 0 ? DiscKind::Audio : DiscKind::Mixed;
    disc.usedSectors = leadout;
    disc.capacitySectors = leadout;
    return disc;
}

CdioHandle DriveRegistry::openDisc(qint32 index) {
    const std::optional<DriveInfo> d = drive(index);
    if (!d) return nullptr;
    const DiscInfo disc = readDisc(*d);
    if (disc.tracks.isEmpty() || disc.kind == DiscKind::Unreadable) return nullptr;
    if (d->isVirtual) {
        if (!disc.image.endsWith(QLatin1String(".cue"), Qt::CaseInsensitive)) return nullptr;
        const QByteArray path = QFile::encodeName(disc.image);
        return CdioHandle(libcdio().cdio_open(path.constData(), DRIVER_BINCUE));
    }
    const QByteArray device = QFile::encodeName(d->device);
    return CdioHandle(libcdio().cdio_open(device.constData(), DRIVER_DEVICE));
}

bool DriveRegistry::isTrayOpen(qint32 index) {
    const std::optional<DriveInfo> d = drive(index);
    if (!d) return false;
    QMutexLocker lock(&m_mutex);
    return trayOpenLocked(*d);
}

bool DriveRegistry::trayOpenLocked(const DriveInfo& drive) {
    const auto it = m_openTrays.constFind(drive.device);
    if (it == m_openTrays.constEnd()) return false;
    if (!drive.isVirtual || qEnvironmentVariableIsSet("CORVANE_KEEP_TRAYS_OPEN")) return true;
    if (nowMsLocked() - it.value() < kVirtualTrayCloseMs) return true;
    m_openTrays.erase(it);
    return false;
}

qint64 DriveRegistry::nowMsLocked() const {
    if (m_clock) return m_clock();
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

void DriveRegistry::setClockForTesting(std::function<qint64()> clock) {
    QMutexLocker lock(&m_mutex);
    m_clock = std::move(clock);
}

bool DriveRegistry::openTray(qint32 index) {
    const std::optional<DriveInfo> d = drive(index);
    if (!d) return false;
    if (!d->isVirtual) {
        const QByteArray device = QFile::encodeName(d->device);
        if (libcdio().cdio_eject_media_drive(device.constData()) != DRIVER_OP_SUCCESS) return false;
    }
    QMutexLocker lock(&m_mutex);
    m_openTrays.insert(d->device, nowMsLocked());
    return true;
}

bool DriveRegistry::closeTray(qint32 index) {
    const std::optional<DriveInfo> d = drive(index);
    if (!d) return false;
    if (!d->isVirtual) {
        const QByteArray device = QFile::encodeName(d->device);
        driver_id_t driver = DRIVER_DEVICE;
        if (libcdio().cdio_close_tray(device.constData(), &driver) != DRIVER_OP_SUCCESS) return false;
    }
    QMutexLocker lock(&m_mutex);
    m_openTrays.remove(d->device);
    return true;
}

QString DriveRegistry::trackPath(const QString& letter, qint32 track) {
    const QString drive = letter.left(1).toUpper() + ':';
    return drive + QStringLiteral("/Track") + QStringLiteral("%1").arg(track, 2, 10, QChar('0')) +
           QStringLiteral(".cda");
}

bool DriveRegistry::parseTrackPath(const QString& path, QString* letter, qint32* track) {
    static const QRegularExpression re(QStringLiteral("^([A-Za-z]):[/\\\\]Track(\\d+)\\.cda$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(path.trimmed());
    if (!m.hasMatch()) return false;
    bool ok = false;
    const qint32 n = m.captured(2).toInt(&ok);
    if (!ok || n < 1) return false;
    if (letter) *letter = m.captured(1).toUpper() + ':';
    if (track) *track = n;
    return true;
}

QString DriveRegistry::localPath(const QString& drivePath) {
    if (drivePath.size() < 2 || drivePath.at(1) != QLatin1Char(':')) return drivePath;
    DriveRegistry& registry = instance();
    const qint32 index = registry.indexOf(drivePath.left(2));
    if (index < 0) return drivePath;
    const std::optional<DriveInfo> info = registry.drive(index);
    if (!info) return drivePath;
    QString root;
    if (info->isVirtual) {
        root = info->device;
    } else {
        for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
            if (QString::fromLocal8Bit(volume.device()) == info->device) root = volume.rootPath();
    }
    if (root.isEmpty()) return drivePath;
    QString rest = drivePath.mid(2);
    while (rest.startsWith(QLatin1Char('/')) || rest.startsWith(QLatin1Char('\\')))
        rest.remove(0, 1);
    return rest.isEmpty() ? root : QDir(root).filePath(rest);
}

} // namespace discs
