#include "testsupport.h"

#include "app/log.h"
#include "configuration/stylesettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vektest {

IsolatedEnvironment::IsolatedEnvironment()
{
    Log::release();
    Log::installMessageHandler();
    QCoreApplication::setOrganizationName(QStringLiteral("Omba"));
    QCoreApplication::setApplicationName(QStringLiteral("VEK"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    QSettings().clear();
    StyleSettings::invalidate();
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
}

IsolatedEnvironment::~IsolatedEnvironment()
{
    Log::release();
    QSettings().clear();
    StyleSettings::invalidate();
    QDir::setCurrent(m_previousDir);
}

QStringList IsolatedEnvironment::logLines() const
{
    return readLogLines(m_dir.filePath(QStringLiteral("Vek.log")));
}

QStringList readLogLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    QStringList lines;
    const QList<QByteArray> raw = file.readAll().split('\n');
    for (const QByteArray &line : raw) {
        if (line.isEmpty())
            continue;
        lines << QString::fromLocal8Bit(line).remove(stamp);
    }
    return lines;
}

void IsolatedEnvironment::clearLog()
{
    QFile file(m_dir.filePath(QStringLiteral("Vek.log")));
    if (file.exists())
        file.resize(0);
}

bool IsolatedEnvironment::logContains(const QString &text) const
{
    const QStringList lines = logLines();
    for (const QString &line : lines)
        if (line.contains(text))
            return true;
    return false;
}

QString sourceDir()
{
    return QString::fromLocal8Bit(qgetenv("VEK_SOURCE_DIR"));
}

QString buildDir()
{
    return QString::fromLocal8Bit(qgetenv("VEK_BUILD_DIR"));
}

QString writeFile(const QString &path, const QByteArray &content)
{
    QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(content);
    return info.absoluteFilePath();
}

} // namespace vektest
