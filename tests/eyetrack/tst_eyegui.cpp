// SPDX-License-Identifier: GPL-3.0-or-later
// The eye-tracking feedback window: geometry, arrow lighting and the rules by
// which it hides and shows the navigation overlay.
#include "eyetrack/eyeevents.h"
#include "eyetrack/feedbackwindow.h"
#include "testsupport.h"

#include <QImage>
#include <QtTest>

using namespace eyetrack;

namespace {

// Plays one event of the tables below on the window: h+/h- help, p+/p- eyes
// problem, n/b no camera/camera back, T the top arrow lit, V/X the overlay shown
// or hidden by someone else.
void play(FeedbackWindow &gui, QWidget &view, const QString &e)
{
    if (e == QLatin1String("h+"))
        gui.showHelp(true);
    else if (e == QLatin1String("h-"))
        gui.showHelp(false);
    else if (e == QLatin1String("p+"))
        gui.showEyesProblem(true);
    else if (e == QLatin1String("p-"))
        gui.showEyesProblem(false);
    else if (e == QLatin1String("n"))
        gui.showNoCamera();
    else if (e == QLatin1String("b"))
        gui.hideNoCamera();
    else if (e == QLatin1String("T"))
        gui.showLook(TOP);
    else if (e == QLatin1String("V"))
        view.show();
    else if (e == QLatin1String("X"))
        view.hide();
    else
        QFAIL(qPrintable(QStringLiteral("unknown event ") + e));
}

} // namespace

class TestEyeGui : public QObject
{
    Q_OBJECT

    QString dataDir() const { return vektest::buildDir() + QStringLiteral("/share"); }

    // "T", "R", "B", "L" for the lit arrows, "-" when none.
    static QString lit(const FeedbackWindow &gui)
    {
        QString s;
        if (gui.top()->isSelected())
            s += QLatin1Char('T');
        if (gui.right()->isSelected())
            s += QLatin1Char('R');
        if (gui.bottom()->isSelected())
            s += QLatin1Char('B');
        if (gui.left()->isSelected())
            s += QLatin1Char('L');
        return s.isEmpty() ? QStringLiteral("-") : s;
    }

private Q_SLOTS:
    void geometryOnFullHd();
    void arrowImages();
    void missingImagesLeaveArrowsEmpty();
    void lighting_data();
    void lighting();
    void overlayHiding_data();
    void overlayHiding();
    void restoreAfterDisable();
    void shape_data();
    void shape();
};

