#include "app/defaultsettings.h"

#include "configuration/settingskeys.h"

#include <QList>
#include <QPair>
#include <QSettings>
#include <QVariant>

namespace {
// Qt's INI back-end (the native store on Linux and other Unix systems) writes the
// group "general" as "[%General]" and reads that section back as "General", so
// at the next start every "general/..." key would look missing: the defaults
// would overwrite the user's grid size and the language would never be read.
// Bring such keys back under "general" before anything reads them; the case-
// insensitive stores (Windows registry, macOS) have nothing to repair.
void restoreGeneralGroup(QSettings &settings)
{
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    if (settings.format() != QSettings::IniFormat)
        return;
#endif
    settings.beginGroup(QStringLiteral("General"));
    QList<QPair<QString, QVariant>> values;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        values.append({ key, settings.value(key) });
    settings.endGroup();
    if (values.isEmpty())
        return;

    settings.remove(QStringLiteral("General"));
    for (const auto &entry : std::as_const(values)) {
        const QString key = QStringLiteral("general/") + entry.first;
        if (!settings.contains(key)) // a value set in this run wins
            settings.setValue(key, entry.second);
    }
}

// A value is rewritten only when its string form is empty (missing or stored empty).
template<typename T>
void writeIfEmpty(QSettings &settings, const SettingsKeys::Key<T> &key)
{
    if (settings.value(key.name()).toString().isEmpty())
        settings.setValue(key.name(), QVariant::fromValue(key.defaultValue));
}

void writeIfEmpty(QSettings &settings, const SettingsKeys::TextKey &key)
{
    if (settings.value(key.name()).toString().isEmpty())
        settings.setValue(key.name(), QString::fromLatin1(key.defaultValue));
}
} // namespace

void writeDefaultSettings()
{
    using namespace SettingsKeys;
    QSettings settings;
    restoreGeneralGroup(settings);

    // Only a stored empty string becomes en_US: a missing language stays missing so
    // that the system locale decides.
    const QVariant language = settings.value(Language.name());
    if (language.isValid() && language == QVariant(QString()))
        settings.setValue(Language.name(), QString::fromLatin1(Language.defaultValue));
    writeIfEmpty(settings, SquareNumber);
    writeIfEmpty(settings, CustomCheck);
    writeIfEmpty(settings, CustomXmlPath);
    // No keyboard profile until one is chosen; a chosen one is never touched.
    if (!settings.contains(Profile.name()))
        settings.setValue(Profile.name(), QString::fromLatin1(Profile.defaultValue));

    writeIfEmpty(settings, FocusColor);
    writeIfEmpty(settings, BlurColor);
    writeIfEmpty(settings, Opacity);
    writeIfEmpty(settings, TextColor);

    writeIfEmpty(settings, ServerPort);
    writeIfEmpty(settings, PasswordCheck);
    // The key exists after the first start; an existing value is never touched.
    if (!settings.contains(Password.name()))
        settings.setValue(Password.name(), QString::fromLatin1(Password.defaultValue));

    settings.sync();
}
