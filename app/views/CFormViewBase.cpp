#include "app/views/CFormViewBase.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/CKestrovaMenu.h"
#include "app/controls/ColourRef.h"

CFormViewBase::CFormViewBase(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent)
    : QWidget(parent), m_document(document), m_frame(frame)
{
    // Qt does not erase an opaque widget first, so paintEvent() must cover the whole exposed area.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

CFormViewBase::~CFormViewBase() = default;

void CFormViewBase::setBackgroundColour(uint32_t colour, bool repaintNow)
{
    // The top byte is dropped: kDefaultColourMarker, 0xFF000000, becomes 0, which is black.
    m_background = colour & 0x00FFFFFFu;
    // Children that take their colours from the view follow it.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colourFromRef(m_background));
    setPalette(pal);
    if (repaintNow)
        update();
}

QString CFormViewBase::translate(const char16_t* key) const
{
    return m_document.translate(key);
}

void CFormViewBase::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), colourFromRef(m_background));
}
