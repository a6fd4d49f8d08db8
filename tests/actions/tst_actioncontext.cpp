// SPDX-License-Identifier: GPL-3.0-or-later
// Actions run on a context of the test's own (a scene stack over a plain view, a
// configuration, a recording injector, a queue and a recorded overlay), with no
// controller behind it.

#include "actions/actioncontext.h"
#include "actions/actionqueue.h"
#include "actions/actionsequence.h"
#include "actions/closeaction.h"
#include "actions/idomfactory.h"
#include "actions/moveaction.h"
#include "actions/popmenuaction.h"
#include "actions/quitaction.h"
#include "actions/registration.h"
#include "actions/validaction.h"
#include "configuration/box.h"
#include "configuration/configuration.h"
#include "menufixtures.h"
#include "navigation/itembuilder.h"
#include "navigation/scenestack.h"
#include "recordinginjector.h"
#include "testactioncontext.h"
#include "testsupport.h"

#include <QDomDocument>
#include <QGraphicsView>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using namespace fixture;

namespace {

constexpr WId kOverlay = vektest::TestActionContext<>::kOverlay;

// The desktop as the window system shows it: the overlay leaves the screen a
// few queries after its hide was requested (the window manager unmaps it in its
// own time), every other window is on it.
class DesktopInjector : public vektest::RecordingInjector
{
public:
    static constexpr int kUnmapLag = 3;

    void requestHide()
    {
        overlayHidden = true;
        queriesSinceHide = 0;
    }
    void show() { overlayHidden = false; }

    WindowState windowOnScreen(WId window) override
    {
        if (window != kOverlay || !overlayHidden)
            return WindowState::Shown;
        return ++queriesSinceHide > kUnmapLag ? WindowState::Hidden : WindowState::Shown;
    }

    bool overlayHidden = false;
    int queriesSinceHide = 0;
};

using TestContext = vektest::TestActionContext<DesktopInjector>;

// The fixture menus ("Home", "Sub", "Navigation", "Event") and the boxes of
// "editor", loaded into a context of their own.
struct Fixture
{
    vektest::IsolatedEnvironment env;
    std::unique_ptr<TestContext> context;

    Fixture()
    {
        registerActionTypes();
        context = std::make_unique<TestContext>(env.filePath(QStringLiteral("program")));
        context->overlayRequested = [this](bool shown) {
            if (shown)
                context->injector.show();
            else
                context->injector.requestHide();
        };
        loadAll(context->configuration(), env.path());
        env.clearLog();
    }

    void run(IAction &&action) { action.exec(*context); }

    // The action a line of a menu file describes; "Valid" is the validate key's own.
    std::unique_ptr<IAction> action(const QString &text)
    {
        if (text == QLatin1String("Valid"))
            return std::make_unique<ValidAction>();
        QDomDocument document;
        if (!document.setContent(text))
            return nullptr;
        return std::unique_ptr<IAction>(IDomFactory::createInstance(document.documentElement()));
    }

    Layer *showEditor()
    {
        Layer *layer
            = context->createLayer(fixture::context(QStringLiteral("editor"), QRect(0, 0, 640, 480)));
        context->stack.showScene(layer);
        return layer;
    }
};

} // namespace

class ActionContextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void popMenuBuildsTheMenuFromTheConfiguration();
    void actionsChangeTheStack_data();
    void actionsChangeTheStack();
    void moveAndValidReachTheFocusedBox();
    void layerClosesWhenItsProgramEnds();
    void readHidesThenShowsTheOverlay_data();
    void readHidesThenShowsTheOverlay();
    void sequenceGoesWithTheActionOwner();
    void trayEntriesAreAskedOfTheProgram();
    void boxesFollowTheTray_data();
    void boxesFollowTheTray();
};

