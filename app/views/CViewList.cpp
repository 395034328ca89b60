/*
 * Lists the sub-categories and items of one category and writes the row the user picks back into
 * the document's selection. A refill takes the category from that selection and builds rows with
 * just id, kind, name, icon and protected state; the remaining cells are worked out later by
 * looking the object up again by id. The selection is shared with the tree, so its current id and
 * kind are written only while this list is the active view. Opening a row goes through the tree,
 * whose selection then decides what the list shows.
 */
#include "app/views/CViewList.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

#include "Common/DataLib/ObjectStatistic.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CommandId.h"
#include "app/TextConversion.h"
#include "app/views/CViewTree.h"

namespace {

// The position here is the column number that objectCell switches on, so reordering entries means
// renumbering its cases. Column 0 has no case there because makeRow is given the name directly.
const CListViewBase::ColumnSpec kColumns[CViewList::kColumnCount] = {
    {u"STR_LIST_COLUMN_NAME", 150, Qt::AlignLeft},      {u"STR_LIST_COLUMN_TYPE", 70, Qt::AlignRight},
    {u"STR_LIST_COLUMN_ENCRYPTED", 70, Qt::AlignRight}, {u"STR_LIST_COLUMN_FORMNAME", 90, Qt::AlignRight},
    {u"STR_LIST_COLUMN_CREATED", 110, Qt::AlignRight},  {u"STR_LIST_COLUMN_MODIFIED", 110, Qt::AlignRight},
    {u"STR_LIST_COLUMN_DATASIZE", 70, Qt::AlignRight},
};

// An object of the shown category with its name, ready for sorting.
template <typename T> struct Entry {
    T* object;
    QString name;
};

// Names are converted once up front, so the comparisons don't repeat the conversion. The sort is
// stable: "Mail" and "mail" compare equal and stay in the order the archive listed them.
template <typename T> std::vector<Entry<T>> sortedByName(const std::vector<T*>& objects)
{
    std::vector<Entry<T>> entries;
    entries.reserve(objects.size());
    for (T* object : objects)
        entries.push_back({object, toQString(object->name())});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry<T>& a, const Entry<T>& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

} // namespace

CViewList::CViewList(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent)
    : CListViewBase(document, frame, parent)
{
    setObjectName(QStringLiteral("viewList"));
}

void CViewList::onInitialUpdate()
{
    setColumns(kColumns, kColumnCount);
    CListViewBase::onInitialUpdate();
    setViewMode(m_document.settings().number(CSettings::ViewListMode));
}

void CViewList::onUpdate(CPaneView* sender)
{
    (void)sender;
    // While hidden, the list keeps its old rows and m_category until a later refill.
    if (m_visible)
        refill();
}

void CViewList::refill()
{
    relabelColumns();
    applyFonts();

    // The shown category: the tree's selection (the root shows the top level).
    const CKestrovaDoc::Selection& s = m_document.selection();
    // A selected item shows its siblings: with item 12 of category 5 selected, the list shows
    // category 5.
    if (s.treeNodeKind() == CKestrovaDoc::NodeCategory)
        m_category = s.treeNodeId();
    else if (s.treeNodeKind() == CKestrovaDoc::NodeItem)
        m_category = s.treeParentId();
    else
        m_category = 0;

    const DataLib& archive = m_document.archive();
    // Emptied on each refill so that a renamed form doesn't keep its old name in the cells.
    m_formNames.clear();
    const std::vector<int32_t>& protectedList = m_document.protectedIds();
    const QSet<int32_t> protectedIds(protectedList.begin(), protectedList.end());

    // Categories first, then items, each by name ignoring case. The other
    // cells are filled when a row is first drawn (cellText).
    QList<QTreeWidgetItem*> rows;
    for (const Entry<Category>& entry : sortedByName(archive.listCategories(m_category)))
        rows.append(makeRow(entry.object->id(), NodeCategory, protectedIds.contains(entry.object->id()), entry.name,
                            entry.object->icon()));
    for (const Entry<Item>& entry : sortedByName(archive.listItems(m_category)))
        rows.append(makeRow(entry.object->id(), NodeItem, protectedIds.contains(entry.object->id()), entry.name,
                            entry.object->icon()));
    setRows(rows);
    markFirstRow();
    // Comes after the marking, so the refill ends with no list entry recorded although the first
    // row is marked.
    recordNoSelection();
}

// Works from the id, not a kept pointer, so an object that can no longer be found gives an empty
// cell. For a category, the form column shows its default form.
QString CViewList::cellText(int32_t id, int kind, int column) const
{
    const DataLib& archive = m_document.archive();
    if (kind == NodeCategory) {
        Category* category = archive.findCategory(id);
        return category != nullptr ? objectCell(*category, NodeCategory, category->defaultForm(), column) : QString();
    }
    Item* item = archive.itemById(id);
    return item != nullptr ? objectCell(*item, NodeItem, item->form(), column) : QString();
}

template <typename T> QString CViewList::objectCell(T& object, int kind, int32_t formId, int column) const
{
    switch (column) {
    case 1: return m_document.translate(kind == NodeCategory ? u"STR_CATEGORY" : u"STR_ITEM");
    case 2: return m_document.translate(object.encrypted() != 0 ? u"STR_YES" : u"STR_NO");
    case 3: {
        // Form names looked up once per form, not once per row.
        const auto it = m_formNames.constFind(formId);
        if (it != m_formNames.constEnd())
            return it.value();
        const Form* form = m_document.archive().formById(formId);
        const QString name = form != nullptr ? toQString(form->name()) : QString();
        // An unknown form is stored too, as an empty name, and is not searched for again until the
        // next refill.
        m_formNames.insert(formId, name);
        return name;
    }
    case 4: return dateText(object.dateCreated());
    case 5: return dateText(object.dateLastModified());
    case 6: {
        // A locked item is decrypted for its size once at most (the row
        // keeps the text); a size that could not be worked out stays empty.
        ObjectStatistic statistic;
        const int rc = object.statistic(&statistic);
        // A size of 0 is shown as "0"; a nonzero return code or a negative size gives an empty
        // cell.
        return rc == 0 && statistic.dataSize >= 0 ? QString::number(statistic.dataSize) : QString();
    }
    default: return QString();
    }
}

void CViewList::recordNoSelection()
{
    CKestrovaDoc::Selection& s = m_document.selection();
    s.setListEntrySelected(false);
    s.setListEntryId(0);
    s.setListEntryKind(0);
    // Without this test, a refill caused by selecting in the tree would wipe the current object
    // the tree had set.
    if (s.activeView() == CKestrovaDoc::ViewList) {
        s.setCurrentId(0);
        s.setCurrentKind(0);
    }
}

void CViewList::recordSelection()
{
    const QTreeWidgetItem* row = selectedRow();
    if (row == nullptr) {
        recordNoSelection();
        return;
    }
    CKestrovaDoc::Selection& s = m_document.selection();
    s.setListEntrySelected(true);
    s.setListEntryId(row->data(0, kIdRole).toInt());
    s.setListEntryKind(row->data(0, kKindRole).toInt());
    if (s.activeView() == CKestrovaDoc::ViewList) {
        s.setCurrentId(s.listEntryId());
        s.setCurrentKind(s.listEntryKind());
    }
}

void CViewList::onFocusGained()
{
    // Must come first: both record methods update the current id and kind only when this list is
    // already the active view.
    m_document.selection().setActiveView(CKestrovaDoc::ViewList);
    if (selectedRow() != nullptr) {
        recordSelection();
    } else {
        markFirstRow();
        recordNoSelection();
    }
}

void CViewList::openRow(QTreeWidgetItem* row)
{
    if (row == nullptr || !row->isSelected())
        return;
    // Id and kind are read before selectNode, because selecting in the tree can refill this list
    // and replace its rows, after which row must not be used.
    const int32_t id = row->data(0, kIdRole).toInt();
    const bool category = row->data(0, kKindRole).toInt() == 1;
    CViewTree* tree = m_frame.viewTree();
    if (tree == nullptr || !tree->selectNode(id))
        return;
    // The tree showed the category: this list holds its content now.
    if (category && m_visible)
        markFirstRow();
}

bool CViewList::onLabelTapped(QTreeWidgetItem* row)
{
    openRow(row);
    // Reports true even when openRow did nothing, for instance for a row that isn't selected.
    return true;
}

QList<int> CViewList::rowMenu() const
{
    return {0, CmdNewItem, CmdNewCategory, 0, CmdCut, CmdCopy, CmdPaste, 0, CmdDelete, 0, CmdProperties};
}

QList<int> CViewList::emptyMenu() const
{
    return {0, CmdNewItem,        CmdNewCategory,    0,           CmdPaste,      0, CmdUpLevel,
            0, CmdListLargeIcons, CmdListSmallIcons, CmdListList, CmdListDetails};
}
