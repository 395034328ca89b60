/*
 * Gives property pages what they share: change tracking, language lookup, the input panel for edit
 * fields and the calls passed on to the sheet. A text change in a registered field runs
 * markChanged(), which sets the page's flag and enables the sheet's Apply, but does nothing while
 * tracking is off. The sheet pointer is null until the page belongs to a sheet, so the calls that
 * go to the sheet test it first.
 */
#include "app/dialogs/CPropertyPageBase.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QMainWindow>
#include <QTextEdit>

#include "app/CKestrovaMenu.h"
#include "app/dialogs/CPropertySheetBase.h"

CPropertyPageBase::CPropertyPageBase(CKestrovaMenu& document, QWidget* parent) : QWidget(parent), m_document(document)
{
}

CPropertyPageBase::~CPropertyPageBase() = default;

QMainWindow* CPropertyPageBase::mainFrame() const
{
    return m_document.mainWindow();
}

QString CPropertyPageBase::translate(std::u16string_view key) const
{
    return m_document.translate(QString::fromUtf16(key.data(), static_cast<qsizetype>(key.size())));
}

void CPropertyPageBase::markChanged()
{
    if (!m_tracking)
        return;
    m_changed = true;
    if (m_sheet)
        m_sheet->setApplyEnabled(true);
}

void CPropertyPageBase::registerEdit(QLineEdit* edit)
{
    // A second registration would connect textChanged again, so a repeat is ignored just like
    // null.
    if (!edit || m_edits.contains(edit))
        return;
    m_edits.append(edit);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textChanged, this, [this] { markChanged(); });
}

void CPropertyPageBase::registerEdit(QTextEdit* edit)
{
    if (!edit || m_edits.contains(edit))
        return;
    m_edits.append(edit);
    edit->installEventFilter(this);
    connect(edit, &QTextEdit::textChanged, this, [this] { markChanged(); });
}

bool CPropertyPageBase::askSaveChanges()
{
    // Without a sheet there is no shared question to ask, so the answer is Yes and the page goes
    // on to save.
    return m_sheet ? m_sheet->askSaveChanges() : true;
}

void CPropertyPageBase::forgetSaveAnswer()
{
    if (m_sheet)
        m_sheet->forgetSaveAnswer();
}

void CPropertyPageBase::activate()
{
    if (m_sheet)
        m_sheet->setActivePage(this);
}

bool CPropertyPageBase::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
        m_edits.contains(qobject_cast<QWidget*>(watched))) {
        if (QInputMethod* panel = QGuiApplication::inputMethod()) {
            if (event->type() == QEvent::FocusIn)
                panel->show();
            else
                panel->hide();
        }
    }
    // The focus change is only observed here; the field still has to receive it to show its
    // cursor.
    return QWidget::eventFilter(watched, event);
}
