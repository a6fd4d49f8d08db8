#pragma once

#include <QString>

// Fills in the missing user settings with their defaults (run once at start-up,
// before anything reads them).
void writeDefaultSettings();

// The name of the keyboard profile chosen in the settings dialog, made current
// again at the next start; empty when none is chosen.
inline QString chosenProfileSettingKey()
{
    return QStringLiteral("general/profile");
}
