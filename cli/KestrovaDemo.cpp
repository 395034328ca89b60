// A small demonstration of the archive library until the application exists:
// builds an archive in memory and prints its category tree with item counts.
// Given an archive path and a password ("kestrova-demo out.arch secret"), it
// also protects the finance category, saves the archive there, reopens it
// (locked) and unlocks it with the password.
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/ObjectStatistic.h"

namespace {

DLString text(const char* utf8)
{
    return DLString::fromUtf8(utf8);
}

// Turns a library code into a bool, with 0 as success. Chained with ||, the calls run left to
// right and the first failure is printed and stops the rest.
bool check(int code, const char* what)
{
    if (code != 0)
        std::fprintf(stderr, "%s failed: %d (%s)\n", what, code, errorMessage(code));
    return code == 0;
}

struct FieldDef {
    const char* name;
    int32_t type;
};

// Returns a plain pointer to a form that the archive holds, or null after a reported failure. If a
// field fails, the form stays in the archive with the fields added so far, and the caller is
// expected to give up.
Form* addForm(DataLib& archive, const char* name, int32_t icon, std::initializer_list<FieldDef> fields)
{
    auto form = std::make_unique<Form>(&archive);
    if (!check(form->setId(archive.newId(KIND_FORM)), "form id") || !check(form->setName(text(name)), "form name"))
        return nullptr;
    form->setIcon(icon);
    // Taken before the insertion, because insertObject is handed the smart pointer itself and form
    // may no longer hold the object afterwards.
    Form* raw = form.get();
    if (!check(archive.insertObject(form), "inserting a form"))
        return nullptr;
    // The order of this list matters later: addItem matches its values to the fields by position.
    for (const FieldDef& def : fields) {
        auto field = std::make_unique<Field>(&archive);
        if (!check(field->setId(archive.newId(KIND_FIELD)), "field id") ||
            !check(field->setName(text(def.name)), "field name") || !check(field->setType(def.type), "field type") ||
            !check(raw->addField(field), "adding a field"))
            return nullptr;
    }
    return raw;
}

// Returns the new category's identifier, or 0 on failure. As a parent, 0 means the top level, so a
// failed result must not be passed on unnoticed; main checks all the identifiers before it adds
// items.
int32_t addCategory(DataLib& archive, const char* name, int32_t parent, const Form& form)
{
    auto category = std::make_unique<Category>(&archive);
    const int32_t id = archive.newId(KIND_CATEGORY);
    if (!check(category->setId(id), "category id") || !check(category->setName(text(name)), "category name") ||
        !check(category->setProtection(0, false), "category protection"))
        return 0;
    category->setParent(parent);
    category->setDefaultForm(form.id());
    return check(archive.insertObject(category), "inserting a category") ? id : 0;
}

// Failures are only printed, not returned, so the demonstration goes on without the item, or
// without the one value that failed. The item's form may differ from its category's default form,
// as "Tax return 2024" shows.
void addItem(DataLib& archive, const char* name, int32_t category, Form& form,
             std::initializer_list<const char*> values)
{
    auto item = std::make_unique<Item>(&archive);
    item->setCategory(category);
    if (!check(item->setProtection(0), "item protection"))
        return;
    item->setForm(form.id());
    if (!check(item->setId(archive.newId(KIND_ITEM)), "item id") || !check(item->setName(text(name)), "item name"))
        return;
    // Kept for setting the values once the item has been handed to the archive.
    Item* raw = item.get();
    if (!check(archive.insertObject(item), "inserting an item"))
        return;
    auto value = values.begin();
    // Fields and values advance together. For the Note form, {"Filed in April", "1"} sets Text and
    // then Done. Missing values leave the remaining fields unset, and surplus ones are ignored.
    for (const Field* field : form.fieldsCopy()) {
        if (value == values.end())
            break;
        // An empty string skips its field but still uses up its place, so "Groceries" gets a Site
        // and a User and no Password.
        if (**value)
            check(raw->setValue(field->id(), text(*value)), "setting a value");
        ++value;
    }
}

// Walks depth first: a category's line, its items, then its subcategories one level deeper.
// Starting from parent 0 it reaches every top-level category, but not the items that lie in no
// category; main lists those itself.
void printTree(DataLib& archive, int32_t parent, int depth)
{
    // Two spaces per level: Cards, inside Finance inside Personal, is at depth 2 and starts after
    // four spaces.
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    for (Category* category : archive.listCategories(parent)) {
        ObjectStatistic statistic;
        // A failing count does not stop the walk; the line is marked "incomplete" and printed with
        // the numbers there are.
        const int rc = category->statistic(&statistic);
        // The temporary strings behind c_str() live until the end of the full expression, so they
        // outlast the call that prints them.
        std::printf("%s%s/  (%d item%s, %d subcategor%s%s)\n", indent.c_str(), category->name().toUtf8().c_str(),
                    statistic.itemCount, statistic.itemCount == 1 ? "" : "s", statistic.subcategoryCount,
                    statistic.subcategoryCount == 1 ? "y" : "ies", rc == 0 ? "" : ", incomplete");
        for (Item* item : archive.listItems(category->id())) {
            // May be null, in which case the item is shown with "?" and without values.
            Form* form = item->getForm();
            std::printf("%s  - %s [%s]%s", indent.c_str(), item->name().toUtf8().c_str(),
                        form ? form->name().toUtf8().c_str() : "?",
                        item->encrypted() == PROTECTION_LOCKED ? " (locked)" : "");
            if (form) {
                for (const Field* field : form->fieldsCopy()) {
                    const DLString value = item->valueText(field->id());
                    // Fields without text are left out altogether instead of being shown as a bare
                    // name.
                    if (value.isEmpty())
                        continue;
                    // A password is replaced by a mask of fixed length, so neither its text nor
                    // its length shows, even after unlocking.
                    const bool hidden = field->type() == FIELD_PASSWORD;
                    std::printf("  %s: %s", field->name().toUtf8().c_str(),
                                hidden ? "********" : value.toUtf8().c_str());
                }
            }
            // Ends the line begun with the item's name; the values above were all added to that
            // same line.
            std::printf("\n");
        }
        printTree(archive, category->id(), depth + 1);
    }
}

// Protects the category, saves the archive to path, and shows it reopened:
// first locked, then unlocked with the password.
int saveAndReopen(DataLib& archive, int32_t protectedCategory, const char* path, const char* password)
{
    // The order counts: the password is entered before the category is protected, and the archive
    // is saved last, so the file holds the protected state. findCategory's result is used
    // unchecked, so protectedCategory must be the identifier of an existing category.
    if (!check(archive.enterPassword(text(password)), "entering the password") ||
        !check(archive.findCategory(protectedCategory)->setProtection(1, true), "protecting a category") ||
        !check(archive.saveArchiveAs(text(path)), "saving"))
        return 1;
    // A second, separate DataLib reads the file back, so the trees below show what was saved and
    // not what is still in the first archive's memory.
    DataLib reopened;
    if (!check(reopened.openArchive(text(path)), "opening"))
        return 1;
    std::printf("\nSaved to %s and reopened (%s):\n\n", path, reopened.isLocked() ? "locked" : "not locked");
    printTree(reopened, 0, 0);
    // Entering the password and unlocking are two separate steps; the second tree is printed only
    // after both succeeded.
    if (!check(reopened.enterPassword(text(password)), "entering the password") ||
        !check(reopened.unlockItems(), "unlocking"))
        return 1;
    std::printf("\nUnlocked:\n\n");
    printTree(reopened, 0, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // argc counts the program name, so 1 means no arguments and 3 means a path and a password. A
    // path alone is refused.
    if (argc != 1 && argc != 3) {
        std::fprintf(stderr, "usage: %s [archive-path password]\n", argv[0]);
        return 2;
    }
    DataLib archive;
    Form* login = addForm(archive, "Web Login", 12,
                          {{"Site", FIELD_TEXTBOX}, {"User", FIELD_TEXTBOX}, {"Password", FIELD_PASSWORD}});
    Form* card = addForm(
        archive, "Credit Card", 5,
        {{"Bank", FIELD_TEXTBOX}, {"Number", FIELD_TEXTBOX}, {"Expires", FIELD_TEXTBOX}, {"PIN", FIELD_PASSWORD}});
    Form* note = addForm(archive, "Note", 3, {{"Text", FIELD_TEXTBOX}, {"Done", FIELD_CHECKBOX}});
    if (!login || !card || !note)
        return 1;

    // Parents come first, because each child needs the identifier its parent was given.
    const int32_t personal = addCategory(archive, "Personal", 0, *note);
    const int32_t finance = addCategory(archive, "Finance", personal, *card);
    const int32_t cards = addCategory(archive, "Cards", finance, *card);
    const int32_t internet = addCategory(archive, "Internet", 0, *login);
    const int32_t shopping = addCategory(archive, "Shopping", internet, *login);
    if (!personal || !finance || !cards || !internet || !shopping)
        return 1;

    addItem(archive, "Shopping list", personal, *note, {"Bread, milk, coffee", "0"});
    addItem(archive, "Visa", cards, *card, {"First Bank", "4111 1111 1111 1111", "09/27", "1234"});
    addItem(archive, "Debit card", cards, *card, {"Savings Union", "5500 0000 0000 0004", "01/26", "9876"});
    addItem(archive, "Tax return 2024", finance, *note, {"Filed in April", "1"});
    addItem(archive, "Mail", internet, *login, {"mail.example.org", "kestrel", "s3cret"});
    addItem(archive, "Bookshop", shopping, *login, {"books.example.com", "reader42", "pages"});
    addItem(archive, "Groceries", shopping, *login, {"food.example.net", "kestrel", ""});
    // Category 0 puts this item at the top level, outside the tree that printTree shows.
    addItem(archive, "Ideas", 0, *note, {"Learn the flute", ""});

    std::printf("Kestrova Pro: archive in memory with %zu forms, %zu categories, %zu items\n\n", archive.forms().size(),
                archive.categories().size(), archive.items().size());
    printTree(archive, 0, 0);
    for (Item* item : archive.listItems(0))
        std::printf("- %s (top level)\n", item->name().toUtf8().c_str());
    // The result of the round trip becomes the exit status: 0, or 1 if a step failed.
    if (argc == 3)
        return saveAndReopen(archive, finance, argv[1], argv[2]);
    return 0;
}
