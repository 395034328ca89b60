#include "app/views/CViewList.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

#include "Common/DataLib/ObjectStatistic.h"
#include "app/CIconSet.h"
#include "app/CTapAndHoldFilter.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CommandId.h"
#include "app/TextConversion.h"
#include "app/views/CViewTree.h"

namespace {

struct Column {
    const char16_t* key;
    int width;
    Qt::Alignment align;
};

const Column kColumns[CViewList::kColumnCount] = {
    {u"STR_LIST_COLUMN_NAME", 150, Qt::AlignLeft},      {u"STR_LIST_COLUMN_TYPE", 70, Qt::AlignRight},
    {u"STR_LIST_COLUMN_ENCRYPTED", 70, Qt::AlignRight}, {u"STR_LIST_COLUMN_FORMNAME", 90, Qt::AlignRight},
    {u"STR_LIST_COLUMN_CREATED", 110, Qt::AlignRight},  {u"STR_LIST_COLUMN_MODIFIED", 110, Qt::AlignRight},
    {u"STR_LIST_COLUMN_DATASIZE", 70, Qt::AlignRight},
};

} // namespace

CViewList::CViewList(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent)
    : QTreeWidget(parent), m_document(document), m_frame(frame)
{
    setObjectName(QStringLiteral("viewList"));
    setColumnCount(kColumnCount);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    CTapAndHoldFilter::install(viewport());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int c = 0; c < kColumnCount; ++c)
        setColumnWidth(c, kColumns[c].width);
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_filling) {
            recordSelection();
            applyColours();
        }
    });
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* row) { openRow(row); });
}

QString CViewList::dateText(int32_t timestamp)
{
    if (timestamp < 0)
        return QString();
    const QDateTime t = QDateTime::fromSecsSinceEpoch(timestamp).toLocalTime();
    return QString::asprintf("%d.%d.%d %d:%.2d", t.date().day(), t.date().month(), t.date().year(), t.time().hour(),
                             t.time().minute());
}

void CViewList::onInitialUpdate()
{
    m_visible = true;
    setViewMode(m_document.settings().number(CSettings::ViewListMode));
    refill();
}

void CViewList::onUpdate(CPaneView* sender)
{
    (void)sender;
    if (m_visible)
        refill();
}

void CViewList::onPaneShown()
{
    m_visible = true;
}

void CViewList::onPaneHidden()
{
    m_visible = false;
}

void CViewList::setViewMode(int mode)
{
    if (mode < 0 || mode > 3)
        mode = 3;
    m_viewMode = mode;
    const bool details = mode == 1;
    setHeaderHidden(!details);
    for (int c = 1; c < kColumnCount; ++c)
        setColumnHidden(c, !details);
    setIconSize(mode == 0 ? QSize(32, 32) : QSize(16, 16));
}

void CViewList::relabelColumns()
{
    QStringList titles;
    for (const Column& column : kColumns)
        titles << m_document.translate(column.key);
    setHeaderLabels(titles);
    for (int c = 0; c < kColumnCount; ++c)
        headerItem()->setTextAlignment(c, kColumns[c].align | Qt::AlignVCenter);
}

