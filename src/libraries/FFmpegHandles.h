#pragma once

// Owning handles for the FFmpeg objects the components use, so that every
// handle is released on every path (early returns and exceptions included).

#include "libraries/FFmpegLibrary.h"

#include <QString>

#include <memory>

namespace libraries::ffmpeg {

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

using OutputContext = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Dictionary = std::unique_ptr<AVDictionary, DictionaryDeleter>;

// The name FFmpeg opens for a local path. The explicit "file:" keeps a path
// that contains a colon from being taken for a network protocol.
QByteArray LocalUrl(const QString& path);

// Keeps FFmpeg's own console chatter (warnings about damaged input) quiet; safe to call often.
void QuietLogging();

} // namespace libraries::ffmpeg
