#include "app/translations.h"

#include "app/log.h"
#include "app/logging.h"
#include "configuration/settingskeys.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

namespace {

const QString kEnglish = QStringLiteral("en_US");

void logOutcome(bool loaded, const QString &baseName)
{
    if (loaded)
        Log::instance()->log(
            lcApp(), Log::Info, QStringLiteral("Translation ") + baseName + QStringLiteral(" loaded"));
    else
        Log::instance()->log(lcApp(), Log::Warning, QStringLiteral("Failed to load translation ") + baseName);
}

// Looks in "../share/vek/translations" and "./translations" (from the working
// directory), then in the data tree beside the program.
bool loadProgramTranslation(QTranslator &translator, const QString &baseName)
{
    const QStringList folders { QStringLiteral("../share/vek/translations"), QStringLiteral("./translations"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vek/translations") };
    for (const QString &folder : folders) {
        if (translator.load(baseName, folder))
            return true;
    }
    return false;
}

QString languagePart(const QString &localeName)
{
    return localeName.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
}

} // namespace

namespace Translations {

QStringList shippedLanguages()
{
    return { kEnglish, QStringLiteral("fr_FR") };
}

QString shippedLanguageFor(const QString &localeName)
{
    const QStringList shipped = shippedLanguages();
    if (shipped.contains(localeName))
        return localeName;
    const QString language = languagePart(localeName);
    for (const QString &candidate : shipped) {
        if (languagePart(candidate) == language)
            return candidate;
    }
    return kEnglish;
}

QString chosenLanguage()
{
    return SettingsKeys::language(QSettings());
}

void load(QTranslator &qtTranslator, QTranslator &vekTranslator, const QString &language)
{
    const QString vekBase = QStringLiteral("vek_") + language;
    const bool loaded = loadProgramTranslation(vekTranslator, vekBase);
    QString fallbackBase;
    bool fallbackLoaded = false;
    QString used = language;
    if (!loaded) {
        used = shippedLanguageFor(language);
        if (used != language) {
            fallbackBase = QStringLiteral("vek_") + used;
            fallbackLoaded = loadProgramTranslation(vekTranslator, fallbackBase);
        }
    }

    // Qt's own texts (dialog buttons, standard boxes) in the language the
    // program's texts are shown in.
    const QString qtBase = QStringLiteral("qt_") + used;
    logOutcome(qtTranslator.load(qtBase, QLibraryInfo::path(QLibraryInfo::TranslationsPath)), qtBase);

    logOutcome(loaded, vekBase);
    if (!fallbackBase.isEmpty())
        logOutcome(fallbackLoaded, fallbackBase);
}

} // namespace Translations
