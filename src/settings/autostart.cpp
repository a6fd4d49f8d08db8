// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/autostart.h"

#include "platform/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

namespace {

// Reads and writes the desktop entry that starts the program with the session. The user's entry is
// looked at first and decides alone when it exists; otherwise the first system entry found
// decides. Enabling writes a complete user entry, and disabling removes it or, if a system entry
// is active, writes a hidden one over it. The state lives in the files and the environment, which
// are read again at each call.
const QString kEntryName = QStringLiteral("vek.desktop");

QString configHome()
{
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The convention ignores a relative value.
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return home;
    return QDir::homePath() + QStringLiteral("/.config");
}

QStringList systemEntryPaths()
{
    QStringList folders;
    for (const QString &folder :
        qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder))
            folders << folder;
    // The default applies when the variable is unset, empty or holds relative folders only. The
    // order of the list is the order of precedence.
    if (folders.isEmpty())
        folders << QStringLiteral("/etc/xdg");
    QStringList paths;
    for (const QString &folder : std::as_const(folders))
        paths << folder + QStringLiteral("/autostart/") + kEntryName;
    return paths;
}

// Whether the desktop entry at path starts the program in a session.
bool entryStarts(const QString &path)
{
    // An entry that cannot be read counts as not starting the program.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inEntry = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each group header switches this on or off, so keys of other groups, such as an
            // action's, are ignored.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        // Takes all that follows the first "=", so a value holding further "=" signs stays whole.
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            return false;
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            return false;
    }
    // An entry is on unless one of the two keys turns it off; their absence means yes.
    return true;
}

bool writeEntry(const QByteArray &content, QString *error)
{
    const QString path = Autostart::userEntryPath();
    // A new account may have no autostart folder yet, and the write needs it.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create the folder ") + QFileInfo(path).absolutePath();
        return false;
    }
    return AtomicFile::write(path, content, error);
}

} // namespace

namespace Autostart {

QString userEntryPath()
{
    return configHome() + QStringLiteral("/autostart/") + kEntryName;
}

bool isEnabled()
{
    // A user entry that is turned off ends the search: falling through to the system entries would
    // undo the user's choice.
    if (QFileInfo::exists(userEntryPath()))
        return entryStarts(userEntryPath());
    for (const QString &path : systemEntryPaths()) {
        if (QFileInfo::exists(path))
            return entryStarts(path);
    }
    return false;
}

QString execArgument(const QString &program)
{
    // Inside double quotes, ", `, $ and \ take a backslash; then the string
    // escape doubles every backslash, and a field code's % is written %%.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (const QChar c : program)
        quote = quote || reserved.contains(c);
    QString text;
    for (const QChar c : program) {
        if (quote
            && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                || c == QLatin1Char('\\')))
            text += QLatin1Char('\\');
        text += c;
    }
    if (quote)
        text = QLatin1Char('"') + text + QLatin1Char('"');
    // Must come after the quoting, so that the backslashes added there are doubled as well:
    // /opt/a$b is first quoted as "/opt/a\$b", then becomes "/opt/a\\$b".
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return text;
}

bool enable(const QString &program, QString *error)
{
    // The entry is made of lines, so a line break in the path would end the Exec value early and
    // begin another key.
    for (const QChar c : program) {
        if (c.category() == QChar::Other_Control) {
            if (error)
                *error = QStringLiteral("the program's path holds a control character");
            return false;
        }
    }
    QByteArray entry;
    entry += "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Name=VEK\n";
    entry += "Comment=Hands-free computer navigation, with the navigation shown from the start\n";
    entry += "Comment[fr]=Navigation sans les mains, avec la navigation affichée dès le départ\n";
    entry += "Exec=" + execArgument(program).toUtf8() + " --start\n";
    entry += "Icon=vek\n";
    entry += "Terminal=false\n";
    entry += "X-GNOME-Autostart-enabled=true\n";
    return writeEntry(entry, error);
}

bool disable(QString *error)
{
    const QString path = userEntryPath();
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        if (error)
            *error = QStringLiteral("cannot remove ") + path;
        return false;
    }
    // Runs once the user's entry is gone, so the system entries are what would count now. The
    // first one that exists settles the matter, as in isEnabled(); if it is already off, nothing
    // is written.
    for (const QString &system : systemEntryPaths()) {
        if (!QFileInfo::exists(system))
            continue;
        if (!entryStarts(system))
            return true;
        // A system entry starts VEK for everybody: the user's hidden one overrides it.
        return writeEntry("[Desktop Entry]\nType=Application\nName=VEK\nHidden=true\n", error);
    }
    return true;
}

} // namespace Autostart
