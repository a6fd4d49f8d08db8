// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/cancelaction.h"
#include "actions/moveaction.h"
#include "actions/popmenuaction.h"
#include "actions/registration.h"
#include "actions/validaction.h"
#include "actions/zoomaction.h"
#include "configuration/box.h"
#include "menufixtures.h"
#include "testactioncontext.h"

#include <QPointer>
#include <QTest>

#include <memory>

using namespace fixture;

// Runs navigation actions against a real scene stack and checks the outcome through the front
// scene, the focused index and the debug log. A test gets its own context from init(), shows a
// layer or opens menus, then executes actions built directly or from XML. Menu entries run actions
// too, so one ValidAction can open, close or zoom a scene.
class TestNavigationActions : public QObject
{
    Q_OBJECT

private:
    // A grid layer of 3 x 3 cells of 300 x 300 over (0, 0)-(899, 899), in front.
    Layer *showGrid()
    {
        Layer *layer = actionContext->createLayer(context(QStringLiteral("notepad")));
        actionContext->sceneStack().showScene(layer);
        return layer;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The actions' traces this suite reads are debug lines.
        vektest::showDebugLines();
        registerActionTypes();
    }

    // The order matters: the environment comes first because the settings and paths belong to it,
    // then the grid size and desktop are set before a context uses them. A desktop 900 wide split
    // in 3 gives cells of 300.
    void init()
    {
        env = std::make_unique<vektest::IsolatedEnvironment>();
        vektest::setSetting(QStringLiteral("general/squareNumber"), 3);
        Configuration::setDesktopGeometryOverride(QRect(0, 0, 900, 900));
        actionContext
            = std::make_unique<vektest::TestActionContext<>>(env->filePath(QStringLiteral("program")));
        loadAll(actionContext->configuration(), env->path());
        // Setting up may log lines too; clearing them lets the tests count traces from zero.
        env->clearLog();
    }

    // The context goes before the environment whose paths it was given. The geometry override is
    // static state, so it is reset here rather than left for the next test.
    void cleanup()
    {
        actionContext.reset();
        Configuration::setDesktopGeometryOverride(QRect());
        env.reset();
    }

