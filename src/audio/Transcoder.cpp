/*
 * Runs one decode-and-encode pass, one source at a time, into one output. OpenSource opens the
 * decoder, fixes the output rate and channels once, seeks to the range start and turns the range
 * into frame counts. OpenOutput then opens the encoder with that rate and those channels, Pump
 * moves chunks from the decoder to the encoder, and Finish completes the output. So OpenSource
 * must come before OpenOutput, and Pump follows each OpenSource. Every step that fails stores its
 * Outcome in m_failure through fail() and returns false. The context's abort flag is checked
 * before the output opens, before each chunk and before finishing.
 */
#include "audio/Transcoder.h"

#include "audio/ShortRead.h"
#include "audio/TaggedOutput.h"

#include <QDir>

#include <utility>

namespace audio {

using threads::JobThread;
using wire::SampleKind;
using wire::TagTexts;

Transcoder::Transcoder(JobThread::Context& ctx, const EncoderSetup& setup, Texts texts)
    : m_ctx(ctx), m_setup(setup), m_texts(std::move(texts)) {}

// Stores the outcome and returns false, so each caller can end with `return fail(...)`.
bool Transcoder::fail(JobThread::Outcome outcome) {
    m_failure = std::move(outcome);
    return false;
}

// Maps the encoder's failure kind to a TaggedOutput code; any kind other than NotSupported or
// Destination becomes ErrEncoder.
bool Transcoder::failEncoder() {
    qint32 code = TaggedOutput::ErrEncoder;
    if (m_encoder.ErrorKind() == AudioEncoder::Failure::NotSupported) code = TaggedOutput::ErrNotSupported;
    if (m_encoder.ErrorKind() == AudioEncoder::Failure::Destination) code = TaggedOutput::ErrDestination;
    return fail(JobThread::Outcome::error(code, m_encoder.ErrorText()));
}

// The caller's decode text gets the source path as %1 and the decoder's reason as %2.
bool Transcoder::failDecoder(const QString& path) {
    return fail(
        JobThread::Outcome::error(TaggedOutput::ErrDecode, m_texts.decode.arg(path, m_decoder.ErrorText())));
}

bool Transcoder::OpenSource(const QString& path, qint32 startSeconds, qint32 lengthSeconds) {
    using O = JobThread::Outcome;
    // The native form is used only in messages; the decoder opens the path as given.
    m_path = QDir::toNativeSeparators(path);
    if (!m_decoder.Open(path))
        return fail(O::error(TaggedOutput::ErrSourceOpen, m_texts.open.arg(m_path, m_decoder.ErrorText())));
    // Only the first source that opens successfully chooses the rate and channels; later sources
    // are converted to them.
    if (m_rate == 0) {
        QString why;
        if (!AudioEncoder::TargetFormat(m_setup, m_decoder.SourceRate(), m_decoder.SourceChannels(), &m_rate,
                                        &m_channels, &why)) {
            // Reset to 0 so that the next OpenSource call chooses the format again.
            m_rate = 0;
            // The setup's OutputFormat value 6 reports ErrNotSupported; every other value reports
            // ErrEncoder.
            return fail(O::error(
                m_setup.OutputFormat == 6 ? TaggedOutput::ErrNotSupported : TaggedOutput::ErrEncoder, why));
        }
    }
    // The decoder delivers float frames at the output's rate and channels, the same format
    // OpenOutput gives the encoder.
    m_decoder.SetOutput(m_rate, m_channels, SampleKind::Float);

    // The frames to write: the range, else the whole file as far as its length is known.
    const qint64 durationMs = m_decoder.DurationMs();
    const int rate = m_decoder.OutputRate();
    m_limit = -1;
    // Milliseconds to frames: for example, 180000 ms at 44100 Hz gives 7938000 frames. An unknown
    // duration gives -1.
    m_length = durationMs > 0 ? durationMs * rate / 1000 : -1;
    m_start = 0;
    m_expected = m_length;
    // A negative start is treated as 0.
    const qint64 startMs = qint64(qMax(0, startSeconds)) * 1000;
    if (startMs > 0) {
        // A start at or past a known end fails here. With an unknown duration, the seek decides.
        if (durationMs > 0 && startMs >= durationMs)
            return fail(O::error(TaggedOutput::ErrSourceOpen, m_texts.pastEnd.arg(m_path)));
        if (!m_decoder.Seek(startMs)) return failDecoder(m_path);
        // For example, 30 s at 44100 Hz puts m_start at 1323000 frames. The expected count shrinks
        // by that amount but never drops below 0.
        m_start = startMs * rate / 1000;
        if (m_expected > 0) m_expected = qMax<qint64>(0, m_expected - m_start);
    }
    if (lengthSeconds > 0) {
        // For example, 60 s at 48000 Hz gives a limit of 2880000 frames. The expected count is the
        // smaller of the remainder and the limit, or the limit alone when the length is unknown.
        m_limit = qint64(lengthSeconds) * rate;
        m_expected = m_expected > 0 ? qMin(m_expected, m_limit) : m_limit;
    }
    return true;
}

bool Transcoder::OpenOutput(const QString& destination, const TagTexts& tags) {
    // Checked before the encoder opens, so an abort here leaves no output file behind.
    if (m_ctx.aborted()) return fail(JobThread::Outcome::aborted());
    if (!m_encoder.Open(destination, m_setup, tags, m_rate, m_channels, SampleKind::Float))
        return failEncoder();
    return true;
}

bool Transcoder::Pump(const std::function<void(qint32)>& percent) {
    // Chunks are counted in frames; the buffer holds 8192 frames of the decoder's frame size.
    constexpr qint64 kChunk = 8192;
    m_buffer.resize(size_t(kChunk) * size_t(m_decoder.BytesPerFrame()));
    // Reset for each pump, so Written and ShortReadNote describe the last source only.
    m_written = 0;
    for (;;) {
        if (m_ctx.aborted()) {
            m_encoder.Cancel();
            return fail(JobThread::Outcome::aborted());
        }
        // The last chunk is cut to the limit. For example, with a limit of 10000 and 8192 frames
        // written, want is 1808; at the limit, want is 0 and the loop ends.
        const qint64 want = m_limit >= 0 ? qMin(kChunk, m_limit - m_written) : kChunk;
        if (want <= 0) break;
        // A negative result is a decode error; 0 is the end of the source.
        const qint64 got = m_decoder.Read(m_buffer.data(), want);
        if (got < 0) {
            m_encoder.Cancel();
            return failDecoder(m_path);
        }
        if (got == 0) break;
        if (!m_encoder.Write(m_buffer.data(), got)) return failEncoder();
        m_written += got;
        // Reported only while the expected count is known, and capped at 99. For example, 4096 of
        // 8192 frames gives 50.
        if (m_expected > 0) percent(qint32(qMin<qint64>(99, m_written * 100 / m_expected)));
    }
    return true;
}

QString Transcoder::ShortReadNote() const {
    // Passes the frame bookkeeping of the last OpenSource and Pump to the shared short-read check.
    return audio::ShortReadNote({.rate = m_rate,
                                 .length = m_length,
                                 .estimate = m_decoder.DurationIsEstimate(),
                                 .start = m_start,
                                 .limit = m_limit,
                                 .read = m_written});
}

bool Transcoder::Finish() {
    // An abort at this point cancels the output instead of completing it.
    if (m_ctx.aborted()) {
        m_encoder.Cancel();
        return fail(JobThread::Outcome::aborted());
    }
    if (!m_encoder.Finish()) return failEncoder();
    return true;
}

} // namespace audio
