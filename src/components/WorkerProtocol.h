// What the program and its worker processes say to each other: the message
// types and, beside each, the fields of its body in order. Both sides are
// built from this one file.
#pragma once

#include <QtGlobal>

namespace components::wire {

enum : quint32 {
    // worker -> program, once, when it is ready: u32 pid, i64 memory budget in
    // bytes, text why it cannot work (empty when it can; it then ends).
    kReady = 1,
    // worker -> program before it ends itself: the request it was serving
    // went past the memory the worker may use.
    kOverMemory = 2,

    // Examining (media worker).
    // -> text path. <- kExamined.
    kExamine = 10,
    // u32 result, i64 duration ms, u32 rate, u32 channels, u32 bits, u32 kbit/s,
    // u32 mp3, u32 tags read, then the seven tag texts (title, artist, album,
    // year, track, genre, comment).
    kExamined = 11,
    // -> text path. <- kTagsRead: u32 read, the seven tag texts.
    kReadTags = 12,
    kTagsRead = 13,

    // Decoding (media worker); one file at a time per worker.
    // -> text path. <- kDecodeOpened: u32 ok, text error, u32 rate, u32 channels,
    // i64 duration ms (-1 unknown), u32 estimated.
    kDecodeOpen = 20,
    kDecodeOpened = 21,
    // -> u32 rate, u32 channels, u32 kind (0 S16, 1 float). No answer.
    kDecodeSetOutput = 22,
    // -> i64 ms. <- kDecodeSought: u32 ok, text error.
    kDecodeSeek = 23,
    kDecodeSought = 24,
    // -> i64 frames wanted (at most kMaxReadFrames). <- kDecodeData: i64 frames
    // (-1 on an error), text error, bytes samples.
    kDecodeRead = 25,
    kDecodeData = 26,
    // -> nothing. No answer: the worker forgets the file.
    kDecodeClose = 27,

    // Speech (speech worker).
    kSpeechFirst = 100,
};

// The most frames one read asks of a worker: 64 Ki frames of stereo float
// are half a megabyte.
constexpr qint64 kMaxReadFrames = 65536;

// The tag texts a worker hands back are cut at this many characters: no
// real tag needs more, and a file claiming millions gets no further.
constexpr int kMaxTagChars = 2048;

} // namespace components::wire
