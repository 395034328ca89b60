/*
 * Shows archive objects as rows in a details tree, with an icon view laid over it for the other
 * styles, and turns taps, keys and menu requests on either into the same hooks of the derived
 * list. Derived lists set the columns, build rows with makeRow and pass them to setRows, which
 * refits the columns. The rows pull colours, fonts and cell texts from the list while Qt draws or
 * measures them. Both views share one model and one selection, so a change in either reaches
 * recordSelection unless m_filling is set. m_openedByTap links the mouse handlers, so that a
 * double tap does not open two rows.
 */
#include "app/views/CListViewBase.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <memory>

#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CTapAndHoldFilter.h"
#include "app/CIconSet.h"
#include "app/controls/ColourRef.h"

namespace {

// A row: the object's identifier, kind and protection; its colour and font
// are worked out from the list each time they are asked for. The cells
// after the name are asked of the list when the row is first drawn or
// measured and kept from then on: a large list draws few of its rows.
class CListRow : public QTreeWidgetItem {
public:
    CListRow(int32_t id, int kind, bool protectedEntry)
        : QTreeWidgetItem(UserType), m_id(id), m_kind(kind), m_protected(protectedEntry)
    {
    }

    // Roles not answered here, and the name in column 0, come from what makeRow stored in the base
    // item. The casts below require that the row sits in a CListViewBase; before it is inserted
    // treeWidget() is null and the list is not asked.
    QVariant data(int column, int role) const override
    {
        switch (role) {
        case CListViewBase::kIdRole: return m_id;
        case CListViewBase::kKindRole: return m_kind;
        case Qt::ForegroundRole: {
            const auto* view = static_cast<const CListViewBase*>(treeWidget());
            if (view == nullptr || isSelected())
                return QVariant();
            return QBrush(view->entryColour(m_protected, m_kind));
        }
        case Qt::FontRole: {
            const auto* view = static_cast<const CListViewBase*>(treeWidget());
            if (view == nullptr)
                break;
            return view->rowFont(m_kind);
        }
        case Qt::TextAlignmentRole: {
            const auto* view = static_cast<const CListViewBase*>(treeWidget());
            if (view == nullptr || column < 1)
                break;
            return QVariant::fromValue(view->columnAlignment(column) | Qt::AlignVCenter);
        }
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (column >= 1)
                return cell(column);
            break;
        default: break;
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    // The base class is called by name here, because a plain data() call would come back to this
    // method and recurse without end.
    QVariant cell(int column) const
    {
        // A text set on the row wins over the list's.
        QVariant set = QTreeWidgetItem::data(column, Qt::DisplayRole);
        if (set.isValid())
            return set;
        const auto* view = static_cast<const CListViewBase*>(treeWidget());
        // The upper bound keeps the shift below within the 32 bits of m_known; a column past it
        // shows as empty.
        if (view == nullptr || column >= view->columnCount() || column >= kMaxCells)
            return QVariant();
        // The array gets one slot per column as counted at this first lookup, so the column count
        // must not grow while the row is in use.
        if (!m_cells) {
            m_cells = std::make_unique<QString[]>(static_cast<size_t>(view->columnCount()));
            m_known = 0;
        }
        // One bit per column tells an empty text from one not yet asked for, so cellText is not
        // called again for an empty cell. Column 3, for instance, tests and sets bit value 8.
        if ((m_known & (1u << column)) == 0) {
            m_cells[static_cast<size_t>(column)] = view->cellText(m_id, m_kind, column);
            m_known |= 1u << column;
        }
        return m_cells[static_cast<size_t>(column)];
    }

    static constexpr int kMaxCells = 32;
    int32_t m_id;
    int m_kind;
    bool m_protected;
    // Both cache fields are mutable because Qt reads rows through the const data().
    mutable uint32_t m_known = 0;
    mutable std::unique_ptr<QString[]> m_cells;
};

} // namespace

CListViewBase::CListViewBase(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent)
    : QTreeWidget(parent), m_document(document), m_frame(frame)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setExpandsOnDoubleClick(false);
    setItemsExpandable(false);
    setIconSize(QSize(16, 16));
    CTapAndHoldFilter::install(viewport());

