// SPDX-License-Identifier: GPL-3.0-or-later
// The data users get out of the box: the compiled-in images and the menus of the
// data tree beside the program.
#include "actions/cancelaction.h"
#include "actions/closeaction.h"
#include "actions/execmenuaction.h"
#include "actions/popmenuaction.h"
#include "actions/quitaction.h"
#include "actions/readaction.h"
#include "actions/registration.h"
#include "actions/zoomaction.h"
#include "configuration/box.h"
#include "configuration/configuration.h"
#include "testsupport.h"

#include <QImage>
#include <QSet>
#include <QSettings>
#include <QTest>

#include <typeinfo>

namespace {
// The action types an action stands for, ExecMenu children included.
void collectTypes(IAction *action, QSet<QString> &types, QStringList &menuIds)
{
    if (!action)
        return;
    types.insert(QString::fromLatin1(typeid(*action).name()));
    if (auto *pop = dynamic_cast<PopMenuAction *>(action))
        menuIds << pop->menuId();
    if (auto *execMenu = dynamic_cast<ExecMenuAction *>(action)) {
        for (IAction *child : execMenu->children())
            collectTypes(child, types, menuIds);
    }
}

template<typename T> QString typeName()
{
    return QString::fromLatin1(typeid(T).name());
}
} // namespace

class TestShippedData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerActionTypes(); }

    void images_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        const struct
        {
            const char *folder;
            const char *names;
            QSize size;
        } table[] = {
            { "action", "doubleClick keyboard read simpleClick", { 50, 50 } },
            { "action", "zoomIn zoomOut", { 48, 48 } },
            { "home", "home switch", { 50, 50 } },
            { "home", "listing multimedia", { 100, 50 } },
            { "menu", "bookmark exit mail music text video", { 50, 50 } },
            { "menu", "quit", { 50, 51 } },
            { "menu", "cancel", { 48, 48 } },
            { "menu", "internet youtube", { 100, 50 } },
            { "software", "calc firefox notepad++ wmp", { 50, 50 } },
            { "settings", "color network parameter program", { 96, 96 } },
        };
        for (const auto &row : table) {
            for (const QString &name : QString::fromLatin1(row.names).split(QLatin1Char(' '))) {
                const QString path
                    = QStringLiteral(":/images/%1/%2.png").arg(QLatin1String(row.folder), name);
                QTest::newRow(qPrintable(path)) << path << row.size;
            }
        }
        QTest::newRow("tray icon") << ":/images/systray-transparent-32x32.png" << QSize(32, 32);
    }

    void images()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), size);
        // A picture, not an empty canvas: some opaque pixels, some of them dark
        // (the outline) and some light.
        int opaque = 0, dark = 0, light = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() < 200)
                    continue;
                ++opaque;
                dark += c.lightness() < 80 ? 1 : 0;
                light += c.lightness() > 150 ? 1 : 0;
            }
        }
        QVERIFY(opaque > image.width() * image.height() / 10);
        QVERIFY(dark > 0 || light > 0);
    }

    void trayIconHasATransparentGround()
    {
        const QImage icon(QStringLiteral(":/images/systray-transparent-32x32.png"));
        QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(icon.pixelColor(31, 31).alpha(), 0);
    }

    void menus()
    {
        vektest::IsolatedEnvironment env;
        vektest::setSetting(QStringLiteral("general/language"), QStringLiteral("fr_FR"));
        Configuration configuration(vektest::buildDir() + QStringLiteral("/bin"));
        QVERIFY(!env.logContains(QStringLiteral("xml file not valid")));
        QVERIFY(!env.logContains(QStringLiteral("schema.xsd not")));

        const QMap<QString, QList<Box *>> &menus = configuration.menus();
        for (const char *id : { "Home", "Event", "Navigation" })
            QVERIFY2(menus.contains(QLatin1String(id)), id);

        QSet<QString> types;
        QStringList menuIds;
        const QRect small(0, 0, 1280, 1024);
        for (auto it = menus.constBegin(); it != menus.constEnd(); ++it) {
            QRect bounds;
            for (Box *box : it.value()) {
                const QString where = it.key() + QStringLiteral(" at ") + QString::number(box->rect().x())
                    + QLatin1Char(',') + QString::number(box->rect().y());
                QCOMPARE(box->type(), quint32(Box::MenuEntry));
                QVERIFY2(box->action(), qPrintable(where));
                QVERIFY2(!box->style().text().isEmpty(), qPrintable(where));
                QVERIFY2(box->style().fontSize() >= 20, qPrintable(where));
                if (!box->style().imagePath().isEmpty())
                    QVERIFY2(!QImage(box->style().imagePath()).isNull(), qPrintable(where));
                collectTypes(IAction::of(box->action()), types, menuIds);
                bounds |= box->rect();
            }
            // Usable on a 1280 x 1024 screen: the view centres the menu.
            QVERIFY2(
                bounds.width() <= small.width() && bounds.height() <= small.height(), qPrintable(it.key()));
        }
        for (const QString &id : std::as_const(menuIds))
            QVERIFY2(menus.contains(id), qPrintable(QStringLiteral("no menu ") + id));

        for (const QString &type : { typeName<ZoomAction>(), typeName<ReadAction>(), typeName<CancelAction>(),
                 typeName<CloseAction>(), typeName<QuitAction>(), typeName<PopMenuAction>(),
                 typeName<ExecMenuAction>() })
            QVERIFY2(types.contains(type), qPrintable(type));
    }

    void menusSpeakFrench()
    {
        vektest::IsolatedEnvironment env;
        vektest::setSetting(QStringLiteral("general/language"), QStringLiteral("fr_FR"));
        Configuration french(vektest::buildDir() + QStringLiteral("/bin"));
        vektest::setSetting(QStringLiteral("general/language"), QStringLiteral("en_US"));
        Configuration english(vektest::buildDir() + QStringLiteral("/bin"));
        const Box *homeFr = french.menus().value(QStringLiteral("Home")).value(1);
        const Box *homeEn = english.menus().value(QStringLiteral("Home")).value(1);
        QVERIFY(homeFr && homeEn);
        QCOMPARE(homeEn->style().text(), QStringLiteral("Pointer"));
        QCOMPARE(homeFr->style().text(), QStringLiteral("Pointeur"));
    }
};

QTEST_MAIN(TestShippedData)
#include "tst_shippeddata.moc"
