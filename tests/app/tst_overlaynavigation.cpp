// SPDX-License-Identifier: GPL-3.0-or-later
// Steering the overlay on a real X server: key presses on the view move the
// focus of the front scene, the colours follow on screen, and a layer's focus
// survives a menu shown in front of it.

#include "actions/popmenuaction.h"
#include "actions/registration.h"
#include "app/maincontroller.h"
#include "configuration/box.h"
#include "navigation/abstractitem.h"
#include "navigation/layer.h"
#include "testsupport.h"

#include <QSettings>
#include <QTest>

#include <memory>

namespace {

QByteArray menuXml(const QString &id, int entries)
{
    QString xml = QStringLiteral("<menu id=\"%1\">").arg(id);
    for (int i = 0; i < entries; ++i)
        xml += QStringLiteral(R"(<box type="2" x="%1" y="100" width="200" height="150">)"
                              R"(<style focusColor="#ff0000" blurColor="#0000ff" opacity="1"/></box>)")
                   .arg(100 + i * 250);
    return (xml + QStringLiteral("</menu>")).toUtf8();
}

} // namespace

class OverlayNavigationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysSteerTheFrontScene();
};

void OverlayNavigationTest::keysSteerTheFrontScene()
{
    vektest::IsolatedEnvironment env;
    vektest::setSetting(QStringLiteral("general/squareNumber"), 3);
    registerActionTypes();
    MainController controller;
    for (const auto &[id, entries] : { std::pair<QString, int> { "Home", 3 }, { "Navigation", 2 } })
        controller.configuration().loadFile(
            vektest::writeFile(env.filePath(id + QStringLiteral(".xml")), menuXml(id, entries)));

    PopMenuAction(QStringLiteral("Home")).exec(controller);
    AbstractScene *home = controller.sceneStack().currentScene();
    QVERIFY(home);
    View &view = controller.view();
    view.initializeOverlay(controller.sceneStack().currentScene());
    view.showOverlay();
    QVERIFY(QTest::qWaitForWindowActive(&view));

    auto pixelAt
        = [&view](const QPoint &p) { return view.grab().toImage().pixel(view.mapFromScene(p)) & 0xffffff; };
    QCOMPARE(pixelAt(QPoint(200, 175)), 0xff0000u);

    QTest::keyClick(&view, Qt::Key_Right);
    QCOMPARE(home->focusedItem(), home->itemList().at(1));
    QTRY_COMPARE(pixelAt(QPoint(450, 175)), 0xff0000u);
    QCOMPARE(pixelAt(QPoint(200, 175)), 0x0000ffu);
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_Left);
    QCOMPARE(home->focusedItem(), home->itemList().at(2));

    // A grid layer: leaving a row brings the menu "Navigation" in front.
    ProgramContext context;
    context.program = QStringLiteral("grid");
    context.region = QRect(0, 0, 900, 600);
    Layer *layer = controller.createLayer(context);
    controller.sceneStack().showScene(layer);
    QCOMPARE(layer->itemList().size(), 9);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Right);
    QCOMPARE(layer->focusedItem(), layer->itemList().at(4));
    QCOMPARE(controller.sceneStack().currentScene(), layer);
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Right);
    QCOMPARE(controller.sceneStack().currentScene()->name(), QStringLiteral("Navigation"));

    // Under the menu the layer still knows its focused cell; back in front, it
    // is drawn focused again.
    QCOMPARE(layer->focusedItem(), layer->itemList().at(6));
    controller.sceneStack().showScene(layer);
    QCOMPARE(layer->focusItem(), layer->itemList().at(6));
    QCOMPARE(layer->itemList().at(6)->currentColor(), layer->itemList().at(6)->box()->style().focusColor());
    QTest::keyClick(&view, Qt::Key_Up);
    QCOMPARE(layer->focusedItem(), layer->itemList().at(3));
}

QTEST_MAIN(OverlayNavigationTest)
#include "tst_overlaynavigation.moc"
