#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Common/DataLib/ByteBuffer.h"

// Base64 (RFC 4648, standard alphabet) as KeePass documents and key files use
// it. Decoding skips white space and accepts a missing final padding.
class Base64 {
public:
    // false for any other character, or a length that cannot be Base64.
    [[nodiscard]] static bool decode(std::string_view text, ByteBuffer& out);
    [[nodiscard]] static bool decode(std::u16string_view text, ByteBuffer& out);
    static std::string encode(const uint8_t* data, size_t size);
};
