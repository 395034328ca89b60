/*
 * Merges another version of an archive into mine, with or without the base both came from. run()
 * opens protected content if it must be read, gives clashing records of theirs new identifiers,
 * lets the classify functions fill a Plan and the summary, and has apply() carry the plan out. The
 * order matters: decisions match records by identifier, so clashes must be settled first, and
 * renumbering must reach values inside protected items. With a base, a side's change is its
 * difference from the base; without one, nothing counts as deleted.
 */
#include "Common/DataLib/ArchiveMerge.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/Category.h"
#include "Common/DataLib/Clock.h"
#include "Common/DataLib/DLArchive.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/FieldValue.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"

namespace {

constexpr const char* kModule = "Common\\DataLib\\ArchiveMerge";
// Parent chains longer than this are damaged (they loop).
constexpr int kDeepestChain = 10000;
// How often a fresh identifier is drawn before giving up.
constexpr int kIdAttempts = 1000000;

DLString text(const char16_t* s)
{
    return DLString(s);
}

// --- comparing versions of one record --------------------------------------------

bool lookDiffers(const Form& a, const Form& b)
{
    // Fields are not compared here: classifyFields() merges them one by one, so a new look from
    // one side and a changed field from the other can both end up in the result.
    return a.name() != b.name() || a.sound() != b.sound() || a.placement() != b.placement() ||
           a.backgroundColour() != b.backgroundColour() || a.picture() != b.picture() || a.icon() != b.icon() ||
           a.fieldDisplay() != b.fieldDisplay() || a.labelFont() != b.labelFont() || a.valueFont() != b.valueFont();
}

// Dates are left out, so a category that was merely saved again does not count as changed.
// Protection is compared as yes or no: 1 against 2 is no difference.
bool categoryDiffers(const Category& a, const Category& b)
{
    return a.name() != b.name() || a.parentCategory() != b.parentCategory() || a.icon() != b.icon() ||
           a.defaultForm() != b.defaultForm() || (a.encrypted() != 0) != (b.encrypted() != 0);
}

// Locked means that the content is present as an encrypted block alone; a protected item that has
// been opened has another value here and is read like a plain one.
bool isLocked(const Item& item)
{
    return item.encrypted() == PROTECTION_LOCKED;
}

// What an item shows without its protected content.
bool clearPartDiffers(const Item& a, const Item& b)
{
    // Protection counts as present or absent, so an item locked in one version and opened in the
    // other is not different for that alone. The file lists are compared in order.
    return a.name() != b.name() || a.icon() != b.icon() || a.category() != b.category() || a.form() != b.form() ||
           (a.encrypted() != PROTECTION_NONE) != (b.encrypted() != PROTECTION_NONE) ||
           a.fieldDisplay() != b.fieldDisplay() || a.fileIds() != b.fileIds();
}

// UNKNOWN arises when a locked version stands in the way of the comparison. itemDiffers() takes it
// for a difference and needsPlainContent() for a reason to open the content, so it does not pass
// for equality.
enum class Same { YES, NO, UNKNOWN };

// Two versions of an item hold the same content. Locked versions compare by
// their encrypted blocks: equal blocks are equal content, different blocks
// cannot be told apart without the password.
Same sameItem(const Item& a, const Item& b)
{
    if (clearPartDiffers(a, b))
        return Same::NO;
    if (isLocked(a) && isLocked(b))
        return a.encryptedBlock() == b.encryptedBlock() ? Same::YES : Same::UNKNOWN;
    // With one side encrypted and the other readable there is nothing alike to compare, even if
    // the password would show the same content.
    if (isLocked(a) || isLocked(b))
        return Same::UNKNOWN;
    if (a.sound() != b.sound() || a.picture() != b.picture() || a.placement() != b.placement())
        return Same::NO;
    return a.buildItemFragment() == b.buildItemFragment() ? Same::YES : Same::NO;
}

bool itemDiffers(const Item& a, const Item& b)
{
    return sameItem(a, b) != Same::YES;
}

// Two records created independently under one identifier are told apart by
// creation date and name.
bool sameDatedRecord(const DataObject& a, const DataObject& b)
{
    return a.dateCreated() == b.dateCreated() && a.name() == b.name();
}

bool sameFileRecord(const AttachedFile& a, const AttachedFile& b)
{
    // Storage state and entry offset are left out, because they describe where one archive keeps
    // the content and not which file it is.
    return a.type() == b.type() && a.size() == b.size() && a.dateCreated() == b.dateCreated() && a.name() == b.name();
}

// Two attached-file references name the same file: none on either side, or
// records alike (a copy's files may have been given new identifiers).
bool sameFileReference(const DataLib& a, int32_t aId, const DataLib& b, int32_t bId)
{
    // 0 stands for no file, so it matches nothing but another 0.
    if (aId == 0 || bId == 0)
        return aId == bId;
    const AttachedFile* first = a.fileById(aId);
    const AttachedFile* second = b.fileById(bId);
    // When neither archive has the record, equal identifiers are all there is to go by; when just
    // one has it, the references differ.
    if (!first || !second)
        return aId == bId && !first && !second;
    return first->storageState() != FILE_DELETED && second->storageState() != FILE_DELETED &&
           sameFileRecord(*first, *second);
}

// The item kept holds what the version holds: its name (or the name of a
// conflict copy of it), look, place, values and attached files. A conflict
// copy made by an earlier merge is found this way, so that merging the same
// two versions again adds no second copy.
bool keepsVersion(const DataLib& keptIn, const Item& kept, const DataLib& versionIn, const Item& version)
{
    const std::string name = kept.name().toUtf8();
    const std::string versionName = version.name().toUtf8();
    // rfind() from position 0 is a prefix test: for a version named "Bank" it lets "Bank
    // (conflict)" pass, and the form with a date too, but not "Banking". The text must stay in
    // step with what conflictName() appends.
    if (name != versionName && name.rfind(versionName + " (conflict", 0) != 0)
        return false;
    if (kept.icon() != version.icon() || kept.category() != version.category() || kept.form() != version.form() ||
        (kept.encrypted() != PROTECTION_NONE) != (version.encrypted() != PROTECTION_NONE) ||
        kept.fieldDisplay() != version.fieldDisplay())
        return false;
    const std::vector<int32_t> keptFiles = kept.fileIds();
    const std::vector<int32_t> versionFiles = version.fileIds();
    if (keptFiles.size() != versionFiles.size())
        return false;
    for (size_t i = 0; i < keptFiles.size(); ++i)
        if (!sameFileReference(keptIn, keptFiles[i], versionIn, versionFiles[i]))
            return false;
    // Two blocks can be compared while both are locked. A locked item and an open one count as not
    // matching, which leads to one copy too many rather than to a lost version.
    if (isLocked(kept) || isLocked(version))
        return isLocked(kept) && isLocked(version) && kept.encryptedBlock() == version.encryptedBlock();
    if (kept.placement() != version.placement() || kept.backgroundColour() != version.backgroundColour() ||
        kept.labelFont() != version.labelFont() || kept.valueFont() != version.valueFont() ||
        !sameFileReference(keptIn, kept.sound(), versionIn, version.sound()) ||
        !sameFileReference(keptIn, kept.picture(), versionIn, version.picture()))
        return false;
    // Values are compared place by place, so the same values in another order do not match.
    if (kept.values().size() != version.values().size())
        return false;
    for (size_t i = 0; i < kept.values().size(); ++i) {
        const FieldValue& a = *kept.values()[i];
        const FieldValue& b = *version.values()[i];
        if (a.fieldId() != b.fieldId() || a.text() != b.text() ||
            !sameFileReference(keptIn, a.fileId(), versionIn, b.fileId()))
            return false;
    }
    return true;
}

const Field* fieldIn(const Form& form, int32_t id)
{
    for (const auto& field : form.fields())
        if (field->id() == id)
            return field.get();
    return nullptr;
}

// The index is in the form that moveFieldTo() takes; -1 means that the form lacks the field, which
// apply() uses to pass it over.
int fieldPosition(const Form& form, int32_t id)
{
    for (size_t i = 0; i < form.fields().size(); ++i)
        if (form.fields()[i]->id() == id)
            return static_cast<int>(i);
    return -1;
}

// Plain pointers into the forms of an archive: a place is good until that form or field is
// removed.
struct FieldPlace {
    Form* form = nullptr;
    Field* field = nullptr;
};

// emplace() keeps the first entry, so a field identifier found in two forms maps to the earlier
// form. The map is a snapshot; ensureForm() builds it anew because forms inserted before it
// brought fields of their own.
std::unordered_map<int32_t, FieldPlace> fieldsOf(const DataLib& archive)
{
    std::unordered_map<int32_t, FieldPlace> places;
    for (const auto& form : archive.forms())
        for (const auto& field : form->fields())
            places.emplace(field->id(), FieldPlace{form.get(), field.get()});
    return places;
}

// Every attached-file identifier an item names: pictures of its fields and
// files attached to it.
std::vector<int32_t> filesNamedBy(const Item& item)
{
    std::vector<int32_t> ids;
    for (const auto& value : item.values())
        if (value->fileId() != 0)
            ids.push_back(value->fileId());
    for (const int32_t id : item.fileIds())
        ids.push_back(id);
    return ids;
}

bool names(const Item& item, int32_t fileId)
{
    const std::vector<int32_t> ids = filesNamedBy(item);
    return std::find(ids.begin(), ids.end(), fileId) != ids.end();
}

// Replaces one identifier of the item's list of attached files; the list is
// rebuilt, and the item keeps its modification date.
void replaceListedFile(Item& item, int32_t from, int32_t to)
{
    // With the list 4, 7, 9 and 7 becoming 12, the three are detached and 4, 12, 9 appended, so
    // the order holds; keepsVersion() and clearPartDiffers() compare these lists place by place.
    // The identifiers are copied out first because detaching empties the list.
    std::vector<int32_t> ids = item.fileIds();
    if (std::find(ids.begin(), ids.end(), from) == ids.end())
        return;
    const int32_t modified = item.dateLastModified();
    for (const int32_t id : ids)
        (void)item.detachFile(id);
    for (int32_t& id : ids) {
        if (id == from)
            id = to;
        item.appendFileId(id);
    }
    item.setDateLastModified(modified);
}

// Covers field values and the attached list. An item's sound and picture are not touched here;
// renumberFile() changes them itself.
void replaceFileReferences(Item& item, int32_t from, int32_t to)
{
    for (const auto& value : item.values())
        if (value->fileId() == from)
            value->setFileId(to);
    replaceListedFile(item, from, to);
}

// Tries the passwords on an archive's locked content; true when nothing of it
// stays locked.
bool unlockWith(DataLib& archive, const std::vector<DLString>& passwords)
{
    if (!archive.hasProtectedContent())
        return true;
    // An archive that has a password entered is tried with that one alone; the candidates below
    // are for an archive without one.
    if (!archive.currentPassword().isEmpty())
        return !archive.isLocked() || archive.unlockItems() == DL_OK;
    for (const DLString& password : passwords) {
        if (password.isEmpty())
            continue;
        // With a check record a wrong password is turned away before it is entered. Without one,
        // unlocking the items is itself the test.
        if (!archive.checkRecord().empty() && archive.verifyPassword(password) != DL_OK)
            continue;
        if (archive.enterPassword(password) != DL_OK)
            continue;
        // If unlocking fails, whatever it had opened is locked again below before the next
        // candidate gets its turn.
        if (archive.unlockItems() == DL_OK)
            return true;
        (void)archive.lockItems(false);
    }
    return false;
}

void restoreFile(AttachedFile& file)
{
    // A nonzero entry offset is taken to mean that the content lies in the archive file. With 0
    // the record goes back to being a new file whose content is still to be written.
    if (file.storageState() == FILE_DELETED)
        file.setStorageState(file.entryOffset() != 0 ? FILE_IN_ARCHIVE : FILE_NEW);
}

} // namespace

