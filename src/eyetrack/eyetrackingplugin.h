// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eyetrack/session.h"

#include <QObject>

// The eye-tracking module's entry point, found by the program's plugin loader
// (or linked in, as a static plugin, by the tests).
class EyeTrackingPlugin : public QObject, public eyetrack::SessionFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VEK_EYETRACK_FACTORY_IID)
    Q_INTERFACES(eyetrack::SessionFactory)

public:
    std::unique_ptr<eyetrack::Session> createSession(const eyetrack::SessionContext &context) override;
};
