// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/eyetrackingplugin.h"

#include "eyetrack/trackingsession.h"

std::unique_ptr<eyetrack::Session> EyeTrackingPlugin::createSession(const eyetrack::SessionContext &context)
{
    // Each call builds a new session that the caller owns; the factory keeps no pointer.
    return std::make_unique<eyetrack::TrackingSession>(context);
}
