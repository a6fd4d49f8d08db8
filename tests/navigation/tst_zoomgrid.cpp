// SPDX-License-Identifier: GPL-3.0-or-later

#include "configuration/box.h"
#include "configuration/configuration.h"
#include "navigation/abstractitem.h"
#include "navigation/itembuilder.h"
#include "recordedaction.h"
#include "testsupport.h"

#include <QDir>
#include <QSettings>
#include <QTest>

#include <limits>
#include <memory>

namespace {
using vektest::RecordedAction;

// Takes both corners, inclusive, where QRect's own four-int constructor takes a width and a
// height. So rect(0, 0, 1279, 1023) is 1280 wide and 1024 high.
QRect rect(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

// Owns the items of one call (grid cells go with their items).
struct Items
{
    // Filled through the output parameter of ItemBuilder::zoomIn() and zoomOut().
    QList<AbstractItem *> list;
    // The list owns its items, so an item may stand in one Items only, or it would be deleted
    // twice.
    ~Items() { qDeleteAll(list); }
    // Copies of the rectangles, in list order. They stay valid after the items are gone, which
    // zoomOutUndoesZoomIn() needs to carry a level into its next round.
    QList<QRect> rects() const
    {
        QList<QRect> result;
        for (const AbstractItem *item : list)
            result << item->box()->rect();
        return result;
    }
    // Borrowed pointers: grid cells die with their items, so use them only while this object
    // lives.
    QList<const Box *> boxes() const
    {
        QList<const Box *> result;
        for (const AbstractItem *item : list)
            result << item->box();
        return result;
    }
};

// The n x n grid expected over a region, computed independently: cell edges
// from the integer division of the region's size.
QList<QRect> expectedGrid(const QRect &region, int n)
{
    QList<QRect> cells;
    // Integer division drops the remainder: 1280 / 3 = 426 and 1024 / 3 = 341, so three cells a
    // side cover 1278 x 1023 and the last two columns and the last row belong to no cell.
    const int w = region.width() / n;
    const int h = region.height() / n;
    // Row by row from the top left. The order matters, since the tests compare whole lists. The -
    // 1 is there because corners are inclusive: a cell 426 wide at 0 ends at 425.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            cells << rect(region.left() + c * w, region.top() + r * h, region.left() + (c + 1) * w - 1,
                region.top() + (r + 1) * h - 1);
    return cells;
}

// Takes a QVariant so that a test can store text or a number out of range. The tests call it after
// init() has built the configuration and expect the new value to count at once.
void setSquareNumber(const QVariant &n)
{
    vektest::setSetting(QStringLiteral("general/squareNumber"), n);
}

const QRect kDesktop = rect(0, 0, 1279, 1023);
} // namespace

// Checks the grids that Configuration cuts and the zoom steps ItemBuilder makes from them. Qt Test
// calls init() and cleanup() around each data row, so a setting changed by one row does not reach
// the next, while the desktop override spans the whole run.
class TestZoomGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void createGrid_data();
    void createGrid();
    void gridSizeFromTheSetting_data();
    void gridSizeFromTheSetting();
    void zoomIntoTheMiddleCell();
    void zoomOutOfDepthOneRebuildsTheDesktop();
    void zoomOutOfADepthTwoCell();
    void zoomOutUndoesZoomIn_data();
    void zoomOutUndoesZoomIn();
    void canZoomIn_data();
    void canZoomIn();
    void noZoomPastTheLimits();
    void settingChangedBetweenZooms();
    void configuredBoxes();
    void desktopGeometry();

private:
    // Declared before the configuration, which is built on a path inside it and so must be
    // destroyed first.
    std::unique_ptr<vektest::IsolatedEnvironment> m_environment;
    std::unique_ptr<Configuration> m_configuration;
};

void TestZoomGrid::initTestCase()
{
    // Lasts for this call only; init() makes a fresh one for each test.
    vektest::IsolatedEnvironment environment;
    RecordedAction::install({ QStringLiteral("PopMenu") });
    // Static, so it holds for every Configuration built later. Without it the expected rectangles
    // would depend on the screen the test runs on.
    Configuration::setDesktopGeometryOverride(kDesktop);
}

void TestZoomGrid::cleanupTestCase()
{
    // An empty rectangle takes the override away, as desktopGeometry() checks.
    Configuration::setDesktopGeometryOverride(QRect());
}

