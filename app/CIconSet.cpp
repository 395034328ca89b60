/*
 * Draws a numbered set of small pictures with vector shapes and serves them as icons, pixmaps and
 * names. The first call of instance() builds the set: the constructor has draw() paint each number
 * at 16 and at 32 pixels, and draw() scales a painter so that drawPicture() can work in fixed 32 x
 * 32 coordinates. The pictures are composed with a small helper class that sets pen and brush for
 * each shape, so what is drawn later covers what was drawn before. Lookups afterwards read the
 * stored pixmaps and fall back to picture 0 for a number out of range.
 */
#include "app/CIconSet.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// The position in this table is the picture number, so the order has to agree with the case labels
// in drawPicture(): "key" stands at index 6 and case 6 draws the key. An entry inserted in the
// middle would shift the names after it away from their pictures. With fewer entries than kCount
// the rest would be null pointers.
const char* const kNames[CIconSet::kCount] = {
    "folder",        "search",      "folder blue", "folder green", "folder red",    "folder purple", "key",
    "credit card",   "bank",        "car",         "house",        "telephone",     "mobile phone",  "mail",
    "note",          "attachment",  "globe",       "padlock",      "person",        "people",        "calendar",
    "clock",         "airplane",    "suitcase",    "passport",     "identity card", "banknote",      "coins",
    "wallet",        "shopping",    "gift",        "heart",        "medical",       "star",          "computer",
    "laptop",        "wireless",    "database",    "document",     "book",          "music",         "camera",
    "picture",       "film",        "dice",        "education",    "briefcase",     "wrench",        "energy",
    "archive",       "shield",      "umbrella",    "key card",     "train",         "bicycle",       "fuel",
    "flag",          "location",    "tag",         "chart",        "receipt",       "pen",           "printer",
    "certificate",   "trophy",      "coffee",      "restaurant",   "tree",          "pet",           "ball",
    "sun",           "cloud",       "bell",        "idea",         "settings",      "chat",          "at sign",
    "number",        "question",    "warning",     "done",         "cancel",        "add",           "folder orange",
    "folder grey",   "password",    "chip card",   "television",   "game",          "ticket",        "medicine",
    "sport",         "boat",
};

// Colours of the set.
const QColor kYellow(0xF2, 0xC1, 0x3C);
const QColor kBlue(0x3D, 0x7E, 0xD6);
const QColor kGreen(0x4C, 0xA8, 0x4C);
const QColor kRed(0xD6, 0x45, 0x3D);
const QColor kPurple(0x8E, 0x5C, 0xC2);
const QColor kOrange(0xF0, 0x8A, 0x24);
const QColor kGrey(0x9A, 0x9E, 0xA6);
const QColor kDark(0x44, 0x48, 0x50);
const QColor kGold(0xE8, 0xB0, 0x1E);
const QColor kTeal(0x2A, 0x9D, 0x9A);
const QColor kBrown(0x9C, 0x65, 0x3A);
// An off-white for sheets, cards and walls; kWhite below serves for signs and holes on a coloured
// ground.
const QColor kPaper(0xFB, 0xFB, 0xF6);
const QColor kSky(0x9C, 0xD3, 0xF2);
const QColor kPink(0xE8, 0x6A, 0x9A);
const QColor kWhite(Qt::white);

// Draws in a 32 x 32 box; the painter is scaled to the pixmap's size.
class Pen {
public:
    // Keeps a reference to the painter, which must therefore outlive this object. Its scale has to
    // be set before the first shape is drawn.
    explicit Pen(QPainter& painter) : p(painter) {}

