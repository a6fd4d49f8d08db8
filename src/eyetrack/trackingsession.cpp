#include "eyetrack/trackingsession.h"

#include "eyetrack/eyesactionscallbackfunc.h"
#include "eyetrack/eyetrack.h"
#include "eyetrack/gui.h"
#include "eyetrack/logging.h"
#include "eyetrack/qthreadex.h"

#include <QThread>

namespace eyetrack {

TrackingSession::TrackingSession(const SessionContext &context)
    : context(context)
{
    // The callback object serves every activation: connect the session once.
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_BlinkLeft, this, &TrackingSession::Slt_BlinkLeft);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_BlinkRight, this, &TrackingSession::Slt_BlinkRight);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_BlinkDouble, this, &TrackingSession::Slt_BlinkDouble);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_LookLeft, this, &TrackingSession::Slt_LookLeft);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_LookRight, this, &TrackingSession::Slt_LookRight);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_LookBottom, this, &TrackingSession::Slt_LookBottom);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_LookTop, this, &TrackingSession::Slt_LookTop);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_LookUnknown, this, &TrackingSession::Slt_LookUnknown);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_DisplayHelp, this, &TrackingSession::Slt_DisplayHelp);
}

TrackingSession::~TrackingSession()
{
    // A worker still running (quitting with eye tracking on) is stopped and
    // waited for: no thread may be destroyed while it runs.
    if (eyeThread) {
        restartPending = false;
        m_tracker->stop_tracker();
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

void TrackingSession::enable(const QString &data)
{
    if (eyeThread) {
        // The previous worker has not ended yet: never two workers on one camera.
        logInfo(QStringLiteral("Eye tracking restarts once the previous worker has ended."));
        dataDirectory = data;
        restartPending = true;
        restoreView = false;
        m_tracker->stop_tracker();
        return;
    }
    dataDirectory = data;
    eyeThread = new QThreadEx;
    m_tracker = new EyeTrack(&eyeCallbacks, data, nullptr);
    eyeGui = new Gui(data, context.view);
    keyBridge = new eyes_actions_callback_func(context.injector);
    helpShown = false;
    restoreView = false;

    connect(&eyeCallbacks, &eyes_actions_callback::Sig_No_Device, eyeGui, &Gui::Slt_DisplayNoDevice);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_Device_Back, eyeGui, &Gui::Slt_HideNoDevice);
    connect(&eyeCallbacks, &eyes_actions_callback::Sig_EyesProblem, eyeGui, &Gui::Slt_DisplayEyesProblem);

    m_tracker->moveToThread(eyeThread);
    connect(eyeThread, &QThread::started, m_tracker, &EyeTrack::run_tracker);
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
    m_tracker->stop_tracker();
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
    m_tracker->stop_tracker();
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

void TrackingSession::Slt_LookLeft()
{
    if (eyeGui)
        eyeGui->Update(LEFT);
    if (!helpShown && keyBridge)
        keyBridge->Slt_LookLeft();
}

void TrackingSession::Slt_LookRight()
{
    if (eyeGui)
        eyeGui->Update(RIGHT);
    if (!helpShown && keyBridge)
        keyBridge->Slt_LookRight();
}

void TrackingSession::Slt_LookTop()
{
    if (eyeGui)
        eyeGui->Update(TOP);
    if (!helpShown && keyBridge)
        keyBridge->Slt_LookTop();
}

void TrackingSession::Slt_LookBottom()
{
    if (eyeGui)
        eyeGui->Update(BOTTOM);
    if (!helpShown && keyBridge)
        keyBridge->Slt_LookBottom();
}

void TrackingSession::Slt_LookUnknown()
{
    if (eyeGui)
        eyeGui->Update(UNKNOWN);
    if (!helpShown && keyBridge)
        keyBridge->Slt_LookUnknown();
}

void TrackingSession::Slt_BlinkLeft()
{
    if (!helpShown && keyBridge)
        keyBridge->Slt_BlinkLeft();
}

void TrackingSession::Slt_BlinkRight()
{
    if (!helpShown && keyBridge)
        keyBridge->Slt_BlinkRight();
}

void TrackingSession::Slt_BlinkDouble()
{
    if (!helpShown && keyBridge)
        keyBridge->Slt_BlinkDouble();
}

void TrackingSession::Slt_DisplayHelp(bool status)
{
    if (eyeGui)
        eyeGui->Slt_DisplayHelp(status);
    helpShown = status;
}

} // namespace eyetrack
