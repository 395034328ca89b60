#pragma once

#include <QSplitter>

#include <functional>
#include <map>
#include <memory>

class CPaneView;

// The two panes of the main frame. Each pane shows a view of one kind
// (CPaneView::Kind); each view is created the first time its kind is shown
// (through the view factory) and lives as long as the splitter. A view is
// never in both panes; a view not in a pane is hidden and parked outside the
// splitter.
//
// Pane 0 comes first: left of pane 1 when the window is wider than tall,
// above it otherwise (followShape). Its size along the splitter is the "top
// pane size" (the ViewTreeSize setting).
class CMySplitterWnd : public QSplitter {
    Q_OBJECT
public:
    // Makes the view of a kind; the splitter takes it over. The widget must
    // also be a CPaneView.
    using ViewFactory = std::function<QWidget*(int kind)>;

    explicit CMySplitterWnd(QWidget* parent = nullptr);
    ~CMySplitterWnd() override;

    void setViewFactory(ViewFactory factory);

    // Puts kind pane0 into pane 0 and kind pane1 into pane 1 (0: one pane
    // only, which then fills the splitter). Views leaving a pane get
    // onPaneHidden, views entering one onPaneShown. With two panes, pane 0
    // gets the top pane size.
    void showLayout(int pane0, int pane1);
    // The kind in a pane (0 for none).
    int paneKind(int pane) const;
    int paneCount() const { return paneKind(1) != 0 ? 2 : 1; }
    // The view of a kind, or nullptr when it was not made yet.
    QWidget* view(int kind) const;
    // The view of a kind, made (and parked, in no pane) when it does not
    // exist yet.
    QWidget* ensureView(int kind);
    // Every view made so far, by kind.
    const std::map<int, QWidget*>& views() const noexcept { return m_views; }
    CPaneView* paneView(int kind) const;

    // Pane 0's width (side by side) or height (stacked), in pixels. Side by
    // side pane 0 is at least minimumSideBySideWidth() wide.
    void setTopPaneHeight(int pixels);
    int minimumSideBySideWidth() const;
    int topPaneHeight() const { return m_topPaneSize; }

    // Side by side when the window is wider than tall, stacked otherwise.
    void followShape(const QSize& windowSize);

signals:
    // A view was made and put in its pane.
    void viewCreated(QWidget* view, int kind);
    // The user released the splitter bar; pane 0 is now that many pixels.
    void topPaneSizeDragged(int pixels);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QSplitterHandle* createHandle() override;

private:
    QWidget* placeInPane(int pane, int kind);
    void applySizes();

    ViewFactory m_factory;
    std::map<int, QWidget*> m_views;
    int m_paneKinds[2] = {0, 0};
    int m_topPaneSize = 100;
    // Owner of the views that are in no pane.
    std::unique_ptr<QWidget> m_parking;
};
