// The form manager and the form editor: adding, deleting and editing forms,
// their fields and predefined values inside the form-editing transaction.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include "Common/DataLib/Field.h"
#include "Common/DataLib/Form.h"
#include "app/CCommandTable.h"
#include "app/CPrompt.h"
#include "app/CommandId.h"
#include "app/dialogs/CFieldLinesPane.h"
#include "app/dialogs/CFieldValuesPane.h"
#include "app/dialogs/CFormEditDlg.h"
#include "app/dialogs/CFormManagerDlg.h"
#include "app/dialogs/CPasswordDlg.h"
#include "app/views/CViewTree.h"
#include "tests/app/FrameTestSupport.h"

using apptest::dl;
using frametest::Session;

namespace {

// The tests tell kinds apart by the leading digit: form ids here begin with 3 and field ids with
// 4, the values DataLib::kindOfId is expected to give for newly made ones. Categories begin with 1
// and items with 2. The counts expected further down (form "Name" used 3 times, Colour twice, User
// once, PIN never) follow from makeFormsArchive, so a change there must be carried through to
// them.
constexpr int32_t kFormName = 300000101;    // "Name": User, PIN, Colour
constexpr int32_t kFormOther = 300000102;   // "Other": Note
constexpr int32_t kFieldUser = 400000101;   // TextBox
constexpr int32_t kFieldPin = 400000102;    // Password
constexpr int32_t kFieldColour = 400000103; // RadioButton A, B, C
constexpr int32_t kFieldNote = 400000104;   // TextBox of "Other"
constexpr int32_t kHome = 100000101;        // default form "Name"
constexpr int32_t kMisc = 100000102;        // default form "Other"
constexpr int32_t kFirst = 200000101;       // "Name", User "bob", Colour "A"
constexpr int32_t kSecond = 200000102;      // "Name", Colour "B"
constexpr int32_t kThird = 200000103;       // "Name", nothing chosen
// Protected in locked.arch only; in forms.arch the same item is open, so tests may select and
// delete it there without a password.
constexpr int32_t kLocked = 200000104;      // "Other", protected
// Used twice: makeFormsArchive sets it on the locked archive and answerPassword types it in again,
// so both must keep using this one constant.
constexpr const char* kPassword = "form secret";

// Two forms, two categories and four items; the item of "Other" protected
// (locked when the archive is opened) when withLockedItem.
bool makeFormsArchive(const QString& path, bool withLockedItem)
{
    // The archive is built in the order of its references: forms with their fields, then
    // categories naming a default form, then items naming a category and a form, then values.
    // Every setter reports success as 0, and the first failure gives false, which init() turns
    // into a failed test.
    DataLib lib;
    // Gives nullptr as soon as one setter fails, and the field is then dropped before it reaches
    // the form.
    const auto addField = [&lib](Form& form, int32_t id, const char* name, int32_t type) -> Field* {
        auto field = std::make_unique<Field>(&lib);
        if (field->setId(id) != 0 || field->setName(dl(name)) != 0 || field->setType(type) != 0)
            return nullptr;
        // Taken before the move: afterwards `field` is null and the form owns the object, so this
        // pointer is valid only as long as the form keeps the field.
        Field* raw = field.get();
        form.appendField(std::move(field));
        return raw;
    };
    const auto addForm = [&lib](int32_t id, const char* name) -> Form* {
        auto form = std::make_unique<Form>(&lib);
        if (form->setId(id) != 0 || form->setName(dl(name)) != 0)
            return nullptr;
        // Taken before insertObject, which gets the unique_ptr itself and may empty it. The
        // returned pointer is for filling in the form's fields while `lib` lives.
        Form* raw = form.get();
        return lib.insertObject(form) == 0 ? raw : nullptr;
    };
    Form* name = addForm(kFormName, "Name");
    Form* other = addForm(kFormOther, "Other");
    // The || chain runs from left to right, so User becomes row 0 and PIN row 1 of "Name". Colour
    // is appended below as row 2, which is the row the tests tap to reach the predefined values.
    if (!name || !other || !addField(*name, kFieldUser, "User", FIELD_TEXTBOX) ||
        !addField(*name, kFieldPin, "PIN", FIELD_PASSWORD) || !addField(*other, kFieldNote, "Note", FIELD_TEXTBOX))
        return false;
    Field* colour = addField(*name, kFieldColour, "Colour", FIELD_RADIOBUTTON);
    // The order of these calls is the order shown in the values pane: A in row 0, B in row 1, C in
    // row 2.
    if (!colour || colour->addPredefinedValue(dl("A")) != 0 || colour->addPredefinedValue(dl("B")) != 0 ||
        colour->addPredefinedValue(dl("C")) != 0)
        return false;
    const auto addCategory = [&lib](int32_t id, const char* text, int32_t form) {
        auto category = std::make_unique<Category>(&lib);
        if (category->setId(id) != 0 || category->setName(dl(text)) != 0)
            return false;
        category->setDefaultForm(form);
        // Categories are stored unprotected in both archives, so whatever is locked in locked.arch
        // comes from the one item alone.
        return category->setProtection(0, false) == 0 && lib.insertObject(category) == 0;
    };
    const auto addItem = [&lib](int32_t id, int32_t category, int32_t form, const char* text) -> Item* {
        auto item = std::make_unique<Item>(&lib);
        if (item->setId(id) != 0 || item->setName(dl(text)) != 0)
            return nullptr;
        item->setCategory(category);
        item->setForm(form);
        // Every item starts unprotected; raising the protection of "Locked" is left to the end,
        // once its value has been set.
        if (item->setProtection(0) != 0)
            return nullptr;
        Item* raw = item.get();
        return lib.insertObject(item) == 0 ? raw : nullptr;
    };
    if (!addCategory(kHome, "Home", kFormName) || !addCategory(kMisc, "Misc", kFormOther))
        return false;
    Item* first = addItem(kFirst, kHome, kFormName, "First");
    Item* second = addItem(kSecond, kHome, kFormName, "Second");
    Item* locked = addItem(kLocked, kMisc, kFormOther, "Locked");
    // "Third" gets no values, so its pointer is only tested. It still counts as a use of the form
    // "Name", which is why that count is 3 although only two items have a value.
    if (!first || !second || !locked || !addItem(kThird, kHome, kFormName, "Third"))
        return false;
    // These values give the usage counts of the fields: User has one ("bob"), Colour two ("A" and
    // "B") and PIN none.
    if (first->setValue(kFieldUser, dl("bob")) != 0 || first->setValue(kFieldColour, dl("A")) != 0 ||
        second->setValue(kFieldColour, dl("B")) != 0 || locked->setValue(kFieldNote, dl("hidden")) != 0)
        return false;
    // The password is entered before the item is protected, and the || keeps that order. Without
    // withLockedItem the && stops at once, and neither a password nor a protection is set.
    if (withLockedItem && (lib.enterPassword(dl(kPassword)) != 0 || locked->setProtection(1) != 0))
        return false;
    return lib.saveArchiveAs(toDLString(path)) == 0;
}

QStringList rowTexts(const QTreeWidget* list, int row)
{
    // A row that does not exist gives an empty list: topLevelItem() returns null and the loop ends
    // before its first step. A comparison then fails with a readable difference instead of a
    // crash.
    QStringList texts;
    const QTreeWidgetItem* item = list->topLevelItem(row);
    for (int c = 0; item && c < list->columnCount(); ++c)
        texts << item->text(c);
    return texts;
}

QStringList columnTexts(const QTreeWidget* list, int column = 0)
{
    // Texts are read from top to bottom as shown, so a comparison checks the sorting and the
    // number of rows as well as the texts.
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(column);
    return texts;
}

QStringList listTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

std::vector<int32_t> fieldIds(const Form* form)
{
    // Ids in the form's own order, so comparing two results notices a moved field as well as an
    // added or removed one.
    std::vector<int32_t> ids;
    for (const auto& field : form->fields())
        ids.push_back(field->id());
    return ids;
}

// The open label editor of a view (nullptr when none).
QLineEdit* labelEditor(QAbstractItemView* view)
{
    // Closed editors are deleted later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Item views make their editors children of the viewport, which is why the search starts
    // there. Without the flush above, an editor already closed but not yet deleted would be found
    // and taken for an open one.
    return view->viewport()->findChild<QLineEdit*>();
}

// Ends the open label edit: Escape for an empty text, otherwise the text and
// Return. The report is queued; the events run afterwards.
void endLabelEdit(QAbstractItemView* view, const QString* text)
{
    // The pointer decides, not the text: null presses Escape, while a pointer to an empty string
    // still commits with Return. That difference is how the tests reach the "Value is empty"
    // message.
    QLineEdit* editor = labelEditor(view);
    // A failing QVERIFY returns from this helper only. The test is marked as failed, but the
    // calling function goes on with its next statement.
    QVERIFY(editor != nullptr);
    if (text) {
        editor->setText(*text);
        QTest::keyClick(editor, Qt::Key_Return);
    } else {
        QTest::keyClick(editor, Qt::Key_Escape);
    }
    // Return commits in a queued call; the report of the end is queued too.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // processEvents() does not deliver deferred deletions, so the closed editor is removed here
    // explicitly. An editor found after this call is therefore one that was opened again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void answerPassword(bool enter)
{
    // Must be called before the action that asks for the password, as the answer is only queued
    // here. `enter` is captured by value because the callback runs after this function has
    // returned. The static_cast relies on the next dialog shown being the password dialog, so the
    // order of queued dialog answers matters.
    CPrompt::queueDialogAnswer([enter](QDialog& shown) {
        auto& dialog = static_cast<CPasswordDlg&>(shown);
        if (!enter) {
            dialog.reject();
            return int(QDialog::Rejected);
        }
        dialog.passwordEdit()->setText(QString::fromLatin1(kPassword));
        dialog.accept();
        // Hands back the result the dialog itself ended with, not a fixed Accepted, so the caller
        // sees what accept() really led to.
        return dialog.result();
    });
}

} // namespace

// One fixture for both dialogs. Qt Test calls init() and cleanup() around every test function and
// every data row, so each run starts from freshly written archives and may change or save them.
// Tests open a Session on one of the two files, queue the answers to the questions they expect,
// drive the dialog and then compare what it shows with what the archive holds.
class FormManagerTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The environment has to exist first: archive() and lockedArchive() ask it for their
        // paths.
        m_env = std::make_unique<apptest::Environment>();
        QVERIFY(makeFormsArchive(archive(), false));
        QVERIFY(makeFormsArchive(lockedArchive(), true));
    }
    // Sessions are locals of the test functions and use *m_env, so they are gone by the time the
    // environment is dropped here.
    void cleanup() { m_env.reset(); }

    void managerListsFormsSorted();
    void formManagerCommandOpensTheManager();
    void addProposesNextFreeName();
    void newFormLabelEdit_data();
    void newFormLabelEdit();
    void preselectsTheSelectionsForm_data();
    void preselectsTheSelectionsForm();
    void deleteAsksWithTheUsageCount();
    void lockedUseNeedsPassword_data();
    void lockedUseNeedsPassword();
    void editOpensTheEditorAndReselects();
    void closingWhileNamingANewForm_data();
    void closingWhileNamingANewForm();

    void editorShowsTheFields();
    void newFieldIsTextBoxBelowCurrent_data();
    void newFieldIsTextBoxBelowCurrent();
    void newFieldTakesNoValuesOfARemovedField();
    void choosingComboBoxSwapsThePane();
    void closingTheEditor_data();
    void closingTheEditor();
    void closingTheEditorWhileAdding_data();
    void closingTheEditorWhileAdding();
    void emptyFormNameKeepsTheEditorOpen();
    void movingAFieldKeepsItsUsage();
    void deleteFieldAsksWithItsUsage();
    void radioValuesKeepOrEmptyChoices();
    void renameEndedByTappingAnotherRow_data();
    void renameEndedByTappingAnotherRow();
    void duplicateValueInOtherCaseRefused();
    void renamedValueMustStayUnique_data();
    void renamedValueMustStayUnique();
    void linesStayWithinRange_data();
    void linesStayWithinRange();

