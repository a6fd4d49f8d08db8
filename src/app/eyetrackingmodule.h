// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

namespace eyetrack {
class SessionFactory;
}

// Finds the eye-tracking module and loads it, once, at its first use: a plugin
// linked into the program when there is one, else the module file in the
// program's module folders. Until then nothing of the tracker (nor of OpenCV)
// is in the process.
class EyeTrackingModule
{
public:
    // The module's file name ("libvekeyetracking.so" on Linux).
    static QString fileName();
    // Where the module is looked for, first to last: the folder beside the
    // program (bin/../lib/vek, in the build tree as once installed), then the
    // installation's own.
    static QStringList searchPaths();
    // Replaces the folders looked in (empty: the default ones again).
    static void setSearchPaths(const QStringList &paths);

    // The module's factory, loaded at the first call; null when no module could
    // be loaded, after one log line naming the files tried and why they failed.
    static eyetrack::SessionFactory *factory();
};
