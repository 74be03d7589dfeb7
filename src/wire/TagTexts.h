// The seven tag texts of an audio file, as one record wherever they travel:
// read from a source (and over the worker wire), set on an output, kept for
// an item of a run and given to rows that are added.
#pragma once

#include <QString>

namespace wire {

struct TagTexts {
    QString title, artist, album, year, track, genre, comment;

    bool operator==(const TagTexts&) const = default;
};

} // namespace wire
