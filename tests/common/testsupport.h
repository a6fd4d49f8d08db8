#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace vektest {

// Points the settings store and the working directory at a fresh temporary
// folder for the lifetime of the object (so Vek.log lands there too), and closes
// the logger on both ends so that each environment gets its own Vek.log.
class IsolatedEnvironment
{
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Lines of Vek.log in the working directory, without the time stamp prefix
    // ("INFO: text").
    QStringList logLines() const;
    // Forgets the lines logged so far.
    void clearLog();
    // Whether a line of the log (without time stamp) equals or contains text.
    bool logContains(const QString &text) const;

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
};

// The non-empty lines of a log file written by the program, without their time
// stamp prefix; none when it cannot be read.
QStringList readLogLines(const QString &path);

// Path of the source tree and the build tree, from the test environment.
QString sourceDir();
QString buildDir();

// Writes a file (creating its folders); returns its absolute path.
QString writeFile(const QString &path, const QByteArray &content);

} // namespace vektest
