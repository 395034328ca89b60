/*
 * Keeps the in-memory model of one archive: categories, items, forms with their fields, and
 * attached-file records. Each kind of record lives in a list that owns it, beside an index by
 * identifier holding plain pointers, and the two have to change together. Insertion checks a
 * record first and takes ownership only on success; since the checks look up forms and parents,
 * forms go in before categories and categories before their items. The field index is derived from
 * the forms and rebuilt on the next lookup after it has been marked invalid. Form editing is a
 * transaction over a snapshot of the forms, ended by a commit or a cancel.
 */
#include "Common/DataLib/StrongProtection.h"
#include "Common/DataLib/DataLib.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "Common/DataLib/ArchiveLock.h"
#include "Common/DataLib/Clock.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FileReader.h"

namespace {

constexpr const char* kModule = "Common\\DataLib\\DataLib";
// An identifier is its kind times this span plus a number below the span: 200000041 is number 41
// of kind 2.
constexpr int32_t kKindSpan = 100000000;
constexpr int32_t kLowRange = 32768; // values of the platform generator
// The limit is inclusive and in bytes: a sound file of 500000 bytes is accepted, one of 500001 is
// refused.
constexpr long long kLargestSound = 500000;

// The length of the file, or -1 when it cannot be opened or sized (a path
// holding a zero unit names no file).
long long fileLength(FileSystem& files, const DLString& path)
{
    return FileReader::sizeOf(path.toUtf8(), files);
}

// The decimal number at the start of the text (at most its first 258
// characters); 0 when it does not start with a digit.
int32_t leadingNumber(const DLString& text)
{
    // Reading stops at the first character that is not a digit, so "123abc" gives 123 and "abc"
    // gives 0.
    const int limit = std::min(text.length(), 258);
    long long value = 0;
    for (int i = 0; i < limit; ++i) {
        const char16_t c = text.at(i);
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        // Clamping after each digit also keeps the wide sum from overflowing: the value before a
        // step is at most 2147483647, so a step reaches 21474836479 at most. "2147483648" gives
        // 2147483647.
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// The result pointer of the lookups is optional. Callers pass the report call as the argument, so
// an error is still recorded when code is null.
void setCode(int* code, int value)
{
    if (code)
        *code = value;
}

// Takes one record out of a list and its index. With taken, ownership passes to the caller;
// without it, erasing the entry destroys the record. A record that is not in the list leaves both
// untouched.
template <typename T, typename Index>
void eraseFromList(std::vector<std::unique_ptr<T>>& list, Index& index, T* record, std::unique_ptr<T>* taken = nullptr)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.get() == record; });
    if (it == list.end())
        return;
    // Must come before the entry is moved or erased, because the key is read from the living
    // record.
    index.remove(record->id(), record);
    if (taken)
        *taken = std::move(*it);
    list.erase(it);
}

// Destroys the selected records in one pass and closes the gaps, keeping the order of the rest.
// For A, B, C with B selected, B is destroyed, C moves to the second place, the empty tail is cut
// off and 1 is returned. The selector sees each record once, in list order, and must not change
// the list itself.
template <typename T, typename Index, typename Select>
size_t destroyIf(std::vector<std::unique_ptr<T>>& list, Index& index, const Select& select)
{
    size_t destroyed = 0;
    auto keep = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (select(**it)) {
            // The index entry goes first; after the reset there is no record left to read the
            // identifier from.
            index.remove((*it)->id(), it->get());
            it->reset();
            ++destroyed;
        } else {
            // Until the first record is destroyed both positions are the same and nothing needs to
            // move.
            if (keep != it)
                *keep = std::move(*it);
            ++keep;
        }
    }
    list.erase(keep, list.end());
    return destroyed;
}

} // namespace

// The protection object exists from the start, so clearProtection() can use it without a null
// test.
DataLib::DataLib() : m_strong(std::make_unique<StrongProtection>())
{
}

// Defined here, where StrongProtection.h is included, because deleting the object behind m_strong
// needs its complete type.
DataLib::~DataLib() = default;

// --- identifiers -----------------------------------------------------------

int DataLib::nextRandom() noexcept
{
    // The platform runtime's generator, never seeded.
    m_randomState = m_randomState * 214013u + 2531011u;
    // Keeps bits 16 to 30 of the state, so results run from 0 to 32767. From a state of 1 the next
    // state is 2745024 and the result is 41.
    return static_cast<int>((m_randomState >> 16) & 0x7FFF);
}

// Tells whether all 32768 low numbers of a kind are in use, which decides how newId() searches.
// Pictures and other files share one index, so the kind is passed along to tell their ranges
// apart.
bool DataLib::lowRangeFull(int32_t kind) const
{
    int32_t used = 0;
    switch (kind) {
    case KIND_CATEGORY: used = m_categoryIndex.lowUsed(kind); break;
    case KIND_ITEM: used = m_itemIndex.lowUsed(kind); break;
    case KIND_FORM: used = m_formIndex.lowUsed(kind); break;
    case KIND_FIELD:
        // The field index may be out of date after forms changed; counting in it before the
        // rebuild could hand out a number that is in use.
        if (!m_fieldIndexValid)
            rebuildFieldIndex();
        used = m_fieldIndex.lowUsed(kind);
        break;
    case KIND_PICTURE:
    case KIND_FILE: used = m_fileIndex.lowUsed(kind); break;
    default: return true;
    }
    return used >= kLowRange;
}

