#include "readers/HeaderBounds.h"

#include "id3/ID3v2Format.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace readers {

namespace {

constexpr qint64 kId3HeaderBytes = 10;
constexpr qint64 kChunkHeaderBytes = 8;
// Chunks walked before giving up: a real WAV file has a handful, and every
// step reads 8 bytes, so a file of tiny chunks is never walked for long.
constexpr int kMaxChunks = 4096;
// ID3v2 tags read one after another at the start of a file.
constexpr int kMaxLeadingTags = 64;

// The size of the ID3v2 tag whose header is `h` (without its header and
// footer), or -1 when `h` is not one.
qint64 Id3Size(const unsigned char* h) {
    if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xff || h[4] == 0xff) return -1;
    const char* size = reinterpret_cast<const char*>(h + 6);
    if (!id3::v2::IsSynchsafe(size)) return -1;
    return qint64(id3::v2::DecodeSynchsafe(size));
}

// Bounds the ID3v2 tag whose header is at `at` to end at `end`; returns the
// offset after the tag (as bounded), or -1 when there is no tag at `at`.
qint64 BoundId3(const ReadAt& read, qint64 at, qint64 end, std::vector<HeaderPatch>* out) {
    unsigned char h[kId3HeaderBytes];
    if (end - at < kId3HeaderBytes ||
        read(at, reinterpret_cast<char*>(h), kId3HeaderBytes) != kId3HeaderBytes)
        return -1;
    const qint64 size = Id3Size(h);
    if (size < 0) return -1;
    const qint64 room = end - at - kId3HeaderBytes;
    if (size <= room) return at + kId3HeaderBytes + size + ((h[5] & 0x10) ? kId3HeaderBytes : 0);
    out->push_back({at + 6, id3::v2::EncodeSynchsafe(quint32(room))});
    return end;
}

void BoundRiff(const ReadAt& read, qint64 start, qint64 fileSize, std::vector<HeaderPatch>* out) {
    char riff[12];
    if (read(start, riff, 12) != 12 || std::memcmp(riff + 8, "WAVE", 4) != 0) return;
    const bool bigEndian = std::memcmp(riff, "RIFX", 4) == 0;
    const bool wide = std::memcmp(riff, "RF64", 4) == 0 || std::memcmp(riff, "BW64", 4) == 0;
    if (!bigEndian && !wide && std::memcmp(riff, "RIFF", 4) != 0) return;
    auto u32 = [bigEndian](const char* p) {
        return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    };
    auto patch32 = [bigEndian](qint64 offset, quint32 v) {
        char b[4];
        if (bigEndian)
            qToBigEndian(v, b);
        else
            qToLittleEndian(v, b);
        return HeaderPatch{offset, QByteArray(b, 4)};
    };
    qint64 wideDataSize = -1; // RF64: the samples' size, from the "ds64" chunk
    qint64 pos = start + 12;
    for (int n = 0; n < kMaxChunks && fileSize - pos >= kChunkHeaderBytes; ++n) {
        char head[kChunkHeaderBytes];
        if (read(pos, head, kChunkHeaderBytes) != kChunkHeaderBytes) return;
        const qint64 body = pos + kChunkHeaderBytes;
        qint64 size = u32(head + 4);
        const qint64 room = fileSize - body;
        if (std::memcmp(head, "data", 4) == 0) {
            if (wide && size == 0xFFFFFFFFll && wideDataSize >= 0) size = wideDataSize;
            // The samples are read as far as the file holds them; nothing
            // after them can be reached when they run past its end.
            if (size > room) return;
        } else {
            if (wide && std::memcmp(head, "ds64", 4) == 0 && size >= 16 && room >= 16) {
                char d[8];
                if (read(body + 8, d, 8) == 8)
                    wideDataSize =
                        qint64(std::min<quint64>(qFromLittleEndian<quint64>(d), quint64(fileSize) + 1));
            }
            if (size > room) {
                out->push_back(patch32(pos + 4, quint32(room)));
                size = room;
            }
            if (std::memcmp(head, "ID3 ", 4) == 0 || std::memcmp(head, "id3 ", 4) == 0)
                BoundId3(read, body, body + size, out);
        }
        pos = body + size + (size & 1);
    }
}

// Items of an APE tag walked: the writers' own limit is far below.
constexpr int kMaxApeItems = 4096;

// The APE tag at the file's end, or before the ID3v1 record there: an item
// whose value claims more than the tag holds after it ends the tag, its
// footer counting the items before it only (FFmpeg allocates what an item
// claims before reading it; the tag classes stop there too). A tag
// claiming more than the file holds FFmpeg refuses itself.
void BoundApe(const ReadAt& read, qint64 fileSize, std::vector<HeaderPatch>* out) {
    char t[160];
    const qint64 n = std::min<qint64>(fileSize, sizeof t);
    if (read(fileSize - n, t, n) != n) return;
    const char* end = t + n;
    if (std::memcmp(end - 32, "APETAGEX", 8) != 0) {
        if (n < 160 || std::memcmp(end - 128, "TAG", 3) != 0 || std::memcmp(end - 160, "APETAGEX", 8) != 0)
            return;
        end -= 128;
    }
    const qint64 tagEnd = fileSize - (t + n - end);
    const qint64 tagBytes = qFromLittleEndian<quint32>(end - 20); // the items and this footer
    if (tagBytes < 32 || tagBytes > tagEnd) return;
    const qint64 itemsEnd = tagEnd - 32;
    const int count = int(std::min<quint32>(qFromLittleEndian<quint32>(end - 16), kMaxApeItems));
    qint64 pos = tagEnd - tagBytes;
    for (int i = 0; i < count && itemsEnd - pos >= 10; ++i) {
        char h[8 + 256]; // an item's sizes and its key, 255 bytes at most
        const qint64 got = read(pos, h, std::min<qint64>(sizeof h, itemsEnd - pos));
        if (got < 10) return;
        const void* nul = std::memchr(h + 8, '\0', size_t(got - 8));
        if (!nul) return;
        const qint64 valueAt = pos + (static_cast<const char*>(nul) - h) + 1;
        const qint64 size = qFromLittleEndian<quint32>(h);
        if (size > itemsEnd - valueAt) {
            char b[4];
            qToLittleEndian(quint32(i), b);
            out->push_back({itemsEnd + 16, QByteArray(b, 4)});
            return;
        }
        pos = valueAt + size;
    }
}

} // namespace

std::vector<HeaderPatch> BoundHeaders(const ReadAt& read, qint64 fileSize) {
    std::vector<HeaderPatch> out;
    qint64 pos = 0;
    for (int n = 0; n < kMaxLeadingTags; ++n) {
        const qint64 next = BoundId3(read, pos, fileSize, &out);
        if (next < 0) break;
        pos = next;
    }
    BoundRiff(read, pos, fileSize, &out);
    if (fileSize >= 32) BoundApe(read, fileSize, &out);
    return out;
}

void ApplyPatches(const std::vector<HeaderPatch>& patches, qint64 offset, char* data, qint64 length) {
    for (const HeaderPatch& p : patches) {
        const qint64 from = std::max(offset, p.offset);
        const qint64 to = std::min(offset + length, p.offset + qint64(p.bytes.size()));
        if (from < to)
            std::memcpy(data + (from - offset), p.bytes.constData() + (from - p.offset), size_t(to - from));
    }
}

} // namespace readers
