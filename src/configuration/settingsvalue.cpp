// SPDX-License-Identifier: GPL-3.0-or-later

#include "configuration/settingsvalue.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace {
// Converts settings variants to int and float by first asking whether the variant holds a double
// or float: those take range-checked paths, while other types use QVariant's own conversion.
bool isFloatingPoint(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::Double || type == QMetaType::Float;
}
} // namespace

namespace SettingsValue {

int toInt(const QVariant &value)
{
    if (!isFloatingPoint(value))
        return value.toInt();
    const double d = value.toDouble();
    if (std::isnan(d))
        return 0;
    // Rounding comes first, so 2.6 gives 3 where truncated() alone would give 2.
    return truncated(std::round(d));
}

float toFloat(const QVariant &value)
{
    if (!isFloatingPoint(value))
        return value.toFloat();
    const double d = value.toDouble();
    if (!std::isfinite(d))
        return float(d);
    return float(qBound(-double(FLT_MAX), d, double(FLT_MAX)));
}

int truncated(double value)
{
    if (std::isnan(value))
        return 0;
    // Compared as double before the cast: 3e9 returns INT_MAX below and never reaches int(value).
    if (value <= double(INT_MIN))
        return INT_MIN;
    if (value >= double(INT_MAX))
        return INT_MAX;
    return int(value);
}

} // namespace SettingsValue
