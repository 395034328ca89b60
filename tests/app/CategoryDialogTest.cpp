// The category dialog (new category and category properties) with its
// protection rules, and the commands that open the object dialogs from the
// main frame.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "app/CCommandTable.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CPrompt.h"
#include "app/CommandId.h"
#include "app/dialogs/CCategoryDlg.h"
#include "app/dialogs/CIconStatic.h"
#include "app/dialogs/CNewItemDlg.h"
#include "app/dialogs/CNewPasswordDlg.h"
#include "app/dialogs/CPasswordDlg.h"
#include "app/dialogs/CPropertyPageItemFiles.h"
#include "app/dialogs/CPropertySheetItem.h"
#include "app/views/CViewTree.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/app/FrameTestSupport.h"
#include "tests/app/PromptTestSupport.h"
#include "tests/app/ScreenshotSupport.h"

using namespace dialog_test;

namespace {

// The leading digit tells the kind of object: 1 for categories, 2 for items, 3 for forms. Ids made
// up for these tests must keep to that, because the views and dialogs work out the kind from the
// id.
constexpr int32_t kSecondForm = 300000002;
constexpr int32_t kVault = 100000002;     // top level, protected
constexpr int32_t kInner = 100000003;     // in Vault, protected with it
constexpr int32_t kVaultItem = 200000002; // in Vault
constexpr int32_t kInnerItem = 200000003; // in Inner

// Builds an unprotected category and puts it into the archive. Returns nullptr as soon as a step
// fails, and otherwise a pointer the archive owns, so callers must not delete it. The constructor
// of World adds the parent before the child and the form kSecondForm before either.
Category* addCategory(DataLib& archive, int32_t id, int32_t parent, const char16_t* name, int icon)
{
    auto category = std::make_unique<Category>(&archive);
    if (category->setId(id) != 0 || category->setName(DLString(name)) != 0)
        return nullptr;
    category->setParent(parent);
    category->setIcon(icon);
    category->setDefaultForm(kSecondForm);
    if (category->setProtection(0, false) != 0)
        return nullptr;
    // Taken before the insertion, because the archive takes the object over from the unique_ptr.
    Category* raw = category.get();
    return archive.insertObject(category) == 0 ? raw : nullptr;
}

// Works like addCategory, for an item on the form kForm. The value in kSecretField gives the
// protection tests something to read back after protection has been changed.
Item* addItem(DataLib& archive, int32_t id, int32_t category)
{
    auto item = std::make_unique<Item>(&archive);
    if (item->setId(id) != 0 || item->setName(DLString(u"Note")) != 0)
        return nullptr;
    item->setCategory(category);
    item->setForm(kForm);
    if (item->setProtection(0) != 0 || item->setValue(kSecretField, DLString(kSecretValue)) != 0)
        return nullptr;
    Item* raw = item.get();
    return archive.insertObject(item) == 0 ? raw : nullptr;
}

// A document without a frame on the plain archive (Bank with Card), a second
// form "Address", and when wanted the protected Vault (with Inner and two
// items), the password held and nothing locked.
class World {
public:
    explicit World(bool withVault)
    {
        DataLib& archive = doc.archive();
        buildPlainArchive(archive);
        auto form = std::make_unique<Form>(&archive);
        QVERIFY(form->setId(kSecondForm) == 0);
        QVERIFY(form->setName(DLString(u"Address")) == 0);
        QVERIFY(archive.insertObject(form) == 0);
        if (!withVault)
            return;
        QVERIFY(addCategory(archive, kVault, 0, u"Vault", 17) != nullptr);
        QVERIFY(addCategory(archive, kInner, kVault, u"Inner", 18) != nullptr);
        QVERIFY(addItem(archive, kVaultItem, kVault) != nullptr);
        QVERIFY(addItem(archive, kInnerItem, kInner) != nullptr);
        // The order matters: the password must be held before anything can be protected.
        // Protecting Vault with true as second argument takes its contents along, so Inner and
        // both items need to be in place by now.
        QCOMPARE(archive.enterPassword(DLString(kPassword)), 0);
        QCOMPARE(archive.findCategory(kVault)->setProtection(1, true), 0);
        // The protection was changed on the archive directly, behind the document's back, so the
        // ids that isProtectedId answers from have to be collected again.
        doc.refreshProtectedIds();
    }
    CKestrovaMenu doc;
};

// Selects the node in the tree of the frame as a tap does, the tree keeping
// the focus.
bool selectInFrame(frametest::Session& session, int32_t id)
{
    // An id that is not in the tree ends the call before the selection is touched.
    if (!session.frame()->viewTree()->selectNode(id))
        return false;
    CKestrovaDoc::Selection& s = session.doc().selection();
    // Commands look at the document's selection, not just at the tree, so the active view and the
    // current object are set to match the node.
    s.setActiveView(CKestrovaDoc::ViewTree);
    s.setCurrentId(id);
    s.setCurrentKind(CViewTree::kindOfId(id));
    return true;
}

} // namespace

