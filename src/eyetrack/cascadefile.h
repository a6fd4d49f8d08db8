// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

namespace eyetrack {

// The file a detection cascade is read from. Debian's opencv-data installs the
// cascades (systemFile: where the build found them) and the eye tracker reads
// them there instead of shipping copies; a tree installed where that file is
// absent reads the copy in its own data tree (dataTreeFile).
QByteArray cascadeFile(const QString &systemFile, const QString &dataTreeFile);

} // namespace eyetrack
