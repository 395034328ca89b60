// The content cipher of items: a protected item's plain content (its item
// fragment: fonts, background and values) is compressed and encrypted under
// the archive password into its encrypted block, and restored from it.
//
// The encrypted block is the Base64 text (with its terminating zero byte) of
// the AES-256-CBC encryption of the zlib stream (level 6) of the whole item
// fragment, final line feed included; originalSize is the fragment's length.
//
// In the strong format the compressed fragment is sealed instead
// (StrongCipher::sealItem: XChaCha20-Poly1305 bound to the archive, the
// item's identifier and originalSize) with the keys of the password under the
// archive's protection header; a block that fails its check gives 61.
//
// Plaintext (the fragment and its compressed form) only ever lives in wiping
// buffers, and no failure description carries any of it or the password.
#include "Common/DataLib/Item.h"

#include <cstdint>

#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/ReadLimits.h"
#include "Common/DataLib/StrongProtection.h"
#include "Common/DataLib/XmlDataParser.h"

namespace {

// Deflate never shrinks data by more than this factor, so a stated size beyond
// it cannot be the content of the stream (and must not be allocated).
constexpr size_t kLargestInflation = 1032;
constexpr size_t kInflationSlack = 1024;

// The cipher's failures belong to the archive's diagnostics list.
void passOnFailures(const DLCrypt& crypt, DataLib& archive)
{
    for (const ErrorRecord& record : crypt.errors())
        archive.reportErrorText(record.code, record.description, DLCrypt::kModule, record.line);
}

} // namespace

int Item::encryptContent(const DLString& password)
{
    DataLib* archive = owner();
    if (!archive)
        return fail(DL_NO_ARCHIVE, __LINE__);
    if (m_encrypted == PROTECTION_LOCKED)
        return DL_OK;
    if (password.isEmpty())
        return fail(DL_PASSWORD, __LINE__);

    const ByteBuffer fragment = buildItemFragment();
    if (fragment.empty())
        return fail(DL_NO_MEMORY, __LINE__); // the writer recorded its own failure
    // Content that unlocking would refuse is not locked away.
    if (fragment.size() > read_limits::kLargestFragment)
        return failText(DL_TOO_LARGE,
                        DLString::format("Item content longer than %zu bytes", read_limits::kLargestFragment),
                        __LINE__);

    DLCrypt crypt;
    ByteBuffer stream;
    int rc = crypt.compressBuffer(fragment.data(), fragment.size(), DLCrypt::kDocumentLevel, stream);
    ByteBuffer block;
    if (rc == DL_OK && archive->strong().strong()) {
        StrongProtection& strong = archive->strong();
        const auto keys = strong.keysFor(password, strong.header(), rc);
        if (keys)
            rc = keys->sealItem(strong.header().archiveId(), id(), static_cast<uint32_t>(fragment.size()),
                                stream.data(), stream.size(), block);
        if (rc != DL_OK)
            return fail(rc, __LINE__);
    } else if (rc == DL_OK) {
        rc = crypt.encryptToText(password, stream.data(), stream.size(), block);
    }
    if (rc != DL_OK) {
        passOnFailures(crypt, *archive);
        return fail(rc, __LINE__);
    }

    // Everything that can fail is done: the item becomes locked. The block
    // already ends with its zero byte.
    m_originalSize = static_cast<int32_t>(fragment.size());
    m_encryptedBlock.swap(block);
    m_encrypted = PROTECTION_LOCKED;
    clearValues();
    return DL_OK;
}

int Item::openBlock(const DLString& password, ByteBuffer& fragment) const
{
    fragment.clear();
    if (password.isEmpty())
        return DL_PASSWORD;
    DLCrypt crypt;
    ByteBuffer stream;
    int rc = DL_OK;
    DataLib* archive = owner();
    if (archive && archive->strong().strong()) {
        StrongProtection& strong = archive->strong();
        const auto keys = strong.keysFor(password, strong.header(), rc);
        if (!keys)
            return rc;
        if (keys->openItem(strong.header().archiveId(), id(), static_cast<uint32_t>(m_originalSize), m_encryptedBlock,
                           stream) != DL_OK)
            return DL_ALTERED;
    } else {
        rc = crypt.decryptFromText(password, m_encryptedBlock, stream);
    }
    if (rc != DL_OK)
        return rc;
    const size_t expected = m_originalSize > 0 ? static_cast<size_t>(m_originalSize) : 0;
    if (expected == 0 || expected > stream.size() * kLargestInflation + kInflationSlack)
        return DL_ZLIB;
    if (expected > read_limits::kLargestFragment)
        return DL_TOO_LARGE;
    rc = crypt.decompressBuffer(stream.data(), stream.size(), expected, fragment);
    if (rc == DL_OK && fragment.empty())
        rc = DL_ZLIB;
    if (rc != DL_OK) {
        fragment.clear();
        return rc;
    }
    if (fragment.back() == '\n')
        fragment.pop_back();
    return DL_OK;
}

