#include "configuration/stylesettings.h"

#include "configuration/settingskeys.h"

#include <QMutex>
#include <QSettings>

namespace {
struct Cache
{
    QMutex mutex;
    bool valid = false;
    quint64 generation = 1;
    QString focus, blur, text;
    float opacity = 0.0f;
};

Cache &cache()
{
    static Cache c;
    return c;
}

// Returns a locked, filled cache.
template<typename F>
auto read(F getter)
{
    Cache &c = cache();
    QMutexLocker locker(&c.mutex);
    if (!c.valid) {
        QSettings settings;
        c.focus = SettingsKeys::text(settings, SettingsKeys::FocusColor);
        c.blur = SettingsKeys::text(settings, SettingsKeys::BlurColor);
        c.text = SettingsKeys::text(settings, SettingsKeys::TextColor);
        c.opacity = SettingsKeys::number(settings, SettingsKeys::Opacity);
        c.valid = true;
    }
    return getter(c);
}
} // namespace

QString StyleSettings::focusColor()
{
    return read([](const Cache &c) { return c.focus; });
}

QString StyleSettings::blurColor()
{
    return read([](const Cache &c) { return c.blur; });
}

QString StyleSettings::textColor()
{
    return read([](const Cache &c) { return c.text; });
}

float StyleSettings::opacity()
{
    return read([](const Cache &c) { return c.opacity; });
}

void StyleSettings::invalidate()
{
    Cache &c = cache();
    QMutexLocker locker(&c.mutex);
    c.valid = false;
    ++c.generation;
}

quint64 StyleSettings::generation()
{
    Cache &c = cache();
    QMutexLocker locker(&c.mutex);
    return c.generation;
}