void TestZoomGrid::init()
{
    m_environment = std::make_unique<vektest::IsolatedEnvironment>();
    // Tests that set no number themselves count on three cells a side.
    setSquareNumber(3);
    // An empty program tree: the grid needs no files.
    m_configuration = std::make_unique<Configuration>(m_environment->filePath(QStringLiteral("bin")));
}

void TestZoomGrid::cleanup()
{
    // In this order: the configuration goes while its environment still exists.
    m_configuration.reset();
    m_environment.reset();
}

void TestZoomGrid::createGrid_data()
{
    QTest::addColumn<QVariant>("n");
    QTest::addColumn<QRect>("region");
    QTest::addColumn<QList<QRect>>("cells");

    // Written out by hand, not taken from expectedGrid(). The last cell ends at 1277, 1022, short
    // of the desktop's 1279, 1023.
    QTest::newRow("1280x1024, n=3") << QVariant(3) << kDesktop
                                    << QList<QRect> { rect(0, 0, 425, 340), rect(426, 0, 851, 340),
                                           rect(852, 0, 1277, 340), rect(0, 341, 425, 681),
                                           rect(426, 341, 851, 681), rect(852, 341, 1277, 681),
                                           rect(0, 682, 425, 1022), rect(426, 682, 851, 1022),
                                           rect(852, 682, 1277, 1022) };
    // 100 x 50 halves into cells of 50 x 25, and the region's offset is carried into each cell.
    QTest::newRow("offset region, n=2") << QVariant(2) << rect(10, 20, 109, 69)
                                        << QList<QRect> { rect(10, 20, 59, 44), rect(60, 20, 109, 44),
                                               rect(10, 45, 59, 69), rect(60, 45, 109, 69) };
    QTest::newRow("setting stored as text")
        << QVariant("2") << rect(0, 0, 3, 3)
        << QList<QRect> { rect(0, 0, 1, 1), rect(2, 0, 3, 1), rect(0, 2, 1, 3), rect(2, 2, 3, 3) };
    // Sizes and corners computed without overflow, whatever the region.
    const int min = std::numeric_limits<int>::min();
    const int max = std::numeric_limits<int>::max();
    // The region is 2^32 wide, which no int holds; half of that is 2^31, so the first column runs
    // from min to -1 and the second from 0 to max.
    QTest::newRow("region as wide as int, n=2")
        << QVariant(2) << rect(min, 0, max, 9)
        << QList<QRect> { rect(min, 0, -1, 4), rect(0, 0, max, 4), rect(min, 5, -1, 9), rect(0, 5, max, 9) };
}

void TestZoomGrid::createGrid()
{
    QFETCH(QVariant, n);
    QFETCH(QRect, region);
    QFETCH(QList<QRect>, cells);

    if (n.isValid())
        setSquareNumber(n);
    else
        vektest::removeSetting(QStringLiteral("general/squareNumber"));
    // Depth 5 is only passed on to the cells. With three a side zooming stops at depth 4, yet
    // createGrid() itself still makes the grid.
    const QList<Box *> boxes = m_configuration->createGrid(region, 5);
    QList<QRect> rects;
    for (const Box *box : boxes) {
        rects << box->rect();
        QCOMPARE(box->type(), quint32(Box::GridCell));
        QCOMPARE(box->depth(), quint16(5));
        QVERIFY(box->children().isEmpty());
        QVERIFY(!box->style().fromXml());
        const auto *action = dynamic_cast<const RecordedAction *>(box->action());
        QVERIFY(action);
        QCOMPARE(action->menuId, QStringLiteral("Event"));
    }
    // The caller owns the boxes. Their rectangles were copied above, so a mismatch below does not
    // leak them.
    qDeleteAll(boxes);
    QCOMPARE(rects, cells);
}

// Whatever the setting holds, a grid is there: a value outside the dialog's
// range is brought within it, one that is no number gives the default.
void TestZoomGrid::gridSizeFromTheSetting_data()
{
    QTest::addColumn<QVariant>("n");
    QTest::addColumn<int>("perSide");
    QTest::newRow("n=1 is brought to the least") << QVariant(1) << 2;
    QTest::newRow("n=0") << QVariant(0) << 2;
    QTest::newRow("negative n") << QVariant(-3) << 2;
    // Expects 3, not 2: text that is no number must give the default, not be read as 0 and raised
    // to the least.
    QTest::newRow("a word") << QVariant("three") << 3;
    QTest::newRow("missing setting") << QVariant() << 3;
    QTest::newRow("more squares than the most") << QVariant(100000) << 10;
    // Too large for an int, but still a number, so it is brought to the most and does not fall
    // back to the default.
    QTest::newRow("floating-point setting beyond int") << QVariant(1e300) << 10;
}

