// libFuzzer target for the forms-file reader (new archives take their forms
// from such a file): any input must end in success or a clean failure, and
// the forms read must write into a data document that reads back. The
// language-name reader must survive the same bytes.
#include <cstddef>
#include <cstdint>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FormsParser.h"
#include "Common/DataLib/XmlDataParser.h"
#include "Common/DataLib/XmlDataWriter.h"
#include "fuzz/FuzzSupport.h"

namespace forms_file_fuzz {

using fuzz_support::check;

int run(const uint8_t* data, size_t size)
{
    {
        FormsParser names(nullptr);
        int code = DL_OK;
        const DLString name = names.readLanguageName(data, size, &code);
        check(code == DL_OK || name.isEmpty(), "a failed name read gave a name");
    }

    DataLib archive;
    FormsParser reader(&archive);
    const int rc = reader.readForms(data, size);
    check(rc == DL_OK || rc == DL_PARSE_ERROR, "readForms gave a code other than 0 and 19");
    check(!archive.isModified(), "reading forms marked the archive modified");
    check(static_cast<size_t>(reader.formsRead()) == archive.forms().size(), "forms counted wrong");
    // A form or field without its name attribute is taken as it stands, but
    // would be refused once written (see writesReadableRecords).
    if (archive.forms().empty() || !fuzz_support::writesReadableRecords(archive))
        return 0;

    const ByteBuffer document = XmlDataWriter::buildDataDocument(archive, DLString());
    check(!document.empty(), "the forms did not write");
    DataLib copy;
    XmlDataParser back(copy);
    check(back.readDocument(document) == DL_OK, "forms from a forms file did not read back");
    check(copy.forms().size() == archive.forms().size(), "forms lost on the way back");
    return 0;
}

} // namespace forms_file_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return forms_file_fuzz::run(data, size);
}
