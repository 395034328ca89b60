#pragma once

#include "app/dialogs/CDialogBase.h"

class CPasswordStrengthLabel;
class DataLib;
class QLineEdit;
class QRadioButton;

// Asks for a new archive password and its confirmation, for an archive that
// holds no protected content yet, and the format the protection gets: strong
// (the default; opens only in this program) or compatible (also opens in the
// handheld program, weak against guessing). Under the password a live
// estimate tells how long guessing it would take in the chosen format and
// warns about a weak one (never refusing it). OK takes the password as the
// archive's in the chosen format (DataLib::enterPassword, then
// DataLib::unlockItems); the dialog closes with Accepted only then. Empty
// fields or a confirmation that differs keep the dialog open with a message.
// The typed texts are cleared when it closes.
class CNewPasswordDlg : public CDialogBase {
    Q_OBJECT
public:
    // The archive and the language table must outlive the dialog.
    CNewPasswordDlg(DataLib& archive, const DLLang& language, QWidget* parent = nullptr);
    ~CNewPasswordDlg() override;

    QLineEdit* passwordEdit() const noexcept { return m_password; }
    QLineEdit* confirmationEdit() const noexcept { return m_confirmation; }
    QRadioButton* strongButton() const noexcept { return m_strong; }
    QRadioButton* compatibleButton() const noexcept { return m_compatible; }
    CPasswordStrengthLabel* strengthLabel() const noexcept { return m_strength; }
    // 2 strong protection, 1 compatible: the choice shown.
    int chosenFormat() const noexcept;

    void accept() override;
    void done(int result) override;

private:
    DataLib& m_archive;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirmation = nullptr;
    QRadioButton* m_strong = nullptr;
    QRadioButton* m_compatible = nullptr;
    CPasswordStrengthLabel* m_strength = nullptr;
};
