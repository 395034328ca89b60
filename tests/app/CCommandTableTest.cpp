/*
 * Checks the command table from two sides: evaluate() is fed hand-built CommandContext values with
 * no window at all, and the remaining tests run commands through a main frame opened on a sample
 * wallet. init() builds a new environment and wallet for each test run, start() opens a frame
 * session on them, and the session, a local of the test, is gone before cleanup() drops the
 * environment. Dialogs and message boxes take their answers from a queue in CPrompt, so an answer
 * has to be queued before the command that asks for it is executed. Actions keep the enabled state
 * and text of their last refresh; the tests therefore refresh them, or announce a menu, before
 * reading them.
 */
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>

#include "Common/DataLib/ErrorCode.h"
#include "app/dialogs/CAboutDlg.h"
#include "app/CCommandTable.h"
#include "app/CMainFrame.h"
#include "app/CPaneView.h"
#include "app/CommandContext.h"
#include "app/CommandId.h"
#include "app/controls/CLinkStatic.h"
#include "app/dialogs/CPasswordDlg.h"
#include "app/dialogs/CSearchDlg.h"
#include "app/views/CViewItem.h"
#include "app/views/CViewList.h"
#include "app/views/CViewSearchResult.h"
#include "app/views/CViewTree.h"
#include "tests/app/FrameTestSupport.h"
#include "tests/app/PromptTestSupport.h"

namespace {

// A selection state to start the cases from: tree beside the list, the tree
// active on a category that has a parent, nothing on the clipboard.
CommandContext categoryInTree()
{
    CommandContext c;
    // The pane numbers recur through the whole table: 2 is the tree, 1 the list, 3 an item, 4
    // search results, 5 a locked category and 0 an empty pane. A view shown alone stands in pane0
    // with pane1 at 0.
    c.pane0 = 2;
    c.pane1 = 1;
    c.activeView = 2;
    c.treeNodeId = 100000011;
    c.treeNodeKind = 1;
    c.treeNodeHasParent = true;
    // The current selection repeats the tree's node because the tree is the active view. A helper
    // that moves the tree while it stays active has to change both sets of fields, or the context
    // describes a state in which tree and selection disagree.
    c.currentId = c.treeNodeId;
    c.currentKind = 1;
    return c;
}

// Identifier 0 with kind 0 is the root. The helper changes the context in place, so it can be
// combined with others; in a pair with listActiveEmpty() it gives the list's category, the root,
// while the list gives the selection.
void rootInTree(CommandContext& c)
{
    c.treeNodeId = 0;
    c.treeNodeKind = 0;
    c.treeNodeHasParent = false;
    c.currentId = 0;
    c.currentKind = 0;
}

// The search node has a kind of its own, neither category (1) nor item (2), and brings the results
// into the second pane. The tree stays the active view: cases about a row of the results set
// activeView to 4 themselves, after this call.
void searchNodeInTree(CommandContext& c)
{
    c.treeNodeId = 100000;
    c.treeNodeKind = 100000;
    c.currentId = 100000;
    c.currentKind = 100000;
    c.pane1 = 4;
}

// Both parent fields get the category's identifier, since an item as paste target stands for the
// category it lies in. The case of an item directly below the root sets currentParentId back to 0
// afterwards.
void itemInTree(CommandContext& c)
{
    c.treeNodeId = 200000011;
    c.treeNodeKind = 2;
    c.treeParentId = 100000011;
    c.currentId = c.treeNodeId;
    c.currentKind = 2;
    c.currentParentId = 100000011;
    c.pane1 = 3;
}

// Here currentId 0 means that no row is selected, not that the root is. The tree fields stay as
// they were, because they still tell which category the list shows: with the starting context that
// is 100000011, after rootInTree() it is the root.
void listActiveEmpty(CommandContext& c)
{
    c.activeView = 1;
    c.listHasEntry = false;
    c.currentId = 0;
    c.currentKind = 0;
}

// Sets the kind of the source but no identifier, so the paste cases rest on the kind alone.
// Whether a category would land inside itself is not decided here;
// pastingCategoryIntoItsOwnSubcategoryIsRefused() covers that when the command runs.
void copied(CommandContext& c, int kind)
{
    c.clipboardHasSource = true;
    c.clipboardSourceKind = kind;
}

// One row of the rule table: setUp changes a fresh categoryInTree(), command is evaluated on the
// result, and name is printed when a check fails. The last two members have defaults, so a row may
// end after enabled; a row that checks just the tick has to write nullptr for the label first.
struct Case {
    const char* name;
    std::function<void(CommandContext&)> setUp;
    int command;
    bool enabled;
    // A key into the language table, not the translated text, so these rows hold whatever language
    // is loaded.
    const char16_t* label = nullptr; // nullptr: not checked
    // An int and not a bool, because three answers are needed: 0 for unticked, 1 for ticked and -1
    // for a row that makes no claim.
    int checked = -1;                // -1: not checked
};

} // namespace

// The enabling rules, labels and check marks of the commands, and what the
// commands that belong to the frame do.
class CCommandTableTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the private slots by name: init() and cleanup() go around each test function
    // and each of its data rows, and a slot ending in _data fills the table for the slot of the
    // same name without the ending. Renaming one of such a pair separates the two.
    void init();
    void cleanup();

    void enablingRules();
    void everyCommandHasAnAction();
    void menuShowsLabelsOfTheLanguageWhenOpened();
    void rootSelectedDisablesDeleteAndPropertiesAndAllowsCopiedCategory();
    void deletingSearchResultNodeLeavesArchiveUnchanged();
    void deleteAsksAndRemovesTheSelection_data();
    void deleteAsksAndRemovesTheSelection();
    void cutCategoryPastedOnItemMovesIntoItsCategory();
    void pastingCategoryIntoItsOwnSubcategoryIsRefused();
    void aboutShowsVersionAndLinks();
    void webPageOpensTheProductAddress();
    void newItemInLockedCategoryAsksPasswordAndCancelCreatesNothing();
    void lockMenuTextReadsUnlockWhileLocked_data();
    void lockMenuTextReadsUnlockWhileLocked();
    void detailsWithSearchResultsKeepsListSetting();
    void findAddsSearchNodeAndShowsResults();
    void upLevelSelectsParent();
    void disabledCommandDoesNotRun();
    void shortcutsAreTheDesktopOnes();
    void commandsActOnTheViewLeftOnScreen_data();
    void commandsActOnTheViewLeftOnScreen();

private:
    // The session works on m_env and m_wallet, so it may be started only after init() has filled
    // them, and must end before cleanup().
    std::unique_ptr<frametest::Session> start(const std::function<void(CSettings&)>& settings = {});

    std::unique_ptr<apptest::Environment> m_env;
    // Path of the archive the session opens; empty when making the wallet failed. A test that
    // needs another archive saves it to this path before it calls start().
    QString m_wallet;
};

// A failed check here makes Qt Test skip the test function itself, so no test goes on with an
// empty wallet path.
void CCommandTableTest::init()
{
    m_wallet = frametest::makeWalletEnvironment(m_env);
    QVERIFY(!m_wallet.isEmpty());
}

