// Searching the archive's items, and deleting, copying and moving categories
// and items.
//
// Copies own their attached files: a pasted item gets a new attached-file
// record for every picture, attached file and sound it names, describing the
// same content as the source's record (the same source path while the content
// is new, the same container entry once it is in the archive). Copy and source
// can then lose, replace or delete their files independently, and deleting the
// source leaves the copy's records owned by an item that exists, so the
// clean-up before saving keeps them.
#include "Common/DataLib/DataLib.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "Common/DataLib/Clock.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/StrongProtection.h"

namespace {

constexpr const char* kModule = "Common\\DataLib\\DataLib";

// Check boxes hold "1" or "0", image fields a file name and radio buttons one
// of their fixed choices: none of them is searched.
bool isSearchable(int32_t fieldType) noexcept
{
    return fieldType != FIELD_CHECKBOX && fieldType != FIELD_IMAGE && fieldType != FIELD_RADIOBUTTON;
}

// The code unit at index i of the simple case folding of s (n units), the
// folding DLString::foldCase does. Simple folding keeps every code point in
// its plane, so a surrogate pair folds to a pair, every other unit to one
// unit, and the folded text can be read at any index without being built:
// values (passwords among them) are never copied while searching.
inline char16_t foldedUnit(const char16_t* s, size_t i, size_t n) noexcept
{
    const char16_t u = s[i];
    if (u < 0x80)
        return static_cast<char16_t>(static_cast<unsigned>(u - u'A') < 26u ? u + 32 : u);
    if (U16_IS_LEAD(u) && i + 1 < n && U16_IS_TRAIL(s[i + 1]))
        return static_cast<char16_t>(U16_LEAD(u_foldCase(U16_GET_SUPPLEMENTARY(u, s[i + 1]), U_FOLD_CASE_DEFAULT)));
    if (U16_IS_TRAIL(u) && i > 0 && U16_IS_LEAD(s[i - 1]))
        return static_cast<char16_t>(U16_TRAIL(u_foldCase(U16_GET_SUPPLEMENTARY(s[i - 1], u), U_FOLD_CASE_DEFAULT)));
    return static_cast<char16_t>(u_foldCase(u, U_FOLD_CASE_DEFAULT));
}

// The searched text, folded, with a bad-character table (Horspool) keyed by
// the low byte of a code unit: how far the window may move when its last
// folded unit has that low byte.
class Needle {
public:
    explicit Needle(const DLString& text) : m_folded(text.foldCase())
    {
        const size_t m = size();
        m_shift.fill(m);
        for (size_t k = 0; k + 1 < m; ++k)
            m_shift[m_folded.at(static_cast<int>(k)) & 0xFF] = m - 1 - k;
    }

    size_t size() const noexcept { return static_cast<size_t>(m_folded.length()); }

