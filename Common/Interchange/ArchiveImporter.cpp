/*
 * Brings parsed import data into an archive as forms, categories, items and attached files.
 * prepare walks the imported groups, picks a target form for each entry and counts what would be
 * added, without changing the archive; plan stops there. apply runs prepare again itself and then
 * creates forms and fields, the import's own category, and the groups with their entries, in that
 * order, because items need form and category ids. Each successful step is recorded, and the first
 * failure undoes them all. Entries are tied to their targets by address, so the import data must
 * not change while this runs.
 */
#include "Common/Interchange/ArchiveImporter.h"

#include <climits>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/Interchange/ArchiveExporter.h"

namespace {

// KeePass's 69 standard icons, each with the nearest picture of the set.
const int kKeePassToIcon[69] = {
    6,  16, 79, 37, 2,  75, 74, 14, 16, 25, 38, 41, 36, 6,  48, 62, 16, 37, 34, 13, 74, 38, 38,
    34, 48, 13, 37, 37, 78, 17, 34, 62, 34, 74, 74, 34, 49, 8,  34, 21, 1,  56, 86, 81, 14, 81,
    78, 49, 0,  0,  0,  17, 17, 80, 61, 42, 39, 38, 18, 47, 10, 33, 34, 61, 34, 39, 26, 63, 12,
};

// The archive takes 32-bit seconds. A time outside 0 to 2147483647 becomes -1, for no date, so it
// cannot wrap round to a wrong one.
int32_t dateOf(int64_t seconds)
{
    return seconds >= 0 && seconds <= INT32_MAX ? static_cast<int32_t>(seconds) : -1;
}

const char16_t* kindWord(ImportedEntry::Kind kind)
{
    switch (kind) {
    case ImportedEntry::Login: return u"entry";
    case ImportedEntry::Note: return u"note";
    case ImportedEntry::Card: return u"card";
    case ImportedEntry::Identity: return u"identity";
    }
    return u"entry";
}

// An entry fits the form only if all its values are listed here. Login has no place for notes, so
// a login that brings a notes value goes to a form made for the source instead.
struct BuiltinMapping {
    ImportedEntry::Kind kind;
    const char16_t* form;
    std::vector<std::pair<const char16_t*, const char16_t*>> fields; // source name -> form field
};

const std::vector<BuiltinMapping>& builtinMappings()
{
    static const std::vector<BuiltinMapping> mappings = {
        {ImportedEntry::Login,
         u"Password",
         {{ImportedEntry::kUserName, u"User ID"},
          {ImportedEntry::kPassword, u"Password"},
          {ImportedEntry::kUrl, u"Web Site"},
          {ImportedEntry::kExpires, u"Expires"}}},
        {ImportedEntry::Note, u"Notes", {{ImportedEntry::kNotes, u"Content"}}},
        {ImportedEntry::Card,
         u"Credit Card",
         {{u"Cardholder name", u"Card Holder"},
          {u"Brand", u"Company"},
          {u"Number", u"Number"},
          {ImportedEntry::kExpires, u"Expires"},
          {u"Security code", u"PIN"},
          {ImportedEntry::kNotes, u"Other"}}},
    };
    return mappings;
}

// The field of a form named by an export that takes a value: the built-in
// forms' own places for KeePass's standard values, else the same name.
DLString hintedName(const DLString& form, const DLString& value)
{
    const std::u16string field =
        ArchiveExporter::fieldForStandard(std::u16string(form.view()), std::u16string(value.view()));
    // For the Password form, the imported user name belongs in "User ID" and the URL in "Web
    // Site".
    if (!field.empty())
        return DLString(field);
    // Takes off what the exporter added to reserved names: "Title (field)" has 13 characters, the
    // suffix 8, so the first 5, "Title", remain. A name that consists of the suffix alone is kept,
    // as it would become empty.
    const DLString suffix = DLString::fromUtf8(ArchiveExporter::kRenamedSuffix);
    if (value.length() > suffix.length() && value.mid(value.length() - suffix.length()) == suffix)
        return value.left(value.length() - suffix.length());
    return value;
}

// Compares names exactly, including case, and returns the first match or null. The form still owns
// the field.
Field* fieldNamed(const Form& form, const DLString& name)
{
    for (const auto& field : form.fields())
        if (field->name() == name)
            return field.get();
    return nullptr;
}

} // namespace

