#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/DataLib/ByteBuffer.h"

// The inner stream cipher that hides a KeePass database's protected values:
// one key stream, consumed in document order by every protected value.
// Salsa20 (key SHA-256 of the stream key, fixed nonce) or ChaCha20 (key and
// nonce from SHA-512 of the stream key).
class InnerStream {
public:
    enum Algorithm : uint32_t { None = 0, Salsa20 = 2, ChaCha20 = 3 };
    InnerStream() = default;
    ~InnerStream();
    InnerStream(const InnerStream&) = delete;
    InnerStream& operator=(const InnerStream&) = delete;
    // false for an algorithm other than Salsa20 and ChaCha20.
    [[nodiscard]] bool init(uint32_t algorithm, const ByteBuffer& key);
    bool isReady() const noexcept { return m_algorithm != None; }
    // XORs the next key-stream bytes into data.
    void apply(uint8_t* data, size_t size);

private:
    void refill();
    uint32_t m_algorithm = None;
    uint8_t m_key[32]{};
    uint8_t m_nonce[12]{};
    uint8_t m_block[64]{};
    size_t m_used = 64;
    uint64_t m_counter = 0;
};
