// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program's compiled-in pictures and writes them as PNG files into the
// folder given on the command line (resources/CMakeLists.txt lists the same paths).
// Every picture is drawn in a 100 x 100 design square scaled to its pixel size:
// a white glyph with a thick dark outline and one bright accent colour, so that
// it reads on both the focus and the blur colour of a box.
#include "programicon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Fills a folder with PNG files from a table in main() that pairs each relative path and pixel
// size with a drawing function. render() takes one entry, makes a transparent image, sets a scale
// that lets the function work in design units, runs it and saves the result. The drawing functions
// share small helpers for outlined shapes, text and recurring motifs. They pass state on only
// through the painter: pen, brush and font stay as the last call left them, and later shapes cover
// earlier ones, so the order of calls matters.
const QColor kInk(20, 20, 28);
const QColor kPaper(255, 255, 255);
const QColor kBlue(30, 110, 230);
const QColor kRed(220, 40, 40);
const QColor kGreen(30, 160, 60);
const QColor kOrange(245, 140, 20);
const QColor kYellow(250, 205, 30);

using Draw = std::function<void(QPainter &)>;

QPen inkPen(qreal width = 6)
{
    return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Leaves its pen and brush set on the painter, so code that draws directly after a call has to
// choose its own. Half of the outline's width falls outside the path.
void glyph(QPainter &p, const QPainterPath &path, const QColor &fill = kPaper, qreal width = 6)
{
    p.setPen(inkPen(width));
    p.setBrush(fill);
    p.drawPath(path);
}

QPainterPath roundRect(qreal x, qreal y, qreal w, qreal h, qreal r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// Takes the centre and the two radii, whereas roundRect() takes the top left corner and the full
// size.
QPainterPath ellipse(qreal cx, qreal cy, qreal rx, qreal ry)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), rx, ry);
    return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    // addPolygon() does not join the last point to the first. Without this the fill would look the
    // same, but the outline would lack its final edge.
    path.closeSubpath();
    return path;
}

// The pixel size counts in design units, because the painter's scale applies to text too: 34 at a
// scale of 0.5 gives letters of 17 image pixels. The text is centred in rect both ways.
void label(QPainter &p, const QRectF &rect, const QString &text, const QColor &color, int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, text);
}

// ---- pointer pictures ------------------------------------------------------

QPainterPath arrowPointer(qreal dx, qreal dy, qreal s)
{
    // The first point is the tip, so (dx, dy) is the spot being pointed at; s scales only the
    // offsets from it and leaves the tip in place.
    return polygon(
        { { dx, dy }, { dx, dy + 62 * s }, { dx + 16 * s, dy + 48 * s }, { dx + 27 * s, dy + 72 * s },
            { dx + 38 * s, dy + 67 * s }, { dx + 27 * s, dy + 44 * s }, { dx + 47 * s, dy + 44 * s } });
}

// Short red strokes radiating from the pointer's tip: a press.
void clickWaves(QPainter &p, qreal cx, qreal cy, int count)
{
    p.setPen(QPen(kRed, 8, Qt::SolidLine, Qt::RoundCap));
    for (int ring = 0; ring < count; ++ring) {
        // Rings start 16 units apart and are 10 long, which leaves a gap of 6: the first runs from
        // 8 to 18, the second from 24 to 34.
        const qreal inner = 8 + 16 * ring, outer = inner + 10;
        for (int angle : { 100, 145, 190 }) {
            const qreal a = qDegreesToRadians(qreal(angle));
            // The sine is subtracted because y grows downwards. The angles thus count
            // anticlockwise from the right, and 100 to 190 degrees fans out to the upper left,
            // away from the arrow's body.
            p.drawLine(QPointF(cx + inner * std::cos(a), cy - inner * std::sin(a)),
                QPointF(cx + outer * std::cos(a), cy - outer * std::sin(a)));
        }
    }
}

void simpleClick(QPainter &p)
{
    // The strokes share the arrow's tip (46, 40); both calls must move together if the pointer is
    // shifted.
    clickWaves(p, 46, 40, 1);
    glyph(p, arrowPointer(46, 40, 0.85));
}

