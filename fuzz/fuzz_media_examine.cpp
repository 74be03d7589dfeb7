// The whole examination a media worker runs on a file it is handed (what
// media::Examine and media::ReadTags ask it), on any bytes: the file's own
// headers, the MP3 frame reader, FFmpeg's probing and the tag readers behind it.
// The last byte of an input picks the file's name (its extension says what
// is tried first) and the request; the bytes before it are the file. Every
// answer must be one the program takes from a worker: an answer it refuses
// counts as the worker's failure, not as what the file is.
#include "FuzzSupport.h"

#include "files/Descriptor.h"
#include "readers/MediaExamine.h"
#include "wire/WorkerMessages.h"

#include <QFile>

#include <fcntl.h>

using wire::Examination;
using wire::MediaFacts;
using wire::TagTexts;

namespace {

const char* const kNames[8] = {"input.mp3", "input.ogg",  "input.flac", "input.wav",
                               "input.wma", "input.opus", "input",      "INPUT.MP3"};

bool TagsFitTheWire(const TagTexts& t) {
    for (const QString* s : {&t.title, &t.artist, &t.album, &t.year, &t.track, &t.genre, &t.comment})
        if (s->size() > wire::kMaxTagChars) return false;
    return true;
}

bool SameTags(const TagTexts& a, const TagTexts& b) {
    return a.title == b.title && a.artist == b.artist && a.album == b.album && a.year == b.year &&
           a.track == b.track && a.genre == b.genre && a.comment == b.comment;
}

void CheckFacts(const MediaFacts& facts, qint64 fileBytes) {
    MediaFacts taken;
    if (!wire::Decode(wire::Encode(facts), taken, fileBytes))
        fuzzing::Broken("an answer the program refuses");
    if (facts.result != Examination::Ok) return;
    if (!TagsFitTheWire(facts.tags)) fuzzing::Broken("a tag text longer than the wire carries");
    if (taken.durationMs != facts.durationMs || taken.sampleRate != facts.sampleRate ||
        taken.channels != facts.channels || taken.bitsPerSample != facts.bitsPerSample ||
        taken.bitRateKbps != facts.bitRateKbps || taken.mp3 != facts.mp3 ||
        taken.tagsRead != facts.tagsRead || !SameTags(taken.tags, facts.tags))
        fuzzing::Broken("facts the wire changes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t pick = data[size - 1];
    const size_t fileBytes = size - 1;
    const QString name = QString::fromLatin1(kNames[pick & 7]);
    const QString path = fuzzing::WriteScratch(name, data, fileBytes);
    // Opened as the program opens a file for a worker.
    const files::Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    switch ((pick >> 3) % 3) {
    case 0: // adding files, the converter, the player: the size comes as the program found it
        CheckFacts(readers::ExamineMedia(file.get(), name, qint64(fileBytes)), qint64(fileBytes));
        break;
    case 1: // FFmpeg's reading alone, which the headers must agree with
        CheckFacts(readers::ExamineMediaWithFFmpeg(file.get(), name), qint64(fileBytes));
        break;
    case 2: { // the tags of a file not examined before
        wire::TagsRead read;
        read.read = readers::ReadTagTexts(file.get(), name, read.tags);
        wire::TagsRead taken;
        if (!wire::Decode(wire::Encode(read), taken)) fuzzing::Broken("an answer the program refuses");
        if (!TagsFitTheWire(read.tags)) fuzzing::Broken("a tag text longer than the wire carries");
        if (taken.read != read.read || !SameTags(taken.tags, read.tags))
            fuzzing::Broken("tags the wire changes");
        break;
    }
    }
    return 0;
}