    // The text contains the needle, compared without regard to case, at any
    // position.
    bool foundIn(const DLString& text) const noexcept
    {
        const size_t m = size();
        const size_t n = static_cast<size_t>(text.length());
        if (m == 0 || n < m)
            return false;
        const char16_t* h = text.chars();
        const char16_t* p = m_folded.chars();
        for (size_t pos = 0; pos + m <= n;) {
            const char16_t tail = foldedUnit(h, pos + m - 1, n);
            if (tail == p[m - 1]) {
                size_t k = 0;
                while (k + 1 < m && foldedUnit(h, pos + k, n) == p[k])
                    ++k;
                if (k + 1 == m)
                    return true;
            }
            pos += m_shift[tail & 0xFF];
        }
        return false;
    }

private:
    DLString m_folded;
    std::array<size_t, 256> m_shift{};
};

// The identifier of a new record for the same content as the record fileId
// names, or 0 when there is no such record or it is marked deleted. The new
// record belongs to ownerItem when the source record belongs to an item; a
// record without owning item (a sound) gets none either. Besides the model
// members it takes the container members, so that content in the archive is
// read from the source record's entry. A failure to insert it is returned
// through code.
int32_t duplicateFile(DataLib& archive, int32_t fileId, int32_t ownerItem, int& code)
{
    code = DL_OK;
    const AttachedFile* source = archive.fileById(fileId);
    if (!source || source->storageState() == FILE_DELETED)
        return 0;
    auto copy = std::make_unique<AttachedFile>(&archive);
    (void)copy->setId(archive.newId(source->type() == FILE_TYPE_PICTURE ? KIND_PICTURE : KIND_FILE));
    copy->setFileName(source->name());
    copy->setOriginalName(source->originalName());
    copy->setMemoryContent(source->memoryContent());
    copy->setType(source->type());
    copy->setEncrypted(source->encrypted());
    copy->setItemID(source->itemID() != 0 ? ownerItem : 0);
    copy->setItemFieldID(source->itemFieldID());
    copy->setSize(source->size());
    copy->setDateCreated(source->dateCreated());
    copy->setStorageState(source->storageState());
    copy->setStoredEncrypted(source->storedEncrypted());
    copy->setEntryOffset(source->entryOffset());
    copy->setStoredSize(source->storedSize());
    copy->setContentLength(source->contentLength());
    copy->setContentChecksum(source->contentChecksum());
    copy->setStoredChecksum(source->storedChecksum());
    copy->setFormatByte(source->formatByte());
    const int32_t id = copy->id();
    code = archive.insertObject(copy);
    return code == DL_OK ? id : 0;
}

// Hands out one duplicate per source record, so that an item naming the same
// record twice names the same duplicate twice.
class FileDuplicates {
public:
    FileDuplicates(DataLib& archive, int32_t ownerItem) : m_archive(archive), m_owner(ownerItem) {}

    // The duplicate's identifier, or fileId itself when there is nothing to
    // duplicate (no record, a deleted record) or duplicating failed.
    int32_t replace(int32_t fileId)
    {
        if (fileId == 0)
            return 0;
        const auto found = m_made.find(fileId);
        if (found != m_made.end())
            return found->second;
        int code = DL_OK;
        const int32_t made = duplicateFile(m_archive, fileId, m_owner, code);
        if (code != DL_OK && m_failure == DL_OK)
            m_failure = code;
        const int32_t result = made != 0 ? made : fileId;
        m_made.emplace(fileId, result);
        return result;
    }
    int failure() const noexcept { return m_failure; }

private:
    DataLib& m_archive;
    int32_t m_owner;
    std::unordered_map<int32_t, int32_t> m_made;
    int m_failure = DL_OK;
};

// The categories whose parent is the key, in list order.
std::unordered_map<int32_t, std::vector<Category*>> childrenByParent(const DataLib& archive)
{
    std::unordered_map<int32_t, std::vector<Category*>> children;
    for (const auto& category : archive.categories())
        children[category->parentCategory()].push_back(category.get());
    return children;
}

// The category and every category below it at any depth. A damaged parent
// chain that loops is walked once.
std::unordered_set<int32_t> subtreeOf(const DataLib& archive, int32_t root)
{
    const auto children = childrenByParent(archive);
    std::unordered_set<int32_t> subtree{root};
    std::vector<int32_t> pending{root};
    while (!pending.empty()) {
        const int32_t id = pending.back();
        pending.pop_back();
        const auto found = children.find(id);
        if (found == children.end())
            continue;
        for (const Category* child : found->second) {
            if (subtree.insert(child->id()).second)
                pending.push_back(child->id());
        }
    }
    return subtree;
}

} // namespace

// --- search --------------------------------------------------------------------

int DataLib::search(const DLString& text, std::vector<Item*>* out)
{
    if (!out)
        return reportError(DL_NO_OUTPUT, kModule, __LINE__);
    if (text.isEmpty())
        return DL_OK;
    const Needle needle(text);
    for (const auto& entry : m_items) {
        Item* item = entry.get();
        // A locked item's content is its encrypted block: nothing to search.
        if (item->encrypted() == PROTECTION_LOCKED)
            continue;
        // A missing form is recorded by getForm; the item is skipped.
        const Form* form = item->getForm();
        if (!form)
            continue;
        // Only the values of the form's own fields count: values of removed
        // fields stay in the items but are not searched.
        for (const auto& field : form->fields()) {
            if (!isSearchable(field->type()))
                continue;
            const FieldValue* value = item->findValue(field->id());
            if (value && needle.foundIn(value->text())) {
                out->push_back(item);
                break;
            }
        }
    }
    return DL_OK;
}

