/*
 * Produces one key stream in 64-byte blocks and XORs it into the buffers passed to apply(). A
 * successful init() must come first; after that, m_used and m_counter carry the position from call
 * to call, so values must be passed in document order.
 */
#include "Common/Interchange/InnerStream.h"

#include <cstring>

#include <sodium.h>

#include "Common/DataLib/SecureWipe.h"
#include "Common/Interchange/KdbxCrypto.h"

InnerStream::~InnerStream()
{
    secureWipe(m_key, sizeof m_key);
    secureWipe(m_block, sizeof m_block);
}

bool InnerStream::init(uint32_t algorithm, const ByteBuffer& key)
{
    // 64 marks the block as spent, so the first apply() calls refill().
    m_used = 64;
    m_counter = 0;
    if (algorithm == Salsa20) {
        KdbxCrypto::sha256(key.data(), key.size(), m_key);
        static const uint8_t nonce[8] = {0xE8, 0x30, 0x09, 0x4B, 0x97, 0x20, 0x5D, 0x2A};
        std::memcpy(m_nonce, nonce, 8);
    } else if (algorithm == ChaCha20) {
        uint8_t hash[64];
        KdbxCrypto::sha512(key.data(), key.size(), hash);
        std::memcpy(m_key, hash, 32);
        std::memcpy(m_nonce, hash + 32, 12);
        secureWipe(hash, sizeof hash);
    } else {
        m_algorithm = None;
        return false;
    }
    m_algorithm = algorithm;
    return true;
}

void InnerStream::refill()
{
    std::memset(m_block, 0, sizeof m_block);
    if (m_algorithm == Salsa20)
        crypto_stream_salsa20_xor_ic(m_block, m_block, sizeof m_block, m_nonce, m_counter, m_key);
    else
        crypto_stream_chacha20_ietf_xor_ic(m_block, m_block, sizeof m_block, m_nonce, static_cast<uint32_t>(m_counter),
                                           m_key);
    ++m_counter;
    m_used = 0;
}

void InnerStream::apply(uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        // Values share blocks: after one of 10 bytes, one of 60 takes bytes 10 to 63, then 6 bytes
        // of the next block.
        if (m_used == 64)
            refill();
        data[i] ^= m_block[m_used++];
    }
}
