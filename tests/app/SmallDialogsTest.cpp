// The search, new-archive, progress and autosave dialogs.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/CPrompt.h"
#include "app/dialogs/CAutoSaveDlg.h"
#include "app/dialogs/CNewArchiveDlg.h"
#include "app/dialogs/CProgressDlg.h"
#include "app/dialogs/CSearchDlg.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/app/PromptTestSupport.h"

using namespace dialog_test;

namespace {

// A forms file declaring the language (none when empty).
void writeFormsFile(const QString& path, const QString& languageName)
{
    QFile file(path);
    // In a helper these macros return from the helper only. The failure is recorded, but the
    // calling test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n";
    // A file without a language element is still a complete forms file. The dialog then has to
    // name its entry in some other way, see the "Plain" entry below.
    if (!languageName.isEmpty())
        text += "\t<language>" + languageName.toUtf8() + "</language>\n";
    text += "\t<forms>\n\t\t<form name=\"Card\">\n\t\t\t<field name=\"Number\" type=\"text\"/>\n"
            "\t\t</form>\n\t</forms>\n</data>\n";
    QCOMPARE(file.write(text), qint64(text.size()));
}

} // namespace

class SmallDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // Prompts are reset on both sides of a test, so an answer left in the queue by one test cannot
    // be taken by a dialog of the next.
    void init() { apptest::resetPrompts(); }
    void cleanup() { CPrompt::reset(); }

    void dialogBaseOkModes();
    void dialogBaseGivesFocusBack();

    void searchOkFollowsTheText();
    void searchResultThroughPrompt();
    void searchRefusesEmptyText();

    void newArchiveWithoutFormsFiles();
    void newArchiveListsLanguages();
    void newArchiveDefaultChoice();

    void progressRegistersWithArchive();
    void progressBarFollowsReports_data();
    void progressBarFollowsReports();
    void progressHasNoButtonsAndStays();

    void autoSaveTexts();
    void autoSaveButtons_data();
    void autoSaveButtons();

    void screenshots();
};

// Follows the OK button through its modes. It does not exist until a mode is set, it depends on
// the required fields in the hidden mode, and it disappears again in the unchanged mode.
void SmallDialogsTest::dialogBaseOkModes()
{
    CDialogBase dialog(language());
    QVERIFY(dialog.okButton() == nullptr);
    auto* first = new QLineEdit(&dialog);
    auto* second = new QLineEdit(&dialog);
    dialog.addRequiredField(first);
    dialog.addRequiredField(second);
    // The same field is registered twice on purpose. The checks below must hold as if it had been
    // added once: one filled field is not enough, two are, and clearing one disables OK again.
    dialog.addRequiredField(first);
    dialog.setOkButtonMode(CDialogBase::OkButtonHidden);
    QVERIFY(dialog.okButton() && dialog.cancelButton());
    QCOMPARE(dialog.okButton()->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
    // The fields were registered before the button existed, so setting the mode has to take their
    // present state into account, not only later changes.
    QVERIFY(!dialog.okButton()->isEnabled());
    first->setText(QStringLiteral("a"));
    QVERIFY(!dialog.okButton()->isEnabled());
    second->setText(QStringLiteral("b"));
    QVERIFY(dialog.requiredFieldsFilled());
    QVERIFY(dialog.okButton()->isEnabled());
    first->clear();
    QVERIFY(!dialog.okButton()->isEnabled());

    CDialogBase shown(language());
    shown.setOkButtonMode(CDialogBase::OkButtonShown);
    // With no required fields registered there is nothing to wait for, so OK is enabled at once.
    QVERIFY(shown.okButton()->isEnabled());
    shown.setOkButtonMode(CDialogBase::OkButtonUnchanged);
    QVERIFY(shown.okButton() == nullptr);
    // An unknown key gives a fixed marker text instead of an empty string or a failure.
    QCOMPARE(shown.translate(u"no such key"), QStringLiteral("-undefined-"));
}

void SmallDialogsTest::dialogBaseGivesFocusBack()
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A widget can hold the application's focus only in the active window, so each window is
    // activated before focus is set or checked.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    {
        // The inner block destroys the dialog at its end. The focus must then return to the field
        // that had it before.
        CSearchDlg dialog(language(), &window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        dialog.searchEdit()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), dialog.searchEdit());
    }
    QApplication::setActiveWindow(&window);
    // Focus changes may arrive through the event loop, so the check retries instead of looking
    // once.
    QTRY_COMPARE(QApplication::focusWidget(), field);
}

