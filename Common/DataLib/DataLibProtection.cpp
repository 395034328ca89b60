// The archive password, locking and unlocking.
//
// The password itself is never stored. The archive keeps a check record: the
// Base64 text of the password's UTF-16LE bytes encrypted under the password.
// A password is accepted only when the record decrypts under it to exactly
// those bytes; padding that merely happens to come out valid under a wrong
// key is not enough.
//
// Passwords are held in DLString values and every byte derived from them or
// from protected content in ByteBuffers, both of which wipe themselves.
// Failures are recorded without descriptions: nothing secret reaches the
// diagnostics list or the log file.
//
// In the strong format the check record is replaced by the password tag of
// the protection header (StrongProtection), and the first accepted password
// after opening also checks the content seal: protected content that does
// not match it is refused as damaged or altered (61) before anything is shown.
#include "Common/DataLib/DataLib.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/ParallelFor.h"
#include "Common/DataLib/StrongProtection.h"

namespace {

constexpr const char* kModule = "Common\\DataLib\\DataLib";
// Protected items opened per thread at the least.
constexpr size_t kItemsPerThread = 64;

// The cipher's failures belong to the archive's diagnostics list.
void passOnFailures(const DLCrypt& crypt, DataLib& archive)
{
    for (const ErrorRecord& record : crypt.errors())
        archive.reportErrorText(record.code, record.description, DLCrypt::kModule, record.line);
}

// The password's UTF-16LE bytes: two per code unit, no terminator.
int utf16leBytes(const DLString& password, ByteBuffer& bytes)
{
    try {
        bytes.resize(static_cast<size_t>(password.length()) * 2);
    } catch (const std::bad_alloc&) {
        return DL_NO_MEMORY;
    }
    for (int i = 0; i < password.length(); ++i) {
        const char16_t unit = password.at(i);
        bytes[2 * static_cast<size_t>(i)] = static_cast<uint8_t>(unit & 0xFF);
        bytes[2 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(unit >> 8);
    }
    return DL_OK;
}

// Compares without stopping at the first difference.
bool sameBytes(const ByteBuffer& a, const ByteBuffer& b) noexcept
{
    if (a.size() != b.size())
        return false;
    uint8_t difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

bool samePassword(const DLString& a, const DLString& b) noexcept
{
    if (a.length() != b.length())
        return false;
    char16_t difference = 0;
    for (int i = 0; i < a.length(); ++i)
        difference |= static_cast<char16_t>(a.at(i) ^ b.at(i));
    return difference == 0;
}

// The check record of the password (Base64 text with its zero byte) into
// record; on failure record is empty and the code returned (the cipher's
// entries are passed on to the archive).
int checkRecordFor(DataLib& archive, const DLString& password, ByteBuffer& record)
{
    record.clear();
    ByteBuffer plain;
    int rc = utf16leBytes(password, plain);
    if (rc != DL_OK)
        return archive.reportError(rc, kModule, __LINE__);
    DLCrypt crypt;
    rc = crypt.encryptToText(password, plain.data(), plain.size(), record);
    if (rc != DL_OK) {
        passOnFailures(crypt, archive);
        record.clear();
    }
    return rc;
}

// The Base64 text of a record buffer, without its zero byte.
DLString recordText(const ByteBuffer& record)
{
    size_t length = 0;
    while (length < record.size() && record[length] != 0)
        ++length;
    return DLString::fromUtf8(std::string_view(reinterpret_cast<const char*>(record.data()), length));
}

// Some password check is known: the check record, or the header's tag.
bool hasPasswordCheck(const DataLib& archive)
{
    return archive.strong().strong() ? archive.strong().header().hasPassword() : !archive.checkRecord().empty();
}

} // namespace

int DataLib::verifyStrongPassword(DataLib& archive, StrongProtection& strong, const DLString& password)
{
    if (!strong.header().hasPassword())
        return archive.reportError(DL_NO_CHECK_RECORD, kModule, __LINE__);
    if (const int rc = strong.verify(password); rc != DL_OK)
        return archive.reportError(rc == DL_NO_MEMORY ? rc : DL_PASSWORD, kModule, __LINE__);
    int rc = DL_OK;
    const auto keys = strong.keysFor(password, strong.header(), rc);
    if (!keys)
        return archive.reportError(rc, kModule, __LINE__);
    if (strong.runPendingCheck(*keys) != DL_OK) {
        strong.forgetKeys();
        return archive.reportErrorText(DL_ALTERED, DLString(u"Protected content does not match the archive's seal"),
                                       kModule, __LINE__);
    }
    archive.m_passwordHash = password.checksum();
    return DL_OK;
}

int DataLib::verifyPassword(const DLString& password)
{
    if (password.isEmpty())
        return reportError(DL_PASSWORD, kModule, __LINE__);
    if (m_strong->strong())
        return verifyStrongPassword(*this, *m_strong, password);
    if (m_checkRecord.empty())
        return reportError(DL_NO_CHECK_RECORD, kModule, __LINE__);

    ByteBuffer expected;
    if (const int rc = utf16leBytes(password, expected); rc != DL_OK)
        return reportError(rc, kModule, __LINE__);
    DLCrypt crypt;
    ByteBuffer plain;
    const int rc = crypt.decryptFromText(password, m_checkRecord, plain);
    // A wrong key passes the padding test about once in 256 tries; only the
    // password's own text proves the key right.
    if (rc != DL_OK || !sameBytes(plain, expected))
        return reportError(DL_PASSWORD, kModule, __LINE__);
    m_passwordHash = password.checksum();
    return DL_OK;
}

int DataLib::enterPassword(const DLString& password)
{
    if (!hasProtectedContent()) {
        // Nothing is encrypted: whatever password comes is a new one.
        m_currentPassword = DLString();
        m_passwordHash = 0;
        m_passwordChanged = false;
        ByteBuffer().swap(m_checkRecord);
        m_strong->header().clearPassword();
        if (hasEncryptedFiles())
            m_filesNeedReencryption = true;
    }
    if (!m_currentPassword.isEmpty())
        return reportError(DL_PASSWORD_ENTERED, kModule, __LINE__);
    if (password.isEmpty())
        return reportError(DL_PASSWORD, kModule, __LINE__);

    const bool locked = isLocked();
    // With a check record of the archive's password, only that password is
    // taken, whether or not some item is locked right now: an archive whose
    // protected content is only categories would otherwise take any password
    // and silently make it the archive's new one.
    if (locked || hasPasswordCheck(*this)) {
        if (const int rc = verifyPassword(password); rc != DL_OK)
            return rc == DL_PASSWORD || rc == DL_ALTERED || rc == DL_NO_MEMORY
                       ? rc
                       : reportError(DL_PASSWORD, kModule, __LINE__);
    } else if (!hasProtectedContent()) {
        // A first password: the archive takes the format chosen for it.
        m_strong->setFormat(m_strong->firstPasswordFormat());
    }

    if (m_strong->strong()) {
        // The header keeps the salt and tag it has; a first password gets
        // its own.
        if (!m_strong->header().hasPassword()) {
            if (const int rc = m_strong->setNewPassword(password); rc != DL_OK)
                return reportError(rc, kModule, __LINE__);
        }
        ByteBuffer().swap(m_checkRecord);
    } else if (!locked || m_isNewArchive || m_checkRecord.empty()) {
        // A password taken as the archive's new one gets its own check
        // record; a record made for an earlier password would refuse it
        // after locking.
        ByteBuffer record;
        if (const int rc = checkRecordFor(*this, password, record); rc != DL_OK)
            return reportError(rc, kModule, __LINE__);
        m_checkRecord.swap(record);
    }
    m_currentPassword = password;
    m_passwordHash = password.checksum();
    if (!m_storedPasswordSet) {
        m_storedPassword = password;
        m_storedPasswordSet = true;
    }
    return DL_OK;
}

int DataLib::changePassword(const DLString& oldPassword, const DLString& newPassword)
{
    return changeProtection(m_strong->format(), oldPassword, newPassword);
}

int DataLib::convertProtection(int format, const DLString& oldPassword, const DLString& newPassword)
{
    if (format != 1 && format != 2)
        return reportError(DL_WRONG_KIND, kModule, __LINE__);
    if (!hasProtectedContent()) {
        // Nothing is encrypted: only the format of the next save changes.
        if (m_strong->format() != format) {
            m_strong->setFormat(format);
            if (format == 2 && m_strong->header().archiveId() == ProtectionHeader::ArchiveId{})
                m_strong->header().newArchiveId();
            markModified();
        }
        return DL_OK;
    }
    return changeProtection(format, oldPassword, newPassword.isEmpty() ? oldPassword : newPassword);
}

int DataLib::changeProtection(int format, const DLString& oldPassword, const DLString& newPassword)
{
    if (oldPassword.isEmpty() || newPassword.isEmpty())
        return reportError(DL_PASSWORD, kModule, __LINE__);
    // The old password must be the one held, or, while none is held, the one
    // the check record was made with.
    if (!m_currentPassword.isEmpty()) {
        if (!samePassword(oldPassword, m_currentPassword))
            return reportError(DL_PASSWORD, kModule, __LINE__);
    } else if (const int rc = verifyPassword(oldPassword); rc != DL_OK) {
        return rc == DL_PASSWORD || rc == DL_ALTERED || rc == DL_NO_MEMORY
                   ? rc
                   : reportError(DL_PASSWORD, kModule, __LINE__);
    }

    // Made first, so that a failure here changes nothing: the new password's
    // check record, or in the strong format a header with a fresh salt (and,
    // coming from the compatible format, a fresh archive identifier).
    ByteBuffer newRecord;
    ProtectionHeader newHeader = m_strong->strong() ? m_strong->header() : ProtectionHeader::fresh();
    if (format == 2) {
        const ProtectionHeader kept = m_strong->header();
        m_strong->header() = newHeader;
        const int rc = m_strong->setNewPassword(newPassword);
        newHeader = m_strong->header();
        m_strong->header() = kept;
        if (rc != DL_OK)
            return reportError(rc, kModule, __LINE__);
    } else if (const int rc = checkRecordFor(*this, newPassword, newRecord); rc != DL_OK) {
        return reportError(rc, kModule, __LINE__);
    }

    if (!m_storedPasswordSet) {
        m_storedPassword = oldPassword;
        m_storedPasswordSet = true;
    }
    // Protected content without the password held is locked too, even when
    // it is only categories: the change must not leave it open.
    const bool wasLocked = isLocked() || (m_currentPassword.isEmpty() && hasProtectedContent());
    m_currentPassword = oldPassword;
    m_passwordHash = oldPassword.checksum();
    // A locked archive stays locked: each block is decrypted and encrypted
    // again under the new password as it stands (its content is inflated
    // only to prove that the old password opens it).
    const bool allLocked = std::none_of(m_items.begin(), m_items.end(),
                                        [](const auto& item) { return item->encrypted() == PROTECTION_UNLOCKED; });
    // (The strong format's blocks are bound to their header: a change of
    // format or salt seals them again through unlocking.)
    if (wasLocked && allLocked && format == 1 && !m_strong->strong()) {
        if (const int rc = reencryptBlocks(oldPassword, newPassword); rc != DL_OK)
            return rc; // the archive stays locked under the old password
    } else if (const int rc = unlockItems(); rc != DL_OK) {
        return rc; // the archive stays locked under the old password
    }

    m_strong->setFormat(format);
    if (format == 2) {
        m_strong->header() = newHeader;
        ByteBuffer().swap(m_checkRecord);
    } else {
        m_checkRecord.swap(newRecord);
    }
    m_currentPassword = newPassword;
    m_passwordHash = newPassword.checksum();
    m_passwordChanged = true;
    if (hasEncryptedFiles()) {
        m_filesNeedReencryption = true;
        m_pendingFilePassword = newPassword;
    }
    markModified();

    if (wasLocked) {
        if (const int rc = lockItems(false); rc != DL_OK)
            return rc;
    }
    return DL_OK;
}

int DataLib::reencryptBlocks(const DLString& oldPassword, const DLString& newPassword)
{
    std::vector<Item*> locked;
    std::vector<ByteBuffer> blocks;
    std::vector<int> codes;
    try {
        for (const auto& item : m_items) {
            if (item->encrypted() == PROTECTION_LOCKED)
                locked.push_back(item.get());
        }
        blocks.resize(locked.size());
        codes.resize(locked.size(), DL_OK);
    } catch (const std::bad_alloc&) {
        return reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
    parallelFor(locked.size(), kItemsPerThread, [&](size_t i) {
        try {
            DLCrypt crypt;
            ByteBuffer stream;
            int rc = crypt.decryptFromText(oldPassword, locked[i]->encryptedBlock(), stream);
            if (rc == DL_OK) {
                ByteBuffer fragment;
                rc = locked[i]->openBlock(oldPassword, fragment);
            }
            if (rc == DL_OK)
                rc = crypt.encryptToText(newPassword, stream.data(), stream.size(), blocks[i]);
            codes[i] = rc;
        } catch (...) {
            codes[i] = DL_NO_MEMORY;
        }
    });
    for (size_t i = 0; i < locked.size(); ++i) {
        if (codes[i] != DL_OK) {
            // Recorded as unlocking would record it; nothing has changed.
            (void)locked[i]->decryptContent(oldPassword);
            if (locked[i]->encrypted() != PROTECTION_LOCKED)
                (void)locked[i]->encryptContent(oldPassword);
            return reportError(codes[i], kModule, __LINE__);
        }
    }
    for (size_t i = 0; i < locked.size(); ++i)
        locked[i]->m_encryptedBlock.swap(blocks[i]);
    return DL_OK;
}

bool DataLib::filesAwaitEncryption() const
{
    if (m_filesNeedReencryption)
        return true;
    for (const auto& file : m_files) {
        const int32_t state = file->storageState();
        if (file->itemID() == 0 || (state != FILE_NEW && state != FILE_IN_ARCHIVE))
            continue;
        const Item* owner = itemById(file->itemID());
        if (owner == nullptr || owner->encrypted() == PROTECTION_NONE)
            continue;
        if (state == FILE_NEW || file->storedEncrypted() == 0)
            return true;
    }
    return false;
}

int DataLib::lockItems(bool keepPassword)
{
    bool anyProtected = false;
    for (const auto& item : m_items) {
        const int32_t state = item->encrypted();
        if (state == PROTECTION_LOCKED || state == PROTECTION_UNLOCKED)
            anyProtected = true;
        if (state != PROTECTION_UNLOCKED)
            continue;
        if (m_currentPassword.isEmpty())
            return reportError(DL_PASSWORD, kModule, __LINE__);
        if (const int rc = item->encryptContent(m_currentPassword); rc != DL_OK)
            return reportError(rc, kModule, __LINE__);
    }
    // Protected categories alone count too: locking an archive whose only
    // protected content is an empty category must still forget the password,
    // or later items filed there would be readable without it.
    if (!keepPassword && (anyProtected || hasProtectedContent())) {
        // Files of protected items that the next save must encrypt (added or
        // protected since the last save) need the key then: it is kept for
        // them, as it is after a password change, so that saving while locked
        // does not fail.
        if (filesAwaitEncryption())
            m_pendingFilePassword = m_currentPassword;
        m_strong->noteLockedSeal(StrongProtection::protectedDigest(*this), m_currentPassword);
        m_currentPassword = DLString();
        m_passwordHash = 0;
        m_passwordChanged = false;
        m_strong->forgetKeys();
    }
    return DL_OK;
}

int DataLib::unlockItems()
{
    if (!isLocked())
        return DL_OK;
    if (m_currentPassword.isEmpty())
        return reportError(DL_PASSWORD, kModule, __LINE__);

    // The blocks of the items unlocked here, so that a failure further on can
    // put them back exactly as they were.
    struct Unlocked {
        Item* item;
        ByteBuffer block;
        int32_t originalSize;
    };
    std::vector<Unlocked> unlocked;
    const DLString password = m_currentPassword;
    int failure = DL_OK;
    // The blocks are opened (Base64, AES, inflation) on every core; the
    // fragments are then read into the items one after the other. A block
    // that does not open is opened again below, where its failure is
    // recorded.
    std::vector<Item*> locked;
    std::vector<ByteBuffer> fragments;
    std::vector<int> opened;
    try {
        for (const auto& item : m_items) {
            if (item->encrypted() == PROTECTION_LOCKED)
                locked.push_back(item.get());
        }
        fragments.resize(locked.size());
        opened.resize(locked.size(), DL_OK);
    } catch (const std::bad_alloc&) {
        return reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
    parallelFor(locked.size(), kItemsPerThread, [&](size_t i) {
        try {
            opened[i] = locked[i]->openBlock(password, fragments[i]);
        } catch (...) {
            opened[i] = DL_NO_MEMORY;
        }
    });
    for (size_t i = 0; i < locked.size(); ++i) {
        Item* item = locked[i];
        try {
            unlocked.push_back({item, item->encryptedBlock(), item->originalSize()});
        } catch (const std::bad_alloc&) {
            failure = reportError(DL_NO_MEMORY, kModule, __LINE__);
            break;
        }
        const int rc =
            opened[i] == DL_OK ? item->decryptContent(password, fragments[i]) : item->decryptContent(password);
        ByteBuffer().swap(fragments[i]);
        if (rc != DL_OK) {
            unlocked.pop_back();
            failure = reportError(rc, kModule, __LINE__);
            break;
        }
    }
    if (failure == DL_OK)
        return DL_OK;

    // Some item does not open under the accepted password (damaged content):
    // nothing stays readable and no password stays held, so that nothing is
    // shown, or encrypted or saved under a password the content disagrees
    // with.
    for (Unlocked& entry : unlocked) {
        Item& item = *entry.item;
        item.clearValues();
        item.m_encryptedBlock.swap(entry.block);
        item.m_originalSize = entry.originalSize;
        item.m_encrypted = PROTECTION_LOCKED;
    }
    // Protected items that were already open before this call are locked
    // with the password they belong with.
    for (const auto& item : m_items) {
        if (item->encrypted() == PROTECTION_UNLOCKED)
            (void)item->encryptContent(password); // a failure is recorded there
    }
    m_currentPassword = DLString();
    m_passwordHash = 0;
    m_strong->forgetKeys();
    return failure;
}

DLString DataLib::makeCheckRecordText()
{
    if (m_strong->strong())
        return DLString(); // the header's tag checks the password
    if (m_currentPassword.isEmpty())
        return recordText(m_checkRecord); // a locked archive keeps the record it was opened with
    ByteBuffer record;
    if (const int rc = checkRecordFor(*this, m_currentPassword, record); rc != DL_OK)
        return DLString::fromInt(rc);
    return recordText(record);
}

ByteBuffer DataLib::makeCheckRecordBuffer()
{
    ByteBuffer record;
    if (m_strong->strong())
        return record;
    if (!m_currentPassword.isEmpty())
        (void)checkRecordFor(*this, m_currentPassword, record);
    return record;
}

int DataLib::archiveFormat() const noexcept
{
    return m_strong->format();
}

void DataLib::setFirstPasswordFormat(int format) noexcept
{
    m_strong->setFirstPasswordFormat(format == 1 ? 1 : 2);
}
