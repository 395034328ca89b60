#pragma once

#include "app/dialogs/CDialogBase.h"

class CPasswordStrengthLabel;
class DataLib;
class QCheckBox;
class QLineEdit;

// Changes the archive password: the current password, the new one and its
// confirmation. OK calls DataLib::changePassword when the new password and its
// confirmation are equal; the dialog closes with Accepted only when the archive
// took the change. A wrong current password clears only that field. Under the
// new password a live estimate tells how long guessing it would take in the
// format the archive will have and warns about a weak one (never refusing
// it). An archive in the compatible format offers a check box that converts
// it to strong protection with the new password (DataLib::convertProtection
// instead). The typed texts are cleared when the dialog closes.
class CChangePasswordDlg : public CDialogBase {
    Q_OBJECT
public:
    // The archive and the language table must outlive the dialog.
    CChangePasswordDlg(DataLib& archive, const DLLang& language, QWidget* parent = nullptr);
    ~CChangePasswordDlg() override;

    QLineEdit* currentEdit() const noexcept { return m_current; }
    QLineEdit* newEdit() const noexcept { return m_new; }
    QLineEdit* confirmationEdit() const noexcept { return m_confirmation; }
    CPasswordStrengthLabel* strengthLabel() const noexcept { return m_strength; }
    // Only for an archive in the compatible format, else null.
    QCheckBox* convertCheck() const noexcept { return m_convert; }
    // 1 or 2: the format the archive has after OK.
    int chosenFormat() const noexcept;

    void accept() override;
    void done(int result) override;

private:
    DataLib& m_archive;
    QLineEdit* m_current = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_confirmation = nullptr;
    CPasswordStrengthLabel* m_strength = nullptr;
    QCheckBox* m_convert = nullptr;
};
