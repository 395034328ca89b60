#include "app/CMySplitterWnd.h"

#include <QEvent>
#include <QResizeEvent>
#include <QSplitterHandle>

#include <algorithm>

#include "app/CPaneView.h"

CMySplitterWnd::CMySplitterWnd(QWidget* parent) : QSplitter(Qt::Horizontal, parent), m_parking(new QWidget)
{
    setObjectName(QStringLiteral("splitter"));
    setChildrenCollapsible(false);
    // With opaque resizing the panes follow the mouse, so sizes() is already current when
    // eventFilter sees the button released.
    setOpaqueResize(true);
}

CMySplitterWnd::~CMySplitterWnd()
{
    // The views in the panes go with the splitter's children; the parked ones
    // with the parking widget. Tell neither anything more.
}

void CMySplitterWnd::setViewFactory(ViewFactory factory)
{
    m_factory = std::move(factory);
}

int CMySplitterWnd::paneKind(int pane) const
{
    return pane == 0 || pane == 1 ? m_paneKinds[pane] : 0;
}

QWidget* CMySplitterWnd::view(int kind) const
{
    const auto it = m_views.find(kind);
    return it == m_views.end() ? nullptr : it->second;
}

QWidget* CMySplitterWnd::ensureView(int kind)
{
    if (QWidget* existing = view(kind))
        return existing;
    if (!m_factory || kind == 0)
        return nullptr;
    QWidget* made = m_factory(kind);
    if (made == nullptr)
        return nullptr;
    made->hide();
    made->setParent(m_parking.get());
    // Recorded before the signal, so that a slot can already find the view through view().
    m_views[kind] = made;
    emit viewCreated(made, kind);
    return made;
}

CPaneView* CMySplitterWnd::paneView(int kind) const
{
    return dynamic_cast<CPaneView*>(view(kind));
}

void CMySplitterWnd::showLayout(int pane0, int pane1)
{
    if (pane0 == 0)
        return; // pane 0 always shows a view
    if (pane0 == pane1)
        pane1 = 0;
    if (pane1 != 0) {
        // Pane 0 goes first and may take its view out of pane 1. From kinds (1, 2) to (2, 1): view
        // 1 is parked, view 2 moves to pane 0 and leaves pane 1 empty, then view 1 enters pane 1.
        placeInPane(0, pane0);
        placeInPane(1, pane1);
    } else {
        if (m_paneKinds[1] != 0) {
            QWidget* leaving = view(m_paneKinds[1]);
            m_paneKinds[1] = 0;
            if (leaving != nullptr) {
                if (CPaneView* pane = dynamic_cast<CPaneView*>(leaving))
                    pane->onPaneHidden();
                leaving->hide();
                leaving->setParent(m_parking.get());
            }
        }
        placeInPane(0, pane0);
    }
    applySizes();
}

QWidget* CMySplitterWnd::placeInPane(int pane, int kind)
{
    const int other = 1 - pane;
    QWidget* existing = view(kind);
    // A view already in place gets no second onPaneShown.
    if (m_paneKinds[pane] == kind && existing != nullptr && existing->parentWidget() == this) {
        existing->show();
        return existing;
    }
    // The view that leaves this pane.
    if (m_paneKinds[pane] != 0) {
        if (QWidget* leaving = view(m_paneKinds[pane])) {
            if (CPaneView* paneView = dynamic_cast<CPaneView*>(leaving))
                paneView->onPaneHidden();
            leaving->hide();
            leaving->setParent(m_parking.get());
        }
        m_paneKinds[pane] = 0;
    }
    // A view moving over from the other pane leaves that one first.
    if (m_paneKinds[other] == kind) {
        if (existing != nullptr) {
            if (CPaneView* paneView = dynamic_cast<CPaneView*>(existing))
                paneView->onPaneHidden();
            existing->hide();
            existing->setParent(m_parking.get());
        }
        m_paneKinds[other] = 0;
    }

    m_paneKinds[pane] = kind;
    bool created = false;
    if (existing == nullptr) {
        if (!m_factory)
            return nullptr;
        existing = m_factory(kind);
        if (existing == nullptr) {
            m_paneKinds[pane] = 0;
            return nullptr;
        }
        m_views[kind] = existing;
        created = true;
    }
    // Index 0 puts a new pane 0 view ahead of the one still in pane 1. The minimum keeps the index
    // valid when the splitter is empty.
    insertWidget(std::min(pane, count()), existing);
    if (created)
        emit viewCreated(existing, kind);
    existing->show();
    if (CPaneView* paneView = dynamic_cast<CPaneView*>(existing))
        paneView->onPaneShown();
    return existing;
}

void CMySplitterWnd::setTopPaneHeight(int pixels)
{
    // No upper limit here, since it depends on the current splitter size; applySizes sets it. With
    // one pane the value is only stored.
    m_topPaneSize = std::max(pixels, 0);
    applySizes();
}

void CMySplitterWnd::applySizes()
{
    if (paneCount() < 2 || count() < 2)
        return;
    const int total = (orientation() == Qt::Horizontal ? width() : height()) - handleWidth();
    if (total <= 0)
        return; // applied again at the first resize
    // Pane 1 keeps at least a sliver, so that it can be dragged back. Side
    // by side, pane 0 (the tree) is never narrower than its names need to
    // be readable: the stored size is a height on tall screens, where 100
    // pixels are plenty, and would cut every name when used as a width.
    int top = m_topPaneSize;
    if (orientation() == Qt::Horizontal)
        top = std::max(top, minimumSideBySideWidth());
    top = std::clamp(top, 0, std::max(total - 20, 0));
    setSizes({top, total - top});
}

int CMySplitterWnd::minimumSideBySideWidth() const
{
    // About 26 average characters: a category name two levels deep with
    // its icon shows whole.
    return std::max(200, fontMetrics().averageCharWidth() * 26);
}

void CMySplitterWnd::followShape(const QSize& windowSize)
{
    // A square window counts as stacked.
    const Qt::Orientation wanted = windowSize.width() > windowSize.height() ? Qt::Horizontal : Qt::Vertical;
    if (orientation() != wanted) {
        setOrientation(wanted);
        applySizes();
    }
}

void CMySplitterWnd::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    followShape(window()->size());
    // QSplitter has just spread the change over both panes; this returns pane 0 to its stored size
    // and leaves the difference to pane 1.
    applySizes();
}

QSplitterHandle* CMySplitterWnd::createHandle()
{
    QSplitterHandle* handle = QSplitter::createHandle();
    handle->installEventFilter(this);
    return handle;
}

bool CMySplitterWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && qobject_cast<QSplitterHandle*>(watched) != nullptr &&
        paneCount() == 2) {
        const QList<int> now = sizes();
        if (!now.isEmpty()) {
            m_topPaneSize = now.first();
            if (orientation() == Qt::Horizontal && m_topPaneSize < minimumSideBySideWidth()) {
                m_topPaneSize = minimumSideBySideWidth();
                applySizes();
            }
            emit topPaneSizeDragged(m_topPaneSize);
        }
    }
    return QSplitter::eventFilter(watched, event);
}
