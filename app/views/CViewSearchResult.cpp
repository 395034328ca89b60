#include "app/views/CViewSearchResult.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>

#include <algorithm>
#include <vector>

#include "app/CIconSet.h"
#include "app/CTapAndHoldFilter.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CommandId.h"
#include "app/TextConversion.h"
#include "app/views/CViewList.h"
#include "app/views/CViewTree.h"

namespace {

struct Column {
    const char16_t* key;
    int width;
    Qt::Alignment align;
};

const Column kColumns[] = {
    {u"STR_LIST_COLUMN_NAME", 150, Qt::AlignLeft},      {u"STR_LIST_COLUMN_LOCATION", 100, Qt::AlignRight},
    {u"STR_LIST_COLUMN_ENCRYPTED", 70, Qt::AlignRight}, {u"STR_LIST_COLUMN_CREATED", 110, Qt::AlignRight},
    {u"STR_LIST_COLUMN_MODIFIED", 110, Qt::AlignRight},
};
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

} // namespace

CViewSearchResult::CViewSearchResult(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent)
    : QTreeWidget(parent), m_document(document), m_frame(frame)
{
    setObjectName(QStringLiteral("viewSearchResult"));
    setColumnCount(kColumnCount);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    CTapAndHoldFilter::install(viewport());
    for (int c = 0; c < kColumnCount; ++c)
        setColumnWidth(c, kColumns[c].width);
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { recordSelection(); });
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem*) { openSelected(); });
}

void CViewSearchResult::onInitialUpdate()
{
    m_visible = true;
    refill();
}

void CViewSearchResult::onUpdate(CPaneView* sender)
{
    (void)sender;
    if (m_visible)
        refill();
}

void CViewSearchResult::onPaneShown()
{
    m_visible = true;
}

void CViewSearchResult::onPaneHidden()
{
    m_visible = false;
}

void CViewSearchResult::setViewMode(int mode)
{
    if (mode < 0 || mode > 3)
        mode = 1;
    m_viewMode = mode;
    const bool details = mode == 1;
    setHeaderHidden(!details);
    for (int c = 1; c < kColumnCount; ++c)
        setColumnHidden(c, !details);
    setIconSize(mode == 0 ? QSize(32, 32) : QSize(16, 16));
}

void CViewSearchResult::refill()
{
    // The searched text is the part of the search node's caption between its
    // first and last apostrophe.
    const CKestrovaDoc::Selection& s = m_document.selection();
    if (s.treeNodeKind == CKestrovaDoc::NodeSearch) {
        if (CViewTree* tree = m_frame.viewTree()) {
            if (const QTreeWidgetItem* node = tree->findNode(s.treeNodeId)) {
                const QString caption = node->text(0);
                const qsizetype first = caption.indexOf(QLatin1Char('\''));
                const qsizetype last = caption.lastIndexOf(QLatin1Char('\''));
                m_searchText = first >= 0 && last > first ? caption.mid(first + 1, last - first - 1) : QString();
            }
        }
    }
    QStringList titles;
    for (const Column& column : kColumns)
        titles << m_document.translate(column.key);
    setHeaderLabels(titles);

    clear();
    std::vector<::Item*> found;
    if (!m_searchText.isEmpty())
        (void)m_document.archive().search(toDLString(m_searchText), &found);
    const QString yes = m_document.translate(u"STR_YES");
    const QString no = m_document.translate(u"STR_NO");
    for (::Item* item : found) {
        auto* row = new QTreeWidgetItem;
        row->setText(0, toQString(item->name()));
        row->setIcon(0, CIconSet::instance().icon(item->icon()));
        row->setText(1, toQString(item->path()));
        row->setText(2, item->encrypted() != 0 ? yes : no);
        row->setText(3, CViewList::dateText(item->dateCreated()));
        row->setText(4, CViewList::dateText(item->dateLastModified()));
        for (int c = 0; c < kColumnCount; ++c)
            row->setTextAlignment(c, kColumns[c].align | Qt::AlignVCenter);
        row->setData(0, kIdRole, item->id());
        row->setForeground(0, m_frame.entryTextColour(item->id(), 2));
        addTopLevelItem(row);
    }
    // Desktop fonts can be wider than the set widths: a column is at
    // least as wide as its content.
    for (int c = 0; c < kColumnCount; ++c)
        setColumnWidth(c, std::max(kColumns[c].width, sizeHintForColumn(c)));
    if (topLevelItemCount() > 0)
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
}

void CViewSearchResult::recordSelection()
{
    CKestrovaDoc::Selection& s = m_document.selection();
    if (s.activeView != CKestrovaDoc::ViewSearch)
        return;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    const QTreeWidgetItem* row = selected.isEmpty() ? nullptr : selected.first();
    s.currentId = row != nullptr ? row->data(0, kIdRole).toInt() : 0;
    s.currentKind = row != nullptr ? CKestrovaDoc::NodeItem : 0;
}

void CViewSearchResult::openSelected()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return;
    const int32_t id = selected.first()->data(0, kIdRole).toInt();
    if (CViewTree* tree = m_frame.viewTree())
        tree->selectNode(id);
}

void CViewSearchResult::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    m_document.selection().activeView = CKestrovaDoc::ViewSearch;
    recordSelection();
}

void CViewSearchResult::contextMenuEvent(QContextMenuEvent* event)
{
    setFocus(Qt::PopupFocusReason);
    m_document.selection().activeView = CKestrovaDoc::ViewSearch;
    QTreeWidgetItem* row = itemAt(event->pos());
    if (row != nullptr) {
        setCurrentItem(row);
        recordSelection();
        m_frame.showContextMenu({0, CmdOpenSearchResult, 0, CmdCut, CmdCopy, CmdPaste, 0, CmdDelete, 0,
                                 CmdProperties},
                                event->globalPos());
    } else {
        m_frame.showContextMenu({0, CmdListLargeIcons, CmdListSmallIcons, CmdListList, CmdListDetails},
                                event->globalPos());
    }
}
