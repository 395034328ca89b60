#include "app/CDialogCommands.h"

#include "app/CCommandTable.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CPrompt.h"
#include "app/CommandId.h"
#include "app/dialogs/CCategoryDlg.h"
#include "app/dialogs/CNewItemDlg.h"
#include "app/dialogs/CPropertyPageItemFiles.h"
#include "app/dialogs/CPropertySheetItem.h"

void CDialogCommands::install(CCommandTable& commands, CKestrovaMenu& document, CMainFrame& frame)
{
    (void)frame;
    CKestrovaMenu* doc = &document;
    commands.setHandler(CmdNewItem, [doc](int) { newItem(*doc); });
    commands.setHandler(CmdNewCategory, [doc](int) { newCategory(*doc); });
    commands.setHandler(CmdProperties, [doc](int) { properties(*doc); });
    CCommandTable* table = &commands;
    commands.setHandler(CmdAddFile, [doc, table](int) {
        // The sheet reads and writes the item's content: a locked item is
        // opened first, as Properties does.
        if (table->ensureUnlocked(doc->selection().shownItemId()))
            addFile(*doc);
    });
}

void CDialogCommands::newItem(CKestrovaMenu& document)
{
    CNewItemDlg dialog(document, document.dialogParent());
    (void)CPrompt::exec(dialog);
}

void CDialogCommands::newCategory(CKestrovaMenu& document)
{
    CCategoryDlg dialog(document, CCategoryDlg::NewCategory, document.dialogParent());
    (void)CPrompt::exec(dialog);
}

void CDialogCommands::properties(CKestrovaMenu& document)
{
    const CKestrovaDoc::Selection& s = document.selection();
    if (s.currentKind() == CKestrovaDoc::NodeCategory && document.archive().findCategory(s.currentId())) {
        CCategoryDlg dialog(document, CCategoryDlg::Properties, document.dialogParent());
        (void)CPrompt::exec(dialog);
        return;
    }
    // An item, selected in the tree, the list or the search results.
    const int32_t itemId =
        s.currentKind() == CKestrovaDoc::NodeItem || s.activeView() == CKestrovaDoc::ViewSearch ? s.currentId() : 0;
    if (itemId == 0 || !document.archive().itemById(itemId))
        return;
    // Edits still open in the item view are stored first, so that storing
    // them later cannot undo what the sheet writes.
    if (document.isEditing())
        document.commitEdits();
    CPropertySheetItem sheet(document, CPropertySheetItem::PageOptions, itemId, document.dialogParent());
    (void)CPrompt::exec(sheet);
}

void CDialogCommands::addFile(CKestrovaMenu& document)
{
    const int32_t itemId = document.selection().shownItemId();
    if (itemId == 0 || !document.archive().itemById(itemId))
        return;
    if (document.isEditing())
        document.commitEdits();
    CPropertySheetItem sheet(document, CPropertySheetItem::PageFiles, itemId, document.dialogParent());
    sheet.initialise();
    // The command's purpose: the file dialog comes at once, the sheet shows
    // the result.
    sheet.filesPage()->addFile();
    (void)CPrompt::exec(sheet);
}
