// The password, new-password and change-password dialogs: what they accept,
// what they refuse and what they leave in their fields.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "Common/DataLib/ErrorCode.h"
#include "app/CPrompt.h"
#include "app/dialogs/CChangePasswordDlg.h"
#include "app/dialogs/CNewPasswordDlg.h"
#include "app/dialogs/CPasswordDlg.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/app/PromptTestSupport.h"

using namespace dialog_test;

namespace {

// Gives the shared test password as a QString for typing into a line edit. Without a length,
// fromUtf16 reads up to the terminating null, so kPassword has to stay null-terminated. The
// archive calls below use DLString(kPassword) instead, which keeps both sides on the same
// constant.
QString password()
{
    return QString::fromUtf16(kPassword);
}

} // namespace

// Each test builds its own DataLib and a dialog over it, fills the line edits, calls accept() or
// reject() and then checks the signal, the messages, the archive and the fields. The archive is
// declared before the dialog so that it is destroyed after it, as accept() works on that archive.
// Qt Test runs the private slots as tests, apart from init, cleanup and the _data slots, which
// supply the rows for the slot of the same name.
class PasswordDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and before each data row, so message lists and counts start afresh for
    // every row. Within one test they add up.
    void init() { apptest::resetPrompts(); }
    void cleanup() { CPrompt::reset(); }

    void passwordDialogTexts();
    void passwordOkFollowsTheField();
    void passwordRules_data();
    void passwordRules();
    void passwordThroughPrompt();
    void passwordCancelLeavesLocked();
    void passwordThatCannotOpenContent();

    void newPasswordRules_data();
    void newPasswordRules();
    void newPasswordRefusedByArchive();

    void changePasswordEmptyFieldDoesNothing();
    void changePasswordMismatch();
    void changePasswordWrongCurrentClearsOnlyIt();
    void changePasswordKeepsLockAndTakesNewPassword();

    void screenshots();
};

void PasswordDialogsTest::passwordDialogTexts()
{
    // An archive with nothing in it is enough here, since only the texts and modes set up by the
    // constructor are read.
    DataLib archive;
    CPasswordDlg dialog(archive, language());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Password"));
    // QVERIFY leaves the function on failure, so the next line never dereferences a null label.
    // findChild returns one matching child, so a further QLabel in the dialog could change which
    // text is compared.
    QVERIFY(dialog.findChild<QLabel*>() != nullptr);
    QCOMPARE(dialog.findChild<QLabel*>()->text(), QStringLiteral("Insert password"));
    QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.okButtonMode(), CDialogBase::OkButtonHidden);
}

// The button object exists even though the dialog's mode is OkButtonHidden, and its enabled state
// tracks the field: off at the start, on with one character, off again once cleared.
void PasswordDialogsTest::passwordOkFollowsTheField()
{
    DataLib archive;
    CPasswordDlg dialog(archive, language());
    QVERIFY(dialog.okButton() != nullptr);
    QVERIFY(!dialog.okButton()->isEnabled());
    dialog.passwordEdit()->setText(QStringLiteral("x"));
    QVERIFY(dialog.okButton()->isEnabled());
    dialog.passwordEdit()->setText(QString());
    QVERIFY(!dialog.okButton()->isEnabled());
}

// The empty row expects no selection because an empty field has nothing to select, though it is
// refused with the same message as a wrong password.
void PasswordDialogsTest::passwordRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("selectedAfterwards");
    QTest::newRow("empty") << QString() << false << false;
    QTest::newRow("wrong") << QStringLiteral("wrong horse") << false << true;
    QTest::newRow("right") << password() << true << false;
}

void PasswordDialogsTest::passwordRules()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(bool, selectedAfterwards);

    DataLib archive;
    buildLockedArchive(archive);
    CPasswordDlg dialog(archive, language());
    // The spy records only what is emitted after it is connected, so it has to exist before
    // accept() is called.
    QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
    dialog.passwordEdit()->setText(typed);
    // OK reached even when the button is unavailable.
    dialog.accept();

    QCOMPARE(acceptedSpy.count(), accepted ? 1 : 0);
    // Success is judged by its effect on the archive as well as by the signal: the item must be
    // unlocked and its secret field must read back as the original value.
    if (accepted) {
        QVERIFY(CPrompt::shownMessages().isEmpty());
        QVERIFY(!archive.isLocked());
        QCOMPARE(archive.itemById(kItem)->encrypted(), PROTECTION_UNLOCKED);
        QCOMPARE(archive.itemById(kItem)->valueText(kSecretField), DLString(kSecretValue));
        // Nothing of the password stays in the dialog.
        QVERIFY(dialog.passwordEdit()->text().isEmpty());
    } else {
        QCOMPARE(CPrompt::shownMessages(), QStringList {QStringLiteral("Incorrect password")});
        QVERIFY(archive.isLocked());
        // A refused password must not remain in the archive, while the typed text stays in the
        // field to be corrected.
        QVERIFY(archive.currentPassword().isEmpty());
        QCOMPARE(dialog.passwordEdit()->text(), typed);
        QCOMPARE(dialog.passwordEdit()->hasSelectedText(), selectedAfterwards);
        if (selectedAfterwards)
            QCOMPARE(dialog.passwordEdit()->selectedText(), typed);
    }
}