    // The icon styles: the same rows and selection in a view on top.
    m_iconView = new QListView(this);
    m_iconView->setObjectName(QStringLiteral("iconView"));
    m_iconView->setModel(model());
    // Must follow setModel, which gives the view a fresh selection model of its own. With the
    // shared one, a selection made on an icon also raises this widget's itemSelectionChanged.
    m_iconView->setSelectionModel(selectionModel());
    m_iconView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_iconView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_iconView->setMovement(QListView::Static);
    m_iconView->setResizeMode(QListView::Adjust);
    m_iconView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is measured for the icon styles: a long list is laid out
    // in batches between the window's events instead of all at once.
    m_iconView->setLayoutMode(QListView::Batched);
    m_iconView->setBatchSize(kIconLayoutBatch);
    // Two filters are needed: focus and key events reach the view itself, mouse and context menu
    // events its viewport.
    m_iconView->installEventFilter(this);
    m_iconView->viewport()->installEventFilter(this);
    CTapAndHoldFilter::install(m_iconView->viewport());
    m_iconView->hide();
    // A tap on an icon lands on its label (icon and text together).
    connect(m_iconView, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The press has already selected the row by the time clicked arrives. The double tap
        // branch of eventFilter leaves m_openedByTap set, so a click reported for its second
        // release does not run onLabelTapped again.
        QTreeWidgetItem* row = itemFromIndex(index.siblingAtColumn(0));
        if (row != nullptr && row->isSelected() && !m_openedByTap)
            m_openedByTap = onLabelTapped(row);
    });

    m_normalFont = font();
    m_boldFont = font();
    m_boldFont.setBold(true);

    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_filling)
            recordSelection();
    });
}

CListViewBase::~CListViewBase() = default;

// Any negative time counts as unset, while 0 is a real time, the start of 1970 in UTC. Only the
// minutes are padded: seven minutes past nine on 5 March 2024 gives "5.3.2024 9:07".
QString CListViewBase::dateText(int32_t timestamp)
{
    if (timestamp < 0)
        return QString();
    const QDateTime t = QDateTime::fromSecsSinceEpoch(timestamp).toLocalTime();
    return QString::asprintf("%d.%d.%d %d:%.2d", t.date().day(), t.date().month(), t.date().year(), t.time().hour(),
                             t.time().minute());
}

void CListViewBase::onInitialUpdate()
{
    // Made while it is put into a pane, or again for a new archive while it
    // may be parked: only a list in a pane counts as shown.
    m_visible = m_frame.paneKind(0) == viewKind() || m_frame.paneKind(1) == viewKind();
    setIconSize(m_mode == ModeLargeIcons ? QSize(32, 32) : QSize(16, 16));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Comes after m_visible is set, since updates refill the list only while that flag is on.
    onUpdate(nullptr);
}

void CListViewBase::onPaneShown()
{
    // Just the flag changes; the rows are not refilled from here.
    m_visible = true;
}

void CListViewBase::onPaneHidden()
{
    m_visible = false;
}

// Protection outranks the kind: a protected item and a protected category get the same colour. The
// setting is read on every call, so a changed colour shows at the next repaint.
QColor CListViewBase::entryColour(bool protectedEntry, int kind) const
{
    CSettings::Key key = kind == NodeItem ? CSettings::ColorTextItem : CSettings::ColorTextCategory;
    if (protectedEntry)
        key = CSettings::ColorTextEncrypt;
    return colourFromRef(static_cast<uint32_t>(m_document.settings().number(key)));
}

