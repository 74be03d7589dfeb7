// Every message between the program and its workers, once: its fields, the
// limits each field is held to, one Encode and one Decode. The worker, the
// program and the tests' stand-in worker all build and read messages here,
// so that the two sides cannot drift apart.
//
// What a worker says is untrusted input like the file it read. Encode keeps
// within the limits (it cuts a text that is too long); Decode refuses a body
// that is malformed or holds a number or a text beyond them, and the caller
// then treats the worker as one that failed. The limits that depend on what
// was asked (the frames of a read, the size of the file, the length of the
// text spoken) are Decode's arguments.
#pragma once

#include "wire/Examination.h"
#include "wire/TagTexts.h"
#include "wire/WorkerProtocol.h"
#include "wire/WorkerWire.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/types.h>
#include <vector>

namespace wire {

// The longest texts a message carries, in UTF-8 bytes: an error or a
// reason (a sentence or two), and a name (a file's name, a voice's).
constexpr qsizetype kMaxReasonBytes = 1024;
constexpr qsizetype kMaxNameBytes = 4096;

// The furthest into a speech a word may begin, in samples: days of speech,
// far within what a sample position times any rate can hold.
constexpr qint64 kMaxSpeechSample = qint64(1) << 40;

// The most a body of this type may hold; -1 for a type that is no message
// of ours. The framer refuses a header that announces more before it reads
// a byte of the body.
qint64 MaxBody(quint32 type);

// The longest a file of `bytes` bytes can play, in milliseconds: at the
// fewest bits a second any codec we read spends (kMinBitsPerSecond), with
// a second to spare for a file of a few frames. A worker that states more
// is not believed.
qint64 LongestMsFor(qint64 bytes);

// kReady, worker -> program, once: the protocol and build it speaks, and why
// it cannot work (empty when it can; it then ends).
struct Ready {
    quint32 version = 0;
    QString build;
    QString cannot;
};
QByteArray Encode(const Ready& m);
bool Decode(const QByteArray& body, Ready& m);

// kForked, parent -> program: the new worker's process, a child of the
// program's (0 when none could be made, `error` saying the errno).
struct Forked {
    qint64 pid = 0;
    quint32 error = 0;
};
QByteArray Encode(const Forked& m);
bool Decode(const QByteArray& body, Forked& m);

// kExamine, kReadTags: the file's name (its extension guides the probing;
// the file itself comes open with the message) and the CPU milliseconds the
// worker may spend on it (at most kExamineCpuMs).
struct FileRequest {
    QString name;
    quint32 cpuMs = 0;
    // The file's size as the program found it when it opened the file (-1:
    // not known), which spares the worker a look of its own.
    qint64 size = -1;
};
QByteArray Encode(const FileRequest& m);
bool Decode(const QByteArray& body, FileRequest& m);

// kExamineBatch: the files' requests (1 to kMaxBatch), whose descriptors
// come with the message in the same order.
struct ExamineBatch {
    std::vector<FileRequest> files;
};
QByteArray Encode(const ExamineBatch& m);
bool Decode(const QByteArray& body, ExamineBatch& m);

// kExamined: the facts of a file (MediaExamine.h). Of a file that is not
// Examination::Ok only the result is kept. `fileBytes`: the size of the file asked
// about (-1: unknown), which bounds the length it may be said to have.
QByteArray Encode(const wire::MediaFacts& m);
bool Decode(const QByteArray& body, wire::MediaFacts& m, qint64 fileBytes);

// kTagsRead.
struct TagsRead {
    bool read = false;
    TagTexts tags;
};
QByteArray Encode(const TagsRead& m);
bool Decode(const QByteArray& body, TagsRead& m);

// kDecodeOpen: the file's name (the file comes open with the message).
struct DecodeOpen {
    QString name;
};
QByteArray Encode(const DecodeOpen& m);
bool Decode(const QByteArray& body, DecodeOpen& m);

// kDecodeOpened. Of a file that did not open only the error is kept.
struct DecodeOpened {
    bool ok = false;
    QString error;
    int rate = 0;
    int channels = 0;
    qint64 durationMs = -1; // -1: unknown
    bool estimate = false;
};
QByteArray Encode(const DecodeOpened& m);
bool Decode(const QByteArray& body, DecodeOpened& m, qint64 fileBytes);

// kDecodeSetOutput: no answer.
struct DecodeSetOutput {
    quint32 rate = 0;
    quint32 channels = 0;
    bool asFloat = false; // else 16-bit
};
QByteArray Encode(const DecodeSetOutput& m);
bool Decode(const QByteArray& body, DecodeSetOutput& m);

// kDecodeSeek.
struct DecodeSeek {
    qint64 ms = 0;
};
QByteArray Encode(const DecodeSeek& m);
bool Decode(const QByteArray& body, DecodeSeek& m);

// kDecodeSought.
struct DecodeSought {
    bool ok = false;
    QString error;
};
QByteArray Encode(const DecodeSought& m);
bool Decode(const QByteArray& body, DecodeSought& m);

// kDecodeRead: the frames wanted (at most kMaxReadFrames).
struct DecodeRead {
    qint64 frames = 0;
};
QByteArray Encode(const DecodeRead& m);
bool Decode(const QByteArray& body, DecodeRead& m);

// kDecodeData, for a read of `asked` frames of `bytesPerFrame` bytes.
struct DecodeData {
    qint64 frames = 0; // -1: decoding failed (error)
    QString error;
    QByteArrayView samples; // into the body
};
QByteArray Encode(const DecodeData& m);
bool Decode(const QByteArray& body, DecodeData& m, qint64 asked, int bytesPerFrame);

// kSpeechVoiceList: what the engine offers, the rate of its samples and
// its voices (the default voice first).
struct Voice {
    QString name;
    QString identifier;
};
struct VoiceList {
    int sampleRate = 0;
    std::vector<Voice> voices;
};
QByteArray Encode(const VoiceList& m);
bool Decode(const QByteArray& body, VoiceList& m);

// kSpeechStart, with the descriptor of the synthesis's own socket.
struct SpeechStart {
    quint32 id = 0;
    QString voice; // empty: the default voice
    quint32 wordsPerMinute = 0;
    quint32 volume = 0;
    quint32 pieceMs = 0; // speech per kSpeechData
    QString text;
};
QByteArray Encode(const SpeechStart& m);
bool Decode(const QByteArray& body, SpeechStart& m);

// kSpeechStop.
struct SpeechStop {
    quint32 id = 0;
};
QByteArray Encode(const SpeechStop& m);
bool Decode(const QByteArray& body, SpeechStop& m);

// kSpeechEnded: a synthesis that ended without finishing its speech.
struct SpeechEnded {
    quint32 id = 0;
    int signal = 0; // that ended it; 0: none
    int status = 0; // its exit status
};
QByteArray Encode(const SpeechEnded& m);
bool Decode(const QByteArray& body, SpeechEnded& m);

// kSpeechBegun, on a synthesis's socket: its process id.
struct SpeechBegun {
    pid_t pid = -1;
};
QByteArray Encode(const SpeechBegun& m);
bool Decode(const QByteArray& body, SpeechBegun& m);

// kSpeechData, on a synthesis's socket: samples (mono 16-bit at the
// engine's rate) and the words that begin in them.
struct SpeechWord {
    qint64 sample = 0; // where it begins, from the start of the speech
    qint32 start = 0;  // code points of the text
    qint32 length = 0;
};
struct SpeechPiece {
    QByteArrayView samples; // into the body
    std::vector<SpeechWord> words;
};
// The worker builds a piece in place, samples first: AppendWords finishes
// a body begun with the samples' length and the samples themselves.
void BeginSpeechPiece(QByteArray& body);
void AppendSpeechSamples(QByteArray& body, const short* samples, int count);
void FinishSpeechPiece(QByteArray& body, const std::vector<SpeechWord>& words);
qsizetype SpeechPieceSampleBytes(const QByteArray& body);

// What the reader of one synthesis keeps between its pieces: a word of the
// text is marked once, in order. A mark that does not begin past the last
// one kept (the engine marks a word it reads as several, "42", more than
// once) is passed over, so that no more marks are kept than the text has
// code points, whatever the worker sends. The engine sends a piece without
// samples only at the end of its speech: a run of them is a synthesis that
// no longer speaks, and is refused.
constexpr int kMaxSilentPieces = 16;
struct SpeechMarks {
    qint32 textPoints = 0;
    qint32 lastStart = -1;
    int piecesWithoutSamples = 0; // in a row
};
bool Decode(const QByteArray& body, SpeechMarks& marks, SpeechPiece& m);

// kSpeechEnd, on a synthesis's socket, last.
struct SpeechEnd {
    bool ok = false;
    QString error;
    qint64 samples = 0; // in all
    quint32 peak = 0;   // the loudest sample
};
QByteArray Encode(const SpeechEnd& m);
bool Decode(const QByteArray& body, SpeechEnd& m);

} // namespace wire
