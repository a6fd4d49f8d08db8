#include "configuration/settingskeys.h"

#include "configuration/settingsvalue.h"

#include <QLocale>
#include <QSettings>

namespace SettingsKeys {

QString text(const QSettings &settings, const TextKey &key)
{
    return settings.value(key.name()).toString();
}

QString textOrDefault(const QSettings &settings, const TextKey &key)
{
    const QString value = settings.value(key.name()).toString().trimmed();
    return value.isEmpty() ? QString::fromLatin1(key.defaultValue) : value;
}

int number(const QSettings &settings, const Key<int> &key)
{
    return SettingsValue::toInt(settings.value(key.name()));
}

float number(const QSettings &settings, const Key<double> &key)
{
    return SettingsValue::toFloat(settings.value(key.name()));
}

QString language(const QSettings &settings)
{
    return settings.value(Language.name(), QLocale::system().name()).toString();
}

} // namespace SettingsKeys