void ActionContextTest::popMenuBuildsTheMenuFromTheConfiguration()
{
    Fixture f;
    f.run(PopMenuAction(QStringLiteral("Home")));
    QCOMPARE(f.context->sceneNames(), QStringList({ "Home" }));
    AbstractScene *home = f.context->stack.currentScene();
    QCOMPARE(home->type(), int(AbstractScene::MenuScene));
    QCOMPARE(home->itemList().size(), 4); // the entries of the file, in order
    QCOMPARE(home->itemList().at(1)->box()->rect(), QRect(110, 0, 100, 50));
    QCOMPARE(home->focusedItem(), home->itemList().first());
    QCOMPARE(f.context->view.scene(), home);
    QCOMPARE(f.context->view.sceneRect(), QRectF(0, 0, 320, 110));

    // A menu no file defines: nothing shown.
    f.run(PopMenuAction(QStringLiteral("Nowhere")));
    QCOMPARE(f.context->sceneNames(), QStringList({ "Home" }));

    // Shown again: the same scene, its focus back on the first entry.
    f.run(PopMenuAction(QStringLiteral("Sub")));
    home->giveFocus(home->itemList().at(2));
    f.run(PopMenuAction(QStringLiteral("Home")));
    QCOMPARE(f.context->sceneNames(), QStringList({ "Home", "Sub" }));
    QCOMPARE(f.context->stack.currentScene(), home);
    QCOMPARE(focusIndex(home), 0);
    QCOMPARE(f.context->view.scene(), home);
    QVERIFY(f.context->overlayCalls.isEmpty());
    QVERIFY(f.context->injector.keys.isEmpty());
}

void ActionContextTest::actionsChangeTheStack_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("focus"); // in the front scene
    QTest::addColumn<QStringList>("overlayCalls");

    // Stack before: Sub (its first entry focused: Cancel), editor, Home.
    QTest::newRow("Cancel pops the front")
        << R"(<action id="Cancel"/>)" << QStringList { "editor", "Home" } << 0 << QStringList {};
    QTest::newRow("Close closes the nearest layer and shows Home")
        << R"(<action id="Close"/>)" << QStringList { "Home", "Sub" } << 0 << QStringList {};
    QTest::newRow("PopMenu brings a menu back")
        << R"(<action id="PopMenu" MenuId="Home"/>)" << QStringList { "Home", "Sub", "editor" } << 0
        << QStringList {};
    QTest::newRow("Move goes through the front scene")
        << R"(<action id="Move" key="16777236"/>)" << QStringList { "Sub", "editor", "Home" } << 1
        << QStringList {};
    QTest::newRow("Valid runs the focused entry")
        << "Valid" << QStringList { "editor", "Home" } << 0 << QStringList {};
    QTest::newRow("Quit closes the overlay")
        << R"(<action id="Quit"/>)" << QStringList { "Sub", "editor", "Home" } << 0
        << QStringList { "close" };
}

void ActionContextTest::actionsChangeTheStack()
{
    QFETCH(QString, action);
    QFETCH(QStringList, expected);
    QFETCH(int, focus);
    QFETCH(QStringList, overlayCalls);
    Fixture f;
    f.run(PopMenuAction(QStringLiteral("Home")));
    QPointer<Layer> editor = f.showEditor();
    f.run(PopMenuAction(QStringLiteral("Sub")));
    QCOMPARE(f.context->sceneNames(), QStringList({ "Sub", "editor", "Home" }));

    std::unique_ptr<IAction> command = f.action(action);
    QVERIFY(command);
    command->exec(*f.context);
    QCOMPARE(f.context->sceneNames(), expected);
    QCOMPARE(f.context->view.scene(), f.context->stack.currentScene());
    QCOMPARE(focusIndex(f.context->stack.currentScene()), focus);
    QCOMPARE(f.context->overlayCalls, overlayCalls);

    // A layer off the stack is gone once the event loop has run.
    QTRY_COMPARE(editor.isNull(), !expected.contains(QStringLiteral("editor")));
    QVERIFY(!f.context->queue.busy());
}

