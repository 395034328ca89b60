// The item properties sheet: its Files, Options and Sound pages, and the one
// save question the pages share.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QListWidget>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <QScopeGuard>

#include <algorithm>
#include <memory>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/FontSpec.h"
#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"
#include "app/controls/CColorButton.h"
#include "app/dialogs/CColourPicker.h"
#include "app/dialogs/CColourPopup.h"
#include "app/dialogs/CFontDlg.h"
#include "app/dialogs/CIconStatic.h"
#include "app/dialogs/CNewPasswordDlg.h"
#include "app/dialogs/CPasswordDlg.h"
#include "app/dialogs/CPropertyPageItemFiles.h"
#include "app/dialogs/CPropertyPageItemOptions.h"
#include "app/dialogs/CPropertyPageItemSound.h"
#include "app/dialogs/CPropertySheetItem.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/app/PromptTestSupport.h"
#include "tests/app/WaveTestSupport.h"

using namespace dialog_test;

namespace {

// The ids of the category and the item that only optionsDisabledInProtectedCategory adds to the
// plain archive.
constexpr int32_t kVault = 100000002;     // protected
constexpr int32_t kVaultItem = 200000002; // in Vault

// A document without a frame on the plain archive (Bank with the item Card),
// and files in a temporary folder.
class World {
public:
    // The archive is filled directly, not through the document, so the document's protected ids
    // are refreshed afterwards. Done the other way round, they would reflect the archive before it
    // was filled.
    World()
    {
        buildPlainArchive(doc.archive());
        doc.refreshProtectedIds();
    }
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        // Gives the full path, or an empty string if the file cannot be opened or not all bytes
        // are written. An older file of that name is overwritten. The file is closed on return, so
        // callers can attach it at once.
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    // Looks the item up anew on each call, so a test sees the archive's present state. There is no
    // check for null: it relies on the plain archive holding kItem, and a test must not delete
    // that item before calling it.
    Item& item() { return *doc.archive().itemById(kItem); }

    // Declared before the document and therefore destroyed after it, so the folder with its files
    // outlives the archive that refers to them.
    QTemporaryDir dir;
    CKestrovaMenu doc;
};

// Counts the rows shown on the Files page, which the tests compare with the item's own file ids to
// see that list and archive agree.
int rowCount(const CPropertySheetItem& sheet)
{
    return sheet.filesPage()->list()->topLevelItemCount();
}

} // namespace

// Every test builds its own World and opens the sheet on it without showing it. What outlives a
// test is static: the answers and messages of CPrompt, handled by init and cleanup, and the font
// family source, which optionsFontButton restores itself. An answer must be queued before the call
// that asks for it. A test function with a _data partner runs once per row.
class PropertySheetItemTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so that every one starts with empty queues and no
    // recorded messages. Without the non-interactive mode a question would open a real window and
    // wait.
    void init() { apptest::resetPrompts(); }
    // Also runs after a failed check has left a test early, when queued answers may still be
    // unused.
    void cleanup() { CPrompt::reset(); }

    void sheetPagesAndStart();
    void filesColumns();
    void filesRatio_data();
    void filesRatio();
    void filesAddKeptWhenCancelled();
    void filesAddFailureMessage_data();
    void filesAddFailureMessage();
    void filesDialogsShowEveryFile();
    void filesRemoveSelectsNeighbour();
    void filesSaveAs();
    void filesSaveAsNeverReplacesTheArchive();

    void optionsShowsTheItem();
    void optionsProtectionNeedsPassword_data();
    void optionsProtectionNeedsPassword();
    void optionsDisabledInProtectedCategory();
    void optionsEmptyNameAsksAgain();
    void optionsWritesOnYesOnly_data();
    void optionsWritesOnYesOnly();
    void optionsChangesTakenBackAskNothing();
    void optionsFontButton();

    void soundNewThenRemovedDropsOldSound();
    void soundInsertStoresFile();
};

// --- the sheet -----------------------------------------------------------------

void PropertySheetItemTest::sheetPagesAndStart()
{
    World world;
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageSound, kItem);
    // The caption names the item.
    QCOMPARE(sheet.windowTitle(), QStringLiteral("Item properties \u2013 Card"));
    QCOMPARE(sheet.pageCount(), 3);
    QCOMPARE(sheet.pageTitle(0), QStringLiteral("Files"));
    QCOMPARE(sheet.pageTitle(1), QStringLiteral("Options"));
    QCOMPARE(sheet.pageTitle(2), QStringLiteral("Sound"));
    // Caption and page titles were checked before this call, so the constructor alone must provide
    // them. The starting tab and the pages' item ids are checked only after it.
    sheet.initialise();
    QCOMPARE(sheet.tabs()->currentIndex(), int(CPropertySheetItem::PageSound));
    QCOMPARE(sheet.filesPage()->itemId(), kItem);
    QCOMPARE(sheet.optionsPage()->itemId(), kItem);
    QCOMPARE(sheet.soundPage()->itemId(), kItem);
    // Nothing changed: OK asks nothing and writes nothing.
    world.doc.archive().clearModified();
    // No answer is queued and the modified flag has just been cleared, so a question would show up
    // in the messages and a write in the flag.
    sheet.accept();
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QVERIFY(CPrompt::shownMessages().isEmpty());
    QVERIFY(!world.doc.archive().isModified());
}

