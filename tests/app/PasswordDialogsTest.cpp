// The password, new-password and change-password dialogs: what they accept,
// what they refuse and what they leave in their fields.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/PasswordStrength.h"
#include "Common/DataLib/StrongProtection.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"
#include "app/controls/CPasswordStrengthLabel.h"
#include "app/dialogs/CChangePasswordDlg.h"
#include "app/dialogs/CNewPasswordDlg.h"
#include "app/dialogs/CPasswordDlg.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/app/PromptTestSupport.h"

using namespace dialog_test;

namespace {

// Wraps the same constant that the archive checks compare with as DLString(kPassword), so the text
// typed into a dialog and the archive's password cannot drift apart. fromUtf16() without a length
// reads up to the terminating zero, so kPassword must be zero-terminated.
QString password()
{
    return QString::fromUtf16(kPassword);
}

// The German texts of the language folder, as the program loads them when
// German is chosen.
const DLLang& german()
{
    // Filled once, on the first call, and kept until the program ends. screenshots() stores the
    // address of this table in its list of shots, so it has to be a lasting object and not a
    // temporary.
    static const DLLang table = [] {
        DLLang lang;
        (void)lang.loadBuiltIn();
        const QString path = QStringLiteral(KESTROVA_SOURCE_DIR "/resources/Language/German.lng");
        // QVERIFY cannot be used here, because its plain return does not fit a function that
        // returns a value. qFatal() ends the whole run, so no test goes on with a table that lacks
        // the German texts.
        if (lang.loadLanguageFile(toDLString(path)) != 0)
            qFatal("the German language file cannot be read");
        return lang;
    }();
    return table;
}

// Types the same text into a dialog's new-password field and its
// confirmation.
void typeNewPassword(QLineEdit* password, QLineEdit* confirmation, const QString& text)
{
    password->setText(text);
    confirmation->setText(text);
}

} // namespace

// Each test builds its own DataLib and its own dialog, so no archive state passes from one test to
// the next. What the tests do share is CPrompt, which records the messages shown and holds the
// queued dialog answers. A slot whose name ends in _data supplies the rows for the slot without
// that ending, and QtTest runs that slot once per row.
class PasswordDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each data row too, not just once per test function. The tests
    // compare shownMessages() as a whole list or by its size, so a message left from an earlier
    // row would make them fail.
    void init() { apptest::resetPrompts(); }
    // Runs also when a failed check has returned early from the test.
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
    void newPasswordFormatChoice_data();
    void newPasswordFormatChoice();
    void strengthEstimate_data();
    void strengthEstimate();
    void durationWords_data();
    void durationWords();

    void changePasswordEmptyFieldDoesNothing();
    void changePasswordMismatch();
    void changePasswordWrongCurrentClearsOnlyIt();
    void changePasswordKeepsLockAndTakesNewPassword();
    void changePasswordFormat_data();
    void changePasswordFormat();

    void screenshots();
};

void PasswordDialogsTest::passwordDialogTexts()
{
    DataLib archive;
    CPasswordDlg dialog(archive, language());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Password"));
    // findChild() returns the first label it meets, so the text check below depends on the prompt
    // being the first QLabel among the dialog's children. A label added ahead of it would be
    // compared instead. The null check comes first because the next line dereferences the result.
    QVERIFY(dialog.findChild<QLabel*>() != nullptr);
    QCOMPARE(dialog.findChild<QLabel*>()->text(), QStringLiteral("Insert password"));
    QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.okButtonMode(), CDialogBase::OkButtonHidden);
}

// The button must follow the field in both directions: off when the dialog opens, on after one
// character, off again when the field is emptied. setText() emits textChanged but not textEdited,
// so the dialog has to react to the former for this to pass.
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