void CCommandTableTest::cleanup()
{
    // Dropped here rather than left for the next init() to replace: the environment's destructor
    // clears the static settings file, documents folder and program folder. If it ran after the
    // next environment had been constructed, it would wipe the values that one had just set.
    m_env.reset();
}

std::unique_ptr<frametest::Session> CCommandTableTest::start(const std::function<void(CSettings&)>& settings)
{
    return std::make_unique<frametest::Session>(*m_env, m_wallet, settings);
}

// A plain table over evaluate(), without a frame. Rows do not influence each other, since each
// starts from a new context, but the first failing check returns from the function, so the rows
// after it are not reached in that run.
void CCommandTableTest::enablingRules()
{
    // Keeps the starting context as it is. A callable is needed even for that, because calling an
    // empty std::function throws.
    const auto none = [](CommandContext&) {};
    const Case cases[] = {
        // New item / New category
        {"new item on category", none, CmdNewItem, true},
        {"new item on tree root", rootInTree, CmdNewItem, false},
        {"new item on search node", searchNodeInTree, CmdNewItem, false},
        {"new item, list active, root, no entry",
         [](CommandContext& c) {
             // The list shows the root and has no row, so the item would have no category to go
             // into. The next row differs in the tree node alone, a category, and there the
             // command is enabled.
             rootInTree(c);
             listActiveEmpty(c);
         },
         CmdNewItem, false},
        {"new item, list active, category, no entry", listActiveEmpty, CmdNewItem, true},
        {"new item, list active with entry",
         [](CommandContext& c) {
             // The list still shows the root, but a row is selected and it is a category, which
             // can take the item. currentId stays 0 in this context, so the row relies on
             // listHasEntry and the kind.
             rootInTree(c);
             listActiveEmpty(c);
             c.listHasEntry = true;
             c.currentKind = 1;
         },
         CmdNewItem, true},
        {"new category on root", rootInTree, CmdNewCategory, true},
        {"new category on search node", searchNodeInTree, CmdNewCategory, false},
        // Delete
        {"delete category", none, CmdDelete, true},
        {"delete root", rootInTree, CmdDelete, false},
        {"delete, list active without entry", listActiveEmpty, CmdDelete, false},
        {"delete search node", searchNodeInTree, CmdDelete, true},
        {"delete, search list active without entry",
         [](CommandContext& c) {
             // The tree still stands on the search node, which by itself could be deleted. With
             // the results active and no row selected the command has to be off, so it must not
             // fall back on the tree's node.
             searchNodeInTree(c);
             c.activeView = 4;
             c.currentId = 0;
             c.currentKind = 0;
         },
         CmdDelete, false},
        // Properties and its three labels
        {"properties of root", rootInTree, CmdProperties, false, u"ID_MENU_VIEW_PROPERTIES"},
        {"properties of category", none, CmdProperties, true, u"ID_MENU_VIEW_PROPERTIES_CAT"},
        {"properties of item", itemInTree, CmdProperties, true, u"ID_MENU_VIEW_PROPERTIES_ITM"},
        {"properties of search node", searchNodeInTree, CmdProperties, false},
        {"properties, list without entry", listActiveEmpty, CmdProperties, false},
        {"properties, search list with entry",
         [](CommandContext& c) {
             // The selected row of the results decides here, an item with kind 2, although the
             // node in the tree is the search node, whose own properties are not available.
             searchNodeInTree(c);
             c.activeView = 4;
             c.searchResultHasEntry = true;
             c.currentId = 200000011;
             c.currentKind = 2;
         },
         CmdProperties, true, u"ID_MENU_VIEW_PROPERTIES_ITM"},
        {"properties, search list without entry",
         [](CommandContext& c) {
             // No row is selected, yet the item label is expected: the caption depends on the
             // results being active and not on the kind of the selection, which is 0 here.
             searchNodeInTree(c);
             c.activeView = 4;
             c.currentId = 0;
             c.currentKind = 0;
         },
         CmdProperties, false, u"ID_MENU_VIEW_PROPERTIES_ITM"},
        // UpLevel
        {"up level with parent", none, CmdUpLevel, true},
        {"up level on root", rootInTree, CmdUpLevel, false},
        {"up level, item view full screen",
         [](CommandContext& c) {
             // The node has a parent (treeNodeHasParent is still true), but the item fills the
             // window. The list alone is treated differently further down: with pane0 at 1 and the
             // same parent the command stays enabled.
             itemInTree(c);
             c.pane0 = 3;
             c.pane1 = 0;
         },
         CmdUpLevel, false},
        {"up level, search results full screen",
         [](CommandContext& c) {
             c.pane0 = 4;
             c.pane1 = 0;
         },
         CmdUpLevel, false},
        // Cut, Copy, Paste
        {"cut category", none, CmdCut, true},
        {"copy item", itemInTree, CmdCopy, true},
        {"cut root", rootInTree, CmdCut, false},
        {"copy root", rootInTree, CmdCopy, false},
        {"copy, list without entry", listActiveEmpty, CmdCopy, false},
        {"paste without source", none, CmdPaste, false},
        {"paste category on root",
         [](CommandContext& c) {
             // The root takes categories but no items, so the same place gives two answers: kind 1
             // is accepted here, kind 2 is refused in the next row.
             rootInTree(c);
             copied(c, 1);
         },
         CmdPaste, true},
        {"paste item on root",
         [](CommandContext& c) {
             rootInTree(c);
             copied(c, 2);
         },
         CmdPaste, false},
        {"paste item on category", [](CommandContext& c) { copied(c, 2); }, CmdPaste, true},
        {"paste item on top-level item",
         [](CommandContext& c) {
             // An item as target passes the paste on to its category. With currentParentId 0 that
             // is the root, which takes no items; with 100000011, in a later row, the same paste
             // is allowed.
             itemInTree(c);
             c.currentParentId = 0;
             copied(c, 2);
         },
         CmdPaste, false},
        {"paste on search node",
         [](CommandContext& c) {
             searchNodeInTree(c);
             copied(c, 1);
         },
         CmdPaste, false},
        {"paste item into the list's category (no entry)",
         [](CommandContext& c) {
             // Without a selected row the target is the category the list shows, taken from the
             // tree node: 100000011 here, so the item has a place. With the root in the tree, in
             // the next row, it has none.
             listActiveEmpty(c);
             copied(c, 2);
         },
         CmdPaste, true},
        {"paste item into the list of the root (no entry)",
         [](CommandContext& c) {
             rootInTree(c);
             listActiveEmpty(c);
             copied(c, 2);
         },
         CmdPaste, false},
        {"cut search node", searchNodeInTree, CmdCut, false},
        {"copy search node", searchNodeInTree, CmdCopy, false},
        {"delete, search list active with entry",
         [](CommandContext& c) {
             // searchNodeInTree() comes first because it sets the current selection to the search
             // node; the lines after it replace that selection by a row of the results. In the
             // other order the row would be lost.
             searchNodeInTree(c);
             c.activeView = 4;
             c.searchResultHasEntry = true;
             c.currentId = 200000011;
             c.currentKind = 2;
         },
         CmdDelete, true},
        {"new category, list active, root, no entry",
         [](CommandContext& c) {
             rootInTree(c);
             listActiveEmpty(c);
         },
         CmdNewCategory, true},
        {"paste item on item in a category",
         [](CommandContext& c) {
             itemInTree(c);
             copied(c, 2);
         },
         CmdPaste, true},
        {"up level, list alone",
         [](CommandContext& c) {
             // The tree is off the screen, but the list still has a category with a parent above
             // it, so going up remains possible.
             c.pane0 = 1;
             c.pane1 = 0;
         },
         CmdUpLevel, true},
        {"show list, search results beside tree", searchNodeInTree, CmdShowList, true, u"ID_MENU_VIEW_LISTITEMHIDE"},
        {"show list, locked category beside tree", [](CommandContext& c) { c.pane1 = 5; }, CmdShowList, true,
         u"ID_MENU_VIEW_LISTITEMHIDE"},
        {"show list, item alone",
         [](CommandContext& c) {
             // An item that fills the window leaves no list to show or hide, whereas the tree can
             // still be brought back beside it, as the next row expects.
             itemInTree(c);
             c.pane0 = 3;
             c.pane1 = 0;
         },
         CmdShowList, false},
        {"show tree, item alone",
         [](CommandContext& c) {
             itemInTree(c);
             c.pane0 = 3;
             c.pane1 = 0;
         },
         CmdShowTree, true, u"ID_MENU_VIEW_TREESHOW"},
        {"list styles, search results alone",
         [](CommandContext& c) {
             // The styles apply to the results even when they stand alone in pane0. Mode 2 is the
             // small icons, so that command carries the tick; the mode of the ordinary list plays
             // no part.
             searchNodeInTree(c);
             c.pane0 = 4;
             c.pane1 = 0;
             c.searchResultViewMode = 2;
         },
         CmdListSmallIcons, true, nullptr, 1},
        // Archive state
        {"save unmodified", none, CmdSave, false},
        {"save modified", [](CommandContext& c) { c.archiveModified = true; }, CmdSave, true},
        {"save with unsaved item edits", [](CommandContext& c) { c.itemEditsUnsaved = true; }, CmdSave, true},
        {"change password without protection", none, CmdChangePassword, false},
        {"change password with protection", [](CommandContext& c) { c.archiveHasProtectedContent = true; },
         CmdChangePassword, true},
        {"lock without protection", none, CmdLockUnlock, false},
        {"lock, locked",
         [](CommandContext& c) {
             // The caption names what the command will do, unlock, while the tick tells the
             // present state: 0 while locked, 1 while open. The next row has the same protected
             // content without the lock and expects both the other way round.
             c.archiveHasProtectedContent = true;
             c.archiveLocked = true;
         },
         CmdLockUnlock, true, u"ID_MENU_VIEW_UNLOCKARCHIVE_TB", 0},
        {"lock, unlocked", [](CommandContext& c) { c.archiveHasProtectedContent = true; }, CmdLockUnlock, true,
         u"ID_MENU_VIEW_LOCKARCHIVE_TB", 1},
        // Layout commands
        {"show tree, two panes", none, CmdShowTree, true, u"ID_MENU_VIEW_TREEHIDE"},
        {"show tree, tree alone", [](CommandContext& c) { c.pane1 = 0; }, CmdShowTree, false},
        {"show tree, list alone",
         [](CommandContext& c) {
             // The list stands alone, so the caption offers to show the tree. With the tree alone,
             // one row above, the command is off instead, since hiding it would leave no view on
             // the screen.
             c.pane0 = 1;
             c.pane1 = 0;
         },
         CmdShowTree, true, u"ID_MENU_VIEW_TREESHOW"},
        {"show list, two panes", none, CmdShowList, true, u"ID_MENU_VIEW_LISTITEMHIDE"},
        {"show list, tree and item", itemInTree, CmdShowList, true, u"ID_MENU_VIEW_LISTITEMHIDE"},
        {"show list, tree alone", [](CommandContext& c) { c.pane1 = 0; }, CmdShowList, true,
         u"ID_MENU_VIEW_LISTITEMSHOW"},
        {"show list, list alone",
         [](CommandContext& c) {
             c.pane0 = 1;
             c.pane1 = 0;
         },
         CmdShowList, false},
        {"full-screen item without item view", none, CmdFullScreenItem, false},
        {"full-screen item beside tree", itemInTree, CmdFullScreenItem, true, nullptr, 0},
        {"full-screen item alone",
         [](CommandContext& c) {
             // The tick separates this from the row before it: an item beside the tree gives 0, an
             // item that fills the window gives 1, and the command is enabled in both so that it
             // can switch back.
             itemInTree(c);
             c.pane0 = 3;
             c.pane1 = 0;
         },
         CmdFullScreenItem, true, nullptr, 1},
        {"items full screen setting", [](CommandContext& c) { c.showingItemFullScreen = true; },
         CmdShowingItemFullScreen, true, nullptr, 1},
        {"top toolbar setting", none, CmdTopToolbar, true, nullptr, 0},
        {"bottom toolbar setting", none, CmdBottomToolbar, true, nullptr, 1},
        // List styles
        {"list style of the list", none, CmdListList, true, nullptr, 1},
        {"details while the list shows list style", none, CmdListDetails, true, nullptr, 0},
        {"details of the search results",
         [](CommandContext& c) {
             // The results keep a style of their own. Mode 1 ticks the details here, while the row
             // above, with the ordinary list in the pane, expects the same command unticked.
             searchNodeInTree(c);
             c.searchResultViewMode = 1;
         },
         CmdListDetails, true, nullptr, 1},
        {"list styles without a list", itemInTree, CmdListSmallIcons, false, nullptr, 0},
        // Item view commands
        {"labels above",
         [](CommandContext& c) {
             // Placement 4 is the one above the fields. The next row keeps the 4 and asks for the
             // left placement, which has to be unticked: the placements exclude one another.
             itemInTree(c);
             c.itemLabelPlacement = 4;
         },
         CmdLabelsAbove, true, nullptr, 1},
        {"labels left while above",
         [](CommandContext& c) {
             itemInTree(c);
             c.itemLabelPlacement = 4;
         },
         CmdLabelsLeft, true, nullptr, 0},
        {"labels on a locked item",
         [](CommandContext& c) {
             // The item view is in the pane, but what it shows is locked, so there are no fields
             // whose labels could be moved. The same flag turns editing off further down.
             itemInTree(c);
             c.itemShownLocked = true;
         },
         CmdLabelsRight, false},
        {"labels without item view", none, CmdLabelsWithout, false},
        {"edit item",
         [](CommandContext& c) {
             itemInTree(c);
             c.itemEditing = true;
         },
         CmdEditItem, true, nullptr, 1},
        {"edit locked item",
         [](CommandContext& c) {
             itemInTree(c);
             c.itemShownLocked = true;
         },
         CmdEditItem, false},
        {"show password",
         [](CommandContext& c) {
             itemInTree(c);
             c.itemHasPasswordFields = true;
         },
         CmdShowHidePassword, true, u"ID_MENU_VIEW_HIDEPASSWORD", 0},
        {"hide password",
         [](CommandContext& c) {
             itemInTree(c);
             c.itemHasPasswordFields = true;
             c.itemPasswordsShown = true;
         },
         CmdShowHidePassword, true, u"ID_MENU_VIEW_SHOWPASSWORD", 1},
        {"password while editing",
         [](CommandContext& c) {
             // Password fields are present, so nothing but the edit mode can be the cause of the
             // refusal.
             itemInTree(c);
             c.itemHasPasswordFields = true;
             c.itemEditing = true;
         },
         CmdShowHidePassword, false},
        {"password without password fields", itemInTree, CmdShowHidePassword, false},
        {"add file with item view", itemInTree, CmdAddFile, true},
        {"add file without item view", none, CmdAddFile, false},
        // The edit menu of an edit field
        {"undo read-only",
         [](CommandContext& c) {
             // Something could be undone, but a read-only field must not change, so the read-only
             // flag outweighs it.
             c.editReadOnly = true;
             c.editCanUndo = true;
         },
         CmdEditUndo, false},
        {"undo", [](CommandContext& c) { c.editCanUndo = true; }, CmdEditUndo, true},
        {"cut read-only with selection",
         [](CommandContext& c) {
             c.editReadOnly = true;
             c.editHasSelection = true;
         },
         CmdEditCut, false},
        {"copy read-only with selection",
         [](CommandContext& c) {
             // The same state in which cutting is refused one row above. Copying leaves the text
             // as it is, so read-only does not matter to it.
             c.editReadOnly = true;
             c.editHasSelection = true;
         },
         CmdEditCopy, true},
        {"paste read-only",
         [](CommandContext& c) {
             c.editReadOnly = true;
             c.editClipboardHasText = true;
         },
         CmdEditPaste, false},
        {"clear with selection", [](CommandContext& c) { c.editHasSelection = true; }, CmdEditClear, true},
        {"select all of empty edit", none, CmdEditSelectAll, false},
        {"select all, partly selected", [](CommandContext& c) { c.editEmpty = false; }, CmdEditSelectAll, true},
        {"select all, wholly selected",
         [](CommandContext& c) {
             // The field has text, but selecting it again would change nothing. The row before has
             // the text without the full selection and expects the command enabled.
             c.editEmpty = false;
             c.editAllSelected = true;
         },
         CmdEditSelectAll, false},
        // Back, in place of the title-bar OK of a full-screen view
        {"back from item alone",
         [](CommandContext& c) {
             // Only the panes change; the tree stays the active view in the context. The command
             // therefore has to follow from what fills the window, and it is off as soon as the
             // tree and the list stand side by side.
             c.pane0 = 3;
             c.pane1 = 0;
         },
         CmdBack, true},
        {"back from search alone",
         [](CommandContext& c) {
             c.pane0 = 4;
             c.pane1 = 0;
         },
         CmdBack, true},
        {"back with tree and list", none, CmdBack, false},
    };
    for (const Case& test : cases) {
        // Built anew for each row, so that a flag set by one case cannot carry over to the next.
        CommandContext context = categoryInTree();
        test.setUp(context);
        const CommandUi ui = CCommandTable::evaluate(test.command, context);
        QVERIFY2(ui.enabled == test.enabled, test.name);
        // evaluate() may return no label at all, so the pointer is tested before the text is
        // compared. Wrapping both in string views compares the characters and not the addresses.
        if (test.label != nullptr)
            QVERIFY2(ui.labelKey != nullptr && std::u16string_view(ui.labelKey) == test.label, test.name);
        if (test.checked >= 0)
            QVERIFY2(ui.checked == (test.checked == 1), test.name);
    }

    // Commands without a rule are always enabled, whatever is selected.
    for (int id : {CmdFind, CmdFormManager, CmdOptions, CmdNewArchive, CmdOpenArchive, CmdSaveAs, CmdExit, CmdAbout,
                   CmdWebPage, CmdOpenSearchResult, CmdHeaderBar}) {
        // Three states in which the selection offers little to act on, against eleven commands: 33
        // checks that a selection rule has not been attached to one of them by accident.
        for (const auto& setUp :
             {std::function<void(CommandContext&)>(rootInTree), std::function<void(CommandContext&)>(searchNodeInTree),
              std::function<void(CommandContext&)>(listActiveEmpty)}) {
            CommandContext context = categoryInTree();
            setUp(context);
            QVERIFY2(CCommandTable::evaluate(id, context).enabled, qPrintable(QString::number(id)));
        }
    }
}