// A plan for a form, filled while entries are examined. apply turns it into a real form or uses it
// to extend one of the same name.
struct ArchiveImporter::CreatedForm {
    struct FieldPlan {
        DLString name;
        bool secret = false;
        bool multiline = false;
    };
    DLString name;
    std::vector<FieldPlan> fields;
};

// Where a group of like entries goes; many entries share one target. Exactly one of builtin and
// created is set, and builtin may also be a form of the user's own when an export named it. hinted
// and names decide how addEntry translates value names.
struct ArchiveImporter::Target {
    DLString formName;
    Form* builtin = nullptr;                  // a built-in form the entry fits
    std::map<std::u16string, DLString> names; // source value name -> form field name (built-in forms)
    std::unique_ptr<CreatedForm> created;     // the form made (or extended) for the source
    bool hinted = false;                      // the form an export named (names by hintedName)
    int32_t formId = 0;                       // after apply()
};

ArchiveImporter::ArchiveImporter(DataLib& archive, const ImportedData& data, Options options)
    : m_archive(archive), m_data(data), m_options(std::move(options))
{
}

// Defined here because destroying the held targets needs the complete Target and CreatedForm
// types.
ArchiveImporter::~ArchiveImporter() = default;

// For a number outside the table, a group gets picture 0 and an entry gets -1, which makes
// addEntry use the form's icon.
int ArchiveImporter::iconForKeePass(int keepassIcon, bool group)
{
    if (keepassIcon >= 0 && keepassIcon < 69)
        return kKeePassToIcon[keepassIcon];
    return group ? 0 : -1;
}

// Several KeePass icons share a picture, so the first match wins: icons 1, 8 and 16 all become
// picture 16, and picture 16 goes back to 1. Without a match the result is 48 for a group and 0
// for an entry.
int ArchiveImporter::keePassIconFor(int icon, bool group)
{
    // These pictures all export as icon 48 when they belong to a group. Left to the search below,
    // picture 2 would come out as icon 4.
    if (group && (icon == 0 || icon == 2 || icon == 3 || icon == 4 || icon == 5 || icon == 83 || icon == 84))
        return 48;
    for (int i = 0; i < 69; ++i)
        if (kKeePassToIcon[i] == icon)
            return i;
    return group ? 48 : 0;
}

