// SPDX-License-Identifier: GPL-3.0-or-later
// The eye-tracking module linked into a test suite: the program's loader finds
// it among the static plugins, as it finds the module file in a real run.
#include <QtPlugin>

Q_IMPORT_PLUGIN(EyeTrackingPlugin)
