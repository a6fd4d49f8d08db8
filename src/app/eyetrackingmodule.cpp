// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/eyetrackingmodule.h"

#include "app/logging.h"
#include "eyetrack/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include <memory>

#ifndef VEK_PLUGINDIR_FROM_BINDIR
// Used when the build defines no folder of its own; it is relative to the program's folder, so the
// installed tree can be moved as a whole.
#define VEK_PLUGINDIR_FROM_BINDIR "../lib/vek"
#endif

namespace {
// A static inside a function is built at its first use, whatever the order in which other statics
// are initialised.
QStringList &configuredPaths()
{
    static QStringList paths;
    return paths;
}

// The loaded module stays for the whole run: its objects may live until the end.
QPluginLoader *s_loader = nullptr;
// Set only on success: after a failed search the next call looks, and logs, again.
eyetrack::SessionFactory *s_factory = nullptr;
} // namespace

QString EyeTrackingModule::fileName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("vekeyetracking.dll");
#else
    return QStringLiteral("libvekeyetracking.so");
#endif
}

QStringList EyeTrackingModule::searchPaths()
{
    if (!configuredPaths().isEmpty())
        return configuredPaths();
    // cleanPath resolves the "..": a program in /opt/vek/bin looks in /opt/vek/lib/vek.
    QStringList paths { QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
        + QStringLiteral(VEK_PLUGINDIR_FROM_BINDIR)) };
#ifdef VEK_PLUGINDIR
    // When both folders are the same one it is listed once, so a failure is not tried and reported
    // twice.
    const QString installed = QDir::cleanPath(QStringLiteral(VEK_PLUGINDIR));
    if (!paths.contains(installed))
        paths << installed;
#endif
    return paths;
}

void EyeTrackingModule::setSearchPaths(const QStringList &paths)
{
    // This has no effect once factory() has succeeded, since the cached factory is returned before
    // the folders are looked at.
    configuredPaths() = paths;
}

eyetrack::SessionFactory *EyeTrackingModule::factory()
{
    if (s_factory)
        return s_factory;
    // Linked in (the tests do so).
    const QObjectList linked = QPluginLoader::staticInstances();
    // A linked-in factory wins over the files, and s_loader then stays null.
    for (QObject *instance : linked) {
        if (auto *factory = qobject_cast<eyetrack::SessionFactory *>(instance))
            return s_factory = factory;
    }
    QStringList failures;
    for (const QString &folder : searchPaths()) {
        const QString path = QDir(folder).filePath(fileName());
        if (!QFileInfo::exists(path)) {
            failures << path + QStringLiteral(": no such file");
            continue;
        }
        auto loader = std::make_unique<QPluginLoader>(path);
        QObject *instance = loader->instance();
        // The cast gives null both for a file that did not load and for a plugin of another kind;
        // instance tells the two apart in the message.
        auto *factory = qobject_cast<eyetrack::SessionFactory *>(instance);
        if (!factory) {
            failures << path + QStringLiteral(": ")
                    + (instance ? QStringLiteral("not an eye-tracking module") : loader->errorString());
            // Destroying a QPluginLoader does not unload its library, so a rejected one is
            // unloaded explicitly before the next folder is tried.
            loader->unload();
            continue;
        }
        s_loader = loader.release();
        qCInfo(lcApp).noquote() << QStringLiteral("Eye-tracking module loaded from ") + path;
        return s_factory = factory;
    }
    qCWarning(lcApp).noquote() << QStringLiteral("Eye tracking is not installed: ")
            + failures.join(QStringLiteral("; "));
    return nullptr;
}
