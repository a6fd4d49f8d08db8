#include "app/defaultsettings.h"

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
void writeIfEmpty(QSettings &settings, const QString &key, const QVariant &value)
{
    if (settings.value(key).toString().isEmpty())
        settings.setValue(key, value);
}
} // namespace

void writeDefaultSettings()
{
    QSettings settings;
    restoreGeneralGroup(settings);

    settings.beginGroup(QStringLiteral("general"));
    // Only a stored empty string becomes en_US: a missing language stays missing so
    // that the system locale decides.
    const QVariant language = settings.value(QStringLiteral("language"));
    if (language.isValid() && language == QVariant(QString()))
        settings.setValue(QStringLiteral("language"), QStringLiteral("en_US"));
    writeIfEmpty(settings, QStringLiteral("squareNumber"), 3);
    writeIfEmpty(settings, QStringLiteral("customCheck"), true);
    writeIfEmpty(settings, QStringLiteral("customXMLPath"), QStringLiteral("./config/"));
    settings.endGroup();
    // No keyboard profile until one is chosen; a chosen one is never touched.
    if (!settings.contains(chosenProfileSettingKey()))
        settings.setValue(chosenProfileSettingKey(), QString());

    settings.beginGroup(QStringLiteral("color"));
    writeIfEmpty(settings, QStringLiteral("focus"), QStringLiteral("#aa0022"));
    writeIfEmpty(settings, QStringLiteral("blur"), QStringLiteral("#624768"));
    writeIfEmpty(settings, QStringLiteral("opacity"), 0.5);
    writeIfEmpty(settings, QStringLiteral("text"), QStringLiteral("#ffffff"));
    settings.endGroup();

    settings.beginGroup(QStringLiteral("server"));
    writeIfEmpty(settings, QStringLiteral("port"), QStringLiteral("5900"));
    writeIfEmpty(settings, QStringLiteral("passwordCheckBox"), false);
    // The key exists after the first start; an existing value is never touched.
    if (!settings.contains(QStringLiteral("password")))
        settings.setValue(QStringLiteral("password"), QString());
    settings.endGroup();

    settings.sync();
}