// --- the plan -------------------------------------------------------------------------

struct ArchiveMerge::Plan {
    // Work on one form that both sides have. apply() removes first, then replaces, then adds, so
    // each position is looked up in the field list as it stands at that moment.
    struct FieldWork {
        int32_t form = 0;
        std::vector<int32_t> add;     // theirs' fields, in their order
        std::vector<int32_t> replace; // mine's fields that take theirs' version
        std::vector<int32_t> remove;
    };
    // Two differing versions of one item. The winner keeps id; the loser is stored under copyId
    // and copyName. copyId is drawn while planning, so that the summary can name the copy before
    // it exists.
    struct Conflict {
        int32_t id = 0;
        bool theirsWin = false;
        int32_t copyId = 0;
        DLString copyName;
    };

    // The plan holds identifiers instead of pointers because apply() replaces and removes the
    // objects behind them. For records of theirs they are the numbers after renumbering, so
    // resolveCollisions() must have run.
    std::vector<int32_t> addForms;
    std::vector<int32_t> takeFormLook;
    std::vector<FieldWork> fields;
    std::vector<int32_t> deleteForms;
    // Forms that mine lacks but a merged record uses. Their content comes from theirs, or from the
    // base when theirs lacks them too.
    std::vector<int32_t> restoreForms;

    std::vector<int32_t> addCategories;
    std::vector<int32_t> takeCategories;
    std::vector<int32_t> deleteCategories;
    std::vector<int32_t> restoreCategories;

    // One item goes into at most one of these four lists, because classifyItems() looks at an
    // identifier once and takes one branch. apply() relies on this when it replaces items by
    // number.
    std::vector<int32_t> addItems;
    std::vector<int32_t> takeItems;
    std::vector<int32_t> deleteItems;
    std::vector<Conflict> conflicts;
};

ArchiveMerge::ArchiveMerge(DataLib& mine, DataLib& theirs, DataLib* base) : m_mine(mine), m_theirs(theirs), m_base(base)
{
}

ArchiveMerge::~ArchiveMerge() = default;

DLString ArchiveMerge::conflictName(const DLString& name, int32_t modified)
{
    // A date of -1 means that there is none, and the present moment is used. The time is shown in
    // the local zone. If it cannot be formatted, the name still gets the beginning " (conflict",
    // which keepsVersion() looks for.
    const std::time_t when = modified != -1 ? static_cast<std::time_t>(modified) : Clock::now();
    std::tm local{};
    char date[32] = {};
    if (::localtime_r(&when, &local) == nullptr || std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local) == 0)
        return name.concat(DLString(u" (conflict)"));
    return name.concat(DLString::fromUtf8(std::string(" (conflict ") + date + ")"));
}

