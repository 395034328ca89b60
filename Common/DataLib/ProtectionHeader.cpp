/*
 * Converts the protection header between its fixed block of bytes and the object, and supplies
 * random ids, salts and the key derivation cost for new passwords. parse() checks a block before
 * taking its costs, serialize() writes the same layout back, and taggedBytes() reuses serialize()
 * to give the bytes the password tag covers. The offsets below are shared by all three. The cost
 * for new passwords is kept process-wide and is read when newSalt() runs.
 */
#include "Common/DataLib/ProtectionHeader.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <sodium.h>

namespace {

constexpr uint8_t kVersion = 2;
// Fills the block from kUsed on; parse() does not look at those bytes.
constexpr uint8_t kReservedByte = 0x2A;

// Offsets inside the block (the block starts at file offset 1).
constexpr size_t kKdfAt = 0;
constexpr size_t kCipherAt = 1;
constexpr size_t kFlagsAt = 2;
constexpr size_t kZeroAt = 3;
constexpr size_t kOpsAt = 4;
constexpr size_t kMemoryAt = 8;
constexpr size_t kSaltAt = 12;
constexpr size_t kIdAt = 28;
constexpr size_t kTagAt = 44;
constexpr size_t kUsed = 76;
// The tagged bytes are one version byte and the 44 bytes before the tag, 45 in all. Moving a field
// must keep both equations true.
static_assert(kTagAt + 1 == ProtectionHeader::kTaggedLength);
static_assert(kTagAt + ProtectionHeader::kTagLength == kUsed);

// 0 means not set: newPasswordOps() and newPasswordMemoryKiB() then fall back, each on its own, to
// the environment variable or the default.
std::atomic<uint32_t> g_ops{0};
std::atomic<uint32_t> g_memoryKiB{0};

bool minimumCostAsked() noexcept
{
    const char* cost = std::getenv("KESTROVA_KDF_COST");
    return cost && std::strcmp(cost, "minimum") == 0;
}

// Least significant byte first, put together byte by byte, so neither the machine's byte order nor
// the alignment of p matters: 01 02 00 00 gives 513.
uint32_t getU32(const uint8_t* p) noexcept
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void putU32(uint8_t* p, uint32_t value) noexcept
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

void randomBytes(uint8_t* out, size_t length)
{
    // sodium_init may be called repeatedly; it returns 1 when it has already run, and only a
    // negative result is a failure.
    if (sodium_init() < 0)
        std::abort(); // no random numbers: nothing can be protected
    randombytes_buf(out, length);
}

} // namespace

void ProtectionHeader::setNewPasswordCost(uint32_t ops, uint32_t memoryKiB) noexcept
{
    g_ops = ops;
    g_memoryKiB = memoryKiB;
}

uint32_t ProtectionHeader::newPasswordOps() noexcept
{
    if (const uint32_t ops = g_ops; ops != 0)
        return ops;
    return minimumCostAsked() ? kMinOps : kDefaultOps;
}

uint32_t ProtectionHeader::newPasswordMemoryKiB() noexcept
{
    if (const uint32_t memory = g_memoryKiB; memory != 0)
        return memory;
    return minimumCostAsked() ? kMinMemoryKiB : kDefaultMemoryKiB;
}

ProtectionHeader ProtectionHeader::fresh()
{
    ProtectionHeader header;
    header.newArchiveId();
    return header;
}

void ProtectionHeader::newArchiveId()
{
    randomBytes(m_archiveId.data(), m_archiveId.size());
}

// The old tag belongs to the old salt and costs, so it is cleared and the header counts as having
// no password. taggedBytes() works in this state, so the new tag can be made from it.
void ProtectionHeader::newSalt()
{
    randomBytes(m_salt.data(), m_salt.size());
    m_ops = newPasswordOps();
    m_memoryKiB = newPasswordMemoryKiB();
    m_passwordTag.fill(0);
    m_hasPassword = false;
}

// The archive id stays, so the archive keeps its identity without a password.
void ProtectionHeader::clearPassword() noexcept
{
    m_ops = 0;
    m_memoryKiB = 0;
    m_salt.fill(0);
    m_passwordTag.fill(0);
    m_hasPassword = false;
}

