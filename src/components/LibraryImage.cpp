#include "components/LibraryImage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace components {

namespace {

LibraryImage* g_image = nullptr; // the one image that tracks

void* HookMalloc(size_t size) {
    return g_image->Allocated(std::malloc(size), size);
}
void* HookCalloc(size_t count, size_t size) {
    // calloc refuses a product that overflows, so the product of a block it gave is exact.
    void* block = std::calloc(count, size);
    return g_image->Allocated(block, block ? count * size : 0);
}
void* HookRealloc(void* block, size_t size) {
    return g_image->Reallocate(block, size);
}
char* HookStrdup(const char* text) {
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy) std::memcpy(copy, text, size);
    return static_cast<char*>(g_image->Allocated(copy, size));
}
void HookFree(void* block) {
    g_image->Free(block);
}

struct Hook {
    std::string_view name;
    void* function;
};
const Hook kHooks[] = {{"malloc", reinterpret_cast<void*>(&HookMalloc)},
                       {"calloc", reinterpret_cast<void*>(&HookCalloc)},
                       {"realloc", reinterpret_cast<void*>(&HookRealloc)},
                       {"strdup", reinterpret_cast<void*>(&HookStrdup)},
                       {"free", reinterpret_cast<void*>(&HookFree)}};

// Calls that hand out memory for the caller to free, not followed here: a
// library that makes any of them cannot be tracked.
constexpr std::string_view kUnfollowed[] = {"strndup",       "wcsdup",    "reallocarray",  "posix_memalign",
                                            "aligned_alloc", "memalign",  "valloc",        "pvalloc",
                                            "asprintf",      "vasprintf", "getline",       "getdelim",
                                            "realpath",      "scandir",   "open_memstream"};

// The kinds of relocation that fill a slot with a function's address.
#if defined(__x86_64__)
constexpr std::array<unsigned, 3> kSlotTypes{R_X86_64_JUMP_SLOT, R_X86_64_GLOB_DAT, R_X86_64_64};
#elif defined(__aarch64__)
constexpr std::array<unsigned, 3> kSlotTypes{R_AARCH64_JUMP_SLOT, R_AARCH64_GLOB_DAT, R_AARCH64_ABS64};
#else
constexpr std::array<unsigned, 0> kSlotTypes{}; // this machine's are not read: nothing is tracked
#endif

bool IsSlotType(unsigned type) {
    for (unsigned t : kSlotTypes)
        if (t == type) return true;
    return false;
}

struct Segments {
    ElfW(Addr) base = 0;
    std::vector<std::pair<uintptr_t, uintptr_t>> writable; // [start, end) of each writable load segment
    uintptr_t relroStart = 0, relroEnd = 0;                // made read-only after relocation
};

int FindSegments(dl_phdr_info* info, size_t, void* data) {
    auto* s = static_cast<Segments*>(data);
    if (info->dlpi_addr != s->base) return 0;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + p.p_vaddr;
        if (p.p_type == PT_LOAD && (p.p_flags & PF_W))
            s->writable.emplace_back(start, start + p.p_memsz);
        else if (p.p_type == PT_GNU_RELRO) {
            // The loader protects whole pages only: the tail of the last page stays writable.
            s->relroStart = start & ~(page - 1);
            s->relroEnd = (start + p.p_memsz) & ~(page - 1);
        }
    }
    return 1;
}

// Writes a relocation slot, lifting the read-only protection of its page for
// the time it takes.
void WriteSlot(void** slot, void* value, const Segments& segments) {
    const auto at = uintptr_t(slot);
    if (at >= segments.relroStart && at < segments.relroEnd) {
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        void* start = reinterpret_cast<void*>(at & ~(page - 1));
        mprotect(start, page, PROT_READ | PROT_WRITE);
        *slot = value;
        mprotect(start, page, PROT_READ);
        return;
    }
    *slot = value;
}

} // namespace