void CListViewBase::setViewMode(int mode)
{
    if (mode < ModeLargeIcons || mode > ModeList)
        mode = ModeList;
    m_mode = mode;
    // Read before anything is hidden or shown, because hiding the icon view takes the focus away
    // from it.
    const bool hadFocus = hasFocus() || m_iconView->hasFocus();
    if (mode == ModeDetails) {
        // The proxy has to go first, otherwise the setFocus below would be passed on to the hidden
        // icon view.
        setFocusProxy(nullptr);
        m_iconView->hide();
        setHeaderHidden(false);
        setIconSize(QSize(16, 16));
        if (hadFocus)
            setFocus(Qt::OtherFocusReason);
        return;
    }
    setHeaderHidden(true);
    switch (mode) {
    case ModeLargeIcons:
        m_iconView->setViewMode(QListView::IconMode);
        m_iconView->setFlow(QListView::LeftToRight);
        m_iconView->setIconSize(QSize(32, 32));
        // Room for the icon, two lines of wrapped name and 12 pixels of space: a font 16 pixels
        // high gives 32 + 32 + 12 = 76.
        m_iconView->setGridSize(QSize(100, 32 + 2 * fontMetrics().height() + 12));
        m_iconView->setWordWrap(true);
        break;
    case ModeSmallIcons:
        m_iconView->setViewMode(QListView::ListMode);
        m_iconView->setFlow(QListView::LeftToRight);
        m_iconView->setIconSize(QSize(16, 16));
        // A font 16 pixels high gives cells of 22; at 14 or less the minimum of 20 applies.
        m_iconView->setGridSize(QSize(170, std::max(20, fontMetrics().height() + 6)));
        m_iconView->setWordWrap(false);
        break;
    default: // list: columns filled from top to bottom
        m_iconView->setViewMode(QListView::ListMode);
        m_iconView->setFlow(QListView::TopToBottom);
        m_iconView->setIconSize(QSize(16, 16));
        // An empty size switches the grid off, so a grid left by another icon style does not fix
        // the cell size here.
        m_iconView->setGridSize(QSize());
        m_iconView->setSpacing(1);
        m_iconView->setWordWrap(false);
        break;
    }
    m_iconView->setWrapping(true);
    m_iconView->setResizeMode(QListView::Adjust);
    // Covers the whole widget, not just its viewport, and is raised so that the tree stays hidden
    // beneath it.
    m_iconView->setGeometry(rect());
    m_iconView->show();
    m_iconView->raise();
    // Focus given to the list now lands on the icon view, whose keys come back through
    // eventFilter.
    setFocusProxy(m_iconView);
    if (hadFocus)
        m_iconView->setFocus(Qt::OtherFocusReason);
    m_iconView->doItemsLayout();
}

void CListViewBase::setColumns(const ColumnSpec* columns, int count)
{
    // The specs are copied but their key pointers are not followed, so the key strings must live
    // as long as the list: relabelColumns reads them again.
    m_columns.assign(columns, columns + count);
    setColumnCount(count);
    for (int c = 0; c < count; ++c)
        setColumnWidth(c, m_columns[static_cast<size_t>(c)].width);
    relabelColumns();
}

Qt::Alignment CListViewBase::columnAlignment(int column) const
{
    return column >= 0 && column < static_cast<int>(m_columns.size()) ? m_columns[static_cast<size_t>(column)].align
                                                                      : Qt::AlignLeft;
}

QString CListViewBase::cellText(int32_t id, int kind, int column) const
{
    (void)id;
    (void)kind;
    (void)column;
    return QString();
}

// Looks the titles up afresh, so it can be called again after the language changes. The refit at
// the end is needed because a longer title may widen its column.
void CListViewBase::relabelColumns()
{
    QStringList titles;
    for (const ColumnSpec& column : m_columns)
        titles << m_document.translate(column.key);
    setHeaderLabels(titles);
    for (int c = 0; c < static_cast<int>(m_columns.size()); ++c)
        headerItem()->setTextAlignment(c, m_columns[static_cast<size_t>(c)].align | Qt::AlignVCenter);
    fitColumns();
}

void CListViewBase::applyFonts()
{
    QFont bold = m_frame.treeFontBold();
    QFont normal = m_frame.treeFontNormal();
    // If either tree font has no family, both are replaced, so that the pair stays matched.
    if (bold.family().isEmpty() || normal.family().isEmpty()) {
        normal = QTreeWidget::font();
        normal.setBold(false);
        bold = normal;
        bold.setBold(true);
    }
    m_boldFont = bold;
    m_normalFont = normal;
    if (font() != bold)
        setFont(bold);
    // The header is a child widget and would otherwise take over the bold font set on the list.
    if (header()->font() != normal)
        header()->setFont(normal);
}

// The row has no parent yet: the caller owns it until setRows hands it to the widget.
QTreeWidgetItem* CListViewBase::makeRow(int32_t id, int kind, bool protectedEntry, const QString& name, int icon)
{
    auto* row = new CListRow(id, kind, protectedEntry);
    row->setText(0, name);
    row->setIcon(0, CIconSet::instance().icon(icon));
    return row;
}

