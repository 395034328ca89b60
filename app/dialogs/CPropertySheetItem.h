#pragma once

#include <cstdint>

#include "app/dialogs/CPropertySheetBase.h"

class CPropertyPageItemFiles;
class CPropertyPageItemOptions;
class CPropertyPageItemSound;

// The item properties: the Files, Options and Sound pages of one item. The
// Files page acts on the archive at once; the Options and Sound pages write
// their changes when the sheet is confirmed (after the one shared question).
class CPropertySheetItem : public CPropertySheetBase {
    Q_OBJECT
public:
    enum Page { PageFiles = 0, PageOptions = 1, PageSound = 2 };

    // The document must outlive the sheet.
    CPropertySheetItem(CKestrovaMenu& document, Page startPage, int32_t itemId, QWidget* parent = nullptr);
    ~CPropertySheetItem() override;

    int32_t itemId() const noexcept { return m_itemId; }
    CPropertyPageItemFiles* filesPage() const noexcept { return m_files; }
    CPropertyPageItemOptions* optionsPage() const noexcept { return m_options; }
    CPropertyPageItemSound* soundPage() const noexcept { return m_sound; }

protected:
    void onPagesConfirmed() override;

private:
    // "Item properties – <name of the item>".
    void updateCaption();

    int32_t m_itemId;
    CPropertyPageItemFiles* m_files = nullptr;
    CPropertyPageItemOptions* m_options = nullptr;
    CPropertyPageItemSound* m_sound = nullptr;
};
