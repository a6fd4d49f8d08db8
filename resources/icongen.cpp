// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the application icon into an icon theme folder: the scalable SVG and
// PNG files at the usual sizes, all from the same shapes (programicon.h).
// Usage: icongen <folder>   (writes <folder>/hicolor/...)
#include "programicon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <cstdio>

namespace {

// Renders one list of shapes in two forms, as SVG text through svg() and pathData() and as pixel
// images through png(). main() writes the SVG first, then one PNG per entry of kSizes, and turns a
// failed write into a nonzero exit code. Coordinates stay in the 100 x 100 design square; the SVG
// viewBox and the painter's scale do the fitting.
const int kSizes[] = { 16, 22, 24, 32, 48, 64, 128, 256 };

// Writing three decimals first guarantees a point, so the pattern cannot eat the zeros of a whole
// number: 100 goes through "100.000" to "100", and 12.5 through "12.500" to "12.5".
QString number(qreal value)
{
    return QString::number(value, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// SVG path data of a painter path: moves, lines and cubic curves.
QString pathData(const QPainterPath &path)
{
    QString data;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // A new move closes the subpath before it, and the return closes the last one, so even
            // an open outline comes out closed.
            if (!data.isEmpty())
                data += QLatin1Char('Z');
            data += QStringLiteral("M%1 %2").arg(number(e.x), number(e.y));
            break;
        case QPainterPath::LineToElement:
            data += QStringLiteral("L%1 %2").arg(number(e.x), number(e.y));
            break;
        case QPainterPath::CurveToElement: {
            // A cubic curve takes three elements: this one is the first control point, the next
            // two are the second control point and the end point. The loop then has to skip those
            // two.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            data += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                        .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x),
                            number(end.y));
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return data + QLatin1Char('Z');
}

QByteArray svg(const QList<programicon::Shape> &shapes)
{
    QString out = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">\n"
        "  <title>VEK</title>\n");
    for (const programicon::Shape &shape : shapes) {
        out += QStringLiteral("  <path d=\"%1\" fill=\"%2\" stroke=\"%3\" stroke-width=\"%4\" "
                              "stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n")
                   .arg(pathData(shape.path), shape.fill.name(), programicon::ink().name(),
                       number(shape.outline));
    }
    out += QStringLiteral("</svg>\n");
    return out.toUtf8();
}

QImage png(const QList<programicon::Shape> &shapes, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale with the shapes: at 16 pixels the factor is 0.16, so an outline of 4 units
    // becomes 0.64 pixels wide.
    p.scale(size / 100.0, size / 100.0);
    for (const programicon::Shape &shape : shapes) {
        p.setPen(QPen(programicon::ink(), shape.outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(shape.fill);
        p.drawPath(shape.path);
    }
    return image;
}

// The result of mkpath can be ignored, because a folder that is still missing makes open() fail.
bool write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: icongen <icon theme folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor/");
    const QList<programicon::Shape> shapes = programicon::applicationIcon();

    bool ok = write(root + QStringLiteral("scalable/apps/vek.svg"), svg(shapes));
    for (const int size : kSizes) {
        const QString path = root + QStringLiteral("%1x%1/apps/vek.png").arg(size);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The save stands before && so that the remaining sizes are still written after one has
        // failed.
        ok = png(shapes, size).save(path, "PNG") && ok;
    }
    if (!ok)
        std::fprintf(stderr, "icongen: cannot write the icons under %s\n", qPrintable(root));
    return ok ? 0 : 1;
}
