/*
 * Turns ID3 tag fields into the seven list texts, each capped at kMaxTagChars, with a full date
 * shortened to its year.
 */
#include "wire/Mp3TagTexts.h"

#include "id3/Mp3Tags.h"
#include "wire/WorkerProtocol.h"

namespace wire {

QString YearOfDate(const QString& date) {
    // "2001-03-14" gives "2001", while "2001/03" and "20015" stay whole.
    if (date.size() > 4 && date.at(4) != QLatin1Char('/')) {
        bool ok = false;
        date.left(4).toInt(&ok);
        if (ok && !date.at(4).isDigit()) return date.left(4);
    }
    return date;
}

TagTexts TagTextsOfMp3(const id3::Mp3Tags& tags) {
    const int n = wire::kMaxTagChars;
    TagTexts out;
    out.title = tags.Title.left(n);
    out.artist = tags.Artist.left(n);
    out.album = tags.Album.left(n);
    out.year = YearOfDate(tags.Year).left(n);
    out.track = tags.Track.left(n);
    out.genre = tags.Genre.left(n);
    out.comment = tags.Comment.left(n);
    return out;
}

} // namespace wire
