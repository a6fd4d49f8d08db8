// SPDX-License-Identifier: GPL-3.0-or-later
// Program layers: focus moves that leave a row, the navigation action, the type
// taken from the items, and the program launched for the layer.

#include "configuration/box.h"
#include "configuration/boxaction.h"
#include "navigation/itembuilder.h"
#include "navigation/itemfactory.h"
#include "navigation/layer.h"
#include "navigationfixtures.h"
#include "recordedaction.h"
#include "testsupport.h"

#include <QDomElement>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <csignal>

namespace {

using vektest::RecordedAction;

// The handle 42 is an arbitrary marker; initializeSetsTypeAndNavigationAction reads it back to
// show that the layer keeps the context it was given.
ProgramContext contextFor(const QString &program, const QRect &region)
{
    ProgramContext context;
    context.program = program;
    context.windowHandle = 42;
    context.region = region;
    return context;
}

// Every box here gets 0 as its first argument, and layers filled from this list are expected to be
// a GridLayer. Boxes added with 1 through the fixture store give a CustomLayer instead, so the
// type checks depend on that argument.
QList<AbstractItem *> gridItems(const QList<QRect> &rects)
{
    QList<AbstractItem *> items;
    for (const QRect &r : rects)
        items << createItem(new Box(0, r));
    return items;
}

// Records the close actions a layer emits.
struct CloseRecorder
{
    // The layers whose end was reported, once per report.
    QList<AbstractScene *> scenes;

    // The connection is tied to `context` as well as to the layer and ends when either is
    // destroyed. `then` is an optional step run after each report, and it may delete the layer.
    void connectTo(Layer *layer, QObject *context, std::function<void(Layer *)> then = {})
    {
        QObject::connect(layer, &Layer::programEnded, context, [this, layer, then] {
            // Recorded before `then` runs, so the report still counts when `then` deletes the
            // layer. From then on the stored pointer may dangle: the list may be counted or
            // compared, but its entries must not be dereferenced.
            scenes << layer;
            if (then)
                then(layer);
        });
    }
};

} // namespace

// Qt Test runs the private slots in order of declaration, initTestCase first, and takes the rows
// of a test from the slot of the same name ending in `_data`. Each test builds its own environment
// and layer, so the installed action factory is the only setup they share.
class LayerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The layer's move out of a row opens the menu "Navigation" through the
    // installed action factory.
    void initTestCase() { RecordedAction::install({ QStringLiteral("PopMenu") }); }
    void gridMoves_data();
    void gridMoves();
    void singleItemAlwaysLeavesTheRow();
    void regionHeightBoundsTheColumn_data();
    void regionHeightBoundsTheColumn();
    void initializeSetsTypeAndNavigationAction();
    void controlsOpenOnTheirMostCentralControl_data();
    void controlsOpenOnTheirMostCentralControl();
    void layerWithoutFocusIgnoresKeys();
    void programEndIsReportedOnce_data();
    void programEndIsReportedOnce();
    void layerDestroyedByItsOwnClose_data();
    void layerDestroyedByItsOwnClose();
    void destructionTerminatesRunningProgram();
};

void LayerTest::gridMoves_data()
{
    navtest::gridMoveTable();
}

void LayerTest::gridMoves()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    QFETCH(bool, leavesRow);
    vektest::IsolatedEnvironment env;
    Layer layer(contextFor(QStringLiteral("grid"), QRect(0, 0, 300, 300)), nullptr);
    layer.initialize(gridItems(navtest::grid3x3()));
    // Checked first because a null action would make the last comparison pass for a move that
    // should leave the row but returns nothing.
    QVERIFY(layer.navigationAction());
    layer.giveFocus(layer.itemList().at(start));

    BoxAction *result = layer.handleKey(key);
    QCOMPARE(navtest::focusedIndex(layer), expected);
    // The key's result tells the two outcomes apart: the navigation action itself when the move
    // leaves the row, null when it is handled inside the grid.
    QCOMPARE(result, leavesRow ? layer.navigationAction() : nullptr);
}

