#pragma once

#include <cstddef>

// Working memory of the library's zlib streams. zlib keeps what it has just
// read or written in its window and history buffers: for protected content
// that is plaintext. Every block handed out here is wiped before it goes back
// to the heap, so nothing of that content stays behind in freed memory.
//
// allocate and release have the shapes of zlib's alloc_func and free_func;
// set them as a stream's zalloc and zfree (the opaque pointer is unused).
class ZlibMemory {
public:
    static void* allocate(void* opaque, unsigned items, unsigned size) noexcept;
    static void release(void* opaque, void* block) noexcept;

    // For tests: called with every released block and its size after it was
    // wiped and before it is freed. nullptr removes the observer.
    using ReleaseObserver = void (*)(const unsigned char* block, size_t size);
    static void setReleaseObserver(ReleaseObserver observer) noexcept;
};
