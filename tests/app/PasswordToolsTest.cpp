// The desktop program's password tools: the generator dialog (alone and for
// a Password field in edit mode), one-time codes in the item view, and quick
// copy of login values from the list, the tree and the item view.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <string_view>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/OneTimeCode.h"
#include "Common/DataLib/PasswordGenerator.h"
#include "app/CCommandTable.h"
#include "app/CMainFrame.h"
#include "app/CQuickCopyCommands.h"
#include "app/CommandId.h"
#include "app/dialogs/CAddOneTimeCodeDlg.h"
#include "app/controls/CEditMy.h"
#include "app/dialogs/CPasswordGeneratorDlg.h"
#include "app/views/CListViewBase.h"
#include "app/views/COneTimeCodeView.h"
#include "app/CSecretClipboard.h"
#include "app/views/CViewItem.h"
#include "app/views/CViewList.h"
#include "app/views/CViewTree.h"
#include "tests/app/FrameTestSupport.h"
#include "tests/app/ScreenshotSupport.h"

namespace {

// A valid time-based URI with issuer Bank and no digits or period of its own. Tests store it in
// the Visa item, derive the expected codes from it through expectedCode and compare it as plain
// text after it is stored, so a change here reaches several tests.
constexpr const char* kUri = "otpauth://totp/Bank:alice?secret=JBFHX9CSUMMI2IFV&issuer=Bank";
// 2009-02-13 23:31:30 UTC: 1234567890 is 0 s into its 30-second step.
constexpr int64_t kMoment = 1234567893; // 27 s left

// QClipboard can return a null mimeData, so that case gives an empty string. A cleared clipboard
// and one without text then compare the same way.
QString clipboardText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data != nullptr ? data->text() : QString();
}

// The secret mark is a separate MIME format beside the text. A copy that stores the right text but
// leaves out this format with the exact bytes "secret" still gives false here.
bool clipboardMarkedSecret()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data != nullptr && data->data(QString::fromLatin1(CSecretClipboard::kHintFormat)) == "secret";
}

// Derives the expectation from kUri with the same OneTimeCode class that the headers offer, so no
// code is written out in the tests. A parse failure yields an empty string, which does not match a
// six-digit code.
QString expectedCode(int64_t moment)
{
    OneTimeCode code;
    if (OneTimeCode::parse(kUri, code) != OneTimeCode::Ok)
        return {};
    return QString::fromStdString(code.codeAt(moment));
}

// Looks the field up through the item's form, since names belong to the form and the item holds
// values by field id. Returns the id of the first field whose UTF-8 name is exactly equal, or 0
// when the form or the field is missing. Callers therefore treat 0 as "not found".
int32_t fieldNamed(const DataLib& archive, const Item& item, const char* name)
{
    const Form* form = archive.formById(item.form());
    if (form == nullptr)
        return 0;
    for (const auto& field : form->fields())
        if (field->name().toUtf8() == name)
            return field->id();
    return 0;
}

// Searches the top level of the tree widget and does not descend into children, which suits the
// flat content list. Returns null when no row carries the id in kIdRole.
QTreeWidgetItem* rowWithId(QTreeWidget* list, int32_t id)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, CListViewBase::kIdRole).toInt() == id)
            return list->topLevelItem(i);
    return nullptr;
}

} // namespace

// Qt Test calls init before and cleanup after each test slot, so every test starts with a fresh
// environment, an empty clipboard and a fixed clock. Each test then opens its own
// frametest::Session on that environment and drives the real frame, views and dialogs. The
// clipboard, the clock of COneTimeCodeView and the CSecretClipboard instance are shared by the
// whole process, which is why they are put back between tests. Modal dialogs and prompts are
// answered by handlers that a test queues before the action that opens them.
class PasswordToolsTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Fills m_env as well as returning the wallet. An empty string means the setup failed, and
        // the check stops the test before a Session is built on it.
        m_wallet = frametest::makeWalletEnvironment(m_env);
        QVERIFY(!m_wallet.isEmpty());
        QGuiApplication::clipboard()->clear();
        // Pins the code view to one moment, so codes and remaining seconds can be compared
        // exactly. This clock belongs to COneTimeCodeView; the quick copy tests compare with the
        // real time instead.
        COneTimeCodeView::setClock([] { return kMoment; });
    }
    void cleanup()
    {
        // The clock is a static setting, so a lambda left in place would carry over into the next
        // test. The environment goes last, after the shared objects have been put back.
        COneTimeCodeView::setClock(nullptr);
        CSecretClipboard::instance().clearIfStillOurs();
        m_env.reset();
    }

    void generatorShowsPasswordEntropyAndStrengthAndRemembersItsOptions();
    void passwordFieldGetsAGeneratedPasswordInEditMode();
    void oneTimeCodeShowsCodeAndCountdownAndCopies();
    void quickCopyFromTheListTreeAndItemView();
    void quickCopyFromTheContextMenuOfAnItem();
    void quickCopyKeysWorkAfterAMenuShowedThemDisabled();
    void addOneTimeCodeStoresIntoAFieldOrANewOne();
    void clipboardClearsAfterTheConfiguredSeconds();

