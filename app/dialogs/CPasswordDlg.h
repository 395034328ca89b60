#pragma once

#include "app/dialogs/CDialogBase.h"

class DataLib;
class QLabel;
class QLineEdit;

// Asks for the archive password of a locked archive. OK enters the password
// (DataLib::enterPassword) and unlocks the protected content
// (DataLib::unlockItems); the dialog closes with Accepted only when both
// succeeded. A wrong or empty password shows "STR_PASSWORD_WRONG" and keeps
// the dialog open. The typed text is cleared when the dialog closes.
class CPasswordDlg : public CDialogBase {
    Q_OBJECT
public:
    // The archive and the language table must outlive the dialog.
    CPasswordDlg(DataLib& archive, const DLLang& language, QWidget* parent = nullptr);
    ~CPasswordDlg() override;

    QLineEdit* passwordEdit() const noexcept { return m_edit; }

    void accept() override;
    void done(int result) override;

private:
    DataLib& m_archive;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
};