bool ProtectionHeader::parse(const uint8_t* block, std::string& reason)
{
    *this = ProtectionHeader();
    if (block[kKdfAt] != kKdfArgon2id) {
        reason = "unknown key derivation";
        return false;
    }
    if (block[kCipherAt] != kCipherXChaCha20Poly1305) {
        reason = "unknown cipher";
        return false;
    }
    const uint8_t flags = block[kFlagsAt];
    // Any bit other than kFlagPassword is refused rather than ignored, as its meaning would be
    // unknown here.
    if ((flags & ~kFlagPassword) != 0 || block[kZeroAt] != 0) {
        reason = "unknown flags";
        return false;
    }
    const uint32_t ops = getU32(block + kOpsAt);
    const uint32_t memory = getU32(block + kMemoryAt);
    std::memcpy(m_salt.data(), block + kSaltAt, kSaltLength);
    std::memcpy(m_archiveId.data(), block + kIdAt, kIdLength);
    std::memcpy(m_passwordTag.data(), block + kTagAt, kTagLength);
    if (flags & kFlagPassword) {
        // The costs come from the file and decide how much time and memory the key derivation
        // takes, so they are checked before they are stored.
        if (ops < kMinOps || ops > kMaxOps) {
            reason = "key derivation passes out of bounds";
            return false;
        }
        if (memory < kMinMemoryKiB || memory > kMaxMemoryKiB) {
            reason = "key derivation memory out of bounds";
            return false;
        }
        // The product is made in 64 bits; in 32 bits 65536 × 65536 would wrap to 0 and pass.
        if (uint64_t(ops) * memory > kMaxWorkKiB) {
            reason = "key derivation work out of bounds";
            return false;
        }
        m_ops = ops;
        m_memoryKiB = memory;
        m_hasPassword = true;
    } else {
        // Without a password, salt and tag bytes found in the block are dropped, and the costs are
        // neither checked nor kept.
        m_salt.fill(0);
        m_passwordTag.fill(0);
    }
    return true;
}

void ProtectionHeader::serialize(uint8_t* block) const noexcept
{
    // Fills the whole block first, so that the bytes after the tag are defined; the fields then
    // overwrite the start.
    std::memset(block, kReservedByte, kLength);
    block[kKdfAt] = kKdfArgon2id;
    block[kCipherAt] = kCipherXChaCha20Poly1305;
    block[kFlagsAt] = m_hasPassword ? kFlagPassword : 0;
    block[kZeroAt] = 0;
    putU32(block + kOpsAt, m_hasPassword ? m_ops : 0);
    putU32(block + kMemoryAt, m_hasPassword ? m_memoryKiB : 0);
    std::memcpy(block + kSaltAt, m_salt.data(), kSaltLength);
    std::memcpy(block + kIdAt, m_archiveId.data(), kIdLength);
    std::memcpy(block + kTagAt, m_passwordTag.data(), kTagLength);
}

void ProtectionHeader::taggedBytes(uint8_t* out) const noexcept
{
    uint8_t block[kLength];
    ProtectionHeader copy = *this;
    // Without the flag serialize() would also write both costs as 0, and the tag would not cover
    // the real ones.
    copy.m_hasPassword = true; // the tag is made for a header with a password
    copy.serialize(block);
    out[0] = kVersion;
    // Stops just before the tag, which cannot cover itself; out must hold kTaggedLength bytes.
    std::memcpy(out + 1, block, kTagAt);
}

// Compares what goes into the key derivation beside the password; the archive id and the tag may
// differ.
bool ProtectionHeader::sameKeyMaterial(const ProtectionHeader& other) const noexcept
{
    return m_hasPassword == other.m_hasPassword && m_ops == other.m_ops && m_memoryKiB == other.m_memoryKiB &&
           m_salt == other.m_salt;
}

std::string ProtectionHeader::archiveIdText() const
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : m_archiveId) {
        // High half first, so the byte 0x2A becomes "2a".
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}