private:
    // Puts login values into the Visa card item (a built-in "Website"
    // item): User ID, URL and the one-time code in Features.
    void fillVisa(CKestrovaMenu& document)
    {
        Item* visa = document.archive().itemById(frametest::kVisa);
        QVERIFY(visa != nullptr);
        const int32_t login = fieldNamed(document.archive(), *visa, "User ID");
        const int32_t home = fieldNamed(document.archive(), *visa, "URL");
        const int32_t billing = fieldNamed(document.archive(), *visa, "Features");
        QVERIFY(login != 0 && home != 0 && billing != 0);
        QCOMPARE(visa->setValue(login, apptest::dl("alice")), 0);
        QCOMPARE(visa->setValue(home, apptest::dl("https://bank.example")), 0);
        QCOMPARE(visa->setValue(billing, apptest::dl(kUri)), 0);
    }

    // Owned here, created by init and destroyed by cleanup. Sessions refer to it, so they live
    // inside the test functions and end before it does.
    std::unique_ptr<apptest::Environment> m_env;
    QString m_wallet;
};

// Walks one dialog through both modes and then builds a second one to see what was kept. The inner
// scope matters: the first dialog must be closed and destroyed before the second reads the
// remembered options.
void PasswordToolsTest::generatorShowsPasswordEntropyAndStrengthAndRemembersItsOptions()
{
    frametest::Session session(*m_env, m_wallet);
    {
        CPasswordGeneratorDlg dialog(session.doc(), CPasswordGeneratorDlg::ForTools);
        // Defaults: 20 characters of all four classes.
        QVERIFY(dialog.charactersChoice()->isChecked());
        QCOMPARE(dialog.password().size(), 20);
        QCOMPARE(dialog.entropyLabel()->text(), QStringLiteral("Entropy: 130.9 bits"));
        QVERIFY2(dialog.strengthLabel()->text().startsWith(QStringLiteral("Strength: very strong")),
                 qPrintable(dialog.strengthLabel()->text()));
        QCOMPARE(dialog.strengthBar()->value(), 4);
        const QString first = dialog.password();
        // Regenerating keeps the options and draws anew. With about 131 bits of entropy, the same
        // 20 characters twice running is out of the question in practice.
        dialog.regenerate();
        QVERIFY(dialog.password() != first);

        // No class: no password, and the reason.
        for (int i = 0; i < 4; ++i)
            dialog.classBox(i)->setChecked(false);
        QVERIFY(dialog.password().isEmpty());
        QVERIFY(dialog.entropyLabel()->text().contains(QStringLiteral("at least one character class")));
        QVERIFY(!dialog.copyButton()->isEnabled());
        // Box 2 is the digits class, as the entropy below shows: 8 characters of 10 kinds give 8 x
        // log2(10) = 26.58, shown as 26.6 bits. Changing a box or the length makes a new password
        // at once, without a call to regenerate.
        dialog.classBox(2)->setChecked(true);
        dialog.lengthBox()->setValue(8);
        QCOMPARE(dialog.password().size(), 8);
        QVERIFY(dialog.password().toInt() >= 0);
        QCOMPARE(dialog.entropyLabel()->text(), QStringLiteral("Entropy: 26.6 bits"));

        // A passphrase of five words with a dot between them.
        dialog.passphraseChoice()->setChecked(true);
        dialog.wordsBox()->setValue(5);
        dialog.separatorEdit()->setText(QStringLiteral("."));
        // Five words have four gaps, so four dots. The entropy counts the words alone: 64.6 bits
        // over five words is about 12.92 bits a word, and the fixed separator adds nothing.
        QCOMPARE(dialog.password().count(QLatin1Char('.')), 4);
        QCOMPARE(dialog.entropyLabel()->text(), QStringLiteral("Entropy: 64.6 bits"));
        // The length belongs to the character mode, so its box is disabled while the passphrase
        // mode is chosen. Its value of 8 is still kept, which the second dialog confirms.
        QVERIFY(!dialog.lengthBox()->isEnabled());

        dialog.copyButton()->click();
        QCOMPARE(clipboardText(), dialog.password());
        QVERIFY(clipboardMarkedSecret());

        // The sixth word brings the entropy to 6 x 12.92, shown as 77.5 bits, while the strength
        // text rounds the same figure to a whole 78. Both the picture and the label checks below
        // use this state.
        dialog.wordsBox()->setValue(6);
        apptest::screenshot(dialog, QStringLiteral("password-generator"));
        // What the picture shows: the options, a six-word passphrase and its
        // figures, every label within the dialog.
        QCOMPARE(dialog.password().count(QLatin1Char('.')), 5);
        QCOMPARE(dialog.entropyLabel()->text(), QStringLiteral("Entropy: 77.5 bits"));
        // The strength never claims more than the list's words can make
        // (zxcvbn alone counts these words as chosen from all it knows).
        QVERIFY2(dialog.strengthLabel()->text().contains(QStringLiteral("about 78 bits")),
                 qPrintable(dialog.strengthLabel()->text()));
        // The edit holds 59 characters without scrolling: six of the
        // longest words of the list (nine letters) and five separators.
        size_t longest = 0;
        // Ties the width check to the actual word list. A list with a ten-letter word fails here,
        // which tells the maintainer that the 59 characters assumed below no longer cover the
        // longest passphrase.
        for (const std::string_view word : PasswordGenerator::wordList())
            longest = std::max(longest, word.size());
        QCOMPARE(longest, size_t(9));
        // 6 x 9 letters and 5 separators make 59 characters. The letter m is among the widest in a
        // proportional font, so a real passphrase of that length takes no more room than this one.
        const QString sixWords(6 * 9 + 5, QLatin1Char('m'));
        QVERIFY(dialog.passwordEdit()->fontMetrics().horizontalAdvance(sixWords) < dialog.passwordEdit()->width());
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->isVisible())
                continue;
            // Labels may sit inside nested containers, so the position is mapped to the dialog's
            // coordinates before the rectangles are compared. A label's own geometry is relative
            // to its direct parent.
            const QRect inDialog(label->mapTo(&dialog, QPoint(0, 0)), label->size());
            QVERIFY2(dialog.rect().contains(inDialog), qPrintable(label->text()));
            // A wrapping label may be narrower than its size hint, so the width is checked for the
            // others alone, with one pixel of tolerance.
            if (!label->wordWrap())
                QVERIFY2(label->sizeHint().width() <= label->width() + 1, qPrintable(label->text()));
            // An access key shows as an underline, never as "&".
            if (label->buddy() == nullptr)
                QVERIFY2(!label->text().contains(QLatin1Char('&')), qPrintable(label->text()));
        }
        // Closed by rejecting, yet the options are expected in the next dialog: remembering them
        // does not depend on accepting.
        dialog.reject();
    }
    // Opened again: the passphrase options of last time.
    CPasswordGeneratorDlg again(session.doc(), CPasswordGeneratorDlg::ForTools);
    QVERIFY(again.passphraseChoice()->isChecked());
    QCOMPARE(again.wordsBox()->value(), 6);
    QCOMPARE(again.separatorEdit()->text(), QStringLiteral("."));
    // The character options survive too, although the dialog was closed in passphrase mode: box 0
    // stays off, box 2 stays on and the length is still 8.
    QVERIFY(!again.classBox(0)->isChecked());
    QVERIFY(again.classBox(2)->isChecked());
    QCOMPARE(again.lengthBox()->value(), 8);

    // Tools ▸ Generate password… opens it.
    QAction* entry = session.frame()->findChild<QAction*>(QStringLiteral("generatePassword"));
    QVERIFY(entry != nullptr);
    QCOMPARE(entry->text(), QStringLiteral("&Generate password..."));
    bool shown = false;
    // Queued before the trigger, because the action opens the dialog and returns after it is
    // answered. The handler records the dialog's type in shown, and rejecting closes it without
    // further effect.
    CPrompt::queueDialogAnswer([&shown](QDialog& dialog) {
        shown = qobject_cast<CPasswordGeneratorDlg*>(&dialog) != nullptr;
        return int(QDialog::Rejected);
    });
    entry->trigger();
    QVERIFY(shown);
}