void ActionContextTest::moveAndValidReachTheFocusedBox()
{
    Fixture f;
    f.run(PopMenuAction(QStringLiteral("Home")));
    AbstractScene *home = f.context->stack.currentScene();

    // Home's first entry opens Sub; Sub's second brings Home back.
    f.run(ValidAction());
    QCOMPARE(f.context->sceneNames(), QStringList({ "Sub", "Home" }));
    f.run(MoveAction(Qt::Key_Right));
    f.run(ValidAction());
    QCOMPARE(f.context->sceneNames(), QStringList({ "Home", "Sub" }));
    QCOMPARE(f.context->stack.currentScene(), home);

    // The fourth entry has no action: nothing happens.
    f.run(MoveAction(Qt::Key_Down));
    QCOMPARE(focusIndex(home), 3);
    f.run(ValidAction());
    QCOMPARE(f.context->sceneNames(), QStringList({ "Home", "Sub" }));

    // A move out of a layer's row opens "Navigation", the layer's own answer; its
    // entry cancels back to the layer, focus kept.
    Layer *editor = f.showEditor();
    QCOMPARE(editor->itemList().size(), 2);
    f.run(MoveAction(Qt::Key_Right));
    QCOMPARE(focusIndex(editor), 1);
    QCOMPARE(f.context->stack.currentScene(), editor);
    f.run(MoveAction(Qt::Key_Right));
    QCOMPARE(f.context->sceneNames(), QStringList({ "Navigation", "editor", "Home", "Sub" }));
    QCOMPARE(f.context->view.scene(), f.context->stack.currentScene());
    f.run(ValidAction());
    QCOMPARE(f.context->stack.currentScene(), editor);
    QCOMPARE(f.context->view.scene(), editor);
    QCOMPARE(focusIndex(editor), 0);
    QVERIFY(f.context->overlayCalls.isEmpty());
}

void ActionContextTest::layerClosesWhenItsProgramEnds()
{
    Fixture f;
    f.run(PopMenuAction(QStringLiteral("Home")));
    QPointer<Layer> editor = f.showEditor();
    f.run(PopMenuAction(QStringLiteral("Sub")));
    QPointer<QProcess> process = new QProcess;
    editor->attachProcess(process);
    process->start(QStringLiteral("/bin/true"), {});

    QTRY_VERIFY(!editor);
    QTRY_VERIFY(!process);
    QCOMPARE(f.context->sceneNames(), QStringList({ "Home", "Sub" }));
    QCOMPARE(f.context->view.scene(), f.context->stack.currentScene());
}

void ActionContextTest::readHidesThenShowsTheOverlay_data()
{
    QTest::addColumn<bool>("stopNavigation");
    QTest::addColumn<QStringList>("expected");

    // A command that arrives during the read waits for its end.
    QTest::newRow("read to the end") << false << QStringList { "hide", "show", "command" };
    // The waiting command was meant for the overlay: dropped with it.
    QTest::newRow("navigation stopped meanwhile") << true << QStringList { "hide" };
}

void ActionContextTest::readHidesThenShowsTheOverlay()
{
    QFETCH(bool, stopNavigation);
    QFETCH(QStringList, expected);
    Fixture f;
    std::unique_ptr<IAction> read = f.action(QStringLiteral(R"(<action id="Read" time="100"/>)"));
    QVERIFY(read);
    read->exec(*f.context);
    QCOMPARE(f.context->overlayCalls, QStringList({ "hide" }));
    QVERIFY(f.context->queue.busy());
    f.context->queue.post([&f] { f.context->overlayCalls << QStringLiteral("command"); });
    if (stopNavigation)
        f.context->queue.stopNavigation();

    QTRY_VERIFY(!f.context->queue.busy());
    QCOMPARE(f.context->overlayCalls, expected);
    // The read waited until the overlay had really left the screen, well within
    // the limit.
    QVERIFY(f.context->injector.queriesSinceHide > DesktopInjector::kUnmapLag);
    QVERIFY(!f.env.logContains(QStringLiteral("is still on the screen")));

    // Nothing more comes later.
    QTest::qWait(150);
    QCOMPARE(f.context->overlayCalls, expected);
    QVERIFY(f.context->owner->findChildren<ActionSequence *>().isEmpty());
}

