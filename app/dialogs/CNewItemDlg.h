#pragma once

#include <cstdint>

#include "app/dialogs/CDialogBase.h"

class CIconStatic;
class CKestrovaMenu;
class QComboBox;
class QLineEdit;

// The new-item dialog: the form, the item's name (required) and its icon.
// OK with an empty name warns and keeps the dialog open. Otherwise a new,
// unprotected item is made in the target category with the predefined fonts
// and colours of the settings, inserted, shown in the tree and opened in the
// item view in edit mode.
class CNewItemDlg : public CDialogBase {
    Q_OBJECT
public:
    // The document must outlive the dialog.
    explicit CNewItemDlg(CKestrovaMenu& document, QWidget* parent = nullptr);

    // The category the item goes into.
    int32_t categoryId() const noexcept { return m_categoryId; }
    // The identifier of the item created by OK (0 before).
    int32_t createdId() const noexcept { return m_createdId; }

    QLineEdit* nameEdit() const noexcept { return m_name; }
    QComboBox* formList() const noexcept { return m_forms; }
    CIconStatic* iconControl() const noexcept { return m_icon; }

    void accept() override;

private:
    void openInEditMode();

    CKestrovaMenu& m_document;
    int32_t m_categoryId = 0;
    int32_t m_createdId = 0;
    QLineEdit* m_name = nullptr;
    QComboBox* m_forms = nullptr;
    CIconStatic* m_icon = nullptr;
};
