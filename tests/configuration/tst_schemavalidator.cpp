// SPDX-License-Identifier: GPL-3.0-or-later

#include "configuration/schemavalidator.h"
#include "testsupport.h"

#include <QDir>
#include <QTest>

namespace {
// Points at the schema in the source tree, so the tests that load it check the file itself and a
// change to its rules shows up in the rows below.
QString schemaPath()
{
    return vektest::sourceDir() + QStringLiteral("/share/vek/common/schema.xsd");
}

// Wraps the given markup in a menu root, inserting it verbatim with no escaping, so a row can pass
// malformed or forbidden content as easily as valid boxes. The XML declaration has to stay at the
// very start, since XML allows nothing before it.
QByteArray menu(const QByteArray &boxes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<menu id=\"Home\">" + boxes + "</menu>\n";
}
} // namespace

// Each test builds its own temporary environment and its own validator, so none depends on what an
// earlier one left behind. Inputs are written to files first because the validator takes paths,
// not bytes. Qt Test pairs a slot with the one of the same name ending in _data and runs it once
// per row.
class TestSchemaValidator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void documents_data();
    void documents();
    void unusableSchemas_data();
    void unusableSchemas();
    void unreadableDocument();
    void externalEntitiesAreNotRead_data();
    void externalEntitiesAreNotRead();
    void entityBombEnds();
    void validatorIsReusable();
};