// The identifiers are written out by hand, so a newly added command is covered here only after it
// has been added to the list.
void CCommandTableTest::everyCommandHasAnAction()
{
    const auto session = start();
    CCommandTable& commands = session->frame()->commands();
    for (int id : {CmdNewItem,
                   CmdNewCategory,
                   CmdDelete,
                   CmdFind,
                   CmdTopToolbar,
                   CmdShowList,
                   CmdShowTree,
                   CmdProperties,
                   CmdUpLevel,
                   CmdLockUnlock,
                   CmdChangePassword,
                   CmdOptions,
                   CmdFormManager,
                   CmdNewArchive,
                   CmdOpenArchive,
                   CmdSave,
                   CmdSaveAs,
                   CmdCut,
                   CmdCopy,
                   CmdPaste,
                   CmdListDetails,
                   CmdListList,
                   CmdListLargeIcons,
                   CmdListSmallIcons,
                   CmdOpenSearchResult,
                   CmdEditItem,
                   CmdShowHidePassword,
                   CmdAddFile,
                   CmdLabelsAbove,
                   CmdLabelsLeft,
                   CmdLabelsRight,
                   CmdLabelsWithout,
                   CmdFullScreenItem,
                   CmdShowingItemFullScreen,
                   CmdBottomToolbar,
                   CmdWebPage,
                   CmdEditSelectAll,
                   CmdEditClear,
                   CmdEditPaste,
                   CmdEditCopy,
                   CmdEditCut,
                   CmdEditUndo,
                   CmdHeaderBar,
                   CmdAbout,
                   CmdExit}) {
        QAction* action = commands.action(id);
        QVERIFY2(action != nullptr, qPrintable(QString::number(id)));
        // The action carries its identifier in data(). Comparing it catches a table that returns
        // some action for the identifier, but that of another command.
        QCOMPARE(action->data().toInt(), id);
    }
}

