// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/iaction.h"
#include "actions/registration.h"
#include "actions/typeaction.h"
#include "app/defaultsettings.h"
#include "app/maincontroller.h"
#include "configuration/box.h"
#include "navigation/abstractitem.h"
#include "navigation/abstractscene.h"
#include "navigation/layer.h"
#include "platform/platform.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QtTest>

#include <functional>
#include <memory>

// The whole road on a real X server: keys injected into the desktop reach the
// overlay, which launches programs of our own from "Home" and clicks and types
// into the recorder window underneath, whose record is compared with what was
// asked. The data tree beside this test program holds test menus.
class TestDesktopEndToEnd : public QObject
{
    Q_OBJECT

private:
    enum VirtualKey { VkReturn = 0x0D, VkLeft = 0x25, VkUp = 0x26, VkRight = 0x27 };

    vektest::IsolatedEnvironment *env = nullptr;
    std::unique_ptr<Platform> keyboard; // the test's own hands
    std::unique_ptr<MainController> controller;
    QString recorderOut;
    const QString boxedProgram = QStringLiteral("boxedprogram");
    // ASCII with and without Shift, French letters the US map lacks, symbols.
    const QString typedText = QStringLiteral("aZ1 \u00e9\u00e8\u00e7\u00e0\u0153\u20ac\u00df!?<&");

    QString dataRoot() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vek"); }

    void writeDataTree()
    {
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../share")).removeRecursively();
        QFile schema(vektest::sourceDir() + QStringLiteral("/share/vek/common/schema.xsd"));
        QVERIFY(schema.open(QIODevice::ReadOnly));
        QVERIFY(!vektest::writeFile(dataRoot() + QStringLiteral("/common/schema.xsd"), schema.readAll()).isEmpty());

        const QString recorder = vektest::buildDir() + QStringLiteral("/tests/bin/inputrecorder");
        // The same recorder under another name: a short-lived program with boxes.
        const QString boxed = QCoreApplication::applicationDirPath() + QLatin1Char('/') + boxedProgram;
        QFile::remove(boxed);
        QVERIFY(QFile::link(recorder, boxed));

        auto entry = [](int x, const QString &action) {
            return QStringLiteral("  <box type=\"2\" x=\"%1\" y=\"100\" width=\"100\" height=\"80\">"
                                  "<style text=\"e%1\"/>%2</box>\n")
                .arg(x)
                .arg(action);
        };
        QString home = QStringLiteral("<menu id=\"Home\">\n");
        home += entry(100, QStringLiteral(R"(<action id="ExecProcess" path="%1" arguments="--out=%2" time="1500"/>)")
                               .arg(recorder, recorderOut));
        // A box whose right edge is beyond any screen coordinate: refused, and
        // the entries around it stay reachable.
        home += QStringLiteral("  <box type=\"2\" x=\"2147483647\" y=\"100\" width=\"2147483647\" "
                               "height=\"80\"/>\n");
        home += entry(250, QStringLiteral(R"(<action id="ExecProcess" path="%1" arguments="--quit-after=3000" )"
                                          R"(time="300"/>)")
                               .arg(boxed));
        home += QStringLiteral("</menu>\n");

        QString event = QStringLiteral("<menu id=\"Event\">\n");
        event += entry(100, QStringLiteral(R"(<action id="Zoom" isZoom="1"/>)"));
        for (int type = 1; type <= 4; ++type)
            event += entry(100 + 150 * type, QStringLiteral(R"(<action id="Click" type="%1"/>)").arg(type));
        event += entry(850, QStringLiteral(R"(<action id="Keyboard" press="AB1 "/>)"));
        // A second row: text, a combination, the wheel, a drag.
        auto second = [](int x, const QString &action) {
            return QStringLiteral("  <box type=\"2\" x=\"%1\" y=\"250\" width=\"100\" height=\"80\">"
                                  "<style text=\"f%1\"/>%2</box>\n")
                .arg(x)
                .arg(action);
        };
        event
            += second(100, QStringLiteral(R"(<action id="Type" text="%1"/>)").arg(typedText.toHtmlEscaped()));
        event += second(250, QStringLiteral(R"(<action id="Key" keys="ctrl+c"/>)"));
        event += second(400, QStringLiteral(R"(<action id="Scroll" direction="down" steps="2"/>)"));
        event += second(550, QStringLiteral(R"(<action id="Scroll" direction="left" steps="1"/>)"));
        event += second(700, QStringLiteral(R"(<action id="DragFrom"/>)"));
        event += second(850, QStringLiteral(R"(<action id="DropHere"/>)"));
        // The shipped letters menu, with its suggestions.
        event += second(1000, QStringLiteral(R"(<action id="PopMenu" MenuId="KeyboardLetters"/>)"));
        event += QStringLiteral("</menu>\n");

        const QByteArray navigation = "<menu id=\"Navigation\">\n"
                                      "  <box type=\"2\" x=\"100\" y=\"100\" width=\"100\" height=\"80\">"
                                      "<action id=\"PopMenu\" MenuId=\"Home\"/></box>\n</menu>\n";
        const QByteArray boxes = "<boxes id=\"boxedprogram\">\n"
                                 "  <box type=\"1\" x=\"10\" y=\"20\" width=\"300\" height=\"200\">"
                                 "<action id=\"PopMenu\" MenuId=\"Event\"/>"
                                 "<children><box type=\"1\" x=\"10\" y=\"20\" width=\"150\" height=\"100\"/></children>"
                                 "</box>\n"
                                 "  <box type=\"1\" x=\"400\" y=\"20\" width=\"300\" height=\"200\">"
                                 "<action id=\"PopMenu\" MenuId=\"Event\"/></box>\n"
                                 "</boxes>\n";
        const QString config = dataRoot() + QStringLiteral("/config/");
        QVERIFY(!vektest::writeFile(config + QStringLiteral("menus/home.xml"), home.toUtf8()).isEmpty());
        QVERIFY(!vektest::writeFile(config + QStringLiteral("menus/event.xml"), event.toUtf8()).isEmpty());
        QVERIFY(!vektest::writeFile(config + QStringLiteral("menus/navigation.xml"), navigation).isEmpty());
        QVERIFY(!vektest::writeFile(config + QStringLiteral("boxes/boxedprogram.xml"), boxes).isEmpty());
        QFile letters(vektest::sourceDir() + QStringLiteral("/share/vek/config/menus/keyboardletters.xml"));
        QVERIFY(letters.open(QIODevice::ReadOnly));
        QVERIFY(!vektest::writeFile(config + QStringLiteral("menus/keyboardletters.xml"), letters.readAll()).isEmpty());
    }

