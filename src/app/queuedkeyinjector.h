// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "app/commandratelimiter.h"
#include "platform/keysender.h"

class ActionQueue;

// The key sender the EEG and gaze bridges type through: the desktop's input,
// except that a key pressed while an action is in progress (the overlay hidden
// for a click, a program being started) is held by the queue and sent once the
// action has ended, so that it reaches the overlay as the user meant, never the
// window the action was clicking. The bridges are outside input: together they
// type at most maxCommandsPerSecond keys a second, the others are dropped (the
// keyboard does not come this way and is not bounded).
class QueuedKeyInjector : public KeySender
{
public:
    // target must outlive the injector.
    QueuedKeyInjector(KeySender &target, ActionQueue &queue,
        int maxCommandsPerSecond = CommandRateLimiter::kDefaultPerSecond,
        CommandRateLimiter::Clock clock = {});

    void setMaxCommandsPerSecond(int maxCommandsPerSecond)
    {
        m_limiter.setMaxPerSecond(maxCommandsPerSecond);
    }
    const CommandRateLimiter &limiter() const { return m_limiter; }

    // True when the key was sent or is held to be sent; false when it was
    // dropped (over the bound, or too many held already).
    bool pressKey(int code) override;

private:
    KeySender &m_target;
    ActionQueue &m_queue;
    CommandRateLimiter m_limiter;
};
