/*
 * Keeps two views of an archive's protection, the current one that a save writes and the one of
 * the file on disk, and makes keys, password tags and content seals for them. After a file is
 * read, setFile comes first, then notePendingCheck, and runPendingCheck once keys are known.
 * Around a save, prepareSeal must come before saved, which turns the current view into the file's
 * view. Password work goes through keysFor, whose small cache is guarded by a mutex; the other
 * fields have no lock.
 */
#include "Common/DataLib/StrongProtection.h"

#include <new>

#include <sodium.h>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Item.h"

namespace {

// When a fourth set of keys is derived, the one stored first makes room.
constexpr size_t kMostCachedKeys = 3;

} // namespace

// Clears the known digest and the pending check, so it must run before notePendingCheck, which
// also reads the format and header stored here.
void StrongProtection::setFile(int format, const ProtectionHeader& header, const ProtectionHeader::Tag& seal)
{
    m_format = format;
    m_fileFormat = format;
    m_header = header;
    m_fileHeader = header;
    m_fileSeal = seal;
    m_fileDigestKnown = false;
    m_checkPending = false;
}

void StrongProtection::notePendingCheck(const Digest& digest) noexcept
{
    m_fileDigest = digest;
    m_fileDigestKnown = true;
    m_checkPending = fileStrongWithPassword();
}

int StrongProtection::runPendingCheck(const StrongCipher& keys)
{
    if (!m_checkPending)
        return DL_OK;
    // A mismatch leaves the check pending, so a later call tests the seal again instead of
    // passing.
    if (!keys.checkSealTag(m_fileHeader.archiveId(), m_fileDigest.data(), m_fileSeal))
        return DL_DECRYPT_FAILED;
    m_checkPending = false;
    return DL_OK;
}

std::shared_ptr<const StrongCipher> StrongProtection::keysFor(const DLString& password, const ProtectionHeader& header,
                                                              int& code)
{
    code = DL_OK;
    if (password.isEmpty()) {
        code = DL_PASSWORD;
        return nullptr;
    }
    const void* units = password.chars();
    const size_t bytes = static_cast<size_t>(password.length()) * sizeof(char16_t);
    // The lock is held during derivation too, so a second thread asking for the same keys waits
    // and then finds them in the cache.
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    for (const CachedKeys& entry : m_cache) {
        if (entry.header.sameKeyMaterial(header) && entry.password.equals(units, bytes))
            return entry.keys;
    }
    auto keys = std::make_shared<StrongCipher>();
    code = keys->derive(password, header);
    if (code != DL_OK)
        return nullptr;
    CachedKeys entry{SecureBytes(units, bytes), header, keys};
    if (!entry.password.valid()) {
        code = DL_NO_MEMORY;
        return nullptr;
    }
    // A hit does not move its entry, so the front is the oldest insertion. Callers still holding
    // the erased keys keep them alive through their shared pointer.
    if (m_cache.size() >= kMostCachedKeys)
        m_cache.erase(m_cache.begin());
    m_cache.push_back(std::move(entry));
    return keys;
}

void StrongProtection::forgetKeys()
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_cache.clear();
}

int StrongProtection::setNewPassword(const DLString& password)
{
    if (password.isEmpty())
        return DL_PASSWORD;
    // Work goes on in a copy, so a failed derivation leaves the current header and its old
    // password in force.
    ProtectionHeader header = m_header;
    if (header.archiveId() == ProtectionHeader::ArchiveId{})
        header.newArchiveId();
    header.newSalt();
    header.setPasswordTag({}); // marks the slot as used, so that keys can be derived for it
    int rc = DL_OK;
    const auto keys = keysFor(password, header, rc);
    if (!keys)
        return rc;
    header.setPasswordTag(keys->passwordTag(header));
    m_header = header;
    return DL_OK;
}

int StrongProtection::verify(const DLString& password)
{
    if (password.isEmpty() || !m_header.hasPassword())
        return DL_PASSWORD;
    int rc = DL_OK;
    const auto keys = keysFor(password, m_header, rc);
    // Derivation failures other than lack of memory count as a wrong password.
    if (!keys)
        return rc == DL_NO_MEMORY ? rc : DL_PASSWORD;
    if (!keys->checkPasswordTag(m_header)) {
        forgetKeys(); // keys of a wrong password are of no use
        return DL_PASSWORD;
    }
    return DL_OK;
}

