#pragma once

// What the splitter and the frame expect of a view that can stand in one of
// the two panes. Views are QWidgets that also derive from this.
class CPaneView {
public:
    // View kinds, also the values of the layout pairs.
    enum Kind : int {
        KindNone = 0,
        KindList = 1,
        KindTree = 2,
        KindItem = 3,
        KindSearchResult = 4,
        KindCategoryLock = 5,
    };

    virtual ~CPaneView() = default;

    virtual int viewKind() const = 0;
    // Fills the view from scratch: when it is created (the archive is in the
    // document by then) and when a different archive replaces the document's.
    virtual void onInitialUpdate() {}
    // The document changed; sender is the view that caused it (or nullptr).
    virtual void onUpdate(CPaneView* sender) { (void)sender; }
    // The splitter put the view into a pane and shows it / hid it and took it
    // out of its pane.
    virtual void onPaneShown() {}
    virtual void onPaneHidden() {}
};
