/*
 * Runs the search kept by the current search-results node of the tree and lists the items found,
 * one row each. A refill first takes the node's identifier and text from the tree, then its style,
 * searches the archive and rebuilds the rows with name and icon; cellText supplies the other
 * columns by identifier. The selected row goes into the document's selection record while this
 * view is the active one. Opening a row hands the item's identifier to the tree, whose own
 * selection then changes the panes.
 */
#include "app/views/CViewSearchResult.h"

#include <QSet>

#include <vector>

#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CommandId.h"
#include "app/TextConversion.h"
#include "app/views/CViewTree.h"

namespace {

// The order is tied to the case numbers in cellText: column 1 is the location, column 4 the date
// of change. Column 0 gets its text from makeRow.
const CListViewBase::ColumnSpec kColumns[CViewSearchResult::kColumnCount] = {
    {u"STR_LIST_COLUMN_NAME", 150, Qt::AlignLeft},      {u"STR_LIST_COLUMN_LOCATION", 100, Qt::AlignRight},
    {u"STR_LIST_COLUMN_ENCRYPTED", 70, Qt::AlignRight}, {u"STR_LIST_COLUMN_CREATED", 110, Qt::AlignRight},
    {u"STR_LIST_COLUMN_MODIFIED", 110, Qt::AlignRight},
};

} // namespace

CViewSearchResult::CViewSearchResult(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent)
    : CListViewBase(document, frame, parent)
{
    setObjectName(QStringLiteral("viewSearchResult"));
}

void CViewSearchResult::onInitialUpdate()
{
    takeSearchNode();
    // The base version is named because this class's own setViewMode would also write the style
    // into the search node.
    CListViewBase::setViewMode(ModeDetails);
    setColumns(kColumns, kColumnCount);
    CListViewBase::onInitialUpdate();
}

void CViewSearchResult::onUpdate(CPaneView* sender)
{
    (void)sender;
    if (m_visible)
        refill();
}

// When the selected node is no search node, the last identifier and text stay, so the list can
// repeat its search after a found item was selected in the tree.
void CViewSearchResult::takeSearchNode()
{
    // The node keeps the searched text itself: the caption's translated part
    // may hold apostrophes of its own.
    const CKestrovaDoc::Selection& s = m_document.selection();
    if (s.treeNodeKind() != CKestrovaDoc::NodeSearch)
        return;
    CViewTree* tree = m_frame.viewTree();
    if (tree == nullptr || tree->existingNode(s.treeNodeId()) == nullptr)
        return;
    m_searchNodeId = s.treeNodeId();
    m_searchText = tree->searchText(s.treeNodeId());
}

void CViewSearchResult::setViewMode(int mode)
{
    CListViewBase::setViewMode(mode);
    if (CViewTree* tree = m_frame.viewTree())
        tree->setSearchViewMode(m_searchNodeId, viewMode());
}

void CViewSearchResult::refill()
{
    takeSearchNode();
    relabelColumns();
    applyFonts();
    if (CViewTree* tree = m_frame.viewTree()) {
        const int mode = tree->searchViewMode(m_searchNodeId);
        if (mode != viewMode())
            CListViewBase::setViewMode(mode);
    }

    // The pointers serve only this fill; the rows keep identifiers. An empty text searches nothing
    // and leaves the list empty.
    std::vector<::Item*> found;
    if (!m_searchText.isEmpty())
        (void)m_document.archive().search(toDLString(m_searchText), &found);
    const std::vector<int32_t>& protectedList = m_document.protectedIds();
    const QSet<int32_t> protectedIds(protectedList.begin(), protectedList.end());
    // The other cells are filled when a row is first drawn (cellText).
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(found.size()));
    for (::Item* item : found)
        rows.append(
            makeRow(item->id(), NodeItem, protectedIds.contains(item->id()), toQString(item->name()), item->icon()));
    setRows(rows);
    markFirstRow();
    m_selectedIndex = -1;
    recordSelection();
}

QString CViewSearchResult::cellText(int32_t id, int kind, int column) const
{
    (void)kind;
    ::Item* item = m_document.archive().itemById(id);
    // The item may have been deleted since the fill; its cells are then blank.
    if (item == nullptr)
        return QString();
    switch (column) {
    case 1: return toQString(item->path());
    case 2: return m_document.translate(item->encrypted() != 0 ? u"STR_YES" : u"STR_NO");
    case 3: return dateText(item->dateCreated());
    case 4: return dateText(item->dateLastModified());
    default: return QString();
    }
}

void CViewSearchResult::recordSelection()
{
    const QTreeWidgetItem* row = selectedRow();
    m_selectedIndex = row != nullptr ? indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(row)) : -1;
    CKestrovaDoc::Selection& s = m_document.selection();
    // While another view is active, the current object belongs to that view and must not be
    // overwritten by a refill here.
    if (s.activeView() != CKestrovaDoc::ViewSearch)
        return;
    s.setCurrentId(row != nullptr ? row->data(0, kIdRole).toInt() : 0);
    s.setCurrentKind(row != nullptr ? int(CKestrovaDoc::NodeItem) : 0);
}

void CViewSearchResult::onFocusGained()
{
    // Set before recording, as recordSelection leaves the document's current object alone for any
    // other active view.
    m_document.selection().setActiveView(CKestrovaDoc::ViewSearch);
    recordSelection();
}

void CViewSearchResult::openSelected()
{
    const QTreeWidgetItem* row = selectedRow();
    if (row == nullptr)
        return;
    // Copied first: selecting the node updates all views, which can refill this list and replace
    // the row.
    const int32_t id = row->data(0, kIdRole).toInt();
    if (CViewTree* tree = m_frame.viewTree())
        tree->selectNode(id);
}

void CViewSearchResult::openRow(QTreeWidgetItem* row)
{
    (void)row;
    openSelected();
}

QList<int> CViewSearchResult::rowMenu() const
{
    return {0, CmdOpenSearchResult, 0, CmdCut, CmdCopy, CmdPaste, 0, CmdDelete, 0, CmdProperties};
}

QList<int> CViewSearchResult::emptyMenu() const
{
    return {0, CmdListLargeIcons, CmdListSmallIcons, CmdListList, CmdListDetails};
}
