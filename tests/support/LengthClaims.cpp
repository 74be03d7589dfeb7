#include "LengthClaims.h"

#include "Bytes.h"
#include "MediaTools.h"
#include "TestEnv.h"

#include <QFile>
#include <QTime>
#include <QtEndian>

#include <cmath>

namespace testsupport {

namespace {

// An MP3 of the tone with the given encoder arguments.
bool mp3(const QString& path, double seconds, const QStringList& encoder) {
    return runFfmpeg(sineInput(seconds) + QStringList{"-c:a", "libmp3lame"} + encoder +
                     QStringList{"-f", "mp3", path});
}

// Frames only: no ID3v2 tag, no VBR header.
bool rawMp3(const QString& path, double seconds, const QString& bitRate) {
    return mp3(path, seconds, {"-b:a", bitRate, "-write_xing", "0", "-id3v2_version", "0"});
}

// Two frames of an MPEG-2.5 Layer III stream at its lowest rate (8 kbit/s,
// 8 kHz, mono, 72 bytes each): a bit rate a tenth of anything real.
QByteArray lowRateFrames() {
    QByteArray frames;
    for (int i = 0; i < 2; ++i)
        frames += QByteArray("\xff\xe3\x18\xc4", 4) + QByteArray(68, '\0');
    return frames;
}

// A WAV whose data chunk holds `mp3` (format tag 0x55), stating `byteRate`.
QByteArray mp3InWav(const QByteArray& mp3, quint32 byteRate) {
    const QByteArray fmt = le16(0x55) + le16(2) + le32(44100) + le32(byteRate) + le16(1) + le16(0) +
                           le16(12) + le16(1) + le32(2) + le16(417) + le16(1) + le16(1393);
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(quint32(fmt.size())) + fmt + "data" +
                      le32(quint32(mp3.size())) + mp3;
    if (mp3.size() % 2) body += '\0';
    return "RIFF" + le32(quint32(body.size())) + body;
}

// The FLAC file with its STREAMINFO claiming `seconds` at 44.1 kHz, and a
// padding block of `padding` bytes after its other metadata.
QByteArray flacClaiming(const QByteArray& flac, quint64 seconds, int padding) {
    if (!flac.startsWith("fLaC")) return {};
    qsizetype at = 4;
    QList<QPair<int, QByteArray>> blocks;
    for (bool last = false; !last && at + 4 <= flac.size();) {
        const uchar h = uchar(flac[at]);
        const int length = (uchar(flac[at + 1]) << 16) | (uchar(flac[at + 2]) << 8) | uchar(flac[at + 3]);
        last = h & 0x80;
        if ((h & 0x7f) != 1) blocks.append({h & 0x7f, flac.mid(at + 4, length)});
        at += 4 + length;
    }
    if (blocks.isEmpty() || blocks[0].first != 0 || blocks[0].second.size() != 34) return {};
    QByteArray& info = blocks[0].second;
    // Total samples: the low 36 bits of the eight bytes from offset 10.
    quint64 v = qFromBigEndian<quint64>(info.constData() + 10);
    v = (v & ~((quint64(1) << 36) - 1)) | (seconds * 44100);
    qToBigEndian(v, info.data() + 10);
    blocks.append({1, QByteArray(padding, '\0')});
    QByteArray out("fLaC");
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        out += char(blocks[i].first | (i + 1 == blocks.size() ? 0x80 : 0));
        out += be24(quint32(blocks[i].second.size())) + blocks[i].second;
    }
    return out + flac.mid(at);
}

} // namespace

QStringList shownLengthFaults(const QList<LengthClaimFile>& files, const QStringList& shown) {
    QStringList faults;
    if (shown.size() != files.size())
        return {QStringLiteral("%1 lengths shown for %2 files").arg(shown.size()).arg(files.size())};
    for (qsizetype i = 0; i < files.size(); ++i) {
        const qint64 frames = decodedFrames(files[i].path);
        const QTime t = QTime::fromString(shown[i], "HH:mm:ss");
        const double decoded = double(frames) / 44100.0;
        const double seconds = t.isValid() ? t.msecsSinceStartOfDay() / 1000.0 : -1;
        const bool right = files[i].control ? std::abs(seconds - decoded) <= 1.0
                                            : seconds >= 0 && seconds <= decoded * 1.05 + 1.5;
        if (frames < 0 || !right)
            faults << QStringLiteral("%1: shown %2, decoded %3 s").arg(files[i].name, shown[i]).arg(decoded);
    }
    return faults;
}

