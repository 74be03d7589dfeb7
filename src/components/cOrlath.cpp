#include "components/cOrlath.h"

#include "threads/OffGuiThread.h"

#include "audio/AudioOutput.h"
#include "files/OutputFiles.h"
#include "libraries/FFmpegLibrary.h"
#include "threads/JobThread.h"
#include "wire/WorkerMessages.h"
#include "wire/WorkerProtocol.h"
#include "workerhost/SpeechWorkers.h"
#include "workerhost/WorkerProcess.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSaveFile>
#include <QTimer>
#include <QtEndian>

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <limits>

namespace components {

using audio::AudioOutput;
using audio::CreateAudioOutput;
using files::CommitDurably;
using files::WriteAll;
using libraries::ff;
using threads::AskOffGuiThread;
using threads::JobThread;
using threads::OnGuiThread;
using threads::WaitOffGuiThread;
using workerhost::WorkerProcess;
namespace ffmpeg = libraries::ffmpeg;
namespace speech = workerhost::speech;

namespace {

// The output's buffer: what is queued ahead of the ear. Short, so that the
// highlighted word keeps up with the sound; the feed tick is a fraction of it.
constexpr int kSinkMs = 120;
constexpr int kFeedMs = 10;
// An output that plays nothing for this long after the speech has been handed
// over completely is given up on, so that SpeakDone always comes.
constexpr qint64 kStallMs = 3000;
// Speech per message of a synthesis: short aloud, so that the first word is
// heard soon; longer into a file, where only the whole counts.
constexpr int kAloudPieceMs = 20;
constexpr int kFilePieceMs = 1000;
// How long the worker may take to say why a synthesis ended early.
constexpr int kFaultWaitMs = 1000;

std::vector<SpeechFormat> MakeFormats() {
    struct Rate {
        int hz;
        const char* label;
    };
    static const Rate rates[] = {{8000, "8"},   {11025, "11"}, {12000, "12"}, {16000, "16"}, {22050, "22"},
                                 {24000, "24"}, {32000, "32"}, {44100, "44"}, {48000, "48"}};
    std::vector<SpeechFormat> formats;
    qint32 id = 1;
    for (const Rate& r : rates)
        for (int bits : {8, 16})
            for (int channels : {1, 2}) {
                SpeechFormat f;
                f.id = id++;
                f.name = QStringLiteral("SAFT%1kHz%2Bit%3")
                             .arg(QLatin1String(r.label))
                             .arg(bits)
                             .arg(channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo"));
                f.rate = r.hz;
                f.bits = bits;
                f.channels = channels;
                formats.push_back(f);
            }
    return formats;
}

// The engine's mono 16-bit speech in another rate, channel count or sample
// size. The engine's own format passes through without FFmpeg.
class SpeechResampler {
public:
    ~SpeechResampler() {
        if (m_swr) ff().swr_free(&m_swr);
    }
    bool Open(int inRate, int outRate, int outChannels, bool unsigned8, QString* error) {
        m_channels = outChannels;
        m_bytes = unsigned8 ? 1 : 2;
        m_pass = inRate == outRate && outChannels == 1 && !unsigned8;
        if (m_pass) return true;
        AVChannelLayout in = AV_CHANNEL_LAYOUT_MONO;
        AVChannelLayout out{};
        ff().av_channel_layout_default(&out, outChannels);
        int rc = ff().swr_alloc_set_opts2(&m_swr, &out, unsigned8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16,
                                          outRate, &in, AV_SAMPLE_FMT_S16, inRate, 0, nullptr);
        ff().av_channel_layout_uninit(&out);
        if (rc >= 0) rc = ff().swr_init(m_swr);
        if (rc < 0) {
            if (error) *error = QStringLiteral("The speech cannot be resampled: ") + ffmpeg::ErrorText(rc);
            return false;
        }
        return true;
    }
    bool PassesThrough() const { return m_pass; }
    // Appends the converted samples of `count` input samples (null: the rest held back).
    void Convert(const short* in, int count, QByteArray& out) {
        if (m_pass) {
            if (in) out.append(reinterpret_cast<const char*>(in), qsizetype(count) * 2);
            return;
        }
        const int room = ff().swr_get_out_samples(m_swr, count);
        if (room <= 0) return;
        const qsizetype frameBytes = qsizetype(m_channels) * m_bytes;
        const qsizetype old = out.size();
        out.resize(old + room * frameBytes);
        auto* dst = reinterpret_cast<uint8_t*>(out.data() + old);
        const auto* src = reinterpret_cast<const uint8_t*>(in);
        const int n = ff().swr_convert(m_swr, &dst, room, in ? &src : nullptr, in ? count : 0);
        out.resize(old + std::max(0, n) * frameBytes);
    }

private:
    SwrContext* m_swr = nullptr;
    int m_channels = 1;
    int m_bytes = 2;
    bool m_pass = true;
};

// A WAV header for PCM of `dataBytes` bytes.
QByteArray WavHeader(const SpeechFormat& f, quint32 dataBytes) {
    QByteArray h(44, '\0');
    auto put32 = [&h](int at, quint32 v) { qToLittleEndian(v, h.data() + at); };
    auto put16 = [&h](int at, quint16 v) { qToLittleEndian(v, h.data() + at); };
    const quint16 blockAlign = quint16(f.channels * f.bits / 8);
    std::memcpy(h.data(), "RIFF", 4);
    put32(4, 36 + dataBytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, quint16(f.channels));
    put32(24, quint32(f.rate));
    put32(28, quint32(f.rate) * blockAlign);
    put16(32, blockAlign);
    put16(34, quint16(f.bits));
    std::memcpy(h.data() + 36, "data", 4);
    put32(40, dataBytes);
    return h;
}

// Where each code point of the text begins in its UTF-16 form, and its end.
std::vector<qint32> CodePointOffsets(const QString& text) {
    std::vector<qint32> at;
    at.reserve(size_t(text.size()) + 1);
    for (qint32 i = 0; i < text.size(); ++i) {
        at.push_back(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    }
    at.push_back(qint32(text.size()));
    return at;
}

// The text as the engine is handed it: the engine reads it as a C string, so
// a U+0000 in it would end it there and the rest would go unspoken; it is
// spoken as the space it stands for. One UTF-16 unit for one, so the word
// positions stay those of the text.
QString SpokenText(QString text) {
    text.replace(QChar(0), QChar(u' '));
    return text;
}

// The most data a WAV file holds: its sizes are 32-bit, and the RIFF size
// counts the header's 36 bytes and a pad byte too.
constexpr qint64 kWaveDataLimit = 0xFFFFFFF0LL;
std::atomic<qint64> s_waveDataLimit{kWaveDataLimit};

// What the engine is asked to speak with: the chosen voice (when it is one
// of the installed ones), speed and volume.
speech::Request RequestFor(const speech::EngineInfo& engine, const QString& text, qint32 voice,
                           int wordsPerMinute, qint32 volume, int pieceMs) {
    speech::Request request;
    request.text = SpokenText(text);
    if (voice >= 0 && size_t(voice) < engine.voices.size())
        request.voice = engine.voices[size_t(voice)].identifier;
    request.wordsPerMinute = wordsPerMinute;
    request.volume = volume;
    request.pieceMs = pieceMs;
    return request;
}

// Why a synthesis that said what it may not (a message broken or out of
// turn, an end without its reason) ended: worded in the workers' one table.
QString BrokenSynthesisText() {
    return WorkerProcess::FaultText(WorkerProcess::Fault::Crash, WorkerProcess::Task::SpeechMessages);
}

// The engine's offer. The GUI thread asks from another and goes on with its
// events meanwhile: a worker that has to start first takes a moment, and up
// to its whole start time on a busy machine.
bool AskEngine(speech::EngineInfo& out, QString* error) {
    if (!OnGuiThread()) return speech::Info(out, error);
    // The other thread writes its reason into a string of its own: `error`
    // is the component's, which the events run meanwhile read and write.
    bool ok = false;
    QString why;
    WaitOffGuiThread([&] { ok = speech::Info(out, &why); }, QEventLoop::AllEvents);
    if (!ok && error) *error = why;
    return ok;
}

} // namespace

// The speech being spoken aloud: its synthesis, read only as fast as the
// output takes the sound, the sound read but not yet handed over, and the
// words read with the frame where each begins.
struct cOrlath::Session {
    struct Word {
        qint64 frame = 0;
        qint32 start = 0; // code points
        qint32 length = 0;
    };
    std::unique_ptr<speech::Synthesis> synthesis;
    std::unique_ptr<AudioOutput> output;
    SpeechResampler resampler;
    std::vector<qint32> offsets; // code point -> UTF-16 position in the spoken text
    int inRate = 0;
    int rate = 0;
    int bpf = 0;
    bool coarse = false; // an 8-bit format is heard as coarse as it would be written
    QByteArray pending;  // speech in the output's format, not yet handed over
    qsizetype pendingAt = 0;
    std::deque<Word> words;  // read, not yet announced
    wire::SpeechMarks marks; // the words marked so far
    qint64 written = 0;      // frames of speech handed to the output
    qint32 shownEnd = -1;    // where the last announced word ends (code points)
    bool complete = false;   // the synthesis said its last
    bool broken = false;     // the synthesis ended before its last
    QElapsedTimer brokenFor;
    bool drained = false; // all speech handed over; silence follows
    qint64 lastHeard = -1;
    QElapsedTimer sinceHeardMoved;
    QByteArray silence;
    QString error;
};

cOrlath::cOrlath(QObject* parent) : QObject(parent) {
    m_format = DefaultFormat().id;
    m_feedTimer = new QTimer(this);
    m_feedTimer->setInterval(kFeedMs);
    connect(m_feedTimer, &QTimer::timeout, this, &cOrlath::Feed);
}

cOrlath::~cOrlath() {
    m_closed = true;
    EndSession(false);
}

const std::vector<SpeechFormat>& cOrlath::Formats() {
    static const std::vector<SpeechFormat> formats = MakeFormats();
    return formats;
}

const SpeechFormat& cOrlath::DefaultFormat() {
    for (const SpeechFormat& f : Formats())
        if (f.rate == 22050 && f.bits == 16 && f.channels == 1) return f;
    return Formats().front();
}

const SpeechFormat& cOrlath::Format() const {
    for (const SpeechFormat& f : Formats())
        if (f.id == m_format) return f;
    return DefaultFormat();
}

const std::vector<speech::Voice>& cOrlath::Voices() {
    static const std::vector<speech::Voice> none;
    if (!m_voicesListed) {
        speech::EngineInfo info;
        if (speech::Info(info, &m_error)) {
            m_voices = std::move(info.voices);
            m_voicesListed = true;
        }
    }
    return m_voicesListed ? m_voices : none;
}

void cOrlath::ListVoicesLater(std::function<void()> done) {
    if (m_voicesListed) {
        done();
        return;
    }
    struct Listed {
        bool ok = false;
        speech::EngineInfo info;
        QString error;
    };
    AskOffGuiThread(
        this,
        [] {
            Listed listed;
            listed.ok = speech::Info(listed.info, &listed.error);
            return listed;
        },
        [this, done = std::move(done)](const Listed& listed) {
            if (!m_voicesListed) {
                if (listed.ok) {
                    m_voices = listed.info.voices;
                    m_voicesListed = true;
                } else {
                    m_error = listed.error;
                }
            }
            done();
        });
}

qint32 cOrlath::VoiceCount() {
    return qint32(Voices().size());
}

QString cOrlath::VoiceName(qint32 index) {
    const auto& voices = Voices();
    return index >= 1 && size_t(index) <= voices.size() ? voices[size_t(index) - 1].name : QString();
}

QStringList& cOrlath::OutputNames() {
    if (!m_outputsListed) {
        m_outputsListed = true;
        if (std::unique_ptr<AudioOutput> output = CreateAudioOutput(&m_error))
            m_outputs = output->OutputNames();
    }
    return m_outputs;
}

qint32 cOrlath::AudioOutputCount() {
    return qint32(OutputNames().size());
}

QString cOrlath::AudioOutputName(qint32 index) {
    const QStringList& names = OutputNames();
    return index >= 1 && index <= names.size() ? names.at(index - 1) : QString();
}

void cOrlath::EnumAudioFormats() {
    for (const SpeechFormat& f : Formats())
        emit AudioFormatItem(f.name, f.id);
}

void cOrlath::setAudioOutput(qint32 position) {
    m_output = position;
}
void cOrlath::setVoice(qint32 position) {
    m_voice = position;
}
void cOrlath::setRate(qint32 rate) {
    m_rate = qBound(-10, rate, 10);
}
void cOrlath::setVolume(qint32 volume) {
    m_volume = qBound(0, volume, 100);
}
void cOrlath::setSpeakFlags(qint32 flags) {
    m_flags = flags;
}
void cOrlath::setAudioFormat(qint32 id) {
    for (const SpeechFormat& f : Formats())
        if (f.id == id) m_format = id;
}

int cOrlath::WordsPerMinute(qint32 rate) {
    // The engine's normal speed at 0, its slowest and fastest at the ends.
    rate = qBound(-10, rate, 10);
    if (rate >= 0) return espeakRATE_NORMAL + rate * (espeakRATE_MAXIMUM - espeakRATE_NORMAL) / 10;
    return espeakRATE_NORMAL + rate * (espeakRATE_NORMAL - espeakRATE_MINIMUM) / 10;
}

bool cOrlath::IsSpeaking() const {
    return m_session != nullptr;
}

bool cOrlath::Speak(const QString& text) {
    m_closed = false;
    if (m_session) {
        if (!(m_flags & kPurgeBeforeSpeak)) {
            m_queued << text;
            return true;
        }
        m_queued.clear();
        EndSession(false);
    }
    return StartSession(text);
}

bool cOrlath::StartSession(const QString& text) {
    speech::EngineInfo engine;
    if (!speech::Info(engine, &m_error)) return false;
    auto s = std::make_unique<Session>();
    s->output = CreateAudioOutput(&m_error);
    if (!s->output) return false;
    if (!s->output->SelectDevice(m_output)) {
        m_error = QStringLiteral("No audio output is available.");
        return false;
    }
    const SpeechFormat& format = Format();
    int rate = format.rate;
    int channels = format.channels;
    s->output->FitFormat(&rate, &channels);
    if (!s->resampler.Open(engine.sampleRate, rate, channels, false, &m_error)) return false;
    // The synthesis starts first: its first words are there when the output is.
    s->synthesis = speech::Start(
        RequestFor(engine, text, m_voice, WordsPerMinute(m_rate), m_volume, kAloudPieceMs), &m_error);
    if (!s->synthesis) return false;
    s->inRate = engine.sampleRate;
    s->rate = rate;
    s->bpf = channels * 2;
    s->coarse = format.bits == 8;
    if (!s->output->Start(rate, channels, qint64(rate) * kSinkMs / 1000 * s->bpf)) {
        m_error = QStringLiteral("The audio output cannot be opened.");
        return false;
    }
    s->offsets = CodePointOffsets(text);
    s->marks.textPoints = qint32(s->offsets.size()) - 1;
    s->silence = QByteArray(qsizetype(rate) * kSinkMs / 1000 * s->bpf, '\0');
    s->sinceHeardMoved.start();
    m_error.clear();
    m_session = std::move(s);
    m_feedTimer->start();
    return true;
}

bool cOrlath::ReadSpeech() {
    Session& s = *m_session;
    wire::Message msg;
    switch (s.synthesis->Poll(msg)) {
    case speech::Synthesis::Got::Nothing:
        return false;
    case speech::Synthesis::Got::Ended:
        s.broken = true;
        s.brokenFor.start();
        return false;
    case speech::Synthesis::Got::Message:
        break;
    }
    if (msg.type == wire::kSpeechData) {
        // Its words lie within the text, each marked once, and begin where a
        // sample position times the rate cannot overflow (WorkerMessages.h).
        wire::SpeechPiece piece;
        if (!wire::Decode(msg.body, s.marks, piece)) {
            s.error = BrokenSynthesisText();
            s.complete = true;
            return false;
        }
        for (const wire::SpeechWord& w : piece.words)
            s.words.push_back({w.sample * s.rate / s.inRate, w.start, w.length});
        s.resampler.Convert(reinterpret_cast<const short*>(piece.samples.data()),
                            int(piece.samples.size() / 2), s.pending);
    } else if (msg.type == wire::kSpeechEnd) {
        wire::SpeechEnd end;
        const bool read = wire::Decode(msg.body, end);
        s.resampler.Convert(nullptr, 0, s.pending);
        s.complete = true;
        if (!read)
            s.error = BrokenSynthesisText();
        else if (!end.ok)
            s.error = end.error.isEmpty() ? BrokenSynthesisText() : end.error;
    } else {
        s.error = BrokenSynthesisText();
        s.complete = true;
        return false;
    }
    if (s.coarse) {
        auto* p = reinterpret_cast<qint16*>(s.pending.data());
        for (qsizetype i = s.pendingAt / 2; i < s.pending.size() / 2; ++i)
            p[i] = qint16(p[i] & ~0xFF);
    }
    return true;
}

void cOrlath::ReleaseWords(qint64 heardFrames) {
    Session& s = *m_session;
    std::vector<Session::Word> due;
    while (!s.words.empty() && s.words.front().frame < heardFrames) {
        due.push_back(s.words.front());
        s.words.pop_front();
    }
    const qint32 points = qint32(s.offsets.size()) - 1;
    for (const Session::Word& w : due) {
        // A word the engine reads as several ("42": forty two) keeps the
        // whole of it selected rather than jumping back into it.
        if (w.start < s.shownEnd || w.start >= points) continue;
        const qint32 end = qint32(std::min<qint64>(points, qint64(w.start) + std::max(1, w.length)));
        s.shownEnd = end;
        emit WordPosition(s.offsets[size_t(w.start)], s.offsets[size_t(end)] - s.offsets[size_t(w.start)]);
        if (!m_session) return; // a handler stopped the speech
    }
}

void cOrlath::Feed() {
    if (!m_session) return;
    Session& s = *m_session;
    if (s.output->Broken()) {
        EndSession(true, QStringLiteral("The audio output stopped playing."));
        return;
    }
    if (s.broken) {
        // The synthesis ended before its last word: the worker says why.
        QString why = s.synthesis->Fault(0);
        if (why.isEmpty() && s.brokenFor.elapsed() < kFaultWaitMs) return;
        if (why.isEmpty())
            why = WorkerProcess::FaultText(WorkerProcess::Fault::Crash, WorkerProcess::Task::Speech);
        m_queued.clear();
        EndSession(true, why);
        return;
    }
    if (!s.error.isEmpty()) {
        m_queued.clear();
        EndSession(true, s.error);
        return;
    }
    if (s.synthesis->Overdue()) {
        // Asked for speech and given none: stuck (stopped, or blocked in a call).
        m_queued.clear();
        EndSession(true, s.synthesis->Abandon());
        return;
    }
    // The synthesis is read only as far as the output has room: it waits,
    // blocked on its socket, for the rest.
    qint64 room = s.output->BytesFree();
    room -= room % s.bpf;
    while (room > 0) {
        if (s.pendingAt >= s.pending.size()) {
            s.pending.clear();
            s.pendingAt = 0;
            if (s.complete || s.broken || !ReadSpeech()) break;
            continue;
        }
        const qint64 n = std::min<qint64>(room, s.pending.size() - s.pendingAt);
        const qint64 written = s.output->Write(s.pending.constData() + s.pendingAt, n - n % s.bpf);
        if (written <= 0) break;
        s.pendingAt += written - written % s.bpf;
        s.written += written / s.bpf;
        room -= written;
    }
    if (s.complete && s.pendingAt >= s.pending.size() && !s.drained) s.drained = true;
    // Silence behind the end keeps the output running until the last word has been heard.
    if (s.drained && room > 0)
        s.output->Write(s.silence.constData(), std::min<qint64>(room, s.silence.size()));

    const qint64 heard = s.output->ProcessedUSecs() * s.rate / 1000000;
    if (heard != s.lastHeard) {
        s.lastHeard = heard;
        s.sinceHeardMoved.restart();
    }
    ReleaseWords(std::min(heard, s.written));
    if (!m_session) return;
    // The output's count runs ahead of what it has output by up to its lag:
    // the speech ends that far past its last sample, so that it is heard whole.
    const qint64 lag = s.output->LagUSecs() * s.rate / 1000000;
    if (s.drained && (heard >= s.written + lag || s.sinceHeardMoved.elapsed() > kStallMs)) {
        ReleaseWords(std::numeric_limits<qint64>::max());
        if (!m_session) return;
        const QString error = m_session->error;
        if (!m_queued.isEmpty() && error.isEmpty()) {
            const QString next = m_queued.takeFirst();
            EndSession(false);
            if (StartSession(next)) return;
            m_queued.clear();
            EndSession(true, m_error);
            return;
        }
        m_queued.clear();
        EndSession(true, error);
    }
}

void cOrlath::Stop() {
    m_queued.clear();
    EndSession(true);
}

void cOrlath::Close() {
    m_closed = true;
    m_queued.clear();
    EndSession(false);
    if (m_fileStop) *m_fileStop = true;
}

void cOrlath::EndSession(bool notify, const QString& error) {
    if (!m_session) {
        // A queued text that could not start still owes its SpeakDone.
        if (notify && !error.isEmpty()) NotifyDone(error);
        return;
    }
    std::unique_ptr<Session> s = std::move(m_session);
    m_feedTimer->stop();
    if (s->synthesis) s->synthesis->Stop(); // the worker ends it at once
    if (s->output) s->output->Stop();
    s.reset();
    if (notify) NotifyDone(error);
}

void cOrlath::NotifyDone(const QString& error) {
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            if (m_closed) return;
            m_speechError = error;
            emit SpeakDone();
        },
        Qt::QueuedConnection);
}

void cOrlath::SetWaveDataLimitForTesting(qint64 bytes) {
    s_waveDataLimit = bytes > 0 ? bytes : kWaveDataLimit;
}

qint32 cOrlath::SpeakToWave(const QString& text, const QString& path) {
    speech::EngineInfo engine;
    if (!AskEngine(engine, &m_error)) return 1;
    if (SpokenText(text).trimmed().isEmpty()) {
        m_error = QStringLiteral("There is no text to speak.");
        return 2;
    }
    // Opening the resampler may load FFmpeg first, which takes a while: on
    // another thread, while this one goes on with its events.
    const SpeechFormat format = Format();
    auto resampler = std::make_shared<SpeechResampler>();
    bool opened = false;
    QString openError;
    WaitOffGuiThread(
        [&] {
            opened = resampler->Open(engine.sampleRate, format.rate, format.channels, format.bits == 8,
                                     &openError);
        },
        QEventLoop::AllEvents);
    if (!opened) {
        m_error = openError;
        return 3;
    }
    if (m_fileStop) {
        m_error = QStringLiteral("Another text is being spoken into a file.");
        return 8;
    }
    auto file = std::make_shared<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("The file %1 cannot be written: %2").arg(path, file->errorString());
        return 4;
    }
    std::shared_ptr<speech::Synthesis> synthesis = speech::Start(
        RequestFor(engine, text, m_voice, WordsPerMinute(m_rate), m_volume, kFilePieceMs), &m_error);
    if (!synthesis) {
        file->cancelWriting();
        return 5;
    }