// Each row holds a whole document and the verdict expected for it. Several refused rows sit just
// outside an accepted value: box types 1 and 2 pass while 0 and 3 fail, and opacity 0.5 passes
// while 1.5 fails. When the schema changes, keep both sides of such a limit.
void TestSchemaValidator::documents_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("valid");

    // What the format allows.
    QTest::newRow("menu with one box") << menu("<box/>") << true;
    QTest::newRow("menu without id or boxes") << QByteArray("<menu/>") << true;
    QTest::newRow("boxes file") << QByteArray("<boxes id=\"editor\"><box type=\"1\"/><box/></boxes>") << true;
    // A negative position is accepted here, whereas a negative width is refused further down.
    QTest::newRow("box attributes") << menu(
        "<box type=\"2\" x=\"-10\" y=\"20\" width=\"100\" height=\"50\"/>")
                                    << true;
    // Action, style and children are interleaved and repeated, and one children element is empty,
    // so a schema that fixed their order or number would fail this row.
    QTest::newRow("action, style and children in any order, repeated") << menu(
        "<box><children><box/></children><style/><action id=\"Quit\"/><style text=\"a\"/>"
        "<action id=\"Close\"/><children/></box>") << true;
    QTest::newRow("children nest") << menu("<box><children><box><children><box><children><box/></children>"
                                           "</box></children></box></children></box>")
                                   << true;
    // Covers three ways to write a colour (six digits, three digits and a name), language prefixes
    // on text, and a boolean in capitals.
    QTest::newRow("full style") << menu("<box><style opacity=\"0.5\" imagePath=\":/images/home/home.png\" "
                                        "text=\"Open\" fr-text=\"Ouvrir\" de-text=\"Offnen\" font=\"Arial\" "
                                        "fontSize=\"20\" textColor=\"#ffffff\" focusColor=\"red\" "
                                        "blurColor=\"#abc\" rounded=\"TRUE\"/></box>")
                                << true;
    QTest::newRow("Move") << menu("<box><action id=\"Move\" key=\"16777236\"/></box>") << true;
    QTest::newRow("Zoom") << menu("<box><action id=\"Zoom\" isZoom=\"1\"/></box>") << true;
    QTest::newRow("Click") << menu("<box><action id=\"Click\" type=\"4\"/></box>") << true;
    // The carriage return is written as a character reference because XML turns a literal one
    // inside an attribute into a space.
    QTest::newRow("Keyboard") << menu("<box><action id=\"Keyboard\" press=\"AB&#13;\"/></box>") << true;
    QTest::newRow("PopMenu") << menu("<box><action id=\"PopMenu\" MenuId=\"Event\"/></box>") << true;
    QTest::newRow("Read") << menu("<box><action id=\"Read\" time=\"1500\"/></box>") << true;
    QTest::newRow("Cancel, Close, Quit") << menu(
        "<box><action id=\"Cancel\"/></box><box><action id=\"Close\"/></box><box><action id=\"Quit\"/></box>")
                                         << true;
    QTest::newRow("ExecMenu with nested actions")
        << menu("<box><action id=\"ExecMenu\"><action id=\"Click\" type=\"1\"/><action id=\"ExecMenu\">"
                "<action id=\"Read\"/></action></action></box>")
        << true;
    // Each of path, pathfinder and arguments appears plain and with both platform prefixes; a
    // prefix outside these two is refused below.
    QTest::newRow("ExecProcess, every attribute")
        << menu("<box><action id=\"ExecProcess\" time=\"3000\" path=\"a\" pathfinder=\"b\" arguments=\"c\" "
                "linux-path=\"/usr/bin/xterm\" linux-pathfinder=\"which xterm\" linux-arguments=\"-e top\" "
                "win-path=\"C:/x.exe\" win-pathfinder=\"where x\" win-arguments=\"/s\"/></box>")
        << true;
    // Whitespace between elements and comments must not count as text, unlike the letters in the
    // "text in box" row.
    QTest::newRow("comments and blank text") << menu("\n  <!-- a box -->\n  <box>\n  </box>\n") << true;

    // What is plainly not a menu or box file.
    QTest::newRow("other root") << QByteArray("<config><box/></config>") << false;
    QTest::newRow("box as root") << QByteArray("<box/>") << false;
    // The default namespace makes this a different element name from the plain menu, although the
    // tag looks the same.
    QTest::newRow("namespaced root") << QByteArray("<menu xmlns=\"urn:x\"/>") << false;
    QTest::newRow("unknown element in box") << menu("<box><label/></box>") << false;
    QTest::newRow("unknown element in root") << menu("<box/><item/>") << false;
    QTest::newRow("unknown element in children") << menu("<box><children><text/></children></box>") << false;
    QTest::newRow("text in box") << menu("<box>hello</box>") << false;
    QTest::newRow("unknown box attribute") << menu("<box colour=\"red\"/>") << false;
    QTest::newRow("box type 0") << menu("<box type=\"0\"/>") << false;
    QTest::newRow("box type 3") << menu("<box type=\"3\"/>") << false;
    QTest::newRow("box x not a number") << menu("<box x=\"ten\"/>") << false;
    QTest::newRow("negative width") << menu("<box width=\"-4\"/>") << false;
    QTest::newRow("action without id") << menu("<box><action/></box>") << false;
    // Action names are case-sensitive: "Click" is accepted above, "click" is not.
    QTest::newRow("action type in lower case") << menu("<box><action id=\"click\"/></box>") << false;
    QTest::newRow("unknown action attribute")
        << menu("<box><action id=\"Click\" button=\"1\"/></box>") << false;
    QTest::newRow("other platform prefix")
        << menu("<box><action id=\"ExecProcess\" mac-path=\"x\"/></box>") << false;
    QTest::newRow("key not a number") << menu("<box><action id=\"Move\" key=\"Left\"/></box>") << false;
    QTest::newRow("style rounded yes") << menu("<box><style rounded=\"yes\"/></box>") << false;
    QTest::newRow("style colour") << menu("<box><style focusColor=\"#12\"/></box>") << false;
    QTest::newRow("style opacity above 1") << menu("<box><style opacity=\"1.5\"/></box>") << false;
    QTest::newRow("style with content") << menu("<box><style><box/></style></box>") << false;
    // The box is never closed, so this fails as XML, whatever the schema says.
    QTest::newRow("not well-formed") << QByteArray("<menu><box></menu>") << false;
    QTest::newRow("empty file") << QByteArray() << false;
}

