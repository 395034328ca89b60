/*
 * Defines the program's commands in one static table and keeps a QAction for each in step with the
 * document, the selection and the panes on screen. The selection is first made to match the shown
 * views, then gathered into a snapshot, from which the rules work out label, enabled and checked
 * state. Menus are refreshed as they open, and all actions after a command has run. Executing a
 * command asks its rule again on fresh state before running it. The commands act on the document
 * and the frame, or go to handlers registered from outside.
 */
#include "app/CCommandTable.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <algorithm>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "app/dialogs/CAboutDlg.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CPrompt.h"
#include "app/CommandId.h"
#include "app/TextConversion.h"
#include "app/dialogs/CChangePasswordDlg.h"
#include "app/controls/CEditMy.h"
#include "app/controls/CLinkStatic.h"
#include "app/dialogs/CPasswordDlg.h"
#include "app/dialogs/CSearchDlg.h"
#include "app/CSecretClipboard.h"
#include "app/views/CViewItem.h"
#include "app/views/CViewList.h"
#include "app/views/CViewSearchResult.h"
#include "app/views/CViewTree.h"

namespace {

// Whether the identifier names a category holding protected content
// anywhere below it.
bool holdsProtectedContent(const DataLib& archive, int32_t id)
{
    // Id 0 is answered without a lookup, and an id for which no category is found gives false, so
    // deleteSelection and paste can pass the id of whatever is selected.
    const Category* category = id != 0 ? archive.findCategory(id) : nullptr;
    return category != nullptr && category->holdsProtectedContent();
}

} // namespace

// The frame is the QObject parent and so deletes the table; the actions in turn are children of
// the table. createActions already translates labels through m_document, so the document must be
// usable when the table is constructed.
CCommandTable::CCommandTable(CKestrovaMenu& document, CMainFrame& frame)
    : QObject(&frame), m_document(document), m_frame(frame)
{
    createActions();
}

CCommandTable::~CCommandTable() = default;

namespace {

// What several update rules ask of the snapshot.
struct Facts {
    explicit Facts(const CommandContext& c)
        : listActive(c.activeView == ViewList), treeActive(c.activeView == ViewTree),
          searchActive(c.activeView == ViewSearch), onSearchNode(c.treeNodeKind == NodeSearch),
          treeOnRoot(treeActive && c.treeNodeKind == NodeRoot), itemOnScreen(c.onScreen(CPaneView::KindItem))
    {
    }
    // Members are initialized in the order of these declarations. treeOnRoot is computed from
    // treeActive, so treeActive has to stay above it.
    bool listActive;
    bool treeActive;
    bool searchActive;
    bool onSearchNode;
    bool treeOnRoot;
    bool itemOnScreen;
};

// A list style command (0 large icons, 1 details, 2 small icons, 3 list):
// for the list or the search results on screen, checked when it is theirs.
void listStyleRule(const CommandContext& c, CommandUi& ui, int style)
{
    // At most one of the four styles comes out checked. With the list on screen its mode decides,
    // even if search results are shown as well: mode 1 then checks the details command alone. With
    // neither on screen all four are disabled and unchecked.
    ui.enabled = c.onScreen(CPaneView::KindList) || c.onScreen(CPaneView::KindSearchResult);
    const int mode = c.onScreen(CPaneView::KindList) ? c.listViewMode : c.searchResultViewMode;
    ui.checked = ui.enabled && mode == style;
}

// A label placement command (1 left, 2 right, 3 without, 4 above): for an
// unlocked item on screen, checked when it is the item's.
void placementRule(const CommandContext& c, CommandUi& ui, int placement)
{
    // checked is tied to enabled, so while the item is locked none of the four commands shows a
    // mark.
    ui.enabled = Facts(c).itemOnScreen && !c.itemShownLocked;
    ui.checked = ui.enabled && c.itemLabelPlacement == placement;
}

} // namespace

