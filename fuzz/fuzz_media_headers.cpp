// The header readers of Ogg, FLAC, WAV and WMA files (what adding files
// learns of them without FFmpeg) on any bytes.
#include "FuzzSupport.h"

#include "files/Descriptor.h"
#include "readers/MediaHeaders.h"
#include "wire/AudioLimits.h"

#include <QFile>

#include <fcntl.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzzing::WriteScratch(QStringLiteral("input"), data, size);
    wire::MediaFacts facts;
    const files::Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!readers::ReadMediaHeaders(file.get(), qint64(size), facts)) return 0;
    if (facts.result != wire::Examination::Ok || facts.sampleRate < wire::kMinSampleRate ||
        facts.sampleRate > wire::kMaxSampleRate || facts.channels < 1 ||
        facts.channels > wire::kMaxChannels || facts.durationMs <= 0 || facts.bitRateKbps < 0 ||
        !facts.tagsRead)
        fuzzing::Broken("facts the program does not take");
    return 0;
}
