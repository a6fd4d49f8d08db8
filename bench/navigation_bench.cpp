// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of steering a 10 x 10 grid layer: moving the focus and repainting, and
// building (zooming to) a new grid. Prints median and 99th percentile figures.
//
// Log lines (the grid cells' actions trace their construction) go to standard
// error; the figures go to standard output.

#include "actions/registration.h"
#include "configuration/box.h"
#include "configuration/configuration.h"
#include "configuration/stylesettings.h"
#include "navigation/abstractitem.h"
#include "navigation/itembuilder.h"
#include "navigation/itemfactory.h"
#include "navigation/layer.h"
#include "platform/log.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Written to the general/squareNumber setting below. The printed labels (10 x 10, 100 cells) and
// item index 55 in the zoom loop are fixed for this value, so change them together.
constexpr int kSquares = 10;
// QRect built from two points includes both corners, so this is 1280 x 1024, not 1279 x 1023.
const QRect kDesktop(QPoint(0, 0), QPoint(1279, 1023));

// Both values are in microseconds, while the samples they come from are in nanoseconds.
struct Figures
{
    double median = 0;
    double p99 = 0;
};

// Takes the samples by value, so sorting leaves the caller's vector in measuring order. The vector
// must not be empty, as element n / 2 is read unchecked.
Figures summarize(std::vector<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const size_t n = nanoseconds.size();
    Figures f;
    f.median = nanoseconds[n / 2] / 1000.0;
    // Nearest rank, counted from 1 and then turned into an index: 3000 samples give rank 2970,
    // index 2969, and 300 samples give index 296. The median above is the upper of the two middle
    // values when n is even.
    f.p99 = nanoseconds[std::min(n - 1, size_t(std::ceil(n * 0.99)) - 1)] / 1000.0;
    return f;
}

void print(const char *what, const Figures &f, size_t samples)
{
    std::printf("%-58s median %9.1f us   p99 %9.1f us   (%zu samples)\n", what, f.median, f.p99, samples);
}

QList<AbstractItem *> gridItems(const Configuration &configuration, const QRect &region, quint16 depth)
{
    QList<AbstractItem *> items;
    const QList<Box *> cells = configuration.createGrid(region, depth);
    for (Box *cell : cells)
        items << createItem(cell);
    return items;
}

// Repaints one area of the frame. Source and target rectangles are equal, so scene coordinates are
// used directly as pixel positions; this fits because the desktop starts at (0, 0).
void renderArea(QGraphicsScene &scene, QImage &frame, const QRectF &area)
{
    QPainter painter(&frame);
    // Source mode overwrites the old pixels with transparency. Under SourceOver a transparent fill
    // would change nothing, and translucent cells would build up over earlier repaints.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    scene.render(&painter, area, area);
}

} // namespace

