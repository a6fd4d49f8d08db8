// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageLogContext>

#include <cstdio>
#include <cstring>

namespace {
const char *const kPrefixes[] = { "DEBUG: ", "INFO: ", "WARNING: ", "ERROR: " };
const char kLogFolder[] = "/vek";
const char kLogFileName[] = "/vek.log";
const char kRotatedSuffix[] = ".1";

QMutex &instanceMutex()
{
    static QMutex mutex;
    return mutex;
}

Log *s_instance = nullptr;

QString &configuredPath()
{
    static QString path;
    return path;
}

QtMessageHandler s_previousHandler = nullptr;

int levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return Log::Debug;
    case QtInfoMsg:
        return Log::Info;
    case QtWarningMsg:
        return Log::Warning;
    case QtCriticalMsg:
    case QtFatalMsg:
        break;
    }
    return Log::Error;
}

} // namespace

// Messages of the program's own logging categories ("vek.*", as the modules
// loaded at run time log) become lines of the log; the others go on as before.
void Log::handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && std::strncmp(context.category, "vek.", 4) == 0) {
        instance()->log(levelOf(type), message);
        return;
    }
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

void Log::installMessageHandler()
{
    const QtMessageHandler previous = qInstallMessageHandler(handleMessage);
    if (previous != handleMessage)
        s_previousHandler = previous;
}

Log *Log::instance()
{
    QMutexLocker locker(&instanceMutex());
    if (!s_instance)
        s_instance = new Log;
    return s_instance;
}

void Log::release()
{
    QMutexLocker locker(&instanceMutex());
    delete s_instance;
    s_instance = nullptr;
}

void Log::setFilePath(const QString &path)
{
    QMutexLocker locker(&instanceMutex());
    configuredPath() = path;
}

QString Log::filePath()
{
    QMutexLocker locker(&instanceMutex());
    return configuredPath().isEmpty() ? defaultFilePath() : configuredPath();
}

QString Log::defaultFilePath()
{
    // A relative XDG_STATE_HOME is invalid and ignored, as the XDG base
    // directory rules say.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state) + QLatin1String(kLogFolder) + QLatin1String(kLogFileName);
}

void Log::showDebugLines(bool show)
{
    QLoggingCategory::setFilterRules(show ? QStringLiteral("vek.*.debug=true") : QString());
}

Log::Log()
    : minimumLevel(0)
    , file(std::make_unique<QFile>(configuredPath().isEmpty() ? defaultFilePath() : configuredPath()))
{
    if (!open())
        log(Warning, QLatin1String(kOpenFailedMessage) + file->fileName());
}

bool Log::open()
{
    const QFileInfo info(file->fileName());
    if (configuredPath().isEmpty() && !info.dir().exists()) {
        // The state folder is the user's own: nobody else reads the log.
        const QString folder = info.absolutePath();
        if (QDir().mkpath(folder))
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // What an earlier run left over the bound goes aside before this run adds to it.
    if (info.isFile() && !info.isSymLink() && info.size() >= kMaxFileBytes) {
        QFile::remove(info.filePath() + QLatin1String(kRotatedSuffix));
        QFile::rename(info.filePath(), info.filePath() + QLatin1String(kRotatedSuffix));
    }
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    m_size = file->size();
    return true;
}

void Log::rotate()
{
    const QString path = file->fileName();
    const QFileInfo info(path);
    // Only a file of our own is moved: a FIFO, a device or a link given as
    // --log-file is written on as it is.
    if (!info.isFile() || info.isSymLink()) {
        m_size = 0;
        return;
    }
    file->close();
    QFile::remove(path + QLatin1String(kRotatedSuffix));
    // When the folder does not let the file be renamed, it starts again empty:
    // the bound holds either way.
    const bool moved = QFile::rename(path, path + QLatin1String(kRotatedSuffix));
    file->open(QIODevice::WriteOnly | (moved ? QIODevice::Append : QIODevice::Truncate));
    m_size = 0;
}

Log::~Log()
{
    if (file)
        file->close();
}

QString Log::formatLine(int level, const QString &message, const QTime &time)
{
    const int index = (level >= Debug && level <= Error) ? level : Debug;
    return QLatin1Char('[') + time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ")
        + QLatin1String(kPrefixes[index]) + message;
}

void Log::log(int level, const QString &message)
{
    if (minimumLevel > level)
        return;

    QString cut;
    if (message.size() > kMaxMessageCharacters) {
        qsizetype keep = kMaxMessageCharacters;
        if (message.at(keep - 1).isHighSurrogate())
            --keep;
        cut = message.left(keep)
            + QStringLiteral("... (%1 more characters left out)").arg(message.size() - keep);
    }
    const QString &text = cut.isNull() ? message : cut;

    QMutexLocker locker(&lineMutex);
    const QByteArray line = formatLine(level, text, QTime::currentTime()).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);

    // A log file deleted while we run is not re-created.
    if (file && file->isOpen() && QFile::exists(file->fileName())) {
        const QByteArray copy = formatLine(level, text, QTime::currentTime()).toLocal8Bit() + '\n';
        if (m_size > 0 && m_size + copy.size() > kMaxFileBytes)
            rotate();
        if (file->isOpen()) {
            file->write(copy);
            file->flush();
            m_size += copy.size();
        }
    }
}
