/*
 * Collects one search text, copying the edit field into m_text at each change so the result can be
 * read without touching the widget; accept() refuses while that copy is empty.
 */
#include "app/dialogs/CSearchDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CSearchDlg::CSearchDlg(const DLLang& language, QWidget* parent) : CDialogBase(language, parent)
{
    setObjectName(QStringLiteral("searchDialog"));
    setWindowTitle(translate(u"STR_CAPTION_FIND"));
    auto* label = new QLabel(translate(u"STR_DLGSEARCH_STATIC"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("searchEdit"));
    label->setBuddy(m_edit);
    contentLayout()->addWidget(label);
    contentLayout()->addWidget(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_text = text; });
    addRequiredField(m_edit);
    setOkButtonMode(OkButtonHidden);
    setMinimumWidth(280);
    m_edit->setFocus(Qt::OtherFocusReason);
}

void CSearchDlg::accept()
{
    // An empty text would find nothing worth a results node.
    if (m_text.isEmpty()) {
        // The focus returns to the field so the user can type straight on; the dialog stays open.
        m_edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    CDialogBase::accept();
}
