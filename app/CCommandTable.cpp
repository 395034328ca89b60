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
    const Category* category = id != 0 ? archive.findCategory(id) : nullptr;
    return category != nullptr && category->holdsProtectedContent();
}

struct CommandEntry {
    int id;
    const char16_t* labelKey; // nullptr: no menu text of its own
    bool checkable;
};

// Every command with the language key of its menu text.
const CommandEntry kCommands[] = {
    {CmdNewItem, u"ID_MENU_FILE_NEWITEM", false},
    {CmdNewCategory, u"ID_MENU_FILE_NEWCATEGORY", false},
    {CmdDelete, u"ID_MENU_EDIT_CLEAR", false},
    {CmdProperties, u"ID_MENU_VIEW_PROPERTIES", false},
    {CmdUpLevel, u"ID_MENU_VIEW_UPLEVEL", false},
    {CmdCut, u"ID_MENU_EDIT_CUT", false},
    {CmdCopy, u"ID_MENU_EDIT_COPY", false},
    {CmdPaste, u"ID_MENU_EDIT_PASTE", false},
    {CmdFind, u"ID_MENU_EDIT_FIND", false},
    {CmdFormManager, u"ID_MENU_TOOLS_FORMMANAGER", false},
    {CmdChangePassword, u"ID_MENU_TOOLS_CHANGEPASSWORD", false},
    {CmdLockUnlock, u"ID_MENU_VIEW_LOCKARCHIVE_TB", false},
    {CmdOptions, u"ID_MENU_TOOLS_OPTIONS", false},
    {CmdNewArchive, u"ID_MENU_FILE_NEWWALLET", false},
    {CmdOpenArchive, u"ID_MENU_FILE_OPENWALLET", false},
    {CmdSave, u"ID_MENU_FILE_SAVE", false},
    {CmdSaveAs, u"ID_MENU_FILE_SAVEAS", false},
    {CmdExit, u"ID_APP_EXIT", false},
    {CmdAbout, u"ID_MENU_HELP_APPABOUT", false},
    {CmdWebPage, u"ID_MENU_FILE_WWW", false},
    {CmdShowTree, u"ID_MENU_VIEW_TREEHIDE", false},
    {CmdShowList, u"ID_MENU_VIEW_LISTITEMHIDE", false},
    {CmdFullScreenItem, u"ID_MENU_VIEW_SHOWFULLSCREEN", true},
    {CmdShowingItemFullScreen, u"ID_MENU_VIEW_SHOWINGFULLSCREEN", true},
    {CmdTopToolbar, u"ID_MENU_VIEW_SHOWTOPTOOLBAR", true},
    {CmdBottomToolbar, u"ID_MENU_SHOWHIDETOOLBAR", true},
    {CmdListLargeIcons, u"ID_MENU_VIEW_VIEWLIST_LARGEICON", true},
    {CmdListSmallIcons, u"ID_MENU_VIEW_VIEWLIST_SMALLICON", true},
    {CmdListList, u"ID_MENU_VIEW_VIEWLIST_LIST", true},
    {CmdListDetails, u"ID_MENU_VIEW_VIEWLIST_DETAILS", true},
    {CmdLabelsAbove, u"ID_MENU_VIEW_VIEWITEM_FIELDABOVE", true},
    {CmdLabelsLeft, u"ID_MENU_VIEW_VIEWITEM_FIELDLEFT", true},
    {CmdLabelsRight, u"ID_MENU_VIEW_VIEWITEM_FIELDRIGHT", true},
    {CmdLabelsWithout, u"ID_MENU_VIEW_VIEWITEM_FIELDWITHOUT", true},
    {CmdEditItem, u"ID_MENU_EDIT_EDITITEM", true},
    {CmdShowHidePassword, u"ID_MENU_VIEW_HIDEPASSWORD", false},
    {CmdAddFile, u"ID_MENU_VIEW_ADDFILE", false},
    {CmdOpenSearchResult, u"ID_MENU_VIEWLIST_OPEN_ITEM", false},
    {CmdHeaderBar, nullptr, false},
    {CmdEditUndo, nullptr, false},
    {CmdEditCut, nullptr, false},
    {CmdEditCopy, nullptr, false},
    {CmdEditPaste, nullptr, false},
    {CmdEditClear, nullptr, false},
    {CmdEditSelectAll, nullptr, false},
    {CmdBack, nullptr, false},
};

