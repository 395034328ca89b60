// The new-item dialog, the icon chooser with its icon control, and the font
// dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "Common/DataLib/FontSpec.h"
#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/dialogs/CFontDlg.h"
#include "app/dialogs/CIconDlg.h"
#include "app/dialogs/CIconStatic.h"
#include "app/dialogs/CNewItemDlg.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/app/PromptTestSupport.h"

using namespace dialog_test;

namespace {

constexpr int32_t kVault = 100000002; // protected, at the top level

// A document without a frame on the plain archive, with the protected
// category Vault (the password held).
class World {
public:
    // The order matters. Vault is completed and inserted while unprotected, then the password is
    // entered, and protection is switched on last, when the archive has a password to protect
    // with. After the insertion the category is looked up by its id and not through the local
    // pointer, which was handed to insertObject().
    World()
    {
        DataLib& archive = doc.archive();
        buildPlainArchive(archive);
        auto vault = std::make_unique<Category>(&archive);
        QVERIFY(vault->setId(kVault) == 0);
        QVERIFY(vault->setName(DLString(u"Vault")) == 0);
        vault->setIcon(17);
        vault->setDefaultForm(kForm);
        QVERIFY(vault->setProtection(0, false) == 0);
        QVERIFY(archive.insertObject(vault) == 0);
        QCOMPARE(archive.enterPassword(DLString(kPassword)), 0);
        QCOMPARE(archive.findCategory(kVault)->setProtection(1, true), 0);
    }
    CKestrovaMenu doc;
};

// Beta Sans is one of the fixed families and 12 one of the sizes offered, so the dialog can select
// both. Bold is on, which lets a test see it both taken over and switched off.
CFontDlg::FontChoice startFont(int size = 12)
{
    CFontDlg::FontChoice font;
    font.face = QStringLiteral("Beta Sans");
    font.size = size;
    font.bold = true;
    return font;
}

// Types the text into the size field as a person would.
void typeSize(CFontDlg& dialog, const QString& text)
{
    // Keys are sent one by one, so the dialog also sees the states in between: for "60" an empty
    // field, then "6", then "60". Setting the text at once would skip the partly typed number that
    // the size rules have to tolerate.
    QLineEdit* edit = dialog.sizeBox()->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// A fixed set of families, one of them enumerated twice in a row.
QStringList fixedFamilies()
{
    return QStringList{QStringLiteral("Alpha Serif"), QStringLiteral("Beta Sans"), QStringLiteral("Beta Sans"),
                       QStringLiteral("Gamma Mono")};
}

} // namespace

// The dialogs are built directly and not shown: a test sets their fields, calls accept() and reads
// result() and the messages CPrompt recorded. The icon control is the exception, as it opens its
// dialog itself and needs a queued answer. The item tests work on a World of their own, while the
// font tests share the static family source, which has to be in place before a CFontDlg is built.
class ItemDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // Set once for the whole run, so the family tests do not depend on the fonts installed on the
    // machine.
    void initTestCase() { CFontDlg::setFamilySource(fixedFamilies); }
    void cleanupTestCase() { CFontDlg::setFamilySource({}); }
    void init() { apptest::resetPrompts(); }
    void cleanup() { CPrompt::reset(); }

    void newItemOkFollowsTheName();
    void newItemEmptyNameWarns();
    void newItemTakesPredefinedLook();
    void newItemInProtectedCategory();

    void iconChooserRows();
    void iconChooserNeedsSelection();
    void iconControlTakesChoice();

    void fontStartsWithTheGivenFont();
    void fontSizeNotOfferedGoesIntoTheEdit();
    void fontFamiliesListedOnce();
    void fontFamiliesSortedAsRead();
    void fontTypedSize_data();
    void fontTypedSize();
    void fontBoxClickUndoneOnBadSize();
    void fontOkRules_data();
    void fontOkRules();
};

// --- new item -----------------------------------------------------------------

void ItemDialogsTest::newItemOkFollowsTheName()
{
    World world;
    // The selection comes before the dialog, which takes the category of the new item from it when
    // it is built.
    selectInTree(world.doc, kCategory);
    CNewItemDlg dialog(world.doc);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Create new item"));
    // The mode and the enabled state are separate: the button is there to be enabled or disabled
    // even in the hidden mode.
    QCOMPARE(dialog.okButtonMode(), CDialogBase::OkButtonHidden);
    QVERIFY(!dialog.okButton()->isEnabled());
    dialog.nameEdit()->setText(QStringLiteral("Bike lock"));
    QVERIFY(dialog.okButton()->isEnabled());
    dialog.nameEdit()->clear();
    QVERIFY(!dialog.okButton()->isEnabled());
}

