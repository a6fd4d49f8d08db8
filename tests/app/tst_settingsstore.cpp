// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/defaultsettings.h"
#include "configuration/inidocument.h"
#include "configuration/settingskeys.h"
#include "configuration/settingsstore.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace SettingsKeys;

// The settings file as the program reads and writes it: Qt's INI dialect read
// line by line, typed values within their bounds, files that cannot be read left
// alone, writes only of what changed and never a damaged file.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the one named after it plus _data: the _data slot fills a table,
    // then the test slot runs once for each row. The names must stay in step, or QFETCH finds no
    // columns.
    void documentParse_data();
    void documentParse();
    void valuesQtWrites_data();
    void valuesQtWrites();
    void valuesQtReads_data();
    void valuesQtReads();
    void editKeepsTheRestOfTheFile();
    void generalGroupWhateverWroteIt_data();
    void generalGroupWhateverWroteIt();

    void typedValues_data();
    void typedValues();
    void filesThatCannotBeRead_data();
    void filesThatCannotBeRead();
    void writesOnlyWhatChanged();
    void seesAnotherWriter();
    void fullFileSystem();

private:
    // Asked of the store on each call and not kept, so it follows the path in force at that
    // moment. The tests call it after building their IsolatedEnvironment.
    static QString settingsPath() { return SettingsStore::instance().filePath(); }
    static QStringList warnings(const vektest::IsolatedEnvironment &environment);
};

// The pattern is anchored at the start, so a debug line that merely quotes the word WARNING is not
// counted. Tests rely on the size of this list to prove that a problem is told once.
QStringList TestSettingsStore::warnings(const vektest::IsolatedEnvironment &environment)
{
    return environment.logLines().filter(QRegularExpression(QStringLiteral("^WARNING: ")));
}

// Keys are expected in file order as section/name, with names unescaped. A refused document must
// list no keys, even when good entries stand before the bad line, as b=1 does in the NUL row.
void TestSettingsStore::documentParse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("empty") << QByteArray() << true << QStringList();
    // The section [%General] is reported as "general", the group name that the rest of the program
    // uses in its keys.
    QTest::newRow("as Qt writes it") << QByteArray("[%General]\nsquareNumber=4\n\n[color]\nfocus=#aa0022\n")
                                     << true << QStringList { "general/squareNumber", "color/focus" };
    // Indentation, spaces around the equals sign and CRLF endings must not leak into the key: "
    // text = #fff ; white" gives color/text.
    QTest::newRow("comments, blank lines, CRLF, BOM")
        << QByteArray("\xef\xbb\xbf; mine\r\n# also mine\r\n\r\n[color]\r\n  text = #fff ; white\r\n") << true
        << QStringList { "color/text" };
    // The newline lies inside the quotes, so the second line, y", belongs to b and is not refused
    // as a line without an equals sign. The entry c after it shows that parsing resumes at the
    // right place.
    QTest::newRow("quoted value over two lines")
        << QByteArray("[a]\nb=\"x\ny\"\nc=1\n") << true << QStringList { "a/b", "a/c" };
    // Qt's name escapes: %20 is a space, %U00E9 a UTF-16 unit in hex, and a backslash stands for
    // the slash between groups. So c\d under [a%20b] becomes "a b/c/d".
    QTest::newRow("escaped names") << QByteArray("[a%20b]\nc\\d=1\n%U00E9=2\n") << true
                                   << QStringList { "a b/c/d", "a b/\u00e9" };
    // The length is given because the constructor that takes just a pointer stops at the first
    // NUL. It would keep the 8 bytes before it, which form a valid document, and the row would
    // test nothing.
    QTest::newRow("NUL byte") << QByteArray("[a]\nb=1\n\0\n", 11) << false << QStringList();
    // The byte E9 opens a three-byte UTF-8 sequence, but a newline follows, so the text is not
    // valid UTF-8.
    QTest::newRow("Latin-1 text") << QByteArray("[a]\nb=caf\xe9\n") << false << QStringList();
    QTest::newRow("section without ]") << QByteArray("[color\nfocus=red\n") << false << QStringList();
    QTest::newRow("a line that is no entry") << QByteArray("[color]\nfocus red\n") << false << QStringList();
    QByteArray random;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The 32-bit
    // product wraps by design, and the top byte is taken because the low bits of such a generator
    // repeat after short periods. The first step gives 3429651764, whose top byte is 0xCC.
    quint32 seed = 7;
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1103515245u + 12345u;
        random += char(seed >> 24);
    }
    QTest::newRow("random bytes") << random << false << QStringList();
}

