/*
 * Reads the header of a RIFF/WAVE file by walking its chunks from offset 12, keeping the "fmt "
 * chunk and stopping at the first "data" chunk that follows it. The result is a WavLayout holding
 * the sample kind, the frame size, the offset of the first frame and the number of whole frames,
 * from which callers read samples themselves. WavHeader writes a header back around the saved "fmt
 * " bytes. WavToFloat turns raw little-endian samples of the layout's kind into floats. The path
 * overload only opens the file and delegates.
 */
#include "audio/WavFile.h"

#include "wire/AudioLimits.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace audio {

using wire::kMaxChannels;

namespace {

// Values of the format tag, the first field of the "fmt " chunk.
constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;

// Little-endian reads from a raw pointer; callers make sure the bytes exist.
quint16 U16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 U32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

} // namespace

bool ReadWavLayout(QIODevice& file, WavLayout* layout, QString* error) {
    // Writes the reason only when the caller passed an error string.
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const qint64 fileSize = file.size();
    char riff[12];
    // The first 12 bytes must be "RIFF", a size that is not checked, and "WAVE".
    if (!file.seek(0) || file.read(riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return fail(QStringLiteral("The file is not a WAV file."));

    WavLayout out;
    bool haveFmt = false;
    qint64 pos = 12;
    // Each pass reads an 8-byte chunk header at pos: a 4-byte id, then a 4-byte little-endian body
    // size.
    for (;;) {
        char head[8];
        // Running out of headers is reported by what is missing: the format when no "fmt " chunk
        // was seen, otherwise the data.
        if (!file.seek(pos) || file.read(head, 8) != 8)
            return fail(haveFmt ? QStringLiteral("The WAV file holds no audio data.")
                                : QStringLiteral("The WAV file has no format description."));
        const quint32 size = U32(head + 4);
        const qint64 body = pos + 8;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            // A body shorter than 16 bytes lacks the fields read below; a body over 4096 bytes is
            // refused.
            if (size < 16 || size > 4096)
                return fail(QStringLiteral("The WAV file's format description is damaged."));
            // After the 8-byte header read, the device is positioned at the body.
            out.fmtChunk = file.read(size);
            if (out.fmtChunk.size() != qint64(size))
                return fail(QStringLiteral("The WAV file's format description is damaged."));
            const char* f = out.fmtChunk.constData();
            quint16 tag = U16(f);
            out.channels = U16(f + 2);
            out.rate = qint32(U32(f + 4));
            out.blockAlign = U16(f + 12);
            out.bits = U16(f + 14);
            // The extensible header needs 40 bytes to reach the sub-format at offset 24.
            if (tag == kFormatExtensible) {
                if (size < 40) return fail(QStringLiteral("The WAV file's format description is damaged."));
                // The sub-format GUID starts with the plain format tag.
                tag = U16(f + 24);
            }
            if (out.channels < 1 || out.rate < 1 || out.blockAlign < 1)
                return fail(QStringLiteral("The WAV file's format description is damaged."));
            if (out.channels > kMaxChannels)
                return fail(QStringLiteral("The WAV file has %1 channels; at most %2 can be used.")
                                .arg(out.channels)
                                .arg(kMaxChannels));
            // The container width comes from blockAlign, not from the declared bits. For example,
            // blockAlign 6 with 2 channels gives 24. blockAlign 1 with 3 channels gives 2, and
            // since 2*3 is not 8, the layout is rejected.
            const qint32 container = out.blockAlign * 8 / out.channels;
            if (container * out.channels != out.blockAlign * 8)
                return fail(QStringLiteral("The WAV file's format description is damaged."));
            // The declared bits field is overwritten with the container width.
            out.bits = container;
            if (tag == kFormatPcm && container == 8)
                out.sample = WavLayout::Sample::U8;
            else if (tag == kFormatPcm && container == 16)
                out.sample = WavLayout::Sample::S16;
            else if (tag == kFormatPcm && container == 24)
                out.sample = WavLayout::Sample::S24;
            else if (tag == kFormatPcm && container == 32)
                out.sample = WavLayout::Sample::S32;
            else if (tag == kFormatFloat && container == 32)
                out.sample = WavLayout::Sample::F32;
            else if (tag == kFormatFloat && container == 64)
                out.sample = WavLayout::Sample::F64;
            else
                return fail(QStringLiteral("The WAV file's sample format (%1, %2 bits) is not supported.")
                                .arg(tag)
                                .arg(container));
            haveFmt = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            // A "data" chunk before any "fmt " chunk is rejected.
            if (!haveFmt) return fail(QStringLiteral("The WAV file has no format description."));
            out.dataOffset = body;
            // Writers that stream leave the size at 0 or 0xFFFFFFFF; what the file holds decides.
            qint64 bytes = fileSize - body;
            // The declared size wins only when it is real and smaller than what remains. For
            // example, with the body at 44, a file of 1000044 bytes and a declared 2000000,
            // 1000000 bytes are used.
            if (size != 0 && size != 0xFFFFFFFFu && qint64(size) < bytes) bytes = size;
            // Integer division drops a trailing partial frame: 1000000 bytes at blockAlign 4 give
            // 250000 frames.
            out.frames = bytes > 0 ? bytes / out.blockAlign : 0;
            *layout = out;
            return true;
        }
        // Chunk bodies are padded to an even length. For example, a chunk at 12 with size 25 puts
        // the next header at 12+8+25+1 = 46.
        pos = body + qint64(size) + (size & 1);
        if (pos >= fileSize)
            return fail(haveFmt ? QStringLiteral("The WAV file holds no audio data.")
                                : QStringLiteral("The WAV file has no format description."));
    }
}

bool ReadWavLayout(const QString& path, WavLayout* layout, QString* error) {
    QFile file(path);
    // On failure, the message names the path and gives Qt's error text.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("The file %1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    return ReadWavLayout(file, layout, error);
}

QByteArray WavHeader(const WavLayout& layout, qint64 dataBytes) {
    QByteArray h;
    auto u32 = [&h](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        h.append(b, 4);
    };
    // The "fmt " body is padded to an even length in the RIFF size.
    const qint64 fmtPadded = layout.fmtChunk.size() + (layout.fmtChunk.size() & 1);
    // The RIFF size counts "WAVE" (4), the fmt header (8), the padded fmt body, the data header
    // (8), the data and its pad byte. For example, a 16-byte fmt body and 1000 data bytes give
    // 1036, in a 44-byte header.
    const qint64 riffSize = 4 + 8 + fmtPadded + 8 + dataBytes + (dataBytes & 1);
    h.append("RIFF", 4);
    // Sizes beyond 32 bits are clipped to 0xFFFFFFFF, a value ReadWavLayout treats as an unknown
    // size, measuring from the file length instead.
    u32(quint32(qMin<qint64>(riffSize, 0xFFFFFFFFll)));
    h.append("WAVE", 4);
    h.append("fmt ", 4);
    u32(quint32(layout.fmtChunk.size()));
    h.append(layout.fmtChunk);
    // Pad byte after an odd-length fmt body.
    if (layout.fmtChunk.size() & 1) h.append('\0');
    h.append("data", 4);
    // The header ends with the data size field, so the samples follow it directly.
    u32(quint32(qMin<qint64>(dataBytes, 0xFFFFFFFFll)));
    return h;
}

void WavToFloat(const WavLayout& layout, const char* data, qint64 frames, float* out) {
    // n counts samples across all channels; out must have room for n floats.
    const qint64 n = frames * layout.channels;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    switch (layout.sample) {
    case WavLayout::Sample::U8:
        for (qint64 i = 0; i < n; ++i)
            out[i] = (float(p[i]) - 128.0f) / 128.0f;
        break;
    case WavLayout::Sample::S16:
        for (qint64 i = 0; i < n; ++i)
            out[i] = float(qint16(quint16(p[2 * i] | (p[2 * i + 1] << 8)))) / 32768.0f;
        break;
    case WavLayout::Sample::S24:
        for (qint64 i = 0; i < n; ++i) {
            // The three bytes fill the top of a 32-bit value, so shifting it back down by 8
            // carries the sign. For example, FF FF FF gives -1, then -1/8388608.
            const qint32 v =
                qint32(quint32(p[3 * i]) << 8 | quint32(p[3 * i + 1]) << 16 | quint32(p[3 * i + 2]) << 24);
            out[i] = float(v >> 8) / 8388608.0f;
        }
        break;
    case WavLayout::Sample::S32:
        for (qint64 i = 0; i < n; ++i)
            out[i] = float(qFromLittleEndian<qint32>(p + 4 * i)) / 2147483648.0f;
        break;
    case WavLayout::Sample::F32:
        for (qint64 i = 0; i < n; ++i) {
            float v;
            // memcpy avoids unaligned float access; qFromLittleEndian swaps the bytes only on
            // big-endian hosts.
            std::memcpy(&v, p + 4 * i, 4);
            out[i] = qFromLittleEndian(v);
        }
        break;
    case WavLayout::Sample::F64:
        for (qint64 i = 0; i < n; ++i) {
            double v;
            std::memcpy(&v, p + 8 * i, 8);
            // Doubles are narrowed to float.
            out[i] = float(qFromLittleEndian(v));
        }
        break;
    }
}

} // namespace audio