private:
    QString archive() const { return m_env->path(QStringLiteral("forms.arch")); }
    QString lockedArchive() const { return m_env->path(QStringLiteral("locked.arch")); }

    // Null outside the span from init() to cleanup(), so the path helpers can be used only within
    // a test.
    std::unique_ptr<apptest::Environment> m_env;
};

void FormManagerTest::managerListsFormsSorted()
{
    // "address" is inserted last and written in lower case on purpose. Sorted by character codes
    // it would come after "Name" and "Other"; expecting it first proves that the list sorts
    // without regard to case and not by insertion.
    Session session(*m_env, archive());
    Form* extra = nullptr;
    {
        auto form = std::make_unique<Form>(&session.doc().archive());
        QCOMPARE(form->setId(session.doc().archive().newId(3)), 0);
        QCOMPARE(form->setName(dl("address")), 0);
        // Kept because the unique_ptr goes to insertObject; the id is needed at the end to check
        // that the first row carries the id of this form and not just its name.
        extra = form.get();
        QCOMPARE(session.doc().archive().insertObject(form), 0);
    }
    CFormManagerDlg dialog(session.doc(), session.frame());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Form manager"));
    QCOMPARE(dialog.list()->headerItem()->text(0), QStringLiteral("Form Name"));
    QCOMPARE(dialog.list()->headerItem()->text(1), QStringLiteral("Used in Items"));
    QCOMPARE(dialog.addButton()->text(), QStringLiteral("&Add form"));
    QCOMPARE(columnTexts(dialog.list()),
             (QStringList{QStringLiteral("address"), QStringLiteral("Name"), QStringLiteral("Other")}));
    // The counts follow the sorted rows: the added form is used by no item, "Name" by three and
    // "Other" by one.
    QCOMPARE(columnTexts(dialog.list(), 1),
             (QStringList{QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("1")}));
    QCOMPARE(dialog.list()->topLevelItem(0)->data(0, CFormManagerDlg::kIdRole).toInt(), extra->id());
}

void FormManagerTest::formManagerCommandOpensTheManager()
{
    Session session(*m_env, archive());
    bool isManager = false;
    // The callback stands in for the user and runs during execute(), so capturing the local by
    // reference is fine. Should the command open no dialog, isManager stays false and the last
    // check fails.
    CPrompt::queueDialogAnswer([&isManager](QDialog& shown) {
        isManager = qobject_cast<CFormManagerDlg*>(&shown) != nullptr;
        shown.reject();
        return int(QDialog::Rejected);
    });
    QVERIFY(session.frame()->commands().execute(CmdFormManager));
    QVERIFY(isManager);
}

void FormManagerTest::addProposesNextFreeName()
{
    Session session(*m_env, archive());
    DataLib& lib = session.doc().archive();
    // Compared without regard to case.
    for (const char* name : {"New Form1", "new form2"}) {
        auto form = std::make_unique<Form>(&lib);
        QCOMPARE(form->setId(lib.newId(3)), 0);
        QCOMPARE(form->setName(dl(name)), 0);
        QCOMPARE(lib.insertObject(form), 0);
    }
    // Built after the two forms were inserted, so that their names are known when a free one is
    // looked for.
    CFormManagerDlg dialog(session.doc(), session.frame());
    dialog.show();
    dialog.addForm();
    // "New Form1" is taken, and "new form2" blocks "New Form2" because case is ignored, so the
    // first free number is 3. A comparison that minds case would propose 2.
    QCOMPARE(dialog.generatedName(), QStringLiteral("New Form3"));
    // The new row is put at the top with its label open for editing, and Delete stays disabled
    // until the naming has ended.
    QCOMPARE(dialog.list()->topLevelItem(0)->text(0), QStringLiteral("New Form3"));
    QVERIFY(labelEditor(dialog.list()) != nullptr);
    QVERIFY(!dialog.deleteButton()->isEnabled());
}

