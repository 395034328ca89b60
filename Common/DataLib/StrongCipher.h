#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DLString.h"
#include "Common/DataLib/ProtectionHeader.h"
#include "Common/DataLib/SecureBytes.h"

// The keys of one password under one protection header, and the sealing of
// protected content with them (libsodium only):
//  - master key: Argon2id (crypto_pwhash) of the password's UTF-8 bytes with
//    the header's salt, passes and memory;
//  - three subkeys of it (crypto_kdf): the header key (password tag), the
//    content key (items and attached-file chunks) and the seal key (the tag
//    over the list of protected content);
//  - content: XChaCha20-Poly1305 (IETF), a fresh random 24-byte nonce per
//    sealed piece, associated data binding it to its archive, record, chunk
//    index, last-chunk flag and entry format.
// Layouts: doc/strong-protection.md. Keys live in locked memory that is
// wiped when freed. The object is immutable once derived; its const
// operations may be used from several threads at once.
class StrongCipher {
public:
    static constexpr size_t kNonceLength = 24;
    static constexpr size_t kMacLength = 16;
    static constexpr size_t kOverhead = kNonceLength + kMacLength; // per sealed piece
    static constexpr uint8_t kEntryFormat = 2;

    StrongCipher() = default;
    StrongCipher(const StrongCipher&) = delete;
    StrongCipher& operator=(const StrongCipher&) = delete;

    // Derives the keys. 29 for an empty password; 47 when the header holds
    // no password slot or parameters out of bounds; 40 when the memory for
    // the derivation or the locked key memory cannot be had.
    [[nodiscard]] int derive(const DLString& password, const ProtectionHeader& header);
    bool hasKeys() const noexcept { return m_keys.valid(); }

    // The password tag of the header under these keys, and its check in
    // constant time.
    ProtectionHeader::Tag passwordTag(const ProtectionHeader& header) const;
    bool checkPasswordTag(const ProtectionHeader& header) const;
    // The content seal: a tag over the archive identifier and the digest of
    // the protected content.
    ProtectionHeader::Tag sealTag(const ProtectionHeader::ArchiveId& id, const uint8_t digest[32]) const;
    bool checkSealTag(const ProtectionHeader::ArchiveId& id, const uint8_t digest[32],
                      const ProtectionHeader::Tag& tag) const;

    // An item's content: Base64 text (with its zero byte counted, as the
    // document stores blocks) of nonce, ciphertext and tag. 0, 27 (empty), 40.
    [[nodiscard]] int sealItem(const ProtectionHeader::ArchiveId& id, int32_t itemId, uint32_t originalSize,
                               const uint8_t* plain, size_t length, ByteBuffer& text) const;
    // 0; 28 when the text is too short or the check fails (damaged, altered,
    // or sealed for another place); 40.
    [[nodiscard]] int openItem(const ProtectionHeader::ArchiveId& id, int32_t itemId, uint32_t originalSize,
                               const ByteBuffer& text, ByteBuffer& plain) const;

    // One attached-file chunk into the caller's buffer of capacity bytes
    // (length + kOverhead are needed). 0, 27.
    [[nodiscard]] int sealChunk(const ProtectionHeader::ArchiveId& id, int32_t fileId, uint32_t index, bool last,
                                uint8_t entryFormat, const uint8_t* plain, size_t length, uint8_t* out, size_t capacity,
                                size_t& outLength) const;
    // 0; 28 when the chunk fails its check or does not fit.
    [[nodiscard]] int openChunk(const ProtectionHeader::ArchiveId& id, int32_t fileId, uint32_t index, bool last,
                                uint8_t entryFormat, const uint8_t* sealed, size_t length, uint8_t* out,
                                size_t capacity, size_t& outLength) const;

    // BLAKE2b-256 helper for the content digest (incremental).
    class Digest {
    public:
        Digest();
        void add(const void* data, size_t length);
        void addU32(uint32_t value);
        void finish(uint8_t out[32]);

    private:
        alignas(64) unsigned char m_state[384];
    };

private:
    const uint8_t* headerKey() const noexcept { return m_keys.data(); }
    const uint8_t* contentKey() const noexcept { return m_keys.data() + 32; }
    const uint8_t* sealKey() const noexcept { return m_keys.data() + 64; }

    SecureBytes m_keys; // header key, content key, seal key (32 bytes each)
};
