/*
 * Turns a password and a protection header into three 32-byte keys, then uses them to tag headers
 * and digests and to encrypt items and file chunks. derive has to succeed first, since it fills
 * the one buffer that the other keyed operations slice. Sealing and opening each rebuild the
 * associated data from the caller's arguments; it is not stored with the piece, so a wrong
 * argument surfaces as a failed decryption. Digest needs no keys, and its 32-byte result is the
 * input of the content seal.
 */
#include "Common/DataLib/StrongCipher.h"

#include <cstring>
#include <new>

#include <sodium.h>

#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/ErrorCode.h"

namespace {

constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES + 1] = "KstrvPr2";
// These numbers and the context select the subkeys. Changing one yields different keys, and
// archives written before would no longer open.
constexpr uint64_t kHeaderKeyId = 1;
constexpr uint64_t kContentKeyId = 2;
constexpr uint64_t kSealKeyId = 3;

// The stored layouts rely on these sizes, so a mismatch with the library has to stop the build.
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == StrongCipher::kNonceLength);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == StrongCipher::kMacLength);
static_assert(crypto_auth_hmacsha512256_BYTES == ProtectionHeader::kTagLength);
static_assert(crypto_kdf_KEYBYTES == 32);

// Writes the low byte first on every host: 0x01020304 becomes 04 03 02 01. Tags and associated
// data would otherwise differ between machines.
void putU32(uint8_t* p, uint32_t value) noexcept
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

// Associated data of an item: "KPI2", archive identifier, item identifier,
// original size, entry format.
constexpr size_t kItemAdLength = 4 + ProtectionHeader::kIdLength + 4 + 4 + 1;
// The fields start at 0, 4, 20, 24 and 28, which makes 29 bytes. A new or wider field needs the
// offsets and kItemAdLength changed together.
void itemAd(uint8_t* ad, const ProtectionHeader::ArchiveId& id, int32_t itemId, uint32_t originalSize)
{
    std::memcpy(ad, "KPI2", 4);
    std::memcpy(ad + 4, id.data(), id.size());
    putU32(ad + 20, static_cast<uint32_t>(itemId));
    putU32(ad + 24, originalSize);
    ad[28] = StrongCipher::kEntryFormat;
}

// Associated data of a chunk: "KPC2", archive identifier, file identifier,
// chunk index, last-chunk flag, entry format.
constexpr size_t kChunkAdLength = 4 + ProtectionHeader::kIdLength + 4 + 4 + 1 + 1;
// Items and chunks share the content key, so the different prefix keeps one from being accepted as
// the other. The index exposes reordered chunks, and the last-chunk flag exposes a file cut short
// at a chunk boundary.
void chunkAd(uint8_t* ad, const ProtectionHeader::ArchiveId& id, int32_t fileId, uint32_t index, bool last,
             uint8_t entryFormat)
{
    std::memcpy(ad, "KPC2", 4);
    std::memcpy(ad + 4, id.data(), id.size());
    putU32(ad + 20, static_cast<uint32_t>(fileId));
    putU32(ad + 24, index);
    ad[28] = last ? 1 : 0;
    ad[29] = entryFormat;
}

// Writes nonce, ciphertext and MAC in that order, so out needs length + 40 bytes. The nonce is
// drawn anew on each call because reusing one under the same key would break the encryption; 24
// random bytes make a repeat negligible.
int sealInto(const uint8_t* key, const uint8_t* ad, size_t adLength, const uint8_t* plain, size_t length, uint8_t* out)
{
    randombytes_buf(out, StrongCipher::kNonceLength);
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(out + StrongCipher::kNonceLength, &written, plain, length, ad,
                                                   adLength, nullptr, out, key) != 0)
        return DL_ENCRYPT_FAILED;
    return DL_OK;
}

int openInto(const uint8_t* key, const uint8_t* ad, size_t adLength, const uint8_t* sealed, size_t length, uint8_t* out)
{
    // Has to come before the subtraction below, which would wrap around for a length under 24.
    if (length < StrongCipher::kOverhead)
        return DL_DECRYPT_FAILED;
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(out, &written, nullptr, sealed + StrongCipher::kNonceLength,
                                                   length - StrongCipher::kNonceLength, ad, adLength, sealed, key) != 0)
        return DL_DECRYPT_FAILED;
    return DL_OK;
}

} // namespace