void TestSettingsStore::documentParse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QStringList, keys);

    IniDocument document;
    QString error;
    QCOMPARE(document.parse(bytes, &error), valid);
    // The error text is tied to the result both ways: a failure must give a reason, and a success
    // must leave the string empty.
    QCOMPARE(error.isEmpty(), valid);
    QCOMPARE(document.keys(), keys);
    if (valid) // read as it was, byte for byte (a leading BOM aside)
        QCOMPARE(document.toBytes(), bytes.startsWith("\xef\xbb\xbf") ? bytes.mid(3) : bytes);
}

namespace {
// Texts whose escaping differs, each written by one side and read by the other.
void addTexts()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("#aa0022");
    // QString compares null and empty as equal, so either may come back. The entry itself must
    // still be found: the tests expect an optional that holds an empty text, not nullopt.
    QTest::newRow("empty") << QString();
    // Spaces at the ends of an unquoted value are dropped on reading, so the writer has to quote
    // this text.
    QTest::newRow("spaces around") << QStringLiteral("  padded  ");
    // Unquoted, the comma would split the value into a list and the semicolon would start a
    // comment.
    QTest::newRow("separators") << QStringLiteral("a,b;c=d");
    QTest::newRow("quotes and backslashes") << QStringLiteral("say \"hi\" \\ there");
    // The literal is split because a hex escape in C++ takes as many digits as follow: "\x022"
    // would be one character, 0x22, a quotation mark. The same trap exists in the settings file,
    // where a digit after a \x escape would be read as part of it.
    QTest::newRow("control characters") << QStringLiteral("tab\tline\nend\x01\x02"
                                                          "2");
    // The last character lies beyond U+FFFF, so QString holds it as two UTF-16 units that must
    // come back as a pair.
    QTest::newRow("accents and beyond") << QStringLiteral("P\u00e9dale \u20ac \U0001F600");
    // In Qt's dialect a leading @ announces a typed value such as @Variant(...). A plain text that
    // begins with it is written with the @ doubled, and the reader has to undo that.
    QTest::newRow("starts with @") << QStringLiteral("@Variant(x)");
    QTest::newRow("path") << QStringLiteral("/home/me/videos/calibration 1.avi");
}
} // namespace

void TestSettingsStore::valuesQtWrites_data()
{
    addTexts();
}

