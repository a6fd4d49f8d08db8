// SPDX-License-Identifier: GPL-3.0-or-later
// Scenes as menus: item order and initialization, region, keys, and the focus
// movement in the four directions.

#include "configuration/box.h"
#include "navigation/abstractitem.h"
#include "navigation/defaultitem.h"
#include "navigation/itemfactory.h"
#include "navigation/menu.h"
#include "navigationfixtures.h"
#include "recordedaction.h"
#include "testsupport.h"

#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QTest>

namespace {

using vektest::RecordedAction;

// Box of depth 0 that counts destructions in an int held by the test.
// reinitializeDeletesPreviousItems() uses it to see whether replaced items take their boxes with
// them.
class TrackedGridBox : public Box
{
public:
    TrackedGridBox(const QRect &rect, int *deletions)
        : Box(0, rect)
        , m_deletions(deletions)
    {
    }
    ~TrackedGridBox() override { ++*m_deletions; }

private:
    // Not owned. The int must outlive each box that points to it, because the destructor writes
    // through this pointer; the test therefore declares its counter before the menu.
    int *m_deletions;
};

// Sent one after another to scenes that have nothing to focus: Return, which would need an item to
// take an action from, the four directions, and Escape.
const int kAllKeys[]
    = { Qt::Key_Return, Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Escape };

} // namespace

// Tests build a Menu from boxes, send it keys through handleKey() and read back the focus, mostly
// as an index in itemList(). The xxx_data() slots supply the rows that Qt Test feeds to the slot
// of the same name. Where boxes come from a BoxStore, the store is declared before the menu, so
// the menu and its items are destroyed first and no item is left pointing at a dead box.
class MenuSceneTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void initializeListsInOrderAndFocusesFirst();
    void initializeSkipsNullEntries();
    void reinitializeDeletesPreviousItems();
    void focusSurvivesLeavingTheView();
    void sceneWithoutFocusIgnoresKeys_data();
    void sceneWithoutFocusIgnoresKeys();
    void returnYieldsFocusedAction();
    void region_data();
    void region();
    void gridMoves_data();
    void gridMoves();
    void columnMoves_data();
    void columnMoves();
    void columnOverlap_data();
    void columnOverlap();
};

void MenuSceneTest::initTestCase()
{
    // Qt Test runs this slot once before the tests. returnYieldsFocusedAction() depends on it,
    // since the boxes there name their action by the id "Marker".
    RecordedAction::install({ QStringLiteral("Marker") });
}

void MenuSceneTest::initializeListsInOrderAndFocusesFirst()
{
    vektest::IsolatedEnvironment env;
    navtest::BoxStore store;
    Menu menu(QStringLiteral("Home"));
    QCOMPARE(menu.type(), int(AbstractScene::MenuScene));
    QVERIFY(menu.hasName(QStringLiteral("Home")));
    QVERIFY(!menu.hasName(QStringLiteral("home")));

    const QList<AbstractItem *> items = navtest::itemsFor(
        store, 2, { QRect(0, 0, 100, 50), QRect(0, 60, 100, 50), QRect(0, 120, 100, 50) });
    menu.initialize(items);

    QVERIFY(env.logLines().contains(
        QStringLiteral("INFO: AbstractScene::initialize - 3 items a ajoute a la scene")));
    QCOMPARE(menu.itemList(), items);
    // Qt's own listing, topmost first, is the list order too.
    QList<AbstractItem *> listing;
    // A scene item that is not an AbstractItem would be cast to null and make the comparison with
    // the list fail.
    for (QGraphicsItem *item : menu.items())
        listing << dynamic_cast<AbstractItem *>(item);
    QCOMPARE(listing, items);

    QCOMPARE(menu.focusedItem(), items[0]);
    // The menu's own focusedItem() and Qt's focusItem() are checked separately, because the two
    // can differ once a view lets go of the scene, as focusSurvivesLeavingTheView() shows.
    QCOMPARE(menu.focusItem(), items[0]);
    QVERIFY(items[0]->hasFocus());

    // Moves the focus away first; otherwise focusFirst() could do nothing and the check after it
    // would still pass.
    menu.handleKey(Qt::Key_Down);
    QCOMPARE(menu.focusedItem(), items[1]);
    menu.focusFirst();
    QCOMPARE(menu.focusedItem(), items[0]);
    QVERIFY(!items[1]->hasFocus());
}