// --- Files page ------------------------------------------------------------------

void PropertySheetItemTest::filesColumns()
{
    World world;
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageFiles, kItem);
    sheet.initialise();
    CPropertyPageItemFiles* page = sheet.filesPage();
    QTreeWidget* list = page->list();
    QCOMPARE(list->columnCount(), 5);
    const QStringList titles = {QStringLiteral("Name"), QStringLiteral("Created"), QStringLiteral("Compressed"),
                                QStringLiteral("Uncompressed"), QStringLiteral("Ratio %")};
    // Least widths, not exact ones, since a style may need wider columns.
    const int widths[] = {130, 100, 100, 100, 100};
    for (int c = 0; c < 5; ++c) {
        QCOMPARE(list->headerItem()->text(c), titles[c]);
        QVERIFY(list->columnWidth(c) >= widths[c]);
        // The name is aligned left and the other columns right. The mask drops the vertical part
        // of the alignment, which would otherwise spoil the comparison.
        const Qt::Alignment expected = c == 0 ? Qt::AlignLeft : Qt::AlignRight;
        QCOMPARE(Qt::Alignment(list->headerItem()->textAlignment(c)) & Qt::AlignHorizontal_Mask, expected);
    }
    QCOMPARE(page->addButton()->text(), QStringLiteral("&Add"));
    QCOMPARE(page->removeButton()->text(), QStringLiteral("&Remove"));
    // The item has no files yet, so nothing is selected and only adding is possible.
    QVERIFY(page->addButton()->isEnabled());
    QVERIFY(!page->removeButton()->isEnabled());
    QVERIFY(!page->saveAsButton()->isEnabled());
}

void PropertySheetItemTest::filesRatio_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("ratio");
    // The ratio is stored size / size * 100 with two decimals: 250 / 1000 gives 25.00. Above 100
    // is allowed, as packing can make a tiny file grow: 11 / 3 gives 366.67.
    QTest::newRow("quarter") << 1000 << 250 << QStringLiteral("25.00");
    QTest::newRow("grown") << 3 << 11 << QStringLiteral("366.67");
    QTest::newRow("not stored yet") << 40 << 0 << QStringLiteral("0.00");
    // An empty file has no ratio; the cell says so instead of "nan" or "inf".
    QTest::newRow("empty, nothing stored") << 0 << 0 << QStringLiteral("-");
    // Nothing to pack does not mean nothing stored. Here the division would be 8 / 0, in the row
    // above 0 / 0; both must end in the same dash.
    QTest::newRow("empty, stream stored") << 0 << 8 << QStringLiteral("-");
}

void PropertySheetItemTest::filesRatio()
{
    QFETCH(int, size);
    QFETCH(int, stored);
    QFETCH(QString, ratio);
    World world;
    // Only the length matters here, so the file is filled with one repeated letter.
    const QString path = world.writeFile(QStringLiteral("data.bin"), QByteArray(size, 'x'));
    QVERIFY(!path.isEmpty());
    QCOMPARE(world.item().attachFile(toDLString(path)), 0);
    AttachedFile* file = world.doc.archive().fileById(world.item().fileIds().front());
    QVERIFY(file != nullptr);
    QCOMPARE(file->size(), size);
    // The archive is not saved in this test, so the stored size is set by hand to get exactly the
    // number of the data row. Size and date must be in place before initialise fills the list.
    file->setStoredSize(static_cast<uint32_t>(stored));
    // Built from local time, so the cell can be compared with a fixed text in any time zone. Day,
    // month and hour are shown without a leading zero, the minutes with one: 7.3.2024 9:05.
    file->setDateCreated(QDateTime(QDate(2024, 3, 7), QTime(9, 5)).toSecsSinceEpoch());

    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageFiles, kItem);
    sheet.initialise();
    QTreeWidgetItem* row = sheet.filesPage()->list()->topLevelItem(0);
    QVERIFY(row != nullptr);
    QCOMPARE(row->text(CPropertyPageItemFiles::ColumnName), QStringLiteral("data.bin"));
    QCOMPARE(row->text(CPropertyPageItemFiles::ColumnCreated), QStringLiteral("7.3.2024 9:05"));
    QCOMPARE(row->text(CPropertyPageItemFiles::ColumnCompressed), QString::number(stored));
    QCOMPARE(row->text(CPropertyPageItemFiles::ColumnUncompressed), QString::number(size));
    QCOMPARE(row->text(CPropertyPageItemFiles::ColumnRatio), ratio);
    // Row 0 is selected after filling.
    QVERIFY(row->isSelected());
    // The selection drives the buttons, so Remove is enabled without a click in the list.
    QCOMPARE(sheet.filesPage()->selectedFileId(), file->id());
    QVERIFY(sheet.filesPage()->removeButton()->isEnabled());
}

