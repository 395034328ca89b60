/*
 * Two menu actions each run a modal dialog on the document; their texts come from its language
 * table and are fetched again whenever the menu opens.
 */
#include "app/CInterchangeCommands.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/dialogs/CExportDlg.h"
#include "app/dialogs/CImportDlg.h"

// The frame is the QObject parent and deletes this object, which in turn deletes both actions.
CInterchangeCommands::CInterchangeCommands(CKestrovaMenu& document, QWidget& frame)
    : QObject(&frame), m_document(document), m_frame(frame)
{
    m_import = new QAction(this);
    m_import->setObjectName(QStringLiteral("importAction"));
    m_export = new QAction(this);
    m_export->setObjectName(QStringLiteral("exportAction"));
    connect(m_import, &QAction::triggered, this, &CInterchangeCommands::runImport);
    connect(m_export, &QAction::triggered, this, &CInterchangeCommands::runExport);
    retranslate();
}

CInterchangeCommands::~CInterchangeCommands() = default;

void CInterchangeCommands::retranslate()
{
    m_import->setText(m_document.translate(u"ID_MENU_FILE_IMPORT"));
    m_export->setText(m_document.translate(u"ID_MENU_FILE_EXPORT"));
}

void CInterchangeCommands::addToMenu(QMenu* menu, QAction* before)
{
    // Each call inserts directly above `before`, so the call order is the menu order: Import,
    // Export, separator.
    menu->insertAction(before, m_import);
    menu->insertAction(before, m_export);
    menu->insertSeparator(before);
    // Without this the entries would keep the old language's words after a switch.
    connect(menu, &QMenu::aboutToShow, this, &CInterchangeCommands::retranslate);
}

void CInterchangeCommands::runImport()
{
    CImportDlg dialog(m_document, m_document.dialogParent());
    CPrompt::exec(dialog);
}

void CInterchangeCommands::runExport()
{
    CExportDlg dialog(m_document, m_document.dialogParent());
    CPrompt::exec(dialog);
}
