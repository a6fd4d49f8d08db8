// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/execprocessaction.h"
#include "app/maincontroller.h"
#include "app/queuedkeyinjector.h"
#include "app/systray.h"
#include "configuration/configuration.h"
#include "navigation/layer.h"
#include "testsupport.h"

#include <QAction>
#include <QDomDocument>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <signal.h>

// Quitting while programs launched by VEK still run: each is asked to end and
// waited for, with the event loop running, up to a limit after which the rest
// are killed; a second Quit kills at once. Programs are shell scripts that save
// a file when asked to end, or ignore the request.
class TestQuitPrograms : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<vektest::IsolatedEnvironment> env;

    // A script that writes its pid to <name>.pid, then waits; on SIGTERM it
    // runs onTerm (a shell command; empty: the request is ignored).
    QString script(const QString &name, const QString &onTerm) const
    {
        const QString path = env->filePath(name + QStringLiteral(".sh"));
        const QString trap = onTerm.isEmpty() ? QStringLiteral("trap '' TERM")
                                              : QStringLiteral("trap '%1' TERM").arg(onTerm);
        vektest::writeFile(path,
            QStringLiteral("#!/bin/sh\n%1\necho $$ > \"%2.pid\"\nwhile :; do sleep 0.05; done\n")
                .arg(trap, env->filePath(name))
                .toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // A program that takes a moment to save its document when asked to end.
    QString saver(const QString &name) const
    {
        return script(name,
            QStringLiteral("sleep 0.5; echo saved > \"%1.saved\"; exit 0").arg(env->filePath(name)));
    }
    QString stubborn(const QString &name) const { return script(name, QString()); }
    bool saved(const QString &name) const { return QFile::exists(env->filePath(name + QStringLiteral(".saved"))); }
    qint64 pidOf(const QString &name) const
    {
        QFile file(env->filePath(name + QStringLiteral(".pid")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }
    // Gone and reaped (or never there).
    static bool gone(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0; }

    // A layer of the controller with the program running under it.
    static QProcess *launchUnderLayer(MainController &controller, const QString &program)
    {
        ProgramContext context;
        context.program = QStringLiteral("program");
        context.region = Configuration::desktopGeometry();
        Layer *layer = controller.createLayer(context);
        controller.sceneStack().showScene(layer);
        auto *process = new QProcess;
        process->start(program, {});
        if (!process->waitForStarted(10000)) {
            delete process;
            return nullptr;
        }
        layer->attachProcess(process);
        return process;
    }
    int lines(const QString &text) const { return env->logLines().filter(text).size(); }

private Q_SLOTS:
    void init() { env = std::make_unique<vektest::IsolatedEnvironment>(); }
    void cleanup() { env.reset(); }

    // The program under a layer at Quit: one that saves gets its time and ends by
    // itself; one that ignores the request is killed at the limit. The end is
    // signalled either way, from the event loop.
    void programsAreAskedAndWaitedFor_data()
    {
        QTest::addColumn<bool>("saves");
        QTest::addColumn<int>("limitMs");
        QTest::newRow("saves when asked") << true << 10000;
        QTest::newRow("ignores the request") << false << 800;
    }
    void programsAreAskedAndWaitedFor()
    {
        QFETCH(bool, saves);
        QFETCH(int, limitMs);
        auto controller = std::make_unique<MainController>();
        QSignalSpy ended(controller.get(), &MainController::programsEnded);
        QProcess *process = launchUnderLayer(*controller, saves ? saver("p") : stubborn("p"));
        QVERIFY(process);
        QTRY_VERIFY(pidOf("p") > 0);
        const qint64 pid = pidOf("p");

        QElapsedTimer clock;
        clock.start();
        controller->endPrograms(limitMs);
        QVERIFY(controller->sceneStack().scenes().isEmpty());
        QCOMPARE(ended.count(), 0);
        QCOMPARE(lines(QStringLiteral("INFO: 1 launched program(s) asked to end, waited for up to")), 1);
        QTest::qWait(200);
        QVERIFY(!gone(pid)); // asked, not killed

        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, limitMs + 5000);
        QVERIFY(gone(pid));
        QCOMPARE(saved("p"), saves);
        QCOMPARE(lines(QStringLiteral("still running when the wait ended")), saves ? 0 : 1);
        if (!saves)
            QVERIFY(clock.elapsed() >= limitMs);
        controller->endPrograms(limitMs); // once only
        QTest::qWait(100);
        QCOMPARE(ended.count(), 1);
    }

    // Quit takes every program still running: one whose layer has already
    // closed (it is ending), one still being started by its action (whose layer
    // then never opens). Nothing else starts or types any more.
    void everyProgramIsWaitedFor()
    {
        auto controller = std::make_unique<MainController>();
        QSignalSpy ended(controller.get(), &MainController::programsEnded);
        QVERIFY(launchUnderLayer(*controller, saver("closed")));
        QTRY_VERIFY(pidOf("closed") > 0);
        controller->sceneStack().closeSceneAt(0); // asked to end now, kept while it ends
        QVERIFY(controller->sceneStack().scenes().isEmpty());

        QDomDocument document;
        document.setContent(QStringLiteral(R"(<action id="ExecProcess" path="%1" time="5000"/>)")
                                .arg(saver("starting")));
        ExecProcessAction launch(document.documentElement());
        controller->runAction(launch);
        QTRY_VERIFY(pidOf("starting") > 0);
        QVERIFY(controller->isActionInProgress());

        controller->endPrograms(10000);
        QVERIFY(!controller->isActionInProgress());
        QVERIFY(!controller->keyInjector().pressKey(0x27)); // the bridges type nothing more
        controller->startNavigation();
        QVERIFY(controller->sceneStack().scenes().isEmpty());
        QVERIFY(!controller->view().isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 15000);
        QVERIFY(saved("closed"));
        QVERIFY(saved("starting"));
        QVERIFY(gone(pidOf("closed")) && gone(pidOf("starting")));
        QVERIFY(controller->sceneStack().scenes().isEmpty()); // the launch opened no layer
        QCOMPARE(lines(QStringLiteral("killed")), 0);
    }

    // Nothing running: the end comes at once, from the event loop.
    void nothingToWaitFor()
    {
        MainController controller;
        QSignalSpy ended(&controller, &MainController::programsEnded);
        controller.endPrograms();
        QCOMPARE(ended.count(), 0);
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(lines(QStringLiteral("asked to end")), 0);
    }

    // The tray's Quit: the tray stays usable while the program is waited for,
    // with only About and Quit on; a second Quit kills the program at once and
    // ends the wait. (Last: the application is told to quit.)
    void secondQuitKillsAtOnce()
    {
        auto tray = std::make_unique<Systray>();
        MainController &controller = tray->controller();
        QSignalSpy ended(&controller, &MainController::programsEnded);
        QSignalSpy started(tray.get(), &Systray::quitStarted);
        QVERIFY(launchUnderLayer(controller, stubborn("p")));
        QTRY_VERIFY(pidOf("p") > 0);
        const qint64 pid = pidOf("p");

        tray->quitAction()->trigger();
        QCOMPARE(started.count(), 1);
        QVERIFY(tray->isQuitting());
        QTest::qWait(500);
        QCOMPARE(ended.count(), 0);
        QVERIFY(!gone(pid));
        QMenu *menu = tray->trayMenu();
        menu->popup(QPoint(5, 5));
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!tray->startAction()->isEnabled());
        QVERIFY(!tray->startEyeTrackingAction()->isEnabled());
        QVERIFY(tray->quitAction()->isEnabled());
        menu->hide();
        tray->startAction()->trigger(); // off: nothing starts
        QVERIFY(controller.sceneStack().scenes().isEmpty());

        QElapsedTimer clock;
        clock.start();
        tray->quit(); // as a second SIGTERM does
        QTRY_COMPARE(ended.count(), 1);
        QVERIFY(clock.elapsed() < ProgramEnder::kKillGraceMs + 1000);
        QTRY_VERIFY(gone(pid));
        QCOMPARE(started.count(), 1);
        QCOMPARE(lines(QStringLiteral("WARNING: 1 launched program(s) killed at a second request to quit: p.sh")), 1);
    }
};

QTEST_MAIN(TestQuitPrograms)
#include "tst_quitprograms.moc"
