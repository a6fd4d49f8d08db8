// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QVariant>

// Numbers read from the settings store, which is a file the user (or anything
// else) may edit: a value of any type converts without overflow. Qt converts a
// floating-point variant to int or float with a plain cast, which is undefined
// for a value beyond the target's range ("@Variant" entries of an INI file carry
// such doubles).
namespace SettingsValue {

// As QVariant::toInt; a floating-point value is rounded, and one beyond the int
// range (or not a number) reads as the nearest int extreme (or 0).
int toInt(const QVariant &value);

// As QVariant::toFloat; a finite value beyond the float range reads as the
// largest float of its sign.
float toFloat(const QVariant &value);

// A floating-point number cut toward zero to an int, bounded to the int range;
// not a number gives 0.
int truncated(double value);

} // namespace SettingsValue
