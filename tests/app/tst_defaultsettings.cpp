// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/defaultsettings.h"
#include "configuration/settingsstore.h"
#include "testsupport.h"

#include <QFile>
#include <QSettings>
#include <QTest>

// The defaults fill in only what is missing or stored empty, and never create
// "general/language".
class TestDefaultSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstRunWritesEveryKeyButLanguage();
    // Qt Test pairs this slot with storedValues by the "_data" suffix and runs storedValues once
    // for each row added here.
    void storedValues_data();
    void storedValues();
    void deletedKeyComesBack();
    void valuesFromAnEarlierRunAreRead();
};

// Starts with nothing stored by the test, then checks the result twice: through the settings
// helpers, and as raw text in the file, so that a value held only in memory would not pass.
void TestDefaultSettings::firstRunWritesEveryKeyButLanguage()
{
    vektest::IsolatedEnvironment environment;
    QVERIFY(writeDefaultSettings());

    const QString fileName = SettingsStore::instance().filePath();
    QVERIFY(!vektest::hasSetting(QStringLiteral("general/language")));
    QCOMPARE(vektest::setting(QStringLiteral("general/squareNumber")).toInt(), 3);
    QCOMPARE(vektest::setting(QStringLiteral("general/customCheck")).toBool(), true);
    QCOMPARE(
        vektest::setting(QStringLiteral("general/customXMLPath")).toString(), QStringLiteral("./config/"));
    QCOMPARE(vektest::setting(QStringLiteral("color/focus")).toString(), QStringLiteral("#aa0022"));
    QCOMPARE(vektest::setting(QStringLiteral("color/blur")).toString(), QStringLiteral("#624768"));
    QCOMPARE(vektest::setting(QStringLiteral("color/opacity")).toDouble(), 0.5);
    QCOMPARE(vektest::setting(QStringLiteral("color/text")).toString(), QStringLiteral("#ffffff"));
    QCOMPARE(vektest::setting(QStringLiteral("server/port")).toString(), QStringLiteral("5900"));
    QCOMPARE(vektest::setting(QStringLiteral("server/passwordCheckBox")).toBool(), false);
    // Presence is checked apart from the value, because a missing key would also read back as an
    // empty string and satisfy the next comparison.
    QVERIFY(vektest::hasSetting(QStringLiteral("server/password")));
    QCOMPARE(vektest::setting(QStringLiteral("server/password")).toString(), QString());

    // What lands on disk, as another process would read it.
    QFile file(fileName);
    // Nothing here asks for a sync first, so the values must already be on disk when
    // writeDefaultSettings() returns.
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(fileName));
    const QString content = QString::fromUtf8(file.readAll());
    // Qt writes the group "general" as "%General" (it differs from "General" only in case).
    for (const char *line : { "[%General]", "squareNumber=3", "customCheck=true", "customXMLPath=./config/",
             "[color]", "focus=#aa0022", "blur=#624768", "opacity=0.5", "text=#ffffff", "[server]",
             "port=5900", "passwordCheckBox=false", "password=" })
        QVERIFY2(content.contains(QLatin1String(line)), line);
    // Searches the whole text, so the word may not appear in the file under any group, even with
    // an empty value.
    QVERIFY(!content.contains(QLatin1String("language")));
}

// Stored values (as strings, the way they come back from the file, or typed)
// and what each key holds after the defaults have run. An invalid expectation
// means the key must still be missing.
void TestDefaultSettings::storedValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("expected");

    // A default-built QVariant is invalid, which differs from QVariant(QString()): that one is
    // valid and holds an empty string. The rows rely on this to tell "no key" from "key stored
    // empty".
    const QVariant missing;
    QTest::newRow("missing language stays missing") << "general/language" << missing << missing;
    // Only a key that exists but is empty gets a language; the row above shows that an absent one
    // is not created.
    QTest::newRow("empty language becomes en_US")
        << "general/language" << QVariant(QString()) << QVariant("en_US");
    QTest::newRow("language kept") << "general/language" << QVariant("fr_FR") << QVariant("fr_FR");
    QTest::newRow("squareNumber text 4 kept") << "general/squareNumber" << QVariant("4") << QVariant("4");
    QTest::newRow("squareNumber empty gets 3") << "general/squareNumber" << QVariant("") << QVariant("3");
    // A value that is not a number still counts as stored: only emptiness calls for the default,
    // not whether the text makes sense for the key.
    QTest::newRow("squareNumber word kept") << "general/squareNumber" << QVariant("many") << QVariant("many");
    // Zero is not empty: it reads back as the text "0", so the default 3 must not replace it. The
    // rows with false and with opacity 0 guard the same distinction.
    QTest::newRow("squareNumber 0 kept") << "general/squareNumber" << QVariant(0) << QVariant("0");
    QTest::newRow("customCheck false kept") << "general/customCheck" << QVariant(false) << QVariant("false");
    QTest::newRow("customXMLPath kept") << "general/customXMLPath" << QVariant("/x/") << QVariant("/x/");
    // The expectation is valid but empty, so storedValues requires the key to exist, unlike the
    // missing language.
    QTest::newRow("no profile chosen: created empty") << "general/profile" << missing << QVariant("");
    QTest::newRow("chosen profile kept") << "general/profile" << QVariant("Pédale") << QVariant("Pédale");
    QTest::newRow("focus empty gets default") << "color/focus" << QVariant("") << QVariant("#aa0022");
    QTest::newRow("focus kept") << "color/focus" << QVariant("red") << QVariant("red");
    QTest::newRow("opacity 0.8 kept") << "color/opacity" << QVariant(0.8) << QVariant("0.8");
    QTest::newRow("opacity 0 kept") << "color/opacity" << QVariant("0") << QVariant("0");
    QTest::newRow("port kept") << "server/port" << QVariant("6000") << QVariant("6000");
    QTest::newRow("passwordCheckBox true kept")
        << "server/passwordCheckBox" << QVariant(true) << QVariant("true");
    QTest::newRow("password kept") << "server/password" << QVariant("s3cret") << QVariant("s3cret");
    QTest::newRow("empty password stays empty") << "server/password" << QVariant("") << QVariant("");
}

