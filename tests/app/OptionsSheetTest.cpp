// The options sheet: the General page (minutes, timers, language, autolock)
// and the Color page (entries, preview, pickers, font, Reset colors).
#include <QCheckBox>
#include <QComboBox>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QScopeGuard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

#include "app/CCommandTable.h"
#include "app/CPrompt.h"
#include "app/CommandId.h"
#include "app/dialogs/CFontDlg.h"
#include "app/controls/CColorButton.h"
#include "app/dialogs/CColourPicker.h"
#include "app/dialogs/CColourPopup.h"
#include "app/dialogs/CPasswordDlg.h"
#include "app/dialogs/CPropertyPageOptionsColor.h"
#include "app/dialogs/CPropertyPageOptionsGeneral.h"
#include "app/dialogs/CPropertySheetOptions.h"
#include "app/controls/ColourRef.h"
#include "tests/app/FrameTestSupport.h"

using frametest::Session;

namespace {

// The ways a test can leave the sheet; closeSheet() turns them into button presses and a queued
// reply.
enum class Answer { Yes, No, Cancel };

// QSpinBox gives no public access to its line edit, so it is looked up as a child. The tests need
// it to enter what setValue() can't: an empty text, or a 0 that would be raised to the minimum.
QLineEdit* editOf(QSpinBox* spin)
{
    return spin->findChild<QLineEdit*>();
}

// Closes the sheet as the user would: OK with the shared question answered,
// or Cancel.
void closeSheet(CPropertySheetOptions& sheet, Answer answer)
{
    // Cancel leaves before an answer is queued, as an answer nobody asks for would still be
    // waiting at the next question.
    if (answer == Answer::Cancel) {
        sheet.reject();
        return;
    }
    // Has to be queued before accept(), which asks the question while it runs.
    CPrompt::queueMessageAnswer(answer == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    sheet.accept();
}

} // namespace

// Lets Answer be used as a column of test data. The macro specialises a Qt template and must
// therefore stand outside the anonymous namespace, after the type is complete.
Q_DECLARE_METATYPE(Answer)

class OptionsSheetTest : public QObject {
    Q_OBJECT
private slots:
    // Makes two archives for each run: the wallet, which has protected content and opens locked,
    // and a plain one without any, for the controls that depend on it.
    void init()
    {
        m_env = std::make_unique<apptest::Environment>();
        QVERIFY(frametest::makeWallet(m_env->path(QStringLiteral("wallet.arch"))));
        QVERIFY(apptest::makeArchive(m_env->path(QStringLiteral("plain.arch")), false));
    }
    void cleanup() { m_env.reset(); }

    void sheetLayout();
    void optionsCommandOpensTheSheet();
    void languageChosenAtOnce_data();
    void languageChosenAtOnce();
    void autoLockControlsNeedProtectedContent_data();
    void autoLockControlsNeedProtectedContent();
    void autoLockBoxAsksPasswordWhenLocked_data();
    void autoLockBoxAsksPasswordWhenLocked();
    void minutesAndTimers_data();
    void minutesAndTimers();
    void noChangeAsksNothing();
    void changesTakenBackAskNothing_data();
    void changesTakenBackAskNothing();

    void colorEntries_data();
    void colorEntries();
    void pickersChangeTheEntry();
    void fontButtonStoresTheFont();
    void resetColorsAndOkWritesEveryDefault();
    void colorChangesDeclined();

private:
    // These give only the path in the current environment, so they work between init() and
    // cleanup() alone.
    QString wallet() const { return m_env->path(QStringLiteral("wallet.arch")); }
    QString plain() const { return m_env->path(QStringLiteral("plain.arch")); }