// Tells whether number r within the low range of a kind is in use. An unknown kind counts as
// taken, but newId() turns away kinds outside its range before asking.
bool DataLib::lowTaken(int32_t kind, int32_t r) const
{
    switch (kind) {
    case KIND_CATEGORY: return m_categoryIndex.lowTaken(kind, r);
    case KIND_ITEM: return m_itemIndex.lowTaken(kind, r);
    case KIND_FORM: return m_formIndex.lowTaken(kind, r);
    case KIND_FIELD:
        if (!m_fieldIndexValid)
            rebuildFieldIndex();
        return m_fieldIndex.lowTaken(kind, r);
    case KIND_PICTURE:
    case KIND_FILE: return m_fileIndex.lowTaken(kind, r);
    default: return true;
    }
}

// Makes an unused identifier for a kind, or 0 for a kind outside the known range. It draws from
// the low 32768 numbers while one is free and only then from the rest of the span. The identifier
// is not reserved: until a record with it is in the index, a later call may return it again.
int32_t DataLib::newId(int32_t kind)
{
    if (kind < KIND_CATEGORY || kind > KIND_FILE)
        return 0;
    const int32_t base = kind * kKindSpan;
    if (!lowRangeFull(kind)) {
        // Some value of the generator's range is free, so this ends.
        for (;;) {
            const int32_t r = nextRandom();
            if (!lowTaken(kind, r))
                return base + r;
        }
    }
    for (;;) {
        // Two 15-bit draws make a 30-bit number, from 0 to 1073741823, which is enough to reach
        // the whole span.
        const int32_t wide = (nextRandom() << 15) | nextRandom();
        // The remainder is below 99967232, so the number within the kind runs from 32768 to
        // 99999999. It neither falls into the low range nor spills into the next kind.
        const int32_t id = base + kLowRange + wide % (kKindSpan - kLowRange);
        if (!objectExists(kind, id))
            return id;
    }
}

// Reads the kind back by division: 200000041 / 100000000 is 2. Kinds above KIND_FIELD give
// KIND_NONE, so this cannot be used to recognise every identifier that newId() makes.
int32_t DataLib::kindOfId(int32_t id) noexcept
{
    const int32_t kind = id / kKindSpan;
    return (kind >= KIND_CATEGORY && kind <= KIND_FIELD) ? kind : KIND_NONE;
}

// Asks the index of the kind. For fields this may first rebuild the field index.
bool DataLib::objectExists(int32_t kind, int32_t id) const
{
    switch (kind) {
    case KIND_CATEGORY: return m_categoryIndex.count(id) != 0;
    case KIND_ITEM: return m_itemIndex.count(id) != 0;
    case KIND_FORM: return m_formIndex.count(id) != 0;
    case KIND_FIELD: return lookupField(id) != nullptr;
    case KIND_PICTURE:
    case KIND_FILE: return m_fileIndex.count(id) != 0;
    default: return false;
    }
}

// --- lists and lookups -------------------------------------------------------

std::vector<Category*> DataLib::listCategories(int32_t parentId) const
{
    // Holds direct children only, in list order. The pointers do not own the categories and end
    // with them.
    std::vector<Category*> list;
    for (const auto& category : m_categories) {
        if (category->parentCategory() == parentId)
            list.push_back(category.get());
    }
    return list;
}

std::vector<Item*> DataLib::listItems(int32_t categoryId) const
{
    std::vector<Item*> list;
    for (const auto& item : m_items) {
        if (item->category() == categoryId)
            list.push_back(item.get());
    }
    return list;
}

std::vector<Form*> DataLib::listForms() const
{
    std::vector<Form*> list;
    list.reserve(m_forms.size());
    for (const auto& form : m_forms)
        list.push_back(form.get());
    return list;
}

// This lookup and the three after it record no error when nothing is found, so the checks and
// insertions can use them to test for existence.
Category* DataLib::findCategory(int32_t id) const
{
    return m_categoryIndex.get(id);
}

Item* DataLib::itemById(int32_t id) const
{
    return m_itemIndex.get(id);
}

Form* DataLib::formById(int32_t id) const
{
    return m_formIndex.get(id);
}

AttachedFile* DataLib::fileById(int32_t id) const
{
    return m_fileIndex.get(id);
}

Item* DataLib::findItem(int32_t id, int* code)
{
    // An archive without items gets its own code, DL_NO_ITEM, so the caller can tell it from an
    // identifier that is merely unknown.
    if (m_items.empty()) {
        setCode(code, reportError(DL_NO_ITEM, kModule, __LINE__));
        return nullptr;
    }
    Item* item = itemById(id);
    // The report is made only when the item is missing, and the code it returns goes to the
    // caller.
    setCode(code, item ? DL_OK : reportErrorText(DL_NOT_FOUND, DLString::fromInt(id), kModule, __LINE__));
    return item;
}