void ItemDialogsTest::newItemEmptyNameWarns()
{
    World world;
    selectInTree(world.doc, kCategory);
    CNewItemDlg dialog(world.doc);
    const size_t before = world.doc.archive().items().size();
    // Calling accept() directly goes past the disabled OK button and reaches the dialog's own
    // check of the name. The result then stays Rejected, the value a QDialog starts with.
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(CPrompt::shownMessages(), QStringList{langText(u"STR_NEWITEM_ERROR_NOTITEMNAME")});
    QCOMPARE(world.doc.archive().items().size(), before);
}

void ItemDialogsTest::newItemTakesPredefinedLook()
{
    World world;
    CSettings& settings = world.doc.settings();
    // Label and value get different faces, sizes, effects and colours, so a mix-up between the two
    // cannot go unnoticed: 15 against 11, 0x0000FF against 0x00FF00.
    settings.setText(CSettings::FontPreddefFieldName, QStringLiteral("Label Face"));
    settings.setNumber(CSettings::FontPreddefFieldSize, 15);
    settings.setNumber(CSettings::FontPreddefFieldEffect, FONT_BOLD | FONT_UNDERLINE);
    settings.setNumber(CSettings::ColorPreddefItemField, 0x0000FF);
    settings.setText(CSettings::FontPreddefValueName, QStringLiteral("Value Face"));
    settings.setNumber(CSettings::FontPreddefValueSize, 11);
    settings.setNumber(CSettings::FontPreddefValueEffect, FONT_ITALIC);
    settings.setNumber(CSettings::ColorPreddefItemValue, 0x00FF00);
    settings.setNumber(CSettings::ColorPreddefItemBg, 0xEEDDCC);
    // The item in the tree: the new one goes beside it, into its category.
    selectInTree(world.doc, kItem);
    // The category is recorded apart from the selected item, and it is the one the dialog must
    // report as its target.
    world.doc.selection().setTreeParentId(kCategory);

    // Connected before the dialog exists, so it would also count an update sent too early. One is
    // expected for the whole creation.
    QSignalSpy updates(&world.doc, &CKestrovaDoc::viewsUpdateRequested);
    CNewItemDlg dialog(world.doc);
    QCOMPARE(dialog.categoryId(), kCategory);
    QCOMPARE(dialog.formList()->currentData().toInt(), kForm);
    QCOMPARE(dialog.iconControl()->iconNumber(), 1);
    dialog.nameEdit()->setText(QStringLiteral("Bike lock"));
    dialog.iconControl()->setIconNumber(44);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    Item* item = world.doc.archive().itemById(dialog.createdId());
    // Stops the test before the pointer is used if createdId() names no item.
    QVERIFY(item != nullptr);
    QCOMPARE(DataLib::kindOfId(item->id()), 2);
    QCOMPARE(item->name(), DLString(u"Bike lock"));
    QCOMPARE(item->category(), kCategory);
    QCOMPARE(item->form(), kForm);
    QCOMPARE(item->icon(), 44);
    // QCOMPARE needs both sides to have the same type, hence the cast of the enumeration value.
    QCOMPARE(item->encrypted(), int32_t(PROTECTION_NONE));
    // The form is recorded in the item, but no field values are created for it.
    QVERIFY(item->values().empty());
    QVERIFY(item->labelFont() == FontSpec(DLString(u"Label Face"), 15, 0x0000FF, FONT_BOLD | FONT_UNDERLINE));
    QVERIFY(item->valueFont() == FontSpec(DLString(u"Value Face"), 11, 0x00FF00, FONT_ITALIC));
    QCOMPARE(item->backgroundColour(), 0xEEDDCC);

    // The change can still be read after the signal went out. It carries the id, parent, icon and
    // name of the new item, and these must agree with the item itself.
    const CKestrovaDoc::PendingChange& change = world.doc.pendingChange();
    QCOMPARE(change.kind, int(CKestrovaDoc::ChangeAdded));
    QCOMPARE(change.objectId, item->id());
    QCOMPARE(change.parentId, kCategory);
    QCOMPARE(change.icon, 44);
    QCOMPARE(change.name, QStringLiteral("Bike lock"));
    QCOMPARE(updates.count(), 1);
}

