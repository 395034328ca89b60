/*
 * Lays out a colour grid between two text boxes and turns mouse moves, releases and arrow keys
 * into box numbers, which selectBox passes to the picker as colours. The constructor computes the
 * rectangles, and painting, hit testing and tooltips all work from them. A release or a closing
 * key ends in finish, which reports the outcome and closes. When the popup goes away by another
 * route, hideEvent or the destructor reports a cancel, and m_finished keeps the picker from being
 * told twice.
 */
#include "app/dialogs/CColourPopup.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <qdrawutil.h>

#include <algorithm>

#include "app/dialogs/CColourPicker.h"
#include "app/controls/ColourRef.h"

namespace {

constexpr int kMargin = CColourPicker::kEdge;

} // namespace

// The order of the steps matters: layoutBoxes measures the texts with the font set here and needs
// m_box, and resize needs the rectangles that sizeHint adds up. The picker must not be null, as
// its colour is read at once.
CColourPopup::CColourPopup(CColourPicker* picker)
    : QWidget(picker, Qt::Popup | Qt::FramelessWindowHint), m_picker(picker), m_colourAtOpening(picker->colour())
{
    setObjectName(QStringLiteral("colourPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A click on the picker that closes the popup must not open it again.
    setAttribute(Qt::WA_NoMouseReplay);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QFont textFont(QStringLiteral("Tahoma"));
    textFont.setPixelSize(11);
    textFont.setWeight(QFont::Normal);
    setFont(textFont);
    m_box = boxSize();
    layoutBoxes();
    resize(sizeHint());

    // The picker's colour starts selected, without a notice.
    if (m_colourAtOpening == kDefaultColourMarker) {
        m_selected = AutomaticBox;
    } else {
        const auto& table = CColourPicker::colours();
        // The search stops at the first match, so a colour listed twice selects the lower box. A
        // colour outside the table leaves NoBox selected.
        for (int i = 0; i < CColourPicker::kColourCount; ++i) {
            if (table[static_cast<size_t>(i)].colour == m_colourAtOpening) {
                m_selected = i;
                break;
            }
        }
    }
}

CColourPopup::~CColourPopup()
{
    // Deleting a visible popup hides it only in the QWidget destructor, when the hideEvent
    // override can no longer run, so the cancel is reported here.
    if (!m_finished && m_picker) {
        m_finished = true;
        m_picker->popupFinished(false);
    }
}

int CColourPopup::boxSize()
{
    return std::max(18, 2 * kMargin + 7);
}

// The grid and the texts compete for the width. The grid takes 8 × 18 = 144 pixels; a text needing
// 100 leaves the inner width at 144, while one needing 160 widens both text boxes and moves the
// grid right by (160 - 144) / 2 = 8.
void CColourPopup::layoutBoxes()
{
    const QFontMetrics metrics(font());
    const int gridWidth = CColourPicker::kColumns * m_box;
    const int textWidth = std::max(metrics.horizontalAdvance(QString::fromLatin1(kAutomaticText)),
                                   metrics.horizontalAdvance(QString::fromLatin1(kCancelText))) +
                          4 * kMargin + 8;
    const int inner = std::max(gridWidth, textWidth);
    const int textHeight = std::max(metrics.height() + 4 * kMargin, m_box);
    m_automaticRect = QRect(kMargin, kMargin, inner, textHeight);
    // QRect::bottom() is top + height - 1, so the + 1 puts the next area directly below, without
    // gap or overlap.
    m_gridRect =
        QRect(kMargin + (inner - gridWidth) / 2, m_automaticRect.bottom() + 1, gridWidth, CColourPicker::kRows * m_box);
    m_cancelRect = QRect(kMargin, m_gridRect.bottom() + 1, inner, textHeight);
}

QSize CColourPopup::sizeHint() const
{
    return QSize(2 * kMargin + m_automaticRect.width(),
                 2 * kMargin + m_gridRect.height() + m_automaticRect.height() + m_cancelRect.height());
}

QRect CColourPopup::boxRect(int box) const
{
    if (box == AutomaticBox)
        return m_automaticRect;
    if (box == CancelBox)
        return m_cancelRect;
    if (box < 0 || box >= CColourPicker::kColourCount)
        return QRect();
    const int row = box / CColourPicker::kColumns;
    const int column = box % CColourPicker::kColumns;
    return QRect(m_gridRect.left() + column * m_box, m_gridRect.top() + row * m_box, m_box, m_box);
}

// The inverse of boxRect. A point 40 right of and 20 below the grid's corner gives column 40 / 18
// = 2 and row 20 / 18 = 1, so box 10. The margins, and the strips beside a grid narrower than the
// text boxes, give NoBox.
int CColourPopup::boxAt(const QPoint& pos) const
{
    if (m_automaticRect.contains(pos))
        return AutomaticBox;
    if (m_cancelRect.contains(pos))
        return CancelBox;
    if (!m_gridRect.contains(pos))
        return NoBox;
    const int column = (pos.x() - m_gridRect.left()) / m_box;
    const int row = (pos.y() - m_gridRect.top()) / m_box;
    return row * CColourPicker::kColumns + column;
}

uint32_t CColourPopup::boxColour(int box) const
{
    if (box == AutomaticBox)
        return kDefaultColourMarker;
    if (box >= 0 && box < CColourPicker::kColourCount)
        return CColourPicker::colours()[static_cast<size_t>(box)].colour;
    return m_colourAtOpening;
}

// NoBox clears the mark without telling the picker, which keeps its last colour. Other numbers
// without a box, such as 42, are ignored.
void CColourPopup::selectBox(int box)
{
    if (box != NoBox && box != AutomaticBox && box != CancelBox && (box < 0 || box >= CColourPicker::kColourCount))
        return;
    m_selected = box;
    update();
    if (box != NoBox && m_picker)
        m_picker->popupSelectionChanged(boxColour(box));
}

void CColourPopup::finish(bool accepted)
{
    if (m_finished)
        return;
    // Set before close(), because closing hides the popup and hideEvent would otherwise report a
    // cancel as well.
    m_finished = true;
    // Choosing the "Cancel" box is a cancel.
    if (m_picker)
        m_picker->popupFinished(accepted && m_selected != CancelBox);
    close();
}

// The boxes form a ring: Automatic, 0 to 39, Cancel, then Automatic again. With nothing selected,
// an arrow key goes to box 0.
void CColourPopup::stepSelection(int key)
{
    constexpr int columns = CColourPicker::kColumns;
    constexpr int last = CColourPicker::kColourCount - 1;
    int next = m_selected;
    if (m_selected == NoBox) {
        next = 0;
    } else if (m_selected == AutomaticBox) {
        if (key == Qt::Key_Down || key == Qt::Key_Right)
            next = 0;
        else if (key == Qt::Key_Up || key == Qt::Key_Left)
            next = CancelBox;
    } else if (m_selected == CancelBox) {
        if (key == Qt::Key_Up || key == Qt::Key_Left)
            next = last;
        else if (key == Qt::Key_Down || key == Qt::Key_Right)
            next = AutomaticBox;
    } else {
        // Left and Right run on across row ends, so Right on 7 gives 8. Down on 31 gives 39, but
        // on 32 the sum 40 passes the last colour and gives Cancel; Up on 0 to 7 gives Automatic.
        switch (key) {
        case Qt::Key_Left: next = m_selected == 0 ? AutomaticBox : m_selected - 1; break;
        case Qt::Key_Right: next = m_selected == last ? CancelBox : m_selected + 1; break;
        case Qt::Key_Up: next = m_selected < columns ? AutomaticBox : m_selected - columns; break;
        case Qt::Key_Down: next = m_selected + columns > last ? CancelBox : m_selected + columns; break;
        default: break;
        }
    }
    if (next != m_selected)
        selectBox(next);
}

void CColourPopup::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QPalette pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Button));
    qDrawWinPanel(&painter, rect(), pal, false);

    const auto& table = CColourPicker::colours();
    for (int i = 0; i < CColourPicker::kColourCount; ++i) {
        const QRect box = boxRect(i);
        if (i == m_selected) {
            painter.fillRect(box, pal.color(QPalette::Highlight).lighter(160));
            qDrawShadePanel(&painter, box, pal, true, 1);
        }
        const QRect swatch = box.adjusted(3, 3, -3, -3);
        painter.fillRect(swatch, colourFromRef(table[static_cast<size_t>(i)].colour));
        painter.setPen(pal.color(QPalette::Shadow));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the - 1
        // keeps the outline on the swatch.
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    }
    const struct {
        int box;
        const char* text;
    } texts[] = {{AutomaticBox, kAutomaticText}, {CancelBox, kCancelText}};
    for (const auto& entry : texts) {
        const QRect box = boxRect(entry.box).adjusted(1, 1, -1, -1);
        if (entry.box == m_selected) {
            painter.fillRect(box, pal.color(QPalette::Highlight).lighter(160));
            qDrawShadePanel(&painter, box, pal, true, 1);
        } else {
            qDrawShadePanel(&painter, box, pal, false, 1);
        }
        painter.setPen(pal.color(QPalette::ButtonText));
        painter.drawText(box, Qt::AlignCenter, QString::fromLatin1(entry.text));
    }
}