// Drives both tries inside one exec call, which shows that a refusal leaves the dialog usable. The
// callback returns an int, so QVERIFY and QCOMPARE, which return nothing on failure, can't be used
// in it; outcomes are passed out through the return value.
void PasswordDialogsTest::passwordThroughPrompt()
{
    DataLib archive;
    buildLockedArchive(archive);
    CPasswordDlg dialog(archive, language());
    // A wrong try first, then the right one, as a person would.
    CPrompt::queueDialogAnswer([](QDialog& shown) {
        // The cast is unchecked and holds only because the dialog given to exec below is a
        // CPasswordDlg.
        auto& dlg = static_cast<CPasswordDlg&>(shown);
        dlg.passwordEdit()->setText(QStringLiteral("guess"));
        dlg.accept();
        // A refused accept() leaves result() at Rejected (0). If the guess were taken, -1 matches
        // neither Accepted nor Rejected.
        if (dlg.result() == QDialog::Accepted)
            return -1;
        dlg.passwordEdit()->setText(password());
        dlg.accept();
        return dlg.result();
    });
    QCOMPARE(CPrompt::exec(dialog), int(QDialog::Accepted));
    // The single message belongs to the wrong guess; the right password adds none.
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    QVERIFY(!archive.isLocked());
}

void PasswordDialogsTest::passwordCancelLeavesLocked()
{
    DataLib archive;
    buildLockedArchive(archive);
    CPasswordDlg dialog(archive, language());
    CPrompt::queueDialogAnswer([](QDialog& shown) {
        // The right password is typed before cancelling, so the archive staying locked shows that
        // text alone unlocks nothing. The field must also be emptied on this path, not just after
        // a successful accept().
        static_cast<CPasswordDlg&>(shown).passwordEdit()->setText(password());
        shown.reject();
        return shown.result();
    });
    QCOMPARE(CPrompt::exec(dialog), int(QDialog::Rejected));
    QVERIFY(archive.isLocked());
    QVERIFY(dialog.passwordEdit()->text().isEmpty());
}

void PasswordDialogsTest::passwordThatCannotOpenContent()
{
    // The check record takes the password but the item's content does not
    // open (its recorded size is wrong): the archive must stay locked without
    // holding the password, so that the next try is checked again.
    DataLib archive;
    buildLockedArchive(archive);
    Item* item = archive.itemById(kItem);
    // Shortens the recorded size by 7 while leaving the password correct, so the failure can only
    // come from opening the content.
    QCOMPARE(item->setOriginalSize(item->originalSize() - 7), 0);
    CPasswordDlg dialog(archive, language());
    QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
    for (int attempt = 0; attempt < 2; ++attempt) {
        dialog.passwordEdit()->setText(password());
        dialog.accept();
        QCOMPARE(acceptedSpy.count(), 0);
        // Messages accumulate over the loop: one after the first attempt, two after the second. A
        // second attempt that passed silently would be caught here.
        QCOMPARE(CPrompt::shownMessages().size(), attempt + 1);
        QCOMPARE(CPrompt::shownMessages().last(), QStringLiteral("Incorrect password"));
        QVERIFY(archive.isLocked());
        QVERIFY(archive.currentPassword().isEmpty());
        QCOMPARE(item->encrypted(), PROTECTION_LOCKED);
    }
}