void LayerTest::singleItemAlwaysLeavesTheRow()
{
    vektest::IsolatedEnvironment env;
    Layer layer(contextFor(QStringLiteral("one"), QRect(0, 0, 640, 480)), nullptr);
    layer.initialize(gridItems({ QRect(0, 0, 640, 480) }));
    AbstractItem *only = layer.focusedItem();
    QVERIFY(only);
    BoxAction *navigation = layer.navigationAction();

    // With one item, Left and Right both leave the row at once, while Up, Down and Return give no
    // action. None of the five keys may change the focus, which the last check confirms.
    QCOMPARE(layer.handleKey(Qt::Key_Left), navigation);
    QCOMPARE(layer.handleKey(Qt::Key_Right), navigation);
    QCOMPARE(layer.handleKey(Qt::Key_Up), nullptr);
    QCOMPARE(layer.handleKey(Qt::Key_Down), nullptr);
    QCOMPARE(layer.handleKey(Qt::Key_Return), nullptr);
    QCOMPARE(layer.focusedItem(), only);
}

void LayerTest::regionHeightBoundsTheColumn_data()
{
    QTest::addColumn<int>("regionHeight");
    QTest::addColumn<int>("expected");

    // The column searched reaches down to the item's top plus the region height.
    QTest::newRow("lower box within reach") << 300 << 1;
    // The first box has its top at 0, so a height of 100 searches down to 100 and misses the box
    // starting at 150. A height of 300 reaches past it, and the focus moves to index 1.
    QTest::newRow("lower box out of reach") << 100 << 0;
}

void LayerTest::regionHeightBoundsTheColumn()
{
    QFETCH(int, regionHeight);
    QFETCH(int, expected);
    vektest::IsolatedEnvironment env;
    navtest::BoxStore store;
    Layer layer(contextFor(QStringLiteral("boxes"), QRect(0, 0, 500, regionHeight)), nullptr);
    layer.initialize(navtest::itemsFor(store, 1, { QRect(0, 0, 100, 100), QRect(0, 150, 100, 100) }));
    // Down returns null whether or not a box is found, so only the focused index separates the two
    // rows.
    QCOMPARE(layer.handleKey(Qt::Key_Down), nullptr);
    QCOMPARE(navtest::focusedIndex(layer), expected);
}

void LayerTest::initializeSetsTypeAndNavigationAction()
{
    vektest::IsolatedEnvironment env;
    navtest::BoxStore store;
    // QRect built from two points includes both corners, so this region is 800 by 600 pixels.
    const ProgramContext context
        = contextFor(QStringLiteral("editor"), QRect(QPoint(10, 20), QPoint(809, 619)));
    Layer layer(context, nullptr);
    QVERIFY(layer.hasName(QStringLiteral("editor")));
    QCOMPARE(layer.region(), context.region);
    QCOMPARE(layer.context().windowHandle, WId(42));
    // GridLayer is already the type before any item is given; the later change to CustomLayer
    // therefore has to come from the items.
    QCOMPARE(layer.type(), int(AbstractScene::GridLayer));

    // An empty list changes neither the type nor the navigation action.
    layer.initialize({});
    QVERIFY(!layer.navigationAction());
    QVERIFY(env.logContains(QStringLiteral("INFO: AbstractScene::initialize - 0 items a ajoute a la scene")));

    // The first real entry decides the type, even after a null one.
    layer.initialize({ nullptr, createItem(store.add(1, QRect(0, 0, 50, 50))) });
    QCOMPARE(layer.type(), int(AbstractScene::CustomLayer));
    // The cast succeeds only if the action was made by the factory installed in initTestCase.
    auto *navigation = dynamic_cast<RecordedAction *>(layer.navigationAction());
    QVERIFY(navigation);
    QCOMPARE(navigation->menuId, QStringLiteral("Navigation"));
    QCOMPARE(layer.handleKey(Qt::Key_Return), nullptr);

    // A second call with items decides the type again but keeps the same navigation action,
    // compared here by pointer.
    layer.initialize(gridItems({ QRect(0, 0, 50, 50), QRect(50, 0, 50, 50) }));
    QCOMPARE(layer.type(), int(AbstractScene::GridLayer));
    QCOMPARE(layer.navigationAction(), navigation);

    layer.initialize({});
    QCOMPARE(layer.type(), int(AbstractScene::GridLayer));
    QCOMPARE(layer.navigationAction(), navigation);
}

