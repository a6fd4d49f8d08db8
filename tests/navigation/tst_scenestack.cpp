// SPDX-License-Identifier: GPL-3.0-or-later
// The scene stack on a plain view: what it shows, its lookups, and closing a
// layer from inside its own program's end.

#include "configuration/box.h"
#include "navigation/itemfactory.h"
#include "navigation/layer.h"
#include "navigation/menu.h"
#include "navigation/scenestack.h"
#include "navigationfixtures.h"
#include "testsupport.h"

#include <QGraphicsView>
#include <QPointer>
#include <QProcess>
#include <QTest>

#include <climits>
#include <memory>

namespace {

ProgramContext contextFor(const QString &program, const QRect &region)
{
    ProgramContext context;
    context.program = program;
    context.region = region;
    return context;
}

// A view, its stack, and the boxes of the menus shown on it.
struct Fixture
{
    vektest::IsolatedEnvironment env;
    navtest::BoxStore boxes;
    QGraphicsView view;
    // Declared last: the scenes go before the view and the boxes.
    std::unique_ptr<SceneStack> stack = std::make_unique<SceneStack>(view);

    // A menu of menu entries (type 2), one per rectangle.
    Menu *menu(const QString &id, const QList<QRect> &rects = { QRect(0, 0, 100, 50) })
    {
        auto *menu = new Menu(id);
        menu->initialize(navtest::itemsFor(boxes, 2, rects));
        return menu;
    }

    // A grid layer (its cells own their boxes) over the region; no cells when
    // empty is set.
    Layer *layer(const QString &program, const QRect &region = QRect(0, 0, 300, 300), bool empty = false)
    {
        auto *layer = new Layer(contextFor(program, region), nullptr);
        QList<AbstractItem *> items;
        if (!empty)
            items << createItem(new Box(0, QRect(0, 0, 100, 100)))
                  << createItem(new Box(0, QRect(100, 0, 100, 100)));
        layer->initialize(items);
        return layer;
    }

    QStringList names() const
    {
        QStringList names;
        for (AbstractScene *scene : stack->scenes())
            names << scene->name();
        return names;
    }
};

} // namespace

class SceneStackTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showPopAndReorder();
    void sceneRectFollowsTheRegion_data();
    void sceneRectFollowsTheRegion();
    void lookups();
    void currentLayerItem_data();
    void currentLayerItem();
    void closeShowsHome_data();
    void closeShowsHome();
    void closeFromTheLayersOwnProgramEnd();
    void clearDeletesClosingScenesToo_data();
    void clearDeletesClosingScenesToo();
};

void SceneStackTest::showPopAndReorder()
{
    Fixture f;
    QVERIFY(f.stack->isEmpty());
    QCOMPARE(f.stack->currentScene(), nullptr);
    f.stack->popScene(); // nothing to pop
    f.stack->showScene(nullptr); // nothing to show
    QVERIFY(f.stack->isEmpty());
    QCOMPARE(f.view.scene(), nullptr);

    QPointer<Menu> home = f.menu(QStringLiteral("Home"));
    QPointer<Layer> editor = f.layer(QStringLiteral("editor"));
    QPointer<Menu> tools = f.menu(QStringLiteral("Tools"));
    f.stack->showScene(home);
    f.stack->showScene(editor);
    f.stack->showScene(tools);
    QCOMPARE(f.names(), QStringList({ "Tools", "editor", "Home" }));
    QCOMPARE(f.stack->currentScene(), tools.data());
    QCOMPARE(f.view.scene(), tools.data());

    // Shown again: taken from further back, never twice in the stack.
    f.stack->showScene(home);
    QCOMPARE(f.names(), QStringList({ "Home", "Tools", "editor" }));
    QCOMPARE(f.view.scene(), home.data());
    f.stack->showScene(home);
    QCOMPARE(f.names(), QStringList({ "Home", "Tools", "editor" }));

    // A pop deletes the front scene and shows the next one.
    f.stack->popScene();
    QVERIFY(!home);
    QCOMPARE(f.names(), QStringList({ "Tools", "editor" }));
    QCOMPARE(f.view.scene(), tools.data());
    f.stack->popScene();
    QVERIFY(!tools);
    QCOMPARE(f.view.scene(), editor.data());
    QCOMPARE(f.view.sceneRect(), QRectF(0, 0, 300, 300));

    // The last one leaves the view empty.
    f.stack->popScene();
    QVERIFY(!editor);
    QVERIFY(f.stack->isEmpty());
    QCOMPARE(f.view.scene(), nullptr);
}

