// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The colour settings ("color/focus", "color/blur", "color/opacity", "color/text")
// as the painting code needs them, from the settings store (which reads the file
// only when it has changed).
class StyleSettings
{
public:
    static QString focusColor();
    static QString blurColor();
    static QString textColor();
    static float opacity();

    // Reads the settings again, even when the file looks unchanged.
    static void invalidate();
    // Changes whenever the settings may have changed; lets caches below this one
    // notice changes.
    static quint64 generation();
};