void TestZoomGrid::gridSizeFromTheSetting()
{
    QFETCH(QVariant, n);
    QFETCH(int, perSide);
    vektest::setSetting(QStringLiteral("general/squareNumber"), n);
    const QList<Box *> boxes = m_configuration->createGrid(kDesktop, 0);
    QCOMPARE(boxes.size(), perSide * perSide);
    qDeleteAll(boxes);
}

void TestZoomGrid::zoomIntoTheMiddleCell()
{
    // The centre cell of the desktop grid, 426 x 341. A third of it is 142 x 113 (341 / 3, rounded
    // down), so the columns start at 426, 568 and 710 and the rows at 341, 454 and 567.
    const std::unique_ptr<Box> middle(new Box(0, rect(426, 341, 851, 681)));
    Items items;
    ItemBuilder::zoomIn(*m_configuration, middle.get(), items.list);
    QList<QRect> expected;
    for (int y : { 341, 454, 567 })
        for (int x : { 426, 568, 710 })
            expected << rect(x, y, x + 141, y + 112); // 142 x 113
    QCOMPARE(items.rects(), expected);
    for (const Box *box : items.boxes())
        QCOMPARE(box->depth(), quint16(1));
}

void TestZoomGrid::zoomOutOfDepthOneRebuildsTheDesktop()
{
    const QList<QRect> desktopGrid = expectedGrid(kDesktop, 3);
    // All 81 cells of depth 1, since each of them must lead back to the same desktop grid.
    for (const QRect &parent : desktopGrid) {
        for (const QRect &cell : expectedGrid(parent, 3)) {
            // The box is given only a depth and a rectangle, no parent, so the region has to be
            // worked out from these, the desktop and the grid size.
            const Box box(1, cell);
            // The whole desktop, including the strip at the right and bottom that the cells leave
            // uncovered.
            QCOMPARE(m_configuration->parentGridRegion(&box), kDesktop);
            Items items;
            ItemBuilder::zoomOut(*m_configuration, &box, items.list);
            QCOMPARE(items.rects(), desktopGrid);
            for (const Box *rebuilt : items.boxes())
                QCOMPARE(rebuilt->depth(), quint16(0));
        }
    }
}

void TestZoomGrid::zoomOutOfADepthTwoCell()
{
    // The centre of the centre of the centre cell. Its parent is (568, 454) to (709, 566), 142 x
    // 113, which gives cells of 47 x 37 starting at 568 + 47 = 615 and 454 + 37 = 491.
    const Box box(2, rect(615, 491, 661, 527));
    // Not the parent cell itself but the region whose grid contains that parent: zooming out shows
    // the parent among its neighbours.
    QCOMPARE(m_configuration->parentGridRegion(&box), rect(426, 341, 851, 681));
    Items items;
    ItemBuilder::zoomOut(*m_configuration, &box, items.list);
    QCOMPARE(items.rects(), expectedGrid(rect(426, 341, 851, 681), 3));
    for (const Box *rebuilt : items.boxes())
        QCOMPARE(rebuilt->depth(), quint16(1));
}

// Zooming in along a path down to the deepest level, zooming out of every cell
// of each level gives back the level it came from.
void TestZoomGrid::zoomOutUndoesZoomIn_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("pick"); // which cell to zoom into at every level
    for (int n = 2; n <= 6; ++n) {
        QTest::addRow("n=%d, first cells", n) << n << 0;
        QTest::addRow("n=%d, last cells", n) << n << n * n - 1;
        // The true centre only for odd n: n=3 picks cell 4 of 0 to 8, while n=4 picks cell 8, the
        // first of the third row.
        QTest::addRow("n=%d, middle cells", n) << n << (n * n) / 2;
    }
}

