// SPDX-License-Identifier: GPL-3.0-or-later

#include "configuration/languages.h"

#include "configuration/settingsstore.h"

namespace {
// Cuts at the first underscore, then at the first hyphen, so "fr_CA", "fr-CA" and "FR" all give
// "fr".
QString languagePart(const QString &localeName)
{
    return localeName.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
}

// Built on the first call, so it does not depend on the order in which static objects are
// initialised. Callers assign through the reference.
QString &currentLanguage()
{
    static QString language;
    return language;
}
} // namespace

namespace Languages {

QStringList shipped()
{
    return { QStringLiteral("en_US"), QStringLiteral("fr_FR") };
}

QString shippedFor(const QString &localeName)
{
    const QStringList languages = shipped();
    if (languages.contains(localeName))
        return localeName;
    const QString language = languagePart(localeName);
    for (const QString &candidate : languages) {
        if (languagePart(candidate) == language)
            return candidate;
    }
    // An empty or unknown name ends here; first() needs shipped() to hold at least one entry.
    return languages.first();
}

QString current()
{
    const QString &chosen = currentLanguage();
    // Empty means that nothing was chosen; the settings are then asked again on each call.
    return chosen.isEmpty() ? shippedFor(SettingsStore::instance().language()) : chosen;
}

void setCurrent(const QString &language)
{
    currentLanguage() = language;
}

QString codeOf(const QString &localeName)
{
    return languagePart(localeName);
}

} // namespace Languages
