/*
 * Keeps a tree of nodes that stand for archive entries, finds a node by its identifier and holds
 * children in order. makeNode creates a node outside the tree; appendNode or insertSorted puts it
 * in and records its subtree in m_index, and removeNode takes it out of both. The order comes from
 * the entries' names in the archive, not from the node texts, so an entry has to be renamed there
 * before placeSorted or sortChildren runs. Methods that move, copy or delete nodes set m_filling
 * and put back its earlier value, so that they can be nested.
 */
#include "app/views/CTreeViewBase.h"

#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

#include "app/CCommandTable.h"
#include "app/CIconSet.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/TextConversion.h"
#include "app/controls/ColourRef.h"

namespace {

// A node: its identifier, and the colour and weight worked out from the
// view each time they are asked for.
class CTreeNode : public QTreeWidgetItem {
public:
    CTreeNode(int32_t id, bool category) : QTreeWidgetItem(UserType), m_id(id), m_category(category) {}

    int32_t id() const noexcept { return m_id; }
    bool isCategory() const noexcept { return m_category; }

    // The identifier and the text colour are answered from the member and the view and are not
    // stored as item data; other roles go to the base class. An empty foreground leaves the colour
    // to the style.
    QVariant data(int column, int role) const override
    {
        if (column == 0) {
            // The cast relies on these nodes being put into a CTreeViewBase; the pointer is null
            // while a node is outside a tree.
            const auto* view = static_cast<const CTreeViewBase*>(treeWidget());
            switch (role) {
            case CTreeViewBase::kIdRole: return m_id;
            case Qt::ForegroundRole:
                if (view == nullptr || view->currentItem() == nullptr)
                    return QVariant();
                return QBrush(view->entryColour(m_id));
            default: break;
            }
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    int32_t m_id;
    bool m_category;
};

// The current node keeps its entry colour: the selection behind it is a
// light shade (set on the view's palette) so that the coloured text stays
// readable.
class CNodeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if ((option->state & QStyle::State_Selected) == 0)
            return;
        // Selected text is drawn with HighlightedText and not with the foreground brush, so the
        // entry's colour is copied there, for an active and an inactive window alike.
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (!foreground.canConvert<QBrush>())
            return;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            option->palette.setBrush(group, QPalette::HighlightedText, foreground.value<QBrush>());
    }
};

} // namespace

CTreeViewBase::CTreeViewBase(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent)
    : QTreeWidget(parent), m_document(document), m_frame(frame)
{
    // The view does not take ownership of a delegate; the parent passed here deletes it.
    setItemDelegate(new CNodeDelegate(this));
    QPalette shades = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor base = shades.color(group, QPalette::Base);
        const QColor highlight = shades.color(group, QPalette::Highlight);
        // Three parts background to one part highlight: 255 and 51 give (255 * 3 + 51) / 4 = 204.
        const auto mix = [](int a, int b) { return (a * 3 + b) / 4; };
        shades.setColor(group, QPalette::Highlight,
                        QColor(mix(base.red(), highlight.red()), mix(base.green(), highlight.green()),
                               mix(base.blue(), highlight.blue())));
        shades.setColor(group, QPalette::HighlightedText, shades.color(group, QPalette::Text));
    }
    setPalette(shades);
    m_normalFont = font();
    m_boldFont = font();
    m_boldFont.setBold(true);
}

CTreeViewBase::~CTreeViewBase() = default;

int CTreeViewBase::kindOfId(int32_t id)
{
    // Search identifiers are sorted out first, and 0 is the root; the rest is left to DataLib,
    // whose numbers callers compare with the Node constants.
    if (CCommandTable::isSearchNodeId(id))
        return CKestrovaDoc::NodeSearch;
    return id == 0 ? CKestrovaDoc::NodeRoot : DataLib::kindOfId(id);
}

int32_t CTreeViewBase::idOf(const QTreeWidgetItem* node)
{
    return node != nullptr ? node->data(0, kIdRole).toInt() : 0;
}

QTreeWidgetItem* CTreeViewBase::existingNode(int32_t id) const
{
    return m_index.value(id, nullptr);
}

int32_t CTreeViewBase::currentId() const
{
    return idOf(currentItem());
}

