// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the program sees of eye tracking: a session made by a factory that the
// eye-tracking module provides. Header-only, so that the program can use it
// without linking the tracker (and OpenCV), which is loaded on first use.

#include <QString>
#include <QtPlugin>

#include <memory>

class QObject;
class QWidget;
class KeySender;

namespace eyetrack {

// What a session works with; everything outlives the session.
struct SessionContext
{
    // The overlay, hidden while a message of the feedback window is on screen.
    QWidget *view = nullptr;
    // Sends the keys that looks and blinks stand for; required.
    KeySender *keys = nullptr;
    // The camera: a device index ("0", "1"...) or the path of a video file that
    // stands for one. Empty means camera 0.
    QString camera;
    // Closed eyes validate again every blink window while they stay closed;
    // false gives one validation per closure ("eyetrack/repeatValidate").
    bool repeatValidate = true;
};

// Eye tracking for the whole run: one worker thread at a time, its feedback
// window, and the keys its looks and blinks stand for. Every call is made in the
// thread that made the session. Destroying a running session stops its worker
// and waits for it.
class Session
{
public:
    virtual ~Session() = default;

    // What the next enable works with (the camera may have changed since the
    // session was made); a running worker keeps what it started with.
    virtual void setContext(const SessionContext &context) = 0;
    // Starts the worker with the data folder (its "resources") given; while the
    // previous worker is still ending, starts again once it has ended.
    virtual void enable(const QString &dataDirectory) = 0;
    // Stops the worker; the overlay the feedback window hid comes back.
    virtual void disable() = 0;
    // Stops the worker because navigation stopped: the overlay stays hidden.
    virtual void stopWithNavigation() = 0;

    // Whether a worker is running or ending.
    virtual bool isRunning() const = 0;
    // The feedback window and the tracker while running; null otherwise.
    virtual QWidget *window() const = 0;
    virtual QObject *tracker() const = 0;
};

// The entry point of the eye-tracking module.
class SessionFactory
{
public:
    virtual ~SessionFactory() = default;
    virtual std::unique_ptr<Session> createSession(const SessionContext &context) = 0;
};

} // namespace eyetrack

#define VEK_EYETRACK_FACTORY_IID "vek.eyetrack.SessionFactory/4"
Q_DECLARE_INTERFACE(eyetrack::SessionFactory, VEK_EYETRACK_FACTORY_IID)
