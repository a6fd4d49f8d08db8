// SPDX-License-Identifier: GPL-3.0-or-later

#include "../eeg/fakevrpnserver.h"
#include "platform/platform.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <unistd.h>

// Switch scanning in the real program on the X server of the tests. The test
// sees only the screen (the highlight is the focus colour, read from
// screenshots) and types with XTest or presses a button of a VRPN server, as
// a user with one or two switches would: a Home menu of twelve boxes in three
// rows is scanned by rows, then by boxes; a press at the right time selects
// the box aimed at. Then the rest after the silent cycles, the Pause entry and
// the three validations that resume, and the step scan with two keys.
namespace {

constexpr QRgb kFocus = 0xffaa0022;
constexpr QRgb kBlur = 0xff624768;
enum VirtualKey { VkReturn = 0x0D, VkRight = 0x27 };
// The scan interval: short, and still long enough for a screenshot and a key
// on a loaded machine, the test pressing within one interval of seeing the
// highlight. Longer where a screenshot is slow (a sanitizer build, a busy
// machine): four screenshots' time at least.
constexpr int kShortestIntervalMs = 600;

// Three rows of four boxes, all with a harmless action but one: row 1, column
// 2 opens the menu "Done", whose first entry pauses.
QByteArray homeMenu()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<menu id=\"Home\">\n";
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            const bool target = row == 1 && column == 2;
            xml += QStringLiteral("  <box type=\"2\" x=\"%1\" y=\"%2\" width=\"220\" height=\"150\">\n"
                                  "    <style text=\"%3\" rounded=\"false\"/>\n    %4\n  </box>\n")
                       .arg(100 + column * 260)
                       .arg(100 + row * 200)
                       .arg(
                           target ? QStringLiteral("Target") : QStringLiteral("Box %1").arg(row * 4 + column))
                       .arg(target ? QStringLiteral("<action id=\"PopMenu\" MenuId=\"Done\"/>")
                                   : QStringLiteral("<action id=\"Move\" key=\"0\"/>"))
                       .toUtf8();
        }
    }
    return xml + "</menu>\n";
}

QByteArray doneMenu()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<menu id=\"Done\">\n"
           "  <box type=\"2\" x=\"100\" y=\"100\" width=\"300\" height=\"150\">\n"
           "    <style text=\"Pause\" rounded=\"false\"/>\n    <action id=\"Pause\"/>\n  </box>\n"
           "  <box type=\"2\" x=\"100\" y=\"300\" width=\"300\" height=\"150\">\n"
           "    <style text=\"Other\" rounded=\"false\"/>\n    <action id=\"Move\" key=\"0\"/>\n  </box>\n"
           "</menu>\n";
}

// The real program with a settings file, menus and a state folder of its own.
class Program
{
public:
    explicit Program(const QByteArray &settings)
    {
        vektest::writeFile(path("xdg/Omba/VEK.conf"), settings);
        vektest::writeFile(path("xdg/vek/config/menus/home.xml"), homeMenu());
        vektest::writeFile(path("xdg/vek/config/menus/done.xml"), doneMenu());
        QDir().mkpath(path("work"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("xdg"));
        env.insert(QStringLiteral("HOME"), path("work"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), path("state"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(path("work"));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(vektest::buildDir() + QStringLiteral("/bin/vek"), { QStringLiteral("--start") });
    }
    ~Program()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString path(const char *relative) const { return m_dir.filePath(QString::fromLatin1(relative)); }
    bool running() const { return m_process.state() == QProcess::Running; }
    int count(const QString &text) const
    {
        int n = 0;
        for (const QString &line : vektest::readLogLines(path("state/vek/vek.log")))
            n += line.contains(text);
        return n;
    }
    // User and system CPU time of the process so far, in clock ticks.
    qint64 cpuTicks() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.value(11).toLongLong() + fields.value(12).toLongLong();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// The rectangle of the pixels of one colour on the screen now; empty when none.
bool near(const QPoint &a, const QPoint &b)
{
    return (a - b).manhattanLength() <= 4;
}
bool near(const QRect &a, const QRect &b)
{
    return near(a.topLeft(), b.topLeft()) && near(a.bottomRight(), b.bottomRight());
}

QRect colourBox(QRgb colour)
{
    const QImage image
        = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] | 0xff000000) == colour) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

class TestScanningEndToEnd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Platform> keyboard;
    QRect m_seen; // the highlight last seen
    qint64 m_slowestGrabMs = 0;
    int m_intervalMs = kShortestIntervalMs;

    void type(int virtualKey) { keyboard->input().pressKey(virtualKey); }
    // A time limit of the automatic scan, for the interval in use.
    int scaled(int ms) const { return ms * m_intervalMs / kShortestIntervalMs; }

    // Waits until the highlight on the screen is one the test wants (the one
    // there now included).
    template<typename Wanted> bool waitFor(Wanted wanted, int limitMs)
    {
        QElapsedTimer timer;
        timer.start();
        QList<QRect> seen; // for the message of a failure
        while (timer.elapsed() < limitMs) {
            QElapsedTimer grab;
            grab.start();
            const QRect now = colourBox(kFocus);
            m_slowestGrabMs = qMax(m_slowestGrabMs, grab.elapsed());
            if (!now.isEmpty() && wanted(now)) {
                m_seen = now;
                return true;
            }
            if (seen.isEmpty() || seen.last() != now)
                seen << now;
            QTest::qWait(5);
        }
        qWarning() << "highlights seen instead, in order:" << seen;
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs the X server of the tests");
        keyboard = Platform::create();
        QVERIFY(keyboard);
        QVERIFY(QFile::exists(vektest::buildDir() + QStringLiteral("/bin/vek")));
        qint64 slowest = 0;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer grab;
            grab.start();
            colourBox(kFocus);
            slowest = qMax(slowest, grab.elapsed());
        }
        m_intervalMs = qMax(kShortestIntervalMs, int((4 * slowest + 99) / 100 * 100));
        qInfo("screenshots take up to %lld ms: scanning every %d ms", slowest, m_intervalMs);
    }

