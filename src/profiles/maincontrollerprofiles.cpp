// The profile members of MainController.
#include "app/maincontroller.h"
#include "configuration/settingskeys.h"
#include "platform/logsink.h"
#include "profiles/logging.h"
#include "profiles/profilestore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

void MainController::loadProfiles()
{
    dataDirectory = ProfileStore::findDataDirectory(QCoreApplication::applicationDirPath());
    const QStringList paths = ProfileStore::profileFiles(dataDirectory);
    for (const QString &path : paths)
        loadProfile(path);
}

void MainController::loadProfile(const QString &path)
{
    Profile profile;
    if (ProfileStore::loadFile(path, profile))
        m_profiles.append(profile);
}

void MainController::addProfile(const Profile &profile)
{
    m_profiles.append(profile);
}

void MainController::setCurrentProfile(const Profile &profile)
{
    m_currentProfile = profile;
    m_profileKeys = ProfileKeyMap(profile);
    if (profile == Profile()) {
        LogSink::write(lcProfiles(), LogSink::Info, QStringLiteral("No keyboard profile in use"));
        return;
    }

    const QString name = LogSink::excerpt(QString::fromUtf8(profile.name));
    if (!m_profileKeys.ignoredKeys().isEmpty()) {
        QStringList keys;
        for (int key : m_profileKeys.ignoredKeys())
            keys << QString::number(key);
        LogSink::write(lcProfiles(), LogSink::Warning,
            QStringLiteral("Keyboard profile \"%1\": keys left out (the overlay's own keys, no key or no "
                           "such command): %2")
                .arg(name, keys.join(QStringLiteral(", "))));
    }
    LogSink::write(lcProfiles(), LogSink::Info,
        QStringLiteral("Keyboard profile \"%1\" in use: %2 key(s)").arg(name).arg(m_profileKeys.size()));
}

void MainController::loadChosenProfile()
{
    const QString chosen = QSettings().value(SettingsKeys::Profile.name()).toString();
    if (chosen.isEmpty())
        return;
    for (const Profile &profile : std::as_const(m_profiles)) {
        if (profile.name == chosen.toUtf8()) {
            setCurrentProfile(profile);
            return;
        }
    }
    LogSink::write(lcProfiles(), LogSink::Warning,
        QStringLiteral("Keyboard profile \"%1\" chosen earlier was not found: no profile in use")
            .arg(LogSink::excerpt(chosen)));
}
