#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/DataLib/ByteBuffer.h"

// The cryptographic steps of KeePass databases (doc/import-export.md): hashes,
// the block keys of the HMAC stream, the two key derivations and the two
// outer ciphers. Every key and plaintext stays in wiping buffers.
class KdbxCrypto {
public:
    static void sha256(const uint8_t* data, size_t size, uint8_t out[32]);
    static void sha512(const uint8_t* data, size_t size, uint8_t out[64]);
    static void hmacSha256(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size, uint8_t out[32]);
    // SHA-512 of the block index (64-bit little-endian) and the 64-byte HMAC
    // base key.
    static void blockKey(const uint8_t baseKey[64], uint64_t index, uint8_t out[64]);
    // AES-KDF: the 32-byte key encrypted rounds times with AES-256-ECB under
    // the seed, then hashed with SHA-256. false when the cipher fails.
    [[nodiscard]] static bool aesKdf(const uint8_t key[32], const uint8_t seed[32], uint64_t rounds, uint8_t out[32]);
    // Argon2d (id false) or Argon2id of the 32-byte key; memory in KiB.
    [[nodiscard]] static bool argon2(bool id, const uint8_t key[32], const ByteBuffer& salt, uint32_t parallelism,
                                     uint32_t memoryKiB, uint32_t iterations, uint32_t version,
                                     const ByteBuffer& secret, const ByteBuffer& associated, uint8_t out[32]);
    // AES-256-CBC with PKCS#7 padding; false for a wrong padding (the usual
    // sign of a wrong key) or a length that is not a whole number of blocks.
    [[nodiscard]] static bool aesCbcDecrypt(const uint8_t key[32], const uint8_t iv[16], const uint8_t* data,
                                            size_t size, ByteBuffer& out);
    // ChaCha20 (RFC 8439, counter 0) with a 12-byte nonce.
    static void chacha20(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* data, size_t size,
                         ByteBuffer& out);
};