int Item::decryptContent(const DLString& password, ByteBuffer& fragment)
{
    (void)password; // the block was opened with it
    DataLib* archive = owner();
    if (!archive)
        return fail(DL_NO_ARCHIVE, __LINE__);
    if (m_encrypted != PROTECTION_LOCKED)
        return DL_OK;
    return readFragment(*archive, fragment);
}

int Item::decryptContent(const DLString& password)
{
    DataLib* archive = owner();
    if (!archive)
        return fail(DL_NO_ARCHIVE, __LINE__);
    if (m_encrypted != PROTECTION_LOCKED)
        return DL_OK; // the plain content is already in memory
    if (password.isEmpty())
        return fail(DL_PASSWORD, __LINE__);

    DLCrypt crypt;
    ByteBuffer stream;
    int rc = DL_OK;
    if (archive->strong().strong()) {
        StrongProtection& strong = archive->strong();
        const auto keys = strong.keysFor(password, strong.header(), rc);
        if (!keys)
            return fail(rc, __LINE__);
        if (keys->openItem(strong.header().archiveId(), id(), static_cast<uint32_t>(m_originalSize), m_encryptedBlock,
                           stream) != DL_OK)
            return failText(DL_ALTERED, DLString(u"A protected item's content failed its check"), __LINE__);
    } else {
        rc = crypt.decryptFromText(password, m_encryptedBlock, stream);
    }
    if (rc != DL_OK) {
        passOnFailures(crypt, *archive);
        return fail(rc, __LINE__);
    }
    // The stated size comes from the document: it is checked against what
    // the stream can hold before anything of that size is allocated.
    const size_t expected = m_originalSize > 0 ? static_cast<size_t>(m_originalSize) : 0;
    if (expected == 0 || expected > stream.size() * kLargestInflation + kInflationSlack)
        return failText(DL_ZLIB, DLString(u"Stated content size does not fit the content"), __LINE__);
    if (expected > read_limits::kLargestFragment)
        return failText(DL_TOO_LARGE,
                        DLString::format("Item content longer than %zu bytes", read_limits::kLargestFragment),
                        __LINE__);
    ByteBuffer fragment;
    rc = crypt.decompressBuffer(stream.data(), stream.size(), expected, fragment);
    if (rc == DL_OK && fragment.empty())
        rc = crypt.reportErrorText(DL_ZLIB, DLString(u"Content is empty"), DLCrypt::kModule, __LINE__);
    if (rc != DL_OK) {
        passOnFailures(crypt, *archive);
        return fail(rc, __LINE__);
    }
    // The fragment ends with the line feed after its root element.
    if (fragment.back() == '\n')
        fragment.pop_back();
    return readFragment(*archive, fragment);
}

int Item::readFragment(DataLib& owner, ByteBuffer& fragment)
{
    DataLib* archive = &owner;
    int rc = DL_OK;
    // Reading replaces the item's content in place; keep the block so that a
    // read that fails after the replacement can put the item back as it was.
    const ByteBuffer block = m_encryptedBlock;
    XmlDataParser reader(*archive);
    rc = reader.readItemFragment(fragment, this);
    if (rc != DL_OK || m_encrypted != PROTECTION_UNLOCKED) {
        if (m_encrypted != PROTECTION_LOCKED) {
            clearValues();
            m_encryptedBlock = block;
            m_encrypted = PROTECTION_LOCKED;
        }
        return fail(rc != DL_OK ? rc : DL_PARSE_ERROR, __LINE__);
    }
    clearEncryptedBlock();
    (void)archive->linkFileFields(this); // a missing record is recorded there
    // A copy pasted while locked still names its source's pictures inside
    // the block; now that they are readable it gets records of its own.
    (void)archive->separateSharedFiles(this);
    return DL_OK;
}