void PropertySheetItemTest::filesAddKeptWhenCancelled()
{
    World world;
    const QString beta = world.writeFile(QStringLiteral("beta.txt"), "bb");
    const QString gamma = world.writeFile(QStringLiteral("Gamma.txt"), "ggg");
    const QString alpha = world.writeFile(QStringLiteral("alpha.txt"), "a");
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageFiles, kItem);
    sheet.initialise();
    // Added in an order that is not the sorted one, so the list has to sort. By character codes
    // "Gamma.txt" would come first, as a capital G is smaller than a small a; the expected order
    // ignores case.
    for (const QString& path : {beta, gamma, alpha}) {
        CPrompt::queueFileName(path);
        sheet.filesPage()->addFile();
    }
    // A cancelled file dialog adds nothing.
    CPrompt::queueFileName(QString());
    // The empty name queued above stands for a cancelled dialog. It must leave both the three rows
    // and the message list as they are.
    sheet.filesPage()->addFile();
    QCOMPARE(rowCount(sheet), 3);
    // Sorted by name, capitals among the small letters.
    const QStringList sorted = {QStringLiteral("alpha.txt"), QStringLiteral("beta.txt"), QStringLiteral("Gamma.txt")};
    for (int row = 0; row < 3; ++row)
        QCOMPARE(sheet.filesPage()->list()->topLevelItem(row)->text(0), sorted[row]);

    // addFile puts a file into the item at once and not only on OK. Cancel therefore takes nothing
    // back and asks nothing: the item still has three files afterwards.
    sheet.reject();
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QVERIFY(CPrompt::shownMessages().isEmpty());
    QCOMPARE(world.item().fileIds().size(), size_t(3));
    QVERIFY(world.doc.archive().isModified());
}

void PropertySheetItemTest::filesAddFailureMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain name") << QStringLiteral("gone.txt");
    // The path goes into the message whole, even where it looks like a
    // placeholder itself.
    QTest::newRow("name with %s") << QStringLiteral("100%s gone.txt");
}

void PropertySheetItemTest::filesAddFailureMessage()
{
    QFETCH(QString, name);
    World world;
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageFiles, kItem);
    sheet.initialise();
    // The path is only put together, never created, so adding it has to fail.
    const QString missing = world.dir.filePath(name);
    CPrompt::queueFileName(missing);
    sheet.filesPage()->addFile();
    // Compares the whole list, so exactly one message may appear. The path must stand unaltered
    // between the two fixed parts; in the second row a path used as a format string would lose its
    // "%s".
    QCOMPARE(CPrompt::shownMessages(),
             QStringList{QStringLiteral("Error adding file : ") + missing + QStringLiteral(" \n to the archive.")});
    // A failed add must leave no trace, neither a row in the list nor an id in the item.
    QCOMPARE(rowCount(sheet), 0);
    QVERIFY(world.item().fileIds().empty());
}

void PropertySheetItemTest::filesDialogsShowEveryFile()
{
    // The patterns in the filter's parentheses, as the file dialog takes them.
    World world;
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageFiles, kItem);
    // The filter is read without calling initialise, so it must not depend on the list being
    // filled.
    const QString filter = sheet.filesPage()->fileFilter();
    QVERIFY(filter.startsWith(QStringLiteral("All files (")));
    // Searches from the end, so that a parenthesis in the description would not be taken for the
    // pattern list. In "All files (*)" the parentheses are at 10 and 12, which leaves 12 - 10 - 1
    // = 1 character, the pattern itself.
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    const QStringList patterns = filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QVERIFY(!patterns.isEmpty());
    // Two of the names have no dot. QDir::match would not find them with "*.*", so the filter
    // needs a pattern that takes names without an extension too.
    for (const QString& name : {QStringLiteral("letter.txt"), QStringLiteral("README"), QStringLiteral("id_rsa")})
        QVERIFY2(QDir::match(patterns, name), qPrintable(name));
}