void ItemDialogsTest::newItemInProtectedCategory()
{
    World world;
    selectInTree(world.doc, kVault);
    CNewItemDlg dialog(world.doc);
    // 17 is the icon World gave to Vault: the dialog proposes the icon of the selected category.
    QCOMPARE(dialog.iconControl()->iconNumber(), 17);
    dialog.nameEdit()->setText(QStringLiteral("Safe code"));
    dialog.accept();
    const Item* item = world.doc.archive().itemById(dialog.createdId());
    QVERIFY(item != nullptr);
    // The archive protects what goes into a protected category.
    QCOMPARE(item->encrypted(), int32_t(PROTECTION_UNLOCKED));
}

// --- icon chooser ---------------------------------------------------------------

void ItemDialogsTest::iconChooserRows()
{
    // The number given is the row selected at the start. Row and icon number are the same thing
    // here, so 93 rows stand for icons 0 to 92.
    CIconDlg dialog(language(), 57);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose icon :"));
    QCOMPARE(dialog.okButtonMode(), CDialogBase::OkButtonShown);
    QVERIFY(dialog.okButton()->isEnabled());
    QListWidget* list = dialog.list();
    QCOMPARE(list->count(), 93);
    for (const int row : {0, 1, 49, 92})
        QCOMPARE(list->item(row)->text(), QStringLiteral("Icon%1").arg(row));
    QCOMPARE(list->currentRow(), 57);
    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(list->iconSize(), QSize(16, 16));
    QVERIFY(!list->item(5)->icon().isNull());

    list->setCurrentRow(12);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedIcon(), 12);
}

void ItemDialogsTest::iconChooserNeedsSelection()
{
    CIconDlg dialog(language(), 3);
    // In Qt clearing the selection does not move the current row, so row 3 stays current. The
    // refusal below therefore shows that accept() goes by the selection and not by the current
    // row.
    dialog.list()->clearSelection();
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.selectedIcon(), 3);
    // A double tap on a row confirms it.
    QListWidgetItem* row = dialog.list()->item(70);
    dialog.list()->setCurrentItem(row);
    // Sent by hand in place of a real double click. It also shows that the dialog can still be
    // used after the refused accept().
    emit dialog.list()->itemDoubleClicked(row);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedIcon(), 70);
}

void ItemDialogsTest::iconControlTakesChoice()
{
    CIconStatic control(language());
    control.setIconNumber(9);
    QSignalSpy changed(&control, &CIconStatic::iconChanged);
    // No row has this number, so the comparison with 9 fails if the chooser was not opened.
    int startedWith = -1;
    CPrompt::queueDialogAnswer([&](QDialog& shown) {
        // The control is expected to open nothing but the icon chooser, which is what makes this
        // unchecked cast possible.
        auto& dialog = static_cast<CIconDlg&>(shown);
        startedWith = dialog.list()->currentRow();
        dialog.list()->setCurrentRow(31);
        dialog.accept();
        return dialog.result();
    });
    // click() returns after the queued answer has run, so the new number can be compared at once.
    control.click();
    QCOMPARE(startedWith, 9);
    QCOMPARE(control.iconNumber(), 31);
    QCOMPARE(changed.count(), 1);
    // Cancel keeps the icon.
    CPrompt::queueDialogAnswer([](QDialog& shown) {
        static_cast<CIconDlg&>(shown).list()->setCurrentRow(2);
        shown.reject();
        return shown.result();
    });
    control.click();
    QCOMPARE(control.iconNumber(), 31);
    // Still 1 from the first choice: a cancelled chooser must not announce a change.
    QCOMPARE(changed.count(), 1);
}

// --- font dialog ------------------------------------------------------------------

