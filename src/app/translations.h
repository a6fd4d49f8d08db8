#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

// The program's languages: which translation files exist, which one a locale
// name gets, and the loading of the two translators at start-up.
namespace Translations {

// Locale names the program ships a translation for, in the order the settings
// dialog lists them; the first is the language of last resort.
QStringList shippedLanguages();

// The shipped language a locale name is shown in: the same name, else the first
// shipped one of the same language ("fr_CA" gives "fr_FR"), else English.
QString shippedLanguageFor(const QString &localeName);

// The language chosen in the settings ("general/language"), or the system
// locale's name when none is stored.
QString chosenLanguage();

// Loads "vek_" + language from the program's translation folders and "qt_" +
// the language actually used from Qt's, into the translators (which the caller
// installs). When the program has no translation for the language, a shipped
// one of the same language or else English is used instead, so that the user
// interface always speaks a single language. Each outcome is logged.
void load(QTranslator &qtTranslator, QTranslator &vekTranslator, const QString &language);

} // namespace Translations
