/*
 * Shows a centred notice in place of a category's content. onUpdate sets the text and colours and
 * centres the notice; it is run by the constructor, by the initial update and when a pane shows
 * the view, and resizeEvent centres the notice again when the size changes.
 */
#include "app/views/CViewCategoryLock.h"

#include <QResizeEvent>

#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/controls/CColorStatic.h"

CViewCategoryLock::CViewCategoryLock(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent)
    : CFormViewBase(document, frame, parent)
{
    setObjectName(QStringLiteral("viewCategoryLock"));
    m_notice = new CColorStatic(this);
    m_notice->setObjectName(QStringLiteral("categoryLockNotice"));
    m_notice->setProperty("controlId", kNoticeId);
    m_notice->setAlignment(Qt::AlignCenter);
    QFont big = m_notice->font();
    big.setPixelSize(17);
    m_notice->setFont(big);
    setBackgroundColour(0xFFFFFF, false);
    // The notice has no text yet, so the pane check in onUpdate lets this first call through.
    onUpdate(nullptr);
}

void CViewCategoryLock::onInitialUpdate()
{
    onUpdate(nullptr);
}

void CViewCategoryLock::onUpdate(CPaneView* sender)
{
    (void)sender;
    // The texts and the colour may have changed (language, options) while
    // the view was out of its pane; it takes them when it is shown again.
    if (frame().paneKind(0) != KindCategoryLock && frame().paneKind(1) != KindCategoryLock &&
        !m_notice->text().isEmpty())
        return;
    m_notice->setText(translate(u"STR_SHOWLOCK_CATEGORYLOCK"));
    m_notice->setColours(static_cast<uint32_t>(document().settings().number(CSettings::ColorTextEncrypt)), 0xFFFFFF);
    // centreNotice works from the notice's size, so the notice has to be fitted to its new text
    // first.
    m_notice->adjustSize();
    centreNotice();
}

void CViewCategoryLock::resizeEvent(QResizeEvent* event)
{
    CFormViewBase::resizeEvent(event);
    centreNotice();
}

void CViewCategoryLock::centreNotice()
{
    m_notice->move(width() / 2 - m_notice->width() / 2, height() / 2 - m_notice->height() / 2);
}
