/*
 * Looks up and adds the fields of an imported entry, and counts what an imported tree holds by
 * walking its groups recursively from the root.
 */
#include "Common/Interchange/ImportedData.h"

namespace {

size_t countEntries(const ImportedGroup& group)
{
    size_t n = group.entries.size();
    for (const ImportedGroup& child : group.groups)
        n += countEntries(child);
    return n;
}

// Counts the groups below the given one but not that group itself, so a tree with only a root has
// 0.
size_t countGroups(const ImportedGroup& group)
{
    size_t n = group.groups.size();
    for (const ImportedGroup& child : group.groups)
        n += countGroups(child);
    return n;
}

size_t countAttachments(const ImportedGroup& group)
{
    size_t n = 0;
    for (const ImportedEntry& entry : group.entries)
        n += entry.attachments.size();
    for (const ImportedGroup& child : group.groups)
        n += countAttachments(child);
    return n;
}

} // namespace

// Returns the first field of that exact name. A missing field and an empty one look the same to
// the caller.
DLString ImportedEntry::value(const char16_t* name) const
{
    const DLString wanted(name);
    for (const ImportedField& field : fields)
        if (field.name == wanted)
            return field.value;
    return {};
}

// Empty values are dropped, and a repeated name adds a second field.
void ImportedEntry::add(const DLString& name, const DLString& value, bool secret)
{
    if (!value.isEmpty())
        fields.push_back({name, value, secret});
}

size_t ImportedData::entryCount() const
{
    return countEntries(root);
}

size_t ImportedData::groupCount() const
{
    return countGroups(root);
}

size_t ImportedData::attachmentCount() const
{
    return countAttachments(root);
}
