#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/DataLib/DLString.h"
#include "Common/Interchange/ImportedData.h"
#include "Common/Interchange/InterchangeError.h"

class DataLib;
class Form;

// Puts what a reader took out of a source into an archive: the source's
// groups become categories below one new category (or inside one the user
// named), entries become items filled in through a built-in form where every
// value has a place in it (Password, Notes, Credit Card) and otherwise through
// a form the import creates for the source, with a field per distinct value
// name (protected values get Password fields). Times, tags, expiry and
// one-time-password settings are kept as values or dates, attachments as
// attached files, icons are mapped to the nearest built-in icon.
//
// The import is all or nothing: plan() checks everything first and changes
// nothing; apply() either adds everything or, when the archive refuses a
// record, takes back what it added and reports the code.
class ArchiveImporter {
public:
    struct Options {
        // Name of the category the import creates (at the top level, or
        // inside `into`); a number is appended when the name is taken.
        DLString categoryName;
        // An existing category to import into, 0 for the top level. A
        // protected one takes the source's groups directly; otherwise the
        // import's own category is made inside it.
        int32_t into = 0;
        // The import's category is protected (its content is stored
        // encrypted under the archive password, which must be known).
        bool protect = true;
    };

    struct Summary {
        size_t categories = 0;     // categories created
        size_t items = 0;          // items created
        size_t attachments = 0;    // attached files created
        size_t formsCreated = 0;   // forms the import creates
        size_t fieldsAdded = 0;    // fields added to forms (new or existing)
        size_t historyLeftOut = 0; // older versions of entries left out
        size_t recycledLeftOut = 0;
        size_t otherLeftOut = 0;
        size_t attachmentsMissing = 0; // named by entries, not held by the source
        bool protectedContent = false;
        // Items per form name.
        std::map<std::string, size_t> itemsPerForm;
        // The category that holds the import (after apply()).
        int32_t category = 0;
    };

    ArchiveImporter(DataLib& archive, const ImportedData& data, Options options);
    ~ArchiveImporter();
    ArchiveImporter(const ArchiveImporter&) = delete;
    ArchiveImporter& operator=(const ArchiveImporter&) = delete;

    // What apply() would do; changes nothing. PasswordNeeded when the import
    // is to be protected and the archive password is not known.
    [[nodiscard]] InterchangeError plan(Summary& summary);
    // Adds everything. On failure nothing stays added and the library's code
    // is in archiveCode().
    [[nodiscard]] InterchangeError apply(Summary& summary);
    int archiveCode() const noexcept { return m_archiveCode; }

    // The built-in icon nearest to a KeePass icon number (0 for folders and
    // unknown numbers of groups, -1 keeps the form's icon for entries).
    static int iconForKeePass(int keepassIcon, bool group);
    // The KeePass icon nearest to a built-in icon (export).
    static int keePassIconFor(int icon, bool group);

private:
    struct Target; // the form an entry goes to, and where each value goes
    struct CreatedForm;

    InterchangeError prepare(Summary& summary);
    const Target* targetFor(const ImportedEntry& entry);
    // Adds a field to the form to be made for every value of the entry it
    // lacks, named as the export named them when hint gives the form's name.
    static void planFields(CreatedForm& form, const ImportedEntry& entry, const DLString* hint);
    void collect(const ImportedGroup& group, size_t depth, Summary& summary);

    DataLib& m_archive;
    const ImportedData& m_data;
    Options m_options;
    int m_archiveCode = 0;

    std::vector<std::unique_ptr<Target>> m_targets;
    std::map<const ImportedEntry*, const Target*> m_entryTargets;
};
