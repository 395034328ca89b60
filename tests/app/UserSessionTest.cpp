// Whole sessions of a user through the real main frame and its commands:
// what the tree, the list and the item view show, and what is in the
// archive file when it is opened again in a fresh document.
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "app/CCommandTable.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CPrompt.h"
#include "app/CommandId.h"
#include "app/TextConversion.h"
#include "app/dialogs/CCategoryDlg.h"
#include "app/dialogs/CChangePasswordDlg.h"
#include "app/controls/CColorButton.h"
#include "app/controls/CColorStatic.h"
#include "app/controls/CEditMy.h"
#include "app/dialogs/CFormEditDlg.h"
#include "app/dialogs/CFormManagerDlg.h"
#include "app/dialogs/CNewArchiveDlg.h"
#include "app/dialogs/CNewItemDlg.h"
#include "app/dialogs/CNewPasswordDlg.h"
#include "app/dialogs/CPasswordDlg.h"
#include "app/dialogs/CPropertyPageItemFiles.h"
#include "app/dialogs/CPropertyPageItemOptions.h"
#include "app/dialogs/CPropertyPageOptionsGeneral.h"
#include "app/dialogs/CPropertySheetItem.h"
#include "app/dialogs/CPropertySheetOptions.h"
#include "app/dialogs/CSearchDlg.h"
#include "app/views/CImageFieldBar.h"
#include "app/views/CViewItem.h"
#include "app/views/CViewList.h"
#include "app/views/CViewSearchResult.h"
#include "app/views/CViewTree.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FrameTestSupport.h"
#include "tests/app/PromptTestSupport.h"
#include "tests/app/ScreenshotSupport.h"

