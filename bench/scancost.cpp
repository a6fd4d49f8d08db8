// SPDX-License-Identifier: GPL-3.0-or-later
// What a selection costs a switch user, in scan intervals, for a perfect user
// who validates the moment the row or box wanted is highlighted. VEK's own
// scanner, driven by a clock of this program, goes over VEK's own scenes: each
// shipped menu (every box of it a target), and the 3 x 3 grid of a 1920 x 1080
// screen zoomed (through the Event menu's Zoom entry) until a cell is at most
// 24 pixels wide, then clicked (the Event menu's left click). Once scanning
// box by box (linear), once rows then boxes: median and worst per target.
//   scancost [--first-delay=1.5]
#include "actions/clickaction.h"
#include "actions/iaction.h"
#include "actions/registration.h"
#include "actions/zoomaction.h"
#include "configuration/box.h"
#include "configuration/configuration.h"
#include "navigation/abstractitem.h"
#include "navigation/itembuilder.h"
#include "navigation/itemfactory.h"
#include "navigation/layer.h"
#include "navigation/menu.h"
#include "navigation/scanner.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class BenchTimer : public ScanTimer
{
public:
    void start(int ms) override
    {
        pending = ms;
        active = true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    int pending = 0;
    bool active = false;
};

using Grouping = Scanner::Settings::Grouping;
constexpr int kIntervalMs = 1000;

// Intervals until the target is selected, from the start of the scan of the
// scene, for each item of the scene (list order).
std::vector<double> costs(AbstractScene &scene, Grouping grouping, double firstDelay)
{
    std::vector<double> result;
    const QList<AbstractItem *> items = scene.itemList();
    for (AbstractItem *target : items) {
        auto owned = std::make_unique<BenchTimer>();
        BenchTimer *timer = owned.get();
        Scanner scanner(
            [&scene] { return &scene; }, [] { return Scanner::Readiness::Ready; }, std::move(owned));
        Scanner::Settings settings;
        settings.mode = Scanner::Mode::Automatic;
        settings.intervalMs = kIntervalMs;
        settings.cycles = 1000;
        settings.firstDelay = firstDelay;
        settings.grouping = grouping;
        scanner.setSettings(settings);
        scanner.restart();
        qint64 now = 0;
        double cost = -1;
        for (int step = 0; step < 100000 && cost < 0; ++step) {
            const QList<AbstractItem *> highlighted = scanner.highlighted();
            if (highlighted.contains(target)) {
                if (highlighted.size() == 1) {
                    cost = double(now) / kIntervalMs;
                    break;
                }
                scanner.validate(); // the row holding the target
                continue;
            }
            if (!timer->active)
                break;
            now += timer->pending;
            timer->active = false;
            scanner.onTimeout();
        }
        result.push_back(cost);
    }
    return result;
}

struct Figures
{
    double median = 0, worst = 0;
};

Figures figuresOf(std::vector<double> values)
{
    Figures f;
    if (values.empty())
        return f;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    f.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    f.worst = values.back();
    return f;
}

QString figures(const Figures &f)
{
    return QStringLiteral("median %1, worst %2").arg(f.median, 0, 'f', 2).arg(f.worst, 0, 'f', 2);
}

QString faster(const Figures &linear, const Figures &rows)
{
    auto gain = [](double a, double b) { return a > 0 ? 100.0 * (a - b) / a : 0.0; };
    return QStringLiteral("rows faster by %1 % (median), %2 % (worst)")
        .arg(gain(linear.median, rows.median), 0, 'f', 0)
        .arg(gain(linear.worst, rows.worst), 0, 'f', 0);
}

// The menu as the overlay shows it (the boxes for a desktop with or without a
// tray, as the probe says).
std::unique_ptr<Menu> menuScene(const Configuration &configuration, const QString &id)
{
    auto menu = std::make_unique<Menu>(id);
    QList<AbstractItem *> items;
    ItemBuilder::menuItems(configuration, id, items);
    menu->initialize(items);
    return menu;
}

// Index in list order of the first item of the scene whose action fits.
template<typename Fits> int entryOf(const AbstractScene &scene, Fits fits)
{
    const QList<AbstractItem *> items = scene.itemList();
    for (int i = 0; i < items.size(); ++i)
        if (fits(IAction::of(items[i]->box()->action())))
            return i;
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings of its own: the defaults, whatever the user's file says.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("QT_LOGGING_RULES", "vek.*=false");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("first-delay"), QStringLiteral("First-box delay factor."),
        QStringLiteral("factor"), QStringLiteral("1.5") });
    parser.process(app);
    const double firstDelay = parser.value(QStringLiteral("first-delay")).toDouble();

    registerActionTypes();
    Configuration configuration;
    print(QStringLiteral("scancost: in scan intervals, a perfect user, first-box delay x%1").arg(firstDelay));

    // The shipped menus, every box a target.
    for (const bool tray : { true, false }) {
        Box::setTrayProbe([tray] { return tray; });
        for (auto it = configuration.menus().constBegin(); it != configuration.menus().constEnd(); ++it) {
            std::unique_ptr<Menu> menu = menuScene(configuration, it.key());
            const Figures linear = figuresOf(costs(*menu, Grouping::Linear, firstDelay));
            const Figures rows = figuresOf(costs(*menu, Grouping::Rows, firstDelay));
            print(QStringLiteral("menu %1%2 (%3 boxes, %4 rows%5): linear %6; rows then boxes %7")
                      .arg(it.key(), tray ? QString() : QStringLiteral(" without a tray"))
                      .arg(menu->itemList().size())
                      .arg(Scanner::rows(menu->itemList()).size())
                      .arg(Scanner::scansByRows(*menu) ? QStringLiteral(", scanned by rows") : QString())
                      .arg(figures(linear), figures(rows)));
        }
    }
    Box::setTrayProbe([] { return true; });

    // The grid: one level, then down to a 24-pixel target.
    const QRect screen(0, 0, 1920, 1080);
    Layer layer { ProgramContext() };
    std::vector<std::unique_ptr<Box>> owned;
    QList<Box *> cells = configuration.createGrid(screen, 0);
    int levels = 1;
    for (Box *cell = cells.value(0); cell && (cell->rect().width() > 24 || cell->rect().height() > 24);) {
        const QList<Box *> finer = configuration.zoomInBoxes(cell);
        for (Box *box : finer)
            owned.emplace_back(box);
        if (finer.isEmpty())
            break;
        cell = finer.first();
        ++levels;
        if (cell->rect().width() <= 24 && cell->rect().height() <= 24)
            print(QStringLiteral("grid: %1 levels to a cell of %2 x %3 pixels")
                      .arg(levels)
                      .arg(cell->rect().width())
                      .arg(cell->rect().height()));
    }
    QList<AbstractItem *> items;
    for (Box *box : cells)
        items << createItem(box); // a grid cell belongs to its item
    layer.initialize(items);
    std::unique_ptr<Menu> event = menuScene(configuration, QStringLiteral("Event"));
    const int zoomEntry = entryOf(*event, [](IAction *action) {
        auto *zoom = dynamic_cast<ZoomAction *>(action);
        return zoom && zoom->isZoom();
    });
    const int clickEntry = entryOf(*event, [](IAction *action) {
        auto *click = dynamic_cast<ClickAction *>(action);
        return click && click->clickType() == 1;
    });
    if (zoomEntry < 0 || clickEntry < 0) {
        print(QStringLiteral("scancost: the Event menu has no zoom or no left click"));
        return 1;
    }

    Figures gridFigures[2], pathFigures[2];
    const Grouping groupings[2] = { Grouping::Linear, Grouping::Auto };
    for (int g = 0; g < 2; ++g) {
        const std::vector<double> grid = costs(layer, groupings[g], firstDelay);
        const std::vector<double> menu = costs(*event, groupings[g], firstDelay);
        gridFigures[g] = figuresOf(grid);
        // Every cell of every level: the sum of the cells chosen, a zoom per
        // level but the last, then the click.
        std::vector<double> totals { 0.0 };
        for (int level = 0; level < levels; ++level) {
            const double entry = level + 1 < levels ? menu[size_t(zoomEntry)] : menu[size_t(clickEntry)];
            std::vector<double> next;
            next.reserve(totals.size() * grid.size());
            for (double before : totals)
                for (double cell : grid)
                    next.push_back(before + cell + entry);
            totals.swap(next);
        }
        pathFigures[g] = figuresOf(totals);
    }
    print(QStringLiteral("grid 3 x 3, one level (%1 cells): linear %2; rows then boxes %3; %4")
              .arg(layer.itemList().size())
              .arg(figures(gridFigures[0]), figures(gridFigures[1]), faster(gridFigures[0], gridFigures[1])));
    print(QStringLiteral("grid 3 x 3 to a 24-pixel target and a click (%1 levels, %2 targets): linear %3; "
                         "rows then boxes %4; %5")
              .arg(levels)
              .arg(std::pow(double(layer.itemList().size()), levels), 0, 'f', 0)
              .arg(figures(pathFigures[0]), figures(pathFigures[1]), faster(pathFigures[0], pathFigures[1])));
    return 0;
}
