#include "app/views/CViewTree.h"

#include <QContextMenuEvent>
#include <QFocusEvent>

#include <algorithm>
#include <vector>

#include "app/CCommandTable.h"
#include "app/CIconSet.h"
#include "app/CTapAndHoldFilter.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CommandId.h"
#include "app/TextConversion.h"
#include "app/views/CViewItem.h"

namespace {

bool lessByName(const DLString& a, const DLString& b)
{
    return QString::compare(toQString(a), toQString(b), Qt::CaseInsensitive) < 0;
}

class FillGuard {
public:
    explicit FillGuard(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~FillGuard() { m_flag = m_old; }
    FillGuard(const FillGuard&) = delete;
    FillGuard& operator=(const FillGuard&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

} // namespace

CViewTree::CViewTree(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent)
    : QTreeWidget(parent), m_document(document), m_frame(frame)
{
    setObjectName(QStringLiteral("viewTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    CTapAndHoldFilter::install(viewport());
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { onCurrentChanged(current); });
    connect(this, &QTreeWidget::itemExpanded, this, &CViewTree::onExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CViewTree::onCollapsed);
}

int CViewTree::kindOfId(int32_t id)
{
    if (CCommandTable::isSearchNodeId(id))
        return CKestrovaDoc::NodeSearch;
    return id == 0 ? CKestrovaDoc::NodeRoot : DataLib::kindOfId(id);
}

QString CViewTree::rootText() const
{
    const QString title = m_document.archiveTitle();
    return title.isEmpty() ? m_document.translate(u"STR_NEW_WALLET") : title;
}

QTreeWidgetItem* CViewTree::makeNode(int32_t id, const QString& text, int icon, bool bold)
{
    auto* node = new QTreeWidgetItem;
    node->setText(0, text);
    node->setIcon(0, CIconSet::instance().icon(icon));
    node->setData(0, kIdRole, id);
    if (bold) {
        QFont f = font();
        f.setBold(true);
        node->setFont(0, f);
    }
    return node;
}

void CViewTree::fill(QTreeWidgetItem* node, int32_t categoryId, int budget)
{
    if (budget < 0)
        return;
    DataLib& archive = m_document.archive();
    std::vector<Category*> categories = archive.listCategories(categoryId);
    std::stable_sort(categories.begin(), categories.end(),
                     [](const Category* a, const Category* b) { return lessByName(a->name(), b->name()); });
    for (const Category* category : categories) {
        QTreeWidgetItem* child = makeNode(category->id(), toQString(category->name()), category->icon(), true);
        node->addChild(child);
        fill(child, category->id(), budget - 1);
    }
    std::vector<::Item*> items = archive.listItems(categoryId);
    std::stable_sort(items.begin(), items.end(),
                     [](const ::Item* a, const ::Item* b) { return lessByName(a->name(), b->name()); });
    for (const ::Item* item : items)
        node->addChild(makeNode(item->id(), toQString(item->name()), item->icon(), false));
}

void CViewTree::insertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* node)
{
    // Categories before items, each group by name ignoring case.
    const int kind = kindOfId(node->data(0, kIdRole).toInt());
    int at = 0;
    for (; at < parent->childCount(); ++at) {
        const QTreeWidgetItem* sibling = parent->child(at);
        const int siblingKind = kindOfId(sibling->data(0, kIdRole).toInt());
        if (siblingKind == kind && QString::compare(node->text(0), sibling->text(0), Qt::CaseInsensitive) < 0)
            break;
        if (kind == CKestrovaDoc::NodeCategory && siblingKind == CKestrovaDoc::NodeItem)
            break;
    }
    parent->insertChild(at, node);
}

void CViewTree::onInitialUpdate()
{
    {
        FillGuard guard(m_filling);
        clear();
        m_searchCount = 0;
        QFont bold = font();
        bold.setBold(true);
        QFont normal = font();
        normal.setBold(false);
        m_frame.setTreeFonts(bold, normal);

        QTreeWidgetItem* root = makeNode(0, rootText(), CIconSet::kArchive, false);
        addTopLevelItem(root);
        fill(root, 0, kFillDepth);
        root->setExpanded(true);
        m_document.resetPendingChange();
    }
    m_frame.setHeaderBarText(rootText(), CIconSet::kArchive);
    applyColours();
}

void CViewTree::rebuild(int32_t selectId)
{
    {
        FillGuard guard(m_filling);
        // The search nodes stay as they are.
        std::vector<QTreeWidgetItem*> searches;
        while (topLevelItemCount() > 1)
            searches.push_back(takeTopLevelItem(1));
        clear();
        QTreeWidgetItem* root = makeNode(0, rootText(), CIconSet::kArchive, false);
        addTopLevelItem(root);
        fill(root, 0, kFillDepth);
        root->setExpanded(true);
        for (QTreeWidgetItem* search : searches)
            addTopLevelItem(search);
    }
    if (!selectNode(selectId))
        selectNode(0);
}

QTreeWidgetItem* CViewTree::findNode(int32_t id) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        std::vector<QTreeWidgetItem*> stack{topLevelItem(i)};
        while (!stack.empty()) {
            QTreeWidgetItem* node = stack.back();
            stack.pop_back();
            if (node->data(0, kIdRole).toInt() == id)
                return node;
            for (int c = node->childCount() - 1; c >= 0; --c)
                stack.push_back(node->child(c));
        }
    }
    return nullptr;
}

int32_t CViewTree::currentId() const
{
    const QTreeWidgetItem* node = currentItem();
    return node != nullptr ? node->data(0, kIdRole).toInt() : 0;
}

bool CViewTree::selectNode(int32_t id)
{
    QTreeWidgetItem* node = findNode(id);
    if (node == nullptr)
        return false;
    for (QTreeWidgetItem* up = node->parent(); up != nullptr; up = up->parent())
        up->setExpanded(true);
    if (currentItem() == node) {
        recordSelection();
        showSelection();
    } else {
        setCurrentItem(node);
    }
    node->setExpanded(true);
    scrollToItem(node);
    return true;
}

void CViewTree::addSearchResultNode(const QString& searchText)
{
    const int32_t id = kFirstSearchId + m_searchCount++;
    const QString text = QStringLiteral("%1 '%2'").arg(m_document.translate(u"STR_SEARCHRESULT"), searchText);
    QTreeWidgetItem* node = makeNode(id, text, CIconSet::kSearchResult, false);
    {
        FillGuard guard(m_filling);
        addTopLevelItem(node);
    }
    setCurrentItem(node);
    scrollToItem(node, QAbstractItemView::PositionAtTop);
}

void CViewTree::onArchiveTitleChanged()
{
    if (QTreeWidgetItem* root = findNode(0))
        root->setText(0, rootText());
    const int kind = kindOfId(currentId());
    if (kind == CKestrovaDoc::NodeRoot || kind == CKestrovaDoc::NodeSearch)
        m_frame.setHeaderBarText(rootText(), CIconSet::kArchive);
}

void CViewTree::removeNode(QTreeWidgetItem* node)
{
    FillGuard guard(m_filling);
    delete node;
}

void CViewTree::onUpdate(CPaneView* sender)
{
    (void)sender;
    const CKestrovaDoc::PendingChange change = m_document.pendingChange();
    const CKestrovaDoc::Selection& selection = m_document.selection();
    switch (change.kind) {
    case CKestrovaDoc::ChangeAdded: {
        QTreeWidgetItem* parent = findNode(change.parentId);
        if (parent == nullptr)
            break;
        const bool category = kindOfId(change.objectId) == CKestrovaDoc::NodeCategory;
        QTreeWidgetItem* node = makeNode(change.objectId, change.name, change.icon < 0 ? 0 : change.icon, category);
        {
            FillGuard guard(m_filling);
            insertSorted(parent, node);
        }
        parent->setExpanded(true);
        const bool listAlone = m_frame.paneKind(0) == CPaneView::KindList && m_frame.paneKind(1) == 0;
        if (!listAlone)
            setCurrentItem(node);
        m_document.refreshProtectedIds();
        if (!category) {
            if (CViewItem* item = m_frame.viewItem())
                item->editNextShown();
        }
        break;
    }
    case CKestrovaDoc::ChangeChanged:
        if (QTreeWidgetItem* node = findNode(change.objectId)) {
            if (!change.name.isEmpty())
                node->setText(0, change.name);
            if (change.icon != -1)
                node->setIcon(0, CIconSet::instance().icon(change.icon));
        }
        break;
    case CKestrovaDoc::ChangeDeleted:
        if (selection.activeView == CKestrovaDoc::ViewList || selection.activeView == CKestrovaDoc::ViewSearch) {
            if (QTreeWidgetItem* node = findNode(change.objectId))
                removeNode(node);
        } else if (selection.activeView == CKestrovaDoc::ViewTree) {
            if (QTreeWidgetItem* node = currentItem()) {
                QTreeWidgetItem* parent = node->parent();
                if (m_restorePending)
                    m_restoreId = parent != nullptr ? parent->data(0, kIdRole).toInt() : 0;
                removeNode(node);
                m_document.resetPendingChange();
                if (parent != nullptr && parent != currentItem())
                    setCurrentItem(parent);
                else if (parent == nullptr)
                    selectNode(0);
                else
                    selectNode(parent->data(0, kIdRole).toInt());
            }
        }
        m_document.refreshProtectedIds();
        break;
    case CKestrovaDoc::ChangeSelect:
        if (QTreeWidgetItem* node = currentItem()) {
            node->setExpanded(true);
            recordSelection();
        }
        break;
    case CKestrovaDoc::ChangeNone: break;
    default:
        if (currentItem() != nullptr)
            recordSelection();
        m_document.refreshProtectedIds();
        break;
    }
    m_document.resetPendingChange();
    if (QTreeWidgetItem* root = findNode(0))
        root->setText(0, rootText());
    applyColours();
}

void CViewTree::onPaneShown()
{
    if (QTreeWidgetItem* node = currentItem())
        scrollToItem(node);
}

void CViewTree::onCurrentChanged(QTreeWidgetItem* current)
{
    if (m_filling || current == nullptr)
        return;
    recordSelection();
    if (!m_suppressShow)
        showSelection();
    applyColours();
}

void CViewTree::recordSelection()
{
    const QTreeWidgetItem* node = currentItem();
    if (node == nullptr)
        return;
    CKestrovaDoc::Selection& s = m_document.selection();
    const int32_t id = node->data(0, kIdRole).toInt();
    const int kind = kindOfId(id);
    s.treeNodeId = id;
    s.treeNodeKind = kind;
    const QTreeWidgetItem* parent = node->parent();
    s.treeNodeHasParent = parent != nullptr;
    s.treeParentId = parent != nullptr ? parent->data(0, kIdRole).toInt() : 0;
    if (s.activeView == CKestrovaDoc::ViewTree) {
        s.currentId = id;
        s.currentKind = kind;
    }
}

void CViewTree::showSelection()
{
    const CKestrovaDoc::Selection& s = m_document.selection();
    DataLib& archive = m_document.archive();

    // The header bar shows the current category.
    if (s.treeNodeKind == CKestrovaDoc::NodeCategory) {
        if (const Category* category = archive.findCategory(s.treeNodeId))
            m_frame.setHeaderBarText(toQString(category->name()), category->icon());
    } else if (s.treeNodeKind == CKestrovaDoc::NodeItem && s.treeParentId != 0) {
        if (const Category* category = archive.findCategory(s.treeParentId))
            m_frame.setHeaderBarText(toQString(category->name()), category->icon());
    } else {
        m_frame.setHeaderBarText(rootText(), CIconSet::kArchive);
    }

    auto& history = m_document.selection().layoutHistory;
    const int pane0 = m_frame.paneKind(0);
    const int pane1 = m_frame.paneKind(1);
    const bool onePane = pane1 == 0;
    if (s.treeNodeKind == CKestrovaDoc::NodeSearch) {
        if (onePane) {
            if (pane0 != KindSearchResult)
                history.emplace_back(pane0, pane1);
            m_frame.showLayout(KindSearchResult, 0);
        } else {
            m_frame.showLayout(KindTree, KindSearchResult);
        }
    } else if (s.treeNodeKind == CKestrovaDoc::NodeItem) {
        if (onePane || m_document.settings().flag(CSettings::ShowingItemFullScreen)) {
            if (!(pane0 == KindItem && onePane))
                history.emplace_back(pane0, pane1);
            m_frame.showLayout(KindItem, 0);
        } else {
            m_frame.showLayout(KindTree, KindItem);
        }
        if (CViewItem* item = m_frame.viewItem())
            item->onInitialUpdate();
    } else if (s.treeNodeId != 0 && m_document.needsPassword(s.treeNodeId)) {
        if (!onePane)
            m_frame.showLayout(KindTree, KindCategoryLock);
    } else if (history.empty()) {
        if (!onePane)
            m_frame.showLayout(KindTree, KindList);
        else if (pane0 == KindList)
            m_frame.showLayout(KindList, 0);
        else
            m_frame.showLayout(KindTree, 0);
    } else {
        const std::pair<int, int> previous = history.back();
        history.pop_back();
        m_frame.showLayout(previous.first, previous.second);
    }
    m_frame.updateAllViews(this);
}

void CViewTree::applyColours()
{
    // Entry colours apply while a node is selected; otherwise the style's.
    const bool coloured = currentItem() != nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        std::vector<QTreeWidgetItem*> stack{topLevelItem(i)};
        while (!stack.empty()) {
            QTreeWidgetItem* node = stack.back();
            stack.pop_back();
            const int32_t id = node->data(0, kIdRole).toInt();
            if (coloured)
                node->setForeground(0, m_frame.entryTextColour(id, kindOfId(id)));
            else
                node->setData(0, Qt::ForegroundRole, QVariant());
            for (int c = 0; c < node->childCount(); ++c)
                stack.push_back(node->child(c));
        }
    }
}