namespace {

using frametest::Session;

// Must be the exact name of a form among the built-in ones, because the new item dialog is set by
// looking this text up in its list.
const QString kCardForm = QStringLiteral("Credit Card");
// The one password used to protect things in these tests. The wrong and changed passwords further
// down are chosen to differ from it.
const QString kPassword = QStringLiteral("blue whale 42");

// Answers the next dialog when it is of type D: fill sets it up, then it is
// accepted (its own accept(), which may refuse). Any other dialog is
// cancelled and recorded in wrong.
template <typename D> void answer(std::function<void(D&)> fill, QStringList* wrong = nullptr)
{
    // The lambda runs later, when a command opens its dialog, so fill is held by copy. The list
    // behind wrong is held by pointer and must outlive the queue; the tests pass the member
    // m_wrong.
    CPrompt::queueDialogAnswer([fill, wrong](QDialog& shown) {
        auto* dialog = qobject_cast<D*>(&shown);
        if (dialog == nullptr) {
            // Rejecting the stranger lets the command return instead of leaving the test stuck in
            // a dialog. The class name in the list then tells which dialog came.
            if (wrong != nullptr)
                *wrong << QString::fromLatin1(shown.metaObject()->className());
            return int(QDialog::Rejected);
        }
        // An empty function means the dialog is accepted as it opens, as the new archive dialog is
        // in buildWallet.
        if (fill)
            fill(*dialog);
        dialog->accept();
        // The result is read back, not assumed. If accept refuses the input, a fresh dialog still
        // has the rejected result and the command sees a cancel.
        return dialog->result();
    });
}

// Queued behind the expected answers: any further dialog is cancelled and
// named in wrong.
void catchUnexpected(QStringList* wrong)
{
    // Answers are taken in the order they were queued, so this one has to be queued last. Queued
    // earlier, it would cancel a dialog the test expects.
    CPrompt::queueDialogAnswer([wrong](QDialog& shown) {
        *wrong << QStringLiteral("unexpected ") + QString::fromLatin1(shown.metaObject()->className());
        return int(QDialog::Rejected);
    });
}

void answerNewPassword(const QString& password)
{
    // Both fields get the same text, because the password is entered a second time as a
    // confirmation.
    answer<CNewPasswordDlg>([password](CNewPasswordDlg& d) {
        d.passwordEdit()->setText(password);
        d.confirmationEdit()->setText(password);
    });
}

void answerPassword(const QString& password)
{
    answer<CPasswordDlg>([password](CPasswordDlg& d) { d.passwordEdit()->setText(password); });
}

QStringList childTexts(const QTreeWidgetItem* node)
{
    QStringList texts;
    // A null node gives an empty list, so a node that is not found shows up as a failed comparison
    // and not as a crash.
    for (int i = 0; node != nullptr && i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

// The node below the root whose path of texts is given ("Bank", "Visa");
// the categories on the way are expanded (their children are made then).
QTreeWidgetItem* nodeAt(CViewTree& tree, const QStringList& path)
{
    // Starts at the root, which has the identifier 0. For {"Bank", "Visa"} the root is expanded
    // and searched for Bank, then Bank is expanded and searched for Visa; Visa itself is not
    // expanded. An empty path returns the root.
    QTreeWidgetItem* node = tree.findNode(0);
    for (const QString& name : path) {
        // Expansion can be refused, for instance when locked content is not opened. The search
        // then ends with null, just as for a name that does not exist.
        if (node == nullptr || !tree.requestExpansion(node, true))
            return nullptr;
        QTreeWidgetItem* next = nullptr;
        // The first child with the text wins. Where two nodes share a name, as the two Banks do
        // after a paste, callers have to use identifiers or positions.
        for (int i = 0; i < node->childCount() && next == nullptr; ++i) {
            if (node->child(i)->text(0) == name)
                next = node->child(i);
        }
        node = next;
    }
    return node;
}

int32_t idAt(CViewTree& tree, const QStringList& path)
{
    QTreeWidgetItem* node = nodeAt(tree, path);
    // Not found is -1 because 0 is the root. Callers that need a real node therefore test for a
    // value above 0.
    return node != nullptr ? CViewTree::idOf(node) : -1;
}

QString textOf(const QWidget* control)
{
    // Handles the kinds of control that can hold a value in a row. Any other control, and null
    // too, gives an empty text.
    if (const auto* edit = qobject_cast<const CEditMy*>(control))
        return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    return {};
}

// What the item view shows: field name -> value, from the field rows.
QMap<QString, QString> shownValues(const CViewItem& view)
{
    QMap<QString, QString> values;
    for (const auto& row : view.rows()) {
        // Rows with field identifier 0 belong to no field and have no name to be listed under.
        if (row.fieldId == 0)
            continue;
        // An empty value shows its label alone.
        const bool text =
            row.value != nullptr && (row.controlId == CViewItem::kTextId || row.controlId == CViewItem::kEditId);
        if (!text && row.label == nullptr)
            continue;
        // A field may have a label row and a value row. The label row enters an empty value only
        // if the name is not there yet, while a value row overwrites it. With "Number" the result
        // is therefore the typed number whichever row comes first, and a field with a label alone
        // still appears, with an empty value.
        for (const auto& field : view.displaySet().fields) {
            if (field.id == row.fieldId && (text || !values.contains(field.name)))
                values.insert(field.name, text ? textOf(row.value.get()) : QString());
        }
    }
    return values;
}

// Finds the field's identifier by its name, then the edit row with that identifier. The result is
// null when the field is unknown or has no edit control, as when the item is only being viewed.
CEditMy* editOf(const CViewItem& view, const QString& fieldName)
{
    for (const auto& field : view.displaySet().fields) {
        if (field.name != fieldName)
            continue;
        for (const auto& row : view.rows()) {
            if (row.fieldId == field.id && row.controlId == CViewItem::kEditId)
                return qobject_cast<CEditMy*>(row.value.get());
        }
    }
    return nullptr;
}

// The picture of the item's image field, null when it has none.
QImage pictureOf(DataLib& archive, int32_t itemId)
{
    // Goes from the item to its form, because the type of a field is kept in the form while the
    // data is kept with the item. A missing item or form gives a null picture.
    Item* item = archive.itemById(itemId);
    const Form* form = item != nullptr ? archive.formById(item->form()) : nullptr;
    if (form == nullptr)
        return {};
    for (const auto& field : form->fields()) {
        ByteBuffer bytes;
        // An image field without readable data is passed over, so the result comes from the first
        // image field that has a picture file.
        if (field->type() == FIELD_IMAGE && item->fieldFileData(field->id(), bytes) == 0) {
            QImage picture;
            picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
            return picture;
        }
    }
    return {};
}

bool run(Session& session, int command)
{
    // Goes through the command table like a menu entry. The result tells whether the command ran,
    // not whether it achieved its aim: a lock that fails or a delete that is cancelled still
    // returns true below.
    return session.frame()->commands().execute(command);
}

// Selects a node as a tap on it does (the tree has the focus).
bool select(Session& session, int32_t id)
{
    // Commands act on the active view, so the tree has to be active as well as the node selected.
    CViewTree* tree = session.frame()->viewTree();
    session.doc().selection().setActiveView(CKestrovaDoc::ViewTree);
    if (!tree->selectNode(id))
        return false;
    // Set once more after the selection, so that the tree is the active view whatever selectNode
    // did. The pending events are then processed, so callers find the panes up to date.
    session.doc().selection().setActiveView(CKestrovaDoc::ViewTree);
    QApplication::processEvents();
    return true;
}

} // namespace

class UserSessionTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row, so each row has its own settings and document folder and cannot
    // find a wallet saved by another.
    void init()
    {
        m_env = std::make_unique<apptest::Environment>();
        m_wrong.clear();
    }
    // The prompts are emptied before the environment goes, so no queued answer is left for the
    // next row.
    void cleanup()
    {
        CPrompt::reset();
        m_env.reset();
    }

    void newArchiveWithCardIsSavedAndReopened_data();
    void newArchiveWithCardIsSavedAndReopened();
    void protectedCategoryLocksAcrossSaving_data();
    void protectedCategoryLocksAcrossSaving();
    void searchOpensTheItemAndLeavesTheArchive_data();
    void searchOpensTheItemAndLeavesTheArchive();
    void cutCopyAndPasteKeepAttachedFiles_data();
    void cutCopyAndPasteKeepAttachedFiles();
    void changedPasswordIsTheOnlyOne_data();
    void changedPasswordIsTheOnlyOne();
    void fieldAddedToFormInUseShowsEmpty();
    void languageSwitchRelabelsTheMenus();
    void autosaveKeepsWhatIsBeingTyped();
    void failedLockLeavesTheArchiveOpen();
    void lockedContentIsDeletedOnlyWithThePassword();

private:
    // buildWallet gives Save As the name "wallet" without an extension. That the file is found
    // here shows that the command adds ".arch".
    QString walletPath() const { return m_env->documents() + QStringLiteral("wallet.arch"); }
    // Builds Bank/Visa with a card form through the commands and saves it as
    // "wallet"; returns the identifier of Visa (0 on failure). With
    // saveWhileEditing the item view is still in edit mode when Save As runs.
    int32_t buildWallet(Session& session, bool saveWhileEditing = false);
    // Adds an item of the form to the category through New item; the item
    // view then shows it in edit mode. 0 on failure.
    int32_t newItem(Session& session, int32_t category, const QString& name, const QString& form);
    // Attaches the file to the item through its properties' Files page.
    bool attachFile(Session& session, int32_t item, const QString& path);
    // Protects the category through its properties under kPassword (asked
    // for when none is held). The queued answers and messages are dropped.
    bool protect(Session& session, int32_t category);
    void catchUnexpectedDialogs() { catchUnexpected(&m_wrong); }

    // Owns the folders and settings a session works in. Sessions are local to a test and so are
    // gone before cleanup releases this.
    std::unique_ptr<apptest::Environment> m_env;
    // Class names of dialogs that came at the wrong time. Tests compare it with an empty list, so
    // a failure names the dialog.
    QStringList m_wrong;
};

int32_t UserSessionTest::newItem(Session& session, int32_t category, const QString& name, const QString& form)
{
    // The new item goes into the selected category, so the selection must come before the command.
    if (!select(session, category))
        return 0;
    answer<CNewItemDlg>(
        [name, form](CNewItemDlg& d) {
            d.nameEdit()->setText(name);
            // If the form name is not found the index becomes -1 and no form is selected.
            d.formList()->setCurrentIndex(d.formList()->findText(form));
        },
        &m_wrong);
    if (!run(session, CmdNewItem))
        return 0;
    QApplication::processEvents();
    CViewItem* view = session.frame()->viewItem();
    const int32_t id = session.doc().selection().shownItemId();
    // The view must show an item and be in edit mode, because callers write into its edit fields
    // straight after this.
    if (view == nullptr || !view->editMode() || id == 0)
        return 0;
    const Item* item = session.doc().archive().itemById(id);
    // Compares the name as well, so an item that was already on show before the command is not
    // taken for the new one.
    return item != nullptr && toQString(item->name()) == name ? id : 0;
}

bool UserSessionTest::attachFile(Session& session, int32_t item, const QString& path)
{
    if (!select(session, item))
        return false;
    // The file name is queued before the sheet's answer because addFile asks for it while that
    // answer is still running.
    CPrompt::queueFileName(path);
    answer<CPropertySheetItem>(
        [](CPropertySheetItem& sheet) {
            sheet.initialise();
            sheet.setActivePage(sheet.filesPage());
            sheet.filesPage()->addFile();
        },
        &m_wrong);
    return run(session, CmdProperties);
}

bool UserSessionTest::protect(Session& session, int32_t category)
{
    if (!select(session, category))
        return false;
    answer<CCategoryDlg>([](CCategoryDlg& d) { d.protectBox()->click(); }, &m_wrong);
    // A new password is asked for only when the archive holds none. Queued without need, this
    // answer would stay in front of the others and meet the wrong dialog.
    if (session.doc().archive().currentPassword().isEmpty())
        answerNewPassword(kPassword);
    catchUnexpectedDialogs();
    const bool ran = run(session, CmdProperties);
    // The unexpected-dialog answer is normally still in the queue here. If it stayed, it would
    // take the first dialog the calling test expects.
    CPrompt::reset();
    apptest::resetPrompts();
    return ran;
}

// Stops at the first step that fails and returns 0, which is never an item's identifier because it
// belongs to the root. The dialogs that did not fit are in m_wrong, so callers can see where it
// went wrong.
int32_t UserSessionTest::buildWallet(Session& session, bool saveWhileEditing)
{
    CViewTree* tree = session.frame()->viewTree();
    // A new archive from the built-in forms.
    answer<CNewArchiveDlg>({}, &m_wrong);
    if (!run(session, CmdNewArchive))
        return 0;
    // With the root selected, the new category is created at the top level.
    if (!select(session, 0))
        return 0;
    answer<CCategoryDlg>([](CCategoryDlg& d) { d.nameEdit()->setText(QStringLiteral("Bank")); }, &m_wrong);
    if (!run(session, CmdNewCategory))
        return 0;
    const int32_t bank = idAt(*tree, {QStringLiteral("Bank")});
    if (bank <= 0)
        return 0;
    const int32_t visa = newItem(session, bank, QStringLiteral("Visa"), kCardForm);
    CViewItem* view = session.frame()->viewItem();
    // The identifier is checked in the tree too, so the archive and the tree must agree on the new
    // item before values are entered.
    if (visa <= 0 || idAt(*tree, {QStringLiteral("Bank"), QStringLiteral("Visa")}) != visa)
        return 0;
    // The edit controls exist only in edit mode, which newItem has left switched on.
    CEditMy* number = editOf(*view, QStringLiteral("Number"));
    CEditMy* holder = editOf(*view, QStringLiteral("Card Holder"));
    if (number == nullptr || holder == nullptr)
        return 0;
    number->setText(QStringLiteral("4111 1111 1111 1111"));
    holder->setText(QStringLiteral("J. Smith"));
    // Leaving edit mode stores the values; Save stores them as well.
    if (!saveWhileEditing && (!run(session, CmdEditItem) || view->editMode()))
        return 0;
    // Queued just before the command that asks for it. The name has no extension on purpose, see
    // walletPath.
    CPrompt::queueFileName(m_env->documents() + QStringLiteral("wallet"));
    if (!run(session, CmdSaveAs))
        return 0;
    return visa;
}

void UserSessionTest::newArchiveWithCardIsSavedAndReopened_data()
{
    QTest::addColumn<bool>("saveWhileEditing");
    QTest::newRow("edit mode left first") << false;
    QTest::newRow("saved while editing") << true;
}

// The first session has its own block and is closed at the end of it. What the second session
// shows can therefore come only from the file and the settings, not from memory.
void UserSessionTest::newArchiveWithCardIsSavedAndReopened()
{
    QFETCH(bool, saveWhileEditing);
    int32_t visa = 0;
    {
        Session session(*m_env, QString());
        QVERIFY(session.frame() != nullptr);
        visa = buildWallet(session, saveWhileEditing);
        // Checked before the identifier, so that a surprise dialog is reported by name and not
        // merely as a failed build.
        QCOMPARE(m_wrong, QStringList());
        QVERIFY(visa != 0);
        // Save As must leave nothing unsaved, also in the row where the values were still being
        // edited when it ran.
        QVERIFY(!session.doc().archive().isModified());
        QCOMPARE(session.doc().archiveTitle(), QStringLiteral("wallet"));
        // The list beside the tree shows Bank's content.
        QVERIFY(select(session, idAt(*session.frame()->viewTree(), {QStringLiteral("Bank")})));
        QCOMPARE(session.frame()->viewList()->topLevelItemCount(), 1);
        QCOMPARE(session.frame()->viewList()->topLevelItem(0)->text(0), QStringLiteral("Visa"));
        QVERIFY(select(session, visa));
        QCOMPARE(session.doc().settings().text(CSettings::OpenFile), walletPath());
        // The item view shows what was typed.
        const QMap<QString, QString> shown = shownValues(*session.frame()->viewItem());
        QCOMPARE(shown.value(QStringLiteral("Number")), QStringLiteral("4111 1111 1111 1111"));
    }
    QVERIFY(QFile::exists(walletPath()));
    Session again(*m_env, walletPath());
    CViewTree* tree = again.frame()->viewTree();
    QCOMPARE(childTexts(tree->findNode(0)), QStringList(QStringLiteral("Bank")));
    // The identifier is the same as before saving, so it can be used to find an item again in a
    // later session.
    QCOMPARE(idAt(*tree, {QStringLiteral("Bank"), QStringLiteral("Visa")}), visa);
    QVERIFY(select(again, visa));
    CViewItem* view = again.frame()->viewItem();
    QVERIFY(view != nullptr);
    const QMap<QString, QString> shown = shownValues(*view);
    QCOMPARE(shown.value(QStringLiteral("Number")), QStringLiteral("4111 1111 1111 1111"));
    QCOMPARE(shown.value(QStringLiteral("Card Holder")), QStringLiteral("J. Smith"));
    QCOMPARE(shown.value(QStringLiteral("Expires")), QString());
    const Item* item = again.doc().archive().itemById(visa);
    QVERIFY(item != nullptr);
    // The item holds only the identifier of its form, so this shows that the link still leads to
    // the right form after loading.
    QCOMPARE(toQString(again.doc().archive().formById(item->form())->name()), kCardForm);
    apptest::saveShot(*again.frame(), QStringLiteral("UserSession_reopenedCard"));
}

void UserSessionTest::protectedCategoryLocksAcrossSaving_data()
{
    // Two independent choices give four rows: what is protected, and whether a wrong password is
    // tried before the right one.
    QTest::addColumn<bool>("wholeCategory");
    QTest::addColumn<bool>("wrongFirst");
    QTest::newRow("category, right password") << true << false;
    QTest::newRow("category, wrong then right") << true << true;
    QTest::newRow("item, right password") << false << false;
    QTest::newRow("item, wrong then right") << false << true;
}

void UserSessionTest::protectedCategoryLocksAcrossSaving()
{
    QFETCH(bool, wholeCategory);
    QFETCH(bool, wrongFirst);
    int32_t visa = 0;
    int32_t bank = 0;
    {
        Session session(*m_env, QString());
        visa = buildWallet(session);
        QVERIFY(visa != 0);
        bank = idAt(*session.frame()->viewTree(), {QStringLiteral("Bank")});
        // Protecting Bank must reach Visa inside it, while protecting Visa alone must leave Bank
        // unprotected. The checks on Visa after the branches are the same for both ways.
        if (wholeCategory) {
            QVERIFY(protect(session, bank));
            QVERIFY(session.doc().archive().findCategory(bank)->encrypted() != 0);
        } else {
            // The item alone, through its properties.
            QVERIFY(select(session, visa));
            answer<CPropertySheetItem>(
                [](CPropertySheetItem& sheet) {
                    sheet.initialise();
                    sheet.setActivePage(sheet.optionsPage());
                    sheet.optionsPage()->protectBox()->click();
                },
                &m_wrong);
            // This archive holds no password yet, so protecting the item makes the program ask for
            // a new one. It is queued behind the sheet because it is asked for after the sheet's
            // box is clicked.
            answerNewPassword(kPassword);
            catchUnexpectedDialogs();
            QVERIFY(run(session, CmdProperties));
            QVERIFY(session.doc().archive().findCategory(bank)->encrypted() == 0);
        }
        QCOMPARE(m_wrong, QStringList());
        QVERIFY(session.doc().isProtectedId(visa));
        QVERIFY(session.doc().archive().itemById(visa)->encrypted() != 0);
        QVERIFY(run(session, CmdSave));
        QVERIFY(!session.doc().archive().isModified());
    }
    // Drops the unexpected-dialog answer of the first session, which would otherwise cancel the
    // password dialog of the next.
    CPrompt::reset();
    apptest::resetPrompts();
    Session again(*m_env, walletPath());
    CMainFrame* frame = again.frame();
    CViewTree* tree = frame->viewTree();
    // The password is not in the file, so a new session begins locked although the last one ended
    // open.
    QVERIFY(again.doc().archive().isLocked());
    // The file holds no value in clear.
    QFile file(walletPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Save As had written the number before it was protected. Reading the raw bytes shows that the
    // later save left no copy of it behind.
    QVERIFY(!file.readAll().contains("4111"));

    // Opening the locked content asks for the password: expanding the
    // category, or showing the item.
    const auto open = [&]() -> bool {
        if (wholeCategory)
            return tree->requestExpansion(tree->findNode(bank), true);
        // Selecting a locked item succeeds even if the password is refused, because the view then
        // shows the notice. The state of the archive has to be asked for as well.
        return select(again, visa) && !again.doc().archive().isLocked();
    };
    int seen = 0;
    if (wrongFirst) {
        // A wrong password is refused with a message; then the dialog is
        // cancelled.
        CPrompt::queueDialogAnswer([&seen](QDialog& shown) {
            auto* d = qobject_cast<CPasswordDlg*>(&shown);
            if (d == nullptr)
                return int(QDialog::Rejected);
            ++seen;
            d->passwordEdit()->setText(QStringLiteral("not it"));
            d->accept();
            if (d->result() == QDialog::Accepted)
                return int(QDialog::Accepted);
            d->reject();
            return d->result();
        });
        catchUnexpectedDialogs();
        (void)open();
        QVERIFY2(seen == 1, qPrintable(m_wrong.join(QLatin1Char(','))));
        QVERIFY(CPrompt::shownMessages().contains(QStringLiteral("Incorrect password")));
        QVERIFY(again.doc().archive().isLocked());
        // The refusal looks different in each case. A category stays closed in the tree, while an
        // item is selected but shows the lock notice in place of its values.
        if (wholeCategory)
            QVERIFY(!tree->findNode(bank)->isExpanded());
        else
            QVERIFY(frame->viewItem()->lockNoticeShown());
        QVERIFY2(m_wrong.isEmpty(), qPrintable(m_wrong.join(QLatin1Char(','))));
        // The unexpected-dialog answer is still first in the queue and would cancel the dialog
        // that the right password is meant for.
        CPrompt::reset();
        apptest::resetPrompts();
    }
    answerPassword(kPassword);
    catchUnexpectedDialogs();
    QVERIFY(open());
    QVERIFY(!again.doc().archive().isLocked());
    QTreeWidgetItem* bankNode = tree->findNode(bank);
    // Needed for the item case, where nothing has expanded Bank yet on request. In the category
    // case it is open already and the call must simply succeed.
    QVERIFY(tree->requestExpansion(bankNode, true));
    QCOMPARE(childTexts(bankNode), QStringList(QStringLiteral("Visa")));
    QVERIFY(select(again, visa));
    CViewItem* view = frame->viewItem();
    QVERIFY(view != nullptr);
    QVERIFY(!view->lockNoticeShown());
    QCOMPARE(shownValues(*view).value(QStringLiteral("Number")), QStringLiteral("4111 1111 1111 1111"));
    QCOMPARE(m_wrong, QStringList());

    // Lock again. A protected item in an open category stays selected and
    // shows the notice; in a protected category the branch closes.
    QVERIFY(run(again, CmdLockUnlock));
    QApplication::processEvents();
    QVERIFY(again.doc().archive().isLocked());
    if (wholeCategory) {
        QVERIFY(!bankNode->isExpanded());
        // Visa's node is hidden when the branch closes, so the selection moves up to Bank and the
        // pane shows that the category is locked. Visa is then selected again to bring both cases
        // to the same state.
        QCOMPARE(tree->currentId(), bank);
        QCOMPARE(frame->paneKind(1), int(CPaneView::KindCategoryLock));
        QVERIFY(tree->selectNode(visa));
        QApplication::processEvents();
    }
    QCOMPARE(tree->currentId(), visa);
    // Looked up again and not kept from before the lock, because in the category case the pane
    // showed a different kind of view in between.
    view = frame->viewItem();
    QVERIFY(view != nullptr);
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindItem));
    QVERIFY(view->lockNoticeShown());
    QCOMPARE(view->lockNotice()->text(), QStringLiteral("Item is locked !"));
    // Looks through the values of every field shown, so the number must not appear under another
    // field name either.
    QVERIFY(!shownValues(*view).values().contains(QStringLiteral("4111 1111 1111 1111")));
    apptest::saveShot(*frame, QStringLiteral("UserSession_lockedItem"));
    // Unlocking and locking change how the content is held, but must not count as a change that
    // needs saving.
    QVERIFY(!again.doc().archive().isModified());
}

