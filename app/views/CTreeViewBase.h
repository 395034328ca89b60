#pragma once

#include <QFont>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTreeWidget>

#include <cstdint>

#include "app/CPaneView.h"

class CKestrovaMenu;
class CMainFrame;

// The tree control under the category tree: nodes that carry the identifier
// of what they show, an index from identifiers to nodes, the order of
// children (categories before items, each by name ignoring case), and the
// text colours and weights of the nodes.
//
// Node colours are worked out when a node is drawn: while the tree has a
// current node every node takes the colour of its entry (protected, item or
// category, from the settings), the current one included; without a current
// node all nodes take the style's colours. Category nodes are bold.
class CTreeViewBase : public QTreeWidget, public CPaneView {
    Q_OBJECT
public:
    // The data role under which a node keeps its identifier.
    static constexpr int kIdRole = Qt::UserRole + 1;
    // Set on a category node once its children were made.
    static constexpr int kFilledRole = Qt::UserRole + 2;

    CTreeViewBase(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent = nullptr);
    ~CTreeViewBase() override;

    // The kind of an identifier: 0 root, 1 category, 2 item, 100000 a
    // search-results node (100000 and up, below the records' identifiers).
    static int kindOfId(int32_t id);
    static int32_t idOf(const QTreeWidgetItem* node);

    // The node of an identifier among the nodes made so far, or nullptr.
    QTreeWidgetItem* existingNode(int32_t id) const;
    // The identifier of the current node (0 for the root or none).
    int32_t currentId() const;

    // The text colour a node of the identifier is drawn in while the tree
    // has a current node.
    QColor entryColour(int32_t id) const;
    // Takes the document's protected identifiers again (after protection or
    // lock changes) and redraws.
    void refreshColours();

protected:
    // A new node (not yet in the tree) for an object; categories are bold.
    QTreeWidgetItem* makeNode(int32_t id, const QString& text, int icon);
    // Adds the node as the last child of parent (a top-level node for
    // nullptr) and records it in the index, with its subtree.
    void appendNode(QTreeWidgetItem* parent, QTreeWidgetItem* node);
    // Puts the node under parent at its place in the order of children.
    void insertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* node);
    // Moves the node to its place among its siblings after its name
    // changed (the others keep their order).
    void placeSorted(QTreeWidgetItem* node);
    // Sorts the direct children of the node: categories before items, each
    // group by the archive object's name ignoring case (categories and items
    // compared with each other keep their order).
    void sortChildren(QTreeWidgetItem* parent);
    // Deletes the node with its subtree and drops them from the index.
    void removeNode(QTreeWidgetItem* node);
    // Deletes every node.
    void removeAllNodes();
    // Copies the node (text, icon, identifier, weight, fill state) with its
    // subtree as a child of newParent, in sorted position; returns the copy.
    // The original keeps its place; the index points at the copies.
    QTreeWidgetItem* copyNodeWithSubtree(QTreeWidgetItem* node, QTreeWidgetItem* newParent);

    // The name of the archive object of an identifier (empty for others).
    QString objectName(int32_t id) const;
    // The tree's font in bold and normal weight.
    const QFont& boldFont() const noexcept { return m_boldFont; }
    const QFont& normalFont() const noexcept { return m_normalFont; }
    void setTreeFont(const QFont& font);

    CKestrovaMenu& m_document;
    CMainFrame& m_frame;
    // True once the initial update ran; cleared while a tap selects a node
    // (the selection is recorded but not shown yet).
    bool m_initialised = false;
    // Set while nodes are made or removed: selection changes are not acted on.
    bool m_filling = false;
    // The text of the current node as last recorded.
    QString m_text;

private:
    // Where a node of the identifier belongs among parent's children (skip
    // not counted).
    int sortedPosition(const QTreeWidgetItem* parent, int32_t id, const QTreeWidgetItem* skip) const;
    // Records the node and every node below it in the index.
    void indexSubtree(QTreeWidgetItem* node);
    void forget(QTreeWidgetItem* node);
    QTreeWidgetItem* copyInto(QTreeWidgetItem* node, QTreeWidgetItem* newParent);

    QHash<int32_t, QTreeWidgetItem*> m_index;
    QSet<int32_t> m_protected;
    QFont m_boldFont;
    QFont m_normalFont;
};
