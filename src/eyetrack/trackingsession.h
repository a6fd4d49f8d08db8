// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eyetrack/eyeevents.h"
#include "eyetrack/session.h"

#include <QObject>

namespace eyetrack {

class EyeTrack;
class FeedbackWindow;
class WorkerThread;
class EyeKeyBridge;

// The eye-tracking session of the module: the worker thread and its tracker, the
// feedback window, the key bridge and the calibration help state. Looks light the
// feedback window's arrows; looks and blinks become keys unless the calibration
// help is on screen.
class TrackingSession : public QObject, public Session
{
    Q_OBJECT

public:
    explicit TrackingSession(const SessionContext &context);
    ~TrackingSession() override;

    void setContext(const SessionContext &context) override;
    void enable(const QString &dataDirectory) override;
    void disable() override;
    void stopWithNavigation() override;
    bool isRunning() const override { return eyeThread != nullptr; }
    QWidget *window() const override;
    QObject *tracker() const override;

private Q_SLOTS:
    void onLooked(eyetrack::Direction direction);
    void onBlinked();
    void onCalibrating(bool on);
    void cleanup();

private:
    SessionContext context;
    QString dataDirectory;
    WorkerThread *eyeThread = nullptr;
    EyeTrack *m_tracker = nullptr;
    EyeEvents eyeCallbacks;
    EyeKeyBridge *keyBridge = nullptr;
    FeedbackWindow *eyeGui = nullptr;
    bool helpShown = false;
    // Enable chosen while the previous worker was still ending: start again once
    // it has.
    bool restartPending = false;
    // Eye tracking was disabled (not stopped with navigation): the overlay that
    // the feedback window hid comes back.
    bool restoreView = false;
};

} // namespace eyetrack
