// Decodes the first audio stream of a file with FFmpeg, in the calling
// process: what a media worker runs for AudioDecoder (AudioDecoder.h), which
// everything else uses. Its buffers are bounded whatever the file states:
// the resampler is fed in pieces, so one read never holds more than a piece
// of output.
#pragma once

#include "files/Descriptor.h"
#include "wire/SampleKind.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace readers {

// Its members are AudioDecoder's and mean the same; DurationMs is -1 also
// when the stated length is more than the file's bytes can hold.
class DirectDecoder {
public:
    DirectDecoder();
    ~DirectDecoder();
    DirectDecoder(const DirectDecoder&) = delete;
    DirectDecoder& operator=(const DirectDecoder&) = delete;

    // Opens the file open on `file` (a regular file), which the decoder
    // keeps, reads at offsets and closes with Close; `name` is its file
    // name, whose extension guides the probe. Nothing is opened by path.
    bool Open(files::Descriptor file, const QString& name);
    void Close();
    bool IsOpen() const;
    int SourceRate() const;
    int SourceChannels() const;
    qint64 DurationMs() const;
    bool DurationIsEstimate() const;
    void SetOutput(int rate, int channels, wire::SampleKind kind);
    int OutputRate() const;
    int OutputChannels() const;
    wire::SampleKind OutputKind() const;
    int BytesPerFrame() const;
    bool Seek(qint64 ms);
    qint64 Read(void* buffer, qint64 maxFrames);
    QString ErrorText() const;

private:
    bool OpenFile(files::Descriptor file, const QString& name);
    struct State;
    std::unique_ptr<State> d;
};

} // namespace readers
