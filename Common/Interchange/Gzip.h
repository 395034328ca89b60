#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/DataLib/ByteBuffer.h"

// gzip (RFC 1952) streams of KeePass payloads and binaries. zlib's working
// memory is wiped when freed (the content is plaintext).
class Gzip {
public:
    enum Result { Ok, Damaged, TooLarge };
    // Inflates the whole stream into out; TooLarge once more than limit bytes
    // would come out.
    [[nodiscard]] static Result inflate(const uint8_t* data, size_t size, size_t limit, ByteBuffer& out);
};