void FormManagerTest::newFormLabelEdit_data()
{
    // Each entry ends one label edit, in order. A refused text opens the editor again, so a row
    // with a refused entry needs a further one to finish.
    QTest::addColumn<QStringList>("typed"); // "<esc>" cancels
    QTest::addColumn<QString>("created");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("cancelled") << QStringList{QStringLiteral("<esc>")} << QStringLiteral("New Form1") << QStringList();
    QTest::newRow("typed") << QStringList{QStringLiteral("Cards")} << QStringLiteral("Cards") << QStringList();
    // The empty text brings the message and reopens the editor; Escape then keeps the generated
    // name. One message and one form are expected, not a form for each attempt.
    QTest::newRow("empty, then cancelled")
        << QStringList{QString(), QStringLiteral("<esc>")} << QStringLiteral("New Form1")
        << QStringList{QStringLiteral("Value is empty")};
}

void FormManagerTest::newFormLabelEdit()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, created);
    QFETCH(QStringList, messages);

    // Changes at least one setting each for the background, the label font and the value font
    // before the dialog exists. The expected values below are read back from the settings, so the
    // keys left alone are checked too.
    Session session(*m_env, archive(), [](CSettings& s) {
        s.setNumber(CSettings::ColorPreddefItemBg, 0x010203);
        s.setText(CSettings::FontPreddefFieldName, QStringLiteral("Courier"));
        s.setNumber(CSettings::FontPreddefFieldEffect, 4);
        s.setNumber(CSettings::FontPreddefValueSize, 9);
    });
    DataLib& lib = session.doc().archive();
    const size_t formsBefore = lib.forms().size();
    CFormManagerDlg dialog(session.doc(), session.frame());
    dialog.show();
    dialog.addForm();
    // Only the marker becomes a null pointer. An empty entry is passed on as an address and so is
    // committed as empty text.
    for (const QString& text : typed)
        endLabelEdit(dialog.list(), text == QStringLiteral("<esc>") ? nullptr : &text);
    QCOMPARE(CPrompt::shownMessages(), messages);
    QVERIFY(labelEditor(dialog.list()) == nullptr);

    // One form more, however many attempts the naming took. back() is the new form because the
    // archive keeps insertion order, whatever the order in the list.
    QCOMPARE(lib.forms().size(), formsBefore + 1);
    const Form* form = lib.forms().back().get();
    QCOMPARE(toQString(form->name()), created);
    QCOMPARE(DataLib::kindOfId(form->id()), 3);
    // A newly made form takes the predefined look of the settings.
    const CSettings& settings = session.doc().settings();
    QCOMPARE(form->backgroundColour(), settings.number(CSettings::ColorPreddefItemBg));
    QVERIFY((form->labelFont() == FontSpec(toDLString(settings.text(CSettings::FontPreddefFieldName)),
                                           settings.number(CSettings::FontPreddefFieldSize),
                                           settings.number(CSettings::ColorPreddefItemField),
                                           settings.number(CSettings::FontPreddefFieldEffect))));
    QVERIFY((form->valueFont() == FontSpec(toDLString(settings.text(CSettings::FontPreddefValueName)),
                                           settings.number(CSettings::FontPreddefValueSize),
                                           settings.number(CSettings::ColorPreddefItemValue),
                                           settings.number(CSettings::FontPreddefValueEffect))));
    // The new row stays where it was added. "New Form1" would sort after "Name", yet it is
    // expected in row 0, so ending the edit must not sort the list again.
    QCOMPARE(rowTexts(dialog.list(), 0), (QStringList{created, QStringLiteral("0")}));
    QCOMPARE(dialog.list()->topLevelItem(0)->data(0, CFormManagerDlg::kIdRole).toInt(), form->id());
    QCOMPARE(dialog.selectedFormId(), form->id());
    QVERIFY(dialog.deleteButton()->isEnabled());
    QVERIFY(dialog.editButton()->isEnabled());
    QVERIFY(lib.isModified());
}

void FormManagerTest::preselectsTheSelectionsForm_data()
{
    // The id of the tree node to select, with 0 for the root. The rows expecting "Other" are the
    // telling ones: "Name" is the first row, so a dialog that ignored the selection would pass the
    // remaining rows.
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("form");
    QTest::newRow("item") << kLocked << QStringLiteral("Other");
    QTest::newRow("category") << kMisc << QStringLiteral("Other");
    QTest::newRow("item of the first form") << kSecond << QStringLiteral("Name");
    // The root has no form of its own, so the first row of the list is selected.
    QTest::newRow("root") << 0 << QStringLiteral("Name");
}

void FormManagerTest::preselectsTheSelectionsForm()
{
    QFETCH(int, selected);
    QFETCH(QString, form);
    Session session(*m_env, archive());
    // The selection has to be made before the dialog is built, as the preselected row is checked
    // right after construction. The next line makes sure that the tree's choice has reached the
    // document.
    QVERIFY(session.frame()->viewTree()->selectNode(selected));
    QCOMPARE(session.doc().selection().currentId(), selected);
    CFormManagerDlg dialog(session.doc(), session.frame());
    QVERIFY(dialog.list()->currentItem() != nullptr);
    QCOMPARE(dialog.list()->currentItem()->text(0), form);
    // The dialog's own idea of the selected row and the current row of the list must agree, since
    // the buttons act on the selected form.
    QCOMPARE(dialog.selectedRow(), dialog.list()->indexOfTopLevelItem(dialog.list()->currentItem()));
    QVERIFY(dialog.deleteButton()->isEnabled());
}

void FormManagerTest::deleteAsksWithTheUsageCount()
{
    Session session(*m_env, archive());
    DataLib& lib = session.doc().archive();
    CViewTree* tree = session.frame()->viewTree();
    // This serves two checks: it preselects "Name", and it leaves the tree on an item that will
    // vanish with the form, so that the selection has to move.
    QVERIFY(tree->selectNode(kSecond));
    CFormManagerDlg dialog(session.doc(), session.frame());
    QCOMPARE(dialog.selectedFormId(), kFormName);

    // Answers are queued before the call because the question is asked inside deleteForm(). With
    // No the form and both rows stay.
    CPrompt::queueMessageAnswer(QMessageBox::No);
    dialog.deleteForm();
    const QString question = QStringLiteral("Do you really want to delete form ?\n\n'Name' is used in item 3 times");
    QCOMPARE(CPrompt::shownMessages(), QStringList{question});
    QVERIFY(lib.formById(kFormName) != nullptr);
    QCOMPARE(dialog.list()->topLevelItemCount(), 2);

    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    dialog.deleteForm();
    // Deleted at once, with the items that used it.
    QVERIFY(lib.formById(kFormName) == nullptr);
    // "Third" is among them although it has no values: an item goes with its form because it uses
    // it, not because it has filled in a field.
    for (int32_t id : {kFirst, kSecond, kThird}) {
        QVERIFY(lib.itemById(id) == nullptr);
        QVERIFY(tree->findNode(id) == nullptr);
    }
    QVERIFY(lib.itemById(kLocked) != nullptr);
    QVERIFY(tree->findNode(kLocked) != nullptr);
    // Home had "Name" as its default form. A category must not go on naming a deleted form, so it
    // is switched to the one that is left.
    QCOMPARE(lib.findCategory(kHome)->defaultForm(), kFormOther);
    QVERIFY(!lib.formEditingOpen());
    // The selection moved to the deleted item's category.
    QCOMPARE(tree->currentId(), kHome);
    QCOMPARE(columnTexts(dialog.list()), QStringList{QStringLiteral("Other")});
    QCOMPARE(dialog.selectedFormId(), kFormOther);

    // Deleting the last form is allowed, even while "Locked" still uses it (it is not protected in
    // this archive). The empty list then leaves nothing to delete or edit.
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    dialog.deleteForm();
    QCOMPARE(dialog.list()->topLevelItemCount(), 0);
    QVERIFY(!dialog.deleteButton()->isEnabled());
    QVERIFY(!dialog.editButton()->isEnabled());
    QVERIFY(lib.forms().empty());
}