// An empty message marks the row that must be accepted. Only two filled but different passwords
// clear the fields; when one is missing, whatever was typed is kept.
void PasswordDialogsTest::newPasswordRules_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("fieldsCleared");
    const QString wrong = QStringLiteral("Incorrect password");
    QTest::newRow("both empty") << QString() << QString() << wrong << false;
    QTest::newRow("confirmation empty") << QStringLiteral("abc") << QString() << wrong << false;
    QTest::newRow("password empty") << QString() << QStringLiteral("abc") << wrong << false;
    QTest::newRow("different") << QStringLiteral("abc") << QStringLiteral("abd")
                               << QStringLiteral("New password and confirmed password do not match.\nEnter them again !")
                               << true;
    QTest::newRow("equal") << QStringLiteral("abc") << QStringLiteral("abc") << QString() << false;
}

void PasswordDialogsTest::newPasswordRules()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    QFETCH(bool, fieldsCleared);

    DataLib archive;
    buildPlainArchive(archive);
    CNewPasswordDlg dialog(archive, language());
    QCOMPARE(dialog.windowTitle(), langText(u"ID_PASSWORDCONFIRM_CAPTION"));
    QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
    dialog.passwordEdit()->setText(first);
    dialog.confirmationEdit()->setText(second);
    // The button looks only at whether both fields are filled, so it is enabled for "abc" against
    // "abd" too. That mismatch is found in accept().
    QCOMPARE(dialog.okButton()->isEnabled(), !first.isEmpty() && !second.isEmpty());
    dialog.accept();

    if (message.isEmpty()) {
        QCOMPARE(acceptedSpy.count(), 1);
        QVERIFY(CPrompt::shownMessages().isEmpty());
        // The expected value is written out, so it has to change together with the "equal" row.
        QCOMPARE(archive.currentPassword(), DLString(u"abc"));
        QVERIFY(dialog.passwordEdit()->text().isEmpty());
        QVERIFY(dialog.confirmationEdit()->text().isEmpty());
        return;
    }
    QCOMPARE(acceptedSpy.count(), 0);
    QCOMPARE(CPrompt::shownMessages(), QStringList {message});
    QVERIFY(archive.currentPassword().isEmpty());
    QCOMPARE(dialog.passwordEdit()->text(), fieldsCleared ? QString() : first);
    QCOMPARE(dialog.confirmationEdit()->text(), fieldsCleared ? QString() : second);
}

void PasswordDialogsTest::newPasswordRefusedByArchive()
{
    // A password is already held for protected content: the archive refuses
    // another one and the dialog stays with the text selected.
    DataLib archive;
    buildLockedArchive(archive);
    // Entering the right password first makes the archive hold it, which is the state the refusal
    // depends on.
    QCOMPARE(archive.enterPassword(DLString(kPassword)), 0);
    CNewPasswordDlg dialog(archive, language());
    QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
    dialog.passwordEdit()->setText(QStringLiteral("other"));
    dialog.confirmationEdit()->setText(QStringLiteral("other"));
    dialog.accept();
    QCOMPARE(acceptedSpy.count(), 0);
    QCOMPARE(CPrompt::shownMessages(), QStringList {QStringLiteral("Incorrect password")});
    QCOMPARE(dialog.passwordEdit()->selectedText(), QStringLiteral("other"));
    // The refusal must leave the earlier password in place, not replace or drop it.
    QCOMPARE(archive.currentPassword(), DLString(kPassword));
}

// Unlike the other two dialogs, this one refuses an empty field without any message.
void PasswordDialogsTest::changePasswordEmptyFieldDoesNothing()
{
    DataLib archive;
    buildLockedArchive(archive);
    CChangePasswordDlg dialog(archive, language());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Change password"));
    QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
    const QLineEdit* edits[] = {dialog.currentEdit(), dialog.newEdit(), dialog.confirmationEdit()};
    for (int empty = 0; empty < 3; ++empty) {
        // Refills all three fields on every pass, leaving one blank: pass 1 gives "abc", "",
        // "abc". In passes 1 and 2 the new password and its confirmation differ, yet no mismatch
        // message may appear, so emptiness has to be checked before the comparison.
        for (int i = 0; i < 3; ++i)
            const_cast<QLineEdit*>(edits[i])->setText(i == empty ? QString() : QStringLiteral("abc"));
        QVERIFY(!dialog.okButton()->isEnabled());
        dialog.accept();
        QCOMPARE(acceptedSpy.count(), 0);
        QVERIFY(CPrompt::shownMessages().isEmpty());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(edits[i]->text(), i == empty ? QString() : QStringLiteral("abc"));
    }
}

