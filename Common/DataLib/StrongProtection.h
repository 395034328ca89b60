#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Common/DataLib/DLString.h"
#include "Common/DataLib/ProtectionHeader.h"
#include "Common/DataLib/SecureBytes.h"
#include "Common/DataLib/StrongCipher.h"

class DataLib;

// What an archive knows about its format and, in the strong format (2),
// about its protection header and keys:
//  - format: what the next save writes (1 compatible, 2 strong);
//  - file format and file header: how the file on disk is protected (its
//    encrypted attached files are read with them);
//  - the keys of the passwords in use, derived once and kept in locked
//    memory until the archive forgets its password;
//  - the content seal: a tag over the digest of all protected content (each
//    protected item's identifier, size and sealed block; each protected
//    attached file's identifier, owner and flag), checked once when the
//    password is first accepted after opening, so that an older block put
//    back or protected content removed is found before anything is shown.
class StrongProtection {
public:
    using Digest = std::array<uint8_t, 32>;

    int format() const noexcept { return m_format; }
    void setFormat(int format) noexcept { m_format = format; }
    int fileFormat() const noexcept { return m_fileFormat; }
    // The format an archive gets with its first password. The library's
    // default is the compatible format; the programs choose the strong one
    // unless the user asks for the compatible one.
    int firstPasswordFormat() const noexcept { return m_firstPasswordFormat; }
    void setFirstPasswordFormat(int format) noexcept { m_firstPasswordFormat = format; }
    bool strong() const noexcept { return m_format == 2; }
    bool fileStrong() const noexcept { return m_fileFormat == 2; }

    ProtectionHeader& header() noexcept { return m_header; }
    const ProtectionHeader& header() const noexcept { return m_header; }
    const ProtectionHeader& fileHeader() const noexcept { return m_fileHeader; }

    // After reading a file: its format, header and seal.
    void setFile(int format, const ProtectionHeader& header, const ProtectionHeader::Tag& seal);
    // After opening: the digest of the protected content as read, to be
    // checked against the file's seal when the password is accepted.
    void notePendingCheck(const Digest& digest) noexcept;
    bool checkPending() const noexcept { return m_checkPending; }
    // 0 when nothing is pending or the seal matches (the check is then done);
    // 28 when it does not.
    [[nodiscard]] int runPendingCheck(const StrongCipher& keys);

    // The keys of the password under that header, derived on first use
    // (about half a second). nullptr with the code (29, 40, 47) on failure.
    std::shared_ptr<const StrongCipher> keysFor(const DLString& password, const ProtectionHeader& header, int& code);
    // Forgets every derived key (locking).
    void forgetKeys();

    // A fresh salt for the password in the current header and its tag.
    // 0, 29, 40. Keeps the archive identifier (a new one only when none).
    [[nodiscard]] int setNewPassword(const DLString& password);
    // Test of a password against the current header's tag. 0, 29 (wrong or
    // no tag), 40.
    [[nodiscard]] int verify(const DLString& password);

    // The digest of the archive's protected content in its stored form.
    static Digest protectedDigest(const DataLib& archive);
    // Before a save: the seal the new file gets for this digest. With a
    // known password it is made afresh; without one, the file's own seal
    // serves when nothing protected changed. 0; 29 when no key can make it.
    [[nodiscard]] int prepareSeal(const Digest& digest, const DLString& password);
    const ProtectionHeader::Tag& sealToWrite() const noexcept { return m_sealToWrite; }
    // When the archive locks (and forgets its password): the seal of the
    // protected content as it is now, so that saves while locked can seal
    // it as long as it does not change.
    void noteLockedSeal(const Digest& digest, const DLString& password);
    // After a successful save: the file now is in the current format.
    void saved();

    // Back to a new archive without password (format 1).
    void reset();

private:
    bool fileStrongWithPassword() const noexcept { return m_fileFormat == 2 && m_fileHeader.hasPassword(); }

    struct CachedKeys {
        SecureBytes password; // UTF-16 code units
        ProtectionHeader header;
        std::shared_ptr<const StrongCipher> keys;
    };

    int m_format = 1;
    int m_fileFormat = 1;
    int m_firstPasswordFormat = 1;
    ProtectionHeader m_header;
    ProtectionHeader m_fileHeader;
    ProtectionHeader::Tag m_fileSeal{};
    Digest m_fileDigest{};
    bool m_fileDigestKnown = false;
    bool m_checkPending = false;
    ProtectionHeader::Tag m_sealToWrite{};
    Digest m_digestToWrite{};
    ProtectionHeader::Tag m_lockedSeal{};
    Digest m_lockedDigest{};
    bool m_lockedSealKnown = false;

    std::mutex m_cacheMutex;
    std::vector<CachedKeys> m_cache;
};