// The dialog tests build a World, select a node, construct CCategoryDlg themselves and call
// accept() directly, with no modal loop. The last two tests go the other way round: a command in a
// real frame opens the dialog, and an answer queued beforehand plays the user.
class CategoryDialogTest : public QObject {
    Q_OBJECT
private slots:
    // CPrompt is used through static calls, so queued answers and recorded messages would outlast
    // a test. They are cleared before and after each one.
    void init() { apptest::resetPrompts(); }
    void cleanup() { CPrompt::reset(); }

    void okFollowsTheName_data();
    void okFollowsTheName();
    void emptyNameWarnsAndStays();
    void newCategoryTarget_data();
    void newCategoryTarget();
    void newCategoryIsInserted();
    void newCategoryInProtectedCategory();
    void propertiesOfProtectedCategory();
    void unprotectWithAndWithoutApply_data();
    void unprotectWithAndWithoutApply();
    void propertiesRename();
    void protectClickAsksForPassword_data();
    void protectClickAsksForPassword();
    void boxTextsToggleTheirBoxes();

    void commandsOpenTheDialogs();
    void newItemCommandOpensItemForEditing();
};

void CategoryDialogTest::okFollowsTheName_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("new category") << int(CCategoryDlg::NewCategory);
    QTest::newRow("properties") << int(CCategoryDlg::Properties);
}

void CategoryDialogTest::okFollowsTheName()
{
    QFETCH(int, mode);
    World world(false);
    selectInTree(world.doc, kCategory);
    CCategoryDlg dialog(world.doc, static_cast<CCategoryDlg::Mode>(mode));
    // The button exists although it is hidden, and its enabled state is what the dialog keeps in
    // step with the name.
    QCOMPARE(dialog.okButtonMode(), CDialogBase::OkButtonHidden);
    QVERIFY(dialog.okButton() != nullptr);
    // Properties start with the category's name, a new category empty.
    QCOMPARE(dialog.okButton()->isEnabled(), mode == CCategoryDlg::Properties);
    dialog.nameEdit()->setText(QStringLiteral("x"));
    QVERIFY(dialog.okButton()->isEnabled());
    dialog.nameEdit()->clear();
    QVERIFY(!dialog.okButton()->isEnabled());
    dialog.nameEdit()->setText(QStringLiteral("Cars"));
    QVERIFY(dialog.okButton()->isEnabled());
}

void CategoryDialogTest::emptyNameWarnsAndStays()
{
    World world(false);
    selectInTree(world.doc, kCategory);
    CCategoryDlg dialog(world.doc, CCategoryDlg::NewCategory);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    const size_t before = world.doc.archive().categories().size();
    // Calls accept directly, since the OK button is disabled while the name is empty. The check
    // must therefore sit in accept as well and not depend on the button.
    dialog.accept();
    QCOMPARE(accepted.count(), 0);
    // The prompt is recorded and not shown, which lets the test compare its text without anyone
    // having to close it.
    QCOMPARE(CPrompt::shownMessages(), QStringList{langText(u"STR_CATEGORY_ERROR_NOCATNAME")});
    QCOMPARE(world.doc.archive().categories().size(), before);
}

