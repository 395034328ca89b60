/*
 * A tool button that holds an icon number and turns a click into a modal icon choice. chooseIcon
 * passes a changed choice through setIconNumber, which keeps number, picture and tooltip in step.
 */
#include "app/dialogs/CIconStatic.h"

#include "app/CIconSet.h"
#include "app/CPrompt.h"
#include "app/dialogs/CIconDlg.h"

CIconStatic::CIconStatic(const DLLang& language, QWidget* parent) : QToolButton(parent), m_language(language)
{
    setObjectName(QStringLiteral("iconControl"));
    setAutoRaise(true);
    setIconSize(QSize(32, 32));
    setFixedSize(40, 40);
    setFocusPolicy(Qt::StrongFocus);
    setIconNumber(0);
    connect(this, &QToolButton::clicked, this, [this] { chooseIcon(); });
}

void CIconStatic::setIconNumber(int number)
{
    m_icon = number;
    setIcon(CIconSet::instance().icon(number));
    setToolTip(QString::fromLatin1(CIconSet::name(number)));
}

bool CIconStatic::chooseIcon()
{
    CIconDlg dialog(m_language, m_icon, window());
    if (CPrompt::exec(dialog) != QDialog::Accepted)
        return false;
    const int chosen = dialog.selectedIcon();
    if (chosen != m_icon) {
        // The number is stored before the signal, so a slot that reads iconNumber() gets the new
        // icon. Confirming the icon already shown returns true without a signal.
        setIconNumber(chosen);
        emit iconChanged(chosen);
    }
    return true;
}
