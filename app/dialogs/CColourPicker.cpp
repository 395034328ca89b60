/*
 * Paints a button with a colour swatch and a drop-down arrow, and runs the popup that changes the
 * colour. A click goes to togglePopup, which remembers the current colour and creates a
 * CColourPopup. The popup reports each selection to popupSelectionChanged and its end, once, to
 * popupFinished, which restores the remembered colour on a cancel and emits the closing signals.
 * The popup deletes itself on closing, so the picker follows it through a QPointer and the popup's
 * back pointer is cleared if the picker goes first.
 */
#include "app/dialogs/CColourPicker.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <qdrawutil.h>

#include <algorithm>

#include "app/dialogs/CColourPopup.h"

// The order is the popup's grid order, row by row with eight columns: entry 13, "Blue", sits at
// row 1, column 5, counting from 0. Moving an entry moves its box, and changing the count means
// changing kColourCount, kColumns and kRows together.
const std::array<CColourPicker::NamedColour, CColourPicker::kColourCount>& CColourPicker::colours()
{
    static const std::array<NamedColour, kColourCount> table = {{
        {"Black", colourRef(0, 0, 0)},
        {"Brown", colourRef(165, 42, 0)},
        {"Dark Olive Green", colourRef(0, 64, 64)},
        {"Dark Green", colourRef(0, 85, 0)},
        {"Dark Teal", colourRef(0, 0, 94)},
        {"Dark blue", colourRef(0, 0, 139)},
        {"Indigo", colourRef(75, 0, 130)},
        {"Dark grey", colourRef(40, 40, 40)},
        {"Dark red", colourRef(139, 0, 0)},
        {"Orange", colourRef(255, 104, 32)},
        {"Dark yellow", colourRef(139, 139, 0)},
        {"Green", colourRef(0, 147, 0)},
        {"Teal", colourRef(56, 142, 142)},
        {"Blue", colourRef(0, 0, 255)},
        {"Blue-grey", colourRef(123, 123, 192)},
        {"Grey - 40", colourRef(102, 102, 102)},
        {"Red", colourRef(255, 0, 0)},
        {"Light orange", colourRef(255, 173, 91)},
        {"Lime", colourRef(50, 205, 50)},
        {"Sea green", colourRef(60, 179, 113)},
        {"Aqua", colourRef(127, 255, 212)},
        {"Light blue", colourRef(125, 158, 192)},
        {"Violet", colourRef(128, 0, 128)},
        {"Grey - 50", colourRef(127, 127, 127)},
        {"Pink", colourRef(255, 192, 203)},
        {"Gold", colourRef(255, 215, 0)},
        {"Yellow", colourRef(255, 255, 0)},
        {"Bright green", colourRef(0, 255, 0)},
        {"Turquoise", colourRef(64, 224, 208)},
        {"Skyblue", colourRef(192, 255, 255)},
        {"Plum", colourRef(72, 0, 72)},
        {"Light grey", colourRef(192, 192, 192)},
        {"Rose", colourRef(255, 228, 225)},
        {"Tan", colourRef(210, 180, 140)},
        {"Light yellow", colourRef(255, 255, 224)},
        {"Pale green ", colourRef(152, 251, 152)},
        {"Pale turquoise", colourRef(175, 238, 238)},
        {"Pale blue", colourRef(104, 131, 139)},
        {"Lavender", colourRef(230, 230, 250)},
        {"White", colourRef(255, 255, 255)},
    }};
    return table;
}

CColourPicker::CColourPicker(QWidget* parent, int controlId) : QPushButton(parent), m_controlId(controlId)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, &CColourPicker::togglePopup);
}

CColourPicker::~CColourPicker()
{
    // The back pointer is cleared before the delete because the popup's destructor would otherwise
    // call popupFinished and emit signals from a picker that is being destroyed.
    if (m_popup) {
        m_popup->m_picker = nullptr;
        delete m_popup;
    }
}