void MenuSceneTest::initializeSkipsNullEntries()
{
    vektest::IsolatedEnvironment env;
    navtest::BoxStore store;
    Menu menu(QStringLiteral("m"));
    AbstractItem *a = createItem(store.add(2, QRect(0, 0, 10, 10)));
    AbstractItem *b = createItem(store.add(2, QRect(20, 0, 10, 10)));
    menu.initialize({ nullptr, a, nullptr, b });

    // The logged number is the length of the list passed in, nulls included: 4 here, although only
    // a and b reach the scene.
    QVERIFY(env.logContains(QStringLiteral("INFO: AbstractScene::initialize - 4 items a ajoute a la scene")));
    QCOMPARE(menu.itemList(), QList<AbstractItem *>({ a, b }));
    QCOMPARE(menu.items().size(), 2);
    // The focus goes to the first real item, not to the first list entry, which is null.
    QCOMPARE(menu.focusedItem(), a);
}

void MenuSceneTest::reinitializeDeletesPreviousItems()
{
    vektest::IsolatedEnvironment env;
    int deletions = 0;
    Menu menu(QStringLiteral("grid"));
    // No BoxStore here: a DefaultItem deletes its box, so the counter rises by one for each item
    // that the menu deletes.
    menu.initialize({ new DefaultItem(new TrackedGridBox(QRect(0, 0, 10, 10), &deletions)),
        new DefaultItem(new TrackedGridBox(QRect(10, 0, 10, 10), &deletions)) });
    // Takes the focus off the first item, so the next initialize() has to delete the item that
    // holds it and must not keep pointing there.
    menu.handleKey(Qt::Key_Right);

    AbstractItem *next = new DefaultItem(new TrackedGridBox(QRect(0, 0, 5, 5), &deletions));
    menu.initialize({ next });
    // Exactly 2: both old boxes are gone and the new one is alive. A count of 3 would mean that
    // the new item was deleted as well.
    QCOMPARE(deletions, 2);
    QCOMPARE(menu.itemList(), QList<AbstractItem *>({ next }));
    QCOMPARE(menu.focusedItem(), next);

    menu.clearItems();
    QCOMPARE(deletions, 3);
    QVERIFY(!menu.focusedItem());
    QVERIFY(menu.items().isEmpty());
}

