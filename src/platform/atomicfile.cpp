// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/atomicfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

#ifdef Q_OS_UNIX
// The rename itself is only durable once the folder's entry is on disk.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
#endif
} // namespace

namespace AtomicFile {

bool write(const QString &path, const QByteArray &content, QString *error)
{
    // A dotfile manager's link stays a link; the file it points to is replaced.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink())
        target = info.symLinkTarget();
    if (QFileInfo(target).isDir())
        return fail(error, QStringLiteral("%1 is a folder").arg(target));

    QSaveFile file(target);
    // Writing in place would leave a half-written file behind on failure.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());

    // QSaveFile::commit() alone renames a file whose buffered data never reached
    // the disk (a full file system): every step is checked here instead.
    if (file.write(content) != content.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        file.commit(); // removes the temporary file
        return fail(error, reason);
    }
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        file.commit();
        return fail(error, reason);
    }
#endif
    if (!file.commit())
        return fail(error, file.errorString());
#ifdef Q_OS_UNIX
    syncFolder(QFileInfo(target).absolutePath());
#endif
    return true;
}

} // namespace AtomicFile
