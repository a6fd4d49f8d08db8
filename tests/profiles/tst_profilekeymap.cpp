// SPDX-License-Identifier: GPL-3.0-or-later

#include "profiles/profile.h"
#include "profiles/profilekeymap.h"

#include <QTest>

using Shortcuts = QMap<int, int>;

// Which overlay key a key of a profile stands for.
class TestProfileKeyMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void overlayKey_data();
    void overlayKey();
    void leftOutKeys();
};

void TestProfileKeyMap::overlayKey_data()
{
    QTest::addColumn<Shortcuts>("pairs");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected"); // overlay key, 0 for none

    // A switch user's profile: a foot switch typing F8, a sip-and-puff typing Space.
    const Shortcuts sw { { Qt::Key_F8, 0 }, { Qt::Key_D, 1 }, { Qt::Key_Space, 2 }, { Qt::Key_B, 3 },
        { Qt::Key_U, 4 }, { Qt::Key_L, 5 } };
    QTest::newRow("0 moves right") << sw << int(Qt::Key_F8) << int(Qt::Key_Right);
    QTest::newRow("1 moves down") << sw << int(Qt::Key_D) << int(Qt::Key_Down);
    QTest::newRow("2 is Return") << sw << int(Qt::Key_Space) << int(Qt::Key_Return);
    QTest::newRow("3, the blink, validates") << sw << int(Qt::Key_B) << int(Qt::Key_Return);
    QTest::newRow("4 moves up") << sw << int(Qt::Key_U) << int(Qt::Key_Up);
    QTest::newRow("5 moves left") << sw << int(Qt::Key_L) << int(Qt::Key_Left);
    QTest::newRow("key not in the profile") << sw << int(Qt::Key_F9) << 0;
    QTest::newRow("neighbouring key code") << sw << int(Qt::Key_F7) << 0;
    QTest::newRow("arrow not paired") << sw << int(Qt::Key_Left) << 0;
    QTest::newRow("no profile") << Shortcuts() << int(Qt::Key_F8) << 0;
    QTest::newRow("key code 0 of a pair without key") << Shortcuts { { 0, 0 } } << 0 << 0;

    // The overlay's own keys keep their meaning: a profile does not take them.
    QTest::newRow("Left paired with right") << Shortcuts { { Qt::Key_Left, 0 } } << int(Qt::Key_Left) << 0;
    QTest::newRow("Down paired with Return") << Shortcuts { { Qt::Key_Down, 2 } } << int(Qt::Key_Down) << 0;
    QTest::newRow("Return paired with down")
        << Shortcuts { { Qt::Key_Return, 1 } } << int(Qt::Key_Return) << 0;
    // The keypad's Enter is not an overlay key: a profile may give it a command.
    QTest::newRow("keypad Enter paired")
        << Shortcuts { { Qt::Key_Enter, 2 } } << int(Qt::Key_Enter) << int(Qt::Key_Return);

    // Indexes no editor writes (a file edited by hand).
    QTest::newRow("command 6") << Shortcuts { { Qt::Key_F8, 6 } } << int(Qt::Key_F8) << 0;
    QTest::newRow("command -1") << Shortcuts { { Qt::Key_F8, -1 } } << int(Qt::Key_F8) << 0;
}

void TestProfileKeyMap::overlayKey()
{
    QFETCH(Shortcuts, pairs);
    QFETCH(int, key);
    QFETCH(int, expected);

    const ProfileKeyMap map(Profile { "p", pairs });
    QCOMPARE(map.overlayKey(key), expected);
    QCOMPARE(ProfileKeyMap().overlayKey(key), 0);
}

void TestProfileKeyMap::leftOutKeys()
{
    const Shortcuts pairs { { Qt::Key_F2, 1 }, { Qt::Key_Left, 0 }, { 0, 1 }, { Qt::Key_F8, 7 },
        { Qt::Key_Return, 2 }, { Qt::Key_A, 3 } };
    const ProfileKeyMap map(Profile { "p", pairs });
    QCOMPARE(map.size(), 2);
    QVERIFY(!map.isEmpty());
    QCOMPARE(map.ignoredKeys(), (QList<int> { 0, Qt::Key_Return, Qt::Key_Left, Qt::Key_F8 }));
    QVERIFY(ProfileKeyMap().isEmpty());
    QVERIFY(ProfileKeyMap().ignoredKeys().isEmpty());
}

QTEST_GUILESS_MAIN(TestProfileKeyMap)
#include "tst_profilekeymap.moc"
