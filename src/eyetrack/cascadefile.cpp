// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/cascadefile.h"

#include "eyetrack/logging.h"

#include <QFile>
#include <QFileInfo>

namespace eyetrack {

// Picks the cascade path by probing the disk: an existing system file wins, otherwise the data
// tree path is returned, after a warning but unchanged, even when no file is there.
QByteArray cascadeFile(const QString &systemFile, const QString &dataTreeFile)
{
    if (!systemFile.isEmpty() && QFileInfo(systemFile).isFile())
        return QFile::encodeName(systemFile);
    if (!QFileInfo(dataTreeFile).isFile())
        qCWarning(lcEyeTrack).noquote() << QStringLiteral("No cascade at ") + systemFile
                + QStringLiteral(" (Debian's opencv-data) nor at ") + dataTreeFile;
    return QFile::encodeName(dataTreeFile);
}

} // namespace eyetrack
