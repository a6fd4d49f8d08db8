// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the eight arrow images of the eye-tracking feedback window into the
// folder given as the only argument: top, right, bottom and left, each plain
// (grey) and highlighted (blue, "_selected"), 100 x 100 pixels with a
// transparent background.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <cstdio>

namespace {
QImage arrow(qreal angle, const QColor &fill, const QColor &outline)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // An arrow pointing up, turned about the centre.
    const QPolygonF shape(
        { { 50, 6 }, { 92, 50 }, { 66, 50 }, { 66, 94 }, { 34, 94 }, { 34, 50 }, { 8, 50 } });
    QTransform turn;
    turn.translate(50, 50);
    turn.rotate(angle);
    turn.translate(-50, -50);
    p.setPen(QPen(outline, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPolygon(turn.map(shape));
    return image;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const struct
    {
        const char *name;
        qreal angle;
    } arrows[] = { { "top", 0 }, { "right", 90 }, { "bottom", 180 }, { "left", 270 } };
    const QColor plainFill(200, 200, 200, 190), plainOutline(70, 70, 70, 220);
    const QColor blueFill(30, 110, 255), blueOutline(10, 40, 160);
    for (const auto &a : arrows) {
        const QString base = folder + QLatin1Char('/') + QLatin1String(a.name);
        if (!arrow(a.angle, plainFill, plainOutline).save(base + QStringLiteral(".png"))
            || !arrow(a.angle, blueFill, blueOutline).save(base + QStringLiteral("_selected.png"))) {
            std::fprintf(stderr, "cannot write the %s arrow\n", a.name);
            return 1;
        }
    }
    return 0;
}