    // The speech is read and written on a thread of its own; this thread
    // goes on with its events (the speech aloud among them) meanwhile.
    struct Result {
        qint32 code = 0;
        QString error;
    };
    auto result = std::make_shared<Result>();
    const qint32 volume = m_volume;
    std::atomic<bool> stop{false};
    auto speak = [=, &stop] {
        auto fail = [&](qint32 code, const QString& error) {
            if (file->isOpen()) file->cancelWriting();
            synthesis->Stop();
            result->code = code;
            result->error = error;
        };
        // The first failure's reason is kept: cancelling the file replaces the device's own.
        auto writeFailed = [&] {
            return fail(4,
                        QStringLiteral("The file %1 cannot be written: %2").arg(path, file->errorString()));
        };
        const qint64 dataLimit = s_waveDataLimit.load();
        auto tooLong = [&] {
            return fail(7,
                        QStringLiteral("The speech is too long for a WAV file, which holds at most 4 GB."));
        };
        if (!WriteAll(*file, WavHeader(format, 0))) return writeFailed();
        qint64 dataBytes = 0;
        QByteArray block;
        wire::SpeechMarks marks;
        marks.textPoints = qint32(CodePointOffsets(text).size()) - 1;
        for (;;) {
            if (stop) return fail(9, QStringLiteral("The speech was stopped."));
            wire::Message msg;
            const speech::Synthesis::Got got = synthesis->Next(msg, 100);
            if (got == speech::Synthesis::Got::Nothing) {
                if (synthesis->Overdue()) return fail(5, synthesis->Abandon());
                continue;
            }
            if (got == speech::Synthesis::Got::Ended) {
                QString why = synthesis->Fault(kFaultWaitMs);
                if (why.isEmpty())
                    why = WorkerProcess::FaultText(WorkerProcess::Fault::Crash, WorkerProcess::Task::Speech);
                return fail(5, why);
            }
            if (msg.type == wire::kSpeechData) {
                wire::SpeechPiece piece;
                if (!wire::Decode(msg.body, marks, piece)) return fail(5, BrokenSynthesisText());
                // The engine's own format goes to the file as it came.
                QByteArrayView out = piece.samples;
                if (!resampler->PassesThrough()) {
                    block.clear();
                    resampler->Convert(reinterpret_cast<const short*>(piece.samples.data()),
                                       int(piece.samples.size() / 2), block);
                    out = block;
                }
                // Stopped where the file would pass what a WAV can hold, not after
                // the whole speech has been written.
                if (dataBytes + out.size() > dataLimit) return tooLong();
                if (!WriteAll(*file, out.data(), out.size())) return writeFailed();
                dataBytes += out.size();
                continue;
            }
            if (msg.type != wire::kSpeechEnd) return fail(5, BrokenSynthesisText());
            wire::SpeechEnd end;
            if (!wire::Decode(msg.body, end)) return fail(5, BrokenSynthesisText());
            if (!end.ok) return fail(5, end.error.isEmpty() ? BrokenSynthesisText() : end.error);
            if (end.samples == 0 || (end.peak == 0 && volume > 0))
                return fail(6, QStringLiteral("The text gives no speech."));
            break;
        }
        synthesis->Stop();
        block.clear();
        resampler->Convert(nullptr, 0, block);
        // A chunk of odd size would need a pad byte: one more sample of silence instead.
        if ((dataBytes + block.size()) % 2) block.append(char(0x80));
        if (dataBytes + block.size() > dataLimit) return tooLong();
        if (!WriteAll(*file, block)) return writeFailed();
        dataBytes += block.size();
        if (!file->seek(0) || !WriteAll(*file, WavHeader(format, quint32(dataBytes)))) return writeFailed();
        // On the disk, then named, before it is reported done.
        QString commitError;
        if (!CommitDurably(*file, &commitError))
            return fail(4, QStringLiteral("The file %1 cannot be written: %2").arg(path, commitError));
    };
    m_fileStop = &stop;
    WaitOffGuiThread(speak, QEventLoop::AllEvents);
    m_fileStop = nullptr;
    m_error = result->error;
    return result->code;
}

} // namespace components
