#pragma once

#include <cstdint>

#include "Common/DataLib/DLString.h"
#include "Common/DataLib/Diagnostics.h"

class DataLib;

// The kind of a record (kind()), and the leading decimal digit of an
// identifier: an identifier is kind * 100000000 + r. Attached-file records
// have kind KIND_FILE; their identifiers start with 5 (pictures of image
// fields) or 6 (every other file).
enum ObjectKind : int32_t {
    KIND_NONE = 0,
    KIND_CATEGORY = 1,
    KIND_ITEM = 2,
    KIND_FORM = 3,
    KIND_FIELD = 4,
    KIND_PICTURE = 5,
    KIND_FILE = 6,
};

// Base of categories, items, forms, fields and attached-file records: the
// archive the record belongs to, its kind, identifier, name and dates, and
// the diagnostics part (the archive's log-file path is copied when the record
// is made or given an owner).
//
// Records are heap objects owned by the archive (fields by their form). A
// record whose owner is not set fails every operation that needs the archive
// with 37. Setters that change the model mark the owner modified.
class DataObject : public Diagnostics {
public:
    ~DataObject() override;
    DataObject& operator=(const DataObject&) = delete;

    DataLib* owner() const noexcept { return m_owner; }
    // Makes the record belong to an archive (or to none) and takes its
    // log-file path. Does not insert it anywhere.
    void setOwner(DataLib* owner);

    int32_t kind() const noexcept { return m_kind; }
    int32_t id() const noexcept { return m_id; }
    const DLString& name() const noexcept { return m_name; }
    int32_t dateCreated() const noexcept { return m_dateCreated; }
    int32_t dateLastModified() const noexcept { return m_dateLastModified; }

    // 9 when the identifier is below 1; otherwise stored (does not mark the
    // archive modified).
    [[nodiscard]] int setId(int32_t id);
    // 10 when the text is empty (the old name stays); otherwise stored. The
    // modification date is not changed.
    [[nodiscard]] int setName(const DLString& name);
    // The modification date becomes the current time (Clock::now()).
    void touch();
    // Stored as given (readers and copies).
    void setDateCreated(int32_t timestamp) noexcept { m_dateCreated = timestamp; }
    void setDateLastModified(int32_t timestamp) noexcept { m_dateLastModified = timestamp; }

protected:
    DataObject(DataLib* owner, ObjectKind kind);
    // Copies owner, kind, identifier, name and dates, and the log-file path;
    // not the error list.
    DataObject(const DataObject& other);

    // The source module named in diagnostics entries, such as
    // "Common\\DataLib\\Item".
    virtual const char* moduleName() const = 0;
    // Tells the owner (when there is one) that the model changed.
    void markModified() const;
    // Records the code in this record's diagnostics with its module; returns it.
    int fail(int code, int line);
    int failText(int code, const DLString& description, int line);

    void setKind(ObjectKind kind) noexcept { m_kind = kind; }
    // Stores the name without the empty-name check.
    void assignName(const DLString& name) { m_name = name; }

    friend class DataLib;

private:
    DataLib* m_owner = nullptr;
    int32_t m_kind = KIND_NONE;
    int32_t m_dateCreated = -1;
    int32_t m_dateLastModified = -1;
    DLString m_name;
    int32_t m_id = 0;
};
