// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/x11/virtualkeymap.h"

#include <QtTest>

class TestVirtualKeyMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyNames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        // Ranges: first and last of each, and a middle one.
        QTest::newRow("A is the unshifted letter key") << 0x41 << "a";
        QTest::newRow("M") << 0x4D << "m";
        QTest::newRow("Z") << 0x5A << "z";
        QTest::newRow("digit 0") << 0x30 << "0";
        QTest::newRow("digit 9") << 0x39 << "9";
        QTest::newRow("keypad 0") << 0x60 << "KP_0";
        QTest::newRow("lower-case a is keypad 1") << int('a') << "KP_1";
        QTest::newRow("keypad 9") << 0x69 << "KP_9";
        QTest::newRow("F1") << 0x70 << "F1";
        QTest::newRow("F12") << 0x7B << "F12";
        QTest::newRow("F24") << 0x87 << "F24";
        // Single keys.
        QTest::newRow("carriage return is Enter") << 0x0D << "Return";
        QTest::newRow("tab") << 0x09 << "Tab";
        QTest::newRow("backspace") << 0x08 << "BackSpace";
        QTest::newRow("escape") << 0x1B << "Escape";
        QTest::newRow("space") << 0x20 << "space";
        QTest::newRow("page up") << 0x21 << "Prior";
        QTest::newRow("page down") << 0x22 << "Next";
        QTest::newRow("end") << 0x23 << "End";
        QTest::newRow("home") << 0x24 << "Home";
        QTest::newRow("left") << 0x25 << "Left";
        QTest::newRow("up") << 0x26 << "Up";
        QTest::newRow("right") << 0x27 << "Right";
        QTest::newRow("down") << 0x28 << "Down";
        QTest::newRow("insert") << 0x2D << "Insert";
        QTest::newRow("delete") << 0x2E << "Delete";
        QTest::newRow("shift") << 0x10 << "Shift_L";
        QTest::newRow("control") << 0x11 << "Control_L";
        QTest::newRow("alt") << 0x12 << "Alt_L";
        QTest::newRow("right control") << 0xA3 << "Control_R";
        QTest::newRow("keypad multiply (*)") << int('j') << "KP_Multiply";
        QTest::newRow("keypad add (+)") << int('k') << "KP_Add";
        QTest::newRow("keypad subtract") << int('m') << "KP_Subtract";
        QTest::newRow("keypad decimal") << int('n') << "KP_Decimal";
        QTest::newRow("keypad divide") << int('o') << "KP_Divide";
        QTest::newRow("OEM_1") << 0xBA << "semicolon";
        QTest::newRow("OEM_PLUS") << 0xBB << "equal";
        QTest::newRow("OEM_COMMA") << 0xBC << "comma";
        QTest::newRow("OEM_MINUS") << 0xBD << "minus";
        QTest::newRow("OEM_PERIOD") << 0xBE << "period";
        QTest::newRow("OEM_2") << 0xBF << "slash";
        QTest::newRow("OEM_3") << 0xC0 << "grave";
        QTest::newRow("OEM_4") << 0xDB << "bracketleft";
        QTest::newRow("OEM_5") << 0xDC << "backslash";
        QTest::newRow("OEM_6") << 0xDD << "bracketright";
        QTest::newRow("OEM_7") << 0xDE << "apostrophe";
        QTest::newRow("volume up") << 0xAF << "XF86AudioRaiseVolume";
        // Only the low byte counts.
        QTest::newRow("high bits dropped") << 0x141 << "a";
        QTest::newRow("negative code masked") << -0xF3 << "Return"; // -0xF3 & 0xFF == 0x0D
        // Codes that name no key.
        QTest::newRow("code 0 (a character without 8-bit code)") << 0 << "";
        QTest::newRow("mouse button") << 0x01 << "";
        QTest::newRow("unassigned") << 0x07 << "";
        QTest::newRow("reserved 0xFF") << 0xFF << "";
    }
    void keyNames()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(VirtualKeyMap::keysymName(VirtualKeyMap::keysym(code)), name);
    }
};

QTEST_GUILESS_MAIN(TestVirtualKeyMap)
#include "tst_virtualkeymap.moc"