void PropertySheetItemTest::filesRemoveSelectsNeighbour()
{
    World world;
    // The name serves as content as well. The files are attached before the sheet is initialised,
    // so they are in the list from the start, in the order a, b, c.
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        QCOMPARE(world.item().attachFile(toDLString(world.writeFile(QString::fromLatin1(name), name))), 0);
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageFiles, kItem);
    sheet.initialise();
    CPropertyPageItemFiles* page = sheet.filesPage();
    QTreeWidget* list = page->list();

    // No: nothing happens.
    list->setCurrentItem(list->topLevelItem(1));
    CPrompt::queueMessageAnswer(QMessageBox::No);
    page->removeFile();
    QCOMPARE(rowCount(sheet), 3);

    // The middle row goes; the row now at its place is selected.
    const int32_t middle = page->selectedFileId();
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    // The selected id was read before this call, because afterwards the selection has moved to
    // another file.
    page->removeFile();
    QCOMPARE(CPrompt::shownMessages().last(), QStringLiteral("Do you really want to delete file from item ?"));
    QCOMPARE(rowCount(sheet), 2);
    // Index 1 of a, b, c was b; with b gone, c stands at index 1.
    QCOMPARE(list->currentItem()->text(0), QStringLiteral("c.txt"));
    // Fetched once into a local vector, so that begin and end surely belong to the same container.
    const std::vector<int32_t> ids = world.item().fileIds();
    QVERIFY(std::find(ids.begin(), ids.end(), middle) == ids.end());

    // The last row goes; the new last row is selected.
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    // The selection is at index 1 of b's former place, and no row is left there after c is gone,
    // so it has to fall back to index 0.
    page->removeFile();
    QCOMPARE(rowCount(sheet), 1);
    QCOMPARE(list->currentItem()->text(0), QStringLiteral("a.txt"));
    QVERIFY(page->removeButton()->isEnabled());

    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    // Removing the only remaining file empties the list. The selected id then becomes 0, which
    // means no file, and the buttons that need a selection are switched off.
    page->removeFile();
    QCOMPARE(rowCount(sheet), 0);
    QVERIFY(!page->removeButton()->isEnabled());
    QVERIFY(!page->saveAsButton()->isEnabled());
    QCOMPARE(page->selectedFileId(), 0);
    QVERIFY(world.item().fileIds().empty());
}

void PropertySheetItemTest::filesSaveAs()
{
    World world;
    const QString source = world.writeFile(QStringLiteral("letter.txt"), "Dear reader");
    // The archive is not saved in this test, so the content of the attached file still has to come
    // from letter.txt.
    QCOMPARE(world.item().attachFile(toDLString(source)), 0);
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageFiles, kItem);
    sheet.initialise();
    const QString target = world.dir.filePath(QStringLiteral("copy.txt"));
    CPrompt::queueFileName(target);
    sheet.filesPage()->saveFileAs();
    // Success is silent; only a failure shows a message. The copy is read back to prove that the
    // bytes arrived.
    QVERIFY(CPrompt::shownMessages().isEmpty());
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("Dear reader"));

    // Onto the file's own source: refused with the message.
    CPrompt::queueFileName(source);
    // The target would be emptied for writing while it is also the place the content is read from.
    // The successful save before showed nothing, so this refusal is the only message in the list.
    sheet.filesPage()->saveFileAs();
    QCOMPARE(CPrompt::shownMessages(), QStringList{QStringLiteral("Error saving file")});
}

void PropertySheetItemTest::filesSaveAsNeverReplacesTheArchive()
{
    World world;
    const QString archivePath = world.dir.filePath(QStringLiteral("wallet.arch"));
    // Saving under this path makes wallet.arch the file that the document's archive works with.
    QCOMPARE(world.doc.archive().saveArchiveAs(toDLString(archivePath)), 0);
    QFile archive(archivePath);
    QVERIFY(archive.open(QIODevice::ReadOnly));
    const QByteArray before = archive.readAll();
    // Closed before the page is asked to write, and so that the same QFile can be opened again
    // below and read from its beginning.
    archive.close();
    // A file added since the save: its content is still only in its own file.
    const QString source = world.writeFile(QStringLiteral("letter.txt"), "Dear reader");
    QCOMPARE(world.item().attachFile(toDLString(source)), 0);
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageFiles, kItem);
    sheet.initialise();
    // Without a selected file there would be nothing to save, and the refusal below would prove
    // nothing.
    QVERIFY(sheet.filesPage()->selectedFileId() != 0);

    // Over the open archive, which holds the contents of the files saved
    // before: refused, and the archive stays as it was.
    CPrompt::queueFileName(archivePath);
    // The path queued above already exists, and the file to be saved is a different one, so the
    // refusal has to come from recognising the archive itself.
    sheet.filesPage()->saveFileAs();
    QCOMPARE(CPrompt::shownMessages(), QStringList{QStringLiteral("Error saving file")});
    QVERIFY(archive.open(QIODevice::ReadOnly));
    QCOMPARE(archive.readAll(), before);
}

// --- Options page ------------------------------------------------------------------

