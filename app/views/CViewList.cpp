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

const CListViewBase::ColumnSpec kColumns[CViewList::kColumnCount] = {
    {u"STR_LIST_COLUMN_NAME", 150, Qt::AlignLeft},      {u"STR_LIST_COLUMN_TYPE", 70, Qt::AlignRight},
    {u"STR_LIST_COLUMN_ENCRYPTED", 70, Qt::AlignRight}, {u"STR_LIST_COLUMN_FORMNAME", 90, Qt::AlignRight},
    {u"STR_LIST_COLUMN_CREATED", 110, Qt::AlignRight},  {u"STR_LIST_COLUMN_MODIFIED", 110, Qt::AlignRight},
    {u"STR_LIST_COLUMN_DATASIZE", 70, Qt::AlignRight},
};

// An object of the shown category with its name, ready for sorting.
template <typename T>
struct Entry {
    T* object;
    QString name;
};

template <typename T>
std::vector<Entry<T>> sortedByName(const std::vector<T*>& objects)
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
    if (m_visible)
        refill();
}

void CViewList::refill()
{
    relabelColumns();
    applyFonts();

    // The shown category: the tree's selection (the root shows the top level).
    const CKestrovaDoc::Selection& s = m_document.selection();
    if (s.treeNodeKind == CKestrovaDoc::NodeCategory)
        m_category = s.treeNodeId;
    else if (s.treeNodeKind == CKestrovaDoc::NodeItem)
        m_category = s.treeParentId;
    else
        m_category = 0;

    DataLib& archive = m_document.archive();
    const QString yes = m_document.translate(u"STR_YES");
    const QString no = m_document.translate(u"STR_NO");
    const QString categoryText = m_document.translate(u"STR_CATEGORY");
    const QString itemText = m_document.translate(u"STR_ITEM");
    const std::vector<int32_t>& protectedList = m_document.protectedIds();
    const QSet<int32_t> protectedIds(protectedList.begin(), protectedList.end());
    // Form names looked up once per form, not once per row.
    QHash<int32_t, QString> formNames;
    const auto formName = [&](int32_t formId) {
        const auto it = formNames.constFind(formId);
        if (it != formNames.constEnd())
            return it.value();
        const Form* form = archive.formById(formId);
        const QString name = form != nullptr ? toQString(form->name()) : QString();
        formNames.insert(formId, name);
        return name;
    };

    QList<QTreeWidgetItem*> rows;
    const auto addRow = [&](DataObject& object, const QString& name, int kind, int icon, bool protectedEntry,
                            int32_t formId, int statisticCode, int32_t dataSize) {
        QTreeWidgetItem* row = makeRow(object.id(), kind, protectedIds.contains(object.id()), name, icon);
        row->setText(1, kind == NodeCategory ? categoryText : itemText);
        row->setText(2, protectedEntry ? yes : no);
        row->setText(3, formName(formId));
        row->setText(4, dateText(object.dateCreated()));
        row->setText(5, dateText(object.dateLastModified()));
        // A size that could not be worked out stays empty.
        row->setText(6, statisticCode == 0 && dataSize >= 0 ? QString::number(dataSize) : QString());
        rows.append(row);
    };

    // Categories first, then items, each by name ignoring case. One
    // statistic per row: a locked item is decrypted for it once at most.
    for (const Entry<Category>& entry : sortedByName(archive.listCategories(m_category))) {
        ObjectStatistic statistic;
        const int rc = entry.object->statistic(&statistic);
        addRow(*entry.object, entry.name, 1, entry.object->icon(), entry.object->encrypted() != 0,
               entry.object->defaultForm(), rc, statistic.dataSize);
    }
    for (const Entry<Item>& entry : sortedByName(archive.listItems(m_category))) {
        ObjectStatistic statistic;
        const int rc = entry.object->statistic(&statistic);
        addRow(*entry.object, entry.name, 2, entry.object->icon(), entry.object->encrypted() != 0,
               entry.object->form(), rc, statistic.dataSize);
    }
    setRows(rows);
    markFirstRow();
    recordNoSelection();
}

void CViewList::recordNoSelection()
{
    CKestrovaDoc::Selection& s = m_document.selection();
    s.listEntrySelected = false;
    s.listEntryId = 0;
    s.listEntryKind = 0;
    if (s.activeView == CKestrovaDoc::ViewList) {
        s.currentId = 0;
        s.currentKind = 0;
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
    s.listEntrySelected = true;
    s.listEntryId = row->data(0, kIdRole).toInt();
    s.listEntryKind = row->data(0, kKindRole).toInt();
    if (s.activeView == CKestrovaDoc::ViewList) {
        s.currentId = s.listEntryId;
        s.currentKind = s.listEntryKind;
    }
}

void CViewList::onFocusGained()
{
    m_document.selection().activeView = CKestrovaDoc::ViewList;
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
    return true;
}

QList<int> CViewList::rowMenu() const
{
    return {0, CmdNewItem, CmdNewCategory, 0, CmdCut, CmdCopy, CmdPaste, 0, CmdDelete, 0, CmdProperties};
}

QList<int> CViewList::emptyMenu() const
{
    return {0,       CmdNewItem,        CmdNewCategory,    0,           CmdPaste,      0,
            CmdUpLevel, 0,              CmdListLargeIcons, CmdListSmallIcons, CmdListList, CmdListDetails};
}
