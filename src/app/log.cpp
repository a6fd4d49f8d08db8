// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/log.h"

#include "platform/logsink.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstring>

namespace {
// formatLine indexes this by level, so the order has to follow the values from Debug to Error.
const char *const kPrefixes[] = { "DEBUG: ", "INFO: ", "WARNING: ", "ERROR: " };
const char kLogFileName[] = "Vek.log";

// Guards s_instance and the configured path. It is not recursive and is held while the Log is
// constructed, which is why the constructor reads configuredPath() itself: filePath() would lock
// it again and hang.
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

// Messages of the program's own logging categories ("vek.*", as the modules
// loaded at run time log) become lines of the log; the others go on as before.
void forwardMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The dot is part of the match: "vek.app" is taken, a category named "vektor" is passed on.
    if (context.category && std::strncmp(context.category, "vek.", 4) == 0) {
        int level = Log::Debug;
        switch (type) {
        case QtDebugMsg:
            level = Log::Debug;
            break;
        case QtInfoMsg:
            level = Log::Info;
            break;
        case QtWarningMsg:
            level = Log::Warning;
            break;
        // A fatal message is written as an error; Qt ends the program once the handler returns.
        case QtCriticalMsg:
        case QtFatalMsg:
            level = Log::Error;
            break;
        }
        Log::instance()->log(level, message);
        return;
    }
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

} // namespace

void Log::installMessageHandler()
{
    const QtMessageHandler previous = qInstallMessageHandler(forwardMessage);
    // On a second call Qt returns forwardMessage itself. Storing that would make it call itself
    // without end for the messages it passes on.
    if (previous != forwardMessage)
        s_previousHandler = previous;
}

Log *Log::instance()
{
    QMutexLocker locker(&instanceMutex());
    if (!s_instance)
        s_instance = new Log;
    return s_instance;
}

// Pointers obtained from instance() before this call dangle afterwards. The next instance()
// creates a new Log, which appends to the file.
void Log::release()
{
    QMutexLocker locker(&instanceMutex());
    delete s_instance;
    s_instance = nullptr;
}

// The path is read only when a Log is constructed; one that already exists keeps its file until
// release().
void Log::setFilePath(const QString &path)
{
    QMutexLocker locker(&instanceMutex());
    configuredPath() = path;
}

QString Log::filePath()
{
    QMutexLocker locker(&instanceMutex());
    return configuredPath().isEmpty() ? QString::fromLatin1(kLogFileName) : configuredPath();
}

Log::Log()
    : minimumLevel(0)
    , file(std::make_unique<QFile>(
          configuredPath().isEmpty() ? QString::fromLatin1(kLogFileName) : configuredPath()))
{
    // The file is not open here, so this warning reaches standard error only.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        log(Warning, QStringLiteral("Failed to open ") + file->fileName());
}

Log::~Log()
{
    if (file)
        file->close();
}

QString Log::formatLine(int level, const QString &message, const QTime &time)
{
    // A level out of range gets the debug prefix instead of reading outside the table.
    const int index = (level >= Debug && level <= Error) ? level : Debug;
    return QLatin1Char('[') + time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ")
        + QLatin1String(kPrefixes[index]) + message;
}

QString Log::excerpt(const QString &text, int maxCharacters)
{
    return LogSink::excerpt(text, maxCharacters);
}

void Log::log(const QLoggingCategory &category, int level, const QString &message)
{
    LogSink::write(category, level, message);
}

void Log::log(int level, const QString &message)
{
    if (minimumLevel > level)
        return;

    QString cut;
    if (message.size() > kMaxMessageCharacters) {
        qsizetype keep = kMaxMessageCharacters;
        // Sizes count UTF-16 units. When the limit falls inside a surrogate pair the whole pair
        // goes, so a message 10 units over the limit reports 11 left out.
        if (message.at(keep - 1).isHighSurrogate())
            --keep;
        cut = message.left(keep)
            + QStringLiteral("... (%1 more characters left out)").arg(message.size() - keep);
    }
    const QString &text = cut.isNull() ? message : cut;

    // One lock covers both outputs, so lines from several threads do not mix and come in the same
    // order in each.
    QMutexLocker locker(&lineMutex);
    const QByteArray line = formatLine(level, text, QTime::currentTime()).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);

    // A log file deleted while we run is not re-created.
    if (file && file->isOpen() && QFile::exists(file->fileName())) {
        const QByteArray copy = formatLine(level, text, QTime::currentTime()).toLocal8Bit() + '\n';
        file->write(copy);
        file->flush();
    }
}

namespace {
// Every subsystem's lines reach this log from the start of the process.
void writeToLog(int level, const QString &message)
{
    Log::instance()->log(level, message);
}

void installWriter()
{
    LogSink::setWriter(writeToLog);
}
// Runs during static initialisation, before main when linked into the program. The Log itself is
// created by the first line that arrives, not by this registration.
Q_CONSTRUCTOR_FUNCTION(installWriter)

} // namespace