void SceneStackTest::sceneRectFollowsTheRegion_data()
{
    QTest::addColumn<QRect>("region");
    QTest::addColumn<QRectF>("sceneRect");

    // Regions are inclusive: the last column and row belong to the scene.
    QTest::newRow("screen") << QRect(QPoint(0, 0), QPoint(1919, 1079)) << QRectF(0, 0, 1920, 1080);
    QTest::newRow("window off the origin")
        << QRect(QPoint(10, 20), QPoint(809, 619)) << QRectF(10, 20, 800, 600);
    QTest::newRow("left of and above the first screen")
        << QRect(QPoint(-1280, -100), QPoint(-1, 923)) << QRectF(-1280, -100, 1280, 1024);
    QTest::newRow("one pixel") << QRect(QPoint(5, 5), QPoint(5, 5)) << QRectF(5, 5, 1, 1);
    // Its width and height do not fit an int.
    QTest::newRow("whole coordinate range") << QRect(QPoint(INT_MIN, INT_MIN), QPoint(INT_MAX, INT_MAX))
                                            << QRectF(INT_MIN, INT_MIN, 4294967296.0, 4294967296.0);
}

void SceneStackTest::sceneRectFollowsTheRegion()
{
    QFETCH(QRect, region);
    QFETCH(QRectF, sceneRect);
    Fixture f;
    Menu *home = f.menu(QStringLiteral("Home"), { QRect(0, 0, 200, 100) });
    f.stack->showScene(home);
    QCOMPARE(f.view.sceneRect(), QRectF(0, 0, 200, 100));

    Layer *layer = f.layer(QStringLiteral("program"), region);
    f.stack->showScene(layer);
    QCOMPARE(f.view.scene(), layer);
    QCOMPARE(f.view.sceneRect(), sceneRect);
    QVERIFY(f.view.sceneRect().width() > 0 && f.view.sceneRect().height() > 0);

    // Back to the menu, and once more to the layer, by each way of showing.
    f.stack->showScene(home);
    QCOMPARE(f.view.sceneRect(), QRectF(0, 0, 200, 100));
    f.stack->showScene(layer);
    f.stack->showScene(f.menu(QStringLiteral("Tools")));
    f.stack->popScene();
    QCOMPARE(f.view.scene(), layer);
    QCOMPARE(f.view.sceneRect(), sceneRect);
}