void PropertySheetItemTest::optionsShowsTheItem()
{
    World world;
    Item& item = world.item();
    // The two fonts differ in face, size, colour and style, so a label and value mixed up on the
    // page would be noticed.
    item.setIcon(42);
    item.setBackgroundColour(0x112233);
    item.setLabelFont(FontSpec(DLString(u"Label Face"), 14, 0x0000FF, FONT_BOLD | FONT_STRIKEOUT));
    item.setValueFont(FontSpec(DLString(u"Value Face"), 9, 0x00FF00, FONT_ITALIC | FONT_UNDERLINE));
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageOptions, kItem);
    sheet.initialise();
    CPropertyPageItemOptions* page = sheet.optionsPage();
    QCOMPARE(page->nameEdit()->text(), QStringLiteral("Card"));
    QCOMPARE(page->backgroundPicker()->colour(), 0x112233u);
    QCOMPARE(page->labelColourPicker()->colour(), 0x0000FFu);
    QCOMPARE(page->valueColourPicker()->colour(), 0x00FF00u);
    QCOMPARE(page->labelFontButton()->text(), QStringLiteral("Label Face 14"));
    QCOMPARE(page->valueFontButton()->text(), QStringLiteral("Value Face 9"));
    // The font buttons double as a preview: the text takes the font's own colour and the
    // background takes the item's.
    QCOMPARE(page->labelFontButton()->textColour(), 0x0000FFu);
    QCOMPARE(page->labelFontButton()->backgroundColour(), 0x112233u);
    QCOMPARE(page->valueFontButton()->textColour(), 0x00FF00u);
    // The button's caption names size 14 while the button itself is drawn at 13 pixels, so the
    // caption is the place to read the size from.
    QCOMPARE(page->labelFontButton()->font().pixelSize(), 13);
    QVERIFY(page->labelFontButton()->font().bold());
    QVERIFY(page->valueFontButton()->font().italic());
    // Strikeout is never kept.
    QVERIFY(!page->labelFont().strikeout);
    QCOMPARE(page->iconControl()->iconNumber(), 42);
    QVERIFY(!page->protectBox()->isChecked());
    QVERIFY(page->protectBox()->isEnabled());
    QCOMPARE(page->protectBox()->text(), QStringLiteral("Password protect and encrypt all content in this item"));
    // Filling the controls in initialise also changes their contents, but must not count as a
    // change by the user.
    QVERIFY(!page->isChanged());

    // A picker's colour recolours both font buttons and marks the page.
    emit page->backgroundPicker()->colourChanged(0x445566, CPropertyPageItemOptions::PickerBackground);
    QCOMPARE(page->labelFontButton()->backgroundColour(), 0x445566u);
    QCOMPARE(page->valueFontButton()->backgroundColour(), 0x445566u);
    // A marked page also enables the sheet's Apply button, checked next.
    QVERIFY(page->isChanged());
    QVERIFY(sheet.applyButton()->isEnabled());
}

void PropertySheetItemTest::optionsProtectionNeedsPassword_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("cancelled") << false;
    QTest::newRow("new password given") << true;
}

void PropertySheetItemTest::optionsProtectionNeedsPassword()
{
    QFETCH(bool, confirm);
    World world;
    // A condition of this test: with nothing protected so far, the click below is expected to ask
    // for a new password.
    QVERIFY(!world.doc.archive().hasProtectedContent());
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageOptions, kItem);
    sheet.initialise();
    CPropertyPageItemOptions* page = sheet.optionsPage();
    QString asked;
    // CPrompt runs this function in place of showing the dialog, during the click below. It
    // captures by reference, so the variables must live until then, and what it returns is the
    // dialog's result.
    CPrompt::queueDialogAnswer([&](QDialog& shown) {
        asked = shown.objectName();
        auto* dialog = qobject_cast<CNewPasswordDlg*>(&shown);
        // A dialog of another type gives a null pointer here and is rejected rather than used; the
        // comparison of its object name after the click then reports it.
        if (!confirm || !dialog) {
            shown.reject();
            return shown.result();
        }
        // Password and confirmation are given the same text, so that the dialog can be accepted.
        dialog->passwordEdit()->setText(QStringLiteral("fresh"));
        dialog->confirmationEdit()->setText(QStringLiteral("fresh"));
        dialog->accept();
        return dialog->result();
    });
    page->protectBox()->click();
    QCOMPARE(asked, QStringLiteral("newPasswordDialog"));
    // The box stays checked only if the dialog was accepted. After a cancel it has gone back, and
    // the page does not count as changed.
    QCOMPARE(page->protectBox()->isChecked(), confirm);
    QCOMPARE(page->isChanged(), confirm);
    // After a cancel there is nothing to save, so the rest applies to the second row only.
    if (!confirm)
        return;
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    sheet.accept();
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    // Confirming the sheet is what protects the item. The password has just been given, so the
    // item is protected yet unlocked, and the document lists its id among the protected ones.
    QCOMPARE(world.item().encrypted(), int32_t(PROTECTION_UNLOCKED));
    QVERIFY(world.doc.isProtectedId(kItem));
}

void PropertySheetItemTest::optionsDisabledInProtectedCategory()
{
    World world;
    DataLib& archive = world.doc.archive();
    // Category and item are first inserted unprotected, the category before the item that names
    // it. The setters return 0 on success, and checking each one shows a failed preparation where
    // it happens.
    auto vault = std::make_unique<Category>(&archive);
    QCOMPARE(vault->setId(kVault), 0);
    QCOMPARE(vault->setName(DLString(u"Vault")), 0);
    vault->setDefaultForm(kForm);
    QCOMPARE(vault->setProtection(0, false), 0);
    QCOMPARE(archive.insertObject(vault), 0);
    auto item = std::make_unique<Item>(&archive);
    QCOMPARE(item->setId(kVaultItem), 0);
    QCOMPARE(item->setName(DLString(u"Safe")), 0);
    item->setCategory(kVault);
    item->setForm(kForm);
    QCOMPARE(item->setProtection(0), 0);
    QCOMPARE(archive.insertObject(item), 0);
    // The password is entered before the category is protected. The item was made with protection
    // 0, so the checked box below results from protecting its category.
    QCOMPARE(archive.enterPassword(DLString(kPassword)), 0);
    QCOMPARE(archive.findCategory(kVault)->setProtection(1, true), 0);

    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageOptions, kVaultItem);
    sheet.initialise();
    QVERIFY(sheet.optionsPage()->protectBox()->isChecked());
    // The category decides here, so the page shows the protection but does not let the user change
    // it for the single item.
    QVERIFY(!sheet.optionsPage()->protectBox()->isEnabled());
}

