#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "app/CKestrovaDoc.h"
#include "app/views/CTreeViewBase.h"

class QTreeWidgetItem;

// The category tree: a root node for the archive, its categories nested
// below it with their items, and one top-level node per search. Selecting a
// node records it in the document and decides what the other pane shows.
// Each node keeps the identifier of its object (0 the root, 100000 + n the
// n-th search since the archive was opened).
//
// The nodes below the top level are made when they are first needed: a
// category's children when the category is first expanded, or when a node
// inside it is looked up (findNode), so that any depth can be reached and a
// large archive opens quickly.
class CViewTree : public CTreeViewBase {
    Q_OBJECT
public:
    // The identifier of the first search-results node.
    static constexpr int32_t kFirstSearchId = 100000;
    // A search-results node keeps the searched text and the style of its
    // result list (0 large icons, 1 details, 2 small icons, 3 list).
    static constexpr int kSearchTextRole = Qt::UserRole + 3;
    static constexpr int kSearchModeRole = Qt::UserRole + 4;

    CViewTree(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent = nullptr);

    int viewKind() const override { return KindTree; }
    // Rebuilds the nodes from the archive (the search nodes go): the root,
    // filled with the top level, expanded.
    void onInitialUpdate() override;
    // Applies the document's pending change, then resets it.
    void onUpdate(CPaneView* sender) override;
    void onPaneShown() override;

    // The node of an identifier, or nullptr when the archive has no such
    // object. Nodes on the way to it are made as needed.
    QTreeWidgetItem* findNode(int32_t id);
    // Makes the node of the identifier current and shows it (the other pane
    // follows); a category is expanded unless that needs the password.
    // False when there is no such node.
    bool selectNode(int32_t id);
    // Rebuilds the archive's nodes, keeping the search nodes; the node of
    // selectId (or the root) is then selected.
    void rebuild(int32_t selectId);
    // Adds a search-results node for the text after the existing top-level
    // nodes, selects it and scrolls it to the top.
    void addSearchResultNode(const QString& searchText);
    // The search of the toolbar's field: one search-results node that
    // follows the text (made, retitled and shown again as it changes); an
    // empty text removes it, the root becoming current when it was.
    void showLiveSearch(const QString& searchText);
    int32_t liveSearchId() const noexcept { return m_liveSearchId; }
    // The searched text and the result style of a search-results node
    // (empty and 1 for another identifier).
    QString searchText(int32_t id) const;
    int searchViewMode(int32_t id) const;
    void setSearchViewMode(int32_t id, int mode);
    // Shows a pasted object: after a move (source kept its identifier) the
    // source's node with its subtree goes under the target; after a copy the
    // target's missing children are added. The target is then selected and
    // expanded.
    void showPasted(int32_t sourceId, int32_t targetId, bool moved);
    // Adds nodes for the children of the category that have none (only for
    // a category whose children were made; the others fill when expanded).
    void addMissingChildren(QTreeWidgetItem* node);
    // After locking: collapses the protected branch the selection lies in
    // (selecting its outermost protected category) and every expanded
    // protected category.
    void collapseProtectedBranches();
    // Expands or collapses a node as the user asked: collapsing the root is
    // refused; expanding a protected category while the archive is locked
    // first asks for the password. False when refused.
    bool requestExpansion(QTreeWidgetItem* node, bool expand);
    // The categories whose nodes are expanded, outermost first.
    std::vector<int32_t> expandedCategories() const;
    // Expands the nodes of the categories that still exist (protected ones
    // only while the archive is open), parents before children.
    void expandCategories(const std::vector<int32_t>& ids);
    // The root's text follows the archive's title.
    void onArchiveTitleChanged();
    // The archive's title, "New archive" without one.
    QString rootText() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class HitPart { None, Button, Icon, Label };

    void fill(QTreeWidgetItem* node, int32_t categoryId);
    void ensureFilled(QTreeWidgetItem* node);
    // Expands without the password check (the program's own expansions).
    void expandQuietly(QTreeWidgetItem* node);
    HitPart hitTest(const QPoint& pos, QTreeWidgetItem** node) const;
    void applyPendingChange();
    // applyPendingChange by the change's kind: a record added below a node,
    // renamed or given another icon, or deleted.
    void applyAdded(const CKestrovaDoc::PendingChange& change);
    void applyChanged(const CKestrovaDoc::PendingChange& change);
    void applyDeleted(const CKestrovaDoc::PendingChange& change);
    void onCurrentChanged(QTreeWidgetItem* current);
    void onExpanded(QTreeWidgetItem* node);
    void onCollapsed(QTreeWidgetItem* node);
    void recordSelection();
    void showSelection();
    bool isProtectedCategory(const QTreeWidgetItem* node) const;

    int m_searchCount = 0;
    int32_t m_liveSearchId = 0;
    // Set while a node is selected without showing it (a tap before the
    // gesture test, a context menu).
    bool m_suppressShow = false;
    // Set while the program itself expands nodes (no password check).
    int m_quiet = 0;
    // The node whose expansion passed the expansion check.
    QTreeWidgetItem* m_approved = nullptr;
    // While a context menu is open: the node to select again afterwards
    // (a deleted menu node hands this to its parent).
    bool m_restorePending = false;
    int32_t m_restoreId = 0;
};