void ItemDialogsTest::fontStartsWithTheGivenFont()
{
    CFontDlg dialog(language(), startFont(), QStringLiteral("Font"), CFontDlg::textsFrom(language()));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Font"));
    QCOMPARE(dialog.okButtonMode(), CDialogBase::OkButtonShown);
    QCOMPARE(dialog.sizeBox()->count(), 14);
    QCOMPARE(dialog.sizeBox()->itemText(0), QStringLiteral("8"));
    QCOMPARE(dialog.sizeBox()->itemText(13), QStringLiteral("50"));
    QCOMPARE(dialog.sizeBox()->currentText(), QStringLiteral("12"));
    QCOMPARE(dialog.sizeBox()->lineEdit()->maxLength(), 2);
    QCOMPARE(dialog.boldBox()->text(), QStringLiteral("&Bold"));
    QCOMPARE(dialog.italicBox()->text(), QStringLiteral("&Italic"));
    QCOMPARE(dialog.underlineBox()->text(), QStringLiteral("&Underline"));
    QVERIFY(dialog.boldBox()->isChecked());
    QVERIFY(!dialog.italicBox()->isChecked());
    // isHidden() is true just for a widget hidden on its own account. In a dialog that is not
    // shown, isVisible() would be false for the other boxes too.
    QVERIFY(dialog.strikeoutBox()->isHidden());
    QCOMPARE(dialog.familyList()->currentItem()->text(), QStringLiteral("Beta Sans"));
    // The escapes stand in an ordinary string literal, so fromUtf8() reads them correctly if the
    // compiler encodes such literals as UTF-8.
    QCOMPARE(dialog.preview()->text(), QString::fromUtf8("AaBb\u00C1\u00E1\u010C\u010D\u0160\u0161"));
    // The mask leaves out the vertical part of the alignment, which is not tested.
    QCOMPARE(dialog.preview()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // The size is applied in pixels, not in points; pointSize() of such a font would be -1.
    QCOMPARE(dialog.previewFont().pixelSize(), 12);
    QCOMPARE(dialog.previewFont().weight(), QFont::Bold);
    QCOMPARE(dialog.previewFont().family(), QStringLiteral("Beta Sans"));
}

void ItemDialogsTest::fontSizeNotOfferedGoesIntoTheEdit()
{
    CFontDlg dialog(language(), startFont(13), QStringLiteral("Font"), CFontDlg::textsFrom(language()));
    // 13 is not among the sizes in the list, so no row is current and the number stands in the
    // edit field alone. The preview has to follow the text and not the row.
    QCOMPARE(dialog.sizeBox()->currentIndex(), -1);
    QCOMPARE(dialog.sizeBox()->currentText(), QStringLiteral("13"));
    QCOMPARE(dialog.previewFont().pixelSize(), 13);
}

void ItemDialogsTest::fontFamiliesListedOnce()
{
    CFontDlg dialog(language(), startFont(), QStringLiteral("Font"), CFontDlg::textsFrom(language()));
    QStringList listed;
    for (int i = 0; i < dialog.familyList()->count(); ++i)
        listed << dialog.familyList()->item(i)->text();
    // The source names Beta Sans twice in a row: four names go in and three rows come out.
    QCOMPARE(listed,
             (QStringList{QStringLiteral("Alpha Serif"), QStringLiteral("Beta Sans"), QStringLiteral("Gamma Mono")}));
}

void ItemDialogsTest::fontFamiliesSortedAsRead()
{
    CFontDlg::setFamilySource([] {
        return QStringList{QStringLiteral("gamma mono"), QStringLiteral("Beta Sans"), QStringLiteral("alpha serif"),
                           QStringLiteral("Delta")};
    });
    // A failed QCOMPARE returns from the function at once. The guard puts the fixed families back
    // in that case too, so later tests do not get this list.
    const auto restore = qScopeGuard([] { CFontDlg::setFamilySource(fixedFamilies); });
    // Built after the source was swapped. A plain comparison of character codes would give Beta
    // Sans, Delta, alpha serif, gamma mono, because capitals come before small letters there.
    CFontDlg dialog(language(), startFont(), QStringLiteral("Font"), CFontDlg::textsFrom(language()));
    QStringList listed;
    for (int i = 0; i < dialog.familyList()->count(); ++i)
        listed << dialog.familyList()->item(i)->text();
    // Small letters sort among the capitals.
    QCOMPARE(listed, (QStringList{QStringLiteral("alpha serif"), QStringLiteral("Beta Sans"), QStringLiteral("Delta"),
                                  QStringLiteral("gamma mono")}));
}

// The limits are 8 and 50, both included. 13 shows that a size need not be in the list, and 51 is
// the first one too large.
void ItemDialogsTest::fontTypedSize_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("smallest") << QStringLiteral("8") << true;
    QTest::newRow("largest") << QStringLiteral("50") << true;
    QTest::newRow("not offered") << QStringLiteral("13") << true;
    QTest::newRow("one above") << QStringLiteral("51") << false;
    QTest::newRow("far above") << QStringLiteral("60") << false;
    // As a number this is 7. It has two digits and is therefore refused while typing, unlike a
    // lone "5", which might become 50.
    QTest::newRow("below, two digits") << QStringLiteral("07") << false;
    QTest::newRow("not a number") << QStringLiteral("ab") << false;
}