void CCommandTableTest::menuShowsLabelsOfTheLanguageWhenOpened()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    QMenu* view = frame->menu(2);
    QVERIFY(view != nullptr);
    // Menus are reached by position: 0 is File, 2 is View and 4 is Help. Inserting a menu between
    // them shifts the numbers in this test and in the lock test.
    QCOMPARE(frame->menu(0)->title(), QStringLiteral("&File"));
    QCOMPARE(frame->menu(4)->title(), QStringLiteral("&Help"));

    // Tree beside the list: "Hide tree", "Hide list".
    QVERIFY(frame->viewTree()->selectNode(frametest::kBank));
    // Captions are brought up to date when a menu is about to open. Emitting the signal does that
    // without a popup on the screen, and has to be repeated after each change of layout before a
    // text is read.
    emit view->aboutToShow();
    QCOMPARE(frame->commands().action(CmdShowTree)->text(), QStringLiteral("Hide &tree"));
    QCOMPARE(frame->commands().action(CmdShowList)->text(), QStringLiteral("Hide &list"));
    // The submenus' captions come from the language table too.
    QStringList submenus;
    // An action that opens a submenu returns it from menu(), ordinary commands return null. The
    // captions are gathered in menu order, so the comparison below checks the order as well.
    for (QAction* entry : view->actions()) {
        if (entry->menu() != nullptr)
            submenus << entry->menu()->title();
    }
    QCOMPARE(submenus, QStringList({QStringLiteral("List &view"), QStringLiteral("&Item view")}));

    // Tree alone: "Show list"; the label follows when the menu opens again.
    QVERIFY(frame->commands().execute(CmdShowList));
    // Hiding the list leaves the second pane empty, which is kind 0.
    QCOMPARE(frame->paneKind(1), 0);
    emit view->aboutToShow();
    QCOMPARE(frame->commands().action(CmdShowList)->text(), QStringLiteral("Show &list"));
    QVERIFY(!frame->commands().action(CmdShowTree)->isEnabled());
}

