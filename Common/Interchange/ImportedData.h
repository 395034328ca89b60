#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DLString.h"

// What a reader took out of a source, before anything reaches an archive:
// a tree of groups holding entries. Texts are DLString (wiped when freed, as
// they hold passwords); attachment bytes are in wiping buffers.

// One named value of an entry. The standard names of a login are those of
// ImportedEntry's constants; every other name is a custom field of the source.
struct ImportedField {
    DLString name;
    DLString value;
    bool secret = false; // protected, hidden or a password in the source
};

struct ImportedAttachment {
    DLString name;
    std::shared_ptr<const ByteBuffer> data;
};

struct ImportedEntry {
    // What the entry is; picks the built-in form that may fit it.
    enum Kind { Login, Note, Card, Identity };

    // Names of the standard values of a login.
    static constexpr const char16_t* kUserName = u"User name";
    static constexpr const char16_t* kPassword = u"Password";
    static constexpr const char16_t* kUrl = u"URL";
    static constexpr const char16_t* kNotes = u"Notes";
    static constexpr const char16_t* kTags = u"Tags";
    static constexpr const char16_t* kExpires = u"Expires";

    Kind kind = Login;
    DLString title;
    // In the source's order: standard values first, then custom fields.
    std::vector<ImportedField> fields;
    std::vector<ImportedAttachment> attachments;
    // Seconds since 1970 (UTC); -1 when the source has none.
    int64_t created = -1;
    int64_t modified = -1;
    // KeePass icon number, -1 when none.
    int icon = -1;
    // The form an earlier export named for the entry ("" when none).
    DLString formHint;

    // The value of the named field ("" when absent).
    DLString value(const char16_t* name) const;
    // Appends a field unless its value is empty.
    void add(const DLString& name, const DLString& value, bool secret = false);
};

struct ImportedGroup {
    DLString name;
    int icon = -1;
    std::vector<ImportedGroup> groups;
    std::vector<ImportedEntry> entries;
};

struct ImportedData {
    ImportedGroup root;
    // What the source held that the import leaves out.
    size_t historyLeftOut = 0;     // older versions of entries
    size_t recycledLeftOut = 0;    // entries in the recycle bin (or trash)
    size_t otherLeftOut = 0;       // records of a kind the import does not know
    size_t attachmentsMissing = 0; // attachments entries name that the source does not hold
    // The source was encrypted (a KeePass database).
    bool encryptedSource = false;
    // A short name of the source for the form the import creates
    // ("KeePass", "Bitwarden", "CSV").
    DLString sourceName;

    size_t entryCount() const;
    size_t groupCount() const; // below the root
    size_t attachmentCount() const;
};