// Checks a typed size twice: by its effect on the preview while typing, and again when OK is
// pressed.
void ItemDialogsTest::fontTypedSize()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    CFontDlg dialog(language(), startFont(), QStringLiteral("Font"), CFontDlg::textsFrom(language()));
    typeSize(dialog, typed);
    const QString rangeError = langText(u"STR_FONT_ERROR_VALUEISNOTVALID");
    if (accepted) {
        // For "50" the field passes through "5", which is below the limit, and even that must not
        // bring a message.
        QVERIFY(CPrompt::shownMessages().isEmpty());
        QCOMPARE(dialog.previewFont().pixelSize(), typed.toInt());
    } else {
        QVERIFY(!CPrompt::shownMessages().isEmpty());
        // The last message is compared and not their number, because more than one key press may
        // have been refused.
        QCOMPARE(CPrompt::shownMessages().last(), rangeError);
        // The preview keeps the last valid size.
        QCOMPARE(dialog.previewFont().pixelSize(), 12);
    }
    // OK takes a valid size and refuses an invalid one.
    CPrompt::reset();
    // The messages from typing were just dropped, so the single one expected below must come from
    // accept() itself.
    dialog.accept();
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    if (accepted) {
        QCOMPARE(dialog.font().size, typed.toInt());
    } else {
        QCOMPARE(CPrompt::shownMessages(), QStringList{rangeError});
        // A refused OK leaves the font as it was given, with size 12.
        QCOMPARE(dialog.font().size, 12);
    }
}

void ItemDialogsTest::fontBoxClickUndoneOnBadSize()
{
    CFontDlg dialog(language(), startFont(), QStringLiteral("Font"), CFontDlg::textsFrom(language()));
    // A single digit is not refused while it is being typed...
    typeSize(dialog, QStringLiteral("5"));
    QVERIFY(CPrompt::shownMessages().isEmpty());
    // ...but a click that needs a new preview finds it invalid and is undone.
    dialog.italicBox()->click();
    // One message, not two: setting the box back must not start another check of the same bad
    // size.
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    QVERIFY(!dialog.italicBox()->isChecked());
    QVERIFY(!dialog.previewFont().italic());
    // With a valid size the click shows.
    typeSize(dialog, QStringLiteral("20"));
    dialog.italicBox()->click();
    QVERIFY(dialog.italicBox()->isChecked());
    QVERIFY(dialog.previewFont().italic());
    QCOMPARE(dialog.previewFont().pixelSize(), 20);
}

// An empty message stands for a font that is accepted; the test body chooses its checks by that.
void ItemDialogsTest::fontOkRules_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("message");
    QTest::newRow("no family") << QString() << langText(u"STR_FONT_ERROR_FONTISNOTSELECT");
    QTest::newRow("family chosen") << QStringLiteral("Gamma Mono") << QString();
}

void ItemDialogsTest::fontOkRules()
{
    QFETCH(QString, family);
    QFETCH(QString, message);
    CFontDlg dialog(language(), startFont(), QStringLiteral("Font"), CFontDlg::textsFrom(language()));
    // Removes the selection of Beta Sans made at the start. Without a family in the row it stays
    // empty, which is the case that OK must refuse.
    dialog.familyList()->clearSelection();
    if (!family.isEmpty())
        dialog.familyList()->findItems(family, Qt::MatchExactly).front()->setSelected(true);
    // 24 has to be in the list. Otherwise findText() gives -1 and the size check at the end fails.
    dialog.sizeBox()->setCurrentIndex(dialog.sizeBox()->findText(QStringLiteral("24")));
    dialog.underlineBox()->click();
    // Bold was on in the given font, so this click turns it off, while the one before turned
    // underline on.
    dialog.boldBox()->click();
    CPrompt::reset();
    dialog.accept();
    if (!message.isEmpty()) {
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(CPrompt::shownMessages(), QStringList{message});
        // The message box carries the title handed to the dialog's constructor.
        QCOMPARE(CPrompt::shownTitles(), QStringList{QStringLiteral("Font")});
        // The font keeps its old family although none is selected any more: the choices are taken
        // over when OK succeeds.
        QCOMPARE(dialog.font().face, QStringLiteral("Beta Sans"));
        return;
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const CFontDlg::FontChoice& font = dialog.font();
    QCOMPARE(font.face, family);
    QCOMPARE(font.size, 24);
    QVERIFY(!font.bold);
    QVERIFY(!font.italic);
    QVERIFY(font.underline);
    QVERIFY(!font.strikeout);
}

QTEST_MAIN(ItemDialogsTest)
#include "ItemDialogsTest.moc"