    std::unique_ptr<apptest::Environment> m_env;
};

void OptionsSheetTest::sheetLayout()
{
    Session session(*m_env, wallet());
    CPropertySheetOptions sheet(session.doc(), session.frame());
    // Every test calls initialise() right after making the sheet and before it asks for a page.
    sheet.initialise();
    QCOMPARE(sheet.windowTitle(), QStringLiteral("Options"));
    QCOMPARE(sheet.pageCount(), 2);
    QCOMPARE(sheet.pageTitle(0), QStringLiteral("General"));
    QCOMPARE(sheet.pageTitle(1), QStringLiteral("Color"));
    CPropertyPageOptionsGeneral* general = sheet.generalPage();
    QCOMPARE(general->autoSaveBox()->text(), QStringLiteral("Enable Auto&Save"));
    QCOMPARE(general->autoSaveMinutes()->minimum(), 1);
    QCOMPARE(general->autoSaveMinutes()->maximum(), 99);
    // Two characters are just enough for the maximum of 99, so a third digit can't be entered.
    QCOMPARE(editOf(general->autoSaveMinutes())->maxLength(), 2);
    QCOMPARE(editOf(general->autoLockMinutes())->maxLength(), 2);
    // Defaults: 5 and 10 minutes, picture resize on.
    QCOMPARE(general->autoSaveMinutes()->text(), QStringLiteral("5"));
    QCOMPARE(general->autoLockMinutes()->text(), QStringLiteral("10"));
    QVERIFY(general->pictureResizeBox()->isChecked());
    // The built-in entry, then the language files, sorted.
    QComboBox* languages = general->languageList();
    QCOMPARE(languages->currentText(), QStringLiteral("English (Default)"));
    // The entry's data, and not its text, tells the built-in language from one that comes from a
    // file.
    QCOMPARE(languages->currentData().toInt(), CPropertyPageOptionsGeneral::kBuiltInLanguage);
    QStringList names;
    for (int i = 0; i < languages->count(); ++i)
        names << languages->itemText(i);
    QVERIFY(names.contains(QStringLiteral("Deutsch")));
    // The whole list is held against a sorted copy, the built-in entry included and without regard
    // to case: "Deutsch" has to stand before "English (Default)".
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QCOMPARE(names, sorted);
    // Filling the controls at the start must not count as a change by the user, and Apply stays
    // off until there is one.
    QVERIFY(!general->isChanged());
    QVERIFY(!sheet.applyButton()->isEnabled());
}

void OptionsSheetTest::optionsCommandOpensTheSheet()
{
    Session session(*m_env, wallet());
    QString caption;
    bool isSheet = false;
    // The lambda gets the dialog in place of a user. It is queued before the command runs, and it
    // may write to the locals by reference because execute() returns only after the dialog is done
    // with.
    CPrompt::queueDialogAnswer([&caption, &isSheet](QDialog& shown) {
        caption = shown.windowTitle();
        // The title alone would fit any dialog named Options; the cast proves the class.
        isSheet = qobject_cast<CPropertySheetOptions*>(&shown) != nullptr;
        shown.reject();
        return int(QDialog::Rejected);
    });
    QVERIFY(session.frame()->commands().execute(CmdOptions));
    QVERIFY(isSheet);
    QCOMPARE(caption, QStringLiteral("Options"));
}

void OptionsSheetTest::languageChosenAtOnce_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<Answer>("answer");
    const QString english = QStringLiteral("English (Default)");
    const QString german = QStringLiteral("Deutsch");
    // Six rows: both directions of the change, each with all three answers. Only Yes may keep the
    // chosen language.
    QTest::newRow("Yes keeps it") << english << german << Answer::Yes;
    QTest::newRow("No restores") << english << german << Answer::No;
    QTest::newRow("Cancel restores") << english << german << Answer::Cancel;
    // Started with a language file: the built-in texts are loaded at once,
    // and No or Cancel bring the file's texts back.
    QTest::newRow("from a file, Yes keeps the new one") << german << english << Answer::Yes;
    QTest::newRow("from a file, No restores the file") << german << english << Answer::No;
    QTest::newRow("from a file, Cancel restores the file") << german << english << Answer::Cancel;
}

// Choosing a language loads it before anything is confirmed, so leaving the sheet with No or
// Cancel has to load the former one again. The test looks at the texts right after the choice and
// again after the sheet is closed.
void OptionsSheetTest::languageChosenAtOnce()
{
    QFETCH(QString, start);
    QFETCH(QString, chosen);
    QFETCH(Answer, answer);
    // The General tab, the Color tab and the sheet's title in each language.
    const auto titlesOf = [](const QString& language) {
        return language == QStringLiteral("Deutsch")
                   ? QStringList{QStringLiteral("Allgemein"), QStringLiteral("Farben"), QStringLiteral("Optionen")}
                   : QStringList{QStringLiteral("General"), QStringLiteral("Color"), QStringLiteral("Options")};
    };

    Session session(*m_env, wallet(), [&start](CSettings& s) { s.setText(CSettings::LanguageName, start); });
    // Makes sure that the session really started in the row's language; otherwise a restored text
    // at the end would prove nothing.
    QCOMPARE(session.doc().translate(u"STR_CAPTION_GENERAL"), titlesOf(start)[0]);
    CPropertySheetOptions sheet(session.doc(), session.frame());
    sheet.initialise();
    QComboBox* languages = sheet.generalPage()->languageList();
    QCOMPARE(languages->currentText(), start);
    // Changing the index sends the same signal as a choice from the list. A text that isn't listed
    // would give -1 and show up in the comparisons that follow.
    languages->setCurrentIndex(languages->findText(chosen));
    // Loaded at once: the page and the tabs speak the chosen language.
    const QStringList chosenTitles = titlesOf(chosen);
    QCOMPARE(session.doc().translate(u"STR_CAPTION_GENERAL"), chosenTitles[0]);
    QCOMPARE(sheet.pageTitle(0), chosenTitles[0]);
    QCOMPARE(sheet.pageTitle(1), chosenTitles[1]);
    QCOMPARE(sheet.windowTitle(), chosenTitles[2]);
    QVERIFY(sheet.generalPage()->isChanged());

    closeSheet(sheet, answer);
    // For example, English at the start, Deutsch chosen and the answer No leaves English, so the
    // first title must read "General" again.
    const QString kept = answer == Answer::Yes ? chosen : start;
    QCOMPARE(session.doc().translate(u"STR_CAPTION_GENERAL"), titlesOf(kept)[0]);
    QCOMPARE(session.doc().settings().text(CSettings::LanguageName), kept);
    // Read back from storage, apart from the settings in memory, so that a choice taken back in
    // only one of the two places is noticed.
    QCOMPARE(m_env->readSettings().text(CSettings::LanguageName), kept);
    QCOMPARE(sheet.generalPage()->languageList()->currentText(), kept);
}

