// What Ogg Vorbis and Opus, FLAC, WAV and WMA files state in their headers:
// rate, channels, sample width, bit rate, length and tags, read in a few
// large reads without decoding and without FFmpeg's stream search, which
// costs an Ogg or FLAC file several milliseconds of CPU. The facts are those
// the FFmpeg examination gives for the same file. Only what the headers
// answer with confidence is taken: a chained Ogg file, a codec other than
// these, a length the file's bytes or its last frames do not bear out,
// anything beyond the program's bounds, leave the file to FFmpeg.
// Every field is bounds-checked against the bytes read, and nothing is
// allocated beyond fixed caps, whatever a header claims.
#pragma once

#include "readers/MediaExamine.h"

#include <QString>

namespace readers {

// True with `out` filled (an Examination::Ok result, its tags read) when the file
// open on `fd`, a regular file of `size` bytes read at offsets, is one of
// these formats and its headers answer; false leaves `out` as it was.
bool ReadMediaHeaders(int fd, qint64 size, MediaFacts& out);

// A tag's text as the examination takes it: UTF-8, else Latin-1 (as ID3
// defines it), no more than wire::kMaxTagChars of it, trimmed.
QString TagFieldText(const char* value);

} // namespace readers
