/*
 * Encodes and decodes each message that passes between the program and its workers. Each body is
 * written by Writer and read back by Reader, and every decoder returns false when the body is
 * short, a text is too long, or a value falls outside the limits of AudioLimits.h. MaxBody caps
 * how large a body of each type may be. Examination answers are checked against the size of the
 * file, so a length the file's bytes cannot hold is refused. Speech pieces are built in place by
 * BeginSpeechPiece, AppendSpeechSamples and FinishSpeechPiece, and the SpeechMarks passed to each
 * piece's Decode carry word progress across a whole speech.
 */
#include "wire/WorkerMessages.h"

#include "wire/AudioLimits.h"

#include <algorithm>
#include <csignal>
#include <cstring>

namespace wire {

namespace {

// The longest text a speech request carries: what is left of a body.
constexpr qsizetype kMaxSpeechTextBytes = qsizetype(kMaxBody) - 4096;
// A tag text, cut to kMaxTagChars characters, is at most three bytes each.
constexpr qsizetype kMaxTagBytes = 3 * qsizetype(kMaxTagChars);
// The most a voice list may hold: far more voices than any engine has.
constexpr quint32 kMaxVoices = 4096;
// A piece of speech: a second of samples at the highest rate, and room for
// its words.
constexpr quint32 kMaxSpeechPieceBody = 1u << 20;

// A text as UTF-8, cut to at most `maxBytes` bytes on a character's start.
QByteArray Cut(const QString& s, qsizetype maxBytes) {
    // A cut is made on whole characters. For example, "é" is the two bytes C3 A9, and with
    // maxBytes 1 utf8[1] is a continuation byte, so n falls back to 0 and nothing is kept.
    QByteArray utf8 = s.toUtf8();
    if (utf8.size() <= maxBytes) return utf8;
    qsizetype n = maxBytes;
    while (n > 0 && (uchar(utf8[n]) & 0xC0) == 0x80)
        --n;
    utf8.truncate(n);
    return utf8;
}

void PutText(Writer& w, const QString& s, qsizetype maxBytes) {
    const QByteArray utf8 = Cut(s, maxBytes);
    w.bytes(utf8.constData(), utf8.size());
}

// A text of at most `maxBytes` bytes; a longer one marks the reading failed.
QString GetText(Reader& r, qsizetype maxBytes, bool& ok) {
    const QByteArrayView b = r.bytes();
    // Once ok is false, every later text of the same message reads as empty, so callers test ok
    // only once at the end.
    if (b.size() > maxBytes) ok = false;
    return ok ? QString::fromUtf8(b) : QString();
}

bool RateOk(quint32 rate) {
    return rate >= quint32(kMinSampleRate) && rate <= quint32(kMaxSampleRate);
}

bool ChannelsOk(quint32 channels) {
    return channels >= 1 && channels <= quint32(kMaxChannels);
}

void PutTags(Writer& w, const TagTexts& t) {
    for (const QString* s : {&t.title, &t.artist, &t.album, &t.year, &t.track, &t.genre, &t.comment})
        PutText(w, s->left(kMaxTagChars), kMaxTagBytes);
}

TagTexts GetTags(Reader& r, bool& ok) {
    TagTexts t;
    for (QString* s : {&t.title, &t.artist, &t.album, &t.year, &t.track, &t.genre, &t.comment})
        *s = GetText(r, kMaxTagBytes, ok).left(kMaxTagChars);
    return t;
}

} // namespace

// Gives, per message type, the largest body it may have, or -1 for a type it does not know. Each
// type with a variable-length part allows its texts at their maximum plus 4 bytes of length prefix
// each, and 64 bytes for the fixed fields.
qint64 MaxBody(quint32 type) {
    constexpr quint32 kSmall = 64;
    constexpr quint32 kReasonBody = 64 + quint32(kMaxReasonBytes);
    constexpr quint32 kNameBody = 64 + quint32(kMaxNameBytes);
    // Seven tag texts, each with a 4-byte length and up to kMaxTagBytes.
    constexpr quint32 kFactsBody = 64 + 7 * (4 + quint32(kMaxTagBytes));
    switch (type) {
    case kReady:
        return 64 + quint32(kMaxNameBytes + kMaxReasonBytes);
    case kOverMemory:
    case kNeedsFFmpeg:
    case kFork:
    case kFigures:
    case kDecodeClose:
    case kSpeechVoices:
        return 0;
    case kExamine:
    case kReadTags:
    case kDecodeOpen:
        return kNameBody;
    case kExamined:
    case kTagsRead:
        return kFactsBody;
    case kExamineBatch:
        return 4 + kMaxBatch * (4 + kNameBody);
    case kDecodeOpened:
    case kDecodeSought:
    case kSpeechEnd:
        return kReasonBody;
    case kDecodeSetOutput:
    case kDecodeSeek:
    case kDecodeRead:
    case kSpeechStop:
    case kSpeechEnded:
    case kSpeechBegun:
    case kForked:
        return kSmall;
    case kDecodeData:
        // The largest read, with every sample of every channel at 4 bytes.
        return kReasonBody + quint32(kMaxReadFrames) * quint32(kMaxChannels) * 4;
    case kSpeechVoiceList:
        // Two texts, a name and an identifier, for each voice.
        return 64 + kMaxVoices * 2 * (4 + quint32(kMaxNameBytes));
    case kSpeechStart:
        return kMaxBody;
    case kSpeechData:
        return kMaxSpeechPieceBody;
    default:
        return -1;
    }
}

qint64 LongestMsFor(qint64 bytes) {
    // A negative size puts no limit on length. Sizes above 2^50 are also left unlimited, which
    // keeps bytes * 8000 below INT64_MAX.
    if (bytes < 0 || bytes > (qint64(1) << 50)) return INT64_MAX;
    // Bytes times 8 bits, spread at kMinBitsPerSecond, then in milliseconds, plus a second of
    // slack. For example, 1,000 bytes allow 1,000 × 8000 / 500 + 1000 = 17,000 ms.
    return bytes * 8000 / kMinBitsPerSecond + 1000;
}

QByteArray Encode(const Ready& m) {
    Writer w;
    w.u32(m.version);
    PutText(w, m.build, kMaxNameBytes);
    PutText(w, m.cannot, kMaxReasonBytes);
    return w.data();
}

bool Decode(const QByteArray& body, Ready& m) {
    Reader r(body);
    bool ok = true;
    m.version = r.u32();
    m.build = GetText(r, kMaxNameBytes, ok);
    m.cannot = GetText(r, kMaxReasonBytes, ok);
    return ok && r.ok();
}

QByteArray Encode(const Forked& m) {
    return Writer().i64(m.pid).u32(m.error).data();
}

bool Decode(const QByteArray& body, Forked& m) {
    Reader r(body);
    m.pid = r.i64();
    m.error = r.u32();
    // The pid must fit an int32, which is the range SpeechBegun also keeps.
    return r.ok() && m.pid >= 0 && m.pid <= INT32_MAX;
}

QByteArray Encode(const FileRequest& m) {
    Writer w;
    PutText(w, m.name, kMaxNameBytes);
    w.u32(m.cpuMs);
    w.i64(m.size);
    return w.data();
}

bool Decode(const QByteArray& body, FileRequest& m) {
    Reader r(body);
    bool ok = true;
    m.name = GetText(r, kMaxNameBytes, ok);
    m.cpuMs = r.u32();
    // Every negative size comes out as -1, the value LongestMsFor treats as an unknown size.
    m.size = std::max<qint64>(r.i64(), -1);
    return ok && r.ok();
}

static_assert(kMaxBatch <= kMaxPassed, "a batch's files travel with its message");

QByteArray Encode(const ExamineBatch& m) {
    Writer w;
    w.u32(quint32(m.files.size()));
    for (const FileRequest& f : m.files) {
        const QByteArray one = Encode(f);
        w.bytes(one.constData(), one.size());
    }
    return w.data();
}

bool Decode(const QByteArray& body, ExamineBatch& m) {
    Reader r(body);
    const quint32 count = r.u32();
    m.files.clear();
    // A batch holds 1 to kMaxBatch files. Each file is its own FileRequest body nested as a byte
    // run, and one bad file fails the whole batch, leaving m.files holding the files read before
    // it.
    if (!r.ok() || count < 1 || count > quint32(kMaxBatch)) return false;
    for (quint32 i = 0; i < count; ++i) {
        const QByteArrayView one = r.bytes();
        FileRequest f;
        if (!r.ok() || !Decode(one.toByteArray(), f)) return false;
        m.files.push_back(std::move(f));
    }
    return true;
}

QByteArray Encode(const MediaFacts& m) {
    Writer w;
    w.u32(quint32(m.result))
        .i64(m.durationMs)
        .u32(quint32(m.sampleRate))
        .u32(quint32(m.channels))
        .u32(quint32(m.bitsPerSample))
        .u32(quint32(m.bitRateKbps))
        .u32(m.mp3)
        .u32(m.tagsRead);
    PutTags(w, m.tags);
    w.u32(quint32(m.unreadFormat));
    return w.data();
}

bool Decode(const QByteArray& body, MediaFacts& out, qint64 fileBytes) {
    Reader r(body);
    bool ok = true;
    const quint32 result = r.u32();
    const qint64 duration = r.i64();
    const quint32 rate = r.u32();
    const quint32 channels = r.u32();
    const quint32 bits = r.u32();
    const quint32 kbps = r.u32();
    const bool mp3 = r.u32() != 0;
    const bool tagsRead = r.u32() != 0;
    const TagTexts tags = GetTags(r, ok);
    const quint32 unread = r.u32();
    // All fields are read before out is reset, so a refused body leaves out at its defaults, with
    // result NotMedia.
    out = MediaFacts();
    // Result values above ExaminerFailed are refused when they come over the wire.
    if (!ok || !r.ok() || result > quint32(Examination::ExaminerFailed) ||
        unread > quint32(wire::UnreadFormat::AiffC))
        return false;
    out.result = Examination(result);
    // Only a file of no format read is named by its first bytes.
    if (out.result == Examination::NotMedia) out.unreadFormat = wire::UnreadFormat(unread);
    // An answer other than Ok carries only its result, and the unread format when there is one;
    // the figures stay zero.
    if (out.result != Examination::Ok) return true;
    // The worker refuses a file outside these itself: an answer beyond them is its own.
    if (!RateOk(rate) || !ChannelsOk(channels) || bits > 64 || kbps > quint32(INT32_MAX) || duration < 0 ||
        duration > LongestMsFor(fileBytes))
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

QByteArray Encode(const TagsRead& m) {
    Writer w;
    w.u32(m.read);
    PutTags(w, m.tags);
    return w.data();
}

bool Decode(const QByteArray& body, TagsRead& m) {
    Reader r(body);
    bool ok = true;
    m.read = r.u32() != 0;
    m.tags = GetTags(r, ok);
    return ok && r.ok();
}

QByteArray Encode(const DecodeOpen& m) {
    Writer w;
    PutText(w, m.name, kMaxNameBytes);
    return w.data();
}

bool Decode(const QByteArray& body, DecodeOpen& m) {
    Reader r(body);
    bool ok = true;
    m.name = GetText(r, kMaxNameBytes, ok);
    return ok && r.ok();
}

QByteArray Encode(const DecodeOpened& m) {
    Writer w;
    w.u32(m.ok);
    PutText(w, m.error, kMaxReasonBytes);
    w.u32(quint32(m.rate)).u32(quint32(m.channels)).i64(m.durationMs).u32(m.estimate);
    return w.data();
}

bool Decode(const QByteArray& body, DecodeOpened& out, qint64 fileBytes) {
    Reader r(body);
    bool ok = true;
    out = DecodeOpened();
    out.ok = r.u32() != 0;
    out.error = GetText(r, kMaxReasonBytes, ok);
    const quint32 rate = r.u32();
    const quint32 channels = r.u32();
    out.durationMs = r.i64();
    out.estimate = r.u32() != 0;
    if (!ok || !r.ok()) return false;
    // A failed open is still a valid answer. It is given a duration of -1 and no estimate, and its
    // rate and channels stay zero, unchecked.
    if (!out.ok) {
        out.durationMs = -1;
        out.estimate = false;
        return true;
    }
    // On success, -1 stands for a duration not given; any other negative value is refused.
    if (!RateOk(rate) || !ChannelsOk(channels) || out.durationMs < -1 ||
        out.durationMs > LongestMsFor(fileBytes))
        return false;
    out.rate = int(rate);
    out.channels = int(channels);
    return true;
}

QByteArray Encode(const DecodeSetOutput& m) {
    return Writer().u32(m.rate).u32(m.channels).u32(m.asFloat).data();
}

bool Decode(const QByteArray& body, DecodeSetOutput& m) {
    Reader r(body);
    m.rate = r.u32();
    m.channels = r.u32();
    m.asFloat = r.u32() != 0;
    return r.ok();
}

QByteArray Encode(const DecodeSeek& m) {
    return Writer().i64(m.ms).data();
}

bool Decode(const QByteArray& body, DecodeSeek& m) {
    Reader r(body);
    m.ms = r.i64();
    return r.ok();
}

QByteArray Encode(const DecodeSought& m) {
    Writer w;
    w.u32(m.ok);
    PutText(w, m.error, kMaxReasonBytes);
    return w.data();
}

bool Decode(const QByteArray& body, DecodeSought& m) {
    Reader r(body);
    bool ok = true;
    m.ok = r.u32() != 0;
    m.error = GetText(r, kMaxReasonBytes, ok);
    return ok && r.ok();
}

QByteArray Encode(const DecodeRead& m) {
    return Writer().i64(m.frames).data();
}

bool Decode(const QByteArray& body, DecodeRead& m) {
    Reader r(body);
    m.frames = r.i64();
    return r.ok();
}

QByteArray Encode(const DecodeData& m) {
    Writer w;
    w.i64(m.frames);
    PutText(w, m.error, kMaxReasonBytes);
    w.bytes(m.samples.data(), m.samples.size());
    return w.data();
}

bool Decode(const QByteArray& body, DecodeData& out, qint64 asked, int bytesPerFrame) {
    Reader r(body);
    bool ok = true;
    out.frames = r.i64();
    out.error = GetText(r, kMaxReasonBytes, ok);
    out.samples = r.bytes();
    if (!ok || !r.ok() || out.frames < -1 || out.frames > asked) return false;
    // Samples must fill exactly the frames reported. For example, 1,024 frames at 8 bytes a frame
    // make 8,192 bytes, and 0 or -1 frames must come with no bytes at all.
    return out.samples.size() == (out.frames > 0 ? out.frames * bytesPerFrame : 0);
}

QByteArray Encode(const VoiceList& m) {
    Writer w;
    // A longer list is cut to the number Decode accepts.
    const quint32 count = quint32(std::min<size_t>(m.voices.size(), kMaxVoices));
    w.u32(quint32(m.sampleRate)).u32(count);
    for (quint32 i = 0; i < count; ++i) {
        PutText(w, m.voices[i].name, kMaxNameBytes);
        PutText(w, m.voices[i].identifier, kMaxNameBytes);
    }
    return w.data();
}

bool Decode(const QByteArray& body, VoiceList& out) {
    Reader r(body);
    bool ok = true;
    out = VoiceList();
    const quint32 rate = r.u32();
    const quint32 count = r.u32();
    if (count > kMaxVoices) return false;
    // Reading stops at the first bad voice, and the final check below then refuses the whole list.
    for (quint32 i = 0; i < count && ok && r.ok(); ++i) {
        Voice v;
        v.name = GetText(r, kMaxNameBytes, ok);
        v.identifier = GetText(r, kMaxNameBytes, ok);
        if (ok && r.ok()) out.voices.push_back(v);
    }
    if (!ok || !r.ok() || !RateOk(rate)) return false;
    out.sampleRate = int(rate);
    return true;
}

QByteArray Encode(const SpeechStart& m) {
    Writer w;
    w.u32(m.id);
    PutText(w, m.voice, kMaxNameBytes);
    w.u32(m.wordsPerMinute).u32(m.volume).u32(m.pieceMs);
    PutText(w, m.text, kMaxSpeechTextBytes);
    return w.data();
}

bool Decode(const QByteArray& body, SpeechStart& m) {
    Reader r(body);
    bool ok = true;
    m.id = r.u32();
    m.voice = GetText(r, kMaxNameBytes, ok);
    m.wordsPerMinute = r.u32();
    m.volume = r.u32();
    m.pieceMs = r.u32();
    m.text = GetText(r, kMaxSpeechTextBytes, ok);
    return ok && r.ok();
}

QByteArray Encode(const SpeechStop& m) {
    return Writer().u32(m.id).data();
}

bool Decode(const QByteArray& body, SpeechStop& m) {
    Reader r(body);
    m.id = r.u32();
    return r.ok();
}

QByteArray Encode(const SpeechEnded& m) {
    return Writer().u32(m.id).u32(quint32(m.signal)).u32(quint32(m.status)).data();
}

bool Decode(const QByteArray& body, SpeechEnded& m) {
    Reader r(body);
    m.id = r.u32();
    const quint32 sig = r.u32();
    const quint32 exit = r.u32();
    // A signal number must be below NSIG, and an exit status must be 0 to 255, the range a process
    // status has.
    if (!r.ok() || sig >= quint32(NSIG) || exit > 255) return false;
    m.signal = int(sig);
    m.status = int(exit);
    return true;
}

QByteArray Encode(const SpeechBegun& m) {
    return Writer().u32(quint32(m.pid)).data();
}

bool Decode(const QByteArray& body, SpeechBegun& m) {
    Reader r(body);
    const quint32 p = r.u32();
    if (!r.ok() || p == 0 || p > quint32(INT32_MAX)) return false;
    m.pid = pid_t(p);
    return true;
}

void BeginSpeechPiece(QByteArray& body) {
    // Reserves the 4 bytes that FinishSpeechPiece later fills with the byte count of the samples.
    // The result is the same length-prefixed run that Decode reads back with r.bytes().
    body.resize(sizeof(quint32));
}

void AppendSpeechSamples(QByteArray& body, const short* samples, int count) {
    // Each sample takes 2 bytes, as a 16-bit value.
    body.append(reinterpret_cast<const char*>(samples), qsizetype(count) * 2);
}

qsizetype SpeechPieceSampleBytes(const QByteArray& body) {
    return body.size() - qsizetype(sizeof(quint32));
}

// Must come after every sample is appended, because the count written in front is taken from the
// body's size at this moment. The words follow as a count, then a sample, a start and a length for
// each word.
void FinishSpeechPiece(QByteArray& body, const std::vector<SpeechWord>& words) {
    const quint32 n = quint32(SpeechPieceSampleBytes(body));
    std::memcpy(body.data(), &n, sizeof n);
    const quint32 count = quint32(words.size());
    body.append(reinterpret_cast<const char*>(&count), sizeof count);
    for (const SpeechWord& m : words) {
        const quint32 start = quint32(m.start), length = quint32(m.length);
        body.append(reinterpret_cast<const char*>(&m.sample), sizeof m.sample);
        body.append(reinterpret_cast<const char*>(&start), sizeof start);
        body.append(reinterpret_cast<const char*>(&length), sizeof length);
    }
}

bool Decode(const QByteArray& body, SpeechMarks& marks, SpeechPiece& out) {
    Reader r(body);
    out.samples = r.bytes();
    const quint32 count = r.u32();
    out.words.clear();
    for (quint32 i = 0; i < count && r.ok(); ++i) {
        SpeechWord w;
        w.sample = r.i64();
        const quint32 start = r.u32();
        const quint32 length = r.u32();
        // Within the text (a word at its very end says nothing, and is let be).
        if (!r.ok() || w.sample < 0 || w.sample > kMaxSpeechSample || start > quint32(marks.textPoints) ||
            length > quint32(marks.textPoints))
            return false;
        // Starts only move forward across a speech's pieces, so a word repeated in a later piece
        // is dropped rather than selected twice.
        if (qint32(start) <= marks.lastStart) continue; // marked already
        w.start = qint32(start);
        w.length = qint32(length);
        marks.lastStart = w.start;
        out.words.push_back(w);
    }
    // Counts consecutive pieces that have no samples; any piece with samples sets the count back
    // to 0.
    marks.piecesWithoutSamples = out.samples.isEmpty() ? marks.piecesWithoutSamples + 1 : 0;
    // The samples must be an even number of bytes, made of whole 16-bit samples. A speech is
    // refused once more than kMaxSilentPieces pieces in a row have come without sound.
    return r.ok() && out.samples.size() % 2 == 0 && marks.piecesWithoutSamples <= kMaxSilentPieces;
}

QByteArray Encode(const SpeechEnd& m) {
    Writer w;
    w.u32(m.ok);
    PutText(w, m.error, kMaxReasonBytes);
    w.i64(m.samples).u32(m.peak);
    return w.data();
}

bool Decode(const QByteArray& body, SpeechEnd& m) {
    Reader r(body);
    bool ok = true;
    m.ok = r.u32() != 0;
    m.error = GetText(r, kMaxReasonBytes, ok);
    m.samples = r.i64();
    m.peak = r.u32();
    // A peak up to 32768 is allowed because that is the magnitude of the lowest 16-bit sample,
    // -32768.
    return ok && r.ok() && m.samples >= 0 && m.samples <= kMaxSpeechSample && m.peak <= 32768;
}

} // namespace wire
