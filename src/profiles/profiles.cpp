// SPDX-License-Identifier: GPL-3.0-or-later

#include "profiles/profiles.h"

#include "configuration/settingskeys.h"
#include "configuration/settingsstore.h"
#include "platform/logsink.h"
#include "profiles/logging.h"
#include "profiles/profilestore.h"

#include <QStringList>

void Profiles::load(const QString &applicationDir)
{
    m_dataDirectory = ProfileStore::findDataDirectory(applicationDir);
    const QStringList paths = ProfileStore::profileFiles(m_dataDirectory);
    for (const QString &path : paths)
        loadProfile(path);
}

void Profiles::loadProfile(const QString &path)
{
    Profile profile;
    if (ProfileStore::loadFile(path, profile))
        m_list.append(profile);
}

void Profiles::add(const Profile &profile)
{
    m_list.append(profile);
}

void Profiles::setCurrent(const Profile &profile)
{
    m_current = profile;
    m_keys = ProfileKeyMap(profile);
    if (profile == Profile()) {
        qCInfo(lcProfiles).noquote() << QStringLiteral("No keyboard profile in use");
        return;
    }

    const QString name = LogSink::excerpt(QString::fromUtf8(profile.name));
    if (!m_keys.ignoredKeys().isEmpty()) {
        QStringList keys;
        for (int key : m_keys.ignoredKeys())
            keys << QString::number(key);
        qCWarning(lcProfiles).noquote()
            << QStringLiteral("Keyboard profile \"%1\": keys left out (the overlay's own keys, no key or no "
                              "such command): %2")
                   .arg(name, keys.join(QStringLiteral(", ")));
    }
    qCInfo(lcProfiles).noquote()
        << QStringLiteral("Keyboard profile \"%1\" in use: %2 key(s)").arg(name).arg(m_keys.size());
}

void Profiles::loadChosen()
{
    const QString chosen = SettingsStore::instance().value(SettingsKeys::Profile);
    if (chosen.isEmpty())
        return;
    for (const Profile &profile : std::as_const(m_list)) {
        if (profile.name == chosen.toUtf8()) {
            setCurrent(profile);
            return;
        }
    }
    qCWarning(lcProfiles).noquote() << QStringLiteral(
        "Keyboard profile \"%1\" chosen earlier was not found: no profile in use")
                                           .arg(LogSink::excerpt(chosen));
}