int StrongCipher::derive(const DLString& password, const ProtectionHeader& header)
{
    // Old keys go first, so after any failure hasKeys() is false rather than answering for an
    // earlier password.
    m_keys.reset();
    if (password.isEmpty())
        return DL_PASSWORD;
    // The product is checked as well as each value: 16 passes over 1 GiB are both in range, but 16
    // x 1048576 = 16777216 KiB exceeds the limit of 4194304. The cast keeps the multiplication in
    // 64 bits.
    if (!header.hasPassword() || header.ops() < ProtectionHeader::kMinOps || header.ops() > ProtectionHeader::kMaxOps ||
        header.memoryKiB() < ProtectionHeader::kMinMemoryKiB || header.memoryKiB() > ProtectionHeader::kMaxMemoryKiB ||
        uint64_t(header.ops()) * header.memoryKiB() > ProtectionHeader::kMaxWorkKiB)
        return DL_MALFORMED;
    if (sodium_init() < 0)
        return DL_NO_MEMORY;
    ByteBuffer utf8;
    const size_t length = DLCrypt::toUtf8(password, utf8);
    SecureBytes typed(utf8.data(), length);
    SecureBytes master(32);
    SecureBytes keys(96);
    if (!typed.valid() || !master.valid() || !keys.valid())
        return DL_NO_MEMORY;
    // The header counts KiB while crypto_pwhash takes bytes, hence the factor: 262144 KiB become
    // 268435456 bytes.
    if (crypto_pwhash(master.data(), master.size(), reinterpret_cast<const char*>(typed.data()), typed.size(),
                      header.salt().data(), header.ops(), size_t(header.memoryKiB()) * 1024,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return DL_NO_MEMORY; // libsodium fails only when the memory cannot be had
    crypto_kdf_derive_from_key(keys.data(), 32, kHeaderKeyId, kKdfContext, master.data());
    crypto_kdf_derive_from_key(keys.data() + 32, 32, kContentKeyId, kKdfContext, master.data());
    crypto_kdf_derive_from_key(keys.data() + 64, 32, kSealKeyId, kKdfContext, master.data());
    // Assigned last, so the object gets either the complete set of keys or none. The master key
    // and the typed copy are wiped when they leave scope.
    m_keys = std::move(keys);
    return DL_OK;
}

// Call only after derive has succeeded. The covered bytes end before the tag field, so a tag
// already in the header does not affect the result.
ProtectionHeader::Tag StrongCipher::passwordTag(const ProtectionHeader& header) const
{
    ProtectionHeader::Tag tag{};
    uint8_t bytes[ProtectionHeader::kTaggedLength];
    header.taggedBytes(bytes);
    crypto_auth_hmacsha512256(tag.data(), bytes, sizeof bytes, headerKey());
    return tag;
}

// False can mean missing keys, a wrong password or an altered header; the caller cannot tell these
// apart from the result.
bool StrongCipher::checkPasswordTag(const ProtectionHeader& header) const
{
    if (!hasKeys())
        return false;
    uint8_t bytes[ProtectionHeader::kTaggedLength];
    header.taggedBytes(bytes);
    return crypto_auth_hmacsha512256_verify(header.passwordTag().data(), bytes, sizeof bytes, headerKey()) == 0;
}

// The message is 4 + 16 + 32 = 52 bytes. With the archive identifier in it, a seal copied from
// another archive does not match even for an equal digest. Needs derived keys.
ProtectionHeader::Tag StrongCipher::sealTag(const ProtectionHeader::ArchiveId& id, const uint8_t digest[32]) const
{
    uint8_t message[4 + ProtectionHeader::kIdLength + 32];
    std::memcpy(message, "KPS2", 4);
    std::memcpy(message + 4, id.data(), id.size());
    std::memcpy(message + 20, digest, 32);
    ProtectionHeader::Tag tag{};
    crypto_auth_hmacsha512256(tag.data(), message, sizeof message, sealKey());
    return tag;
}

bool StrongCipher::checkSealTag(const ProtectionHeader::ArchiveId& id, const uint8_t digest[32],
                                const ProtectionHeader::Tag& tag) const
{
    if (!hasKeys())
        return false;
    const ProtectionHeader::Tag expected = sealTag(id, digest);
    return sodium_memcmp(expected.data(), tag.data(), tag.size()) == 0;
}

// originalSize is bound into the associated data but not compared with length. plain must not
// point into text, because text is emptied before plain is read.
int StrongCipher::sealItem(const ProtectionHeader::ArchiveId& id, int32_t itemId, uint32_t originalSize,
                           const uint8_t* plain, size_t length, ByteBuffer& text) const
{
    ByteBuffer().swap(text);
    if (!hasKeys())
        return DL_PASSWORD;
    // Empty content is refused here to match openItem, which wants at least one byte beyond the
    // overhead.
    if (length == 0)
        return DL_ENCRYPT_FAILED;
    uint8_t ad[kItemAdLength];
    itemAd(ad, id, itemId, originalSize);
    ByteBuffer sealed;
    try {
        sealed.resize(length + kOverhead);
        const int rc = sealInto(contentKey(), ad, sizeof ad, plain, length, sealed.data());
        if (rc != DL_OK)
            return rc;
        text.resize(DLCrypt::base64EncodedSize(sealed.size()));
    } catch (const std::bad_alloc&) {
        return DL_NO_MEMORY;
    }
    DLCrypt::base64Encode(sealed.data(), sealed.size(), reinterpret_cast<char*>(text.data()));
    return DL_OK;
}

// Reverses sealItem and needs the same identifiers and original size. text and plain must be
// different objects, since plain is emptied first.
int StrongCipher::openItem(const ProtectionHeader::ArchiveId& id, int32_t itemId, uint32_t originalSize,
                           const ByteBuffer& text, ByteBuffer& plain) const
{
    ByteBuffer().swap(plain);
    if (!hasKeys())
        return DL_PASSWORD;
    const char* chars = reinterpret_cast<const char*>(text.data());
    ByteBuffer sealed;
    try {
        // The first resize makes room for the decoder, and the second cuts the buffer to the count
        // it returns. Anything under 41 bytes (40 of overhead and one of content) is then refused,
        // which also keeps the size of plain from wrapping.
        sealed.resize(DLCrypt::base64DecodedCount(chars, text.size()));
        sealed.resize(DLCrypt::base64Decode(chars, text.size(), sealed.data(), sealed.size()));
        if (sealed.size() < kOverhead + 1)
            return DL_DECRYPT_FAILED;
        plain.resize(sealed.size() - kOverhead);
    } catch (const std::bad_alloc&) {
        return DL_NO_MEMORY;
    }
    uint8_t ad[kItemAdLength];
    itemAd(ad, id, itemId, originalSize);
    const int rc = openInto(contentKey(), ad, sizeof ad, sealed.data(), sealed.size(), plain.data());
    // The buffer was sized before the check, so it is emptied on failure and the caller never gets
    // a block of unverified length.
    if (rc != DL_OK)
        ByteBuffer().swap(plain);
    return rc;
}

// Unlike an item, a chunk may be empty and then seals to 40 bytes. outLength is set only on
// success, so the return code has to be tested first.
int StrongCipher::sealChunk(const ProtectionHeader::ArchiveId& id, int32_t fileId, uint32_t index, bool last,
                            uint8_t entryFormat, const uint8_t* plain, size_t length, uint8_t* out, size_t capacity,
                            size_t& outLength) const
{
    if (!hasKeys())
        return DL_PASSWORD;
    if (capacity < length + kOverhead)
        return DL_ENCRYPT_FAILED;
    uint8_t ad[kChunkAdLength];
    chunkAd(ad, id, fileId, index, last, entryFormat);
    const int rc = sealInto(contentKey(), ad, sizeof ad, plain, length, out);
    if (rc == DL_OK)
        outLength = length + kOverhead;
    return rc;
}

int StrongCipher::openChunk(const ProtectionHeader::ArchiveId& id, int32_t fileId, uint32_t index, bool last,
                            uint8_t entryFormat, const uint8_t* sealed, size_t length, uint8_t* out, size_t capacity,
                            size_t& outLength) const
{
    if (!hasKeys())
        return DL_PASSWORD;
    // The order matters: the first test ensures that length - kOverhead cannot wrap in the second.
    // A sealed chunk of 1040 bytes needs a capacity of 1000.
    if (length < kOverhead || length - kOverhead > capacity)
        return DL_DECRYPT_FAILED;
    uint8_t ad[kChunkAdLength];
    chunkAd(ad, id, fileId, index, last, entryFormat);
    const int rc = openInto(contentKey(), ad, sizeof ad, sealed, length, out);
    if (rc == DL_OK)
        outLength = length - kOverhead;
    return rc;
}

// The state is kept as raw aligned bytes so that the header does not need sodium.h; the assertion
// guards the fixed size. The 32 given here has to equal the length in finish.
StrongCipher::Digest::Digest()
{
    static_assert(sizeof(crypto_generichash_state) <= sizeof(m_state));
    crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(m_state), nullptr, 0, 32);
}

// Piece boundaries leave no trace: adding "ab" then "c" gives the same digest as "a" then "bc".
// Where a boundary matters, its length has to be added too.
void StrongCipher::Digest::add(const void* data, size_t length)
{
    crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(m_state),
                              static_cast<const unsigned char*>(data), length);
}

void StrongCipher::Digest::addU32(uint32_t value)
{
    uint8_t bytes[4];
    putU32(bytes, value);
    add(bytes, sizeof bytes);
}

// Ends the computation; another digest needs a new object.
void StrongCipher::Digest::finish(uint8_t out[32])
{
    crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(m_state), out, 32);
}
