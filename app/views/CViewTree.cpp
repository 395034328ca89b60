/*
 * Shows the archive as a tree of categories and items below one root, with search-results nodes
 * beside the root, and drives the other panes from the current node. Children get nodes when their
 * category is first needed, and findNode fills the parents of an object on the way to it. A new
 * current node is first copied into the document's selection by recordSelection; showSelection
 * then picks the header and pane layout from that record, so the order matters. Edits to the
 * archive arrive as the document's pending change, applied in onUpdate. Shared flags tell the
 * signal handlers when to record without showing, or do nothing.
 */
#include "app/views/CViewTree.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidgetItemIterator>

#include <unordered_set>
#include <vector>

#include "app/CCommandTable.h"
#include "app/CIconSet.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CTapAndHoldFilter.h"
#include "app/CommandId.h"
#include "app/TextConversion.h"
#include "app/views/CViewItem.h"

namespace {

// Sets a flag for the lifetime of the guard and puts the old value back.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    // A nested guard found the flag already true and puts back true, so an inner fill does not end
    // the protection of an outer one.
    ~FlagGuard() { m_flag = m_old; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

// Raises a counter for its lifetime, so that nested quiet sections stay quiet until the outermost
// ends: expandQuietly called from selectNode takes m_quiet from 1 to 2 and back to 1.
class CountGuard {
public:
    explicit CountGuard(int& count) : m_count(count) { ++m_count; }
    ~CountGuard() { --m_count; }
    CountGuard(const CountGuard&) = delete;
    CountGuard& operator=(const CountGuard&) = delete;

private:
    int& m_count;
};

// The tree font: "MS Sans Serif" 13 pixels, normal weight, with the
// desktop's own face where that one is missing.
QFont treeFont(const QFont& dialogFont)
{
    // The size is inherited from the dialog font; only the families and the weight are replaced.
    QFont font = dialogFont;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QApplication::font().family()});
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

CViewTree::CViewTree(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent)
    : CTreeViewBase(document, frame, parent)
{
    setObjectName(QStringLiteral("viewTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    // A tap on a label already toggles the node in mousePressEvent; a second toggle by Qt on the
    // double click would undo it.
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    CTapAndHoldFilter::install(viewport());
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { onCurrentChanged(current); });
    connect(this, &QTreeWidget::itemExpanded, this, &CViewTree::onExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CViewTree::onCollapsed);
}

QString CViewTree::rootText() const
{
    const QString title = m_document.archiveTitle();
    return title.isEmpty() ? m_document.translate(u"STR_NEW_WALLET") : title;
}

// --- filling ---------------------------------------------------------------

void CViewTree::fill(QTreeWidgetItem* node, int32_t categoryId)
{
    // Makes the nodes of the categories and items directly below one category. While m_filling is
    // set, onCurrentChanged and onExpanded return at once, so nodes being inserted cause no change
    // in the panes.
    FlagGuard guard(m_filling);
    const DataLib& archive = m_document.archive();
    // Which of the new child categories have content of their own: they get
    // an expansion button before their children are made.
    std::unordered_set<int32_t> withContent;
    // One pass over all categories and items collects every identifier that is a parent of
    // something, which saves listing the content of each new child separately.
    for (const auto& category : archive.categories())
        withContent.insert(category->parentCategory());
    for (const auto& item : archive.items())
        withContent.insert(item->category());

    for (const Category* category : archive.listCategories(categoryId)) {
        if (existingNode(category->id()) != nullptr)
            continue;
        QTreeWidgetItem* child = makeNode(category->id(), toQString(category->name()), category->icon());
        child->setChildIndicatorPolicy(withContent.count(category->id()) != 0
                                           ? QTreeWidgetItem::ShowIndicator
                                           : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        appendNode(node, child);
    }
    for (const Item* item : archive.listItems(categoryId)) {
        if (existingNode(item->id()) == nullptr)
            appendNode(node, makeNode(item->id(), toQString(item->name()), item->icon()));
    }
    sortChildren(node);
    // Set even when nothing was found, so that an empty category is not searched again at each
    // expansion.
    node->setData(0, kFilledRole, true);
    // With the children made, the button follows from them alone: a category that turned out empty
    // loses it.
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Fills a node at most once. Items and search nodes are passed over, since they have no archive
// content below them; the root is filled with the content of category 0, the top level.
void CViewTree::ensureFilled(QTreeWidgetItem* node)
{
    if (node == nullptr || node->data(0, kFilledRole).toBool())
        return;
    const int32_t id = idOf(node);
    const int kind = kindOfId(id);
    if (kind == CKestrovaDoc::NodeCategory || (kind == CKestrovaDoc::NodeRoot && node->parent() == nullptr))
        fill(node, id);
}

// A node not filled yet is left alone: its first fill reads the archive and finds the new children
// anyway.
void CViewTree::addMissingChildren(QTreeWidgetItem* node)
{
    if (node == nullptr || !node->data(0, kFilledRole).toBool())
        return;
    // Fill skips the children that already have a node.
    node->setData(0, kFilledRole, false);
    fill(node, idOf(node));
}

void CViewTree::onInitialUpdate()
{
    m_initialised = true;
    // Search identifiers start again from kFirstSearchId, which is possible because all nodes, the
    // search nodes included, are removed below.
    m_searchCount = 0;
    m_liveSearchId = 0;
    m_restorePending = false;
    setTreeFont(treeFont(m_document.dialogFont()));
    removeAllNodes();
    setIconSize(QSize(16, 16));
    // A change still pending is dropped, as the fill below reads the archive as it stands now.
    m_document.resetPendingChange();
    applyPendingChange();
    m_frame.setTreeFonts(boldFont(), normalFont());

    QTreeWidgetItem* root = makeNode(0, rootText(), CIconSet::kArchive);
    {
        FlagGuard guard(m_filling);
        appendNode(nullptr, root);
    }
    m_frame.setHeaderBarText(rootText(), CIconSet::kArchive);
    fill(root, 0);
    expandQuietly(root);
    refreshColours();
}

// Makes the root and its children anew from the archive. Branches opened before are not opened
// again, apart from the root and the way to the node selected at the end.
void CViewTree::rebuild(int32_t selectId)
{
    {
        FlagGuard guard(m_filling);
        // The search nodes stay as they are.
        std::vector<QTreeWidgetItem*> searches;
        // Index 1 is taken each time because the following nodes move up by one; the searches
        // therefore come out, and go back, in their old order. The root must be the node at index
        // 0.
        while (topLevelItemCount() > 1)
            searches.push_back(takeTopLevelItem(1));
        removeAllNodes();
        appendNode(nullptr, makeNode(0, rootText(), CIconSet::kArchive));
        for (QTreeWidgetItem* search : searches)
            appendNode(nullptr, search);
    }
    fill(topLevelItem(0), 0);
    expandQuietly(topLevelItem(0));
    refreshColours();
    // The object may be gone from the archive; the root then becomes current, so the tree is not
    // left without a selection.
    if (!selectNode(selectId))
        selectNode(0);
}

// Returns the node of an object, making the nodes on the way to it, or null when the archive has
// no such object. Take an item in "Cards" below "Private", where only "Private" has a node: the
// walk up collects "Cards" and stops at "Private"; filling "Private" makes the node of "Cards",
// and filling "Cards" makes that of the item.
QTreeWidgetItem* CViewTree::findNode(int32_t id)
{
    if (QTreeWidgetItem* node = existingNode(id))
        return node;
    const DataLib& archive = m_document.archive();
    int32_t parent = 0;
    switch (kindOfId(id)) {
    case CKestrovaDoc::NodeCategory: {
        const Category* category = archive.findCategory(id);
        if (category == nullptr)
            return nullptr;
        parent = category->parentCategory();
        break;
    }
    case CKestrovaDoc::NodeItem: {
        const Item* item = archive.itemById(id);
        if (item == nullptr)
            return nullptr;
        parent = item->category();
        break;
    }
    // The root and the search nodes cannot be made from the archive: if existingNode did not find
    // them, they are not there.
    default: return nullptr;
    }
    // The categories from the object's parent up to the top level; a parent
    // chain that loops ends the walk.
    std::vector<int32_t> chain;
    std::unordered_set<int32_t> seen;
    while (parent != 0 && existingNode(parent) == nullptr) {
        if (!seen.insert(parent).second)
            return nullptr;
        chain.push_back(parent);
        const Category* category = archive.findCategory(parent);
        if (category == nullptr)
            return nullptr;
        parent = category->parentCategory();
    }
    QTreeWidgetItem* node = existingNode(parent);
    if (node == nullptr)
        return nullptr;
    ensureFilled(node);
    // Outermost category first, as each fill makes the node that the next step looks up.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        node = existingNode(*it);
        if (node == nullptr)
            return nullptr;
        ensureFilled(node);
    }
    // A filled parent without the node means that the object came into the archive after the fill.
    if (node->data(0, kFilledRole).toBool() && existingNode(id) == nullptr)
        addMissingChildren(node);
    return existingNode(id);
}

std::vector<int32_t> CViewTree::expandedCategories() const
{
    std::vector<int32_t> ids;
    // The iterator takes a non-const tree; nothing is changed here. It visits a parent before its
    // children, so outer categories come first in the result.
    for (QTreeWidgetItemIterator it(const_cast<CViewTree*>(this)); *it != nullptr; ++it) {
        const int32_t id = idOf(*it);
        if ((*it)->isExpanded() && kindOfId(id) == CKestrovaDoc::NodeCategory)
            ids.push_back(id);
    }
    return ids;
}

void CViewTree::expandCategories(const std::vector<int32_t>& ids)
{
    for (const int32_t id : ids) {
        // Locked categories stay closed. The test has to be here, because expandQuietly gets past
        // the password check of onExpanded.
        if (kindOfId(id) != CKestrovaDoc::NodeCategory || m_document.needsPassword(id))
            continue;
        QTreeWidgetItem* node = findNode(id);
        if (node == nullptr)
            continue;
        // A locked parent stays closed while the category inside it is still marked open, so that
        // the inner one appears open once its parent is unlocked and expanded.
        for (QTreeWidgetItem* up = node->parent(); up != nullptr; up = up->parent())
            if (!up->isExpanded() && !m_document.needsPassword(idOf(up)))
                expandQuietly(up);
        expandQuietly(node);
    }
}

// Fills and opens a node without any question to the user: the raised m_quiet makes onExpanded
// skip its password check. A caller that has to respect a lock tests needsPassword first.
void CViewTree::expandQuietly(QTreeWidgetItem* node)
{
    if (node == nullptr)
        return;
    CountGuard quiet(m_quiet);
    ensureFilled(node);
    node->setExpanded(true);
}

// --- selection ---------------------------------------------------------------

bool CViewTree::selectNode(int32_t id)
{
    // Makes the node of an object current and shows it. The result is false when the object has no
    // node and none can be made; the selection then stays as it was.
    QTreeWidgetItem* node = findNode(id);
    if (node == nullptr)
        return false;
    CountGuard quiet(m_quiet);
    for (QTreeWidgetItem* up = node->parent(); up != nullptr; up = up->parent())
        expandQuietly(up);
    const int kind = kindOfId(id);
    // A locked category is selected but left closed; showSelection then offers the lock pane
    // instead of its content.
    if ((kind == CKestrovaDoc::NodeCategory || kind == CKestrovaDoc::NodeRoot) && !m_document.needsPassword(id))
        expandQuietly(node);
    // Qt sends no currentItemChanged for a node that is already current, so the two steps of
    // onCurrentChanged are done here directly.
    if (currentItem() == node) {
        recordSelection();
        showSelection();
    } else {
        setCurrentItem(node);
    }
    scrollToItem(node);
    return true;
}

// Handles a new current node in three ways: nothing during a fill, recording alone while
// m_suppressShow or m_restorePending is set, otherwise recording and showing.
void CViewTree::onCurrentChanged(QTreeWidgetItem* current)
{
    if (m_filling || current == nullptr)
        return;
    CountGuard quiet(m_quiet);
    recordSelection();
    if (!m_suppressShow && !m_restorePending)
        showSelection();
    viewport()->update();
}

// Copies the current node into the document's selection. Without a current node the last record
// stays.
void CViewTree::recordSelection()
{
    const QTreeWidgetItem* node = currentItem();
    if (node == nullptr)
        return;
    CKestrovaDoc::Selection& s = m_document.selection();
    const int32_t id = idOf(node);
    const int kind = kindOfId(id);
    m_text = node->text(0);
    s.setTreeNodeId(id);
    s.setTreeNodeKind(kind);
    const QTreeWidgetItem* parent = node->parent();
    s.setTreeNodeHasParent(parent != nullptr);
    s.setTreeParentId(idOf(parent));
    // The tree fields above are always written, but the current object belongs to the active view:
    // with the list active, its selected row must stay the current object.
    if (s.activeView() == CKestrovaDoc::ViewTree) {
        s.setCurrentId(id);
        s.setCurrentKind(kind);
    }
}

// Sets the header bar and the pane layout from the recorded selection, then updates the other
// views. A second pane of kind 0 means that one pane fills the window. The layout history is a
// stack: showing an item or search over the whole window pushes the layout left behind, and going
// back to an unlocked category or the root pops it.
void CViewTree::showSelection()
{
    const CKestrovaDoc::Selection& s = m_document.selection();
    DataLib& archive = m_document.archive();

    // The header bar shows the current category.
    const Category* headerCategory = nullptr;
    // An item shows the category above it in the tree. An item at the top level has parent 0 and
    // falls through to the archive title.
    if (s.treeNodeKind() == CKestrovaDoc::NodeCategory)
        headerCategory = archive.findCategory(s.treeNodeId());
    else if (s.treeNodeKind() == CKestrovaDoc::NodeItem && s.treeParentId() != 0)
        headerCategory = archive.findCategory(s.treeParentId());
    if (headerCategory != nullptr)
        m_frame.setHeaderBarText(toQString(headerCategory->name()), headerCategory->icon());
    else
        m_frame.setHeaderBarText(rootText(), CIconSet::kArchive);

    auto& history = m_document.selection().layoutHistory();
    const int pane0 = m_frame.paneKind(0);
    const int pane1 = m_frame.paneKind(1);
    const bool onePane = pane1 == 0;
    if (s.treeNodeKind() == CKestrovaDoc::NodeSearch) {
        if (onePane) {
            // Going from one search to another pushes nothing; otherwise the way back would lead
            // to the results again.
            if (pane0 != KindSearchResult)
                history.emplace_back(pane0, pane1);
            m_frame.showLayout(KindSearchResult, 0);
        } else {
            m_frame.showLayout(pane0, KindSearchResult);
        }
    } else if (s.treeNodeKind() == CKestrovaDoc::NodeItem) {
        if (onePane || m_document.settings().flag(CSettings::ShowingItemFullScreen)) {
            // With tree and list side by side and the full-screen setting on, an item pushes
            // (KindTree, KindList) and shows (KindItem, 0). A second item finds the item view
            // alone and pushes nothing, so choosing a category next brings both panes back in one
            // step.
            if (!(pane0 == KindItem && onePane))
                history.emplace_back(pane0, pane1);
            m_frame.showLayout(KindItem, 0);
        } else {
            m_frame.showLayout(pane0, KindItem);
        }
        // Fetched after showLayout and loaded each time: the item view may already have been in
        // its pane with another item.
        if (CViewItem* item = m_frame.viewItem())
            item->onInitialUpdate();
    } else if (s.treeNodeId() != 0 && m_document.needsPassword(s.treeNodeId())) {
        // This case comes before the history is looked at, so a locked category does not use up a
        // remembered layout. With one pane the layout stays as it is.
        if (!onePane)
            m_frame.showLayout(pane0, KindCategoryLock);
    } else if (history.empty()) {
        // With nothing to go back to, two panes become tree and list; a single pane keeps the list
        // if it shows the list, and shows the tree otherwise.
        if (!onePane)
            m_frame.showLayout(KindTree, KindList);
        else if (pane0 == KindList)
            m_frame.showLayout(KindList, 0);
        else
            m_frame.showLayout(KindTree, 0);
    } else {
        // Copied before the pop, which destroys the entry.
        const std::pair<int, int> previous = history.back();
        history.pop_back();
        m_frame.showLayout(previous.first, previous.second);
    }
    // Last, so that the views are updated in the panes just laid out.
    m_frame.updateAllViews(this);
}

// --- the pending change --------------------------------------------------------

void CViewTree::onUpdate(CPaneView* sender)
{
    (void)sender;
    refreshColours();
    applyPendingChange();
    if (QTreeWidgetItem* root = existingNode(0)) {
        // Compared first, so that an unchanged title causes no item change at each update.
        if (root->text(0) != rootText())
            root->setText(0, rootText());
    }
}

void CViewTree::applyPendingChange()
{
    // A copy, because applyAdded and applyDeleted reset the document's pending change while they
    // still read from theirs.
    const CKestrovaDoc::PendingChange change = m_document.pendingChange();
    switch (change.kind) {
    case CKestrovaDoc::ChangeAdded: applyAdded(change); break;
    case CKestrovaDoc::ChangeChanged: applyChanged(change); break;
    case CKestrovaDoc::ChangeDeleted: applyDeleted(change); break;
    case CKestrovaDoc::ChangeSelect:
        if (QTreeWidgetItem* node = currentItem()) {
            recordSelection();
            expandQuietly(node);
        }
        break;
    case CKestrovaDoc::ChangeNone: break;
    default:
        // Other kinds of change name no single node to edit: the selection is recorded again, and
        // the protected identifiers and colours are renewed.
        if (currentItem() != nullptr)
            recordSelection();
        m_document.refreshProtectedIds();
        refreshColours();
        break;
    }
    m_document.resetPendingChange();
}

// Brings a new object into the tree. A parent not filled yet is filled as a whole, which includes
// the object; a filled one gets a single node at its sorted place. Without a parent node nothing
// is done.
void CViewTree::applyAdded(const CKestrovaDoc::PendingChange& change)
{
    const CKestrovaDoc::Selection& selection = m_document.selection();
    QTreeWidgetItem* parent = findNode(change.parentId);
    if (parent == nullptr)
        return;
    if (!parent->data(0, kFilledRole).toBool()) {
        ensureFilled(parent); // the new object is among the children now
    } else if (existingNode(change.objectId) == nullptr) {
        // A negative icon number means that none was given, and icon 0 is used.
        QTreeWidgetItem* node = makeNode(change.objectId, change.name, change.icon < 0 ? 0 : change.icon);
        FlagGuard guard(m_filling);
        insertSorted(parent, node);
    }
    QTreeWidgetItem* node = existingNode(change.objectId);
    // The active view decides which node is opened: the tree's current one, or that of the object
    // current in the other view.
    if (selection.activeView() == CKestrovaDoc::ViewTree)
        expandQuietly(currentItem());
    else if (QTreeWidgetItem* current = findNode(selection.currentId()))
        expandQuietly(current);
    // Told before selectNode below, which loads the item view: that is the moment when the new
    // item opens for editing.
    if (node != nullptr && kindOfId(change.objectId) == CKestrovaDoc::NodeItem) {
        if (CViewItem* item = m_frame.viewItem())
            item->editNextShown(change.objectId);
    }
    // With the list alone in the window, selecting the new object would replace the list, so the
    // selection is left where it is.
    const bool listAlone = m_frame.paneKind(0) == KindList && m_frame.paneKind(1) == 0;
    m_document.refreshProtectedIds();
    refreshColours();
    if (node != nullptr && !listAlone) {
        // Reset before the selection, whose update of all views would otherwise still find this
        // change pending.
        m_document.resetPendingChange();
        selectNode(change.objectId);
    }
}

// An object without a node needs no work: when its branch is filled, name and icon come from the
// archive. An empty name or an icon of -1 means that this part did not change.
void CViewTree::applyChanged(const CKestrovaDoc::PendingChange& change)
{
    if (QTreeWidgetItem* node = existingNode(change.objectId)) {
        if (!change.name.isEmpty())
            node->setText(0, change.name);
        if (change.icon != -1)
            node->setIcon(0, CIconSet::instance().icon(change.icon));
        // A renamed item moves to its place; a category's subtree is
        // sorted with its siblings as before.
        if (kindOfId(change.objectId) == CKestrovaDoc::NodeItem)
            placeSorted(node);
        else if (QTreeWidgetItem* parent = node->parent())
            sortChildren(parent);
    }
}

// Removes the node of a deleted object and chooses the next current node. The active view decides
// how: from a list the panes stay as they are, from the tree the parent is selected and shown,
// from elsewhere the node goes only if the archive no longer has the object.
void CViewTree::applyDeleted(const CKestrovaDoc::PendingChange& change)
{
    const CKestrovaDoc::Selection& selection = m_document.selection();
    if (selection.activeView() == CKestrovaDoc::ViewList || selection.activeView() == CKestrovaDoc::ViewSearch) {
        QTreeWidgetItem* node = existingNode(change.objectId);
        // A search result deleted while its node is the current one (it
        // was opened from the results shown alone): the parent becomes
        // current, recorded but not shown, so that the list stays and
        // no command goes on naming the deleted object.
        bool holdsCurrent = false;
        // Walking up from the current node also finds a current node deep inside a deleted
        // category, not just the deleted node itself.
        for (const QTreeWidgetItem* up = currentItem(); node != nullptr && up != nullptr && !holdsCurrent;
             up = up->parent())
            holdsCurrent = up == node;
        // Read before the removal, as the parent cannot be asked of a removed node.
        const int32_t parentId = node != nullptr ? idOf(node->parent()) : 0;
        removeNode(node);
        if (QTreeWidgetItem* parent = holdsCurrent ? existingNode(parentId) : nullptr) {
            FlagGuard suppress(m_suppressShow);
            // Removing the node may have made the parent current already; no signal would follow
            // then, so the selection is recorded directly.
            if (currentItem() != parent)
                setCurrentItem(parent);
            else
                recordSelection();
        }
    } else if (selection.activeView() == CKestrovaDoc::ViewTree) {
        if (QTreeWidgetItem* node = currentItem()) {
            QTreeWidgetItem* parent = node->parent();
            const int32_t parentId = parent != nullptr ? idOf(parent) : 0;
            // The command came from the context menu of a node that was not selected before. The
            // node to return to becomes the parent of the deleted one, which contextMenuEvent
            // reads after the menu.
            if (m_restorePending)
                m_restoreId = parentId;
            removeNode(node);
            m_document.resetPendingChange();
            selectNode(parentId);
        }
    } else if (QTreeWidgetItem* node = existingNode(change.objectId);
               node != nullptr && !m_document.archive().objectExists(kindOfId(change.objectId), change.objectId)) {
        // Deleted while the item view had the focus: the object is gone
        // from the archive, so its node goes too (a node left behind
        // would show an object that no longer exists). The tree's
        // current node is that item: its parent is selected instead.
        bool holdsCurrent = false;
        for (const QTreeWidgetItem* up = currentItem(); up != nullptr && !holdsCurrent; up = up->parent())
            holdsCurrent = up == node;
        const int32_t parentId = idOf(node->parent());
        removeNode(node);
        if (holdsCurrent) {
            m_document.resetPendingChange();
            selectNode(parentId);
        }
    }
    m_document.refreshProtectedIds();
    refreshColours();
}

// --- searches ------------------------------------------------------------------

void CViewTree::addSearchResultNode(const QString& searchText)
{
    // Numbers count up and are not given again when a search node is removed: the first two
    // searches get kFirstSearchId and kFirstSearchId + 1.
    const int32_t id = kFirstSearchId + m_searchCount++;
    // Both markers are replaced in one call, so a "%1" or "%2" typed in the searched text stays
    // plain text.
    const QString text = QStringLiteral("%1 '%2'").arg(m_document.translate(u"STR_SEARCHRESULT"), searchText);
    QTreeWidgetItem* node = makeNode(id, text, CIconSet::kSearchResult);
    // Text and style are stored before the node becomes current, because the results list reads
    // them from the node as soon as it is shown.
    node->setData(0, kSearchTextRole, searchText);
    node->setData(0, kSearchModeRole, 1);
    {
        FlagGuard guard(m_filling);
        appendNode(nullptr, node);
    }
    setCurrentItem(node);
    scrollToItem(node, QAbstractItemView::PositionAtTop);
}

// Keeps one search node for a search whose text changes: the first text makes it, later ones
// rewrite it, and an empty one removes it. m_liveSearchId is 0 while there is none.
void CViewTree::showLiveSearch(const QString& searchText)
{
    QTreeWidgetItem* node = m_liveSearchId != 0 ? existingNode(m_liveSearchId) : nullptr;
    if (searchText.isEmpty()) {
        if (node == nullptr)
            return;
        // Asked before the removal, after which another node may be current. If the results were
        // on show, the root takes their place.
        const bool current = currentItem() == node;
        removeNode(node);
        m_liveSearchId = 0;
        if (current)
            selectNode(0);
        return;
    }
    if (node == nullptr) {
        addSearchResultNode(searchText);
        // addSearchResultNode has just made its node current, so the current identifier is the new
        // one.
        m_liveSearchId = currentId();
        return;
    }
    // The new text goes in first: both ways below lead to showSelection, and the list then
    // searches for what the node holds.
    node->setData(0, kSearchTextRole, searchText);
    node->setText(0, QStringLiteral("%1 '%2'").arg(m_document.translate(u"STR_SEARCHRESULT"), searchText));
    if (currentItem() != node) {
        setCurrentItem(node);
    } else {
        CountGuard quiet(m_quiet);
        recordSelection();
        showSelection();
    }
}

QString CViewTree::searchText(int32_t id) const
{
    const QTreeWidgetItem* node = CCommandTable::isSearchNodeId(id) ? existingNode(id) : nullptr;
    return node != nullptr ? node->data(0, kSearchTextRole).toString() : QString();
}

int CViewTree::searchViewMode(int32_t id) const
{
    const QTreeWidgetItem* node = CCommandTable::isSearchNodeId(id) ? existingNode(id) : nullptr;
    // 1 is also the style a new search node starts with, so an unknown identifier gives the same
    // answer as a fresh search.
    return node != nullptr ? node->data(0, kSearchModeRole).toInt() : 1;
}

void CViewTree::setSearchViewMode(int32_t id, int mode)
{
    if (QTreeWidgetItem* node = CCommandTable::isSearchNodeId(id) ? existingNode(id) : nullptr)
        node->setData(0, kSearchModeRole, mode);
}

// --- paste, lock ------------------------------------------------------------------

void CViewTree::showPasted(int32_t sourceId, int32_t targetId, bool moved)
{
    // Brings the tree in line with a paste and selects the target. A copied object gets a new
    // node; a moved one takes its subtree along, and its old node is removed.
    QTreeWidgetItem* target = findNode(targetId);
    if (target == nullptr) {
        rebuild(targetId);
        return;
    }
    if (moved) {
        QTreeWidgetItem* source = existingNode(sourceId);
        if (source != nullptr && source->parent() != target) {
            // A target not filled yet gets no copy of the node: its first fill reads the moved
            // object from the archive. A source already below the target stays untouched.
            const bool filled = target->data(0, kFilledRole).toBool();
            QTreeWidgetItem* copy = filled ? copyNodeWithSubtree(source, target) : nullptr;
            if (copy != nullptr && source->isExpanded())
                expandQuietly(copy);
            // The copy (if any) took over the identifiers; the old nodes go.
            removeNode(source);
        } else if (source == nullptr) {
            // A source whose node was never made (a search result from a
            // branch not opened yet): the target's new child gets its node.
            addMissingChildren(target);
        }
    } else {
        addMissingChildren(target);
    }
    m_document.refreshProtectedIds();
    refreshColours();
    selectNode(targetId);
}

bool CViewTree::isProtectedCategory(const QTreeWidgetItem* node) const
{
    // Null is allowed so that a walk up the parents can end above the root without a test of its
    // own.
    if (node == nullptr)
        return false;
    const int32_t id = idOf(node);
    return kindOfId(id) == CKestrovaDoc::NodeCategory && m_document.isProtectedId(id);
}

// Closes the protected categories in three steps: first the one around the selection, then all
// those visible from the top down, and last a check that the selection did not end up hidden in
// one of them.
void CViewTree::collapseProtectedBranches()
{
    refreshColours();
    QTreeWidgetItem* selected = currentItem();
    QTreeWidgetItem* start = nullptr;
    if (selected != nullptr) {
        const int32_t id = idOf(selected);
        const int kind = kindOfId(id);
        if (kind == CKestrovaDoc::NodeCategory && isProtectedCategory(selected))
            start = selected;
        else if (kind == CKestrovaDoc::NodeItem && m_document.isProtectedId(id) &&
                 isProtectedCategory(selected->parent()))
            start = selected->parent();
    }
    if (start != nullptr) {
        QTreeWidgetItem* outermost = start;
        // Climbs an unbroken run of protected categories: with a protected "Cards" inside a
        // protected "Private", it is "Private" that is closed and becomes current.
        while (isProtectedCategory(outermost->parent()))
            outermost = outermost->parent();
        outermost->setExpanded(false);
        if (currentItem() != outermost)
            setCurrentItem(outermost);
        else
            recordSelection();
    }
    std::vector<QTreeWidgetItem*> pending;
    for (int i = 0; i < topLevelItemCount(); ++i)
        pending.push_back(topLevelItem(i));
    while (!pending.empty()) {
        QTreeWidgetItem* node = pending.back();
        pending.pop_back();
        if (!node->isExpanded())
            continue; // nothing below it is visible
        // Closed without looking at its children, which are out of sight from now on.
        if (isProtectedCategory(node)) {
            node->setExpanded(false);
            continue;
        }
        for (int c = 0; c < node->childCount(); ++c)
            pending.push_back(node->child(c));
    }
    // A selection left inside a collapsed protected category (an unprotected
    // entry there, or a protected one below an unprotected gap) would stay
    // current while hidden, its content still on show: the outermost such
    // category becomes the current node, as a collapse that hides the
    // selection selects the collapsed node.
    QTreeWidgetItem* hiddenBy = nullptr;
    // The walk goes on to the root and keeps the last match, which is the outermost. An entry in
    // an unprotected "Notes" below a closed, protected "Private" hands the selection to "Private".
    for (QTreeWidgetItem* up = currentItem() != nullptr ? currentItem()->parent() : nullptr; up != nullptr;
         up = up->parent()) {
        if (!up->isExpanded() && isProtectedCategory(up))
            hiddenBy = up;
    }
    if (hiddenBy != nullptr)
        setCurrentItem(hiddenBy);
}

// --- expansion -----------------------------------------------------------------------

bool CViewTree::requestExpansion(QTreeWidgetItem* node, bool expand)
{
    // The one way for taps and keys to open or close a node, with the password asked first where
    // needed. The result is false when the node could not be brought to the wanted state, as when
    // the password was not given.
    if (node == nullptr)
        return false;
    const int32_t id = idOf(node);
    if (!expand) {
        if (id == 0 && node->parent() == nullptr)
            return false; // the root stays open
        node->setExpanded(false);
        return true;
    }
    if (node->isExpanded())
        return true;
    if (kindOfId(id) == CKestrovaDoc::NodeCategory && m_document.needsPassword(id)) {
        if (!m_frame.commands().ensureUnlocked(id))
            return false;
        // The lock pane was on show for the current node, which stays current; no signal comes, so
        // it is shown again here.
        if (currentItem() == node) {
            // The other pane shows the unlocked content now.
            CountGuard quiet(m_quiet);
            recordSelection();
            showSelection();
        }
    }
    ensureFilled(node);
    // setExpanded calls onExpanded before it returns. m_approved lets this one node through there,
    // and is cleared at once so that later expansions are checked again.
    m_approved = node;
    node->setExpanded(true);
    m_approved = nullptr;
    return true;
}

// Catches expansions however they began. The node is filled in any case; a locked category that
// neither m_quiet nor m_approved lets through is closed again and sent through requestExpansion,
// which asks for the password and may open it a second time.
void CViewTree::onExpanded(QTreeWidgetItem* node)
{
    if (m_filling)
        return;
    ensureFilled(node);
    const int32_t id = idOf(node);
    if (m_quiet > 0 || node == m_approved || kindOfId(id) != CKestrovaDoc::NodeCategory ||
        !m_document.needsPassword(id))
        return;
    // An expansion that did not pass the check: undo it and ask.
    {
        FlagGuard guard(m_filling);
        node->setExpanded(false);
    }
    requestExpansion(node, true);
}

void CViewTree::onCollapsed(QTreeWidgetItem* node)
{
    // The root stays open.
    if (!m_filling && idOf(node) == 0 && node->parent() == nullptr) {
        // With m_filling set, onExpanded ignores the expansion made here.
        FlagGuard guard(m_filling);
        node->setExpanded(true);
    }
}

// --- input -------------------------------------------------------------------------------

CViewTree::HitPart CViewTree::hitTest(const QPoint& pos, QTreeWidgetItem** node) const
{
    *node = itemAt(pos);
    if (*node == nullptr)
        return HitPart::None;
    const QRect cell = visualItemRect(*node);
    // With the cell starting at 40, icons 16 wide, an indentation of 20 and a text 50 wide,
    // iconRight is 60 and textRight 116. Positions 20 to 39 are the button, 40 to 59 the icon, 60
    // to 116 the label; further right is none, though *node is still set.
    const int iconRight = cell.left() + iconSize().width() + 4;
    const int textRight = iconRight + fontMetrics().horizontalAdvance((*node)->text(0)) + 6;
    if (pos.x() < cell.left())
        return pos.x() >= cell.left() - indentation() ? HitPart::Button : HitPart::None;
    if (pos.x() < iconRight)
        return HitPart::Icon;
    if (pos.x() <= textRight)
        return HitPart::Label;
    return HitPart::None;
}

// Replaces Qt's handling for taps on a node. The button toggles without selecting, the icon
// selects, and the label selects and toggles; a tap beside these parts goes to Qt.
void CViewTree::mousePressEvent(QMouseEvent* event)
{
    QTreeWidgetItem* node = nullptr;
    const HitPart part = hitTest(event->position().toPoint(), &node);
    if (part == HitPart::None) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // Comes first, because gaining the focus makes the tree the active view, and recordSelection
    // writes the current object only then.
    setFocus(Qt::MouseFocusReason);
    event->accept();
    if (part == HitPart::Button) {
        if (node->childCount() > 0 || node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator)
            requestExpansion(node, !node->isExpanded());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return; // the context menu selects the node itself
    // Selected first without showing, then shown as a plain tap.
    {
        FlagGuard suppress(m_suppressShow);
        const bool wasInitialised = m_initialised;
        m_initialised = false;
        if (currentItem() != node)
            setCurrentItem(node);
        else
            recordSelection();
        m_initialised = wasInitialised;
    }
    {
        CountGuard quiet(m_quiet);
        showSelection();
    }
    viewport()->update();
    // The root is left out, as it stays open.
    if (part == HitPart::Label && !(idOf(node) == 0 && node->parent() == nullptr) && existingNode(idOf(node)) == node)
        requestExpansion(node, !node->isExpanded());
}

// Qt sends the second press of a double click here and not to mousePressEvent, so accepting it
// leaves a double tap with a single toggle.
void CViewTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidgetItem* node = nullptr;
    if (hitTest(event->position().toPoint(), &node) == HitPart::None)
        QTreeWidget::mouseDoubleClickEvent(event);
    else
        event->accept(); // the first tap already acted
}

// Sends the expansion keys through requestExpansion, so a locked category asks for its password
// before it opens. The asterisk opens just the current node, where Qt would open the whole branch.
void CViewTree::keyPressEvent(QKeyEvent* event)
{
    QTreeWidgetItem* node = currentItem();
    if (node != nullptr) {
        const bool canExpand = node->childCount() > 0 || node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Asterisk:
            requestExpansion(node, true);
            event->accept();
            return;
        case Qt::Key_Right:
            // On an open node, or one with nothing below it, the key goes to Qt, which moves the
            // selection. Left does the same on a closed node.
            if (canExpand && !node->isExpanded()) {
                requestExpansion(node, true);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Minus:
            requestExpansion(node, false);
            event->accept();
            return;
        case Qt::Key_Left:
            if (node->isExpanded()) {
                requestExpansion(node, false);
                event->accept();
                return;
            }
            break;
        default: break;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void CViewTree::onArchiveTitleChanged()
{
    if (QTreeWidgetItem* root = existingNode(0))
        root->setText(0, rootText());
    const int kind = kindOfId(currentId());
    // The root and the search nodes have the archive title in the header bar, so it has to follow
    // the new title.
    if (kind == CKestrovaDoc::NodeRoot || kind == CKestrovaDoc::NodeSearch)
        m_frame.setHeaderBarText(rootText(), CIconSet::kArchive);
}

void CViewTree::onPaneShown()
{
    if (QTreeWidgetItem* node = currentItem())
        scrollToItem(node);
}

void CViewTree::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    // Set before recording, so that the tree's node also becomes the document's current object.
    m_document.selection().setActiveView(CKestrovaDoc::ViewTree);
    if (currentItem() != nullptr)
        recordSelection();
}

void CViewTree::contextMenuEvent(QContextMenuEvent* event)
{
    // The Menu key opens the menu of the current node, at the node.
    QTreeWidgetItem* node = nullptr;
    QPoint globalPos = event->globalPos();
    // A menu opened by key has no useful mouse position: the middle of the current row is used,
    // converted from viewport to screen coordinates.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        node = currentItem();
        if (node != nullptr)
            globalPos = viewport()->mapToGlobal(visualItemRect(node).center());
    } else {
        node = itemAt(event->pos());
    }
    if (node == nullptr)
        return;
    setFocus(Qt::PopupFocusReason);
    m_document.selection().setActiveView(CKestrovaDoc::ViewTree);
    QTreeWidgetItem* previous = currentItem();
    // An identifier is kept, not the node, since the command chosen in the menu may delete that
    // node.
    const int32_t previousId = idOf(previous);
    // While this is set, onCurrentChanged records a new node without showing it, so the menu's
    // commands act on the node and the panes keep their content.
    m_restorePending = previous != nullptr && previous != node;
    m_restoreId = previousId;
    if (m_restorePending)
        setCurrentItem(node); // recorded, not shown
    else
        recordSelection();
    const int32_t menuId = idOf(node);
    // The steps below count on this call returning after the chosen command has run.
    m_frame.showContextMenu(
        {0, CmdNewItem, CmdNewCategory, 0, CmdCut, CmdCopy, CmdPaste, 0, CmdDelete, 0, CmdProperties}, globalPos);
    // The node was selected only for its menu: the previous one comes back
    // (shown again only when it is not the one the panes still show). A
    // command that selected a node of its own (the new item or category it
    // made, the parent of what it deleted) keeps its selection: going back
    // would show, and edit, another node than the one just made.
    const bool movedByCommand = currentItem() != nullptr && idOf(currentItem()) != menuId;
    if (m_restorePending && movedByCommand) {
        // Selected while the restore was pending: recorded, and shown unless
        // the command showed it itself (a new item open for editing).
        m_restorePending = false;
        CountGuard quiet(m_quiet);
        recordSelection();
        if (m_document.selection().shownItemId() != idOf(currentItem()))
            showSelection();
    } else if (m_restorePending) {
        // Read again from the member, which applyDeleted may have set to the parent of a deleted
        // node.
        const int32_t restoreId = m_restoreId;
        QTreeWidgetItem* back = existingNode(restoreId);
        if (back != nullptr && back != currentItem()) {
            // The panes still show the previous node, so making it current again needs recording
            // but no new layout.
            FlagGuard suppress(m_suppressShow);
            setCurrentItem(back);
        }
        m_restorePending = false;
        // Another node than the one before the menu is current now, and the panes do not show it
        // yet.
        if (restoreId != previousId) {
            recordSelection();
            showSelection();
        }
    }
    viewport()->update();
}
