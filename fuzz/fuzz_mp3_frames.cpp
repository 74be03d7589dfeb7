// Reading an MP3's frames and VBR header (what adding files learns without decoding) on any bytes.
#include "FuzzSupport.h"

#include "files/Descriptor.h"
#include "readers/Mp3Frames.h"

#include <QFile>

#include <fcntl.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzzing::WriteScratch(QStringLiteral("input.mp3"), data, size);
    readers::Mp3Facts facts;
    const files::Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!readers::ReadMp3Frames(file.get(), qint64(size), facts)) return 0;
    if (facts.sampleRate <= 0 || facts.channels < 1 || facts.channels > 2 || facts.bitRateKbps < 0 ||
        facts.durationMs <= 0)
        fuzzing::Broken("facts no MP3 can have");
    return 0;
}
