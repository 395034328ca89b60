#pragma once

#include <cstdint>

#include "app/CPaneView.h"
#include "app/SelectionKinds.h"

// The facts the commands' update handlers decide by: a snapshot of the
// document's selection state, the layout on screen, the archive's state and
// the settings that commands toggle. CCommandTable gathers one from the live
// document and frame; tests fill one by hand.
struct CommandContext {
    // Layout: the kinds in pane 0 and pane 1 (CPaneView::Kind; KindNone when
    // pane 1 is not used).
    int pane0 = CPaneView::KindTree;
    int pane1 = CPaneView::KindList;
    // The view that last had the focus (ViewKind).
    int activeView = ViewTree;

    // The node selected in the tree (NodeKind: the archive root, a category,
    // an item, the search results); whether it has a parent node.
    int32_t treeNodeId = 0;
    int treeNodeKind = NodeRoot;
    bool treeNodeHasParent = false;
    int32_t treeParentId = 0;

    // The entry selected in the content list (NodeCategory, NodeItem).
    bool listHasEntry = false;
    int32_t listEntryId = 0;
    int listEntryKind = NodeRoot;
    // A row is selected in the search-result list.
    bool searchResultHasEntry = false;

    // The current selection: what the active view has selected.
    int32_t currentId = 0;
    int currentKind = NodeRoot;
    // The category the current selection lies in (an item's category, a
    // category's parent; 0 the top level).
    int32_t currentParentId = 0;

    // Cut / Copy: whether a source was remembered, and its kind
    // (NodeCategory or NodeItem, the same numbers as the records' kinds).
    bool clipboardHasSource = false;
    int clipboardSourceKind = NodeRoot;

    bool archiveModified = false;
    bool archiveLocked = false;
    bool archiveHasProtectedContent = false;

    // The item in the item view.
    bool itemShownLocked = false;
    bool itemEditing = false;
    bool itemEditsUnsaved = false;
    bool itemHasPasswordFields = false;
    bool itemPasswordsShown = false;
    int itemLabelPlacement = 1; // 1 left, 2 right, 3 without, 4 above

    // Settings.
    bool showingItemFullScreen = false;
    bool showToolBarTop = false;
    bool showToolBarBottom = true;
    // List styles: 0 large icons, 1 details, 2 small icons, 3 list.
    int listViewMode = 3;
    int searchResultViewMode = 1;

    // The edit field an edit menu was opened for.
    bool editReadOnly = false;
    bool editCanUndo = false;
    bool editHasSelection = false;
    bool editClipboardHasText = false;
    bool editEmpty = true;
    bool editAllSelected = false;

    bool onScreen(int kind) const noexcept { return pane0 == kind || pane1 == kind; }
    // Where Paste puts the source: the selected category, the category of a
    // selected item, or (in the content list with no entry selected) the
    // category the list shows; 0 the top level.
    int32_t pasteTarget() const noexcept
    {
        if (activeView == ViewList && !listHasEntry)
            return treeNodeKind == NodeCategory ? treeNodeId : treeNodeKind == NodeItem ? treeParentId : 0;
        if (currentKind == NodeCategory)
            return currentId;
        if (currentKind == NodeItem)
            return currentParentId;
        return 0;
    }
};

// What an update handler decides for one command.
struct CommandUi {
    bool enabled = true;
    bool checked = false;
    // The language key of the menu text (empty: the command keeps its text).
    const char16_t* labelKey = nullptr;
};