void CategoryDialogTest::newCategoryTarget_data()
{
    QTest::addColumn<int>("activeView");
    QTest::addColumn<int32_t>("treeNode");
    QTest::addColumn<int32_t>("listEntry");
    QTest::addColumn<int32_t>("expectedTarget");
    QTest::addColumn<int>("expectedIcon");
    QTest::addColumn<QString>("expectedForm");
    const int tree = CKestrovaDoc::ViewTree;
    const int list = CKestrovaDoc::ViewList;
    // Bank proposes "Login", Vault "Address"; at the top level the first
    // entry of the sorted list ("Address") is selected.
    QTest::newRow("tree root") << tree << 0 << 0 << 0 << 0 << QStringLiteral("Address");
    QTest::newRow("tree category") << tree << kCategory << 0 << kCategory << 1 << QStringLiteral("Login");
    // An item cannot hold a category, so the new one goes into the category the item lies in:
    // kItem leads to kCategory.
    QTest::newRow("tree item") << tree << kItem << 0 << kCategory << 1 << QStringLiteral("Login");
    // With the list active its entry decides, whatever the tree has selected: here the tree stands
    // at the root, yet the target is Vault.
    QTest::newRow("list category entry") << list << 0 << kVault << kVault << 17 << QStringLiteral("Address");
    QTest::newRow("list item entry") << list << kCategory << kItem << kCategory << 1 << QStringLiteral("Login");
    // With nothing selected in the list, the target is the category whose contents the list shows,
    // which is the tree's node.
    QTest::newRow("list without entry") << list << kVault << 0 << kVault << 17 << QStringLiteral("Address");
}

void CategoryDialogTest::newCategoryTarget()
{
    QFETCH(int, activeView);
    QFETCH(int32_t, treeNode);
    QFETCH(int32_t, listEntry);
    QFETCH(int32_t, expectedTarget);
    QFETCH(int, expectedIcon);
    QFETCH(QString, expectedForm);

    World world(true);
    // Gives Bank an icon other than 0, so that an icon taken over from the target can be told from
    // the 0 expected at the top level.
    world.doc.archive().findCategory(kCategory)->setIcon(1);
    selectInTree(world.doc, treeNode);
    CKestrovaDoc::Selection& s = world.doc.selection();
    s.setActiveView(activeView);
    if (activeView == CKestrovaDoc::ViewList) {
        s.setListEntrySelected(listEntry != 0);
        s.setListEntryId(listEntry);
        // An entry id of 0 stands for no selection, so its kind is set to 0 as well, without
        // asking kindOfId.
        s.setListEntryKind(listEntry != 0 ? CViewTree::kindOfId(listEntry) : 0);
        s.setCurrentId(listEntry);
        s.setCurrentKind(s.listEntryKind());
    }
    CCategoryDlg dialog(world.doc, CCategoryDlg::NewCategory);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Create new category"));
    QCOMPARE(dialog.categoryId(), expectedTarget);
    QCOMPARE(dialog.iconControl()->iconNumber(), expectedIcon);
    QCOMPARE(dialog.formList()->currentText(), expectedForm);
    QCOMPARE(dialog.formList()->count(), 2);
    // Apply passes a change of protection on to a category's contents, and a new category has
    // none, not even in a protected target.
    QVERIFY(!dialog.applyBox()->isEnabled());
    QVERIFY(dialog.nameEdit()->text().isEmpty());
}

