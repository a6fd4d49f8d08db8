#include "configuration/box.h"

#include "actions/iaction.h"
#include "app/log.h"

#include <QDomDocument>

Box::Box(const QDomElement &element, Box *parent)
    : m_parent(parent)
{
    load(element);
}

Box::Box(quint16 depth, const QRect &rect)
    : m_type(GridCell)
    , m_depth(depth)
    , m_rect(rect)
{
    // Validating a grid cell opens the menu "Event".
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("action"));
    element.setAttribute(QStringLiteral("id"), QStringLiteral("PopMenu"));
    element.setAttribute(QStringLiteral("MenuId"), QStringLiteral("Event"));
    m_action = IDomFactory::createInstance(element);
}

Box::~Box()
{
    qDeleteAll(m_children);
    delete m_action;
}

void Box::load(const QDomElement &element)
{
    if (element.hasAttribute(QStringLiteral("type"))) {
        m_type = element.attribute(QStringLiteral("type")).toUInt(nullptr, 10);
        // Type 0 is the grid cell the program makes for itself: its item would own
        // and delete a box that belongs to the configuration. A file box is never
        // one, so it is taken as a custom box.
        if (m_type == GridCell) {
            Log::instance()->log(Log::Warning,
                                 QStringLiteral("Box of type 0 (\"%1\") in a file, read as type 1")
                                     .arg(element.attribute(QStringLiteral("type"))));
            m_type = CustomBox;
        }
    }
    if (element.hasAttribute(QStringLiteral("x")))
        m_rect.setLeft(element.attribute(QStringLiteral("x")).toInt(nullptr, 10));
    if (element.hasAttribute(QStringLiteral("y")))
        m_rect.setTop(element.attribute(QStringLiteral("y")).toInt(nullptr, 10));
    if (element.hasAttribute(QStringLiteral("width")))
        m_rect.setRight(m_rect.left() + element.attribute(QStringLiteral("width")).toInt(nullptr, 10) - 1);
    if (element.hasAttribute(QStringLiteral("height")))
        m_rect.setBottom(m_rect.top() + element.attribute(QStringLiteral("height")).toInt(nullptr, 10) - 1);

    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement child = node.toElement();
        if (child.isNull())
            continue;
        const QString tag = child.tagName();
        if (tag == QLatin1String("action")) {
            delete m_action; // the last action element wins
            m_action = IDomFactory::createInstance(child);
        } else if (tag == QLatin1String("style")) {
            m_style = BoxStyle(child);
        } else if (tag == QLatin1String("children")) {
            for (QDomNode n = child.firstChild(); !n.isNull(); n = n.nextSibling()) {
                const QDomElement sub = n.toElement();
                if (!sub.isNull() && sub.tagName() == QLatin1String("box"))
                    m_children.append(new Box(sub, this));
            }
        }
    }
}