void OptionsSheetTest::autoLockControlsNeedProtectedContent_data()
{
    QTest::addColumn<bool>("protectedContent");
    QTest::newRow("protected content") << true;
    QTest::newRow("nothing protected") << false;
}

void OptionsSheetTest::autoLockControlsNeedProtectedContent()
{
    QFETCH(bool, protectedContent);
    Session session(*m_env, protectedContent ? wallet() : plain());
    // Proves that the two archives differ in the way the row says before the controls are judged
    // by it.
    QCOMPARE(session.doc().archive().hasProtectedContent(), protectedContent);
    CPropertySheetOptions sheet(session.doc(), session.frame());
    sheet.initialise();
    CPropertyPageOptionsGeneral* page = sheet.generalPage();
    QCOMPARE(page->autoLockGroup()->isEnabled(), protectedContent);
    QCOMPARE(page->autoLockLabel()->isEnabled(), protectedContent);
    QCOMPARE(page->autoLockMinutes()->isEnabled(), protectedContent);
    QCOMPARE(page->autoLockBox()->isEnabled(), protectedContent);
    // The autosave controls are there either way.
    QVERIFY(page->autoSaveBox()->isEnabled());
    QVERIFY(page->autoSaveMinutes()->isEnabled());
}

// The box starts unticked on a locked wallet. Ticking it asks for the password, and the two rows
// are the two ways that can end.
void OptionsSheetTest::autoLockBoxAsksPasswordWhenLocked_data()
{
    QTest::addColumn<bool>("enterPassword");
    QTest::newRow("password entered") << true;
    QTest::newRow("password cancelled") << false;
}

// Ticks the autolock box on a locked wallet and answers the password dialog that comes up from
// inside the click.
void OptionsSheetTest::autoLockBoxAsksPasswordWhenLocked()
{
    QFETCH(bool, enterPassword);
    Session session(*m_env, wallet());
    QVERIFY(session.doc().isArchiveLocked());
    CPropertySheetOptions sheet(session.doc(), session.frame());
    sheet.initialise();
    CPropertyPageOptionsGeneral* page = sheet.generalPage();
    QVERIFY(!page->autoLockBox()->isChecked());
    bool asked = false;
    CPrompt::queueDialogAnswer([&asked, enterPassword](QDialog& shown) {
        asked = true;
        // A plain cast, so the test relies on the password dialog being the next one to come up
        // after the click.
        auto& dialog = static_cast<CPasswordDlg&>(shown);
        if (!enterPassword) {
            dialog.reject();
            return int(QDialog::Rejected);
        }
        dialog.passwordEdit()->setText(QString::fromLatin1(frametest::kPassword));
        dialog.accept();
        // Hands on the result that accept() has left in the dialog and not a fixed code, so the
        // caller sees what really came of the password.
        return dialog.result();
    });
    page->autoLockBox()->click();
    QVERIFY(asked);
    // Entering the password does two things: the box stays ticked and the archive is unlocked at
    // once, before the sheet is confirmed. After a cancel the box is clear again, the page counts
    // as unchanged and the archive stays locked.
    QCOMPARE(page->autoLockBox()->isChecked(), enterPassword);
    QCOMPARE(page->isChanged(), enterPassword);
    QCOMPARE(session.doc().isArchiveLocked(), !enterPassword);
}