    void automaticScanSelectsWhatTheUserAims()
    {
        FakeVrpnServer server;
        QVERIFY(server.start());
        Program vek(QStringLiteral("[general]\nlanguage=en_US\n[color]\nfocus=#aa0022\nblur=#624768\n"
                                   "opacity=1\ntext=#ffffff\n[navigation]\nscanning=automatic\n"
                                   "scanInterval=%2\nscanCycles=2\nscanFirstDelay=1.5\n[eeg]\n"
                                   "host=127.0.0.1:%1\n[log]\ndebug=true\n")
                        .arg(server.port())
                        .arg(m_intervalMs)
                        .toUtf8());

        // The first row is highlighted as a whole: four boxes side by side.
        QTRY_VERIFY_WITH_TIMEOUT(!colourBox(kFocus).isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(colourBox(kFocus).width() > 3 * colourBox(kFocus).height(), 10000);
        // The rows from the one highlighted and the others: on a slow start the
        // scan may have left the first row before the first screenshot.
        const QRect seenRow = colourBox(kFocus);
        const QRect whole = colourBox(kBlur).united(seenRow);
        const QRect row0(whole.topLeft(), seenRow.size());
        const int rowStep = (whole.height() - row0.height()) / 2;
        QVERIFY2(rowStep > row0.height(), "three rows expected");
        const QRect row1 = row0.translated(0, rowStep);
        qInfo() << "first row" << row0 << "all rows" << whole;

        // Nobody selects: after two passes the scan rests on its highlight,
        // with no timer (no CPU).
        QElapsedTimer still;
        still.start();
        QRect last = colourBox(kFocus);
        while (still.elapsed() < 5 * m_intervalMs) { // five intervals without a change
            const QRect now = colourBox(kFocus);
            if (now != last) {
                last = now;
                still.restart();
            }
            QTest::qWait(20);
        }
        QVERIFY(vek.count(QStringLiteral("Scanning rests")) == 1);
        const qint64 before = vek.cpuTicks();
        QTest::qWait(2000);
        const qint64 used = vek.cpuTicks() - before;
        qInfo("resting: %lld clock ticks of CPU in 2 s", used);
        QCOMPARE(colourBox(kFocus), last);
        QVERIFY2(used < sysconf(_SC_CLK_TCK) / 4, "the resting scan keeps working");

        // A command starts it again on the first row, selecting nothing.
        type(VkRight);
        QVERIFY2(waitFor([&](const QRect &focus) { return near(focus, row0); }, scaled(3000)),
            "the scan did not start again");
        QCOMPARE(vek.count(QStringLiteral("ValidAction::exec")), 0);

        // Row 1 comes after row 0: one press while it is highlighted enters it.
        QVERIFY2(waitFor([&](const QRect &focus) { return near(focus, row1); }, scaled(5000)),
            "row 1 was never highlighted");
        type(VkReturn);
        // Its boxes then, one at a time, from the first.
        QVERIFY2(waitFor(
                     [&](const QRect &focus) {
                         return focus.width() < row1.width() / 3 && near(focus.topLeft(), row1.topLeft());
                     },
                     scaled(3000)),
            "the first box of row 1 was never highlighted alone");
        const QRect first = m_seen;
        // The third box of the row: where the test aims, by its place.
        const QRect target = first.translated(2 * (row1.width() - first.width()) / 3, 0);
        QVERIFY2(waitFor([&](const QRect &focus) { return near(focus, target); }, scaled(5000)),
            "the target was never highlighted");
        type(VkReturn);
        qInfo("slowest screenshot: %lld ms for an interval of %d ms", m_slowestGrabMs, m_intervalMs);
        QTRY_COMPARE_WITH_TIMEOUT(vek.count(QStringLiteral("Menu - id(Done) asked")), 1, 10000);
        QCOMPARE(vek.count(QStringLiteral("ValidAction::exec")), 1); // no other box was selected

        // The scan starts again on the first box of the menu shown, "Pause":
        // an EEG button selects it.
        QTRY_VERIFY_WITH_TIMEOUT(server.hasClient(), 10000);
        QVERIFY2(waitFor(
                     [](const QRect &focus) {
                         const QRect other = colourBox(kBlur);
                         return focus.top() < other.top() && focus.height() == other.height();
                     },
                     scaled(5000)),
            "\"Pause\" was never highlighted");
        // Button 0 (Right without scanning): with one switch any button validates.
        server.sendChange(0, 1);
        server.sendChange(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(vek.count(QStringLiteral("Navigation paused.")), 1, 10000);
        QCOMPARE(vek.count(QStringLiteral("ValidAction::exec")), 2);

        // Paused: nothing on the screen, and one validation or a move does nothing.
        QTRY_VERIFY_WITH_TIMEOUT(colourBox(kFocus).isEmpty() && colourBox(kBlur).isEmpty(), 5000);
        type(VkReturn);
        type(VkRight);
        QTest::qWait(2500);
        QVERIFY(colourBox(kFocus).isEmpty() && colourBox(kBlur).isEmpty());
        QCOMPARE(vek.count(QStringLiteral("Navigation resumed.")), 0);
        QCOMPARE(vek.count(QStringLiteral("ValidAction::exec")), 2);

        // Three validations within two seconds, from the keyboard and the EEG
        // button together, bring the boxes back. (A press in the same
        // millisecond as the release before it is the X server's auto-repeat,
        // which a held switch gives and which counts as no new validation.)
        type(VkReturn);
        QTest::qWait(150);
        server.sendChange(2, 1);
        server.sendChange(2, 0);
        QTest::qWait(150);
        type(VkReturn);
        QTRY_COMPARE_WITH_TIMEOUT(vek.count(QStringLiteral("Navigation resumed.")), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!colourBox(kFocus).isEmpty(), 5000);
        QCOMPARE(vek.count(QStringLiteral("ValidAction::exec")), 2);
        QVERIFY(vek.running());
    }

    void stepScanWithTwoKeys()
    {
        Program vek(
            "[general]\nlanguage=en_US\n[color]\nfocus=#aa0022\nblur=#624768\nopacity=1\ntext=#ffffff\n"
            "[navigation]\nscanning=step\nscanInterval=300\n[log]\ndebug=true\n");
        QTRY_VERIFY_WITH_TIMEOUT(!colourBox(kFocus).isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(colourBox(kFocus).width() > 3 * colourBox(kFocus).height(), 10000);
        const QRect row0 = colourBox(kFocus);
        const QRect whole = colourBox(kBlur).united(row0);
        const QRect row1 = row0.translated(0, (whole.height() - row0.height()) / 2);
        // No timer: the highlight stays where it is.
        QTest::qWait(1500);
        QCOMPARE(colourBox(kFocus), row0);

        type(VkRight);
        QVERIFY2(waitFor([&](const QRect &focus) { return near(focus, row1); }, 5000), "Right: not on row 1");
        type(VkReturn); // enter row 1
        QVERIFY2(waitFor(
                     [&](const QRect &focus) {
                         return focus.width() < row1.width() / 3 && near(focus.topLeft(), row1.topLeft());
                     },
                     5000),
            "Return: not on the first box of row 1");
        const QRect first = m_seen;
        const int step = (row1.width() - first.width()) / 3;
        type(VkRight);
        QVERIFY2(waitFor([&](const QRect &focus) { return near(focus, first.translated(step, 0)); }, 5000),
            "Right: not on the second box");
        type(VkRight);
        QVERIFY2(
            waitFor([&](const QRect &focus) { return near(focus, first.translated(2 * step, 0)); }, 5000),
            "Right: not on the third box");
        type(VkReturn);
        QTRY_COMPARE_WITH_TIMEOUT(vek.count(QStringLiteral("Menu - id(Done) asked")), 1, 10000);
        QCOMPARE(vek.count(QStringLiteral("ValidAction::exec")), 1);
    }
};

QTEST_MAIN(TestScanningEndToEnd)
#include "tst_e2e_scanning.moc"
