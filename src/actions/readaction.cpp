#include "actions/readaction.h"

#include "actions/logging.h"
#include "app/maincontroller.h"
#include "platform/logsink.h"

#include <QThread>

ReadAction::ReadAction(const QDomElement &actionElement)
{
    LogSink::write(
        lcActions(), LogSink::Debug, QStringLiteral("ReadAction::ReadAction(const QDomElement & actionElement)"));
    load(actionElement);
}

void ReadAction::load(const QDomElement &element)
{
    if (element.hasAttribute(QStringLiteral("time")))
        m_time = element.attribute(QStringLiteral("time")).toUInt(nullptr, 10);
}

void ReadAction::exec(MainController &controller)
{
    LogSink::write(lcActions(), LogSink::Debug, QStringLiteral("ReadAction::exec"));
    View &view = controller.view();
    // The wait blocks the GUI thread: the overlay must be off the screen first.
    view.hideAndFlush();
    if (m_time != 0)
        QThread::msleep(m_time);
    view.showOverlay();
}