void CCommandTableTest::rootSelectedDisablesDeleteAndPropertiesAndAllowsCopiedCategory()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    CCommandTable& commands = frame->commands();
    CViewTree* tree = frame->viewTree();
    tree->setFocus();
    // The active view is set explicitly, so the commands take their selection from the tree even
    // when the window system gives the test window no focus.
    session->doc().selection().setActiveView(CKestrovaDoc::ViewTree);

    // Copy an item, then look at the root.
    QVERIFY(tree->selectNode(frametest::kAccount));
    QVERIFY(commands.execute(CmdCopy));
    QVERIFY(tree->selectNode(0));
    // Actions keep the state of the last update. Without this call the checks would read what was
    // true before the root was selected.
    commands.updateToolbarCommands();
    for (int id : {CmdDelete, CmdProperties, CmdCut, CmdCopy, CmdPaste})
        QVERIFY2(!commands.action(id)->isEnabled(), qPrintable(QString::number(id)));

    // A copied category can be pasted on the root.
    QVERIFY(tree->selectNode(frametest::kTravel));
    // This copy replaces the item as the source. Place and clipboard mode are the same as before,
    // so the kind of the source alone turns pasting from disabled to enabled.
    QVERIFY(commands.execute(CmdCopy));
    QVERIFY(tree->selectNode(0));
    commands.updateToolbarCommands();
    QVERIFY(commands.action(CmdPaste)->isEnabled());
}

void CCommandTableTest::deletingSearchResultNodeLeavesArchiveUnchanged()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewTree* tree = frame->viewTree();
    session->doc().selection().setActiveView(CKestrovaDoc::ViewTree);
    tree->addSearchResultNode(QStringLiteral("1234"));
    QVERIFY(tree->findNode(CViewTree::kFirstSearchId) != nullptr);
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindSearchResult));
    // Counted before the deletion: removing a search node must take away neither a category nor an
    // item, although it goes through the same command as deleting a record.
    const size_t categories = session->doc().archive().categories().size();
    const size_t items = session->doc().archive().items().size();

    // Cleared first, so that the list of shown messages compared below holds nothing but the
    // question this command asks.
    apptest::resetPrompts();
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    QVERIFY(frame->commands().execute(CmdDelete));
    // The question is the one for search results, and it is asked exactly once. Deleting a record
    // uses another text, which the next test expects.
    QCOMPARE(CPrompt::shownMessages(), QStringList(session->doc().translate(u"STR_WARNING_SEARCHRESULT_DELETE")));
    QVERIFY(tree->findNode(CViewTree::kFirstSearchId) == nullptr);
    QCOMPARE(session->doc().archive().categories().size(), categories);
    QCOMPARE(session->doc().archive().items().size(), items);
    QVERIFY(!session->doc().archive().isModified());
    // The tree moved on to the root, the list shows its content.
    QCOMPARE(tree->currentId(), 0);
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindList));
}

void CCommandTableTest::deleteAsksAndRemovesTheSelection_data()
{
    // The button is stored as a plain int and cast back to its enum when the answer is queued.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("fromList");
    QTest::newRow("no keeps it") << int(QMessageBox::No) << false;
    QTest::newRow("yes in tree") << int(QMessageBox::Yes) << false;
    QTest::newRow("yes in list") << int(QMessageBox::Yes) << true;
}

void CCommandTableTest::deleteAsksAndRemovesTheSelection()
{
    QFETCH(int, answer);
    QFETCH(bool, fromList);
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewTree* tree = frame->viewTree();
    CKestrovaDoc::Selection& selection = session->doc().selection();
    if (fromList) {
        QVERIFY(tree->selectNode(frametest::kBank));
        CViewList* list = frame->viewList();
        QVERIFY(list != nullptr);
        selection.setActiveView(CKestrovaDoc::ViewList);
        // The row is looked up by identifier and not by position, so the test does not depend on
        // how the list is sorted.
        QTreeWidgetItem* row = nullptr;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->data(0, CViewList::kIdRole).toInt() == frametest::kAccount)
                row = list->topLevelItem(i);
        }
        QVERIFY(row != nullptr);
        // Making the row current has to reach the document's selection, which the next line
        // proves. Otherwise the command would act on kBank, the category still selected in the
        // tree, and delete much more than the item.
        list->setCurrentItem(row);
        QCOMPARE(selection.currentId(), frametest::kAccount);
    } else {
        selection.setActiveView(CKestrovaDoc::ViewTree);
        QVERIFY(tree->selectNode(frametest::kAccount));
    }

    // The record is on the clipboard too: deleted, it leaves it, since its
    // identifier may be given to a new record.
    selection.setClipboardMode(CKestrovaDoc::ClipboardCopy);
    selection.setClipboardSourceId(frametest::kAccount);

    CPrompt::queueMessageAnswer(static_cast<QMessageBox::StandardButton>(answer));
    QVERIFY(frame->commands().execute(CmdDelete));
    // The same question is expected from tree and list, and also when the answer is no: it is
    // asked before anything is removed.
    QCOMPARE(CPrompt::shownMessages(), QStringList(session->doc().translate(u"STR_WARNING_TREELIST_DELETE")));
    // Both answers go through the same comparisons below. With No, deleted is false, so the item
    // must still be found and the clipboard must still hold it; with Yes each of these turns
    // round.
    const bool deleted = answer == QMessageBox::Yes;
    QCOMPARE(session->doc().archive().itemById(frametest::kAccount) == nullptr, deleted);
    QCOMPARE(selection.clipboardSourceId(), deleted ? 0 : frametest::kAccount);
    QCOMPARE(selection.clipboardMode(), int(deleted ? CKestrovaDoc::ClipboardEmpty : CKestrovaDoc::ClipboardCopy));
    QCOMPARE(tree->findNode(frametest::kAccount) == nullptr, deleted);
    QCOMPARE(session->doc().pendingChange().kind, int(CKestrovaDoc::ChangeNone));
    // When the deletion comes from the list, the tree already stands on kBank, so a check there
    // would prove nothing.
    if (deleted && !fromList) {
        // The parent is selected instead.
        QCOMPARE(tree->currentId(), frametest::kBank);
    }
}