void CategoryDialogTest::newCategoryIsInserted()
{
    World world(false);
    selectInTree(world.doc, kCategory);
    // Connected before accept, so that the single update at the end is the one caused by the
    // insertion.
    QSignalSpy updates(&world.doc, &CKestrovaDoc::viewsUpdateRequested);
    CCategoryDlg dialog(world.doc, CCategoryDlg::NewCategory);
    // Nothing protected yet: no format to name (the first password picks it).
    QVERIFY(!dialog.formatLine()->isVisibleTo(&dialog));
    dialog.nameEdit()->setText(QStringLiteral("Cards"));
    // Bank proposes "Login", so picking "Address" proves that the choice in the list is stored and
    // not the proposal.
    dialog.formList()->setCurrentIndex(dialog.formList()->findText(QStringLiteral("Address")));
    dialog.iconControl()->setIconNumber(33);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(CPrompt::shownMessages().isEmpty());

    // The id is assigned during accept; looking it up in the archive shows that the category
    // really went in.
    const Category* created = world.doc.archive().findCategory(dialog.createdId());
    QVERIFY(created != nullptr);
    QCOMPARE(DataLib::kindOfId(created->id()), 1);
    QCOMPARE(created->name(), DLString(u"Cards"));
    QCOMPARE(created->parentCategory(), kCategory);
    QCOMPARE(created->icon(), 33);
    QCOMPARE(created->defaultForm(), kSecondForm);
    QCOMPARE(created->encrypted(), 0);
    QVERIFY(created->dateCreated() != -1);
    // The tree hears of it through the pending change.
    const CKestrovaDoc::PendingChange& change = world.doc.pendingChange();
    QCOMPARE(change.kind, int(CKestrovaDoc::ChangeAdded));
    QCOMPARE(change.objectId, created->id());
    QCOMPARE(change.parentId, kCategory);
    QCOMPARE(change.icon, 33);
    QCOMPARE(change.name, QStringLiteral("Cards"));
    QCOMPARE(updates.count(), 1);
}

