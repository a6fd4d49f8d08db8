#include "actions/zoomaction.h"

#include "actions/logging.h"
#include "app/maincontroller.h"
#include "navigation/abstractitem.h"
#include "navigation/itembuilder.h"
#include "navigation/layer.h"
#include "platform/logsink.h"

ZoomAction::ZoomAction(const QDomElement &actionElement)
{
    LogSink::write(
        lcActions(), LogSink::Debug, QStringLiteral("ZoomAction::ZoomAction(const QDomElement & actionElement)"));
    load(actionElement);
}

void ZoomAction::load(const QDomElement &element)
{
    m_isZoom = element.attribute(QStringLiteral("isZoom")).toUInt(nullptr, 10) != 0;
}

void ZoomAction::exec(MainController &controller)
{
    LogSink::write(lcActions(), LogSink::Debug, QStringLiteral("ZoomAction::exec"));
    // The layer's focused cell, not a menu entry that may be in front of it.
    AbstractItem *item = controller.currentLayerItem();
    if (!item)
        return;

    QList<AbstractItem *> items;
    if (m_isZoom)
        ItemBuilder::zoomIn(controller.configuration(), item->box(), items);
    else
        ItemBuilder::zoomOut(controller.configuration(), item->box(), items);
    if (items.isEmpty())
        return;

    Layer *layer = controller.currentLayer();
    layer->initialize(items); // deletes item and, for a grid cell, its box
    controller.showScene(layer);
}