// Checks the verdict and the messages together: an accepted document must leave no message, and a
// refused one must leave at least one to explain it.
void TestSchemaValidator::documents()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, valid);

    vektest::IsolatedEnvironment environment;
    SchemaValidator validator;
    QVERIFY2(validator.loadSchema(schemaPath()), qPrintable(validator.messages().join(QLatin1Char('\n'))));
    QVERIFY(validator.hasSchema());
    const QString path = vektest::writeFile(environment.filePath(QStringLiteral("file.xml")), xml);
    QCOMPARE(validator.validate(path), valid);
    // libxml2's complaints are collected, not printed.
    QCOMPARE(validator.messages().isEmpty(), valid);
}

// The rows fail for different reasons: no XML at all, an unclosed root, well-formed XML that is no
// schema, a type that is defined nowhere, and a dependency on a second file.
void TestSchemaValidator::unusableSchemas_data()
{
    QTest::addColumn<QByteArray>("schema");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not well-formed") << QByteArray(
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">");
    QTest::newRow("not a schema") << QByteArray("<menu id=\"Home\"><box/></menu>");
    QTest::newRow("schema with an unknown type")
        << QByteArray("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                      "<xs:element name=\"menu\" type=\"nothing\"/></xs:schema>");
    QTest::newRow("schema that includes another file")
        << QByteArray("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                      "<xs:include schemaLocation=\"other.xsd\"/></xs:schema>");
}

// After a failed load the validator must report no schema, give a reason, and refuse even a good
// document instead of letting it through unchecked.
void TestSchemaValidator::unusableSchemas()
{
    QFETCH(QByteArray, schema);

    vektest::IsolatedEnvironment environment;
    // The included file exists and is a fine schema: it must still not be read.
    vektest::writeFile(environment.filePath(QStringLiteral("other.xsd")),
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
        "<xs:element name=\"menu\"/></xs:schema>");
    // Written beside other.xsd, so the relative include would resolve if it were followed.
    const QString path = vektest::writeFile(environment.filePath(QStringLiteral("schema.xsd")), schema);
    SchemaValidator validator;
    QVERIFY(!validator.loadSchema(path));
    QVERIFY(!validator.hasSchema());
    QVERIFY(!validator.messages().isEmpty());
    const QString document
        = vektest::writeFile(environment.filePath(QStringLiteral("m.xml")), menu("<box/>"));
    // The included schema declares menu without a type, which allows any content, so this document
    // would pass if the include had been read.
    QVERIFY(!validator.validate(document));
}

// Also shows that a failed load does not spoil the validator: the same object loads a good schema
// right afterwards.
void TestSchemaValidator::unreadableDocument()
{
    vektest::IsolatedEnvironment environment;
    SchemaValidator validator;
    QVERIFY(!validator.loadSchema(environment.filePath(QStringLiteral("missing.xsd"))));
    QVERIFY(validator.loadSchema(schemaPath()));
    QVERIFY(!validator.validate(environment.filePath(QStringLiteral("missing.xml"))));
    // A folder gives a path that exists but cannot be read as a document, so testing for existence
    // alone would not be enough.
    QDir(environment.path()).mkdir(QStringLiteral("folder.xml"));
    QVERIFY(!validator.validate(environment.filePath(QStringLiteral("folder.xml"))));
}

// A document that pulls another local file in would be valid only if that file
// were read (it brings the boxes the schema needs), so "not valid" shows that
// nothing was read.
void TestSchemaValidator::externalEntitiesAreNotRead_data()
{
    QTest::addColumn<QByteArray>("xml");

    // The document names the outside file directly; the two rows below reach it through defs.dtd,
    // which is where the part entity is declared for them.
    QTest::newRow("external entity in content")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE menu [<!ENTITY part SYSTEM \"part.xml\">]>\n"
                      "<menu id=\"Home\">&part;</menu>\n");
    QTest::newRow("external parameter entity") << QByteArray(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE menu [<!ENTITY % defs SYSTEM \"defs.dtd\"> %defs;]>\n"
        "<menu id=\"Home\">&part;</menu>\n");
    QTest::newRow("external DTD subset")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE menu SYSTEM \"defs.dtd\">\n"
                      "<menu id=\"Home\">&part;</menu>\n");
}

