#pragma once

#include <QTreeWidget>

#include <cstdint>

#include "app/CPaneView.h"

class CKestrovaMenu;
class CMainFrame;

// The category tree: a root node for the archive, its categories nested
// below it with their items, and one top-level node per search. Selecting a
// node records it in the document and decides what the other pane shows.
// Each node keeps the identifier of its object (0 the root, 100000 + n the
// n-th search since the archive was opened).
class CViewTree : public QTreeWidget, public CPaneView {
    Q_OBJECT
public:
    // The identifier of the first search-results node.
    static constexpr int32_t kFirstSearchId = 100000;
    // The data role under which a node keeps its identifier.
    static constexpr int kIdRole = Qt::UserRole + 1;
    // How deep the first fill goes below the root.
    static constexpr int kFillDepth = 5;

    CViewTree(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent = nullptr);

    int viewKind() const override { return KindTree; }
    // Rebuilds the nodes from the archive (the search nodes go).
    void onInitialUpdate() override;
    // Applies the document's pending change, then redraws the colours.
    void onUpdate(CPaneView* sender) override;
    void onPaneShown() override;

    // The node of an identifier (depth first from the root), or nullptr.
    QTreeWidgetItem* findNode(int32_t id) const;
    // Makes the node of the identifier current and expanded, and shows it
    // (the other pane follows). False when there is no such node.
    bool selectNode(int32_t id);
    // Rebuilds the archive's nodes, keeping the search nodes; the node of
    // selectId (or the root) is then selected and expanded.
    void rebuild(int32_t selectId);
    // Adds a search-results node for the text and selects it.
    void addSearchResultNode(const QString& searchText);
    // The root's text follows the archive's title.
    void onArchiveTitleChanged();
    // The identifier of the current node (0 for the root or none).
    int32_t currentId() const;
    // The archive's title, "New archive" without one.
    QString rootText() const;
    // The kind of a node's identifier: 0 root, 1 category, 2 item, 100000 a
    // search-results node.
    static int kindOfId(int32_t id);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void fill(QTreeWidgetItem* node, int32_t categoryId, int budget);
    QTreeWidgetItem* makeNode(int32_t id, const QString& text, int icon, bool bold);
    void insertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* node);
    void onCurrentChanged(QTreeWidgetItem* current);
    void onExpanded(QTreeWidgetItem* node);
    void onCollapsed(QTreeWidgetItem* node);
    void recordSelection();
    void showSelection();
    void applyColours();
    void removeNode(QTreeWidgetItem* node);

    CKestrovaMenu& m_document;
    CMainFrame& m_frame;
    int m_searchCount = 0;
    // Set while nodes are made or removed: selection changes are not acted on.
    bool m_filling = false;
    // Set while a node is selected only for its context menu.
    bool m_suppressShow = false;
    // While a context menu is open: the node to select again afterwards
    // (a deleted menu node hands this to its parent).
    bool m_restorePending = false;
    int32_t m_restoreId = 0;
};
