/*
 * Lets the user choose a format and a path, then builds the whole export in memory and writes it
 * out when OK is pressed. The format is carried by the combo box index alone, which both browse
 * and accept read. In accept a missing path, a refused confirmation or a failed export returns
 * early, so the dialog stays open with its entries for another try.
 */
#include "app/dialogs/CExportDlg.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Common/DataLib/DataLib.h"
#include "Common/Interchange/ArchiveExporter.h"
#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/dialogs/CCategoryDlg.h"

CExportDlg::CExportDlg(CKestrovaMenu& document, QWidget* parent) : CDialogBase(document, parent), m_document(document)
{
    setObjectName(QStringLiteral("exportDialog"));
    setWindowTitle(translate(u"STR_CAPTION_EXPORT"));

    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("exportFormat"));
    // The order of these two entries is a contract: browse and accept take index 1 as XML and any
    // other index as CSV.
    m_format->addItem(translate(u"STR_EXPORT_FORMAT_CSV"));
    m_format->addItem(translate(u"STR_EXPORT_FORMAT_XML"));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("exportFile"));
    m_file->setMinimumWidth(320);
    auto* browse = new QPushButton(translate(u"ID_BTN_IMPORT_BROWSE"), this);
    browse->setObjectName(QStringLiteral("exportBrowse"));
    m_warning = new QLabel(translate(u"STR_EXPORT_WARNING"), this);
    m_warning->setObjectName(QStringLiteral("exportWarning"));
    m_warning->setWordWrap(true);
    QFont bold = m_warning->font();
    bold.setBold(true);
    m_warning->setFont(bold);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(translate(u"ID_STATIC_IMPORT_FORMAT") + QStringLiteral(" :"), m_format);
    form->addRow(translate(u"ID_STATIC_IMPORT_FILE") + QStringLiteral(" :"), fileRow);
    contentLayout()->addLayout(form);
    contentLayout()->addWidget(m_warning);

    // OK is available from the start, as accept itself answers an empty path with a message.
    setOkButtonMode(OkButtonShown);
    connect(browse, &QPushButton::clicked, this, &CExportDlg::browse);
}

CExportDlg::~CExportDlg() = default;

void CExportDlg::browse()
{
    const bool xml = m_format->currentIndex() == 1;
    const QString path = CPrompt::saveFileName(this, translate(u"STR_CAPTION_EXPORT"), m_file->text(),
                                               xml ? QStringLiteral("*.xml") : QStringLiteral("*.csv"));
    // An empty result leaves the path typed so far in place.
    if (!path.isEmpty())
        m_file->setText(path);
}

void CExportDlg::accept()
{
    const QString path = m_file->text();
    if (path.isEmpty()) {
        CPrompt::message(this, QMessageBox::Warning, translate(u"STR_IMPORT_NOFILE"));
        return;
    }
    DataLib& archive = m_document.archive();
    // Protected content only after the password.
    if (archive.hasProtectedContent() && !CCategoryDlg::confirmProtectionChange(m_document, this, false))
        return;
    // Nothing is written until the content is complete, so a failed build does not touch the
    // target file. The build and the write share one error variable, and either failure ends in
    // the same message.
    ByteBuffer content;
    InterchangeError e = m_format->currentIndex() == 1 ? ArchiveExporter::buildKeePassXml(archive, content)
                                                       : ArchiveExporter::buildCsv(archive, content);
    if (e == InterchangeError::Ok)
        e = ArchiveExporter::writeFile(path.toStdString(), content);
    if (e != InterchangeError::Ok) {
        CPrompt::message(this, QMessageBox::Warning,
                         translate(u"STR_EXPORT_FAILED").arg(QString::fromUtf8(interchangeMessage(e))));
        return;
    }
    // The path is filled in last, so a sequence such as %1 in a file name is not taken for a
    // placeholder by a later arg().
    CPrompt::message(this, QMessageBox::Information,
                     translate(u"STR_EXPORT_DONE").arg(archive.items().size()).arg(path) + QStringLiteral("\n\n") +
                         translate(u"STR_EXPORT_WARNING"));
    QDialog::accept();
}
