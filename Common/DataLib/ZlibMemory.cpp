#include "Common/DataLib/ZlibMemory.h"

#include <cstdlib>
#include <limits>

#include "Common/DataLib/SecureWipe.h"

namespace {

// Every block carries its size in front, so that release knows how much to
// wipe (zlib's free function is given only the address).
struct alignas(std::max_align_t) BlockHeader {
    size_t size;
};

ZlibMemory::ReleaseObserver g_releaseObserver = nullptr;

} // namespace

void* ZlibMemory::allocate(void* opaque, unsigned items, unsigned size) noexcept
{
    (void)opaque;
    const size_t bytes = static_cast<size_t>(items) * static_cast<size_t>(size);
    if (bytes > std::numeric_limits<size_t>::max() - sizeof(BlockHeader))
        return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
    if (!header)
        return nullptr; // zlib reports Z_MEM_ERROR
    header->size = bytes;
    return header + 1;
}

void ZlibMemory::release(void* opaque, void* block) noexcept
{
    (void)opaque;
    if (!block)
        return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    secureWipe(block, header->size);
    if (g_releaseObserver)
        g_releaseObserver(static_cast<const unsigned char*>(block), header->size);
    std::free(header);
}

void ZlibMemory::setReleaseObserver(ReleaseObserver observer) noexcept
{
    g_releaseObserver = observer;
}