// The empty row expects no selection because there is no text to select. In the "right" row
// selectedAfterwards is not looked at, since the accepted branch expects an empty field.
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
    // Counts the signal and not the calls: an accept() that refuses the password returns without
    // emitting it, so the count stays 0.
    QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
    dialog.passwordEdit()->setText(typed);
    // OK reached even when the button is unavailable.
    dialog.accept();

    QCOMPARE(acceptedSpy.count(), accepted ? 1 : 0);
    if (accepted) {
        QVERIFY(CPrompt::shownMessages().isEmpty());
        // The test itself makes no unlocking call. One accept() has to check the password, unlock
        // the archive and open its items, which is why the item's state and its readable secret
        // value are checked as well.
        QVERIFY(!archive.isLocked());
        QCOMPARE(archive.itemById(kItem)->encrypted(), PROTECTION_UNLOCKED);
        QCOMPARE(archive.itemById(kItem)->valueText(kSecretField), DLString(kSecretValue));
        // Nothing of the password stays in the dialog.
        QVERIFY(dialog.passwordEdit()->text().isEmpty());
    } else {
        // Holds for the empty row too: when accept() is reached in spite of the disabled button,
        // an empty password is answered with the same message as a wrong one.
        QCOMPARE(CPrompt::shownMessages(), QStringList{QStringLiteral("Incorrect password")});
        QVERIFY(archive.isLocked());
        // A refused password must not be held by the archive, or a later step could find a
        // password there that opens nothing.
        QVERIFY(archive.currentPassword().isEmpty());
        QCOMPARE(dialog.passwordEdit()->text(), typed);
        QCOMPARE(dialog.passwordEdit()->hasSelectedText(), selectedAfterwards);
        if (selectedAfterwards)
            QCOMPARE(dialog.passwordEdit()->selectedText(), typed);
    }
}

// Runs both tries inside a single exec(), which shows that a refusal keeps the same dialog usable
// for the next try. The queued callback plays the user and its return value stands for the
// dialog's result.
void PasswordDialogsTest::passwordThroughPrompt()
{
    DataLib archive;
    buildLockedArchive(archive);
    CPasswordDlg dialog(archive, language());
    // A wrong try first, then the right one, as a person would.
    CPrompt::queueDialogAnswer([](QDialog& shown) {
        // The cast is valid because the dialog handed to CPrompt::exec() below is a CPasswordDlg.
        // A queued answer must match the type of the dialog that will receive it.
        auto& dlg = static_cast<CPasswordDlg&>(shown);
        dlg.passwordEdit()->setText(QStringLiteral("guess"));
        dlg.accept();
        // -1 is neither Accepted (1) nor Rejected (0), so a guess that was wrongly accepted cannot
        // pass for a regular result in the comparison after exec().
        if (dlg.result() == QDialog::Accepted)
            return -1;
        dlg.passwordEdit()->setText(password());
        dlg.accept();
        return dlg.result();
    });
    QCOMPARE(CPrompt::exec(dialog), int(QDialog::Accepted));
    // Exactly one message: the wrong guess produces it and the right password adds none.
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    QVERIFY(!archive.isLocked());
}

