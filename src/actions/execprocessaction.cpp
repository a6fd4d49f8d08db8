#include "actions/execprocessaction.h"

#include "actions/logging.h"
#include "app/maincontroller.h"
#include "configuration/configuration.h"
#include "navigation/layer.h"
#include "platform/icommunicationgraphicalserver.h"
#include "platform/logsink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

constexpr int kDefaultWaitMs = 30000;
int s_waitTimeoutMs = kDefaultWaitMs;

void debug(const QString &message)
{
    LogSink::write(lcActions(), LogSink::Debug, message);
}

QString quoted(const QString &text)
{
    return text.isEmpty() ? text : QLatin1Char('"') + text + QLatin1Char('"');
}

// A path finder given relative to a folder ("../share/vek/finders/x.sh") is
// found from the program's own folder, like the rest of the data tree; a bare
// name is searched in PATH and an absolute path is used as it is.
QStringList finderCommand(const QString &finder)
{
    QStringList command = ExecProcessAction::splitCommand(finder);
    if (command.isEmpty())
        return command;
    const QString program = command.first();
    if (program.contains(QLatin1Char('/')) && QDir::isRelativePath(program))
        command.first() = QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program);
    return command;
}

bool startProcess(QProcess &process, QStringList command)
{
    if (command.isEmpty())
        return false;
    const QString program = command.takeFirst();
    process.start(program, command, QIODevice::ReadWrite);
    return process.waitForStarted(s_waitTimeoutMs);
}

} // namespace

ExecProcessAction::ExecProcessAction(const QDomElement &actionElement)
{
    debug(QStringLiteral("ExecProcessAction::ExecProcessAction(const QDomElement & actionElement)"));
    load(actionElement);
}

QString ExecProcessAction::platformPrefix()
{
#ifdef Q_OS_WIN
    return QStringLiteral("win");
#else
    return QStringLiteral("linux");
#endif
}

int ExecProcessAction::waitTimeoutMs()
{
    return s_waitTimeoutMs;
}

void ExecProcessAction::setWaitTimeoutMs(int ms)
{
    s_waitTimeoutMs = ms > 0 ? ms : kDefaultWaitMs;
}

void ExecProcessAction::load(const QDomElement &element)
{
    if (element.hasAttribute(QStringLiteral("time")))
        m_time = element.attribute(QStringLiteral("time")).toULong(nullptr, 10);

    const QString prefix = platformPrefix() + QLatin1Char('-');
    struct Member
    {
        QString *value;
        const char *name;
    };
    const Member members[] = {
        { &m_path, "path" },
        { &m_pathFinder, "pathfinder" },
        { &m_arguments, "arguments" },
    };
    for (const Member &member : members) {
        const QString prefixed = prefix + QLatin1String(member.name);
        if (element.hasAttribute(prefixed))
            *member.value = element.attribute(prefixed);
    }
    // An empty platform value lets the plain attribute apply.
    for (const Member &member : members) {
        const QString plain = QLatin1String(member.name);
        if (member.value->isEmpty() && element.hasAttribute(plain))
            *member.value = element.attribute(plain);
    }
    for (const Member &member : members)
        *member.value = quoted(*member.value);
}

QString ExecProcessAction::programName(const QString &path)
{
    QString name = path.trimmed();
    if (name.startsWith(QLatin1Char('"')))
        name.remove(0, 1);
    if (name.endsWith(QLatin1Char('"')))
        name.chop(1);
    const int slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(slash + 1);
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

QStringList ExecProcessAction::splitCommand(const QString &command)
{
    return QProcess::splitCommand(command);
}

void ExecProcessAction::exec(MainController &controller)
{
    debug(QStringLiteral("ExecProcessAction::exec"));

    if (!m_pathFinder.isEmpty()) {
        QProcess finder;
        finder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!startProcess(finder, finderCommand(m_pathFinder))) {
            debug(QStringLiteral("Finder command doesnot work."));
            return;
        }
        if (!finder.waitForFinished(s_waitTimeoutMs)) {
            debug(QStringLiteral("Finder command meets some issues to finish."));
            return; // the finder is killed with its QProcess
        }
        const QString found = QString::fromLocal8Bit(finder.readAllStandardOutput()).trimmed();
        if (!found.isEmpty())
            m_path = found;
    }
    if (m_path.isEmpty()) {
        debug(QStringLiteral("No path found"));
        return;
    }
    debug(QStringLiteral("We are going to execute") + LogSink::excerpt(m_path));

    // The program's output goes where ours goes, instead of piling up unread.
    auto *process = new QProcess(&controller);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    if (!startProcess(*process, splitCommand(m_path + QLatin1Char(' ') + m_arguments))) {
        debug(QStringLiteral("Program command doesn't work."));
        return;
    }
    if (m_time != 0)
        QThread::msleep(m_time);

    ProgramContext context;
    context.program = programName(m_path);
    context.windowHandle = 0;
    context.region = Configuration::desktopGeometry();
    Layer *layer = controller.createLayer(context);
    controller.showScene(layer);
    controller.view().activateWindow();
    layer->attachProcess(process);
    if (ICommunicationGraphicalServer *explorer = controller.explorer())
        explorer->restoreFocus(*controller.targetWindow(), *controller.targetWindow());
}
