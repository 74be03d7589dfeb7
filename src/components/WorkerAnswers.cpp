/*
 * Decodes each kind of worker answer with a wire::Reader. Every field is read in the protocol's
 * order before any is judged. The reader's failure is sticky, so one r.ok() after the reads covers
 * a body that is short anywhere. The numbers are then checked against the AudioLimits bounds and
 * against the size of the request. Out-parameters are written as they are read, so on false the
 * caller must drop the worker, not use what out holds.
 */
#include "components/WorkerAnswers.h"

#include "components/AudioLimits.h"
#include "components/WorkerProtocol.h"
#include "components/WorkerWire.h"
#include "components/cAudioConverter.h"

#include <csignal>

namespace components::wire {

namespace {

// Both ends are inclusive. Rates arrive as u32, so a negative value cannot come in.
bool RateOk(quint32 rate) {
    return rate >= quint32(kMinSampleRate) && rate <= quint32(kMaxSampleRate);
}

bool ChannelsOk(quint32 channels) {
    return channels >= 1 && channels <= quint32(kMaxChannels);
}

// Each text is cut to kMaxTagChars only after it is read whole. An oversized tag still uses up its
// full length in the body, so the fields after it stay aligned.
TagTexts ReadTagTexts(Reader& r) {
    TagTexts t;
    for (QString* s : {&t.title, &t.artist, &t.album, &t.year, &t.track, &t.genre, &t.comment})
        *s = r.text().left(kMaxTagChars);
    return t;
}

} // namespace

bool ReadExamined(const QByteArray& body, MediaFacts& out) {
    Reader r(body);
    const quint32 result = r.u32();
    const qint64 duration = r.i64();
    const quint32 rate = r.u32();
    const quint32 channels = r.u32();
    const quint32 bits = r.u32();
    const quint32 kbps = r.u32();
    const bool mp3 = r.u32() != 0;
    const bool tagsRead = r.u32() != 0;
    const TagTexts tags = ReadTagTexts(r);
    out = MediaFacts();
    // out is reset only after every field has been read. A result above OpenExaminerFailed is a
    // code the worker cannot mean.
    if (!r.ok() || result > quint32(cAudioConverter::OpenExaminerFailed)) return false;
    out.result = qint32(result);
    // A file that failed to open is a proper answer, so this returns true with only the result
    // kept.
    if (result != cAudioConverter::OpenOk) return true;
    // The worker refuses a file outside these itself: an answer beyond them is its own.
    if (!RateOk(rate) || !ChannelsOk(channels) || bits > 64 || kbps > quint32(INT32_MAX) || duration < 0)
        return false;
    // A length beyond what the program counts in is no fault: the file says so.
    out.durationMs = qint32(std::min<qint64>(duration, INT32_MAX));
    out.sampleRate = qint32(rate);
    out.channels = qint16(channels);
    out.bitsPerSample = qint32(bits);
    out.bitRateKbps = qint32(kbps);
    out.mp3 = mp3;
    out.tagsRead = tagsRead;
    out.tags = tags;
    return true;
}

// *read is written before the body is checked; on false its value means nothing.
bool ReadTagsRead(const QByteArray& body, bool* read, TagTexts& out) {
    Reader r(body);
    *read = r.u32() != 0;
    out = ReadTagTexts(r);
    return r.ok();
}

// out is not reset here. On a failed open, rate and channels keep whatever the caller held. A
// durationMs of -1 means unknown, and anything lower is refused.
bool ReadDecodeOpened(const QByteArray& body, DecodeOpened& out) {
    Reader r(body);
    out.ok = r.u32() != 0;
    out.error = r.text();
    const quint32 rate = r.u32();
    const quint32 channels = r.u32();
    out.durationMs = r.i64();
    out.estimate = r.u32() != 0;
    if (!r.ok()) return false;
    if (!out.ok) return true;
    if (!RateOk(rate) || !ChannelsOk(channels) || out.durationMs < -1) return false;
    out.rate = int(rate);
    out.channels = int(channels);
    return true;
}

bool ReadDecodeSought(const QByteArray& body, bool* ok, QString* error) {
    Reader r(body);
    *ok = r.u32() != 0;
    *error = r.text();
    return r.ok();
}

// frames may be -1 (an error) or anywhere from 0 to asked. For asked 4096 stereo float frames
// (bytesPerFrame 8) with frames 4096, samples must be exactly 32768 bytes. They must be empty when
// frames is 0 or -1. samples points into body, so body must outlive out.
bool ReadDecodeData(const QByteArray& body, qint64 asked, int bytesPerFrame, DecodeData& out) {
    Reader r(body);
    out.frames = r.i64();
    out.error = r.text();
    out.samples = r.bytes();
    if (!r.ok() || out.frames < -1 || out.frames > asked) return false;
    return out.samples.size() == (out.frames > 0 ? out.frames * bytesPerFrame : 0);
}

// Each voice costs at least eight bytes, and the loop stops at the first failed read. An inflated
// count therefore runs no further than the body allows. out.voices may be partly filled when this
// returns false.
bool ReadVoiceList(const QByteArray& body, speech::EngineInfo& out) {
    Reader r(body);
    out = speech::EngineInfo();
    const quint32 rate = r.u32();
    const quint32 count = r.u32();
    for (quint32 i = 0; i < count && r.ok(); ++i) {
        speech::Voice v;
        v.name = r.text();
        v.identifier = r.text();
        if (r.ok()) out.voices.push_back(v);
    }
    if (!r.ok() || !RateOk(rate)) return false;
    out.sampleRate = int(rate);
    return true;
}

// A pid of 0 is refused, and so is one that would turn negative as a pid_t.
bool ReadSpeechBegun(const QByteArray& body, pid_t* pid) {
    Reader r(body);
    const quint32 p = r.u32();
    if (!r.ok() || p == 0 || p > quint32(INT32_MAX)) return false;
    *pid = pid_t(p);
    return true;
}

bool ReadSpeechPiece(const QByteArray& body, qint32 textPoints, SpeechPiece& out) {
    Reader r(body);
    out.samples = r.bytes();
    const quint32 count = r.u32();
    out.words.clear();
    // start and length are each checked alone against textPoints. This also makes the qint32 casts
    // below keep their values.
    for (quint32 i = 0; i < count && r.ok(); ++i) {
        SpeechPiece::Word w;
        w.sample = r.i64();
        const quint32 start = r.u32();
        const quint32 length = r.u32();
        // Within the text (a word at its very end says nothing, and is let be).
        if (w.sample < 0 || w.sample > kMaxSpeechSample || start > quint32(textPoints) ||
            length > quint32(textPoints))
            return false;
        w.start = qint32(start);
        w.length = qint32(length);
        out.words.push_back(w);
    }
    // The samples are mono 16-bit, two bytes each, so an odd byte count cannot be whole samples.
    return r.ok() && out.samples.size() % 2 == 0;
}

bool ReadSpeechEnd(const QByteArray& body, SpeechEnd& out) {
    Reader r(body);
    out.ok = r.u32() != 0;
    out.error = r.text();
    out.samples = r.i64();
    out.peak = r.u32();
    // 32768 is the largest magnitude a 16-bit sample has, the one of -32768.
    return r.ok() && out.samples >= 0 && out.samples <= kMaxSpeechSample && out.peak <= 32768;
}

// *id is written even when the body fails. An exit status fits in one byte, and a signal number
// must be below NSIG.
bool ReadSpeechEnded(const QByteArray& body, quint32* id, int* signal, int* status) {
    Reader r(body);
    *id = r.u32();
    const quint32 sig = r.u32();
    const quint32 exit = r.u32();
    if (!r.ok() || sig >= quint32(NSIG) || exit > 255) return false;
    *signal = int(sig);
    *status = int(exit);
    return true;
}

} // namespace components::wire
