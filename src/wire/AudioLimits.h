// Limits on what the program takes from a file, checked where a file is
// first read so that a damaged or hostile header is refused before anything
// is sized by it.
#pragma once

namespace wire {

// The most channels a file may have: 7.1, the widest layout in common use.
// Everything the program writes or plays is mono or stereo, and the analyser
// draws a lane per channel; a header claiming thousands of channels is damage.
constexpr int kMaxChannels = 8;

// The highest sample rate a file may have: 768 kHz, four times the highest
// studio rate. Bringing a rate down costs memory in proportion to the ratio
// (a header claiming a billion samples a second made the resampler ask for
// 1.6 GB).
constexpr int kMaxSampleRate = 768000;

// The lowest: 1 kHz, below any rate audio is recorded at. Bringing a rate up
// costs in proportion to the ratio too, and a file at 1 Hz converted to CD
// audio would grow 44,100-fold.
constexpr int kMinSampleRate = 1000;

// The fewest bits a second of compressed audio takes, less than any codec
// the program reads spends even on silence: a length that would need fewer
// of the file's bytes than this is a header's claim, not what the file holds.
constexpr int kMinBitsPerSecond = 500;

} // namespace wire