void OptionsSheetTest::minutesAndTimers_data()
{
    QTest::addColumn<QString>("saveText");
    QTest::addColumn<bool>("autoSave");
    QTest::addColumn<bool>("accepted");
    // The autosave minutes expected in the settings afterwards. Refused rows have 5 here, the
    // value the session starts with.
    QTest::addColumn<int>("storedMinutes");
    QTest::addColumn<QString>("lockText");
    QTest::addColumn<QString>("refused"); // the field named by the message
    // Differs from the default of 10 minutes, so that it can be seen whether the typed value was
    // stored.
    const QString lock = QStringLiteral("3");
    const QString autoSave = QStringLiteral("AutoSave");
    const QString autoLock = QStringLiteral("AutoLock");
    QTest::newRow("empty refused") << QString() << true << false << 5 << lock << autoSave;
    QTest::newRow("0 refused") << QStringLiteral("0") << true << false << 5 << lock << autoSave;
    QTest::newRow("1 accepted") << QStringLiteral("1") << true << true << 1 << lock << QString();
    QTest::newRow("99 accepted") << QStringLiteral("99") << true << true << 99 << lock << QString();
    // The minutes are stored even with autosave off; only the timer has to stop.
    QTest::newRow("autosave off stops the timer") << QStringLiteral("7") << false << true << 7 << lock << QString();
    // Here the autosave minutes are valid and only the autolock field is wrong. The expected 5
    // shows that one refused field keeps the other from being stored too.
    QTest::newRow("autolock empty refused") << QStringLiteral("7") << true << false << 5 << QString() << autoLock;
    QTest::newRow("autolock 0 refused") << QStringLiteral("7") << true << false << 5 << QStringLiteral("0") << autoLock;
    QTest::newRow("autolock 99 accepted")
        << QStringLiteral("7") << true << true << 7 << QStringLiteral("99") << QString();
}

// Types minutes into both fields, ticks autolock and confirms the sheet. A refused value must
// leave settings and timers untouched, while an accepted one has to reach the settings, the timers
// and the stored file.
void OptionsSheetTest::minutesAndTimers()
{
    QFETCH(QString, saveText);
    QFETCH(bool, autoSave);
    QFETCH(bool, accepted);
    QFETCH(int, storedMinutes);
    QFETCH(QString, lockText);
    QFETCH(QString, refused);

    // Autosave runs at the start; the timers follow the page's confirmation.
    Session session(*m_env, wallet(), [](CSettings& s) {
        s.setFlag(CSettings::AutoSave, true);
        s.setNumber(CSettings::AutoSaveMinutes, 5);
    });
    CKestrovaMenu& doc = session.doc();
    QVERIFY(doc.autoSaveTimer().isActive());
    QVERIFY(!doc.autoLockTimer().isActive());
    CPropertySheetOptions sheet(doc, session.frame());
    sheet.initialise();
    CPropertyPageOptionsGeneral* page = sheet.generalPage();
    page->autoSaveBox()->setChecked(autoSave);
    // Typed through the line edit, since the spin box would correct an empty or too small value
    // set in the normal way.
    editOf(page->autoSaveMinutes())->setText(saveText);
    editOf(page->autoLockMinutes())->setText(lockText);
    // Autolock needs the password of the locked wallet first.
    CPrompt::queueDialogAnswer([](QDialog& shown) {
        auto& dialog = static_cast<CPasswordDlg&>(shown);
        dialog.passwordEdit()->setText(QString::fromLatin1(frametest::kPassword));
        dialog.accept();
        return dialog.result();
    });
    // Ticked last, after the password reply has been queued, because ticking it opens the password
    // dialog at once.
    page->autoLockBox()->setChecked(true);
    QVERIFY(page->isChanged());

    if (!accepted) {
        // accept() is called directly and not through closeSheet(), because the question must not
        // come up here and a queued answer would be left over.
        sheet.accept();
        // Refused with a message before the question: the sheet stays.
        QCOMPARE(CPrompt::shownMessages(),
                 QStringList{QStringLiteral("The number of minutes is not entered for %1 (1 - 99)").arg(refused)});
        // NoButton means that the question about saving was never asked.
        QVERIFY(sheet.saveAnswer() == QMessageBox::NoButton);
        QCOMPARE(doc.settings().number(CSettings::AutoSaveMinutes), storedMinutes);
        QVERIFY(!doc.settings().flag(CSettings::AutoLock));
        // Still the default, although the row had typed something else into the field.
        QCOMPARE(doc.settings().number(CSettings::AutoLockMinutes), 10);
        // The timers count in milliseconds: 5 minutes are 300000.
        QCOMPARE(doc.autoSaveTimer().interval(), 5 * 60000);
        QVERIFY(!doc.autoLockTimer().isActive());
        return;
    }
    closeSheet(sheet, Answer::Yes);
    QCOMPARE(doc.settings().number(CSettings::AutoSaveMinutes), storedMinutes);
    QCOMPARE(doc.settings().number(CSettings::AutoLockMinutes), lockText.toInt());
    QCOMPARE(doc.settings().flag(CSettings::AutoSave), autoSave);
    QVERIFY(doc.settings().flag(CSettings::AutoLock));
    QCOMPARE(doc.autoSaveTimer().isActive(), autoSave);
    // The interval matters only while the timer runs. In the row with autosave off just its stop
    // is checked, above.
    if (autoSave)
        QCOMPARE(doc.autoSaveTimer().interval(), storedMinutes * 60000);
    QVERIFY(doc.autoLockTimer().isActive());
    // With "3" typed, the timer has to run for 180000 milliseconds, and with "99" for 5940000.
    QCOMPARE(doc.autoLockTimer().interval(), lockText.toInt() * 60000);
    // Saved at once.
    const CSettings stored = m_env->readSettings();
    QCOMPARE(stored.number(CSettings::AutoSaveMinutes), storedMinutes);
    QCOMPARE(stored.number(CSettings::AutoLockMinutes), lockText.toInt());
    QVERIFY(stored.flag(CSettings::AutoLock));
}

