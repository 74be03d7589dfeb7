#pragma once

// The memory of a library opened with dlopen, saved once and put back at
// will: its writable data and every heap block it holds. For a library that
// keeps state from one call to the next where none of its own calls resets
// it (the speech engine's wave generator), this starts each use from the
// state it had when it was set up, without loading it again.
//
// The blocks are known because the library's own calls to malloc, calloc,
// realloc, strdup and free are sent through this image (its relocation slots
// for them are pointed here); the blocks come from the process's allocator
// all the same. Only one image per process. Objects that other libraries
// hand the library (their own heap) are not part of it: the caller makes
// the library let go of those before the memory is put back.

#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace components {

class LibraryImage {
public:
    LibraryImage() = default;
    LibraryImage(const LibraryImage&) = delete;
    LibraryImage& operator=(const LibraryImage&) = delete;

    // Sends the heap calls of the library behind `handle` (from dlopen)
    // through this image. Call before anything calls into the library. False
    // when that cannot be done (another image tracks, the library's
    // relocations are of a kind not handled here, or it gets memory through a
    // call not followed here); the image then saves nothing.
    bool Track(void* handle);
    bool Tracking() const { return !m_data.empty(); }
    // Saves the library's writable data and the contents of the blocks it
    // holds now. Nothing may run in the library meanwhile.
    void Save();
    bool Saved() const { return m_saved; }
    // Puts back what Save saved: the blocks allocated since are freed, those
    // freed since come back, and every saved byte is as it was. Nothing may
    // run in the library meanwhile.
    void Restore();

    // The heap calls of the library end here (called through its slots).
    void* Allocated(void* block, size_t size);
    void* Reallocate(void* block, size_t size);
    void Free(void* block);

private:
    struct Range {
        unsigned char* start = nullptr;
        size_t size = 0;
        std::vector<unsigned char> saved;
    };
    struct Block {
        size_t size = 0;
        bool saved = false;    // part of what Save saved
        bool released = false; // freed by the library since: kept until Restore
        std::vector<unsigned char> contents;
    };

    std::vector<Range> m_data; // the library's writable data outside its read-only-after-relocation part
    std::unordered_map<void*, Block> m_blocks;
    bool m_saved = false;
    std::mutex m_lock; // the heap calls may come from any thread of the library
};

} // namespace components
