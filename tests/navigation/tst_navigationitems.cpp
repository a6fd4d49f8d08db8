// SPDX-License-Identifier: GPL-3.0-or-later
// Navigation items: geometry, the item made for each box type, who owns the box,
// focus colours and painting.

#include "configuration/box.h"
#include "configuration/stylesettings.h"
#include "navigation/abstractitem.h"
#include "navigation/controlitem.h"
#include "navigation/customitem.h"
#include "navigation/defaultitem.h"
#include "navigation/imagecache.h"
#include "navigation/itemfactory.h"
#include "navigation/menu.h"
#include "navigation/menuitem.h"
#include "navigationfixtures.h"
#include "testsupport.h"

#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTest>

namespace {

// A box that reports its own destruction.
class TrackedBox : public Box
{
public:
    // Used with depth 0 for the grid cell, the one kind of box in these tests that is not built
    // from an XML element.
    TrackedBox(quint16 depth, const QRect &rect, bool *deleted)
        : Box(depth, rect)
        , m_deleted(deleted)
    {
    }
    TrackedBox(const QDomElement &element, bool *deleted)
        : Box(element)
        , m_deleted(deleted)
    {
    }
    // Sets the flag through the pointer, so the bool has to outlive the box. The test declares it
    // before the box and reads it after the scene is gone.
    ~TrackedBox() override { *m_deleted = true; }

private:
    bool *m_deleted;
};

// Paints the scene without a view. Source and target are the same rectangle, so one scene unit is
// one pixel and tests can read pixels at item coordinates; whatever no item covers stays white.
QImage render(QGraphicsScene &scene, const QSize &size = QSize(400, 300))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    scene.render(&painter, area, area);
    return image;
}

// Bounding rectangle of the pixels of one colour.
QRect pixelsOf(const QImage &image, QRgb colour)
{
    // Starts as a null rectangle, and uniting that with another gives the other one. If no pixel
    // matches, the result stays empty, which callers test with isEmpty().
    QRect found;
    // The mask drops the alpha byte, so only red, green and blue are compared, and they must match
    // exactly: blended edge pixels do not count.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
                found |= QRect(x, y, 1, 1);
    return found;
}

// Full opacity keeps the painted pixels equal to these colours, without any of the white
// background mixed in.
const QString kColours = QStringLiteral(R"(focusColor="#ff0000" blurColor="#0000ff" opacity="1")");

} // namespace

// Items are checked at two levels: directly, through their properties, and painted, by putting
// them in a Menu, calling render() and reading pixels. Boxes of type 0 are allocated with new
// because their item deletes them; for other types the box must outlive the item, so the store, or
// the test itself, keeps it.
class NavigationItemsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void geometry_data();
    void geometry();
    void createItemByType_data();
    void createItemByType();
    void onlyGridItemsOwnTheirBox_data();
    void onlyGridItemsOwnTheirBox();
    void focusColoursFollowTheFocus();
    void defaultStyleShowsChangedSettingsAtNextFocusChange();
    void imageIsCentredUnscaled();
    void textPlacement_data();
    void textPlacement();
    void roundedCorners_data();
    void roundedCorners();
    void imageFileDecodedOnce();
};

void NavigationItemsTest::geometry_data()
{
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QRectF>("expected");

    // Built from inclusive corners: 0 to 639 is 640 wide and 0 to 479 is 480 high, so the item
    // must not lose a pixel in the conversion to QRectF.
    QTest::newRow("grid cell") << 0u << QRect(QPoint(0, 0), QPoint(639, 479)) << QRectF(0, 0, 640, 480);
    QTest::newRow("custom box") << 1u << QRect(100, 200, 400, 160) << QRectF(100, 200, 400, 160);
    QTest::newRow("menu entry") << 2u << QRect(-20, 5, 1, 1) << QRectF(-20, 5, 1, 1);
}

void NavigationItemsTest::geometry()
{
    QFETCH(quint32, type);
    QFETCH(QRect, box);
    QFETCH(QRectF, expected);
    vektest::IsolatedEnvironment env;

    navtest::BoxStore store;
    // The item made below deletes a type 0 box, so that one must not be in the store as well, or
    // it would be deleted twice.
    Box *b = type == 0 ? new Box(0, box) : store.add(type, box, kColours);
    std::unique_ptr<AbstractItem> item(createItem(b));
    QVERIFY(item);
    QCOMPARE(item->box(), b);
    QCOMPARE(item->rect(), expected);
    QCOMPARE(item->boundingRect(), expected);
    // The position stays at the origin and the rectangle carries the placement, so item and scene
    // coordinates are the same.
    QCOMPARE(item->pos(), QPointF(0, 0));
    // Compares the whole flag set: an additional flag fails the test just as a missing one does.
    QCOMPARE(item->flags(), QGraphicsItem::GraphicsItemFlags(QGraphicsItem::ItemIsFocusable));
    QVERIFY(!item->parentItem());
    // The item is in no scene yet and cannot have the focus, so it starts with the blur colour.
    QCOMPARE(item->currentColor(), b->style().blurColor());
}

