// What the examining benchmarks read of a file, on each side: the length in
// milliseconds, the text fields' lengths, the year and the track number,
// summed, so that both sides read the same values and neither can skip one;
// and the same values field by field, to say where the two sides differ.
// TagLib is the yardstick only: this header is for the benchmarks that
// link it.
#pragma once

#include "components/cAudioConverter.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/wavfile.h>

#include <cstdlib>
#include <utility>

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

// The tag TagLib reads from a file it opened: a WAV file's RIFF INFO list
// where it has no ID3v2 tag (TagLib 1.x's FileRef gives only the latter).
inline const TagLib::Tag* TagLibTag(const TagLib::FileRef& ref) {
    if (const auto* wav = dynamic_cast<const TagLib::RIFF::WAV::File*>(ref.file()))
        if (!wav->hasID3v2Tag() && wav->hasInfoTag()) return wav->InfoTag();
    return ref.tag();
}

// TagLib's, with its average audio properties.
inline qint64 TagLibSum(const QString& f) {
    TagLib::FileRef ref(QFile::encodeName(f).constData(), true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.tag() || !ref.audioProperties()) return 0;
    const TagLib::Tag* t = TagLibTag(ref);
    return ref.audioProperties()->lengthInMilliseconds() + t->title().size() + t->artist().size() +
           t->album().size() + t->year() + t->track() + t->genre().size() + t->comment().size();
}

// What a reader found in one file, as both readers can give it: the length in
// milliseconds, the text fields, and the year and track as numbers ("3/20" is
// track 3). `opened`: the reader could read the file at all.
struct Found {
    bool opened = false;
    qint64 ms = 0;
    QString title, artist, album, genre, comment;
    int year = 0, track = 0;
};

inline Found ReadOurs(components::cAudioConverter& converter, const QString& f) {
    Found r;
    r.opened = converter.OpenSource(f) == 0;
    if (!r.opened) return r;
    r.ms = converter.Duration();
    converter.ReadTags(f);
    r.title = converter.TagTitle();
    r.artist = converter.TagArtist();
    r.album = converter.TagAlbum();
    r.genre = converter.TagGenre();
    r.comment = converter.TagComment();
    r.year = converter.TagYear().toInt();
    r.track = converter.TagTrack().section(QLatin1Char('/'), 0, 0).toInt();
    converter.CloseSource();
    return r;
}

inline Found ReadTagLib(const QString& f) {
    Found r;
    TagLib::FileRef ref(QFile::encodeName(f).constData(), true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.tag() || !ref.audioProperties()) return r;
    r.opened = true;
    const TagLib::Tag* t = TagLibTag(ref);
    r.ms = ref.audioProperties()->lengthInMilliseconds();
    r.title = QString::fromStdString(t->title().to8Bit(true));
    r.artist = QString::fromStdString(t->artist().to8Bit(true));
    r.album = QString::fromStdString(t->album().to8Bit(true));
    r.genre = QString::fromStdString(t->genre().to8Bit(true));
    r.comment = QString::fromStdString(t->comment().to8Bit(true));
    r.year = int(t->year());
    r.track = int(t->track());
    return r;
}

// Where the two readers disagree about `f`, each field named with both
// values; empty when they agree. The lengths are compared only with
// `lengths` (a reader that estimates a length is held to the truth instead),
// and may differ by 1 ms: the converter truncates the length to whole
// milliseconds, TagLib rounds it.
inline QString Disagreement(const QString& f, const Found& ours, const Found& tagLib, bool lengths = true) {
    QStringList d;
    if (ours.opened != tagLib.opened)
        d << QStringLiteral("opened %1 / %2").arg(ours.opened).arg(tagLib.opened);
    if (lengths && std::llabs(ours.ms - tagLib.ms) > 1)
        d << QStringLiteral("length %1 ms / %2 ms").arg(ours.ms).arg(tagLib.ms);
    const std::pair<const char*, std::pair<QString, QString>> texts[] = {
        {"title", {ours.title, tagLib.title}},       {"artist", {ours.artist, tagLib.artist}},
        {"album", {ours.album, tagLib.album}},       {"genre", {ours.genre, tagLib.genre}},
        {"comment", {ours.comment, tagLib.comment}},
    };
    for (const auto& [name, values] : texts)
        if (values.first != values.second)
            d << QStringLiteral("%1 \"%2\" / \"%3\"").arg(name, values.first, values.second);
    if (ours.year != tagLib.year) d << QStringLiteral("year %1 / %2").arg(ours.year).arg(tagLib.year);
    if (ours.track != tagLib.track) d << QStringLiteral("track %1 / %2").arg(ours.track).arg(tagLib.track);
    return d.isEmpty() ? QString()
                       : QFileInfo(f).fileName() + QStringLiteral(" (ours / TagLib): ") + d.join(", ");
}

} // namespace bench
