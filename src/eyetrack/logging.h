// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>
#include <QString>

// The eye tracker logs through its own category, "vek.eyetrack", which the
// program's log receives (QT_LOGGING_RULES can silence it).
Q_DECLARE_LOGGING_CATEGORY(lcEyeTrack)

namespace eyetrack {

inline void logInfo(const QString &message)
{
    qCInfo(lcEyeTrack, "%s", qUtf8Printable(message));
}

inline void logWarning(const QString &message)
{
    qCWarning(lcEyeTrack, "%s", qUtf8Printable(message));
}

inline void logError(const QString &message)
{
    qCCritical(lcEyeTrack, "%s", qUtf8Printable(message));
}

} // namespace eyetrack