void MenuSceneTest::focusSurvivesLeavingTheView()
{
    vektest::IsolatedEnvironment env;
    navtest::BoxStore store;
    const QString colours = QStringLiteral(R"(focusColor="#ff0000" blurColor="#0000ff" opacity="1")");
    Menu layerLike(QStringLiteral("under"));
    Menu front(QStringLiteral("front"));
    // Explicit, different focus and blur colours let the checks at the end tell from
    // currentColor() which item is drawn as focused.
    layerLike.initialize(navtest::itemsFor(store, 2, { QRect(0, 0, 50, 50), QRect(60, 0, 50, 50) }, colours));
    front.initialize(navtest::itemsFor(store, 2, { QRect(0, 0, 50, 50) }, colours));
    AbstractItem *second = layerLike.itemList().at(1);

    // Declared after both menus, so the view is destroyed before the scenes it shows.
    QGraphicsView view(&layerLike);
    view.show();
    view.activateWindow();
    // A view clears the focus of the scene it leaves only if it has the keyboard focus itself,
    // which takes an active window. Without this wait, setScene() might have nothing to clear and
    // the test would prove little.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    layerLike.handleKey(Qt::Key_Right);
    QCOMPARE(layerLike.focusedItem(), second);

    // A view clears the Qt focus of the scene it lets go; the scene still knows
    // its focused item (the pointer and key actions of the menu in front use it).
    view.setScene(&front);
    QCOMPARE(layerLike.focusedItem(), second);
    QCOMPARE(front.focusedItem(), front.itemList().first());

    // Moving in a scene off the view works from that item.
    layerLike.handleKey(Qt::Key_Left);
    QCOMPARE(layerLike.focusedItem(), layerLike.itemList().first());
    // Back to the second item, so that the checks below cannot pass just because a returning scene
    // focuses its first item.
    layerLike.handleKey(Qt::Key_Right);

    view.setScene(&layerLike);
    QCOMPARE(layerLike.focusedItem(), second);
    QCOMPARE(layerLike.focusItem(), second);
    QCOMPARE(second->currentColor(), second->box()->style().focusColor());
    QCOMPARE(layerLike.itemList().first()->currentColor(), second->box()->style().blurColor());
}

void MenuSceneTest::sceneWithoutFocusIgnoresKeys_data()
{
    QTest::addColumn<bool>("nullEntries");
    QTest::newRow("empty list") << false;
    QTest::newRow("only null entries") << true;
}

void MenuSceneTest::sceneWithoutFocusIgnoresKeys()
{
    QFETCH(bool, nullEntries);
    vektest::IsolatedEnvironment env;
    Menu menu(QStringLiteral("empty"));
    // The two-null list has length 2 but leaves the scene as empty as the other row does, so both
    // rows expect the same results.
    menu.initialize(nullEntries ? QList<AbstractItem *>({ nullptr, nullptr }) : QList<AbstractItem *>());
    QVERIFY(!menu.focusedItem());
    // With no items there is no first one to focus; the call has to leave the focus null.
    menu.focusFirst();
    for (int key : kAllKeys) {
        QCOMPARE(menu.handleKey(key), nullptr);
        QVERIFY(!menu.focusedItem());
    }
}

void MenuSceneTest::returnYieldsFocusedAction()
{
    vektest::IsolatedEnvironment env;
    QDomDocument document;
    QVERIFY(document.setContent(QStringLiteral(
        R"(<menu><box type="2" x="0" y="0" width="50" height="50"><action id="Marker" name="first"/></box>)"
        R"(<box type="2" x="60" y="0" width="50" height="50"><action id="Marker" name="second"/></box>)"
        R"(<box type="2" x="120" y="0" width="50" height="50"/></menu>)")));
    // Holding the boxes by pointer keeps their addresses fixed when the vector grows, as the items
    // already created refer to them. The vector also outlives the menu declared below.
    std::vector<std::unique_ptr<Box>> boxes;
    QList<AbstractItem *> items;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement()) {
        boxes.push_back(std::make_unique<Box>(e));
        items << createItem(boxes.back().get());
    }
    Menu menu(QStringLiteral("actions"));
    menu.initialize(items);

    // Gives an empty string for a null action or one of another type, so a wrong result fails the
    // comparison instead of crashing the test.
    auto markerName = [](BoxAction *action) {
        auto *marker = dynamic_cast<RecordedAction *>(action);
        return marker ? marker->name : QString();
    };
    QCOMPARE(markerName(menu.handleKey(Qt::Key_Return)), QStringLiteral("first"));
    // A move returns no action even though the box it reaches has one; only Return hands it over.
    QCOMPARE(menu.handleKey(Qt::Key_Right), nullptr);
    QCOMPARE(markerName(menu.handleKey(Qt::Key_Return)), QStringLiteral("second"));
    QCOMPARE(menu.handleKey(Qt::Key_Right), nullptr);
    QCOMPARE(menu.handleKey(Qt::Key_Return), nullptr); // a box without action
    // Other keys do nothing.
    QCOMPARE(menu.handleKey(Qt::Key_Space), nullptr);
    QCOMPARE(menu.focusedItem(), items[2]);
}

