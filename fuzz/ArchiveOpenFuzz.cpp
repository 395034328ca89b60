// libFuzzer target for opening an archive file: the input is written to a
// file of its own and opened (the container reader with the data document
// reader). Whatever the bytes, opening ends with 0 or one of its documented
// codes, never crashes, hangs or exhausts memory, and allocates nothing that
// the file's own size does not justify; a failed open leaves an empty archive.
// An archive that opened has every attached file's content read and is saved
// to a new file, which must open again with the same records (a record without
// its identifier or name, which the reader takes but would refuse once
// written, makes the save fail instead; see writesReadableRecords); then the same
// once more after unlocking it with the password of the seed archives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "fuzz/FuzzSupport.h"

namespace archive_open_fuzz {

using fuzz_support::check;

bool isOpenCode(int rc)
{
    switch (rc) {
    case DL_OK:
    case DL_FILE_ERROR:
    case DL_MALFORMED:
    case DL_NO_MEMORY:
    case DL_ZLIB:
    // The category check after the read.
    case DL_NO_PARENT:
    case DL_NO_FORM_FOR_OBJECT:
    case DL_UNDECIDED:
    // The readers' limits.
    case DL_TOO_LARGE: return true;
    default: return false;
    }
}

bool isContentCode(int rc)
{
    switch (rc) {
    case DL_OK:
    case DL_FILE_TOO_LONG:
    case DL_FILE_ERROR:
    case DL_NO_ENTRY_OFFSET:
    case DL_MALFORMED:
    case DL_COMPOUND_FAILED:
    case DL_DECRYPT_FAILED:
    case DL_ALTERED: // a sealed chunk of the strong format that fails its authentication
    case DL_ZLIB:
    case DL_NO_MEMORY:
    case DL_ITEM_LOCKED: // a file of a locked item, while no password is held
        return true;
    default: return false;
    }
}

int openFile(DataLib& archive, const char* name)
{
    const std::string path = fuzz_support::ScratchFolder::instance().file(name);
    const int rc = archive.openArchive(DLString::fromUtf8(path));
    check(isOpenCode(rc), "openArchive: unexpected code");
    check(!archive.isModified(), "opening left the archive modified");
    check(rc == DL_OK || (archive.items().empty() && archive.files().empty() && archive.forms().empty()),
          "a failed open left records behind");
    return rc;
}

void readContents(DataLib& archive)
{
    for (const auto& record : archive.files()) {
        ByteBuffer content;
        const int rc = archive.getFileContent(record->id(), content);
        check(isContentCode(rc), "getFileContent: unexpected code");
        check(rc == DL_OK ? content.size() == record->contentLength() : content.empty(),
              "getFileContent: content length wrong");
    }
}

// Saves to a new file of the scratch folder; a save that succeeds must give
// a file that opens again with the same records.
void saveAndReopen(DataLib& archive, const char* name)
{
    const std::string path = fuzz_support::ScratchFolder::instance().file(name);
    const int rc = archive.saveArchiveAs(DLString::fromUtf8(path));
    check(rc == DL_OK || fuzz_support::writesReadableRecords(archive) || rc == DL_BAD_ID || rc == DL_EMPTY_NAME,
          "a record the reader would refuse was not refused by the save");
    if (rc != DL_OK)
        return;
    DataLib reopened;
    check(openFile(reopened, name) == DL_OK, "a saved archive did not open again");
    check(reopened.items().size() == archive.items().size() && reopened.forms().size() == archive.forms().size() &&
              reopened.categories().size() == archive.categories().size(),
          "records lost by saving");
    readContents(reopened);
}

int run(const uint8_t* data, size_t size)
{
    static const std::string input = fuzz_support::ScratchFolder::instance().file("input.arch");
    if (!fuzz_support::writeFile(input, data, size))
        fuzz_support::broken("cannot write the input file");

    DataLib archive;
    const int rc = openFile(archive, "input.arch");
    if (rc != DL_OK)
        return 0;
    readContents(archive);
    saveAndReopen(archive, "saved.arch");
    // The seed archives are protected with "secret": unlocked, their
    // encrypted entries are read and re-encoded by the next save.
    if (archive.isLocked() && archive.enterPassword(DLString(u"secret")) == DL_OK && archive.unlockItems() == DL_OK) {
        readContents(archive);
        saveAndReopen(archive, "unlocked.arch");
    }
    return 0;
}

} // namespace archive_open_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return archive_open_fuzz::run(data, size);
}