void SceneStackTest::lookups()
{
    Fixture f;
    QCOMPARE(f.stack->currentLayer(), nullptr);
    QCOMPARE(f.stack->sceneByName(QStringLiteral("Home")), nullptr);
    QCOMPARE(f.stack->indexOfSceneType(AbstractScene::MenuScene), -1);

    Menu *home = f.menu(QStringLiteral("Home"));
    f.stack->showScene(home);
    QCOMPARE(f.stack->currentLayer(), nullptr); // menus only

    Layer *back = f.layer(QStringLiteral("back"));
    Layer *front = f.layer(QStringLiteral("front"));
    Menu *navigation = f.menu(QStringLiteral("Navigation"));
    Menu *tools = f.menu(QStringLiteral("Tools"));
    for (AbstractScene *scene : { static_cast<AbstractScene *>(back), static_cast<AbstractScene *>(front),
             static_cast<AbstractScene *>(navigation), static_cast<AbstractScene *>(tools) })
        f.stack->showScene(scene);
    QCOMPARE(f.names(), QStringList({ "Tools", "Navigation", "front", "back", "Home" }));

    // The nearest layer, behind the menus in front of it.
    QCOMPARE(f.stack->currentLayer(), front);
    QCOMPARE(f.stack->sceneByName(QStringLiteral("back")), back);
    QCOMPARE(f.stack->sceneByName(QStringLiteral("Home")), home);
    QCOMPARE(f.stack->sceneByName(QStringLiteral("home")), nullptr); // names are case-sensitive
    QCOMPARE(f.stack->indexOfScene(back), 3);
    QCOMPARE(f.stack->indexOfScene(tools), 0);
    Menu elsewhere(QStringLiteral("Tools"));
    QCOMPARE(f.stack->indexOfScene(&elsewhere), -1);
    QCOMPARE(f.stack->indexOfSceneType(AbstractScene::MenuScene), 0);
    QCOMPARE(f.stack->indexOfSceneType(AbstractScene::GridLayer), 2);
    QCOMPARE(f.stack->indexOfSceneType(AbstractScene::CustomLayer), -1);

    // Two scenes of one name: the one nearer the front.
    Layer *second = f.layer(QStringLiteral("Tools"));
    f.stack->showScene(second);
    QCOMPARE(f.stack->sceneByName(QStringLiteral("Tools")), second);
    QCOMPARE(f.stack->currentLayer(), second);

    // A custom layer counts as a layer too.
    auto *custom = new Layer(contextFor(QStringLiteral("custom"), QRect(0, 0, 300, 300)), nullptr);
    custom->initialize(navtest::itemsFor(f.boxes, 1, { QRect(0, 0, 50, 50) }));
    f.stack->showScene(custom);
    f.stack->showScene(tools);
    QCOMPARE(f.stack->currentLayer(), custom);
    QCOMPARE(f.stack->indexOfSceneType(AbstractScene::CustomLayer), 1);
}

void SceneStackTest::currentLayerItem_data()
{
    QTest::addColumn<bool>("withLayer");
    QTest::addColumn<bool>("layerHasItems");
    QTest::addColumn<bool>("menuInFront");

    QTest::newRow("layer in front") << true << true << false;
    QTest::newRow("layer behind a menu") << true << true << true;
    QTest::newRow("layer without items") << true << false << true;
    QTest::newRow("menus only") << false << false << true;
}

void SceneStackTest::currentLayerItem()
{
    QFETCH(bool, withLayer);
    QFETCH(bool, layerHasItems);
    QFETCH(bool, menuInFront);
    Fixture f;
    f.stack->showScene(f.menu(QStringLiteral("Home"), { QRect(0, 0, 100, 50), QRect(110, 0, 100, 50) }));
    Layer *layer = nullptr;
    if (withLayer) {
        layer = f.layer(QStringLiteral("program"), QRect(0, 0, 300, 300), !layerHasItems);
        f.stack->showScene(layer);
    }
    if (menuInFront)
        f.stack->showScene(
            f.menu(QStringLiteral("Navigation"), { QRect(0, 0, 80, 40), QRect(90, 0, 80, 40) }));

    AbstractItem *expected = nullptr;
    if (layer && layerHasItems) {
        // The layer's own focus, not the menu's.
        layer->giveFocus(layer->itemList().at(1));
        expected = layer->itemList().at(1);
        QVERIFY(expected->box());
    }
    QCOMPARE(f.stack->currentLayerItem(), expected);
}

void SceneStackTest::closeShowsHome_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("expected");

    // Stack before: Tools, editor, Home, with Tools on the view.
    QTest::newRow("front menu") << 0 << QStringList { "Home", "editor" };
    QTest::newRow("layer behind the front") << 1 << QStringList { "Home", "Tools" };
    QTest::newRow("Home itself") << 2 << QStringList { "Tools", "editor" };
    QTest::newRow("past the end") << 3 << QStringList { "Home", "Tools", "editor" };
    QTest::newRow("negative") << -1 << QStringList { "Home", "Tools", "editor" };
}

