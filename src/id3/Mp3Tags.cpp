/*
 * Reads the seven shown fields of an MP3 file from its ID3v2 tag, its APE tag and its ID3v1
 * record, and merges them. ReadAll gives each entry point the same shape: fresh readers are filled
 * by a lambda, and a TagError from any of them makes the whole read fail with empty fields.
 * Otherwise Pick takes each field from ID3v2, then APE, then ID3v1. The APE tag is sought only
 * after the ID3v1 reader has said whether a record ends the file.
 */
#include "id3/Mp3Tags.h"

#include "id3/ApeTag.h"
#include "id3/ID3v2Format.h"
#include "id3/TagError.h"
#include "id3/TagFile.h"
#include "id3/cMP3ID3v1.h"
#include "id3/cMP3ID3v2.h"

#include <QStringList>

#include <initializer_list>

namespace id3 {

namespace {

// The value of the first user text frame of a description, any letter case.
QString UserText(const cMP3ID3v2& tag, const QString& description) {
    for (qint32 n = 1; n <= tag.TagsInFrame(QStringLiteral("TXXX")); ++n) {
        const QByteArray body = tag.GetFrameData(QStringLiteral("TXXX"), n).body;
        if (body.isEmpty()) continue;
        // An encoding byte above 3 is read as encoding 0, so a frame with a bad byte can still be
        // compared by its description.
        const quint8 enc = quint8(body.at(0)) > 3 ? 0 : quint8(body.at(0));
        // The description runs from byte 1 to its terminator; a frame without one is skipped.
        const qsizetype end = v2::FindTerminator(enc, body, 1);
        if (end < 0) continue;
        if (v2::DecodeString(enc, body.mid(1, end - 1)).compare(description, Qt::CaseInsensitive) == 0)
            return tag.GetFrameValue(QStringLiteral("TXXX"), n);
    }
    return QString();
}

// The APE tag of the file: before its ID3v1 record, or at its very end.
ApeFields ApeOf(const TagFile& file, bool v1Found) {
    ApeFields ape;
    const qint64 size = file.Size();
    // With a record found, the APE footer is sought where the record starts: a 5000-byte file
    // looks for one ending at 4872. ReadApeTag leaves `ape` empty when none ends there.
    if (size > 0) ReadApeTag(file, v1Found ? size - 128 : size, ape);
    return ape;
}

// Each field from the first tag that holds it.
Mp3Tags Pick(const cMP3ID3v2& v2, const ApeFields& ape, const cMP3ID3v1& v1) {
    // A value of blanks counts as absent, so a field of spaces falls through to the next tag; the
    // value taken is trimmed.
    auto pick = [](std::initializer_list<QString> values) {
        for (const QString& v : values)
            if (const QString t = v.trimmed(); !t.isEmpty()) return t;
        return QString();
    };
    Mp3Tags out;
    out.Title = pick({v2.Title(), ape.Title, v1.Title()});
    out.Artist = pick({v2.Artist(), ape.Artist, v1.Artist()});
    out.Album = pick({v2.Album(), ape.Album, v1.Album()});
    out.Year = pick({v2.Year(), ape.Year, v1.Year()});
    // ID3v1 track 0 means no track, so it gives an empty string rather than "0".
    out.Track = pick({v2.Track(), ape.Track, v1.Track() ? QString::number(v1.Track()) : QString()});
    out.Genre = pick({v2.Genres().join(QStringLiteral(" / ")), ape.Genre, v1.GenreName(v1.Genre())});
    // Some writers keep the comment in a user text frame named "comment".
    out.Comment = pick({v2.Comment(), UserText(v2, QStringLiteral("comment")), ape.Comment, v1.Comment()});
    return out;
}

template <typename Read> bool ReadAll(Mp3Tags& out, Read&& read) {
    out = Mp3Tags();
    cMP3ID3v2 v2;
    cMP3ID3v1 v1;
    ApeFields ape;
    try {
        read(v2, v1, ape);
    } catch (const TagError&) {
        return false;
    }
    out = Pick(v2, ape, v1);
    return true;
}

} // namespace

bool ReadMp3Tags(const QString& path, Mp3Tags& out) {
    return ReadAll(out, [&](cMP3ID3v2& v2, cMP3ID3v1& v1, ApeFields& ape) {
        v2.setMP3File(path);
        v1.setMP3File(path);
        TagFile file;
        // A failed open here only loses the APE fields; the two readers above have already raised
        // for a path they cannot open.
        if (file.OpenRead(path)) ape = ApeOf(file, v1.HasID3v1Tag());
    });
}

bool ReadMp3Tags(int fd, qint64 size, Mp3Tags& out) {
    return ReadAll(out, [&](cMP3ID3v2& v2, cMP3ID3v1& v1, ApeFields& ape) {
        v2.ReadFromDescriptor(fd, size);
        v1.ReadFromDescriptor(fd, size);
        TagFile file;
        // Borrowed, so the descriptor stays open when `file` goes out of scope.
        file.Borrow(fd, size);
        ape = ApeOf(file, v1.HasID3v1Tag());
    });
}

bool ReadId3v2Tags(const QByteArray& tag, Mp3Tags& out) {
    out = Mp3Tags();
    cMP3ID3v2 v2;
    try {
        v2.ReadFromBytes(tag);
    } catch (const TagError&) {
        return false;
    }
    if (!v2.HasID3v2Tag()) return false;
    cMP3ID3v1 none;
    // A default ID3v1 object has empty text and track 0 but genre 0, so only the genre needs
    // setting to the reader's value for no record.
    none.setGenre(255); // no record, no genre
    out = Pick(v2, ApeFields(), none);
    return true;
}

} // namespace id3