void doubleClick(QPainter &p)
{
    clickWaves(p, 46, 40, 2);
    glyph(p, arrowPointer(46, 40, 0.85));
    label(p, QRectF(60, 0, 40, 34), QStringLiteral("2"), kRed, 34);
}

void keyboard(QPainter &p)
{
    glyph(p, roundRect(6, 24, 88, 56, 10), QColor(235, 235, 240));
    p.setPen(inkPen(3));
    p.setBrush(kPaper);
    for (int row = 0; row < 3; ++row) {
        // The keys step by 13 and 14 units, so the last column ends at x = 88 and the last row at
        // y = 68, just above the bar drawn at 70.
        for (int col = 0; col < 6; ++col)
            p.drawRoundedRect(QRectF(13 + col * 13, 30 + row * 14, 10, 10), 2, 2);
    }
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(26, 70, 48, 6), 2, 2);
}

void read(QPainter &p)
{
    // An open book with an eye above it.
    QPainterPath book;
    // The outline is symmetric about the spine at x = 50: a change to a point on the left needs
    // the same change at 100 - x on the right.
    book.moveTo(50, 44);
    book.cubicTo(36, 36, 18, 36, 6, 42);
    book.lineTo(6, 90);
    book.cubicTo(18, 84, 36, 84, 50, 92);
    book.cubicTo(64, 84, 82, 84, 94, 90);
    book.lineTo(94, 42);
    book.cubicTo(82, 36, 64, 36, 50, 44);
    book.closeSubpath();
    glyph(p, book);
    p.setPen(inkPen(4));
    p.drawLine(QPointF(50, 44), QPointF(50, 92));
    QPainterPath eye;
    eye.moveTo(24, 20);
    // A quadratic curve reaches only halfway to its control point: with ends at y = 20 and
    // controls at -2 and 42, the lids lie at 9 and 31. The iris, from 12 to 28, therefore fits
    // between them.
    eye.quadTo(50, -2, 76, 20);
    eye.quadTo(50, 42, 24, 20);
    glyph(p, eye, kPaper, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(50, 20), 8, 8);
}

void magnifier(QPainter &p, bool in)
{
    p.setPen(QPen(kInk, 14, Qt::SolidLine, Qt::RoundCap));
    // The handle goes first so that the lens covers its inner, rounded end.
    p.drawLine(QPointF(64, 64), QPointF(90, 90));
    glyph(p, ellipse(42, 42, 32, 32), kPaper, 7);
    p.setPen(QPen(in ? kGreen : kRed, 9, Qt::SolidLine, Qt::RoundCap));
    // This bar alone is the minus sign; zooming in adds the upright bar that makes it a plus.
    p.drawLine(QPointF(26, 42), QPointF(58, 42));
    if (in)
        p.drawLine(QPointF(42, 26), QPointF(42, 58));
}

// ---- home pictures ---------------------------------------------------------

void home(QPainter &p)
{
    glyph(p, polygon({ { 50, 8 }, { 94, 48 }, { 82, 48 }, { 82, 92 }, { 18, 92 }, { 18, 48 }, { 6, 48 } }));
    glyph(p, roundRect(40, 62, 20, 30, 2), kOrange, 4);
    glyph(p, roundRect(24, 54, 12, 12, 1), kBlue, 3);
    glyph(p, roundRect(64, 54, 12, 12, 1), kBlue, 3);
}

