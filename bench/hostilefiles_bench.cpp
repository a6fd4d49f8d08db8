// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up cost of reading the configuration and the profiles, with the shipped
// data alone and with one hostile file added beside it:
//  - a 50 MB menu of 416,000 boxes;
//  - a menu of 12,000 boxes (1.2 MB), and one of 10,000 boxes and 4 MB, which
//    is just within the bounds;
//  - a 304 KB profile whose name references an internal entity 100,000 times
//    (400 million characters once expanded);
//  - a 1.4 MB profile nested 200,000 levels deep;
//  - a 4 MB profile of 110,000 shortcuts (within the size bound).
// Each case runs in a child process of its own (this program with --child), as
// the program reads its files when it starts: the configuration of every menu
// and program file, then every profile. Printed per case: the wall time of the
// child (process start and Qt included), the time of the reading itself, the
// peak memory of the child and the size of its log. A child that does not
// finish within the time limit (default 60 s) is killed and reported so.
//
//   build/bench/hostilefiles_bench [time limit in s]
#include "actions/registration.h"
#include "configuration/configuration.h"
#include "platform/log.h"
#include "profiles/profilestore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool copyTree(const QString &from, const QString &to)
{
    const QDir source(from);
    if (!source.exists())
        return false;
    QDir().mkpath(to);
    const QFileInfoList entries = source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// A menu of the given number of boxes, padded to about the given size.
QByteArray bigMenu(const QByteArray &id, int boxes, qint64 bytes)
{
    const qint64 perBox = bytes / boxes;
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<menu id=\"" + id + "\">\n";
    xml.reserve(bytes + 1024);
    for (int i = 0; i < boxes; ++i) {
        QByteArray box = "<box type=\"2\" x=\"" + QByteArray::number(i % 1000)
            + "\" y=\"100\" width=\"100\" "
              "height=\"80\"><action id=\"Quit\"/><style text=\"";
        const QByteArray end = "\"/></box>\n";
        box += QByteArray(qMax<qint64>(1, perBox - box.size() - end.size()), 'e') + end;
        xml += box;
    }
    return xml + "</menu>\n";
}

QByteArray entityProfile()
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE profil [<!ENTITY e \"" + QByteArray(4000, 'x')
        + "\">]>\n<profil name=\"" + QByteArray("&e;").repeated(100000) + "\"/>\n";
}

QByteArray deepProfile()
{
    return "<profil name=\"deep\">" + QByteArray("<a>").repeated(200000) + QByteArray("</a>").repeated(200000)
        + "</profil>\n";
}

// Within the size bound: as many shortcuts as 4 MB hold.
QByteArray longProfile()
{
    QByteArray xml = "<profil name=\"long\">\n";
    for (int key = 0; key < 110000; ++key)
        xml += " <shortcut action=\"1\" key=\"" + QByteArray::number(key) + "\"/>\n";
    return xml + "</profil>\n";
}

// The child: reads the tree beside appDir as the program does at start-up.
int child(int argc, char *argv[], const QString &appDir)
{
    QElapsedTimer total;
    total.start();
    QApplication app(argc, argv);
    Log::installMessageHandler(); // the lines reach the log file, as in the program
    QCoreApplication::setOrganizationName(QStringLiteral("Omba"));
    QCoreApplication::setApplicationName(QStringLiteral("VEK"));
    registerActionTypes();
    QElapsedTimer reading;
    reading.start();
    int menus = 0;
    int profiles = 0;
    {
        const Configuration configuration(appDir);
        menus = int(configuration.menus().size());
        profiles = int(ProfileStore::loadAll(ProfileStore::findDataDirectory(appDir)).size());
    }
    const qint64 readingMs = reading.elapsed();
    Log::release();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld %ld %d %d\n", static_cast<long long>(readingMs), usage.ru_maxrss, menus, profiles);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    const int limitSeconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    const QString data = QStringLiteral(VEK_BENCH_DATA);
    QTemporaryDir temporary;
    if (!temporary.isValid())
        return 1;

    struct Case
    {
        const char *name;
        QString file; // relative to share/
        QByteArray content;
    };
    const QList<Case> cases = {
        { "shipped data only", QString(), QByteArray() },
        { "+ 50 MB menu, 416,000 boxes", QStringLiteral("vek/config/menus/zz-huge.xml"),
            bigMenu("Huge", 416000, 50 * 1000 * 1000) },
        { "+ menu of 12,000 boxes (1.2 MB)", QStringLiteral("vek/config/menus/zz-many.xml"),
            bigMenu("Many", 12000, 1200 * 1000) },
        { "+ 4 MB menu of 10,000 boxes (at the bounds)", QStringLiteral("vek/config/menus/zz-bounds.xml"),
            bigMenu("Bounds", 10000, 4000 * 1000) },
        { "+ 304 KB profile with an entity (400 M chars)", QStringLiteral("profils/entity.xml"),
            entityProfile() },
        { "+ 1.4 MB profile nested 200,000 deep", QStringLiteral("profils/deep.xml"), deepProfile() },
        { "+ 4 MB profile of 110,000 shortcuts", QStringLiteral("profils/long.xml"), longProfile() },
    };

    std::printf("%-48s %10s %10s %10s %12s\n", "case", "wall ms", "read ms", "peak MB", "log B");
    int index = 0;
    for (const Case &c : cases) {
        const QString root = temporary.filePath(QString::number(index++));
        QDir().mkpath(root + QStringLiteral("/bin"));
        QDir().mkpath(root + QStringLiteral("/work"));
        if (!copyTree(data + QStringLiteral("/vek/config"), root + QStringLiteral("/share/vek/config"))
            || !copyTree(data + QStringLiteral("/vek/common"), root + QStringLiteral("/share/vek/common"))
            || !writeFile(root + QStringLiteral("/share/profils/Default.xml"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE profil>\n<profil name=\"Default\">\n"
                " <shortcut action=\"0\" key=\"65\"/>\n</profil>\n")
            || (!c.file.isEmpty() && !writeFile(root + QStringLiteral("/share/") + c.file, c.content))) {
            std::fprintf(stderr, "cannot write the data tree under %s\n", qPrintable(root));
            return 1;
        }

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/xdg"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/xdg-data"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(root + QStringLiteral("/work"));
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer wall;
        wall.start();
        process.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--child"), root + QStringLiteral("/bin") });
        const bool finished = process.waitForFinished(limitSeconds * 1000);
        const qint64 wallMs = wall.elapsed();
        if (!finished) {
            process.kill();
            process.waitForFinished();
        }
        const qint64 logBytes = QFileInfo(root + QStringLiteral("/state/vek/vek.log")).size();
        const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
        if (!finished) {
            std::printf("%-48s %10s %10s %10s %12lld   killed after %d s\n", c.name, "-", "-", "-",
                static_cast<long long>(logBytes), limitSeconds);
        } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
            || fields.size() < 4) {
            std::printf("%-48s %10lld %10s %10s %12lld   crashed (exit %d)\n", c.name,
                static_cast<long long>(wallMs), "-", "-", static_cast<long long>(logBytes),
                process.exitCode());
        } else {
            std::printf("%-48s %10lld %10s %10.1f %12lld   (%s menus, %s profiles)\n", c.name,
                static_cast<long long>(wallMs), fields[0].constData(), fields[1].toDouble() / 1024.0,
                static_cast<long long>(logBytes), fields[2].constData(), fields[3].constData());
        }
        std::fflush(stdout);
        QDir(root).removeRecursively();
    }
    return 0;
}