// A dry run stops once the summary is complete and adds or removes no record of mine. By then
// protected content may have been opened and records of theirs renumbered. The plan is local to
// the call, so a real run afterwards decides afresh.
int ArchiveMerge::run(MergeSummary& summary, bool dryRun)
{
    // What an earlier run left is cleared, so that the summary, m_locked and m_reserved speak of
    // this run alone.
    summary.clear();
    summary.setThreeWay(m_base != nullptr);
    m_locked = 0;
    m_reserved.clear();
    // The versions must be separate objects: renumbering rewrites theirs while comparing it with
    // mine, and apply() reads theirs and the base while it changes mine. A null base equals
    // neither address and passes.
    if (&m_mine == &m_theirs || &m_mine == m_base || &m_theirs == m_base)
        return m_mine.reportErrorText(DL_WRONG_KIND, text(u"A version merged with itself"), kModule, __LINE__);
    try {
        if (needsPlainContent()) {
            if (const int rc = unlockVersions(); rc != DL_OK)
                return rc;
        }
        resolveCollisions(summary);
        Plan plan;
        classify(plan, summary);
        if (dryRun)
            return DL_OK;
        return apply(plan, summary);
    } catch (const std::bad_alloc&) {
        return m_mine.reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
}

// --- protected content -------------------------------------------------------------------

// Protected content must be read in the clear when a protected item differs
// between versions or must be copied, when an encrypted file must be copied,
// or when their locked items may hold references that get renumbered.
bool ArchiveMerge::needsPlainContent() const
{
    // Identifiers are gathered over the versions first, so that an item missing from one of them
    // is still looked at, and looked at once.
    std::unordered_set<int32_t> ids;
    for (const DataLib* archive : {static_cast<const DataLib*>(&m_mine), static_cast<const DataLib*>(&m_theirs),
                                   static_cast<const DataLib*>(m_base)}) {
        if (!archive)
            continue;
        for (const auto& item : archive->items())
            ids.insert(item->id());
    }
    for (const int32_t id : ids) {
        // The slots are mine, theirs and base in this order; onlyTheirs below depends on it.
        const Item* versions[3] = {m_mine.itemById(id), m_theirs.itemById(id), m_base ? m_base->itemById(id) : nullptr};
        bool anyLocked = false;
        bool allLocked = true;
        const Item* first = nullptr;
        bool equal = true;
        for (const Item* version : versions) {
            if (!version)
                continue;
            anyLocked = anyLocked || isLocked(*version);
            allLocked = allLocked && isLocked(*version);
            if (!first)
                first = version;
            else if (sameItem(*first, *version) != Same::YES)
                equal = false;
        }
        if (!anyLocked)
            continue;
        // An item that is in theirs alone must be copied into mine, so it needs opening although
        // it has nothing to differ from. One in mine alone, or locked with equal content wherever
        // it exists, can stay encrypted.
        const bool onlyTheirs = versions[1] && !versions[0] && !versions[2];
        if (allLocked && equal && !onlyTheirs)
            continue;
        return true;
    }
    for (const auto& file : m_theirs.files())
        if (file->storedEncrypted() != 0 && !m_mine.fileById(file->id()))
            return true;
    if (m_theirs.isLocked()) {
        // A field number on both sides that the base does not know may be a clash, which
        // resolveCollisions() would renumber. Values inside a locked block could not follow the
        // new number. Without a base this holds for each shared field.
        const auto mineFields = fieldsOf(m_mine);
        for (const auto& [id, place] : fieldsOf(m_theirs))
            if (mineFields.count(id) && !(m_base && m_base->findFieldAnywhere(id)))
                return true;
        // The same for attached files, whose numbers can stand in the field values of a locked
        // item.
        for (const auto& file : m_theirs.files())
            if (m_mine.fileById(file->id()) && !(m_base && m_base->fileById(file->id())))
                return true;
    }
    return false;
}

int ArchiveMerge::unlockVersions()
{
    // Their version and the base often open with my password: it is asked
    // for first.
    if (m_mine.currentPassword().isEmpty()) {
        // Without a password for mine the other versions are not tried at all, so MINE is the one
        // reported.
        m_locked = MINE;
        return m_mine.reportErrorText(DL_PASSWORD, text(u"My protected content is locked"), kModule, __LINE__);
    }
    // From here on a failure is noted and the next version tried, so that m_locked tells the
    // caller about each one still closed. If mine opens but the other two do not, it ends as
    // THEIRS | BASE.
    if (m_mine.isLocked()) {
        if (m_mine.unlockItems() != DL_OK)
            m_locked |= MINE;
        else
            m_unlockedMine = true;
    }
    // The order of the candidates is the order of the attempts: for theirs the password given for
    // it comes first, for the base the stored password of mine.
    if (!unlockWith(m_theirs, {m_theirPassword, m_mine.currentPassword(), m_mine.storedPassword()}))
        m_locked |= THEIRS;
    if (m_base && !unlockWith(*m_base, {m_mine.storedPassword(), m_mine.currentPassword(), m_theirPassword}))
        m_locked |= BASE;
    if (m_locked != 0)
        return m_mine.reportErrorText(DL_PASSWORD, text(u"Protected content of a version is locked"), kModule,
                                      __LINE__);
    return DL_OK;
}

// --- identifiers -------------------------------------------------------------------------

bool ArchiveMerge::idTaken(int32_t kind, int32_t id) const
{
    // m_reserved is one set for all kinds, so a number drawn for a form is not given to an item of
    // the same merge either. The set is needed because the copyId of a conflict exists in no
    // archive until apply() inserts the copy.
    return m_mine.objectExists(kind, id) || m_theirs.objectExists(kind, id) ||
           (m_base && m_base->objectExists(kind, id)) || m_reserved.count(id) != 0;
}

int32_t ArchiveMerge::freshId(int32_t kind)
{
    // The number is drawn from mine, so it must still be checked against theirs, the base and the
    // numbers already given out in this run. 0 tells the caller that none was found.
    for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
        const int32_t id = m_mine.newId(kind);
        if (id != 0 && !idTaken(kind, id)) {
            m_reserved.insert(id);
            return id;
        }
    }
    return 0;
}

void ArchiveMerge::renumberForm(Form& form, int32_t to)
{
    // The old number is read before setId() overwrites it, since the references are found by it.
    // Only theirs is rewritten; in mine the old number belongs to a form of its own.
    const int32_t from = form.id();
    (void)form.setId(to);
    for (const auto& category : m_theirs.categories())
        if (category->defaultForm() == from)
            category->setDefaultForm(to);
    for (const auto& item : m_theirs.items())
        if (item->form() == from)
            item->setForm(to);
}

void ArchiveMerge::renumberField(Field& field, int32_t to)
{
    const int32_t from = field.id();
    (void)field.setId(to);
    // Values are looked for in the items of theirs whatever form they use. Those inside a locked
    // block cannot be reached this way, which is why needsPlainContent() asks for opened content
    // when field numbers are shared.
    for (const auto& item : m_theirs.items())
        if (FieldValue* value = item->findValue(from))
            value->setFieldId(to);
    for (const auto& file : m_theirs.files())
        if (file->itemFieldID() == from)
            file->setItemFieldID(to);
}

void ArchiveMerge::renumberCategory(Category& category, int32_t to)
{
    const int32_t from = category.id();
    (void)category.setId(to);
    // Subcategories and items must follow, or after the merge they would lie in the category of
    // mine that has the old number.
    for (const auto& other : m_theirs.categories())
        if (other->parentCategory() == from)
            other->setParent(to);
    for (const auto& item : m_theirs.items())
        if (item->category() == from)
            item->setCategory(to);
}

void ArchiveMerge::renumberItem(Item& item, int32_t to)
{
    const int32_t from = item.id();
    (void)item.setId(to);
    // An attached file names the item it belongs to; left behind, it would point at the item of
    // mine with the old number.
    for (const auto& file : m_theirs.files())
        if (file->itemID() == from)
            file->setItemID(to);
}

void ArchiveMerge::renumberFile(AttachedFile& file, int32_t to)
{
    const int32_t from = file.id();
    (void)file.setId(to);
    // Field values and the attached list go through replaceFileReferences(); the sounds and
    // pictures of items and forms are members of their own and are changed here. A reference
    // passed over would later resolve to the file of mine with the same number.
    for (const auto& item : m_theirs.items()) {
        replaceFileReferences(*item, from, to);
        if (item->sound() == from)
            item->setSound(to);
        if (item->picture() == from)
            item->setPicture(to);
    }
    for (const auto& form : m_theirs.forms()) {
        if (form->sound() == from)
            form->setSound(to);
        if (form->picture() == from)
            form->setPicture(to);
    }
}

// Records that both sides created under one identifier: theirs gets a new one.
void ArchiveMerge::resolveCollisions(MergeSummary& summary)
{
    // A record that the base holds is one both sides inherited, so sharing its number is no clash.
    // Without a base this is false throughout, and the comparisons of names, dates and types
    // decide alone.
    const auto inBase = [this](int32_t kind, int32_t id) { return m_base && m_base->objectExists(kind, id); };
    const auto note = [&summary](int32_t kind, int32_t to, const DLString& name, int32_t from) {
        summary.add(MergeSummary::RENUMBERED, kind, to, name, from,
                    text(u"created on both sides under one identifier; the other version's record was given a new "
                         u"one"));
    };

    // Forms go before fields. Say form 5 "Card" meets form 5 "Login" in mine and becomes 812. In
    // the next loop its field 31, if mine has a 31 that the base lacks, then sits in a form with
    // another number and gets a new number as well. Without that order a field of the same name
    // and type would pass for the field of mine.
    for (const auto& form : m_theirs.forms()) {
        const Form* mine = m_mine.formById(form->id());
        if (!mine || inBase(KIND_FORM, form->id()) || mine->name() == form->name())
            continue;
        const int32_t from = form->id();
        if (const int32_t to = freshId(KIND_FORM)) {
            renumberForm(*form, to);
            note(KIND_FORM, to, form->name(), from);
        }
    }
    // One snapshot is enough, because this function changes theirs and leaves the forms of mine as
    // they are.
    const auto mineFields = fieldsOf(m_mine);
    for (const auto& form : m_theirs.forms()) {
        for (const auto& field : form->fields()) {
            const auto found = mineFields.find(field->id());
            if (found == mineFields.end() || inBase(KIND_FIELD, field->id()))
                continue;
            const Field& mine = *found->second.field;
            // Same form, name and type make it the same field on both sides. Differences in its
            // other properties are left to classifyFields().
            if (found->second.form->id() == form->id() && mine.name() == field->name() && mine.type() == field->type())
                continue;
            const int32_t from = field->id();
            if (const int32_t to = freshId(KIND_FIELD)) {
                renumberField(*field, to);
                note(KIND_FIELD, to, field->name(), from);
            }
        }
    }
    for (const auto& category : m_theirs.categories()) {
        const Category* mine = m_mine.findCategory(category->id());
        if (!mine || inBase(KIND_CATEGORY, category->id()) || sameDatedRecord(*mine, *category))
            continue;
        const int32_t from = category->id();
        if (const int32_t to = freshId(KIND_CATEGORY)) {
            renumberCategory(*category, to);
            note(KIND_CATEGORY, to, category->name(), from);
        }
    }
    for (const auto& item : m_theirs.items()) {
        const Item* mine = m_mine.itemById(item->id());
        if (!mine || inBase(KIND_ITEM, item->id()) || sameDatedRecord(*mine, *item))
            continue;
        const int32_t from = item->id();
        if (const int32_t to = freshId(KIND_ITEM)) {
            renumberItem(*item, to);
            note(KIND_ITEM, to, item->name(), from);
        }
    }
    for (const auto& file : m_theirs.files()) {
        const AttachedFile* mine = m_mine.fileById(file->id());
        // A file's type serves as its kind when numbers are looked up or drawn, while the summary
        // lists it under KIND_FILE.
        if (!mine || inBase(file->type(), file->id()) || sameFileRecord(*mine, *file))
            continue;
        const int32_t from = file->id();
        if (const int32_t to = freshId(file->type())) {
            renumberFile(*file, to);
            note(KIND_FILE, to, file->name(), from);
        }
    }
}

