/*
 * Builds a combo box of forms sets and hands back the value behind the chosen row. The constructor
 * collects pairs of shown name and stored value, sorts them, and selects the built-in set.
 * accept() copies the current row's value into the result, so formsSet() is empty until then.
 */
#include "app/dialogs/CNewArchiveDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "Common/DataLib/DataLib.h"
#include "app/TextConversion.h"

namespace {

struct Entry {
    QString name;
    QString value;
};

} // namespace

CNewArchiveDlg::CNewArchiveDlg(DataLib& archive, const DLLang& language, const QString& formsFolder, QWidget* parent)
    : CDialogBase(language, parent)
{
    setObjectName(QStringLiteral("newArchiveDialog"));
    setWindowTitle(translate(u"ID_NEWWALLETDLG_CAPTION"));
    auto* label = new QLabel(translate(u"ID_STATIC_CHOOOSELANG"), this);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("formsList"));
    label->setBuddy(m_list);
    contentLayout()->addWidget(label);
    contentLayout()->addWidget(m_list);

    std::vector<Entry> entries;
    if (!formsFolder.isEmpty()) {
        // The built-in language goes in first, so a file declaring "ENGLISH" is already a
        // duplicate in the caseless test below.
        QStringList languages{QString::fromLatin1(kDefaultFormsLanguage)};
        for (const auto& [path, name] : archive.listFormsSets(toDLString(formsFolder))) {
            const QString language = toQString(name);
            if (languages.contains(language, Qt::CaseInsensitive))
                continue;
            languages.append(language);
            entries.push_back({language, toQString(path)});
        }
    }
    const QString defaultSet = QString::fromLatin1(kDefaultFormsSet);
    // Name and value are the same text here; findData() below finds the row by that value wherever
    // the sort put it.
    entries.push_back({defaultSet, defaultSet});
    // A sorted list: by name without regard to case, equal names in file order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    for (const Entry& entry : entries)
        m_list->addItem(entry.name, entry.value);
    m_list->setCurrentIndex(m_list->findData(defaultSet));

    setOkButtonMode(OkButtonShown);
    setMinimumWidth(260);
    m_list->setFocus(Qt::OtherFocusReason);
}

QStringList CNewArchiveDlg::entryNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        names.append(m_list->itemText(i));
    return names;
}

void CNewArchiveDlg::accept()
{
    // A combo box without a current row reports -1; OK then does nothing and the dialog stays
    // open.
    if (m_list->currentIndex() < 0)
        return;
    m_result = m_list->currentData().toString();
    CDialogBase::accept();
}