const CommandEntry* findEntry(int id)
{
    for (const CommandEntry& entry : kCommands) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// The list style a style command sets (0 large icons, 1 details, 2 small
// icons, 3 list); -1 for other commands.
int listStyleOf(int id)
{
    switch (id) {
    case CmdListLargeIcons: return 0;
    case CmdListDetails: return 1;
    case CmdListSmallIcons: return 2;
    case CmdListList: return 3;
    default: return -1;
    }
}

// The label placement a placement command sets; -1 for other commands.
int placementOf(int id)
{
    switch (id) {
    case CmdLabelsAbove: return 4;
    case CmdLabelsLeft: return 1;
    case CmdLabelsRight: return 2;
    case CmdLabelsWithout: return 3;
    default: return -1;
    }
}

QKeySequence shortcutOf(int id)
{
    switch (id) {
    // The keys of desktop wallets: Ctrl+N makes an entry, Ctrl+Shift+N a
    // new archive, Ctrl+E edits the entry shown.
    case CmdSave: return QKeySequence::Save;
    case CmdSaveAs: return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    case CmdOpenArchive: return QKeySequence::Open;
    case CmdNewArchive: return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
    case CmdNewItem: return QKeySequence(Qt::CTRL | Qt::Key_N);
    case CmdNewCategory: return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N);
    case CmdEditItem: return QKeySequence(Qt::CTRL | Qt::Key_E);
    // Ctrl+F goes to the toolbar's search field; the Find dialog has F3.
    case CmdFind: return QKeySequence(Qt::Key_F3);
    case CmdDelete: return QKeySequence::Delete;
    case CmdCut: return QKeySequence::Cut;
    case CmdCopy: return QKeySequence::Copy;
    case CmdPaste: return QKeySequence::Paste;
    case CmdProperties: return QKeySequence(Qt::ALT | Qt::Key_Return);
    case CmdExit: return QKeySequence::Quit;
    case CmdLockUnlock: return QKeySequence(Qt::CTRL | Qt::Key_L);
    case CmdBack: return QKeySequence(Qt::Key_Escape);
    default: return QKeySequence();
    }
}

} // namespace

CCommandTable::CCommandTable(CKestrovaMenu& document, CMainFrame& frame)
    : QObject(&frame), m_document(document), m_frame(frame)
{
    createActions();
}

CCommandTable::~CCommandTable() = default;

void CCommandTable::createActions()
{
    for (const CommandEntry& entry : kCommands) {
        auto* action = new QAction(this);
        action->setData(entry.id);
        action->setObjectName(QStringLiteral("command%1").arg(entry.id));
        action->setCheckable(entry.checkable);
        action->setShortcut(shortcutOf(entry.id));
        if (entry.labelKey != nullptr)
            action->setText(text(entry.labelKey));
        const int id = entry.id;
        connect(action, &QAction::triggered, this, [this, id] { execute(id); });
        m_actions[entry.id] = action;
    }
}

QAction* CCommandTable::action(int id) const
{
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
    const CommandEntry* entry = findEntry(id);
    return entry != nullptr ? entry->labelKey : nullptr;
}

QString CCommandTable::text(const char16_t* key) const
{
    return m_document.translate(key);
}

// --- update rules -------------------------------------------------------