void FormManagerTest::lockedUseNeedsPassword_data()
{
    QTest::addColumn<bool>("edit"); // Edit instead of Del
    QTest::addColumn<bool>("wantPassword");
    QTest::addColumn<bool>("enterPassword");
    // Makes six rows, three for each action. There is none that declines the question and still
    // enters a password, because that dialog would not be shown.
    for (bool edit : {false, true}) {
        const char* action = edit ? "edit" : "delete";
        QTest::addRow("%s, declined", action) << edit << false << false;
        QTest::addRow("%s, password cancelled", action) << edit << true << false;
        QTest::addRow("%s, password entered", action) << edit << true << true;
    }
}

void FormManagerTest::lockedUseNeedsPassword()
{
    QFETCH(bool, edit);
    QFETCH(bool, wantPassword);
    QFETCH(bool, enterPassword);
    Session session(*m_env, lockedArchive());
    DataLib& lib = session.doc().archive();
    // A precondition: in an unlocked archive the password question would not be asked, and the
    // queued answers would go to other questions.
    QVERIFY(lib.isLocked());
    QVERIFY(session.frame()->viewTree()->selectNode(kMisc));
    CFormManagerDlg dialog(session.doc(), session.frame());
    QCOMPARE(dialog.selectedFormId(), kFormOther);

    // Answers are queued in the order they are needed: first the question whether to enter a
    // password, then the password dialog, then either the editor or the delete question.
    CPrompt::queueMessageAnswer(wantPassword ? QMessageBox::Yes : QMessageBox::No);
    if (wantPassword)
        answerPassword(enterPassword);
    bool editorOpened = false;
    if (edit) {
        // Queued in the declined and cancelled cases as well. There the callback is never run, so
        // editorOpened staying false shows that the editor was held back.
        CPrompt::queueDialogAnswer([&editorOpened](QDialog& shown) {
            editorOpened = qobject_cast<CFormEditDlg*>(&shown) != nullptr;
            // Accepted without a change, so no question about saving follows; the list of messages
            // expected below has none for the edit case.
            shown.accept();
            return shown.result();
        });
        dialog.editForm();
    } else {
        CPrompt::queueMessageAnswer(QMessageBox::No); // the delete question, if it comes
        dialog.deleteForm();
    }
    QStringList expected{QStringLiteral(
        "Form is used also in locked items, please enter password first. \n\nDo you want to enter password ?")};
    // Only a delete that got past the password asks its own question. "Other" has one item, hence
    // "1 times".
    if (enterPassword && !edit)
        expected << QStringLiteral("Do you really want to delete form ?\n\n'Other' is used in item 1 times");
    QCOMPARE(CPrompt::shownMessages(), expected);
    QCOMPARE(editorOpened, edit && enterPassword);
    // The form survives in every row: the action is stopped, or the delete question is answered
    // with No, or the editor changes nothing.
    QVERIFY(lib.formById(kFormOther) != nullptr);
    // A correct password unlocks the archive, and it stays unlocked after the action has ended.
    QCOMPARE(lib.isLocked(), !enterPassword);
}

void FormManagerTest::editOpensTheEditorAndReselects()
{
    Session session(*m_env, archive());
    QVERIFY(session.frame()->viewTree()->selectNode(kLocked));
    CFormManagerDlg dialog(session.doc(), session.frame());
    // The answer to the save question is queued inside the callback, just before accept() asks it.
    // The static_cast relies on the editor being the next dialog shown.
    CPrompt::queueDialogAnswer([](QDialog& shown) {
        auto& editor = static_cast<CFormEditDlg&>(shown);
        editor.nameEdit()->setText(QStringLiteral("Another"));
        CPrompt::queueMessageAnswer(QMessageBox::Yes);
        editor.accept();
        return editor.result();
    });
    dialog.editForm();
    QCOMPARE(toQString(session.doc().archive().formById(kFormOther)->name()), QStringLiteral("Another"));
    // The list is sorted anew: "Other" was in row 1, and as "Another" it comes before "Name" into
    // row 0. The selection must therefore be restored by form id; restoring the old row would
    // select "Name".
    QCOMPARE(columnTexts(dialog.list()), (QStringList{QStringLiteral("Another"), QStringLiteral("Name")}));
    QCOMPARE(dialog.list()->currentItem()->text(0), QStringLiteral("Another"));
    QCOMPARE(dialog.selectedFormId(), kFormOther);
    QVERIFY(!session.doc().archive().formEditingOpen());
}

void FormManagerTest::closingWhileNamingANewForm_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("created");
    // With nothing typed the generated name is used without a message. Closing the dialog thus
    // differs from pressing Return on an empty text, which is refused with "Value is empty".
    QTest::newRow("typed name") << QStringLiteral("Cards") << QStringLiteral("Cards");
    QTest::newRow("nothing typed") << QString() << QStringLiteral("New Form1");
}

void FormManagerTest::closingWhileNamingANewForm()
{
    QFETCH(QString, typed);
    QFETCH(QString, created);
    Session session(*m_env, archive());
    DataLib& lib = session.doc().archive();
    const size_t formsBefore = lib.forms().size();
    // Held by a pointer so that the test can destroy the dialog before events are processed.
    auto dialog = std::make_unique<CFormManagerDlg>(session.doc(), session.frame());
    dialog->show();
    dialog->addForm();
    QLineEdit* editor = labelEditor(dialog->list());
    QVERIFY(editor != nullptr);
    // Puts the text into the open editor without committing it, so the dialog itself has to fetch
    // it when it closes.
    editor->setText(typed);
    // The title bar's close button, while the name is still being edited.
    dialog->reject();
    // Reports of the ended edit may still be queued. Destroying the dialog first and running the
    // events afterwards checks that they neither touch the dead dialog nor make a second form.
    dialog.reset();
    QCoreApplication::processEvents();
    QVERIFY(CPrompt::shownMessages().isEmpty());
    QCOMPARE(lib.forms().size(), formsBefore + 1);
    QCOMPARE(toQString(lib.forms().back()->name()), created);
}

void FormManagerTest::editorShowsTheFields()
{
    Session session(*m_env, archive());
    // Constructing the editor already opens the form-editing transaction, before anything is shown
    // or changed. Every path out of the editor has to end it.
    CFormEditDlg editor(session.doc(), kFormName, session.frame());
    QVERIFY(session.doc().archive().formEditingOpen());
    QCOMPARE(editor.windowTitle(), QStringLiteral("Form manager"));
    QCOMPARE(editor.nameEdit()->text(), QStringLiteral("Name"));
    // The third column is the number of items with a value in that field: 1 for User, 0 for PIN, 2
    // for Colour.
    QCOMPARE(rowTexts(editor.fieldList(), 0),
             (QStringList{QStringLiteral("User"), QStringLiteral("TextBox"), QStringLiteral("1")}));
    QCOMPARE(rowTexts(editor.fieldList(), 1),
             (QStringList{QStringLiteral("PIN"), QStringLiteral("Password"), QStringLiteral("0")}));
    QCOMPARE(rowTexts(editor.fieldList(), 2),
             (QStringList{QStringLiteral("Colour"), QStringLiteral("RadioButton"), QStringLiteral("2")}));
    QCOMPARE(editor.currentRow(), 0);
    QVERIFY(editor.addButton()->isEnabled());
    QVERIFY(editor.deleteButton()->isEnabled());
    QVERIFY(editor.downButton()->isEnabled());
    QVERIFY(!editor.upButton()->isEnabled());
    QCOMPARE(editor.paneKind(), CFormEditDlg::PaneLines);
    // Numbers without a type of their own get a text instead of failing.
    QCOMPARE(editor.typeName(0), QStringLiteral("Unknown"));
    QCOMPARE(editor.typeName(7), QStringLiteral("Unknown"));
    // A tap on empty space: nothing current.
    editor.tapEmpty();
    // Without a current field nothing can be deleted or moved, and the pane goes away as well,
    // since it belongs to the current field. Callers of pane() must expect null.
    QCOMPARE(editor.currentRow(), -1);
    QVERIFY(!editor.deleteButton()->isEnabled());
    QVERIFY(!editor.upButton()->isEnabled());
    QVERIFY(!editor.downButton()->isEnabled());
    QVERIFY(editor.pane() == nullptr);
    // Destroyed without closing: the transaction is cancelled.
}