// Every command once: its identifier, the language key of its menu text,
// whether it is checkable, its shortcut, its update rule and what it does.
// The keys are those of desktop wallets: Ctrl+N makes an entry, Ctrl+Shift+N
// a new archive, Ctrl+E edits the entry shown; Ctrl+F goes to the toolbar's
// search field, the Find dialog has F3.
const std::vector<CCommandTable::Command>& CCommandTable::registry()
{
    using C = CCommandTable;
    // Built once, on the first call, and never changed, so the pointers that findCommand returns
    // stay valid. A command without an update rule keeps the defaults of CommandUi, and one
    // without a run function goes to the handler set for its id. The designated initializers have
    // to follow the order in which Command declares its members.
    static const std::vector<Command> table =
        {
            {.id = CmdNewItem,
             .labelKey = u"ID_MENU_FILE_NEWITEM",
             .keys = Qt::CTRL | Qt::Key_N,
             .update =
                 [](const CommandContext& c, CommandUi& ui) {
                     const Facts f(c);
                     // Off in three cases: the list is active with nothing selected while the tree
                     // is not on a category, the tree is active on the root, or the tree node is a
                     // search. With the list active and an entry selected in it, a tree standing
                     // on the root does not disable the command, because treeOnRoot requires the
                     // tree to be active.
                     ui.enabled = !(f.listActive && c.treeNodeKind != NodeCategory && !c.listHasEntry) &&
                                  !f.treeOnRoot && !f.onSearchNode;
                 },
             .run =
                 [](C& t, int id) {
                     // The password is asked for the category that would receive the item.
                     // Cancelling the dialog ends the command before the handler runs.
                     if (t.ensureUnlocked(t.currentCategory()))
                         t.runHandler(id);
                 }},
            {.id = CmdNewCategory,
             .labelKey = u"ID_MENU_FILE_NEWCATEGORY",
             .keys = Qt::CTRL | Qt::ALT | Qt::Key_N,
             .update = [](const CommandContext& c, CommandUi& ui) { ui.enabled = !Facts(c).onSearchNode; },
             .run =
                 [](C& t, int id) {
                     // Unlike the command for a new item, this one stays enabled with the tree
                     // active on the root, where currentCategory returns 0.
                     if (t.ensureUnlocked(t.currentCategory()))
                         t.runHandler(id);
                 }},
            {.id = CmdDelete,
             .labelKey = u"ID_MENU_EDIT_CLEAR",
             .standardKey = QKeySequence::Delete,
             .update =
                 [](const CommandContext& c, CommandUi& ui) {
                     const Facts f(c);
                     // Needs an object to delete: the active list or search view must have a
                     // selected entry, and the tree must not stand on the root. A search node in
                     // the tree stays deletable; deleteSelection then leaves the archive alone.
                     ui.enabled = !(f.listActive && !c.listHasEntry) && !f.treeOnRoot &&
                                  !(f.searchActive && !c.searchResultHasEntry);
                 },
             .run = [](C& t, int) { t.deleteSelection(); }},
            {.id = CmdProperties,
             .labelKey = u"ID_MENU_VIEW_PROPERTIES",
             .keys = Qt::ALT | Qt::Key_Return,
             .update =
                 [](const CommandContext& c, CommandUi& ui) {
                     const Facts f(c);
                     // The label names the kind of object. Rows of the search results are items,
                     // so an active search view takes the item label whatever currentKind says.
                     if (f.searchActive || c.currentKind == NodeItem)
                         ui.labelKey = u"ID_MENU_VIEW_PROPERTIES_ITM";
                     else if (c.currentKind == NodeCategory)
                         ui.labelKey = u"ID_MENU_VIEW_PROPERTIES_CAT";
                     else
                         ui.labelKey = u"ID_MENU_VIEW_PROPERTIES";
                     // Each view has its own reason to refuse: the tree when it stands on the root
                     // or on a search node, the list and the search results when they have no
                     // selected entry.
                     ui.enabled = !f.treeOnRoot && !(f.listActive && !c.listHasEntry) &&
                                  !(f.searchActive && !c.searchResultHasEntry) && !(f.treeActive && f.onSearchNode);
                     if (!f.searchActive && c.currentKind != NodeCategory && c.currentKind != NodeItem)
                         ui.enabled = false; // the root: nothing to show
                 },
             .run =
                 [](C& t, int id) {
                     // The password is asked for the object itself here, not for the category
                     // around it as in the two commands that create something.
                     if (t.ensureUnlocked(t.m_document.selection().currentId()))
                         t.runHandler(id);
                 }},
            {.id = CmdUpLevel,
             .labelKey = u"ID_MENU_VIEW_UPLEVEL",
             .update =
                 [](const CommandContext& c, CommandUi& ui) {
                     // The condition on the first pane is the exact opposite of the one for
                     // CmdBack, so the two commands are never enabled together.
                     ui.enabled = c.treeNodeHasParent && c.pane0 != CPaneView::KindItem &&
                                  c.pane0 != CPaneView::KindSearchResult;
                 },
             .run =
                 [](C& t, int) {
                     if (CViewTree* tree = t.m_frame.viewTree())
                         tree->selectNode(t.m_document.selection().treeParentId());
                 }},
            {.id = CmdCut,
             .labelKey = u"ID_MENU_EDIT_CUT",
             .standardKey = QKeySequence::Cut,
             .update = [](const CommandContext& c,
                          CommandUi& ui) { ui.enabled = c.currentKind == NodeCategory || c.currentKind == NodeItem; },
             .run = [](C& t, int) { t.cutOrCopy(CKestrovaDoc::ClipboardCut); }},
            {.id = CmdCopy,
             .labelKey = u"ID_MENU_EDIT_COPY",
             .standardKey = QKeySequence::Copy,
             .update = [](const CommandContext& c,
                          CommandUi& ui) { ui.enabled = c.currentKind == NodeCategory || c.currentKind == NodeItem; },
             .run = [](C& t, int) { t.cutOrCopy(CKestrovaDoc::ClipboardCopy); }},
            {.id = CmdPaste,
             .labelKey = u"ID_MENU_EDIT_PASTE",
             .standardKey = QKeySequence::Paste,
             .update =
                 [](const CommandContext& c, CommandUi& ui) {
                     // Target 0 refuses an item but accepts a category. The source needs no
                     // further check here, because clipboardHasSource already includes that it
                     // still exists.
                     ui.enabled = !Facts(c).onSearchNode && c.clipboardHasSource &&
                                  !(c.pasteTarget() == 0 && c.clipboardSourceKind == NodeItem);
                 },
             .run = [](C& t, int) { t.paste(); }},
            {.id = CmdFind,
             .labelKey = u"ID_MENU_EDIT_FIND",
             .keys = QKeyCombination(Qt::Key_F3),
             .run = [](C& t, int) { t.find(); }},
            {.id = CmdFormManager, .labelKey = u"ID_MENU_TOOLS_FORMMANAGER"},
            {.id = CmdChangePassword,
             .labelKey = u"ID_MENU_TOOLS_CHANGEPASSWORD",
             .update = [](const CommandContext& c, CommandUi& ui) { ui.enabled = c.archiveHasProtectedContent; },
             .run = [](C& t, int) { t.changePassword(); }},
            {.id = CmdLockUnlock,
             .labelKey = u"ID_MENU_VIEW_LOCKARCHIVE_TB",
             .keys = Qt::CTRL | Qt::Key_L,
             .update =
                 [](const CommandContext& c, CommandUi& ui) {
                     // An archive without protected content has nothing to lock or unlock, so the
                     // command is off there.
                     ui.enabled = c.archiveHasProtectedContent;
                     ui.labelKey = c.archiveLocked ? u"ID_MENU_VIEW_UNLOCKARCHIVE_TB" : u"ID_MENU_VIEW_LOCKARCHIVE_TB";
                     ui.checked = !c.archiveLocked;
                 },
             .run = [](C& t, int) { t.m_document.onLockUnlock(); }},
            {.id = CmdOptions, .labelKey = u"ID_MENU_TOOLS_OPTIONS"},
            {.id = CmdNewArchive,
             .labelKey = u"ID_MENU_FILE_NEWWALLET",
             .keys = Qt::CTRL | Qt::SHIFT | Qt::Key_N,
             .run = [](C& t, int) { t.m_document.onFileNew(); }},
            {.id = CmdOpenArchive,
             .labelKey = u"ID_MENU_FILE_OPENWALLET",
             .standardKey = QKeySequence::Open,
             .run = [](C& t, int) { t.m_document.onFileOpen(); }},
            {.id = CmdSave,
             .labelKey = u"ID_MENU_FILE_SAVE",
             .standardKey = QKeySequence::Save,
             .update = [](const CommandContext& c,
                          CommandUi& ui) { ui.enabled = c.archiveModified || c.itemEditsUnsaved || c.itemEditing; },
             .run = [](C& t, int) { t.m_document.onFileSave(); }},
            {.id = CmdSaveAs,
             .labelKey = u"ID_MENU_FILE_SAVEAS",
             .keys = Qt::CTRL | Qt::SHIFT | Qt::Key_S,
             .run = [](C& t, int) { t.m_document.onFileSaveAs(); }},
            {.id = CmdExit,
             .labelKey = u"ID_APP_EXIT",
             .standardKey = QKeySequence::Quit,
             .run = [](C& t, int) { t.m_frame.close(); }},
            {.id = CmdAbout, .labelKey = u"ID_MENU_HELP_APPABOUT", .run = [](C& t, int) { t.showAbout(); }},
            {.id = CmdWebPage, .labelKey = u"ID_MENU_FILE_WWW", .run = [](C& t, int) { t.openWebPage(); }},
            {.id = CmdShowTree,
             .labelKey = u"ID_MENU_VIEW_TREEHIDE",
             .update =
                 [](const CommandContext& c, CommandUi& ui) {
                     // With the tree alone in the frame, hiding it would leave nothing on screen.
                     ui.enabled = !(c.pane0 == CPaneView::KindTree && c.pane1 == CPaneView::KindNone);
                     ui.labelKey = c.pane0 == CPaneView::KindTree ? u"ID_MENU_VIEW_TREEHIDE" : u"ID_MENU_VIEW_TREESHOW";
                 },
             .run = [](C& t, int) { t.toggleTree(); }},
            {.id = CmdShowList,
             .labelKey = u"ID_MENU_VIEW_LISTITEMHIDE",
             .update =
                 [](const CommandContext& c, CommandUi& ui) {
                     // Available only beside the tree, as toggleList puts the tree into the first
                     // pane in both of its branches.
                     ui.enabled = c.pane0 == CPaneView::KindTree;
                     ui.labelKey =
                         c.pane1 != CPaneView::KindNone ? u"ID_MENU_VIEW_LISTITEMHIDE" : u"ID_MENU_VIEW_LISTITEMSHOW";
                 },
             .run = [](C& t, int) { t.toggleList(); }},
            {.id = CmdFullScreenItem,
             .labelKey = u"ID_MENU_VIEW_SHOWFULLSCREEN",
             .checkable = true,
             .update =
                 [](const CommandContext& c, CommandUi& ui) {
                     ui.enabled = Facts(c).itemOnScreen;
                     // Checked when the item has the frame to itself. An item beside the tree
                     // leaves the command enabled but unchecked.
                     ui.checked = c.pane0 == CPaneView::KindItem && c.pane1 == CPaneView::KindNone;
                 },
             .run = [](C& t, int) { t.toggleFullScreenItem(); }},
            {.id = CmdShowingItemFullScreen,
             .labelKey = u"ID_MENU_VIEW_SHOWINGFULLSCREEN",
             .checkable = true,
             .update = [](const CommandContext& c, CommandUi& ui) { ui.checked = c.showingItemFullScreen; },
             .run = [](C& t, int) { t.toggleSetting(CSettings::ShowingItemFullScreen); }},
            {.id = CmdTopToolbar,
             .labelKey = u"ID_MENU_VIEW_SHOWTOPTOOLBAR",
             .checkable = true,
             .update = [](const CommandContext& c, CommandUi& ui) { ui.checked = c.showToolBarTop; },
             .run = [](C& t, int) { t.toggleSetting(CSettings::ShowToolBarTop); }},
            {.id = CmdBottomToolbar,
             .labelKey = u"ID_MENU_SHOWHIDETOOLBAR",
             .checkable = true,
             .update = [](const CommandContext& c, CommandUi& ui) { ui.checked = c.showToolBarBottom; },
             .run = [](C& t, int) { t.toggleSetting(CSettings::ShowToolBarBottom); }},
            {.id = CmdListLargeIcons,
             .labelKey = u"ID_MENU_VIEW_VIEWLIST_LARGEICON",
             .checkable = true,
             .update = [](const CommandContext& c, CommandUi& ui) { listStyleRule(c, ui, 0); },
             .run = [](C& t, int) { t.setListStyle(0); }},
            {.id = CmdListDetails,
             .labelKey = u"ID_MENU_VIEW_VIEWLIST_DETAILS",
             .checkable = true,
             .update = [](const CommandContext& c, CommandUi& ui) { listStyleRule(c, ui, 1); },
             .run = [](C& t, int) { t.setListStyle(1); }},
            {.id = CmdListSmallIcons,
             .labelKey = u"ID_MENU_VIEW_VIEWLIST_SMALLICON",
             .checkable = true,
             .update = [](const CommandContext& c, CommandUi& ui) { listStyleRule(c, ui, 2); },
             .run = [](C& t, int) { t.setListStyle(2); }},
            {.id = CmdListList,
             .labelKey = u"ID_MENU_VIEW_VIEWLIST_LIST",
             .checkable = true,
             .update = [](const CommandContext& c, CommandUi& ui) { listStyleRule(c, ui, 3); },
             .run = [](C& t, int) { t.setListStyle(3); }},
            {.id = CmdLabelsLeft,
             .labelKey = u"ID_MENU_VIEW_VIEWITEM_FIELDLEFT",
             .checkable = true,
             .update = [](const CommandContext& c, CommandUi& ui) { placementRule(c, ui, 1); },
             .run = [](C& t, int) { t.setLabelPlacement(1); }},
            {.id = CmdLabelsRight,
             .labelKey = u"ID_MENU_VIEW_VIEWITEM_FIELDRIGHT",
             .checkable = true,
             .update = [](const CommandContext& c, CommandUi& ui) { placementRule(c, ui, 2); },
             .run = [](C& t, int) { t.setLabelPlacement(2); }},
            {.id = CmdLabelsWithout,
             .labelKey = u"ID_MENU_VIEW_VIEWITEM_FIELDWITHOUT",
             .checkable = true,
             .update = [](const CommandContext& c, CommandUi& ui) { placementRule(c, ui, 3); },
             .run = [](C& t, int) { t.setLabelPlacement(3); }},
            {.id = CmdLabelsAbove,
             .labelKey = u"ID_MENU_VIEW_VIEWITEM_FIELDABOVE",
             .checkable = true,
             .update = [](const CommandContext& c, CommandUi& ui) { placementRule(c, ui, 4); },
             .run = [](C& t, int) { t.setLabelPlacement(4); }},
            {.id = CmdEditItem,
             .labelKey = u"ID_MENU_EDIT_EDITITEM",
             .checkable = true,
             .keys = Qt::CTRL | Qt::Key_E,
             .update =
                 [](const CommandContext& c, CommandUi& ui) {
                     ui.enabled = Facts(c).itemOnScreen && !c.itemShownLocked;
                     ui.checked = ui.enabled && c.itemEditing;
                 },
             .run = [](C& t, int) { t.toggleEditing(); }},
            {.id = CmdShowHidePassword,
             .labelKey = u"ID_MENU_VIEW_HIDEPASSWORD",
             .update =
                 [](const CommandContext& c, CommandUi& ui) {
                     ui.enabled = Facts(c).itemOnScreen && c.itemHasPasswordFields && !c.itemEditing;
                     ui.labelKey = c.itemPasswordsShown ? u"ID_MENU_VIEW_SHOWPASSWORD" : u"ID_MENU_VIEW_HIDEPASSWORD";
                     ui.checked = c.itemPasswordsShown;
                 },
             .run =
                 [](C& t, int) {
                     if (CViewItem* item = t.m_frame.viewItem())
                         item->setPasswordsShown(!item->passwordsShown());
                 }},
            {.id = CmdAddFile,
             .labelKey = u"ID_MENU_VIEW_ADDFILE",
             .update = [](const CommandContext& c, CommandUi& ui) { ui.enabled = Facts(c).itemOnScreen; }},
            {.id = CmdOpenSearchResult,
             .labelKey = u"ID_MENU_VIEWLIST_OPEN_ITEM",
             .run =
                 [](C& t, int) {
                     if (CViewSearchResult* results = t.m_frame.viewSearchResult())
                         results->openSelected();
                 }},
            {.id = CmdHeaderBar, .run = [](C& t, int) { t.m_frame.showHeaderBarMenu(); }},
            {.id = CmdEditUndo,
             .update = [](const CommandContext& c, CommandUi& ui) { ui.enabled = !c.editReadOnly && c.editCanUndo; },
             .run = [](C& t, int id) { t.runEditCommand(id); }},
            {.id = CmdEditCut,
             .update = [](const CommandContext& c,
                          CommandUi& ui) { ui.enabled = !c.editReadOnly && c.editHasSelection; },
             .run = [](C& t, int id) { t.runEditCommand(id); }},
            {.id = CmdEditCopy,
             .update = [](const CommandContext& c, CommandUi& ui) { ui.enabled = c.editHasSelection; },
             .run = [](C& t, int id) { t.runEditCommand(id); }},
            {.id = CmdEditPaste,
             .update = [](const CommandContext& c,
                          CommandUi& ui) { ui.enabled = !c.editReadOnly && c.editClipboardHasText; },
             .run = [](C& t, int id) { t.runEditCommand(id); }},
            {.id = CmdEditClear,
             .update = [](const CommandContext& c,
                          CommandUi& ui) { ui.enabled = !c.editReadOnly && c.editHasSelection; },
             .run = [](C& t, int id) { t.runEditCommand(id); }},
            {.id = CmdEditSelectAll,
             .update = [](const CommandContext& c, CommandUi& ui) { ui.enabled = !c.editEmpty && !c.editAllSelected; },
             .run = [](C& t, int id) { t.runEditCommand(id); }},
            {.id = CmdBack,
             .keys = QKeyCombination(Qt::Key_Escape),
             .update =
                 [](const CommandContext& c, CommandUi& ui) {
                     ui.enabled = c.pane0 == CPaneView::KindItem || c.pane0 == CPaneView::KindSearchResult;
                 },
             .run = [](C& t, int) { t.m_frame.goBack(); }},
        };
    return table;
}

