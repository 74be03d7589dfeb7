// What the program and its worker processes say to each other: the message
// types and, beside each, the fields of its body in order. Both sides are
// built from this one file.
#pragma once

#include <QtGlobal>

#include <algorithm>

namespace components::wire {

enum : quint32 {
    // worker -> program, once, when it is ready: u32 protocol version, text
    // build (wire::BuildId()), text why it cannot work (empty when it can; it
    // then ends).
    kReady = 1,
    // worker -> program before it ends itself: the request it was serving
    // went past the memory the worker may use.
    kOverMemory = 2,

    // Examining (media worker). A request about a file carries its text name
    // (whose extension guides the probing; the worker opens no path) and is
    // sent with the file's descriptor, open for reading, which the worker
    // reads through and closes when it has answered.
    // -> text name, u32 CPU milliseconds it may take (at most kExamineCpuMs)
    // + descriptor. <- kExamined.
    kExamine = 10,
    // u32 result, i64 duration ms, u32 rate, u32 channels, u32 bits, u32 kbit/s,
    // u32 mp3, u32 tags read, then the seven tag texts (title, artist, album,
    // year, track, genre, comment).
    kExamined = 11,
    // -> text name, u32 CPU milliseconds + descriptor. <- kTagsRead: u32 read,
    // the seven tag texts.
    kReadTags = 12,
    kTagsRead = 13,

    // Decoding (media worker); one file at a time per worker, whose
    // descriptor the worker keeps until kDecodeClose or the next kDecodeOpen.
    // -> text name + descriptor. <- kDecodeOpened: u32 ok, text error, u32 rate, u32 channels,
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
    // -> nothing. <- kSpeechVoiceList: u32 sample rate, u32 count, then per
    // voice its text name and text identifier.
    kSpeechVoices = 100,
    kSpeechVoiceList = 101,
    // -> u32 id, text voice identifier (empty: the default voice), u32 words
    // per minute, u32 volume, u32 milliseconds of speech per piece, text to
    // speak, with the descriptor of the synthesis's own socket. No answer on
    // the channel: the synthesis speaks
    // on that socket (kSpeechBegun, kSpeechData..., kSpeechEnd).
    kSpeechStart = 102,
    // -> u32 id. The synthesis is ended at once. No answer.
    kSpeechStop = 103,
    // <- u32 id, u32 signal that ended it (0: none), u32 exit status: a
    // synthesis that ended without finishing its speech, unless stopped.
    kSpeechEnded = 104,
    // On a synthesis's socket: u32 process id of the synthesis.
    kSpeechBegun = 110,
    // On a synthesis's socket: bytes samples (mono 16-bit at the engine's
    // rate), u32 count of words, then per word i64 sample where it begins
    // (from the start of the speech), u32 start and u32 length (code points
    // of the text).
    kSpeechData = 111,
    // On a synthesis's socket, last: u32 ok, text error, i64 samples in all,
    // u32 loudest sample.
    kSpeechEnd = 112,
};

// Changed with any change to the messages above: with the build's own
// identifier, what a worker of another build is told apart by.
constexpr quint32 kProtocolVersion = 5;

// The CPU time a worker may spend on one request (past it, it ends on
// SIGPROF): examining a file, opening, seeking in or reading a piece of a
// file, and a synthesis from one piece of speech to the next. Between
// requests a worker waits and spends nothing: past kIdleCpuMs it has no
// business running and ends the same way.
constexpr int kExamineCpuMs = 1500;
constexpr int kDecodeCpuMs = 2000;
constexpr int kSpeechPieceCpuMs = 5000;
constexpr int kIdleCpuMs = 500;

// The wall-clock time the program waits for the answer to one request
// before it kills the worker: a few times the CPU limit, since a loaded
// machine gives a worker a third of a core or less, and at least 10 s, for
// a disk that has to wake up first. A worker that waits rather than
// computes (blocked in a call, stopped, wedged) runs into no CPU limit: this
// is what catches it.
constexpr int kExamineDeadlineMs = std::max(10000, 4 * kExamineCpuMs);
constexpr int kDecodeDeadlineMs = std::max(10000, 4 * kDecodeCpuMs);
constexpr int kSpeechPieceDeadlineMs = std::max(10000, 4 * kSpeechPieceCpuMs);
// Answers that take no CPU limit of their own (the speech worker's voices,
// which it read before it said it was ready).
constexpr int kAnswerDeadlineMs = 10000;

// Exit status of a synthesis that went past the memory it may use.
constexpr int kSpeechExitOverMemory = 3;

// The most frames one read asks of a worker: 64 Ki frames of stereo float
// are half a megabyte.
constexpr qint64 kMaxReadFrames = 65536;

// The tag texts a worker hands back are cut at this many characters: no
// real tag needs more, and a file claiming millions gets no further.
constexpr int kMaxTagChars = 2048;

} // namespace components::wire
