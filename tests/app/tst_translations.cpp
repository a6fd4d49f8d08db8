// SPDX-License-Identifier: GPL-3.0-or-later

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type; // "", "unfinished", "vanished", "obsolete"
};

QList<Message> readTs(const QString &path)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name"))
            context = xml.readElementText();
        else if (name == QLatin1String("message"))
            current = Message { context, {}, {}, {} };
        else if (name == QLatin1String("source"))
            current.source = xml.readElementText();
        else if (name == QLatin1String("translation")) {
            current.type = xml.attributes().value(QLatin1String("type")).toString();
            current.translation = xml.readElementText();
            messages << current;
        }
    }
    return messages;
}

// Runs lupdate over the sources (and the extra folders) into a copy of the
// language's file; returns what is missing or out of date in it.
QStringList problemsOf(const QString &language, const QStringList &extraFolders = {})
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("vek_") + language + QStringLiteral(".ts"));
    if (!QFile::copy(vektest::sourceDir() + QStringLiteral("/share/vek/translations/vek_") + language
                + QStringLiteral(".ts"),
            copy))
        return { QStringLiteral("no file for ") + language };
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);

    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(VEK_LUPDATE),
        QStringList { QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-silent"),
            vektest::sourceDir() + QStringLiteral("/src") }
            + extraFolders + QStringList { QStringLiteral("-ts"), copy });
    if (!lupdate.waitForFinished(120000) || lupdate.exitCode() != 0)
        return { QStringLiteral("lupdate failed: ") + QString::fromLocal8Bit(lupdate.readAll()) };

    QStringList problems;
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    const QList<Message> messages = readTs(copy);
    for (const Message &m : messages) {
        const QString where = m.context + QStringLiteral(": \"") + m.source + QLatin1Char('"');
        if (m.type == QLatin1String("unfinished"))
            problems << where + QStringLiteral(" is not translated");
        else if (m.type == QLatin1String("vanished") || m.type == QLatin1String("obsolete"))
            problems << where + QStringLiteral(" is no longer in the sources");
        else if (m.translation.trimmed().isEmpty())
            problems << where + QStringLiteral(" has an empty translation");
        QStringList inSource, inTranslation;
        for (auto it = placeholder.globalMatch(m.source); it.hasNext();)
            inSource << it.next().captured();
        for (auto it = placeholder.globalMatch(m.translation); it.hasNext();)
            inTranslation << it.next().captured();
        inSource.sort();
        inTranslation.sort();
        if (inSource != inTranslation)
            problems << where + QStringLiteral(" loses its placeholders");
    }
    if (messages.isEmpty())
        problems << QStringLiteral("no message at all");
    return problems;
}

} // namespace

// Both translation files cover every user-visible text of the sources.
class TestTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyTextIsTranslated_data();
    void everyTextIsTranslated();
    void aNewTextIsReported();
};

void TestTranslations::everyTextIsTranslated_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("contexts"); // some that must be there

    const QStringList windows { QStringLiteral("Systray"), QStringLiteral("SettingsDialog"),
        QStringLiteral("ProfileEditor"), QStringLiteral("eyetrack::FeedbackWindow") };
    QTest::newRow("English") << QStringLiteral("en_US") << windows;
    QTest::newRow("French") << QStringLiteral("fr_FR") << windows;
}

void TestTranslations::everyTextIsTranslated()
{
    QFETCH(QString, language);
    QFETCH(QStringList, contexts);
    const QStringList problems = problemsOf(language);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

    const QList<Message> messages
        = readTs(vektest::sourceDir() + QStringLiteral("/share/vek/translations/vek_") + language + ".ts");
    QStringList seen;
    for (const Message &m : messages)
        seen << m.context;
    for (const QString &context : std::as_const(contexts))
        QVERIFY2(seen.contains(context), qPrintable(context));
}

// The check itself: a text that the files do not have yet is reported.
void TestTranslations::aNewTextIsReported()
{
    QTemporaryDir extra;
    vektest::writeFile(extra.filePath(QStringLiteral("probe.cpp")),
        "#include <QCoreApplication>\n"
        "QString probe() { return QCoreApplication::translate(\"Probe\", \"A text nobody translated\"); }\n");
    for (const QString &language : { QStringLiteral("en_US"), QStringLiteral("fr_FR") })
        QCOMPARE(problemsOf(language, { extra.path() }),
            QStringList { QStringLiteral("Probe: \"A text nobody translated\" is not translated") });
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
