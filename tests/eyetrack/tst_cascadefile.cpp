// SPDX-License-Identifier: GPL-3.0-or-later
// Where the eye tracker reads its cascades: Debian's opencv-data first, the
// data tree's copy where that is absent, and a warning naming both when neither
// is there (the installed program's log shows the choice, tests/e2e/installtree.sh).
#include "eyetrack/cascadefile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace eyetrack;

class TestCascadeFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choice_data();
    void choice();
};

void TestCascadeFile::choice_data()
{
    QTest::addColumn<bool>("systemThere");
    QTest::addColumn<bool>("dataTreeThere");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("warned");

    QTest::newRow("both: opencv-data") << true << true << QStringLiteral("system") << false;
    QTest::newRow("opencv-data only") << true << false << QStringLiteral("system") << false;
    QTest::newRow("data tree only") << false << true << QStringLiteral("tree") << false;
    QTest::newRow("neither") << false << false << QStringLiteral("tree") << true;
}

void TestCascadeFile::choice()
{
    QFETCH(bool, systemThere);
    QFETCH(bool, dataTreeThere);
    QFETCH(QString, chosen);
    QFETCH(bool, warned);

    vektest::IsolatedEnvironment env;
    const QString system = env.filePath(QStringLiteral("opencv4/haarcascades/cascade.xml"));
    const QString tree = env.filePath(QStringLiteral("share/vek/resources/cascade.xml"));
    for (const auto &[path, there] : { std::pair { system, systemThere }, std::pair { tree, dataTreeThere } }) {
        if (!there)
            continue;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A folder in the file's place is no cascade.
    if (!systemThere)
        QVERIFY(QDir().mkpath(system));

    const QByteArray expected = QFile::encodeName(chosen == QLatin1String("system") ? system : tree);
    QCOMPARE(cascadeFile(system, tree), expected);
    const QString warning = QStringLiteral("WARNING: No cascade at ") + system
        + QStringLiteral(" (Debian's opencv-data) nor at ") + tree;
    QVERIFY2(env.logLines().contains(warning) == warned, qPrintable(env.logLines().join('\n')));
}

QTEST_GUILESS_MAIN(TestCascadeFile)
#include "tst_cascadefile.moc"
