// libFuzzer target for the CSV reader (and the Bitwarden JSON reader, which
// shares its inputs' shape of plain exports): a Bitwarden-looking input goes
// to the JSON reader; any other to the CSV reader by its header line, and,
// when the header matches no layout, again with a column mapping. What is
// read is put into an archive of the built-in forms. Failures must come back
// as codes with messages and leave the archive as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Common/Interchange/BitwardenJsonReader.h"
#include "Common/Interchange/CsvReader.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ImportFuzzSupport.h"

namespace csv_fuzz {

using fuzz_support::check;

inline int run(const uint8_t* data, size_t size)
{
    ImportedData out;
    InterchangeError e;
    if (BitwardenJsonReader::looksLikeBitwarden(data, size))
        e = BitwardenJsonReader::read(data, size, out);
    else {
        e = CsvReader::read(data, size, {}, out);
        if (e == InterchangeError::UnknownCsvLayout) {
            CsvReader::Mapping mapping;
            std::string error;
            check(mapping.parse("title=1,username=2,password=3,group=4", error), "the mapping parses");
            e = CsvReader::read(data, size, mapping, out);
        }
        std::vector<std::vector<std::string>> rows;
        const InterchangeError r = CsvReader::rows(data, size, rows, 3);
        check(r == InterchangeError::Ok || e != InterchangeError::Ok || rows.size() <= 3, "row preview");
    }
    check(std::strcmp(interchangeMessage(e), "Unknown error") != 0, "every code has a message");
    if (e != InterchangeError::Ok) {
        check(out.entryCount() == 0, "a failed read hands out nothing");
        return 0;
    }
    import_fuzz::importInto(out);
    return 0;
}

} // namespace csv_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return csv_fuzz::run(data, size);
}