void PropertySheetItemTest::optionsEmptyNameAsksAgain()
{
    World world;
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageOptions, kItem);
    sheet.initialise();
    CPropertyPageItemOptions* page = sheet.optionsPage();
    page->nameEdit()->clear();
    // The user looks at another page when confirming.
    sheet.setActivePage(CPropertySheetItem::PageSound);
    const QString question = QStringLiteral("Form was changed, save change ?");
    const QString warning = QStringLiteral("Item name cannot be empty.");

    // Answers are used in the order they were queued: Yes for the save question, then Ok for the
    // warning that follows it.
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    CPrompt::queueMessageAnswer(QMessageBox::Ok);
    sheet.accept();
    // Rejected is also the result of a dialog that has not ended yet, so this shows that OK did
    // not close the sheet.
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    // The extra parentheses are needed because the macro would take the comma inside the braces
    // for one between its own arguments.
    QCOMPARE(CPrompt::shownMessages(), (QStringList{question, warning}));
    // The sheet was confirmed from the Sound page and has to bring up the page with the faulty
    // field. The item keeps its old name.
    QCOMPARE(sheet.tabs()->currentIndex(), int(CPropertySheetItem::PageOptions));
    QCOMPARE(world.item().name(), DLString(u"Card"));

    // The next confirmation asks the question again.
    page->nameEdit()->setText(QStringLiteral("Debit card"));
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    sheet.accept();
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    // The messages add up over the whole test: two from the first attempt and one from the second.
    QCOMPARE(CPrompt::shownMessages(), (QStringList{question, warning, question}));
    QCOMPARE(world.item().name(), DLString(u"Debit card"));
}

void PropertySheetItemTest::optionsChangesTakenBackAskNothing()
{
    World world;
    // Cleared first, so that the flag at the end can only come from the sheet.
    world.doc.archive().clearModified();
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageOptions, kItem);
    sheet.initialise();
    CPropertyPageItemOptions* page = sheet.optionsPage();
    // A letter typed and deleted, the icon changed and put back, the
    // background colour picked as it was.
    page->nameEdit()->setText(QStringLiteral("Cardx"));
    page->nameEdit()->setText(QStringLiteral("Card"));
    const int icon = page->iconControl()->iconNumber();
    // The test sets the number and sends the signal itself, so the page hears of a change and
    // finds the matching value in the control.
    page->iconControl()->setIconNumber(icon + 1);
    emit page->iconControl()->iconChanged(icon + 1);
    page->iconControl()->setIconNumber(icon);
    emit page->iconControl()->iconChanged(icon);
    // Sends the colour the item already has: an event without a difference.
    emit page->backgroundPicker()->colourChanged(static_cast<uint32_t>(world.item().backgroundColour()),
                                                 CPropertyPageItemOptions::PickerBackground);
    // The page counts as changed as soon as something was touched, even though each value is back
    // where it began. The question must therefore depend on comparing the values with the item,
    // not on this flag alone.
    QVERIFY(page->isChanged());
    // No answer is queued; the sheet has to close by itself, without a message and without
    // writing.
    sheet.accept();
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(CPrompt::shownMessages(), QStringList());
    QVERIFY(!world.doc.archive().isModified());

    // A real change still asks.
    CPropertySheetItem again(world.doc, CPropertySheetItem::PageOptions, kItem);
    again.initialise();
    again.optionsPage()->nameEdit()->setText(QStringLiteral("Card 2"));
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    again.accept();
    // The first sheet asked nothing, so this single question belongs to the second one.
    QCOMPARE(CPrompt::shownMessages(), QStringList{QStringLiteral("Form was changed, save change ?")});
    QCOMPARE(world.item().name(), DLString(u"Card 2"));
}

