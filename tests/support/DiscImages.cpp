/*
 * Builds the disc images declared in DiscImages.h. writeCueBin writes the BIN track by track,
 * padding each to whole 2352-byte sectors and taking the CUE's INDEX positions from a running
 * sector count; the CUE text is written only after the BIN commits. writeIso fills a zeroed buffer
 * with a volume descriptor at sector 16, a terminator at 17, the two path tables at 18 and 19 and
 * the root folder at 20. Both write through QSaveFile, so a failed write leaves no half-written
 * file under the final name.
 */
#include "DiscImages.h"
#include "Tone.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace testsupport {

QByteArray cdTrackPcm(int track, qint64 frames) {
    return pcmBytes(16, false, 2, frames, [track](qint64 frame, int channel) {
        // The amplitudes are fractions of 16-bit full scale, so the left channel is twice the
        // right.
        return sineAt(220.0 * track, frame, kCdSampleRate, channel == 0 ? 12000.0 / 32767 : 6000.0 / 32767);
    });
}

namespace {

// Turns a sector count into CUE's mm:ss:ff at 75 frames per second: 80 sectors is 00:01:05, and
// 4500 is 01:00:00.
QString msf(qint64 sectors) {
    const qint64 m = sectors / (60 * kCdSectorsPerSecond);
    const qint64 s = (sectors / kCdSectorsPerSecond) % 60;
    const qint64 f = sectors % kCdSectorsPerSecond;
    return QStringLiteral("%1:%2:%3")
        .arg(m, 2, 10, QChar('0'))
        .arg(s, 2, 10, QChar('0'))
        .arg(f, 2, 10, QChar('0'));
}

// ISO 9660 both-byte-order fields hold the little-endian value followed by a big-endian copy, 4
// bytes in all for 16 bits and 8 for 32.
void both16(char* p, quint16 v) {
    qToLittleEndian(v, p);
    qToBigEndian(v, p + 2);
}
void both32(char* p, quint32 v) {
    qToLittleEndian(v, p);
    qToBigEndian(v, p + 4);
}
// Space-fills the field, then copies at most `size` bytes, so longer text is cut and no terminator
// is added.
void padded(char* p, int size, const QByteArray& text) {
    memset(p, ' ', static_cast<size_t>(size));
    memcpy(p, text.constData(), static_cast<size_t>(qMin<qsizetype>(text.size(), size)));
}

// A directory record for the root folder ("." when id is 0, ".." when 1).
void rootRecord(char* p, quint32 extent, char id) {
    p[0] = 34;
    both32(p + 2, extent);
    both32(p + 10, 2048);
    p[18] = 125; // 2025
    p[19] = 1;
    p[20] = 1;
    p[25] = 0x02; // directory
    both16(p + 28, 1);
    p[32] = 1;
    p[33] = id;
}

} // namespace

QString writeCueBin(const QString& folder, const QList<CueTrackSpec>& tracks, const QString& baseName) {
    QDir().mkpath(folder);
    const QString binName = baseName + ".bin";
    QSaveFile bin(folder + "/" + binName);
    if (!bin.open(QIODevice::WriteOnly)) return QString();
    QByteArray cue = "FILE \"" + binName.toUtf8() + "\" BINARY\r\n";
    qint64 sector = 0;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const CueTrackSpec& t = tracks[i];
        // CUE track numbers start at 1 and are zero-padded to two digits.
        const int number = static_cast<int>(i) + 1;
        cue += QStringLiteral("  TRACK %1 %2\r\n    INDEX 01 %3\r\n")
                   .arg(number, 2, 10, QChar('0'))
                   .arg(t.audio ? "AUDIO" : "MODE1/2352", msf(sector))
                   .toUtf8();
        // A data track also takes 4 bytes a frame, so 1 s is 176400 bytes, exactly 75 sectors.
        const qint64 frames = static_cast<qint64>(t.seconds) * kCdSampleRate;
        QByteArray data = !t.pcm.isEmpty() ? t.pcm
                          : t.audio        ? cdTrackPcm(number, frames)
                                           : QByteArray(frames * 4, '\0');
        // A 1000-byte `pcm` leaves a rest of 1000, so 1352 zeros pad it to one sector.
        const qsizetype rest = data.size() % kCdSectorBytes;
        if (rest != 0) data.append(kCdSectorBytes - rest, '\0');
        if (bin.write(data) != data.size()) return QString();
        // Each track ends on a sector boundary, so this count is where the next track's INDEX 01
        // starts.
        sector += data.size() / kCdSectorBytes;
    }
    // The BIN is committed before the CUE is written, so a failed CUE leaves the BIN behind.
    if (!bin.commit()) return QString();
    const QString cuePath = folder + "/" + baseName + ".cue";
    QSaveFile cueFile(cuePath);
    if (!cueFile.open(QIODevice::WriteOnly) || cueFile.write(cue) != cue.size() || !cueFile.commit())
        return QString();
    return cuePath;
}

