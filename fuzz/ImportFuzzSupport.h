#pragma once

// The step the import fuzz targets share: what a reader read is put into an
// archive of the built-in forms, and the import must either hold every entry
// or leave the archive as it was.

#include <cstddef>

#include "Common/DataLib/DataLib.h"
#include "Common/Interchange/ArchiveImporter.h"
#include "fuzz/FuzzSupport.h"

namespace import_fuzz {

using fuzz_support::check;

inline void importInto(const ImportedData& data)
{
    DataLib lib;
    check(lib.newArchive(true, DLString(u"English (Default)"), 156, "XMLFORMS") == DL_OK, "built-in forms");
    check(lib.enterPassword(DLString(u"pw")) == DL_OK, "password");
    const size_t forms = lib.forms().size();
    ArchiveImporter importer(lib, data, {});
    ArchiveImporter::Summary plan;
    check(importer.plan(plan) == InterchangeError::Ok, "plan");
    ArchiveImporter::Summary summary;
    const InterchangeError e = importer.apply(summary);
    if (e != InterchangeError::Ok) {
        check(lib.items().empty() && lib.forms().size() == forms, "a failed import leaves the archive as it was");
        return;
    }
    check(summary.items == data.entryCount(), "every entry becomes an item");
    check(lib.items().size() == data.entryCount(), "the archive holds every item");
}

} // namespace import_fuzz