// Follows a generated password along its whole way: from the dialog into the row's edit, and from
// the edit into the item when edit mode ends. The last part enters edit mode again to look at the
// context menu.
void PasswordToolsTest::passwordFieldGetsAGeneratedPasswordInEditMode()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    QVERIFY(frame->viewTree()->selectNode(frametest::kVisa));
    CViewItem* view = frame->viewItem();
    QVERIFY(view != nullptr);
    view->toggleEditMode();
    QVERIFY(view->editMode());

    Item* visa = session.doc().archive().itemById(frametest::kVisa);
    const int32_t passwordField = fieldNamed(session.doc().archive(), *visa, "Password");
    // Points into the view's rows and is used up to the next toggle of edit mode. The menu check
    // after that walks rows() again instead of keeping this pointer.
    const CViewItem::ItemViewRow* row = nullptr;
    int buttons = 0;
    for (const CViewItem::ItemViewRow& candidate : view->rows()) {
        if (candidate.generate) {
            ++buttons;
            QCOMPARE(candidate.fieldType, int(FIELD_PASSWORD));
        }
        if (candidate.fieldId == passwordField)
            row = &candidate;
    }
    QCOMPARE(buttons, 1); // one Password field, one button
    QVERIFY(row != nullptr && row->generate && row->value);
    // Waits for the button to show before its geometry is compared, since the layout may be
    // settled by later events.
    QTRY_VERIFY(row->generate->isVisible());
    // Beside the edit, inside the value column.
    QVERIFY(row->generate->geometry().left() >= row->value->geometry().right());
    QVERIFY(row->generate->geometry().right() <= view->valueX() + view->valueWidth());

    QString made;
    // This lambda returns int, so it cannot hold a QVERIFY, which expands to a bare return. A
    // dialog of another type is rejected instead, made stays empty, and the size check after the
    // click fails.
    CPrompt::queueDialogAnswer([&made](QDialog& dialog) {
        auto* generator = qobject_cast<CPasswordGeneratorDlg*>(&dialog);
        if (generator == nullptr)
            return int(QDialog::Rejected);
        generator->lengthBox()->setValue(24);
        // Read after the length is set, because the new length replaces the password. Reading it
        // earlier would keep the old one and not match what accept hands to the edit.
        made = generator->password();
        generator->accept();
        return generator->result();
    });
    row->generate->click();
    QCOMPARE(made.size(), 24);
    QCOMPARE(static_cast<CEditMy*>(row->value.get())->text(), made);
    // Leaving edit mode is what writes the edit's text to the item, so the stored value is
    // compared after this toggle and the edit's text before it.
    view->toggleEditMode();
    QCOMPARE(QString::fromStdString(visa->valueText(passwordField).toUtf8()), made);

    // The field's menu offers it too.
    view->toggleEditMode();
    for (const CViewItem::ItemViewRow& candidate : view->rows()) {
        if (candidate.fieldId != passwordField)
            continue;
        // The caller owns the menu that createValueMenu returns, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(view->createValueMenu(candidate.value.get()));
        QVERIFY(menu->findChild<QAction*>(QStringLiteral("generatePassword")) != nullptr);
    }
}