// Tries in turn the form an export named, the built-in form for the kind, and a form made for the
// source. It also adds to m_targets and widens planned forms, so it must have seen every entry
// before apply creates forms. The targets sit behind pointers, so a returned pointer stays valid
// while the list grows.
const ArchiveImporter::Target* ArchiveImporter::targetFor(const ImportedEntry& entry)
{
    // The form an export named, when the archive has it with a field for
    // every value.
    if (!entry.formHint.isEmpty()) {
        Form* form = nullptr;
        for (const auto& f : m_archive.forms())
            if (f->name() == entry.formHint)
                form = f.get();
        bool fits = form != nullptr;
        // One value without a field is enough to refuse the form; an entry with no values fits.
        for (size_t i = 0; fits && i < entry.fields.size(); ++i)
            fits = fieldNamed(*form, hintedName(form->name(), entry.fields[i].name)) != nullptr;
        if (fits) {
            // hinted has to match as well, since the two kinds of target translate value names
            // differently. One form can therefore have two targets.
            for (auto& t : m_targets)
                if (t->builtin == form && t->hinted)
                    return t.get();
            auto target = std::make_unique<Target>();
            target->formName = form->name();
            target->builtin = form;
            target->hinted = true;
            m_targets.push_back(std::move(target));
            return m_targets.back().get();
        }
        // An archive without the form the export named gets it again under
        // that name, with the fields the entries bring.
        if (form == nullptr) {
            // Comes into play only when the archive lacks the named form. If the form exists but
            // does not fit, the entry goes on to the built-in and source forms below.
            Target* target = nullptr;
            for (auto& t : m_targets)
                if (t->created && t->hinted && t->formName == entry.formHint)
                    target = t.get();
            if (target == nullptr) {
                auto made = std::make_unique<Target>();
                made->formName = entry.formHint;
                made->hinted = true;
                made->created = std::make_unique<CreatedForm>();
                made->created->name = entry.formHint;
                m_targets.push_back(std::move(made));
                target = m_targets.back().get();
            }
            // Each further entry with this hint can add fields to the same plan, so the form ends
            // up with the fields of all of them.
            planFields(*target->created, entry, &entry.formHint);
            return target;
        }
    }
    // A built-in form when every value has a field of the right kind in it.
    for (const BuiltinMapping& mapping : builtinMappings()) {
        // No mapping exists for Identity, so such entries go on to the form made for the source.
        if (mapping.kind != entry.kind)
            continue;
        Form* form = nullptr;
        for (const auto& f : m_archive.forms())
            if (f->name() == DLString(mapping.form)) {
                form = f.get();
                break;
            }
        if (form == nullptr)
            break;
        bool fits = true;
        for (const ImportedField& value : entry.fields) {
            const char16_t* target = nullptr;
            for (const auto& [source, field] : mapping.fields)
                if (value.name == DLString(source))
                    target = field;
            const Field* field = target ? fieldNamed(*form, DLString(target)) : nullptr;
            // A secret value needs a password field, while a plain value may go into a text or a
            // password field. If the user has turned the card form's PIN into a text field, a card
            // with a secret security code does not fit here.
            const int32_t wanted = value.secret ? FIELD_PASSWORD : FIELD_TEXTBOX;
            if (field == nullptr ||
                (field->type() != wanted && !(wanted == FIELD_TEXTBOX && field->type() == FIELD_PASSWORD))) {
                fits = false;
                break;
            }
        }
        if (!fits)
            break;
        for (auto& t : m_targets)
            if (t->builtin == form && !t->hinted)
                return t.get();
        auto target = std::make_unique<Target>();
        target->formName = form->name();
        target->builtin = form;
        // The check above found every value name of the entry in this mapping, which is why
        // addEntry can look names up with at().
        for (const auto& [source, field] : mapping.fields)
            target->names[std::u16string(source)] = DLString(field);
        m_targets.push_back(std::move(target));
        return m_targets.back().get();
    }
    // The form of the source for entries of this kind.
    DLString name = m_data.sourceName.isEmpty() ? DLString(u"Imported") : m_data.sourceName;
    // Gives one form for each source and kind: without a source name, logins go to "Imported
    // entry" and notes to "Imported note". A later import from the same source arrives at the same
    // name and reuses the form.
    name = name.concat(DLString(u" ")).concat(DLString(kindWord(entry.kind)));
    Target* target = nullptr;
    for (auto& t : m_targets)
        if (t->created && t->formName == name)
            target = t.get();
    if (target == nullptr) {
        auto made = std::make_unique<Target>();
        made->formName = name;
        made->created = std::make_unique<CreatedForm>();
        made->created->name = name;
        m_targets.push_back(std::move(made));
        target = m_targets.back().get();
    }
    planFields(*target->created, entry, nullptr);
    return target;
}

// Merges the entry's values into the planned fields, one field for each name. With a hint, names
// are translated first, as addEntry does later; both must agree or the field is not found there.
void ArchiveImporter::planFields(CreatedForm& form, const ImportedEntry& entry, const DLString* hint)
{
    for (const ImportedField& value : entry.fields) {
        const DLString name = hint ? hintedName(*hint, value.name) : value.name;
        bool known = false;
        for (CreatedForm::FieldPlan& wanted : form.fields)
            if (wanted.name == name) {
                // One secret value makes the field secret for all entries: if "Code" is plain in
                // the first entry and secret in the second, it becomes a password field.
                wanted.secret = wanted.secret || value.secret;
                known = true;
            }
        // A new field gets several lines if it holds the notes or its value has a line break. find
        // gives the position, so 0 counts as found.
        if (!known)
            form.fields.push_back(
                {name, value.secret,
                 value.name == DLString(ImportedEntry::kNotes) || value.value.find(DLString(u"\n")) >= 0});
    }
}

// Assigns a target to each entry, parents before child groups. The root at depth 0 is not counted
// as a category, because prepare decides whether the import gets one of its own.
void ArchiveImporter::collect(const ImportedGroup& group, size_t depth, Summary& summary)
{
    if (depth > 0)
        ++summary.categories;
    for (const ImportedEntry& entry : group.entries) {
        const Target* target = targetFor(entry);
        m_entryTargets[&entry] = target;
        ++summary.items;
        summary.attachments += entry.attachments.size();
        ++summary.itemsPerForm[target->formName.toUtf8()];
    }
    for (const ImportedGroup& child : group.groups)
        collect(child, depth + 1, summary);
}