StrongProtection::Digest StrongProtection::protectedDigest(const DataLib& archive)
{
    StrongCipher::Digest digest;
    digest.add("KPD2", 4);
    for (const auto& item : archive.items()) {
        if (item->encrypted() == PROTECTION_NONE)
            continue;
        digest.add("I", 1);
        digest.addU32(static_cast<uint32_t>(item->id()));
        digest.addU32(static_cast<uint32_t>(item->originalSize()));
        const ByteBuffer& block = item->encryptedBlock();
        // The length before the bytes fixes where each block ends, so bytes cannot shift between
        // neighbouring records without changing the digest.
        digest.addU32(static_cast<uint32_t>(block.size()));
        digest.add(block.data(), block.size());
    }
    for (const auto& file : archive.files()) {
        // Deleted files, files without an owner and files of unprotected items stay out, so
        // changing them leaves the digest as it was.
        if (file->storageState() == FILE_DELETED || file->itemID() == 0)
            continue;
        const Item* owner = archive.itemById(file->itemID());
        if (!owner || owner->encrypted() == PROTECTION_NONE)
            continue;
        digest.add("F", 1);
        digest.addU32(static_cast<uint32_t>(file->id()));
        digest.addU32(static_cast<uint32_t>(file->itemID()));
        digest.addU32(file->encrypted() != 0 ? 1 : 0);
    }
    Digest out{};
    digest.finish(out.data());
    return out;
}

int StrongProtection::prepareSeal(const Digest& digest, const DLString& password)
{
    // An archive without password thus gets an all-zero seal, and a refusal leaves no earlier seal
    // behind.
    m_sealToWrite.fill(0);
    m_digestToWrite = digest;
    if (!m_header.hasPassword())
        return DL_OK;
    if (!password.isEmpty()) {
        int rc = DL_OK;
        const auto keys = keysFor(password, m_header, rc);
        if (!keys)
            return rc;
        m_sealToWrite = keys->sealTag(m_header.archiveId(), digest.data());
        return DL_OK;
    }
    // Locked since the password was last known: the seal made then.
    if (m_lockedSealKnown && m_lockedDigest == digest) {
        m_sealToWrite = m_lockedSeal;
        return DL_OK;
    }
    // Locked and never unlocked: the protected content is the file's own,
    // and so is its seal.
    if (fileStrongWithPassword() && m_fileDigestKnown && m_fileHeader.sameKeyMaterial(m_header) &&
        m_fileHeader.archiveId() == m_header.archiveId() && m_fileDigest == digest) {
        m_sealToWrite = m_fileSeal;
        return DL_OK;
    }
    return DL_PASSWORD;
}

void StrongProtection::noteLockedSeal(const Digest& digest, const DLString& password)
{
    // Cleared first, so an early return cannot leave a seal of older content marked as known.
    m_lockedSealKnown = false;
    if (!strong() || !m_header.hasPassword() || password.isEmpty())
        return;
    int rc = DL_OK;
    const auto keys = keysFor(password, m_header, rc);
    if (!keys)
        return;
    m_lockedSeal = keys->sealTag(m_header.archiveId(), digest.data());
    m_lockedDigest = digest;
    m_lockedSealKnown = true;
}

// Takes over what the last prepareSeal stored, so it must follow a successful one.
void StrongProtection::saved()
{
    m_fileFormat = m_format;
    m_fileHeader = m_header;
    m_fileSeal = m_sealToWrite;
    m_fileDigest = m_digestToWrite;
    m_fileDigestKnown = true;
}

void StrongProtection::reset()
{
    m_format = 1;
    m_fileFormat = 1;
    m_firstPasswordFormat = 1;
    m_header = ProtectionHeader();
    m_fileHeader = ProtectionHeader();
    m_fileSeal.fill(0);
    m_fileDigest.fill(0);
    m_fileDigestKnown = false;
    m_checkPending = false;
    m_sealToWrite.fill(0);
    m_lockedSealKnown = false;
    forgetKeys();
}