// Runs on the pinned clock, so each code and countdown is exact. The values are filled in before
// the item is selected, so that the view builds its rows with the code present.
void PasswordToolsTest::oneTimeCodeShowsCodeAndCountdownAndCopies()
{
    frametest::Session session(*m_env, m_wallet, {}, QSize(760, 620));
    fillVisa(session.doc());
    CMainFrame* frame = session.frame();
    QVERIFY(frame->viewTree()->selectNode(frametest::kVisa));
    CViewItem* view = frame->viewItem();
    QVERIFY(view != nullptr);
    COneTimeCodeView* code = nullptr;
    for (const CViewItem::ItemViewRow& row : view->rows())
        if (row.controlId == CViewItem::kOtpId)
            code = static_cast<COneTimeCodeView*>(row.value.get());
    QVERIFY(code != nullptr);
    QTRY_VERIFY(code->isVisible());
    QVERIFY(code->valid());
    const QString expected = expectedCode(kMoment);
    QCOMPARE(code->code(), expected);
    // The view shows the six digits in two groups: a code of 123456 would appear as "123 456".
    // code() returns it without the space, and that is the form copied to the clipboard.
    QCOMPARE(code->shownText(), expected.left(3) + QLatin1Char(' ') + expected.mid(3));
    QCOMPARE(code->secondsLeft(), 27);
    QCOMPARE(code->secondsLabel()->text(), QStringLiteral("27 s"));
    // The URI (and its secret) is nowhere on screen.
    for (QLineEdit* edit : view->findChildren<QLineEdit*>())
        QVERIFY(!edit->text().contains(QStringLiteral("JBSWY3DP")));

    frame->viewTree()->scrollToItem(frame->viewTree()->currentItem());
    apptest::saveShot(*frame, QStringLiteral("item-one-time-code"));
    // What the picture shows: the code and its countdown inside the item
    // view, unclipped.
    const QRect inView(code->mapTo(view, QPoint(0, 0)), code->size());
    QVERIFY(view->rect().contains(inView));
    QVERIFY(code->codeLabel()->width() >= code->codeLabel()->sizeHint().width());
    QVERIFY(code->secondsLabel()->isVisible());

    // The countdown follows the clock; the code changes with the step.
    COneTimeCodeView::setClock([] { return kMoment + 20; });
    // Applies the new clock at once, so the test need not wait for the view's own update.
    code->refresh();
    QCOMPARE(code->secondsLabel()->text(), QStringLiteral("7 s"));
    QCOMPARE(code->code(), expected);
    COneTimeCodeView::setClock([] { return kMoment + 27; });
    code->refresh();
    QCOMPARE(code->code(), expectedCode(kMoment + 27));
    // Two neighbouring steps can by chance share a code, but the secret and the moment are fixed
    // here, so the comparison gives the same result on every run.
    QVERIFY(code->code() != expected);

    // One click copies the code, as a secret.
    QTest::mouseClick(code->codeLabel(), Qt::LeftButton);
    QTest::mouseClick(code, Qt::LeftButton, {}, QPoint(5, code->height() / 2));
    QCOMPARE(clipboardText(), expectedCode(kMoment + 27));
    QVERIFY(clipboardMarkedSecret());
    // Emptied so that the next comparison proves the button's own copy; the text left by the mouse
    // clicks would be identical.
    QGuiApplication::clipboard()->clear();
    code->copyButton()->click();
    QCOMPARE(clipboardText(), expectedCode(kMoment + 27));

    // A broken URI says what is wrong instead of a code.
    Item* visa = session.doc().archive().itemById(frametest::kVisa);
    const int32_t billing = fieldNamed(session.doc().archive(), *visa, "Features");
    // The archive takes any text, so setValue succeeds with 12 digits. The error appears when the
    // view parses the URI.
    QCOMPARE(visa->setValue(billing, apptest::dl("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=12")), 0);
    // The value was changed behind the view's back, so the view has to lay out its rows again to
    // pick it up.
    view->relayout();
    // Guards against an empty pass: without a one-time code row the loop would check nothing and
    // the test would still succeed.
    bool broken = false;
    for (const CViewItem::ItemViewRow& row : view->rows()) {
        if (row.controlId != CViewItem::kOtpId)
            continue;
        auto* shown = static_cast<COneTimeCodeView*>(row.value.get());
        QVERIFY(!shown->valid());
        QVERIFY(shown->shownText().contains(QStringLiteral("6, 7 or 8")));
        broken = true;
    }
    QVERIFY(broken);
}

