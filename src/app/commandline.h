// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// The program's own command-line options (the toolkit's standard options, such
// as -platform or -display, are taken by the application object first).
class CommandLine
{
public:
    // What start-up does after parsing.
    enum Outcome {
        Run, // start (or hand the request to the running instance)
        ExitOk, // --help or --version was printed
        ExitUsage, // a usage error was printed
    };
    // Exit code of a usage error.
    static constexpr int kUsageExitCode = 2;

    // Whether the arguments ask only for information (--help, --help-all,
    // --version), which needs no display: start-up answers it before it creates
    // the GUI application.
    static bool asksForInformation(int argc, char *argv[]);

    // Parses the arguments (the first is the program). --help and --version
    // print to standard output and errors to standard error.
    Outcome parse(const QStringList &arguments);

    bool start() const { return m_start; }
    bool eyeTracking() const { return m_eyeTracking; }
    // The log file given with --log-file; empty when none was.
    QString logFile() const { return m_logFile; }

private:
    bool m_start = false;
    bool m_eyeTracking = false;
    QString m_logFile;
};
