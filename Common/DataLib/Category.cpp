/*
 * Stores a category's own settings and walks the tree below it to set protection, count contents
 * or look for protected items. The tree exists only as parent and category identifiers, so each
 * walk first turns the archive's flat lists into a TreeIndex and then follows it with an explicit
 * stack instead of recursion. A set of visited categories guards every walk against parent chains
 * that loop back. The walks need an owning archive; the plain setters store what they are given
 * and mark the record modified.
 */
#include "Common/DataLib/Category.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/ObjectStatistic.h"

namespace {

// The archive's tree as lists of children, made once per walk so that a walk
// over the whole tree stays linear.
struct TreeIndex {
    // Keyed by the identifier of the parent, so the entry for 0 holds the top-level categories.
    // The pointers are borrowed from the archive, so an index must not outlive a change to the
    // archive's lists.
    std::unordered_map<int32_t, std::vector<Category*>> subcategories;
    std::unordered_map<int32_t, std::vector<Item*>> items;

    explicit TreeIndex(const DataLib& archive)
    {
        for (const auto& category : archive.categories())
            subcategories[category->parentCategory()].push_back(category.get());
        for (const auto& item : archive.items())
            items[item->category()].push_back(item.get());
    }

    const std::vector<Category*>& subcategoriesOf(int32_t id) const
    {
        // An identifier without children gets this shared empty list. The function returns a
        // reference, so it needs an object that lives on after the call, and a lookup with find
        // adds no entry to the map.
        static const std::vector<Category*> none;
        const auto it = subcategories.find(id);
        return it == subcategories.end() ? none : it->second;
    }
    const std::vector<Item*>& itemsOf(int32_t id) const
    {
        static const std::vector<Item*> none;
        const auto it = items.find(id);
        return it == items.end() ? none : it->second;
    }
};

} // namespace

Category::Category(DataLib* owner) : DataObject(owner, KIND_CATEGORY)
{
}

Category::~Category() = default;

const char* Category::moduleName() const
{
    return "Common\\DataLib\\Category";
}

// The new parent is not checked here, neither for existence nor for lying below this category. A
// chain of parents can therefore loop, which is why the walks in this class remember what they
// have visited.
int Category::setParent(int32_t categoryId)
{
    m_parentCategory = categoryId;
    markModified();
    return DL_OK;
}

int Category::setIcon(int32_t icon)
{
    m_icon = icon;
    markModified();
    return DL_OK;
}

int Category::setDefaultForm(int32_t formId)
{
    m_defaultForm = formId;
    markModified();
    return DL_OK;
}

// Works in three passes with content: collect the categories, refuse the whole change if a locked
// archive could not carry it out, then apply it. Nothing is modified before the second pass is
// through. Values other than 0 all become flag 1, so 2 is stored as 1.
int Category::setProtection(int32_t value, bool withContent)
{
    DataLib* archive = owner();
    if (!archive)
        return fail(DL_NO_ARCHIVE, __LINE__);
    const int32_t flag = value == 0 ? 0 : 1;

    if (!withContent) {
        m_encrypted = flag;
        archive->markModified();
        return DL_OK;
    }

    // Walk this category and, for each visited category, its direct
    // subcategories with the same value. Each category is visited once, so a
    // parent chain that loops back ends the walk (reported with 42).
    const TreeIndex tree(*archive);
    bool looped = false;
    std::unordered_set<const Category*> visited;
    std::vector<Category*> walk;
    std::vector<Category*> pending{this};
    while (!pending.empty()) {
        Category* category = pending.back();
        pending.pop_back();
        if (!visited.insert(category).second) {
            looped = true;
            continue;
        }
        walk.push_back(category);
        const auto& children = tree.subcategoriesOf(category->id());
        // Children are pushed in reverse because the stack hands back the last one first. With
        // children A, B, C the pushes are C, B, A, and the walk then visits A with its subtree,
        // then B, then C.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(*it);
    }

    // Without the password a locked archive can neither encrypt newly
    // protected items nor decrypt the ones being unprotected: nothing is
    // changed then, so that no category is marked protected over plain items
    // or unprotected over locked ones.
    const bool locked = archive->isLocked();
    if (locked && archive->currentPassword().isEmpty()) {
        for (const Category* category : walk) {
            // Only a real change of flag concerns the items. A category already at the wanted
            // value, or still at -1, is neither protect nor unprotect: its items are left alone
            // and just its flag is set.
            const bool protect = category->m_encrypted == 0 && flag == 1;
            const bool unprotect = category->m_encrypted == 1 && flag == 0;
            if (!protect && !unprotect)
                continue;
            for (const Item* item : tree.itemsOf(category->id())) {
                const int32_t state = item->encrypted();
                if ((protect && state != PROTECTION_UNLOCKED) || (unprotect && state == PROTECTION_LOCKED))
                    return fail(DL_PASSWORD, __LINE__);
            }
        }
    }

    for (Category* category : walk) {
        const bool protect = category->m_encrypted == 0 && flag == 1;
        const bool unprotect = category->m_encrypted == 1 && flag == 0;
        if (protect || unprotect) {
            for (Item* item : tree.itemsOf(category->id())) {
                // A failing item records its own failure; the walk goes on.
                (void)item->applyProtection(flag, protect && locked);
            }
        }
        category->m_encrypted = flag;
    }
    archive->markModified();
    if (looped)
        return failText(DL_DEPTH, DLString::fromInt(id()), __LINE__);
    return DL_OK;
}

