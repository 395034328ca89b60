#pragma once

// Shared pieces of the dialog tests: the built-in language table, archives
// with and without protected content, the tree selection, and screenshots
// (ScreenshotSupport.h).

#include <QString>
#include <QtTest>

#include <memory>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/DLLang.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "app/CKestrovaDoc.h"
#include "app/views/CViewTree.h"
#include "tests/app/ScreenshotSupport.h"

namespace dialog_test {

constexpr int32_t kForm = 300000001;
constexpr int32_t kSecretField = 400000001;
constexpr int32_t kCategory = 100000001;
constexpr int32_t kItem = 200000001;
inline const char16_t* const kPassword = u"correct horse";
inline const char16_t* const kSecretValue = u"PIN 4711";

// The built-in English texts, as the program loads them.
inline const DLLang& language()
{
    static const DLLang table = [] {
        DLLang lang;
        if (lang.loadBuiltIn() != 0)
            qFatal("the built-in language table is missing");
        return lang;
    }();
    return table;
}

inline QString langText(std::u16string_view key)
{
    const DLString text = language().translate(key);
    return QString::fromUtf16(text.chars(), text.length());
}

// One form with a password field, one category and one item in it; nothing
// protected.
inline void buildPlainArchive(DataLib& archive)
{
    auto form = std::make_unique<Form>(&archive);
    QCOMPARE(form->setId(kForm), 0);
    QCOMPARE(form->setName(DLString(u"Login")), 0);
    auto field = std::make_unique<Field>(&archive);
    QCOMPARE(field->setId(kSecretField), 0);
    QCOMPARE(field->setName(DLString(u"PIN")), 0);
    QCOMPARE(field->setType(FIELD_PASSWORD), 0);
    form->appendField(std::move(field));
    QCOMPARE(archive.insertObject(form), 0);

    auto category = std::make_unique<Category>(&archive);
    QCOMPARE(category->setId(kCategory), 0);
    QCOMPARE(category->setName(DLString(u"Bank")), 0);
    category->setParent(0);
    category->setDefaultForm(kForm);
    QCOMPARE(category->setProtection(0, false), 0);
    QCOMPARE(archive.insertObject(category), 0);

    auto item = std::make_unique<Item>(&archive);
    QCOMPARE(item->setId(kItem), 0);
    QCOMPARE(item->setName(DLString(u"Card")), 0);
    item->setCategory(kCategory);
    item->setForm(kForm);
    QCOMPARE(item->setProtection(0), 0);
    QCOMPARE(item->setValue(kSecretField, DLString(kSecretValue)), 0);
    QCOMPARE(archive.insertObject(item), 0);
}

// The plain archive with its item protected under kPassword and locked: the
// password is no longer held.
inline void buildLockedArchive(DataLib& archive)
{
    buildPlainArchive(archive);
    QCOMPARE(archive.enterPassword(DLString(kPassword)), 0);
    QCOMPARE(archive.itemById(kItem)->setProtection(1), 0);
    QCOMPARE(archive.lockItems(false), 0);
    QVERIFY(archive.isLocked());
    QVERIFY(archive.currentPassword().isEmpty());
}

// Makes the node of the identifier (0 for the root) the tree's selected
// and current node, the tree having the focus.
inline void selectInTree(CKestrovaDoc& doc, int32_t id)
{
    CKestrovaDoc::Selection& s = doc.selection();
    s.setActiveView(CKestrovaDoc::ViewTree);
    s.setTreeNodeId(id);
    s.setTreeNodeKind(CViewTree::kindOfId(id));
    s.setCurrentId(id);
    s.setCurrentKind(s.treeNodeKind());
}

using apptest::screenshot;

} // namespace dialog_test
