#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Common/DataLib/DLString.h"

// What a merge of two versions of an archive did to the archive merged into
// (or, for a trial run, would do): one entry per record it added, changed,
// deleted, kept through a conflict or gave a new identifier, and the counts.
class MergeSummary {
public:
    enum Action : int32_t {
        ADDED = 1,      // the record came from the other version
        CHANGED = 2,    // the other version's change was taken
        DELETED = 3,    // the other version deleted it, this one had not changed it
        CONFLICT = 4,   // both versions changed it (or one deleted what the other changed)
        RENUMBERED = 5, // the other version's record got a new identifier
    };

    struct Entry {
        Action action = ADDED;
        int32_t kind = 0; // ObjectKind of the record
        int32_t id = 0;   // its identifier in the merged archive
        DLString name;
        // CONFLICT: the copy kept beside it (0 when none was made);
        // RENUMBERED: the identifier it had in the other version.
        int32_t otherId = 0;
        // What was decided, in English ("kept the newer version; the other
        // is kept as ...").
        DLString note;
    };

    void add(Action action, int32_t kind, int32_t id, const DLString& name, int32_t otherId = 0,
             const DLString& note = DLString());

    const std::vector<Entry>& entries() const noexcept { return m_entries; }
    int added() const noexcept { return m_added; }
    int changed() const noexcept { return m_changed; }
    int deleted() const noexcept { return m_deleted; }
    int conflicts() const noexcept { return m_conflicts; }
    int renumbered() const noexcept { return m_renumbered; }
    // Nothing was added, changed or deleted and nothing conflicted.
    bool empty() const noexcept { return m_added + m_changed + m_deleted + m_conflicts == 0; }

    // Three-way (the version both started from was known) or two-way.
    bool threeWay() const noexcept { return m_threeWay; }
    void setThreeWay(bool threeWay) noexcept { m_threeWay = threeWay; }

    // "added", "changed", "deleted", "conflict", "renumbered".
    static const char* actionName(Action action) noexcept;
    // "category", "item", "form", "field", "file".
    static const char* kindName(int32_t kind) noexcept;
    // One line: "3 added, 1 changed, 0 deleted, 1 conflict".
    std::string countsLine() const;

    void clear();

private:
    std::vector<Entry> m_entries;
    int m_added = 0;
    int m_changed = 0;
    int m_deleted = 0;
    int m_conflicts = 0;
    int m_renumbered = 0;
    bool m_threeWay = false;
};
