// A file cut short (a copy that broke off) decodes up to where it ends, and
// what is made of it is only that part. Every tool that writes decoded audio
// judges this the same way and tells the user in the same words.
#pragma once

#include <QString>
#include <QtGlobal>

namespace audio {

// One source as it was decoded, in frames at `rate`.
struct DecodedSpan {
    int rate = 0;
    qint64 length = -1;    // the source's length; -1 when it does not say
    bool estimate = false; // that length was only guessed (an MP3 without a frame count)
    qint64 start = 0;      // where the decoding began (a range's start)
    qint64 limit = -1;     // the frames asked for (a range's length); -1: to the end
    qint64 read = 0;       // the frames decoded
};

// The log's line for a source that could be read only in part: how far into
// it the decoding came, of its length. Empty when it gave what its length
// promised for the part asked for (or its length is only a guess).
QString ShortReadNote(const DecodedSpan& span);

} // namespace audio
