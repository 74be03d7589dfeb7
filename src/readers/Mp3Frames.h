// What an MP3 file states about itself without decoding: its first MPEG
// Layer III frame gives rate, channels and bit rate; a VBR header (Xing,
// Info or VBRI) the frame count, else, where every frame has one bit rate,
// the length follows from the bytes of audio between the tags and the bit
// rate. Reading that much costs a few small reads, where opening the file
// with the demuxer reads the whole ID3v2 tag and, for a file without a VBR
// header, packets to guess it from. What the header or the first frame
// states is held against the frames those reads see: a download cut short
// still carries the header of the whole file, and a few frames of one bit
// rate may stand before anything at all. Where no header counts the frames
// of a file whose bit rate varies, or a header counts fewer than its file
// holds (files joined end to end keep the first one's), the frame headers
// are read through the file and each frame counts at its own rate.
#pragma once

#include <QString>
#include <QtGlobal>

namespace readers {

struct Mp3Facts {
    qint32 durationMs = 0;
    qint32 sampleRate = 0;
    qint16 channels = 0;
    qint32 bitRateKbps = 0;
    // The frames disagree with the length stated (a VBR header counting
    // more bytes than the file holds, frames that stop or change stream
    // after the first, a last frame of another bit rate): the length is to
    // be measured by decoding. The other facts hold.
    bool disputed = false;
};

// False when no two consecutive Layer III frames follow the ID3v2 tags
// within the first 64 KiB of audio: the caller then examines the file the
// general way. True with `disputed` set when the file is an MP3 whose
// stated length its frames contradict (a header counting more than the
// file holds).
// The file, a regular file of `size` bytes, is read at offsets through
// `fd`, which stays the caller's. Counting frames reads until `readEnd`, a
// process CPU time (0: no end; below 0, that many seconds of CPU from the
// first frame counted on, which spares a file that needs no counting a
// look at the clock); what is left then is reckoned at the rate of what
// was counted.
bool ReadMp3Frames(int fd, qint64 size, Mp3Facts& out, double readEnd = 0);

// True when the file holds the frames ReadMp3Frames needs to answer (two
// consecutive Layer III frames after the ID3v2 tags, within the first 64 KiB
// of audio): it is taken for an MP3. A few small reads; no frame is counted.
bool FindsMp3Frames(int fd, qint64 size);

} // namespace readers
