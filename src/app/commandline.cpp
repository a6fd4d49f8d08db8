// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// Encodes for the user's locale and flushes at once, so that the text is out before start-up goes
// on to end the process.
void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

// Reads the raw argv because it has to answer before an application object exists.
bool CommandLine::asksForInformation(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // What follows a bare -- is positional, so "vek -- --help" does not ask for help.
        if (argument == "--")
            break;
        if (argument == "-h" || argument == "--help" || argument == "-?" || argument == "--help-all"
            || argument == "-v" || argument == "--version")
            return true;
    }
    return false;
}

CommandLine::Outcome CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("VEK: hands-free computer navigation with five commands, from the keyboard, a\n"
                       "brain-computer interface (VRPN buttons) or a webcam eye tracker. It lives in the\n"
                       "system tray; a second start hands its request to the VEK already running."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption start(QStringLiteral("start"),
        QStringLiteral("Show the navigation overlay as soon as the tray icon is ready (or, when VEK "
                       "is already running, show its overlay)."));
    const QCommandLineOption eyeTracking(QStringLiteral("eyetracking"),
        QStringLiteral("Also enable eye tracking at start (or in the VEK already running)."));
    const QCommandLineOption logFile(QStringLiteral("log-file"),
        QStringLiteral(
            "Append the log to <path> instead of the user's state folder (~/.local/state/vek/vek.log)."),
        QStringLiteral("path"));
    parser.addOptions({ start, eyeTracking, logFile });

    // parse() reports a mistake through its result and does not end the program, unlike process().
    // The options it recognised stay readable, so "--help --nonsense" still prints the help.
    const bool parsed = parser.parse(arguments);
    // Help and version win over other mistakes, as users expect.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        print(stdout, parser.helpText());
        return ExitOk;
    }
    if (parser.isSet(version)) {
        print(stdout,
            QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
                + QLatin1Char('\n'));
        return ExitOk;
    }
    // The first check that matches gives the message: a parser error, then a stray word, then an
    // empty path as in "--log-file=". An error left empty means that the arguments are accepted.
    QString error;
    if (!parsed)
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
    else if (parser.isSet(logFile) && parser.value(logFile).isEmpty())
        error = QStringLiteral("The log file path is empty.");
    if (!error.isEmpty()) {
        // The hint repeats the name the program was started with, so "vek foo" prints "vek:
        // Unexpected argument 'foo'." and then "Try 'vek --help' for the options."
        const QString program = arguments.isEmpty() ? QStringLiteral("vek") : arguments.constFirst();
        print(stderr,
            program + QStringLiteral(": ") + error + QStringLiteral("\nTry '") + program
                + QStringLiteral(" --help' for the options.\n"));
        return ExitUsage;
    }

    // The members change only here, once everything is accepted; after ExitOk or ExitUsage they
    // hold what they held before. The path option has no default value, so it reads as empty when
    // it was not given.
    m_start = parser.isSet(start);
    m_eyeTracking = parser.isSet(eyeTracking);
    m_logFile = parser.value(logFile);
    return Run;
}
