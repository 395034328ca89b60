/*
 * Keeps a merge's entries in the order they were reported and counts them by action as they
 * arrive. Entries and counters change together in add, so the counts need no pass over the list.
 * The text helpers turn the stored numbers into English words.
 */
#include "Common/DataLib/MergeSummary.h"

#include <string>

#include "Common/DataLib/DataObject.h"

void MergeSummary::add(Action action, int32_t kind, int32_t id, const DLString& name, int32_t otherId,
                       const DLString& note)
{
    Entry entry;
    entry.action = action;
    entry.kind = kind;
    entry.id = id;
    entry.name = name;
    entry.otherId = otherId;
    entry.note = note;
    // The entry is stored before counting, so an action outside the enumeration would be listed
    // but appear in no counter.
    m_entries.push_back(std::move(entry));
    switch (action) {
    case ADDED: ++m_added; break;
    case CHANGED: ++m_changed; break;
    case DELETED: ++m_deleted; break;
    case CONFLICT: ++m_conflicts; break;
    case RENUMBERED: ++m_renumbered; break;
    }
}

const char* MergeSummary::actionName(Action action) noexcept
{
    switch (action) {
    case ADDED: return "added";
    case CHANGED: return "changed";
    case DELETED: return "deleted";
    case CONFLICT: return "conflict";
    case RENUMBERED: return "renumbered";
    }
    return "unknown";
}

const char* MergeSummary::kindName(int32_t kind) noexcept
{
    switch (kind) {
    case KIND_CATEGORY: return "category";
    case KIND_ITEM: return "item";
    case KIND_FORM: return "form";
    case KIND_FIELD: return "field";
    // Pictures and other attached files share one word; a kind not listed here is called "record".
    case KIND_PICTURE:
    case KIND_FILE: return "file";
    default: return "record";
    }
}

std::string MergeSummary::countsLine() const
{
    // Renumbered records are left out of the line, and only the conflict count changes its noun:
    // "1 conflict", but "0 conflicts".
    return std::to_string(m_added) + " added, " + std::to_string(m_changed) + " changed, " + std::to_string(m_deleted) +
           " deleted, " + std::to_string(m_conflicts) + (m_conflicts == 1 ? " conflict" : " conflicts");
}

// Assigning a fresh object resets the three-way flag along with the entries and counts.
void MergeSummary::clear()
{
    *this = MergeSummary();
}