// --- deciding ------------------------------------------------------------------------------

void ArchiveMerge::classify(Plan& plan, MergeSummary& summary)
{
    // settleDeletions() has to come last: it needs the chosen items and categories to tell which
    // deleted categories and forms are still in use.
    classifyForms(plan, summary);
    classifyCategories(plan, summary);
    classifyItems(plan, summary);
    settleDeletions(plan, summary);
}

void ArchiveMerge::classifyForms(Plan& plan, MergeSummary& summary)
{
    // The forms of mine come first, then those that only theirs has; seen keeps a shared number
    // from being judged twice. A form left in the base alone does not turn up, as both sides
    // deleted it.
    std::vector<int32_t> ids;
    std::unordered_set<int32_t> seen;
    for (const DataLib* archive : {static_cast<const DataLib*>(&m_mine), static_cast<const DataLib*>(&m_theirs)})
        for (const auto& form : archive->forms())
            if (seen.insert(form->id()).second)
                ids.push_back(form->id());

    for (const int32_t id : ids) {
        Form* mine = m_mine.formById(id);
        const Form* theirs = m_theirs.formById(id);
        const Form* base = m_base ? m_base->formById(id) : nullptr;
        // Without a base version nobody can tell which side made a change. A form only in theirs
        // is taken as new, one only in mine simply stays, and where both exist and differ the look
        // of mine is kept while the fields are still merged.
        if (!base) {
            if (theirs && !mine) {
                plan.addForms.push_back(id);
                summary.add(MergeSummary::ADDED, KIND_FORM, id, theirs->name());
            } else if (theirs && mine) {
                if (lookDiffers(*mine, *theirs))
                    summary.add(MergeSummary::CONFLICT, KIND_FORM, id, mine->name(), 0,
                                text(u"the versions differ; this version's look was kept"));
                classifyFields(plan, summary, *mine, *theirs, nullptr);
            }
            continue;
        }
        if (mine && theirs) {
            // The three-way rule: if the base and mine have the name "A" and theirs "B", B is
            // taken; if theirs still has "A", nothing needs doing. "B" against "C" is a conflict,
            // while the same new look on both sides is not.
            const bool changedMine = lookDiffers(*base, *mine);
            const bool changedTheirs = lookDiffers(*base, *theirs);
            if (changedTheirs && !changedMine) {
                plan.takeFormLook.push_back(id);
                summary.add(MergeSummary::CHANGED, KIND_FORM, id, theirs->name());
            } else if (changedTheirs && changedMine && lookDiffers(*mine, *theirs)) {
                summary.add(MergeSummary::CONFLICT, KIND_FORM, id, mine->name(), 0,
                            text(u"both versions changed the form; this version's look was kept"));
            }
            classifyFields(plan, summary, *mine, *theirs, base);
        } else if (mine && !theirs) {
            // A form unchanged in mine is merely marked, without a line in the summary:
            // settleDeletions() may still keep it and reports whichever it turns out to be.
            if (mine->differsFrom(*base))
                summary.add(MergeSummary::CONFLICT, KIND_FORM, id, mine->name(), 0,
                            text(u"deleted in the other version but changed in this one; kept"));
            else
                plan.deleteForms.push_back(id);
        } else if (!mine && theirs && theirs->differsFrom(*base)) {
            // Reached when theirs changed the form. One that theirs left as the base had it
            // matches no branch and stays deleted.
            plan.addForms.push_back(id);
            summary.add(MergeSummary::CONFLICT, KIND_FORM, id, theirs->name(), 0,
                        text(u"deleted in this version but changed in the other one; kept"));
        }
    }
}

void ArchiveMerge::classifyFields(Plan& plan, MergeSummary& summary, Form& mineForm, const Form& theirForm,
                                  const Form* baseForm)
{
    // Collects the differences of one form's fields under the same rules as for forms, except that
    // conflicts between two existing fields end with the field of mine.
    Plan::FieldWork work;
    work.form = mineForm.id();
    const auto mineFields = fieldsOf(m_mine);
    std::vector<int32_t> ids;
    std::unordered_set<int32_t> seen;
    for (const Form* form : {static_cast<const Form*>(&mineForm), &theirForm})
        for (const auto& field : form->fields())
            if (seen.insert(field->id()).second)
                ids.push_back(field->id());

    for (const int32_t id : ids) {
        const Field* mine = fieldIn(mineForm, id);
        const Field* theirs = fieldIn(theirForm, id);
        const Field* base = baseForm ? fieldIn(*baseForm, id) : nullptr;
        // Mine has the field, but in another form. Adding it here as well would put one field
        // number into two forms of mine, so such a field is passed over.
        const bool usedElsewhere = !mine && mineFields.count(id) != 0;
        if (!base) {
            if (theirs && !mine && !usedElsewhere) {
                work.add.push_back(id);
                summary.add(MergeSummary::ADDED, KIND_FIELD, id, theirs->name());
            } else if (theirs && mine && theirs->differsFrom(*mine)) {
                summary.add(MergeSummary::CONFLICT, KIND_FIELD, id, mine->name(), 0,
                            text(u"the versions differ; this version's field was kept"));
            }
            continue;
        }
        const bool changedMine = mine && base->differsFrom(*mine);
        const bool changedTheirs = theirs && base->differsFrom(*theirs);
        if (mine && theirs) {
            if (changedTheirs && !changedMine) {
                work.replace.push_back(id);
                summary.add(MergeSummary::CHANGED, KIND_FIELD, id, theirs->name());
            } else if (changedTheirs && changedMine && theirs->differsFrom(*mine)) {
                summary.add(MergeSummary::CONFLICT, KIND_FIELD, id, mine->name(), 0,
                            text(u"both versions changed the field; this version's was kept"));
            }
        } else if (mine && !theirs) {
            if (changedMine) {
                summary.add(MergeSummary::CONFLICT, KIND_FIELD, id, mine->name(), 0,
                            text(u"deleted in the other version but changed in this one; kept"));
            } else {
                // settleDeletions() does not look at fields, so this deletion is final and is
                // reported at once.
                work.remove.push_back(id);
                summary.add(MergeSummary::DELETED, KIND_FIELD, id, mine->name());
            }
        } else if (!mine && theirs && changedTheirs && !usedElsewhere) {
            work.add.push_back(id);
            summary.add(MergeSummary::CONFLICT, KIND_FIELD, id, theirs->name(), 0,
                        text(u"deleted in this version but changed in the other one; kept"));
        }
    }
    if (!work.add.empty() || !work.replace.empty() || !work.remove.empty())
        plan.fields.push_back(std::move(work));
}