CommandUi CCommandTable::evaluate(int id, const CommandContext& c)
{
    CommandUi ui;
    ui.labelKey = defaultLabelKey(id);
    const bool listActive = c.activeView == ViewList;
    const bool treeActive = c.activeView == ViewTree;
    const bool searchActive = c.activeView == ViewSearch;
    const bool onSearchNode = c.treeNodeKind == NodeSearch;
    const bool treeOnRoot = treeActive && c.treeNodeKind == 0;
    const bool itemOnScreen = c.onScreen(3);

    switch (id) {
    case CmdNewItem:
        ui.enabled = !(listActive && c.treeNodeKind != NodeCategory && !c.listHasEntry) && !treeOnRoot && !onSearchNode;
        break;
    case CmdNewCategory: ui.enabled = !onSearchNode; break;
    case CmdDelete:
        ui.enabled = !(listActive && !c.listHasEntry) && !treeOnRoot && !(searchActive && !c.searchResultHasEntry);
        break;
    case CmdProperties:
        if (searchActive || c.currentKind == NodeItem)
            ui.labelKey = u"ID_MENU_VIEW_PROPERTIES_ITM";
        else if (c.currentKind == NodeCategory)
            ui.labelKey = u"ID_MENU_VIEW_PROPERTIES_CAT";
        else
            ui.labelKey = u"ID_MENU_VIEW_PROPERTIES";
        ui.enabled = !treeOnRoot && !(listActive && !c.listHasEntry) && !(searchActive && !c.searchResultHasEntry)
                     && !(treeActive && onSearchNode);
        if (!searchActive && c.currentKind != NodeCategory && c.currentKind != NodeItem)
            ui.enabled = false; // the root: nothing to show
        break;
    case CmdUpLevel: ui.enabled = c.treeNodeHasParent && c.pane0 != CPaneView::KindItem && c.pane0 != CPaneView::KindSearchResult; break;
    case CmdCut:
    case CmdCopy: ui.enabled = c.currentKind == NodeCategory || c.currentKind == NodeItem; break;
    case CmdPaste:
        ui.enabled = !onSearchNode && c.clipboardHasSource && !(c.pasteTarget() == 0 && c.clipboardSourceKind == NodeItem);
        break;
    case CmdChangePassword: ui.enabled = c.archiveHasProtectedContent; break;
    case CmdLockUnlock:
        ui.enabled = c.archiveHasProtectedContent;
        ui.labelKey = c.archiveLocked ? u"ID_MENU_VIEW_UNLOCKARCHIVE_TB" : u"ID_MENU_VIEW_LOCKARCHIVE_TB";
        ui.checked = !c.archiveLocked;
        break;
    case CmdSave: ui.enabled = c.archiveModified || c.itemEditsUnsaved || c.itemEditing; break;
    case CmdShowTree:
        ui.enabled = !(c.pane0 == 2 && c.pane1 == 0);
        ui.labelKey = c.pane0 == CPaneView::KindTree ? u"ID_MENU_VIEW_TREEHIDE" : u"ID_MENU_VIEW_TREESHOW";
        break;
    case CmdShowList:
        ui.enabled = c.pane0 == CPaneView::KindTree;
        ui.labelKey = c.pane1 != 0 ? u"ID_MENU_VIEW_LISTITEMHIDE" : u"ID_MENU_VIEW_LISTITEMSHOW";
        break;
    case CmdFullScreenItem:
        ui.enabled = itemOnScreen;
        ui.checked = c.pane0 == 3 && c.pane1 == 0;
        break;
    case CmdShowingItemFullScreen: ui.checked = c.showingItemFullScreen; break;
    case CmdTopToolbar: ui.checked = c.showToolBarTop; break;
    case CmdBottomToolbar: ui.checked = c.showToolBarBottom; break;
    case CmdListLargeIcons:
    case CmdListSmallIcons:
    case CmdListList:
    case CmdListDetails: {
        ui.enabled = c.onScreen(1) || c.onScreen(4);
        const int mode = c.onScreen(1) ? c.listViewMode : c.searchResultViewMode;
        ui.checked = ui.enabled && mode == listStyleOf(id);
        break;
    }
    case CmdLabelsAbove:
    case CmdLabelsLeft:
    case CmdLabelsRight:
    case CmdLabelsWithout:
        ui.enabled = itemOnScreen && !c.itemShownLocked;
        ui.checked = ui.enabled && c.itemLabelPlacement == placementOf(id);
        break;
    case CmdEditItem:
        ui.enabled = itemOnScreen && !c.itemShownLocked;
        ui.checked = ui.enabled && c.itemEditing;
        break;
    case CmdShowHidePassword:
        ui.enabled = itemOnScreen && c.itemHasPasswordFields && !c.itemEditing;
        ui.labelKey = c.itemPasswordsShown ? u"ID_MENU_VIEW_SHOWPASSWORD" : u"ID_MENU_VIEW_HIDEPASSWORD";
        ui.checked = c.itemPasswordsShown;
        break;
    case CmdAddFile: ui.enabled = itemOnScreen; break;
    case CmdEditUndo: ui.enabled = !c.editReadOnly && c.editCanUndo; break;
    case CmdEditCut:
    case CmdEditClear: ui.enabled = !c.editReadOnly && c.editHasSelection; break;
    case CmdEditCopy: ui.enabled = c.editHasSelection; break;
    case CmdEditPaste: ui.enabled = !c.editReadOnly && c.editClipboardHasText; break;
    case CmdEditSelectAll: ui.enabled = !c.editEmpty && !c.editAllSelected; break;
    case CmdBack: ui.enabled = c.pane0 == CPaneView::KindItem || c.pane0 == CPaneView::KindSearchResult; break;
    default: break; // always enabled
    }
    return ui;
}