void NavigationItemsTest::createItemByType_data()
{
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QString>("expectedClass");

    QTest::newRow("grid cell") << 0u << "DefaultItem";
    QTest::newRow("custom box") << 1u << "CustomItem";
    QTest::newRow("menu entry") << 2u << "MenuItem";
    QTest::newRow("control") << 3u << "ControlItem";
    // For a type without an item class createItem() returns null, which the test sees as an empty
    // class name.
    QTest::newRow("type 4") << 4u << QString();
    QTest::newRow("type 42") << 42u << QString();
}

void NavigationItemsTest::createItemByType()
{
    QFETCH(quint32, type);
    QFETCH(QString, expectedClass);
    vektest::IsolatedEnvironment env;

    navtest::BoxStore store;
    Box *b = type == 0 ? new Box(0, QRect(0, 0, 10, 10)) : store.add(type, QRect(0, 0, 10, 10));
    QCOMPARE(b->type(), type);
    std::unique_ptr<AbstractItem> item(createItem(b));

    // Stays empty when createItem() gave null, since a dynamic_cast of null is null and no branch
    // is taken.
    QString actualClass;
    if (dynamic_cast<DefaultItem *>(item.get()))
        actualClass = QStringLiteral("DefaultItem");
    else if (dynamic_cast<CustomItem *>(item.get()))
        actualClass = QStringLiteral("CustomItem");
    else if (dynamic_cast<MenuItem *>(item.get()))
        actualClass = QStringLiteral("MenuItem");
    else if (dynamic_cast<ControlItem *>(item.get()))
        actualClass = QStringLiteral("ControlItem");
    QCOMPARE(actualClass, expectedClass);
    // Checks both directions: the warning has to appear for unknown types and must be absent for
    // known ones.
    QCOMPARE(env.logContains(QStringLiteral("WARNING: Box de type Inconnu")), expectedClass.isEmpty());
    // Without an item nobody would delete the type 0 box, which is not in the store.
    if (!item && type == 0)
        delete b;
}

void NavigationItemsTest::onlyGridItemsOwnTheirBox_data()
{
    QTest::addColumn<quint32>("type");
    QTest::addColumn<bool>("owned");

    QTest::newRow("grid cell") << 0u << true;
    QTest::newRow("custom box") << 1u << false;
    QTest::newRow("menu entry") << 2u << false;
}

void NavigationItemsTest::onlyGridItemsOwnTheirBox()
{
    QFETCH(quint32, type);
    QFETCH(bool, owned);
    vektest::IsolatedEnvironment env;

    bool deleted = false;
    const QDomDocument document = navtest::boxDocument(type, QRect(0, 0, 50, 50));
    TrackedBox *box = type == 0 ? new TrackedBox(0, QRect(0, 0, 50, 50), &deleted)
                                : new TrackedBox(document.documentElement(), &deleted);
    QCOMPARE(box->type(), type);

    // Deleted by its scene, as the scenes do with their items.
    {
        // The inner block ends the life of the scene, and with it that of the item, before the
        // flag is read.
        Menu scene(QStringLiteral("owner"));
        scene.initialize({ createItem(box) });
    }
    QCOMPARE(deleted, owned);
    // The item left this box alone, so the test frees it. Doing so for an owned box would delete
    // it a second time.
    if (!owned)
        delete box;
}

void NavigationItemsTest::focusColoursFollowTheFocus()
{
    vektest::IsolatedEnvironment env;
    navtest::BoxStore store;
    Menu scene(QStringLiteral("colours"));
    const QList<AbstractItem *> items = { createItem(store.add(2, QRect(0, 0, 100, 100), kColours)),
        createItem(store.add(2, QRect(200, 0, 100, 100), kColours)) };
    scene.initialize(items);

    // No key has been sent yet: initialize() alone focuses the first item, so that one is red and
    // the other blue.
    QImage image = render(scene);
    QCOMPARE(items[0]->currentColor(), QStringLiteral("#ff0000"));
    QCOMPARE(items[1]->currentColor(), QStringLiteral("#0000ff"));
    QCOMPARE(image.pixel(50, 50), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(250, 50), qRgb(0, 0, 255));
    // x 150 lies in the gap between the boxes, which end at 100 and start at 200, so the
    // background must show there.
    QCOMPARE(image.pixel(150, 50), qRgb(255, 255, 255));
    // The outline is the painter's default black pen.
    QCOMPARE(image.pixel(0, 50), qRgb(0, 0, 0));

    // One move has to change both items: the one left turns blue and the one reached turns red.
    scene.handleKey(Qt::Key_Right);
    image = render(scene);
    QCOMPARE(scene.focusedItem(), items[1]);
    QCOMPARE(image.pixel(50, 50), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(250, 50), qRgb(255, 0, 0));
}