QColor CTreeViewBase::entryColour(int32_t id) const
{
    CSettings::Key key =
        kindOfId(id) == CKestrovaDoc::NodeItem ? CSettings::ColorTextItem : CSettings::ColorTextCategory;
    // Protection outranks the kind: a protected item takes the protected colour, not the item
    // colour.
    if (m_protected.contains(id))
        key = CSettings::ColorTextEncrypt;
    return colourFromRef(static_cast<uint32_t>(m_document.settings().number(key)));
}

void CTreeViewBase::refreshColours()
{
    const std::vector<int32_t>& ids = m_document.protectedIds();
    m_protected = QSet<int32_t>(ids.begin(), ids.end());
    viewport()->update();
}

void CTreeViewBase::setTreeFont(const QFont& font)
{
    setFont(font);
    m_normalFont = font;
    m_normalFont.setBold(false);
    m_boldFont = font;
    m_boldFont.setWeight(QFont::Bold);
}

// Hides QObject::objectName inside this class, so the widget's own name needs the qualified call.
QString CTreeViewBase::objectName(int32_t id) const
{
    const DataLib& archive = m_document.archive();
    switch (kindOfId(id)) {
    case CKestrovaDoc::NodeCategory:
        if (const Category* category = archive.findCategory(id))
            return toQString(category->name());
        break;
    case CKestrovaDoc::NodeItem:
        if (const Item* item = archive.itemById(id))
            return toQString(item->name());
        break;
    default: break;
    }
    return QString();
}

QTreeWidgetItem* CTreeViewBase::makeNode(int32_t id, const QString& text, int icon)
{
    const bool category = kindOfId(id) == CKestrovaDoc::NodeCategory;
    auto* node = new CTreeNode(id, category);
    node->setText(0, text);
    node->setIcon(0, CIconSet::instance().icon(icon));
    if (category)
        node->setFont(0, m_boldFont);
    return node;
}

void CTreeViewBase::indexSubtree(QTreeWidgetItem* node)
{
    std::vector<QTreeWidgetItem*> pending{node};
    while (!pending.empty()) {
        QTreeWidgetItem* next = pending.back();
        pending.pop_back();
        // insert replaces an entry with the same identifier, so the node indexed last is the one
        // found.
        m_index.insert(idOf(next), next);
        for (int c = 0; c < next->childCount(); ++c)
            pending.push_back(next->child(c));
    }
}

void CTreeViewBase::appendNode(QTreeWidgetItem* parent, QTreeWidgetItem* node)
{
    if (parent != nullptr)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    indexSubtree(node);
}

namespace {

// Categories come first, then items, then anything else.
int rankOf(int kind)
{
    return kind == CKestrovaDoc::NodeCategory ? 0 : kind == CKestrovaDoc::NodeItem ? 1 : 2;
}

} // namespace

int CTreeViewBase::sortedPosition(const QTreeWidgetItem* parent, int32_t id, const QTreeWidgetItem* skip) const
{
    // The children are in order (categories, then items, by name): a
    // binary search finds the place after every sibling that does not come
    // later, so that a large category is not read through.
    const int rank = rankOf(kindOfId(id));
    const QString name = objectName(id);
    const auto comesLater = [&](int i) {
        const int32_t siblingId = idOf(parent->child(i));
        const int siblingRank = rankOf(kindOfId(siblingId));
        return siblingRank > rank ||
               (siblingRank == rank && QString::compare(name, objectName(siblingId), Qt::CaseInsensitive) < 0);
    };
    // skip is a child that is about to move. Positions are counted as if it were gone: with skip
    // at 1 among four children, positions 0, 1 and 2 stand for children 0, 2 and 3. The result is
    // therefore the index to insert at once skip has been taken out.
    const int skipAt = skip != nullptr ? parent->indexOfChild(const_cast<QTreeWidgetItem*>(skip)) : -1;
    int low = 0;
    int high = parent->childCount() - (skipAt >= 0 ? 1 : 0);
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const int child = skipAt >= 0 && middle >= skipAt ? middle + 1 : middle;
        if (comesLater(child))
            high = middle;
        else
            low = middle + 1;
    }
    // For an item "Bob" among one category and the items "Ann" and "Carl": middle 1 is Ann and low
    // becomes 2, middle 2 is Carl and high becomes 2, so the place is 2.
    return low;
}

void CTreeViewBase::insertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* node)
{
    parent->insertChild(sortedPosition(parent, idOf(node), nullptr), node);
    indexSubtree(node);
}