// Starts from empty results each time, so it can run for plan and again for apply. It reads the
// archive but does not change it.
InterchangeError ArchiveImporter::prepare(Summary& summary)
{
    summary = Summary();
    m_targets.clear();
    m_entryTargets.clear();
    // apply relies on this check when it takes the first form as the default for an import without
    // entries.
    if (m_archive.forms().empty())
        return InterchangeError::ArchiveFailure;
    collect(m_data.root, 0, summary);
    const Category* into = m_options.into ? m_archive.findCategory(m_options.into) : nullptr;
    if (m_options.into != 0 && into == nullptr) {
        m_archiveCode = DL_NO_CATEGORY;
        return InterchangeError::ArchiveFailure;
    }
    // A new category is needed when no destination is given, or when protection is wanted and the
    // destination is not encrypted. apply repeats this condition, and the two must stay the same
    // for the count to be right.
    const bool ownCategory = into == nullptr || (m_options.protect && into->encrypted() == 0);
    if (ownCategory)
        ++summary.categories;
    // If a form of the planned name exists, only its missing fields count: three planned with two
    // present gives no new form and one added field. Without such a form it is one form and three
    // fields.
    for (const auto& target : m_targets) {
        if (!target->created)
            continue;
        Form* existing = nullptr;
        for (const auto& f : m_archive.forms())
            if (f->name() == target->formName)
                existing = f.get();
        if (existing == nullptr)
            ++summary.formsCreated;
        for (const CreatedForm::FieldPlan& wanted : target->created->fields)
            if (existing == nullptr || fieldNamed(*existing, wanted.name) == nullptr)
                ++summary.fieldsAdded;
    }
    summary.historyLeftOut = m_data.historyLeftOut;
    summary.recycledLeftOut = m_data.recycledLeftOut;
    summary.otherLeftOut = m_data.otherLeftOut;
    summary.attachmentsMissing = m_data.attachmentsMissing;
    summary.protectedContent = m_options.protect;
    return InterchangeError::Ok;
}

InterchangeError ArchiveImporter::plan(Summary& summary)
{
    return prepare(summary);
}