// Sends real key presses to the list, then calls the commands directly with the tree active. Which
// item is copied follows from the active view and its selection, so each part sets the focus and
// waits before it copies.
void PasswordToolsTest::quickCopyFromTheListTreeAndItemView()
{
    frametest::Session session(*m_env, m_wallet);
    fillVisa(session.doc());
    CMainFrame* frame = session.frame();
    frame->activateWindow();
    // Qt delivers shortcuts to the active window, and a window shown in a test run need not become
    // active by itself.
    QApplication::setActiveWindow(frame);
    CQuickCopyCommands& quick = frame->quickCopy();
    CViewTree* tree = frame->viewTree();

    // From the content list: select the card in Cards.
    QVERIFY(tree->selectNode(frametest::kCards));
    CViewList* list = frame->viewList();
    QVERIFY(list != nullptr);
    list->setFocus();
    // The focus change arrives as an event, so the active view may follow a little later. The row
    // is chosen after that, and currentItemId then answers for the list.
    QTRY_VERIFY(session.doc().selection().activeView() == CKestrovaDoc::ViewList);
    list->setCurrentItem(rowWithId(list, frametest::kVisa));
    QCOMPARE(quick.currentItemId(), frametest::kVisa);

    struct Key {
        Qt::Key key;
        QString value;
    };
    const QList<Key> keys = {{Qt::Key_B, QStringLiteral("alice")},
                             {Qt::Key_U, QStringLiteral("https://bank.example")},
                             {Qt::Key_T, expectedCode(std::time(nullptr))},
                             {Qt::Key_C, QStringLiteral("s3cret")}};
    for (const Key& key : keys) {
        // Emptied before each key, so a shortcut that does nothing cannot pass on the value of the
        // one before it.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(list, key.key, Qt::ControlModifier);
        // A code read at a step change may be the next one.
        if (key.key == Qt::Key_T && clipboardText() != key.value)
            QCOMPARE(clipboardText(), expectedCode(std::time(nullptr)));
        else
            QCOMPARE(clipboardText(), key.value);
        QVERIFY(clipboardMarkedSecret());
        QVERIFY(CSecretClipboard::instance().clearPending());
    }
    QVERIFY(quick.lastMessage().contains(QStringLiteral("Password copied")));
    // Ctrl+C on an item copies its password, not the record.
    QCOMPARE(session.doc().selection().clipboardMode(), int(CKestrovaDoc::ClipboardEmpty));

    // On a category Ctrl+C stays Copy of the record.
    QVERIFY(tree->selectNode(frametest::kBank));
    frame->viewList()->setFocus();
    frame->viewList()->setCurrentItem(rowWithId(frame->viewList(), frametest::kCards));
    QTRY_VERIFY(session.doc().selection().currentId() == frametest::kCards);
    QTest::keyClick(frame->viewList(), Qt::Key_C, Qt::ControlModifier);
    QVERIFY(session.doc().selection().clipboardMode() != int(CKestrovaDoc::ClipboardEmpty));

    // From the tree, and what an item lacks is said.
    QVERIFY(tree->selectNode(frametest::kPassport));
    tree->setFocus();
    QTRY_VERIFY(session.doc().selection().activeView() == CKestrovaDoc::ViewTree);
    QGuiApplication::clipboard()->clear();
    QVERIFY(!quick.copy(CQuickCopyCommands::OneTimeCode));
    QVERIFY2(quick.lastMessage().contains(QStringLiteral("'Passport' has no field for: One-time code")),
             qPrintable(quick.lastMessage()));
    QVERIFY(quick.copy(CQuickCopyCommands::Password));
    QCOMPARE(clipboardText(), QStringLiteral("s3cret"));

    // A locked item asks for the archive password first.
    QVERIFY(frame->commands().execute(CmdLockUnlock) || session.doc().isArchiveLocked());
    QVERIFY(session.doc().isArchiveLocked());
    // Sets the selection directly in the document, without going through a view. The password
    // answer must be queued before copy, which prompts and then goes on to copy within the same
    // call.
    CKestrovaDoc::Selection& s = session.doc().selection();
    s.setCurrentId(frametest::kDiary);
    s.setCurrentKind(CKestrovaDoc::NodeItem);
    int asked = 0;
    frametest::queuePasswordAnswer(true, &asked);
    QVERIFY(quick.copy(CQuickCopyCommands::Password));
    QCOMPARE(asked, 1);
    QCOMPARE(clipboardText(), QStringLiteral("s3cret"));

    // The Edit menu holds the four entries.
    QStringList texts;
    for (QAction* action : frame->menu(1)->actions())
        texts << action->text();
    for (const char* expected : {"Copy &user name", "Copy U&RL", "Copy one-&time code"})
        QVERIFY2(texts.contains(QString::fromLatin1(expected)), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(quick.action(CQuickCopyCommands::UserName)->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_B));
}

