// SPDX-License-Identifier: GPL-3.0-or-later

#include "navigation/layer.h"

#include "configuration/box.h"
#include "configuration/boxaction.h"
#include "navigation/abstractitem.h"
#include "navigation/focusnavigator.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {
constexpr int TerminateTimeoutMs = 30000;
}

Layer::Layer(const ProgramContext &context, QObject *processKeeper)
    : AbstractScene(context.program)
    , m_context(context)
    , m_processKeeper(processKeeper)
{
}

Layer::~Layer()
{
    delete m_navigationAction;
    m_navigationAction = nullptr;
    releaseProcess();
    // The items point to the controls: they go first.
    clearItems();
}

void Layer::replaceItems(const QList<AbstractItem *> &items, std::unique_ptr<Box> controls)
{
    initialize(items); // the old items, which may point to the old controls, go here
    m_controls = std::move(controls);
}

void Layer::initialize(const QList<AbstractItem *> &items)
{
    if (!items.isEmpty()) {
        // An entry is null when its box had an unknown type: the first real one decides.
        for (AbstractItem *item : items) {
            if (item) {
                m_type = int(item->box()->type());
                break;
            }
        }
        if (!m_navigationAction)
            m_navigationAction = BoxAction::openMenu(QStringLiteral("Navigation"));
    }
    AbstractScene::initialize(items);
}

QRect Layer::region() const
{
    return m_context.region;
}

BoxAction *Layer::handleKey(int key)
{
    if (!focusedItem())
        return nullptr;
    switch (key) {
    case Qt::Key_Left:
        return FocusNavigator::stepBack(*this).leftRow ? m_navigationAction : nullptr;
    case Qt::Key_Right:
        return FocusNavigator::stepForward(*this).leftRow ? m_navigationAction : nullptr;
    case Qt::Key_Up:
        FocusNavigator::searchUp(*this);
        break;
    case Qt::Key_Down:
        FocusNavigator::searchDown(*this);
        break;
    default:
        break;
    }
    return nullptr;
}

void Layer::attachProcess(QProcess *process)
{
    if (process == m_process)
        return;
    releaseProcess();
    m_process = process;
    if (!m_process)
        return;
    m_process->setParent(this);
    connect(m_process, &QProcess::errorOccurred, this, &Layer::on_processError);
    connect(m_process, &QProcess::finished, this, &Layer::on_processFinished);
}

void Layer::on_processError(QProcess::ProcessError)
{
    emitEnded();
}

void Layer::on_processFinished(int, QProcess::ExitStatus)
{
    emitEnded();
}

void Layer::emitEnded()
{
    QPointer<Layer> self(this);
    m_inProcessSignal = true;
    Q_EMIT programEnded();
    // The receiver may have destroyed this layer.
    if (self)
        m_inProcessSignal = false;
}

void Layer::releaseProcess()
{
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    disconnect(process, nullptr, this, nullptr);
    if (process->state() != QProcess::NotRunning) {
        // Asked to end, and waited for from the event loop: it lives on under
        // its keeper (whose end kills it if it comes first), is killed when it
        // has not ended within the limit, and is deleted once it has.
        QObject *keeper = m_processKeeper ? m_processKeeper : QCoreApplication::instance();
        process->setParent(keeper);
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QTimer::singleShot(TerminateTimeoutMs, process, [process] { process->kill(); });
        process->terminate();
        return;
    }
    if (m_inProcessSignal) {
        // Destroyed from inside one of the process's own signals: it must outlive
        // that emission.
        process->setParent(nullptr);
        process->deleteLater();
    } else {
        delete process;
    }
}