// --- delete --------------------------------------------------------------------

int DataLib::deleteObject(int32_t id)
{
    switch (kindOfId(id)) {
    case KIND_CATEGORY: {
        if (!findCategory(id))
            return reportErrorText(DL_NOT_FOUND, DLString::fromInt(id), kModule, __LINE__);
        const std::unordered_set<int32_t> removed = subtreeOf(*this, id);
        // The attached-file records of the destroyed items are left to the
        // clean-up before saving.
        destroyItemsIf([&](const Item& item) { return removed.count(item.category()) != 0; });
        destroyCategoriesIf([&](const Category& category) { return removed.count(category.id()) != 0; });
        markModified();
        return DL_OK;
    }
    case KIND_ITEM: {
        std::unique_ptr<Item> item = takeItem(id);
        if (!item)
            return reportErrorText(DL_NOT_FOUND, DLString::fromInt(id), kModule, __LINE__);
        item.reset();
        markModified();
        return DL_OK;
    }
    default: return reportErrorText(DL_WRONG_KIND, DLString::fromInt(id), kModule, __LINE__);
    }
}

// --- copy ----------------------------------------------------------------------

int DataLib::copyItemInto(const Item& source, int32_t category)
{
    // A locked source keeps its encrypted block byte for byte; it cannot be
    // read without the password, so the pictures and the sound named inside
    // it stay the source's until the copy is decrypted (separateSharedFiles).
    // Everything named in the clear gets records of the copy's own.
    auto copy = std::make_unique<Item>(this);
    (void)copy->setId(newId(KIND_ITEM));
    (void)copy->setCategory(category);
    (void)copy->setEncrypted(source.encrypted());
    (void)copy->setForm(source.form());
    (void)copy->setOriginalSize(source.originalSize());
    copy->assignName(source.name());
    (void)copy->setIcon(source.icon());
    (void)copy->setFieldDisplay(source.fieldDisplay());
    (void)copy->setPlacement(source.placement());
    (void)copy->setSound(source.sound());
    (void)copy->setLabelFont(source.labelFont());
    (void)copy->setValueFont(source.valueFont());
    (void)copy->setBackgroundColour(source.backgroundColour());
    const int32_t now = Clock::now();
    copy->setDateCreated(now);
    copy->setDateLastModified(now);
    const bool locked = source.encrypted() == PROTECTION_LOCKED;
    if (locked) {
        copy->m_encryptedBlock = source.m_encryptedBlock;
    } else {
        for (const auto& value : source.values()) {
            auto made = std::make_unique<FieldValue>(*value);
            const int rc = copy->addValue(made);
            if (rc != DL_OK)
                return reportErrorText(rc, DLString::fromInt(source.id()), kModule, __LINE__);
        }
    }
    copy->m_files = source.m_files;
    Item* inserted = copy.get();
    // A failed insertion has been recorded by insertObject; the copy is
    // destroyed with its unique_ptr.
    if (const int rc = insertObject(copy); rc != DL_OK)
        return rc;

    FileDuplicates duplicates(*this, inserted->id());
    for (int32_t& fileId : inserted->m_files)
        fileId = duplicates.replace(fileId);
    if (!locked) {
        for (const auto& value : inserted->values())
            value->setFileId(duplicates.replace(value->fileId()));
        (void)inserted->setSound(duplicates.replace(inserted->sound()));
    }
    markModified();
    if (duplicates.failure() != DL_OK)
        return reportErrorText(duplicates.failure(), DLString::fromInt(source.id()), kModule, __LINE__);
    return DL_OK;
}

int DataLib::copyCategoryInto(const Category& source, int32_t parent, int32_t& madeId)
{
    auto copy = std::make_unique<Category>(this);
    (void)copy->setId(newId(KIND_CATEGORY));
    copy->assignName(source.name());
    (void)copy->setIcon(source.icon());
    (void)copy->setDefaultForm(source.defaultForm());
    (void)copy->setProtection(source.encrypted(), false);
    (void)copy->setParent(parent);
    const int32_t now = Clock::now();
    copy->setDateCreated(now);
    copy->setDateLastModified(now);
    madeId = copy->id();
    // Insertion below a protected parent protects the copy.
    return insertObject(copy);
}

