// Reading a file with FFmpeg, which only a media worker does (the program
// hands it the file open, MediaWorkers.h): an input over a descriptor, with
// bounds on what opening it may cost.
#pragma once

#include "libraries/FFmpegHandles.h"

#include <QString>

#include <memory>

namespace readers::ffmpeg {

// Closes an input and the reader OpenInput gave it (not the descriptor).
void CloseInput(AVFormatContext* p);
struct InputContextDeleter {
    void operator()(AVFormatContext* p) const { CloseInput(p); }
};
using InputContext = std::unique_ptr<AVFormatContext, InputContextDeleter>;

// Opens the file open on `fd` for reading; null on failure, with FFmpeg's
// error code in *error. The descriptor stays the caller's (it must outlive
// the input) and is read at offsets only, so several readers may share it.
// FFmpeg opens nothing itself: no path or URL is handed to it, and a format
// that would open another file gets a refusal. `name` (a file name) only
// guides the probe by its extension; with `format` the file is not probed
// but read as that format.
// Opening and the stream probing after it are bounded: only the container
// formats the program reads are accepted, and only audio is ever decoded to
// learn a stream's parameters, so a small file cannot make them spend seconds and
// gigabytes (a cover picture declaring a huge size, say). The file is read
// through its own reader, which bounds what its header claims by what it
// holds (HeaderBounds.h), and no single allocation of FFmpeg's may exceed
// kMaxFFmpegAllocation, whatever field of whatever format asks for it.
// With `endReadingAtCpu`, reading ends then (EndReadingAtCpu), opening
// included: a failure to open for that is AVERROR(ETIMEDOUT).
InputContext OpenInput(int fd, const QString& name, int* error = nullptr,
                       const AVInputFormat* format = nullptr, double endReadingAtCpu = 0);
// Reading through an input opened by OpenInput ends, as at the file's end,
// once this process has spent `cpuSeconds` of CPU time in all (0 lifts it):
// a measurement then keeps within its budget however far one call into a
// demuxer would read (a resync over megabytes of no audio, say).
void EndReadingAtCpu(AVFormatContext* fc, double cpuSeconds);
// True when reading ended so; `position` gets the bytes of the file read by
// then.
bool ReadingEnded(const AVFormatContext* fc, qint64* position);
// The CPU time this process has spent, in seconds.
double CpuSeconds();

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
// bits a second any codec spends (kMinBitsPerSecond), and every one to the
// longest the program takes from a worker for such a file
// (wire::LongestMsFor).
bool LengthFitsFile(qint64 ms, qint64 fileBytes, const AVCodecParameters* par);

} // namespace readers::ffmpeg
