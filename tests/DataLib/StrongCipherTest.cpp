/*
 * Tests password-derived keys and the sealing of items and file chunks without any archive file. A
 * header supplies salt and cost, derive turns it and a password into keys, and the password tag
 * stored back in the header tells later whether a password is right. Sealed data is then opened
 * with one detail changed at a time, and each such attempt has to fail.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/ProtectionHeader.h"
#include "Common/DataLib/StrongCipher.h"

namespace {

// Makes a header that derive accepts, at the lowest cost so that the tests run fast. The cost is
// shared static state: it is set before the header is made and put back with zeros, so other tests
// do not inherit it. A header straight from fresh() has no password slot and is refused with
// DL_MALFORMED.
ProtectionHeader cheapHeader()
{
    ProtectionHeader::setNewPasswordCost(ProtectionHeader::kMinOps, ProtectionHeader::kMinMemoryKiB);
    ProtectionHeader header = ProtectionHeader::fresh();
    header.newSalt();
    header.setPasswordTag({});
    ProtectionHeader::setNewPasswordCost(0, 0);
    return header;
}

ByteBuffer bytesOf(const std::string& text)
{
    return ByteBuffer(text.begin(), text.end());
}

TEST(StrongCipher, PasswordTagTellsTheRightPasswordOnly)
{
    ProtectionHeader header = cheapHeader();
    StrongCipher right;
    ASSERT_EQ(0, right.derive(DLString(u"r\u00e9sum\u00e9 of words"), header));
    // The tag can be computed only after derive, and has to be in the header before
    // checkPasswordTag can compare against it.
    header.setPasswordTag(right.passwordTag(header));
    EXPECT_TRUE(right.checkPasswordTag(header));

    // One is a letter short, one lacks the accents and one differs in the case of its first
    // letter, so neither accents nor case may be folded away before derivation.
    const char16_t* others[] = {u"r\u00e9sum\u00e9 of word", u"resume of words", u"R\u00e9sum\u00e9 of words"};
    for (const char16_t* other : others) {
        StrongCipher wrong;
        ASSERT_EQ(0, wrong.derive(DLString(other), header));
        EXPECT_FALSE(wrong.checkPasswordTag(header));
    }
    StrongCipher none;
    EXPECT_EQ(DL_PASSWORD, none.derive(DLString(), header));
    EXPECT_FALSE(none.hasKeys());
    EXPECT_EQ(DL_MALFORMED, none.derive(DLString(u"x"), ProtectionHeader::fresh())); // no password slot
}

TEST(StrongCipher, HeaderBoundsAreCheckedWhenRead)
{
    ProtectionHeader header = cheapHeader();
    uint8_t block[ProtectionHeader::kLength];
    header.serialize(block);
    // Offset 4 accepts 1 and refuses 0 and 17; offset 8 accepts 8 to 1048576, which is 1 GiB
    // counted in KiB. Both sides of a bound are tried so that an off-by-one shows.
    const struct {
        size_t at;
        uint32_t value;
        bool ok;
    } cases[] = {
        {4, 1, true},  {4, 0, false},      {4, 17, false},      {8, 8, true},
        {8, 7, false}, {8, 1048576, true}, {8, 1048577, false},
    };
    for (const auto& c : cases) {
        uint8_t changed[sizeof block];
        std::memcpy(changed, block, sizeof block);
        // Written least significant byte first: 1048577 is 0x100001 and becomes 01 00 10 00.
        for (int i = 0; i < 4; ++i)
            changed[c.at + static_cast<size_t>(i)] = static_cast<uint8_t>(c.value >> (8 * i));
        ProtectionHeader read;
        std::string reason;
        EXPECT_EQ(c.ok, read.parse(changed, reason)) << c.at << " " << c.value << " " << reason;
    }
    ProtectionHeader read;
    std::string reason;
    ASSERT_TRUE(read.parse(block, reason));
    EXPECT_TRUE(read.sameKeyMaterial(header));
    EXPECT_EQ(header.archiveId(), read.archiveId());
}

// A sealed item or chunk opens only in its own place: any other archive,
// record, size, index, last-chunk flag or entry format, and any changed
// byte, is refused.
TEST(StrongCipher, SealedContentOpensOnlyInItsPlaceAndUnchanged)
{
    const ProtectionHeader header = cheapHeader();
    StrongCipher keys;
    ASSERT_EQ(0, keys.derive(DLString(u"pw"), header));
    const ProtectionHeader::ArchiveId id = header.archiveId();
    ProtectionHeader::ArchiveId otherId = id;
    otherId[0] ^= 1;
    const ByteBuffer plain = bytesOf("the compressed fragment of a protected item");

    ByteBuffer text;
    ASSERT_EQ(0, keys.sealItem(id, 200000002, 77, plain.data(), plain.size(), text));
    ByteBuffer again;
    ASSERT_EQ(0, keys.sealItem(id, 200000002, 77, plain.data(), plain.size(), again));
    EXPECT_NE(text, again); // a fresh nonce every time
    ByteBuffer out;
    ASSERT_EQ(0, keys.openItem(id, 200000002, 77, text, out));
    EXPECT_EQ(plain, out);
    EXPECT_NE(0, keys.openItem(otherId, 200000002, 77, text, out));
    EXPECT_NE(0, keys.openItem(id, 200000003, 77, text, out));
    EXPECT_NE(0, keys.openItem(id, 200000002, 78, text, out));
    // The buffer held the plain text after the successful open, so this shows that a refused open
    // empties it instead of leaving earlier content behind.
    EXPECT_TRUE(out.empty());

    uint8_t sealed[128];
    size_t sealedLength = 0;
    ASSERT_EQ(
        0, keys.sealChunk(id, 600000001, 1, false, 2, plain.data(), plain.size(), sealed, sizeof sealed, sealedLength));
    ASSERT_EQ(plain.size() + StrongCipher::kOverhead, sealedLength);
    uint8_t opened[128];
    size_t openedLength = 0;
    ASSERT_EQ(0, keys.openChunk(id, 600000001, 1, false, 2, sealed, sealedLength, opened, sizeof opened, openedLength));
    EXPECT_EQ(0, std::memcmp(opened, plain.data(), plain.size()));
    // Each row differs from the sealing arguments in exactly one value, so a row that opened would
    // name the detail the seal fails to cover.
    const struct {
        const ProtectionHeader::ArchiveId* archive;
        int32_t file;
        uint32_t index;
        bool last;
        uint8_t format;
    } places[] = {{&otherId, 600000001, 1, false, 2},
                  {&id, 600000002, 1, false, 2},
                  {&id, 600000001, 0, false, 2},
                  {&id, 600000001, 1, true, 2},
                  {&id, 600000001, 1, false, 1}};
    for (const auto& p : places)
        EXPECT_NE(0, keys.openChunk(*p.archive, p.file, p.index, p.last, p.format, sealed, sealedLength, opened,
                                    sizeof opened, openedLength));
    // Every bit position of every byte: nonce, ciphertext and tag.
    for (size_t at = 0; at < sealedLength; ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            sealed[at] ^= static_cast<uint8_t>(1 << bit);
            EXPECT_NE(0, keys.openChunk(id, 600000001, 1, false, 2, sealed, sealedLength, opened, sizeof opened,
                                        openedLength))
                << at << ":" << bit;
            // The second XOR with the same mask restores the byte. Without it the changes would
            // pile up and the later rounds would no longer test a single flipped bit.
            sealed[at] ^= static_cast<uint8_t>(1 << bit);
        }
    }
    EXPECT_NE(
        0, keys.openChunk(id, 600000001, 1, false, 2, sealed, sealedLength - 1, opened, sizeof opened, openedLength));
    // Shorter than the overhead alone, so there is no room for any content; subtracting the
    // overhead from such a length unchecked would wrap around.
    EXPECT_NE(0, keys.openChunk(id, 600000001, 1, false, 2, sealed, StrongCipher::kOverhead - 1, opened, sizeof opened,
                                openedLength));
}

} // namespace