Form* DataLib::findForm(int32_t id, int* code)
{
    if (m_forms.empty()) {
        setCode(code, reportError(DL_NO_FORM, kModule, __LINE__));
        return nullptr;
    }
    Form* form = formById(id);
    setCode(code, form ? DL_OK : reportErrorText(DL_NOT_FOUND, DLString::fromInt(id), kModule, __LINE__));
    return form;
}

Field* DataLib::findFieldAnywhere(int32_t id, int* code)
{
    if (m_forms.empty()) {
        setCode(code, reportError(DL_NO_FORM, kModule, __LINE__));
        return nullptr;
    }
    Field* field = lookupField(id);
    setCode(code, field ? DL_OK : reportErrorText(DL_NOT_FOUND, DLString::fromInt(id), kModule, __LINE__));
    return field;
}

AttachedFile* DataLib::findFile(int32_t id, int* code)
{
    // Identifier 0 stands for no file at all, so the caller gets DL_NOT_FOUND but nothing is
    // recorded as an error.
    if (id == 0) {
        setCode(code, DL_NOT_FOUND);
        return nullptr;
    }
    AttachedFile* file = fileById(id);
    setCode(code, file ? DL_OK : reportErrorText(DL_NOT_FOUND, DLString::fromInt(id), kModule, __LINE__));
    return file;
}

// Field lookups go through here so that an invalid index is rebuilt before it is read. After a
// form is removed, the old index could still point at destroyed fields.
Field* DataLib::lookupField(int32_t id) const
{
    if (!m_fieldIndexValid)
        rebuildFieldIndex();
    return m_fieldIndex.get(id);
}

// Walks the forms of the archive only. The copies in m_formSnapshot stay out; their fields would
// otherwise compete with the live ones for the same identifiers.
void DataLib::rebuildFieldIndex() const
{
    m_fieldIndex.clear();
    for (const auto& form : m_forms) {
        for (const auto& field : form->fields())
            m_fieldIndex.insert(field->id(), field.get());
    }
    m_fieldIndexValid = true;
}

void DataLib::rebuildFormIndex()
{
    m_formIndex.clear();
    for (const auto& form : m_forms)
        m_formIndex.insert(form->id(), form.get());
    // The forms may be different objects now, so pointers to their fields cannot be kept either.
    m_fieldIndexValid = false;
}

// Called once the record already has its new identifier, because the new key is read from the
// record while the old one has to be passed in.
void DataLib::noteIdChanged(DataObject* record, int32_t oldId)
{
    const auto rekey = [&](auto& index, auto* typed) {
        // Inserting depends on having found this record under the old key, so a record that is not
        // in the archive does not enter an index by being renumbered.
        if (index.remove(oldId, typed))
            index.insert(typed->id(), typed);
    };
    switch (record->kind()) {
    case KIND_CATEGORY: rekey(m_categoryIndex, static_cast<Category*>(record)); break;
    case KIND_ITEM: rekey(m_itemIndex, static_cast<Item*>(record)); break;
    case KIND_FORM: rekey(m_formIndex, static_cast<Form*>(record)); break;
    case KIND_FILE: rekey(m_fileIndex, static_cast<AttachedFile*>(record)); break;
    case KIND_FIELD: {
        // A renumbered field of the archive's forms: rebuild lazily. Fields
        // not yet in one of the archive's forms are not indexed.
        if (m_fieldIndex.get(oldId) == record)
            m_fieldIndexValid = false;
        break;
    }
    default: break;
    }
}

void DataLib::noteFieldAdded(const Form& form, Field* field)
{
    // An invalid index needs no single entry; the next lookup rebuilds it from the forms, with the
    // new field included.
    if (!m_fieldIndexValid)
        return;
    // Compares addresses and not just identifiers: a snapshot copy answers to the same identifier
    // as the live form, and its fields must not be indexed.
    if (m_formIndex.get(form.id()) != &form)
        return; // not one of the archive's forms
    m_fieldIndex.insert(field->id(), field);
}

// --- insertion -----------------------------------------------------------------

void DataLib::adopt(DataObject& record)
{
    if (record.owner() != this)
        record.setOwner(this);
}

// Returns the code of the first rule that is broken and changes nothing. The default form must
// already be in the archive, and so must the parent unless checkParent is false. A parent of 0
// means the top level.
int DataLib::validateCategory(const Category& category, bool checkParent)
{
    if (category.id() < 1)
        return reportError(DL_BAD_ID, kModule, __LINE__);
    if (findCategory(category.id()))
        return reportErrorText(DL_ID_USED, DLString::fromInt(category.id()), kModule, __LINE__);
    if (checkParent && category.parentCategory() != 0 && !findCategory(category.parentCategory()))
        return reportErrorText(DL_NO_PARENT, DLString::fromInt(category.parentCategory()), kModule, __LINE__);
    if (!formById(category.defaultForm()))
        return reportErrorText(DL_NO_FORM_FOR_OBJECT, DLString::fromInt(category.defaultForm()), kModule, __LINE__);
    // A protection value of -1 means not yet decided; such a category is not accepted.
    if (category.encrypted() == -1)
        return reportErrorText(DL_UNDECIDED, DLString::fromInt(category.id()), kModule, __LINE__);
    return DL_OK;
}

