#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "Common/Interchange/ArchiveImporter.h"
#include "Common/Interchange/ImportSource.h"
#include "app/dialogs/CDialogBase.h"

class CKestrovaMenu;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// File ▸ Import…: the format (or "recognise from the file"), the source
// file, the password and key file of a KeePass database, the column mapping
// of a CSV file, a preview of what the import will create (with counts), a
// progress bar while it runs, and a summary when it is done. The records go
// into a new protected category (named after the file unless the user names
// it) at the top level or inside a category the user picks; a protected
// category picked takes the source's groups directly. The archive password
// is asked for (or a new one set) before anything is added. A failure adds
// nothing and says why.
class CImportDlg : public CDialogBase {
    Q_OBJECT
public:
    CImportDlg(CKestrovaMenu& document, QWidget* parent = nullptr);
    ~CImportDlg() override;

    // For tests: the controls by what they hold.
    QComboBox* formatBox() const noexcept { return m_format; }
    QLineEdit* fileEdit() const noexcept { return m_file; }
    QLineEdit* passwordEdit() const noexcept { return m_password; }
    QLineEdit* keyFileEdit() const noexcept { return m_keyFile; }
    QLineEdit* mappingEdit() const noexcept { return m_mapping; }
    // The column chosen for a role ("title", "username", "password", "url",
    // "notes", "group", "otp", "tags"); choosing one rewrites the mapping.
    QComboBox* roleBox(const char* role) const;
    // The name of the category the import creates.
    QLineEdit* categoryNameEdit() const noexcept { return m_name; }
    // Where it goes: the top level (0) or a category (its identifier).
    QComboBox* intoBox() const noexcept { return m_into; }
    QLabel* previewLabel() const noexcept { return m_preview; }
    QProgressBar* progressBar() const noexcept { return m_progress; }
    // The summary shown after the last successful import.
    const QString& summary() const noexcept { return m_summary; }

    // Reads the source and shows what the import would create; false (with
    // the reason in the preview) when the source cannot be read.
    bool preview();

public slots:
    // Imports; the dialog closes only when the import succeeded.
    void accept() override;

private:
    bool readSource(ImportedData& data, bool& plaintext, QString& error);
    void browseFile();
    void browseKeyFile();
    void updateFields();
    void fillRoles(const std::vector<std::string>& header, bool guess);
    void writeMapping();
    void fillTargets();
    void updateName();
    int32_t targetCategory() const;
    ArchiveImporter::Options importOptions() const;
    void setProgress(int percent);

    CKestrovaMenu& m_document;
    QComboBox* m_format = nullptr;
    QLineEdit* m_file = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_keyFile = nullptr;
    QLineEdit* m_mapping = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_into = nullptr;
    // The user typed a name: the file no longer sets it.
    bool m_nameTyped = false;
    QLabel* m_columns = nullptr;
    // The column of each role of a CSV file (title, username, password, url,
    // notes, group, otp, tags), filled from its header line.
    QWidget* m_roleGrid = nullptr;
    std::vector<QComboBox*> m_roles;
    QString m_rolesFile;
    ImportSource::Format m_rolesFormat = ImportSource::Format::Detect;
    bool m_fillingRoles = false;
    QLabel* m_preview = nullptr;
    QProgressBar* m_progress = nullptr;
    QString m_summary;
};