void TestSettingsStore::valuesQtWrites()
{
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qt.conf"));
    {
        // The inner scope matters: QSettings keeps changes in memory and writes them at the latest
        // in its destructor. Without the closing brace the file might not exist when it is opened
        // below.
        QSettings qt(path, QSettings::IniFormat);
        // The group "general" is tried beside an ordinary one because Qt writes it as [%General],
        // keeping [General] for keys that have no group.
        qt.setValue(QStringLiteral("general/profile"), value);
        qt.setValue(QStringLiteral("eeg/host"), value);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    IniDocument document;
    QString error;
    QVERIFY2(document.parse(file.readAll(), &error), qPrintable(error));
    QCOMPARE(document.text(QStringLiteral("general/profile")), std::optional<QString>(value));
    QCOMPARE(document.text(QStringLiteral("eeg/host")), std::optional<QString>(value));
}

void TestSettingsStore::valuesQtReads_data()
{
    addTexts();
}

void TestSettingsStore::valuesQtReads()
{
    QFETCH(QString, value);
    IniDocument document;
    // The starting text makes the three setText calls differ: color/focus replaces an existing
    // entry, while general/profile and eeg/host need sections that are not there yet.
    QVERIFY(document.parse("; kept\n[color]\nfocus=red\n"));
    document.setText(QStringLiteral("general/profile"), value);
    document.setText(QStringLiteral("color/focus"), value);
    document.setText(QStringLiteral("eeg/host"), value);

    QTemporaryDir dir;
    const QString path = vektest::writeFile(dir.filePath(QStringLiteral("ours.conf")), document.toBytes());
    QSettings qt(path, QSettings::IniFormat);
    // QSettings reads the file when it is constructed, and a syntax it cannot follow shows up here
    // as FormatError before any value is compared.
    QCOMPARE(qt.status(), QSettings::NoError);
    // Qt reads the group "general" from "[%General]" as "General".
    QCOMPARE(qt.value(QStringLiteral("General/profile")).toString(), value);
    QCOMPARE(qt.value(QStringLiteral("color/focus")).toString(), value);
    QCOMPARE(qt.value(QStringLiteral("eeg/host")).toString(), value);
}

void TestSettingsStore::editKeepsTheRestOfTheFile()
{
    const QByteArray before = "; my settings\n"
                              "[General]\n"
                              "squareNumber=5 ; by hand\n"
                              "\n"
                              "[color]\n"
                              "# the colours I like\n"
                              "focus=#112233\n"
                              "unknown=@Variant(\\0\\0\\0\\x87?\\0\\0\\0)\n"
                              "\n"
                              "[other]\n"
                              "list=a, b, c\n";
    IniDocument document;
    QVERIFY(document.parse(before));
    // Two rules at once: the trailing "; by hand" is not part of the value, and an entry under a
    // plain [General] answers to the group "general".
    QCOMPARE(
        document.text(QStringLiteral("general/squareNumber")), std::optional<QString>(QStringLiteral("5")));
    QCOMPARE(document.text(QStringLiteral("color/unknown")), std::nullopt); // typed, not text
    // Unquoted commas make a string list in Qt's dialect, so there is no single text to return.
    QCOMPARE(document.text(QStringLiteral("other/list")), std::nullopt);

    // Three kinds of edit. focus is replaced on its own line; blur goes after the last entry of
    // [color], before the blank line; squareNumber leaves [General], along with its trailing
    // comment, for a new [%General] at the end. The emptied [General] header, the comments and the
    // entries not touched stay as they were.
    document.setText(QStringLiteral("color/focus"), QStringLiteral("#445566"));
    document.setText(QStringLiteral("color/blur"), QStringLiteral("#778899"));
    document.setText(QStringLiteral("general/squareNumber"), QStringLiteral("6"));
    const QByteArray after = document.toBytes();
    QCOMPARE(after,
        QByteArray("; my settings\n"
                   "[General]\n"
                   "\n"
                   "[color]\n"
                   "# the colours I like\n"
                   "focus=#445566\n"
                   "unknown=@Variant(\\0\\0\\0\\x87?\\0\\0\\0)\n"
                   "blur=#778899\n"
                   "\n"
                   "[other]\n"
                   "list=a, b, c\n"
                   "\n"
                   "[%General]\n"
                   "squareNumber=6\n"));
}

void TestSettingsStore::generalGroupWhateverWroteIt_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("squareNumber");

    QTest::newRow("as Qt writes it") << QByteArray("[%General]\nsquareNumber=4\n") << 4;
    QTest::newRow("lower case, by hand") << QByteArray("[%general]\nsquareNumber=5\n") << 5;
    QTest::newRow("[General] by hand") << QByteArray("[General]\nsquareNumber=6\n") << 6;
    // Keys above the first section have no group in Qt's terms; the store still takes them as
    // general ones.
    QTest::newRow("keys before any section") << QByteArray("squareNumber=7\n[color]\nfocus=red\n") << 7;
    QTest::newRow("[%General] wins over [General]")
        << QByteArray("[General]\nsquareNumber=6\n[%General]\nsquareNumber=8\n") << 8;
    // The empty byte array is a signal to the test, not a file to write: it makes the test store
    // the value through QSettings.
    QTest::newRow("Qt's own group, written by a QSettings") << QByteArray() << 9;
}

