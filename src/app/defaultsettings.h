#pragma once

// Fills in the missing user settings with their defaults (run once at start-up,
// before anything reads them).
void writeDefaultSettings();
