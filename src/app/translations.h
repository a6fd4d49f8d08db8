// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QTranslator;

// The program's language: the one chosen, and the loading of the two
// translators at start-up (the shipped languages: configuration/languages.h).
namespace Translations {

// The language chosen in the settings ("general/language"), or the system
// locale's name when none is stored.
QString chosenLanguage();

// Loads "vek_" + language from the program's translation folders and "qt_" +
// the language actually used from Qt's, into the translators (which the caller
// installs). When the program has no translation for the language, a shipped
// one of the same language or else English is used instead, so that the user
// interface always speaks a single language. Each outcome is logged. Returns
// the language the interface speaks (the one asked for when its translation
// loaded, else the shipped one used instead), which the box texts then use too.
QString load(QTranslator &qtTranslator, QTranslator &vekTranslator, const QString &language);

} // namespace Translations