int DataLib::validateItem(const Item& item)
{
    if (item.id() < 1)
        return reportError(DL_BAD_ID, kModule, __LINE__);
    if (itemById(item.id()))
        return reportErrorText(DL_ID_USED, DLString::fromInt(item.id()), kModule, __LINE__);
    // A locked item has its content in the encrypted block, so without a block there would be
    // nothing to unlock.
    if (item.encrypted() == PROTECTION_LOCKED && item.encryptedBlock().empty())
        return reportErrorText(DL_LOCKED_WITHOUT_BLOCK, DLString::fromInt(item.id()), kModule, __LINE__);
    if (item.category() != 0 && !findCategory(item.category()))
        return reportErrorText(DL_NO_PARENT, DLString::fromInt(item.category()), kModule, __LINE__);
    const Form* form = formById(item.form());
    if (!form)
        return reportErrorText(DL_NO_FORM_FOR_OBJECT, DLString::fromInt(item.form()), kModule, __LINE__);
    if (item.encrypted() == PROTECTION_UNDECIDED)
        return reportErrorText(DL_UNDECIDED, DLString::fromInt(item.id()), kModule, __LINE__);
    // Values belong to fields of the form, so an item with values cannot use a form that has none.
    if (!item.values().empty() && form->fieldCount() == 0)
        return reportErrorText(DL_VALUES_WITHOUT_FIELDS, DLString::fromInt(item.id()), kModule, __LINE__);
    return DL_OK;
}

int DataLib::validateForm(const Form& form)
{
    if (form.id() < 1)
        return reportError(DL_BAD_ID, kModule, __LINE__);
    if (formById(form.id()))
        return reportErrorText(DL_ID_USED, DLString::fromInt(form.id()), kModule, __LINE__);
    if (lookupField(form.id()))
        return DL_ID_USED; // a field has the identifier; not recorded
    return DL_OK;
}

int DataLib::validateFile(const AttachedFile& file)
{
    if (file.id() < 1)
        return reportError(DL_BAD_ID, kModule, __LINE__);
    if (fileById(file.id()))
        return reportErrorText(DL_ID_USED, DLString::fromInt(file.id()), kModule, __LINE__);
    if (file.encrypted() == -1)
        return reportErrorText(DL_UNDECIDED, DLString::fromInt(file.id()), kModule, __LINE__);
    return DL_OK;
}

// Gives dates to a record that has none, -1 meaning not set. The creation date is settled first
// because the modification date falls back on it; a record with neither gets the same moment for
// both.
static void fillDates(DataObject& record)
{
    if (record.dateCreated() == -1)
        record.setDateCreated(Clock::now());
    if (record.dateLastModified() == -1)
        record.setDateLastModified(record.dateCreated());
}

// On DL_OK the archive owns the category; on any other code the caller still does and must dispose
// of it.
int DataLib::insertCategory(Category* category, bool checkParent)
{
    const int rc = validateCategory(*category, checkParent);
    if (rc != DL_OK)
        return rc;
    fillDates(*category);
    adopt(*category);
    // A category below a protected parent becomes protected as well. With checkParent false the
    // parent may not be in the archive yet, and then nothing is passed on here.
    const Category* parent = findCategory(category->parentCategory());
    if (parent && parent->encrypted() != 0)
        (void)category->setProtection(1, true);
    m_categories.emplace_back(category);
    m_categoryIndex.insert(category->id(), category);
    markModified();
    return DL_OK;
}

// Takes ownership of the record only when DL_OK is returned; after any other code it still belongs
// to the caller. The casts rely on kind() matching the real type of the record.
int DataLib::insertObject(DataObject* record)
{
    if (!record)
        return reportErrorText(DL_WRONG_KIND, DLString(u"No record"), kModule, __LINE__);
    switch (record->kind()) {
    case KIND_CATEGORY: return insertCategory(static_cast<Category*>(record), true);
    case KIND_ITEM: {
        Item* item = static_cast<Item*>(record);
        const int rc = validateItem(*item);
        if (rc != DL_OK)
            return rc;
        fillDates(*item);
        adopt(*item);
        // An item placed in a protected category becomes protected too, in the unlocked state
        // because its content is readable at this point. Category 0 finds nothing and leaves the
        // item as it is.
        const Category* category = findCategory(item->category());
        if (category && category->encrypted() != 0)
            (void)item->setProtection(PROTECTION_UNLOCKED);
        m_items.emplace_back(item);
        m_itemIndex.insert(item->id(), item);
        break;
    }
    case KIND_FORM: {
        Form* form = static_cast<Form*>(record);
        const int rc = validateForm(*form);
        if (rc != DL_OK)
            return rc;
        adopt(*form);
        // Fields get the archive as their owner along with their form.
        for (const auto& field : form->fields())
            adopt(*field);
        m_forms.emplace_back(form);
        m_formIndex.insert(form->id(), form);
        // A valid index is extended in place, which saves a full rebuild for each form inserted.
        // An invalid one is left for the next lookup.
        if (m_fieldIndexValid) {
            for (const auto& field : form->fields())
                m_fieldIndex.insert(field->id(), field.get());
        }
        break;
    }
    case KIND_FILE: {
        AttachedFile* file = static_cast<AttachedFile*>(record);
        const int rc = validateFile(*file);
        if (rc != DL_OK)
            return rc;
        adopt(*file);
        m_files.emplace_back(file);
        m_fileIndex.insert(file->id(), file);
        break;
    }
    default: return reportErrorText(DL_WRONG_KIND, DLString::fromInt(record->kind()), kModule, __LINE__);
    }
    markModified();
    return DL_OK;
}