void NavigationItemsTest::defaultStyleShowsChangedSettingsAtNextFocusChange()
{
    vektest::IsolatedEnvironment env;
    vektest::setSetting(QStringLiteral("color/focus"), QStringLiteral("#00ff00"));
    vektest::setSetting(QStringLiteral("color/blur"), QStringLiteral("#0000ff"));
    vektest::setSetting(QStringLiteral("color/opacity"), 1.0);
    // Must follow the writes above and precede the creation of the boxes, so that their styles are
    // taken from the new settings.
    StyleSettings::invalidate();

    Menu scene(QStringLiteral("grid"));
    // These boxes get no style attributes, so their colours come from the settings. Their items
    // own them.
    const QList<AbstractItem *> items
        = { createItem(new Box(0, QRect(0, 0, 100, 100))), createItem(new Box(0, QRect(100, 0, 100, 100))) };
    scene.initialize(items);
    QCOMPARE(render(scene).pixel(50, 50), qRgb(0, 255, 0));

    vektest::setSetting(QStringLiteral("color/focus"), QStringLiteral("yellow"));
    StyleSettings::invalidate();
    // Nothing changes until the focus does.
    QCOMPARE(items[0]->currentColor(), QStringLiteral("#00ff00"));

    // Two moves, because the colour is taken when the focus changes: after Right alone, item 0
    // would show its blur colour. Left brings the focus back and with it the new focus colour.
    scene.handleKey(Qt::Key_Right);
    scene.handleKey(Qt::Key_Left);
    // currentColor() returns the setting as it was written, here a colour name; the pixel check
    // below shows that the name is also painted correctly.
    QCOMPARE(items[0]->currentColor(), QStringLiteral("yellow"));
    const QImage image = render(scene);
    QCOMPARE(image.pixel(50, 50), qRgb(255, 255, 0));
    QCOMPARE(image.pixel(150, 50), qRgb(0, 0, 255));
}