// Either adds everything or undoes what it added and returns ArchiveFailure, with the archive's
// code in m_archiveCode. Calling plan first is not required.
InterchangeError ArchiveImporter::apply(Summary& summary)
{
    m_archiveCode = 0;
    // A protected category needs the password in use. This is checked before anything else, so the
    // archive is still unchanged on return.
    if (m_options.protect && m_archive.currentPassword().isEmpty())
        return InterchangeError::PasswordNeeded;
    if (const InterchangeError e = prepare(summary); e != InterchangeError::Ok)
        return e;
    // Read before the first change, so that a rollback clears the modified mark only if the
    // archive had none before.
    const bool wasModified = m_archive.isModified();

    // What was added, to take it back on failure.
    std::vector<int32_t> formsMade;
    std::vector<std::pair<Form*, int32_t>> fieldsMade;
    std::vector<std::pair<Field*, int32_t>> typesChanged;
    std::vector<int32_t> categoriesMade;
    std::vector<int32_t> itemsMade;
    std::vector<int32_t> filesMade;

    auto rollBack = [&](int code) {
        m_archiveCode = code;
        // Undoes the steps roughly backwards: items before the categories that hold them, and
        // child categories before their parents, since parents were recorded first.
        for (auto it = itemsMade.rbegin(); it != itemsMade.rend(); ++it)
            (void)m_archive.deleteObject(*it);
        for (auto it = categoriesMade.rbegin(); it != categoriesMade.rend(); ++it)
            if (m_archive.findCategory(*it))
                (void)m_archive.deleteObject(*it);
        const std::unordered_set<int32_t> files(filesMade.begin(), filesMade.end());
        m_archive.destroyFilesIf([&](const AttachedFile& file) { return files.count(file.id()) != 0; });
        // Types, then fields, then forms: the lists hold raw Field and Form pointers, which would
        // dangle if the forms went first.
        for (auto& [field, type] : typesChanged)
            (void)field->setType(type);
        for (auto& [form, fieldId] : fieldsMade)
            (void)form->removeField(fieldId);
        for (int32_t id : formsMade)
            m_archive.takeForm(id).reset();
        if (!wasModified)
            m_archive.clearModified();
        return InterchangeError::ArchiveFailure;
    };

    // Forms.
    for (const auto& target : m_targets) {
        if (target->builtin) {
            target->formId = target->builtin->id();
            continue;
        }
        // A form of the same name, perhaps from an earlier import, is extended and not duplicated.
        Form* form = nullptr;
        for (const auto& f : m_archive.forms())
            if (f->name() == target->formName)
                form = f.get();
        if (form == nullptr) {
            auto made = std::make_unique<Form>(&m_archive);
            (void)made->setId(m_archive.newId(KIND_FORM));
            (void)made->setName(target->formName);
            made->setIcon(6);
            form = made.get();
            if (const int rc = m_archive.insertObject(made); rc != 0)
                return rollBack(rc);
            // Recorded only once the form is in the archive, so a rollback does not look for one
            // that was refused. Fields, categories, items and files follow the same rule.
            formsMade.push_back(form->id());
        }
        for (const CreatedForm::FieldPlan& wanted : target->created->fields) {
            // A secret value turns an existing text field into a password field, and the old type
            // is kept for the rollback. A field is not changed in the other direction.
            if (Field* field = fieldNamed(*form, wanted.name)) {
                if (wanted.secret && field->type() == FIELD_TEXTBOX) {
                    typesChanged.push_back({field, field->type()});
                    (void)field->setType(FIELD_PASSWORD);
                }
                continue;
            }
            auto field = std::make_unique<Field>(&m_archive);
            (void)field->setId(m_archive.newId(KIND_FIELD));
            (void)field->setName(wanted.name);
            (void)field->setType(wanted.secret ? FIELD_PASSWORD : FIELD_TEXTBOX);
            if (wanted.multiline) {
                field->setLinesEdit(5);
                field->setLinesShow(5);
            }
            // The id is read first because addField is given the unique_ptr itself, which may be
            // empty afterwards.
            const int32_t id = field->id();
            if (const int rc = form->addField(field); rc != 0)
                return rollBack(rc);
            fieldsMade.push_back({form, id});
        }
        target->formId = form->id();
    }
    // New categories get the form of the first entry met as their default, or the archive's first
    // form if the import has no entries.
    const int32_t defaultForm = m_targets.empty() ? m_archive.forms().front()->id() : m_targets.front()->formId;

    // Looks only among the categories of the same parent. If "Mail" is taken, it tries "Mail (2)",
    // then "Mail (3)"; the number goes on the original name each time, so suffixes do not pile up.
    auto uniqueName = [&](int32_t parent, DLString name) {
        if (name.isEmpty())
            name = DLString(u"Group");
        DLString candidate = name;
        for (int n = 2;; ++n) {
            bool taken = false;
            for (const Category* c : m_archive.listCategories(parent))
                if (c->name() == candidate)
                    taken = true;
            if (!taken)
                return candidate;
            candidate = name.concat(DLString::format(" (%d)", n));
        }
    };

    // Returns 0 or the archive's error code. id is set before the insertion, so it means something
    // only when the result is 0.
    auto makeCategory = [&](int32_t parent, const DLString& name, int icon, bool protect, int32_t& id) {
        auto category = std::make_unique<Category>(&m_archive);
        (void)category->setId(m_archive.newId(KIND_CATEGORY));
        (void)category->setName(uniqueName(parent, name));
        category->setParent(parent);
        category->setIcon(icon);
        category->setDefaultForm(defaultForm);
        (void)category->setProtection(protect ? 1 : 0, false);
        id = category->id();
        const int rc = m_archive.insertObject(category);
        if (rc == 0)
            categoriesMade.push_back(id);
        return rc;
    };

    // The import's own category.
    const Category* into = m_options.into ? m_archive.findCategory(m_options.into) : nullptr;
    int32_t top = m_options.into;
    // When protection is wanted but the chosen destination is unprotected, the import gets a
    // protected category inside it, and the destination itself stays as it is.
    const bool ownCategory = into == nullptr || (m_options.protect && into->encrypted() == 0);
    if (ownCategory) {
        DLString name = m_options.categoryName;
        if (name.isEmpty())
            name = m_data.root.name.isEmpty() ? DLString(u"Import") : m_data.root.name;
        if (const int rc =
                makeCategory(m_options.into, name, iconForKeePass(m_data.root.icon, true), m_options.protect, top);
            rc != 0)
            return rollBack(rc);
    }
    summary.category = top;

    // Returns 0 or an error code and leaves the undoing to the caller, which passes the code to
    // rollBack.
    auto addEntry = [&](const ImportedEntry& entry, int32_t category) -> int {
        // The key is the address of the entry inside the import data, so callers must pass a
        // reference to that entry and not to a copy.
        const Target* target = m_entryTargets[&entry];
        Form* form = m_archive.formById(target->formId);
        if (form == nullptr)
            return DL_NO_FORM;
        auto item = std::make_unique<Item>(&m_archive);
        (void)item->setId(m_archive.newId(KIND_ITEM));
        (void)item->setName(entry.title.isEmpty() ? DLString(u"(untitled)") : entry.title);
        item->setForm(form->id());
        item->setCategory(category);
        const int icon = iconForKeePass(entry.icon, false);
        item->setIcon(icon >= 0 ? icon : form->icon());
        item->setEncrypted(PROTECTION_NONE);
        // The name depends on the target: a hinted form uses hintedName, a built-in form its
        // table, and a form made for the source the value's own name.
        for (const ImportedField& value : entry.fields) {
            DLString fieldName = value.name;
            if (target->hinted)
                fieldName = hintedName(form->name(), value.name);
            else if (target->builtin)
                fieldName = target->names.at(std::u16string(value.name.view()));
            const Field* field = fieldNamed(*form, fieldName);
            if (field == nullptr)
                return DL_NOT_FOUND;
            auto v = std::make_unique<FieldValue>(field->id(), value.value);
            if (const int rc = item->addValue(v); rc != 0)
                return rc;
        }
        item->setDateCreated(dateOf(entry.created));
        // An entry without a modification time takes its creation time: created 100 and modified
        // -1 store 100 for both.
        item->setDateLastModified(dateOf(entry.modified >= 0 ? entry.modified : entry.created));
        const int32_t id = item->id();
        // insertObject is given the unique_ptr, so the item is reached through this pointer
        // afterwards to list its files.
        Item* stored = item.get();
        if (const int rc = m_archive.insertObject(item); rc != 0)
            return rc;
        // Recorded before the attachments are added, so that a failing attachment still gets the
        // item removed.
        itemsMade.push_back(id);
        for (const ImportedAttachment& attachment : entry.attachments) {
            const DLString name = attachment.name.isEmpty() ? DLString(u"attachment") : attachment.name;
            const int fileId = m_archive.addFileRecord(id, 0, name, attachment.data, 6);
            // Results up to 99999 are error codes, not file ids. A 0 is replaced by DL_FILE_ERROR,
            // because the caller would take it for success.
            if (fileId <= 99999)
                return fileId == 0 ? DL_FILE_ERROR : fileId;
            filesMade.push_back(fileId);
            stored->appendFileId(fileId);
        }
        return 0;
    };

    // Groups below the root, depth first; the root's entries go to the top.
    struct Pending {
        const ImportedGroup* group;
        int32_t category;
    };
    // A list of open groups takes the place of recursion, so deep nesting does not use up the call
    // stack. Each group is listed with its category already made.
    std::vector<Pending> pending{{&m_data.root, top}};
    while (!pending.empty()) {
        // Copied, because pop_back destroys the element.
        const Pending p = pending.back();
        pending.pop_back();
        for (const ImportedEntry& entry : p.group->entries)
            if (const int rc = addEntry(entry, p.category); rc != 0)
                return rollBack(rc);
        std::vector<Pending> children;
        for (const ImportedGroup& child : p.group->groups) {
            int32_t id = 0;
            // The false means that only the import's own category gets the protection setting, not
            // the groups below it.
            if (const int rc = makeCategory(p.category, child.name, iconForKeePass(child.icon, true), false, id);
                rc != 0)
                return rollBack(rc);
            children.push_back({&child, id});
        }
        // The list is worked off from its end, so the children go in reversed. With A (holding A1)
        // and B below the root, entries are added in the order root, A, A1, B.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return InterchangeError::Ok;
}