void CategoryDialogTest::newCategoryInProtectedCategory()
{
    World world(true);
    selectInTree(world.doc, kVault);
    CCategoryDlg dialog(world.doc, CCategoryDlg::NewCategory);
    // Inside a protected category the new one must be protected too, so the box is set and locked.
    // The password is already held, and no prompt is needed.
    QVERIFY(dialog.protectBox()->isChecked());
    QVERIFY(!dialog.protectBox()->isEnabled());
    dialog.nameEdit()->setText(QStringLiteral("Keys"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const Category* created = world.doc.archive().findCategory(dialog.createdId());
    QVERIFY(created != nullptr);
    QCOMPARE(created->parentCategory(), kVault);
    QVERIFY(created->encrypted() != 0);
    // The document knows the new id as protected without a call to refreshProtectedIds from here,
    // so accept must have brought the list up to date.
    QVERIFY(world.doc.isProtectedId(created->id()));
}

void CategoryDialogTest::propertiesOfProtectedCategory()
{
    World world(true);
    // A protected category at the top level: apply offered and checked.
    selectInTree(world.doc, kVault);
    {
        // Each dialog gets a scope of its own: it takes its values from the selection and the
        // archive when constructed, so a changed selection or format needs a new one.
        CCategoryDlg dialog(world.doc, CCategoryDlg::Properties);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Category properties"));
        QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("Vault"));
        QCOMPARE(dialog.iconControl()->iconNumber(), 17);
        // The entries of the form list carry the form's id as data, which identifies a form
        // without relying on its name.
        QCOMPARE(dialog.formList()->currentData().toInt(), kSecondForm);
        QVERIFY(dialog.protectBox()->isChecked());
        QVERIFY(dialog.protectBox()->isEnabled());
        QVERIFY(dialog.applyBox()->isEnabled());
        QVERIFY(dialog.applyBox()->isChecked());
        QVERIFY(dialog.formatLine()->isVisibleTo(&dialog));
        QCOMPARE(dialog.formatLine()->text(), QStringLiteral("Protection: strong protection"));
        screenshot(dialog, QStringLiteral("category-properties-protected"));
    }
    // The line follows the archive's format.
    QCOMPARE(world.doc.archive().convertProtection(1, DLString(kPassword), DLString()), 0);
    {
        CCategoryDlg dialog(world.doc, CCategoryDlg::Properties);
        QCOMPARE(dialog.formatLine()->text(), QStringLiteral("Protection: compatible format"));
    }
    // Inside a protected parent the protection cannot be changed here.
    selectInTree(world.doc, kInner);
    {
        CCategoryDlg dialog(world.doc, CCategoryDlg::Properties);
        QVERIFY(dialog.protectBox()->isChecked());
        QVERIFY(!dialog.protectBox()->isEnabled());
        QVERIFY(!dialog.applyBox()->isEnabled());
    }
    // An unprotected category: neither box set, apply not offered.
    selectInTree(world.doc, kCategory);
    {
        CCategoryDlg dialog(world.doc, CCategoryDlg::Properties);
        QVERIFY(!dialog.protectBox()->isChecked());
        QVERIFY(dialog.protectBox()->isEnabled());
        QVERIFY(!dialog.applyBox()->isEnabled());
        QVERIFY(!dialog.applyBox()->isChecked());
    }
}

void CategoryDialogTest::unprotectWithAndWithoutApply_data()
{
    QTest::addColumn<bool>("apply");
    QTest::newRow("apply kept") << true;
    QTest::newRow("apply cleared") << false;
}

void CategoryDialogTest::unprotectWithAndWithoutApply()
{
    QFETCH(bool, apply);
    World world(true);
    // Vault is at the top level, so its protection may be changed here, and apply starts out
    // checked.
    selectInTree(world.doc, kVault);
    CCategoryDlg dialog(world.doc, CCategoryDlg::Properties);
    dialog.protectBox()->click();
    // The password is held: no dialog is needed to unprotect.
    QVERIFY(!dialog.protectBox()->isChecked());
    // Set after the click on the protect box, so that the value of the row is the one in force at
    // accept, whatever the click did to this box.
    dialog.applyBox()->setChecked(apply);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    DataLib& archive = world.doc.archive();
    QCOMPARE(archive.findCategory(kVault)->encrypted(), 0);
    // With apply the contents lose their protection along with Vault. Without it Inner and the
    // items keep theirs, and because the password is held the items are unlocked and not locked.
    const int contentState = apply ? PROTECTION_NONE : PROTECTION_UNLOCKED;
    QCOMPARE(archive.findCategory(kInner)->encrypted(), apply ? 0 : 1);
    QCOMPARE(archive.itemById(kVaultItem)->encrypted(), contentState);
    QCOMPARE(archive.itemById(kInnerItem)->encrypted(), contentState);
    // The text must be readable in both rows: stored plainly after apply, or still protected but
    // unlocked without it.
    QCOMPARE(archive.itemById(kInnerItem)->valueText(kSecretField), DLString(kSecretValue));
    QCOMPARE(world.doc.isProtectedId(kVault), false);
    // The document's list of protected ids has to follow as well: Vault drops out in both rows,
    // the item in Inner just when apply was set.
    QCOMPARE(world.doc.isProtectedId(kInnerItem), !apply);
}

void CategoryDialogTest::propertiesRename()
{
    World world(false);
    selectInTree(world.doc, kCategory);
    CCategoryDlg dialog(world.doc, CCategoryDlg::Properties);
    dialog.nameEdit()->setText(QStringLiteral("Money"));
    dialog.iconControl()->setIconNumber(8);
    // Chooses the form by its id; Bank starts with "Login", so the stored value must change.
    dialog.formList()->setCurrentIndex(dialog.formList()->findData(kSecondForm));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const Category* category = world.doc.archive().findCategory(kCategory);
    QCOMPARE(category->name(), DLString(u"Money"));
    QCOMPARE(category->icon(), 8);
    QCOMPARE(category->defaultForm(), kSecondForm);
    QCOMPARE(category->encrypted(), 0);
    const CKestrovaDoc::PendingChange& change = world.doc.pendingChange();
    // A rename is announced as a change to an existing object, not as an addition, so the tree can
    // update the node it already has.
    QCOMPARE(change.kind, int(CKestrovaDoc::ChangeChanged));
    QCOMPARE(change.objectId, kCategory);
    QCOMPARE(change.objectKind, 1);
    QCOMPARE(change.icon, 8);
    QCOMPARE(change.name, QStringLiteral("Money"));
}

void CategoryDialogTest::protectClickAsksForPassword_data()
{
    QTest::addColumn<bool>("protectedContent");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("dialogName");
    // What the archive holds decides which dialog appears: without protected content a new
    // password is chosen, with locked content the existing one must be given.
    QTest::newRow("no protected content, cancelled") << false << false << QStringLiteral("newPasswordDialog");
    QTest::newRow("no protected content, new password") << false << true << QStringLiteral("newPasswordDialog");
    QTest::newRow("locked, cancelled") << true << false << QStringLiteral("passwordDialog");
    QTest::newRow("locked, password given") << true << true << QStringLiteral("passwordDialog");
}

void CategoryDialogTest::protectClickAsksForPassword()
{
    QFETCH(bool, protectedContent);
    QFETCH(bool, confirm);
    QFETCH(QString, dialogName);

    World world(false);
    DataLib& archive = world.doc.archive();
    if (protectedContent) {
        // The item is protected and locked; the password is not held.
        QCOMPARE(archive.enterPassword(DLString(kPassword)), 0);
        // Needs the password entered just before. The lock that follows forgets it again, which
        // the rows that cancel rely on when they expect an empty current password.
        QCOMPARE(archive.itemById(kItem)->setProtection(1), 0);
        QCOMPARE(archive.lockItems(false), 0);
    }
    // Node 0 is the top level, where no protected parent forces the protect box, so it can be
    // clicked.
    selectInTree(world.doc, 0);
    CCategoryDlg dialog(world.doc, CCategoryDlg::NewCategory);
    QString shownName;
    // Must be queued before the click, because the answer is called while click() is still
    // running. It captures by reference, which works since the locals outlive that call.
    CPrompt::queueDialogAnswer([&](QDialog& shown) {
        shownName = shown.objectName();
        if (!confirm) {
            shown.reject();
            return shown.result();
        }
        // One answer serves all four rows, so it finds out which dialog it got. A new password is
        // typed twice, a known one once.
        if (auto* fresh = qobject_cast<CNewPasswordDlg*>(&shown)) {
            fresh->passwordEdit()->setText(QStringLiteral("new secret"));
            fresh->confirmationEdit()->setText(QStringLiteral("new secret"));
        } else if (auto* known = qobject_cast<CPasswordDlg*>(&shown)) {
            known->passwordEdit()->setText(QString::fromUtf16(kPassword));
        }
        shown.accept();
        // Returns what accept made of the input and not a fixed Accepted, so a password refused by
        // the dialog would count as not confirmed.
        return shown.result();
    });
    dialog.protectBox()->click();
    QCOMPARE(shownName, dialogName);
    // Cancelling the password prompt must undo the click, or the box would promise a protection
    // for which there is no password.
    QCOMPARE(dialog.protectBox()->isChecked(), confirm);
    QCOMPARE(archive.currentPassword().isEmpty(), !confirm);

    // With the password known another click asks nothing.
    if (confirm) {
        // Off and on again, with no further answer queued: the password is held now, so neither
        // click may open a dialog. The box ends checked, ready for the accept below.
        dialog.protectBox()->click();
        dialog.protectBox()->click();
        QVERIFY(dialog.protectBox()->isChecked());
        dialog.nameEdit()->setText(QStringLiteral("Secrets"));
        dialog.accept();
        QVERIFY(archive.findCategory(dialog.createdId())->encrypted() != 0);
    }
}

void CategoryDialogTest::boxTextsToggleTheirBoxes()
{
    // The long texts wrap in labels beside the boxes; a tap on the text
    // works like one on the box, and the text follows the box's state.
    World world(true);
    selectInTree(world.doc, kVault);
    CCategoryDlg dialog(world.doc, CCategoryDlg::Properties);
    // The clicks below go to child widgets at their real positions, so the dialog has to be laid
    // out and exposed first.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A box keeps a pointer to its label in the dynamic property "label". The result is null if
    // the property is absent or holds something else, so both labels are checked before use.
    const auto labelOf = [&](QCheckBox* box) {
        return qobject_cast<QLabel*>(box->property("label").value<QObject*>());
    };
    QLabel* applyText = labelOf(dialog.applyBox());
    QLabel* protectText = labelOf(dialog.protectBox());
    QVERIFY(applyText && protectText);
    QCOMPARE(protectText->text(), langText(u"ID_PROTECT"));
    QCOMPARE(applyText->text(), langText(u"ID_APPLYCHANGE"));
    QVERIFY(applyText->isEnabled());
    // Apply starts out checked for a protected category at the top level, so one click on its text
    // must clear it.
    QTest::mouseClick(applyText, Qt::LeftButton);
    QVERIFY(!dialog.applyBox()->isChecked());
    // Disabling the box has to grey out its text too. The click that follows must do nothing; if
    // it got through, it would set the box again.
    dialog.applyBox()->setEnabled(false);
    QVERIFY(!applyText->isEnabled());
    QTest::mouseClick(applyText, Qt::LeftButton);
    QVERIFY(!dialog.applyBox()->isChecked());
}

void CategoryDialogTest::commandsOpenTheDialogs()
{
    // Declared before the session, so it is destroyed after it and the folder with the wallet
    // exists as long as the session does.
    apptest::Environment env;
    const QString path = env.documents() + QStringLiteral("wallet.arch");
    QVERIFY(frametest::makeWallet(path));
    frametest::Session session(env, path);
    QVERIFY(session.frame() != nullptr);
    CViewTree* tree = session.frame()->viewTree();
    CCommandTable& commands = session.frame()->commands();

    // Properties on a category: the category dialog on it.
    QVERIFY(selectInFrame(session, frametest::kBank));
    QString opened;
    int mode = -1;
    // Looks at the dialog and then rejects it, so the wallet stays unchanged for the following
    // steps.
    CPrompt::queueDialogAnswer([&](QDialog& shown) {
        opened = shown.objectName();
        if (auto* category = qobject_cast<CCategoryDlg*>(&shown))
            mode = category->mode();
        return int(QDialog::Rejected);
    });
    QVERIFY(commands.execute(CmdProperties));
    QCOMPARE(opened, QStringLiteral("categoryDialog"));
    QCOMPARE(mode, int(CCategoryDlg::Properties));

    // Properties on an item: the sheet on its Options page.
    QVERIFY(selectInFrame(session, frametest::kVisa));
    // The starting values cannot come from a real sheet, so a command that opens another dialog or
    // none fails the comparisons below.
    int page = -1;
    int32_t itemId = 0;
    CPrompt::queueDialogAnswer([&](QDialog& shown) {
        auto* sheet = qobject_cast<CPropertySheetItem*>(&shown);
        if (sheet) {
            sheet->initialise();
            page = sheet->tabs()->currentIndex();
            itemId = sheet->itemId();
        }
        return int(QDialog::Rejected);
    });
    QVERIFY(commands.execute(CmdProperties));
    QCOMPARE(page, int(CPropertySheetItem::PageOptions));
    QCOMPARE(itemId, frametest::kVisa);

    // Add file: the Files page, with the chosen file attached at once.
    const QString attachment = env.path(QStringLiteral("receipt.txt"));
    {
        // The block closes the file, and so writes its content out, before the command reads it.
        QFile file(attachment);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("paid in full");
    }
    // The command asks twice: first for a file name, then through the sheet. Both answers must be
    // waiting before it runs. The item Visa is still selected from the step before.
    CPrompt::queueFileName(attachment);
    int rows = -1;
    page = -1;
    CPrompt::queueDialogAnswer([&](QDialog& shown) {
        auto* sheet = qobject_cast<CPropertySheetItem*>(&shown);
        if (sheet) {
            page = sheet->tabs()->currentIndex();
            rows = sheet->filesPage()->list()->topLevelItemCount();
        }
        return int(QDialog::Rejected);
    });
    QVERIFY(commands.execute(CmdAddFile));
    QCOMPARE(page, int(CPropertySheetItem::PageFiles));
    QCOMPARE(rows, 1);
    // The sheet was rejected, yet the file is in the archive: attaching happens before the sheet
    // opens and does not wait for its OK.
    QCOMPARE(session.doc().archive().itemById(frametest::kVisa)->fileIds().size(), size_t(1));

    // New category in the selected category: a node appears and is selected.
    QVERIFY(selectInFrame(session, frametest::kTravel));
    int32_t created = 0;
    CPrompt::queueDialogAnswer([&](QDialog& shown) {
        auto* dialog = qobject_cast<CCategoryDlg*>(&shown);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->nameEdit()->setText(QStringLiteral("Hotels"));
        dialog->accept();
        // Read while the dialog still exists; the reference passed to the answer is of no use once
        // the command has returned.
        created = dialog->createdId();
        return dialog->result();
    });
    QVERIFY(commands.execute(CmdNewCategory));
    QVERIFY(created != 0);
    // The command must have carried the insertion through to the tree, since the test itself does
    // not refresh it.
    QTreeWidgetItem* node = tree->findNode(created);
    QVERIFY(node != nullptr);
    QCOMPARE(node->text(0), QStringLiteral("Hotels"));
    QCOMPARE(node->parent()->data(0, CViewTree::kIdRole).toInt(), frametest::kTravel);
}

void CategoryDialogTest::newItemCommandOpensItemForEditing()
{
    apptest::Environment env;
    const QString path = env.documents() + QStringLiteral("wallet.arch");
    QVERIFY(frametest::makeWallet(path));
    frametest::Session session(env, path);
    QVERIFY(session.frame() != nullptr);
    // The node selected here is the category proposed for the new item, so the dialog needs no
    // more than a name.
    QVERIFY(selectInFrame(session, frametest::kTravel));
    int32_t created = 0;
    CPrompt::queueDialogAnswer([&](QDialog& shown) {
        auto* dialog = qobject_cast<CNewItemDlg*>(&shown);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->nameEdit()->setText(QStringLiteral("Boarding pass"));
        dialog->accept();
        created = dialog->createdId();
        // Handing back the dialog's own result lets the command go on as it would after a user's
        // OK: it selects the new item and opens it for editing.
        return dialog->result();
    });
    QVERIFY(session.frame()->commands().execute(CmdNewItem));
    QVERIFY(created != 0);
    const CKestrovaDoc::Selection& s = session.doc().selection();
    // The tree node and the shown item must both have moved from Travel to the new item, and the
    // document must agree with the selection that editing is under way.
    QCOMPARE(s.treeNodeId(), created);
    QCOMPARE(s.shownItemId(), created);
    QVERIFY(s.shownItemEditing());
    QVERIFY(session.doc().isEditing());

    // The next item shown is not opened for editing as well.
    QVERIFY(selectInFrame(session, frametest::kPassport));
    QCOMPARE(session.doc().selection().shownItemId(), frametest::kPassport);
    QVERIFY(!session.doc().selection().shownItemEditing());
}

// Creates a full QApplication, which widgets need; the tests of settings and timers get by with
// the variant without a GUI.
QTEST_MAIN(CategoryDialogTest)
#include "CategoryDialogTest.moc"