void CViewList::refill()
{
    relabelColumns();
    const CKestrovaDoc::Selection& s = m_document.selection();
    if (s.treeNodeKind == CKestrovaDoc::NodeCategory)
        m_category = s.treeNodeId;
    else if (s.treeNodeKind == CKestrovaDoc::NodeItem)
        m_category = s.treeParentId;
    else
        m_category = 0;

    m_filling = true;
    clear();
    DataLib& archive = m_document.archive();
    const QString yes = m_document.translate(u"STR_YES");
    const QString no = m_document.translate(u"STR_NO");

    std::vector<Category*> categories = archive.listCategories(m_category);
    std::vector<::Item*> items = archive.listItems(m_category);
    const auto byName = [](const auto* a, const auto* b) {
        return QString::compare(toQString(a->name()), toQString(b->name()), Qt::CaseInsensitive) < 0;
    };
    std::stable_sort(categories.begin(), categories.end(), byName);
    std::stable_sort(items.begin(), items.end(), byName);

    QFont bold = font();
    bold.setBold(true);
    QFont normal = font();
    normal.setBold(false);
    const auto addRow = [&](DataObject& object, int kind, int icon, bool protectedEntry, const Form* form,
                            int32_t dataSize) {
        auto* row = new QTreeWidgetItem;
        row->setText(0, toQString(object.name()));
        row->setIcon(0, CIconSet::instance().icon(icon));
        row->setText(1, m_document.translate(kind == 1 ? u"STR_CATEGORY" : u"STR_ITEM"));
        row->setText(2, protectedEntry ? yes : no);
        row->setText(3, form != nullptr ? toQString(form->name()) : QString());
        row->setText(4, dateText(object.dateCreated()));
        row->setText(5, dateText(object.dateLastModified()));
        row->setText(6, dataSize >= 0 ? QString::number(dataSize) : QString());
        for (int c = 0; c < kColumnCount; ++c) {
            row->setTextAlignment(c, kColumns[c].align | Qt::AlignVCenter);
            row->setFont(c, kind == 1 ? bold : normal);
        }
        row->setData(0, kIdRole, object.id());
        row->setData(0, kKindRole, kind);
        addTopLevelItem(row);
    };
    for (Category* category : categories) {
        ObjectStatistic statistic;
        const int32_t size = category->statistic(&statistic) == 0 ? statistic.dataSize : -1;
        addRow(*category, 1, category->icon(), category->encrypted() != 0, archive.formById(category->defaultForm()),
               size);
    }
    for (::Item* item : items) {
        ObjectStatistic statistic;
        const int32_t size = item->statistic(&statistic) == 0 ? statistic.dataSize : -1;
        addRow(*item, 2, item->icon(), item->encrypted() != 0, archive.formById(item->form()), size);
    }
    // The focus mark on the first row, nothing selected.
    // Desktop fonts can be wider than the set widths: a column is at
    // least as wide as its content.
    for (int c = 0; c < kColumnCount; ++c)
        setColumnWidth(c, std::max(kColumns[c].width, sizeHintForColumn(c)));
    if (topLevelItemCount() > 0)
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
    m_filling = false;
    recordSelection();
    applyColours();
}

void CViewList::applyColours()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = topLevelItem(i);
        const bool isSelected = selected.contains(row);
        const QColor colour =
            m_frame.entryTextColour(row->data(0, kIdRole).toInt(), row->data(0, kKindRole).toInt());
        for (int c = 0; c < kColumnCount; ++c) {
            if (isSelected)
                row->setData(c, Qt::ForegroundRole, QVariant());
            else
                row->setForeground(c, colour);
        }
    }
}

void CViewList::recordSelection()
{
    CKestrovaDoc::Selection& s = m_document.selection();
    const QList<QTreeWidgetItem*> selected = selectedItems();
    const QTreeWidgetItem* row = selected.isEmpty() ? nullptr : selected.first();
    s.listEntrySelected = row != nullptr;
    s.listEntryId = row != nullptr ? row->data(0, kIdRole).toInt() : 0;
    s.listEntryKind = row != nullptr ? row->data(0, kKindRole).toInt() : 0;
    if (s.activeView == CKestrovaDoc::ViewList) {
        s.currentId = s.listEntryId;
        s.currentKind = s.listEntryKind;
    }
}

void CViewList::openRow(QTreeWidgetItem* row)
{
    if (row == nullptr)
        return;
    const int32_t id = row->data(0, kIdRole).toInt();
    if (CViewTree* tree = m_frame.viewTree())
        tree->selectNode(id);
}

void CViewList::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    m_document.selection().activeView = CKestrovaDoc::ViewList;
    recordSelection();
}

void CViewList::contextMenuEvent(QContextMenuEvent* event)
{
    setFocus(Qt::PopupFocusReason);
    m_document.selection().activeView = CKestrovaDoc::ViewList;
    QTreeWidgetItem* row = itemAt(event->pos());
    if (row != nullptr) {
        setCurrentItem(row);
        recordSelection();
        m_frame.showContextMenu({0, CmdNewItem, CmdNewCategory, 0, CmdCut, CmdCopy, CmdPaste, 0, CmdDelete, 0,
                                 CmdProperties},
                                event->globalPos());
    } else {
        clearSelection();
        recordSelection();
        m_frame.showContextMenu({0, CmdNewItem, CmdNewCategory, 0, CmdPaste, 0, CmdUpLevel, 0, CmdListLargeIcons,
                                 CmdListSmallIcons, CmdListList, CmdListDetails},
                                event->globalPos());
    }
}