// Controls laid out in rows of `columns` boxes, 100 pixels apart.
QList<QRect> controlRects(int count, int columns)
{
    // Index i falls in column i % columns and row i / columns. With three columns, index 4 is
    // column 1, row 1, at (100, 50), the centre of nine.
    QList<QRect> rects;
    for (int i = 0; i < count; ++i)
        rects << QRect((i % columns) * 100, (i / columns) * 50, 80, 30);
    return rects;
}

void LayerTest::controlsOpenOnTheirMostCentralControl_data()
{
    QTest::addColumn<QList<QRect>>("rects");
    QTest::addColumn<bool>("controls");
    QTest::addColumn<int>("expected");
    QTest::newRow("three rows of three: the centre") << controlRects(9, 3) << true << 4;
    QTest::newRow("five rows of five: the centre") << controlRects(25, 5) << true << 12;
    // Up and Down go round a single row: every control is as good a start.
    QTest::newRow("a row of five: the first of equals") << controlRects(5, 5) << true << 0;
    QTest::newRow("two: the first") << controlRects(2, 2) << true << 0;
    QTest::newRow("more than the search takes: the first")
        << controlRects(Layer::CentralSearchLimit + 1, 30) << true << 0;
    QTest::newRow("a grid keeps its first cell") << controlRects(9, 3) << false << 0;
}

void LayerTest::controlsOpenOnTheirMostCentralControl()
{
    QFETCH(QList<QRect>, rects);
    QFETCH(bool, controls);
    QFETCH(int, expected);
    vektest::IsolatedEnvironment env;
    Layer layer(contextFor(QStringLiteral("window"), QRect(0, 0, 4000, 4000)), nullptr);
    if (controls) {
        std::unique_ptr<Box> holder(Box::controlsHolder(BoxAction::openMenu(QStringLiteral("Event"))));
        for (const QRect &r : rects)
            holder->addControl(r, QStringLiteral("control"));
        QList<AbstractItem *> items;
        // The items are built from the holder while this test still owns it. This must come before
        // the move below, which leaves `holder` no longer usable here.
        ItemBuilder::controlItems(holder.get(), items);
        layer.replaceItems(items, std::move(holder));
        QVERIFY(layer.isType(AbstractScene::ControlsLayer));
    } else {
        layer.replaceItems(gridItems(rects), nullptr);
    }
    QCOMPARE(navtest::focusedIndex(layer), expected);
}

void LayerTest::layerWithoutFocusIgnoresKeys()
{
    vektest::IsolatedEnvironment env;
    Layer layer(contextFor(QStringLiteral("empty"), QRect(0, 0, 100, 100)), nullptr);
    // A list holding only a null entry still creates the navigation action, unlike an empty list,
    // but leaves nothing to focus. Left and Right then return null rather than that action.
    layer.initialize({ nullptr });
    QVERIFY(layer.navigationAction());
    for (int key : { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Return })
        QCOMPARE(layer.handleKey(key), nullptr);
    QVERIFY(!layer.focusedItem());
}

void LayerTest::programEndIsReportedOnce_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("program exits") << "/bin/sh" << QStringList { "-c", "exit 3" };
    // QProcess does not emit finished() for a program that never started, only an error, so this
    // row covers a different path to the same single report.
    QTest::newRow("program fails to start") << "/nonexistent/vek-program" << QStringList {};
}

void LayerTest::programEndIsReportedOnce()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    vektest::IsolatedEnvironment env;
    Layer layer(contextFor(QStringLiteral("sh"), QRect(0, 0, 100, 100)), nullptr);
    layer.initialize(gridItems({ QRect(0, 0, 100, 100) }));
    CloseRecorder recorder;
    recorder.connectTo(&layer, this);

    auto *process = new QProcess;
    // Attached before start() so that a failure to start cannot be signalled before the layer is
    // listening.
    layer.attachProcess(process);
    QCOMPARE(layer.process(), process);
    QCOMPARE(process->parent(), &layer);
    process->start(program, arguments);

    QTRY_COMPARE(recorder.scenes.size(), 1);
    QCOMPARE(recorder.scenes.first(), &layer);
    // Keeps the event loop running a little longer, so that a second, late report would be seen.
    QTest::qWait(50);
    QCOMPARE(recorder.scenes.size(), 1);
}