void TestSettingsStore::generalGroupWhateverWroteIt()
{
    QFETCH(QByteArray, file);
    QFETCH(int, squareNumber);
    vektest::IsolatedEnvironment environment;
    // A QSettings built without arguments picks its own path, so this row passes only if that path
    // and the store's are the same. The temporary is destroyed at the end of the statement, which
    // flushes the value to disk before the store reads.
    if (file.isEmpty())
        QSettings().setValue(QStringLiteral("general/squareNumber"), squareNumber);
    else
        vektest::writeFile(settingsPath(), file);

    SettingsStore &store = SettingsStore::instance();
    QCOMPARE(store.value(SquareNumber), squareNumber);
    // The defaults leave the user's value where it is...
    QVERIFY(writeDefaultSettings());
    QCOMPARE(store.value(SquareNumber), squareNumber);
    // ...and a save keeps one general group, which Qt and the store read alike.
    QVERIFY(store.set(SquareNumber, 10));
    QCOMPARE(store.value(SquareNumber), 10);
    QFile written(settingsPath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // A save has to remove the old entry wherever it stood. A copy left under [General] or above
    // the sections would make the count 2.
    QCOMPARE(bytes.count("squareNumber="), 1);
    // Lower-casing first means that a hand-written [%general] left beside a new [%General] would
    // be counted too.
    QCOMPARE(bytes.toLower().count("[%general]"), 1);
    QCOMPARE(
        QSettings(settingsPath(), QSettings::IniFormat).value(QStringLiteral("General/squareNumber")).toInt(),
        10);
}

void TestSettingsStore::typedValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("stored"); // the line's value; null: no line
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("warned");

    // A null array stands for "no line at all", while QByteArray("") is empty but not null and
    // stands for "key=". The test tells them apart with isNull().
    const QByteArray none;
    QTest::newRow("grid: missing") << "squareNumber" << none << QVariant(3) << false;
    QTest::newRow("grid: empty") << "squareNumber" << QByteArray("") << QVariant(3) << false;
    QTest::newRow("grid: 4") << "squareNumber" << QByteArray("4") << QVariant(4) << false;
    // A number out of range is brought to the nearest bound and warned about. The grid runs from 2
    // to 10, so 1000 gives 10, and 0 and -5 give 2.
    QTest::newRow("grid: 1000") << "squareNumber" << QByteArray("1000") << QVariant(10) << true;
    // Guards against narrowing before the bounds are applied: the low 32 bits of 2^40 are all
    // zero, so a value cut to int first would be 0 and end up as 2 instead of 10.
    QTest::newRow("grid: 2^40") << "squareNumber" << QByteArray("1099511627776") << QVariant(10) << true;
    QTest::newRow("grid: 0") << "squareNumber" << QByteArray("0") << QVariant(2) << true;
    QTest::newRow("grid: -5") << "squareNumber" << QByteArray("-5") << QVariant(2) << true;
    // A text that is no number has no nearest bound, so the default 3 is used, with a warning.
    QTest::newRow("grid: abc") << "squareNumber" << QByteArray("abc") << QVariant(3) << true;
    // A fraction is rounded to the nearest whole number, not cut to 4, and this is accepted
    // without a warning.
    QTest::newRow("grid: 4.6") << "squareNumber" << QByteArray("4.6") << QVariant(5) << false;
    QTest::newRow("grid: typed") << "squareNumber" << QByteArray("@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x4)")
                                 << QVariant(3) << true;
    QTest::newRow("opacity: 0.8") << "opacity" << QByteArray("0.8") << QVariant(0.8) << false;
    QTest::newRow("opacity: 0") << "opacity" << QByteArray("0") << QVariant(0.1) << true;
    QTest::newRow("opacity: 7") << "opacity" << QByteArray("7") << QVariant(1.0) << true;
    // NaN compares false with both bounds, so a plain range check would let it through or pick a
    // bound by accident. It must give the default 0.5.
    QTest::newRow("opacity: nan") << "opacity" << QByteArray("nan") << QVariant(0.5) << true;
    // Too large for a double, so it counts as unreadable and gives the default 0.5, unlike 7,
    // which is a real number and is brought to 1.0.
    QTest::newRow("opacity: 1e999") << "opacity" << QByteArray("1e999") << QVariant(0.5) << true;
    // The text comes back as stored; a colour name is not turned into its #rrggbb form.
    QTest::newRow("focus: red") << "focus" << QByteArray("red") << QVariant("red") << false;
    QTest::newRow("focus: empty") << "focus" << QByteArray("") << QVariant("#aa0022") << false;
    QTest::newRow("focus: not a colour") << "focus" << QByteArray("zzz") << QVariant("#aa0022") << true;
    QTest::newRow("language: fr_FR") << "language" << QByteArray("fr_FR") << QVariant("fr_FR") << false;
    // A language value shaped like a path is refused with a warning and en_US is used instead.
    QTest::newRow("language: a path") << "language" << QByteArray("../../x") << QVariant("en_US") << true;
    QTest::newRow("customCheck: false") << "customCheck" << QByteArray("false") << QVariant(false) << false;
    QTest::newRow("customCheck: maybe") << "customCheck" << QByteArray("maybe") << QVariant(true) << true;
    // Blank counts as empty: the default applies, and as with the other empty rows there is no
    // warning.
    QTest::newRow("host: blank") << "host" << QByteArray("  ") << QVariant("localhost") << false;
}