void PropertySheetItemTest::optionsWritesOnYesOnly_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void PropertySheetItemTest::optionsWritesOnYesOnly()
{
    QFETCH(bool, yes);
    World world;
    // Known starting values, so that the No row can show them untouched and the Yes row can show
    // which parts were replaced.
    world.item().setLabelFont(FontSpec(DLString(u"Arial"), 12, 255, FONT_BOLD));
    world.item().setValueFont(FontSpec(DLString(u"Arial"), 10, 0, 0));
    world.item().setBackgroundColour(0xFFFFFF);
    // Set up before the sheet exists, so that no update request is missed.
    QSignalSpy updates(&world.doc, &CKestrovaDoc::viewsUpdateRequested);
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageOptions, kItem);
    sheet.initialise();
    CPropertyPageItemOptions* page = sheet.optionsPage();
    page->nameEdit()->setText(QStringLiteral("Gold card"));
    // The test sends the picker's signal itself. The second argument tells the page which of its
    // pickers the colour belongs to: label, value or background.
    emit page->labelColourPicker()->colourChanged(0x00AA00, CPropertyPageItemOptions::PickerLabel);
    emit page->valueColourPicker()->colourChanged(0x0000AA, CPropertyPageItemOptions::PickerValue);
    emit page->backgroundPicker()->colourChanged(0xCCCCCC, CPropertyPageItemOptions::PickerBackground);
    page->iconControl()->setIconNumber(61);
    emit page->iconControl()->iconChanged(61);

    CPrompt::queueMessageAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
    // Both answers count as a finished apply: it returns true and the Apply button is switched
    // off, whether the changes were written or dropped.
    QVERIFY(sheet.apply());
    QVERIFY(!sheet.applyButton()->isEnabled());
    const Item& item = world.item();
    // After No the item, the caption and the views stay as they were.
    if (!yes) {
        QCOMPARE(item.name(), DLString(u"Card"));
        QCOMPARE(item.backgroundColour(), 0xFFFFFF);
        QCOMPARE(updates.count(), 0);
        QCOMPARE(sheet.windowTitle(), QStringLiteral("Item properties \u2013 Card"));
        return;
    }
    QCOMPARE(item.name(), DLString(u"Gold card"));
    // The caption follows the new name.
    QCOMPARE(sheet.windowTitle(), QStringLiteral("Item properties \u2013 Gold card"));
    QCOMPARE(item.icon(), 61);
    QCOMPARE(item.backgroundColour(), 0xCCCCCC);
    // Only the colour of the font is replaced, 255 by 0x00AA00; face, size 12 and bold are carried
    // over from the item. The value font likewise keeps size 10.
    QVERIFY(item.labelFont() == FontSpec(DLString(u"Arial"), 12, 0x00AA00, FONT_BOLD));
    QVERIFY(item.valueFont() == FontSpec(DLString(u"Arial"), 10, 0x0000AA, 0));
    // The document records what was changed, with the new name and icon, next to the request to
    // update the views.
    const CKestrovaDoc::PendingChange& change = world.doc.pendingChange();
    QCOMPARE(change.kind, int(CKestrovaDoc::ChangeChanged));
    QCOMPARE(change.objectId, kItem);
    QCOMPARE(change.objectKind, 2);
    QCOMPARE(change.icon, 61);
    QCOMPARE(change.name, QStringLiteral("Gold card"));
    // Five settings were changed, yet the views are asked to update once.
    QCOMPARE(updates.count(), 1);
}

void PropertySheetItemTest::optionsFontButton()
{
    // Replaces the font families offered by two fixed names, so that the result does not depend on
    // the fonts installed on the machine.
    CFontDlg::setFamilySource([] { return QStringList{QStringLiteral("Old Face"), QStringLiteral("New Face")}; });
    // The source is static and would reach later tests. The guard restores it even when a failed
    // check leaves this test early.
    const auto restore = qScopeGuard([] { CFontDlg::setFamilySource({}); });
    World world;
    world.item().setValueFont(FontSpec(DLString(u"Old Face"), 10, 0, FONT_UNDERLINE));
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageOptions, kItem);
    sheet.initialise();
    CPropertyPageItemOptions* page = sheet.optionsPage();
    CFontDlg::FontChoice started;
    QString caption;
    // Runs during the button's click below. It first notes what the dialog started with and only
    // then changes it, so that both the values handed in and those handed back can be checked.
    CPrompt::queueDialogAnswer([&](QDialog& shown) {
        auto& dialog = static_cast<CFontDlg&>(shown);
        caption = dialog.windowTitle();
        started.face = dialog.familyList()->currentItem() ? dialog.familyList()->currentItem()->text() : QString();
        started.size = dialog.sizeBox()->currentText().toInt();
        started.underline = dialog.underlineBox()->isChecked();
        // Drops the selection on the old face before choosing the first row, so that just one face
        // is selected.
        dialog.familyList()->clearSelection();
        dialog.familyList()->item(0)->setSelected(true);
        dialog.sizeBox()->setCurrentIndex(dialog.sizeBox()->findText(QStringLiteral("18")));
        // The font came without bold, so one click switches it on; underline is left alone.
        dialog.boldBox()->click();
        dialog.accept();
        return dialog.result();
    });
    page->valueFontButton()->click();
    QCOMPARE(caption, QStringLiteral("Font"));
    QCOMPARE(started.face, QStringLiteral("Old Face"));
    QCOMPARE(started.size, 10);
    QVERIFY(started.underline);
    // The list is sorted: "New Face" comes first.
    const QString chosen = page->valueFont().face;
    QCOMPARE(chosen, QStringLiteral("New Face"));
    // The dialog's choice is on the page now, but reaches the item only when the sheet is
    // confirmed.
    QCOMPARE(page->valueFont().size, 18);
    QVERIFY(page->valueFont().bold);
    QCOMPARE(page->valueFontButton()->text(), chosen + QStringLiteral(" 18"));
    QVERIFY(page->isChanged());
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    sheet.accept();
    // Bold has been added, while underline and colour 0 are kept from the old font.
    QVERIFY(world.item().valueFont() == FontSpec(toDLString(chosen), 18, 0, FONT_BOLD | FONT_UNDERLINE));
}

