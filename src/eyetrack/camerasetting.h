#pragma once

#include <QSettings>
#include <QString>

namespace eyetrack {

// The camera the eye tracker reads: the setting "eyetrack/camera", a device
// number or a video file path ("0" when unset or blank).
inline QString configuredCamera()
{
    const QString value
        = QSettings().value(QStringLiteral("eyetrack/camera"), QStringLiteral("0")).toString().trimmed();
    return value.isEmpty() ? QStringLiteral("0") : value;
}

} // namespace eyetrack
