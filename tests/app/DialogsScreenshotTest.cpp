// Pictures of the object dialogs and of each page of the item properties, for
// looking at: new category, category properties, new item, icon chooser,
// font dialog, and the Files, Options and Sound pages.
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "Common/DataLib/FontSpec.h"
#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"
#include "app/dialogs/CCategoryDlg.h"
#include "app/dialogs/CFontDlg.h"
#include "app/dialogs/CIconDlg.h"
#include "app/dialogs/CNewItemDlg.h"
#include "app/dialogs/CPropertyPageItemFiles.h"
#include "app/dialogs/CPropertySheetItem.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/app/PromptTestSupport.h"

using namespace dialog_test;

// Each slot opens one or more dialogs on a freshly built document and hands them to screenshot().
// Nothing here compares the pictures, so a slot fails only on a setup check or inside the helpers.
class DialogsScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        apptest::resetPrompts();
        m_doc = std::make_unique<CKestrovaMenu>();
        buildPlainArchive(m_doc->archive());
        // The category dialogs are given just the document and a mode, so the category they work
        // on has to be chosen beforehand.
        selectInTree(*m_doc, kCategory);
        m_doc->archive().findCategory(kCategory)->setIcon(8);
    }
    void cleanup()
    {
        // Dropping the document after each slot keeps changed fonts, icons and attachments out of
        // the next one.
        m_doc.reset();
        CPrompt::reset();
    }

    void categoryDialogs();
    void newItemDialog();
    void iconChooser();
    void fontDialog();
    void itemPropertyPages();

private:
    std::unique_ptr<CKestrovaMenu> m_doc;
};

void DialogsScreenshotTest::categoryDialogs()
{
    {
        // The inner scopes destroy the first dialog before the second is built on the same
        // document.
        CCategoryDlg dialog(*m_doc, CCategoryDlg::NewCategory);
        dialog.nameEdit()->setText(QStringLiteral("Credit cards"));
        screenshot(dialog, QStringLiteral("category-new"));
    }
    {
        CCategoryDlg dialog(*m_doc, CCategoryDlg::Properties);
        screenshot(dialog, QStringLiteral("category-properties"));
    }
}

void DialogsScreenshotTest::newItemDialog()
{
    CNewItemDlg dialog(*m_doc);
    dialog.nameEdit()->setText(QStringLiteral("Visa card"));
    screenshot(dialog, QStringLiteral("new-item"));
}

void DialogsScreenshotTest::iconChooser()
{
    CIconDlg dialog(language(), 24);
    screenshot(dialog, QStringLiteral("icon-chooser"));
}

void DialogsScreenshotTest::fontDialog()
{
    CFontDlg::FontChoice font;
    // value(0) yields an empty name instead of failing when no font family is installed; the
    // picture depends on the machine's fonts.
    font.face = QFontDatabase::families().value(0);
    font.size = 20;
    font.bold = true;
    CFontDlg dialog(language(), font, QStringLiteral("Font"), CFontDlg::textsFrom(language()));
    screenshot(dialog, QStringLiteral("font"));
}

void DialogsScreenshotTest::itemPropertyPages()
{
    // Declared first so that the directory, deleted by its destructor, outlasts the sheets opened
    // below.
    QTemporaryDir dir;
    Item* item = m_doc->archive().itemById(kItem);
    item->setLabelFont(FontSpec(DLString(u"DejaVu Sans"), 12, 0x0000C0, FONT_BOLD));
    item->setValueFont(FontSpec(DLString(u"DejaVu Serif"), 11, 0x804000, FONT_ITALIC));
    item->setBackgroundColour(0xE0F0FF);
    item->setIcon(26);
    for (const char* name : {"statement-2024.pdf", "contract.txt", "empty.log"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The name length sets the size: 18 characters give 6400 bytes, 12 give 4600, and
        // empty.log stays at zero.
        if (QByteArray(name) != "empty.log")
            file.write(QByteArray(1000 + int(strlen(name)) * 300, 'k'));
        // Closing flushes the buffered bytes, so the file is complete on disk before it is
        // attached by path.
        file.close();
        QCOMPARE(item->attachFile(toDLString(path)), 0);
    }
    // As stored by a save: a compressed size for each.
    for (const int32_t id : item->fileIds()) {
        AttachedFile* file = m_doc->archive().fileById(id);
        // For example, 6400 bytes become 1608, and the empty file still gets 8.
        file->setStoredSize(static_cast<uint32_t>(file->size() / 4 + 8));
    }
    // The order must follow the values of CPropertySheetItem::Page, because the loop casts the
    // same index to the page.
    const QString pages[] = {QStringLiteral("item-files"), QStringLiteral("item-options"),
                             QStringLiteral("item-sound")};
    for (int page = 0; page < 3; ++page) {
        CPropertySheetItem sheet(*m_doc, static_cast<CPropertySheetItem::Page>(page), kItem);
        sheet.initialise();
        screenshot(sheet, pages[page]);
    }
}

// Supplies main() with the application object that widgets need.
QTEST_MAIN(DialogsScreenshotTest)
#include "DialogsScreenshotTest.moc"