CommandContext CCommandTable::gatherContext() const
{
    CommandContext c;
    const CKestrovaDoc::Selection& s = m_document.selection();
    const DataLib& archive = m_document.archive();
    const CSettings& settings = m_document.settings();

    c.pane0 = m_frame.paneKind(0);
    c.pane1 = m_frame.paneKind(1);
    c.activeView = s.activeView;
    c.treeNodeId = s.treeNodeId;
    c.treeNodeKind = s.treeNodeKind;
    c.treeNodeHasParent = s.treeNodeHasParent;
    c.treeParentId = s.treeParentId;
    c.listHasEntry = s.listEntrySelected;
    c.listEntryId = s.listEntryId;
    c.listEntryKind = s.listEntryKind;
    c.searchResultHasEntry = s.activeView == CKestrovaDoc::ViewSearch && s.currentId != 0;
    c.currentId = s.currentId;
    c.currentKind = s.currentKind;
    if (c.currentKind == NodeItem) {
        if (const Item* item = archive.itemById(c.currentId))
            c.currentParentId = item->category();
    } else if (c.currentKind == NodeCategory) {
        if (const Category* category = archive.findCategory(c.currentId))
            c.currentParentId = category->parentCategory();
    }

    // A source deleted since Cut or Copy cannot be pasted.
    const int sourceKind = DataLib::kindOfId(s.clipboardSourceId);
    c.clipboardHasSource = s.clipboardMode != CKestrovaDoc::ClipboardEmpty && s.clipboardSourceId != 0
                           && (sourceKind == KIND_CATEGORY || sourceKind == KIND_ITEM)
                           && archive.objectExists(sourceKind, s.clipboardSourceId);
    c.clipboardSourceKind = c.clipboardHasSource ? sourceKind : 0;

    c.archiveModified = archive.isModified();
    // Locked as the Lock/unlock command sees it: protected content that
    // cannot be read without the password (locked items, or protected
    // categories while no password is held), so that the label names what
    // the command will do.
    c.archiveLocked = m_document.isArchiveLocked();
    c.archiveHasProtectedContent = archive.hasProtectedContent();

    c.itemShownLocked = s.shownItemLocked;
    c.itemEditing = s.shownItemEditing || m_document.isEditing();
    c.itemEditsUnsaved = s.shownItemUnsaved;
    c.itemLabelPlacement = s.shownItemPlacement;
    if (const CViewItem* itemView = m_frame.viewItem()) {
        c.itemHasPasswordFields = itemView->hasPasswordFields();
        c.itemPasswordsShown = itemView->passwordsShown();
    }

    c.showingItemFullScreen = settings.flag(CSettings::ShowingItemFullScreen);
    c.showToolBarTop = settings.flag(CSettings::ShowToolBarTop);
    c.showToolBarBottom = settings.flag(CSettings::ShowToolBarBottom);
    c.listViewMode = m_frame.viewList() != nullptr ? m_frame.viewList()->viewMode()
                                                   : settings.number(CSettings::ViewListMode);
    c.searchResultViewMode = m_frame.viewSearchResult() != nullptr ? m_frame.viewSearchResult()->viewMode() : 1;

    if (const CEditMy* edit = m_editTarget.data()) {
        c.editReadOnly = edit->isReadOnly();
        c.editCanUndo = edit->isCommandEnabled(CmdEditUndo);
        c.editHasSelection = edit->hasSelectedText();
        c.editClipboardHasText = edit->isCommandEnabled(CmdEditPaste);
        c.editEmpty = edit->text().isEmpty();
        c.editAllSelected = !c.editEmpty && edit->selectedText() == edit->text();
    }
    return c;
}

// --- updating the actions -----------------------------------------------