void CCommandTableTest::cutCategoryPastedOnItemMovesIntoItsCategory()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewTree* tree = frame->viewTree();
    session->doc().selection().setActiveView(CKestrovaDoc::ViewTree);
    QVERIFY(tree->selectNode(frametest::kCards));
    // Cutting only notes the source; the category changes its parent when it is pasted. The test
    // after this one relies on the same: it cuts, has the paste refused and finds the archive
    // unmodified.
    QVERIFY(frame->commands().execute(CmdCut));
    QVERIFY(tree->selectNode(frametest::kPassport)); // an item in Travel
    QVERIFY(frame->commands().execute(CmdPaste));

    const Category* cards = session->doc().archive().findCategory(frametest::kCards);
    QVERIFY(cards != nullptr);
    // The target was an item, which cannot hold a category, so the paste went to the category the
    // item lies in. kCards was below kBank before.
    QCOMPARE(cards->parentCategory(), frametest::kTravel);
    // The tree shows it there, with the target selected; the source is
    // forgotten after a cut.
    QTreeWidgetItem* node = tree->findNode(frametest::kCards);
    // A top-level node has no parent and returns null, so that is tested before the parent's
    // identifier is read.
    QVERIFY(node != nullptr && node->parent() != nullptr);
    QCOMPARE(node->parent()->data(0, CViewTree::kIdRole).toInt(), frametest::kTravel);
    QCOMPARE(tree->currentId(), frametest::kTravel);
    QCOMPARE(session->doc().selection().clipboardSourceId(), 0);
    // Refreshes this one action. With the source gone it has to turn off, while after a plain copy
    // it would stay on for a second paste.
    frame->commands().updateCommand(CmdPaste);
    QVERIFY(!frame->commands().action(CmdPaste)->isEnabled());
}

void CCommandTableTest::pastingCategoryIntoItsOwnSubcategoryIsRefused()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewTree* tree = frame->viewTree();
    session->doc().selection().setActiveView(CKestrovaDoc::ViewTree);
    QVERIFY(tree->selectNode(frametest::kBank));
    QVERIFY(frame->commands().execute(CmdCut));
    // kCards lies below kBank, so pasting here would make kBank its own ancestor and cut the whole
    // branch off from the root.
    QVERIFY(tree->selectNode(frametest::kCards));
    apptest::resetPrompts();
    QVERIFY(frame->commands().execute(CmdPaste));
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    // The message is recognised by the number of the error code and not by its wording, which
    // leaves the text free to change.
    QVERIFY(CPrompt::shownMessages().first().contains(QString::number(DL_PASTE_INTO_ITSELF)));
    QCOMPARE(session->doc().archive().findCategory(frametest::kBank)->parentCategory(), 0);
    QVERIFY(!session->doc().archive().isModified());
    // The source stays on the clipboard for another try.
    QCOMPARE(session->doc().selection().clipboardSourceId(), frametest::kBank);
}

void CCommandTableTest::aboutShowsVersionAndLinks()
{
    const auto session = start();
    // Starts as false and is set inside the callback, so the test also fails when no dialog
    // appears at all.
    bool seen = false;
    CPrompt::queueDialogAnswer([&](QDialog& dialog) {
        // A dialog of another class gives null and is rejected. The outcome goes into a variable
        // because QVERIFY leaves the enclosing function with a plain return, which a lambda that
        // returns an int does not allow.
        auto* about = qobject_cast<CAboutDlg*>(&dialog);
        if (about == nullptr)
            return int(QDialog::Rejected);
        QStringList texts;
        for (const QLabel* label : about->findChildren<QLabel*>())
            texts << label->text();
        // The version has to be the complete text of one label, as contains() on a string list
        // looks for equal entries and not for parts. Of the links just the scheme is compared.
        seen = texts.contains(QStringLiteral("1.1")) &&
               about->mailLink()->targetUrl().scheme() == QStringLiteral("mailto") &&
               about->webLink()->targetUrl().scheme() == QStringLiteral("https");
        return int(QDialog::Accepted);
    });
    QVERIFY(session->frame()->commands().execute(CmdAbout));
    QVERIFY(seen);
}

void CCommandTableTest::webPageOpensTheProductAddress()
{
    const auto session = start();
    QList<QUrl> opened;
    // Takes the place of opening a browser and notes the address. The lambda holds a reference to
    // the local list, so the opener is taken out again before the list goes out of scope.
    CLinkStatic::setUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    QVERIFY(session->frame()->commands().execute(CmdWebPage));
    CLinkStatic::setUrlOpener({});
    // Comparing whole lists also proves that the address was opened once and nothing else with it.
    QCOMPARE(opened, QList<QUrl>({QUrl(QString::fromLatin1(CAboutDlg::kWebAddress))}));
}

void CCommandTableTest::newItemInLockedCategoryAsksPasswordAndCancelCreatesNothing()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    QVERIFY(session->doc().archive().isLocked());
    session->doc().selection().setActiveView(CKestrovaDoc::ViewTree);
    QVERIFY(frame->viewTree()->selectNode(frametest::kPrivate));
    // A locked category shows the lock view in place of its list, which is the starting point for
    // the password question.
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindCategoryLock));

    int dialogs = 0;
    int handled = 0;
    // Replaces the step that would create the item by a counter. What is tested is the way there:
    // the handler may run only after the password has been accepted.
    frame->commands().setHandler(CmdNewItem, [&](int) { ++handled; });
    CPrompt::queueDialogAnswer([&](QDialog& dialog) {
        if (qobject_cast<CPasswordDlg*>(&dialog) != nullptr)
            ++dialogs;
        return int(QDialog::Rejected);
    });
    // execute() returns true although the dialog is cancelled: the command was enabled and ran.
    // The cancellation shows in the handler's count, which stays 0.
    QVERIFY(frame->commands().execute(CmdNewItem));
    QCOMPARE(dialogs, 1);
    QCOMPARE(handled, 0);
    QVERIFY(session->doc().archive().isLocked());

    // The right password opens the category and the new-item step runs.
    frametest::queuePasswordAnswer();
    QVERIFY(frame->commands().execute(CmdNewItem));
    QCOMPARE(handled, 1);
    QVERIFY(!session->doc().archive().isLocked());
    // Unlocking replaced the lock view by the list.
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindList));
}