void TestEyeGui::geometryOnFullHd()
{
    QWidget view;
    FeedbackWindow gui(dataDir(), &view, QRect(0, 0, 1920, 1080));
    QCOMPARE(gui.top()->pos(), QPoint(910, 10));
    QCOMPARE(gui.right()->pos(), QPoint(1810, 490));
    QCOMPARE(gui.bottom()->pos(), QPoint(910, 970));
    QCOMPARE(gui.left()->pos(), QPoint(10, 490));
    for (QLabel *label : { gui.help(), gui.problem(), gui.noDevice() }) {
        QCOMPARE(label->geometry(), QRect(QPoint(120, 0), QPoint(1799, 1079)));
        QVERIFY(label->wordWrap());
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QVERIFY(!label->isVisibleTo(&gui));
    }
    QCOMPARE(
        gui.help()->text(), QStringLiteral("Eye calibration\nLook at each arrow as it lights up in blue"));
    QCOMPARE(gui.noDevice()->text(),
        QStringLiteral("No camera found. Please check that your camera is connected and works."));
    QVERIFY(
        gui.problem()->text().endsWith(QStringLiteral("(about 60 cm away).\nA new calibration will start.")));
    QVERIFY(gui.help()->styleSheet().contains(QStringLiteral("font-weight: bold")));
    QCOMPARE(gui.minimumSize(), QSize(1920, 1080));
    QCOMPARE(gui.pos(), QPoint(0, 0));
    QVERIFY(gui.isVisible());
    // Never takes input or focus from the overlay.
    QVERIFY(gui.windowFlags() & Qt::WindowTransparentForInput);
    QVERIFY(gui.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    QVERIFY(gui.windowFlags() & Qt::WindowStaysOnTopHint);
    // No window manager frame, which would take the pointer over the whole screen.
    QVERIFY(gui.windowFlags() & Qt::X11BypassWindowManagerHint);
    QVERIFY(!gui.isEnabled());
    QCOMPARE(gui.current(), UNKNOWN);
    QCOMPARE(lit(gui), QStringLiteral("-"));
    QVERIFY(!gui.isViewHidden());
}

void TestEyeGui::arrowImages()
{
    // Every image exists, fits in 100 x 100, and the highlighted ones are blue.
    for (const QString name : { "top", "right", "bottom", "left" }) {
        for (bool highlighted : { false, true }) {
            const QString path = dataDir() + QStringLiteral("/resources/gui/") + name
                + (highlighted ? QStringLiteral("_selected.png") : QStringLiteral(".png"));
            const QImage img(path);
            QVERIFY2(!img.isNull(), qPrintable(path));
            QVERIFY(img.width() <= 100 && img.height() <= 100);
            const QColor centre = img.pixelColor(img.width() / 2, img.height() / 2);
            QVERIFY(centre.alpha() > 0);
            if (highlighted)
                QVERIFY2(
                    centre.blue() > 2 * centre.red() && centre.blue() > centre.green(), qPrintable(path));
            else
                QVERIFY2(qAbs(centre.blue() - centre.red()) < 40, qPrintable(path));
        }
    }
    QWidget view;
    FeedbackWindow gui(dataDir(), &view, QRect(0, 0, 1920, 1080));
    QVERIFY(!gui.left()->plainImage().pixmap().isNull());
    QVERIFY(gui.left()->plainImage().isVisibleTo(gui.left()));
    QVERIFY(!gui.left()->highlightedImage().isVisibleTo(gui.left()));
    QVERIFY(gui.left()->maximumWidth() <= 100);
}

void TestEyeGui::missingImagesLeaveArrowsEmpty()
{
    vektest::IsolatedEnvironment env;
    QWidget view;
    view.show();
    FeedbackWindow gui(env.path(), &view, QRect(0, 0, 800, 600));
    QVERIFY(gui.top()->plainImage().pixmap().isNull());
    // Nothing to show: one pixel is left (an empty mask would mean the whole
    // window).
    QCOMPARE(gui.shape(), QRegion(0, 0, 1, 1));
    gui.showLook(TOP);
    QCOMPARE(lit(gui), QStringLiteral("T"));
    gui.showHelp(true);
    QVERIFY(!view.isVisible());
    QVERIFY(gui.shape().contains(QPoint(400, 300)) && !gui.shape().contains(QPoint(0, 0)));
    gui.showHelp(false);
    QVERIFY(view.isVisible());
    QCOMPARE(gui.top()->pos(), QPoint(350, 10));
    QCOMPARE(gui.bottom()->pos(), QPoint(350, 490));
}

void TestEyeGui::lighting_data()
{
    // Calls as "U<dir>" (the slot called), "S<dir>" (the slot as the receiver
    // of the tracker's looks); lit arrows and current after each call. dir: T R
    // B L U(nknown).
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("calibration order")
        << QStringList { "UT", "UR", "UB", "UL", "UU" } << QStringList { "T", "R", "B", "L", "-" };
    QTest::newRow("same direction twice") << QStringList { "UL", "UL" } << QStringList { "L", "L" };
    QTest::newRow("look slots") << QStringList { "ST", "SB", "SU" } << QStringList { "T", "B", "-" };
}

void TestEyeGui::lighting()
{
    QFETCH(QStringList, calls);
    QFETCH(QStringList, expected);
    QWidget view;
    FeedbackWindow gui(dataDir(), &view, QRect(0, 0, 1920, 1080));
    EyeEvents tracker;
    connect(&tracker, &EyeEvents::looked, &gui, &FeedbackWindow::showLook);
    const QHash<QChar, Direction> dirs { { 'T', TOP }, { 'R', RIGHT }, { 'B', BOTTOM }, { 'L', LEFT },
        { 'U', UNKNOWN } };
    for (int i = 0; i < calls.size(); ++i) {
        const Direction d = dirs.value(calls[i].at(1));
        if (calls[i].at(0) == QLatin1Char('U'))
            gui.showLook(d);
        else
            tracker.emitLook(d);
        QCOMPARE(lit(gui), expected[i]);
        QCOMPARE(gui.current(), d);
    }
}

void TestEyeGui::overlayHiding_data()
{
    // Events: h+/h- help, p+/p- eyes problem, n/b no camera/camera back, V the overlay is shown
    // by someone else, X hidden by someone else. After each: overlay visible?
    // window recorded that it hid it?
    QTest::addColumn<bool>("viewShownAtStart");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("visible"); // one 0/1 per event
    QTest::addColumn<QString>("hidden"); // one 0/1 per event

    QTest::newRow("calibration hides and shows") << true << QStringList { "h+", "h-" } << "01"
                                                 << "10";
    QTest::newRow("problem outlasts the help") << true << QStringList { "h+", "p+", "h-", "p-" } << "0001"
                                               << "1110";
    QTest::newRow("help off twice is harmless") << true << QStringList { "h-", "h+", "h-", "h-" } << "1011"
                                                << "0100";
    QTest::newRow("no camera keeps it hidden") << true << QStringList { "n", "h-", "p-" } << "000"
                                               << "111";
    QTest::newRow("camera back shows it again") << true << QStringList { "n", "b" } << "01" << "10";
    // Navigation stopped (the overlay hidden, "Hide VEK"): the messages leave
    // it hidden, so that the overlay and the tray's Start agree.
    QTest::newRow("overlay hidden before the message stays hidden after it")
        << false << QStringList { "p+", "p-" } << "00"
        << "00";
    QTest::newRow("overlay hidden before the calibration stays hidden after it")
        << false << QStringList { "h+", "n", "b", "h-" } << "0000"
        << "0000";
    QTest::newRow("never shows an overlay it did not hide") << false << QStringList { "p-", "h-" } << "00"
                                                            << "00";
    QTest::newRow("overlay shown meanwhile stays shown") << true << QStringList { "h+", "V", "h-" } << "011"
                                                         << "110";
}

void TestEyeGui::overlayHiding()
{
    QFETCH(bool, viewShownAtStart);
    QFETCH(QStringList, events);
    QFETCH(QString, visible);
    QFETCH(QString, hidden);
    QWidget view;
    view.setVisible(viewShownAtStart);
    FeedbackWindow gui(dataDir(), &view, QRect(0, 0, 1920, 1080));
    for (int i = 0; i < events.size(); ++i) {
        const QString &e = events[i];
        play(gui, view, e);
        QVERIFY2(view.isVisible() == (visible.at(i) == QLatin1Char('1')),
            qPrintable(QStringLiteral("after ") + e));
        QVERIFY2(gui.isViewHidden() == (hidden.at(i) == QLatin1Char('1')),
            qPrintable(QStringLiteral("after ") + e));
    }
    QCOMPARE(gui.help()->isVisibleTo(&gui),
        events.lastIndexOf(QStringLiteral("h+")) > events.lastIndexOf(QStringLiteral("h-")));
}

void TestEyeGui::restoreAfterDisable()
{
    // Disabling eye tracking over the no-camera message brings the overlay
    // back; a navigation stop before or in between means it stays hidden.
    QWidget view;
    view.show();
    {
        FeedbackWindow gui(dataDir(), &view, QRect(0, 0, 1920, 1080));
        gui.showNoCamera();
        QVERIFY(!view.isVisible());
        gui.restoreView();
        QVERIFY(view.isVisible());
        QVERIFY(!gui.isViewHidden());
    }
    {
        FeedbackWindow gui(dataDir(), &view, QRect(0, 0, 1920, 1080));
        gui.showHelp(true);
        view.hide();
        gui.forgetHiddenView();
        gui.restoreView();
        QVERIFY(!view.isVisible());
    }
    {
        // Navigation stopped before eye tracking was enabled ("Hide VEK", then
        // Enable): disabling it leaves the overlay off, as the tray's Start says.
        view.hide();
        FeedbackWindow gui(dataDir(), &view, QRect(0, 0, 1920, 1080));
        gui.showNoCamera();
        gui.restoreView();
        QVERIFY(!view.isVisible());
    }
}

void TestEyeGui::shape_data()
{
    // Message events as in overlayHiding; whether a message then covers the
    // centre of the screen.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("message");

    QTest::newRow("arrows only") << QStringList {} << false;
    QTest::newRow("help") << QStringList { "h+" } << true;
    QTest::newRow("eyes problem") << QStringList { "p+" } << true;
    QTest::newRow("no camera") << QStringList { "n" } << true;
    QTest::newRow("camera back") << QStringList { "n", "b" } << false;
    QTest::newRow("help gone") << QStringList { "h+", "h-" } << false;
    QTest::newRow("help gone, problem stays") << QStringList { "h+", "p+", "h-" } << true;
    QTest::newRow("lit arrow") << QStringList { "T" } << false;
}

void TestEyeGui::shape()
{
    // The window is only its arrows' drawn pixels and the messages on show,
    // on an opaque backdrop; the rest of the screen is not part of it.
    QFETCH(QStringList, events);
    QFETCH(bool, message);
    QWidget view;
    FeedbackWindow gui(dataDir(), &view, QRect(0, 0, 1920, 1080));
    for (const QString &e : events)
        play(gui, view, e);
    const QRegion shape = gui.shape();
    QCOMPARE(gui.mask(), shape);
    const QList<const QWidget *> arrows { gui.top(), gui.right(), gui.bottom(), gui.left() };
    for (const QWidget *arrow : arrows) {
        QVERIFY(shape.contains(arrow->pos() + QPoint(50, 50))); // the arrow's middle
        QVERIFY(!shape.contains(arrow->pos() + QPoint(3, 3))); // a transparent corner of its image
        QVERIFY(!shape.contains(arrow->pos() + QPoint(50, 115))); // beside it
    }
    QCOMPARE(shape.contains(QPoint(960, 540)), message);
    // Above and below the text, and outside the labels.
    QVERIFY(!shape.contains(QPoint(960, 300)) && !shape.contains(QPoint(960, 800)));
    QVERIFY(!shape.contains(QPoint(115, 540)) && !shape.contains(QPoint(1805, 540)));

    const QImage image = gui.grab().toImage();
    if (message) {
        // The backdrop is opaque: the red text stays readable without a compositor.
        // It is taken whole, as what the shape holds besides the arrows: a region's
        // rectangles are cut at the heights where the arrows begin and end.
        QRegion rest = shape;
        for (const QWidget *arrow : arrows)
            rest -= arrow->geometry();
        const QRect backdrop = rest.boundingRect();
        QVERIFY(backdrop.contains(QPoint(960, 540)));
        QVERIFY(backdrop.width() > 200);
        QCOMPARE(image.pixelColor(backdrop.left() + 2, backdrop.center().y()), QColor(Qt::white));
        QCOMPARE(image.pixelColor(backdrop.center().x(), backdrop.top() + 2), QColor(Qt::white));
    } else {
        QCOMPARE(image.pixelColor(960, 540).alpha(), 0);
    }
}

QTEST_MAIN(TestEyeGui)
#include "tst_eyegui.moc"
