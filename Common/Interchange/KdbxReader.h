#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/Interchange/CompositeKey.h"
#include "Common/Interchange/ImportedData.h"
#include "Common/Interchange/InterchangeError.h"

// Reads KeePass databases of versions 3.1 and 4.x (KDBX), as KeePassXC and
// KeePass 2 write them, from bytes in memory: the outer header, the key
// derivation (AES-KDF, Argon2d, Argon2id), the header checksum and HMAC
// (4.x), the HMAC block stream (4.x) or the hashed block stream (3.1), the
// outer cipher (AES-256-CBC, ChaCha20), gzip, the inner header (4.x) and the
// XML document with its inner stream cipher. doc/import-export.md describes
// the format and the bounds. Nothing is written anywhere; every decrypted byte
// stays in wiping buffers.
class KdbxReader {
public:
    // What the header says (for messages and tests).
    struct Header {
        uint32_t version = 0;  // major << 16 | minor
        bool chacha20 = false; // else AES-256-CBC
        bool compressed = false;
        enum Kdf { AesKdf, Argon2d, Argon2id } kdf = AesKdf;
    };

    // The most key-derivation work a file may ask for; beyond it the file is
    // refused with KdfTooCostly before any of it is done.
    struct KdfBounds {
        uint64_t aesRounds;
        uint64_t argon2Memory; // bytes
        uint64_t argon2Iterations;
        uint64_t argon2Parallelism;
        KdfBounds();
    };

    // bounds: nullptr for the import's bounds (doc/import-export.md).
    [[nodiscard]] static InterchangeError read(const uint8_t* data, size_t size, const CompositeKey& key,
                                               ImportedData& out, Header* header = nullptr,
                                               const KdfBounds* bounds = nullptr);
    // The file starts with the KeePass signature (any version).
    static bool looksLikeKdbx(const uint8_t* data, size_t size) noexcept;
};
