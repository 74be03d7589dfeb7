// One decode-and-encode run on a job thread, as the converter and the
// joiner make theirs: each source opened in a media worker (a range of it
// where one is asked for), brought to the output's rate and channels and fed
// in chunks to one encoder. A failure carries the code both components give
// that fault (TaggedOutput::OutputError), and a text that names the source
// as the caller words it.
#pragma once

#include "audio/AudioDecoder.h"
#include "audio/AudioEncoder.h"
#include "threads/JobThread.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace audio {

class Transcoder {
public:
    // How a failure names the source: %1 its path, %2 the decoder's reason.
    struct Texts {
        QString open;    // the source cannot be opened (%1, %2)
        QString pastEnd; // the range starts after its end (%1)
        QString decode;  // it cannot be decoded or sought (%1, %2)
    };

    Transcoder(threads::JobThread::Context& ctx, const EncoderSetup& setup, Texts texts);

    // Opens a source at its range in seconds (a start of 0 or less: from the
    // beginning; a length of 0 or less: to the end). The first source opened
    // decides the output's rate and channels where the settings leave them to
    // it; every later one is brought to them.
    bool OpenSource(const QString& path, qint32 startSeconds, qint32 lengthSeconds);
    // Opens the output; an abort asked for by now ends here, before any output exists.
    bool OpenOutput(const QString& destination, const wire::TagTexts& tags);
    // Decodes the open source into the output, to the end of its range.
    // `percent` (0 to 99) follows it while its length is known.
    bool Pump(const std::function<void(qint32)>& percent);
    // Completes the output, unless an abort was asked for (then it is removed).
    bool Finish();
    // Removes the output.
    void Cancel() { m_encoder.Cancel(); }
    // Why the last call returned false: an error or an abort.
    const threads::JobThread::Outcome& Failure() const { return m_failure; }

    // Of the source last opened and pumped: the frames written, and the log's
    // line when they fall short of its length (ShortRead.h), else empty.
    qint64 Written() const { return m_written; }
    QString ShortReadNote() const;

private:
    bool fail(threads::JobThread::Outcome outcome);
    bool failEncoder();
    bool failDecoder(const QString& path);

    threads::JobThread::Context& m_ctx;
    EncoderSetup m_setup;
    Texts m_texts;
    AudioDecoder m_decoder;
    AudioEncoder m_encoder;
    QString m_path;
    int m_rate = 0;
    int m_channels = 0;
    qint64 m_length = -1; // the source's, in output frames (-1 unknown)
    qint64 m_start = 0;   // where its range starts
    qint64 m_expected = -1;
    qint64 m_limit = -1;
    qint64 m_written = 0;
    std::vector<char> m_buffer;
    threads::JobThread::Outcome m_failure;
};

} // namespace audio
