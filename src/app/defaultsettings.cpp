#include "app/defaultsettings.h"

#include <QSettings>
#include <QVariant>

namespace {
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