void CColourPopup::mouseMoveEvent(QMouseEvent* event)
{
    const int box = boxAt(event->position().toPoint());
    if (box != NoBox && box != m_selected)
        selectBox(box);
}

void CColourPopup::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (!rect().contains(pos)) {
        finish(false);
        return;
    }
    // A release may come without a move before it, so the box under it is selected first; finish
    // tells Cancel from a colour by m_selected. On a margin the earlier selection is accepted.
    const int box = boxAt(pos);
    if (box != NoBox && box != m_selected)
        selectBox(box);
    finish(true);
}

void CColourPopup::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: stepSelection(event->key()); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: finish(true); break;
    case Qt::Key_Escape: finish(false); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void CColourPopup::hideEvent(QHideEvent* event)
{
    // Qt closes a popup on a click outside it: that is a cancel.
    if (!m_finished) {
        m_finished = true;
        if (m_picker)
            m_picker->popupFinished(false);
    }
    QWidget::hideEvent(event);
}

bool CColourPopup::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int box = boxAt(help->pos());
        // Only grid boxes have names; elsewhere a tip left from the previous box is hidden.
        if (box >= 0 && box < CColourPicker::kColourCount)
            QToolTip::showText(help->globalPos(),
                               QString::fromLatin1(CColourPicker::colours()[static_cast<size_t>(box)].name), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
