// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Process set-up shared by the libFuzzer targets that run program code: Qt's
// offscreen platform, the program's identity, the action types, a work folder
// of their own (VEK_FUZZ_WORK, or one under the temporary folder) as the
// working directory, and a log that writes no file (its lines still go to
// standard error, which tests/fuzz/run closes).

#include "actions/registration.h"
#include "platform/log.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <cstdlib>

inline QString startFuzzApplication(int *argc, char ***argv, const char *target)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QString work = QString::fromLocal8Bit(qgetenv("VEK_FUZZ_WORK"));
    if (work.isEmpty())
        work = QDir::tempPath() + QStringLiteral("/vek-fuzz-") + QLatin1String(target);
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    QDir::setCurrent(work);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(work + QStringLiteral("/data")));

    static QApplication application(*argc, *argv);
    Log::installMessageHandler();
    QCoreApplication::setOrganizationName(QStringLiteral("Omba"));
    QCoreApplication::setApplicationName(QStringLiteral("VEK"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work + QStringLiteral("/config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, work + QStringLiteral("/config"));
    registerActionTypes();
    // A log file deleted while the program runs is not written again.
    Log::instance();
    QFile::remove(QStringLiteral("Vek.log"));
    return work;
}
