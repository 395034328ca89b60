/*
 * Draws a push button, check box or radio button through the current style, with optional colours
 * laid over the style's own. sizeHint() and paintEvent() both take their style option from
 * initStyleOption(), so the measured and the painted control agree on text, icon and state. The
 * text colour travels in the option's palette; the background does so for push buttons only and is
 * filled in by paintEvent() for the other kinds.
 */
#include "app/controls/CColorButton.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

#include "app/controls/ColourRef.h"

CColorButton::CColorButton(Kind kind, QWidget* parent) : CColorButton(kind, QString(), parent)
{
}

CColorButton::CColorButton(Kind kind, const QString& text, QWidget* parent) : QAbstractButton(parent), m_kind(kind)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    if (kind != PushButton) {
        setCheckable(true);
        setAutoExclusive(kind == RadioButton);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
}

// Exclusivity goes along with automatic mode for radio buttons. Qt unchecks the siblings of an
// exclusive button when it is checked and refuses to uncheck the checked one, so setChecked()
// could not freely control a plain radio button.
void CColorButton::setAutomatic(bool automatic)
{
    m_automatic = automatic;
    if (m_kind == RadioButton)
        setAutoExclusive(automatic);
}

// With repaintNow false the colours are only stored and show at the next paint, which lets a
// caller change several things before one repaint.
void CColorButton::setColours(uint32_t textColour, uint32_t backgroundColour, bool repaintNow)
{
    m_hasColours = true;
    m_textColour = textColour;
    m_backgroundColour = backgroundColour;
    if (repaintNow)
        update();
}

void CColorButton::clearColours()
{
    // The stored values stay, so textColour() and backgroundColour() still return the old ones;
    // hasColours() tells whether they apply.
    m_hasColours = false;
    update();
}

void CColorButton::initStyleOption(QStyleOptionButton* option) const
{
    option->initFrom(this);
    option->text = text();
    option->icon = icon();
    option->iconSize = iconSize();
    if (isDown())
        option->state |= QStyle::State_Sunken;
    if (m_kind == PushButton) {
        option->features = QStyleOptionButton::None;
        if (!isDown())
            option->state |= QStyle::State_Raised;
        if (isChecked())
            option->state |= QStyle::State_On;
    } else {
        option->state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
    }
    if (m_hasColours) {
        const QColor text = colourFromRef(m_textColour);
        // Styles take a push button's label from ButtonText and the label of a check box or radio
        // button from WindowText, so both roles are set.
        option->palette.setColor(QPalette::ButtonText, text);
        option->palette.setColor(QPalette::WindowText, text);
        if (m_kind == PushButton)
            option->palette.setColor(QPalette::Button, colourFromRef(m_backgroundColour));
    }
}

QSize CColorButton::sizeHint() const
{
    // Applies the style's font and settings first; measuring before that could use the wrong font.
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    const QFontMetrics metrics = fontMetrics();
    // An empty label is measured as "X", so the control keeps the height of a text line.
    QSize contents = metrics.size(Qt::TextShowMnemonic, text().isEmpty() ? QStringLiteral("X") : text());
    contents.setHeight(std::max(contents.height(), metrics.height()));
    if (!icon().isNull()) {
        // 4 pixels separate icon and text: a 16 pixel icon beside a 40 pixel text needs 60.
        contents.rwidth() += iconSize().width() + 4;
        contents.setHeight(std::max(contents.height(), iconSize().height()));
    }
    switch (m_kind) {
    case CheckBox: return style()->sizeFromContents(QStyle::CT_CheckBox, &option, contents, this);
    case RadioButton: return style()->sizeFromContents(QStyle::CT_RadioButton, &option, contents, this);
    case PushButton: break;
    }
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this);
}

QSize CColorButton::minimumSizeHint() const
{
    return sizeHint();
}

void CColorButton::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    switch (m_kind) {
    // A push button needs no fill, as the style paints its face from the Button colour. For the
    // other kinds the fill comes first, because indicator and label are drawn over it.
    case PushButton: painter.drawControl(QStyle::CE_PushButton, option); break;
    case CheckBox:
        if (m_hasColours)
            painter.fillRect(rect(), colourFromRef(m_backgroundColour));
        painter.drawControl(QStyle::CE_CheckBox, option);
        break;
    case RadioButton:
        if (m_hasColours)
            painter.fillRect(rect(), colourFromRef(m_backgroundColour));
        painter.drawControl(QStyle::CE_RadioButton, option);
        break;
    }
}

void CColorButton::nextCheckState()
{
    // A plain check box or radio button changes only when told.
    if (m_automatic)
        QAbstractButton::nextCheckState();
}

bool CColorButton::hitButton(const QPoint& pos) const
{
    // The whole rectangle reacts to a click, including background beside the label.
    return rect().contains(pos);
}
