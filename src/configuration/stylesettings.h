#pragma once

#include <QString>

// The colour settings ("color/focus", "color/blur", "color/opacity", "color/text")
// as the painting code needs them. Values are read from the settings store once
// and kept until invalidate(), which whoever writes those settings in this process
// must call (the settings dialog does).
class StyleSettings
{
public:
    static QString focusColor();
    static QString blurColor();
    static QString textColor();
    static float opacity();

    static void invalidate();
    // Incremented by every invalidate(); lets caches below this one notice changes.
    static quint64 generation();
};