void TestDefaultSettings::storedValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);

    // Built anew for each row, before anything is stored, so that one row's key is not left for
    // the next.
    vektest::IsolatedEnvironment environment;
    // For an invalid value the key is not written at all; storing it would turn the "missing" case
    // into a different one.
    if (stored.isValid())
        vektest::setSetting(key, stored);

    QVERIFY(writeDefaultSettings());

    // Must come before the text comparison: an invalid QVariant also converts to an empty string,
    // so comparing texts could not tell a missing key from an empty one.
    if (!expected.isValid()) {
        QVERIFY(!vektest::hasSetting(key));
        return;
    }
    QVERIFY(vektest::hasSetting(key));
    // Compared as text because a value may come back typed or as a string: a stored 0 matches "0",
    // false matches "false" and 0.8 matches "0.8".
    QCOMPARE(vektest::setting(key).toString(), expected.toString());
}

// Runs the defaults twice in one environment. The first run must leave both stored values alone;
// the second must restore only the key removed in between, so opacity goes from 0.8 to 0.5 while
// squareNumber stays 4.
void TestDefaultSettings::deletedKeyComesBack()
{
    vektest::IsolatedEnvironment environment;
    vektest::setSetting(QStringLiteral("color/opacity"), 0.8);
    vektest::setSetting(QStringLiteral("general/squareNumber"), QStringLiteral("4"));
    writeDefaultSettings();
    QCOMPARE(vektest::setting(QStringLiteral("color/opacity")).toDouble(), 0.8);
    QCOMPARE(vektest::setting(QStringLiteral("general/squareNumber")).toInt(), 4);

    vektest::removeSetting(QStringLiteral("color/opacity"));
    writeDefaultSettings();
    QCOMPARE(vektest::setting(QStringLiteral("color/opacity")).toDouble(), 0.5);
    QCOMPARE(vektest::setting(QStringLiteral("general/squareNumber")).toInt(), 4);
}

// What an earlier run left on disk: Qt writes the group "general" as "%General"
// and, unaided, would read it back as "General".
void TestDefaultSettings::valuesFromAnEarlierRunAreRead()
{
    vektest::IsolatedEnvironment environment;
    const QString fileName = SettingsStore::instance().filePath();
    // Written as raw text instead of through setSetting, so the test depends on how the group name
    // is read from the file. The text leaves out customXMLPath, which the defaults then have to
    // supply.
    QVERIFY(!vektest::writeFile(fileName,
        "[%General]\nlanguage=fr_FR\nsquareNumber=4\ncustomCheck=false\nprofile=Pied\n"
        "[color]\nopacity=0.8\n")
                 .isEmpty());

    QVERIFY(writeDefaultSettings());

    SettingsStore &store = SettingsStore::instance();
    QCOMPARE(store.language(), QStringLiteral("fr_FR"));
    // These reads go through the typed keys, so the file's text has to arrive converted: "4" as a
    // number, "false" as a bool.
    QCOMPARE(store.value(SettingsKeys::SquareNumber), 4);
    QCOMPARE(store.value(SettingsKeys::CustomCheck), false);
    // The one value checked here that was not in the file, which shows that missing keys are
    // filled in beside the kept ones.
    QCOMPARE(store.value(SettingsKeys::CustomXmlPath), QStringLiteral("./config/"));
    QCOMPARE(store.value(SettingsKeys::Opacity), 0.8);
    QCOMPARE(store.value(SettingsKeys::Profile), QStringLiteral("Pied"));

    // And the file written now reads back the same way at the next start.
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    // Exactly one such header: none would mean the group was saved under another name, two that
    // its keys were split over separate sections.
    QCOMPARE(content.count(QLatin1String("[%General]")), 1);
    QVERIFY(content.contains(QLatin1String("language=fr_FR")));
    QVERIFY(content.contains(QLatin1String("squareNumber=4")));
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestDefaultSettings)
#include "tst_defaultsettings.moc"