void CCommandTableTest::lockMenuTextReadsUnlockWhileLocked_data()
{
    QTest::addColumn<bool>("onlyCategory");
    // The wallet: a protected category with a locked item in it.
    QTest::newRow("locked item") << false;
    // Nothing but an empty protected category: no item is locked, yet the
    // content cannot be reached without the password.
    QTest::newRow("protected category without items") << true;
}

void CCommandTableTest::lockMenuTextReadsUnlockWhileLocked()
{
    QFETCH(bool, onlyCategory);
    int32_t secret = frametest::kPrivate;
    if (onlyCategory) {
        using apptest::dl;
        // Builds a different archive and saves it over the wallet's path. This has to happen
        // before start(), which opens whatever lies there.
        DataLib lib;
        QCOMPARE(lib.newArchive(true, dl("English (Default)"), 156, "XMLFORMS"), 0);
        auto category = std::make_unique<Category>(&lib);
        secret = lib.newId(1);
        QCOMPARE(category->setId(secret), 0);
        QCOMPARE(category->setName(dl("Safe")), 0);
        category->setParent(0);
        category->setIcon(17);
        category->setDefaultForm(lib.forms().front()->id());
        // The category goes in unprotected first. Protection needs a password, so it is switched
        // on further down, once the category is in the archive and the password has been entered.
        QCOMPARE(category->setProtection(0, false), 0);
        QCOMPARE(lib.insertObject(category), 0);
        QCOMPARE(lib.enterPassword(dl(frametest::kPassword)), 0);
        // The category is looked up in the archive by its identifier, now that it belongs there,
        // and protected before the archive is saved, so that the session finds it locked when it
        // opens the file.
        QCOMPARE(lib.findCategory(secret)->setProtection(1, true), 0);
        QCOMPARE(lib.saveArchiveAs(toDLString(m_wallet)), 0);
    }
    const auto session = start();
    CMainFrame* frame = session->frame();
    QVERIFY(session->doc().isArchiveLocked());
    QAction* lock = frame->commands().action(CmdLockUnlock);
    emit frame->menu(2)->aboutToShow();
    QCOMPARE(lock->text(), QStringLiteral("Unlock archive"));
    QVERIFY(lock->isEnabled());
    // The toolbar buttons are refreshed in the idle update, separately from the menu texts, so it
    // has to be called before a button is read.
    frame->idleUpdate();
    // Unticked means locked, as in the rule table. After the unlocking below, the same button has
    // to be ticked.
    QVERIFY(!frame->toolButton(1, CmdLockUnlock)->isChecked());
    QVERIFY(frame->viewTree()->selectNode(secret));
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindCategoryLock));

    frametest::queuePasswordAnswer();
    QVERIFY(frame->commands().execute(CmdLockUnlock));
    QVERIFY(!session->doc().isArchiveLocked());
    // After unlocking, both the document and the archive have to report the open state, whichever
    // of the two cases is running.
    QVERIFY(!session->doc().archive().isLocked());
    emit frame->menu(2)->aboutToShow();
    QCOMPARE(lock->text(), QStringLiteral("Lock archive"));
    frame->idleUpdate();
    QVERIFY(frame->toolButton(1, CmdLockUnlock)->isChecked());
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindList));
}

void CCommandTableTest::detailsWithSearchResultsKeepsListSetting()
{
    // Mode 3 differs from the two modes chosen later, 2 for the small icons and 1 for the details,
    // so each comparison tells whether the setting was left alone or overwritten.
    const auto session = start([](CSettings& s) { s.setNumber(CSettings::ViewListMode, 3); });
    CMainFrame* frame = session->frame();
    frame->viewTree()->addSearchResultNode(QStringLiteral("1234"));
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindSearchResult));
    QVERIFY(frame->commands().execute(CmdListSmallIcons));
    QCOMPARE(frame->viewSearchResult()->viewMode(), 2);
    QCOMPARE(session->doc().settings().number(CSettings::ViewListMode), 3);
    // Checked in the file as well as in memory: readSettings() loads the stored values anew, so a
    // change written to disk would show even if the document's copy were untouched.
    QCOMPARE(m_env->readSettings().number(CSettings::ViewListMode), 3);

    // With the list on screen the style is the list's and is remembered.
    QVERIFY(frame->viewTree()->selectNode(frametest::kBank));
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindList));
    QVERIFY(frame->commands().execute(CmdListDetails));
    QCOMPARE(frame->viewList()->viewMode(), 1);
    // The setting is on disk right after the command, while the frame is still open, so it does
    // not wait for the program to end.
    QCOMPARE(m_env->readSettings().number(CSettings::ViewListMode), 1);
}

void CCommandTableTest::findAddsSearchNodeAndShowsResults()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    CPrompt::queueDialogAnswer([](QDialog& dialog) {
        auto* search = qobject_cast<CSearchDlg*>(&dialog);
        if (search == nullptr)
            return int(QDialog::Rejected);
        search->searchEdit()->setText(QStringLiteral("1234"));
        // The callback fills the dialog and accepts it as a user would. Passing on result()
        // instead of a fixed Accepted keeps the dialog's own decision: had it refused the text,
        // the search would not start and the test would fail.
        search->accept();
        return search->result();
    });
    QVERIFY(frame->commands().execute(CmdFind));
    CViewTree* tree = frame->viewTree();
    QTreeWidgetItem* node = tree->findNode(CViewTree::kFirstSearchId);
    QVERIFY(node != nullptr);
    QCOMPARE(node->text(0), QStringLiteral("Search result for '1234'"));
    // The new node is also selected, which is what brings its results into the second pane.
    QCOMPARE(tree->currentId(), CViewTree::kFirstSearchId);
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindSearchResult));
    // The unlocked items holding the text: Visa card, Current account,
    // Passport (the diary is locked).
    QCOMPARE(frame->viewSearchResult()->topLevelItemCount(), 3);
}

void CCommandTableTest::upLevelSelectsParent()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    QVERIFY(frame->viewTree()->selectNode(frametest::kCards));
    QVERIFY(frame->commands().execute(CmdUpLevel));
    // Each step is taken from the node the previous one selected: from kCards to kBank, from there
    // to the root.
    QCOMPARE(frame->viewTree()->currentId(), frametest::kBank);
    QVERIFY(frame->commands().execute(CmdUpLevel));
    QCOMPARE(frame->viewTree()->currentId(), 0);
    QVERIFY(!frame->commands().execute(CmdUpLevel)); // the root has no parent
}