void FormManagerTest::newFieldIsTextBoxBelowCurrent_data()
{
    // In every row the position is current + 1, which also covers the case without a current row:
    // -1 + 1 = 0, the top.
    QTest::addColumn<int>("current"); // -1: nothing current
    QTest::addColumn<int>("position");
    QTest::newRow("below the first") << 0 << 1;
    QTest::newRow("below the last") << 2 << 3;
    QTest::newRow("none current: at the top") << -1 << 0;
}

void FormManagerTest::newFieldIsTextBoxBelowCurrent()
{
    QFETCH(int, current);
    QFETCH(int, position);
    Session session(*m_env, archive());
    CFormEditDlg editor(session.doc(), kFormName, session.frame());
    editor.show();
    if (current < 0)
        editor.tapEmpty();
    else
        editor.tapCell(current, CFormEditDlg::ColumnName);
    editor.addField();
    QCOMPARE(editor.generatedName(), QStringLiteral("New field1"));
    QCOMPARE(editor.currentRow(), position);
    // Escape ends the naming but does not take the field back; it stays with its generated name.
    endLabelEdit(editor.fieldList(), nullptr);

    // The archive's form has the fourth field already, although the editor is still open: changes
    // to fields are made at once within the transaction, and cancelling it undoes them.
    Form* form = session.doc().archive().formById(kFormName);
    QCOMPARE(form->fieldCount(), 4);
    const Field* added = form->fields()[static_cast<size_t>(position)].get();
    QCOMPARE(toQString(added->name()), QStringLiteral("New field1"));
    QCOMPARE(added->type(), int32_t(FIELD_TEXTBOX));
    QCOMPARE(added->linesShow(), 3);
    QCOMPARE(DataLib::kindOfId(added->id()), 4);
    QCOMPARE(rowTexts(editor.fieldList(), position),
             (QStringList{QStringLiteral("New field1"), QStringLiteral("TextBox"), QStringLiteral("0")}));
    QCOMPARE(editor.currentFieldId(), added->id());
    QCOMPARE(editor.paneKind(), CFormEditDlg::PaneLines);
    // The pane belongs to the new field and shows the 3 lines it was created with.
    QCOMPARE(static_cast<CFieldLinesPane*>(editor.pane())->linesSpin()->value(), 3);
    QVERIFY(editor.deleteButton()->isEnabled());
    // A second one takes the next name.
    editor.addField();
    // "New field1" is now in use, so the number goes up by one.
    QCOMPARE(editor.generatedName(), QStringLiteral("New field2"));
}

void FormManagerTest::newFieldTakesNoValuesOfARemovedField()
{
    // The identifier the first new field of a session gets.
    int32_t drawn = 0;
    {
        Session session(*m_env, archive());
        CFormEditDlg editor(session.doc(), kFormName, session.frame());
        editor.show();
        editor.addField();
        endLabelEdit(editor.fieldList(), nullptr);
        drawn = editor.currentFieldId();
        // No throws the field away, so the file stays as it was and the next session would draw
        // the same id.
        CPrompt::queueMessageAnswer(QMessageBox::No);
        editor.accept();
    }
    QVERIFY(drawn != 0);
    // A field of that identifier was removed once: its values stay in the
    // items (they are kept for a field that comes back).
    {
        // Opened directly, without a Session, in a block of its own. The first session is closed
        // by then, and this archive is closed again before the next session opens the file.
        DataLib lib;
        QCOMPARE(lib.openArchive(toDLString(archive())), 0);
        Item* first = lib.itemById(kFirst);
        QVERIFY(first != nullptr);
        QCOMPARE(first->addValue(new FieldValue(drawn, dl("old secret"))), 0);
        QCOMPARE(lib.saveArchive(), 0);
    }
    Session session(*m_env, archive());
    DataLib& lib = session.doc().archive();
    // Makes sure the setup worked: the value survived saving and opening although no field has its
    // id. Without this check the test could pass for nothing.
    QCOMPARE(toQString(lib.itemById(kFirst)->valueText(drawn)), QStringLiteral("old secret"));
    CFormEditDlg editor(session.doc(), kFormName, session.frame());
    editor.show();
    editor.addField();
    endLabelEdit(editor.fieldList(), nullptr);
    const int32_t added = editor.currentFieldId();
    QVERIFY(added != 0);
    // An id that still has values in some item must be passed over. Otherwise the new field would
    // show "old secret" as its own text in the first item.
    QVERIFY(added != drawn);
    // The new field is empty in every item, as its usage says.
    QCOMPARE(rowTexts(editor.fieldList(), editor.currentRow()).value(CFormEditDlg::ColumnUsed), QStringLiteral("0"));
    for (const auto& item : lib.items())
        QVERIFY(item->findValue(added) == nullptr);
}

void FormManagerTest::choosingComboBoxSwapsThePane()
{
    Session session(*m_env, archive());
    CFormEditDlg editor(session.doc(), kFormName, session.frame());
    editor.show();
    QCOMPARE(editor.paneKind(), CFormEditDlg::PaneLines);
    // A tap on the type column opens the chooser on the field's present type; a tap on the name
    // column, as further down, closes it.
    editor.tapCell(0, CFormEditDlg::ColumnType);
    QVERIFY(editor.typeChooser()->isVisible());
    QCOMPARE(editor.typeChooser()->currentText(), QStringLiteral("TextBox"));
    QCOMPARE(editor.typeChooser()->count(), 6);
    QCOMPARE(editor.typeChooser()->itemText(3), QStringLiteral("ComboBox"));

    // The argument is the position in the chooser, where 3 is "ComboBox", and not one of the
    // FIELD_ constants.
    editor.chooseType(3);
    // The type is changed in the archive at once, and the list and the pane follow: a text field
    // has a lines pane, a combo box a values pane.
    QCOMPARE(session.doc().archive().findFieldAnywhere(kFieldUser)->type(), int32_t(FIELD_COMBOBOX));
    QCOMPARE(editor.fieldList()->topLevelItem(0)->text(1), QStringLiteral("ComboBox"));
    QCOMPARE(editor.paneKind(), CFormEditDlg::PaneValues);
    QVERIFY(qobject_cast<CFieldValuesPane*>(editor.pane()) != nullptr);
    // Image has no pane; a tap on the name column hides the chooser.
    editor.chooseType(4);
    QCOMPARE(editor.paneKind(), CFormEditDlg::PaneNone);
    editor.tapCell(0, CFormEditDlg::ColumnName);
    QVERIFY(!editor.typeChooser()->isVisible());
}

void FormManagerTest::closingTheEditor_data()
{
    QTest::addColumn<int>("answer");
    // Whether the editor is gone after the answer. The transaction is expected to be open exactly
    // as long as the editor is.
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("fields");
    QTest::addColumn<QString>("name");
    QTest::newRow("No leaves the form as it was") << int(QMessageBox::No) << true << 3 << QStringLiteral("Name");
    QTest::newRow("Yes keeps the changes") << int(QMessageBox::Yes) << true << 5 << QStringLiteral("Renamed");
    // Here the two kinds of change part: the added fields are in the form already (3 + 2 = 5),
    // while the typed form name is taken over only when saving, so it still reads "Name".
    QTest::newRow("Cancel stays open") << int(QMessageBox::Cancel) << false << 5 << QStringLiteral("Name");
}

