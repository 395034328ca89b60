#pragma once

#include <QObject>

#include <cstdint>
#include <utility>
#include <vector>

#include "app/SelectionKinds.h"

// What is selected and shown, kept up to date by the frame and the views.
// Every change goes through a setter; a setter that changes a value emits
// changed(), the one signal of the selection. The layout history is the
// frame's record of earlier pane layouts and changes without a signal.
class CSelection : public QObject {
    Q_OBJECT
public:
    using Layout = std::pair<int, int>;

    explicit CSelection(QObject* parent = nullptr);

    // The view kind in pane 0 and pane 1 (ViewNone when pane 1 is unused).
    int pane0() const noexcept { return m_pane0; }
    int pane1() const noexcept { return m_pane1; }
    // The view that last had the focus: ViewList, ViewTree, ViewItem or ViewSearch.
    int activeView() const noexcept { return m_activeView; }
    // The tree node: identifier, NodeKind, the parent node's identifier and
    // whether it has one.
    int32_t treeNodeId() const noexcept { return m_treeNodeId; }
    int treeNodeKind() const noexcept { return m_treeNodeKind; }
    int32_t treeParentId() const noexcept { return m_treeParentId; }
    bool treeNodeHasParent() const noexcept { return m_treeNodeHasParent; }
    // The list entry: whether one is selected, its identifier and kind (1
    // category, 2 item).
    bool listEntrySelected() const noexcept { return m_listEntrySelected; }
    int32_t listEntryId() const noexcept { return m_listEntryId; }
    int listEntryKind() const noexcept { return m_listEntryKind; }
    // What the active view has current: identifier and NodeKind.
    int32_t currentId() const noexcept { return m_currentId; }
    int currentKind() const noexcept { return m_currentKind; }
    // What Cut or Copy remembered: ClipboardMode and the record's identifier.
    int clipboardMode() const noexcept { return m_clipboardMode; }
    int32_t clipboardSourceId() const noexcept { return m_clipboardSourceId; }
    // The item in the item view: identifier, label placement, and whether it
    // is shown locked, being edited, or edited and not yet taken.
    int32_t shownItemId() const noexcept { return m_shownItemId; }
    int shownItemPlacement() const noexcept { return m_shownItemPlacement; }
    bool shownItemLocked() const noexcept { return m_shownItemLocked; }
    bool shownItemEditing() const noexcept { return m_shownItemEditing; }
    bool shownItemUnsaved() const noexcept { return m_shownItemUnsaved; }

    void setPane0(int value);
    void setPane1(int value);
    void setActiveView(int value);
    void setTreeNodeId(int32_t value);
    void setTreeNodeKind(int value);
    void setTreeParentId(int32_t value);
    void setTreeNodeHasParent(bool value);
    void setListEntrySelected(bool value);
    void setListEntryId(int32_t value);
    void setListEntryKind(int value);
    void setCurrentId(int32_t value);
    void setCurrentKind(int value);
    void setClipboardMode(int value);
    void setClipboardSourceId(int32_t value);
    void setShownItemId(int32_t value);
    void setShownItemPlacement(int value);
    void setShownItemLocked(bool value);
    void setShownItemEditing(bool value);
    void setShownItemUnsaved(bool value);

    // Cut or Copy forgotten.
    void clearClipboard();

    // Earlier layouts (pane 0, pane 1), the latest last.
    std::vector<Layout>& layoutHistory() noexcept { return m_layoutHistory; }
    const std::vector<Layout>& layoutHistory() const noexcept { return m_layoutHistory; }

signals:
    void changed();

private:
    template <typename T> void assign(T& field, T value);

    int m_pane0 = ViewTree;
    int m_pane1 = ViewList;
    int m_activeView = ViewTree;
    int32_t m_treeNodeId = 0;
    int m_treeNodeKind = NodeRoot;
    int32_t m_treeParentId = 0;
    bool m_treeNodeHasParent = false;
    bool m_listEntrySelected = false;
    int32_t m_listEntryId = 0;
    int m_listEntryKind = 0;
    int32_t m_currentId = 0;
    int m_currentKind = NodeRoot;
    int m_clipboardMode = ClipboardEmpty;
    int32_t m_clipboardSourceId = 0;
    int32_t m_shownItemId = 0;
    int m_shownItemPlacement = 1;
    bool m_shownItemLocked = false;
    bool m_shownItemEditing = false;
    bool m_shownItemUnsaved = false;
    std::vector<Layout> m_layoutHistory;
};