void TestSettingsStore::typedValues()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, stored);
    QFETCH(QVariant, expected);
    QFETCH(bool, warned);
    vektest::IsolatedEnvironment environment;

    const QHash<QString, QByteArray> sections { { "squareNumber", "[%General]" },
        { "language", "[%General]" }, { "customCheck", "[%General]" }, { "opacity", "[color]" },
        { "focus", "[color]" }, { "host", "[eeg]" } };
    // The "missing" rows still get a file that exists and parses, so it is the absent key that is
    // tested and not an absent file.
    vektest::writeFile(settingsPath(),
        stored.isNull() ? QByteArray("[color]\n")
                        : sections.value(key) + '\n' + key.toUtf8() + '=' + stored + '\n');

    SettingsStore &store = SettingsStore::instance();
    QVariant value;
    for (int read = 0; read < 3; ++read) { // read again and again: told once
        if (key == QLatin1String("squareNumber"))
            value = store.value(SquareNumber);
        else if (key == QLatin1String("opacity"))
            value = store.value(Opacity);
        else if (key == QLatin1String("focus"))
            value = store.value(FocusColor);
        else if (key == QLatin1String("language"))
            value = store.language();
        else if (key == QLatin1String("customCheck"))
            value = store.value(CustomCheck);
        else
            value = store.value(EegHost);
    }
    // Opacity is compared with a relative tolerance, since parsing and bounding need not give
    // identical last bits. That works because no expected value is 0, where qFuzzyCompare has no
    // useful tolerance.
    if (expected.typeId() == QMetaType::Double)
        QVERIFY2(qFuzzyCompare(value.toDouble(), expected.toDouble()), qPrintable(value.toString()));
    else
        QCOMPARE(value, expected);
    const QStringList lines = warnings(environment);
    // Three reads of the same bad value must leave one warning, not three.
    QCOMPARE(lines.size(), warned ? 1 : 0);
    if (warned)
        QVERIFY2(lines.first().contains(key), qPrintable(lines.first()));
}

