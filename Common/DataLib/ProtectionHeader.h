#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The protection header of a strongly protected archive (container version
// byte 2): the key-derivation parameters, the salt, the archive identifier
// and the password tag. It occupies the first reserved block of the
// container (file offsets 1 to 100); the content seal, a second tag, occupies
// the first 32 bytes of the second reserved block. The byte layout and how
// the tags are made are described in doc/strong-protection.md.
//
// A header read from a file is checked against hard bounds before anything
// is derived from it, so that a hostile file cannot make the program spend
// more than about 1 GiB or a few seconds on a password.
class ProtectionHeader {
public:
    static constexpr size_t kLength = 100; // the reserved block it lives in
    static constexpr size_t kSaltLength = 16;
    static constexpr size_t kIdLength = 16;
    static constexpr size_t kTagLength = 32;
    static constexpr size_t kTaggedLength = 45; // version byte and header bytes the tag covers
    static constexpr uint8_t kKdfArgon2id = 1;  // Argon2id version 1.3
    static constexpr uint8_t kCipherXChaCha20Poly1305 = 1;
    static constexpr uint8_t kFlagPassword = 1; // the archive has a password

    // Bounds of stored parameters.
    static constexpr uint32_t kMinOps = 1;
    static constexpr uint32_t kMaxOps = 16;
    static constexpr uint32_t kMinMemoryKiB = 8;                // libsodium's floor
    static constexpr uint32_t kMaxMemoryKiB = 1024 * 1024;      // 1 GiB
    static constexpr uint64_t kMaxWorkKiB = 4ull * 1024 * 1024; // passes x memory: about 4 s here
    // Defaults for new passwords: about 0.5 s and 256 MiB on a current desktop.
    static constexpr uint32_t kDefaultOps = 2;
    static constexpr uint32_t kDefaultMemoryKiB = 256 * 1024;

    using Salt = std::array<uint8_t, kSaltLength>;
    using ArchiveId = std::array<uint8_t, kIdLength>;
    using Tag = std::array<uint8_t, kTagLength>;

    // The cost new passwords get. Process-wide; programs keep the defaults.
    // The environment variable KESTROVA_KDF_COST=minimum (for test runs only)
    // makes both programs use the least cost libsodium allows.
    static void setNewPasswordCost(uint32_t ops, uint32_t memoryKiB) noexcept;
    static uint32_t newPasswordOps() noexcept;
    static uint32_t newPasswordMemoryKiB() noexcept;

    // A header without password and with a fresh random archive identifier.
    static ProtectionHeader fresh();
    // Reads the 100 bytes of the block. false with a reason when a field is
    // outside its bounds or unknown; the header is then unusable.
    bool parse(const uint8_t* block, std::string& reason);
    // The 100 bytes of the block (unused bytes 0x2A).
    void serialize(uint8_t* block) const noexcept;
    // The bytes the password tag covers: the version byte 2 and the first 44
    // header bytes (everything up to the tag).
    void taggedBytes(uint8_t* out) const noexcept;

    bool hasPassword() const noexcept { return m_hasPassword; }
    // Gives the header a password slot: fresh salt, the new-password cost,
    // and the tag that the caller computes (setPasswordTag).
    void newSalt();
    void clearPassword() noexcept;
    void setPasswordTag(const Tag& tag) noexcept
    {
        m_passwordTag = tag;
        m_hasPassword = true;
    }
    void newArchiveId();

    uint32_t ops() const noexcept { return m_ops; }
    uint32_t memoryKiB() const noexcept { return m_memoryKiB; }
    const Salt& salt() const noexcept { return m_salt; }
    const ArchiveId& archiveId() const noexcept { return m_archiveId; }
    const Tag& passwordTag() const noexcept { return m_passwordTag; }
    // Same key material (parameters, salt): the same password gives the same keys.
    bool sameKeyMaterial(const ProtectionHeader& other) const noexcept;

    // Hex text of the archive identifier (for the command-line tool's verify).
    std::string archiveIdText() const;

private:
    uint32_t m_ops = 0;
    uint32_t m_memoryKiB = 0;
    Salt m_salt{};
    ArchiveId m_archiveId{};
    Tag m_passwordTag{};
    bool m_hasPassword = false;
};