// No answer is queued here, since a sheet nobody has touched must close without asking for one.
void OptionsSheetTest::noChangeAsksNothing()
{
    Session session(*m_env, wallet());
    CPropertySheetOptions sheet(session.doc(), session.frame());
    sheet.initialise();
    sheet.accept();
    QVERIFY(CPrompt::shownMessages().isEmpty());
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
}

void OptionsSheetTest::changesTakenBackAskNothing_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("autosave box ticked and cleared") << QStringLiteral("box");
    QTest::newRow("clipboard seconds changed and back") << QStringLiteral("seconds");
    QTest::newRow("German chosen and English again") << QStringLiteral("language");
}

// Changes one control and puts it back, then confirms. The sheet must see that the values are the
// same as before and close without its question.
void OptionsSheetTest::changesTakenBackAskNothing()
{
    QFETCH(QString, what);
    Session session(*m_env, wallet());
    // A copy, to keep the state from before the sheet. The later "after" is a reference to the
    // live settings.
    const CSettings before = session.doc().settings();
    CPropertySheetOptions sheet(session.doc(), session.frame());
    sheet.initialise();
    CPropertyPageOptionsGeneral* page = sheet.generalPage();
    if (what == QStringLiteral("box")) {
        page->autoSaveBox()->toggle();
        page->autoSaveBox()->toggle();
    } else if (what == QStringLiteral("seconds")) {
        const int seconds = page->clipboardSecondsBox()->value();
        // With the default of 20 seconds this goes to 30 and then back to 20.
        page->clipboardSecondsBox()->setValue(seconds + 10);
        page->clipboardSecondsBox()->setValue(seconds);
    } else {
        QComboBox* languages = page->languageList();
        const QString start = languages->currentText();
        languages->setCurrentIndex(languages->findText(QStringLiteral("Deutsch")));
        // Proves that the language really was switched in between, so that going back has
        // something to undo.
        QCOMPARE(session.doc().translate(u"STR_CAPTION_GENERAL"), QStringLiteral("Allgemein"));
        languages->setCurrentIndex(languages->findText(start));
    }
    // The page counts as changed once a control was touched, even with the old value back in it.
    // This flag alone therefore can't decide whether the question is asked.
    QVERIFY(page->isChanged());
    sheet.accept();
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(CPrompt::shownMessages(), QStringList());
    // Also holds for the language row, where the German texts were loaded for a while.
    QCOMPARE(session.doc().translate(u"STR_CAPTION_GENERAL"), QStringLiteral("General"));
    const CSettings& after = session.doc().settings();
    QCOMPARE(after.flag(CSettings::AutoSave), before.flag(CSettings::AutoSave));
    QCOMPARE(after.number(CSettings::ClipboardSeconds), before.number(CSettings::ClipboardSeconds));
    QCOMPARE(after.text(CSettings::LanguageName), before.text(CSettings::LanguageName));
}

void OptionsSheetTest::colorEntries_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("rowText");
    // The page's own number for the entry, which isn't tied to the row: rows 0 to 2 have 2, 3 and
    // 4, while rows 3 to 5 have 7, 8 and 9.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("previewText");
    QTest::addColumn<uint>("previewBackground");
    QTest::addColumn<uint>("previewTextColour");
    // Whether the text colour can be chosen. The background picker is expected to be the opposite,
    // so each entry has exactly one picker enabled.
    QTest::addColumn<bool>("textOn");
    QTest::addColumn<bool>("fontOn");

    // Distinct colours for every setting, so that the preview shows which.
    const uint back = colourRef(1, 2, 3), itemBg = colourRef(4, 5, 6);
    QTest::newRow("encrypted") << 0 << QStringLiteral("Text color of encrypted item") << 2 << QStringLiteral("Preview")
                               << back << uint(colourRef(10, 0, 0)) << true << false;
    QTest::newRow("item") << 1 << QStringLiteral("Text color of item") << 3 << QStringLiteral("Preview") << back
                          << uint(colourRef(20, 0, 0)) << true << false;
    QTest::newRow("category") << 2 << QStringLiteral("Text color of category") << 4 << QStringLiteral("Preview") << back
                              << uint(colourRef(30, 0, 0)) << true << false;
    // For the two font entries the preview text is the font's name, two blanks and its size, and
    // the background is that of an item and not the general one.
    QTest::newRow("value font") << 3 << QStringLiteral("Predefined color and font for value") << 7
                                << QStringLiteral("Courier  12") << itemBg << uint(colourRef(40, 0, 0)) << true << true;
    QTest::newRow("label font") << 4 << QStringLiteral("Predefined color and font for label") << 8
                                << QStringLiteral("Arial  9") << itemBg << uint(colourRef(50, 0, 0)) << true << true;
    // The only entry without a text colour: the preview is empty and just the background can be
    // picked. Its preview text colour is a fixed value that none of the settings in colorEntries()
    // supplies.
    QTest::newRow("item background") << 5 << QStringLiteral("Predefined background color of item") << 9 << QString()
                                     << itemBg << uint(0xC0C0C0) << false << false;
}

