// The size fields of a file's header that claim more than the file holds.
// FFmpeg takes some of them at their word: it allocates and clears what a RIFF
// INFO or "bext" chunk or an ID3v2 tag claims before reading it, and allocates
// what an APE tag's item claims, so a file of a few hundred bytes claiming a
// gigabyte cost a gigabyte and seconds to open. The files are read through
// these patches instead: each field is rewritten to claim no more than the
// rest of the file, so what the file holds is read as far as it goes and
// nothing is sized beyond it (an APE tag's items as far as the first that
// claims more than its tag holds).
#pragma once

#include <QByteArray>

#include <functional>
#include <vector>

namespace readers {

// Bytes of the file replaced as it is read.
struct HeaderPatch {
    qint64 offset = 0;
    QByteArray bytes;
};

// Reads up to `length` bytes at `offset` into `into`; returns how many it read
// (fewer at the end of the file, none past it).
using ReadAt = std::function<qint64(qint64 offset, char* into, qint64 length)>;

// The patches that bound a file of `fileSize` bytes: the ID3v2 tags at its
// start, in a RIFF/RIFX/RF64 WAVE file every chunk but the samples (which
// are read as far as they go anyway) and the ID3v2 tag inside an "ID3 " chunk,
// and the items of an APE tag at its end. A file of another kind, or a
// well-formed one, gets none.
std::vector<HeaderPatch> BoundHeaders(const ReadAt& read, qint64 fileSize);

// Copies the patches that fall in [offset, offset + length) over `data`.
void ApplyPatches(const std::vector<HeaderPatch>& patches, qint64 offset, char* data, qint64 length);

} // namespace readers
