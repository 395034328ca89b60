// libFuzzer target for the item-fragment reader (the decrypted content of a
// protected item): any input must end in success or a clean failure without
// crashing, hanging or running out of memory; a failed read leaves the item
// as it was. Content the reader accepted must survive locking and unlocking
// again unchanged.
#include <cstddef>
#include <cstdint>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/XmlDataParser.h"
#include "fuzz/FuzzSupport.h"

namespace item_fragment_fuzz {

using fuzz_support::check;

int run(const uint8_t* data, size_t size)
{
    DataLib archive;
    Item* item = fuzz_support::buildFragmentHost(archive, PROTECTION_UNLOCKED);
    int rc;
    {
        XmlDataParser reader(archive);
        rc = reader.readItemFragment(data, size, item);
        check(rc == DL_OK || rc == DL_PARSE_ERROR, "readItemFragment gave a code other than 0 and 19");
    }
    check(archive.itemById(fuzz_support::kItemId) == item, "the item was replaced or lost");
    check(item->id() == fuzz_support::kItemId && item->form() == fuzz_support::kFormId &&
              item->category() == fuzz_support::kCategoryId,
          "the fragment changed the item's identity");
    (void)archive.linkFileFields(item);
    if (rc != DL_OK || item->encrypted() != PROTECTION_UNLOCKED)
        return 0;

    const ByteBuffer before = item->buildItemFragment();
    const DLString password(u"fuzz");
    check(item->encryptContent(password) == DL_OK, "accepted content did not lock");
    check(item->encrypted() == PROTECTION_LOCKED && item->values().empty(), "locking left plain content");
    check(item->decryptContent(password) == DL_OK, "locked content did not unlock");
    check(item->buildItemFragment() == before, "content changed through locking and unlocking");
    return 0;
}

} // namespace item_fragment_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return item_fragment_fuzz::run(data, size);
}
