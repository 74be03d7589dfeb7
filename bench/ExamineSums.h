// What the examining benchmarks read of a file, on each side: the length in
// milliseconds, the text fields' lengths, the year and the track number,
// summed, so that both sides read the same values and neither can skip one.
// TagLib is the yardstick only: this header is for the benchmarks that
// link it.
#pragma once

#include "components/cAudioConverter.h"

#include <QFile>
#include <QString>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

namespace bench {

// Ours, through the converter as the list reader uses it; 0 (and a failure
// counted) when the file does not open. `ms`: the length it was given.
inline qint64 ConverterSum(components::cAudioConverter& converter, const QString& f, int* failures,
                           qint64* ms = nullptr) {
    if (converter.OpenSource(f) != 0) {
        ++*failures;
        return 0;
    }
    const qint64 length = converter.Duration();
    if (ms) *ms = length;
    converter.ReadTags(f);
    const qint64 sum = converter.TagTitle().size() + converter.TagArtist().size() +
                       converter.TagAlbum().size() + converter.TagYear().toInt() +
                       converter.TagTrack().section(QLatin1Char('/'), 0, 0).toInt() +
                       converter.TagGenre().size() + converter.TagComment().size();
    converter.CloseSource();
    return length + sum;
}

// TagLib's, with its average audio properties.
inline qint64 TagLibSum(const QString& f) {
    TagLib::FileRef ref(QFile::encodeName(f).constData(), true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.tag() || !ref.audioProperties()) return 0;
    const TagLib::Tag* t = ref.tag();
    return ref.audioProperties()->lengthInMilliseconds() + t->title().size() + t->artist().size() +
           t->album().size() + t->year() + t->track() + t->genre().size() + t->comment().size();
}

} // namespace bench
