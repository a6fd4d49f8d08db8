// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Runs one input through the menu and box loader the way the fuzzer does, for
// the fuzzer itself and for the unit test that replays its findings.
//
// The input is the content of one file in the "menus" folder of a program tree
// (with the shipped schema, so validation runs too). The configuration is loaded
// as at start-up; then every menu and program list becomes a scene, which is
// painted, steered with every key and zoomed in and out of at each focused box.
// The loader's promises are checked on the way: every box kept lies within the
// coordinate range, no file gives more boxes than the bound, and every region
// and item rectangle stays within what those boxes can span.

#include "actions/clickaction.h"
#include "configuration/box.h"
#include "configuration/configuration.h"
#include "navigation/abstractitem.h"
#include "navigation/itembuilder.h"
#include "navigation/layer.h"
#include "navigation/menu.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <functional>

struct MenuLoaderExercise
{
    bool ok = true; // every promise held
    int boxes = 0; // boxes kept, children included
    int scenes = 0;
};

namespace menuloaderexercise {

// The program tree under root: root/bin is the program's folder.
inline QString appDir(const QString &root)
{
    return root + QStringLiteral("/bin");
}

// Writes the tree's fixed parts once: the program folder and the schema.
inline bool prepareTree(const QString &root, const QString &schemaPath)
{
    QDir().mkpath(appDir(root));
    QDir().mkpath(root + QStringLiteral("/share/vek/config/menus"));
    QDir().mkpath(root + QStringLiteral("/share/vek/common"));
    const QString schema = root + QStringLiteral("/share/vek/common/schema.xsd");
    return QFile::exists(schema) || QFile::copy(schemaPath, schema);
}

inline int countBoxes(const QList<Box *> &boxes, const std::function<void(const Box *)> &visit)
{
    int count = 0;
    for (const Box *box : boxes) {
        visit(box);
        count += 1 + countBoxes(box->children(), visit);
    }
    return count;
}

inline bool rectWithin(const QRectF &r, qreal limit)
{
    return r.left() >= -limit && r.top() >= -limit && r.right() <= limit && r.bottom() <= limit;
}

} // namespace menuloaderexercise

inline MenuLoaderExercise exerciseMenuLoader(const uint8_t *data, size_t size, const QString &root)
{
    using namespace menuloaderexercise;
    MenuLoaderExercise outcome;
    auto check = [&outcome](bool condition) {
        if (!condition)
            outcome.ok = false;
        return condition;
    };

    const QString path = root + QStringLiteral("/share/vek/config/menus/fuzz.xml");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return outcome;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    const Configuration configuration(appDir(root));
    const qreal limit = Box::kCoordinateLimit;
    const auto checkBox = [&](const Box *box) {
        const QRect &r = box->rect();
        check(box->type() != Box::GridCell);
        check(box->fitsCoordinateRange());
        check(r.left() >= -limit && r.left() <= limit && r.right() >= -limit && r.right() <= limit);
        check(r.top() >= -limit && r.top() <= limit && r.bottom() >= -limit && r.bottom() <= limit);
        const QPoint centre = ClickAction::centreOf(r);
        check(centre.x() >= qMin(r.left(), r.right()) && centre.x() <= qMax(r.left(), r.right()));
    };
    for (const auto *map : { &configuration.menus(), &configuration.programs() }) {
        for (const QList<Box *> &boxes : *map) {
            const int count = countBoxes(boxes, checkBox);
            check(count <= Configuration::kMaxBoxes);
            outcome.boxes += count;
        }
    }

    QImage canvas(64, 48, QImage::Format_ARGB32_Premultiplied);
    const auto steer = [&](AbstractScene &scene) {
        ++outcome.scenes;
        const QRect region = scene.region();
        // Items span at most the coordinate range (grid cells: the region given).
        check(rectWithin(QRectF(region), 2 * limit + 2));
        {
            QPainter painter(&canvas);
            painter.scale(0.01, 0.01);
            for (AbstractItem *item : scene.itemList()) {
                check(rectWithin(item->rect(), 2 * limit + 2));
                item->paint(&painter, nullptr, nullptr);
            }
        }
        const int keys[] = { Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up, Qt::Key_Return,
            Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left };
        for (const int key : keys) {
            scene.handleKey(key);
            AbstractItem *focused = scene.focusedItem();
            if (!focused)
                continue;
            // Zooming makes fresh items (grid cells die with theirs).
            QList<AbstractItem *> zoomed;
            ItemBuilder::zoomIn(configuration, focused->box(), zoomed);
            ItemBuilder::zoomOut(configuration, focused->box(), zoomed);
            qDeleteAll(zoomed);
        }
    };

    for (auto it = configuration.menus().cbegin(); it != configuration.menus().cend(); ++it) {
        QList<AbstractItem *> items;
        ItemBuilder::menuItems(configuration, it.key(), items);
        Menu menu(it.key());
        menu.initialize(items);
        steer(menu);
    }
    for (auto it = configuration.programs().cbegin(); it != configuration.programs().cend(); ++it) {
        ProgramContext context;
        context.program = it.key();
        context.region = QRect(0, 0, 64, 48);
        Layer layer(context, nullptr);
        QList<AbstractItem *> items;
        ItemBuilder::programItems(configuration, context, items);
        layer.initialize(items);
        steer(layer);
    }
    QFile::remove(path);
    return outcome;
}
