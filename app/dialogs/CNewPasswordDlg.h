#pragma once

#include "app/dialogs/CDialogBase.h"

class DataLib;
class QLineEdit;

// Asks for a new archive password and its confirmation, for an archive that
// holds no protected content yet. OK takes the password as the archive's
// (DataLib::enterPassword, then DataLib::unlockItems); the dialog closes with
// Accepted only then. Empty fields or a confirmation that differs keep the
// dialog open with a message. The typed texts are cleared when it closes.
class CNewPasswordDlg : public CDialogBase {
    Q_OBJECT
public:
    // The archive and the language table must outlive the dialog.
    CNewPasswordDlg(DataLib& archive, const DLLang& language, QWidget* parent = nullptr);
    ~CNewPasswordDlg() override;

    QLineEdit* passwordEdit() const noexcept { return m_password; }
    QLineEdit* confirmationEdit() const noexcept { return m_confirmation; }

    void accept() override;
    void done(int result) override;

private:
    DataLib& m_archive;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirmation = nullptr;
};
