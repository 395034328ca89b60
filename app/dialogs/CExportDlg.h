#pragma once

#include <QString>

#include "app/dialogs/CDialogBase.h"

class CKestrovaMenu;
class QComboBox;
class QLabel;
class QLineEdit;

// File ▸ Export…: every record of the archive written out as CSV in
// KeePassXC's column order or as KeePass 2 XML (which keepassxc-cli import
// and KeePass 2 read), to a file chosen here. The dialog warns that the file
// is not encrypted; protected content is exported only after the archive
// password was given. The file gets mode 0600 and replaces its target in one
// rename.
class CExportDlg : public CDialogBase {
    Q_OBJECT
public:
    CExportDlg(CKestrovaMenu& document, QWidget* parent = nullptr);
    ~CExportDlg() override;

    QComboBox* formatBox() const noexcept { return m_format; }
    QLineEdit* fileEdit() const noexcept { return m_file; }
    QLabel* warningLabel() const noexcept { return m_warning; }

public slots:
    // Exports; the dialog closes only when the file was written.
    void accept() override;

private:
    void browse();

    CKestrovaMenu& m_document;
    QComboBox* m_format = nullptr;
    QLineEdit* m_file = nullptr;
    QLabel* m_warning = nullptr;
};
