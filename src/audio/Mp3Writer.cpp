/*
 * Writes an MP3 file through the encoder library reached by mp3lame(). Calls must come in order.
 * Open checks the settings, sets up the encoder, creates the file, writes the ID3v2 tag and
 * records where the audio starts. Encode then feeds float planes in slices, and Finish flushes the
 * encoder, writes the VBR tag frame over its reserved place, appends the ID3v1 tag and closes the
 * file. Close, which the destructor also calls, abandons the file at any point. Each failure
 * stores a Failure kind and a message through fail, and the method returns false.
 */
#include "audio/Mp3Writer.h"

#include "audio/AudioEncoder.h"
#include "files/OutputFiles.h"
#include "id3/ID3GenreNames.h"
#include "id3/TagError.h"
#include "id3/cMP3ID3v1.h"
#include "id3/cMP3ID3v2.h"
#include "libraries/LameLibrary.h"

#include <algorithm>

namespace audio {

using files::WriteAll;
using libraries::LameLoadError;
using libraries::mp3lame;
using wire::TagTexts;

namespace {

// The bit-rate list of the MP3 settings, by position.
constexpr int kListBitrates[] = {8,   16,  24,  32,  40,  48,  56,  64,  80, 96,
                                 112, 128, 144, 160, 176, 192, 224, 256, 320};
// The list has 19 entries, so the valid positions are 0 to 18.
constexpr int kListSize = int(sizeof kListBitrates / sizeof kListBitrates[0]);

// A field that holds only spaces counts as empty.
bool AllEmpty(const TagTexts& t) {
    for (const QString* s : {&t.title, &t.artist, &t.album, &t.year, &t.track, &t.genre, &t.comment})
        if (!s->trimmed().isEmpty()) return false;
    return true;
}

// The two tags of a new MP3 file, made by the tag classes the tag editor
// uses: the ID3v2 tag in its room for the start of the file and the ID3v1
// record for its end; both empty when every tag is. A genre of the genre
// list is written with the list's name and code, any other as it is.
void RenderTags(const TagTexts& tags, QByteArray& v2Tag, QByteArray& v1Tag) {
    v2Tag.clear();
    v1Tag.clear();
    // When no tag has text, both buffers stay empty, so the audio starts at byte 0 and Finish
    // appends nothing.
    if (AllEmpty(tags)) return;
    const QString genreText = tags.genre.trimmed();
    const quint8 genre = id3::ID3GenreCode(genreText);
    // A code of 255 means the text is not a genre of the list, and it is then written as typed.
    const QString genreName = genre == 255 ? genreText : id3::ID3GenreNames(genre);

    id3::cMP3ID3v2 v2;
    v2.NewTag();
    v2.setTitle(tags.title.trimmed());
    v2.setArtist(tags.artist.trimmed());
    v2.setAlbum(tags.album.trimmed());
    v2.setYear(tags.year.trimmed());
    v2.setTrack(tags.track.trimmed());
    v2.setOtherGenreName(genreName);
    v2.setComment(tags.comment.trimmed());
    // Its size becomes m_audioStart in Open, the place where the VBR tag frame is written later.
    v2Tag = v2.RenderTagInRoom();

    id3::cMP3ID3v1 v1;
    v1.setTitle(tags.title.trimmed());
    v1.setArtist(tags.artist.trimmed());
    v1.setAlbum(tags.album.trimmed());
    v1.setYear(tags.year.trimmed());
    v1.setComment(tags.comment.trimmed());
    bool ok = false;
    // Only the part before a slash counts, so "5/12" gives track 5. Text that is not a number, or
    // a number outside 1..255, gives track 0.
    const int track = tags.track.trimmed().section(QLatin1Char('/'), 0, 0).toInt(&ok);
    v1.setTrack(ok && track > 0 && track < 256 ? quint8(track) : 0);
    v1.setGenre(genre);
    // Kept in m_v1Tag until Finish appends it after the audio.
    v1Tag = v1.RenderTag();
}

} // namespace

Mp3Writer::~Mp3Writer() {
    Close();
}

// For example, position 11 gives 128, while 19 or -1 gives 0.
int Mp3Writer::ListBitrate(qint32 position) {
    return position >= 0 && position < kListSize ? kListBitrates[position] : 0;
}

bool Mp3Writer::CheckSettings(const tMP3Settings& m, QString* error) {
    if (m.VBRMethod == 0) return true; // the limits belong to VBR and ABR only
    const int low = ListBitrate(m.MinBitrate), high = ListBitrate(m.MaxBitrate);
    QString text;
    // No list entry is 0, so a result of 0 marks a position outside the list. With MinBitrate 15
    // (192) and MaxBitrate 11 (128), the third message is chosen.
    if (!low)
        text = QStringLiteral("The minimum VBR bit rate (list position %1) is not in the bit-rate list.")
                   .arg(m.MinBitrate);
    else if (!high)
        text = QStringLiteral("The maximum VBR bit rate (list position %1) is not in the bit-rate list.")
                   .arg(m.MaxBitrate);
    else if (low > high)
        text = QStringLiteral("The minimum VBR bit rate (%1 kbps) is above the maximum (%2 kbps).")
                   .arg(low)
                   .arg(high);
    if (text.isEmpty()) return true;
    if (error) *error = text;
    return false;
}

bool Mp3Writer::fail(Failure kind, const QString& text) {
    m_failure = kind;
    m_error = text;
    return false;
}

bool Mp3Writer::Open(const QString& path, const tMP3Settings& m, int rate, int channels,
                     const TagTexts& tags) {
    // Opening again abandons any file still in progress, unfinished.
    Close();
    m_failure = Failure::None;
    m_error.clear();
    QString why;
    if (!CheckSettings(m, &why)) return fail(Failure::Settings, why);

    if (!LameLoadError().isEmpty())
        return fail(Failure::Encoder,
                    QStringLiteral("The MP3 encoder library could not be loaded (%1).").arg(LameLoadError()));
    // A null handle is reported as an encoder failure, not a settings one.
    m_lame = mp3lame().lame_init();
    if (!m_lame) return fail(Failure::Encoder, QStringLiteral("Out of memory."));
    lame_t l = m_lame;
    // The samples arrive at the output rate already: the encoder must not resample again.
    mp3lame().lame_set_in_samplerate(l, rate);
    mp3lame().lame_set_out_samplerate(l, rate);
    mp3lame().lame_set_num_channels(l, channels);
    // Mode: 0 stereo, 1 joint stereo, 2 dual channel, 3 mono, 4 not set, 5 forced joint stereo.
    MPEG_mode mode = NOT_SET;
    // Mono input is always encoded as MONO, whatever m.Mode says.
    if (channels == 1) {
        mode = MONO;
    } else {
        switch (m.Mode) {
        case 0:
            mode = STEREO;
            break;
        case 1:
        // Mode 5 is joint stereo with mid/side forced, which is set just below.
        case 5:
            mode = JOINT_STEREO;
            break;
        case 2:
            mode = DUAL_CHANNEL;
            break;
        default:
            mode = NOT_SET; // the encoder's choice
            break;
        }
    }
    mp3lame().lame_set_mode(l, mode);
    if (channels == 2 && m.Mode == 5) mp3lame().lame_set_force_ms(l, 1);
    mp3lame().lame_set_quality(l, qBound(0, m.Quality, 9));
    // A bit rate of 0 or less falls back to 128 kbps, and the same holds for the ABR rate.
    const int bitrate = m.Bitrate > 0 ? m.Bitrate : 128;
    const int abrBitrate = m.ABRBitrate > 0 ? m.ABRBitrate : 128;
    QString what;
    if (m.VBRMethod == 0) {
        mp3lame().lame_set_VBR(l, vbr_off);
        mp3lame().lame_set_brate(l, bitrate);
        what = QStringLiteral("%1 kbps").arg(bitrate);
    } else {
        // VBRMethod 3 selects ABR; any other nonzero value selects VBR with the quality setting.
        if (m.VBRMethod == 3) {
            mp3lame().lame_set_VBR(l, vbr_abr);
            mp3lame().lame_set_VBR_mean_bitrate_kbps(l, abrBitrate);
            what = QStringLiteral("an average of %1 kbps").arg(abrBitrate);
        } else {
            mp3lame().lame_set_VBR(l, vbr_mtrh);
            mp3lame().lame_set_VBR_q(l, qBound(0, m.VBRQuality, 9));
            what = QStringLiteral("VBR quality %1").arg(qBound(0, m.VBRQuality, 9));
        }
        // CheckSettings has already rejected positions outside the list and limits in reversed
        // order.
        mp3lame().lame_set_VBR_min_bitrate_kbps(l, ListBitrate(m.MinBitrate));
        mp3lame().lame_set_VBR_max_bitrate_kbps(l, ListBitrate(m.MaxBitrate));
        mp3lame().lame_set_VBR_hard_min(l, m.VBRForceMinBitrate ? 1 : 0);
    }
    mp3lame().lame_set_error_protection(l, m.ErrorProtect ? 1 : 0);
    mp3lame().lame_set_copyright(l, m.Copyright ? 1 : 0);
    mp3lame().lame_set_original(l, m.Original ? 1 : 0);
    mp3lame().lame_set_strict_ISO(l, m.StrictISO ? 1 : 0);
    // Kept so that Finish knows whether to write the tag frame.
    m_vbrTag = m.WriteVBRTag != 0;
    mp3lame().lame_set_bWriteVbrTag(l, m_vbrTag ? 1 : 0);
    mp3lame().lame_set_write_id3tag_automatic(l, 0); // the tags are written here, see RenderTags
    // For example, "MP3 cannot be encoded at 8000 Hz mono with 320 kbps."
    if (mp3lame().lame_init_params(l) < 0) {
        Close();
        return fail(Failure::Settings,
                    QStringLiteral("MP3 cannot be encoded at %1 Hz %2 with %3.")
                        .arg(rate)
                        .arg(channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo"), what));
    }

    // The destination is only created or truncated after the encoder has accepted the parameters,
    // so rejected settings leave it untouched.
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString why = m_file.errorString(); // closing clears it
        Close();
        return fail(Failure::Destination,
                    QStringLiteral("The destination cannot be written: %1 (%2)").arg(path, why));
    }
    QByteArray v2;
    // A tag that cannot be rendered is reported as a settings failure; the file, already
    // truncated, stays behind, closed.
    try {
        RenderTags(tags, v2, m_v1Tag);
    } catch (const id3::TagError& e) {
        Close();
        return fail(Failure::Settings, e.Description);
    }
    if (!WriteAll(m_file, v2)) {
        const QString why = m_file.errorString(); // closing clears it
        Close();
        return fail(Failure::Destination,
                    QStringLiteral("The destination cannot be written: %1 (%2)").arg(path, why));
    }
    // Finish seeks back here to write the VBR tag frame.
    m_audioStart = v2.size();
    return true;
}

// A negative count from the encoder is reported as an encoder failure, and 0 writes nothing.
// Otherwise the first `bytes` bytes of m_out are written.
bool Mp3Writer::writeOut(int bytes) {
    if (bytes < 0) {
        // -1 buffer too small, -2 out of memory, -3 not initialised, -4 psycho-acoustic problem.
        return fail(Failure::Encoder, QStringLiteral("The MP3 encoder failed (%1).").arg(bytes));
    }
    if (bytes > 0 && !WriteAll(m_file, reinterpret_cast<const char*>(m_out.data()), bytes))
        return fail(Failure::Destination,
                    QStringLiteral("The destination cannot be written (%1).").arg(m_file.errorString()));
    return true;
}

bool Mp3Writer::Encode(const float* const* planes, int frames) {
    if (!m_lame || !m_file.isOpen()) return false;
    // Slices of 32768 frames keep m_out at no more than 32768 + 8192 + 7200 = 48160 bytes.
    constexpr int kSlice = 1 << 15;
    // The channel count is read back from the encoder, as Open set it.
    const int channels = mp3lame().lame_get_num_channels(m_lame);
    for (int done = 0; done < frames;) {
        const int n = std::min(kSlice, frames - done);
        // The size the encoder's documentation asks for: 1.25 times the samples plus 7200.
        const size_t need = size_t(n) + size_t(n) / 4 + 7200;
        if (m_out.size() < need) m_out.resize(need);
        const float* left = planes[0] + done;
        // For mono input, the single plane is passed as both channels.
        const float* right = channels > 1 ? planes[1] + done : left;
        const int bytes =
            mp3lame().lame_encode_buffer_ieee_float(m_lame, left, right, n, m_out.data(), int(m_out.size()));
        if (!writeOut(bytes)) return false;
        done += n;
    }
    return true;
}

bool Mp3Writer::Finish() {
    if (!m_lame || !m_file.isOpen()) return false;
    // The flush needs at least 7200 bytes of room.
    if (m_out.size() < 7200) m_out.resize(7200);
    if (!writeOut(mp3lame().lame_encode_flush(m_lame, m_out.data(), int(m_out.size())))) return false;
    if (m_vbrTag) {
        // The encoder left an empty frame at the start of the audio; the finished tag replaces it.
        size_t size = mp3lame().lame_get_lametag_frame(m_lame, m_out.data(), m_out.size());
        if (size > m_out.size()) {
            m_out.resize(size);
            size = mp3lame().lame_get_lametag_frame(m_lame, m_out.data(), m_out.size());
        }
        // The end is recorded so that writing can return there after overwriting the reserved
        // frame.
        const qint64 end = m_file.pos();
        // A size of 0 means there is no frame to write, and the step is skipped.
        if (size > 0 && size <= m_out.size() &&
            (!m_file.seek(m_audioStart) || !writeOut(int(size)) || !m_file.seek(end)))
            return fail(Failure::Destination,
                        QStringLiteral("The destination cannot be written (%1).").arg(m_file.errorString()));
    }
    // The ID3v1 tag goes last and is empty when no tag has text.
    if (!WriteAll(m_file, m_v1Tag) || !m_file.flush())
        return fail(Failure::Destination,
                    QStringLiteral("The destination cannot be written (%1).").arg(m_file.errorString()));
    // The close is checked afterwards because writing out what is still buffered can fail there.
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        return fail(Failure::Destination,
                    QStringLiteral("The destination cannot be written (%1).").arg(m_file.errorString()));
    // The encoder is released here only on success; after a failure, Close or the destructor
    // releases it.
    mp3lame().lame_close(m_lame);
    m_lame = nullptr;
    return true;
}

// Close can be called any number of times; it neither flushes the encoder nor writes any tag, so
// the file is left as far as it got.
void Mp3Writer::Close() {
    if (m_lame) mp3lame().lame_close(m_lame);
    m_lame = nullptr;
    if (m_file.isOpen()) m_file.close();
}

} // namespace audio