void PasswordDialogsTest::changePasswordMismatch()
{
    DataLib archive;
    buildLockedArchive(archive);
    CChangePasswordDlg dialog(archive, language());
    QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
    // The current password is right, so the differing new entries are the only reason to refuse.
    // It must survive the refusal, while the two new fields are cleared.
    dialog.currentEdit()->setText(password());
    dialog.newEdit()->setText(QStringLiteral("new one"));
    dialog.confirmationEdit()->setText(QStringLiteral("new two"));
    dialog.accept();
    QCOMPARE(acceptedSpy.count(), 0);
    QCOMPARE(CPrompt::shownMessages(), QStringList {langText(u"STR_CONFIRMPASSWORD_WRONG")});
    QCOMPARE(dialog.currentEdit()->text(), password());
    QVERIFY(dialog.newEdit()->text().isEmpty());
    QVERIFY(dialog.confirmationEdit()->text().isEmpty());
    // The old password must still verify, which shows that nothing was changed before the mismatch
    // was noticed.
    QCOMPARE(archive.verifyPassword(DLString(kPassword)), 0);
}

void PasswordDialogsTest::changePasswordWrongCurrentClearsOnlyIt()
{
    DataLib archive;
    buildLockedArchive(archive);
    CChangePasswordDlg dialog(archive, language());
    QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
    // The new entries match, so only the current password is at fault, and only that field is
    // emptied. The new password need not be typed again.
    dialog.currentEdit()->setText(QStringLiteral("not it"));
    dialog.newEdit()->setText(QStringLiteral("fresh"));
    dialog.confirmationEdit()->setText(QStringLiteral("fresh"));
    dialog.accept();
    QCOMPARE(acceptedSpy.count(), 0);
    QCOMPARE(CPrompt::shownMessages(), QStringList {QStringLiteral("Password is not correct. Enter it again !")});
    QVERIFY(dialog.currentEdit()->text().isEmpty());
    QCOMPARE(dialog.newEdit()->text(), QStringLiteral("fresh"));
    QCOMPARE(dialog.confirmationEdit()->text(), QStringLiteral("fresh"));
    QVERIFY(archive.isLocked());
    QCOMPARE(archive.verifyPassword(DLString(kPassword)), 0);
}

void PasswordDialogsTest::changePasswordKeepsLockAndTakesNewPassword()
{
    DataLib archive;
    buildLockedArchive(archive);
    CChangePasswordDlg dialog(archive, language());
    CPrompt::queueDialogAnswer([](QDialog& shown) {
        auto& dlg = static_cast<CChangePasswordDlg&>(shown);
        dlg.currentEdit()->setText(password());
        dlg.newEdit()->setText(QStringLiteral("fresh"));
        dlg.confirmationEdit()->setText(QStringLiteral("fresh"));
        dlg.accept();
        return dlg.result();
    });
    QCOMPARE(CPrompt::exec(dialog), int(QDialog::Accepted));
    QVERIFY(CPrompt::shownMessages().isEmpty());
    // Changing the password does not unlock the content, but it does mark the archive as modified.
    QVERIFY(archive.isLocked());
    QVERIFY(archive.isModified());
    QCOMPARE(archive.verifyPassword(DLString(u"fresh")), 0);
    // The old password must now fail with DL_PASSWORD, so the new one replaces it instead of being
    // added beside it. The cast gives QCOMPARE two operands of the same type.
    QCOMPARE(archive.verifyPassword(DLString(kPassword)), int(DL_PASSWORD));
    for (const QLineEdit* edit : {dialog.currentEdit(), dialog.newEdit(), dialog.confirmationEdit()})
        QVERIFY(edit->text().isEmpty());
}

// Makes no checks of its own and never calls accept(), so an archive without content will do. The
// fields are filled differently to picture different states: text in the password dialog, both
// fields blank in the next, and one of three filled in the last, which keeps its OK button
// disabled.
void PasswordDialogsTest::screenshots()
{
    DataLib archive;
    // This local hides the password() helper for the rest of the function, so the sample text is a
    // literal.
    CPasswordDlg password(archive, language());
    password.passwordEdit()->setText(QStringLiteral("secret"));
    screenshot(password, QStringLiteral("dialog-password"));
    CNewPasswordDlg newPassword(archive, language());
    screenshot(newPassword, QStringLiteral("dialog-new-password"));
    CChangePasswordDlg change(archive, language());
    change.currentEdit()->setText(QStringLiteral("old"));
    screenshot(change, QStringLiteral("dialog-change-password"));
}

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(PasswordDialogsTest)
#include "PasswordDialogsTest.moc"