void SmallDialogsTest::searchOkFollowsTheText()
{
    CSearchDlg dialog(language());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Find ..."));
    QCOMPARE(dialog.findChild<QLabel*>()->text(), QStringLiteral("Enter search text : "));
    QVERIFY(!dialog.okButton()->isEnabled());
    // Typed key by key, so the button is tested against real input events. Clearing the field
    // below tests a change made by program.
    QTest::keyClicks(dialog.searchEdit(), QStringLiteral("bank"));
    QVERIFY(dialog.okButton()->isEnabled());
    QCOMPARE(dialog.searchText(), QStringLiteral("bank"));
    dialog.searchEdit()->clear();
    QVERIFY(!dialog.okButton()->isEnabled());
    QVERIFY(dialog.searchText().isEmpty());
}

void SmallDialogsTest::searchResultThroughPrompt()
{
    CSearchDlg dialog(language());
    // The answer runs in place of the user while exec handles the dialog. The cast needs no check
    // because the search dialog is the one passed to exec below. The click goes through the OK
    // button, so it would have no effect if the text had not enabled it.
    CPrompt::queueDialogAnswer([](QDialog& shown) {
        auto& dlg = static_cast<CSearchDlg&>(shown);
        dlg.searchEdit()->setText(QStringLiteral("4711"));
        dlg.okButton()->click();
        return dlg.result();
    });
    QCOMPARE(CPrompt::exec(dialog), int(QDialog::Accepted));
    QCOMPARE(dialog.searchText(), QStringLiteral("4711"));
}

void SmallDialogsTest::searchRefusesEmptyText()
{
    CSearchDlg dialog(language());
    QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
    // Calling accept directly goes round the disabled button. The dialog has to refuse by itself,
    // and the spy shows this as no accepted signal.
    dialog.accept();
    QCOMPARE(acceptedSpy.count(), 0);
}

void SmallDialogsTest::newArchiveWithoutFormsFiles()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    DataLib archive;
    // Three ways of finding no forms file: an existing folder that is empty, a folder that does
    // not exist, and no path at all. Each must still offer the built-in entry.
    for (const QString& path : {folder.path(), folder.filePath(QStringLiteral("missing")), QString()}) {
        CNewArchiveDlg dialog(archive, language(), path);
        QCOMPARE(dialog.entryNames(), QStringList{QStringLiteral("English (Default)")});
        // Queued inside the loop because each pass runs its own dialog.
        CPrompt::queueDialogAnswer([](QDialog& shown) {
            shown.accept();
            return shown.result();
        });
        QCOMPARE(CPrompt::exec(dialog), int(QDialog::Accepted));
        // The built-in choice is reported by its entry name, while a choice found in the folder is
        // reported as a file path (see the German case in the next test).
        QCOMPARE(dialog.formsSet(), QStringLiteral("English (Default)"));
    }
}

