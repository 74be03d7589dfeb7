// The APEv2 tag (or its older form, APEv1) that some MP3 files carry at
// their end: after the audio, before an ID3v1 record where there is one, or
// after that record where a writer appended it there. The seven fields an
// items list shows are read from its text items; pictures and other binary
// items are passed over unread.
// The tag's bytes are the file's, to be trusted in nothing: no field is taken
// past the bytes its tag holds, nothing is read or allocated beyond fixed
// caps whatever a size field claims, and a tag whose items stop making sense
// gives the items read before.
#pragma once

#include <QString>
#include <QtGlobal>

namespace id3 {

class TagFile;

struct ApeFields {
    QString Title, Artist, Album, Year, Track, Genre, Comment;
};

// The tag whose footer ends at `end` (the file's end, or where its ID3v1
// record starts) of the file, into `out`; false, with `out` empty, when no
// APE tag ends there. Raises nothing: a read that fails ends the tag there.
bool ReadApeTag(const TagFile& file, qint64 end, ApeFields& out);

// True when the file of `size` bytes ends in an APE tag's footer: then the
// "TAG" 128 bytes before its end, if any, is the tag's, not an ID3v1 record.
bool EndsInApeTag(const TagFile& file, qint64 size);

} // namespace id3
