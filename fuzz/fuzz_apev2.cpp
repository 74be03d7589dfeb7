// The APE tag at the end of an MP3 (what its tags are taken from after its
// ID3v2 tag, and before its ID3v1 record) on any bytes, read as the
// examination reads an MP3's tags; and the bounds FFmpeg reads such a tag
// through, which must keep within the file and claim no more than it holds.
#include "FuzzSupport.h"

#include "files/Descriptor.h"
#include "files/ReadFully.h"
#include "id3/Mp3Tags.h"
#include "readers/HeaderBounds.h"

#include <QFile>

#include <fcntl.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzzing::WriteScratch(QStringLiteral("input.mp3"), data, size);
    const files::Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    id3::Mp3Tags tags;
    id3::ReadMp3Tags(file.get(), qint64(size), tags);
    const int fd = file.get();
    const auto patches = readers::BoundHeaders(
        [fd](qint64 offset, char* into, qint64 length) {
            return std::max<qint64>(files::ReadFully(fd, offset, into, length), 0);
        },
        qint64(size));
    for (const readers::HeaderPatch& p : patches)
        if (p.offset < 0 || p.offset + p.bytes.size() > qint64(size))
            fuzzing::Broken("a patch outside the file");
    return 0;
}
