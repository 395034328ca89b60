/*
 * Opens a KeePass database held in memory and passes its decrypted XML to KeePassXmlReader. The
 * outer header is parsed first, then the composite key goes through the key derivation the header
 * names, and the result feeds either the version 3 or the version 4 path. Version 4 authenticates
 * its blocks before decrypting them, while version 3 decrypts first and then checks block hashes.
 * Both then inflate the payload if flagged and start the inner stream for protected values.
 * ParsedHeader carries the header fields through these steps.
 */
#include "Common/Interchange/KdbxReader.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/DataLib/SecureWipe.h"
#include "Common/Interchange/Gzip.h"
#include "Common/Interchange/InnerStream.h"
#include "Common/Interchange/InterchangeLimits.h"
#include "Common/Interchange/KdbxCrypto.h"
#include "Common/Interchange/KeePassXmlReader.h"

namespace {

using namespace interchange_limits;
using Error = InterchangeError;

// The first two little-endian words of a database, so the file begins with the bytes 03 D9 A2 9A
// 67 FB 4B B5.
constexpr uint32_t kSignature1 = 0x9AA2D903;
constexpr uint32_t kSignature2 = 0xB54BFB67;

const uint8_t kCipherAes256[16] = {0x31, 0xc1, 0xf2, 0xe6, 0xbf, 0x71, 0x43, 0x50,
                                   0xbe, 0x58, 0x05, 0x21, 0x6a, 0xfc, 0x5a, 0xff};
const uint8_t kCipherChaCha20[16] = {0xd6, 0x03, 0x8a, 0x2b, 0x8b, 0x6f, 0x4c, 0xb5,
                                     0xa5, 0x24, 0x33, 0x9a, 0x31, 0xdb, 0xb5, 0x9a};
// Known here so that parseHeader can answer with its own error instead of the general
// UnsupportedCipher.
const uint8_t kCipherTwofish[16] = {0xad, 0x68, 0xf2, 0x9f, 0x57, 0x6f, 0x4b, 0xb9,
                                    0xa3, 0x6a, 0xd4, 0x7a, 0xf9, 0x65, 0x34, 0x6c};
// Both AES identifiers are accepted in a version 4 header and lead to the same derivation.
const uint8_t kKdfAes3[16] = {0xc9, 0xd9, 0xf3, 0x9a, 0x62, 0x8a, 0x44, 0x60,
                              0xbf, 0x74, 0x0d, 0x08, 0xc1, 0x8a, 0x4f, 0xea};
const uint8_t kKdfAes4[16] = {0x7c, 0x02, 0xbb, 0x82, 0x79, 0xa7, 0x4a, 0xc0,
                              0x92, 0x7d, 0x11, 0x4a, 0x00, 0x64, 0x82, 0x38};
const uint8_t kKdfArgon2d[16] = {0xef, 0x63, 0x6d, 0xdf, 0x8c, 0x29, 0x44, 0x4b,
                                 0x91, 0xf7, 0xa9, 0xa4, 0x03, 0xe3, 0x0a, 0x0c};
const uint8_t kKdfArgon2id[16] = {0x9e, 0x29, 0x8b, 0x19, 0x56, 0xdb, 0x47, 0x73,
                                  0xb2, 0x3d, 0xfc, 0x3e, 0xc6, 0xf0, 0xa1, 0xe6};

// Field ids of the outer header. TransformSeed, TransformRounds, ProtectedStreamKey,
// StreamStartBytes and InnerRandomStreamId are required for version 3; KdfParameters is read for
// version 4. Fields with other ids are stored but not looked at.
enum HeaderId : uint8_t {
    EndOfHeader = 0,
    CipherId = 2,
    CompressionFlags = 3,
    MasterSeed = 4,
    TransformSeed = 5,
    TransformRounds = 6,
    EncryptionIv = 7,
    ProtectedStreamKey = 8,
    StreamStartBytes = 9,
    InnerRandomStreamId = 10,
    KdfParameters = 11,
};

// The readers assemble little-endian values byte by byte, so the position need not be aligned: 34
// 12 gives 0x1234. They check no bounds; the caller must have made sure that the bytes exist.
uint16_t u16(const uint8_t* p) noexcept
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t u32(const uint8_t* p) noexcept
{
    // Widened before shifting, since a byte promoted to int could be shifted into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t u64(const uint8_t* p) noexcept
{
    return uint64_t(u32(p)) | (uint64_t(u32(p + 4)) << 32);
}
void putU64(uint8_t* p, uint64_t v) noexcept
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void putU32(uint8_t* p, uint32_t v) noexcept
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A typed value of a KDBX 4 variant dictionary.
struct Variant {
    uint8_t type = 0;
    ByteBuffer bytes;
};

// Reads a 16-bit version, then items made of a type byte, name length, name, value length and
// value, until a type of 0. Lengths are 32-bit. A repeated name replaces the earlier value, and
// data that ends without the 0 is damaged.
Error readVariantDictionary(const ByteBuffer& data, std::map<std::string, Variant>& out)
{
    // Just the high byte must match: 0x0100 and 0x0105 pass, 0x0200 does not. A header without
    // KdfParameters arrives here as an empty buffer and fails too.
    if (data.size() < 2 || (u16(data.data()) & 0xFF00) != 0x0100)
        return Error::DamagedHeader;
    size_t p = 2;
    for (size_t count = 0;; ++count) {
        // Allows 64 items plus the terminator, which is then read with count at 64.
        if (count > kMostHeaderFields)
            return Error::DamagedHeader;
        if (p >= data.size())
            return Error::DamagedHeader;
        const uint8_t type = data[p++];
        if (type == 0)
            return Error::Ok;
        if (data.size() - p < 4)
            return Error::DamagedHeader;
        const uint32_t nameLength = u32(&data[p]);
        p += 4;
        // Compared with what remains rather than by adding to p, so a huge length cannot wrap
        // around. p never exceeds the size at this point.
        if (nameLength > data.size() - p)
            return Error::DamagedHeader;
        std::string name(reinterpret_cast<const char*>(&data[p]), nameLength);
        p += nameLength;
        if (data.size() - p < 4)
            return Error::DamagedHeader;
        const uint32_t valueLength = u32(&data[p]);
        p += 4;
        if (valueLength > data.size() - p)
            return Error::DamagedHeader;
        Variant v;
        v.type = type;
        v.bytes.assign(data.begin() + static_cast<ptrdiff_t>(p),
                       data.begin() + static_cast<ptrdiff_t>(p + valueLength));
        p += valueLength;
        out[name] = std::move(v);
    }
}

// Goes by the stored length, not the type: 8 or 4 bytes are taken as an unsigned number. A missing
// name or another length gives false and leaves value as it was.
bool variantU64(const std::map<std::string, Variant>& d, const char* name, uint64_t& value)
{
    auto it = d.find(name);
    if (it == d.end())
        return false;
    if (it->second.bytes.size() == 8) {
        value = u64(it->second.bytes.data());
        return true;
    }
    if (it->second.bytes.size() == 4) {
        value = u32(it->second.bytes.data());
        return true;
    }
    return false;
}

// The pointer refers into the map and is valid as long as the map keeps that item; null means the
// name is absent.
const ByteBuffer* variantBytes(const std::map<std::string, Variant>& d, const char* name)
{
    auto it = d.find(name);
    return it == d.end() ? nullptr : &it->second.bytes;
}

struct ParsedHeader {
    bool v4 = false;
    KdbxReader::Header info;
    // Keyed by field id, a repeated field replacing the earlier one. Looking up an absent id with
    // [] adds an empty buffer, so the size checks in parseHeader also catch missing fields.
    std::map<uint8_t, ByteBuffer> fields;
    size_t end = 0; // offset after the end-of-header field
};

// Fills h from the unencrypted start of the file and checks the size of the fields the later steps
// read without checking again. A new use of a field needs its check here.
Error parseHeader(const uint8_t* data, size_t size, ParsedHeader& h)
{
    if (size < 12)
        return size >= 8 && u32(data) == kSignature1 && u32(data + 4) == kSignature2 ? Error::Truncated
                                                                                     : Error::NotKdbx;
    // The low byte of the second word is left out at first, so a related format, for example
    // 0xB54BFB65, gets UnsupportedVersion below rather than NotKdbx.
    if (u32(data) != kSignature1 || (u32(data + 4) & 0xFFFFFF00u) != (kSignature2 & 0xFFFFFF00u))
        return Error::NotKdbx;
    if (u32(data + 4) != kSignature2)
        return Error::UnsupportedVersion; // KeePass 1 or a pre-release format
    h.info.version = u32(data + 8);
    // The major version is the high half: 0x00040001 is major 4, minor 1. The minor version is not
    // checked.
    const uint32_t major = h.info.version >> 16;
    if (major == 4)
        h.v4 = true;
    else if (major != 3)
        return Error::UnsupportedVersion;
    size_t p = 12;
    // Field lengths take 4 bytes in version 4 and 2 in version 3, so a field's id and length
    // together take 5 or 3 bytes.
    const size_t lengthSize = h.v4 ? 4 : 2;
    for (size_t count = 0;; ++count) {
        if (count > kMostHeaderFields)
            return Error::DamagedHeader;
        if (size - p < 1 + lengthSize)
            return Error::Truncated;
        const uint8_t id = data[p];
        const uint32_t length = h.v4 ? u32(data + p + 1) : u16(data + p + 1);
        p += 1 + lengthSize;
        if (length > size - p)
            return Error::Truncated;
        if (id == EndOfHeader) {
            // The end field may carry data. It is skipped, but it counts as header, and the
            // version 4 checksum and HMAC cover it.
            p += length;
            break;
        }
        h.fields[id].assign(data + p, data + p + length);
        p += length;
    }
    h.end = p;

    const ByteBuffer& cipher = h.fields[CipherId];
    if (cipher.size() != 16)
        return Error::DamagedHeader;
    if (std::memcmp(cipher.data(), kCipherTwofish, 16) == 0)
        return Error::Twofish;
    if (std::memcmp(cipher.data(), kCipherChaCha20, 16) == 0)
        h.info.chacha20 = true;
    else if (std::memcmp(cipher.data(), kCipherAes256, 16) != 0)
        return Error::UnsupportedCipher;
    const ByteBuffer& compression = h.fields[CompressionFlags];
    if (compression.size() != 4 || u32(compression.data()) > 1)
        return Error::DamagedHeader;
    h.info.compressed = u32(compression.data()) == 1;
    if (h.fields[MasterSeed].size() != 32)
        return Error::DamagedHeader;
    // ChaCha20 takes a 12-byte nonce, AES-CBC an initialisation vector of one 16-byte block.
    if (h.fields[EncryptionIv].size() != (h.info.chacha20 ? 12u : 16u))
        return Error::DamagedHeader;
    // Version 3 keeps the key derivation and inner stream settings in this header. Version 4 has
    // them in KdfParameters and in the encrypted inner header, which are checked when they are
    // read.
    if (!h.v4) {
        if (h.fields[TransformSeed].size() != 32 || h.fields[TransformRounds].size() != 8 ||
            h.fields[StreamStartBytes].size() != 32 || h.fields[InnerRandomStreamId].size() != 4 ||
            h.fields[ProtectedStreamKey].empty())
            return Error::DamagedHeader;
    }
    return Error::Ok;
}

// The transformed key of the composite key by the header's key derivation.
Error deriveKey(ParsedHeader& h, const CompositeKey& key, const KdbxReader::KdfBounds& bounds, uint8_t transformed[32])
{
    uint8_t raw[32];
    key.raw(raw);
    // Wipes the raw composite key on every return below.
    struct Wipe {
        uint8_t* p;
        ~Wipe() { secureWipe(p, 32); }
    } wipe{raw};
    if (!h.v4) {
        const uint64_t rounds = u64(h.fields[TransformRounds].data());
        // The bounds are tested before any derivation starts, because the file chooses the cost
        // and the work cannot be interrupted once begun.
        if (rounds > bounds.aesRounds)
            return Error::KdfTooCostly;
        h.info.kdf = KdbxReader::Header::AesKdf;
        return KdbxCrypto::aesKdf(raw, h.fields[TransformSeed].data(), rounds, transformed) ? Error::Ok
                                                                                            : Error::DamagedHeader;
    }
    std::map<std::string, Variant> d;
    if (const Error e = readVariantDictionary(h.fields[KdfParameters], d); e != Error::Ok)
        return e;
    const ByteBuffer* uuid = variantBytes(d, "$UUID");
    if (uuid == nullptr || uuid->size() != 16)
        return Error::DamagedHeader;
    if (std::memcmp(uuid->data(), kKdfAes3, 16) == 0 || std::memcmp(uuid->data(), kKdfAes4, 16) == 0) {
        uint64_t rounds = 0;
        const ByteBuffer* seed = variantBytes(d, "S");
        if (!variantU64(d, "R", rounds) || seed == nullptr || seed->size() != 32)
            return Error::DamagedHeader;
        if (rounds > bounds.aesRounds)
            return Error::KdfTooCostly;
        h.info.kdf = KdbxReader::Header::AesKdf;
        return KdbxCrypto::aesKdf(raw, seed->data(), rounds, transformed) ? Error::Ok : Error::DamagedHeader;
    }
    const bool id = std::memcmp(uuid->data(), kKdfArgon2id, 16) == 0;
    if (!id && std::memcmp(uuid->data(), kKdfArgon2d, 16) != 0)
        return Error::UnsupportedKdf;
    h.info.kdf = id ? KdbxReader::Header::Argon2id : KdbxReader::Header::Argon2d;
    uint64_t memory = 0, iterations = 0, parallelism = 0, version = 0;
    const ByteBuffer* salt = variantBytes(d, "S");
    if (!variantU64(d, "M", memory) || !variantU64(d, "I", iterations) || !variantU64(d, "P", parallelism) ||
        !variantU64(d, "V", version) || salt == nullptr)
        return Error::DamagedHeader;
    // Argon2 needs at least 8 KiB per lane, and memory is in bytes here: a parallelism of 2
    // requires 16384 or more. These tests come before the cost bounds, so impossible settings
    // count as damage and not as too costly.
    if (salt->size() < 8 || salt->size() > 1024 || (version != 0x10 && version != 0x13) || iterations == 0 ||
        parallelism == 0 || memory < 8 * 1024 * parallelism)
        return Error::DamagedHeader;
    if (memory > bounds.argon2Memory || iterations > bounds.argon2Iterations || parallelism > bounds.argon2Parallelism)
        return Error::KdfTooCostly;
    // Stands in for the optional secret and associated data when the dictionary has none.
    static const ByteBuffer none;
    const ByteBuffer* secret = variantBytes(d, "K");
    const ByteBuffer* associated = variantBytes(d, "A");
    if ((secret && secret->size() > 1024) || (associated && associated->size() > 1024))
        return Error::DamagedHeader;
    // The header gives memory in bytes and Argon2 wants KiB: 67108864 becomes 65536. The default
    // bounds keep the values within 32 bits, as 4 GiB is 4194304 KiB.
    return KdbxCrypto::argon2(id, raw, *salt, static_cast<uint32_t>(parallelism), static_cast<uint32_t>(memory / 1024),
                              static_cast<uint32_t>(iterations), static_cast<uint32_t>(version),
                              secret ? *secret : none, associated ? *associated : none, transformed)
               ? Error::Ok
               : Error::DamagedHeader;
}

// False can come from AES alone, for a bad length or padding. ChaCha20 reports success whatever
// the key, so each version's reader has its own check of the key.
bool decrypt(const ParsedHeader& h, const uint8_t key[32], const uint8_t* data, size_t size, ByteBuffer& out)
{
    const ByteBuffer& iv = h.fields.at(EncryptionIv);
    if (h.info.chacha20) {
        KdbxCrypto::chacha20(key, iv.data(), data, size, out);
        return true;
    }
    return KdbxCrypto::aesCbcDecrypt(key, iv.data(), data, size, out);
}

// Replaces payload with its inflated form, at most kLargestDocument bytes long, which stops a
// small file from expanding without limit. On an error payload keeps its compressed bytes.
Error inflateIfNeeded(const ParsedHeader& h, ByteBuffer& payload)
{
    if (!h.info.compressed)
        return Error::Ok;
    ByteBuffer plain;
    switch (Gzip::inflate(payload.data(), payload.size(), kLargestDocument, plain)) {
    case Gzip::Ok: payload = std::move(plain); return Error::Ok;
    case Gzip::TooLarge: return Error::FileTooLarge;
    case Gzip::Damaged: break;
    }
    return Error::Decompress;
}

// Layout after the header: its SHA-256, its HMAC, then authenticated blocks up to an empty one.
// Their joined data decrypts to an optionally compressed payload, which holds an inner header
// followed by the XML.
Error readVersion4(const uint8_t* data, size_t size, ParsedHeader& h, const uint8_t transformed[32], ImportedData& out)
{
    const ByteBuffer& seed = h.fields[MasterSeed];
    // The master seed, the transformed key and one extra byte. The cipher key is the SHA-256 of
    // the first 64 bytes; the HMAC base key is the SHA-512 of all 65, the last one being 1.
    uint8_t joined[65];
    std::memcpy(joined, seed.data(), 32);
    std::memcpy(joined + 32, transformed, 32);
    uint8_t cipherKey[32];
    KdbxCrypto::sha256(joined, 64, cipherKey);
    joined[64] = 1;
    uint8_t hmacBase[64];
    KdbxCrypto::sha512(joined, 65, hmacBase);
    secureWipe(joined, sizeof joined);
    struct Wipe {
        uint8_t* a;
        uint8_t* b;
        ~Wipe()
        {
            secureWipe(a, 32);
            secureWipe(b, 64);
        }
    } wipe{cipherKey, hmacBase};

    size_t p = h.end;
    if (size - p < 64)
        return Error::Truncated;
    uint8_t digest[32];
    // The checksum needs no key, so testing it first separates a damaged header from a wrong
    // password: if it matches and the HMAC does not, the key is to blame.
    KdbxCrypto::sha256(data, h.end, digest);
    if (std::memcmp(digest, data + p, 32) != 0)
        return Error::DamagedHeader;
    uint8_t blockKey[64];
    // The header uses the highest index, while data blocks count up from 0, so their block keys
    // differ.
    KdbxCrypto::blockKey(hmacBase, UINT64_MAX, blockKey);
    KdbxCrypto::hmacSha256(blockKey, 64, data, h.end, digest);
    if (std::memcmp(digest, data + p + 32, 32) != 0)
        return Error::WrongKey;
    p += 64;

    ByteBuffer encrypted;
    encrypted.reserve(size - p);
    for (uint64_t index = 0;; ++index) {
        // A block starts with a 32-byte HMAC and a 4-byte length, 36 bytes before its data.
        if (size - p < 36)
            return Error::Truncated;
        const uint8_t* mac = data + p;
        const uint32_t length = u32(data + p + 32);
        if (length > size - p - 36)
            return length > INT32_MAX ? Error::BlockHmac : Error::Truncated;
        const uint8_t* block = data + p + 36;
        KdbxCrypto::blockKey(hmacBase, index, blockKey);
        // The HMAC covers the index, the length and the data, 12 bytes more than the block. With
        // the index also in the block key, a block moved to another place fails.
        std::vector<uint8_t> input(12 + length);
        putU64(input.data(), index);
        putU32(input.data() + 8, length);
        std::memcpy(input.data() + 12, block, length);
        KdbxCrypto::hmacSha256(blockKey, 64, input.data(), input.size(), digest);
        if (std::memcmp(digest, mac, 32) != 0)
            return Error::BlockHmac;
        p += 36 + length;
        // Tested after the HMAC, so the empty end block has to be authentic too and a file cut off
        // at a block boundary is not taken as complete.
        if (length == 0)
            break;
        encrypted.insert(encrypted.end(), block, block + length);
    }
    secureWipe(blockKey, sizeof blockKey);

    ByteBuffer payload;
    // The HMACs have already confirmed the key, so a failure here means damaged content, not a
    // wrong password.
    if (!decrypt(h, cipherKey, encrypted.data(), encrypted.size(), payload))
        return Error::DamagedContent;
    if (const Error e = inflateIfNeeded(h, payload); e != Error::Ok)
        return e;

    // Inner header.
    size_t q = 0;
    // Stays 0 if the inner header names no cipher, and stream.init() then refuses it.
    uint32_t streamId = 0;
    ByteBuffer streamKey;
    std::vector<std::shared_ptr<const ByteBuffer>> pool;
    for (size_t count = 0;; ++count) {
        if (count > kMostAttachments + kMostHeaderFields)
            return Error::TooMany;
        // Inner fields have a one-byte id and a 4-byte length. They may come in any order up to id
        // 0, and unknown ids are skipped.
        if (payload.size() - q < 5)
            return Error::DamagedContent;
        const uint8_t id = payload[q];
        const uint32_t length = u32(&payload[q + 1]);
        q += 5;
        if (length > payload.size() - q)
            return Error::DamagedContent;
        const uint8_t* value = &payload[q];
        q += length;
        if (id == 0)
            break;
        if (id == 1) {
            if (length != 4)
                return Error::DamagedContent;
            streamId = u32(value);
        } else if (id == 2)
            streamKey.assign(value, value + length);
        else if (id == 3) {
            if (length < 1)
                return Error::DamagedContent;
            if (length - 1 > kLargestAttachment)
                return Error::FileTooLarge;
            // The first byte of a binary is not part of the attachment, so a length of 101 gives
            // 100 bytes. The pool keeps the order of the file.
            pool.push_back(std::make_shared<const ByteBuffer>(value + 1, value + length));
        }
    }
    // Without a stream key the protected values would come out as noise.
    InnerStream stream;
    if (streamKey.empty() || !stream.init(streamId, streamKey))
        return Error::DamagedContent;
    // After the end field q is at the first byte of the XML.
    return KeePassXmlReader::read(payload.data() + q, payload.size() - q, &stream, pool, out);
}

// Here everything after the header is one ciphertext. Its plain form begins with 32 known bytes,
// followed by hashed blocks whose joined data is the XML, compressed or not.
Error readVersion3(const uint8_t* data, size_t size, ParsedHeader& h, const uint8_t transformed[32], ImportedData& out)
{
    const ByteBuffer& seed = h.fields[MasterSeed];
    uint8_t joined[64];
    std::memcpy(joined, seed.data(), 32);
    std::memcpy(joined + 32, transformed, 32);
    uint8_t cipherKey[32];
    KdbxCrypto::sha256(joined, 64, cipherKey);
    secureWipe(joined, sizeof joined);

    ByteBuffer plain;
    const bool decrypted = decrypt(h, cipherKey, data + h.end, size - h.end, plain);
    secureWipe(cipherKey, sizeof cipherKey);
    if (!decrypted) {
        // A wrong key leaves a wrong padding; a length that cannot be a
        // ciphertext means the file is cut short.
        return (size - h.end) % 16 != 0 || size == h.end ? Error::Truncated : Error::WrongKey;
    }
    // The header stores these 32 bytes unencrypted, so equality shows that the key was right. The
    // padding alone cannot: it may look valid by chance, and ChaCha20 has none.
    const ByteBuffer& start = h.fields[StreamStartBytes];
    if (plain.size() < 32 || std::memcmp(plain.data(), start.data(), 32) != 0)
        return Error::WrongKey;

    ByteBuffer payload;
    size_t p = 32;
    for (uint32_t index = 0;; ++index) {
        // A block starts with a 4-byte index, a 32-byte SHA-256 and a 4-byte length, 40 bytes in
        // total. Indexes must run 0, 1, 2 without gaps.
        if (plain.size() - p < 40)
            return Error::Truncated;
        const uint32_t blockIndex = u32(&plain[p]);
        const uint8_t* hash = &plain[p + 4];
        const uint32_t length = u32(&plain[p + 36]);
        p += 40;
        if (blockIndex != index)
            return Error::BlockHash;
        if (length > plain.size() - p)
            return Error::Truncated;
        // An empty block ends the list and must have a hash of 32 zero bytes, not the SHA-256 of
        // empty data.
        if (length == 0) {
            static const uint8_t zero[32] = {};
            if (std::memcmp(hash, zero, 32) != 0)
                return Error::BlockHash;
            break;
        }
        uint8_t digest[32];
        KdbxCrypto::sha256(&plain[p], length, digest);
        if (std::memcmp(digest, hash, 32) != 0)
            return Error::BlockHash;
        payload.insert(payload.end(), plain.begin() + static_cast<ptrdiff_t>(p),
                       plain.begin() + static_cast<ptrdiff_t>(p + length));
        p += length;
    }
    plain.clear();
    if (const Error e = inflateIfNeeded(h, payload); e != Error::Ok)
        return e;
    InnerStream stream;
    if (!stream.init(u32(h.fields[InnerRandomStreamId].data()), h.fields[ProtectedStreamKey]))
        return Error::DamagedHeader;
    // The pool is empty because this version has no inner header to take binaries from.
    return KeePassXmlReader::read(payload.data(), payload.size(), &stream, {}, out);
}

} // namespace

// The limits that apply when read() is given no bounds.
KdbxReader::KdfBounds::KdfBounds()
    : aesRounds(kMostAesRounds), argon2Memory(kMostArgon2Memory), argon2Iterations(kMostArgon2Iterations),
      argon2Parallelism(kMostArgon2Parallelism)
{
}

// A quick test of the first signature word alone; read() may still answer NotKdbx or
// UnsupportedVersion.
bool KdbxReader::looksLikeKdbx(const uint8_t* data, size_t size) noexcept
{
    return size >= 4 && u32(data) == kSignature1;
}

// Runs the whole import. On any error out stays untouched, while header, if given, holds what was
// known by then.
InterchangeError KdbxReader::read(const uint8_t* data, size_t size, const CompositeKey& key, ImportedData& out,
                                  Header* header, const KdfBounds* bounds)
{
    if (size > kLargestSource)
        return Error::FileTooLarge;
    ParsedHeader h;
    if (const Error e = parseHeader(data, size, h); e != Error::Ok)
        return e;
    // Copied before the key is needed, so a caller can learn version and cipher even when the
    // result is NoKey. The second copy below adds the key derivation that deriveKey found.
    if (header)
        *header = h.info;
    if (key.isEmpty())
        return Error::NoKey;
    uint8_t transformed[32];
    const KdfBounds defaults;
    Error e = deriveKey(h, key, bounds ? *bounds : defaults, transformed);
    if (header)
        *header = h.info;
    if (e == Error::Ok) {
        // Filled separately and moved to out on success, so a failure halfway leaves no partial
        // import behind.
        ImportedData read;
        read.encryptedSource = true;
        read.sourceName = DLString(u"KeePass");
        e = h.v4 ? readVersion4(data, size, h, transformed, read) : readVersion3(data, size, h, transformed, read);
        if (e == Error::Ok)
            out = std::move(read);
    }
    // Reached whether derivation or reading succeeded or not, as errors after deriveKey are kept
    // in e instead of returned at once.
    secureWipe(transformed, sizeof transformed);
    return e;
}