// Gives each setting a colour of its own, selects one entry and checks that the preview, the
// pickers and the font controls all follow it. If the page read the wrong setting, the colour
// would give it away.
void OptionsSheetTest::colorEntries()
{
    QFETCH(int, row);
    QFETCH(QString, rowText);
    QFETCH(int, code);
    QFETCH(QString, previewText);
    QFETCH(uint, previewBackground);
    QFETCH(uint, previewTextColour);
    QFETCH(bool, textOn);
    QFETCH(bool, fontOn);

    Session session(*m_env, wallet(), [](CSettings& s) {
        s.setNumber(CSettings::ColorBackGround, colourRef(1, 2, 3));
        s.setNumber(CSettings::ColorPreddefItemBg, colourRef(4, 5, 6));
        s.setNumber(CSettings::ColorTextEncrypt, colourRef(10, 0, 0));
        s.setNumber(CSettings::ColorTextItem, colourRef(20, 0, 0));
        s.setNumber(CSettings::ColorTextCategory, colourRef(30, 0, 0));
        s.setNumber(CSettings::ColorPreddefItemValue, colourRef(40, 0, 0));
        s.setNumber(CSettings::ColorPreddefItemField, colourRef(50, 0, 0));
        s.setText(CSettings::FontPreddefValueName, QStringLiteral("Courier"));
        s.setNumber(CSettings::FontPreddefValueSize, 12);
        s.setText(CSettings::FontPreddefFieldName, QStringLiteral("Arial"));
        s.setNumber(CSettings::FontPreddefFieldSize, 9);
    });
    CPropertySheetOptions sheet(session.doc(), session.frame());
    sheet.initialise();
    // Needed for the next checks: showing the page is what selects the first entry. The row under
    // test is chosen only after that.
    sheet.setActivePage(1);
    CPropertyPageOptionsColor* page = sheet.colorPage();
    QCOMPARE(page->entryList()->count(), CPropertyPageOptionsColor::kEntryCount);
    // Showing the page selects row 0.
    QCOMPARE(page->entryList()->currentRow(), 0);
    QCOMPARE(page->currentCode(), 2);

    page->selectEntry(row);
    QCOMPARE(page->entryList()->item(row)->text(), rowText);
    QCOMPARE(page->currentCode(), code);
    QCOMPARE(page->previewText(), previewText);
    QCOMPARE(page->previewBackground(), previewBackground);
    QCOMPARE(page->previewTextColour(), previewTextColour);
    // Looks at the preview widget itself, as the value checked above could be right without ever
    // having been painted.
    QCOMPARE(page->preview()->palette().color(QPalette::Window), colourFromRef(previewBackground));
    QCOMPARE(page->textColourLabel()->isEnabled(), textOn);
    QCOMPARE(page->textPicker()->isEnabled(), textOn);
    QCOMPARE(page->fontLabel()->isEnabled(), fontOn);
    QCOMPARE(page->fontButton()->isEnabled(), fontOn);
    QCOMPARE(page->backgroundPicker()->isEnabled(), !textOn);
    // The enabled picker shows the entry's colour.
    if (textOn)
        QCOMPARE(page->textPicker()->colour(), previewTextColour);
    else
        QCOMPARE(page->backgroundPicker()->colour(), previewBackground);
    // Showing entries changes nothing.
    QVERIFY(!page->isChanged());
}

