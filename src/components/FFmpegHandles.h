#pragma once

// Owning handles for the FFmpeg objects the components use, so that every
// handle is released on every path (early returns and exceptions included).

#include "components/FFmpegLibrary.h"

#include <QString>

#include <memory>

namespace components::ffmpeg {

// Closes an input and the reader OpenInput gave it.
void CloseInput(AVFormatContext* p);
struct InputContextDeleter {
    void operator()(AVFormatContext* p) const { CloseInput(p); }
};
struct OutputContextDeleter {
    void operator()(AVFormatContext* p) const {
        if (p && p->pb && !(p->oformat->flags & AVFMT_NOFILE)) ff().avio_closep(&p->pb);
        ff().avformat_free_context(p);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* p) const { ff().avcodec_free_context(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { ff().av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const { ff().av_frame_free(&p); }
};
struct DictionaryDeleter {
    void operator()(AVDictionary* p) const { ff().av_dict_free(&p); }
};

using InputContext = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using OutputContext = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Dictionary = std::unique_ptr<AVDictionary, DictionaryDeleter>;

// The name FFmpeg opens for a local path. The explicit "file:" keeps a path
// that contains a colon from being taken for a network protocol.
QByteArray LocalUrl(const QString& path);

// Opens a local file for reading; null on failure, with FFmpeg's error code in
// *error. With `format` the file is not probed but read as that format.
// Opening and the stream probing after it are bounded: only the container
// formats the program reads are accepted, and only audio is ever decoded to
// learn a stream's parameters, so a small file cannot make them spend seconds and
// gigabytes (a cover picture declaring a huge size, say). The file is read
// through its own reader, which bounds what its header claims by what it
// holds (HeaderBounds.h), and no single allocation of FFmpeg's may exceed
// kMaxFFmpegAllocation, whatever field of whatever format asks for it.
InputContext OpenInput(const QString& path, int* error = nullptr, const AVInputFormat* format = nullptr);
// The most FFmpeg may allocate at once in this process. Nothing the program
// reads needs more than a few megabytes at a time (a frame of samples, a
// cover picture); a header field claiming more gets a failed allocation,
// which the readers take as damage, instead of a gigabyte.
constexpr size_t kMaxFFmpegAllocation = size_t(64) << 20;

// True when OpenInput failed because the file went past those bounds (FFmpeg
// reports a stream too many as a failed allocation).
bool BeyondBounds(int error);

// False when a stream of `ms` milliseconds needs more bytes than the file's
// `fileBytes`: a count or size field claiming what the file cannot hold.
// PCM-like codecs are held to their exact width, the others to the fewest
// bits a second any codec spends (kMinBitsPerSecond).
bool LengthFitsFile(qint64 ms, qint64 fileBytes, const AVCodecParameters* par);

// Keeps FFmpeg's own console chatter (warnings about damaged input) quiet; safe to call often.
void QuietLogging();

} // namespace components::ffmpeg
