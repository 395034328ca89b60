#pragma once

#include <QString>

#include <cstdint>
#include <functional>

#include "app/dialogs/CDialogBase.h"

class CKestrovaMenu;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;

// "Add one-time code…": asks for an otpauth:// URI or a bare Base32 secret
// (shown with its current code as a check), and stores it in a TextBox field
// of the item the user picks, or in a new TextBox field added at the end of
// the item's form (a form of this archive, as the form manager adds fields:
// a fresh field identifier, one shown line; a form used by locked items asks
// for the password first). A bare secret is stored as the otpauth URI it
// stands for, so that the item view recognises the field by its value.
class CAddOneTimeCodeDlg : public CDialogBase {
    Q_OBJECT
public:
    CAddOneTimeCodeDlg(CKestrovaMenu& document, int32_t itemId, QWidget* parent = nullptr);

    // Adds Edit ▸ Add one-time code… to the menu: it acts on the selected
    // item (the item view's, the list's or the tree's), enabled while one is
    // selected and readable. itemOf gives the item (0 for none).
    static void addEditEntry(CKestrovaMenu& document, QMenu& edit, std::function<int32_t()> itemOf);

    QLineEdit* secretEdit() const noexcept { return m_secret; }
    QComboBox* fieldChoice() const noexcept { return m_field; }
    QLabel* previewLabel() const noexcept { return m_preview; }
    // The value that OK stores (empty while the input does not parse).
    QString valueToStore() const;

public slots:
    void accept() override;

private:
    void updatePreview();

    int32_t m_itemId;
    QLineEdit* m_secret = nullptr;
    QComboBox* m_field = nullptr;
    QLabel* m_preview = nullptr;
};
