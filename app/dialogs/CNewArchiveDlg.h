#pragma once

#include <QString>
#include <QStringList>

#include "app/dialogs/CDialogBase.h"

class DataLib;
class QComboBox;

// Chooses the forms set of a new archive: every forms file (".ifm") of the
// forms folder under the language it declares (its file name without ".ifm"
// when it declares none), and "English (Default)", the built-in forms, which
// is selected at the start. The list is sorted and names each language once:
// the built-in forms are the program's own English forms file, so a file
// declaring English is left out, and of several files declaring one language
// the first by file name is listed.
class CNewArchiveDlg : public CDialogBase {
    Q_OBJECT
public:
    static constexpr const char* kDefaultFormsSet = "English (Default)";
    // The language of the built-in forms.
    static constexpr const char* kDefaultFormsLanguage = "English";

    // The archive reads the forms files' language names; the archive and the
    // language table must outlive the dialog.
    CNewArchiveDlg(DataLib& archive, const DLLang& language, const QString& formsFolder, QWidget* parent = nullptr);

    // After Accepted: the chosen forms file's path, or "English (Default)".
    QString formsSet() const { return m_result; }
    // The names in the list, in the order shown.
    QStringList entryNames() const;
    QComboBox* formsList() const noexcept { return m_list; }

    void accept() override;

private:
    QComboBox* m_list = nullptr;
    QString m_result;
};