const CCommandTable::Command* CCommandTable::findCommand(int id)
{
    // The first match wins, so an id may appear only once in the table. A second row with the same
    // id would also replace the first one's action in m_actions.
    for (const Command& command : registry()) {
        if (command.id == id)
            return &command;
    }
    return nullptr;
}

void CCommandTable::createActions()
{
    for (const Command& command : registry()) {
        auto* action = new QAction(this);
        action->setData(command.id);
        // The object name carries the id, command7 for id 7, so an action can be found among the
        // children of the table with findChild.
        action->setObjectName(QStringLiteral("command%1").arg(command.id));
        action->setCheckable(command.checkable);
        // A standard key follows the binding of the platform and takes precedence over a fixed
        // combination. A command with neither gets no shortcut.
        if (command.standardKey != QKeySequence::UnknownKey)
            action->setShortcut(command.standardKey);
        else if (command.keys.key() != Qt::Key_unknown)
            action->setShortcut(QKeySequence(command.keys));
        if (command.labelKey != nullptr)
            action->setText(text(command.labelKey));
        // The lambda keeps its own copy of the id. Menu entries, toolbar buttons and shortcuts all
        // reach execute through this one signal.
        const int id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { execute(id); });
        m_actions[command.id] = action;
    }
}

QAction* CCommandTable::action(int id) const
{
    // nullptr means that the id has no row in the table; execute and updateCommand rely on this to
    // ignore such an id.
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

std::vector<int> CCommandTable::commandIds() const
{
    std::vector<int> ids;
    ids.reserve(m_actions.size());
    for (const auto& [id, action] : m_actions)
        ids.push_back(id);
    return ids;
}

const char16_t* CCommandTable::defaultLabelKey(int id)
{
    // The result is nullptr for an unknown id and also for a command without a menu text, such as
    // those of the edit fields, so callers have to expect it.
    const Command* command = findCommand(id);
    return command != nullptr ? command->labelKey : nullptr;
}

QString CCommandTable::text(const char16_t* key) const
{
    return m_document.translate(key);
}

// --- update rules -------------------------------------------------------

CommandUi CCommandTable::evaluate(int id, const CommandContext& c)
{
    // Reads nothing but its arguments and the table. The label starts as the key from the table,
    // which the rule may replace; an unknown id gets the defaults of CommandUi and no label.
    CommandUi ui;
    ui.labelKey = defaultLabelKey(id);
    const Command* command = findCommand(id);
    if (command != nullptr && command->update != nullptr)
        command->update(c, ui);
    return ui;
}

// Takes the snapshot and leaves the selection as it is. The update functions and execute call
// followShownView first, since otherwise activeView could name a view that is no longer on screen.
CommandContext CCommandTable::gatherContext() const
{
    CommandContext c;
    const CKestrovaDoc::Selection& s = m_document.selection();
    const DataLib& archive = m_document.archive();
    const CSettings& settings = m_document.settings();

    c.pane0 = m_frame.paneKind(0);
    c.pane1 = m_frame.paneKind(1);
    c.activeView = s.activeView();
    c.treeNodeId = s.treeNodeId();
    c.treeNodeKind = s.treeNodeKind();
    c.treeNodeHasParent = s.treeNodeHasParent();
    c.treeParentId = s.treeParentId();
    c.listHasEntry = s.listEntrySelected();
    c.listEntryId = s.listEntryId();
    c.listEntryKind = s.listEntryKind();
    // The current object belongs to the search results only while that view is active. With
    // another view active the flag is false, even if a row there is still selected.
    c.searchResultHasEntry = s.activeView() == CKestrovaDoc::ViewSearch && s.currentId() != 0;
    c.currentId = s.currentId();
    c.currentKind = s.currentKind();
    // The root and a search node have no parent to look up, and an object that is not found has
    // none either; currentParentId then keeps its default.
    if (c.currentKind == NodeItem) {
        if (const Item* item = archive.itemById(c.currentId))
            c.currentParentId = item->category();
    } else if (c.currentKind == NodeCategory) {
        if (const Category* category = archive.findCategory(c.currentId))
            c.currentParentId = category->parentCategory();
    }

    // A source deleted since Cut or Copy cannot be pasted.
    const int sourceKind = DataLib::kindOfId(s.clipboardSourceId());
    c.clipboardHasSource = s.clipboardMode() != CKestrovaDoc::ClipboardEmpty && s.clipboardSourceId() != 0 &&
                           (sourceKind == KIND_CATEGORY || sourceKind == KIND_ITEM) &&
                           archive.objectExists(sourceKind, s.clipboardSourceId());
    c.clipboardSourceKind = c.clipboardHasSource ? sourceKind : 0;

    c.archiveModified = archive.isModified();
    // Locked as the Lock/unlock command sees it: protected content that
    // cannot be read without the password (locked items, or protected
    // categories while no password is held), so that the label names what
    // the command will do.
    c.archiveLocked = m_document.isArchiveLocked();
    c.archiveHasProtectedContent = archive.hasProtectedContent();

    c.itemShownLocked = s.shownItemLocked();
    // Edit mode is recorded both in the selection and in the document. Either one counts, as it
    // does in toggleEditing.
    c.itemEditing = s.shownItemEditing() || m_document.isEditing();
    c.itemEditsUnsaved = s.shownItemUnsaved();
    c.itemLabelPlacement = s.shownItemPlacement();
    if (const CViewItem* itemView = m_frame.viewItem()) {
        c.itemHasPasswordFields = itemView->hasPasswordFields();
        c.itemPasswordsShown = itemView->passwordsShown();
    }

    c.showingItemFullScreen = settings.flag(CSettings::ShowingItemFullScreen);
    c.showToolBarTop = settings.flag(CSettings::ShowToolBarTop);
    c.showToolBarBottom = settings.flag(CSettings::ShowToolBarBottom);
    // Without a list view the stored setting answers. The search results have no setting of their
    // own here and fall back on 1, the details style.
    c.listViewMode =
        m_frame.viewList() != nullptr ? m_frame.viewList()->viewMode() : settings.number(CSettings::ViewListMode);
    c.searchResultViewMode = m_frame.viewSearchResult() != nullptr ? m_frame.viewSearchResult()->viewMode() : 1;

    if (const CEditMy* edit = m_editTarget.data()) {
        c.editReadOnly = edit->isReadOnly();
        c.editCanUndo = edit->isCommandEnabled(CmdEditUndo);
        c.editHasSelection = edit->hasSelectedText();
        c.editClipboardHasText = edit->isCommandEnabled(CmdEditPaste);
        c.editEmpty = edit->text().isEmpty();
        // In an empty field the selected text equals the whole text, so emptiness has to be ruled
        // out before the comparison means that everything is selected.
        c.editAllSelected = !c.editEmpty && edit->selectedText() == edit->text();
    }
    return c;
}

// --- updating the actions -----------------------------------------------

void CCommandTable::relabel(QAction* action, const CommandUi& ui)
{
    // Each property is set only when it differs, as this runs for every action after each command.
    // Without a label key the text stays as it is, and checked is ignored for an action that is
    // not checkable, even when its rule sets it.
    if (ui.labelKey != nullptr) {
        const QString label = text(ui.labelKey);
        if (action->text() != label)
            action->setText(label);
    }
    if (action->isEnabled() != ui.enabled)
        action->setEnabled(ui.enabled);
    if (action->isCheckable() && action->isChecked() != ui.checked)
        action->setChecked(ui.checked);
}

// Repairs the selection after a change of layout. If the active view is in neither pane, one that
// is shown becomes active and its selected object becomes the current one. Without this, commands
// would act on an object whose view has gone from the screen.
void CCommandTable::followShownView()
{
    CKestrovaDoc::Selection& s = m_document.selection();
    const int pane0 = m_frame.paneKind(0);
    const int pane1 = m_frame.paneKind(1);
    if (s.activeView() == pane0 || s.activeView() == pane1)
        return;
    // The category lock view holds no selection of its own.
    const auto takesSelection = [](int kind) {
        return kind == CKestrovaDoc::ViewList || kind == CKestrovaDoc::ViewTree || kind == CKestrovaDoc::ViewItem ||
               kind == CKestrovaDoc::ViewSearch;
    };
    // The second pane has precedence: with the tree beside a list, the list becomes active. If the
    // second pane shows the category lock view, the first pane is taken instead.
    const int shown = takesSelection(pane1) ? pane1 : takesSelection(pane0) ? pane0 : CKestrovaDoc::ViewNone;
    if (shown == CKestrovaDoc::ViewNone)
        return;
    s.setActiveView(shown);
    // Reset before the switch, so that a list, item or search view with nothing selected leaves id
    // 0 and the root as current, not the object of the view that has gone.
    s.setCurrentId(0);
    s.setCurrentKind(CKestrovaDoc::NodeRoot);
    switch (shown) {
    case CKestrovaDoc::ViewTree:
        s.setCurrentId(s.treeNodeId());
        s.setCurrentKind(s.treeNodeKind());
        break;
    case CKestrovaDoc::ViewList:
        if (s.listEntrySelected()) {
            s.setCurrentId(s.listEntryId());
            s.setCurrentKind(s.listEntryKind());
        }
        break;
    case CKestrovaDoc::ViewItem:
        if (s.shownItemId() != 0) {
            s.setCurrentId(s.shownItemId());
            s.setCurrentKind(CKestrovaDoc::NodeItem);
        }
        break;
    case CKestrovaDoc::ViewSearch:
        if (const CViewSearchResult* results = m_frame.viewSearchResult()) {
            if (const QTreeWidgetItem* row = results->selectedRow()) {
                // The row carries the item's identifier as data in column 0. Without a selected
                // row the reset values above remain.
                s.setCurrentId(row->data(0, CListViewBase::kIdRole).toInt());
                s.setCurrentKind(CKestrovaDoc::NodeItem);
            }
        }
        break;
    default: break;
    }
}

void CCommandTable::updateCommand(int id)
{
    followShownView();
    updateCommand(id, gatherContext());
}

// Works on a snapshot taken by the caller, so a whole menu can be updated from one. An id without
// an action is ignored.
void CCommandTable::updateCommand(int id, const CommandContext& context)
{
    if (QAction* a = action(id))
        relabel(a, evaluate(id, context));
}

void CCommandTable::updateMenu(QMenu* menu)
{
    if (menu == nullptr)
        return;
    followShownView();
    // One snapshot serves the menu and its submenus, so the entries agree with each other and the
    // state is gathered only once.
    const CommandContext context = gatherContext();
    for (QAction* entry : menu->actions()) {
        if (QMenu* sub = entry->menu()) {
            // The View menu's two submenus carry captions of their own.
            const QString key = sub->property("labelKey").toString();
            if (!key.isEmpty())
                sub->setTitle(m_document.translate(key));
            for (QAction* subEntry : sub->actions()) {
                const int id = subEntry->data().toInt();
                // The range may be wider than the set of commands, because updateCommand does
                // nothing for an id without an action.
                if (id >= 0x8000 && id < 0xF000)
                    updateCommand(id, context);
            }
            continue;
        }
        // Entries that are not commands, such as separators, have no id in m_actions and are left
        // alone.
        const int id = entry->data().toInt();
        if (m_actions.count(id) != 0)
            updateCommand(id, context);
    }
}

void CCommandTable::updateToolbarCommands()
{
    followShownView();
    const CommandContext context = gatherContext();
    // Every command: shortcuts act on the state as of the last idle moment,
    // and the toolbars show most of them.
    for (const auto& [id, action] : m_actions)
        relabel(action, evaluate(id, context));
}

// aboutToShow is emitted just before the menu appears, so its labels and states are fresh when the
// user sees them. The connection ends when either the menu or the table is destroyed, so the
// captured pointers are not used after that.
void CCommandTable::watchMenu(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
}

// Replaces an earlier handler for the same id. An empty handler is accepted, as runHandler tests
// for it before the call.
void CCommandTable::setHandler(int id, Handler handler)
{
    m_handlers[id] = std::move(handler);
}

// The target supplies the edit state in gatherContext and receives the edit commands in
// runEditCommand. Both test it for null, so there may be no target at all.
void CCommandTable::setEditTarget(CEditMy* edit)
{
    m_editTarget = edit;
}

// Returns false for an unknown id and for a command that its rule refuses. It returns true once
// the command has run, even if the user cancelled a dialog in it or the operation reported a
// failure.
bool CCommandTable::execute(int id)
{
    // The path entries of the header have neither a row in the table nor an action or a rule, so
    // they skip the checks and go straight to run.
    const bool pathEntry = id >= CmdHeaderPathFirst && id <= CmdHeaderPathLast;
    if (!pathEntry) {
        QAction* a = action(id);
        if (a == nullptr)
            return false;
        followShownView();
        const CommandUi ui = evaluate(id, gatherContext());
        if (!ui.enabled) {
            // Qt flips the mark of a checkable action before it emits triggered. relabel sets it
            // back to what the rule says, along with the enabled state; after a command that ran,
            // updateToolbarCommands does the same.
            relabel(a, ui);
            return false;
        }
    }
    run(id);
    // The new state shows at once, not only at the next idle moment.
    updateToolbarCommands();
    return true;
}

// --- carrying the commands out --------------------------------------------

void CCommandTable::runHandler(int id)
{
    // A command with no handler registered does nothing here, and execute still returns true for
    // it.
    const auto it = m_handlers.find(id);
    if (it != m_handlers.end() && it->second)
        it->second(id);
}

void CCommandTable::reportFailure(int code)
{
    // Serves deletion and pasting, where any code other than 0 is a failure. The message shows the
    // number below the text.
    CPrompt::message(m_document.dialogParent(), QMessageBox::Warning,
                     QStringLiteral("%1\n\nError #: %2").arg(QString::fromUtf8(errorMessage(code))).arg(code));
}

// Returns true only if the dialog was accepted. The protected identifiers are refreshed before
// lockStateChanged is emitted, so that its receivers already find the new state.
bool CCommandTable::askPassword()
{
    CPasswordDlg dialog(m_document.archive(), m_document.language(), m_document.dialogParent());
    if (CPrompt::exec(dialog) != QDialog::Accepted)
        return false;
    m_document.refreshProtectedIds();
    emit m_document.lockStateChanged();
    return true;
}

bool CCommandTable::ensureUnlocked(int32_t id)
{
    // The dialog appears only when it is needed: for an object that requires no password the
    // second operand is not evaluated.
    return !m_document.needsPassword(id) || askPassword();
}

// Finds the category that a new object goes into: a category selected in the active list, else the
// category of the tree node, else the parent of an item in the tree, and 0 for the root or a
// search node. With category 12 selected in the active list and category 5 in the tree the result
// is 12; with an item selected in the list it is 5.
int32_t CCommandTable::currentCategory() const
{
    const CKestrovaDoc::Selection& s = m_document.selection();
    if (s.activeView() == CKestrovaDoc::ViewList && s.listEntrySelected() &&
        s.listEntryKind() == CKestrovaDoc::NodeCategory)
        return s.listEntryId();
    if (s.treeNodeKind() == CKestrovaDoc::NodeCategory)
        return s.treeNodeId();
    if (s.treeNodeKind() == CKestrovaDoc::NodeItem)
        return s.treeParentId();
    return 0;
}

// Asks no update rule itself; execute has already done so. Calling it directly would run a command
// that is disabled.
void CCommandTable::run(int id)
{
    if (id >= CmdHeaderPathFirst && id <= CmdHeaderPathLast) {
        m_frame.selectPathEntry(id);
        return;
    }
    const Command* command = findCommand(id);
    if (command != nullptr && command->run != nullptr)
        command->run(*this, id);
    else
        runHandler(id); // Form Manager, Options, Add file
}

void CCommandTable::runEditCommand(int id)
{
    CEditMy* edit = m_editTarget.data();
    if (edit == nullptr)
        return;
    if (id == CmdEditCut || id == CmdEditCopy) {
        // Values of the item view go to the clipboard marked as secret and
        // are cleared from it after a while, as its own copy action does.
        CViewItem* view = m_frame.viewItem();
        const int command = id == CmdEditCut ? CEditMy::Cut : CEditMy::Copy;
        if (view != nullptr && view->isAncestorOf(edit)) {
            // Copying is part of the condition, so Cut clears the selected text only after it has
            // reached the clipboard, and a failed copy loses nothing. Whatever the outcome, the
            // command ends here and does not reach the general runCommand call below.
            if (edit->isCommandEnabled(command) && CSecretClipboard::instance().copy(edit->selectedText()) &&
                command == CEditMy::Cut)
                edit->runCommand(CEditMy::Clear);
            return;
        }
    }
    edit->runCommand(id);
}

// The order matters: passwords first, then the question, the deletion, the clipboard, and the
// views last. A refusal at one of the first steps leaves everything as it was. A search node is no
// object of the archive, so it needs no password and skips the deletion.
void CCommandTable::deleteSelection()
{
    const CKestrovaDoc::Selection& s = m_document.selection();
    const int32_t id = s.currentId();
    const bool searchNode = isSearchNodeId(id);
    if (id == 0)
        return;
    if (!searchNode && !ensureUnlocked(id))
        return;
    // A category taking locked content with it needs the password too.
    if (!searchNode && m_document.isArchiveLocked() && holdsProtectedContent(m_document.archive(), id) &&
        !askPassword())
        return;
    const QString question = text(searchNode ? u"STR_WARNING_SEARCHRESULT_DELETE" : u"STR_WARNING_TREELIST_DELETE");
    // No is the default button, and any answer other than Yes ends the command, so pressing Enter
    // by habit deletes nothing.
    if (CPrompt::message(m_document.dialogParent(), QMessageBox::Warning, question, QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!searchNode) {
        const int rc = m_document.archive().deleteObject(id);
        if (rc != 0) {
            reportFailure(rc);
            return;
        }
        // A cut or copied record that went with it leaves the clipboard: its
        // identifier may be given to a new record later.
        CKestrovaDoc::Selection& clip = m_document.selection();
        const int32_t source = clip.clipboardSourceId();
        if (source != 0 && !m_document.archive().objectExists(DataLib::kindOfId(source), source)) {
            clip.clearClipboard();
        }
    }
    // The pending change is set only around the tree's own update. It is reset before
    // updateAllViews, so that general refresh runs without it. The protected identifiers are
    // refreshed before that too, as the deleted object may have been one of them.
    CKestrovaDoc::PendingChange change;
    change.kind = CKestrovaDoc::ChangeDeleted;
    change.objectId = id;
    m_document.setPendingChange(change);
    if (CViewTree* tree = m_frame.viewTree())
        tree->onUpdate(nullptr);
    m_document.resetPendingChange();
    m_document.refreshProtectedIds();
    m_document.updateAllViews();
}

// Records only the mode and the identifier. The object stays where it is, even after Cut, until
// paste moves or copies it.
void CCommandTable::cutOrCopy(int mode)
{
    CKestrovaDoc::Selection& s = m_document.selection();
    s.setClipboardMode(mode);
    // The item view records its shown item as the current selection: it is
    // the source there too (keeping an earlier source would let a Cut here
    // move an object that was only copied).
    if (s.activeView() == CKestrovaDoc::ViewList || s.activeView() == CKestrovaDoc::ViewTree ||
        s.activeView() == CKestrovaDoc::ViewSearch || s.activeView() == CKestrovaDoc::ViewItem)
        s.setClipboardSourceId(s.currentId());
}

void CCommandTable::paste()
{
    const CommandContext context = gatherContext();
    CKestrovaDoc::Selection& s = m_document.selection();
    const int32_t source = s.clipboardSourceId();
    const int32_t target = context.pasteTarget();
    // In a locked archive the password is needed if the source, the current object or the target
    // is protected, and also if the source is a category with protected content somewhere below
    // it. Pasting an open category that holds one locked item therefore asks for it too.
    if (m_document.isArchiveLocked() &&
        (m_document.isProtectedId(source) || m_document.isProtectedId(s.currentId()) ||
         m_document.isProtectedId(target) || holdsProtectedContent(m_document.archive(), source))) {
        if (!askPassword())
            return;
    }
    const bool cut = s.clipboardMode() == CKestrovaDoc::ClipboardCut;
    DataLib& archive = m_document.archive();
    // Both calls return 0 on success. After a move the clipboard is emptied, so the same object
    // cannot be moved a second time; after a copy the source stays and can be pasted again.
    const int rc = cut ? archive.moveObject(source, target) : archive.pasteCopy(source, target);
    if (rc != 0) {
        reportFailure(rc);
        return;
    }
    if (cut) {
        s.clearClipboard();
    }
    m_document.refreshProtectedIds();
    // A moved object keeps its identifier: its node moves under the target;
    // a copy has a new one: the target gets the nodes it lacks.
    if (CViewTree* tree = m_frame.viewTree())
        tree->showPasted(source, target, cut);
    m_document.updateAllViews();
}

void CCommandTable::find()
{
    CSearchDlg dialog(m_document.language(), m_document.dialogParent());
    // An empty search text is treated like a cancelled dialog, so no node without a text is added
    // to the tree.
    if (CPrompt::exec(dialog) != QDialog::Accepted || dialog.searchText().isEmpty())
        return;
    if (CViewTree* tree = m_frame.viewTree())
        tree->addSearchResultNode(dialog.searchText());
}

void CCommandTable::changePassword()
{
    // The dialog is handed the archive to work on. Once it has been accepted, only the views are
    // left to update here.
    CChangePasswordDlg dialog(m_document.archive(), m_document.language(), m_document.dialogParent());
    if (CPrompt::exec(dialog) == QDialog::Accepted)
        m_document.updateAllViews();
}

void CCommandTable::showAbout()
{
    CAboutDlg dialog(m_document.language(), m_document.dialogParent());
    CPrompt::exec(dialog);
}

void CCommandTable::openWebPage()
{
    // The link control is created without a text and is never shown; it lives just long enough for
    // its open function to be called.
    CLinkStatic link(QString(), QString::fromLatin1(CAboutDlg::kWebAddress));
    link.open();
}

// --- layout commands ------------------------------------------------------

namespace {

// Removes up to count entries from the end. The minimum keeps the unsigned subtraction from
// wrapping round to a huge size: with one entry and a count of 2 the history ends up empty.
void dropHistory(std::vector<std::pair<int, int>>& history, size_t count)
{
    history.resize(history.size() - std::min(count, history.size()));
}

} // namespace

// With two panes, the second one is left alone on screen, and for an item or search results the
// list alone is added to the layout history. With a single pane other than the tree, the tree
// returns in front of it, and for an item or search results up to two entries leave the history. A
// tree standing alone stays as it is.
void CCommandTable::toggleTree()
{
    auto& history = m_document.selection().layoutHistory();
    const int pane0 = m_frame.paneKind(0);
    const int pane1 = m_frame.paneKind(1);
    if (pane1 != 0) {
        // Two panes: the other view alone.
        if (pane1 == CKestrovaDoc::ViewItem || pane1 == CKestrovaDoc::ViewSearch)
            history.emplace_back(CKestrovaDoc::ViewList, CKestrovaDoc::ViewNone);
        m_frame.showLayout(pane1, 0);
    } else if (pane0 != CKestrovaDoc::ViewTree) {
        if (pane0 == CKestrovaDoc::ViewItem || pane0 == CKestrovaDoc::ViewSearch)
            dropHistory(history, 2);
        m_frame.showLayout(CKestrovaDoc::ViewTree, pane0);
    }
    m_document.saveSettings();
}

// Hiding leaves the tree alone. Showing chooses the second pane by the tree node: the item view
// for an item, the results for a search, the lock view for a category that needs the password, and
// the list otherwise. The test for id 0 keeps the lock view from being chosen for a node without
// an identifier of its own.
void CCommandTable::toggleList()
{
    const CKestrovaDoc::Selection& s = m_document.selection();
    if (m_frame.paneKind(1) != 0) {
        m_frame.showLayout(CKestrovaDoc::ViewTree, 0);
    } else {
        int other = CKestrovaDoc::ViewList;
        if (s.treeNodeKind() == CKestrovaDoc::NodeItem)
            other = CKestrovaDoc::ViewItem;
        else if (s.treeNodeKind() == CKestrovaDoc::NodeSearch)
            other = CKestrovaDoc::ViewSearch;
        else if (m_document.needsPassword(s.treeNodeId()) && s.treeNodeId() != 0)
            other = CKestrovaDoc::ViewCategoryLock;
        m_frame.showLayout(CKestrovaDoc::ViewTree, other);
        // A pane has just come onto the screen and has to show the current data. The other branch
        // adds none and needs no update.
        m_document.updateAllViews();
    }
    m_document.saveSettings();
}

// The layout is recorded before showLayout replaces it, so an item beside the tree leaves tree and
// item in the history. The way back removes up to two entries and shows tree and item again,
// whatever the history held.
void CCommandTable::toggleFullScreenItem()
{
    auto& history = m_document.selection().layoutHistory();
    if (m_frame.paneKind(1) == CKestrovaDoc::ViewItem) {
        history.emplace_back(m_frame.paneKind(0), m_frame.paneKind(1));
        m_frame.showLayout(CKestrovaDoc::ViewItem, 0);
    } else {
        dropHistory(history, 2);
        m_frame.showLayout(CKestrovaDoc::ViewTree, CKestrovaDoc::ViewItem);
    }
    // The item's pane has gained or lost the space of the tree, so its fields have to be arranged
    // again.
    if (CViewItem* item = m_frame.viewItem())
        item->relayout();
    m_document.saveSettings();
}

// The list and the search results are handled one after the other, so both change if both are on
// screen. Only the list's mode is saved in the settings; that of the search results is passed to
// the view alone.
void CCommandTable::setListStyle(int mode)
{
    if (m_frame.paneKind(0) == CKestrovaDoc::ViewList || m_frame.paneKind(1) == CKestrovaDoc::ViewList) {
        if (CViewList* list = m_frame.viewList())
            list->setViewMode(mode);
        m_document.settings().setNumber(CSettings::ViewListMode, mode);
        m_document.saveSettings();
    }
    if (m_frame.paneKind(0) == CKestrovaDoc::ViewSearch || m_frame.paneKind(1) == CKestrovaDoc::ViewSearch) {
        if (CViewSearchResult* results = m_frame.viewSearchResult())
            results->setViewMode(mode);
    }
}

void CCommandTable::setLabelPlacement(int placement)
{
    CKestrovaDoc::Selection& s = m_document.selection();
    // The item is written only if the value differs, so choosing the placement it already has does
    // not touch the archive. The copy in the selection is set in any case, because the update rule
    // takes its mark from there.
    if (Item* item = m_document.archive().itemById(s.shownItemId())) {
        if (item->fieldDisplay() != placement)
            (void)item->setFieldDisplay(placement);
    }
    s.setShownItemPlacement(placement);
    if (CViewItem* view = m_frame.viewItem())
        view->relayout();
}

void CCommandTable::toggleEditing()
{
    // The item view stores the edits when it leaves edit mode.
    if (CViewItem* view = m_frame.viewItem()) {
        view->toggleEditMode();
        return;
    }
    CKestrovaDoc::Selection& s = m_document.selection();
    // Reached only without an item view. The edits are committed before the flags are cleared,
    // while the document still counts as being edited. Document and selection are switched
    // together, since gatherContext treats either one as edit mode.
    if (s.shownItemEditing() || m_document.isEditing()) {
        m_document.commitEdits();
        m_document.setEditing(false);
        s.setShownItemEditing(false);
    } else {
        m_document.setEditing(true);
        s.setShownItemEditing(true);
    }
    if (CViewItem* view = m_frame.viewItem())
        view->relayout();
}

// Inverts one flag and saves it. The two toolbar flags take effect at once through applyToolbars,
// while any other flag is only stored here for the code that reads it.
void CCommandTable::toggleSetting(int key)
{
    CSettings& settings = m_document.settings();
    const auto setting = static_cast<CSettings::Key>(key);
    settings.setFlag(setting, !settings.flag(setting));
    if (setting == CSettings::ShowToolBarTop || setting == CSettings::ShowToolBarBottom)
        m_frame.applyToolbars();
    m_document.saveSettings();
}
