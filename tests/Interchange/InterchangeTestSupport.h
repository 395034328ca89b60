/*
 * Helpers that let the interchange tests prepare an archive, read an import file and find their
 * way in the result. Fixture names are resolved through the test data path, the key and column
 * mapping are built from plain strings, and the outcome is an error code plus an ImportedData
 * tree. The lookups then walk that tree and return pointers into it, so the data must outlive
 * them.
 */
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "Common/DataLib/DataLib.h"
#include "Common/Interchange/ImportSource.h"
#include "tests/support/TestPaths.h"

// A new archive of the built-in forms with the archive password entered.
inline void makeArchive(DataLib& lib, const char* password = "archive-pw")
{
    // ASSERT_EQ returns from this helper only, so a caller carries on after a failure unless it
    // checks for one itself.
    ASSERT_EQ(0, lib.newArchive(true, DLString(u"English (Default)"), 156, "XMLFORMS"));
    if (password)
        ASSERT_EQ(0, lib.enterPassword(DLString::fromUtf8(password)));
}

inline std::string importPath(const std::string& name)
{
    return testDataPath("import/" + name);
}

// Reads a fixture of tests/data/import.
inline InterchangeError readFixture(const std::string& name, ImportedData& out, const char* password = nullptr,
                                    const char* keyFile = nullptr, const std::string& map = {})
{
    CompositeKey key;
    // A null password adds no password part to the key, while "" still calls setPassword with an
    // empty text.
    if (password)
        key.setPassword(DLString::fromUtf8(password));
    if (keyFile)
        if (const InterchangeError e = key.addKeyFilePath(importPath(keyFile)); e != InterchangeError::Ok)
            return e;
    CsvReader::Mapping mapping;
    std::string error;
    // The key file and the mapping are checked before the import file is opened, so their errors
    // win over the file's own.
    if (!map.empty() && !mapping.parse(map, error))
        return InterchangeError::BadMapping;
    ImportSource::Format format = ImportSource::Format::Detect;
    return ImportSource::read(importPath(name), format, key, mapping, out);
}

// The group of the path ("Bank/Cards") below the root, or nullptr.
inline const ImportedGroup* groupAt(const ImportedGroup& root, const std::string& path)
{
    // For "Bank/Cards" the first round takes 0 to 4 ("Bank") and the second 5 to 10 ("Cards");
    // start is then 11 and the loop ends. An empty path gives the root.
    const ImportedGroup* group = &root;
    size_t start = 0;
    while (group && start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const DLString name = DLString::fromUtf8(path.substr(start, end - start));
        const ImportedGroup* next = nullptr;
        // There is no break, so of several groups with the same name the last one is followed.
        for (const ImportedGroup& g : group->groups)
            if (g.name == name)
                next = &g;
        group = next;
        start = end + 1;
    }
    return group;
}

// Looks at the direct entries of the group only, not at its subgroups, and returns the first with
// that title.
inline const ImportedEntry* entryNamed(const ImportedGroup& group, const char* title)
{
    for (const ImportedEntry& e : group.entries)
        if (e.title == DLString::fromUtf8(title))
            return &e;
    return nullptr;
}

inline std::string utf8(const DLString& text)
{
    return text.toUtf8();
}