void SmallDialogsTest::newArchiveListsLanguages()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeFormsFile(folder.filePath(QStringLiteral("b-german.ifm")), QStringLiteral("German"));
    // The upper-case extension checks that files are matched without regard to case.
    writeFormsFile(folder.filePath(QStringLiteral("a-french.IFM")), QStringLiteral("French"));
    // No language is declared here, so the entry is expected under the base name of the file,
    // "Plain".
    writeFormsFile(folder.filePath(QStringLiteral("Plain.ifm")), QString());
    // Declares a language but has the wrong extension, so "Ignored" must not appear in the list.
    writeFormsFile(folder.filePath(QStringLiteral("notes.txt")), QStringLiteral("Ignored"));
    // Each language once: the installed copy of the built-in English forms
    // and a second German file are left out.
    writeFormsFile(folder.filePath(QStringLiteral("Default.ifm")), QStringLiteral("English"));
    // The language differs from "German" only in case and must count as the same one. The path
    // check at the end shows that b-german.ifm is the file that was kept.
    writeFormsFile(folder.filePath(QStringLiteral("c-german.ifm")), QStringLiteral("german"));
    DataLib archive;
    CNewArchiveDlg dialog(archive, language(), folder.path());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("New wallet"));
    QCOMPARE(dialog.findChild<QLabel*>()->text(), QStringLiteral("C&hoose language"));
    QCOMPARE(dialog.entryNames(), (QStringList{QStringLiteral("English (Default)"), QStringLiteral("French"),
                                               QStringLiteral("German"), QStringLiteral("Plain")}));
    QCOMPARE(dialog.formsList()->currentText(), QStringLiteral("English (Default)"));
    QVERIFY(dialog.okButton()->isEnabled());

    dialog.formsList()->setCurrentIndex(dialog.formsList()->findText(QStringLiteral("German")));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which would make equal files differ as text.
    QCOMPARE(QFileInfo(dialog.formsSet()).canonicalFilePath(),
             QFileInfo(folder.filePath(QStringLiteral("b-german.ifm"))).canonicalFilePath());
}

void SmallDialogsTest::newArchiveDefaultChoice()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeFormsFile(folder.filePath(QStringLiteral("fr.ifm")), QStringLiteral("French"));
    // By file name de.ifm would come before fr.ifm, yet French is expected before German, so the
    // entries do not follow the file names.
    writeFormsFile(folder.filePath(QStringLiteral("de.ifm")), QStringLiteral("German"));
    DataLib archive;
    CNewArchiveDlg dialog(archive, language(), folder.path());
    QCOMPARE(dialog.entryNames(),
             (QStringList{QStringLiteral("English (Default)"), QStringLiteral("French"), QStringLiteral("German")}));
    // Moving to French and back shows that the result comes from the entry current at accept, not
    // from a file that was chosen earlier.
    dialog.formsList()->setCurrentIndex(1);
    dialog.formsList()->setCurrentIndex(0);
    dialog.accept();
    QCOMPARE(dialog.formsSet(), QStringLiteral("English (Default)"));
}

void SmallDialogsTest::progressRegistersWithArchive()
{
    DataLib archive;
    {
        CProgressDlg dialog(archive, language());
        // The archive holds a plain function pointer and a user data pointer. The static callback
        // finds its dialog through the second, so the two must be registered and removed together.
        QVERIFY(archive.progressCallback() == &CProgressDlg::progressCallback);
        QCOMPARE(archive.progressUserData(), static_cast<void*>(&dialog));
        QCOMPARE(dialog.findChild<QLabel*>()->text(), QStringLiteral("Saving data, please wait ..."));
    }
    // After the dialog is gone the archive must not keep its address, or the next progress report
    // would reach a destroyed object.
    QVERIFY(archive.progressCallback() == nullptr);
    QCOMPARE(archive.progressUserData(), nullptr);

    // A receiver installed by someone else after the dialog stays in place.
    int other = 0;
    {
        CProgressDlg dialog(archive, language());
        // Replacing the user data makes the registration someone else's. The dialog's destructor
        // has to compare before it clears, otherwise it would remove this receiver too.
        archive.setProgressUserData(&other);
    }
    QCOMPARE(archive.progressUserData(), static_cast<void*>(&other));
}

void SmallDialogsTest::progressBarFollowsReports_data()
{
    QTest::addColumn<int>("reported");
    QTest::addColumn<int>("shown");
    QTest::newRow("start") << 0 << 0;
    QTest::newRow("middle") << 42 << 42;
    QTest::newRow("end") << 100 << 100;
    // QProgressBar ignores a value outside its range and keeps the old one. The reported value
    // therefore has to be limited first: 250 becomes 100 and, in the next row, -5 becomes 0.
    QTest::newRow("above") << 250 << 100;
    QTest::newRow("below") << -5 << 0;
}

