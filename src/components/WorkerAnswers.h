// What a worker answers is untrusted input like the file it read: every
// answer the program takes is read here, one function per kind, and each
// number in it (rates, channels, bits, durations, frame counts, sizes, word
// positions and lengths) is checked against the program's limits
// (AudioLimits.h) and against what was asked, before anything uses it. A
// reader that returns false found the body malformed or a number out of
// bounds: the worker is at fault, and is treated as one that failed.
#pragma once

#include "components/MediaExamine.h"
#include "components/SpeechWorkers.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace components::wire {

// The furthest into a speech a word may begin, in samples: days of speech,
// far within what a sample position times any rate can hold.
constexpr qint64 kMaxSpeechSample = qint64(1) << 40;

// kExamined. Of a file that is not OpenOk, only the result is kept.
bool ReadExamined(const QByteArray& body, MediaFacts& out);
// kTagsRead.
bool ReadTagsRead(const QByteArray& body, bool* read, TagTexts& out);

// kDecodeOpened.
struct DecodeOpened {
    bool ok = false;
    QString error;
    int rate = 0;
    int channels = 0;
    qint64 durationMs = -1;
    bool estimate = false;
};
bool ReadDecodeOpened(const QByteArray& body, DecodeOpened& out);
// kDecodeSought.
bool ReadDecodeSought(const QByteArray& body, bool* ok, QString* error);
// kDecodeData, for a read of `asked` frames of `bytesPerFrame` bytes.
struct DecodeData {
    qint64 frames = 0; // -1: decoding failed (error)
    QString error;
    QByteArrayView samples; // into the body
};
bool ReadDecodeData(const QByteArray& body, qint64 asked, int bytesPerFrame, DecodeData& out);

// kSpeechVoiceList.
bool ReadVoiceList(const QByteArray& body, speech::EngineInfo& out);
// kSpeechBegun.
bool ReadSpeechBegun(const QByteArray& body, pid_t* pid);
// kSpeechData, of a text of `textPoints` code points.
struct SpeechPiece {
    QByteArrayView samples; // mono 16-bit at the engine's rate, into the body
    struct Word {
        qint64 sample = 0; // where it begins, from the start of the speech
        qint32 start = 0;  // code points
        qint32 length = 0;
    };
    std::vector<Word> words;
};
bool ReadSpeechPiece(const QByteArray& body, qint32 textPoints, SpeechPiece& out);
// kSpeechEnd.
struct SpeechEnd {
    bool ok = false;
    QString error;
    qint64 samples = 0;
    quint32 peak = 0;
};
bool ReadSpeechEnd(const QByteArray& body, SpeechEnd& out);
// kSpeechEnded.
bool ReadSpeechEnded(const QByteArray& body, quint32* id, int* signal, int* status);

} // namespace components::wire