void NavigationItemsTest::imageIsCentredUnscaled()
{
    vektest::IsolatedEnvironment env;
    QImage picture(40, 20, QImage::Format_ARGB32);
    // The box is white in both focus states, so green pixels can only come from the picture.
    picture.fill(QColor(0, 255, 0));
    const QString path = env.filePath(QStringLiteral("picture.png"));
    QVERIFY(picture.save(path));

    navtest::BoxStore store;
    Menu scene(QStringLiteral("image"));
    scene.initialize({ createItem(store.add(2, QRect(100, 100, 200, 100),
        QStringLiteral(R"(focusColor="#ffffff" blurColor="#ffffff" opacity="1" imagePath="%1")")
            .arg(path))) });

    const QImage image = render(scene);
    // Centred in the 200 x 100 box at (100, 100): x = 100 + (200 - 40) / 2 = 180 and y = 100 +
    // (100 - 20) / 2 = 140. The size stays 40 x 20.
    QCOMPARE(pixelsOf(image, qRgb(0, 255, 0)), QRect(180, 140, 40, 20));
}

void NavigationItemsTest::textPlacement_data()
{
    QTest::addColumn<bool>("withImage");
    QTest::newRow("text only: centred") << false;
    QTest::newRow("with image: along the bottom") << true;
}

void NavigationItemsTest::textPlacement()
{
    QFETCH(bool, withImage);
    vektest::IsolatedEnvironment env;
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(QColor(0, 255, 0));
    const QString path = env.filePath(QStringLiteral("picture.png"));
    QVERIFY(picture.save(path));

    // Magenta occurs nowhere else in the scene, so pixelsOf() finds the text alone. Smoothed glyph
    // edges blend with the white and are missed, hence the tolerances in the checks below.
    QString style = QStringLiteral(R"(focusColor="#ffffff" blurColor="#ffffff" opacity="1" )"
                                   R"(text="HHHH" font="DejaVu Sans" fontSize="12" textColor="#ff00ff")");
    if (withImage)
        style += QStringLiteral(R"( imagePath="%1")").arg(path);
    navtest::BoxStore store;
    Menu scene(QStringLiteral("text"));
    scene.initialize({ createItem(store.add(2, QRect(100, 100, 200, 100), style)) });

    const QImage image = render(scene);
    const QRect text = pixelsOf(image, qRgb(255, 0, 255));
    QVERIFY2(!text.isEmpty(), "no text drawn");
    // Centred horizontally in both cases.
    QVERIFY2(qAbs(text.center().x() - 200) <= 2, qPrintable(QString::number(text.center().x())));
    if (withImage) {
        // Below the image, close to the bottom edge.
        QVERIFY2(text.top() >= 160, qPrintable(QString::number(text.top())));
        // The box ends at row 199, so the lowest text pixel must be in its last 15 rows without
        // leaving the box.
        QVERIFY2(text.bottom() >= 185 && text.bottom() <= 199, qPrintable(QString::number(text.bottom())));
        // The same rectangle as in imageIsCentredUnscaled(): adding text must not push the image
        // up.
        QCOMPARE(pixelsOf(image, qRgb(0, 255, 0)), QRect(180, 140, 40, 20));
    } else {
        // The middle of the box is 100 + 100 / 2 = 150.
        QVERIFY2(qAbs(text.center().y() - 150) <= 3, qPrintable(QString::number(text.center().y())));
    }
}

void NavigationItemsTest::roundedCorners_data()
{
    QTest::addColumn<bool>("rounded");
    QTest::newRow("square") << false;
    QTest::newRow("rounded") << true;
}

void NavigationItemsTest::roundedCorners()
{
    QFETCH(bool, rounded);
    vektest::IsolatedEnvironment env;
    navtest::BoxStore store;
    Menu scene(QStringLiteral("corners"));
    // The leading space in the appended attribute separates it from the last one in kColours.
    scene.initialize({ createItem(store.add(2, QRect(100, 100, 200, 100),
        kColours + (rounded ? QStringLiteral(R"( rounded="true")") : QString()))) });
    const QImage image = render(scene);
    // A corner radius of 15 leaves the corner pixels a few pixels in unfilled.
    QCOMPARE(image.pixel(103, 103) == qRgb(255, 0, 0), !rounded);
    // The centres of this pixel and of (103, 103) are 3.5 from both nearest edges, so 11.5 from
    // the centre of the corner arc on each axis. That is a distance of about 16.3, just outside
    // the radius of 15.
    QCOMPARE(image.pixel(296, 196) == qRgb(255, 0, 0), !rounded);
    QCOMPARE(image.pixel(200, 150), qRgb(255, 0, 0));
    // The edge midpoints are on the shape either way (inside the outline).
    QCOMPARE(image.pixel(200, 102), qRgb(255, 0, 0));
}

void NavigationItemsTest::imageFileDecodedOnce()
{
    vektest::IsolatedEnvironment env;
    QImage picture(10, 10, QImage::Format_ARGB32);
    picture.fill(QColor(0, 255, 0));
    const QString path = env.filePath(QStringLiteral("shared.png"));
    QVERIFY(picture.save(path));
    // No file exists at this path yet; the test saves one there near the end.
    const QString missing = env.filePath(QStringLiteral("missing.png"));

    navtest::BoxStore store;
    Menu scene(QStringLiteral("cache"));
    const QString withImage = kColours + QStringLiteral(R"( imagePath="%1")");
    // Two items share a path and the third points at the missing file, so the scene has three
    // images but two distinct paths.
    scene.initialize({ createItem(store.add(2, QRect(0, 0, 50, 50), withImage.arg(path))),
        createItem(store.add(2, QRect(100, 0, 50, 50), withImage.arg(path))),
        createItem(store.add(2, QRect(200, 0, 50, 50), withImage.arg(missing))) });

    // The count runs on through the whole process, and earlier tests have painted images too, so
    // only the difference is checked.
    const quint64 before = ImageCache::loadCount();
    QImage image;
    // Five paints of three items ask for an image 15 times. Moving the focus in between shows that
    // a change of colour does not cause another load.
    for (int i = 0; i < 5; ++i) {
        image = render(scene);
        scene.handleKey(Qt::Key_Right);
    }
    // One decoding per path, the missing one included, however many paints.
    QCOMPARE(ImageCache::loadCount() - before, quint64(2));
    // Each 10 x 10 picture is centred in a 50 x 50 box, so they cover x 20 to 29 and 120 to 129.
    // The rectangle around both is 129 - 20 + 1 = 110 wide.
    QCOMPARE(pixelsOf(image, qRgb(0, 255, 0)), QRect(20, 20, 110, 10));
    QVERIFY(pixelsOf(image.copy(200, 0, 50, 50), qRgb(0, 255, 0)).isEmpty());

    // A new path is honoured at the next paint.
    ImageCache::clear();
    QVERIFY(picture.save(missing));
    image = render(scene);
    // The third picture now covers x 220 to 229, which widens the rectangle to 229 - 20 + 1 = 210.
    QCOMPARE(pixelsOf(image, qRgb(0, 255, 0)), QRect(20, 20, 210, 10));
}

QTEST_MAIN(NavigationItemsTest)
#include "tst_navigationitems.moc"
