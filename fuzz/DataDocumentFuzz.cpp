// libFuzzer target for the data document reader: any input must end in
// success or a clean failure (19) without crashing, hanging or running out of
// memory. A document the reader accepted must write back into a document that
// reads again, and writing that second model gives the same bytes, so that an
// archive opened from a hostile file can always be saved and reopened (unless
// it holds a record without its identifier or name, which the reader accepts
// but cannot read back once written; see writesReadableRecords). The
// read-only walks over the loaded model (category checks, statistics, paths,
// search) must survive whatever the document built.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/ObjectStatistic.h"
#include "Common/DataLib/XmlDataParser.h"
#include "Common/DataLib/XmlDataWriter.h"
#include "fuzz/FuzzSupport.h"

namespace data_document_fuzz {

using fuzz_support::check;

void walk(DataLib& archive)
{
    (void)archive.validateCategories();
    (void)archive.linkAllFileFields();
    for (const auto& category : archive.categories()) {
        ObjectStatistic statistic;
        (void)category->statistic(&statistic);
        (void)archive.listCategories(category->id());
        (void)archive.listItems(category->id());
    }
    for (const auto& item : archive.items()) {
        (void)item->path();
        ObjectStatistic statistic;
        (void)item->statistic(&statistic);
    }
    std::vector<Item*> found;
    (void)archive.search(DLString(u"a"), &found);
    (void)archive.hasProtectedContent();
    (void)archive.isLocked();
}

int run(const uint8_t* data, size_t size)
{
    DataLib archive;
    int rc;
    {
        XmlDataParser reader(archive);
        rc = reader.readDocument(data, size);
        check(rc == DL_OK || rc == DL_PARSE_ERROR, "readDocument gave a code other than 0 and 19");
        check(rc == DL_OK || !reader.errors().empty(), "a failed read recorded nothing");
    }
    check(!archive.isModified(), "reading marked the archive modified");
    if (rc != DL_OK || !fuzz_support::writesReadableRecords(archive)) {
        walk(archive);
        return 0;
    }

    const ByteBuffer first = XmlDataWriter::buildDataDocument(archive, fuzz_support::checkRecordText(archive));
    check(!first.empty(), "an accepted model did not write");
    DataLib copy;
    {
        XmlDataParser reader(copy);
        check(reader.readDocument(first.data(), first.size() - 1) == DL_OK, "a written document did not read back");
    }
    const ByteBuffer second = XmlDataWriter::buildDataDocument(copy, fuzz_support::checkRecordText(copy));
    check(first == second, "a written document changed on its way through the reader");
    walk(archive);
    return 0;
}

} // namespace data_document_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return data_document_fuzz::run(data, size);
}