void FormManagerTest::closingTheEditor()
{
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(int, fields);
    QFETCH(QString, name);

    Session session(*m_env, archive());
    DataLib& lib = session.doc().archive();
    QVERIFY(!lib.isModified());
    // Ids and not just a count, so that a rollback which loses or reorders fields is noticed.
    const std::vector<int32_t> before = fieldIds(lib.formById(kFormName));
    {
        // The block ends the editor's life before the last check, which is about what its
        // destruction leaves behind.
        CFormEditDlg editor(session.doc(), kFormName, session.frame());
        editor.show();
        // Row 0 is current at first, so the new fields land in rows 1 and 2. Each becomes current
        // when added, so the type chosen afterwards goes to the second one.
        for (int i = 0; i < 2; ++i) {
            editor.addField();
            endLabelEdit(editor.fieldList(), nullptr);
        }
        editor.chooseType(5);
        editor.nameEdit()->setText(QStringLiteral("Renamed"));
        CPrompt::queueMessageAnswer(static_cast<QMessageBox::StandardButton>(answer));
        editor.accept();
        QCOMPARE(CPrompt::shownMessages(), QStringList{QStringLiteral("Form was changed, save change ?")});
        QCOMPARE(editor.isVisible(), !closed);
        QCOMPARE(lib.formEditingOpen(), !closed);
        Form* form = lib.formById(kFormName);
        QCOMPARE(form->fieldCount(), fields);
        QCOMPARE(toQString(form->name()), name);
        // After No even the modified flag must be clear, so that closing the archive does not ask
        // to save changes that were taken back.
        if (answer == QMessageBox::No) {
            QVERIFY(fieldIds(form) == before);
            QVERIFY(!lib.isModified());
            QCOMPARE(form->fields()[1]->type(), int32_t(FIELD_PASSWORD));
        }
    }
    // An editor destroyed while still open drops its changes.
    QCOMPARE(lib.formById(kFormName)->fieldCount(), answer == QMessageBox::Yes ? 5 : 3);
}

void FormManagerTest::closingTheEditorWhileAdding_data()
{
    QTest::addColumn<bool>("value"); // a predefined value, else a field
    QTest::addColumn<QString>("typed");
    // The name or text expected in the archive. An empty string marks the one row whose text is
    // refused.
    QTest::addColumn<QString>("kept"); // empty: the editor stays open
    QTest::newRow("field, typed name") << false << QStringLiteral("Email") << QStringLiteral("Email");
    QTest::newRow("field, nothing typed") << false << QString() << QStringLiteral("New field1");
    QTest::newRow("value, typed text") << true << QStringLiteral("D") << QStringLiteral("D");
    QTest::newRow("value, nothing typed") << true << QString() << QStringLiteral("New value1");
    // "b" collides with the existing "B" because values are compared without regard to case.
    QTest::newRow("value, existing text") << true << QStringLiteral("b") << QString();
}

void FormManagerTest::closingTheEditorWhileAdding()
{
    QFETCH(bool, value);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Session session(*m_env, archive());
    DataLib& lib = session.doc().archive();
    {
        CFormEditDlg editor(session.doc(), kFormName, session.frame());
        editor.show();
        QAbstractItemView* list = editor.fieldList();
        if (value) {
            // Colour is in row 2. The pane is fetched after the tap, since it is the pane of the
            // field that is current then.
            editor.tapCell(2, CFormEditDlg::ColumnName);
            auto* pane = static_cast<CFieldValuesPane*>(editor.pane());
            pane->addValue();
            list = pane->valueList();
        } else {
            editor.addField();
        }
        QLineEdit* open = labelEditor(list);
        QVERIFY(open != nullptr);
        open->setText(typed);
        // Closed with the edit still open: what is being added counts.
        CPrompt::queueMessageAnswer(QMessageBox::Yes);
        // Closing by reject() asks the save question just as accept() does, so the title bar
        // cannot lose changes silently.
        editor.reject();
        if (kept.isEmpty()) {
            // A refused text keeps the editor open with the editing reopened.
            QCOMPARE(CPrompt::shownMessages(), QStringList{QStringLiteral("Entered text already exists")});
            QVERIFY(editor.isVisible());
            // The editor is opened again by a queued call, so events have to run before it can be
            // found.
            QCoreApplication::processEvents();
            QVERIFY(labelEditor(list) != nullptr);
            // The refused value was not stored, not even within the transaction. The Yes queued
            // above stays unused, because the save question never comes.
            QCOMPARE(lib.findFieldAnywhere(kFieldColour)->predefinedValues().size(), size_t(3));
            return;
        }
        QCOMPARE(CPrompt::shownMessages(), QStringList{QStringLiteral("Form was changed, save change ?")});
        QVERIFY(!editor.isVisible());
    }
    const Form* form = lib.formById(kFormName);
    if (value) {
        const auto& values = lib.findFieldAnywhere(kFieldColour)->predefinedValues();
        QCOMPARE(values.size(), size_t(4));
        // Index 1, because a new value goes below the current one, which is "A" in row 0. The same
        // holds for the field in the other branch: it lands below User.
        QCOMPARE(toQString(values[1]), kept);
    } else {
        QCOMPARE(form->fieldCount(), 4);
        QCOMPARE(toQString(form->fields()[1]->name()), kept);
    }
}

void FormManagerTest::emptyFormNameKeepsTheEditorOpen()
{
    Session session(*m_env, archive());
    CFormEditDlg editor(session.doc(), kFormName, session.frame());
    editor.show();
    editor.nameEdit()->clear();
    // An empty name does not disable OK; it is refused only on closing, after the question about
    // saving.
    QVERIFY(editor.okButton()->isEnabled());
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    editor.accept();
    QCOMPARE(CPrompt::shownMessages(), (QStringList{QStringLiteral("Form was changed, save change ?"),
                                                    QStringLiteral("Form name cannot be empty.")}));
    QVERIFY(editor.isVisible());
    // The transaction must stay open along with the editor, otherwise further edits would have
    // nothing to be rolled back with.
    QVERIFY(session.doc().archive().formEditingOpen());
    QCOMPARE(toQString(session.doc().archive().formById(kFormName)->name()), QStringLiteral("Name"));
}

void FormManagerTest::movingAFieldKeepsItsUsage()
{
    Session session(*m_env, archive());
    CFormEditDlg editor(session.doc(), kFormName, session.frame());
    editor.tapCell(2, CFormEditDlg::ColumnName);
    editor.moveUp();
    // The whole row moves, including its count and id. Were only the name exchanged, Colour would
    // show PIN's 0 here.
    QCOMPARE(rowTexts(editor.fieldList(), 1),
             (QStringList{QStringLiteral("Colour"), QStringLiteral("RadioButton"), QStringLiteral("2")}));
    QCOMPARE(rowTexts(editor.fieldList(), 2),
             (QStringList{QStringLiteral("PIN"), QStringLiteral("Password"), QStringLiteral("0")}));
    QCOMPARE(editor.currentRow(), 1);
    QCOMPARE(editor.fieldList()->topLevelItem(1)->data(0, CFormEditDlg::kIdRole).toInt(), kFieldColour);
    QVERIFY((fieldIds(session.doc().archive().formById(kFormName)) ==
             std::vector<int32_t>{kFieldUser, kFieldColour, kFieldPin}));
    editor.moveUp();
    QCOMPARE(editor.currentRow(), 0);
    QVERIFY(!editor.upButton()->isEnabled());
    // Called with the first row current although the button is disabled: the method itself must
    // change nothing then.
    editor.moveUp(); // nothing above
    QVERIFY((fieldIds(session.doc().archive().formById(kFormName)) ==
             std::vector<int32_t>{kFieldColour, kFieldUser, kFieldPin}));
    editor.moveDown();
    // Down from row 0 gives User, Colour, PIN, the order of the counts 1, 2, 0.
    QCOMPARE(columnTexts(editor.fieldList(), 2),
             (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("0")}));
}

