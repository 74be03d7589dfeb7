// The seven tags an items list shows of an MP3 file, read as the common tag
// readers read them: each from the ID3v2 tag, where that tag lacks the field
// (or its frame is broken) from the APE tag at the file's end, and where
// neither has it from the ID3v1 tag.
#pragma once

#include <QByteArray>
#include <QString>

namespace id3 {

struct Mp3Tags {
    QString Title, Artist, Album, Year, Track, Genre, Comment;
};

// Fields neither tag holds stay empty; a file that cannot be read gives
// empty fields and false.
bool ReadMp3Tags(const QString& path, Mp3Tags& out);
// The same of the file of `size` bytes open on `fd`, which is read at
// offsets and left open.
bool ReadMp3Tags(int fd, qint64 size, Mp3Tags& out);
// The fields of the ID3v2 tag that `tag` begins with (the body of a WAV
// file's "id3 " chunk), each as ReadMp3Tags takes it from that tag; false
// when it holds none.
bool ReadId3v2Tags(const QByteArray& tag, Mp3Tags& out);

} // namespace id3
