#pragma once

#include "eyetrack/eyetracktypes.h"

#include <QObject>

namespace eyetrack {

// The one source of everything the eye tracker has to tell: it lives in the main
// thread and the worker emits on it, so every receiver there gets queued calls in
// the order emitted.
class eyes_actions_callback : public QObject
{
    Q_OBJECT

public:
    explicit eyes_actions_callback(QObject *parent = nullptr);

    // TOP, RIGHT, BOTTOM, LEFT and UNKNOWN emit their look signal; any other
    // value emits nothing.
    void emit_look(int direction);
    // BLINK_LEFT, BLINK_RIGHT and BLINK_DOUBLE emit their blink signal; any other
    // value emits nothing.
    void emit_blink(int state);

Q_SIGNALS:
    void Sig_BlinkLeft();
    void Sig_BlinkRight();
    void Sig_BlinkDouble();
    void Sig_LookTop();
    void Sig_LookRight();
    void Sig_LookBottom();
    void Sig_LookLeft();
    void Sig_LookUnknown();
    void Sig_DisplayHelp(bool status);
    void Sig_EyesProblem(bool status);
    void Sig_No_Device();
    // The camera delivers frames again after Sig_No_Device().
    void Sig_Device_Back();
};

} // namespace eyetrack
