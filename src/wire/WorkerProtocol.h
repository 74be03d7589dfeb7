// What the program and its worker processes say to each other: the message
// types, and the limits of time and size they are held to.
#pragma once

#include <QtGlobal>

#include <algorithm>

namespace wire {

// The message types; the fields of each, their limits, and how each is
// written and read are in WorkerMessages.h, once for both sides.
enum : quint32 {
    // worker -> program, once, when it is ready (wire::Ready); it ends when
    // it says it cannot work.
    kReady = 1,
    // worker -> program before it ends itself: the request it was serving
    // went past the memory the worker may use. No body.
    kOverMemory = 2,

    // A role's loaded parent (WorkerProcess.cpp), which makes its workers as
    // copies of itself: it says kReady as a worker does, then answers each
    // kFork (no body; the new worker's channel comes as its descriptor) with
    // kForked (wire::Forked). The program then hands the copy kFigures (no
    // body, no answer): the copy's own /proc/<pid>/status as its descriptor,
    // which the copy reads its memory from; the copy then says kReady.
    kFork = 5,
    kForked = 6,
    kFigures = 7,

    // Examining (media worker). A request about a file is sent with the
    // file's descriptor, open for reading, which the worker reads through
    // and closes when it has answered; it opens no path.
    kExamine = 10, // wire::FileRequest -> kExamined (MediaFacts)
    kExamined = 11,
    kReadTags = 12, // wire::FileRequest -> kTagsRead (wire::TagsRead)
    kTagsRead = 13,
    // Several files examined for one message: wire::ExamineBatch, with
    // each file's descriptor in its order, -> a kExamined for each file, in
    // the same order, sent as soon as the worker is done with that file (so
    // that each file's deadline runs from the answer before it). The worker
    // keeps each file's CPU limit as for kExamine.
    kExamineBatch = 14,
    // The answer of a worker that reads headers only (no FFmpeg) to a
    // kExamine or kReadTags, or for a file of a batch, whose headers did not
    // answer: the file is for a worker that has FFmpeg. No body.
    kNeedsFFmpeg = 15,

    // Decoding (media worker); one file at a time per worker, whose
    // descriptor the worker keeps until kDecodeClose or the next kDecodeOpen.
    kDecodeOpen = 20, // wire::DecodeOpen + descriptor -> kDecodeOpened
    kDecodeOpened = 21,
    kDecodeSetOutput = 22, // wire::DecodeSetOutput; no answer
    kDecodeSeek = 23,      // wire::DecodeSeek -> kDecodeSought
    kDecodeSought = 24,
    kDecodeRead = 25, // wire::DecodeRead -> kDecodeData
    kDecodeData = 26,
    kDecodeClose = 27, // no body, no answer: the worker forgets the file

    // Speech (speech worker).
    kSpeechFirst = 100,
    kSpeechVoices = 100, // no body -> kSpeechVoiceList (wire::VoiceList)
    kSpeechVoiceList = 101,
    // wire::SpeechStart, with the descriptor of the synthesis's own socket.
    // No answer on the channel: the synthesis speaks on that socket
    // (kSpeechBegun, kSpeechData..., kSpeechEnd).
    kSpeechStart = 102,
    kSpeechStop = 103, // wire::SpeechStop: the synthesis is ended at once; no answer
    // wire::SpeechEnded, unasked: a synthesis that ended without finishing
    // its speech, unless stopped.
    kSpeechEnded = 104,
    kSpeechBegun = 110, // on a synthesis's socket, first
    kSpeechData = 111,  // on a synthesis's socket: wire::SpeechPiece
    kSpeechEnd = 112,   // on a synthesis's socket, last
};

// Changed with any change to the messages above: with the build's own
// identifier, what a worker of another build is told apart by.
constexpr quint32 kProtocolVersion = 12;

// The CPU time a worker may spend on one request (past it, it ends on
// SIGPROF): examining a file, opening, seeking in or reading a piece of a
// file, and a synthesis from one piece of speech to the next. Between
// requests a worker waits and spends nothing: past kIdleCpuMs it has no
// business running and ends the same way.
constexpr int kExamineCpuMs = 1500;
constexpr int kDecodeCpuMs = 2000;
constexpr int kSpeechPieceCpuMs = 5000;
constexpr int kIdleCpuMs = 500;

// The most files one kExamineBatch asks about: few enough that the files
// behind one that ends its worker cost little to ask again.
constexpr int kMaxBatch = 6;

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

} // namespace wire