int DataLib::copySubtreeInto(const Category& root, int32_t targetCategory)
{
    // The subtree is copied as it stands now, at every depth: copies made
    // during the paste are not part of it, so a category pasted into one
    // of its own subcategories is copied once.
    const auto children = childrenByParent(*this);
    const std::unordered_set<int32_t> subtree = subtreeOf(*this, root.id());
    std::unordered_map<int32_t, std::vector<const Item*>> itemsOf;
    for (const auto& item : m_items) {
        if (subtree.count(item->category()) != 0)
            itemsOf[item->category()].push_back(item.get());
    }

    // Depth first: a category, then each of its subcategories with their
    // content, then its items.
    struct Frame {
        const Category* source;
        int32_t copyId;
        size_t nextChild;
    };
    std::vector<Frame> stack;
    std::unordered_set<int32_t> copied{root.id()};
    int32_t madeId = 0;
    if (const int rc = copyCategoryInto(root, targetCategory, madeId); rc != DL_OK)
        return rc;
    stack.push_back({&root, madeId, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const auto found = children.find(frame.source->id());
        if (found != children.end() && frame.nextChild < found->second.size()) {
            const Category* child = found->second[frame.nextChild++];
            if (!copied.insert(child->id()).second)
                continue; // a looping parent chain
            const int32_t parent = frame.copyId;
            if (const int rc = copyCategoryInto(*child, parent, madeId); rc != DL_OK)
                return rc;
            stack.push_back({child, madeId, 0}); // frame is not used after this
            continue;
        }
        const auto items = itemsOf.find(frame.source->id());
        if (items != itemsOf.end()) {
            for (const Item* item : items->second) {
                if (const int rc = copyItemInto(*item, frame.copyId); rc != DL_OK)
                    return rc;
            }
        }
        stack.pop_back();
    }
    markModified();
    return DL_OK;
}

namespace {

// Whether the item, or an item anywhere below the category, is locked.
bool holdsLockedItem(const DataLib& archive, int32_t id)
{
    if (DataLib::kindOfId(id) == KIND_ITEM) {
        const Item* item = archive.itemById(id);
        return item != nullptr && item->encrypted() == PROTECTION_LOCKED;
    }
    for (const Item* item : archive.listItems(id))
        if (item->encrypted() == PROTECTION_LOCKED)
            return true;
    for (const Category* child : archive.listCategories(id))
        if (holdsLockedItem(archive, child->id()))
            return true;
    return false;
}

} // namespace

int DataLib::pasteCopy(int32_t id, int32_t targetCategory)
{
    // In the strong format a locked item's sealed block is bound to its
    // identifier, so a copy of it under a new one could never be opened
    // (and would stop the unlock of the whole archive): it is copied once
    // unlocked, when it is sealed again under its own identifier.
    if (m_strong->strong() && holdsLockedItem(*this, id))
        return reportErrorText(DL_ITEM_LOCKED, DLString::fromInt(id), kModule, __LINE__);
    switch (kindOfId(id)) {
    case KIND_CATEGORY: {
        if (targetCategory != 0 && !findCategory(targetCategory))
            return reportErrorText(DL_NOT_FOUND, DLString::fromInt(targetCategory), kModule, __LINE__);
        if (targetCategory == id)
            return reportErrorText(DL_PASTE_INTO_ITSELF, DLString::fromInt(id), kModule, __LINE__);
        const Category* root = findCategory(id);
        if (!root)
            return reportErrorText(DL_NOT_FOUND, DLString::fromInt(id), kModule, __LINE__);
        return copySubtreeInto(*root, targetCategory);
    }
    case KIND_ITEM: {
        if (targetCategory == 0 || !findCategory(targetCategory))
            return reportErrorText(DL_NOT_FOUND, DLString::fromInt(targetCategory), kModule, __LINE__);
        const Item* source = itemById(id);
        if (!source)
            return reportErrorText(DL_NOT_FOUND, DLString::fromInt(id), kModule, __LINE__);
        return copyItemInto(*source, targetCategory);
    }
    default: return reportErrorText(DL_WRONG_KIND, DLString::fromInt(id), kModule, __LINE__);
    }
}

int DataLib::separateSharedFiles(Item* item)
{
    if (!item)
        return reportError(DL_NO_ITEM, kModule, __LINE__);
    if (item->encrypted() == PROTECTION_LOCKED)
        return reportErrorText(DL_ITEM_LOCKED, DLString::fromInt(item->id()), kModule, __LINE__);
    const int32_t self = item->id();
    FileDuplicates duplicates(*this, self);
    // A record this item names but another item owns: taken over when its
    // owner is gone, duplicated otherwise.
    const auto own = [&](int32_t fileId) -> int32_t {
        AttachedFile* file = fileById(fileId);
        if (!file || file->storageState() == FILE_DELETED || file->itemID() == 0 || file->itemID() == self)
            return fileId;
        if (!itemById(file->itemID())) {
            file->setItemID(self);
            markModified();
            return fileId;
        }
        const int32_t made = duplicates.replace(fileId);
        if (made != fileId)
            markModified();
        return made;
    };
    for (const auto& value : item->values()) {
        if (value->fileId() != 0)
            value->setFileId(own(value->fileId()));
    }
    for (int32_t& fileId : item->m_files)
        fileId = own(fileId);
    if (duplicates.failure() != DL_OK)
        return reportErrorText(duplicates.failure(), DLString::fromInt(self), kModule, __LINE__);
    return DL_OK;
}

// --- move ----------------------------------------------------------------------

int DataLib::moveObject(int32_t id, int32_t targetCategory)
{
    switch (kindOfId(id)) {
    case KIND_CATEGORY: {
        Category* category = findCategory(id);
        if (!category)
            return reportErrorText(DL_NOT_FOUND, DLString::fromInt(id), kModule, __LINE__);
        if (targetCategory != 0 && !findCategory(targetCategory))
            return reportErrorText(DL_NOT_FOUND, DLString::fromInt(targetCategory), kModule, __LINE__);
        // The target must not be the category or lie anywhere below it. The
        // walk up is bounded in case a damaged parent chain loops.
        size_t steps = 0;
        for (const Category* above = findCategory(targetCategory); above && steps <= m_categories.size();
             above = findCategory(above->parentCategory()), ++steps) {
            if (above->id() == id)
                return reportErrorText(DL_PASTE_INTO_ITSELF, DLString::fromInt(id), kModule, __LINE__);
            if (above->parentCategory() == 0)
                break;
        }
        // Moved into a protected category, the category is protected with
        // everything below it, as an inserted one is: what is shown inside a
        // protected category is saved encrypted. Without the password a
        // locked archive cannot encrypt it, and nothing moves.
        const Category* target = findCategory(targetCategory);
        if (target && target->encrypted() != 0 && category->encrypted() == 0) {
            if (const int rc = category->setProtection(1, true); rc != DL_OK)
                return reportErrorText(rc, DLString::fromInt(id), kModule, __LINE__);
        }
        (void)category->setParent(targetCategory);
        markModified();
        return DL_OK;
    }
    case KIND_ITEM: {
        Item* item = itemById(id);
        if (!item)
            return reportErrorText(DL_NOT_FOUND, DLString::fromInt(id), kModule, __LINE__);
        const Category* target = findCategory(targetCategory);
        if (targetCategory != 0 && !target)
            return reportErrorText(DL_NOT_FOUND, DLString::fromInt(targetCategory), kModule, __LINE__);
        // Moved into a protected category, a plain item becomes protected
        // and is encrypted at the next save, as a pasted copy is.
        if (target && target->encrypted() != 0 && item->encrypted() == PROTECTION_NONE) {
            if (isLocked() && currentPassword().isEmpty())
                return reportErrorText(DL_PASSWORD, DLString::fromInt(id), kModule, __LINE__);
            if (const int rc = item->setProtection(PROTECTION_UNLOCKED); rc != DL_OK)
                return reportErrorText(rc, DLString::fromInt(id), kModule, __LINE__);
        }
        (void)item->setCategory(targetCategory);
        markModified();
        return DL_OK;
    }
    default: return reportErrorText(DL_WRONG_KIND, DLString::fromInt(id), kModule, __LINE__);
    }
}
