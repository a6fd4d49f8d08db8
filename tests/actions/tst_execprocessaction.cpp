// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/execprocessaction.h"
#include "navigation/layer.h"
#include "testactioncontext.h"
#include "testsupport.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The element is a handle into the caller's document, which is why the document is passed in by
// reference and has to stay alive as long as the element is read.
QDomElement element(QDomDocument &document, const QString &xml)
{
    document.setContent(xml);
    return document.documentElement();
}

// An executable shell script in the test's folder.
QString script(const vektest::IsolatedEnvironment &env, const QString &name, const QByteArray &body)
{
    // The interpreter line is put in front here, so callers pass only the commands, each ended by
    // its own line break.
    const QString path = vektest::writeFile(env.filePath(name), "#!/bin/sh\n" + body);
    // The execute bits are added to the rights the file already has; without them the script could
    // not be started by its path.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    return path;
}

} // namespace

// Each test builds an ExecProcess action from a line of XML, lets it run small shell scripts in a
// folder of its own, and waits until the context's queue is no longer busy. It then reads the
// result from the action's path, the log, the messages shown and the scene stack. The reading and
// splitting tests start no program at all.
class TestExecProcessAction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The actions' traces this suite reads are debug lines.
    void initTestCase() { vektest::showDebugLines(); }
    // Runs before every test and every data row. The timeout is static, so the 500 ms that
    // failures() sets would otherwise stay in force for the tests after it.
    void init() { ExecProcessAction::setWaitTimeoutMs(30000); }

    void reading_data()
    {
        // The expected texts include the double quotes that the action puts around a value read
        // from an attribute; a value that is absent stays empty, without quotes.
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("finder");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<qulonglong>("time");
        // With no "time" attribute the action waits 2000 ms, the value expected in each row that
        // sets none.
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "" << 2000ULL;
        QTest::newRow("plain attributes are quoted") << R"(path="/usr/bin/app" arguments="-a -b" time="0")"
                                                     << R"("/usr/bin/app")"
                                                     << ""
                                                     << R"("-a -b")" << 0ULL;
        QTest::newRow("platform path wins") << R"(linux-path="/opt/x/app.bin" path="/usr/bin/other")"
                                            << R"("/opt/x/app.bin")"
                                            << ""
                                            << "" << 2000ULL;
        // An empty platform attribute counts as absent, so it does not blank out the plain one.
        QTest::newRow("empty platform path lets the plain one apply")
            << R"(linux-path="" path="/usr/bin/other")"
            << R"("/usr/bin/other")"
            << ""
            << "" << 2000ULL;
        QTest::newRow("other platform's attributes are ignored")
            << R"(win-path="C:/Tools/app.exe" win-pathfinder="find.exe" win-arguments="/x")"
            << ""
            << ""
            << "" << 2000ULL;
        QTest::newRow("platform finder and arguments")
            << R"(linux-pathfinder="../share/f.sh" pathfinder="g.sh" linux-arguments="--new" arguments="--old")"
            << ""
            << R"("../share/f.sh")"
            << R"("--new")" << 2000ULL;
        // Text that is no number gives 0, not the 2000 of a missing attribute: the default applies
        // only when "time" is not there.
        QTest::newRow("time not a number reads 0") << R"(time="soon")"
                                                   << ""
                                                   << ""
                                                   << "" << 0ULL;
    }
    void reading()
    {
        QFETCH(QString, attributes);
        QDomDocument document;
        ExecProcessAction action(
            element(document, QStringLiteral("<action id=\"ExecProcess\" %1/>").arg(attributes)));
        QTEST(action.path(), "path");
        QTEST(action.pathFinder(), "finder");
        QTEST(action.arguments(), "arguments");
        // The cast gives the value the exact type of the "time" column, which QTEST needs to
        // compare the two.
        QTEST(qulonglong(action.time()), "time");
    }

    void programNames_data()
    {
        // The name is what follows the last slash or backslash, without quotes, cut at its first
        // dot: "/usr/bin/my.tool.exe" gives my.tool.exe, then my.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("quoted path with folders") << R"("C:/Tools/notepad++.exe")"
                                                  << "notepad++";
        QTest::newRow("case kept") << R"("/opt/Editor/Editor.exe")"
                                   << "Editor";
        QTest::newRow("first dot") << R"("/usr/bin/my.tool.exe")"
                                   << "my";
        QTest::newRow("quoted bare name loses its quotes") << R"("gedit")"
                                                           << "gedit";
        // A path printed by a finder carries no quotes, so both forms have to give the same kind
        // of name.
        QTest::newRow("unquoted, from a finder") << "/usr/bin/gnome-calculator"
                                                 << "gnome-calculator";
        QTest::newRow("backslashes") << R"("C:\Program Files\Editor\editor.exe")"
                                     << "editor";
        QTest::newRow("folder with spaces") << "/opt/My Apps/tool"
                                            << "tool";
    }
    void programNames()
    {
        QFETCH(QString, path);
        QTEST(ExecProcessAction::programName(path), "name");
    }

    // Quoted arguments stay one argument; an unquoted finder output is split.
    void commandSplitting_data()
    {
        // Quotes group words and are then removed; outside them a space separates, and one at the
        // end adds no empty part.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("quoted path and arguments")
            << R"("/usr/bin/app" "-a -b")" << QStringList { "/usr/bin/app", "-a -b" };
        QTest::newRow("no arguments: trailing space")
            << R"("/opt/My App/app" )" << QStringList { "/opt/My App/app" };
        // Without quotes the space inside the folder name separates too, so one path and one
        // argument come out as three parts.
        QTest::newRow("finder path with a space, unquoted")
            << R"(/opt/My App/app "-x")" << QStringList { "/opt/My", "App/app", "-x" };
    }
    void commandSplitting()
    {
        QFETCH(QString, command);
        QTEST(ExecProcessAction::splitCommand(command), "parts");
    }

    // A program that cannot be started is told to the user on the overlay and
    // logged as a warning with its name; before, only a debug line said so.
    void failures_data()
    {
        QTest::addColumn<QString>("attributes"); // %1 is the test folder
        QTest::addColumn<QString>("warning"); // how the warning begins; %1 is the test folder
        QTest::addColumn<QString>("shown");
        const QString notStarted
            = QStringLiteral("The program \"%1\" could not be started: it may not be installed.");
        // With no path to name the program, its name is taken from the finder's file, here
        // no-such-finder. The expected warning stops at the opening bracket because the error text
        // after it is not compared.
        QTest::newRow("finder missing")
            << R"(pathfinder="%1/no-such-finder")"
            << R"(Program no-such-finder not started: its finder "%1/no-such-finder" failed ()"
            << notStarted.arg("no-such-finder");
        // Once a path is given the name comes from it, so the message speaks of true although
        // slow.sh is what failed.
        QTest::newRow("finder never ends")
            << R"(pathfinder="%1/slow.sh" path="/bin/true")"
            << R"(Program true not started: its finder "%1/slow.sh" failed (it did not end in time))"
            << notStarted.arg("true");
        QTest::newRow("finder prints nothing, no path")
            << R"(pathfinder="%1/silent.sh")"
            << "Program silent not started: none of its kind is installed (no path found)"
            << notStarted.arg("silent");
        QTest::newRow("no finder, no path")
            << R"(arguments="-x")"
            << "Program (none) not started: its box names no program (no path found)"
            << "This box names no program to start.";
        QTest::newRow("program missing") << R"(path="%1/no-such-program" time="0")"
                                         << "Program no-such-program not started: its command does not work ("
                                         << notStarted.arg("no-such-program");
        // The finder succeeds here, and the name follows its answer: the missing file it prints,
        // not wrong.sh.
        QTest::newRow("finder names a missing program")
            << R"(pathfinder="%1/wrong.sh" time="0")"
            << "Program missing not started: its command does not work (" << notStarted.arg("missing");
    }
    void failures()
    {
        QFETCH(QString, attributes);
        QFETCH(QString, warning);
        QFETCH(QString, shown);
        vektest::IsolatedEnvironment env;
        // Ten seconds is far beyond the 500 ms wait set below, so this finder is given up on while
        // it still sleeps.
        script(env, QStringLiteral("slow.sh"), "sleep 10\n");
        script(env, QStringLiteral("silent.sh"), "exit 0\n");
        script(env, QStringLiteral("wrong.sh"),
            "echo " + env.filePath(QStringLiteral("missing")).toUtf8() + "\n");
        // Has to be set before exec. With the 30 seconds from init() the slow finder would still
        // be running when QTRY_VERIFY gives up after its default five.
        ExecProcessAction::setWaitTimeoutMs(500);

        vektest::TestActionContext<> context(env.filePath(QStringLiteral("program")));
        QDomDocument document;
        ExecProcessAction action(element(document,
            QStringLiteral("<action id=\"ExecProcess\" %1/>")
                .arg(attributes.replace(QStringLiteral("%1"), env.path()))));
        // Cleared just before the launch, so that the count of warnings and the last line below
        // concern this launch alone.
        env.clearLog();
        action.exec(context);
        QTRY_VERIFY(!context.queue.busy());

        const QStringList lines = env.logLines();
        const QStringList warnings = lines.filter(QRegularExpression(QStringLiteral("^WARNING: ")));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith(
                     QStringLiteral("WARNING: ") + warning.replace(QStringLiteral("%1"), env.path())),
            qPrintable(lines.join('\n')));
        QCOMPARE(lines.last(), warnings.first()); // the action ends there
        QVERIFY(context.stack.scenes().isEmpty()); // no layer
        // On the screen, for a while only: nothing to choose to make it go.
        QCOMPARE(context.messages, QStringList({ shown }));
    }

    // The finder's output (line break removed) becomes the path for good, the
    // quoted arguments arrive as one argument, and the layer is named after the
    // program and closes when it ends. The program outlives the search for the
    // controls of its window (it has none), so that its layer comes.
    void launchThroughFinder()
    {
        vektest::IsolatedEnvironment env;
        const QString argsFile = env.filePath(QStringLiteral("args.txt"));
        // Writes one argument per line, so an argument that had been split would show as two
        // lines. The two dots in the file name also check that the layer is called recorder, cut
        // at the first one.
        const QString program = script(env, QStringLiteral("recorder.tool.sh"),
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + argsFile.toUtf8() + "\nsleep 3\n");
        script(env, QStringLiteral("finder.sh"), "printf '%s\\n' " + program.toUtf8() + "\n");

        vektest::TestActionContext<> context(env.filePath(QStringLiteral("program")));
        QDomDocument document;
        // The path given here, /bin/false, would write no arguments file: the checks below pass
        // only if the finder's answer replaces it.
        ExecProcessAction action(element(document,
            QStringLiteral(R"(<action id="ExecProcess" pathfinder="%1/finder.sh" path="/bin/false" )"
                           R"(arguments="-a -b" time="0"/>)")
                .arg(env.path())));
        env.clearLog();
        action.exec(context);
        QTRY_VERIFY(!context.queue.busy());

        QCOMPARE(action.path(), program); // unquoted, no line break
        QVERIFY(env.logContains(QStringLiteral("DEBUG: We are going to execute") + program));
        // qobject_cast gives null for a scene of another kind, so the next check tells a layer
        // from a menu.
        auto *layer = qobject_cast<Layer *>(static_cast<QObject *>(context.stack.currentScene()));
        QVERIFY(layer);
        QCOMPARE(layer->name(), QStringLiteral("recorder"));
        // The script opens no window, so the layer comes with a zero handle.
        QCOMPARE(layer->context().windowHandle, WId(0));
        QVERIFY(layer->process());
        QVERIFY(env.logContains(QStringLiteral("INFO: Schema for 'recorder' asked")));

        // The shell creates the file before the loop prints into it, so its existence alone is not
        // enough; the size shows that the argument has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(argsFile) && QFile(argsFile).size() > 0, 5000);
        QFile args(argsFile);
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll(), QByteArray("-a -b\n"));

        // The program ends: its layer leaves the stack.
        QTRY_VERIFY_WITH_TIMEOUT(context.stack.scenes().isEmpty(), 10000);
    }

    // "time" is how long the program is given before its layer comes: none
    // before that, one after.
    void timeDelaysTheLayer_data()
    {
        QTest::addColumn<int>("time");
        QTest::newRow("at once") << 0;
        QTest::newRow("800 ms") << 800;
    }
    void timeDelaysTheLayer()
    {
        QFETCH(int, time);
        vektest::IsolatedEnvironment env;
        // The program sleeps well past the longest delay, 800 ms, so it is still running when its
        // layer is due.
        const QString program = script(env, QStringLiteral("waiting.sh"), "sleep 5\n");
        vektest::TestActionContext<> context(env.filePath(QStringLiteral("program")));
        QDomDocument document;
        ExecProcessAction action(element(document,
            QStringLiteral(R"(<action id="ExecProcess" path="%1" time="%2"/>)").arg(program).arg(time)));
        QElapsedTimer clock;
        // Started before exec, so the measured time covers the whole launch. Only a lower limit is
        // checked: a slow machine may take longer, but a layer that came early would fail.
        clock.start();
        action.exec(context);
        QTRY_VERIFY_WITH_TIMEOUT(!context.stack.scenes().isEmpty(), 10000);
        QVERIFY2(clock.elapsed() >= time, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(qobject_cast<Layer *>(static_cast<QObject *>(context.stack.currentScene())));
    }

    // The finder runs at every launch: a new answer is the new path, no answer
    // keeps the last one.
    void finderRunsAtEveryLaunch()
    {
        vektest::IsolatedEnvironment env;
        const QString answer = env.filePath(QStringLiteral("answer.txt"));
        const QString launched = env.filePath(QStringLiteral("launched.txt"));
        const QString first
            = script(env, QStringLiteral("first.sh"), "echo first >> " + launched.toUtf8() + "\n");
        const QString second
            = script(env, QStringLiteral("second.sh"), "echo second >> " + launched.toUtf8() + "\n");
        // Prints whatever the answer file holds at that moment, which lets the test change the
        // finder's answer between launches without touching the script.
        script(env, QStringLiteral("finder.sh"), "cat " + answer.toUtf8() + " 2>/dev/null\n");

        vektest::TestActionContext<> context(env.filePath(QStringLiteral("program")));
        QDomDocument document;
        // One action serves all three launches, since the path it remembers from one to the next
        // is what is tested.
        ExecProcessAction action(element(document,
            QStringLiteral(R"(<action id="ExecProcess" pathfinder="%1/finder.sh" time="0"/>)")
                .arg(env.path())));
        const struct
        {
            QByteArray answer;
            QString path;
            // The scripts append, so each row expects the whole history. In the last one, second
            // appears twice: the empty answer still led to a launch, with the path of the launch
            // before.
            QByteArray launched;
        } launches[] = {
            { first.toUtf8() + "\n", first, "first\n" },
            { second.toUtf8() + "\n", second, "first\nsecond\n" },
            { "", second, "first\nsecond\nsecond\n" }, // nothing printed: the last path
        };
        for (const auto &launch : launches) {
            vektest::writeFile(answer, launch.answer);
            action.exec(context);
            QTRY_VERIFY(!context.queue.busy());
            QCOMPARE(action.path(), launch.path);
            // The queue can be free before the script has written its line, so the file is read
            // again at each try, for up to five seconds. A file not there yet reads as empty and
            // simply does not match.
            QTRY_COMPARE_WITH_TIMEOUT(
                [&] {
                    QFile file(launched);
                    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                }(),
                launch.launched, 5000);
        }
    }
};

QTEST_MAIN(TestExecProcessAction)
#include "tst_execprocessaction.moc"