void UserSessionTest::searchOpensTheItemAndLeavesTheArchive_data()
{
    // The three rows differ only in how the found row is opened. Each must end with the same item
    // shown.
    QTest::addColumn<QString>("how");
    QTest::newRow("Open command") << QStringLiteral("command");
    QTest::newRow("double tap") << QStringLiteral("double tap");
    QTest::newRow("Enter") << QStringLiteral("Enter");
}

void UserSessionTest::searchOpensTheItemAndLeavesTheArchive()
{
    QFETCH(QString, how);
    int32_t visa = 0;
    {
        Session session(*m_env, QString());
        visa = buildWallet(session);
        QVERIFY(visa != 0);
    }
    QFile before(walletPath());
    QVERIFY(before.open(QIODevice::ReadOnly));
    // The bytes of the saved file are kept for a comparison at the end, which shows that searching
    // writes nothing to it.
    const QByteArray bytes = before.readAll();
    before.close();

    Session session(*m_env, walletPath());
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    // "Smith" occurs in the Card Holder value and not in the name "Visa", so the hit shows that
    // field values are searched.
    answer<CSearchDlg>([](CSearchDlg& d) { d.searchEdit()->setText(QStringLiteral("Smith")); }, &m_wrong);
    QVERIFY(run(session, CmdFind));
    QCOMPARE(m_wrong, QStringList());
    QApplication::processEvents();
    // existingNode is used here so that the node must be there already as a result of the search
    // command.
    QTreeWidgetItem* searchNode = tree->existingNode(CViewTree::kFirstSearchId);
    QVERIFY(searchNode != nullptr);
    QCOMPARE(tree->currentId(), CViewTree::kFirstSearchId);
    CViewSearchResult* results = frame->viewSearchResult();
    QVERIFY(results != nullptr);
    QCOMPARE(results->topLevelItemCount(), 1);
    QCOMPARE(results->topLevelItem(0)->text(0), QStringLiteral("Visa"));

    // A tap selects the row; the row is then opened.
    QTreeWidgetItem* row = results->topLevelItem(0);
    const QRect cell = results->visualItemRect(row);
    // A point ten pixels to the right of the icon, at middle height, so the tap lands on the label
    // and not on the icon.
    const QPoint label(cell.left() + results->iconSize().width() + 10, cell.center().y());
    QTest::mouseClick(results->viewport(), Qt::LeftButton, Qt::NoModifier, label);
    QApplication::processEvents();
    QVERIFY(row->isSelected());
    // The tap changes the document's current item to Visa while the tree still stands on the
    // search node. The open command below relies on that current item.
    QCOMPARE(session.doc().selection().currentId(), visa);
    // A tap on the label does not open a search result.
    QCOMPARE(tree->currentId(), CViewTree::kFirstSearchId);
    if (how == QLatin1String("command"))
        QVERIFY(run(session, CmdOpenSearchResult));
    else if (how == QLatin1String("double tap"))
        QTest::mouseDClick(results->viewport(), Qt::LeftButton, Qt::NoModifier, label);
    else
        QTest::keyClick(results, Qt::Key_Return);
    QApplication::processEvents();
    QCOMPARE(tree->currentId(), visa);
    CViewItem* view = frame->viewItem();
    QVERIFY(view != nullptr);
    QCOMPARE(session.doc().selection().shownItemId(), visa);
    QCOMPARE(shownValues(*view).value(QStringLiteral("Card Holder")), QStringLiteral("J. Smith"));
    // The item may be in either pane, depending on the layout, so both are accepted.
    QVERIFY(frame->paneKind(0) == CPaneView::KindItem || frame->paneKind(1) == CPaneView::KindItem);

    // Deleting the search node asks, then leaves the archive as it was.
    QVERIFY(select(session, CViewTree::kFirstSearchId));
    // Queued for the confirmation question. The node holds results and not items, so answering yes
    // must remove it without touching Visa.
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    QVERIFY(run(session, CmdDelete));
    QVERIFY(tree->existingNode(CViewTree::kFirstSearchId) == nullptr);
    QCOMPARE(tree->currentId(), 0);
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindList));
    QVERIFY(session.doc().archive().itemById(visa) != nullptr);
    QVERIFY(!session.doc().archive().isModified());
    // With nothing changed the save command is expected not to run, which execute reports as
    // false.
    QVERIFY(!run(session, CmdSave));
    QFile after(walletPath());
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
}

