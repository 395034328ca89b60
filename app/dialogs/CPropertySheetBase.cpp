#include "app/dialogs/CPropertySheetBase.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/dialogs/CPropertyPageBase.h"

CPropertySheetBase::CPropertySheetBase(CKestrovaMenu& document, const QString& caption, QWidget* parent)
    : QDialog(parent), m_document(document)
{
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    layout->addWidget(m_buttons);
    okButton()->setText(document.translate(u"ID_BTN_OK"));
    cancelButton()->setText(document.translate(u"ID_BTN_CANCEL"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CPropertySheetBase::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CPropertySheetBase::reject);
    connect(applyButton(), &QPushButton::clicked, this, [this] { apply(); });
    applyButton()->setEnabled(false);
}

CPropertySheetBase::~CPropertySheetBase() = default;

void CPropertySheetBase::addPage(CPropertyPageBase* page, const QString& title)
{
    page->m_sheet = this;
    // m_pages and the tabs grow together, so one index names the same page in both. The tab widget
    // becomes the page's parent and deletes it; the pointers in m_pages own nothing.
    m_pages.push_back(page);
    m_tabs->addTab(page, title);
}

CPropertyPageBase* CPropertySheetBase::page(int index) const
{
    return index >= 0 && index < pageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

void CPropertySheetBase::setPageTitle(int index, const QString& title)
{
    m_tabs->setTabText(index, title);
}

QString CPropertySheetBase::pageTitle(int index) const
{
    return m_tabs->tabText(index);
}

void CPropertySheetBase::setActivePage(CPropertyPageBase* page)
{
    const int index = m_tabs->indexOf(page);
    if (index >= 0)
        m_tabs->setCurrentIndex(index);
}

void CPropertySheetBase::setActivePage(int index)
{
    if (index >= 0 && index < pageCount())
        m_tabs->setCurrentIndex(index);
}

CPropertyPageBase* CPropertySheetBase::activePage() const
{
    return page(m_tabs->currentIndex());
}

void CPropertySheetBase::initialise()
{
    if (m_initialised)
        return;
    m_initialised = true;
    for (CPropertyPageBase* p : m_pages) {
        // Tracking stays off while the page fills its controls, so the filling does not count as
        // an edit by the user.
        p->setChangeTracking(false);
        p->onInitPage();
        p->setChanged(false);
        p->setChangeTracking(true);
    }
    setActivePage(m_startPage);
    applyButton()->setEnabled(false);
}

void CPropertySheetBase::showEvent(QShowEvent* event)
{
    initialise();
    QDialog::showEvent(event);
}

bool CPropertySheetBase::confirmPages()
{
    initialise();
    for (CPropertyPageBase* p : m_pages) {
        if (!p->onConfirm())
            return false;
    }
    for (CPropertyPageBase* p : m_pages)
        p->setChanged(false);
    onPagesConfirmed();
    return true;
}

bool CPropertySheetBase::apply()
{
    if (!confirmPages())
        return false;
    applyButton()->setEnabled(false);
    return true;
}

void CPropertySheetBase::accept()
{
    if (confirmPages())
        QDialog::accept();
}

void CPropertySheetBase::reject()
{
    for (CPropertyPageBase* p : m_pages)
        p->onCancelPage();
    QDialog::reject();
}

void CPropertySheetBase::setApplyEnabled(bool enabled)
{
    applyButton()->setEnabled(enabled);
}

QPushButton* CPropertySheetBase::okButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

QPushButton* CPropertySheetBase::cancelButton() const
{
    return m_buttons->button(QDialogButtonBox::Cancel);
}

QPushButton* CPropertySheetBase::applyButton() const
{
    return m_buttons->button(QDialogButtonBox::Apply);
}

bool CPropertySheetBase::askSaveChanges()
{
    // NoButton stands for not asked yet. Once one page has got No, a second page that asks gets
    // false without another message.
    if (m_saveAnswer == QMessageBox::NoButton)
        m_saveAnswer = CPrompt::message(this, QMessageBox::Information,
                                        m_document.translate(u"STR_FORMMANAGER_DATAISCHANGE_SAVECHANGE"),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return m_saveAnswer == QMessageBox::Yes;
}