bool LibraryImage::Track(void* handle) {
    if (g_image || !handle) return false;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return false;

    // The dynamic section: addresses are either relocated already or relative to the base.
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela) * tables[2] = {};
    size_t tableBytes[2] = {};
    auto at = [map](ElfW(Addr) value) { return value < map->l_addr ? value + map->l_addr : value; };
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB:
            symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr));
            break;
        case DT_STRTAB:
            names = reinterpret_cast<const char*>(at(d->d_un.d_ptr));
            break;
        case DT_JMPREL:
            tables[0] = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr));
            break;
        case DT_PLTRELSZ:
            tableBytes[0] = d->d_un.d_val;
            break;
        case DT_RELA:
            tables[1] = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr));
            break;
        case DT_RELASZ:
            tableBytes[1] = d->d_un.d_val;
            break;
        case DT_PLTREL:
            if (d->d_un.d_val != DT_RELA) return false;
            break;
        case DT_REL:
            return false; // relocations without addends: not read here
        default:
            break;
        }
    }
    if (!symbols || !names || kSlotTypes.empty()) return false;

    Segments segments;
    segments.base = map->l_addr;
    dl_iterate_phdr(&FindSegments, &segments);
    if (segments.writable.empty()) return false;

    // Every slot of an allocation call, and no call that allocates unseen.
    std::vector<std::pair<void**, void*>> slots;
    for (int t = 0; t < 2; ++t) {
        for (size_t i = 0; tables[t] && i < tableBytes[t] / sizeof(ElfW(Rela)); ++i) {
            const ElfW(Rela)& r = tables[t][i];
            const size_t symbol = ELF64_R_SYM(r.r_info);
            if (symbol == 0) continue;
            const std::string_view name = names + symbols[symbol].st_name;
            for (std::string_view unfollowed : kUnfollowed)
                if (name == unfollowed) return false;
            for (const Hook& hook : kHooks) {
                if (name != hook.name) continue;
                if (!IsSlotType(ELF64_R_TYPE(r.r_info)) || r.r_addend != 0) return false;
                slots.emplace_back(reinterpret_cast<void**>(map->l_addr + r.r_offset), hook.function);
            }
        }
    }

    g_image = this;
    for (const auto& [slot, function] : slots)
        WriteSlot(slot, function, segments);

    // What Save keeps: the writable segments less the part the loader made read-only.
    for (const auto& [start, end] : segments.writable) {
        auto add = [this](uintptr_t from, uintptr_t to) {
            if (to <= from) return;
            Range range;
            range.start = reinterpret_cast<unsigned char*>(from);
            range.size = to - from;
            m_data.push_back(std::move(range));
        };
        add(start, std::min(end, std::max(start, segments.relroStart)));
        add(std::max(start, segments.relroEnd), end);
    }
    return true;
}

void* LibraryImage::Allocated(void* block, size_t size) {
    if (!block) return nullptr;
    std::lock_guard lock(m_lock);
    m_blocks[block] = Block{size, false, false, {}};
    return block;
}

void* LibraryImage::Reallocate(void* block, size_t size) {
    if (!block) return Allocated(std::malloc(size), size);
    std::lock_guard lock(m_lock);
    const auto it = m_blocks.find(block);
    if (it != m_blocks.end() && it->second.saved) {
        // A saved block must stay for Restore: its contents move to a new one
        // (none for a size of 0, which frees).
        void* copy = size ? std::malloc(size) : nullptr;
        if (!copy && size) return nullptr;
        it->second.released = true;
        if (!copy) return nullptr;
        std::memcpy(copy, block, std::min(it->second.size, size));
        m_blocks[copy] = Block{size, false, false, {}};
        return copy;
    }
    // Not part of what was saved: resized where it is. A failed resize
    // leaves the block as it was, except that a size of 0 frees it.
    void* moved = std::realloc(block, size);
    if (!moved && size != 0) return nullptr;
    if (it != m_blocks.end()) m_blocks.erase(it);
    if (moved) m_blocks[moved] = Block{size, false, false, {}};
    return moved;
}

void LibraryImage::Free(void* block) {
    if (!block) return;
    {
        std::lock_guard lock(m_lock);
        const auto it = m_blocks.find(block);
        if (it != m_blocks.end()) {
            if (it->second.saved) {
                it->second.released = true;
                return;
            }
            m_blocks.erase(it);
        }
    }
    std::free(block);
}

void LibraryImage::Save() {
    if (!Tracking()) return;
    std::lock_guard lock(m_lock);
    for (Range& range : m_data)
        range.saved.assign(range.start, range.start + range.size);
    for (auto& [address, block] : m_blocks) {
        block.saved = true;
        block.released = false;
        const auto* bytes = static_cast<const unsigned char*>(address);
        block.contents.assign(bytes, bytes + block.size);
    }
    m_saved = true;
}

void LibraryImage::Restore() {
    if (!m_saved) return;
    std::lock_guard lock(m_lock);
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        if (!it->second.saved) {
            std::free(it->first);
            it = m_blocks.erase(it);
            continue;
        }
        it->second.released = false;
        if (it->second.size > 0) std::memcpy(it->first, it->second.contents.data(), it->second.size);
        ++it;
    }
    // Word by word, writing only what changed: the library's own threads may
    // be waiting on a lock or condition of its data, which no synthesis touches.
    for (const Range& range : m_data) {
        size_t i = 0;
        for (; i + sizeof(uint64_t) <= range.size; i += sizeof(uint64_t))
            if (std::memcmp(range.start + i, range.saved.data() + i, sizeof(uint64_t)) != 0)
                std::memcpy(range.start + i, range.saved.data() + i, sizeof(uint64_t));
        if (i < range.size && std::memcmp(range.start + i, range.saved.data() + i, range.size - i) != 0)
            std::memcpy(range.start + i, range.saved.data() + i, range.size - i);
    }
}

} // namespace components
