/*
 * Supplies toolbar icons by command number, some from the shared icon set and some painted here.
 * Painted ones are described once, in a 32 x 32 coordinate box, and rendered separately at 16 and
 * 32 pixels by scaling the painter. The switch in icon() decides which commands are painted at
 * all, so a new picture needs a case both there and in drawCommand().
 */
#include "app/CToolbarImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include "app/CIconSet.h"
#include "app/CommandId.h"

namespace {

const QColor kInk(0x3A, 0x3F, 0x47);
const QColor kBlue(0x3D, 0x7E, 0xD6);
const QColor kGreen(0x3E, 0x9A, 0x4A);

// Round caps and joins keep the open ends and corners of the thick strokes from looking cut off.
QPen pen(const QColor& colour, qreal width)
{
    QPen p(colour, width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// Draws the picture of a command in a 32 x 32 box.
void drawCommand(QPainter& p, int commandId)
{
    // Later shapes cover earlier ones, and pen and brush stay in force until changed, so the order
    // of the steps within a case matters.
    switch (commandId) {
    case CmdSave: // a floppy disk
        p.setPen(pen(kBlue.darker(160), 1.8));
        p.setBrush(kBlue);
        p.drawPolygon(QPolygonF({QPointF(4, 4), QPointF(24, 4), QPointF(28, 8), QPointF(28, 28), QPointF(4, 28)}));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 4, 13, 8));
        p.drawRect(QRectF(8, 17, 16, 11));
        p.setBrush(kBlue.darker(160));
        p.drawRect(QRectF(17, 6, 3, 4));
        break;
    case CmdUpLevel: // an arrow up out of a bracket
        p.setPen(pen(kGreen, 3.5));
        // The shaft stops just short of the arrowhead's tip at y = 6, so the two strokes merge
        // there.
        p.drawLine(QPointF(16, 26), QPointF(16, 7));
        p.drawPolyline(QPolygonF({QPointF(8, 14), QPointF(16, 6), QPointF(24, 14)}));
        p.setPen(pen(kInk, 2.5));
        p.drawPolyline(QPolygonF({QPointF(5, 20), QPointF(5, 28), QPointF(27, 28), QPointF(27, 20)}));
        break;
    case CmdBottomToolbar: // a window with a row of buttons
        p.setPen(pen(kInk, 1.8));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(3, 5, 26, 22), 2, 2);
        p.setBrush(QColor(0xC9, 0xD6, 0xE8));
        p.drawRect(QRectF(3, 5, 26, 8));
        // Without this the small buttons would get the window's dark outline.
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        // The buttons start at x = 6, 13 and 20; each is 5 wide, which leaves gaps of 2 and ends
        // at 25, inside the window's right edge at 29.
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(6 + i * 7, 7, 5, 4), 1, 1);
        break;
    case CmdProperties: // a sheet with a check list
        p.setPen(pen(kInk, 1.8));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(5, 3, 22, 26), 2, 2);
        // Rows are 7 apart, at y = 10, 17 and 24; the last tick reaches down to 26, above the
        // sheet's lower edge at 29. The pen changes twice per row, green for the tick and dark for
        // the line.
        for (int i = 0; i < 3; ++i) {
            p.setPen(pen(kGreen, 2.2));
            p.drawPolyline(QPolygonF({QPointF(8, 10 + i * 7), QPointF(10, 12 + i * 7), QPointF(13, 8 + i * 7)}));
            p.setPen(pen(kInk, 2));
            p.drawLine(QPointF(16, 10 + i * 7), QPointF(24, 10 + i * 7));
        }
        break;
    case CmdFullScreenItem: // four corners pointing outwards
        p.setPen(pen(kInk, 3));
        // The four corners mirror each other about the centre (16, 16): a point at x = 4 has its
        // counterpart at x = 28.
        p.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(4, 4), QPointF(12, 4)}));
        p.drawPolyline(QPolygonF({QPointF(20, 4), QPointF(28, 4), QPointF(28, 12)}));
        p.drawPolyline(QPolygonF({QPointF(28, 20), QPointF(28, 28), QPointF(20, 28)}));
        p.drawPolyline(QPolygonF({QPointF(12, 28), QPointF(4, 28), QPointF(4, 20)}));
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRectF(10, 10, 12, 12));
        break;
    case CmdBack: // an arrow to the left
        p.setPen(pen(kBlue, 4));
        p.drawLine(QPointF(27, 16), QPointF(6, 16));
        p.drawPolyline(QPolygonF({QPointF(14, 7), QPointF(5, 16), QPointF(14, 25)}));
        break;
    default: break;
    }
}

QPixmap render(int commandId, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it is cleared before painting; what is not painted
    // stays transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Scales line widths too: at size 16 the factor is 0.5 and a pen of 3 draws 1.5 pixels wide.
    p.scale(size / 32.0, size / 32.0);
    drawCommand(p, commandId);
    return pixmap;
}

} // namespace

QIcon CToolbarImages::icon(int commandId)
{
    switch (commandId) {
    case CmdEditItem: return CIconSet::instance().icon(61);          // the pen
    case CmdShowHidePassword: return CIconSet::instance().icon(85); // the masked field
    case CmdLockUnlock: return CIconSet::instance().icon(17);       // the padlock
    case CmdSave:
    case CmdUpLevel:
    case CmdBottomToolbar:
    case CmdProperties:
    case CmdFullScreenItem:
    case CmdBack: {
        QIcon icon;
        // Painting the small size afresh gives cleaner lines than shrinking the 32-pixel picture.
        icon.addPixmap(render(commandId, 16));
        icon.addPixmap(render(commandId, 32));
        return icon;
    }
    // An unknown command gets a null icon, which callers can detect with isNull().
    default: return QIcon();
    }
}