void TestSettingsStore::filesThatCannotBeRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder in its place") << "folder";
    QTest::newRow("a FIFO in its place") << "fifo";
    QTest::newRow("no permission") << "mode 000";
    QTest::newRow("random bytes") << "random";
    QTest::newRow("over the size bound") << "huge";
    QTest::newRow("a line that is no entry") << "junk";
}

void TestSettingsStore::filesThatCannotBeRead()
{
    QFETCH(QString, kind);
    vektest::IsolatedEnvironment environment;
    const QString path = settingsPath();
    // mkfifo does not create parent folders, so the path above the settings file must exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    } else if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading normally blocks until somebody opens it for writing. A store
        // that simply opened its path would hang here instead of failing.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("mode 000")) {
        if (::geteuid() == 0)
            QSKIP("root reads a file whatever its mode");
        vektest::writeFile(path, "[%General]\nsquareNumber=4\n");
        // An empty permission set is mode 000. The content is valid, so the mode alone is what
        // stops the read.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    } else if (kind == QLatin1String("random")) {
        // A repeatable sequence: 251 is prime and does not divide 7919, so each run of 251 bytes
        // holds the values 0 to 250 once. The first byte is NUL and the second 0x8A.
        QByteArray bytes;
        for (int i = 0; i < 2000; ++i)
            bytes += char((i * 7919) % 251);
        vektest::writeFile(path, bytes);
    } else if (kind == QLatin1String("huge")) {
        // Well-formed apart from its size. Using the current size as the key's number keeps the
        // keys distinct, and the <= makes the loop end strictly above the bound.
        QByteArray bytes = "[%General]\nsquareNumber=4\n[padding]\n";
        while (bytes.size() <= SettingsStore::kMaxFileBytes)
            bytes += "key" + QByteArray::number(bytes.size()) + "=value\n";
        vektest::writeFile(path, bytes);
    } else {
        // The good entry comes first on purpose: one bad line refuses the whole file, so
        // squareNumber must read as the default 3 and not 4.
        vektest::writeFile(path, "[%General]\nsquareNumber=4\nthis is not a setting\n");
    }
    const vektest::FileSnapshot before(path);

    SettingsStore &store = SettingsStore::instance();
    // The defaults, from the first read on, and nothing written over the file.
    QVERIFY(writeDefaultSettings());
    QCOMPARE(store.value(SquareNumber), 3);
    QCOMPARE(store.value(Opacity), 0.5);
    QCOMPARE(store.value(FocusColor), QStringLiteral("#aa0022"));
    QVERIFY(!store.problem().isEmpty());

    // A change is refused with a reason, and still applies until the end.
    QString error;
    QVERIFY(!store.set(SquareNumber, 5, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(store.value(SquareNumber), 5);
    QVERIFY(before.unchanged());
    // Both clean-ups wait until the file has been found unchanged, as each of them alters what
    // stands at the path.
    if (kind == QLatin1String("mode 000"))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (kind == QLatin1String("fifo"))
        QFile::remove(path); // nothing may open it and wait for a writer

    // One line says why the file is not read; one why the change is not saved.
    const QStringList lines = warnings(environment);
    // Several reads and a default-writing pass went before, so a count of 1 also proves that the
    // reason is not repeated on each access.
    QCOMPARE(lines.filter(QStringLiteral("cannot be read")).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("not saved")).size(), 1);
    QVERIFY2(lines.first().contains(path), qPrintable(lines.first()));
}