void MenuSceneTest::region_data()
{
    QTest::addColumn<QList<QRectF>>("rects");
    QTest::addColumn<QRect>("expected");

    // QRect corners are inclusive: the right edge is 100 + 400 - 1 = 499 and the bottom one, from
    // the second box, 300 + 60 - 1 = 359.
    QTest::newRow("integer bounds") << QList<QRectF> { { 100, 200, 400, 60 }, { 100, 300, 400, 60 } }
                                    << QRect(QPoint(100, 200), QPoint(499, 359));
    // Each value is cut before the sums: 10.7 + 100.6 would give 111, not 110.
    QTest::newRow("fractional") << QList<QRectF> { { 10.7, 20.2, 100.6, 50.9 } }
                                << QRect(QPoint(10, 20), QPoint(109, 69));
    // -10.5 is cut to -10 and -3.5 to -3, where rounding down would give -11 and -4. The far
    // corner is then -10 + 20 - 1 = 9 and -3 + 10 - 1 = 6.
    QTest::newRow("negative, toward zero")
        << QList<QRectF> { { -10.5, -3.5, 20.0, 10.9 } } << QRect(QPoint(-10, -3), QPoint(9, 6));
    // Corners (0, 0) and (-1, -1) are those of a default QRect, with width and height 0.
    QTest::newRow("no items") << QList<QRectF> {} << QRect(QPoint(0, 0), QPoint(-1, -1));
    // Sums that leave the int range are bounded instead of wrapping around.
    QTest::newRow("beyond int, bounded") << QList<QRectF> { { 2147483647.0, 100, 2147483647.0, 10 },
        { -5e9, -5e9, 10, 10 } } << QRect(QPoint(-2147483647 - 1, -2147483647 - 1), QPoint(2147483647, 109));
}

void MenuSceneTest::region()
{
    QFETCH(QList<QRectF>, rects);
    QFETCH(QRect, expected);
    vektest::IsolatedEnvironment env;
    navtest::BoxStore store;
    QList<AbstractItem *> items;
    for (const QRectF &r : rects) {
        // The store takes whole-number rectangles, so the item starts with a placeholder and
        // setRect() then gives it the fractional or huge values of the row.
        AbstractItem *item = createItem(store.add(2, QRect(0, 0, 1, 1)));
        item->setRect(r);
        items << item;
    }
    Menu menu(QStringLiteral("region"));
    menu.initialize(items);
    const QRect actual = menu.region();
    // Edges are compared one by one, so a failure names the wrong edge. In the bounded row the
    // width from left to right would not fit in an int.
    QCOMPARE(actual.left(), expected.left());
    QCOMPARE(actual.top(), expected.top());
    QCOMPARE(actual.right(), expected.right());
    QCOMPARE(actual.bottom(), expected.bottom());
}

void MenuSceneTest::gridMoves_data()
{
    // The shared table has to define the columns that gridMoves() fetches: start, key and
    // expected, all int.
    navtest::gridMoveTable();
}

void MenuSceneTest::gridMoves()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    vektest::IsolatedEnvironment env;
    navtest::BoxStore store;
    Menu menu(QStringLiteral("grid"));
    menu.initialize(navtest::itemsFor(store, 2, navtest::grid3x3()));
    // initialize() has put the focus on the first item; this moves it to the start index of the
    // row.
    menu.giveFocus(menu.itemList().at(start));

    // A menu never reports leaving a row.
    QCOMPARE(menu.handleKey(key), nullptr);
    QCOMPARE(navtest::focusedIndex(menu), expected);
    QVERIFY(menu.itemList().at(expected)->hasFocus());
}

