#include "app/views/CViewCategoryLock.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/dialogs/ColourRef.h"

CViewCategoryLock::CViewCategoryLock(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent)
    : QWidget(parent), m_document(document), m_frame(frame)
{
    setObjectName(QStringLiteral("viewCategoryLock"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    QFont big = m_label->font();
    big.setPixelSize(17);
    m_label->setFont(big);
    layout->addWidget(m_label);
    onUpdate(nullptr);
}

void CViewCategoryLock::onUpdate(CPaneView* sender)
{
    (void)sender;
    (void)m_frame;
    m_label->setText(m_document.translate(u"STR_SHOWLOCK_CATEGORYLOCK"));
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText,
                 colourFromRef(static_cast<uint32_t>(m_document.settings().number(CSettings::ColorTextEncrypt))));
    m_label->setPalette(pal);
}