// An open popup isn't told of this change: its selection stays, and a cancel still puts back the
// colour from the opening.
void CColourPicker::setColour(uint32_t colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void CColourPicker::setTextColour(uint32_t colour)
{
    m_textColour = colour;
    update();
}

// With kEdge at 2 this is max(16, 10) = 16.
int CColourPicker::arrowBoxSize() const
{
    return std::max(16, 5 * kEdge);
}

// Leaves a square arrow box plus as much width again for the swatch: 2 × (2 + 16) = 36 wide and 16
// + 2 × 2 = 20 high.
QSize CColourPicker::minimumSizeHint() const
{
    const int arrow = arrowBoxSize();
    return QSize(2 * (kEdge + arrow), arrow + 2 * kEdge);
}

QSize CColourPicker::sizeHint() const
{
    const QSize least = minimumSizeHint();
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 3 * kEdge;
    // A text 60 pixels wide gives 60 + 6 = 66, then 66 + 16 + 6 = 88 for the whole width. Without
    // text the sum is 22, so the floor of 72 applies.
    return QSize(std::max({least.width(), 72, textWidth + arrowBoxSize() + 3 * kEdge}),
                 std::max(least.height(), fontMetrics().height() + 4 * kEdge));
}

QPoint CColourPicker::popupPosition(const QRect& pickerGlobal, const QSize& popupSize, const QRect& screen)
{
    QPoint at(pickerGlobal.left(), pickerGlobal.bottom() + 1);
    // QRect::right() is the last pixel inside, hence the + 1. On a screen 1920 wide starting at 0,
    // a popup 150 wide at x = 1850 would end at 2000, so it moves to 1770. The left edge is
    // checked afterwards and wins when the popup is wider than the screen.
    if (at.x() + popupSize.width() > screen.right() + 1)
        at.setX(screen.right() + 1 - popupSize.width());
    if (at.x() < screen.left())
        at.setX(screen.left());
    if (at.y() + popupSize.height() > screen.bottom() + 1)
        at.setY(pickerGlobal.top() - popupSize.height());
    return at;
}

void CColourPicker::togglePopup()
{
    // finish calls back into popupFinished, which clears m_popup and repaints, so nothing is left
    // to do here.
    if (m_popup) {
        m_popup->finish(false);
        return;
    }
    // Must be taken before the popup can report a selection, since popupFinished restores this
    // value on a cancel.
    m_colourAtOpening = m_colour;
    auto* popup = new CColourPopup(this);
    // Set before show() so that isPopupOpen() is already true for whatever runs while the popup
    // appears; the repaint below then draws the arrow pressed.
    m_popup = popup;
    const QRect global(mapToGlobal(QPoint(0, 0)), size());
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    // When no screen is known, a 4096 pixel square starting at the picker stands in as the
    // available area.
    const QRect area = where ? where->availableGeometry() : QRect(global.topLeft(), QSize(4096, 4096));
    popup->move(popupPosition(global, popup->size(), area));
    popup->show();
    popup->setFocus(Qt::PopupFocusReason);
    update();
    emit popupOpened(m_colour, m_controlId);
}

// Also used to put the colour back on a cancel, so a restore that changes nothing emits no
// colourChanged.
void CColourPicker::popupSelectionChanged(uint32_t colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
    emit colourChanged(m_colour, m_controlId);
}

// Opened on red, moved over blue and cancelled, the picker emits colourChanged, selectionCancelled
// and popupClosed in that order, all with red. m_popup is cleared first so that slots of these
// signals see the popup as closed.
void CColourPicker::popupFinished(bool accepted)
{
    m_popup = nullptr;
    if (!accepted)
        popupSelectionChanged(m_colourAtOpening);
    update();
    if (accepted)
        emit selectionAccepted(m_colour, m_controlId);
    else
        emit selectionCancelled(m_colour, m_controlId);
    emit popupClosed(m_colour, m_controlId);
}

void CColourPicker::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QPalette pal = palette();
    const int arrow = arrowBoxSize();
    const QRect whole = rect();
    painter.fillRect(whole, pal.color(QPalette::Button));

    // The drop-down arrow box at the right edge.
    const QRect arrowRect(whole.right() + 1 - kEdge - arrow, kEdge, arrow, whole.height() - 2 * kEdge);
    QStyleOptionButton bevel;
    bevel.initFrom(this);
    bevel.rect = arrowRect;
    const bool pressed = isDown() || isPopupOpen();
    bevel.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &bevel, &painter, this);
    QStyleOption indicator;
    indicator.initFrom(this);
    const int side = std::min(arrowRect.width(), arrowRect.height()) / 2;
    indicator.rect = QRect(0, 0, side, side);
    indicator.rect.moveCenter(arrowRect.center() + (pressed ? QPoint(1, 1) : QPoint(0, 0)));
    if (!isEnabled())
        indicator.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &indicator, &painter, this);

    // The colour in a sunken edge.
    const QRect swatch(kEdge, kEdge, arrowRect.left() - 2 * kEdge, whole.height() - 2 * kEdge);
    // The default-colour marker is no real colour to paint, so it shows the plain button face, as
    // a disabled picker does.
    const bool plain = !isEnabled() || m_colour == kDefaultColourMarker;
    const QBrush fill(plain ? pal.color(QPalette::Button) : colourFromRef(m_colour));
    qDrawShadePanel(&painter, swatch, pal, true, 1, &fill);

    if (!text().isEmpty()) {
        const QRect textRect = swatch.adjusted(2, 2, -2, -2);
        if (isEnabled()) {
            painter.setPen(colourFromRef(m_textColour));
            painter.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
        } else {
            // Disabled text is drawn twice, first light and one pixel down and right, then darker
            // on top, for an etched look.
            painter.setPen(pal.color(QPalette::Light));
            painter.drawText(textRect.translated(1, 1), Qt::AlignCenter | Qt::TextShowMnemonic, text());
            painter.setPen(pal.color(QPalette::Mid));
            painter.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
        }
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = swatch.adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