void FormManagerTest::deleteFieldAsksWithItsUsage()
{
    Session session(*m_env, archive());
    CFormEditDlg editor(session.doc(), kFormName, session.frame());
    editor.tapCell(2, CFormEditDlg::ColumnName);
    CPrompt::queueMessageAnswer(QMessageBox::No);
    editor.deleteField();
    // The count is the one in the list's third column: two items have chosen a colour.
    QCOMPARE(CPrompt::shownMessages(),
             QStringList{QStringLiteral(
                 "Do you really want to delete the field ?\n\nField 'Colour' is used in items 2 times")});
    QCOMPARE(editor.fieldList()->topLevelItemCount(), 3);
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    editor.deleteField();
    // The last row went: the new last row is current.
    QCOMPARE(columnTexts(editor.fieldList()), (QStringList{QStringLiteral("User"), QStringLiteral("PIN")}));
    // Row 2 no longer exists, so the current row falls back to 1. PIN is now the last field, hence
    // no moving down.
    QCOMPARE(editor.currentRow(), 1);
    QCOMPARE(editor.currentFieldId(), kFieldPin);
    QVERIFY(!editor.downButton()->isEnabled());
    QCOMPARE(session.doc().archive().formById(kFormName)->fieldCount(), 2);
}

void FormManagerTest::radioValuesKeepOrEmptyChoices()
{
    Session session(*m_env, archive());
    DataLib& lib = session.doc().archive();
    CFormEditDlg editor(session.doc(), kFormName, session.frame());
    editor.show();
    editor.tapCell(2, CFormEditDlg::ColumnName);
    QCOMPARE(editor.paneKind(), CFormEditDlg::PaneValues);
    auto* pane = static_cast<CFieldValuesPane*>(editor.pane());
    QCOMPARE(listTexts(pane->valueList()),
             (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // The pane starts with its first value current, so the value added next lands in row 1.
    QCOMPARE(pane->currentRow(), 0);

    // Adding keeps what the items chose.
    pane->addValue();
    QCOMPARE(pane->generatedName(), QStringLiteral("New value1"));
    endLabelEdit(pane->valueList(), nullptr);
    QCOMPARE(listTexts(pane->valueList()), (QStringList{QStringLiteral("A"), QStringLiteral("New value1"),
                                                        QStringLiteral("B"), QStringLiteral("C")}));
    // Kept over the following steps to look at the stored values after each one, next to what the
    // pane shows.
    const Field* colour = lib.findFieldAnywhere(kFieldColour);
    QCOMPARE(colour->predefinedValues().size(), size_t(4));
    QCOMPARE(toQString(lib.itemById(kFirst)->valueText(kFieldColour)), QStringLiteral("A"));
    QCOMPARE(toQString(lib.itemById(kSecond)->valueText(kFieldColour)), QStringLiteral("B"));

    // Removing "A" empties only the item that had chosen it.
    pane->valueList()->setCurrentRow(0);
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    pane->deleteValue();
    QCOMPARE(CPrompt::shownMessages(), QStringList{QStringLiteral("Do you really want to delete ?")});
    QCOMPARE(listTexts(pane->valueList()),
             (QStringList{QStringLiteral("New value1"), QStringLiteral("B"), QStringLiteral("C")}));
    // "B" moves up a row when "A" goes, yet the second item keeps it. An item must not end up with
    // the value that took the removed row.
    QVERIFY(lib.itemById(kFirst)->valueText(kFieldColour).isEmpty());
    QCOMPARE(toQString(lib.itemById(kSecond)->valueText(kFieldColour)), QStringLiteral("B"));

    // Moving exchanges texts and stores the order.
    pane->moveDown();
    // "New value1" was in row 0 and changes places with "B"; the current row moves along to 1.
    QCOMPARE(listTexts(pane->valueList()),
             (QStringList{QStringLiteral("B"), QStringLiteral("New value1"), QStringLiteral("C")}));
    QCOMPARE(pane->currentRow(), 1);
    QCOMPARE(toQString(colour->predefinedValues().front()), QStringLiteral("B"));

    // Renaming a value keeps the items that had chosen it.
    pane->valueList()->setCurrentRow(0);
    // Opens the label of an existing value, unlike addValue(), so the text ends as a rename and
    // not as a new value.
    pane->valueList()->edit(pane->valueList()->model()->index(0, 0));
    const QString renamed = QStringLiteral("Blue");
    endLabelEdit(pane->valueList(), &renamed);
    QCOMPARE(listTexts(pane->valueList()),
             (QStringList{QStringLiteral("Blue"), QStringLiteral("New value1"), QStringLiteral("C")}));
    QCOMPARE(toQString(colour->predefinedValues().front()), QStringLiteral("Blue"));
    // The item follows the rename. Treated as a removal and an addition, the change would have
    // emptied its choice.
    QCOMPARE(toQString(lib.itemById(kSecond)->valueText(kFieldColour)), QStringLiteral("Blue"));

    // No at the end: the values and the emptied or renamed choices come back.
    CPrompt::queueMessageAnswer(QMessageBox::No);
    editor.accept();
    // The field is looked up anew, so this check does not depend on the earlier pointer outliving
    // the rollback.
    QCOMPARE(lib.findFieldAnywhere(kFieldColour)->predefinedValues().size(), size_t(3));
    QCOMPARE(toQString(lib.itemById(kFirst)->valueText(kFieldColour)), QStringLiteral("A"));
    QCOMPARE(toQString(lib.itemById(kSecond)->valueText(kFieldColour)), QStringLiteral("B"));
    // After a full round of adding, removing, moving and renaming, No leaves an archive that
    // counts as unchanged.
    QVERIFY(!lib.isModified());
}

void FormManagerTest::renameEndedByTappingAnotherRow_data()
{
    QTest::addColumn<bool>("value"); // a predefined value, else a field
    QTest::newRow("field") << false;
    QTest::newRow("value") << true;
}

void FormManagerTest::renameEndedByTappingAnotherRow()
{
    QFETCH(bool, value);
    Session session(*m_env, archive());
    DataLib& lib = session.doc().archive();
    CFormEditDlg editor(session.doc(), kFormName, session.frame());
    editor.show();
    // The click below is aimed at a row's real place on the screen, so the window has to be laid
    // out and shown first.
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QAbstractItemView* list = editor.fieldList();
    CFieldValuesPane* pane = nullptr;
    if (value) {
        editor.tapCell(2, CFormEditDlg::ColumnName);
        pane = static_cast<CFieldValuesPane*>(editor.pane());
        list = pane->valueList();
    }
    // The first row's label is being renamed when another row is tapped.
    const QModelIndex first = list->model()->index(0, 0);
    list->edit(first);
    QLineEdit* open = labelEditor(list);
    QVERIFY(open != nullptr);
    open->setText(QStringLiteral("Renamed"));
    const QModelIndex other = list->model()->index(1, 0);
    // visualRect() is given in viewport coordinates, so the click goes to the viewport. It makes
    // row 1 current and ends the edit of row 0 in one step.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(other).center());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // The end of the edit is reported after the current row has already changed. Code that used
    // the current row instead of the edited one would write "Renamed" over row 1.
    QVERIFY(labelEditor(list) == nullptr);

    // The renamed row is the one that was edited; the tapped one keeps its
    // text, and no choice is lost.
    if (value) {
        QCOMPARE(listTexts(pane->valueList()),
                 (QStringList{QStringLiteral("Renamed"), QStringLiteral("B"), QStringLiteral("C")}));
        const auto& values = lib.findFieldAnywhere(kFieldColour)->predefinedValues();
        QCOMPARE(values.size(), size_t(3));
        QCOMPARE(toQString(values[0]), QStringLiteral("Renamed"));
        QCOMPARE(toQString(values[1]), QStringLiteral("B"));
        // The item that chose "B" shows whether the wrong value was renamed: it would have
        // followed the new text.
        QCOMPARE(toQString(lib.itemById(kSecond)->valueText(kFieldColour)), QStringLiteral("B"));
    } else {
        QCOMPARE(columnTexts(editor.fieldList()),
                 (QStringList{QStringLiteral("Renamed"), QStringLiteral("PIN"), QStringLiteral("Colour")}));
        QCOMPARE(toQString(lib.findFieldAnywhere(kFieldUser)->name()), QStringLiteral("Renamed"));
        QCOMPARE(toQString(lib.findFieldAnywhere(kFieldPin)->name()), QStringLiteral("PIN"));
        // The tap still does its own work: PIN, the tapped field, is current afterwards.
        QCOMPARE(editor.currentFieldId(), kFieldPin);
    }
}

void FormManagerTest::duplicateValueInOtherCaseRefused()
{
    Session session(*m_env, archive());
    DataLib& lib = session.doc().archive();
    CFormEditDlg editor(session.doc(), kFormName, session.frame());
    editor.show();
    editor.tapCell(2, CFormEditDlg::ColumnName);
    auto* pane = static_cast<CFieldValuesPane*>(editor.pane());
    pane->addValue();
    const QString lower = QStringLiteral("b");
    endLabelEdit(pane->valueList(), &lower);
    QCOMPARE(CPrompt::shownMessages(), QStringList{QStringLiteral("Entered text already exists")});
    // The editing reopened; the archive kept its values.
    QVERIFY(labelEditor(pane->valueList()) != nullptr);
    QCOMPARE(lib.findFieldAnywhere(kFieldColour)->predefinedValues().size(), size_t(3));
    const QString empty;
    // Works on the editor that the refusal opened again; if none were open, the helper would fail.
    // Each refused text keeps the same new value waiting for a name.
    endLabelEdit(pane->valueList(), &empty);
    // Messages pile up over the test, so only the last one is looked at.
    QCOMPARE(CPrompt::shownMessages().last(), QStringLiteral("Value is empty"));
    const QString fresh = QStringLiteral("D");
    endLabelEdit(pane->valueList(), &fresh);
    // The value enters below "A", where its row was opened, and the two refused attempts leave no
    // rows behind.
    QCOMPARE(listTexts(pane->valueList()),
             (QStringList{QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("B"), QStringLiteral("C")}));
    QCOMPARE(lib.findFieldAnywhere(kFieldColour)->predefinedValues().size(), size_t(4));
    // Accepting a text ends the adding; later edits in the pane are renames again.
    QVERIFY(!pane->isAdding());
}

void FormManagerTest::renamedValueMustStayUnique_data()
{
    QTest::addColumn<QString>("typed"); // the new text of "A"
    QTest::addColumn<bool>("refused");
    QTest::newRow("another value") << QStringLiteral("B") << true;
    QTest::newRow("another value in other case") << QStringLiteral("b") << true;
    // The value being renamed must be left out of the search for duplicates. Otherwise "A" could
    // not become "a", as it would collide with itself.
    QTest::newRow("its own text in other case") << QStringLiteral("a") << false;
    QTest::newRow("a new text") << QStringLiteral("D") << false;
}

void FormManagerTest::renamedValueMustStayUnique()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    Session session(*m_env, archive());
    DataLib& lib = session.doc().archive();
    CFormEditDlg editor(session.doc(), kFormName, session.frame());
    editor.show();
    editor.tapCell(2, CFormEditDlg::ColumnName);
    auto* pane = static_cast<CFieldValuesPane*>(editor.pane());
    QVERIFY(pane != nullptr);
    pane->valueList()->setCurrentRow(0);
    pane->valueList()->edit(pane->valueList()->model()->index(0, 0));
    endLabelEdit(pane->valueList(), &typed);
    // Fetched after the edit has ended and used by both branches, so it shows the stored values
    // and not those before the rename.
    const auto& values = lib.findFieldAnywhere(kFieldColour)->predefinedValues();
    if (refused) {
        QCOMPARE(CPrompt::shownMessages(), QStringList{QStringLiteral("Entered text already exists")});
        // The editing reopened on the same row; nothing changed.
        QVERIFY(labelEditor(pane->valueList()) != nullptr);
        QCOMPARE(listTexts(pane->valueList()),
                 (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        QCOMPARE(toQString(values[0]), QStringLiteral("A"));
        QCOMPARE(toQString(lib.itemById(kFirst)->valueText(kFieldColour)), QStringLiteral("A"));
        return;
    }
    QVERIFY(CPrompt::shownMessages().isEmpty());
    QVERIFY(labelEditor(pane->valueList()) == nullptr);
    QCOMPARE(listTexts(pane->valueList()), (QStringList{typed, QStringLiteral("B"), QStringLiteral("C")}));
    QCOMPARE(values.size(), size_t(3));
    QCOMPARE(toQString(values[0]), typed);
    // The item that had chosen it follows the new text.
    QCOMPARE(toQString(lib.itemById(kFirst)->valueText(kFieldColour)), typed);
}

void FormManagerTest::linesStayWithinRange_data()
{
    // What the archive holds before the editor opens, against what the control shows: below 1 it
    // shows 1, above 50 it shows 50.
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("0 shows 1") << 0 << 1;
    QTest::newRow("3") << 3 << 3;
    QTest::newRow("50") << 50 << 50;
    QTest::newRow("99 shows 50") << 99 << 50;
}

void FormManagerTest::linesStayWithinRange()
{
    QFETCH(int, stored);
    QFETCH(int, shown);
    Session session(*m_env, archive());
    // Set directly in the archive before the editor is built, because the pane takes its value
    // when it is made. This is how a number outside the range gets there at all.
    session.doc().archive().findFieldAnywhere(kFieldUser)->setLinesShow(stored);
    CFormEditDlg editor(session.doc(), kFormName, session.frame());
    editor.show();
    // User is the current field when the editor opens, and a text field has a lines pane.
    auto* pane = static_cast<CFieldLinesPane*>(editor.pane());
    QVERIFY(pane != nullptr);
    QSpinBox* spin = pane->linesSpin();
    QCOMPARE(spin->value(), shown);
    QCOMPARE(spin->minimum(), 1);
    QCOMPARE(spin->maximum(), 50);
    // Only a change reported by the control reaches the field.
    QCOMPARE(session.doc().archive().findFieldAnywhere(kFieldUser)->linesShow(), stored);
    // A real change is written through at once. Until then a stored 99 stays 99 although 50 is
    // shown, so merely opening the editor does not alter the field.
    spin->setValue(25);
    QCOMPARE(session.doc().archive().findFieldAnywhere(kFieldUser)->linesShow(), 25);
    // Starting from 25, the limit is reached after 25 steps and the other 35 must do nothing. On
    // the way down 49 of the 60 steps lead from 50 to 1.
    for (int i = 0; i < 60; ++i)
        spin->stepUp();
    QCOMPARE(spin->value(), 50);
    QCOMPARE(session.doc().archive().findFieldAnywhere(kFieldUser)->linesShow(), 50);
    for (int i = 0; i < 60; ++i)
        spin->stepDown();
    QCOMPARE(spin->value(), 1);
    QCOMPARE(session.doc().archive().findFieldAnywhere(kFieldUser)->linesShow(), 1);
    // Typed text outside the range is not taken.
    spin->findChild<QLineEdit*>()->selectAll();
    // The first 7 is a valid number, while 77 is above the maximum. Only the range is checked,
    // since which value remains is up to the spin box.
    QTest::keyClicks(spin->findChild<QLineEdit*>(), QStringLiteral("77"));
    QVERIFY(spin->value() >= 1 && spin->value() <= 50);
}

// Provides main() with a QApplication, which the dialogs need. The class is declared in a source
// file, so its moc output is included right after it.
QTEST_MAIN(FormManagerTest)
#include "FormManagerTest.moc"