void CViewTree::onExpanded(QTreeWidgetItem* node)
{
    if (m_filling)
        return;
    const int32_t id = node->data(0, kIdRole).toInt();
    if (kindOfId(id) != CKestrovaDoc::NodeCategory || !m_document.needsPassword(id))
        return;
    FillGuard guard(m_filling);
    if (!m_frame.commands().ensureUnlocked(id)) {
        node->setExpanded(false);
        return;
    }
    if (currentItem() == node) {
        // The other pane shows the unlocked content now.
        recordSelection();
        m_filling = false;
        showSelection();
    }
}

void CViewTree::onCollapsed(QTreeWidgetItem* node)
{
    // The root stays open.
    if (!m_filling && node->data(0, kIdRole).toInt() == 0 && node->parent() == nullptr) {
        FillGuard guard(m_filling);
        node->setExpanded(true);
    }
}

void CViewTree::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    CKestrovaDoc::Selection& s = m_document.selection();
    s.activeView = CKestrovaDoc::ViewTree;
    if (currentItem() != nullptr)
        recordSelection();
}

void CViewTree::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* node = itemAt(event->pos());
    if (node == nullptr)
        return;
    setFocus(Qt::PopupFocusReason);
    m_document.selection().activeView = CKestrovaDoc::ViewTree;
    QTreeWidgetItem* previous = currentItem();
    const int32_t previousId = previous != nullptr ? previous->data(0, kIdRole).toInt() : 0;
    m_restorePending = previous != nullptr && previous != node;
    m_restoreId = previousId;
    if (m_restorePending) {
        m_suppressShow = true;
        setCurrentItem(node);
        m_suppressShow = false;
    } else {
        recordSelection();
    }
    m_frame.showContextMenu({0, CmdNewItem, CmdNewCategory, 0, CmdCut, CmdCopy, CmdPaste, 0, CmdDelete, 0,
                             CmdProperties},
                            event->globalPos());
    // The node was selected only for its menu: the previous one comes back
    // (shown again only when it is not the one the panes still show).
    if (m_restorePending) {
        m_restorePending = false;
        QTreeWidgetItem* back = findNode(m_restoreId);
        if (back != nullptr && back != currentItem()) {
            m_suppressShow = m_restoreId == previousId;
            setCurrentItem(back);
            m_suppressShow = false;
        }
    }
}
