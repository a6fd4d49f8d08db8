// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Fills in the missing user settings with their defaults (run once at start-up,
// before anything reads them). The file is written only when a key is missing
// or stored empty, and never when it could not be read; false, with the reason in
// *error, when a write was needed and failed (the file is then as it was).
bool writeDefaultSettings(QString *error = nullptr);
