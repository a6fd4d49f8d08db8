// SPDX-License-Identifier: GPL-3.0-or-later
// The settings helpers of testsupport.h, on the program's settings store: for the
// suites of configuration and the layers above it. Built as an object library so
// that linking it always brings the hook below, which points the store at each
// isolated environment (and back) whether or not a suite calls the helpers.

#include "configuration/settingsstore.h"
#include "testsupport.h"

#include <optional>

namespace vektest {

namespace {
const bool settingsStoreFollowsEnvironment = [] {
    detail::setEnvironmentHooks(
        { [] { SettingsStore::instance().setFilePath(SettingsStore::defaultFilePath()); },
            [] { SettingsStore::instance().reload(); } });
    return true;
}();
}

void setSetting(const QString &key, const QVariant &value)
{
    SettingsStore &store = SettingsStore::instance();
    if (!value.isValid()) {
        store.remove(key);
        return;
    }
    QString text;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        text = SettingsStore::fromReal(value.toDouble());
        break;
    case QMetaType::Bool:
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    default:
        text = value.toString();
    }
    store.save({ { key, text } });
}

QVariant setting(const QString &key)
{
    const std::optional<QString> text = SettingsStore::instance().storedText(key);
    return text ? QVariant(*text) : QVariant();
}

void removeSetting(const QString &key)
{
    SettingsStore::instance().remove(key);
}

bool hasSetting(const QString &key)
{
    return SettingsStore::instance().contains(key);
}

} // namespace vektest
