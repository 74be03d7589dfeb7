// The media worker's side of the conversation: examining files and decoding
// one at a time, each request inside its CPU limit.
#pragma once

namespace worker {

// From now on, an error FFmpeg reports while the memory is used up ends the
// request being served as one past the memory limit (told on the channel).
void WatchFFmpegErrors(int channel);

// Answers requests on the channel until it closes; the exit code. Without
// `ffmpeg` (a worker that reads headers only, with FFmpeg never loaded), a
// file its headers do not settle is answered wire::kNeedsFFmpeg, and a
// request to decode ends the worker.
int RunMediaService(int channel, bool ffmpeg = true);

} // namespace worker