// Sends the pickers' signals as if a colour had been picked, and follows the colour from the
// page's own values to the settings, the stored file and the tree.
void OptionsSheetTest::pickersChangeTheEntry()
{
    Session session(*m_env, wallet());
    CPropertySheetOptions sheet(session.doc(), session.frame());
    sheet.initialise();
    CPropertyPageOptionsColor* page = sheet.colorPage();
    page->selectEntry(1);
    const uint32_t green = colourRef(0, 255, 0);
    // The picker's control id goes along with the colour, as a real pick would send it. Which
    // setting changes depends on the selected entry, here row 1, the text colour of items.
    emit page->textPicker()->colourChanged(green, page->textPicker()->controlId());
    QCOMPARE(page->previewTextColour(), green);
    // values() is the page's working copy. The document's settings are looked at only after the
    // sheet has been confirmed with Yes.
    QCOMPARE(uint32_t(page->values().number(CSettings::ColorTextItem)), green);
    QVERIFY(page->isChanged());
    QVERIFY(sheet.applyButton()->isEnabled());

    page->selectEntry(5);
    const uint32_t navy = colourRef(0, 0, 128);
    emit page->backgroundPicker()->colourChanged(navy, page->backgroundPicker()->controlId());
    QCOMPARE(page->previewBackground(), navy);
    QCOMPARE(uint32_t(page->values().number(CSettings::ColorPreddefItemBg)), navy);
    // "Automatic" stands for the setting's default.
    emit page->backgroundPicker()->colourChanged(kDefaultColourMarker, page->backgroundPicker()->controlId());
    // The marker itself must not end up in the settings; the page has to put the real default
    // colour in its place.
    QCOMPARE(uint32_t(page->values().number(CSettings::ColorPreddefItemBg)), colourRef(251, 215, 132));

    closeSheet(sheet, Answer::Yes);
    QCOMPARE(uint32_t(session.doc().settings().number(CSettings::ColorTextItem)), green);
    QCOMPARE(uint32_t(m_env->readSettings().number(CSettings::ColorTextItem)), green);
    // The tree draws items in the new colour.
    QCOMPARE(session.frame()->entryTextColour(frametest::kVisa, 2), colourFromRef(green));
}

void OptionsSheetTest::fontButtonStoresTheFont()
{
    // A fixed list of families makes the test independent of the fonts installed on the machine.
    CFontDlg::setFamilySource([] { return QStringList{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}; });
    // A failed check returns from the test at once, so a guard takes the replacement out again on
    // every way out. An empty function stands for no replacement.
    const auto restore = qScopeGuard([] { CFontDlg::setFamilySource({}); });
    Session session(*m_env, wallet());
    CPropertySheetOptions sheet(session.doc(), session.frame());
    sheet.initialise();
    CPropertyPageOptionsColor* page = sheet.colorPage();
    page->selectEntry(3);
    // Notes what the dialog shows when it opens, before the lambda changes it: it must start from
    // the entry's stored font.
    CFontDlg::FontChoice started;
    QString caption;
    CPrompt::queueDialogAnswer([&](QDialog& shown) {
        auto& dialog = static_cast<CFontDlg&>(shown);
        caption = dialog.windowTitle();
        started.size = dialog.sizeBox()->currentText().toInt();
        started.bold = dialog.boldBox()->isChecked();
        // The old family is deselected first, so that exactly one is selected when the dialog is
        // accepted.
        dialog.familyList()->clearSelection();
        // front() needs a match, which the family list set at the start of the test guarantees.
        dialog.familyList()->findItems(QStringLiteral("DejaVu Sans"), Qt::MatchExactly).front()->setSelected(true);
        dialog.sizeBox()->setCurrentIndex(dialog.sizeBox()->findText(QStringLiteral("20")));
        dialog.boldBox()->setChecked(true);
        dialog.underlineBox()->setChecked(true);
        dialog.accept();
        return dialog.result();
    });
    page->fontButton()->click();
    QCOMPARE(caption, QStringLiteral("Font"));
    QCOMPARE(started.size, 16);
    QVERIFY(!started.bold);
    QCOMPARE(page->values().text(CSettings::FontPreddefValueName), QStringLiteral("DejaVu Sans"));
    QCOMPARE(page->values().number(CSettings::FontPreddefValueSize), 20);
    // The effects are added up in one number; the two boxes ticked above, bold and underline, give
    // 10.
    QCOMPARE(page->values().number(CSettings::FontPreddefValueEffect), 2 + 8);
    QCOMPARE(page->previewText(), QStringLiteral("DejaVu Sans  20"));
    // The label font is another entry.
    QCOMPARE(page->values().text(CSettings::FontPreddefFieldName), QStringLiteral("Tahoma"));
    QVERIFY(page->isChanged());
}

