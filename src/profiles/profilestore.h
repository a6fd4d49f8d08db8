#pragma once

#include "profiles/profile.h"

#include <QList>
#include <QString>

// Profile files: <dataDirectory>/profils/<name>.xml.
namespace ProfileStore {

// The data directory holding the "profils" folder, chosen beside the program
// (appDir + "/../share", then appDir + "/../"); empty when neither has one.
QString findDataDirectory(const QString &applicationDir);
// Every profile file of the folder(s) to read, in name order.
QList<Profile> loadAll(const QString &dataDirectory);
// Reads one file; false when it is not a profile.
bool loadFile(const QString &path, Profile &profile);
// Writes one file, replacing its content; false when it cannot be written.
bool writeFile(const QString &path, const QString &name, const QMap<int, int> &shortcuts);
// The file path of a profile name, or an empty string when the name cannot be a
// file name of that folder.
QString pathForName(const QString &dataDirectory, const QString &name);
bool removeByName(const QString &dataDirectory, const QString &name);

} // namespace ProfileStore