    // 16777236 is the numeric value of Qt::Key_Right. A missing key and a key name both read as 0,
    // since the attribute is taken as a number.
    void moveReading_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<int>("key");
        QTest::newRow("right") << R"(<action id="Move" key="16777236"/>)" << int(Qt::Key_Right);
        QTest::newRow("no key") << R"(<action id="Move"/>)" << 0;
        QTest::newRow("not a number") << R"(<action id="Move" key="Right"/>)" << 0;
    }

    void moveReading()
    {
        QFETCH(QString, element);
        QFETCH(int, key);
        std::unique_ptr<IAction> action = vektest::actionFromXml(element);
        auto *move = dynamic_cast<MoveAction *>(action.get());
        QVERIFY(move);
        QCOMPARE(move->key(), key);
        // The trace comes once, when the object is built.
        QCOMPARE(env->logLines().count(
                     QStringLiteral("DEBUG: MoveAction::MoveAction(const QDomElement & actionElement)")),
            1);
    }

    // Cells are numbered row by row, so index 2 ends the first row. Moving right wraps the focus
    // to 3, the start of the second row, and also opens the menu. From 3 to 4 the row does not
    // change, so the layer stays in front.
    void moveRunsTheSceneAnswer()
    {
        // Right from the last cell of a row in a layer opens "Navigation".
        Layer *layer = showGrid();
        layer->giveFocus(layer->itemList().at(2));
        MoveAction(Qt::Key_Right).exec(*actionContext);
        QCOMPARE(focusIndex(layer), 3);
        QCOMPARE(actionContext->sceneStack().currentScene()->name(), QStringLiteral("Navigation"));
        QVERIFY(env->logContains(QStringLiteral("DEBUG: MoveAction::exec 16777236")));

        // Inside a row nothing else happens.
        actionContext->sceneStack().popScene();
        MoveAction(Qt::Key_Right).exec(*actionContext);
        QCOMPARE(focusIndex(layer), 4);
        QCOMPARE(actionContext->sceneStack().currentScene(), layer);
    }

    // Neither an empty stack nor key 0 may cause a change: the focus stays on the first cell and
    // no menu joins the layer.
    void moveWithoutSceneOrKey()
    {
        MoveAction(Qt::Key_Down).exec(*actionContext); // empty stack
        Layer *layer = showGrid();
        std::unique_ptr<IAction> noKey = vektest::actionFromXml(QStringLiteral(R"(<action id="Move"/>)"));
        noKey->exec(*actionContext);
        QCOMPARE(focusIndex(layer), 0);
        QCOMPARE(actionContext->sceneStack().scenes().size(), 1);
    }

    void validRunsTheFocusedEntry()
    {
        PopMenuAction(QStringLiteral("Home")).exec(*actionContext);
        ValidAction().exec(*actionContext); // first entry opens Sub
        QCOMPARE(actionContext->sceneStack().currentScene()->name(), QStringLiteral("Sub"));
        ValidAction().exec(*actionContext); // Sub's first entry is Cancel
        QCOMPARE(actionContext->sceneStack().currentScene()->name(), QStringLiteral("Home"));

        // Taken after the return from Sub, so the pointer refers to the scene now in front.
        AbstractScene *home = actionContext->sceneStack().currentScene();
        home->giveFocus(home->itemList().at(3)); // an entry without action
        ValidAction().exec(*actionContext);
        QCOMPARE(actionContext->sceneStack().scenes(), QList<AbstractScene *> { home });
        // The trace is written for the entry without action as well, which makes three.
        QCOMPARE(env->logLines().count(QStringLiteral("DEBUG: ValidAction::exec")), 3);
    }

    // The front scene and the current layer differ here: Event covers the grid, but the layer
    // remains the one later actions work on.
    void validOnAGridCellOpensEvent()
    {
        Layer *layer = showGrid();
        ValidAction().exec(*actionContext);
        QCOMPARE(actionContext->sceneStack().currentScene()->name(), QStringLiteral("Event"));
        QCOMPARE(actionContext->sceneStack().currentLayer(), layer);
    }

    void validWithNothingToValidate()
    {
        ValidAction().exec(*actionContext); // no scene
        auto *empty = new Menu(QStringLiteral("Empty"));
        actionContext->sceneStack().showScene(empty);
        ValidAction().exec(*actionContext); // no focused item
        QCOMPARE(actionContext->sceneStack().scenes(), QList<AbstractScene *> { empty });
    }

    // The extra MenuId and time attributes make no difference: an execution removes one scene,
    // whichever it is. The stack goes from two scenes to one to none, and the third call still
    // leaves its trace.
    void cancelPopsOneScene()
    {
        std::unique_ptr<IAction> cancel
            = vektest::actionFromXml(QStringLiteral(R"(<action id="Cancel" MenuId="Home" time="5"/>)"));
        QVERIFY(dynamic_cast<CancelAction *>(cancel.get()));
        PopMenuAction(QStringLiteral("Home")).exec(*actionContext);
        PopMenuAction(QStringLiteral("Sub")).exec(*actionContext);

        cancel->exec(*actionContext);
        QCOMPARE(actionContext->sceneStack().scenes().size(), 1);
        QCOMPARE(actionContext->sceneStack().currentScene()->name(), QStringLiteral("Home"));
        cancel->exec(*actionContext); // the last scene: the stack empties
        QVERIFY(actionContext->sceneStack().scenes().isEmpty());
        QVERIFY(!actionContext->view.scene());
        cancel->exec(*actionContext); // and stays empty
        QCOMPARE(env->logLines().count(QStringLiteral("DEBUG: CancelAction::exec")), 3);
    }

    // The attribute is read as a number and any of the non-zero values here means zooming in. The
    // word "true" is not a number, so it counts as 0 and zooms out.
    void zoomReading_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("isZoom");
        QTest::newRow("1") << R"(<action id="Zoom" isZoom="1"/>)" << true;
        QTest::newRow("2") << R"(<action id="Zoom" isZoom="2"/>)" << true;
        QTest::newRow("0") << R"(<action id="Zoom" isZoom="0"/>)" << false;
        QTest::newRow("absent") << R"(<action id="Zoom"/>)" << false;
        QTest::newRow("word") << R"(<action id="Zoom" isZoom="true"/>)" << false;
    }

    void zoomReading()
    {
        QFETCH(QString, element);
        QFETCH(bool, isZoom);
        std::unique_ptr<IAction> action = vektest::actionFromXml(element);
        auto *zoom = dynamic_cast<ZoomAction *>(action.get());
        QVERIFY(zoom);
        QCOMPARE(zoom->isZoom(), isZoom);
    }

    // Follows a full round trip through the menu. The layer must come to the front after a zoom,
    // while Event stays in the stack and is reused by the next validation instead of being created
    // again.
    void zoomFromTheMenuOverTheLayer()
    {
        Layer *layer = showGrid();
        layer->giveFocus(layer->itemList().at(4)); // the middle cell (300, 300)-(599, 599)
        ValidAction().exec(*actionContext); // opens Event over the layer
        AbstractScene *event = actionContext->sceneStack().currentScene();
        QCOMPARE(event->name(), QStringLiteral("Event"));

        ValidAction().exec(*actionContext); // Event's first entry: zoom in
        QCOMPARE(actionContext->sceneStack().currentScene(), layer);
        QCOMPARE(actionContext->sceneStack().indexOfScene(event), 1); // the menu stays behind
        QCOMPARE(layer->itemList().size(), 9);
        // The 300-pixel cell is split in 3 again, so its first part is 100 wide and ends at 399,
        // as the corners are inclusive.
        QCOMPARE(layer->itemList().first()->box()->rect(), QRect(QPoint(300, 300), QPoint(399, 399)));
        QCOMPARE(focusIndex(layer), 0);

        // Zoom out from the menu again: back to the whole grid.
        ValidAction().exec(*actionContext); // a cell: Event comes to the front
        QCOMPARE(actionContext->sceneStack().currentScene(), event);
        // The second entry zooms out; the focus has to be moved there because the first one would
        // zoom in further.
        event->giveFocus(event->itemList().at(1));
        ValidAction().exec(*actionContext);
        QCOMPARE(actionContext->sceneStack().currentScene(), layer);
        QCOMPARE(layer->itemList().first()->box()->rect(), QRect(QPoint(0, 0), QPoint(299, 299)));
    }

    // The lists hold pointers, so equality proves that the same item objects survived, not merely
    // equal rectangles. A zoom that changes nothing also leaves the menu in front.
    void zoomThatCannotGoFurther()
    {
        Layer *layer = showGrid();
        layer->giveFocus(layer->itemList().at(5));
        const QList<AbstractItem *> before = layer->itemList();
        PopMenuAction(QStringLiteral("Event")).exec(*actionContext);
        std::unique_ptr<IAction> zoomOut
            = vektest::actionFromXml(QStringLiteral(R"(<action id="Zoom" isZoom="0"/>)"));
        zoomOut->exec(*actionContext); // depth 0: nothing coarser
        QCOMPARE(layer->itemList(), before); // the items were kept
        QCOMPARE(focusIndex(layer), 5);
        QCOMPARE(actionContext->sceneStack().currentScene()->name(), QStringLiteral("Event"));
    }

    // With just a menu in the stack there is nothing to zoom; the trace proves that the action ran
    // and then left the stack alone.
    void zoomWithoutLayer()
    {
        PopMenuAction(QStringLiteral("Home")).exec(*actionContext);
        std::unique_ptr<IAction> zoomIn
            = vektest::actionFromXml(QStringLiteral(R"(<action id="Zoom" isZoom="1"/>)"));
        zoomIn->exec(*actionContext);
        QCOMPARE(actionContext->sceneStack().scenes().size(), 1);
        QVERIFY(env->logContains(QStringLiteral("DEBUG: ZoomAction::exec")));
    }

    // Here the layer's items come from configured boxes, not from a computed grid. Zooming
    // replaces them with the children of the focused box, and a box without children ends the
    // descent.
    void zoomIntoCustomBoxes()
    {
        Layer *layer = actionContext->createLayer(context(QStringLiteral("editor")));
        actionContext->sceneStack().showScene(layer);
        std::unique_ptr<IAction> zoomIn
            = vektest::actionFromXml(QStringLiteral(R"(<action id="Zoom" isZoom="1"/>)"));
        zoomIn->exec(*actionContext);
        QCOMPARE(layer->itemList().size(), 1); // the first box's child
        QCOMPARE(layer->itemList().first()->box()->rect(), QRect(QPoint(10, 10), QPoint(29, 29)));
        zoomIn->exec(*actionContext); // the child has no children: unchanged
        QCOMPARE(layer->itemList().size(), 1);
    }

private:
    // Declared before the context because members are destroyed in reverse order: the environment
    // then outlives the context even if cleanup() has not run.
    std::unique_ptr<vektest::IsolatedEnvironment> env;
    std::unique_ptr<vektest::TestActionContext<>> actionContext;
};

QTEST_MAIN(TestNavigationActions)
#include "tst_navigationactions.moc"
