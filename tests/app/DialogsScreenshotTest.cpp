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

using namespace dialog_test;

class DialogsScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        CPrompt::reset();
        CPrompt::setNonInteractive(true);
        m_doc = std::make_unique<CKestrovaMenu>();
        buildPlainArchive(m_doc->archive());
        CKestrovaDoc::Selection& s = m_doc->selection();
        s.activeView = CKestrovaDoc::ViewTree;
        s.treeNodeId = kCategory;
        s.treeNodeKind = CKestrovaDoc::NodeCategory;
        s.currentId = kCategory;
        s.currentKind = CKestrovaDoc::NodeCategory;
        m_doc->archive().findCategory(kCategory)->setIcon(8);
    }
    void cleanup()
    {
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
    font.face = QFontDatabase::families().value(0);
    font.size = 20;
    font.bold = true;
    CFontDlg::Texts texts;
    texts.bold = langText(u"ID_CHK_BOLD");
    texts.italic = langText(u"ID_CHK_ITALIC");
    texts.underline = langText(u"ID_CHK_UNDERLINE");
    texts.invalidSize = langText(u"STR_FONT_ERROR_VALUEISNOTVALID");
    texts.noFamily = langText(u"STR_FONT_ERROR_FONTISNOTSELECT");
    CFontDlg dialog(language(), font, QStringLiteral("Font"), texts);
    screenshot(dialog, QStringLiteral("font"));
}

void DialogsScreenshotTest::itemPropertyPages()
{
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
        if (QByteArray(name) != "empty.log")
            file.write(QByteArray(1000 + int(strlen(name)) * 300, 'k'));
        file.close();
        QCOMPARE(item->attachFile(toDLString(path)), 0);
    }
    // As stored by a save: a compressed size for each.
    for (const int32_t id : item->fileIds()) {
        AttachedFile* file = m_doc->archive().fileById(id);
        file->setStoredSize(static_cast<uint32_t>(file->size() / 4 + 8));
    }
    const QString pages[] = {QStringLiteral("item-files"), QStringLiteral("item-options"),
                             QStringLiteral("item-sound")};
    for (int page = 0; page < 3; ++page) {
        CPropertySheetItem sheet(*m_doc, static_cast<CPropertySheetItem::Page>(page), kItem);
        sheet.initialise();
        screenshot(sheet, pages[page]);
    }
}

QTEST_MAIN(DialogsScreenshotTest)
#include "DialogsScreenshotTest.moc"