// Opens real context menus on tree nodes and triggers the entries while the popup is up. The fixed
// part at the top of the menu is compared as a list of command ids.
void PasswordToolsTest::quickCopyFromTheContextMenuOfAnItem()
{
    frametest::Session session(*m_env, m_wallet);
    fillVisa(session.doc());
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    const QList<int> quick{CmdCopyUserName, CmdCopyPassword, CmdCopyUrl, CmdCopyOneTimeCode, 0};

    // The menu of an item's node starts with quick copy; each entry is
    // enabled by what the item holds.
    struct Row {
        int32_t item;
        QList<bool> enabled; // user name, password, URL, one-time code
        // An index into the same order as enabled and quick: 0 is the user name, 1 the password, 2
        // the URL.
        int pick;            // the entry chosen
        QString copied;
    };
    const QList<Row> rows = {
        {frametest::kVisa, {true, true, true, true}, 0, QStringLiteral("alice")},
        {frametest::kVisa, {true, true, true, true}, 2, QStringLiteral("https://bank.example")},
        {frametest::kPassport, {true, true, true, false}, 1, QStringLiteral("s3cret")},
    };
    for (const Row& row : rows) {
        QVERIFY(tree->selectNode(row.item));
        QTreeWidgetItem* node = tree->findNode(row.item);
        QVERIFY(node != nullptr);
        // The menu is opened at a point in the viewport, so the node must be scrolled into view
        // first; otherwise its rectangle may lie outside.
        tree->scrollToItem(node);
        QGuiApplication::clipboard()->clear();
        QList<bool> enabled;
        // The lambda runs while the menu is open, the one time activePopupWidget can return it.
        // The enabled states are read before the trigger, and the checks on them follow once the
        // menu has closed.
        const QList<int> entries = frametest::contextMenuAt(tree->viewport(), tree->visualItemRect(node).center(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu != nullptr);
            for (int i = 0; i < 4; ++i)
                enabled << menu->actions().at(i)->isEnabled();
            menu->actions().at(row.pick)->trigger();
        });
        // Compares the first five entries alone, so the rest of the menu may change without
        // touching this test.
        QCOMPARE(entries.mid(0, 5), quick);
        QCOMPARE(enabled, row.enabled);
        QCOMPARE(clipboardText(), row.copied);
        QVERIFY(clipboardMarkedSecret());
    }
    // A category's menu has none.
    QVERIFY(tree->selectNode(frametest::kCards));
    QTreeWidgetItem* cards = tree->findNode(frametest::kCards);
    const QList<int> entries = frametest::contextMenuAt(tree->viewport(), tree->visualItemRect(cards).center());
    // An empty list would also lack the password command, so this makes sure that a menu was
    // really read.
    QVERIFY(!entries.isEmpty());
    QVERIFY(!entries.contains(CmdCopyPassword));
}