    // The border is a darker shade of the fill: darker(175) divides the brightness by 1.75, so a
    // value of 232 becomes about 132. The line is centred on the edge, so with the width of 1.6 it
    // reaches 0.8 outside the shape and 0.8 inside. Fills laid inside a shape are inset by that
    // 0.8 where the border should stay visible.
    QPen outline(const QColor& fill, qreal width = 1.6) const
    {
        QPen pen(fill.darker(175), width);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        return pen;
    }
    // Sets both pen and brush, as the other filled shapes do, so the result does not depend on
    // what was drawn before. A radius of 0 gives square corners.
    void rect(qreal x, qreal y, qreal w, qreal h, const QColor& fill, qreal radius = 1.5)
    {
        p.setPen(outline(fill));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(x, y, w, h), radius, radius);
    }
    // Takes the centre and the two radii, not a bounding box as rect() and arc() do.
    void ellipse(qreal cx, qreal cy, qreal rx, qreal ry, const QColor& fill)
    {
        p.setPen(outline(fill));
        p.setBrush(fill);
        p.drawEllipse(QPointF(cx, cy), rx, ry);
    }
    void poly(std::initializer_list<QPointF> points, const QColor& fill)
    {
        p.setPen(outline(fill));
        p.setBrush(fill);
        p.drawPolygon(QPolygonF(QList<QPointF>(points)));
    }
    void path(const QPainterPath& path, const QColor& fill)
    {
        p.setPen(outline(fill));
        p.setBrush(fill);
        p.drawPath(path);
    }
    // The round cap adds half the width at both ends: a line of width 2 from y = 3.5 to 8.5 covers
    // 2.5 to 9.5.
    void line(qreal x1, qreal y1, qreal x2, qreal y2, const QColor& colour, qreal width = 2.0)
    {
        QPen pen(colour, width);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    // An open line: the last point is not joined to the first and nothing is filled.
    void polyline(std::initializer_list<QPointF> points, const QColor& colour, qreal width = 2.0)
    {
        QPen pen(colour, width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF(QList<QPointF>(points)));
    }
    // Draws part of the ellipse that fits the box. Angles start at three o'clock and run
    // anticlockwise, so 0 with a span of 180 is the upper half and 180 with 180 the lower one.
    void arc(qreal x, qreal y, qreal w, qreal h, int startDeg, int spanDeg, const QColor& colour, qreal width = 2.0)
    {
        QPen pen(colour, width);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree.
        p.drawArc(QRectF(x, y, w, h), startDeg * 16, spanDeg * 16);
    }
    void text(const QRectF& box, const QString& text, const QColor& colour, qreal pixelSize, bool bold = true)
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        // The size is in units of the 32 x 32 box and is scaled with everything else: 20 gives
        // letters of 10 pixels in a 16-pixel picture. The cast drops a fraction.
        font.setPixelSize(static_cast<int>(pixelSize));
        font.setBold(bold);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(box, Qt::AlignCenter, text);
    }

    // Shapes several pictures share.
    void folder(const QColor& colour)
    {
        // The back panel with its tab comes first, in a darker shade. The front panel then covers
        // it from y = 13 down, so that just the strip above, with the tab between x = 4.5 and
        // 12.5, stays visible.
        QPainterPath back;
        back.moveTo(3, 8);
        back.lineTo(3, 26);
        back.lineTo(29, 26);
        back.lineTo(29, 10);
        back.lineTo(15, 10);
        back.lineTo(12.5, 6.5);
        back.lineTo(4.5, 6.5);
        back.closeSubpath();
        path(back, colour.darker(115));
        poly({{3, 13}, {29, 13}, {29, 26}, {3, 26}}, colour);
    }
    void page(qreal x, qreal y, qreal w, qreal h, const QColor& fill = kPaper)
    {
        // The folded corner takes 30 % of the width, in both directions. With x = 6, y = 3 and w =
        // 20 the fold is 6, so the outline cuts the corner from (20, 3) to (26, 9) and the
        // polyline draws the flap inside it.
        const qreal fold = w * 0.3;
        poly({{x, y}, {x + w - fold, y}, {x + w, y + fold}, {x + w, y + h}, {x, y + h}}, fill);
        polyline({{x + w - fold, y}, {x + w - fold, y + fold}, {x + w, y + fold}}, fill.darker(175), 1.2);
    }
    void textLines(qreal x, qreal y, qreal w, int count, qreal step, const QColor& colour = kGrey)
    {
        // The last line is cut to 60 % so that it looks like the end of a paragraph: a width of 10
        // with three lines gives 10, 10 and 6. A count of 1 gives just the short line, 0 draws
        // nothing.
        for (int i = 0; i < count; ++i)
            line(x, y + i * step, x + (i == count - 1 ? w * 0.6 : w), y + i * step, colour, 1.5);
    }
    // The figure is 22 * scale high, measured from top, and 18 * scale wide at its base. With top
    // = 3 and scale = 1.15 it ends at 28.3, so both values have to be chosen together to stay in
    // the box.
    void person(qreal cx, qreal top, qreal scale, const QColor& colour)
    {
        ellipse(cx, top + 5 * scale, 4.5 * scale, 4.5 * scale, QColor(0xF3, 0xC9, 0xA0));
        QPainterPath body;
        body.moveTo(cx - 9 * scale, top + 22 * scale);
        // The curve does not reach its control points: its highest point lies 14.5 * scale below
        // top, which leaves a gap under the head, whose lower edge is at 9.5 * scale.
        body.cubicTo(cx - 9 * scale, top + 12 * scale, cx + 9 * scale, top + 12 * scale, cx + 9 * scale,
                     top + 22 * scale);
        body.closeSubpath();
        path(body, colour);
    }
    void star(qreal cx, qreal cy, qreal outer, const QColor& colour)
    {
        QPolygonF points;
        // Ten corners 36 degrees apart alternate between the outer radius and 45 % of it, which
        // gives five points. The angle starts at -90 degrees because y grows downwards, so the
        // first corner points straight up: with centre (16, 16.5) and radius 13.5 it is (16, 3).
        for (int i = 0; i < 10; ++i) {
            const qreal r = (i % 2 == 0) ? outer : outer * 0.45;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            points << QPointF(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        p.setPen(outline(colour, 1.4));
        p.setBrush(colour);
        p.drawPolygon(points);
    }
    void circleSign(const QColor& colour)
    {
        // Spans 3.5 to 28.5, which leaves room for the border on all sides. Callers draw their
        // sign on top of it afterwards.
        ellipse(16, 16, 12.5, 12.5, colour);
    }
    void keyShape(const QColor& colour)
    {
        ellipse(10, 16, 6.5, 6.5, colour);
        rect(15, 14, 14, 4, colour, 1);
        rect(22, 17, 3, 5, colour, 0.5);
        rect(26, 17, 3, 4, colour, 0.5);
        // The hole comes last, since it is painted in white over the bow and not cut out.
        ellipse(8.5, 16, 2, 2, kWhite);
    }
    void card(const QColor& colour)
    {
        // Covers (2, 7) to (30, 25); what callers add on top relies on these edges.
        rect(2, 7, 28, 18, colour, 2.5);
    }

    QPainter& p;
};

// Paints one picture in 32 x 32 coordinates on a painter that is already scaled. The number
// selects the case, and an unknown one gives the same yellow folder as 0. A new picture needs a
// case here and a name at the same index in kNames. Plain areas without a border are filled
// through the painter directly, the rest goes through the helper.
void drawPicture(QPainter& painter, int number)
{
    Pen d(painter);
    switch (number) {
    case 0: d.folder(kYellow); break;
    case 1: // search result: a magnifier over a list
        d.page(4, 3, 17, 22);
        d.textLines(7, 10, 9, 3, 4);
        // The handle starts 5 units from the centre of the lens, inside its radius of 6.5, so the
        // lens has to be drawn after it to hide the end.
        d.line(21, 21, 28, 28, kDark, 4);
        d.ellipse(18, 17, 6.5, 6.5, kSky);
        break;
    case 2: d.folder(kBlue); break;
    case 3: d.folder(kGreen); break;
    case 4: d.folder(kRed); break;
    case 5: d.folder(kPurple); break;
    case 6: d.keyShape(kGold); break;
    case 7: // credit card
        d.card(kBlue);
        // Inset by the 0.8 that the card's border takes inside: 2 + 0.8 = 2.8, and 28 - 1.6 = 26.4
        // wide. A full-width stripe would cut through the border.
        painter.fillRect(QRectF(2.8, 11, 26.4, 4), kDark);
        d.rect(5, 18, 8, 3, kPaper, 0.5);
        break;
    case 8: // bank
        d.poly({{3, 11}, {16, 4}, {29, 11}}, kGrey);
        // Columns 3 wide start at 5.5, 11.5, 17.5 and 23.5, so the row ends at 26.5 and is centred
        // on 16.
        for (int i = 0; i < 4; ++i)
            d.rect(5.5 + i * 6, 12.5, 3, 10, kPaper, 0.3);
        d.rect(3, 23.5, 26, 4, kGrey, 0.5);
        break;
    case 9: { // car
        QPainterPath body;
        body.moveTo(2, 22);
        body.lineTo(2, 16);
        body.lineTo(7, 15);
        body.lineTo(11, 9);
        body.lineTo(22, 9);
        body.lineTo(26, 15);
        body.lineTo(30, 16);
        body.lineTo(30, 22);
        body.closeSubpath();
        d.path(body, kRed);
        d.poly({{12, 11}, {16, 11}, {16, 15}, {9.5, 15}}, kSky);
        d.poly({{18, 11}, {21, 11}, {24, 15}, {18, 15}}, kSky);
        // The wheels come after the body because they overlap its lower edge at y = 22.
        d.ellipse(9, 22.5, 3.5, 3.5, kDark);
        d.ellipse(23, 22.5, 3.5, 3.5, kDark);
        break;
    }
    case 10: // house
        d.rect(6, 14, 20, 14, kPaper, 0.5);
        // The roof reaches down to y = 15 and hides the top edge of the walls at 14.
        d.poly({{2, 15}, {16, 3}, {30, 15}}, kRed);
        d.rect(13.5, 19, 5, 9, kBrown, 0.5);
        break;
    case 11: { // telephone handset
        QPainterPath handset;
        handset.moveTo(6, 5);
        handset.lineTo(12, 5);
        handset.lineTo(13, 11);
        handset.lineTo(10, 13);
        handset.cubicTo(12, 18, 14, 20, 19, 22);
        handset.lineTo(21, 19);
        handset.lineTo(27, 20);
        handset.lineTo(27, 26);
        // The last curve returns to the starting point (6, 5) and so closes the shape without
        // closeSubpath().
        handset.cubicTo(15, 27, 5, 17, 6, 5);
        d.path(handset, kDark);
        break;
    }
    case 12: // mobile phone
        d.rect(9, 2, 14, 28, kDark, 2.5);
        painter.fillRect(QRectF(11, 5, 10, 18), kSky);
        d.ellipse(16, 26.5, 1.5, 1.5, kGrey);
        break;
    case 13: // mail
        d.rect(3, 7, 26, 18, kPaper, 1);
        d.polyline({{3.5, 8}, {16, 18}, {28.5, 8}}, kGrey.darker(130), 1.6);
        break;
    case 14: // note
        d.poly({{5, 4}, {27, 4}, {27, 21}, {20, 28}, {5, 28}}, QColor(0xFF, 0xE9, 0x7A));
        // The sheet above leaves this corner out with a slanted edge from (27, 21) to (20, 28);
        // the darker triangle fills in the turned-up part next to it.
        d.poly({{20, 28}, {20, 21}, {27, 21}}, QColor(0xE8, 0xC8, 0x40));
        d.textLines(9, 10, 14, 3, 4.5, kBrown);
        break;
    case 15: // attached file: a page with a paper clip
        d.page(6, 3, 20, 26);
        d.textLines(9, 13, 13, 3, 4.5);
        // The wire rises above the top of the page at y = 3, up to 1.5, so that the clip seems to
        // hold its edge.
        d.polyline({{11, 19}, {11, 4}, {14, 1.5}, {17, 4}, {17, 16}, {15.5, 17.5}, {14, 16}, {14, 6}}, kDark, 1.7);
        break;
    case 16: // globe
        d.ellipse(16, 16, 12.5, 12.5, kSky);
        d.poly({{8, 10}, {14, 8}, {15, 13}, {11, 17}, {12, 22}, {8, 20}, {6, 14}}, kGreen);
        d.poly({{18, 6}, {24, 9}, {26, 16}, {21, 18}, {19, 13}}, kGreen);
        d.poly({{18, 22}, {23, 21}, {21, 26}}, kGreen);
        break;
    case 17: // padlock
        // The upper half of the arc ends at y = 12, at x = 9 and x = 23. The two lines carry the
        // shackle on from there to 15, and the body, drawn next from y = 14, covers their ends.
        d.arc(9, 4, 14, 16, 0, 180, kGrey.darker(140), 3);
        d.line(9, 12, 9, 15, kGrey.darker(140), 3);
        d.line(23, 12, 23, 15, kGrey.darker(140), 3);
        d.rect(6, 14, 20, 15, kGold, 2);
        d.ellipse(16, 20, 2, 2, kDark);
        d.line(16, 21, 16, 25, kDark, 2);
        break;
    case 18: d.person(16, 3, 1.15, kBlue); break;
    case 19: // people
        d.person(11, 4, 0.9, kGreen);
        // Drawn second, so the blue figure stands in front of the green one.
        d.person(21, 7, 1.0, kBlue);
        break;
    case 20: // calendar
        d.rect(4, 6, 24, 22, kPaper, 1.5);
        // The red head is inset by 0.8 to keep the border of the sheet visible; the two rings are
        // drawn over it afterwards.
        painter.fillRect(QRectF(4.8, 6.8, 22.4, 5.5), kRed);
        d.line(10, 3.5, 10, 8.5, kDark, 2);
        d.line(22, 3.5, 22, 8.5, kDark, 2);
        // Three rows of four days: the last column starts at 7.5 + 3 * 4.7 = 21.6 and ends at
        // 24.2, the last row ends at 25.3, both inside the sheet.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                painter.fillRect(QRectF(7.5 + c * 4.7, 14.5 + r * 4.2, 2.6, 2.4), kGrey.darker(120));
        break;
    case 21: // clock
        d.ellipse(16, 16, 12.5, 12.5, kPaper);
        // The longer hand points straight up and the shorter one a little below the horizontal,
        // which reads as about four o'clock.
        d.line(16, 16, 16, 8, kDark, 2.2);
        d.line(16, 16, 22, 19, kDark, 2.2);
        break;
    case 22: // airplane
        // The outline runs clockwise from the nose and is mirrored about x = 16, for example (30,
        // 19) and (2, 19). A corner that is moved needs its partner moved too.
        d.poly({{16, 2}, {18.5, 6}, {18.5, 13}, {30, 19}, {30, 22}, {18.5, 18.5}, {18, 25}, {22, 28}, {22, 30},
                {16, 28.5}, {10, 30}, {10, 28}, {14, 25}, {13.5, 18.5}, {2, 22}, {2, 19}, {13.5, 13}, {13.5, 6}},
               kBlue);
        break;
    case 23: // suitcase
        d.rect(11, 4, 10, 6, kBrown.darker(120), 1.5);
        painter.fillRect(QRectF(13, 6, 6, 4), Qt::transparent);
        d.rect(3, 9, 26, 19, kBrown, 2);
        d.line(10, 10, 10, 27, kBrown.darker(160), 1.5);
        d.line(22, 10, 22, 27, kBrown.darker(160), 1.5);
        break;
    case 24: // passport
        d.rect(6, 3, 20, 26, QColor(0x2E, 0x3F, 0x7A), 2);
        d.ellipse(16, 14, 5, 5, kGold);
        d.line(10, 23, 22, 23, kGold, 1.8);
        break;
    case 25: // identity card
        d.card(kPaper);
        d.ellipse(10, 14, 3, 3, kGrey);
        d.rect(5.5, 17.5, 9, 5, kGrey, 2);
        d.textLines(17, 12, 10, 3, 4, kBlue);
        break;
    case 26: // banknote
        d.rect(2, 8, 28, 16, kGreen, 1);
        d.ellipse(16, 16, 5, 5, kGreen.lighter(140));
        d.text(QRectF(11, 11, 10, 10), QStringLiteral("$"), kGreen.darker(180), 9);
        break;
    case 27: // coins
        // Coins of one pile are 4 units apart and drawn from the bottom up, so that the upper one
        // covers the back of the lower. The lighter pile follows and stands in front.
        d.ellipse(12, 21, 9, 5, kGold);
        d.ellipse(12, 17, 9, 5, kGold);
        d.ellipse(20, 13, 9, 5, kGold.lighter(110));
        d.ellipse(20, 9, 9, 5, kGold.lighter(110));
        break;
    case 28: // wallet
        d.rect(3, 8, 26, 19, kBrown, 3);
        d.rect(17, 13, 12, 9, kBrown.lighter(125), 2);
        d.ellipse(21, 17.5, 1.8, 1.8, kGold);
        break;
    case 29: // shopping cart
        // The handle and frame go first; the basket then covers the part of the frame behind it.
        d.polyline({{2, 5}, {7, 5}, {10, 21}, {26, 21}}, kDark, 2.2);
        d.poly({{8, 9}, {29, 9}, {27, 18}, {9.5, 18}}, kOrange);
        d.ellipse(12, 26, 2.5, 2.5, kDark);
        d.ellipse(24, 26, 2.5, 2.5, kDark);
        break;
    case 30: // gift
        d.rect(4, 13, 24, 15, kRed, 1);
        d.rect(3, 9, 26, 5, kRed.lighter(115), 1);
        // One ribbon across lid and box: it runs from 9.8 to 27.2, which keeps clear of the lid's
        // upper border and the box's lower one.
        painter.fillRect(QRectF(14, 9.8, 4, 17.4), kGold);
        d.arc(8, 3, 9, 8, 0, 180, kGold, 2.2);
        d.arc(15, 3, 9, 8, 0, 180, kGold, 2.2);
        break;
    case 31: { // heart
        QPainterPath heart;
        heart.moveTo(16, 28);
        // Two curves go up the left side and two come down the right, mirrored about x = 16, back
        // to the point at (16, 28).
        heart.cubicTo(2, 19, 2, 6, 9.5, 5);
        heart.cubicTo(13, 4.5, 15, 7, 16, 9.5);
        heart.cubicTo(17, 7, 19, 4.5, 22.5, 5);
        heart.cubicTo(30, 6, 30, 19, 16, 28);
        d.path(heart, kRed);
        break;
    }
    case 32: // medical cross
        d.rect(3, 3, 26, 26, kPaper, 4);
        d.poly({{12.5, 7}, {19.5, 7}, {19.5, 12.5}, {25, 12.5}, {25, 19.5}, {19.5, 19.5}, {19.5, 25}, {12.5, 25},
                {12.5, 19.5}, {7, 19.5}, {7, 12.5}, {12.5, 12.5}},
               kRed);
        break;
    case 33: d.star(16, 16.5, 13.5, kGold); break;
    case 34: // computer monitor
        d.rect(3, 4, 26, 18, kDark, 1.5);
        painter.fillRect(QRectF(5.5, 6.5, 21, 13), kSky);
        d.poly({{12, 22}, {20, 22}, {21, 27}, {11, 27}}, kGrey);
        break;
    case 35: // laptop
        d.rect(6, 6, 20, 14, kDark, 1.5);
        painter.fillRect(QRectF(8, 8, 16, 10), kSky);
        // The keyboard is wider at the front, 1 to 31 against 3 to 29 at the back, which makes it
        // look as if it lay flat.
        d.poly({{3, 21}, {29, 21}, {31, 26}, {1, 26}}, kGrey);
        break;
    case 36: // wireless
        // Both boxes have their centre at (16, 20), with radii 14 and 8, so the two waves run
        // parallel. From 45 degrees with a span of 90 they cover the top quarter.
        d.arc(2, 6, 28, 28, 45, 90, kBlue, 3);
        d.arc(8, 12, 16, 16, 45, 90, kBlue, 3);
        d.ellipse(16, 24, 2.5, 2.5, kBlue);
        break;
    case 37: // database
        // The order builds a cylinder. The lower ellipse hides the bottom edge of the rectangle,
        // the plain fill then removes the upper half of that ellipse's border while sparing the
        // sides, and the lighter ellipse closes the top.
        d.rect(5, 8, 22, 18, kTeal, 0);
        d.ellipse(16, 25, 11, 4, kTeal);
        painter.fillRect(QRectF(5.8, 8, 20.4, 17), kTeal);
        d.ellipse(16, 8, 11, 4, kTeal.lighter(130));
        // Lower halves of ellipses as wide as the cylinder; they mark the borders between the
        // discs.
        d.arc(5, 12, 22, 8, 180, 180, kTeal.darker(175), 1.4);
        d.arc(5, 17, 22, 8, 180, 180, kTeal.darker(175), 1.4);
        break;
    case 38: // document
        d.page(6, 3, 20, 26);
        d.textLines(9, 11, 14, 4, 4.5);
        break;
    case 39: // book
        d.rect(6, 3, 21, 26, kGreen.darker(115), 1.5);
        // The spine lies over the left edge of the cover, in a darker shade of the same green.
        d.rect(6, 3, 4, 26, kGreen.darker(150), 1);
        d.rect(13, 8, 10, 5, kPaper, 0.5);
        break;
    case 40: // music
        d.line(12, 23, 12, 6, kDark, 2.2);
        d.line(26, 20, 26, 3, kDark, 2.2);
        // The beam joins the upper ends of both stems, (12, 6) and (26, 3), and has the same
        // slope.
        d.poly({{12, 6}, {26, 3}, {26, 8}, {12, 11}}, kDark);
        d.ellipse(9, 23.5, 4, 3, kDark);
        d.ellipse(23, 20.5, 4, 3, kDark);
        break;
    case 41: // camera
        d.rect(3, 9, 26, 18, kDark, 2.5);
        d.rect(10, 5, 9, 5, kDark, 1);
        d.ellipse(16, 18, 6.5, 6.5, kGrey);
        d.ellipse(16, 18, 3.5, 3.5, kSky);
        break;
    case 42: // picture
        d.rect(3, 5, 26, 22, kSky, 1);
        d.poly({{4, 26}, {12, 14}, {19, 23}, {22, 19}, {28, 26}}, kGreen);
        d.ellipse(22, 11, 3, 3, kGold);
        break;
    case 43: // film
        d.rect(4, 3, 24, 26, kDark, 1);
        painter.fillRect(QRectF(9, 6, 14, 9), kSky);
        painter.fillRect(QRectF(9, 17, 14, 9), kSky);
        // Five holes down each edge, 5 units apart and 2.5 high: the last starts at 25 and ends at
        // 27.5, before the strip ends at 29.
        for (int i = 0; i < 5; ++i) {
            painter.fillRect(QRectF(5.5, 5 + i * 5, 2, 2.5), kPaper);
            painter.fillRect(QRectF(24.5, 5 + i * 5, 2, 2.5), kPaper);
        }
        break;
    case 44: // dice
        d.rect(4, 4, 24, 24, kPaper, 4);
        // The five of a die: four corners and the middle. The braced list lives until the loop is
        // done, so the reference stays valid.
        for (const QPointF& pip : {QPointF(10, 10), QPointF(16, 16), QPointF(22, 22), QPointF(22, 10),
                                   QPointF(10, 22)})
            d.ellipse(pip.x(), pip.y(), 2.2, 2.2, kRed);
        break;
    case 45: // education: mortarboard
        d.poly({{2, 12}, {16, 5}, {30, 12}, {16, 19}}, kDark);
        // The upper edge of the cap follows the front edges of the board: at x = 8 the board's
        // edge is at y = 15, just where the cap begins. It can therefore be drawn after the board
        // without covering it.
        d.poly({{8, 15}, {16, 19}, {24, 15}, {24, 23}, {16, 27}, {8, 23}}, kDark.lighter(140));
        d.line(27, 13, 27, 22, kGold, 1.8);
        break;
    case 46: // briefcase
        // The handle is drawn first, so that the case hides its lower part.
        d.rect(11, 4, 10, 7, kDark, 2);
        d.rect(2, 9, 28, 19, kBrown.darker(110), 2);
        d.line(2.8, 16, 29.2, 16, kBrown.darker(170), 1.5);
        d.rect(14, 14, 4, 4, kGold, 0.5);
        break;
    case 47: // wrench
        d.line(8, 25, 21, 12, kGrey.darker(120), 5.5);
        d.ellipse(22, 10, 6.5, 6.5, kGrey.darker(120));
        d.poly({{22, 10}, {27, 3}, {30, 6}, {24, 12}}, kWhite);
        // Opens the jaw of the wrench: Clear makes the pixels transparent instead of painting over
        // them, so the background shows through. The area is half a unit larger at the far corners
        // than the white shape before it, and without a pen it has no border of its own. This
        // needs a pixmap with transparency, as draw() provides.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygonF({QPointF(22, 10), QPointF(27.5, 2.5), QPointF(30.5, 5.5), QPointF(24, 12)}));
        // Back to normal painting, since shapes drawn with Clear still set would erase instead of
        // paint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    case 48: // energy
        d.poly({{19, 2}, {6, 18}, {14, 18}, {11, 30}, {26, 12}, {17.5, 12}}, kGold);
        break;
    case 49: // the archive: a safe
        d.rect(3, 4, 26, 23, kGrey.darker(115), 2.5);
        // The door lies inside the body, then come the dial and its pointer; the feet are attached
        // at the lower edge, y = 27.
        d.rect(6, 7, 20, 17, kGrey.lighter(115), 1.5);
        d.ellipse(16, 15.5, 5, 5, kGold);
        d.line(16, 15.5, 19, 12.5, kDark, 1.8);
        d.rect(6, 27, 4, 2.5, kDark, 0.5);
        d.rect(22, 27, 4, 2.5, kDark, 0.5);
        break;
    case 50: { // shield
        QPainterPath shield;
        shield.moveTo(16, 3);
        shield.lineTo(28, 7);
        shield.cubicTo(28, 19, 23, 25, 16, 29);
        shield.cubicTo(9, 25, 4, 19, 4, 7);
        // Closing the path draws the straight edge from (4, 7) up to the middle at (16, 3).
        shield.closeSubpath();
        d.path(shield, kBlue);
        d.polyline({{10, 16}, {14.5, 20.5}, {22, 11}}, kWhite, 2.8);
        break;
    }
    case 51: { // umbrella
        QPainterPath canopy;
        canopy.moveTo(2, 16);
        // The first curve is the dome, the next three are the scallops of the lower edge from
        // right to left, ending where the dome began.
        canopy.cubicTo(3, 2, 29, 2, 30, 16);
        canopy.cubicTo(27, 13.5, 24, 13.5, 21.5, 16);
        canopy.cubicTo(19, 13.5, 13, 13.5, 10.5, 16);
        canopy.cubicTo(8, 13.5, 5, 13.5, 2, 16);
        d.path(canopy, kPurple);
        // The stick starts at y = 15, and its round cap reaches up to the edge of the middle
        // scallop, which is at about 14.1.
        d.polyline({{16, 15}, {16, 26}, {14, 28.5}, {11.5, 26.5}}, kDark, 2);
        break;
    }
    case 52: // key card
        d.rect(7, 2, 18, 28, kTeal, 2.5);
        painter.fillRect(QRectF(7.8, 20, 16.4, 4), kDark);
        d.ellipse(16, 9, 3, 3, kPaper);
        break;
    case 53: // train
        d.rect(6, 3, 20, 21, kRed, 4);
        painter.fillRect(QRectF(9, 7, 14, 7), kSky);
        d.ellipse(11, 19, 1.8, 1.8, kGold);
        d.ellipse(21, 19, 1.8, 1.8, kGold);
        d.line(10, 25, 6, 30, kDark, 2);
        d.line(22, 25, 26, 30, kDark, 2);
        break;
    case 54: // bicycle
        // The wheels are full arcs and not ellipses, so they stay open in the middle. Their
        // centres are (7.5, 21) and (24.5, 21), which are the points where the frame begins and
        // ends.
        d.arc(1.5, 15, 12, 12, 0, 360, kDark, 2);
        d.arc(18.5, 15, 12, 12, 0, 360, kDark, 2);
        d.polyline({{7.5, 21}, {13, 12}, {22, 12}, {24.5, 21}}, kGreen, 2.2);
        d.polyline({{7.5, 21}, {16, 21}, {13, 12}}, kGreen, 2.2);
        d.line(16, 21, 22, 12, kGreen, 2.2);
        d.line(21, 8, 22, 12, kDark, 2);
        break;
    case 55: // fuel pump
        d.rect(5, 4, 15, 24, kGreen, 1.5);
        painter.fillRect(QRectF(8, 7, 9, 6), kPaper);
        d.polyline({{20, 11}, {24, 13}, {24, 23}, {26, 25}, {28, 23}, {28, 9}, {25, 6}}, kDark, 2);
        break;
    case 56: // flag
        d.line(6, 3, 6, 30, kDark, 2.4);
        d.poly({{7, 4}, {27, 6}, {22, 11}, {27, 16}, {7, 16}}, kRed);
        break;
    case 57: { // location pin
        QPainterPath pin;
        pin.moveTo(16, 30);
        // Starts and ends at the tip (16, 30), with the right side mirroring the left about x =
        // 16.
        pin.cubicTo(10, 21, 6, 17, 6, 12);
        pin.cubicTo(6, 5.5, 11, 2, 16, 2);
        pin.cubicTo(21, 2, 26, 5.5, 26, 12);
        pin.cubicTo(26, 17, 22, 21, 16, 30);
        d.path(pin, kRed);
        d.ellipse(16, 12, 4, 4, kWhite);
        break;
    }
    case 58: // tag
        d.poly({{3, 5}, {15, 3}, {29, 17}, {17, 29}, {3, 15}}, kOrange);
        d.ellipse(9.5, 9.5, 2.2, 2.2, kWhite);
        break;
    case 59: // chart
        d.line(4, 28, 29, 28, kDark, 2);
        // The bars differ in top and height but share the base line: 18 + 10, 11 + 17 and 5 + 23
        // all give 28.
        d.rect(6, 18, 5, 10, kBlue, 0.5);
        d.rect(13.5, 11, 5, 17, kGreen, 0.5);
        d.rect(21, 5, 5, 23, kOrange, 0.5);
        break;
    case 60: // receipt
        // The lower edge alternates between y = 30 and 28, like paper torn from a roll.
        d.poly({{7, 2}, {25, 2}, {25, 30}, {22, 28}, {19, 30}, {16, 28}, {13, 30}, {10, 28}, {7, 30}}, kPaper);
        d.textLines(10, 8, 12, 4, 4);
        d.line(17, 25, 22, 25, kDark, 1.8);
        break;
    case 61: // pen
        d.poly({{22, 3}, {29, 10}, {12, 27}, {5, 27}, {5, 20}}, kBlue);
        // Covers the lower end of the blue shape, using the same three corners, so that the tip
        // gets its own colour.
        d.poly({{5, 20}, {12, 27}, {5, 27}}, QColor(0xF3, 0xC9, 0xA0));
        d.line(19, 6, 26, 13, kBlue.darker(175), 1.4);
        break;
    case 62: // printer
        // The blank sheet goes behind the printer and the printed one in front of it, so the body
        // has to be drawn between them.
        d.rect(9, 3, 14, 8, kPaper, 0.5);
        d.rect(3, 10, 26, 13, kGrey, 2);
        d.rect(9, 19, 14, 10, kPaper, 0.5);
        d.textLines(11, 23, 10, 2, 3);
        d.ellipse(25, 14, 1.3, 1.3, kGreen);
        break;
    case 63: // certificate
        d.rect(3, 4, 26, 19, kPaper, 1);
        d.textLines(7, 9, 18, 2, 4);
        d.poly({{19, 20}, {17, 30}, {20.5, 28}, {23, 30}, {23, 20}}, kRed);
        // The seal hides the upper ends of the ribbon drawn before it.
        d.ellipse(21, 19, 4.5, 4.5, kGold);
        break;
    case 64: // trophy
        // From 90 degrees with a span of 180 gives the left half of an ellipse, from -90 the right
        // half; these are the handles.
        d.arc(2.5, 5, 9, 10, 90, 180, kGold.darker(130), 2.2);
        d.arc(20.5, 5, 9, 10, -90, 180, kGold.darker(130), 2.2);
        d.poly({{8, 3}, {24, 3}, {23, 13}, {18, 18}, {14, 18}, {9, 13}}, kGold);
        d.rect(14, 18, 4, 5, kGold, 0);
        d.rect(9, 23, 14, 5, kBrown, 1);
        break;
    case 65: // coffee cup
        d.arc(19, 13, 10, 9, -90, 180, kPaper.darker(160), 2.4);
        d.poly({{4, 10}, {24, 10}, {22, 27}, {6, 27}}, kPaper);
        // The coffee ends short of the cup's sides, so the border is not painted over.
        painter.fillRect(QRectF(5.5, 11.5, 17.5, 3), kBrown);
        d.polyline({{10, 7}, {11, 5}, {10, 3}}, kGrey, 1.5);
        d.polyline({{16, 7}, {17, 5}, {16, 3}}, kGrey, 1.5);
        break;
    case 66: // restaurant: fork and knife
        d.line(10, 14, 10, 30, kGrey.darker(140), 2.6);
        d.polyline({{6, 3}, {6, 11}, {10, 15}, {14, 11}, {14, 3}}, kGrey.darker(140), 2);
        d.line(10, 3, 10, 11, kGrey.darker(140), 2);
        d.poly({{22, 2}, {26, 6}, {26, 17}, {23.5, 17}, {23.5, 30}, {21, 30}, {21, 2}}, kGrey);
        break;
    case 67: // tree
        d.rect(14, 20, 4, 10, kBrown, 0.5);
        // The crown reaches down to 23.5 and covers the top of the trunk, which starts at 20.
        d.ellipse(16, 13, 11, 10.5, kGreen);
        break;
    case 68: // pet: a paw
        d.ellipse(16, 21, 7, 6, kBrown);
        d.ellipse(7, 13, 3, 3.8, kBrown);
        d.ellipse(12.5, 7.5, 3, 3.8, kBrown);
        d.ellipse(19.5, 7.5, 3, 3.8, kBrown);
        d.ellipse(25, 13, 3, 3.8, kBrown);
        break;
    case 69: // ball
        d.ellipse(16, 16, 12.5, 12.5, kOrange);
        d.arc(3.5, 3.5, 25, 25, 0, 360, kOrange.darker(175), 1.5);
        d.line(16, 4, 16, 28, kOrange.darker(175), 1.5);
        d.line(4, 16, 28, 16, kOrange.darker(175), 1.5);
        // The side seams belong to ellipses centred at x = 3 and x = 29, whose boxes reach beyond
        // the picture. The spans pick just the parts facing the middle: -60 to 60 degrees bulges
        // to x = 11, 120 to 240 degrees to x = 21.
        d.arc(-5, 5, 16, 22, -60, 120, kOrange.darker(175), 1.5);
        d.arc(21, 5, 16, 22, 120, 120, kOrange.darker(175), 1.5);
        break;
    case 70: // sun
        // Eight rays 45 degrees apart, from radius 9 to 14. Their round ends begin at 9 - 1.2 =
        // 7.8, exactly where the border of the disc ends (7 + 0.8).
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            d.line(16 + 9 * std::cos(a), 16 + 9 * std::sin(a), 16 + 14 * std::cos(a), 16 + 14 * std::sin(a), kOrange,
                   2.4);
        }
        d.ellipse(16, 16, 7, 7, kGold);
        break;
    case 71: { // cloud
        QPainterPath cloud;
        cloud.moveTo(8, 25);
        cloud.cubicTo(1, 25, 1, 16, 8, 16);
        cloud.cubicTo(8, 8, 19, 6, 21, 13);
        cloud.cubicTo(27, 11, 31, 17, 28, 21);
        cloud.cubicTo(30, 25, 26, 25, 25, 25);
        // The closing line from (25, 25) back to (8, 25) is the flat underside.
        cloud.closeSubpath();
        d.path(cloud, kSky.lighter(110));
        break;
    }
    case 72: { // bell
        QPainterPath bell;
        bell.moveTo(5, 24);
        bell.cubicTo(8, 20, 8, 18, 8, 13);
        bell.cubicTo(8, 6, 24, 6, 24, 13);
        bell.cubicTo(24, 18, 24, 20, 27, 24);
        bell.closeSubpath();
        d.path(bell, kGold);
        // Clapper and knob touch the bell at its lower and upper edge and are darker to stand out
        // from it.
        d.ellipse(16, 26.5, 3, 2.5, kGold.darker(130));
        d.ellipse(16, 5, 2, 2, kGold.darker(130));
        break;
    }
    case 73: // idea: a light bulb
        d.ellipse(16, 12, 9.5, 9.5, QColor(0xFF, 0xEB, 0x6B));
        // The socket overlaps the lower end of the glass, which reaches to y = 21.5, and so
        // follows it.
        d.rect(12, 20, 8, 5, kGrey, 0.5);
        d.rect(13, 25, 6, 3.5, kGrey.darker(130), 1);
        d.polyline({{13, 15}, {14.5, 11}, {16, 14}, {17.5, 11}, {19, 15}}, kOrange.darker(130), 1.3);
        break;
    case 74: { // settings: a gear
        QPolygonF gear;
        // Sixteen sectors of 22.5 degrees make eight teeth: even ones lie at radius 13.5, odd ones
        // at 10. Each adds its two end points at the same radius, and since the next sector starts
        // at the angle where this one ended, the flanks between them point to the centre.
        for (int i = 0; i < 16; ++i) {
            const qreal r = (i % 2 == 0) ? 13.5 : 10;
            // Going back by half a sector centres the first tooth on the horizontal axis: it spans
            // -11.25 to 11.25 degrees.
            const qreal a0 = i * M_PI / 8 - M_PI / 16;
            gear << QPointF(16 + r * std::cos(a0), 16 + r * std::sin(a0))
                 << QPointF(16 + r * std::cos(a0 + M_PI / 8), 16 + r * std::sin(a0 + M_PI / 8));
        }
        // The corners are computed, while poly() takes a fixed list, so pen and brush are set here
        // in the same way.
        painter.setPen(d.outline(kGrey));
        painter.setBrush(kGrey);
        painter.drawPolygon(gear);
        d.ellipse(16, 16, 4.5, 4.5, kWhite);
        break;
    }
    case 75: { // chat
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 4, 26, 18), 5, 5);
        QPainterPath tail;
        tail.addPolygon(QPolygonF({QPointF(8, 20), QPointF(7, 29), QPointF(16, 21)}));
        // Bubble and tail are merged before drawing, so that one border runs around both. Drawn
        // one after the other, they would show a line where they meet.
        d.path(bubble.united(tail), kGreen);
        d.ellipse(10, 13, 1.8, 1.8, kWhite);
        d.ellipse(16, 13, 1.8, 1.8, kWhite);
        d.ellipse(22, 13, 1.8, 1.8, kWhite);
        break;
    }
    case 76: // at sign
        d.circleSign(kBlue);
        // This box sits one unit higher than those of the other two signs, which centres the text
        // on y = 15 instead of 16.
        d.text(QRectF(3, 2, 26, 26), QStringLiteral("@"), kWhite, 20);
        break;
    case 77: // number
        d.rect(3, 3, 26, 26, kGrey.darker(110), 4);
        d.text(QRectF(3, 3, 26, 26), QStringLiteral("#"), kWhite, 20);
        break;
    case 78: // question
        d.circleSign(kBlue.lighter(110));
        d.text(QRectF(3, 3, 26, 26), QStringLiteral("?"), kWhite, 20);
        break;
    case 79: // warning
        d.poly({{16, 3}, {30, 28}, {2, 28}}, kGold);
        d.line(16, 11, 16, 20, kDark, 3);
        d.ellipse(16, 24, 1.6, 1.6, kDark);
        break;
    case 80: // done
        d.circleSign(kGreen);
        d.polyline({{9, 16.5}, {14, 21.5}, {23, 11}}, kWhite, 3.5);
        break;
    case 81: // cancel
        d.circleSign(kRed);
        d.line(10.5, 10.5, 21.5, 21.5, kWhite, 3.5);
        d.line(21.5, 10.5, 10.5, 21.5, kWhite, 3.5);
        break;
    case 82: // add
        d.circleSign(kTeal);
        d.line(16, 9, 16, 23, kWhite, 3.5);
        d.line(9, 16, 23, 16, kWhite, 3.5);
        break;
    case 83: d.folder(kOrange); break;
    case 84: d.folder(kGrey); break;
    case 85: // password: a field of asterisks
        d.rect(2, 9, 28, 14, kPaper, 2);
        // The stars are centred at 7.5, 13.2, 18.9 and 24.6; with a radius of 2.8 they span 4.7 to
        // 27.4 and stay inside the field.
        for (int i = 0; i < 4; ++i)
            d.star(7.5 + i * 5.7, 16, 2.8, kDark);
        break;
    case 86: // chip card
        d.card(kGreen.darker(110));
        d.rect(6, 11, 8, 7, kGold, 1.5);
        d.line(6, 14.5, 14, 14.5, kGold.darker(175), 1);
        d.line(10, 11, 10, 18, kGold.darker(175), 1);
        break;
    case 87: // television
        d.line(11, 2, 16, 7, kDark, 1.8);
        d.line(21, 2, 16, 7, kDark, 1.8);
        // The housing follows the aerials and covers the point where they meet on its upper edge.
        d.rect(2, 7, 28, 19, kDark, 2.5);
        painter.fillRect(QRectF(4.5, 9.5, 23, 14), kSky.darker(110));
        d.line(9, 28.5, 23, 28.5, kDark, 2);
        break;
    case 88: { // game controller
        QPainterPath pad;
        pad.moveTo(8, 9);
        pad.lineTo(24, 9);
        pad.cubicTo(30, 9, 32, 24, 27, 25);
        pad.cubicTo(23, 26, 22, 21, 19, 21);
        pad.lineTo(13, 21);
        pad.cubicTo(10, 21, 9, 26, 5, 25);
        pad.cubicTo(0, 24, 2, 9, 8, 9);
        d.path(pad, kPurple);
        d.line(6, 15, 12, 15, kWhite, 2);
        d.line(9, 12, 9, 18, kWhite, 2);
        d.ellipse(22, 13.5, 1.6, 1.6, kGold);
        d.ellipse(25, 16.5, 1.6, 1.6, kGreen.lighter(130));
        break;
    }
    case 89: { // ticket
        QPainterPath ticket;
        ticket.addRoundedRect(QRectF(2, 8, 28, 16), 2, 2);
        QPainterPath notch;
        notch.addEllipse(QPointF(2, 16), 3, 3);
        notch.addEllipse(QPointF(30, 16), 3, 3);
        // The two circles are centred on the short edges, so half of each is cut away. Cutting,
        // unlike painting over, leaves the notches transparent and lets the border follow them.
        d.path(ticket.subtracted(notch), kOrange);
        // Dashes for the tear line, 1.5 long and 3.8 apart; the last runs from 21.9 to 23.4, just
        // above the lower edge at 24.
        for (int i = 0; i < 4; ++i)
            d.line(21, 10.5 + i * 3.8, 21, 12 + i * 3.8, kOrange.darker(175), 1.4);
        d.textLines(7, 13, 9, 2, 5, kWhite);
        break;
    }
    case 90: { // medicine: a capsule
        // The capsule is drawn lying flat around the origin and turned by the painter, which keeps
        // its coordinates simple. A negative angle turns anticlockwise, so the red end points to
        // the upper right. restore() must follow to bring back the plain 32 x 32 coordinates.
        painter.save();
        painter.translate(16, 16);
        painter.rotate(-45);
        QPainterPath left;
        left.addRoundedRect(QRectF(-13, -5.5, 26, 11), 5.5, 5.5);
        d.path(left, kPaper);
        QPainterPath half;
        half.moveTo(0, -5.5);
        half.lineTo(7.5, -5.5);
        // The curve bulges to about x = 13.1, which matches the rounded end of the white capsule
        // at 13.
        half.cubicTo(15, -5.5, 15, 5.5, 7.5, 5.5);
        half.lineTo(0, 5.5);
        half.closeSubpath();
        d.path(half, kRed);
        painter.restore();
        break;
    }
    case 91: // sport: a dumbbell
        d.rect(3, 9, 5, 14, kDark, 1);
        d.rect(24, 9, 5, 14, kDark, 1);
        d.rect(7.5, 11.5, 3, 9, kGrey, 0.5);
        d.rect(21.5, 11.5, 3, 9, kGrey, 0.5);
        d.rect(10, 14.5, 12, 3, kGrey, 0.5);
        break;
    case 92: // boat: an anchor
        d.arc(10.5, 2.5, 11, 8, 0, 360, kBlue.darker(120), 2.4);
        d.line(16, 10, 16, 28, kBlue.darker(120), 2.8);
        d.line(10, 14, 22, 14, kBlue.darker(120), 2.4);
        // The lower arc from 200 to 340 degrees reaches its lowest point at (16, 28), where the
        // shank ends. The two triangles sit at the ends of the arc.
        d.arc(4, 12, 24, 16, 200, 140, kBlue.darker(120), 2.8);
        d.poly({{3, 18}, {7, 21.5}, {2, 23}}, kBlue.darker(120));
        d.poly({{29, 18}, {25, 21.5}, {30, 23}}, kBlue.darker(120));
        break;
    default: d.folder(kYellow); break;
    }
}

} // namespace

