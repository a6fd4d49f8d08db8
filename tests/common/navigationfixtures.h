// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "configuration/box.h"
#include "navigation/abstractitem.h"
#include "navigation/abstractscene.h"
#include "navigation/itemfactory.h"

#include <QDomDocument>
#include <QList>
#include <QRect>
#include <QString>
#include <QTest>

#include <memory>
#include <vector>

namespace navtest {

// A box as a file describes it: type, rectangle (x, y, width, height) and, when
// given, the attributes of its "style" element, e.g. R"(focusColor="#ff0000")".
inline QDomDocument boxDocument(quint32 type, const QRect &r, const QString &styleAttributes = QString())
{
    QString xml = QStringLiteral("<box type=\"%1\" x=\"%2\" y=\"%3\" width=\"%4\" height=\"%5\">")
                      .arg(type)
                      .arg(r.x())
                      .arg(r.y())
                      .arg(r.width())
                      .arg(r.height());
    if (!styleAttributes.isNull())
        xml += QStringLiteral("<style %1/>").arg(styleAttributes);
    xml += QStringLiteral("</box>");
    QDomDocument document;
    if (!document.setContent(xml))
        qFatal("bad box fixture: %s", qPrintable(xml));
    return document;
}

// Boxes kept by the test, as the configuration keeps its boxes.
class BoxStore
{
public:
    Box *add(quint32 type, const QRect &r, const QString &styleAttributes = QString())
    {
        m_boxes.push_back(std::make_unique<Box>(boxDocument(type, r, styleAttributes).documentElement()));
        return m_boxes.back().get();
    }

private:
    std::vector<std::unique_ptr<Box>> m_boxes;
};

// Items for boxes of one type, one per rectangle, in order.
inline QList<AbstractItem *> itemsFor(
    BoxStore &store, quint32 type, const QList<QRect> &rects, const QString &styleAttributes = QString())
{
    QList<AbstractItem *> items;
    for (const QRect &r : rects)
        items << createItem(store.add(type, r, styleAttributes));
    return items;
}

// A 3 x 3 grid of 100 x 100 cells at the origin, row by row.
inline QList<QRect> grid3x3()
{
    QList<QRect> rects;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rects << QRect(column * 100, row * 100, 100, 100);
    return rects;
}

// Every key from every cell of the 3 x 3 grid: start index, key, index reached,
// and whether a layer reports that the step left the row.
inline void gridMoveTable()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("leavesRow");

    struct Row
    {
        int start;
        int key;
        int expected;
        bool leavesRow;
    };
    const Row rows[] = {
        // Left: previous cell; the first of a row goes to the end of the row above.
        { 0, Qt::Key_Left, 8, true },
        { 1, Qt::Key_Left, 0, false },
        { 2, Qt::Key_Left, 1, false },
        { 3, Qt::Key_Left, 2, true },
        { 4, Qt::Key_Left, 3, false },
        { 5, Qt::Key_Left, 4, false },
        { 6, Qt::Key_Left, 5, true },
        { 7, Qt::Key_Left, 6, false },
        { 8, Qt::Key_Left, 7, false },
        // Right: next cell; the last of a row goes to the start of the next one.
        { 0, Qt::Key_Right, 1, false },
        { 1, Qt::Key_Right, 2, false },
        { 2, Qt::Key_Right, 3, true },
        { 3, Qt::Key_Right, 4, false },
        { 4, Qt::Key_Right, 5, false },
        { 5, Qt::Key_Right, 6, true },
        { 6, Qt::Key_Right, 7, false },
        { 7, Qt::Key_Right, 8, false },
        { 8, Qt::Key_Right, 0, true },
        // Up: the cell above; from the top row the previous cell (no wrap in the column).
        { 0, Qt::Key_Up, 8, false },
        { 1, Qt::Key_Up, 0, false },
        { 2, Qt::Key_Up, 1, false },
        { 3, Qt::Key_Up, 0, false },
        { 4, Qt::Key_Up, 1, false },
        { 5, Qt::Key_Up, 2, false },
        { 6, Qt::Key_Up, 3, false },
        { 7, Qt::Key_Up, 4, false },
        { 8, Qt::Key_Up, 5, false },
        // Down: the cell below; from the bottom row the top of the same column.
        { 0, Qt::Key_Down, 3, false },
        { 1, Qt::Key_Down, 4, false },
        { 2, Qt::Key_Down, 5, false },
        { 3, Qt::Key_Down, 6, false },
        { 4, Qt::Key_Down, 7, false },
        { 5, Qt::Key_Down, 8, false },
        { 6, Qt::Key_Down, 0, false },
        { 7, Qt::Key_Down, 1, false },
        { 8, Qt::Key_Down, 2, false },
    };
    for (const Row &row : rows) {
        const char *name = row.key == Qt::Key_Left ? "left"
            : row.key == Qt::Key_Right             ? "right"
            : row.key == Qt::Key_Up                ? "up"
                                                   : "down";
        QTest::addRow("%d %s", row.start, name) << row.start << row.key << row.expected << row.leavesRow;
    }
}

inline int focusedIndex(const AbstractScene &scene)
{
    return scene.itemList().indexOf(scene.focusedItem());
}

} // namespace navtest