void ArchiveMerge::classifyCategories(Plan& plan, MergeSummary& summary)
{
    std::vector<int32_t> ids;
    std::unordered_set<int32_t> seen;
    for (const DataLib* archive : {static_cast<const DataLib*>(&m_mine), static_cast<const DataLib*>(&m_theirs)})
        for (const auto& category : archive->categories())
            if (seen.insert(category->id()).second)
                ids.push_back(category->id());

    // The comparison is strict, so a tie stays with mine: 500 against 500 keeps mine, while 501 in
    // theirs wins. No copy of the losing category is made, which is why its name goes into the
    // message.
    const auto conflict = [&](const Category& mine, const Category& theirs) {
        const bool theirsWin = theirs.dateLastModified() > mine.dateLastModified();
        if (theirsWin)
            plan.takeCategories.push_back(mine.id());
        const Category& kept = theirsWin ? theirs : mine;
        const Category& other = theirsWin ? mine : theirs;
        summary.add(MergeSummary::CONFLICT, KIND_CATEGORY, mine.id(), kept.name(), 0,
                    DLString::fromUtf8("both versions changed the category; the newer was kept (the other was "
                                       "named '" +
                                       other.name().toUtf8() + "')"));
    };

    for (const int32_t id : ids) {
        const Category* mine = m_mine.findCategory(id);
        const Category* theirs = m_theirs.findCategory(id);
        const Category* base = m_base ? m_base->findCategory(id) : nullptr;
        if (!base) {
            if (theirs && !mine) {
                plan.addCategories.push_back(id);
                summary.add(MergeSummary::ADDED, KIND_CATEGORY, id, theirs->name());
            } else if (theirs && mine && categoryDiffers(*mine, *theirs)) {
                conflict(*mine, *theirs);
            }
            continue;
        }
        // A side that lacks the category counts as unchanged here; its deletion is told by the
        // null pointer in the branches below.
        const bool changedMine = mine && categoryDiffers(*base, *mine);
        const bool changedTheirs = theirs && categoryDiffers(*base, *theirs);
        if (mine && theirs) {
            if (changedTheirs && !changedMine) {
                plan.takeCategories.push_back(id);
                summary.add(MergeSummary::CHANGED, KIND_CATEGORY, id, theirs->name());
            } else if (changedTheirs && changedMine && categoryDiffers(*mine, *theirs)) {
                conflict(*mine, *theirs);
            }
        } else if (mine && !theirs) {
            // Deletions of categories, like those of forms, are marked without a summary line
            // until settleDeletions() has decided.
            if (changedMine)
                summary.add(MergeSummary::CONFLICT, KIND_CATEGORY, id, mine->name(), 0,
                            text(u"deleted in the other version but changed in this one; kept"));
            else
                plan.deleteCategories.push_back(id);
        } else if (!mine && theirs && changedTheirs) {
            plan.addCategories.push_back(id);
            summary.add(MergeSummary::CONFLICT, KIND_CATEGORY, id, theirs->name(), 0,
                        text(u"deleted in this version but changed in the other one; kept"));
        }
    }
}

void ArchiveMerge::classifyItems(Plan& plan, MergeSummary& summary)
{
    std::vector<int32_t> ids;
    std::unordered_set<int32_t> seen;
    for (const DataLib* archive : {static_cast<const DataLib*>(&m_mine), static_cast<const DataLib*>(&m_theirs)})
        for (const auto& item : archive->items())
            if (seen.insert(item->id()).second)
                ids.push_back(item->id());

    // An item of mine other than the one in conflict that holds the losing
    // version already (a copy an earlier merge kept) and keeps holding it
    // through this merge: their side has it alike, or lacks it without
    // having deleted it.
    const auto keptAlready = [&](int32_t conflictId, const DataLib& loserIn, const Item& loser) -> const Item* {
        for (const auto& item : m_mine.items()) {
            // The item in conflict is skipped because one of its two versions is about to lose
            // this number; it cannot vouch for the loser.
            if (item->id() == conflictId || !keepsVersion(m_mine, *item, loserIn, loser))
                continue;
            const Item* theirs = m_theirs.itemById(item->id());
            // If theirs lacks the item though the base has it, theirs deleted it and this merge
            // may do the same, so it cannot stand in for the loser. An item that mine alone has is
            // not touched by the merge.
            const bool stays =
                theirs ? sameItem(*item, *theirs) == Same::YES : !(m_base && m_base->itemById(item->id()));
            if (stays)
                return item.get();
        }
        return nullptr;
    };

    const auto conflict = [&](const Item& mine, const Item& theirs) {
        Plan::Conflict entry;
        entry.id = mine.id();
        // As with categories, equal dates leave mine the winner.
        entry.theirsWin = theirs.dateLastModified() > mine.dateLastModified();
        const Item& kept = entry.theirsWin ? theirs : mine;
        const Item& other = entry.theirsWin ? mine : theirs;
        // The loser is passed along with the archive it comes from, because the file numbers it
        // names have to be resolved there.
        if (const Item* copy = keptAlready(mine.id(), entry.theirsWin ? m_mine : m_theirs, other)) {
            // Nothing of the losing version would be lost: no second copy.
            if (!entry.theirsWin)
                return;
            // Theirs is newer and another item of mine already holds the older content, so the
            // conflict shrinks to a plain replacement.
            plan.takeItems.push_back(mine.id());
            summary.add(MergeSummary::CHANGED, KIND_ITEM, mine.id(), theirs.name(), copy->id(),
                        DLString::fromUtf8("the other version is newer; this version is kept already as '" +
                                           copy->name().toUtf8() + "'"));
            return;
        }
        entry.copyId = freshId(KIND_ITEM);
        // The copy is named after the loser's own modification date, not after the time of the
        // merge, so a repeated merge arrives at the same name unless the item has no date.
        entry.copyName = conflictName(other.name(), other.dateLastModified());
        summary.add(MergeSummary::CONFLICT, KIND_ITEM, mine.id(), kept.name(), entry.copyId,
                    DLString::fromUtf8(std::string("both versions changed the item; the newer (") +
                                       (entry.theirsWin ? "the other version's" : "this version's") +
                                       ") was kept, the other is kept as '" + entry.copyName.toUtf8() + "'"));
        plan.conflicts.push_back(std::move(entry));
    };

    for (const int32_t id : ids) {
        const Item* mine = m_mine.itemById(id);
        const Item* theirs = m_theirs.itemById(id);
        const Item* base = m_base ? m_base->itemById(id) : nullptr;
        if (!base) {
            if (theirs && !mine) {
                plan.addItems.push_back(id);
                summary.add(MergeSummary::ADDED, KIND_ITEM, id, theirs->name());
            } else if (theirs && mine && itemDiffers(*mine, *theirs)) {
                conflict(*mine, *theirs);
            }
            continue;
        }
        // Under itemDiffers() a version that cannot be compared counts as changed, so doubt leads
        // to a conflict and not to a silent choice.
        const bool changedMine = mine && itemDiffers(*base, *mine);
        const bool changedTheirs = theirs && itemDiffers(*base, *theirs);
        if (mine && theirs) {
            if (changedTheirs && !changedMine) {
                plan.takeItems.push_back(id);
                summary.add(MergeSummary::CHANGED, KIND_ITEM, id, theirs->name());
            } else if (changedTheirs && changedMine && itemDiffers(*mine, *theirs)) {
                conflict(*mine, *theirs);
            }
        } else if (mine && !theirs) {
            if (changedMine) {
                summary.add(MergeSummary::CONFLICT, KIND_ITEM, id, mine->name(), 0,
                            text(u"deleted in the other version but changed in this one; kept"));
            } else {
                // No other record of the plan can hold an item back, so this deletion is final and
                // is reported here.
                plan.deleteItems.push_back(id);
                summary.add(MergeSummary::DELETED, KIND_ITEM, id, mine->name());
            }
        } else if (!mine && theirs && changedTheirs) {
            // Mine deleted the item but theirs went on editing it: the edit outweighs the
            // deletion, and the item comes back through the same list as new ones.
            plan.addItems.push_back(id);
            summary.add(MergeSummary::CONFLICT, KIND_ITEM, id, theirs->name(), 0,
                        text(u"deleted in this version but changed in the other one; kept"));
        }
    }
}