// Allows categories to arrive in any order, children before parents. Run validateCategories() once
// all are in, since that is where a missing parent shows up.
int DataLib::insertCategoryUnchecked(Category* category)
{
    if (!category)
        return reportErrorText(DL_WRONG_KIND, DLString(u"No record"), kModule, __LINE__);
    return insertCategory(category, false);
}

// Checks the links of all categories and stops at the first bad one. The error names the category
// itself, whereas validateCategory() names the missing parent or form.
int DataLib::validateCategories()
{
    for (const auto& category : m_categories) {
        const int32_t parent = category->parentCategory();
        if (parent != 0 && !findCategory(parent))
            return reportErrorText(DL_NO_PARENT, DLString::fromInt(category->id()), kModule, __LINE__);
        if (!formById(category->defaultForm()))
            return reportErrorText(DL_NO_FORM_FOR_OBJECT, DLString::fromInt(category->id()), kModule, __LINE__);
        if (category->encrypted() == -1)
            return reportErrorText(DL_UNDECIDED, DLString::fromInt(category->id()), kModule, __LINE__);
    }
    return DL_OK;
}

// Copies the content of a separate Item into the stored one with the same identifier, so pointers
// to the stored item stay good. All checks come before the first assignment; a refused update
// leaves the stored item as it was.
int DataLib::updateItem(const Item* copy)
{
    if (!copy)
        return reportError(DL_NO_ITEM, kModule, __LINE__);
    Item* stored = itemById(copy->id());
    if (!stored)
        return reportErrorText(DL_NO_ITEM, DLString::fromInt(copy->id()), kModule, __LINE__);
    // Updating an item from itself would clear its values before they could be copied.
    if (stored == copy)
        return reportErrorText(DL_UPDATE_SELF, DLString::fromInt(copy->id()), kModule, __LINE__);
    if (copy->encrypted() == PROTECTION_LOCKED && copy->encryptedBlock().empty())
        return reportErrorText(DL_UPDATE_WITHOUT_BLOCK, DLString::fromInt(copy->id()), kModule, __LINE__);
    if (!formById(copy->form()))
        return reportErrorText(DL_NO_FORM, DLString::fromInt(copy->form()), kModule, __LINE__);
    // Category 0 is the top level, where items may live as well.
    if (copy->encrypted() != PROTECTION_LOCKED && copy->category() != 0 && !findCategory(copy->category()))
        return reportErrorText(DL_NO_CATEGORY, DLString::fromInt(copy->category()), kModule, __LINE__);

    // Replacing content with what was read is not a change of the model.
    const bool tracking = m_changeTracking;
    // Tracking goes back to its former state at the end, not simply to on, so an update made while
    // tracking was already off leaves it off.
    m_changeTracking = false;
    stored->assignName(copy->name());
    (void)stored->setIcon(copy->icon());
    stored->m_form = copy->m_form;
    stored->m_category = copy->m_category;
    stored->m_encrypted = copy->m_encrypted;
    stored->m_encryptedBlock = copy->m_encryptedBlock;
    (void)stored->setSound(copy->sound());
    (void)stored->setPlacement(copy->placement());
    (void)stored->setBackgroundColour(copy->backgroundColour());
    (void)stored->setPicture(copy->picture());
    (void)stored->setLabelFont(copy->labelFont());
    (void)stored->setValueFont(copy->valueFont());
    // The old values are destroyed here; pointers to them, such as those from valuesOfField(), end
    // with this call.
    stored->m_values.clear();
    stored->m_values.reserve(copy->m_values.size());
    for (const auto& value : copy->m_values)
        stored->m_values.push_back(std::make_unique<FieldValue>(value->fieldId(), value->text(), 0));
    m_changeTracking = tracking;
    return DL_OK;
}

