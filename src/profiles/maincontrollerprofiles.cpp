// The profile members of MainController.
#include "app/maincontroller.h"
#include "profiles/profilestore.h"

#include <QCoreApplication>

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
}
