// libFuzzer target for entering a password and unlocking, driven by a
// password and a mode byte in front of the payload (fuzz/FuzzSupport.h):
//   even mode: the payload is a whole data document (as stored in an archive);
//     it is read, then the password is entered and the archive unlocked,
//     locked and unlocked again, and the password changed;
//   odd mode: the payload is the plain content of a protected item; it is
//     compressed and encrypted under the password (empty: "fuzz") into a
//     locked item, whose archive is then unlocked with that password.
// Whatever the input, a refused password or a failed unlock leaves every
// locked item exactly as it was (a wrong password never damages anything),
// and content that unlocked once locks and unlocks again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/XmlDataParser.h"
#include "fuzz/FuzzSupport.h"

namespace unlock_fuzz {

using fuzz_support::check;

struct LockedState {
    const Item* item;
    ByteBuffer block;
    int32_t originalSize;
};

std::vector<LockedState> lockedItems(const DataLib& archive)
{
    std::vector<LockedState> locked;
    for (const auto& item : archive.items()) {
        if (item->encrypted() == PROTECTION_LOCKED)
            locked.push_back({item.get(), item->encryptedBlock(), item->originalSize()});
    }
    return locked;
}

void checkUnchanged(const std::vector<LockedState>& before, const char* what)
{
    for (const LockedState& state : before) {
        check(state.item->encrypted() == PROTECTION_LOCKED && state.item->values().empty() &&
                  state.item->encryptedBlock() == state.block && state.item->originalSize() == state.originalSize,
              what);
    }
}

// Unlocking, locking and unlocking again, then a password change.
void exercise(DataLib& archive, const DLString& password)
{
    const std::vector<LockedState> before = lockedItems(archive);
    const int entered = archive.enterPassword(password);
    if (entered != DL_OK) {
        checkUnchanged(before, "a refused password changed a locked item");
        check(archive.currentPassword().isEmpty(), "a refused password was kept");
        return;
    }
    const int unlocked = archive.unlockItems();
    if (unlocked != DL_OK) {
        checkUnchanged(before, "a failed unlock changed a locked item");
        check(archive.currentPassword().isEmpty(), "a failed unlock kept the password");
        return;
    }
    check(!archive.isLocked(), "unlockItems left an item locked");
    check(archive.lockItems(false) == DL_OK, "unlocked content did not lock again");
    // Without protected items nothing locks, and the password stays entered.
    if (archive.isLocked()) {
        check(archive.currentPassword().isEmpty(), "locking kept the password");
        check(archive.enterPassword(password) == DL_OK, "the password was refused after locking");
        check(archive.unlockItems() == DL_OK, "content did not unlock a second time");
    }

    const DLString next = password.concat(DLString(u"!"));
    check(archive.changePassword(password, next) == DL_OK, "changing the password failed");
    check(archive.lockItems(false) == DL_OK, "locking under the new password failed");
    if (archive.isLocked()) {
        const std::vector<LockedState> relocked = lockedItems(archive);
        check(archive.enterPassword(password) != DL_OK, "the old password still opened the archive");
        checkUnchanged(relocked, "the old password changed a locked item");
        check(archive.enterPassword(next) == DL_OK && archive.unlockItems() == DL_OK,
              "the new password did not open the archive");
    }
}

void fromDocument(const DLString& password, const uint8_t* payload, size_t size)
{
    DataLib archive;
    {
        XmlDataParser reader(archive);
        if (reader.readDocument(payload, size) != DL_OK)
            return;
    }
    (void)archive.linkAllFileFields();
    if (!archive.hasProtectedContent())
        archive.setCheckRecord(ByteBuffer()); // as opening does
    exercise(archive, password);
}

void fromFragment(const DLString& given, const uint8_t* payload, size_t size)
{
    const DLString password = given.isEmpty() ? DLString(u"fuzz") : given;
    DataLib archive;
    Item* item = fuzz_support::buildFragmentHost(archive, PROTECTION_LOCKED);
    // The stored form of content: the zlib stream of the fragment and its
    // final line feed, encrypted under the password as Base64 text.
    ByteBuffer fragment(payload, payload + size);
    fragment.push_back('\n');
    DLCrypt crypt;
    ByteBuffer stream;
    ByteBuffer block;
    if (crypt.compressBuffer(fragment.data(), fragment.size(), DLCrypt::kDocumentLevel, stream) != DL_OK ||
        crypt.encryptToText(password, stream.data(), stream.size(), block) != DL_OK)
        fuzz_support::broken("cannot seal the fragment");
    (void)item->fillEncryptedBuffer(block.data(), block.size() - 1);
    (void)item->setOriginalSize(static_cast<int32_t>(fragment.size()));
    archive.setCheckRecord(fuzz_support::checkRecordFor(password));
    exercise(archive, password);
}

int run(const uint8_t* data, size_t size)
{
    const fuzz_support::PasswordInput input = fuzz_support::splitPasswordInput(data, size);
    if (input.mode % 2 == 0)
        fromDocument(input.password, input.payload, input.payloadSize);
    else
        fromFragment(input.password, input.payload, input.payloadSize);
    return 0;
}

} // namespace unlock_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return unlock_fuzz::run(data, size);
}
