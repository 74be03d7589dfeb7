// The ID3v1 record at the end of an MP3, on any bytes, as the examination
// (from the open file) and the MP3 Tags Editor (from its path) read it; and
// what the editor writes back from what it read. The first byte of an input
// says whether to write (the record is at the end, so the first byte is the
// one an input may spare).
#include "FuzzSupport.h"

#include "files/Descriptor.h"
#include "id3/ApeTag.h"
#include "id3/TagError.h"
#include "id3/TagFile.h"
#include "id3/cMP3ID3v1.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>

using id3::cMP3ID3v1;

namespace {

bool Same(const cMP3ID3v1& a, const cMP3ID3v1& b) {
    return a.HasID3v1Tag() == b.HasID3v1Tag() && a.Title() == b.Title() && a.Artist() == b.Artist() &&
           a.Album() == b.Album() && a.Year() == b.Year() && a.Comment() == b.Comment() &&
           a.Track() == b.Track() && a.Genre() == b.Genre();
}

// A field as the record holds it: at most `width` characters, no zero byte,
// no blank at either end.
bool FieldFits(const QString& s, qsizetype width) {
    return s.size() <= width && !s.contains(QChar(0)) && !s.startsWith(QLatin1Char(' ')) &&
           !s.endsWith(QLatin1Char(' '));
}

void CheckRecord(const cMP3ID3v1& t) {
    if (!t.HasID3v1Tag()) {
        if (!t.Title().isEmpty() || !t.Artist().isEmpty() || !t.Album().isEmpty() || !t.Year().isEmpty() ||
            !t.Comment().isEmpty() || t.Track() != 0 || t.Genre() != 255)
            fuzzing::Broken("fields without a record");
        return;
    }
    if (!FieldFits(t.Title(), 30) || !FieldFits(t.Artist(), 30) || !FieldFits(t.Album(), 30) ||
        !FieldFits(t.Year(), 4) || !FieldFits(t.Comment(), t.Track() ? 28 : 30))
        fuzzing::Broken("a field the record cannot hold");
    (void)t.GenreName(t.Genre());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzzing::WriteScratch(QStringLiteral("input.mp3"), data, size);
    cMP3ID3v1 opened;
    {
        const files::Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        opened.ReadFromDescriptor(file.get(), qint64(size));
    }
    CheckRecord(opened);
    cMP3ID3v1 named;
    try {
        named.setMP3File(path);
    } catch (const id3::TagError&) {
        fuzzing::Broken("a readable file the editor cannot read");
    }
    if (!Same(opened, named)) fuzzing::Broken("the two reads differ");

    const QByteArray record = named.RenderTag();
    if (record.size() != 128 || !record.startsWith("TAG")) fuzzing::Broken("a record of the wrong shape");
    if (size <= 128 || !(data[0] & 1)) return 0;

    // The editor saves what it read: the record stands where the one read
    // stood (or after the file's end when there was none) and reads back the
    // same, with a comment of 28 characters (the record keeps a track).
    try {
        named.Update();
    } catch (const id3::TagError&) {
        fuzzing::Broken("a record that cannot be written over a file read");
    }
    const qint64 written = QFileInfo(path).size();
    if (written != qint64(size) + (named.HasID3v1Tag() ? 0 : 128)) fuzzing::Broken("the file's size changed");
    cMP3ID3v1 again;
    again.setMP3File(path);
    // The record's last 32 bytes may themselves be taken for an APE tag's
    // footer (a comment that spells one): then no record is read, by design.
    id3::TagFile back;
    if (!back.OpenRead(path)) fuzzing::Broken("the written file cannot be opened");
    if (!again.HasID3v1Tag() && id3::EndsInApeTag(back, written)) return 0;
    cMP3ID3v1 expected = named;
    QString comment = named.Comment().left(28);
    while (comment.endsWith(QLatin1Char(' ')))
        comment.chop(1);
    expected.setComment(comment);
    if (!again.HasID3v1Tag() || again.Title() != expected.Title() || again.Artist() != expected.Artist() ||
        again.Album() != expected.Album() || again.Year() != expected.Year() ||
        again.Comment() != expected.Comment() || again.Track() != expected.Track() ||
        again.Genre() != expected.Genre())
        fuzzing::Broken("the record written reads back otherwise");
    return 0;
}