void switchPicture(QPainter &p)
{
    // Two windows with a curved arrow between them.
    glyph(p, roundRect(6, 10, 48, 38, 4));
    glyph(p, roundRect(46, 52, 48, 38, 4), kBlue);
    p.setPen(QPen(kOrange, 8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath curve;
    curve.moveTo(64, 20);
    // The control point lies straight above the end point, so the curve arrives heading down and
    // meets the arrowhead, whose base at y = 38 overlaps the curve's end at 40.
    curve.quadTo(86, 20, 86, 40);
    p.drawPath(curve);
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawPolygon(QPolygonF({ QPointF(74, 38), QPointF(98, 38), QPointF(86, 52) }));
}

void listing(QPainter &p)
{
    glyph(p, roundRect(8, 8, 84, 84, 8));
    for (int i = 0; i < 4; ++i) {
        // The bullet needs no pen and the line needs one, so both are set again on every pass.
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(24, 24 + i * 17), 5, 5);
        p.setPen(QPen(kInk, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(36, 24 + i * 17), QPointF(80, 24 + i * 17));
    }
}

// Draws two heads, their stems and a slanted beam in one colour without an outline. The right head
// and stem sit 10 units higher than the left ones, which gives the beam its slope; dx, dy and s
// place and scale the whole.
void note(QPainter &p, qreal dx, qreal dy, qreal s, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(dx + 22 * s, dy + 76 * s), 13 * s, 10 * s);
    p.drawEllipse(QPointF(dx + 68 * s, dy + 66 * s), 13 * s, 10 * s);
    p.setPen(QPen(color, 7 * s, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(QPointF(dx + 33 * s, dy + 76 * s), QPointF(dx + 33 * s, dy + 18 * s));
    p.drawLine(QPointF(dx + 79 * s, dy + 66 * s), QPointF(dx + 79 * s, dy + 8 * s));
    p.setPen(QPen(color, 12 * s, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(QPointF(dx + 33 * s, dy + 20 * s), QPointF(dx + 79 * s, dy + 10 * s));
}

void filmStrip(QPainter &p, const QRectF &r)
{
    glyph(p, roundRect(r.x(), r.y(), r.width(), r.height(), 6), kInk, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    // Rounds down to whole holes and then spreads them over the width less a margin of 5 on both
    // sides. A strip 88 wide gets 88 / 14 = 6 holes, 13 units apart. Below a width of 14 there are
    // none, and the division in the loop is not reached.
    const int holes = int(r.width() / 14);
    for (int i = 0; i < holes; ++i) {
        const qreal x = r.x() + 5 + i * (r.width() - 10) / holes;
        p.drawRect(QRectF(x, r.y() + 4, 7, 7));
        p.drawRect(QRectF(x, r.bottom() - 11, 7, 7));
    }
    p.setBrush(kBlue);
    // The inset of 16 clears the holes, which end 11 units from the edge. The strip must be more
    // than 32 high for the blue frame to show.
    p.drawRect(QRectF(r.x() + 8, r.y() + 16, r.width() - 16, r.height() - 32));
}

void playTriangle(QPainter &p, qreal cx, qreal cy, qreal size, const QColor &color)
{
    p.setPen(inkPen(4));
    p.setBrush(color);
    // The shape reaches further right than left of cx: size 30 at cx = 52 spans x from 38.5 to 70.
    p.drawPolygon(QPolygonF({ QPointF(cx - size * 0.45, cy - size * 0.55), QPointF(cx + size * 0.6, cy),
        QPointF(cx - size * 0.45, cy + size * 0.55) }));
}

// ---- menu pictures ---------------------------------------------------------

void bookmark(QPainter &p)
{
    glyph(p, polygon({ { 24, 6 }, { 76, 6 }, { 76, 94 }, { 50, 70 }, { 24, 94 } }), kRed);
    p.setPen(Qt::NoPen);
    p.setBrush(kYellow);
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const qreal a = M_PI / 2 + i * M_PI / 5;
        // Outer and inner corners alternate in steps of 36 degrees. The first is an outer one at
        // 90 degrees, (50, 20), so the star stands on two points.
        const qreal r = (i % 2) ? 7 : 16;
        star << QPointF(50 + r * std::cos(a), 36 - r * std::sin(a));
    }
    p.drawPolygon(star);
}

void exitPicture(QPainter &p)
{
    // A door with an arrow leaving it.
    glyph(p, roundRect(10, 8, 46, 84, 3), kOrange);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(46, 52), 4, 4);
    p.setPen(QPen(kGreen, 10, Qt::SolidLine, Qt::RoundCap));
    // The shaft starts inside the door, whose edge is at x = 56, so the arrow crosses the frame.
    p.drawLine(QPointF(50, 50), QPointF(80, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPolygon(QPolygonF({ QPointF(76, 34), QPointF(98, 50), QPointF(76, 66) }));
}

void mail(QPainter &p)
{
    glyph(p, roundRect(6, 20, 88, 62, 6));
    p.setPen(inkPen(6));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({ QPointF(8, 24), QPointF(50, 56), QPointF(92, 24) }));
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QPointF(84, 22), 11, 11);
}

void music(QPainter &p)
{
    p.setPen(Qt::NoPen);
    // note() has no outline of its own, so a larger dark copy goes down first and shows wherever
    // the smaller blue one does not cover it.
    note(p, 2, 6, 0.95, kInk);
    note(p, 6, 8, 0.85, kBlue);
}

void text(QPainter &p)
{
    glyph(p, polygon({ { 16, 6 }, { 66, 6 }, { 86, 26 }, { 86, 94 }, { 16, 94 } }));
    // The fold fills the corner cut off the page and shares its slanted edge from (66, 6) to (86,
    // 26).
    glyph(p, polygon({ { 66, 6 }, { 66, 26 }, { 86, 26 } }), QColor(210, 210, 220), 4);
    p.setPen(QPen(kBlue, 6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(28, 40 + i * 14), QPointF(i == 3 ? 56 : 74, 40 + i * 14));
}

void video(QPainter &p)
{
    filmStrip(p, QRectF(6, 18, 88, 64));
    playTriangle(p, 52, 50, 30, kPaper);
}

void quit(QPainter &p)
{
    // A power symbol on a red disc.
    glyph(p, ellipse(50, 50, 44, 44), kRed);
    p.setPen(QPen(kPaper, 10, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, anticlockwise from three o'clock. The arc starts at
    // 125 and sweeps 290 degrees to 415, that is 55, leaving a gap of 70 degrees centred on the
    // top for the upright bar.
    p.drawArc(QRectF(26, 28, 48, 48), 125 * 16, 290 * 16);
    p.drawLine(QPointF(50, 20), QPointF(50, 50));
}

void cancel(QPainter &p)
{
    // A U-turn arrow: go back.
    p.setPen(QPen(kInk, 18, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath back;
    back.moveTo(36, 36);
    back.lineTo(62, 36);
    back.cubicTo(96, 36, 96, 86, 62, 86);
    back.lineTo(30, 86);
    p.drawPath(back);
    p.setPen(QPen(kYellow, 9, Qt::SolidLine, Qt::RoundCap));
    // The same path is stroked twice, 18 wide in ink and 9 wide in yellow, which leaves a dark
    // border of 4.5 units on either side.
    p.drawPath(back);
    glyph(p, polygon({ { 6, 36 }, { 40, 10 }, { 40, 62 } }), kYellow, 5);
}

void globe(QPainter &p, qreal cx, qreal cy, qreal r)
{
    glyph(p, ellipse(cx, cy, r, r), kBlue, 5);
    p.setPen(QPen(kPaper, 4));
    p.setBrush(Qt::NoBrush);
    // The meridian's radius of r - 2 plus half its pen of 4 comes to exactly r, so the white stays
    // within the globe's radius.
    p.drawEllipse(QPointF(cx, cy), r * 0.45, r - 2);
    p.drawLine(QPointF(cx - r + 3, cy), QPointF(cx + r - 3, cy));
    p.drawLine(QPointF(cx, cy - r + 3), QPointF(cx, cy + r - 3));
}

// Wide pictures (2:1) are drawn in a 200 x 100 design area.
void internet(QPainter &p)
{
    globe(p, 50, 50, 42);
    label(p, QRectF(98, 0, 100, 100), QStringLiteral("www"), kInk, 40);
}

void youtube(QPainter &p)
{
    glyph(p, roundRect(8, 14, 96, 72, 20), kRed);
    playTriangle(p, 58, 50, 34, kPaper);
    label(p, QRectF(106, 0, 92, 100), QStringLiteral("TV"), kRed, 50);
}

void listingWide(QPainter &p)
{
    listing(p);
    p.save();
    // Moves the second picture into the right half of the 200 x 100 area; the save and restore
    // keep the shift from outliving this function.
    p.translate(100, 0);
    text(p);
    p.restore();
}

void multimedia(QPainter &p)
{
    filmStrip(p, QRectF(6, 16, 90, 68));
    playTriangle(p, 52, 50, 28, kPaper);
    p.save();
    p.translate(100, 0);
    music(p);
    p.restore();
}

// ---- program pictures ------------------------------------------------------

void calc(QPainter &p)
{
    glyph(p, roundRect(16, 4, 68, 92, 8), QColor(70, 75, 90));
    p.setPen(inkPen(3));
    p.setBrush(QColor(190, 230, 190));
    p.drawRect(QRectF(24, 12, 52, 20));
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            p.setBrush(col == 2 ? kOrange : kPaper);
            p.drawRoundedRect(QRectF(24 + col * 18, 40 + row * 18, 14, 14), 3, 3);
        }
    }
}

void firefox(QPainter &p)
{
    // A globe wrapped by an orange flame-tailed arc.
    globe(p, 50, 52, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    QPainterPath fox;
    fox.moveTo(14, 30);
    fox.cubicTo(0, 70, 30, 98, 60, 94);
    fox.cubicTo(96, 88, 100, 40, 78, 20);
    fox.cubicTo(84, 40, 78, 60, 60, 72);
    // This inner edge runs back below the globe's centre, so the closed shape is a crescent that
    // leaves the upper part of the globe uncovered.
    fox.cubicTo(40, 84, 14, 66, 26, 40);
    fox.closeSubpath();
    p.drawPath(fox);
    p.setPen(inkPen(4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(fox);
}

void notepad(QPainter &p)
{
    glyph(p, roundRect(14, 12, 62, 84, 4), kPaper);
    p.setPen(QPen(kGreen, 5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(24, 34 + i * 14), QPointF(66, 34 + i * 14));
    p.setPen(inkPen(3));
    p.setBrush(kInk);
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(26 + i * 13, 12), 3, 5);
    // A pencil across the corner.
    glyph(p, polygon({ { 90, 40 }, { 98, 48 }, { 62, 86 }, { 52, 90 }, { 54, 78 } }), kYellow, 4);
    label(p, QRectF(54, 0, 46, 36), QStringLiteral("++"), kGreen, 26);
}

void wmp(QPainter &p)
{
    glyph(p, ellipse(50, 50, 44, 44), kOrange);
    playTriangle(p, 54, 50, 44, kPaper);
}

// ---- settings pictures -----------------------------------------------------

void color(QPainter &p)
{
    // A palette with four paint spots.
    QPainterPath palette = ellipse(50, 52, 44, 38);
    // Subtracting the ellipse cuts a real hole: the background shows through it and glyph()
    // outlines its rim as well.
    palette -= ellipse(66, 72, 9, 9);
    glyph(p, palette, QColor(230, 200, 150));
    const QColor spots[] = { kRed, kBlue, kGreen, kYellow };
    const QPointF where[] = { { 28, 42 }, { 46, 28 }, { 68, 34 }, { 30, 66 } };
    p.setPen(inkPen(3));
    for (int i = 0; i < 4; ++i) {
        p.setBrush(spots[i]);
        p.drawEllipse(where[i], 9, 9);
    }
}

void network(QPainter &p)
{
    p.setPen(QPen(kInk, 6, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre(50, 50);
    const QPointF nodes[] = { { 18, 20 }, { 82, 20 }, { 18, 80 }, { 82, 80 } };
    for (const QPointF &n : nodes)
        p.drawLine(centre, n);
    // The discs come after the lines so that they hide the line ends.
    glyph(p, ellipse(50, 50, 16, 16), kBlue, 5);
    for (const QPointF &n : nodes)
        glyph(p, ellipse(n.x(), n.y(), 12, 12), kGreen, 5);
}

void parameter(QPainter &p)
{
    // A gear.
    QPainterPath gear;
    const int teeth = 8;
    QPolygonF outline;
    for (int i = 0; i < teeth * 4; ++i) {
        const qreal a = i * 2 * M_PI / (teeth * 4);
        // Each tooth takes four points, 11.25 degrees apart: two at radius 44 for its top, then
        // two at 34 for the gap. The sloping flanks come from joining one pair to the next.
        const qreal r = (i % 4 < 2) ? 44 : 34;
        outline << QPointF(50 + r * std::cos(a), 50 + r * std::sin(a));
    }
    gear.addPolygon(outline);
    gear.closeSubpath();
    gear -= ellipse(50, 50, 14, 14);
    glyph(p, gear, QColor(160, 170, 185), 5);
}

void program(QPainter &p)
{
    // A window with a title bar and a cursor prompt.
    glyph(p, roundRect(6, 12, 88, 76, 6));
    p.setPen(inkPen(5));
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(6, 12, 88, 18), 6, 6);
    p.setPen(QPen(kGreen, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({ QPointF(20, 44), QPointF(34, 56), QPointF(20, 68) }));
    p.drawLine(QPointF(42, 70), QPointF(64, 70));
}

void trayIcon(QPainter &p)
{
    // Four arrows and a centre disc: the five commands, on a transparent ground.
    for (const programicon::Shape &shape : programicon::mark())
        glyph(p, shape.path, shape.fill, shape.outline);
}

struct Picture
{
    const char *path; // inside the resource folder
    int width;
    int height;
    // Holds plain functions and lambdas alike, so a function with an extra argument, such as
    // magnifier(), can be wrapped in the table.
    Draw draw;
};

bool render(const QString &outDir, const Picture &picture)
{
    QImage image(picture.width, picture.height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is drawn.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Square pictures use a 100 x 100 design area, wide ones 200 x 100; a
        // picture a pixel taller than wide keeps its design square at the top.
        const bool wide = picture.width >= 2 * picture.height;
        const qreal designWidth = wide ? 200 : 100;
        // The smaller ratio keeps the proportions: 100 x 50 pixels gives min(100 / 200, 50 / 100)
        // = 0.5, and 50 x 51 gives min(0.5, 0.51) = 0.5.
        const qreal scale = qMin(picture.width / designWidth, picture.height / 100.0);
        p.scale(scale, scale);
        picture.draw(p);
    }
    const QString file = outDir + QLatin1Char('/') + QLatin1String(picture.path);
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!image.save(file, "PNG")) {
        std::fprintf(stderr, "imagegen: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt needs the application object before fonts are used, and label() draws text.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: imagegen <output folder>\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);

    const Picture pictures[] = {
        { "images/action/doubleClick.png", 50, 50, doubleClick },
        { "images/action/keyboard.png", 50, 50, keyboard },
        { "images/action/read.png", 50, 50, read },
        { "images/action/simpleClick.png", 50, 50, simpleClick },
        { "images/action/zoomIn.png", 48, 48, [](QPainter &p) { magnifier(p, true); } },
        { "images/action/zoomOut.png", 48, 48, [](QPainter &p) { magnifier(p, false); } },
        { "images/home/home.png", 50, 50, home },
        { "images/home/switch.png", 50, 50, switchPicture },
        { "images/home/listing.png", 100, 50, listingWide },
        { "images/home/multimedia.png", 100, 50, multimedia },
        { "images/menu/bookmark.png", 50, 50, bookmark },
        { "images/menu/exit.png", 50, 50, exitPicture },
        { "images/menu/mail.png", 50, 50, mail },
        { "images/menu/music.png", 50, 50, music },
        { "images/menu/text.png", 50, 50, text },
        { "images/menu/video.png", 50, 50, video },
        { "images/menu/quit.png", 50, 51, quit },
        { "images/menu/cancel.png", 48, 48, cancel },
        { "images/menu/internet.png", 100, 50, internet },
        { "images/menu/youtube.png", 100, 50, youtube },
        { "images/software/calc.png", 50, 50, calc },
        { "images/software/firefox.png", 50, 50, firefox },
        { "images/software/notepad++.png", 50, 50, notepad },
        { "images/software/wmp.png", 50, 50, wmp },
        { "images/settings/color.png", 96, 96, color },
        { "images/settings/network.png", 96, 96, network },
        { "images/settings/parameter.png", 96, 96, parameter },
        { "images/settings/program.png", 96, 96, program },
        { "images/systray-transparent-32x32.png", 32, 32, trayIcon },
    };

    bool ok = true;
    // render() stands before && so that one failed picture does not keep the others from being
    // written.
    for (const Picture &picture : pictures)
        ok = render(outDir, picture) && ok;
    return ok ? 0 : 1;
}