void LayerTest::layerDestroyedByItsOwnClose_data()
{
    QTest::addColumn<bool>("deferred");
    QTest::newRow("deleted through the event loop") << true;
    QTest::newRow("deleted inside the emission") << false;
}

void LayerTest::layerDestroyedByItsOwnClose()
{
    QFETCH(bool, deferred);
    vektest::IsolatedEnvironment env;
    QPointer<Layer> layer = new Layer(contextFor(QStringLiteral("true"), QRect(0, 0, 100, 100)), nullptr);
    layer->initialize(gridItems({ QRect(0, 0, 100, 100) }));
    QPointer<QProcess> process = new QProcess;
    bool processOutlivedTheLayer = false;
    CloseRecorder recorder;
    // The deferred case deletes the layer once control is back in the event loop. The other
    // deletes it while programEnded is still being emitted, so the layer's code must not touch its
    // members after the signal.
    recorder.connectTo(layer, this, [deferred, &process, &processOutlivedTheLayer](Layer *closing) {
        if (deferred) {
            closing->deleteLater();
        } else {
            delete closing;
            // Still delivering its signal: it must not be gone yet.
            processOutlivedTheLayer = !process.isNull();
        }
    });

    layer->attachProcess(process);
    process->start(QStringLiteral("/bin/true"), {});

    // QPointer turns null when its object is destroyed, so these two waits show that both layer
    // and process are really gone, whichever way the layer was deleted.
    QTRY_VERIFY(!layer);
    QTRY_VERIFY(!process);
    QCOMPARE(recorder.scenes.size(), 1);
    if (!deferred)
        QVERIFY(processOutlivedTheLayer);
}

void LayerTest::destructionTerminatesRunningProgram()
{
    vektest::IsolatedEnvironment env;
    auto *layer = new Layer(contextFor(QStringLiteral("sleep"), QRect(0, 0, 100, 100)), nullptr);
    CloseRecorder recorder;
    recorder.connectTo(layer, this);

    QPointer<QProcess> process = new QProcess;
    process->start(QStringLiteral("sleep"), { QStringLiteral("60") });
    // The process id is valid only once the program has started. It is copied because the last
    // checks need it after the QProcess object is gone.
    QVERIFY(process->waitForStarted());
    const qint64 pid = process->processId();
    QVERIFY(pid > 0);
    layer->attachProcess(process);

    int exitStatus = -1;
    // Connected to the process and not to the layer, so the exit status still arrives after the
    // layer is deleted. The initial -1 matches neither value of ExitStatus.
    connect(process, &QProcess::finished, this,
        [&exitStatus](int, QProcess::ExitStatus status) { exitStatus = int(status); });

    QElapsedTimer timer;
    timer.start();
    delete layer;
    qInfo("layer with a running program destroyed in %lld ms", timer.elapsed());

    // Asked to end without a wait here, then terminated (not killed after the
    // 30 s limit), reaped and deleted from the event loop; no close action comes
    // from a layer that is being destroyed.
    QVERIFY(process);
    // A program ended by a signal is reported as CrashExit, whether terminated or killed. What
    // rules out the kill is time: QTRY_COMPARE gives up after 5 s by default, well before the 30 s
    // limit.
    QTRY_COMPARE(exitStatus, int(QProcess::CrashExit));
    QTRY_VERIFY(!process);
    // Signal 0 delivers nothing and only tests whether the process exists. A zombie would still be
    // found, so ESRCH shows that the child was reaped as well as ended.
    QCOMPARE(::kill(pid_t(pid), 0), -1);
    QCOMPARE(errno, ESRCH);
    QCOMPARE(recorder.scenes.size(), 0);
}

// Supplies main() with an application object, whose event loop the process signals and deferred
// deletions above rely on.
QTEST_MAIN(LayerTest)
#include "tst_layer.moc"
