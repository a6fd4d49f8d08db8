// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/trackingsession.h"

#include "eyetrack/eyekeybridge.h"
#include "eyetrack/eyetrack.h"
#include "eyetrack/feedbackwindow.h"
#include "eyetrack/logging.h"
#include "eyetrack/workerthread.h"

#include <QThread>

namespace eyetrack {

TrackingSession::TrackingSession(const SessionContext &context)
    : context(context)
{
    // The callback object serves every activation: connect the session once.
    connect(&eyeCallbacks, &EyeEvents::looked, this, &TrackingSession::onLooked);
    connect(&eyeCallbacks, &EyeEvents::blinked, this, &TrackingSession::onBlinked);
    connect(&eyeCallbacks, &EyeEvents::opened, this, [this] {
        if (keyBridge)
            keyBridge->opened();
    });
    connect(&eyeCallbacks, &EyeEvents::calibrating, this, &TrackingSession::onCalibrating);
}

TrackingSession::~TrackingSession()
{
    // A worker still running (quitting with eye tracking on) is stopped and
    // waited for: no thread may be destroyed while it runs.
    if (eyeThread) {
        restartPending = false;
        m_tracker->stopTracker();
        cleanup();
    }
}

QWidget *TrackingSession::window() const
{
    return eyeGui;
}

QObject *TrackingSession::tracker() const
{
    return m_tracker;
}

void TrackingSession::setContext(const SessionContext &next)
{
    context = next;
}

void TrackingSession::enable(const QString &data)
{
    if (eyeThread) {
        // The previous worker has not ended yet: never two workers on one camera.
        qCInfo(lcEyeTrack).noquote() << QStringLiteral(
            "Eye tracking restarts once the previous worker has ended.");
        dataDirectory = data;
        restartPending = true;
        restoreView = false;
        m_tracker->stopTracker();
        return;
    }
    dataDirectory = data;
    eyeThread = new WorkerThread;
    m_tracker = new EyeTrack(&eyeCallbacks, data, nullptr);
    m_tracker->setSource(context.camera);
    eyeGui = new FeedbackWindow(data, context.view);
    keyBridge = new EyeKeyBridge(*context.keys);
    keyBridge->setRepeatValidate(context.repeatValidate);
    helpShown = false;
    restoreView = false;

    connect(&eyeCallbacks, &EyeEvents::cameraMissing, eyeGui, &FeedbackWindow::showNoCamera);
    connect(&eyeCallbacks, &EyeEvents::cameraBack, eyeGui, &FeedbackWindow::hideNoCamera);
    connect(&eyeCallbacks, &EyeEvents::eyesProblem, eyeGui, &FeedbackWindow::showEyesProblem);

    m_tracker->moveToThread(eyeThread);
    connect(eyeThread, &QThread::started, m_tracker, &EyeTrack::runTracker);
    // quit() is thread-safe; called directly it also works while the main loop
    // is not running (quitting).
    connect(m_tracker, &EyeTrack::finished, eyeThread, &QThread::quit, Qt::DirectConnection);
    connect(eyeThread, &QThread::finished, this, &TrackingSession::cleanup);
    eyeThread->start(QThread::InheritPriority);
}

void TrackingSession::disable()
{
    if (!m_tracker)
        return;
    restartPending = false;
    restoreView = true;
    m_tracker->stopTracker();
}

void TrackingSession::stopWithNavigation()
{
    if (!m_tracker)
        return;
    // The overlay is hidden on purpose now: the feedback window must not bring
    // it back.
    if (eyeGui)
        eyeGui->forgetHiddenView();
    restoreView = false;
    restartPending = false;
    m_tracker->stopTracker();
}

void TrackingSession::cleanup()
{
    if (!eyeThread)
        return;
    // The thread has announced its end; let it finish for good before its
    // objects go. The tracker is deleted here, in this thread, once its worker
    // has ended: every stop request (disable, stopWithNavigation, a new enable,
    // the destructor) is made in this thread too, so none can reach a deleted
    // tracker, and none is made once it is gone.
    eyeThread->join();
    delete m_tracker;
    delete eyeThread;
    // What this window hid, the window of a restart takes over, so that the
    // last one to go brings the overlay back.
    const bool viewHiddenHere = eyeGui && eyeGui->isViewHidden();
    if (eyeGui && restoreView)
        eyeGui->restoreView();
    delete eyeGui;
    delete keyBridge;
    m_tracker = nullptr;
    eyeThread = nullptr;
    eyeGui = nullptr;
    keyBridge = nullptr;
    helpShown = false;
    restoreView = false;
    if (restartPending) {
        restartPending = false;
        enable(dataDirectory);
        if (viewHiddenHere && eyeGui)
            eyeGui->adoptHiddenView();
    }
}

void TrackingSession::onLooked(Direction direction)
{
    if (eyeGui)
        eyeGui->showLook(direction);
    if (!helpShown && keyBridge)
        keyBridge->look(direction);
}

void TrackingSession::onBlinked()
{
    if (!helpShown && keyBridge)
        keyBridge->blink();
}

void TrackingSession::onCalibrating(bool on)
{
    if (eyeGui)
        eyeGui->showHelp(on);
    helpShown = on;
}

} // namespace eyetrack