// The counters are cleared only after both argument checks, so a call failing with 43 or 37 leaves
// the previous figures in place. After that the output is filled even when a loop or a failing
// item is reported; a failing item is counted but adds no size. A loop takes precedence over an
// item failure in the returned code.
int Category::statistic(ObjectStatistic* out)
{
    if (!out)
        return fail(DL_NO_OUTPUT, __LINE__);
    DataLib* archive = owner();
    if (!archive)
        return fail(DL_NO_ARCHIVE, __LINE__);
    m_dataSize = 0;
    m_subcategoryCount = 0;
    m_itemCount = 0;

    const TreeIndex tree(*archive);
    long long dataSize = 0;
    bool itemFailed = false;
    bool looped = false;
    std::unordered_set<const Category*> visited{this};
    std::vector<const Category*> pending{this};
    while (!pending.empty()) {
        const Category* category = pending.back();
        pending.pop_back();
        for (Item* item : tree.itemsOf(category->id())) {
            ObjectStatistic itemStatistic;
            if (item->statistic(&itemStatistic) == DL_OK)
                dataSize += itemStatistic.dataSize;
            else
                itemFailed = true;
            ++m_itemCount;
        }
        for (const Category* child : tree.subcategoriesOf(category->id())) {
            if (!visited.insert(child).second) {
                looped = true;
                continue;
            }
            ++m_subcategoryCount;
            pending.push_back(child);
        }
    }
    // The sum is kept in 64 bits and capped for the 32-bit field: items adding up to 3000000000
    // bytes are reported as 2147483647 instead of a negative number.
    m_dataSize = static_cast<int32_t>(std::min<long long>(dataSize, INT32_MAX));
    out->reset();
    out->dataSize = m_dataSize;
    out->itemCount = m_itemCount;
    out->subcategoryCount = m_subcategoryCount;
    if (looped)
        return failText(DL_DEPTH, DLString::fromInt(id()), __LINE__);
    if (itemFailed)
        return fail(DL_COMPOUND_FAILED, __LINE__);
    return DL_OK;
}

// Stops at the first protected category or item it meets. Both must be looked at, since an item's
// protection state is separate from its category's flag. A category still at -1 does not count as
// protected, because the test is for values above 0.
bool Category::holdsProtectedContent() const
{
    const DataLib* archive = owner();
    if (!archive)
        return false;
    const TreeIndex tree(*archive);
    std::unordered_set<const Category*> visited{this};
    std::vector<const Category*> pending{this};
    while (!pending.empty()) {
        const Category* category = pending.back();
        pending.pop_back();
        if (category->m_encrypted > 0)
            return true;
        for (const Item* item : tree.itemsOf(category->id()))
            if (item->encrypted() != PROTECTION_NONE)
                return true;
        for (const Category* child : tree.subcategoriesOf(category->id()))
            if (visited.insert(child).second)
                pending.push_back(child);
    }
    return false;
}