void UserSessionTest::cutCopyAndPasteKeepAttachedFiles_data()
{
    QTest::addColumn<bool>("protectBank");
    QTest::newRow("plain") << false;
    QTest::newRow("Bank protected") << true;
}

void UserSessionTest::cutCopyAndPasteKeepAttachedFiles()
{
    QFETCH(bool, protectBank);
    const QString attachment = m_env->path(QStringLiteral("receipt.txt"));
    // 26 bytes repeated 40 times give 1040 bytes, which are compared in full after export.
    const QByteArray content = QByteArray("Receipt of the card, 2026\n").repeated(40);
    {
        // The block closes the file, so its content is written out before the program reads it.
        QFile file(attachment);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QString photo = m_env->path(QStringLiteral("photo.png"));
    {
        // Its size of 64 by 48 pixels is what the stored picture is compared with at the end.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        QVERIFY(image.save(photo));
    }
    int32_t visa = 0;
    int32_t owner = 0;
    {
        Session session(*m_env, QString());
        CViewTree* tree = session.frame()->viewTree();
        visa = buildWallet(session);
        QVERIFY(visa != 0);
        const int32_t bank = idAt(*tree, {QStringLiteral("Bank")});
        // A file attached through the item's properties.
        QVERIFY(attachFile(session, visa, attachment));
        QCOMPARE(m_wrong, QStringList());
        QCOMPARE(session.doc().archive().itemById(visa)->fileIds().size(), size_t(1));
        // A contact with a photo put in through the item view.
        owner = newItem(session, bank, QStringLiteral("Owner"), QStringLiteral("Contact"));
        QVERIFY(owner != 0);
        CViewItem* view = session.frame()->viewItem();
        CImageFieldBar* bar = nullptr;
        for (const auto& row : view->rows()) {
            // The row of the image field carries the picture bar as its extra control. It exists
            // while the item is in edit mode, which newItem has switched on.
            if (row.extra != nullptr)
                bar = row.extra.get();
        }
        QVERIFY(bar != nullptr);
        // insertPicture asks for a file name, so the name must be waiting when it is called.
        CPrompt::queueFileName(photo);
        bar->insertPicture();
        // Leaves edit mode, which stores the picture with the item. Before that it need not be in
        // the archive, so pictureOf comes after.
        QVERIFY(run(session, CmdEditItem));
        QVERIFY(!pictureOf(session.doc().archive(), owner).isNull());
        if (protectBank) {
            // Protected after the file and the photo were added, so both have to survive being
            // protected, copied, moved and saved.
            QVERIFY(protect(session, bank));
            QVERIFY(session.doc().isProtectedId(owner));
        }

        // A second category, Shops.
        QVERIFY(select(session, 0));
        answer<CCategoryDlg>([](CCategoryDlg& d) { d.nameEdit()->setText(QStringLiteral("Shops")); }, &m_wrong);
        QVERIFY(run(session, CmdNewCategory));
        const int32_t shops = idAt(*tree, {QStringLiteral("Shops")});
        QVERIFY(shops > 0);

        // Copy Bank (Visa with its file, Owner with the photo) to the top
        // level.
        QVERIFY(select(session, bank));
        QVERIFY(run(session, CmdCopy));
        QVERIFY(select(session, 0));
        QVERIFY(run(session, CmdPaste));
        QCOMPARE(childTexts(tree->findNode(0)),
                 (QStringList{QStringLiteral("Bank"), QStringLiteral("Bank"), QStringLiteral("Shops")}));
        // Cut the original Visa and paste it into Shops.
        QVERIFY(select(session, visa));
        QVERIFY(run(session, CmdCut));
        QVERIFY(select(session, shops));
        QVERIFY(run(session, CmdPaste));
        // A cut and paste moves the item and keeps its identifier. The copied items get new ones,
        // which is checked after reopening.
        QCOMPARE(session.doc().archive().itemById(visa)->category(), shops);
        // The original Owner goes; its copy keeps the photo they shared.
        QVERIFY(select(session, owner));
        CPrompt::queueMessageAnswer(QMessageBox::Yes);
        QVERIFY(run(session, CmdDelete));
        QVERIFY(session.doc().archive().itemById(owner) == nullptr);
        QCOMPARE(m_wrong, QStringList());
        QVERIFY(run(session, CmdSave));
        QVERIFY(!session.doc().archive().isModified());
    }
    Session again(*m_env, walletPath());
    CViewTree* tree = again.frame()->viewTree();
    DataLib& archive = again.doc().archive();
    if (protectBank) {
        QVERIFY(archive.isLocked());
        // The archive is locked after loading, so the lock command asks for the password and opens
        // it.
        answerPassword(kPassword);
        QVERIFY(run(again, CmdLockUnlock));
        QVERIFY(!archive.isLocked());
    }
    QTreeWidgetItem* root = tree->findNode(0);
    QCOMPARE(childTexts(root), (QStringList{QStringLiteral("Bank"), QStringLiteral("Bank"), QStringLiteral("Shops")}));
    QCOMPARE(idAt(*tree, {QStringLiteral("Shops"), QStringLiteral("Visa")}), visa);
    // The original Bank is empty now; the copy has a Visa and an Owner of
    // its own.
    QTreeWidgetItem* first = root->child(0);
    QTreeWidgetItem* copyBank = root->child(1);
    // Children are made on expansion, so the child count means nothing until both branches have
    // been opened.
    QVERIFY(tree->requestExpansion(first, true));
    QVERIFY(tree->requestExpansion(copyBank, true));
    // Two nodes of the same name may come in either order. After the swap first is the empty
    // original and copyBank the one with content.
    if (first->childCount() > 0)
        std::swap(first, copyBank);
    QCOMPARE(childTexts(first), QStringList());
    QCOMPARE(childTexts(copyBank), (QStringList{QStringLiteral("Owner"), QStringLiteral("Visa")}));
    // The comparison above fixed the order as Owner, then Visa, so the positions can be used here.
    const int32_t copyOwner = CViewTree::idOf(copyBank->child(0));
    const int32_t copyVisa = CViewTree::idOf(copyBank->child(1));
    QVERIFY(copyVisa != visa && copyOwner != owner);
    QVERIFY(archive.itemById(owner) == nullptr);

    const QImage original(photo);
    // Returns a short text instead of the content when a step fails, and the comparison then shows
    // which step it was. The test macros return no value and so cannot be used in a lambda that
    // has to return one.
    const auto exported = [&](int32_t itemId) -> QByteArray {
        const Item* item = archive.itemById(itemId);
        if (item == nullptr || item->fileIds().size() != 1)
            return QByteArray("no single file");
        // The identifier is part of the name, so the moved item and the copy are exported to
        // separate files.
        const QString out = m_env->path(QStringLiteral("out%1").arg(itemId));
        if (archive.exportFile(item->fileIds().front(), toDLString(out)) != 0)
            return QByteArray("export failed");
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    };
    for (const int32_t id : {visa, copyVisa}) {
        const Item* item = archive.itemById(id);
        QVERIFY(item != nullptr);
        // The first field of the card form is Number, so its value must be intact in the moved
        // item and in the copy.
        QCOMPARE(toQString(item->valueText(archive.formById(item->form())->fields()[0]->id())),
                 QStringLiteral("4111 1111 1111 1111"));
        QCOMPARE(exported(id), content);
    }
    for (const int32_t id : {copyOwner}) {
        // The photo belonged to the deleted Owner as well. That it still loads shows that deleting
        // one user of a file leaves it for the other.
        QCOMPARE(pictureOf(archive, id).size(), original.size());
        // The item view shows the picture of both.
        QVERIFY(select(again, id));
        bool pictureShown = false;
        for (const auto& row : again.frame()->viewItem()->rows())
            pictureShown = pictureShown || (row.controlId == CViewItem::kPictureId && row.value != nullptr);
        QVERIFY(pictureShown);
    }
}

void UserSessionTest::changedPasswordIsTheOnlyOne_data()
{
    QTest::addColumn<bool>("changedWhileLocked");
    QTest::addColumn<QString>("tried");
    QTest::addColumn<bool>("opens");
    // Each way of changing the password is tried with the new and the old one. The new one must
    // open the archive and the old one must not.
    QTest::newRow("unlocked, new password") << false << QStringLiteral("green frog 7") << true;
    QTest::newRow("unlocked, old password") << false << kPassword << false;
    QTest::newRow("locked, new password") << true << QStringLiteral("green frog 7") << true;
    QTest::newRow("locked, old password") << true << kPassword << false;
}

void UserSessionTest::changedPasswordIsTheOnlyOne()
{
    QFETCH(bool, changedWhileLocked);
    QFETCH(QString, tried);
    QFETCH(bool, opens);
    const QString newPassword = QStringLiteral("green frog 7");
    const QString attachment = m_env->path(QStringLiteral("pin.txt"));
    // 11 bytes repeated 100 times give 1100 bytes to compare after the password change.
    const QByteArray content = QByteArray("PIN letter\n").repeated(100);
    {
        QFile file(attachment);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    int32_t visa = 0;
    int32_t bank = 0;
    {
        Session session(*m_env, QString());
        visa = buildWallet(session);
        QVERIFY(visa != 0);
        // Attached before Bank is protected, so the file is part of what the password change has
        // to carry over.
        QVERIFY(attachFile(session, visa, attachment));
        bank = idAt(*session.frame()->viewTree(), {QStringLiteral("Bank")});
        QVERIFY(protect(session, bank));
        QVERIFY(run(session, CmdSave));
    }
    {
        // A fresh session opens the archive locked; it is unlocked first or
        // the password is changed straight away.
        Session session(*m_env, walletPath());
        QVERIFY(session.doc().archive().isLocked());
        // In the rows that skip this step the archive is still locked when the change is asked
        // for, so the current password given in the dialog has to serve.
        if (!changedWhileLocked) {
            answerPassword(kPassword);
            QVERIFY(run(session, CmdLockUnlock));
            QVERIFY(!session.doc().archive().isLocked());
        }
        answer<CChangePasswordDlg>(
            [newPassword](CChangePasswordDlg& d) {
                d.currentEdit()->setText(kPassword);
                d.newEdit()->setText(newPassword);
                d.confirmationEdit()->setText(newPassword);
            },
            &m_wrong);
        QVERIFY(run(session, CmdChangePassword));
        QCOMPARE(m_wrong, QStringList());
        QVERIFY(session.doc().archive().isModified());
        // The change exists only in memory until it is saved. The last session reads the file and
        // must see the new password there.
        QVERIFY(run(session, CmdSave));
    }
    Session again(*m_env, walletPath());
    DataLib& archive = again.doc().archive();
    CViewTree* tree = again.frame()->viewTree();
    QVERIFY(archive.isLocked());
    QTreeWidgetItem* bankNode = tree->findNode(bank);
    QVERIFY(bankNode != nullptr);
    // Tries the password of the row. When accept refuses it, the dialog is closed with reject, so
    // both outcomes end with one dialog.
    CPrompt::queueDialogAnswer([tried](QDialog& shown) {
        auto* d = qobject_cast<CPasswordDlg*>(&shown);
        if (d == nullptr)
            return int(QDialog::Rejected);
        d->passwordEdit()->setText(tried);
        d->accept();
        if (d->result() != QDialog::Accepted)
            d->reject();
        return d->result();
    });
    // The same two checks serve all rows: with the old password the expansion fails and the
    // archive stays locked, with the new one the reverse holds.
    QCOMPARE(tree->requestExpansion(bankNode, true), opens);
    QCOMPARE(archive.isLocked(), !opens);
    // The rows with the old password end here, since there is no open content to look at.
    if (!opens)
        return;
    QVERIFY(select(again, visa));
    QCOMPARE(shownValues(*again.frame()->viewItem()).value(QStringLiteral("Number")),
             QStringLiteral("4111 1111 1111 1111"));
    const Item* item = archive.itemById(visa);
    QCOMPARE(item->fileIds().size(), size_t(1));
    const QString out = m_env->path(QStringLiteral("pin-out.txt"));
    // Values and attached files are stored separately, so the file is exported as well to show
    // that it can be read under the new password.
    QCOMPARE(archive.exportFile(item->fileIds().front(), toDLString(out)), 0);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

void UserSessionTest::fieldAddedToFormInUseShowsEmpty()
{
    int32_t visa = 0;
    {
        Session session(*m_env, QString());
        visa = buildWallet(session);
        QVERIFY(visa != 0);
        const int32_t form = session.doc().archive().itemById(visa)->form();
        // Visa is on show while its form is changed, so the view has to take up the new field
        // without the item being selected again.
        QVERIFY(select(session, visa));
        CPrompt::queueDialogAnswer([this, form](QDialog& shown) {
            auto* manager = qobject_cast<CFormManagerDlg*>(&shown);
            // The answer is written out here and not made with the helper, because it has to queue
            // a further answer while it is running.
            if (manager == nullptr) {
                m_wrong << QString::fromLatin1(shown.metaObject()->className());
                return int(QDialog::Rejected);
            }
            manager->selectRow(manager->rowOfForm(form));
            // Queued from inside the manager's answer, just before editForm opens the editor. The
            // editor is nested in the manager and is finished before the manager is accepted.
            answer<CFormEditDlg>(
                [](CFormEditDlg& editor) {
                    // The last row is made current before a field is added, and the name is then
                    // written into the row that is current after adding.
                    editor.tapCell(editor.fieldList()->topLevelItemCount() - 1, CFormEditDlg::ColumnName);
                    editor.addField();
                    editor.finishLabelEdit(editor.currentRow(), QStringLiteral("PIN hint"), false);
                },
                &m_wrong);
            manager->editForm();
            manager->accept();
            return manager->result();
        });
        QVERIFY(run(session, CmdFormManager));
        QCOMPARE(m_wrong, QStringList());
        QApplication::processEvents();
        // Fetched again by identifier after the dialogs, so no pointer to the form is held across
        // the change.
        const Form* changed = session.doc().archive().formById(form);
        QStringList names;
        for (const auto& field : changed->fields())
            names << toQString(field->name());
        QVERIFY2(names.contains(QStringLiteral("PIN hint")), qPrintable(names.join(QLatin1Char(','))));
        QVERIFY2(shownValues(*session.frame()->viewItem()).contains(QStringLiteral("PIN hint")),
                 qPrintable(QStringList(shownValues(*session.frame()->viewItem()).keys()).join(QLatin1Char(','))));
        QVERIFY(run(session, CmdSave));
    }
    Session again(*m_env, walletPath());
    QVERIFY(select(again, visa));
    CViewItem* view = again.frame()->viewItem();
    QVERIFY(view != nullptr);
    const QMap<QString, QString> shown = shownValues(*view);
    // Looking up a missing name in the map also gives an empty text, so the field's presence is
    // checked before its empty value.
    QVERIFY(shown.contains(QStringLiteral("PIN hint")));
    QCOMPARE(shown.value(QStringLiteral("PIN hint")), QString());
    // The values are tied to field identifiers, so adding a field must not shift the number to
    // another field.
    QCOMPARE(shown.value(QStringLiteral("Number")), QStringLiteral("4111 1111 1111 1111"));
}

void UserSessionTest::languageSwitchRelabelsTheMenus()
{
    Session session(*m_env, QString());
    CMainFrame* frame = session.frame();
    // Only queues the answer; the options command has to be run afterwards. The name is looked up
    // in the list, so it must be written as the list shows it.
    const auto chooseLanguage = [this](const QString& name) {
        answer<CPropertySheetOptions>(
            [name](CPropertySheetOptions& sheet) {
                sheet.initialise();
                QComboBox* languages = sheet.generalPage()->languageList();
                languages->setCurrentIndex(languages->findText(name));
            },
            &m_wrong);
    };
    // Kept to show that the title changes with the language and that it comes back when English is
    // chosen again.
    const QString fileEnglish = frame->menu(0)->title();
    CViewTree* tree = frame->viewTree();
    QCOMPARE(tree->findNode(0)->text(0), QStringLiteral("New archive"));
    answer<CSearchDlg>([](CSearchDlg& d) { d.searchEdit()->setText(QStringLiteral("x")); }, &m_wrong);
    QVERIFY(run(session, CmdFind));
    // The search has moved the selection to its own node, so the root is selected again before the
    // language changes.
    QVERIFY(select(session, 0));
    const QString searchEnglish = tree->existingNode(CViewTree::kFirstSearchId)->text(0);
    chooseLanguage(QStringLiteral("Deutsch"));
    QVERIFY(run(session, CmdOptions));
    QApplication::processEvents();
    QCOMPARE(m_wrong, QStringList());
    QCOMPARE(tree->findNode(0)->text(0), QStringLiteral("Neues Archiv"));
    QCOMPARE(frame->viewList()->headerItem()->text(1), QStringLiteral("Typ"));
    QCOMPARE(frame->toolButton(0, CmdSave)->toolTip(), QStringLiteral("Speichern"));
    QCOMPARE(session.doc().settings().text(CSettings::LanguageName), QStringLiteral("Deutsch"));
    // The title is compared with the translation table, then with the old English title. The
    // second check is needed because the first would also hold if the table had not changed.
    QCOMPARE(frame->menu(0)->title(), session.doc().translate(u"ID_MENU_FILE"));
    QVERIFY(frame->menu(0)->title() != fileEnglish);
    QCOMPARE(frame->commands().action(CmdSave)->text(), session.doc().translate(u"ID_MENU_FILE_SAVE"));
    QCOMPARE(session.doc().translate(u"STR_CAPTION_GENERAL"), QStringLiteral("Allgemein"));

    // Switching back in the same session checks that texts are taken from the language anew each
    // time, including those of views that are already open.
    chooseLanguage(QStringLiteral("English (Default)"));
    QVERIFY(run(session, CmdOptions));
    QCOMPARE(session.doc().settings().text(CSettings::LanguageName), QStringLiteral("English (Default)"));
    QApplication::processEvents();
    QCOMPARE(frame->menu(0)->title(), fileEnglish);
    QCOMPARE(session.doc().translate(u"STR_CAPTION_GENERAL"), QStringLiteral("General"));
    QCOMPARE(tree->findNode(0)->text(0), QStringLiteral("New archive"));
    QCOMPARE(frame->viewList()->headerItem()->text(1), QStringLiteral("Type"));
    QCOMPARE(frame->toolButton(0, CmdSave)->toolTip(), QStringLiteral("Save"));
    // Read from the stored settings and not from the document, so the choice is shown to have been
    // written.
    QCOMPARE(m_env->readSettings().text(CSettings::LanguageName), QStringLiteral("English (Default)"));
}

void UserSessionTest::autosaveKeepsWhatIsBeingTyped()
{
    int32_t visa = 0;
    {
        Session session(*m_env, QString());
        visa = buildWallet(session);
        QVERIFY(visa != 0);
    }
    // Autosave every "minute" of 50 ms while the user types into the item.
    CKestrovaDoc::setMillisecondsPerMinute(50);
    {
        // The function changes the settings before the session uses them, so autosave is on from
        // the start with an interval of 1 times 50 ms.
        Session session(*m_env, walletPath(), [](CSettings& s) {
            s.setFlag(CSettings::AutoSave, true);
            s.setNumber(CSettings::AutoSaveMinutes, 1);
        });
        QVERIFY(select(session, visa));
        QVERIFY(run(session, CmdEditItem));
        CViewItem* view = session.frame()->viewItem();
        // Only the text in the view changes here; the user has neither left edit mode nor saved.
        // The autosave has to fetch it from the view.
        editOf(*view, QStringLiteral("Expires"))->setText(QStringLiteral("02/31"));
        // Both conditions are needed. Typed text is not in the archive until it is stored, so an
        // unmodified archive alone could be true before any autosave ran. Two seconds leave room
        // for many intervals of 50 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!session.doc().archive().isModified() && !session.doc().selection().shownItemUnsaved(),
                                 2000);
        // The user goes on typing in the same edit mode.
        QVERIFY(view->editMode());
        QCOMPARE(editOf(*view, QStringLiteral("Expires"))->text(), QStringLiteral("02/31"));
        // Stopped before the session closes, so no further autosave comes between the checks and
        // the reopening.
        session.doc().autoSaveTimer().stop();
    }
    CKestrovaDoc::setMillisecondsPerMinute(60000);
    Session again(*m_env, walletPath());
    QVERIFY(select(again, visa));
    QCOMPARE(shownValues(*again.frame()->viewItem()).value(QStringLiteral("Expires")), QStringLiteral("02/31"));
}

void UserSessionTest::failedLockLeavesTheArchiveOpen()
{
    // The second protected item is too large to be locked away: the lock
    // command fails after the first one was locked. The archive then goes
    // back to open with the password held, not half locked with a password
    // that can no longer be entered.
    Session session(*m_env, QString());
    const int32_t visa = buildWallet(session);
    QVERIFY(visa != 0);
    CViewTree* tree = session.frame()->viewTree();
    const int32_t bank = idAt(*tree, {QStringLiteral("Bank")});
    QVERIFY(protect(session, bank));
    const int32_t huge = newItem(session, bank, QStringLiteral("Huge"), kCardForm);
    QVERIFY(huge > 0);
    // Leaves edit mode before the value is set directly in the archive, so the view has no edits
    // of its own to store over it.
    QVERIFY(run(session, CmdEditItem));
    DataLib& archive = session.doc().archive();
    Item* item = archive.itemById(huge);
    QVERIFY(item != nullptr);
    // Nobody protected this item by itself. It takes the protection from Bank and is in the
    // unlocked state because the password is held.
    QCOMPARE(item->encrypted(), int32_t(PROTECTION_UNLOCKED));
    const Form* form = archive.formById(item->form());
    QVERIFY(form != nullptr && !form->fields().empty());
    // 17 times 2^20 is 17,825,792 characters of two bytes each, about 34 MiB. The value is
    // accepted here, so the limit shows only when the item is locked.
    QCOMPARE(item->setValue(form->fields().front()->id(), DLString(std::u16string(17u << 20, u'x'))), 0);

    // The command itself runs and returns true. The failure is reported by a message.
    QVERIFY(run(session, CmdLockUnlock));
    QVERIFY(CPrompt::shownMessages().contains(QStringLiteral("don't lock/unlock")));
    QVERIFY(!archive.isLocked());
    QVERIFY(!session.doc().isArchiveLocked());
    // Visa had already been locked when the large item failed, so its state shows that the first
    // step was undone.
    QCOMPARE(archive.itemById(visa)->encrypted(), int32_t(PROTECTION_UNLOCKED));
    // The password must still be held, otherwise the protected items would be open with nothing to
    // lock them under again.
    QVERIFY(!archive.currentPassword().isEmpty());
}

void UserSessionTest::lockedContentIsDeletedOnlyWithThePassword()
{
    // Bank itself is not protected, but the locked Visa inside it is:
    // deleting Bank takes Visa along and needs the password.
    Session session(*m_env, QString());
    const int32_t visa = buildWallet(session);
    QVERIFY(visa != 0);
    DataLib& archive = session.doc().archive();
    const int32_t bank = archive.itemById(visa)->category();
    // The state is built in the archive directly and without dialogs: the password is set, Visa
    // alone is protected, and then locked. Each call returns 0 on success.
    QCOMPARE(archive.enterPassword(toDLString(kPassword)), 0);
    QCOMPARE(archive.itemById(visa)->setProtection(1), 0);
    QCOMPARE(archive.lockItems(false), 0);
    // The document keeps its own record of what is protected. The calls above went past it, so it
    // has to be rebuilt before the tree and the commands use it.
    session.doc().refreshProtectedIds();
    QVERIFY(session.doc().isArchiveLocked());
    QVERIFY(!session.doc().isProtectedId(bank));
    QVERIFY(select(session, bank));

    QStringList asked;
    // The first attempt cancels the password dialog and notes its name, so the test can tell that
    // the password was what was asked for.
    CPrompt::queueDialogAnswer([&asked](QDialog& shown) {
        asked << QString::fromLatin1(shown.metaObject()->className());
        return int(QDialog::Rejected);
    });
    // The confirmation is answered with yes as well, so the refused password is the only thing
    // that can stop the deletion.
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    // True although nothing is deleted: the command ran and was cancelled on the way.
    QVERIFY(run(session, CmdDelete));
    QCOMPARE(asked, QStringList(QStringLiteral("CPasswordDlg")));
    QVERIFY(archive.findCategory(bank) != nullptr);
    QVERIFY(archive.itemById(visa) != nullptr);
    // Drops what the cancelled attempt may have left in the queue, so the second attempt meets its
    // own answers in order.
    CPrompt::reset();

    answerPassword(kPassword);
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    catchUnexpectedDialogs();
    QVERIFY(run(session, CmdDelete));
    QCOMPARE(m_wrong, QStringList());
    // With the right password both go. The category must not be removed while its item stays
    // behind without a parent.
    QVERIFY(archive.findCategory(bank) == nullptr);
    QVERIFY(archive.itemById(visa) == nullptr);
}

QTEST_MAIN(UserSessionTest)
#include "UserSessionTest.moc"