void CCommandTableTest::disabledCommandDoesNotRun()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    session->doc().selection().setActiveView(CKestrovaDoc::ViewTree);
    QVERIFY(frame->viewTree()->selectNode(0));
    apptest::resetPrompts();
    QVERIFY(!frame->commands().execute(CmdDelete));
    QVERIFY(CPrompt::shownMessages().isEmpty());
    // Triggering the action directly (a shortcut) is refused the same way.
    frame->commands().action(CmdDelete)->setEnabled(true);
    // The action was just switched on by hand, so its own state does not stop the trigger. The
    // refusal has to come from the table, which evaluates the rule again when the command runs.
    frame->commands().action(CmdDelete)->trigger();
    QVERIFY(CPrompt::shownMessages().isEmpty());
    // The refused run also puts the action right: it was enabled by hand two lines earlier and is
    // disabled again now.
    QVERIFY(!frame->commands().action(CmdDelete)->isEnabled());
}

void CCommandTableTest::shortcutsAreTheDesktopOnes()
{
    const auto session = start();
    CCommandTable& commands = session->frame()->commands();
    // The standard keys come from the platform, so their entries take the value Qt gives there;
    // the others are fixed combinations. Both the expected and the actual key are resolved on the
    // same platform, which keeps the comparison valid everywhere.
    const struct {
        int id;
        QKeySequence keys;
    } expected[] = {
        {CmdSave, QKeySequence::Save},
        {CmdSaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {CmdOpenArchive, QKeySequence::Open},
        {CmdNewArchive, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        {CmdNewItem, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {CmdNewCategory, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N)},
        {CmdEditItem, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {CmdProperties, QKeySequence(Qt::ALT | Qt::Key_Return)},
        {CmdFind, QKeySequence(Qt::Key_F3)},
        {CmdDelete, QKeySequence::Delete},
        {CmdCut, QKeySequence::Cut},
        {CmdCopy, QKeySequence::Copy},
        {CmdPaste, QKeySequence::Paste},
        {CmdExit, QKeySequence::Quit},
        {CmdLockUnlock, QKeySequence(Qt::CTRL | Qt::Key_L)},
        {CmdBack, QKeySequence(Qt::Key_Escape)},
    };
    // No two commands share a key, and every key works from the window.
    QSet<QString> seen;
    for (const auto& entry : expected) {
        QCOMPARE(commands.action(entry.id)->shortcut(), entry.keys);
        if (entry.keys.isEmpty())
            continue; // a standard key this platform has none for
        // Empty keys are passed over before this point, because two commands without a key would
        // otherwise count as sharing one.
        QVERIFY2(!seen.contains(entry.keys.toString()), qPrintable(entry.keys.toString()));
        seen.insert(entry.keys.toString());
    }
    QVERIFY(!commands.action(CmdProperties)->shortcut().isEmpty());
}

namespace {

// Searches the top-level rows only, and returns null when none has the identifier. Made current, a
// null leaves the list without a selection, which the comparison of the current identifier in the
// test then reports.
QTreeWidgetItem* rowWithId(QTreeWidget* list, int32_t id)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->data(0, CListViewBase::kIdRole).toInt() == id)
            return list->topLevelItem(i);
    }
    return nullptr;
}

} // namespace

void CCommandTableTest::commandsActOnTheViewLeftOnScreen_data()
{
    // Which view has the focus and what it selects, then the command that
    // takes that view off the screen.
    QTest::addColumn<int>("focused");
    QTest::addColumn<int>("layoutCommand");
    QTest::addColumn<int>("selectedId");
    QTest::addColumn<int>("shownId"); // the current selection afterwards
    // shownId is 0 in all three rows, but for different reasons: here the root is current in the
    // tree, in the other two the list is left and has no row selected.
    QTest::newRow("list row, list hidden: the tree's root")
        << int(CKestrovaDoc::ViewList) << int(CmdShowList) << int(frametest::kTravel) << 0;
    QTest::newRow("tree category, tree hidden: the list, no row")
        << int(CKestrovaDoc::ViewTree) << int(CmdShowTree) << int(frametest::kBank) << 0;
    QTest::newRow("item view, up one level: the list, no row")
        << int(CKestrovaDoc::ViewItem) << int(CmdUpLevel) << int(frametest::kVisa) << 0;
}

void CCommandTableTest::commandsActOnTheViewLeftOnScreen()
{
    QFETCH(int, focused);
    QFETCH(int, layoutCommand);
    QFETCH(int, selectedId);
    QFETCH(int, shownId);
    const auto session = start();
    CMainFrame* frame = session->frame();
    CCommandTable& commands = frame->commands();
    CViewTree* tree = frame->viewTree();
    frame->activateWindow();
    tree->setFocus();
    // Focus arrives through the event loop, so the check is repeated until it holds or times out
    // instead of being made once.
    QTRY_VERIFY(tree->hasFocus());
    switch (focused) {
    case CKestrovaDoc::ViewList: {
        // With the root in the tree the list shows the top level, where kTravel has its row.
        QVERIFY(tree->selectNode(0));
        CViewList* list = frame->viewList();
        list->setFocus();
        // Here the active view has to follow the real focus; it is not set by hand as in the other
        // tests, because a view losing the screen is what this test is about.
        QTRY_VERIFY(session->doc().selection().activeView() == CKestrovaDoc::ViewList);
        list->setCurrentItem(rowWithId(list, selectedId));
        break;
    }
    case CKestrovaDoc::ViewTree: QVERIFY(tree->selectNode(selectedId)); break;
    case CKestrovaDoc::ViewItem:
        QVERIFY(tree->selectNode(selectedId));
        QVERIFY(frame->viewItem() != nullptr);
        frame->viewItem()->setFocus();
        QTRY_VERIFY(session->doc().selection().activeView() == CKestrovaDoc::ViewItem);
        break;
    default: QFAIL("no such view");
    }
    // Together with the enabled check below, this makes sure that there was something to delete
    // beforehand. Otherwise the refusal further down could pass just because nothing had been
    // selected in the first place.
    QCOMPARE(session->doc().selection().currentId(), selectedId);
    commands.updateToolbarCommands();
    QVERIFY(commands.action(CmdDelete)->isEnabled());

    // The focused view leaves the screen (the focus goes wherever the
    // desktop puts it): the commands follow the view left on screen.
    QVERIFY(commands.execute(layoutCommand));
    // Lets focus and layout events that are still waiting arrive first, so that the command is
    // judged by the settled state.
    QApplication::processEvents();
    apptest::resetPrompts();
    // No question is expected. The Yes is queued so that a command that ran after all would really
    // delete the record, and the check for its existence would catch it.
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    QVERIFY(!commands.execute(CmdDelete));
    QVERIFY(CPrompt::shownMessages().isEmpty());
    // The record behind the hidden selection is still there. Its kind is worked out from the
    // identifier, so the line serves the category rows and the item row alike.
    QVERIFY(session->doc().archive().objectExists(DataLib::kindOfId(selectedId), selectedId));
    QCOMPARE(session->doc().selection().currentId(), shownId);
    commands.updateToolbarCommands();
    for (int id : {CmdDelete, CmdCut, CmdCopy, CmdProperties})
        QVERIFY2(!commands.action(id)->isEnabled(), qPrintable(QString::number(id)));
}

// Supplies main() with a QApplication, which the widgets need. The generated moc source is
// included after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(CCommandTableTest)
#include "CCommandTableTest.moc"
