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

} // namespace Languages