// The set is built on the first call and kept until the program ends; C++ guarantees that this
// happens once even with several threads. Pixmaps need a running QGuiApplication, so the first
// call must come after it has been created.
const CIconSet& CIconSet::instance()
{
    static const CIconSet set;
    return set;
}

CIconSet::CIconSet()
{
    m_small.reserve(kCount);
    m_large.reserve(kCount);
    m_icons.reserve(kCount);
    // Appending in number order makes the index equal to the picture number, which the lookups
    // rely on. Both sizes are drawn from the shapes instead of shrinking the large one, and the
    // icon receives both so that Qt can choose by the size requested.
    for (int n = 0; n < kCount; ++n) {
        m_small.push_back(draw(n, 16));
        m_large.push_back(draw(n, 32));
        QIcon icon;
        icon.addPixmap(m_small.back());
        icon.addPixmap(m_large.back());
        m_icons.push_back(icon);
    }
}

QIcon CIconSet::icon(int number) const
{
    // The range is checked before the cast, because -1 as size_t would become a huge index. Both
    // -1 and kCount give picture 0.
    return m_icons[static_cast<size_t>(number >= 0 && number < kCount ? number : 0)];
}

QPixmap CIconSet::pixmap(int number, int size) const
{
    const size_t n = static_cast<size_t>(number >= 0 && number < kCount ? number : 0);
    if (size == 16)
        return m_small[n];
    if (size == 32)
        return m_large[n];
    // Other sizes are scaled from a stored pixmap: 20 is enlarged from 16, while 24 is reduced and
    // 48 enlarged from 32. The result is not kept, so each such call scales again.
    const QPixmap& source = size < 24 ? m_small[n] : m_large[n];
    return source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

const char* CIconSet::name(int number)
{
    // Uses the same fallback as icon() and pixmap(), so a name matches its picture even for a bad
    // number. The text is a literal and must not be freed.
    return kNames[number >= 0 && number < kCount ? number : 0];
}

QPixmap CIconSet::draw(int number, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents; clearing it gives the parts that no shape covers a
    // transparent background.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Maps the 32 x 32 box onto the pixmap: size 16 gives a factor of 0.5. The divisor has to be a
    // floating-point number, as 16 / 32 in integers would be 0.
    painter.scale(size / 32.0, size / 32.0);
    drawPicture(painter, number >= 0 && number < kCount ? number : 0);
    return pixmap;
}