void CTreeViewBase::placeSorted(QTreeWidgetItem* node)
{
    QTreeWidgetItem* parent = node != nullptr ? node->parent() : nullptr;
    if (parent == nullptr)
        return;
    const int at = parent->indexOfChild(node);
    const int wanted = sortedPosition(parent, idOf(node), node);
    if (wanted == at)
        return;
    const bool wasFilling = m_filling;
    m_filling = true;
    // Taking a child out of the tree loses its expansion and can change the current node, so both
    // are noted before and put back after. The index needs no change, since the node itself stays
    // the same.
    const bool current = currentItem() == node;
    const bool expanded = node->isExpanded();
    QTreeWidgetItem* taken = parent->takeChild(at);
    parent->insertChild(wanted, taken);
    taken->setExpanded(expanded);
    if (current)
        setCurrentItem(taken);
    m_filling = wasFilling;
}

void CTreeViewBase::sortChildren(QTreeWidgetItem* parent)
{
    struct Entry {
        QTreeWidgetItem* node;
        int rank;
        QString name;
    };
    // Names are looked up once for each child here, not at each comparison of the sort.
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(parent->childCount()));
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        const int32_t id = idOf(child);
        entries.push_back({child, rankOf(kindOfId(id)), objectName(id)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    // Children already in order are left alone, as taking them out of the tree would lose their
    // expansion.
    bool sorted = true;
    for (size_t i = 0; i < entries.size() && sorted; ++i)
        sorted = parent->child(static_cast<int>(i)) == entries[i].node;
    if (sorted)
        return;
    const bool wasFilling = m_filling;
    m_filling = true;
    // takeChildren hands the nodes over without deleting them; entries holds the same pointers and
    // gives them back in the new order.
    const QList<QTreeWidgetItem*> children = parent->takeChildren();
    (void)children;
    QList<QTreeWidgetItem*> ordered;
    ordered.reserve(static_cast<qsizetype>(entries.size()));
    for (const Entry& entry : entries)
        ordered.append(entry.node);
    parent->addChildren(ordered);
    m_filling = wasFilling;
}

void CTreeViewBase::forget(QTreeWidgetItem* node)
{
    std::vector<QTreeWidgetItem*> pending{node};
    while (!pending.empty()) {
        QTreeWidgetItem* next = pending.back();
        pending.pop_back();
        const auto it = m_index.find(idOf(next));
        // After copyNodeWithSubtree the index points at the copies; removing the original must not
        // drop their entries.
        if (it != m_index.end() && it.value() == next)
            m_index.erase(it);
        for (int c = 0; c < next->childCount(); ++c)
            pending.push_back(next->child(c));
    }
}

void CTreeViewBase::removeNode(QTreeWidgetItem* node)
{
    if (node == nullptr)
        return;
    const bool wasFilling = m_filling;
    m_filling = true;
    // Before the delete, as forget walks through the node and its children.
    forget(node);
    delete node;
    m_filling = wasFilling;
}

void CTreeViewBase::removeAllNodes()
{
    const bool wasFilling = m_filling;
    m_filling = true;
    // Emptied first, so that a lookup during clear finds no node that is being deleted.
    m_index.clear();
    clear();
    m_filling = wasFilling;
}

QTreeWidgetItem* CTreeViewBase::copyInto(QTreeWidgetItem* node, QTreeWidgetItem* newParent)
{
    auto* copy = new CTreeNode(idOf(node), kindOfId(idOf(node)) == CKestrovaDoc::NodeCategory);
    copy->setText(0, node->text(0));
    copy->setIcon(0, node->icon(0));
    copy->setFont(0, node->font(0));
    copy->setData(0, kFilledRole, node->data(0, kFilledRole));
    copy->setChildIndicatorPolicy(node->childIndicatorPolicy());
    if (newParent != nullptr)
        newParent->addChild(copy);
    for (int c = 0; c < node->childCount(); ++c)
        copyInto(node->child(c), copy);
    return copy;
}

QTreeWidgetItem* CTreeViewBase::copyNodeWithSubtree(QTreeWidgetItem* node, QTreeWidgetItem* newParent)
{
    if (node == nullptr || newParent == nullptr)
        return nullptr;
    const bool wasFilling = m_filling;
    m_filling = true;
    // Copied without a parent first, so that insertSorted places the finished copy once and its
    // indexSubtree then covers the whole of it.
    QTreeWidgetItem* copy = copyInto(node, nullptr);
    insertSorted(newParent, copy);
    m_filling = wasFilling;
    return copy;
}