// A disabled QAction does not react to its shortcut. Entries that a menu switched off for one
// selection would therefore leave the keys dead for the next, and the test checks this for the
// Edit menu and for a context menu.
void PasswordToolsTest::quickCopyKeysWorkAfterAMenuShowedThemDisabled()
{
    frametest::Session session(*m_env, m_wallet);
    fillVisa(session.doc());
    CMainFrame* frame = session.frame();
    frame->activateWindow();
    QApplication::setActiveWindow(frame);
    CViewTree* tree = frame->viewTree();
    CQuickCopyCommands& quick = frame->quickCopy();

    // Brings the frame back to a state where keys reach it after a menu was shown: active window,
    // Visa selected, tree focused. The clipboard is emptied last, so what it holds next comes from
    // the key press.
    const auto selectVisa = [&] {
        QApplication::setActiveWindow(frame);
        QVERIFY(tree->selectNode(frametest::kVisa));
        tree->setFocus();
        QTRY_VERIFY(session.doc().selection().currentId() == frametest::kVisa);
        QGuiApplication::clipboard()->clear();
    };

    // The Edit menu shown with a category selected: the entries are off
    // while it shows; afterwards the keys copy from the Visa card.
    QVERIFY(tree->selectNode(frametest::kBank));
    tree->setFocus();
    QTRY_VERIFY(session.doc().selection().currentId() == frametest::kBank);
    QMenu* edit = frame->menu(1);
    // Emits the menu's signals directly, which runs the code tied to showing and hiding without
    // opening a popup that would have to be closed again.
    emit edit->aboutToShow();
    QVERIFY(!quick.action(CQuickCopyCommands::UserName)->isEnabled());
    emit edit->aboutToHide();
    selectVisa();
    QTest::keyClick(tree, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(clipboardText(), QStringLiteral("alice"));

    // The Passport's menu had the one-time code off; afterwards Ctrl+T
    // copies the Visa card's code.
    QVERIFY(tree->selectNode(frametest::kPassport));
    QTreeWidgetItem* passport = tree->findNode(frametest::kPassport);
    frametest::contextMenuAt(tree->viewport(), tree->visualItemRect(passport).center());
    selectVisa();
    QTest::keyClick(tree, Qt::Key_T, Qt::ControlModifier);
    // Checks the length alone, because this code is made for the current time and not for the
    // pinned moment.
    QCOMPARE(clipboardText().size(), 6);
    // On the Passport the key says what is missing.
    QVERIFY(tree->selectNode(frametest::kPassport));
    tree->setFocus();
    QTRY_VERIFY(session.doc().selection().currentId() == frametest::kPassport);
    // The key must still work on an item without a code, since a disabled action could not give
    // the message.
    QTest::keyClick(tree, Qt::Key_T, Qt::ControlModifier);
    QVERIFY2(quick.lastMessage().contains(QStringLiteral("has no field for: One-time code")),
             qPrintable(quick.lastMessage()));
}

// Covers both targets of the dialog, an existing field and a new one on the form. The dialogs are
// filled and accepted in code without being executed, so the tests read result() afterwards.
void PasswordToolsTest::addOneTimeCodeStoresIntoAFieldOrANewOne()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    DataLib& archive = session.doc().archive();
    Item* visa = archive.itemById(frametest::kVisa);
    const int32_t features2 = fieldNamed(archive, *visa, "Features 2");
    // Empties the field so that it becomes the first free text field, which the dialog is then
    // expected to propose.
    QCOMPARE(visa->setValue(features2, apptest::dl("")), 0);
    QVERIFY(frame->viewTree()->selectNode(frametest::kVisa));

    {
        CAddOneTimeCodeDlg dialog(session.doc(), frametest::kVisa);
        // The first empty text field is proposed; the Password field is no
        // choice.
        QCOMPARE(dialog.fieldChoice()->currentData().toInt(), features2);
        for (int i = 0; i < dialog.fieldChoice()->count(); ++i)
            QVERIFY(!dialog.fieldChoice()->itemText(i).startsWith(QStringLiteral("Password")));
        QVERIFY(!dialog.okButton()->isEnabled());
        dialog.secretEdit()->setText(QStringLiteral("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=9"));
        QVERIFY(dialog.previewLabel()->text().contains(QStringLiteral("6, 7 or 8")));
        QVERIFY(!dialog.okButton()->isEnabled());
        // A bare secret is stored as the URI it stands for.
        dialog.secretEdit()->setText(QStringLiteral("jbsw y3dp ehpk 3pxp"));
        QVERIFY(dialog.okButton()->isEnabled());
        QVERIFY(dialog.previewLabel()->text().startsWith(QStringLiteral("Current code: ")));
        QCOMPARE(dialog.valueToStore(), QStringLiteral("otpauth://totp/?secret=JBFHX9CSUMMI2IFV"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(QString::fromStdString(visa->valueText(features2).toUtf8()),
             QStringLiteral("otpauth://totp/?secret=JBFHX9CSUMMI2IFV"));
    // The item view shows the code at once.
    bool shown = false;
    for (const CViewItem::ItemViewRow& row : frame->viewItem()->rows())
        shown = shown || (row.controlId == CViewItem::kOtpId && row.fieldId == features2);
    QVERIFY(shown);

    // Into a new field of the item's form (this archive's copy of it).
    const Form* form = archive.formById(visa->form());
    // Taken before the dialog runs, so that the declined attempt can be told from the accepted
    // one: unchanged after the first, one more after the second.
    const size_t fieldsBefore = form->fields().size();
    {
        CAddOneTimeCodeDlg dialog(session.doc(), frametest::kVisa);
        // The field holding a code is proposed now; choose the new one.
        QCOMPARE(dialog.fieldChoice()->currentData().toInt(), features2);
        // The entry for a new field is the last in the list, and the text check on the next line
        // confirms it before anything is stored.
        dialog.fieldChoice()->setCurrentIndex(dialog.fieldChoice()->count() - 1);
        QVERIFY(dialog.fieldChoice()->currentText().startsWith(QStringLiteral("New field \"One-time code\"")));
        dialog.secretEdit()->setText(QString::fromLatin1(kUri));
        // The form is used by a locked item: as in the form manager, the
        // password comes first; declined, nothing changes.
        CPrompt::queueMessageAnswer(QMessageBox::No);
        dialog.accept();
        QCOMPARE(form->fields().size(), fieldsBefore);
        QVERIFY(dialog.isVisible() || dialog.result() != int(QDialog::Accepted));
        // The second attempt meets two prompts in turn, the question and then the password, so
        // both answers are queued before accept. The same dialog is used again, as declining left
        // it open to another try.
        CPrompt::queueMessageAnswer(QMessageBox::Yes);
        int asked = 0;
        frametest::queuePasswordAnswer(true, &asked);
        dialog.accept();
        QCOMPARE(asked, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(form->fields().size(), fieldsBefore + 1);
    // A new field is appended to the form, so it is the last one. Its id then reads the value from
    // the Visa item and from the other items.
    const Field* added = form->fields().back().get();
    QCOMPARE(QString::fromStdString(added->name().toUtf8()), QStringLiteral("One-time code"));
    QCOMPARE(added->type(), int32_t(FIELD_TEXTBOX));
    QCOMPARE(QString::fromStdString(visa->valueText(added->id()).toUtf8()), QString::fromLatin1(kUri));
    QVERIFY(archive.isModified());
    // The other items of the form keep their values and gain an empty field.
    for (const auto& item : archive.items())
        if (item->form() == visa->form() && item->id() != visa->id())
            QVERIFY(item->valueText(added->id()).isEmpty());

    // Edit ▸ Add one-time code… opens it for the selected item.
    QAction* entry = frame->findChild<QAction*>(QStringLiteral("addOneTimeCode"));
    QVERIFY(entry != nullptr);
    int opened = 0;
    // Counts instead of setting a flag, so the final comparison with 1 shows that the dialog
    // opened exactly once.
    CPrompt::queueDialogAnswer([&opened](QDialog& dialog) {
        opened += qobject_cast<CAddOneTimeCodeDlg*>(&dialog) != nullptr;
        return int(QDialog::Rejected);
    });
    frame->viewItem()->setFocus();
    QTRY_VERIFY(session.doc().selection().activeView() == CKestrovaDoc::ViewItem);
    entry->trigger();
    QCOMPARE(opened, 1);
}

// Builds a session for each stored setting and reads the delay from the shared CSecretClipboard.
// Each session ends with its scope, so the next one starts on its own and sets the delay anew.
void PasswordToolsTest::clipboardClearsAfterTheConfiguredSeconds()
{
    {
        frametest::Session session(*m_env, m_wallet);
        QCOMPARE(CSecretClipboard::instance().clearDelay(), 20000); // the default
    }
    struct Row {
        int stored;
        int delay;
    };
    // The setting is in seconds and the delay in milliseconds, held between 5 and 999 seconds: 45
    // gives 45000, 1 is raised to 5000, and 100000 is cut to 999000.
    for (const Row row : {Row{45, 45000}, Row{1, 5000}, Row{100000, 999000}}) {
        frametest::Session session(*m_env, m_wallet,
                                   [row](CSettings& s) { s.setNumber(CSettings::ClipboardSeconds, row.stored); });
        QCOMPARE(CSecretClipboard::instance().clearDelay(), row.delay);
        // What the status tells the user.
        fillVisa(session.doc());
        QVERIFY(session.frame()->viewTree()->selectNode(frametest::kVisa));
        session.frame()->viewTree()->setFocus();
        QTRY_VERIFY(session.doc().selection().currentId() == frametest::kVisa);
        // The message must name the delay in force and not the stored number: with 1 stored it
        // says "in 5 seconds".
        QVERIFY(session.frame()->quickCopy().copy(CQuickCopyCommands::UserName));
        QVERIFY2(
            session.frame()->quickCopy().lastMessage().contains(QStringLiteral("in %1 seconds").arg(row.delay / 1000)),
            qPrintable(session.frame()->quickCopy().lastMessage()));
    }
}

// Supplies main with the application object that widgets need. The class with Q_OBJECT is defined
// in this source file, so the generated moc code has to be included after it.
QTEST_MAIN(PasswordToolsTest)
#include "PasswordToolsTest.moc"