void SceneStackTest::closeShowsHome()
{
    QFETCH(int, index);
    QFETCH(QStringList, expected);
    Fixture f;
    f.stack->showScene(f.menu(QStringLiteral("Home")));
    f.stack->showScene(f.layer(QStringLiteral("editor"), QRect(0, 0, 640, 480)));
    f.stack->showScene(f.menu(QStringLiteral("Tools")));
    const QList<AbstractScene *> before = f.stack->scenes();
    QPointer<AbstractScene> closed = index >= 0 && index < before.size() ? before.at(index) : nullptr;

    f.stack->closeSceneAt(index);
    QCOMPARE(f.names(), expected);
    QCOMPARE(f.view.scene(), f.stack->currentScene());
    if (closed) {
        // Off the stack at once, deleted by the event loop.
        QVERIFY(!f.stack->scenes().contains(closed.data()));
        QTRY_VERIFY(!closed);
    }
    QCOMPARE(f.names(), expected);
}

void SceneStackTest::closeFromTheLayersOwnProgramEnd()
{
    Fixture f;
    Menu *home = f.menu(QStringLiteral("Home"));
    f.stack->showScene(home);
    QPointer<Layer> layer = f.layer(QStringLiteral("true"));
    f.stack->showScene(layer);
    QPointer<QProcess> process = new QProcess;
    layer->attachProcess(process);

    struct Seen
    {
        int closes = 0;
        int laterReceivers = 0;
        bool layerAlive = false;
        bool offTheStack = false;
        bool homeOnTheView = false;
        int secondEmission = 0;
    } seen;
    QObject receiver;
    connect(layer, &Layer::programEnded, &receiver, [&] {
        ++seen.closes;
        f.stack->closeSceneAt(f.stack->indexOfScene(layer));
        seen.layerAlive = !layer.isNull();
        seen.offTheStack = f.stack->indexOfScene(layer) == -1;
        seen.homeOnTheView = f.view.scene() == home && f.stack->currentScene() == home;
        // The layer ends again (a second report): nobody hears it. Only once, so
        // that a layer still heard does not report for ever.
        if (layer && seen.closes == 1) {
            layer->onProcessFinished(0, QProcess::NormalExit);
            ++seen.secondEmission;
        }
    });
    // Connected after the close: the emission under way no longer reaches it.
    connect(layer, &Layer::programEnded, &receiver, [&] { ++seen.laterReceivers; });

    process->start(QStringLiteral("/bin/true"), {});
    QTRY_COMPARE(seen.closes, 1);
    QVERIFY(seen.layerAlive);
    QVERIFY(seen.offTheStack);
    QVERIFY(seen.homeOnTheView);
    QCOMPARE(seen.secondEmission, 1);
    QCOMPARE(seen.laterReceivers, 0);
    QCOMPARE(f.names(), QStringList({ "Home" }));

    // Deleted once the event loop runs, its process with it.
    QTRY_VERIFY(!layer);
    QTRY_VERIFY(!process);
    QCOMPARE(seen.closes, 1);
    QCOMPARE(f.view.scene(), home);
}

void SceneStackTest::clearDeletesClosingScenesToo_data()
{
    QTest::addColumn<bool>("byClear"); // else the stack is destroyed
    QTest::newRow("clear") << true;
    QTest::newRow("stack destroyed") << false;
}

void SceneStackTest::clearDeletesClosingScenesToo()
{
    QFETCH(bool, byClear);
    Fixture f;
    QPointer<Menu> home = f.menu(QStringLiteral("Home"));
    QPointer<Layer> closing = f.layer(QStringLiteral("closing"));
    QPointer<Layer> open = f.layer(QStringLiteral("open"));
    f.stack->showScene(home);
    f.stack->showScene(closing);
    f.stack->showScene(open);
    f.stack->closeSceneAt(f.stack->indexOfScene(closing));
    QVERIFY(closing); // waiting for the event loop

    if (byClear) {
        f.stack->clear();
        QVERIFY(f.stack->isEmpty());
        QCOMPARE(f.stack->currentScene(), nullptr);
    } else {
        f.stack.reset();
    }
    // At once, without the event loop.
    QVERIFY(!closing);
    QVERIFY(!open);
    QVERIFY(!home);
    QCOMPARE(f.view.scene(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // nothing left to delete twice

    if (byClear) {
        // Still usable after.
        Menu *again = f.menu(QStringLiteral("Home"));
        f.stack->showScene(again);
        QCOMPARE(f.view.scene(), again);
    }
}

QTEST_MAIN(SceneStackTest)
#include "tst_scenestack.moc"
