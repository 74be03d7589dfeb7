// Examining a file with FFmpeg (and an MP3, Ogg, FLAC, WAV or WMA file by its
// own headers, Mp3Frames.h and MediaHeaders.h) in the calling process: what
// the workers run for media::Examine and media::ReadTags (MediaWorkers.h),
// which everything else uses: an examining worker the headers alone
// (ExamineMediaByHeaders), a media worker the rest. Tag texts come back cut at
// wire::kMaxTagChars, and a length the file's bytes cannot hold is measured
// from its packets instead of believed.
#pragma once

#include "wire/Examination.h"
#include "wire/TagTexts.h"

#include <QString>
#include <QtGlobal>

namespace readers {

using wire::Examination;
using wire::MediaFacts;

// Both read the file open on `fd` (a regular file, at offsets; left open)
// and open nothing themselves; `name` is the file's name, whose extension
// says what to try first; `size`, where the caller knows it, the file's
// size (-1: looked up).
MediaFacts ExamineMedia(int fd, const QString& name, qint64 size = -1);
// The same with FFmpeg's reading only, never the headers alone
// (MediaHeaders.h): what the two must agree on.
MediaFacts ExamineMediaWithFFmpeg(int fd, const QString& name);
// The tags of a file not examined before; false when it cannot be read.
bool ReadTagTexts(int fd, const QString& name, wire::TagTexts& out);
// What a worker without FFmpeg can answer: ExamineMedia's and ReadTagTexts'
// answers (`*read` the latter's) when the file's own headers settle them,
// without touching FFmpeg; false when only FFmpeg can.
bool ExamineMediaByHeaders(int fd, const QString& name, MediaFacts& out, qint64 statedSize = -1);
bool ReadTagTextsByHeaders(int fd, const QString& name, wire::TagTexts& out, bool* read);
// True when the last pages of an Ogg file (open on `fd`, of `size` bytes)
// are not the first stream's own: another link of a chain (or another
// stream beside it) ends the file, so the length taken from the last page's
// granule says nothing of the first.
bool OggEndsInAnotherLink(int fd, qint64 size);

} // namespace readers