    static int focusIndex(AbstractScene *scene)
    {
        return scene ? scene->itemList().indexOf(scene->focusedItem()) : -1;
    }
    QString frontName() const
    {
        AbstractScene *scene = controller->sceneStack().currentScene();
        return scene ? scene->name() : QString();
    }
    // A key typed on the desktop, which has to reach the overlay: the window
    // that has the keyboard focus.
    void type(int virtualKey)
    {
        verifyFocusOnOverlay();
        QVERIFY(keyboard->input().pressKey(virtualKey));
    }
    // Moves the front menu's focus to the entry at index with Right presses.
    void focusEntry(int index)
    {
        AbstractScene *scene = controller->sceneStack().currentScene();
        QVERIFY(scene);
        for (int step = 0; step < 20 && focusIndex(scene) != index; ++step) {
            const int before = focusIndex(scene);
            type(VkRight);
            QTRY_VERIFY(focusIndex(scene) != before);
        }
        QCOMPARE(focusIndex(scene), index);
    }
    // What the recorder received, without its focus lines and without the
    // release of a key whose press it never had: the key that validated an
    // action was pressed on the overlay, and the overlay may already be hidden
    // when its release is processed (as with a real keyboard, whose release
    // comes a moment later), so that release goes to the window under it.
    QStringList recorded() const
    {
        QFile file(recorderOut);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        QSet<QByteArray> pressed;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty() || line.startsWith("focus") || line.startsWith("ready"))
                continue;
            const QByteArray key = line.split(' ').value(1);
            if (line.startsWith("key "))
                pressed.insert(key);
            else if (line.startsWith("keyup ") && !pressed.remove(key))
                continue;
            lines << QString::fromUtf8(line);
        }
        return lines;
    }
    // Validates the focused entry and waits for the recorder's new lines.
    void validateAndRecord(const QStringList &expected)
    {
        const int before = recorded().size();
        type(VkReturn);
        QTRY_VERIFY_WITH_TIMEOUT(recorded().size() >= before + expected.size(), 10000);
        QTest::qWait(300); // and nothing more arrives
        QCOMPARE(recorded().mid(before), expected);
    }
    // The window that had the focus when navigation started (the overlay) has it.
    void verifyFocusOnOverlay()
    {
        ProgramContext now;
        QTRY_VERIFY2(keyboard->windows().saveFocus(now)
                && now.windowHandle == controller->targetWindow()->windowHandle,
            qPrintable(QStringLiteral("the focus is on 0x%1").arg(now.windowHandle, 0, 16)));
    }

    // The keyboard map as xmodmap prints it.
    static QByteArray keyboardMap()
    {
        QProcess xmodmap;
        xmodmap.start(QStringLiteral("xmodmap"), { QStringLiteral("-pke") });
        if (!xmodmap.waitForFinished(10000) || xmodmap.exitCode() != 0)
            return QByteArray();
        return xmodmap.readAllStandardOutput();
    }
    // Validates the focused entry; the recorder's new lines once it has
    // received the last one wanted and the action has ended.
    QStringList validateUntil(const std::function<bool(const QStringList &)> &done)
    {
        const int before = recorded().size();
        type(VkReturn);
        // On a time-out the lines so far go to the caller's comparison.
        if (QTest::qWaitFor([&] { return done(recorded().mid(before)); }, 10000))
            static_cast<void>(QTest::qWaitFor([this] { return !controller->isActionInProgress(); }, 10000));
        return recorded().mid(before);
    }

