// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/execprocessaction.h"
#include "testactioncontext.h"
#include "testsupport.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// The path finders shipped with the Home menu: each prints the first of its
// candidates that is installed, and the menu names them from the program's folder.
class TestFinderScripts : public QObject
{
    Q_OBJECT

private:
    static QString finderDir() { return vektest::buildDir() + QStringLiteral("/share/vek/finders"); }

    // The candidates a script tries, in order.
    static QStringList candidates(const QString &script)
    {
        QFile file(script);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        static const QRegularExpression loop(QStringLiteral("for candidate in ([^;]+);"));
        const QRegularExpressionMatch match = loop.match(QString::fromUtf8(file.readAll()));
        return match.hasMatch() ? match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList();
    }

    // Runs a finder with only binDir in PATH; its standard output.
    static QByteArray run(const QString &script, const QString &binDir)
    {
        QProcess process;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), binDir);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("/bin/sh"), { script });
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            return "failed";
        return process.readAllStandardOutput();
    }

    static void fakeProgram(const QString &path)
    {
        vektest::writeFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    }

private Q_SLOTS:
    void firstInstalledCandidateWins_data()
    {
        QTest::addColumn<QString>("script");
        for (const char *name : { "browser", "editor", "calculator", "terminal" })
            QTest::newRow(name) << finderDir() + QStringLiteral("/%1.sh").arg(QLatin1String(name));
    }
    void firstInstalledCandidateWins()
    {
        QFETCH(QString, script);
        QVERIFY(QFileInfo(script).isExecutable());
        const QStringList names = candidates(script);
        QVERIFY2(names.size() >= 3, qPrintable(names.join(' ')));

        QTemporaryDir bin;
        QCOMPARE(run(script, bin.path()), QByteArray()); // none installed: nothing, success

        // The second and the last are installed: the second is printed.
        fakeProgram(bin.filePath(names[1]));
        fakeProgram(bin.filePath(names.last()));
        QCOMPARE(run(script, bin.path()), bin.filePath(names[1]).toUtf8() + '\n');

        // A file of that name that cannot run does not count.
        QFile::setPermissions(bin.filePath(names[1]), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(run(script, bin.path()), bin.filePath(names.last()).toUtf8() + '\n');
    }

    // Every finder the shipped menus name exists, from the program's folder.
    void menusNameShippedFinders()
    {
        const QString menus = vektest::buildDir() + QStringLiteral("/share/vek/config/menus");
        int finders = 0;
        for (const QFileInfo &file : QDir(menus).entryInfoList({ QStringLiteral("*.xml") })) {
            QFile xml(file.filePath());
            QVERIFY(xml.open(QIODevice::ReadOnly));
            QDomDocument document;
            QVERIFY(document.setContent(&xml));
            const QDomNodeList actions = document.elementsByTagName(QStringLiteral("action"));
            for (int i = 0; i < actions.size(); ++i) {
                const QString finder = actions.at(i).toElement().attribute(QStringLiteral("linux-pathfinder"));
                if (finder.isEmpty())
                    continue;
                ++finders;
                const QString path = QDir::cleanPath(vektest::buildDir() + QStringLiteral("/bin/") + finder);
                QVERIFY2(QFileInfo(path).isExecutable(), qPrintable(file.fileName() + ": " + finder));
            }
        }
        QVERIFY(finders >= 4);
    }

    // A finder named relative to a folder is found from the program's folder,
    // whatever the working directory.
    void relativeFinderFromProgramFolder()
    {
        vektest::IsolatedEnvironment env; // another working directory
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tst_finderscripts");
        const QString finder = vektest::writeFile(folder + QStringLiteral("/missing.sh"),
                                                  "#!/bin/sh\necho /nonexistent/finder-output-program\n");
        QFile::setPermissions(finder, QFile::permissions(finder) | QFile::ExeOwner | QFile::ExeUser);

        QDomDocument document;
        document.setContent(QStringLiteral(
            R"(<action id="ExecProcess" linux-pathfinder="../share/tst_finderscripts/missing.sh" time="0"/>)"));
        ExecProcessAction action(document.documentElement());
        QCOMPARE(action.pathFinder(), QStringLiteral("\"../share/tst_finderscripts/missing.sh\""));
        vektest::TestActionContext<> context(env.filePath(QStringLiteral("program")));
        env.clearLog();
        action.exec(context);
        QTRY_VERIFY(!context.queue.busy());
        QDir(folder).removeRecursively();

        // The finder ran and its output became the path; that program does not exist.
        QCOMPARE(action.path(), QStringLiteral("/nonexistent/finder-output-program"));
        QVERIFY(!env.logContains(QStringLiteral("its finder")));
        QVERIFY(env.logContains(
            QStringLiteral("WARNING: Program finder-output-program not started: its command does not work")));
    }
};

QTEST_MAIN(TestFinderScripts)
#include "tst_finderscripts.moc"
