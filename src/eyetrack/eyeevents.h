// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eyetrack/eyetracktypes.h"

#include <QObject>

namespace eyetrack {

// The one source of everything the eye tracker has to tell: it lives in the main
// thread and the worker emits on it, so every receiver there gets queued calls in
// the order emitted.
class EyeEvents : public QObject
{
    Q_OBJECT

public:
    explicit EyeEvents(QObject *parent = nullptr);

    // TOP, RIGHT, BOTTOM, LEFT and UNKNOWN emit looked(); any other value emits
    // nothing.
    void emitLook(int direction);
    // BLINK_DOUBLE emits blinked(); any other value emits nothing (the windows
    // report any closed eye as a double blink, and one closed eye was never a
    // command).
    void emitBlink(int state);
    // A blink window in which the eyes were open most of the time.
    void emitOpen();

Q_SIGNALS:
    // A look to one side (TOP, RIGHT, BOTTOM, LEFT) or at the screen (UNKNOWN).
    void looked(eyetrack::Direction direction);
    // The eyes closed over a blink window: a validation.
    void blinked();
    // The eyes were open over a blink window: a closure, if any, has ended.
    void opened();
    // The calibration's help: on at its start, off at its end.
    void calibrating(bool on);
    // The verdict of an eyes-problem window: eyes missing in most frames.
    void eyesProblem(bool problem);
    // No frame from the camera: it cannot be opened, or it stopped delivering.
    void cameraMissing();
    // The camera delivers frames again after cameraMissing().
    void cameraBack();
};

} // namespace eyetrack
