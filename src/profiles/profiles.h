// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "profiles/profile.h"
#include "profiles/profilekeymap.h"

#include <QList>
#include <QString>

// The keyboard profiles of a run: those read from the profile files at start,
// then those the settings dialog adds; the profile in use and the keys it adds
// to the overlay's own.
class Profiles
{
public:
    // Chooses the data folder (the profile search beside the program) and reads
    // every profile file in it.
    void load(const QString &applicationDir);
    // Appends the profile of a file, when it is one.
    void loadProfile(const QString &path);
    void add(const Profile &profile);
    // Makes a profile the one in use (an empty profile: none), with a log line.
    void setCurrent(const Profile &profile);
    // Makes current the profile chosen in an earlier run (setting
    // "general/profile"), when it is still there.
    void loadChosen();

    QList<Profile> &list() { return m_list; }
    const QList<Profile> &list() const { return m_list; }
    const Profile &current() const { return m_current; }
    // The keys the current profile adds to the overlay's own.
    const ProfileKeyMap &keys() const { return m_keys; }
    // Folder of "profils" and of the eye-tracking "resources"; chosen by load().
    const QString &dataDirectory() const { return m_dataDirectory; }
    void setDataDirectory(const QString &folder) { m_dataDirectory = folder; }

private:
    QList<Profile> m_list;
    Profile m_current;
    ProfileKeyMap m_keys;
    QString m_dataDirectory;
};