void SmallDialogsTest::progressBarFollowsReports()
{
    QFETCH(int, reported);
    QFETCH(int, shown);
    DataLib archive;
    CProgressDlg dialog(archive, language());
    dialog.show();
    QCOMPARE(dialog.progressBar()->minimum(), 0);
    QCOMPARE(dialog.progressBar()->maximum(), 100);
    // Called the way the archive reports, through the stored pointers, so the path from the user
    // data back to the dialog is tested along with the value.
    archive.progressCallback()(archive.progressUserData(), reported, DLString(u"photo.jpg"));
    QCOMPARE(dialog.progressBar()->value(), shown);
}

void SmallDialogsTest::progressHasNoButtonsAndStays()
{
    DataLib archive;
    CProgressDlg dialog(archive, language());
    QVERIFY(dialog.okButton() == nullptr);
    QVERIFY(dialog.findChildren<QPushButton*>().isEmpty());
    // The dialog is shown while work goes on, so it must not be modal. It is opened with show
    // here, not with exec.
    QVERIFY(!dialog.isModal());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Escape rejects an ordinary QDialog and hides it. This one must stay until its owner removes
    // it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
}

void SmallDialogsTest::autoSaveTexts()
{
    CAutoSaveDlg dialog(language());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("AutoSave"));
    QVERIFY(dialog.okButton() == nullptr);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("autoSaveText"))->text(), langText(u"ID_BTN_STATIC_INFO"));
    // The first definition of a key wins.
    QCOMPARE(dialog.saveAsButton()->text(), QStringLiteral("&Save As..."));
    QCOMPARE(dialog.turnOffButton()->text(), QStringLiteral("&Turn off AutoSave"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Positions are settled by the layout when the dialog is shown, so the order from left to
    // right can only be compared after that.
    QVERIFY(dialog.turnOffButton()->x() < dialog.saveAsButton()->x());
}

void SmallDialogsTest::autoSaveButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("save as") << QStringLiteral("saveAsButton") << int(CAutoSaveDlg::SaveAs);
    QTest::newRow("turn off") << QStringLiteral("turnOffButton") << int(CAutoSaveDlg::TurnOff);
    // No button name stands for closing the dialog without a choice, which gives the ordinary
    // rejected result.
    QTest::newRow("closed") << QString() << int(QDialog::Rejected);
}

void SmallDialogsTest::autoSaveButtons()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    CAutoSaveDlg dialog(language());
    // The name is captured by value because the answer runs later, inside exec. Each button is
    // found by its object name and must end the dialog with its own result code.
    CPrompt::queueDialogAnswer([button](QDialog& shown) {
        if (button.isEmpty())
            shown.reject();
        else
            QTest::mouseClick(shown.findChild<QPushButton*>(button), Qt::LeftButton);
        return shown.result();
    });
    QCOMPARE(CPrompt::exec(dialog), result);
    // Ties the number 3 to SaveAs. In the "save as" row the right side is true, so the left must
    // be too; in the other rows neither may be.
    QCOMPARE(result == 3, result == CAutoSaveDlg::SaveAs);
}

// Puts each dialog into a typical state and hands it to the screenshot helper. Nothing is compared
// with a stored picture.
void SmallDialogsTest::screenshots()
{
    CSearchDlg search(language());
    search.searchEdit()->setText(QStringLiteral("Visa"));
    screenshot(search, QStringLiteral("dialog-search"));

    QTemporaryDir folder;
    writeFormsFile(folder.filePath(QStringLiteral("fr.ifm")), QStringLiteral("French"));
    DataLib archive;
    CNewArchiveDlg newArchive(archive, language(), folder.path());
    screenshot(newArchive, QStringLiteral("dialog-new-archive"));

    CProgressDlg progress(archive, language());
    // Set directly, without a report from the archive, so that the bar is partly filled in the
    // picture.
    progress.setProgress(60);
    screenshot(progress, QStringLiteral("dialog-progress"));

    CAutoSaveDlg autoSave(language());
    screenshot(autoSave, QStringLiteral("dialog-autosave"));
}

QTEST_MAIN(SmallDialogsTest)
#include "SmallDialogsTest.moc"