// Turns the picture values of an item from record identifiers into links. A value read as
// "300000007" gets file id 300000007, and its text becomes the name of that file. Only fields of
// type FIELD_IMAGE are touched, and a locked item is refused because its values are not readable.
int DataLib::linkFileFields(Item* item)
{
    if (!item)
        return reportError(DL_NO_ITEM, kModule, __LINE__);
    if (item->encrypted() == PROTECTION_LOCKED)
        return reportErrorText(DL_ITEM_LOCKED, DLString::fromInt(item->id()), kModule, __LINE__);
    const Form* form = formById(item->form());
    if (!form)
        return reportErrorText(DL_COMPOUND_FAILED, DLString(u"Item has no form!"), kModule, __LINE__);
    for (const auto& field : form->fields()) {
        if (field->type() != FIELD_IMAGE)
            continue;
        FieldValue* value = item->findValue(field->id());
        if (!value)
            continue;
        // A value linked before keeps its reference; a value as read holds
        // the record's identifier in decimal.
        const int32_t fileId = value->fileId() != 0 ? value->fileId() : leadingNumber(value->text());
        value->setFileId(fileId);
        if (fileId == 0)
            continue;
        if (const AttachedFile* file = fileById(fileId)) {
            value->setText(file->name());
        } else {
            // A link to a record that does not exist is recorded as an error and the value is
            // emptied, but the remaining fields are still handled and the method still returns
            // DL_OK.
            reportErrorText(DL_COMPOUND_FAILED, DLString(u"No file found for item field!"), kModule, __LINE__);
            value->setText(DLString());
            value->setFileId(0);
        }
    }
    return DL_OK;
}

int DataLib::linkAllFileFields()
{
    int result = DL_OK;
    for (const auto& item : m_items) {
        if (item->encrypted() == PROTECTION_LOCKED)
            continue; // linked when it is unlocked
        const int rc = linkFileFields(item.get());
        // Keeps the first error and goes on, so one item without a form does not leave the others
        // unlinked.
        if (rc != DL_OK && result == DL_OK)
            result = rc;
    }
    return result;
}

// The pointers belong to the items and end when an item is destroyed or updated.
std::vector<FieldValue*> DataLib::valuesOfField(int32_t fieldId) const
{
    std::vector<FieldValue*> list;
    for (const auto& item : m_items) {
        if (FieldValue* value = item->findValue(fieldId))
            list.push_back(value);
    }
    return list;
}

// Lists items first, then categories. Anything but "none" counts, so locked and unlocked records
// are both included.
std::vector<int32_t> DataLib::protectedIds() const
{
    std::vector<int32_t> ids;
    for (const auto& item : m_items) {
        if (item->encrypted() != PROTECTION_NONE)
            ids.push_back(item->id());
    }
    for (const auto& category : m_categories) {
        if (category->encrypted() != 0)
            ids.push_back(category->id());
    }
    return ids;
}

bool DataLib::hasEncryptedFiles() const
{
    return std::any_of(m_files.begin(), m_files.end(),
                       [](const auto& file) { return file->encrypted() == 1 || file->encrypted() == 2; });
}

// One locked item is enough; categories have no say here.
bool DataLib::isLocked() const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [](const auto& item) { return item->encrypted() == PROTECTION_LOCKED; });
}

bool DataLib::hasProtectedContent() const
{
    const bool items = std::any_of(m_items.begin(), m_items.end(), [](const auto& item) {
        return item->encrypted() == PROTECTION_LOCKED || item->encrypted() == PROTECTION_UNLOCKED;
    });
    return items || std::any_of(m_categories.begin(), m_categories.end(), [](const auto& category) {
               return category->encrypted() == 1 || category->encrypted() == 2;
           });
}

// --- attached-file records ---------------------------------------------------

int DataLib::addFileRecord(int32_t itemId, int32_t fieldId, const DLString& path, int32_t type)
{
    const long long length = fileLength(fileSystem(), path);
    // The size is kept in 32 bits, so longer files are refused before the cast below could cut the
    // length.
    if (length < 0 || length > INT32_MAX)
        return reportErrorText(DL_FILE_ERROR, path, kModule, __LINE__);
    return appendFileRecord(itemId, fieldId, path, static_cast<int32_t>(length), nullptr, type);
}

int DataLib::addFileRecord(int32_t itemId, int32_t fieldId, const DLString& name,
                           std::shared_ptr<const ByteBuffer> content, int32_t type)
{
    if (!content || content->size() > static_cast<size_t>(INT32_MAX))
        return reportErrorText(DL_FILE_ERROR, name, kModule, __LINE__);
    // The size is read in a statement of its own because content is moved from in the next one,
    // and the order in which arguments are evaluated is not fixed.
    const auto size = static_cast<int32_t>(content->size());
    return appendFileRecord(itemId, fieldId, name.fileName(), size, std::move(content), type);
}

// Shared end of both addFileRecord() forms. Returns the new identifier on success or an error
// code, in the same int. A record made from a path has null content; one made from memory keeps
// its bytes in the record.
int DataLib::appendFileRecord(int32_t itemId, int32_t fieldId, const DLString& originalName, int32_t size,
                              std::shared_ptr<const ByteBuffer> content, int32_t type)
{
    if (type != FILE_TYPE_PICTURE && type != FILE_TYPE_OTHER)
        return reportErrorText(DL_BAD_TYPE, DLString::fromInt(type), kModule, __LINE__);
    auto file = std::make_unique<AttachedFile>(this);
    // The file type serves as the kind, so pictures and other files get identifiers from different
    // spans.
    const int32_t id = newId(type);
    (void)file->setId(id);
    file->setFileName(originalName.fileName());
    file->setOriginalName(originalName);
    file->setType(type);
    file->setStorageState(FILE_NEW);
    file->setItemID(itemId);
    file->setItemFieldID(fieldId);
    file->setSize(size);
    file->setEncrypted(0);
    file->setMemoryContent(std::move(content));
    // The index needs the raw pointer while file still holds it; after the move in the next line
    // file is null.
    m_fileIndex.insert(id, file.get());
    m_files.push_back(std::move(file));
    markModified();
    return id;
}

