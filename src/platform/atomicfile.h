// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// Replaces a user's file in one step: the new content is written beside it, flushed
// and synced, and only then renamed over the old file. Any failure on the way (a
// full disk, a file-size limit, a read-only folder) leaves the old file exactly as
// it was and is reported; a short write is never renamed into place.
namespace AtomicFile {

// Writes content to path (through a symbolic link, to the file it points to).
// False with a reason in *error when the file was not replaced.
bool write(const QString &path, const QByteArray &content, QString *error = nullptr);

} // namespace AtomicFile
