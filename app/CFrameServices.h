#pragma once

#include <cstdint>
#include <unordered_set>

// What dialogs may ask of the main window. The frame implements it; a dialog
// reaches it through CKestrovaDoc::frameServices() (nullptr while the
// document runs without a window), so that no dialog knows the frame's class
// or its views.
class CFrameServices {
public:
    virtual ~CFrameServices() = default;

    // Asks for the archive password when the item is locked; true when its
    // content can be read now.
    virtual bool ensureUnlocked(int32_t itemId) = 0;
    // The category the list view shows, or 0 without a list view.
    virtual int32_t listShownCategory() const = 0;
    // Builds the tree again after items were deleted behind its back, keeping
    // the current node or the nearest of its ancestors that was not deleted.
    virtual void rebuildTreeWithout(const std::unordered_set<int32_t>& deletedIds) = 0;
    // Opens the item just created for editing when the item view shows it and
    // is not editing yet.
    virtual void editCreatedItem(int32_t itemId) = 0;

protected:
    CFrameServices() = default;
    CFrameServices(const CFrameServices&) = default;
    CFrameServices& operator=(const CFrameServices&) = default;
};