// Adds a sound as a file record tied to no item and no field. Returns its identifier, or 0 with
// the reason in code.
int32_t DataLib::addSoundFile(const DLString& path, int* code)
{
    const long long length = fileLength(fileSystem(), path);
    if (length < 0) {
        setCode(code, reportErrorText(DL_FILE_ERROR, path, kModule, __LINE__));
        return 0;
    }
    if (length > kLargestSound) {
        setCode(code, reportErrorText(DL_FILE_TOO_LONG, path, kModule, __LINE__));
        return 0;
    }
    const int rc = addFileRecord(0, 0, path, FILE_TYPE_OTHER);
    // addFileRecord() returns codes and identifiers in one int. Identifiers start at a multiple of
    // 100000000, so a result of 99999 or less is taken as an error code.
    if (rc <= 99999) {
        setCode(code, rc);
        return 0;
    }
    setCode(code, DL_OK);
    return rc;
}

// Only marks the record as deleted. It stays in the list and the index, so fileById() still finds
// it and links to it do not dangle.
int DataLib::removeFile(int32_t id)
{
    AttachedFile* file = fileById(id);
    if (!file)
        return reportErrorText(DL_NOT_FOUND, DLString::fromInt(id), kModule, __LINE__);
    file->setStorageState(FILE_DELETED);
    markModified();
    return DL_OK;
}

// --- change tracking and emptying ----------------------------------------------

void DataLib::markModified() noexcept
{
    // With tracking off, as during updateItem(), changes do not count as changes of the archive.
    if (m_changeTracking)
        m_modified = true;
}

void DataLib::clearProtection()
{
    m_currentPassword = DLString();
    m_passwordHash = 0;
    // Swapping with a temporary gives up the storage at the end of the statement; clearing the
    // buffer would empty it but could keep the memory.
    ByteBuffer().swap(m_checkRecord);
    m_storedPassword = DLString();
    m_storedPasswordSet = false;
    m_pendingFilePassword = DLString();
    m_passwordChanged = false;
    m_filesNeedReencryption = false;
    // The choice of format for a first password outlives the archive.
    const int firstPasswordFormat = m_strong->firstPasswordFormat();
    m_strong->reset();
    m_strong->setFirstPasswordFormat(firstPasswordFormat);
}

// Brings the archive back to empty and ends an open form-editing transaction, so a later
// cancelFormEditing() does nothing. All record pointers handed out earlier end here. Change
// tracking and the state of the random generator are kept.
void DataLib::clear()
{
    m_formSnapshot.clear();
    m_deletedForms.clear();
    m_formEditingOpen = false;
    m_modifiedAtBegin = false;
    m_items.clear();
    m_categories.clear();
    m_forms.clear();
    m_files.clear();
    m_itemIndex.clear();
    m_categoryIndex.clear();
    m_formIndex.clear();
    m_fileIndex.clear();
    m_fieldIndex.clear();
    // An empty index is correct for an empty list of forms, so no rebuild is needed.
    m_fieldIndexValid = true;
    m_modified = false;
    m_archiveDirectory = DLString();
    m_archiveFileName = DLString();
    ByteBuffer().swap(m_versionAsRead);
    m_versionAsReadLength = 0;
    m_sourceFile.reset();
    m_identity = ArchiveIdentity();
    clearProtection();
}

// --- forms and the form-editing transaction ------------------------------------

int DataLib::deleteForm(int32_t id)
{
    // Tested by number before any lookup, so an identifier of another kind gives DL_WRONG_KIND and
    // not DL_NOT_FOUND.
    if (kindOfId(id) != KIND_FORM)
        return reportErrorText(DL_WRONG_KIND, DLString::fromInt(id), kModule, __LINE__);
    std::unique_ptr<Form> form = takeForm(id);
    if (!form)
        return reportErrorText(DL_NOT_FOUND, DLString::fromInt(id), kModule, __LINE__);
    // Items that use the form stay for now. commitFormEditing() destroys them by this list, and
    // cancelFormEditing() drops the list when it brings the form back.
    m_deletedForms.push_back(id);
    form.reset();
    markModified();
    return DL_OK;
}

// Copies every form and notes the modified flag, while the live forms go on being edited in place.
// A second call takes the present state as the new starting point and forgets the earlier
// snapshot.
int DataLib::beginFormEditing()
{
    m_deletedForms.clear();
    m_formSnapshot.clear();
    m_formSnapshot.reserve(m_forms.size());
    for (const auto& form : m_forms)
        m_formSnapshot.push_back(form->copy());
    m_modifiedAtBegin = m_modified;
    m_formEditingOpen = true;
    return DL_OK;
}