// clear() deletes the old rows, so pointers to them are dead afterwards. Selection changes on the
// way are not recorded; a caller that wants the new state in the document has to see to it. The
// columns are fitted last, when there are new rows to measure.
void CListViewBase::setRows(const QList<QTreeWidgetItem*>& rows)
{
    m_filling = true;
    clear();
    addTopLevelItems(rows);
    fitColumns();
    m_filling = false;
}

void CListViewBase::fitColumns()
{
    const int count = static_cast<int>(m_columns.size());
    if (count == 0)
        return;
    // With stretching on, the last column would take the spare width meant for the name.
    header()->setStretchLastSection(false);
    int others = 0;
    for (int c = 1; c < count; ++c) {
        const int width = std::max(sizeHintForColumn(c), header()->sectionSizeHint(c));
        if (columnWidth(c) != width)
            setColumnWidth(c, width);
        others += width;
    }
    // With names 300 wide the least is 120, with names and title at most 80 wide it is 80. In a
    // viewport of 400 with 200 taken by the others, the name gets 200; in one of 250 just 50 would
    // be left, so the least of 120 applies and the list scrolls.
    const int least = std::min(kMinNameWidth, std::max(sizeHintForColumn(0), header()->sectionSizeHint(0)));
    const int name = std::max(least, viewport()->width() - others);
    if (columnWidth(0) != name)
        setColumnWidth(0, name);
}

void CListViewBase::markFirstRow()
{
    // The document's recorded selection stays as it is, because m_filling silences the change.
    m_filling = true;
    selectionModel()->clearSelection();
    // NoUpdate moves the current index without selecting it; an empty list has no index to mark.
    if (topLevelItemCount() > 0)
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
    m_filling = false;
}

QTreeWidgetItem* CListViewBase::selectedRow() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// The point must be in the coordinates of the viewport now in use: the tree's in details, the icon
// view's otherwise.
QTreeWidgetItem* CListViewBase::rowAt(const QPoint& pos) const
{
    if (m_mode == ModeDetails)
        return itemAt(pos);
    const QModelIndex index = m_iconView->indexAt(pos);
    return index.isValid() ? itemFromIndex(index.siblingAtColumn(0)) : nullptr;
}

bool CListViewBase::inLabel(QTreeWidgetItem* row, const QPoint& pos) const
{
    if (row == nullptr)
        return false;
    const QModelIndex index = indexFromItem(row, 0);
    if (m_mode != ModeDetails)
        return m_iconView->visualRect(index).contains(pos);
    const QRect cell = visualRect(index);
    // The icon does not count as label in details. With the cell at 0, icons of 16 and a name 50
    // wide, the label runs from 20 to 76, and it is cut at the cell's edge when the column is
    // narrower.
    const int textLeft = cell.left() + iconSize().width() + 4;
    const int textRight = textLeft + QFontMetrics(row->font(0)).horizontalAdvance(row->text(0)) + 6;
    return pos.x() >= textLeft && pos.x() <= std::min(textRight, cell.right()) && cell.contains(pos);
}

// --- input ----------------------------------------------------------------------

void CListViewBase::handleTap(const QPoint& pos, Qt::MouseButton button)
{
    // Called from mousePressEvent after the base class has dealt with the press, so a row tapped
    // for the first time is already selected here. A Ctrl press may have deselected it, and then
    // its label does not react.
    QTreeWidgetItem* row = rowAt(pos);
    if (row == nullptr) {
        if (selectedRow() != nullptr)
            clearSelection();
        return;
    }
    // A list whose label tap does not open (the search results) leaves the
    // double tap to open the row.
    if (button == Qt::LeftButton && row->isSelected() && inLabel(row, pos))
        m_openedByTap = onLabelTapped(row); // may refill the list: row is gone then
}

void CListViewBase::handleContextMenu(const QPoint& pos, const QPoint& globalPos)
{
    setFocus(Qt::PopupFocusReason);
    // Called directly because no focus event comes when the list already has the focus. When it
    // did not, onFocusGained may run twice, so it must tolerate that.
    onFocusGained();
    QTreeWidgetItem* row = rowAt(pos);
    if (row != nullptr) {
        if (!row->isSelected() || currentItem() != row)
            setCurrentItem(row);
        // A row that was already selected raises no signal, so the selection is recorded here,
        // before rowMenu is asked and the menu opens.
        recordSelection();
        m_frame.showContextMenu(rowMenu(), globalPos);
    } else {
        clearSelection();
        recordSelection();
        m_frame.showContextMenu(emptyMenu(), globalPos);
    }
}