void TestSettingsStore::writesOnlyWhatChanged()
{
    vektest::IsolatedEnvironment environment;
    SettingsStore &store = SettingsStore::instance();
    QVERIFY(writeDefaultSettings()); // first start: the file is made
    const vektest::FileSnapshot complete(settingsPath());
    QVERIFY(complete.exists);
    QVERIFY(complete.bytes.contains("squareNumber=3"));

    QVERIFY(writeDefaultSettings()); // every later start: nothing to write
    // Setting a value equal to the current one succeeds without touching the file, which the
    // unchanged snapshot below confirms.
    QVERIFY(store.set(SquareNumber, 3));
    QVERIFY(store.set(Opacity, 0.5));
    QVERIFY(store.set(FocusColor, QStringLiteral("#aa0022")));
    QVERIFY(complete.unchanged());

    QVERIFY(store.set(SquareNumber, 4));
    QVERIFY(!complete.unchanged());
    QCOMPARE(QSettings().value(QStringLiteral("General/squareNumber")).toInt(), 4);
}

void TestSettingsStore::seesAnotherWriter()
{
    vektest::IsolatedEnvironment environment;
    SettingsStore &store = SettingsStore::instance();
    QVERIFY(writeDefaultSettings());
    QCOMPARE(store.value(SquareNumber), 3);

    // Another program rewrites the file with Qt, as an older VEK did at its start.
    {
        QSettings other(settingsPath(), QSettings::IniFormat);
        other.setValue(QStringLiteral("General/squareNumber"), 6);
        other.setValue(QStringLiteral("color/focus"), QStringLiteral("#010203"));
    }
    // Nothing told the store about the other program: value() itself has to notice that the file
    // changed.
    QCOMPARE(store.value(SquareNumber), 6);
    QCOMPARE(store.value(FocusColor), QStringLiteral("#010203"));

    // A file that goes bad while running: the values read last stay.
    vektest::writeFile(settingsPath(), "garbage without equals\n");
    // 6 is the value from the last good read. Falling back to the default would give 3.
    QCOMPARE(store.value(SquareNumber), 6);
    QVERIFY(!store.problem().isEmpty());
    // Saving is refused while the file cannot be parsed, so the user's 23 bytes stay for them to
    // repair.
    QVERIFY(!store.set(SquareNumber, 7));
    QCOMPARE(QFile(settingsPath()).size(), qint64(strlen("garbage without equals\n")));
}

void TestSettingsStore::fullFileSystem()
{
    vektest::IsolatedEnvironment environment;
    vektest::TinyFileSystem disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.reason()));
    const QString path = disk.path() + QStringLiteral("/Omba/VEK.conf");
    SettingsStore &store = SettingsStore::instance();
    // The store is a single shared instance, so it is pointed at the small disk before anything is
    // read or written through it.
    store.setFilePath(path);

    // A start that finds a key missing on a full disk: the file stays whole.
    vektest::writeFile(path, "[%General]\nsquareNumber=4\n[color]\nfocus=#010203\n");
    // The order matters: the settings file needs room to be created, then the disk is filled, and
    // the snapshot is taken last. The file holds two keys, so writeDefaultSettings has others to
    // add and must attempt a write.
    disk.fill();
    const vektest::FileSnapshot before(path);
    QString error;
    QVERIFY(!writeDefaultSettings(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(before.unchanged());
    QCOMPARE(store.value(SquareNumber), 4);
    QCOMPARE(store.value(FocusColor), QStringLiteral("#010203"));
    QCOMPARE(warnings(environment).filter(QStringLiteral("not saved")).size(), 1);

    // A change on the full disk: reported, applied, not written.
    QVERIFY(!store.set(SquareNumber, 5, &error));
    QVERIFY(before.unchanged());
    QCOMPARE(store.value(SquareNumber), 5);
    // Hidden files are listed too, so a temporary file left behind by a failed save would make
    // this 2.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // Once there is room, the next save writes what was waiting.
    disk.makeRoom();
    // Setting another key succeeds and also carries the 5 that was refused earlier. The values are
    // read back through a fresh QSettings, so they come from the disk and not from the store's
    // memory.
    QVERIFY(store.set(TextColor, QStringLiteral("#000000")));
    const QSettings written(path, QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("General/squareNumber")).toInt(), 5);
    QCOMPARE(written.value(QStringLiteral("color/text")).toString(), QStringLiteral("#000000"));
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