private Q_SLOTS:
    void initTestCase()
    {
        env = new vektest::IsolatedEnvironment;
        recorderOut = env->filePath(QStringLiteral("recorder.txt"));
        writeDataTree();
        writeDefaultSettings();
        registerActionTypes();
        keyboard = Platform::create();
        controller = std::make_unique<MainController>();
        controller->startNavigation();
        QCOMPARE(frontName(), QStringLiteral("Home"));
        QTRY_VERIFY(controller->view().isActiveWindow());
        QTRY_VERIFY(!controller->isActionInProgress()); // the focus is saved once the overlay is active
        QCOMPARE(controller->targetWindow()->windowHandle, controller->view().winId());
    }
    void cleanupTestCase()
    {
        controller.reset(); // closes the layers, which stop their programs
        keyboard.reset();
        QFile::remove(QCoreApplication::applicationDirPath() + QLatin1Char('/') + boxedProgram);
        delete env;
    }

    // Home's box beyond the coordinate range was refused with a Warning naming
    // the file and the box; the overlay took the keyboard focus (initTestCase)
    // and the two other entries are reached from the keyboard, both ways.
    void refusedBoxLeavesTheOthersNavigable()
    {
        const QString home
            = QFileInfo(dataRoot() + QStringLiteral("/config/menus/home.xml")).canonicalFilePath();
        QVERIFY(env->logContains(QStringLiteral("WARNING: Box at line 3 of ") + home
            + QStringLiteral(" refused: its rectangle (x=\"2147483647\" y=\"100\" width=\"2147483647\" "
                             "height=\"80\") does not fit the coordinate range")));
        AbstractScene *scene = controller->sceneStack().currentScene();
        QCOMPARE(scene->name(), QStringLiteral("Home"));
        const QList<AbstractItem *> items = scene->itemList();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->box()->rect(), QRect(100, 100, 100, 80));
        QCOMPARE(items[1]->box()->rect(), QRect(250, 100, 100, 80));
        QCOMPARE(controller->view().geometry(), controller->view().screen()->geometry());
        QCOMPARE(focusIndex(scene), 0);
        type(VkRight);
        QTRY_COMPARE(focusIndex(scene), 1);
        type(VkRight); // wraps around
        QTRY_COMPARE(focusIndex(scene), 0);
        type(VkLeft);
        QTRY_COMPARE(focusIndex(scene), 1);
        type(VkLeft);
        QTRY_COMPARE(focusIndex(scene), 0);
    }

    // A program with a boxes file gets its boxes; when it exits by itself, its
    // layer closes and Home comes back.
    void launchProgramWithBoxes()
    {
        focusEntry(1);
        env->clearLog();
        type(VkReturn);
        QTRY_COMPARE_WITH_TIMEOUT(frontName(), boxedProgram, 10000);
        auto *layer = static_cast<Layer *>(controller->sceneStack().currentScene());
        QCOMPARE(layer->type(), int(AbstractScene::CustomLayer));
        QVERIFY(layer->process());
        const QList<AbstractItem *> items = layer->itemList();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->box()->rect(), QRect(10, 20, 300, 200));
        QCOMPARE(items[1]->box()->rect(), QRect(400, 20, 300, 200));
        QCOMPARE(layer->focusedItem(), items[0]);
        QVERIFY(env->logContains(QStringLiteral("INFO: Schema for 'boxedprogram' asked")));
        QVERIFY(env->logContains(QStringLiteral("INFO: Configuration found, schema loading")));

        QTRY_COMPARE_WITH_TIMEOUT(frontName(), QStringLiteral("Home"), 15000);
        QVERIFY(!controller->sceneStack().sceneByName(boxedProgram));
        QVERIFY(!controller->sceneStack().currentLayer());
    }

    // A program without boxes gets the grid of the whole desktop; through the
    // Event menu every click type, then a Keyboard entry, reach the recorder
    // window at the centre of the focused cell, and the focus comes back.
    void clicksAndKeysOnTheGrid()
    {
        focusEntry(0);
        env->clearLog();
        type(VkReturn);
        QTRY_COMPARE_WITH_TIMEOUT(frontName(), QStringLiteral("inputrecorder"), 10000);
        QVERIFY(env->logContains(
            QStringLiteral("WARNING: No configuration found for this program, loading the default schema")));
        Layer *layer = controller->sceneStack().currentLayer();
        QCOMPARE(layer->type(), int(AbstractScene::GridLayer));
        QCOMPARE(layer->region(), controller->view().screen()->virtualGeometry());
        QTRY_VERIFY(QFile(recorderOut).size() > 0);
        verifyFocusOnOverlay();

        // The second cell, its Event menu, zoom in once.
        focusEntry(1);
        type(VkReturn);
        QTRY_COMPARE(frontName(), QStringLiteral("Event"));
        focusEntry(0);
        const QRect cell = layer->focusedItem()->box()->rect();
        type(VkReturn);
        QTRY_COMPARE(frontName(), QStringLiteral("inputrecorder"));
        const QRect zoomed = layer->focusedItem()->box()->rect();
        QVERIFY(cell.contains(zoomed) && zoomed.width() < cell.width());
        type(VkReturn);
        QTRY_COMPARE(frontName(), QStringLiteral("Event"));

        // Division toward zero, inclusive right and bottom.
        const QPoint centre((zoomed.left() + zoomed.right()) / 2, (zoomed.top() + zoomed.bottom()) / 2);
        const QString at = QStringLiteral(" %1 %2").arg(centre.x()).arg(centre.y());
        const QList<QStringList> expected = {
            { "down left" + at, "up left" + at },
            { "down middle" + at, "up middle" + at },
            { "down right" + at, "up right" + at },
            { "down left" + at, "up left" + at, "down left" + at, "up left" + at },
        };
        for (int type = 1; type <= 4; ++type) {
            focusEntry(type);
            validateAndRecord(expected[type - 1]);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(frontName(), QStringLiteral("Event")); // the overlay is back as it was
            verifyFocusOnOverlay();
        }

        // Keyboard: a left click there, then A, B, 1 and space.
        focusEntry(5);
        QStringList keys = { "down left" + at, "up left" + at };
        const QList<QPair<int, QString>> typed = { { 0x41, "61" }, { 0x42, "62" }, { 0x31, "31" }, { 0x20, "20" } };
        for (const auto &key : typed) {
            const QString fields = QStringLiteral("qt=0x%1 text=%2 mods=0x0").arg(key.first, 0, 16).arg(key.second);
            keys << QStringLiteral("key ") + fields << QStringLiteral("keyup ") + fields;
        }
        validateAndRecord(keys);
        if (QTest::currentTestFailed())
            return;
        verifyFocusOnOverlay();
    }

    // From the same Event menu: a text typed into the recorder character by
    // character, accents and symbols through spare keys whose map is given
    // back; a combination pressed and released in reverse order; wheel clicks
    // at the cell's centre; a drag from one cell to another, seen as a press,
    // motion and a release at the two centres.
    void typingScrollingAndDragging()
    {
        QCOMPARE(frontName(), QStringLiteral("Event"));
        Layer *layer = controller->sceneStack().currentLayer();
        const QRect cell = layer->focusedItem()->box()->rect();
        const QPoint centre((cell.left() + cell.right()) / 2, (cell.top() + cell.bottom()) / 2);
        const QString at = QStringLiteral(" %1 %2").arg(centre.x()).arg(centre.y());
        const QByteArray mapBefore = keyboardMap();
        QVERIFY(!mapBefore.isEmpty());

        // Type: the characters typed, in order, as the recorder reads them.
        focusEntry(6);
        env->clearLog();
        const auto typedCharacters = [](const QStringList &lines) {
            QString text;
            for (const QString &line : lines) {
                const QString hex = line.section(QLatin1String(" text="), 1).section(QLatin1Char(' '), 0, 0);
                if (line.startsWith(QLatin1String("key ")) && !hex.isEmpty())
                    text += QString::fromUtf8(QByteArray::fromHex(hex.toLatin1()));
            }
            return text;
        };
        const QStringList typing = validateUntil(
            [&](const QStringList &lines) { return typedCharacters(lines).size() >= typedText.size(); });
        QCOMPARE(typedCharacters(typing), typedText);
        QCOMPARE(keyboardMap(), mapBefore);
        QVERIFY(env->logContains(QStringLiteral("INFO: Typing text")));
        const QString log = env->logLines().join(QLatin1Char('\n'));
        QVERIFY(!log.contains(QStringLiteral("aZ1")) && !log.contains(QChar(0x20ac)));
        verifyFocusOnOverlay();

        // Key: Control down, C with Control, then released in reverse order.
        focusEntry(7);
        const QStringList combination = validateUntil([](const QStringList &lines) {
            return !lines.isEmpty() && lines.last().startsWith(QLatin1String("keyup qt=0x1000021"));
        });
        QStringList presses;
        for (const QString &line : combination)
            presses << line.section(QLatin1Char(' '), 0, 1);
        QCOMPARE(presses,
            QStringList({ "key qt=0x1000021", "key qt=0x43", "keyup qt=0x43", "keyup qt=0x1000021" }));
        QVERIFY2(combination.at(1).endsWith(QLatin1String("mods=0x4000000")), qPrintable(combination.at(1)));
        QCOMPARE(keyboardMap(), mapBefore);
        verifyFocusOnOverlay();

        // Scroll: the wheel at the centre of the cell.
        focusEntry(8);
        QCOMPARE(validateUntil([](const QStringList &lines) { return lines.size() >= 2; }),
            QStringList({ "wheel down" + at, "wheel down" + at }));
        focusEntry(9);
        QCOMPARE(validateUntil([](const QStringList &lines) { return !lines.isEmpty(); }),
            QStringList({ "wheel left" + at }));
        verifyFocusOnOverlay();

        // Drag from this cell: nothing pressed, back to the cells; to the next
        // cell, whose Event menu drops it there.
        focusEntry(10);
        const int before = recorded().size();
        type(VkReturn);
        QTRY_COMPARE(controller->sceneStack().currentScene(), static_cast<AbstractScene *>(layer));
        QTRY_VERIFY(!controller->isActionInProgress());
        type(VkRight);
        QTRY_VERIFY(layer->focusedItem()->box()->rect() != cell);
        const QRect target = layer->focusedItem()->box()->rect();
        const QPoint end((target.left() + target.right()) / 2, (target.top() + target.bottom()) / 2);
        type(VkReturn);
        QTRY_COMPARE(frontName(), QStringLiteral("Event"));
        QCOMPARE(recorded().size(), before);
        focusEntry(11);
        const QStringList drag = validateUntil([](const QStringList &lines) {
            return !lines.isEmpty() && lines.last().startsWith(QLatin1String("up "));
        });
        QVERIFY2(drag.size() >= 3, qPrintable(drag.join(QLatin1Char('|'))));
        QCOMPARE(drag.first(), QStringLiteral("down left") + at);
        QCOMPARE(drag.last(), QStringLiteral("up left %1 %2").arg(end.x()).arg(end.y()));
        for (const QString &line : drag.mid(1, drag.size() - 2)) {
            QVERIFY2(line.startsWith(QLatin1String("move ")), qPrintable(line));
            const int x = line.section(QLatin1Char(' '), 1, 1).toInt();
            const int y = line.section(QLatin1Char(' '), 2, 2).toInt();
            QVERIFY2(x >= qMin(centre.x(), end.x()) && x <= qMax(centre.x(), end.x()) && y == centre.y(),
                qPrintable(line));
        }
        QCOMPARE(drag.at(drag.size() - 2), QStringLiteral("move %1 %2").arg(end.x()).arg(end.y()));
        verifyFocusOnOverlay();
    }

    // The shipped letters menu: "t" and "h" typed, the suggestion row shows
    // words that begin with them; one validated types the rest of its word and
    // a space, so that the recorder has the whole word.
    void wordPredictionInTheLettersMenu()
    {
        if (frontName() != QStringLiteral("Event")) {
            type(VkReturn);
            QTRY_COMPARE(frontName(), QStringLiteral("Event"));
        }
        focusEntry(12);
        type(VkReturn);
        QTRY_COMPARE(frontName(), QStringLiteral("KeyboardLetters"));
        AbstractScene *letters = controller->sceneStack().currentScene();
        const QList<AbstractItem *> items = letters->itemList();
        const auto charactersOf = [](const QStringList &lines) {
            QString text;
            for (const QString &line : lines) {
                const QString hex = line.section(QLatin1String(" text="), 1).section(QLatin1Char(' '), 0, 0);
                if (line.startsWith(QLatin1String("key ")) && !hex.isEmpty())
                    text += QString::fromUtf8(QByteArray::fromHex(hex.toLatin1()));
            }
            return text;
        };
        const auto letterAt = [&](int index) {
            auto *type = dynamic_cast<TypeAction *>(IAction::of(items.at(index)->action()));
            return type ? type->text() : QString();
        };
        QString word;
        for (const QString &letter : { QStringLiteral("t"), QStringLiteral("h") }) {
            int index = 0;
            while (index < items.size() && letterAt(index) != letter)
                ++index;
            focusEntry(index);
            word += charactersOf(validateUntil([&](const QStringList &lines) { return !charactersOf(lines).isEmpty(); }));
            QTRY_COMPARE(frontName(), QStringLiteral("KeyboardLetters"));
        }
        QCOMPARE(word, QStringLiteral("th"));

        // The suggestions come right after the first row of letters in the
        // focus path: Right from "h" reaches the first one.
        {
            AbstractItem *before = letters->focusedItem();
            type(VkRight);
            QTRY_VERIFY(letters->focusedItem() != before);
        }
        auto *suggestion = dynamic_cast<SuggestionAction *>(IAction::of(letters->focusedItem()->action()));
        QVERIFY(suggestion);
        QCOMPARE(suggestion->rank(), 1);
        AbstractItem *box = letters->focusedItem();
        QTRY_VERIFY_WITH_TIMEOUT(box->text().startsWith(QStringLiteral("th")) && box->text().size() > 2, 10000);
        const QString suggested = box->text();
        env->clearLog();
        const QString rest = charactersOf(validateUntil(
            [&](const QStringList &lines) { return charactersOf(lines).endsWith(QLatin1Char(' ')); }));
        QCOMPARE(word + rest, suggested + QLatin1Char(' '));
        // Neither the letters nor the word are in the log.
        for (const QString &line : env->logLines())
            QVERIFY2(!line.contains(suggested), qPrintable(line));
        verifyFocusOnOverlay();
    }
};

QTEST_MAIN(TestDesktopEndToEnd)
#include "tst_desktope2e.moc"