// Serves the details style; in the icon styles the focus goes to the icon view and is reported by
// eventFilter.
void CListViewBase::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    onFocusGained();
}

void CListViewBase::contextMenuEvent(QContextMenuEvent* event)
{
    // The Menu key opens the menu of the selected row, at the row (or the
    // menu of the empty space without one).
    if (event->reason() == QContextMenuEvent::Keyboard) {
        QTreeWidgetItem* row = selectedRow();
        QPoint pos(-1, -1);
        QWidget* area = viewport();
        if (row != nullptr) {
            // handleContextMenu finds the row again by position, so the point has to be in the
            // viewport that rowAt searches, and area must be that same viewport for the global
            // position to match.
            const QModelIndex index = indexFromItem(row, 0);
            if (m_mode == ModeDetails) {
                pos = visualRect(index).center();
            } else {
                pos = m_iconView->visualRect(index).center();
                area = m_iconView->viewport();
            }
        }
        handleContextMenu(pos, area->mapToGlobal(row != nullptr ? pos : area->rect().center()));
        return;
    }
    handleContextMenu(event->pos(), event->globalPos());
}

void CListViewBase::mousePressEvent(QMouseEvent* event)
{
    // Each press starts a new tap; only what this one opens may hold back the double tap after it.
    m_openedByTap = false;
    // Has to run before handleTap, which relies on the selection it makes.
    QTreeWidget::mousePressEvent(event);
    if (rowAt(event->position().toPoint()) == nullptr && selectedRow() != nullptr)
        clearSelection();
    if (event->button() == Qt::LeftButton)
        handleTap(event->position().toPoint(), event->button());
}

void CListViewBase::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_openedByTap) {
        if (QTreeWidgetItem* row = rowAt(event->position().toPoint())) {
            // Selects the row first, so that the selection is recorded before openRow acts on it.
            setCurrentItem(row);
            openRow(row);
        }
    }
    // The base handler is not called, so itemDoubleClicked is not emitted; opening goes through
    // openRow alone.
    m_openedByTap = true;
    event->accept();
}

void CListViewBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (QTreeWidgetItem* row = selectedRow())
            openRow(row);
        // Enter is taken even without a selected row and does not reach the base class.
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CListViewBase::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    // The icon view is in no layout, so it has to be resized by hand, also while hidden.
    m_iconView->setGeometry(rect());
}

bool CListViewBase::viewportEvent(QEvent* event)
{
    const bool handled = QTreeWidget::viewportEvent(event);
    // A wider or narrower pane, or a vertical scroll bar coming or going.
    if (event->type() == QEvent::Resize)
        fitColumns();
    return handled;
}

// Returning true withholds an event from the icon view. Events left to the base class go on to the
// icon view, which then does its own selecting and scrolling.
bool CListViewBase::eventFilter(QObject* watched, QEvent* event)
{
    const bool onView = watched == m_iconView;
    const bool onViewport = watched == m_iconView->viewport();
    if (!onView && !onViewport)
        return QTreeWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (onView)
            onFocusGained();
        break;
    case QEvent::ContextMenu:
        if (onViewport) {
            auto* menu = static_cast<QContextMenuEvent*>(event);
            handleContextMenu(menu->pos(), menu->globalPos());
            // Taken here so that the request does not also climb to contextMenuEvent of this
            // parent widget and open a second menu.
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        if (onViewport) {
            // Unlike in mousePressEvent, this runs before the view handles the press, so the
            // selection is still the old one. The label tap therefore waits for the clicked
            // signal.
            m_openedByTap = false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (rowAt(mouse->position().toPoint()) == nullptr && selectedRow() != nullptr)
                clearSelection();
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (onViewport) {
            // A tap that opened a row already did what the double tap asks;
            // the rows under the pointer are another category's by now.
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!m_openedByTap) {
                if (QTreeWidgetItem* row = rowAt(mouse->position().toPoint())) {
                    setCurrentItem(row);
                    openRow(row);
                }
            }
            m_openedByTap = true;
            return true;
        }
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (onView && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (QTreeWidgetItem* row = selectedRow())
                openRow(row);
            // If let through, an ignored Enter could travel up to keyPressEvent and open the row
            // twice.
            return true;
        }
        break;
    }
    default: break;
    }
    return QTreeWidget::eventFilter(watched, event);
}
