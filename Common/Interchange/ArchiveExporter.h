#pragma once

#include <string>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/Interchange/InterchangeError.h"

class DataLib;

// Writes the whole archive out for other programs: CSV in KeePassXC's column
// order (custom fields in further columns), or a KeePass 2 XML document that
// KeePassXC and KeePass import (categories as groups, items as entries,
// Password fields as protected strings, attached files as binaries; each
// entry names its form in its custom data so that an import back restores
// it). The output is NOT encrypted. Protected items must be unlocked first
// (PasswordNeeded otherwise).
class ArchiveExporter {
public:
    // Appended to a field whose name KeePass keeps for a standard string
    // ("Title", "UserName", "Password", "URL", "Notes"); an import of the
    // export takes it off again.
    static constexpr const char* kRenamedSuffix = " (field)";
    [[nodiscard]] static InterchangeError buildCsv(DataLib& archive, ByteBuffer& out);
    [[nodiscard]] static InterchangeError buildKeePassXml(DataLib& archive, ByteBuffer& out);
    // Writes the content to path with mode 0600 through a temporary file in
    // the same folder and a rename; nothing is left behind on failure.
    [[nodiscard]] static InterchangeError writeFile(const std::string& path, const ByteBuffer& content);
    // The field names a form's values export under (KeePass's standard names
    // for the fields of the built-in forms and of the import's forms), and
    // the reverse: the form field a standard name goes to, "" when none.
    static std::u16string standardNameFor(const std::u16string& form, const std::u16string& field);
    static std::u16string fieldForStandard(const std::u16string& form, const std::u16string& standard);
};