// A category or form that a deletion would take away stays while merged
// records lie in it or use it; one that merged records need but mine no
// longer has is restored.
void ArchiveMerge::settleDeletions(Plan& plan, MergeSummary& summary)
{
    const auto contains = [](const std::vector<int32_t>& list, int32_t id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    // The category and form of every item of the result, and the parent and
    // default form of every category of the result.
    std::vector<std::pair<int32_t, int32_t>> itemPlaces;
    for (const auto& item : m_mine.items()) {
        if (contains(plan.deleteItems, item->id()))
            continue;
        const Item* version = item.get();
        // A taken item will lie where theirs put it, which can be another category or form than
        // its place in mine; counting the old place would keep or drop the wrong category.
        if (contains(plan.takeItems, item->id()))
            version = m_theirs.itemById(item->id());
        for (const Plan::Conflict& conflict : plan.conflicts)
            if (conflict.id == item->id() && conflict.theirsWin)
                version = m_theirs.itemById(item->id());
        itemPlaces.emplace_back(version->category(), version->form());
    }
    for (const int32_t id : plan.addItems)
        if (const Item* item = m_theirs.itemById(id))
            itemPlaces.emplace_back(item->category(), item->form());
    // The loser's copy keeps its own category and form, so these must survive beside those of the
    // winner.
    for (const Plan::Conflict& conflict : plan.conflicts) {
        const Item* other = conflict.theirsWin ? m_mine.itemById(conflict.id) : m_theirs.itemById(conflict.id);
        if (other)
            itemPlaces.emplace_back(other->category(), other->form());
    }
    // Gives the version the result will hold: theirs when taken or added, else mine, else what
    // could be restored from theirs or the base. It can return null for an unknown number, so a
    // caller that uses the result unchecked must pass a number known to exist.
    const auto categoryVersion = [&](int32_t id) -> const Category* {
        if (contains(plan.takeCategories, id) || contains(plan.addCategories, id))
            return m_theirs.findCategory(id);
        if (const Category* mine = m_mine.findCategory(id))
            return mine;
        if (const Category* theirs = m_theirs.findCategory(id))
            return theirs;
        return m_base ? m_base->findCategory(id) : nullptr;
    };

    // Categories: deletions that would take kept records along are dropped,
    // until nothing changes.
    std::vector<int32_t>& doomed = plan.deleteCategories;
    // Runs until a pass drops nothing, because a category that stays brings its parent into use.
    // Take doomed 1 and its child 2, with an item in 2: the first pass keeps 2, the second finds
    // that 2 needs 1 and keeps that too, and the third changes nothing and ends the loop.
    for (bool changed = true; changed;) {
        changed = false;
        std::unordered_set<int32_t> usedCategories;
        for (const auto& place : itemPlaces)
            usedCategories.insert(place.first);
        for (const auto& category : m_mine.categories())
            if (!contains(doomed, category->id()))
                usedCategories.insert(categoryVersion(category->id())->parentCategory());
        for (const int32_t id : plan.addCategories)
            usedCategories.insert(categoryVersion(id)->parentCategory());
        for (auto it = doomed.begin(); it != doomed.end(); ++it) {
            if (usedCategories.count(*it)) {
                const Category* category = m_mine.findCategory(*it);
                summary.add(MergeSummary::CONFLICT, KIND_CATEGORY, *it, category->name(), 0,
                            text(u"deleted in the other version but records of the merge lie in it; kept"));
                // erase() invalidates the iterator, and the set of used categories is now out of
                // date, so the scan starts over with a new set.
                doomed.erase(it);
                changed = true;
                break;
            }
        }
    }
    // The list is final from here on, so the deletions can be reported.
    for (const int32_t id : doomed)
        summary.add(MergeSummary::DELETED, KIND_CATEGORY, id, m_mine.findCategory(id)->name());

    // Categories the result needs that mine no longer has (mine deleted them,
    // the other version put records in them).
    std::unordered_set<int32_t> needed;
    // Works like a stack that climbs from a used category towards the root. If an item goes into 9
    // and mine deleted both 9 and its parent 4, then 9 is restored, 4 is pushed and restored, and
    // 0 ends the climb. needed stops repeats and chains that loop.
    std::vector<int32_t> pending;
    for (const auto& place : itemPlaces)
        pending.push_back(place.first);
    for (const int32_t id : plan.addCategories)
        pending.push_back(categoryVersion(id)->parentCategory());
    for (const int32_t id : plan.takeCategories)
        pending.push_back(categoryVersion(id)->parentCategory());
    while (!pending.empty()) {
        const int32_t id = pending.back();
        pending.pop_back();
        if (id == 0 || m_mine.findCategory(id) || contains(plan.addCategories, id) || !needed.insert(id).second)
            continue;
        const Category* version = categoryVersion(id);
        if (!version)
            continue;
        plan.restoreCategories.push_back(id);
        summary.add(MergeSummary::CONFLICT, KIND_CATEGORY, id, version->name(), 0,
                    text(u"deleted in this version but records of the merge lie in it; kept"));
        pending.push_back(version->parentCategory());
    }

    // Forms.
    std::unordered_set<int32_t> usedForms;
    // Forms are settled after the categories, because a category that stays or is restored keeps
    // its default form in use.
    for (const auto& place : itemPlaces)
        usedForms.insert(place.second);
    for (const auto& category : m_mine.categories())
        if (!contains(doomed, category->id()))
            usedForms.insert(categoryVersion(category->id())->defaultForm());
    for (const int32_t id : plan.addCategories)
        usedForms.insert(categoryVersion(id)->defaultForm());
    for (const int32_t id : plan.restoreCategories)
        usedForms.insert(categoryVersion(id)->defaultForm());
    for (auto it = plan.deleteForms.begin(); it != plan.deleteForms.end();) {
        const Form* form = m_mine.formById(*it);
        // Fields do not count as a use of their form, so a form whose fields no item or category
        // needs can still go.
        if (usedForms.count(*it)) {
            summary.add(MergeSummary::CONFLICT, KIND_FORM, *it, form->name(), 0,
                        text(u"deleted in the other version but records of the merge use it; kept"));
            it = plan.deleteForms.erase(it);
        } else {
            summary.add(MergeSummary::DELETED, KIND_FORM, *it, form->name());
            ++it;
        }
    }
    for (const int32_t id : usedForms) {
        // 0 means no form. A form that mine has, or that is on its way in through addForms, needs
        // no restoring.
        if (id == 0 || m_mine.formById(id) || contains(plan.addForms, id))
            continue;
        const Form* version = m_theirs.formById(id);
        if (!version && m_base)
            version = m_base->formById(id);
        if (!version)
            continue;
        plan.restoreForms.push_back(id);
        summary.add(MergeSummary::CONFLICT, KIND_FORM, id, version->name(), 0,
                    text(u"deleted in this version but records of the merge use it; kept"));
    }
}

// --- building the result ----------------------------------------------------------------------

int ArchiveMerge::ensureForm(int32_t id, MergeSummary& summary)
{
    (void)summary;
    // A form already present is left as it is, so several steps may ask for the same one. Theirs
    // is searched before the base, which holds the older state.
    if (id == 0 || m_mine.formById(id))
        return DL_OK;
    const Form* source = m_theirs.formById(id);
    if (!source && m_base)
        source = m_base->formById(id);
    if (!source)
        return m_mine.reportErrorText(DL_NO_FORM, DLString::fromInt(id), kModule, __LINE__);
    std::unique_ptr<Form> form = source->copy();
    // The copy and each of its fields are given mine as owner before the form is inserted.
    form->setOwner(&m_mine);
    // A field mine holds in another form stays there.
    const auto mineFields = fieldsOf(m_mine);
    // The clashing numbers are gathered first, since removing a field inside the loop would
    // disturb the list being walked.
    std::vector<int32_t> clashing;
    for (const auto& field : form->fields()) {
        field->setOwner(&m_mine);
        if (mineFields.count(field->id()))
            clashing.push_back(field->id());
    }
    for (const int32_t fieldId : clashing)
        (void)form->removeField(fieldId);
    const int rc = m_mine.insertObject(form);
    if (rc != DL_OK)
        return m_mine.reportErrorText(rc, DLString::fromInt(id), kModule, __LINE__);
    return DL_OK;
}

bool ArchiveMerge::wouldLoop(int32_t categoryId, int32_t parentId) const
{
    // Climbs from the intended parent. Giving category 5 the parent 8 while 8 lies in 5 steps from
    // 8 to 5 and returns true. A parent that mine does not have ends the chain without a loop.
    int32_t step = parentId;
    for (int depth = 0; step != 0 && depth < kDeepestChain; ++depth) {
        if (step == categoryId)
            return true;
        const Category* category = m_mine.findCategory(step);
        if (!category)
            return false;
        step = category->parentCategory();
    }
    // Not at the root after kDeepestChain steps means that the chain above loops without passing
    // through this category; such a parent is refused as well.
    return step != 0;
}

int ArchiveMerge::ensureCategory(int32_t id, MergeSummary& summary, int depth)
{
    if (id == 0 || m_mine.findCategory(id))
        return DL_OK;
    // A category is inserted after its parent, so in a source whose parents form a loop the test
    // above would not find any of them yet. The depth limit ends that recursion with DL_DEPTH.
    if (depth > kDeepestChain)
        return m_mine.reportErrorText(DL_DEPTH, DLString::fromInt(id), kModule, __LINE__);
    const Category* source = m_theirs.findCategory(id);
    if (!source && m_base)
        source = m_base->findCategory(id);
    if (!source)
        return m_mine.reportErrorText(DL_NO_CATEGORY, DLString::fromInt(id), kModule, __LINE__);
    // The parent, then the default form: both must exist in mine before a category that names them
    // goes in.
    if (const int rc = ensureCategory(source->parentCategory(), summary, depth + 1); rc != DL_OK)
        return rc;
    if (const int rc = ensureForm(source->defaultForm(), summary); rc != DL_OK)
        return rc;
    auto category = std::make_unique<Category>(&m_mine);
    (void)category->setId(id);
    (void)category->setName(source->name());
    category->setParent(source->parentCategory());
    category->setIcon(source->icon());
    category->setDefaultForm(source->defaultForm());
    (void)category->setProtection(source->encrypted() != 0 ? 1 : 0, false);
    // The dates are set after the other members, so that they are those of the source even if a
    // setter before them changed the modification date.
    category->setDateCreated(source->dateCreated());
    category->setDateLastModified(source->dateLastModified());
    const int rc = m_mine.insertObject(category);
    if (rc != DL_OK)
        return m_mine.reportErrorText(rc, DLString::fromInt(id), kModule, __LINE__);
    return DL_OK;
}

int ArchiveMerge::insertItemCopy(const Item& source, int32_t id, const DLString& name)
{
    // An empty name keeps the name of the source; conflict copies pass a name and number of their
    // own. File numbers are copied as they are, so bringFiles() or the copy step in apply() must
    // follow to provide the records behind them.
    auto item = std::make_unique<Item>(&m_mine);
    (void)item->setId(id);
    (void)item->setName(name.isEmpty() ? source.name() : name);
    item->setIcon(source.icon());
    item->setForm(source.form());
    item->setCategory(source.category());
    item->setEncrypted(source.encrypted());
    item->setOriginalSize(source.originalSize());
    if (isLocked(source)) {
        const ByteBuffer& block = source.encryptedBlock();
        // One zero byte at the end of the block is not counted: a block of 65 bytes that ends in 0
        // is passed on with length 64. An empty block gives 0, and back() is not called on it.
        const size_t length = !block.empty() && block.back() == 0 ? block.size() - 1 : block.size();
        item->fillEncryptedBuffer(block.data(), length);
    } else {
        // The values are copied one by one, because the source stays in its archive or among the
        // losers and must not share them with the new item.
        for (const auto& value : source.values()) {
            auto copy = std::make_unique<FieldValue>(*value);
            if (item->addValue(copy) != DL_OK)
                return m_mine.reportErrorText(DL_ID_USED, DLString::fromInt(id), kModule, __LINE__);
        }
        item->setSound(source.sound());
        item->setPlacement(source.placement());
        item->setBackgroundColour(source.backgroundColour());
        item->setPicture(source.picture());
        item->setLabelFont(source.labelFont());
        item->setValueFont(source.valueFont());
    }
    item->setFieldDisplay(source.fieldDisplay());
    for (const int32_t fileId : source.fileIds())
        item->appendFileId(fileId);
    // Set last for the same reason as for categories. The date matters beyond display: the next
    // merge picks the newer version by it.
    item->setDateCreated(source.dateCreated());
    item->setDateLastModified(source.dateLastModified());
    const int rc = m_mine.insertObject(item);
    if (rc != DL_OK)
        return m_mine.reportErrorText(rc, DLString::fromInt(id), kModule, __LINE__);
    return DL_OK;
}

int ArchiveMerge::copyFile(DataLib& from, const AttachedFile& source, int32_t id, int32_t itemId, AttachedFile*& made)
{
    // made stays null unless the record has been inserted, so an error return leaves no pointer to
    // a destroyed file.
    made = nullptr;
    auto file = std::make_unique<AttachedFile>(&m_mine);
    (void)file->setId(id);
    file->setFileName(source.name());
    file->setOriginalName(source.originalName());
    file->setType(source.type());
    file->setItemID(itemId);
    file->setItemFieldID(source.itemFieldID());
    file->setSize(source.size());
    file->setEncrypted(source.encrypted());
    file->setDateCreated(source.dateCreated());
    // The copy has no place in the archive file of mine yet, so it begins as FILE_NEW whatever the
    // state of the source; its content has to travel in memory.
    file->setStorageState(FILE_NEW);
    switch (source.storageState()) {
    case FILE_NEW:
        // Still in the file it was taken from, or held in memory.
        file->setMemoryContent(source.memoryContent());
        break;
    case FILE_IN_ARCHIVE: {
        // An offset in another archive file means nothing to mine, so the content is read from the
        // archive that holds it. The size is then taken from the bytes read and replaces the one
        // in the record.
        DLArchive container(from);
        ByteBuffer content;
        const int rc = container.readFileData(source, content, UINT32_MAX);
        if (rc != DL_OK)
            return m_mine.reportErrorText(rc, DLString::fromInt(source.id()), kModule, __LINE__);
        file->setSize(static_cast<int32_t>(content.size()));
        file->setMemoryContent(std::make_shared<const ByteBuffer>(std::move(content)));
        break;
    }
    // Other states, FILE_DELETED among them, are an error here. bringFiles() passes deleted
    // records over before it calls this.
    default: return m_mine.reportErrorText(DL_RECORD_STATE, DLString::fromInt(source.id()), kModule, __LINE__);
    }
    // The pointer is fetched before insertObject() takes the record over; afterwards file can no
    // longer be relied on for it.
    AttachedFile* raw = file.get();
    const int rc = m_mine.insertObject(file);
    if (rc != DL_OK)
        return m_mine.reportErrorText(rc, DLString::fromInt(id), kModule, __LINE__);
    m_mine.markModified();
    made = raw;
    return DL_OK;
}

// Every attached file a record of mine names that mine lacks is copied from
// theirs; a record mine had marked deleted comes back.
int ArchiveMerge::bringFiles(MergeSummary& summary)
{
    (void)summary;
    // Numbers are gathered before any file is inserted. Duplicates and zeros may be among them: a
    // zero is skipped, and a second occurrence finds the record that the first one brought.
    std::vector<int32_t> wanted;
    for (const auto& item : m_mine.items()) {
        // The values of a locked item cannot be read, but its attached list lies outside the
        // encrypted block and is still used.
        if (!isLocked(*item))
            for (const int32_t id : filesNamedBy(*item))
                wanted.push_back(id);
        else
            for (const int32_t id : item->fileIds())
                wanted.push_back(id);
        wanted.push_back(item->sound());
        wanted.push_back(item->picture());
    }
    for (const auto& form : m_mine.forms()) {
        wanted.push_back(form->sound());
        wanted.push_back(form->picture());
    }
    for (const int32_t id : wanted) {
        if (id == 0)
            continue;
        if (AttachedFile* mine = m_mine.fileById(id)) {
            // Does nothing to a record that is not marked deleted, so it can be called without
            // asking first.
            restoreFile(*mine);
            continue;
        }
        const AttachedFile* theirs = m_theirs.fileById(id);
        if (!theirs || theirs->storageState() == FILE_DELETED)
            continue;
        AttachedFile* made = nullptr;
        if (const int rc = copyFile(m_theirs, *theirs, id, theirs->itemID(), made); rc != DL_OK)
            return rc;
    }
    return DL_OK;
}

// Builds from the ground up: forms, categories, items, their files, the conflict copies, and at
// the end the deletion of categories and forms, when their remaining users can be seen in mine
// itself. The first error is returned with the steps before it already carried out.
int ArchiveMerge::apply(Plan& plan, MergeSummary& summary)
{
    // Forms and their fields.
    for (const int32_t id : plan.addForms)
        if (const int rc = ensureForm(id, summary); rc != DL_OK)
            return rc;
    for (const int32_t id : plan.restoreForms)
        if (const int rc = ensureForm(id, summary); rc != DL_OK)
            return rc;
    // Takes over the members that lookDiffers() compares, and these two lists must stay in step.
    // The fields of the form follow in the next loop.
    for (const int32_t id : plan.takeFormLook) {
        Form* mine = m_mine.formById(id);
        const Form* theirs = m_theirs.formById(id);
        if (!mine || !theirs)
            continue;
        (void)mine->setName(theirs->name());
        mine->setSound(theirs->sound());
        mine->setPlacement(theirs->placement());
        mine->setBackgroundColour(theirs->backgroundColour());
        mine->setPicture(theirs->picture());
        mine->setIcon(theirs->icon());
        mine->setFieldDisplay(theirs->fieldDisplay());
        mine->setLabelFont(theirs->labelFont());
        mine->setValueFont(theirs->valueFont());
    }
    for (const Plan::FieldWork& work : plan.fields) {
        Form* mine = m_mine.formById(work.form);
        const Form* theirs = m_theirs.formById(work.form);
        if (!mine || !theirs)
            continue;
        for (const int32_t id : work.remove)
            (void)mine->removeField(id);
        for (const int32_t id : work.replace) {
            // The position is read before the removal, since the new version is appended at the
            // end and then moved back. In a form of five fields, replacing the one at 2 leaves
            // four, appends at 4 and moves to 2.
            const int position = fieldPosition(*mine, id);
            const Field* version = fieldIn(*theirs, id);
            if (position < 0 || !version)
                continue;
            (void)mine->removeField(id);
            std::unique_ptr<Field> copy = version->copy();
            copy->setOwner(&m_mine);
            mine->appendField(std::move(copy));
            (void)mine->moveFieldTo(id, position);
        }
        for (const int32_t id : work.add) {
            const Field* version = fieldIn(*theirs, id);
            if (!version)
                continue;
            std::unique_ptr<Field> copy = version->copy();
            copy->setOwner(&m_mine);
            mine->appendField(std::move(copy));
            // Behind the field it follows in their order, when mine has it.
            const int theirPosition = fieldPosition(*theirs, id);
            // Looks backwards for the nearest predecessor that mine has. With A, X, Y, B in theirs
            // and A, B in mine, X goes behind A to 1, then Y behind X to 2. This works because
            // fields are added in the order of theirs.
            for (int before = theirPosition - 1; before >= 0; --before) {
                const int position = fieldPosition(*mine, theirs->fields()[static_cast<size_t>(before)]->id());
                if (position >= 0) {
                    (void)mine->moveFieldTo(id, position + 1);
                    break;
                }
            }
            // The first field of theirs has no predecessor and goes to the front. One whose
            // predecessors are all missing from mine stays at the end, where it was appended.
            if (theirPosition == 0)
                (void)mine->moveFieldTo(id, 0);
        }
    }

    // Categories.
    for (const int32_t id : plan.addCategories)
        if (const int rc = ensureCategory(id, summary); rc != DL_OK)
            return rc;
    for (const int32_t id : plan.restoreCategories)
        if (const int rc = ensureCategory(id, summary); rc != DL_OK)
            return rc;
    for (const int32_t id : plan.takeCategories) {
        Category* mine = m_mine.findCategory(id);
        const Category* theirs = m_theirs.findCategory(id);
        if (!mine || !theirs)
            continue;
        (void)mine->setName(theirs->name());
        // The old parent stays if the new one would close a loop. That can happen when each side
        // made a harmless move: mine put 3 under 7 and theirs put 7 under 3, and taking both would
        // cut the two off from the root.
        if (ensureCategory(theirs->parentCategory(), summary) == DL_OK && !wouldLoop(id, theirs->parentCategory()))
            mine->setParent(theirs->parentCategory());
        mine->setIcon(theirs->icon());
        if (ensureForm(theirs->defaultForm(), summary) == DL_OK)
            mine->setDefaultForm(theirs->defaultForm());
        (void)mine->setProtection(theirs->encrypted() != 0 ? 1 : 0, false);
        mine->setDateLastModified(theirs->dateLastModified());
    }

    // Items.
    for (const int32_t id : plan.deleteItems)
        (void)m_mine.deleteObject(id);
    // Called before an item goes in, so that mine has the category and form it names.
    // ensureCategory() brings missing parents along.
    const auto placeOf = [this, &summary](const Item& item) {
        int rc = ensureCategory(item.category(), summary);
        if (rc == DL_OK)
            rc = ensureForm(item.form(), summary);
        return rc;
    };
    for (const int32_t id : plan.takeItems) {
        const Item* theirs = m_theirs.itemById(id);
        if (!theirs)
            continue;
        if (const int rc = placeOf(*theirs); rc != DL_OK)
            return rc;
        // Old and new version have the same number, so the old one leaves mine before the new one
        // is inserted; replaced destroys it at the end of the round.
        std::unique_ptr<Item> replaced = m_mine.takeItem(id);
        if (const int rc = insertItemCopy(*theirs, id, DLString()); rc != DL_OK)
            return rc;
    }
    for (const int32_t id : plan.addItems) {
        const Item* theirs = m_theirs.itemById(id);
        if (!theirs)
            continue;
        if (const int rc = placeOf(*theirs); rc != DL_OK)
            return rc;
        if (const int rc = insertItemCopy(*theirs, id, DLString()); rc != DL_OK)
            return rc;
    }
    // The winner of each conflict takes the identifier; the losing versions
    // are kept aside until their copies are made.
    std::vector<std::unique_ptr<Item>> losers(plan.conflicts.size());
    for (size_t i = 0; i < plan.conflicts.size(); ++i) {
        const Plan::Conflict& conflict = plan.conflicts[i];
        // When mine wins there is nothing to exchange: mine holds the winner already, and the
        // loser is read from theirs later.
        if (!conflict.theirsWin)
            continue;
        const Item* theirs = m_theirs.itemById(conflict.id);
        if (!theirs)
            continue;
        if (const int rc = placeOf(*theirs); rc != DL_OK)
            return rc;
        // The loser is stored under the index of its conflict, so that the copy loop below finds
        // it. It must outlive this step, because the winner now holds its number in mine.
        losers[i] = m_mine.takeItem(conflict.id);
        if (const int rc = insertItemCopy(*theirs, conflict.id, DLString()); rc != DL_OK)
            return rc;
    }

    // Has to run before the copies are made: with the winners' files in place, the loop below can
    // see which file numbers are in use and give the copies others.
    if (const int rc = bringFiles(summary); rc != DL_OK)
        return rc;

    // The copies kept beside the winners, each with attached files of its own.
    for (size_t i = 0; i < plan.conflicts.size(); ++i) {
        const Plan::Conflict& conflict = plan.conflicts[i];
        const Item* loser = conflict.theirsWin ? losers[i].get() : m_theirs.itemById(conflict.id);
        // Files of the loser are looked up where it came from: in mine if theirs won, otherwise in
        // theirs.
        DataLib& from = conflict.theirsWin ? m_mine : m_theirs;
        const Item* winner = m_mine.itemById(conflict.id);
        if (!loser || !winner || conflict.copyId == 0)
            continue;
        if (const int rc = placeOf(*loser); rc != DL_OK)
            return rc;
        if (const int rc = insertItemCopy(*loser, conflict.copyId, conflict.copyName); rc != DL_OK)
            return rc;
        Item* copy = m_mine.itemById(conflict.copyId);
        const int32_t modified = copy->dateLastModified();
        // filesNamedBy() returns a list of its own, so the references of the copy can be replaced
        // while it is walked.
        for (const int32_t fileId : filesNamedBy(*copy)) {
            AttachedFile* inMine = m_mine.fileById(fileId);
            const AttachedFile* source = from.fileById(fileId);
            // Say item 20 lost and file 7 of mine belongs to it. If the winner does not name 7,
            // the record moves to the copy and no content is duplicated. If the winner does name
            // it, both need it, and the copy gets a duplicate under another number.
            if (inMine && !names(*winner, fileId) && (inMine->itemID() == conflict.id || inMine->itemID() == 0)) {
                // Only the copy names it: the record becomes the copy's.
                restoreFile(*inMine);
                inMine->setItemID(conflict.copyId);
                continue;
            }
            if (!source)
                source = inMine;
            if (!source)
                continue;
            // A number still free in mine can be kept. Otherwise a new one is drawn, and the
            // references of the copy are changed to it after the content has been copied.
            const int32_t id = inMine ? freshId(source->type()) : fileId;
            if (id == 0)
                return m_mine.reportError(DL_COMPOUND_FAILED, kModule, __LINE__);
            AttachedFile* made = nullptr;
            // The archive passed must be the one that the source record belongs to, because
            // copyFile() may read the content from its file.
            if (const int rc = copyFile(inMine && source == inMine ? m_mine : from, *source, id, conflict.copyId, made);
                rc != DL_OK)
                return rc;
            if (id != fileId)
                replaceFileReferences(*copy, fileId, id);
        }
        // Changing references may have touched the date; the copy must show when the loser was
        // last edited.
        copy->setDateLastModified(modified);
    }
    // Sounds and background pictures the copies use.
    if (const int rc = bringFiles(summary); rc != DL_OK)
        return rc;

    // Deletions that nothing kept depends on, children first.
    std::vector<int32_t> categories = plan.deleteCategories;
    // Each pass takes out the categories that nothing lies in any more. With a doomed parent
    // listed before its child, the first pass skips the parent and takes the child, and the second
    // takes the parent. A pass without progress ends the loop, so a category still in use stays.
    for (bool progress = true; progress && !categories.empty();) {
        progress = false;
        for (auto it = categories.begin(); it != categories.end();) {
            const int32_t id = *it;
            const bool parent = std::any_of(m_mine.categories().begin(), m_mine.categories().end(),
                                            [id](const auto& c) { return c->parentCategory() == id; });
            const bool holds = std::any_of(m_mine.items().begin(), m_mine.items().end(),
                                           [id](const auto& item) { return item->category() == id; });
            if (parent || holds) {
                ++it;
                continue;
            }
            (void)m_mine.takeCategory(id);
            it = categories.erase(it);
            progress = true;
        }
    }
    for (const int32_t id : plan.deleteForms) {
        // Looks at the merged items themselves, not at the plan, so a form that an item of the
        // result uses is left in place.
        const bool used = std::any_of(m_mine.items().begin(), m_mine.items().end(),
                                      [id](const auto& item) { return item->form() == id; });
        if (!used)
            (void)m_mine.takeForm(id);
    }
    m_mine.markModified();
    return DL_OK;
}
