// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/autostart.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened reads as empty. entryValue then finds no key in it, and the
// comparison in the test fails.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The Exec value of a desktop entry, read back as a launcher does: string
// escapes first, then the quoting of one argument, then %%.
QStringList execArguments(const QString &value)
{
    // First pass: a doubled backslash becomes one, and other characters are kept. For a dollar
    // sign the entry holds two backslashes and "$". This pass leaves one backslash and "$", and
    // the next pass leaves "$".
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size() && value[i + 1] == QLatin1Char('\\'))
            ++i;
        unescaped += value[i];
    }
    QStringList arguments;
    QString current;
    // "any" records that a quote was opened, so that an empty pair of quotes still counts as an
    // argument.
    bool quoted = false, any = false;
    for (int i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            // Inside quotes a backslash makes the next character literal, so an escaped quote does
            // not end the argument.
            if (c == QLatin1Char('\\') && i + 1 < unescaped.size())
                current += unescaped[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            quoted = any = true;
        } else if (c == QLatin1Char(' ')) {
            // Nothing is added between two blanks in a row, so repeated blanks do not produce
            // empty arguments.
            if (any || !current.isEmpty())
                arguments << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    // The last argument has no blank after it and must be added here.
    if (any || !current.isEmpty())
        arguments << current;
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

// Returns the text after the first "key=" line, or a null string without one. The equals sign is
// part of the match, so a longer key with the same beginning is not taken. Groups are not told
// apart, which is enough for entries with a single group.
QString entryValue(const QByteArray &entry, const char *key)
{
    const QList<QByteArray> lines = entry.split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith(QByteArray(key) + '='))
            return QString::fromUtf8(line.mid(qstrlen(key) + 1));
    return QString();
}

} // namespace

// The XDG autostart entry that starts VEK with the session.
class TestAutostart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void entryStartsTheProgramWithStart_data();
    void entryStartsTheProgramWithStart();
    void entryRefusesControlCharacters();
    void userFolderFollowsXdgConfigHome_data();
    void userFolderFollowsXdgConfigHome();
    void systemEntryIsOverriddenByTheUser();

private:
    // Exists only between init() and cleanup(), so the _data functions cannot use it.
    std::unique_ptr<QTemporaryDir> dir;
};

// Qt Test calls this before each test function and each data row. All three variables are
// redirected, so the tests neither see nor change the autostart entries of the real session. The
// folders themselves are not created, which leaves that to the code under test.
void TestAutostart::init()
{
    dir = std::make_unique<QTemporaryDir>();
    qputenv("HOME", dir->filePath(QStringLiteral("home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir->filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", dir->filePath(QStringLiteral("system")).toLocal8Bit());
}

// Runs after a failed test too. Destroying the QTemporaryDir deletes the folder with everything
// written into it.
void TestAutostart::cleanup()
{
    dir.reset();
}

void TestAutostart::entryStartsTheProgramWithStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec"); // the Exec value written

    QTest::newRow("plain") << QStringLiteral("/usr/bin/vek") << QStringLiteral("/usr/bin/vek --start");
    QTest::newRow("blank") << QStringLiteral("/home/me/My Programs/vek")
                           << QStringLiteral("\"/home/me/My Programs/vek\" --start");
    QTest::newRow("shell characters")
        << QStringLiteral("/opt/a$b`c\"d/vek") << QStringLiteral("\"/opt/a\\\\$b\\\\`c\\\\\"d/vek\" --start");
    // One backslash in the path becomes four in the file: doubled once for the quoting of the
    // argument and once more for the string escapes of the entry.
    QTest::newRow("backslash") << QStringLiteral("/opt/a\\b/vek")
                               << QStringLiteral("\"/opt/a\\\\\\\\b/vek\" --start");
    // A percent sign starts a field code in an Exec value, so a literal one is doubled. It does
    // not call for quotes.
    QTest::newRow("percent") << QStringLiteral("/opt/100%/vek") << QStringLiteral("/opt/100%%/vek --start");
    QTest::newRow("non-ASCII") << QStringLiteral("/opt/été/vek") << QStringLiteral("/opt/été/vek --start");
}

void TestAutostart::entryStartsTheProgramWithStart()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QVERIFY(!Autostart::isEnabled()); // off by default
    QString error;
    QVERIFY2(Autostart::enable(program, &error), qPrintable(error));
    QCOMPARE(Autostart::userEntryPath(), dir->filePath(QStringLiteral("config/autostart/vek.desktop")));
    QVERIFY(Autostart::isEnabled());

    const QByteArray entry = readAll(Autostart::userEntryPath());
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    QCOMPARE(entryValue(entry, "Type"), QStringLiteral("Application"));
    QCOMPARE(entryValue(entry, "Exec"), exec);
    // The line above fixes the exact text. This one shows that the text means the right thing: the
    // program path comes back unchanged as a single argument, followed by --start.
    QCOMPARE(execArguments(entryValue(entry, "Exec")), (QStringList { program, QStringLiteral("--start") }));

    // The desktop's own checker accepts it.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // Without the tool the test fails instead of being skipped, so a build machine has to have it
    // installed.
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate is needed (desktop-file-utils)");
    QProcess check;
    check.start(validator, { Autostart::userEntryPath() });
    QVERIFY(check.waitForFinished(20000));
    QVERIFY2(check.exitCode() == 0 && check.readAllStandardOutput().trimmed().isEmpty(),
        check.readAllStandardOutput().constData());

    QVERIFY(Autostart::disable(&error));
    // With no system entry to hide, turning it off deletes the file and leaves no disabled entry
    // behind.
    QVERIFY(!QFileInfo::exists(Autostart::userEntryPath()));
    QVERIFY(!Autostart::isEnabled());
}

