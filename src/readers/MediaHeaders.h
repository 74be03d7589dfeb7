// What Ogg Vorbis and Opus, FLAC, WAV and WMA files state in their headers:
// rate, channels, sample width, bit rate, length and tags, read in a few
// large reads without decoding and without FFmpeg's stream search, which
// costs an Ogg or FLAC file several milliseconds of CPU. The facts are those
// the FFmpeg examination gives for the same file. A file cut short lasts as
// long as the frames or packets it holds (FLAC, WMA), streams joined end to
// end as all of them, with the first one's tags (Ogg); the bit rate is the
// audio's bytes over its length where the stream states none. Only what the
// headers answer with confidence is taken: a codec other than these, a
// length the file's bytes or its last frames do not bear out, anything
// beyond the program's bounds, leave the file to FFmpeg.
// Every field is bounds-checked against the bytes read, and nothing is
// allocated beyond fixed caps, whatever a header claims.
#pragma once

#include "readers/MediaExamine.h"

#include <QString>

namespace id3 {
struct Mp3Tags;
}

namespace readers {

// True with `out` filled (an Examination::Ok result, its tags read) when the file
// open on `fd`, a regular file of `size` bytes read at offsets, is one of
// these formats and its headers answer; false leaves `out` as it was.
bool ReadMediaHeaders(int fd, qint64 size, MediaFacts& out);

// The length in milliseconds of a FLAC or WMA file cut short (a download
// that broke off): what the frames or packets it holds up to its end hold,
// where that is less than its header states. -1 for a whole file, another
// format, or one whose last frames or packets do not tell. A few reads of
// its start and end.
qint64 CutShortLengthMs(int fd, qint64 size);

// The bit rate of the audio of a file of `size` bytes that begins at
// `audioStart` and lasts `ms`: the bytes up to its end, less the tags there
// (ID3v1, APE), over its length.
qint32 AudioKbps(int fd, qint64 size, qint64 audioStart, qint64 ms);

// The tags of an MP3 as the examination gives them (cut to wire::kMaxTagChars,
// a full date as its year).
wire::TagTexts TagTextsOf(const id3::Mp3Tags& tags);
// The fields of the ID3v2 tag in the "id3 " chunk of the WAV file open on
// `fd`, before or after its samples, over `tags` (each field it holds
// replacing the one there, as the tag readers prefer it to the INFO list).
void ReadWavId3Tags(int fd, qint64 size, wire::TagTexts& tags);

// A tag's text as the examination takes it: UTF-8, else Latin-1 (as ID3
// defines it), no more than wire::kMaxTagChars of it, trimmed.
QString TagFieldText(const char* value);

} // namespace readers