int main(int argc, char **argv)
{
    // Must happen before QApplication is constructed, which picks the platform plugin. A value
    // already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Private settings, working directory and log.
    QTemporaryDir dir;
    QSettings::setPath(
        QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
    QDir::setCurrent(dir.path());
    Log::setFilePath(dir.filePath(QStringLiteral("Vek.log")));

    QApplication app(argc, argv);
    Log::installMessageHandler();
    QCoreApplication::setOrganizationName(QStringLiteral("Omba"));
    QCoreApplication::setApplicationName(QStringLiteral("VEK"));
    {
        // The default constructor finds its storage through the organization and application names
        // and the paths set above, so it has to come after them. Leaving the block destroys the
        // object, which writes pending values out.
        QSettings settings;
        settings.setValue(QStringLiteral("color/focus"), QStringLiteral("#00ff00"));
        settings.setValue(QStringLiteral("color/blur"), QStringLiteral("#0000ff"));
        settings.setValue(QStringLiteral("color/text"), QStringLiteral("#000000"));
        settings.setValue(QStringLiteral("color/opacity"), 0.5);
        settings.setValue(QStringLiteral("general/squareNumber"), kSquares);
    }
    StyleSettings::invalidate();
    registerActionTypes(); // grid cells carry their "Event" action, as in the program

    // No files: the configuration only serves the grid.
    const Configuration configuration(dir.path());
    Configuration::setDesktopGeometryOverride(kDesktop);

    ProgramContext context;
    context.program = QStringLiteral("desktop");
    context.region = kDesktop;
    Layer layer(context, nullptr);
    layer.initialize(gridItems(configuration, kDesktop, 0));

    QImage frame(kDesktop.size(), QImage::Format_ARGB32_Premultiplied);
    const QRectF whole(kDesktop);
    // One untimed render, so that the work of the very first paint stays out of the samples.
    renderArea(layer, frame, whole);

    // The fixed seed repeats the same key sequence on each run with the same standard library. The
    // three loops share the generator, so each continues the sequence where the previous one
    // stopped.
    std::mt19937 random(20261215);
    const int keys[] = { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down };
    std::uniform_int_distribution<int> pick(0, 3);
    constexpr int kMoves = 3000;

    std::vector<qint64> moveOnly, moveFull, moveDirty;
    moveOnly.reserve(kMoves);
    moveFull.reserve(kMoves);
    moveDirty.reserve(kMoves);
    QElapsedTimer timer;
    QSet<AbstractItem *> visited;
    for (int i = 0; i < kMoves; ++i) {
        const int key = keys[pick(random)];
        timer.start();
        layer.handleKey(key);
        // The elapsed time is read before the sample is stored, and the visited set is updated
        // afterwards, so neither bookkeeping step is measured.
        moveOnly.push_back(timer.nsecsElapsed());
        visited.insert(layer.focusedItem());
    }
    for (int i = 0; i < kMoves; ++i) {
        const int key = keys[pick(random)];
        timer.start();
        layer.handleKey(key);
        renderArea(layer, frame, whole);
        moveFull.push_back(timer.nsecsElapsed());
    }
    for (int i = 0; i < kMoves; ++i) {
        const int key = keys[pick(random)];
        timer.start();
        // Copied before the key is handled, since afterwards the layer reports the newly focused
        // item. If a key leaves the focus where it was, the same area is simply painted twice.
        const QRectF before = layer.focusedItem()->rect();
        layer.handleKey(key);
        // What a view repaints: the item that lost the focus and the one that gained it.
        renderArea(layer, frame, before);
        renderArea(layer, frame, layer.focusedItem()->rect());
        moveDirty.push_back(timer.nsecsElapsed());
    }

    // Zooming in and out of the middle cell: the configuration computes the new
    // 10 x 10 grid and the layer replaces its items with it (the old cells and
    // their boxes are deleted).
    constexpr int kBuilds = 300;
    std::vector<qint64> zoomIns, zoomOuts;
    zoomIns.reserve(kBuilds);
    zoomOuts.reserve(kBuilds);
    for (int i = 0; i < kBuilds; ++i) {
        QList<AbstractItem *> items;
        // Looked up afresh in each round because initialize() has replaced the items since the
        // last one. It runs before the timer starts, so the focus change is not part of the zoom
        // cost.
        layer.giveFocus(layer.itemList().at(55));
        timer.start();
        ItemBuilder::zoomIn(configuration, layer.focusedItem()->box(), items);
        layer.initialize(items);
        zoomIns.push_back(timer.nsecsElapsed());

        // Drops only the pointers; the items themselves are now shown by the layer. The zoom out
        // below starts from whichever item is focused after initialize(), so there must be one.
        items.clear();
        timer.start();
        ItemBuilder::zoomOut(configuration, layer.focusedItem()->box(), items);
        layer.initialize(items);
        zoomOuts.push_back(timer.nsecsElapsed());
    }

    // The visited count covers the first loop only; the two repainting loops do not add to it.
    std::printf("10 x 10 grid layer on a %dx%d desktop; %lld cells visited by the random moves\n",
        kDesktop.width(), kDesktop.height(), qlonglong(visited.size()));
    print("focus move (handleKey)", summarize(moveOnly), moveOnly.size());
    print("focus move + full repaint (offscreen QImage)", summarize(moveFull), moveFull.size());
    print("focus move + repaint of the two changed items", summarize(moveDirty), moveDirty.size());
    print("zoom in: build and show the depth-1 grid (100 cells)", summarize(zoomIns), zoomIns.size());
    print("zoom out: build and show the depth-0 grid (100 cells)", summarize(zoomOuts), zoomOuts.size());
    std::printf("(the log lines written for each new cell's action are part of the build cost)\n");
    return 0;
}