// Starts with every colour and font set to something other than its default, so that each default
// found at the end must have been written by the reset. The page shows the result at once, and the
// settings have it after the sheet is confirmed.
void OptionsSheetTest::resetColorsAndOkWritesEveryDefault()
{
    Session session(*m_env, wallet(), [](CSettings& s) {
        for (CSettings::Key key :
             {CSettings::ColorBackGround, CSettings::ColorBgSel, CSettings::ColorTextEncrypt, CSettings::ColorTextItem,
              CSettings::ColorTextCategory, CSettings::ColorPreddefItemBg, CSettings::ColorPreddefItemValue,
              CSettings::ColorPreddefItemField})
            s.setNumber(key, colourRef(7, 7, 7));
        s.setText(CSettings::FontPreddefValueName, QStringLiteral("Courier"));
        s.setText(CSettings::FontPreddefFieldName, QStringLiteral("Arial"));
        s.setNumber(CSettings::FontPreddefValueSize, 9);
        s.setNumber(CSettings::FontPreddefFieldSize, 11);
        s.setNumber(CSettings::FontPreddefValueEffect, 6);
        s.setNumber(CSettings::FontPreddefFieldEffect, 8);
    });
    CPropertySheetOptions sheet(session.doc(), session.frame());
    sheet.initialise();
    sheet.setActivePage(1);
    CPropertyPageOptionsColor* page = sheet.colorPage();
    page->selectEntry(4);
    QCOMPARE(page->previewText(), QStringLiteral("Arial  11"));
    // Clicked while the label font is selected. The reset covers all settings of the page and not
    // just the selected entry, as the table below checks.
    page->resetButton()->click();
    // The current entry is shown again: the label font's preview.
    QCOMPARE(page->currentCode(), 8);
    QCOMPARE(page->previewText(), QStringLiteral("Tahoma  16"));
    QCOMPARE(page->previewTextColour(), colourRef(0, 0, 160));
    QCOMPARE(page->previewBackground(), colourRef(251, 215, 132));

    closeSheet(sheet, Answer::Yes);
    // The table also names the general background and the selection colour, which have no row of
    // their own in the page's list but must be reset with the others.
    const struct {
        CSettings::Key key;
        uint32_t colour;
    } expected[] = {
        {CSettings::ColorBackGround, colourRef(255, 255, 255)},
        {CSettings::ColorTextItem, colourRef(0, 128, 128)},
        {CSettings::ColorBgSel, colourRef(180, 200, 240)},
        {CSettings::ColorTextEncrypt, colourRef(255, 0, 0)},
        {CSettings::ColorTextCategory, colourRef(0, 128, 128)},
        {CSettings::ColorPreddefItemBg, colourRef(251, 215, 132)},
        {CSettings::ColorPreddefItemValue, colourRef(128, 0, 64)},
        {CSettings::ColorPreddefItemField, colourRef(0, 0, 160)},
    };
    // Read only after the sheet has been closed, so that it holds what the confirmation has
    // written.
    const CSettings stored = m_env->readSettings();
    // The live settings and the stored ones go through the same checks. Pointers are used so that
    // neither has to be copied into the array.
    const CSettings* const both[] = {&session.doc().settings(), &stored};
    for (const CSettings* settings : both) {
        for (const auto& entry : expected)
            QCOMPARE(uint32_t(settings->number(entry.key)), entry.colour);
        QCOMPARE(settings->text(CSettings::FontPreddefValueName), QStringLiteral("Tahoma"));
        QCOMPARE(settings->text(CSettings::FontPreddefFieldName), QStringLiteral("Tahoma"));
        QCOMPARE(settings->number(CSettings::FontPreddefValueSize), 16);
        QCOMPARE(settings->number(CSettings::FontPreddefFieldSize), 16);
        QCOMPARE(settings->number(CSettings::FontPreddefValueEffect), 0);
        QCOMPARE(settings->number(CSettings::FontPreddefFieldEffect), 0);
    }
}

// Answers No to the question on Apply, changes the colour once more and presses OK. The first
// answer has to hold for both, so neither colour may reach the settings.
void OptionsSheetTest::colorChangesDeclined()
{
    Session session(*m_env, wallet());
    // Copied before the sheet is made, to have the original colour for the comparisons in memory
    // and in the stored file.
    const CSettings before = session.doc().settings();
    CPropertySheetOptions sheet(session.doc(), session.frame());
    sheet.initialise();
    CPropertyPageOptionsColor* page = sheet.colorPage();
    page->selectEntry(0);
    emit page->textPicker()->colourChanged(colourRef(1, 1, 1), page->textPicker()->controlId());
    // Apply with No: nothing written.
    CPrompt::queueMessageAnswer(QMessageBox::No);
    // Apply reports success although nothing was saved: No is a valid answer and not a failure.
    QVERIFY(sheet.apply());
    QCOMPARE(session.doc().settings().number(CSettings::ColorTextEncrypt), before.number(CSettings::ColorTextEncrypt));
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    QCOMPARE(CPrompt::shownMessages().front(), QStringLiteral("Form was changed, save change ?"));
    // One question per sheet: the answer holds for a later OK too.
    emit page->textPicker()->colourChanged(colourRef(2, 2, 2), page->textPicker()->controlId());
    // No further answer is queued. If the sheet asked again, the count of messages below would be
    // 2.
    sheet.accept();
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(session.doc().settings().number(CSettings::ColorTextEncrypt), before.number(CSettings::ColorTextEncrypt));
    QCOMPARE(m_env->readSettings().number(CSettings::ColorTextEncrypt), before.number(CSettings::ColorTextEncrypt));
}

QTEST_MAIN(OptionsSheetTest)
#include "OptionsSheetTest.moc"