QString writeAudioCueBin(const QString& folder, const QList<int>& trackSeconds, const QString& baseName) {
    // Each int becomes an audio track through CueTrackSpec's int constructor.
    return writeCueBin(folder, QList<CueTrackSpec>(trackSeconds.begin(), trackSeconds.end()), baseName);
}

QByteArray randomPcm(qint64 frames, quint32 seed) {
    QByteArray pcm(frames * 4, Qt::Uninitialized);
    // Multiplying by an odd number is one-to-one mod 2^32, so distinct seeds start distinct, and
    // the +1 keeps seed 0 off the all-zero state, where xorshift never leaves zero.
    quint32 x = seed * 2654435761u + 1u;
    for (qsizetype i = 0; i < pcm.size(); ++i) {
        // xorshift: cheap, and no two tracks of a test alike
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        pcm[i] = static_cast<char>(x >> 24);
    }
    return pcm;
}

bool writeIso(const QString& path, const QString& volumeId, int sectors) {
    constexpr int kSector = 2048;
    constexpr int kRootExtent = 20;
    // Sectors 0 to 20 hold the fixed structures, so fewer than 21 would write past the buffer.
    sectors = qMax(sectors, kRootExtent + 1);
    QByteArray image(static_cast<qsizetype>(sectors) * kSector, '\0');

    // Primary volume descriptor.
    char* pvd = image.data() + 16 * kSector;
    pvd[0] = 1;
    memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    padded(pvd + 8, 32, "LINUX");
    padded(pvd + 40, 32, volumeId.toLatin1().toUpper());
    both32(pvd + 80, static_cast<quint32>(sectors));
    both16(pvd + 120, 1);
    both16(pvd + 124, 1);
    both16(pvd + 128, kSector);
    // One path table entry is 8 bytes plus a 1-byte name, padded to an even 10.
    both32(pvd + 132, 10); // path table: the root only
    qToLittleEndian<quint32>(18, pvd + 140);
    qToBigEndian<quint32>(19, pvd + 148);
    rootRecord(pvd + 156, kRootExtent, 0);
    padded(pvd + 190, 128, "");
    padded(pvd + 318, 128, "");
    padded(pvd + 446, 128, "");
    padded(pvd + 574, 128, "");
    padded(pvd + 702, 37 * 3, "");
    for (int i = 0; i < 4; ++i)
        memset(pvd + 813 + 17 * i, '0', 16);
    pvd[881] = 1;

    // Descriptor set terminator.
    char* term = image.data() + 17 * kSector;
    term[0] = static_cast<char>(0xFF);
    memcpy(term + 1, "CD001", 5);
    term[6] = 1;

    // Path tables (little- and big-endian), one entry each.
    char* lpt = image.data() + 18 * kSector;
    lpt[0] = 1;
    qToLittleEndian<quint32>(kRootExtent, lpt + 2);
    qToLittleEndian<quint16>(1, lpt + 6);
    char* mpt = image.data() + 19 * kSector;
    mpt[0] = 1;
    qToBigEndian<quint32>(kRootExtent, mpt + 2);
    qToBigEndian<quint16>(1, mpt + 6);

    // The root folder: "." and "..".
    char* root = image.data() + kRootExtent * kSector;
    rootRecord(root, kRootExtent, 0);
    // Both point at the root's own extent, as the root is its own parent.
    rootRecord(root + 34, kRootExtent, 1);

    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(image) == image.size() && file.commit();
}

} // namespace testsupport
