// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// The languages the program ships a translation for.
namespace Languages {

// Locale names, in the order the settings dialog lists them; the first is the
// language of last resort.
QStringList shipped();

// The shipped language a locale name is shown in: the same name, else the first
// shipped one of the same language ("fr_CA" gives "fr_FR"), else English.
QString shippedFor(const QString &localeName);

// The language the program speaks in this run, for its translations and the
// texts of its boxes alike: the one start-up chose (setCurrent), else the
// shipped language of the stored or desktop language (SettingsStore::language()).
QString current();
// Fixes the language of the run; an empty name lets current() follow the
// settings again.
void setCurrent(const QString &language);
// The language part of a locale name ("fr" for "fr_FR").
QString codeOf(const QString &localeName);

} // namespace Languages