void PasswordDialogsTest::passwordCancelLeavesLocked()
{
    DataLib archive;
    buildLockedArchive(archive);
    CPasswordDlg dialog(archive, language());
    CPrompt::queueDialogAnswer([](QDialog& shown) {
        // The right password is typed before cancelling, so an archive that is still locked
        // afterwards is due to the cancel and not to a wrong password. The field must be emptied
        // on this path as well, not just after an accepted password.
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
    // Changes the recorded size and leaves the password check record alone, so the password itself
    // still passes and the failure comes later, when the content is opened. The comparison with 0
    // makes sure the change was taken; without it the test would exercise an ordinary unlock.
    QCOMPARE(item->setOriginalSize(item->originalSize() - 7), 0);
    CPasswordDlg dialog(archive, language());
    QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
    // The second round is the point of the test. If the first had left the password in the archive
    // or the item half open, the second would not fail in the same way. The message list grows by
    // one per round: size 1 after attempt 0, size 2 after attempt 1.
    for (int attempt = 0; attempt < 2; ++attempt) {
        dialog.passwordEdit()->setText(password());
        dialog.accept();
        QCOMPARE(acceptedSpy.count(), 0);
        QCOMPARE(CPrompt::shownMessages().size(), attempt + 1);
        QCOMPARE(CPrompt::shownMessages().last(), QStringLiteral("Incorrect password"));
        QVERIFY(archive.isLocked());
        QVERIFY(archive.currentPassword().isEmpty());
        QCOMPARE(item->encrypted(), PROTECTION_LOCKED);
    }
}

// An empty message column marks a row that must be accepted. fieldsCleared is true just for two
// filled fields that differ; when one of them is empty, the typed text is left in place.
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
                               << QStringLiteral(
                                      "New password and confirmed password do not match.\nEnter them again !")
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
    // The button checks that both fields are filled, not that they agree. For "abc" and "abd" it
    // is enabled, and the difference is found in accept(), which shows the message and clears both
    // fields.
    QCOMPARE(dialog.okButton()->isEnabled(), !first.isEmpty() && !second.isEmpty());
    dialog.accept();

    if (message.isEmpty()) {
        QCOMPARE(acceptedSpy.count(), 1);
        QVERIFY(CPrompt::shownMessages().isEmpty());
        // The expected password is written out here and not taken from the row, so a further
        // accepted row would have to type "abc" too or this line would need to use the column.
        QCOMPARE(archive.currentPassword(), DLString(u"abc"));
        QVERIFY(dialog.passwordEdit()->text().isEmpty());
        QVERIFY(dialog.confirmationEdit()->text().isEmpty());
        return;
    }
    QCOMPARE(acceptedSpy.count(), 0);
    QCOMPARE(CPrompt::shownMessages(), QStringList{message});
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
    // Gives the archive its password without opening the items, which brings about the state in
    // which another password is refused. Without this step the archive would hold no password and
    // the refusal would have a different cause.
    QCOMPARE(archive.enterPassword(DLString(kPassword)), 0);
    CNewPasswordDlg dialog(archive, language());
    QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
    dialog.passwordEdit()->setText(QStringLiteral("other"));
    dialog.confirmationEdit()->setText(QStringLiteral("other"));
    dialog.accept();
    QCOMPARE(acceptedSpy.count(), 0);
    QCOMPARE(CPrompt::shownMessages(), QStringList{QStringLiteral("Incorrect password")});
    // The two typed texts agree, so the refusal comes from the archive and not from the comparison
    // of the fields. The whole text stays selected, ready to be typed over, and the archive keeps
    // the password it held before.
    QCOMPARE(dialog.passwordEdit()->selectedText(), QStringLiteral("other"));
    QCOMPARE(archive.currentPassword(), DLString(kPassword));
}

// Format 1 is the compatible one and 2 the strong one. In "compatible chosen" the archive starts
// at 2, button 1 is clicked and 1 is expected; in the rows with 0 no button is clicked and the
// archive's default must come through unchanged.
void PasswordDialogsTest::newPasswordFormatChoice_data()
{
    QTest::addColumn<int>("archiveDefault");
    QTest::addColumn<int>("clicked"); // 0 nothing, else the format clicked
    QTest::addColumn<int>("format");
    QTest::newRow("strong by default") << 2 << 0 << 2;
    QTest::newRow("compatible chosen") << 2 << 1 << 1;
    QTest::newRow("the archive's compatible default shown") << 1 << 0 << 1;
    QTest::newRow("strong chosen over a compatible default") << 1 << 2 << 2;
}

void PasswordDialogsTest::newPasswordFormatChoice()
{
    QFETCH(int, archiveDefault);
    QFETCH(int, clicked);
    QFETCH(int, format);

    DataLib archive;
    buildPlainArchive(archive);
    // Set before the dialog is built, because the dialog's initial choice is compared with it
    // before anything is clicked.
    archive.setFirstPasswordFormat(archiveDefault);
    CNewPasswordDlg dialog(archive, language());
    QCOMPARE(dialog.strongButton()->text(), langText(u"ID_RADIO_FORMAT_STRONG"));
    QCOMPARE(dialog.compatibleButton()->text(), langText(u"ID_RADIO_FORMAT_COMPATIBLE"));
    QCOMPARE(dialog.chosenFormat(), archiveDefault);
    if (clicked != 0)
        (clicked == 1 ? dialog.compatibleButton() : dialog.strongButton())->click();
    QCOMPARE(dialog.chosenFormat(), format);
    // The label must judge by the chosen format and not by the archive's default, since the same
    // password can be enough in one format and weak in the other.
    QCOMPARE(dialog.strengthLabel()->format(), format);
    dialog.passwordEdit()->setText(QStringLiteral("correct horse battery staple"));
    dialog.confirmationEdit()->setText(QStringLiteral("correct horse battery staple"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(archive.archiveFormat(), format);
    // The choice was for this password: the archive's default stays.
    QCOMPARE(archive.strong().firstPasswordFormat(), archiveDefault);
}

// Level 0 stands both for an empty field and for a very poor password, so the level alone does not
// tell them apart: "nothing typed" is 0 and not weak, "password" is 0 and weak. The same medium
// password gets level 3 in format 2 but level 1 and a warning in format 1.
void PasswordDialogsTest::strengthEstimate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("weak");
    QTest::addColumn<int>("level");
    QTest::newRow("nothing typed") << QString() << 2 << false << 0;
    QTest::newRow("dictionary word, strong") << QStringLiteral("password") << 2 << true << 0;
    QTest::newRow("dictionary word, compatible") << QStringLiteral("password") << 1 << true << 0;
    // A medium random password is enough only where guesses are slow.
    QTest::newRow("medium, strong") << QStringLiteral("Tr0ub4dor&3") << 2 << false << 3;
    QTest::newRow("medium, compatible") << QStringLiteral("Tr0ub4dor&3") << 1 << true << 1;
    QTest::newRow("passphrase, compatible") << QStringLiteral("correct horse battery staple") << 1 << false << 3;
}

void PasswordDialogsTest::strengthEstimate()
{
    QFETCH(QString, typed);
    QFETCH(int, format);
    QFETCH(bool, weak);
    QFETCH(int, level);

    // The new-password dialog follows its format choice, the change-password
    // dialog the archive's format.
    DataLib archive;
    buildPlainArchive(archive);
    CNewPasswordDlg dialog(archive, language());
    (format == 1 ? dialog.compatibleButton() : dialog.strongButton())->click();
    dialog.passwordEdit()->setText(typed);
    // Shared by both dialogs' labels, so one row gives the same verdict in each. A QCOMPARE that
    // fails in here returns from the lambda and not from the test; QtTest still records the
    // failure.
    const auto check = [&](const CPasswordStrengthLabel* label) {
        QCOMPARE(label->format(), format);
        QCOMPARE(label->isEmptyPassword(), typed.isEmpty());
        QCOMPARE(label->isWeak(), weak);
        QCOMPARE(label->level(), level);
        if (!typed.isEmpty()) {
            // Indexed by the row's level, so a level in the data table has to lie between 0 and 4.
            static const char16_t* const kLevels[] = {u"STR_STRENGTH_0", u"STR_STRENGTH_1", u"STR_STRENGTH_2",
                                                      u"STR_STRENGTH_3", u"STR_STRENGTH_4"};
            // The full stop is part of the text searched for, so the level's word has to end a
            // sentence in the label and cannot merely occur somewhere in it.
            QVERIFY2(label->text().contains(langText(kLevels[level]) + QLatin1Char('.')), qPrintable(label->text()));
        }
        QCOMPARE(label->text().isEmpty(), typed.isEmpty());
        QCOMPARE(label->text().contains(langText(u"STR_STRENGTH_WEAK")), weak);
        if (!typed.isEmpty())
            QVERIFY2(label->text().contains(langText(format == 2 ? u"STR_FORMAT_STRONG" : u"STR_FORMAT_COMPATIBLE")),
                     qPrintable(label->text()));
    };
    check(dialog.strengthLabel());
    // The change-password dialog below needs an archive that already has a password in the row's
    // format. An empty text cannot provide one through the new-password dialog, so this branch
    // enters a password directly, after setting the format it is to be stored in. The other branch
    // accepts the dialog. Both must arrive at the same archiveFormat().
    if (typed.isEmpty()) {
        archive.setFirstPasswordFormat(format);
        QCOMPARE(archive.enterPassword(DLString(u"correct horse battery staple")), 0);
    } else {
        // A weak password is warned about, never refused.
        dialog.confirmationEdit()->setText(typed);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(CPrompt::shownMessages().isEmpty());
    }
    QCOMPARE(archive.archiveFormat(), format);
    // The dialog is not accepted here, so the current password can stay empty; the estimate
    // depends on the new-password field and the archive's format.
    CChangePasswordDlg change(archive, language());
    change.newEdit()->setText(typed);
    check(change.strengthLabel());
}

// Values are cut down to whole units, not rounded: 150 seconds are 2.5 minutes and give "2
// Minuten", 40 days give one month and 100 days three. The first and last rows carry no number:
// 0.4 seconds is below the smallest unit, and 1e12 seconds, over 31,000 years, is just
// "Jahrhunderte". The rows with exactly 60, 3600 and 86400 seconds fix the points where the next
// unit starts and the singular is used.
void PasswordDialogsTest::durationWords_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("inGerman");
    constexpr double day = 86400;
    QTest::newRow("under a second") << 0.4 << QStringLiteral("weniger als eine Sekunde");
    QTest::newRow("one second") << 1.0 << QStringLiteral("1 Sekunde");
    QTest::newRow("seconds") << 59.0 << QStringLiteral("59 Sekunden");
    QTest::newRow("one minute") << 60.0 << QStringLiteral("1 Minute");
    QTest::newRow("minutes") << 150.0 << QStringLiteral("2 Minuten");
    QTest::newRow("one hour") << 3600.0 << QStringLiteral("1 Stunde");
    QTest::newRow("hours") << 5 * 3600.0 << QStringLiteral("5 Stunden");
    QTest::newRow("one day") << day << QStringLiteral("1 Tag");
    QTest::newRow("days") << 3 * day << QStringLiteral("3 Tage");
    QTest::newRow("one month") << 40 * day << QStringLiteral("1 Monat");
    QTest::newRow("months") << 100 * day << QStringLiteral("3 Monate");
    QTest::newRow("one year") << 365 * day << QStringLiteral("1 Jahr");
    QTest::newRow("years") << 12 * 365 * day << QStringLiteral("12 Jahre");
    QTest::newRow("centuries") << 1e12 << QStringLiteral("Jahrhunderte");
}

void PasswordDialogsTest::durationWords()
{
    // The English texts say what the command-line tool says; German has its
    // own words, one and many.
    QFETCH(double, seconds);
    QFETCH(QString, inGerman);
    QCOMPARE(CPasswordStrengthLabel::durationText(language(), seconds),
             QString::fromStdString(PasswordStrength::describeDuration(seconds)));
    QCOMPARE(CPasswordStrengthLabel::durationText(german(), seconds), inGerman);
}

void PasswordDialogsTest::changePasswordEmptyFieldDoesNothing()
{
    DataLib archive;
    buildLockedArchive(archive);
    CChangePasswordDlg dialog(archive, language());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Change password"));
    QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
    const QLineEdit* edits[] = {dialog.currentEdit(), dialog.newEdit(), dialog.confirmationEdit()};
    // Empties each of the three fields in turn and fills the others with "abc". That is not the
    // archive's password, and with an empty confirmation the new texts differ as well, yet no
    // message may appear: the check for empty fields has to come before both other checks. The
    // new-password dialog differs here, as it does show a message for an empty field.
    for (int empty = 0; empty < 3; ++empty) {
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
    // The current password is right, so the mismatch is the sole reason for the refusal. It
    // survives in its field, and just the two fields that disagree are cleared.
    dialog.currentEdit()->setText(password());
    dialog.newEdit()->setText(QStringLiteral("new one"));
    dialog.confirmationEdit()->setText(QStringLiteral("new two"));
    dialog.accept();
    QCOMPARE(acceptedSpy.count(), 0);
    QCOMPARE(CPrompt::shownMessages(), QStringList{langText(u"STR_CONFIRMPASSWORD_WRONG")});
    QCOMPARE(dialog.currentEdit()->text(), password());
    QVERIFY(dialog.newEdit()->text().isEmpty());
    QVERIFY(dialog.confirmationEdit()->text().isEmpty());
    // verifyPassword() returns 0 for the password that fits, which shows that the refused change
    // left the old one in force.
    QCOMPARE(archive.verifyPassword(DLString(kPassword)), 0);
}

void PasswordDialogsTest::changePasswordWrongCurrentClearsOnlyIt()
{
    DataLib archive;
    buildLockedArchive(archive);
    CChangePasswordDlg dialog(archive, language());
    QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
    // The reverse of the mismatch case: the new texts agree and the current password is wrong, so
    // the field at fault is emptied and the new password need not be typed again.
    dialog.currentEdit()->setText(QStringLiteral("not it"));
    dialog.newEdit()->setText(QStringLiteral("fresh"));
    dialog.confirmationEdit()->setText(QStringLiteral("fresh"));
    dialog.accept();
    QCOMPARE(acceptedSpy.count(), 0);
    QCOMPARE(CPrompt::shownMessages(), QStringList{QStringLiteral("Password is not correct. Enter it again !")});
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
    // Changing the password is not unlocking. The dialog needs the current password to do its
    // work, but an archive that was locked before must be locked afterwards.
    QVERIFY(archive.isLocked());
    QVERIFY(archive.isModified());
    QCOMPARE(archive.verifyPassword(DLString(u"fresh")), 0);
    // Checking the new password alone would not show that the old one was replaced, so the old one
    // has to be refused, with DL_PASSWORD.
    QCOMPARE(archive.verifyPassword(DLString(kPassword)), int(DL_PASSWORD));
    for (const QLineEdit* edit : {dialog.currentEdit(), dialog.newEdit(), dialog.confirmationEdit()})
        QVERIFY(edit->text().isEmpty());
}

// The format column is the one expected after accept(). The third row ticks the conversion but
// gives a wrong current password, so the archive must stay at 1: converting is part of the
// password change and does not happen without it.
void PasswordDialogsTest::changePasswordFormat_data()
{
    QTest::addColumn<int>("archiveFormat");
    QTest::addColumn<bool>("convert");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<int>("format");
    QTest::newRow("compatible stays compatible") << 1 << false << true << 1;
    QTest::newRow("compatible converted to strong") << 1 << true << true << 2;
    QTest::newRow("no conversion with a wrong password") << 1 << true << false << 1;
    QTest::newRow("strong stays strong, no choice") << 2 << false << true << 2;
}

void PasswordDialogsTest::changePasswordFormat()
{
    QFETCH(int, archiveFormat);
    QFETCH(bool, convert);
    QFETCH(bool, rightPassword);
    QFETCH(int, format);

    DataLib archive;
    // Has to come before buildLockedArchive(), because the format applies to the first password an
    // archive receives. The comparison below confirms that it was taken.
    archive.setFirstPasswordFormat(archiveFormat);
    buildLockedArchive(archive);
    QCOMPARE(archive.archiveFormat(), archiveFormat);
    CChangePasswordDlg dialog(archive, language());
    // The check box exists just for the compatible format; a strong archive has nothing to convert
    // to and convertCheck() is null, so it has to be tested before use.
    QCOMPARE(dialog.convertCheck() != nullptr, archiveFormat == 1);
    QCOMPARE(dialog.strengthLabel()->format(), archiveFormat);
    if (QCheckBox* check = dialog.convertCheck()) {
        QCOMPARE(check->text(), langText(u"ID_CHECK_CONVERTSTRONG"));
        // Conversion must be the user's own choice, so the box starts unticked and a plain
        // password change keeps the format.
        QVERIFY(!check->isChecked());
        if (convert)
            check->click();
    }
    // The estimate follows the format the archive will have.
    QCOMPARE(dialog.chosenFormat(), convert ? 2 : archiveFormat);
    QCOMPARE(dialog.strengthLabel()->format(), dialog.chosenFormat());

    const QString fresh = QStringLiteral("fresh horse battery");
    dialog.currentEdit()->setText(rightPassword ? password() : QStringLiteral("not it"));
    typeNewPassword(dialog.newEdit(), dialog.confirmationEdit(), fresh);
    dialog.accept();
    QVERIFY(archive.isLocked());
    QCOMPARE(archive.archiveFormat(), format);
    if (!rightPassword) {
        // Rejected is 0, which is also a QDialog's result before it has been closed, so this shows
        // that the dialog was not accepted, not that it was cancelled.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(CPrompt::shownMessages(), QStringList{langText(u"STR_PASSWORDCHANGE_WRONG")});
        QCOMPARE(archive.verifyPassword(DLString(kPassword)), 0);
        return;
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(CPrompt::shownMessages().isEmpty());
    QVERIFY(archive.isModified());
    QCOMPARE(archive.verifyPassword(DLString(kPassword)), int(DL_PASSWORD));
    // The protected content opens with the new password in its new format.
    QCOMPARE(archive.enterPassword(toDLString(fresh)), 0);
    // verifyPassword() only tests a password. Reading the secret value after the items are opened
    // shows that the content itself was carried over to the new password, and in the second row to
    // the new format.
    QCOMPARE(archive.unlockItems(), 0);
    QCOMPARE(archive.itemById(kItem)->valueText(kSecretField), DLString(kSecretValue));
}

void PasswordDialogsTest::screenshots()
{
    // Each dialog with a weak and a strong password, and the longest texts:
    // a weak password in the compatible format, and German.
    const QString weak = QStringLiteral("Tr0ub4dor&3");
    const QString strong = QStringLiteral("correct horse battery staple");
    DataLib archive;
    // This local name hides the helper password() for the rest of the function.
    CPasswordDlg password(archive, language());
    password.passwordEdit()->setText(QStringLiteral("secret"));
    screenshot(password, QStringLiteral("dialog-password"));

    archive.setFirstPasswordFormat(2);
    const struct {
        const DLLang* language;
        QString typed;
        bool compatible;
        QString name;
    } newShots[] = {
        {&language(), QStringLiteral("password"), false, QStringLiteral("dialog-new-password-weak")},
        {&language(), strong, false, QStringLiteral("dialog-new-password")},
        {&language(), weak, true, QStringLiteral("dialog-new-password-compatible-weak")},
        {&german(), weak, true, QStringLiteral("dialog-new-password-compatible-weak-de")},
    };
    // No dialog is accepted in this loop, so the archive never receives a password and can serve
    // for each shot. Its default format was set to 2 above, which is why just the compatible shots
    // need a click.
    for (const auto& shot : newShots) {
        CNewPasswordDlg dialog(archive, *shot.language);
        if (shot.compatible)
            dialog.compatibleButton()->click();
        typeNewPassword(dialog.passwordEdit(), dialog.confirmationEdit(), shot.typed);
        screenshot(dialog, shot.name);
        // A wrapped text needs more height the narrower its label is. If it takes 48 pixels at the
        // label's width and the layout gave it 32, lines would be cut off and the check fails with
        // the name of the shot.
        const QRect label = dialog.strengthLabel()->geometry();
        QVERIFY2(label.height() >= dialog.strengthLabel()->heightForWidth(label.width()), qPrintable(shot.name));
    }

    // Its format has to come out as 1 although none is set here: the "dialog-change-password" shot
    // clicks the conversion box, which exists for that format alone.
    DataLib compatible;
    buildLockedArchive(compatible);
    DataLib protectedStrongly;
    protectedStrongly.setFirstPasswordFormat(2);
    buildLockedArchive(protectedStrongly);
    const struct {
        DataLib* archive;
        const DLLang* language;
        QString typed;
        bool convert;
        QString name;
    } changeShots[] = {
        {&compatible, &language(), weak, false, QStringLiteral("dialog-change-password-weak")},
        {&compatible, &language(), strong, true, QStringLiteral("dialog-change-password")},
        {&protectedStrongly, &language(), QStringLiteral("qwertyuiop"), false,
         QStringLiteral("dialog-change-password-strong-format-weak")},
        {&compatible, &german(), weak, false, QStringLiteral("dialog-change-password-weak-de")},
    };
    for (const auto& shot : changeShots) {
        CChangePasswordDlg dialog(*shot.archive, *shot.language);
        // Any text will do, because the dialog is not accepted and the current password is not
        // checked. For the same reason both archives can be used for several shots.
        dialog.currentEdit()->setText(QStringLiteral("old"));
        if (shot.convert)
            dialog.convertCheck()->click();
        typeNewPassword(dialog.newEdit(), dialog.confirmationEdit(), shot.typed);
        screenshot(dialog, shot.name);
        const QRect label = dialog.strengthLabel()->geometry();
        QVERIFY2(label.height() >= dialog.strengthLabel()->heightForWidth(label.width()), qPrintable(shot.name));
    }
}

// Supplies main() with the application object that widgets need. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(PasswordDialogsTest)
#include "PasswordDialogsTest.moc"
