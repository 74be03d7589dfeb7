// What examining a file found: the one vocabulary of an examination, from
// the readers in a worker (readers/MediaExamine.h) over the wire
// (WorkerMessages.h) to the program's side (workerhost/MediaWorkers.h, the
// fault table of workerhost/WorkerProcess.cpp) and the reasons a list gives
// for a file. The numbers are what the wire carries. cAudioConverter answers
// with OpenResult values of its own, mapped from these in one place.
#pragma once

#include "wire/TagTexts.h"

#include <QtGlobal>

namespace wire {

enum class Examination : qint32 {
    Ok = 0,
    NoFile = 1,          // missing, unreadable or empty path
    NotMedia = 2,        // no container format recognised
    NoAudio = 3,         // no audio stream
    NoDecoder = 4,       // audio stream with no usable decoder
    TooManyChannels = 5, // more channels than the program can use
    BeyondBounds = 6,    // cannot be examined within the bounds set for opening a file
    OverMemory = 7,      // its examination went past the memory a worker may use
    OverTime = 8,        // its examination went past the time a worker may take
    ExaminerFailed = 9,  // the worker examining it failed (crashed) on it
    NoExaminer = 10,     // no worker could be started to examine it (workerhost::media::ExaminerStartError)
    OverBudget = 11,     // past the short limit of a run whose costly files spent its budget
                         // (workerhost::media::ExaminationBudget)
};

// Audio of a format the program does not read, named by the first bytes of
// a file whose examination found no format it reads (NotMedia), whatever
// its name says. The numbers are what the wire carries.
enum class UnreadFormat : qint32 {
    None = 0,
    Aiff = 1,
    AiffC = 2,
};

// What an examination found of a file.
struct MediaFacts {
    Examination result = Examination::NotMedia;     // not a known format until examined
    UnreadFormat unreadFormat = UnreadFormat::None; // with NotMedia: what its first bytes say it is
    qint32 durationMs = 0;
    qint32 sampleRate = 0;
    qint16 channels = 0;
    qint32 bitsPerSample = 0;
    qint32 bitRateKbps = 0;
    bool mp3 = false;      // its tags are ID3 tags
    bool tagsRead = false; // `tags` holds what the file has
    TagTexts tags;
};

} // namespace wire