void TestAutostart::entryRefusesControlCharacters()
{
    QString error;
    // Written as it stands, the line break would end the Exec line and start a second one of the
    // path's choosing.
    QVERIFY(!Autostart::enable(QStringLiteral("/opt/a\nExec=evil/vek"), &error));
    QVERIFY(!error.isEmpty());
    // The path has to be checked before the file is created, so a refusal leaves nothing behind.
    QVERIFY(!QFileInfo::exists(Autostart::userEntryPath()));
}

void TestAutostart::userFolderFollowsXdgConfigHome_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("folder"); // under the temporary folder

    // "<tmp>" is replaced in the test function, because the temporary folder does not exist yet
    // when the rows are built.
    QTest::newRow("set") << QByteArray("<tmp>/elsewhere") << QStringLiteral("elsewhere");
    QTest::newRow("unset: ~/.config") << QByteArray() << QStringLiteral("home/.config");
    // The XDG base directory rules accept absolute paths only, so a relative value counts as
    // unset.
    QTest::newRow("relative: ignored") << QByteArray("relative/config") << QStringLiteral("home/.config");
}

void TestAutostart::userFolderFollowsXdgConfigHome()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, folder);
    value.replace("<tmp>", dir->path().toLocal8Bit());
    // An empty value stands for an unset variable, which a call to qputenv would not give.
    if (value.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", value);
    const QString expected = dir->filePath(folder + QStringLiteral("/autostart/vek.desktop"));
    QCOMPARE(Autostart::userEntryPath(), expected);
    // Neither "home/.config" nor "elsewhere" exists at this point, so enable() has to create the
    // whole path.
    QVERIFY(Autostart::enable(QStringLiteral("/usr/bin/vek")));
    QVERIFY(QFileInfo::exists(expected));
}

void TestAutostart::systemEntryIsOverriddenByTheUser()
{
    // Has the same file name as the user's entry. That is what links the two: the entry in the
    // user's folder takes precedence over a system entry of the same name.
    const QString system = vektest::writeFile(dir->filePath(QStringLiteral("system/autostart/vek.desktop")),
        "[Desktop Entry]\nType=Application\nName=VEK\nExec=vek --start\n");
    QVERIFY(Autostart::isEnabled());

    // Turned off: the user's folder hides the system entry, which stays as it was.
    QVERIFY(Autostart::disable());
    QVERIFY(!Autostart::isEnabled());
    // Deleting the user's file would not be enough here, as the system entry would take effect
    // again. An entry with Hidden=true has to be in its place.
    QCOMPARE(entryValue(readAll(Autostart::userEntryPath()), "Hidden"), QStringLiteral("true"));
    QVERIFY(readAll(system).contains("Exec=vek --start"));

    // On again: the user's entry starts it.
    QVERIFY(Autostart::enable(QStringLiteral("/usr/bin/vek")));
    QVERIFY(Autostart::isEnabled());

    // A system entry turned off by GNOME's key needs no hiding.
    vektest::writeFile(
        system, "[Desktop Entry]\nType=Application\nName=VEK\nExec=vek\nX-GNOME-Autostart-enabled=false\n");
    QVERIFY(Autostart::disable());
    // The user's entry from the enable() above is deleted and not replaced by a hiding one, since
    // the system entry no longer starts anything.
    QVERIFY(!QFileInfo::exists(Autostart::userEntryPath()));
    QVERIFY(!Autostart::isEnabled());
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