void ActionContextTest::sequenceGoesWithTheActionOwner()
{
    Fixture f;
    std::unique_ptr<IAction> read = f.action(QStringLiteral(R"(<action id="Read" time="100"/>)"));
    read->exec(*f.context);
    QCOMPARE(f.context->owner->findChildren<ActionSequence *>().size(), 1);
    QPointer<ActionSequence> sequence = f.context->owner->findChildren<ActionSequence *>().first();
    bool commandRan = false;
    f.context->queue.post([&commandRan] { commandRan = true; });

    // The context going: its queue shut down, then the owner of what runs.
    f.context->queue.shutdown();
    f.context->owner.reset();
    QVERIFY(!sequence);

    // The pause would have ended by now: no step runs, nothing waiting runs.
    QTest::qWait(300);
    QCOMPARE(f.context->overlayCalls, QStringList({ "hide" }));
    QVERIFY(!commandRan);
    f.context->queue.end();
    QVERIFY(!commandRan);
}

// The boxes of what the tray menu offers ask the program for it, in the order
// they were validated; nothing else happens to the scenes.
void ActionContextTest::trayEntriesAreAskedOfTheProgram()
{
    Fixture f;
    f.run(PopMenuAction(QStringLiteral("Home")));
    using Request = ActionContext::ProgramRequest;
    const QList<std::pair<QString, Request>> cases {
        { R"(<action id="EyeTracking"/>)", Request::ToggleEyeTracking },
        { R"(<action id="EyeTracking" enable="1"/>)", Request::EnableEyeTracking },
        { R"(<action id="EyeTracking" enable="false"/>)", Request::DisableEyeTracking },
        { R"(<action id="Settings"/>)", Request::OpenSettings },
        { R"(<action id="Exit"/>)", Request::Quit },
        { R"(<action id="Pause"/>)", Request::Pause },
    };
    QList<Request> expected;
    for (const auto &c : cases) {
        std::unique_ptr<IAction> action = f.action(c.first);
        QVERIFY2(action, qPrintable(c.first));
        action->exec(*f.context);
        expected << c.second;
    }
    QCOMPARE(f.context->requests, expected);
    QCOMPARE(f.context->sceneNames(), QStringList({ "Home" }));
    QVERIFY(f.context->overlayCalls.isEmpty());
}

// A box marked for a desktop with or without a tray is shown only there; the
// others everywhere. The desktop is asked when the menu is built.
void ActionContextTest::boxesFollowTheTray_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("with a tray") << true << QStringList { "always", "plain", "tray" };
    QTest::newRow("without a tray") << false << QStringList { "always", "no-tray", "plain" };
}

void ActionContextTest::boxesFollowTheTray()
{
    QFETCH(bool, tray);
    QFETCH(QStringList, shown);
    Fixture f;
    Box::setTrayProbe([tray] { return tray; });
    const auto restore = qScopeGuard([] { Box::setTrayProbe({}); });
    fixture::load(f.context->configuration(), f.env.filePath(QStringLiteral("desktop")),
        { QStringLiteral(R"(<menu id="Desktop">
  <box type="2" x="0" y="0" width="90" height="50" when="always"><style text="always"/></box>
  <box type="2" x="100" y="0" width="90" height="50" when="no-tray"><style text="no-tray"/></box>
  <box type="2" x="200" y="0" width="90" height="50" when="tray"><style text="tray"/></box>
  <box type="2" x="300" y="0" width="90" height="50"><style text="plain"/></box>
</menu>)") });
    f.run(PopMenuAction(QStringLiteral("Desktop")));
    QStringList texts;
    for (AbstractItem *item : f.context->stack.currentScene()->itemList())
        texts << item->box()->style().text();
    texts.sort();
    QCOMPARE(texts, shown);
}

QTEST_MAIN(ActionContextTest)
#include "tst_actioncontext.moc"