void TestZoomGrid::zoomOutUndoesZoomIn()
{
    QFETCH(int, n);
    QFETCH(int, pick);
    setSquareNumber(n);

    QList<QRect> level = expectedGrid(kDesktop, n);
    std::unique_ptr<Box> current(new Box(0, level[pick]));
    int depth = 0;
    // The configuration's own limit ends the loop; the depth reached is checked after it.
    while (m_configuration->canZoomIn(depth)) {
        Items finer;
        ItemBuilder::zoomIn(*m_configuration, current.get(), finer.list);
        QCOMPARE(finer.list.size(), n * n);
        ++depth;
        // Every cell, not just the picked one, so that rounding at the edges cannot lead to a
        // neighbouring region.
        for (const Box *cell : finer.boxes()) {
            QCOMPARE(cell->depth(), quint16(depth));
            Items back;
            ItemBuilder::zoomOut(*m_configuration, cell, back.list);
            QCOMPARE(back.rects(), level);
        }
        // Taken before finer goes out of scope with its boxes; for the same reason the next cell
        // to zoom into is a new box, not one of finer's.
        level = finer.rects();
        current.reset(new Box(quint16(depth), level[pick]));
    }
    // n=2 gets to depth 5 and n=6 to depth 1, the same limits as in canZoomIn_data().
    QCOMPARE(depth, std::max(7 - n, 1));
}

void TestZoomGrid::canZoomIn_data()
{
    QTest::addColumn<int>("n");
    // The first depth that can no longer be zoomed into: with n=3, depth 3 still can and depth 4
    // cannot.
    QTest::addColumn<int>("deepest");
    QTest::newRow("n=1 reads as 2") << 1 << 5;
    QTest::newRow("n=2") << 2 << 5;
    QTest::newRow("n=3") << 3 << 4;
    QTest::newRow("n=4") << 4 << 3;
    QTest::newRow("n=5") << 5 << 2;
    QTest::newRow("n=6") << 6 << 1;
    QTest::newRow("n=7") << 7 << 1;
    QTest::newRow("n=20") << 20 << 1;
    // Stored values out of range are read as the nearest bound.
    QTest::newRow("n=0 reads as 2") << 0 << 5;
    QTest::newRow("n=INT_MIN reads as 2") << std::numeric_limits<int>::min() << 5;
    QTest::newRow("n=INT_MAX") << std::numeric_limits<int>::max() << 1;
}

void TestZoomGrid::canZoomIn()
{
    QFETCH(int, n);
    QFETCH(int, deepest);
    setSquareNumber(n);
    // Runs from below the top level to beyond the greatest limit, 5. A depth of -1 counts as one
    // that can be zoomed into.
    for (int depth = -1; depth <= 8; ++depth)
        QCOMPARE(m_configuration->canZoomIn(depth), depth < deepest);
}

void TestZoomGrid::noZoomPastTheLimits()
{
    Items items;
    // Depth 4 is the limit for three cells a side, so the list must stay empty.
    const Box deepest(4, rect(0, 0, 14, 11));
    ItemBuilder::zoomIn(*m_configuration, &deepest, items.list);
    QVERIFY(items.list.isEmpty());
    // Depth 0 is the coarsest grid; there is nothing to zoom out to.
    const Box top(0, rect(0, 0, 425, 340));
    ItemBuilder::zoomOut(*m_configuration, &top, items.list);
    QVERIFY(items.list.isEmpty());

    // Seven a side allow a single step: the cell at depth 0 gives 49 cells, and one of those gives
    // none.
    setSquareNumber(7);
    const Box first(0, rect(0, 0, 181, 145));
    ItemBuilder::zoomIn(*m_configuration, &first, items.list);
    QCOMPARE(items.list.size(), 49);
    const Box second(1, items.list.first()->box()->rect());
    // A list of its own, as the first one already holds the 49 items.
    Items none;
    ItemBuilder::zoomIn(*m_configuration, &second, none.list);
    QVERIFY(none.list.isEmpty());
}

// The user may change the grid size between two zoom steps: the odd result must
// still come back at once and not crash.
void TestZoomGrid::settingChangedBetweenZooms()
{
    // The size of a depth 3 cell with three a side: widths go 426, 142, 47, 15. It fits no grid of
    // the settings below; with ten a side, widths would be down to 0 at this depth.
    const Box cell(3, rect(600, 500, 614, 511));
    // Values out of range are read within it (2 to 10 cells a side).
    const std::pair<QVariant, int> settings[]
        = { { QVariant(0), 2 }, { QVariant(-1), 2 }, { QVariant(100000), 10 }, { QVariant(5000), 10 } };
    for (const auto &[n, perSide] : settings) {
        setSquareNumber(n);
        Items items;
        ItemBuilder::zoomOut(*m_configuration, &cell, items.list);
        // Nothing or a full grid will do, but not a part of one.
        QVERIFY2(items.list.isEmpty() || items.list.size() == perSide * perSide, qPrintable(n.toString()));
        for (const QRect &rect : items.rects())
            QVERIFY(kDesktop.contains(rect));
    }
}