void CCommandTable::relabel(QAction* action, const CommandUi& ui)
{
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

void CCommandTable::followShownView()
{
    CKestrovaDoc::Selection& s = m_document.selection();
    const int pane0 = m_frame.paneKind(0);
    const int pane1 = m_frame.paneKind(1);
    if (s.activeView == pane0 || s.activeView == pane1)
        return;
    // The category lock view holds no selection of its own.
    const auto takesSelection = [](int kind) {
        return kind == CKestrovaDoc::ViewList || kind == CKestrovaDoc::ViewTree || kind == CKestrovaDoc::ViewItem
               || kind == CKestrovaDoc::ViewSearch;
    };
    const int shown = takesSelection(pane1) ? pane1 : takesSelection(pane0) ? pane0 : CKestrovaDoc::ViewNone;
    if (shown == CKestrovaDoc::ViewNone)
        return;
    s.activeView = shown;
    s.currentId = 0;
    s.currentKind = CKestrovaDoc::NodeRoot;
    switch (shown) {
    case CKestrovaDoc::ViewTree:
        s.currentId = s.treeNodeId;
        s.currentKind = s.treeNodeKind;
        break;
    case CKestrovaDoc::ViewList:
        if (s.listEntrySelected) {
            s.currentId = s.listEntryId;
            s.currentKind = s.listEntryKind;
        }
        break;
    case CKestrovaDoc::ViewItem:
        if (s.shownItemId != 0) {
            s.currentId = s.shownItemId;
            s.currentKind = CKestrovaDoc::NodeItem;
        }
        break;
    case CKestrovaDoc::ViewSearch:
        if (const CViewSearchResult* results = m_frame.viewSearchResult()) {
            if (const QTreeWidgetItem* row = results->selectedRow()) {
                s.currentId = row->data(0, CListViewBase::kIdRole).toInt();
                s.currentKind = CKestrovaDoc::NodeItem;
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
    const CommandContext context = gatherContext();
    for (QAction* entry : menu->actions()) {
        if (QMenu* sub = entry->menu()) {
            // The View menu's two submenus carry captions of their own.
            const QString key = sub->property("labelKey").toString();
            if (!key.isEmpty())
                sub->setTitle(m_document.translate(key));
            for (QAction* subEntry : sub->actions()) {
                const int id = subEntry->data().toInt();
                if (id >= 0x8000 && id < 0xF000)
                    updateCommand(id, context);
            }
            continue;
        }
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

void CCommandTable::watchMenu(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
}

void CCommandTable::setHandler(int id, Handler handler)
{
    m_handlers[id] = std::move(handler);
}

void CCommandTable::setEditTarget(CEditMy* edit)
{
    m_editTarget = edit;
}

bool CCommandTable::execute(int id)
{
    const bool pathEntry = id >= CmdHeaderPathFirst && id <= CmdHeaderPathLast;
    if (!pathEntry) {
        QAction* a = action(id);
        if (a == nullptr)
            return false;
        followShownView();
        const CommandUi ui = evaluate(id, gatherContext());
        if (!ui.enabled) {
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
    const auto it = m_handlers.find(id);
    if (it != m_handlers.end() && it->second)
        it->second(id);
}

void CCommandTable::reportFailure(int code)
{
    CPrompt::message(m_document.dialogParent(), QMessageBox::Warning,
                     QStringLiteral("%1\n\nError #: %2").arg(QString::fromUtf8(errorMessage(code))).arg(code));
}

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
    return !m_document.needsPassword(id) || askPassword();
}

int32_t CCommandTable::currentCategory() const
{
    const CKestrovaDoc::Selection& s = m_document.selection();
    if (s.activeView == CKestrovaDoc::ViewList && s.listEntrySelected && s.listEntryKind == CKestrovaDoc::NodeCategory)
        return s.listEntryId;
    if (s.treeNodeKind == CKestrovaDoc::NodeCategory)
        return s.treeNodeId;
    if (s.treeNodeKind == CKestrovaDoc::NodeItem)
        return s.treeParentId;
    return 0;
}

void CCommandTable::run(int id)
{
    if (id >= CmdHeaderPathFirst && id <= CmdHeaderPathLast) {
        m_frame.selectPathEntry(id);
        return;
    }
    if (const int style = listStyleOf(id); style >= 0) {
        setListStyle(style);
        return;
    }
    if (const int placement = placementOf(id); placement >= 0) {
        setLabelPlacement(placement);
        return;
    }
    const CKestrovaDoc::Selection& s = m_document.selection();
    switch (id) {
    case CmdNewItem:
    case CmdNewCategory:
        if (ensureUnlocked(currentCategory()))
            runHandler(id);
        break;
    case CmdDelete: deleteSelection(); break;
    case CmdProperties:
        if (ensureUnlocked(s.currentId))
            runHandler(id);
        break;
    case CmdUpLevel:
        if (CViewTree* tree = m_frame.viewTree())
            tree->selectNode(s.treeParentId);
        break;
    case CmdCut: cutOrCopy(CKestrovaDoc::ClipboardCut); break;
    case CmdCopy: cutOrCopy(CKestrovaDoc::ClipboardCopy); break;
    case CmdPaste: paste(); break;
    case CmdFind: find(); break;
    case CmdChangePassword: changePassword(); break;
    case CmdLockUnlock: m_document.onLockUnlock(); break;
    case CmdNewArchive: m_document.onFileNew(); break;
    case CmdOpenArchive: m_document.onFileOpen(); break;
    case CmdSave: m_document.onFileSave(); break;
    case CmdSaveAs: m_document.onFileSaveAs(); break;
    case CmdExit: m_frame.close(); break;
    case CmdAbout: showAbout(); break;
    case CmdWebPage: openWebPage(); break;
    case CmdShowTree: toggleTree(); break;
    case CmdShowList: toggleList(); break;
    case CmdFullScreenItem: toggleFullScreenItem(); break;
    case CmdShowingItemFullScreen: toggleSetting(CSettings::ShowingItemFullScreen); break;
    case CmdTopToolbar: toggleSetting(CSettings::ShowToolBarTop); break;
    case CmdBottomToolbar: toggleSetting(CSettings::ShowToolBarBottom); break;
    case CmdEditItem: toggleEditing(); break;
    case CmdShowHidePassword:
        if (CViewItem* item = m_frame.viewItem())
            item->setPasswordsShown(!item->passwordsShown());
        break;
    case CmdOpenSearchResult:
        if (CViewSearchResult* results = m_frame.viewSearchResult())
            results->openSelected();
        break;
    case CmdHeaderBar: m_frame.showHeaderBarMenu(); break;
    case CmdEditCut:
    case CmdEditCopy:
        // Values of the item view go to the clipboard marked as secret and
        // are cleared from it after a while, as its own copy action does.
        if (CEditMy* edit = m_editTarget.data()) {
            CViewItem* view = m_frame.viewItem();
            const int command = id == CmdEditCut ? CEditMy::Cut : CEditMy::Copy;
            if (view != nullptr && view->isAncestorOf(edit)) {
                if (edit->isCommandEnabled(command) && CSecretClipboard::instance().copy(edit->selectedText())
                    && command == CEditMy::Cut)
                    edit->runCommand(CEditMy::Clear);
            } else {
                edit->runCommand(id);
            }
        }
        break;
    case CmdEditUndo:
    case CmdEditPaste:
    case CmdEditClear:
    case CmdEditSelectAll:
        if (CEditMy* edit = m_editTarget.data())
            edit->runCommand(id);
        break;
    case CmdBack: m_frame.goBack(); break;
    default: runHandler(id); break; // Form Manager, Options, Add file
    }
}

void CCommandTable::deleteSelection()
{
    const CKestrovaDoc::Selection& s = m_document.selection();
    const int32_t id = s.currentId;
    const bool searchNode = isSearchNodeId(id);
    if (id == 0)
        return;
    if (!searchNode && !ensureUnlocked(id))
        return;
    // A category taking locked content with it needs the password too.
    if (!searchNode && m_document.isArchiveLocked() && holdsProtectedContent(m_document.archive(), id)
        && !askPassword())
        return;
    const QString question =
        text(searchNode ? u"STR_WARNING_SEARCHRESULT_DELETE" : u"STR_WARNING_TREELIST_DELETE");
    if (CPrompt::message(m_document.dialogParent(), QMessageBox::Warning, question,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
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
        const int32_t source = clip.clipboardSourceId;
        if (source != 0 && !m_document.archive().objectExists(DataLib::kindOfId(source), source)) {
            clip.clipboardMode = CKestrovaDoc::ClipboardEmpty;
            clip.clipboardSourceId = 0;
        }
    }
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

void CCommandTable::cutOrCopy(int mode)
{
    CKestrovaDoc::Selection& s = m_document.selection();
    s.clipboardMode = mode;
    // The item view records its shown item as the current selection: it is
    // the source there too (keeping an earlier source would let a Cut here
    // move an object that was only copied).
    if (s.activeView == CKestrovaDoc::ViewList || s.activeView == CKestrovaDoc::ViewTree
        || s.activeView == CKestrovaDoc::ViewSearch || s.activeView == CKestrovaDoc::ViewItem)
        s.clipboardSourceId = s.currentId;
}

void CCommandTable::paste()
{
    const CommandContext context = gatherContext();
    CKestrovaDoc::Selection& s = m_document.selection();
    const int32_t source = s.clipboardSourceId;
    const int32_t target = context.pasteTarget();
    if (m_document.isArchiveLocked()
        && (m_document.isProtectedId(source) || m_document.isProtectedId(s.currentId)
            || m_document.isProtectedId(target) || holdsProtectedContent(m_document.archive(), source))) {
        if (!askPassword())
            return;
    }
    const bool cut = s.clipboardMode == CKestrovaDoc::ClipboardCut;
    DataLib& archive = m_document.archive();
    const int rc = cut ? archive.moveObject(source, target) : archive.pasteCopy(source, target);
    if (rc != 0) {
        reportFailure(rc);
        return;
    }
    if (cut) {
        s.clipboardMode = CKestrovaDoc::ClipboardEmpty;
        s.clipboardSourceId = 0;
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
    if (CPrompt::exec(dialog) != QDialog::Accepted || dialog.searchText().isEmpty())
        return;
    if (CViewTree* tree = m_frame.viewTree())
        tree->addSearchResultNode(dialog.searchText());
}

void CCommandTable::changePassword()
{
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
    CLinkStatic link(QString(), QString::fromLatin1(CAboutDlg::kWebAddress));
    link.open();
}

// --- layout commands ------------------------------------------------------

namespace {

void dropHistory(std::vector<std::pair<int, int>>& history, size_t count)
{
    history.resize(history.size() - std::min(count, history.size()));
}

} // namespace

void CCommandTable::toggleTree()
{
    auto& history = m_document.selection().layoutHistory;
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

void CCommandTable::toggleList()
{
    const CKestrovaDoc::Selection& s = m_document.selection();
    if (m_frame.paneKind(1) != 0) {
        m_frame.showLayout(CKestrovaDoc::ViewTree, 0);
    } else {
        int other = CKestrovaDoc::ViewList;
        if (s.treeNodeKind == CKestrovaDoc::NodeItem)
            other = CKestrovaDoc::ViewItem;
        else if (s.treeNodeKind == CKestrovaDoc::NodeSearch)
            other = CKestrovaDoc::ViewSearch;
        else if (m_document.needsPassword(s.treeNodeId) && s.treeNodeId != 0)
            other = CKestrovaDoc::ViewCategoryLock;
        m_frame.showLayout(CKestrovaDoc::ViewTree, other);
        m_document.updateAllViews();
    }
    m_document.saveSettings();
}

void CCommandTable::toggleFullScreenItem()
{
    auto& history = m_document.selection().layoutHistory;
    if (m_frame.paneKind(1) == CKestrovaDoc::ViewItem) {
        history.emplace_back(m_frame.paneKind(0), m_frame.paneKind(1));
        m_frame.showLayout(CKestrovaDoc::ViewItem, 0);
    } else {
        dropHistory(history, 2);
        m_frame.showLayout(CKestrovaDoc::ViewTree, CKestrovaDoc::ViewItem);
    }
    if (CViewItem* item = m_frame.viewItem())
        item->relayout();
    m_document.saveSettings();
}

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
    if (Item* item = m_document.archive().itemById(s.shownItemId)) {
        if (item->fieldDisplay() != placement)
            (void)item->setFieldDisplay(placement);
    }
    s.shownItemPlacement = placement;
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
    if (s.shownItemEditing || m_document.isEditing()) {
        m_document.commitEdits();
        m_document.setEditing(false);
        s.shownItemEditing = false;
    } else {
        m_document.setEditing(true);
        s.shownItemEditing = true;
    }
    if (CViewItem* view = m_frame.viewItem())
        view->relayout();
}

void CCommandTable::toggleSetting(int key)
{
    CSettings& settings = m_document.settings();
    const auto setting = static_cast<CSettings::Key>(key);
    settings.setFlag(setting, !settings.flag(setting));
    if (setting == CSettings::ShowToolBarTop || setting == CSettings::ShowToolBarBottom)
        m_frame.applyToolbars();
    m_document.saveSettings();
}