// Runs a control first: the inlined document passes, so the refusal of the row's document comes
// from the missing box and not from a schema that refuses everything.
void TestSchemaValidator::externalEntitiesAreNotRead()
{
    QFETCH(QByteArray, xml);

    vektest::IsolatedEnvironment environment;
    // A schema that wants a box with the id "secret": only the outside file has it.
    const QString schema = vektest::writeFile(environment.filePath(QStringLiteral("strict.xsd")),
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
        "<xs:element name=\"menu\"><xs:complexType><xs:sequence>"
        "<xs:element name=\"box\"><xs:complexType><xs:attribute name=\"id\" fixed=\"secret\" "
        "use=\"required\"/>"
        "</xs:complexType></xs:element></xs:sequence><xs:attribute "
        "name=\"id\"/></xs:complexType></xs:element>"
        "</xs:schema>");
    const QString part
        = vektest::writeFile(environment.filePath(QStringLiteral("part.xml")), "<box id=\"secret\"/>");
    vektest::writeFile(
        environment.filePath(QStringLiteral("defs.dtd")), "<!ENTITY part SYSTEM \"" + part.toUtf8() + "\">");

    SchemaValidator validator;
    QVERIFY(validator.loadSchema(schema));
    // The schema itself accepts the document once the part is in it.
    const QString inlined = vektest::writeFile(
        environment.filePath(QStringLiteral("inlined.xml")), "<menu id=\"Home\"><box id=\"secret\"/></menu>");
    QVERIFY(validator.validate(inlined));

    const QString path = vektest::writeFile(environment.filePath(QStringLiteral("hostile.xml")), xml);
    QVERIFY(!validator.validate(path));
    // The row documents do not contain this word themselves, so the messages must not repeat it
    // from the outside file.
    QVERIFY(!validator.messages().join(QLatin1Char('\n')).contains(QLatin1String("secret")));
}

// Builds entities that each repeat the previous one ten times. The first has 15 characters, l1
// stands for 150, and l12 for 15 × 10^12, far more than could be expanded in memory, while the
// file itself stays small.
void TestSchemaValidator::entityBombEnds()
{
    vektest::IsolatedEnvironment environment;
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE menu [\n<!ENTITY l0 \"lollollollollol\">\n";
    for (int i = 1; i <= 12; ++i)
        xml += QStringLiteral("<!ENTITY l%1 \"%2\">\n")
                   .arg(i)
                   .arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10))
                   .toUtf8();
    // The last entity is used in attributes and in element content, so expansion is tried in both
    // places.
    xml += "]>\n<menu id=\"&l12;\"><box><style text=\"&l12;\"/></box><box>&l12;</box></menu>\n";
    const QString path = vektest::writeFile(environment.filePath(QStringLiteral("bomb.xml")), xml);

    SchemaValidator validator;
    QVERIFY(validator.loadSchema(schemaPath()));
    QVERIFY(!validator.validate(path)); // refused by libxml2's amplification guard, quickly
    // The list of messages must stay short too, however many errors the document could cause.
    QVERIFY(validator.messages().size() <= 21);
}

// The refused document goes first on purpose: the accepted one after it must then clear the old
// messages, which the opposite order would not show.
void TestSchemaValidator::validatorIsReusable()
{
    vektest::IsolatedEnvironment environment;
    SchemaValidator validator;
    QVERIFY(validator.loadSchema(schemaPath()));
    const QString good = vektest::writeFile(environment.filePath(QStringLiteral("good.xml")), menu("<box/>"));
    const QString bad = vektest::writeFile(environment.filePath(QStringLiteral("bad.xml")), menu("<bad/>"));
    QVERIFY(!validator.validate(bad));
    QVERIFY(!validator.messages().isEmpty());
    QVERIFY(validator.validate(good));
    QVERIFY(validator.messages().isEmpty());
    // A schema that fails to load drops the previous one.
    QVERIFY(!validator.loadSchema(bad + QStringLiteral(".missing")));
    // The same file passed a moment ago, so its refusal shows that the old schema is really gone
    // and not just that the load reported failure.
    QVERIFY(!validator.validate(good));
}

// Runs with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(TestSchemaValidator)
#include "tst_schemavalidator.moc"
