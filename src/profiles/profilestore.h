// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "profiles/profile.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Profile files: <dataDirectory>/profils/<file name of the profile's name>.xml.
//
// The data tree may be read-only (an installed program). A profile that cannot be
// written there goes to the per-user folder userFolder() instead, and that folder
// is read as well: a per-user file overrides the data-tree file of the same name.
//
// Profile names are UTF-8 in Profile::name; files are written as UTF-8 with an
// encoding declaration.
namespace ProfileStore {

// A profile file with more "shortcut" elements than this is refused; a keyboard
// has about a hundred keys. The file size is bounded by SafeXmlReader.
constexpr int kMaxShortcuts = 10000;

// The data directory holding the "profils" folder, chosen beside the program
// (appDir + "/../share/vek" as installed, then appDir + "/../share", then
// appDir + "/../", strings kept as built); empty when none has one.
QString findDataDirectory(const QString &applicationDir);

// The per-user profile folder (created on first write).
QString userFolder();

// The profile files to read, in name order (case-insensitive): the "*.xml"
// entries of dataDirectory + "/profils" and of userFolder(), the per-user file
// replacing the data-tree file of the same name.
QStringList profileFiles(const QString &dataDirectory);

// Reads one file; false when it cannot be read, is refused (see SafeXmlReader,
// and kMaxShortcuts), is not well-formed or its root is not "profil".
bool loadFile(const QString &path, Profile &profile);

// Every profile of profileFiles(), in that order.
QList<Profile> loadAll(const QString &dataDirectory);

// Writes one file, replacing its whole content; false when it cannot be written.
bool writeFile(const QString &path, const QString &name, const QMap<int, int> &shortcuts);

// Writes the profile file at path; when that fails (read-only data tree), writes
// the file of the same name in userFolder(). After a successful write at path, a
// per-user copy of the same name is removed so that it cannot hide the new file.
bool saveFile(const QString &path, const QString &name, const QMap<int, int> &shortcuts);

// The file name used for a profile name: the name with the characters a file
// name cannot hold (path separators, control characters, reserved characters,
// "%", a leading dot, trailing dots and blanks) written as %XX escapes of their
// UTF-8 bytes, then ".xml". The empty name becomes "%.xml". Distinct names give
// distinct file names, and none can leave its folder.
QString fileNameForName(const QString &name);

// The file path of a profile name in the data tree (in userFolder() when there is
// no data directory).
QString pathForName(const QString &dataDirectory, const QString &name);

// Deletes the file of a name from the data tree and from userFolder(). True when
// no file of that name is left.
bool removeByName(const QString &dataDirectory, const QString &name);

// Why a name cannot be stored (a message for the user), or an empty string.
QString nameProblem(const QString &name);

} // namespace ProfileStore
