#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "Common/DataLib/SecureWipe.h"

// Allocator that wipes every block before giving it back, so growing or
// freeing a buffer never leaves plaintext or key bytes in freed memory.
template <typename T> struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <typename U> WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept
    {
        secureWipe(p, n * sizeof(T));
        ::operator delete(p);
    }
    template <typename U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

// The library's growable byte buffer: documents, compressed and encrypted
// data, Base64 text (whose length counts its terminating zero byte).
using ByteBuffer = std::vector<uint8_t, WipingAllocator<uint8_t>>;