void MenuSceneTest::columnMoves_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");

    QTest::newRow("down to the next") << 1 << int(Qt::Key_Down) << 2;
    QTest::newRow("down from the last to the first") << 3 << int(Qt::Key_Down) << 0;
    QTest::newRow("up to the previous") << 2 << int(Qt::Key_Up) << 1;
    QTest::newRow("up from the first to the last") << 0 << int(Qt::Key_Up) << 3;
    // A single column has nothing to the right or left, so these keys walk the list instead: Right
    // goes from 0 to 1, and Left from 0 wraps to 3.
    QTest::newRow("right to the next") << 0 << int(Qt::Key_Right) << 1;
    QTest::newRow("left from the first to the last") << 0 << int(Qt::Key_Left) << 3;
}

void MenuSceneTest::columnMoves()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    vektest::IsolatedEnvironment env;
    navtest::BoxStore store;
    Menu menu(QStringLiteral("column"));
    menu.initialize(navtest::itemsFor(store, 2,
        { QRect(0, 0, 300, 80), QRect(0, 100, 300, 80), QRect(0, 200, 300, 80), QRect(0, 300, 300, 80) }));
    menu.giveFocus(menu.itemList().at(start));
    QCOMPARE(menu.handleKey(key), nullptr);
    QCOMPARE(navtest::focusedIndex(menu), expected);
}

void MenuSceneTest::columnOverlap_data()
{
    QTest::addColumn<QList<QRect>>("rects");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");

    // Index 1 is the step-back fallback, so reaching 0 shows the column match.
    const QList<QRect> partly = { QRect(0, 0, 100, 100), QRect(300, 0, 100, 100), QRect(50, 300, 100, 100) };
    // Item 2 covers x 50 to 150 and item 0 covers 0 to 100, so they share 50 to 100. Item 1 starts
    // at 300 and is passed over, though it comes just before item 2 in the list.
    QTest::newRow("partly overlapping: up") << partly << 2 << int(Qt::Key_Up) << 0;
    QTest::newRow("partly overlapping: down") << partly << 0 << int(Qt::Key_Down) << 2;

    const QList<QRect> touching
        = { QRect(0, 0, 100, 100), QRect(300, 0, 100, 100), QRect(100, 300, 100, 100) };
    // Item 0 ends at x 100, where item 2 begins. A shared edge is no overlap, so Up finds no
    // column match and steps back from 2 to 1.
    QTest::newRow("touching edges: up falls back") << touching << 2 << int(Qt::Key_Up) << 1;
    // Down wraps through the list and comes back to the item itself.
    QTest::newRow("touching edges: down stays") << touching << 0 << int(Qt::Key_Down) << 0;

    // A zero-width item intersects nothing, not even its own column.
    const QList<QRect> flat = { QRect(0, 0, 100, 100), QRect(50, 150, 0, 100), QRect(300, 0, 100, 100) };
    // Item 1 sits at x 50, inside the span of item 0, but its width is 0. With no match, Down
    // takes the next index, 2, although that item is far to the right at x 300.
    QTest::newRow("zero width: down falls forward") << flat << 1 << int(Qt::Key_Down) << 2;
    QTest::newRow("zero width: up falls back") << flat << 1 << int(Qt::Key_Up) << 0;
}

void MenuSceneTest::columnOverlap()
{
    QFETCH(QList<QRect>, rects);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    vektest::IsolatedEnvironment env;
    navtest::BoxStore store;
    Menu menu(QStringLiteral("custom"));
    // Type 1 boxes here, type 2 in columnMoves(): the column rule is tried on another kind of
    // item.
    menu.initialize(navtest::itemsFor(store, 1, rects));
    menu.giveFocus(menu.itemList().at(start));
    QCOMPARE(menu.handleKey(key), nullptr);
    QCOMPARE(navtest::focusedIndex(menu), expected);
}

// Supplies main() with the application object that scenes and views need. The moc include after it
// is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(MenuSceneTest)
#include "tst_menuscene.moc"