void TestZoomGrid::configuredBoxes()
{
    const QString appDir = m_environment->filePath(QStringLiteral("tree/bin"));
    QVERIFY(QDir().mkpath(appDir)); // the system resolves "bin/.." only when bin exists
    vektest::writeFile(m_environment->filePath(QStringLiteral("tree/share/vek/config/boxes/b.xml")),
        "<boxes id=\"b\"><box x=\"1\"/><box x=\"2\"><children><box x=\"21\"/><box x=\"22\">"
        "<children><box x=\"221\"/></children></box><box type=\"2\" x=\"23\"/></children></box>"
        "</boxes>");
    // A second program list, so that findTopLevelList() has to choose the right one.
    vektest::writeFile(m_environment->filePath(QStringLiteral("tree/share/vek/config/boxes/a.xml")),
        "<boxes id=\"a\"><box x=\"9\"/></boxes>");
    vektest::writeFile(m_environment->filePath(QStringLiteral("tree/share/vek/config/menus/m.xml")),
        "<menu id=\"M\"><box><children><box x=\"31\"/></children></box></menu>");
    // Its own configuration, since the one from init() was built on another directory. It must
    // outlive the box pointers taken from it below.
    const Configuration configuration(appDir);
    const QList<Box *> top = configuration.programs().value(QStringLiteral("b"));
    QCOMPARE(top.size(), 2);
    const Box *withChildren = top[1];
    const QList<Box *> level1 = withChildren->children();
    QCOMPARE(level1.size(), 3);
    const Box *grandChild = level1[1]->children().first();

    struct Case
    {
        const char *what;
        const Box *box;
        // True zooms into the box, false zooms out of it.
        bool in;
        QList<Box *> expected;
    };
    const QList<Case> cases = {
        { "zoom into a custom box shows its children", withChildren, true, level1 },
        { "zoom into a nested custom box", level1[1], true, level1[1]->children() },
        { "a custom box without children", top[0], true, {} },
        { "a menu entry cannot be zoomed into", level1[2], true, {} },
        { "out of a child of a top-level box: the program list", level1[0], false, top },
        { "out of a grandchild: the level of its parent", grandChild, false, level1 },
        { "out of a top-level box: nothing", top[0], false, {} },
        { "menus are not searched",
            configuration.menus().value(QStringLiteral("M")).first()->children().first(), false, {} },
    };
    for (const Case &c : cases) {
        QList<AbstractItem *> items;
        if (c.in)
            ItemBuilder::zoomIn(configuration, c.box, items);
        else
            ItemBuilder::zoomOut(configuration, c.box, items);
        QList<Box *> boxes;
        for (const AbstractItem *item : items)
            boxes << item->box(); // the very boxes of the configuration
        // Deletes the items but must leave the configuration's boxes alone, unlike grid cells: the
        // next cases use the same boxes again. Done before the check, so that a failure leaks no
        // items.
        qDeleteAll(items);
        QVERIFY2(boxes == c.expected, c.what);
    }

    QCOMPARE(configuration.findTopLevelList(top[1]), top);
    QCOMPARE(configuration.findTopLevelList(configuration.programs().value(QStringLiteral("a")).first()),
        configuration.programs().value(QStringLiteral("a")));
    // Only boxes standing directly in a program's list are found; a nested box and a null pointer
    // both give an empty list.
    QVERIFY(configuration.findTopLevelList(level1[0]).isEmpty());
    QVERIFY(configuration.findTopLevelList(nullptr).isEmpty());
}

void TestZoomGrid::desktopGeometry()
{
    QCOMPARE(Configuration::desktopGeometry(), kDesktop);
    Configuration::setDesktopGeometryOverride(QRect());
    const QRect real = Configuration::desktopGeometry();
    // Put back before the checks, because a failing one returns from the function at once.
    Configuration::setDesktopGeometryOverride(kDesktop);
    QVERIFY(real.isValid());
    QCOMPARE(real, QGuiApplication::primaryScreen()->virtualGeometry());
}

// Also creates the application object that primaryScreen() needs.
QTEST_MAIN(TestZoomGrid)
#include "tst_zoomgrid.moc"
