// SPDX-License-Identifier: GPL-3.0-or-later

#include "configuration/stylesettings.h"

#include "configuration/settingskeys.h"
#include "configuration/settingsstore.h"

// Each getter asks the shared SettingsStore afresh and keeps no copy here, so there is nothing in
// this class to invalidate; invalidate() and generation() simply forward to the store's reload()
// and revision().
QString StyleSettings::focusColor()
{
    return SettingsStore::instance().value(SettingsKeys::FocusColor);
}

QString StyleSettings::blurColor()
{
    return SettingsStore::instance().value(SettingsKeys::BlurColor);
}

QString StyleSettings::textColor()
{
    return SettingsStore::instance().value(SettingsKeys::TextColor);
}

float StyleSettings::opacity()
{
    return float(SettingsStore::instance().value(SettingsKeys::Opacity));
}

void StyleSettings::invalidate()
{
    SettingsStore::instance().reload();
}

quint64 StyleSettings::generation()
{
    return SettingsStore::instance().revision();
}