// --- Sound page ------------------------------------------------------------------------

void PropertySheetItemTest::soundNewThenRemovedDropsOldSound()
{
    World world;
    DataLib& archive = world.doc.archive();
    const QString old = world.writeFile(QStringLiteral("bell.wav"), apptest::silentWave(16, 8));
    // Starts at a value that is not success, so the 0 checked below must have been written by
    // addSoundFile.
    int code = -1;
    const int32_t oldSound = archive.addSoundFile(toDLString(old), &code);
    QCOMPARE(code, 0);
    // The item refers to its sound by id. It has to be set before the sheet is initialised, as the
    // page shows the name from the start.
    QCOMPARE(world.item().setSound(oldSound), 0);

    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageSound, kItem);
    sheet.initialise();
    CPropertyPageItemSound* page = sheet.soundPage();
    QCOMPARE(page->nameLabel()->text(), QStringLiteral("bell.wav"));
    QVERIFY(page->removeButton()->isEnabled());
    QVERIFY(page->playButton()->isEnabled());

    CPrompt::queueFileName(world.writeFile(QStringLiteral("horn.wav"), apptest::silentWave(32, 8)));
    // Choosing a sound changes only the page at first: it remembers the path and shows the new
    // name.
    page->insertSound();
    QCOMPARE(page->nameLabel()->text(), QStringLiteral("horn.wav"));
    // Drops the newly chosen sound and the old one together: the label goes to "None", not back to
    // "bell.wav".
    page->removeSound();
    QCOMPARE(page->nameLabel()->text(), QStringLiteral("None"));
    QVERIFY(page->newSoundPath().isEmpty());
    QVERIFY(!page->removeButton()->isEnabled());
    QVERIFY(!page->playButton()->isEnabled());
    QVERIFY(!page->stopButton()->isEnabled());
    // Until confirmed the item keeps its sound.
    QCOMPARE(world.item().sound(), oldSound);

    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    sheet.accept();
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    // An id of 0 means that the item has no sound. The old record can still be found by its id,
    // but is marked as deleted.
    QCOMPARE(world.item().sound(), 0);
    QCOMPARE(archive.fileById(oldSound)->storageState(), int32_t(FILE_DELETED));
}

void PropertySheetItemTest::soundInsertStoresFile()
{
    World world;
    CPropertySheetItem sheet(world.doc, CPropertySheetItem::PageSound, kItem);
    sheet.initialise();
    CPropertyPageItemSound* page = sheet.soundPage();
    QCOMPARE(page->nameLabel()->text(), QStringLiteral("None"));
    QVERIFY(!page->removeButton()->isEnabled());
    // The full path is queued, while the stored record is expected to carry the file name alone.
    const QString horn = world.writeFile(QStringLiteral("horn.wav"), apptest::silentWave(32, 8));
    CPrompt::queueFileName(horn);
    page->insertSound();
    QVERIFY(page->playButton()->isEnabled());
    page->stop();

    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    sheet.accept();
    const int32_t sound = world.item().sound();
    // The record was made on confirming, and the item now holds its id.
    QVERIFY(sound != 0);
    const AttachedFile* record = world.doc.archive().fileById(sound);
    QVERIFY(record != nullptr);
    QCOMPARE(record->name(), DLString(u"horn.wav"));
    // The link runs one way: the item knows the sound's id, while the sound's record names no
    // item.
    QCOMPARE(record->itemID(), 0);

    // A file too large for a sound is refused and the sheet stays open.
    CPropertySheetItem again(world.doc, CPropertySheetItem::PageSound, kItem);
    again.initialise();
    CPrompt::reset();
    CPrompt::queueFileName(world.writeFile(QStringLiteral("long.wav"), apptest::silentWave(600000, 8)));
    again.soundPage()->insertSound();
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    // The question is answered with Yes first and storing fails after that, which is why the
    // refusal is the last message and not the only one.
    again.accept();
    QCOMPARE(again.result(), int(QDialog::Rejected));
    QCOMPARE(CPrompt::shownMessages().last(), QStringLiteral("Cannot insert wav file to archive"));
    // A failed replacement must not cost the item the sound it already had.
    QCOMPARE(world.item().sound(), sound);
}

// Supplies main with the application object that widgets need. The class with Q_OBJECT is defined
// in this source file, so its moc code is included after it.
QTEST_MAIN(PropertySheetItemTest)
#include "PropertySheetItemTest.moc"
