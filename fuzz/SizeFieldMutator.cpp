// A mutator for the targets that read RIFF files and ID3v2 tags. FFmpeg is
// not built for coverage, so the fuzzer cannot see that a size field it
// changed took the reader somewhere new: a header whose chunk and the
// sub-chunk inside it both claim gigabytes takes two blind changes at two
// exact places, which random byte mutations seldom make together. Half of the mutations here are libFuzzer's
// own; the other half find the input's size fields (RIFF, RIFX and RF64 chunks, the sub-chunks of a LIST, the
// ID3v2 tag at the start or in an "ID3 " chunk and its frames) and make one of them claim more than the input
// holds, often with the containers around it claiming as much, so that the reader meets the claim instead of
// stopping at the container's end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

enum class Coding { Little, Big, Syncsafe };

struct Field {
    size_t at;  // offset of the 4-byte size
    size_t end; // where what it sizes begins (the claim counts from here)
    Coding coding;
    int parent; // index of the enclosing container's field, or -1
};

uint32_t Get32(const uint8_t* p, Coding coding) {
    switch (coding) {
    case Coding::Little:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    case Coding::Big:
        return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
    case Coding::Syncsafe:
        return uint32_t(p[3] & 0x7f) | uint32_t(p[2] & 0x7f) << 7 | uint32_t(p[1] & 0x7f) << 14 |
               uint32_t(p[0] & 0x7f) << 21;
    }
    return 0;
}

void Put32(uint8_t* p, uint32_t v, Coding coding) {
    switch (coding) {
    case Coding::Little:
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(v >> (8 * i));
        break;
    case Coding::Big:
        for (int i = 0; i < 4; ++i)
            p[3 - i] = uint8_t(v >> (8 * i));
        break;
    case Coding::Syncsafe:
        v = std::min<uint32_t>(v, 0x0fffffff);
        for (int i = 0; i < 4; ++i)
            p[3 - i] = uint8_t((v >> (7 * i)) & 0x7f);
        break;
    }
}

// The ID3v2 tag at `at` and its frames.
void Id3Fields(const uint8_t* data, size_t size, size_t at, int parent, std::vector<Field>* fields) {
    if (at + 10 > size || std::memcmp(data + at, "ID3", 3) != 0) return;
    const uint8_t version = data[at + 3];
    fields->push_back({at + 6, at + 10, Coding::Syncsafe, parent});
    const int tag = int(fields->size()) - 1;
    const size_t end = std::min<size_t>(size, at + 10 + Get32(data + at + 6, Coding::Syncsafe));
    const Coding frameCoding = version >= 4 ? Coding::Syncsafe : Coding::Big;
    for (size_t frame = at + 10; frame + 10 <= end && data[frame] != 0;) {
        fields->push_back({frame + 4, frame + 10, frameCoding, tag});
        const uint64_t next = uint64_t(frame) + 10 + Get32(data + frame + 4, frameCoding);
        if (next > end) break;
        frame = size_t(next);
    }
}

// The chunks from `at` up to `end`, each under `parent`; a LIST's
// sub-chunks and an "ID3 " chunk's tag in turn.
void ChunkFields(const uint8_t* data, size_t size, size_t at, size_t end, Coding coding, int parent,
                 int depth, std::vector<Field>* fields) {
    while (at + 8 <= end) {
        fields->push_back({at + 4, at + 8, coding, parent});
        const int self = int(fields->size()) - 1;
        const uint32_t length = Get32(data + at + 4, coding);
        const size_t body = at + 8;
        const size_t bodyEnd = size_t(std::min<uint64_t>(uint64_t(body) + length, end));
        if (depth < 2 && (std::memcmp(data + at, "LIST", 4) == 0 || std::memcmp(data + at, "list", 4) == 0))
            ChunkFields(data, size, body + 4, bodyEnd, coding, self, depth + 1, fields);
        else if (std::memcmp(data + at, "ID3 ", 4) == 0 || std::memcmp(data + at, "id3 ", 4) == 0)
            Id3Fields(data, size, body, self, fields);
        const uint64_t next = uint64_t(body) + length + (length & 1);
        if (next > end) break;
        at = size_t(next);
    }
}

std::vector<Field> SizeFields(const uint8_t* data, size_t size) {
    std::vector<Field> fields;
    if (size >= 12 && (std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "RIFX", 4) == 0 ||
                       std::memcmp(data, "RF64", 4) == 0)) {
        const Coding coding = std::memcmp(data, "RIFX", 4) == 0 ? Coding::Big : Coding::Little;
        fields.push_back({4, 8, coding, -1});
        ChunkFields(data, size, 12, size, coding, 0, 0, &fields);
    } else {
        Id3Fields(data, size, 0, -1, &fields);
    }
    return fields;
}

// A size that claims more than the input holds past `end`.
uint32_t Claim(std::minstd_rand& rng, size_t size, size_t end) {
    const uint32_t rest = uint32_t(size > end ? size - end : 0);
    switch (rng() % 6) {
    case 0:
        return 0xffffffffu;
    case 1:
        return 0x7fffffffu;
    case 2: // just past the end
        return rest + 1 + uint32_t(rng() % 64);
    case 3: // a power of two from 64 KB up
        return 1u << (16 + rng() % 16);
    default: // anywhere from 128 MB up
        return 0x08000000u + uint32_t(rng() % 0xf8000000u);
    }
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::minstd_rand rng(seed);
    if (rng() % 2) return LLVMFuzzerMutate(data, size, maxSize);
    const std::vector<Field> fields = SizeFields(data, size);
    if (fields.empty()) return LLVMFuzzerMutate(data, size, maxSize);
    const Field& chosen = fields[rng() % fields.size()];
    Put32(data + chosen.at, Claim(rng, size, chosen.end), chosen.coding);
    uint64_t claimedEnd = chosen.end + uint64_t(Get32(data + chosen.at, chosen.coding));
    // Most often the containers claim at least as far, so that the claim is
    // read rather than cut at a container's end.
    if (rng() % 4 != 0) {
        for (int up = chosen.parent; up >= 0; up = fields[size_t(up)].parent) {
            const Field& f = fields[size_t(up)];
            const uint64_t needed = claimedEnd - f.end;
            if (Get32(data + f.at, f.coding) < needed)
                Put32(data + f.at, uint32_t(std::min<uint64_t>(needed, 0xffffffffu)), f.coding);
            claimedEnd = f.end + Get32(data + f.at, f.coding);
        }
    }
    return size;
}