int DataLib::commitFormEditing(std::vector<int32_t>* deletedItemIds)
{
    // Must run before the snapshot is cleared, as it compares the old field types with the present
    // ones.
    detachPicturesOfRetypedFields();
    m_formSnapshot.clear();
    m_formEditingOpen = false;
    if (m_deletedForms.empty())
        return DL_OK;
    // Categories whose default form was deleted move to the first form left, or to 0 when none is.
    // With forms 10, 20 and 30 and form 10 deleted, they get 20.
    const int32_t firstForm = m_forms.empty() ? 0 : m_forms.front()->id();
    const std::unordered_set<int32_t> deleted(m_deletedForms.begin(), m_deletedForms.end());
    // Identifiers are added to the end of deletedItemIds in list order; entries already there are
    // kept.
    destroyItemsIf([&](const Item& item) {
        if (!deleted.count(item.form()))
            return false;
        if (deletedItemIds)
            deletedItemIds->push_back(item.id());
        return true;
    });
    for (const auto& category : m_categories) {
        if (deleted.count(category->defaultForm()))
            (void)category->setDefaultForm(firstForm);
    }
    markModified();
    m_deletedForms.clear();
    return DL_OK;
}

// A picture field that became a field of another type holds text from now
// on: its values keep the shown text (the picture's file name) and let go of
// the picture record, which nothing shows any more and which the next save
// drops. Left linked, the value would be written as the record's identifier,
// or as nothing once the record is gone, in place of its text.
void DataLib::detachPicturesOfRetypedFields()
{
    std::unordered_set<int32_t> retyped;
    for (const auto& before : m_formSnapshot) {
        for (const auto& field : before->fields()) {
            if (field->type() != FIELD_IMAGE)
                continue;
            // A field that was deleted is not found and does not count as retyped; only one that
            // still exists under its identifier with another type does.
            if (const Field* now = lookupField(field->id()); now && now->type() != FIELD_IMAGE)
                retyped.insert(field->id());
        }
    }
    if (retyped.empty())
        return;
    for (const auto& item : m_items) {
        for (const auto& value : item->values()) {
            // Values without a link hold plain text already and need no change.
            if (value->fileId() != 0 && retyped.count(value->fieldId())) {
                value->setFileId(0);
                markModified();
            }
        }
    }
}

// Puts the snapshot back as the list of forms. The restored forms are copies, so pointers to forms
// or fields taken during editing no longer hold. Without an open transaction it does nothing and
// returns DL_OK.
int DataLib::cancelFormEditing()
{
    if (!m_formEditingOpen)
        return DL_OK;
    m_forms = std::move(m_formSnapshot);
    m_formSnapshot.clear();
    // Must follow the move: the index still points at the forms that were just destroyed.
    rebuildFormIndex();
    m_deletedForms.clear();
    // A flag that was already set before editing began stays set, because those earlier changes
    // still exist.
    if (!m_modifiedAtBegin)
        m_modified = false;
    m_formEditingOpen = false;
    return DL_OK;
}

bool DataLib::formsChanged() const
{
    if (!m_formEditingOpen)
        return false;
    // With equal counts it is enough to look up each old form: when one form was deleted and
    // another added, the deleted one is not found below and the result is true.
    if (m_formSnapshot.size() != m_forms.size())
        return true;
    for (const auto& snapshot : m_formSnapshot) {
        const Form* current = formById(snapshot->id());
        if (!current || current->differsFrom(*snapshot))
            return true;
    }
    return false;
}

// --- low-level list maintenance --------------------------------------------------

std::unique_ptr<Category> DataLib::takeCategory(int32_t id)
{
    std::unique_ptr<Category> taken;
    if (Category* category = findCategory(id))
        eraseFromList(m_categories, m_categoryIndex, category, &taken);
    return taken;
}

std::unique_ptr<Item> DataLib::takeItem(int32_t id)
{
    std::unique_ptr<Item> taken;
    if (Item* item = itemById(id))
        eraseFromList(m_items, m_itemIndex, item, &taken);
    return taken;
}

std::unique_ptr<Form> DataLib::takeForm(int32_t id)
{
    std::unique_ptr<Form> taken;
    if (Form* form = formById(id)) {
        eraseFromList(m_forms, m_formIndex, form, &taken);
        // The fields leave together with their form, and the index must not go on pointing at
        // them.
        m_fieldIndexValid = false;
    }
    return taken;
}

std::unique_ptr<AttachedFile> DataLib::takeFile(int32_t id)
{
    std::unique_ptr<AttachedFile> taken;
    if (AttachedFile* file = fileById(id))
        eraseFromList(m_files, m_fileIndex, file, &taken);
    return taken;
}

// The three destroy methods return how many records went and do not mark the archive modified; a
// caller for whom this is a change does so itself, as commitFormEditing() does.
size_t DataLib::destroyCategoriesIf(const std::function<bool(const Category&)>& select)
{
    return destroyIf(m_categories, m_categoryIndex, select);
}

size_t DataLib::destroyItemsIf(const std::function<bool(const Item&)>& select)
{
    return destroyIf(m_items, m_itemIndex, select);
}

size_t DataLib::destroyFilesIf(const std::function<bool(const AttachedFile&)>& select)
{
    return destroyIf(m_files, m_fileIndex, select);
}