QList<LengthClaimFile> makeLengthClaimFiles(const QString& folder) {
    QList<LengthClaimFile> out;
    auto at = [&](const QString& name) { return folder + "/" + name; };
    auto add = [&](const char* what, const QString& file, const QByteArray& bytes, bool control = false) {
        if (bytes.isEmpty() || !writeFileBytes(at(file), bytes)) return false;
        out.append({QString::fromLatin1(what), at(file), control});
        return true;
    };
    auto made = [&](const char* what, const QString& file, bool control) {
        out.append({QString::fromLatin1(what), at(file), control});
        return true;
    };
    const QString scratch = at("scratch.bin");
    bool ok = true;

    // A download cut short: the start of a CBR file with its Info header,
    // of a WMA file, and of a VBR MP3 with its Xing header, each header
    // stating the whole file.
    ok = ok && mp3(scratch, 12, {"-b:a", "192k"}) &&
         add("CBR MP3 cut short", "cut info.mp3", fileBytes(scratch).left(19968));
    ok = ok && runFfmpeg(sineInput(20) + QStringList{"-c:a", "wmav2", "-f", "asf", scratch}) &&
         add("WMA cut short", "cut.wma", fileBytes(scratch).left(fileBytes(scratch).size() * 3 / 5));
    ok = ok && mp3(scratch, 30, {"-q:a", "0"}) &&
         add("VBR MP3 cut short", "cut xing.mp3", fileBytes(scratch).left(51098));

    // FLAC, named as a WAV, whose STREAMINFO claims 2,900 s for 1 s of audio;
    // a padding block makes the file big enough for the claim at any low rate.
    ok = ok && runFfmpeg(sineInput(1) + QStringList{"-c:a", "flac", "-f", "flac", scratch}) &&
         add("FLAC named .wav claiming 2,900 s", "flac.wav",
             flacClaiming(fileBytes(scratch), 2900, 200 * 1024));

    // Two frames at 8 kbit/s, then 4 MB of zeros, or a real MP3 at 320 kbit/s:
    // every byte after the first frame reckoned at its rate.
    ok = ok && add("8 kbit/s frames before zeros", "zeros.mp3", lowRateFrames() + QByteArray(4 << 20, '\0'));
    ok = ok && rawMp3(scratch, 30, "320k") &&
         add("8 kbit/s frames before a 320 kbit/s MP3", "head.mp3", lowRateFrames() + fileBytes(scratch));
    // 30 s at 32 kbit/s joined before it: frames of one bit rate as far as
    // the start is read, of another at the end.
    const QString low = at("low.bin");
    ok = ok && rawMp3(low, 30, "32k") &&
         add("32 kbit/s MP3 joined before a 320 kbit/s one", "joined.mp3",
             fileBytes(low) + fileBytes(scratch));
    QFile::remove(low);

    // MP3 in a WAV whose byte rate says 63 bytes a second, or 10,000 where
    // its frames take 16,000.
    ok = ok && rawMp3(scratch, 20, "128k") &&
         add("WAV of MP3 at 63 B/s", "mp3 in.wav", mp3InWav(fileBytes(scratch), 63)) &&
         add("WAV of MP3 at 10,000 B/s", "mp3 in 10000.wav", mp3InWav(fileBytes(scratch), 10000));

    // Ogg chains of three links, each of another codec: with a serial
    // number per link (as files joined end to end), and with one for all (as
    // files written bit-exact).
    for (const bool oneSerial : {false, true}) {
        QByteArray chain;
        const QStringList exact = oneSerial ? QStringList{"-fflags", "+bitexact"} : QStringList{};
        const QList<QStringList> links{sineInput(1, 1, 440, 8000) + QStringList{"-c:a", "libvorbis"},
                                       sineInput(1, 8, 440, 48000) +
                                           QStringList{"-c:a", "libopus", "-mapping_family", "1"},
                                       sineInput(1, 2, 440, 44100) + QStringList{"-c:a", "flac"}};
        for (const QStringList& link : links) {
            ok = ok && runFfmpeg(link + exact + QStringList{"-f", "ogg", scratch});
            chain += fileBytes(scratch);
        }
        ok = ok && add(oneSerial ? "Ogg chain, one serial number" : "Ogg chain of Vorbis, Opus and FLAC",
                       oneSerial ? "chain one.ogg" : "chain.ogg", chain);
    }

    // Ordinary files, long enough that their frames reach past what is read
    // of their start and end.
    ok = ok && mp3(at("cbr.mp3"), 20, {"-b:a", "128k"}) && made("CBR MP3", "cbr.mp3", true);
    ok = ok && rawMp3(at("cbr raw.mp3"), 20, "128k") && made("CBR MP3 without a header", "cbr raw.mp3", true);
    ok = ok && mp3(at("vbr.mp3"), 20, {"-q:a", "2"}) && made("VBR MP3", "vbr.mp3", true);
    ok = ok && runFfmpeg(sineInput(20) + QStringList{"-c:a", "libvorbis", at("vorbis.ogg")}) &&
         made("Ogg Vorbis", "vorbis.ogg", true);
    ok = ok && runFfmpeg(sineInput(20) + QStringList{"-c:a", "libopus", at("opus.ogg")}) &&
         made("Ogg Opus", "opus.ogg", true);
    ok = ok && runFfmpeg(sineInput(20) + QStringList{"-c:a", "wmav2", at("tone.wma")}) &&
         made("WMA", "tone.wma", true);
    ok = ok && runFfmpeg(sineInput(20) + QStringList{"-c:a", "pcm_s16le", at("tone.wav")}) &&
         made("WAV", "tone.wav", true);
    ok = ok && runFfmpeg(sineInput(20) + QStringList{"-c:a", "adpcm_ima_wav", at("adpcm.wav")}) &&
         made("IMA ADPCM WAV", "adpcm.wav", true);
    QFile::remove(scratch);
    return ok ? out : QList<LengthClaimFile>();
}

} // namespace testsupport
