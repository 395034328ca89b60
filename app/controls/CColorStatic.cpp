/*
 * Shows a label whose two colours are written into its own palette. applyColours() resolves each
 * kKeepDefault against the parent, or against the application's palette without one, and runs
 * again when the colours or the parent change.
 */
#include "app/controls/CColorStatic.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

#include "app/controls/ColourRef.h"

CColorStatic::CColorStatic(QWidget* parent) : QLabel(parent)
{
    applyColours();
}

CColorStatic::CColorStatic(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    applyColours();
}

void CColorStatic::setColours(uint32_t textColour, uint32_t backgroundColour, bool repaintNow)
{
    m_textColour = textColour;
    m_backgroundColour = backgroundColour;
    applyColours();
    if (repaintNow)
        update();
}

void CColorStatic::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The default colours follow the surroundings.
    if (event->type() == QEvent::ParentChange)
        applyColours();
}

void CColorStatic::applyColours()
{
    // The label's own palette cannot supply the defaults, since it holds the result of the last
    // call: after a red text, kKeepDefault would stay red.
    const QPalette surroundings = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText,
                 m_textColour == kKeepDefault ? surroundings.color(QPalette::WindowText) : colourFromRef(m_textColour));
    pal.setColor(QPalette::Window, m_backgroundColour == kKeepDefault ? surroundings.color(QPalette::Button)
                                                                      : colourFromRef(m_backgroundColour));
    setPalette(pal);
    // Without this the label would not paint its Window colour.
    setAutoFillBackground(true);
}
