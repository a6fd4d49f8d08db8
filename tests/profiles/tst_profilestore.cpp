// SPDX-License-Identifier: GPL-3.0-or-later

#include "profiles/profilestore.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTest>

using Shortcuts = QMap<int, int>;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file shows up as a failed
// comparison with the expected bytes and not as an error of its own.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A fresh settings store, working directory, data tree ("<tmp>/share" with its
// "profils" folder) and per-user data folder.
struct Fixture
{
    // Declared first because the constructor body takes its paths from it, and because members are
    // destroyed in reverse order, so it outlives the strings.
    vektest::IsolatedEnvironment env;
    QString dataDir;
    QString profileFolder;

    // Points the per-user data folder into the isolated environment before a test asks the store
    // for it. Only the "profils" folder is created: "userdata" is left missing, so a test that
    // writes there also proves that the store creates it.
    Fixture()
    {
        qputenv("XDG_DATA_HOME", env.filePath(QStringLiteral("userdata")).toLocal8Bit());
        dataDir = env.filePath(QStringLiteral("share"));
        profileFolder = dataDir + QStringLiteral("/profils");
        QDir().mkpath(profileFolder);
    }
    // Joins the name as it stands, without the escaping of ProfileStore::pathForName, so that
    // tests can place files under names the store would not choose.
    QString profileFile(const QString &fileName) const { return profileFolder + QLatin1Char('/') + fileName; }
    // Goes through loadAll, so the list also holds profiles of the per-user folder, in the order
    // loadAll gives them and with duplicates kept.
    QStringList names() const
    {
        QStringList out;
        const QList<Profile> all = ProfileStore::loadAll(dataDir);
        for (const Profile &p : all)
            out << QString::fromUtf8(p.name);
        return out;
    }
};

} // namespace

// Checks the profile store on real files: the bytes it writes, the input it accepts or refuses,
// the names it turns into file names, and the choice between data tree and per-user folder. Tests
// that touch the disk build their own Fixture or environment inside the function, so each data row
// starts with fresh folders and the order of the tests does not matter.
class TestProfileStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesTheFileFormat_data();
    void writesTheFileFormat();
    void roundTrip_data();
    void roundTrip();
    void readRules_data();
    void readRules();
    void rejectsWhatIsNotAProfile_data();
    void rejectsWhatIsNotAProfile();
    void shorterProfileReplacesLongerFile();
    void dataDirectoryCandidates_data();
    void dataDirectoryCandidates();
    void loadsFolderInNameOrderAndRemovesByName();
    void unsafeNamesStayInTheFolder_data();
    void unsafeNamesStayInTheFolder();
    void distinctNamesGetDistinctFiles();
    void nameProblems_data();
    void nameProblems();
    void readOnlyDataTreeFallsBackToUserFolder();
    void userCopyOverridesAndIsRetiredByALaterWrite();
    void withoutDataTreeProfilesLiveInUserFolder();
};

void TestProfileStore::writesTheFileFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Shortcuts>("shortcuts");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE profil>\n";
    // Shortcuts is a QMap, which iterates by key. The pairs are given as 16777220, 65, 90 and must
    // come out as 65, 90, 16777220, so equal profiles give equal bytes whatever the order of
    // insertion.
    QTest::newRow("entries in ascending key order")
        << QStringLiteral("Jeu") << Shortcuts { { 16777220, 2 }, { 65, 0 }, { 90, 3 } }
        << head
            + "<profil name=\"Jeu\">\n"
              " <shortcut action=\"0\" key=\"65\"/>\n"
              " <shortcut action=\"3\" key=\"90\"/>\n"
              " <shortcut action=\"2\" key=\"16777220\"/>\n"
              "</profil>\n";
    QTest::newRow("empty profile is one empty element")
        << QStringLiteral("vide") << Shortcuts {} << head + "<profil name=\"vide\"/>\n";
    // Only the markup characters become entities. Accented and Japanese letters stay as raw UTF-8,
    // which is what the XML declaration promises.
    QTest::newRow("name is UTF-8 and escaped")
        << QStringLiteral("Élan \"<&>\" 日本") << Shortcuts { { 49, 1 } }
        << head + QStringLiteral("<profil name=\"Élan &quot;&lt;&amp;&gt;&quot; 日本\">\n").toUtf8()
            + " <shortcut action=\"1\" key=\"49\"/>\n</profil>\n";
}

void TestProfileStore::writesTheFileFormat()
{
    QFETCH(QString, name);
    QFETCH(Shortcuts, shortcuts);
    QFETCH(QByteArray, expected);
    Fixture f;
    const QString path = f.profileFile(QStringLiteral("p.xml"));
    // The path alone decides where the file goes: the name is stored inside it, so "p.xml" can
    // hold a profile called "Jeu".
    QVERIFY(ProfileStore::writeFile(path, name, shortcuts));
    QCOMPARE(readAll(path), expected);
}

void TestProfileStore::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Shortcuts>("shortcuts");

    QTest::newRow("plain") << QStringLiteral("Test")
                           << Shortcuts { { 65, 0 }, { 66, 1 }, { 16777220, 2 }, { 32, 3 } };
    QTest::newRow("empty map") << QStringLiteral("vide") << Shortcuts {};
    // Even an empty name needs a usable file: pathForName turns it into "%.xml".
    QTest::newRow("empty name") << QString() << Shortcuts { { 65, 1 } };
    QTest::newRow("outside Latin-1") << QStringLiteral("Профиль ☃ 日本 😀") << Shortcuts { { 1046, 2 } };
    // The store keeps any int, including actions such as 7 and -1 that stand for no command.
    // Judging the range is left to ProfileKeyMap, whose tests expect no overlay key for such
    // indexes.
    QTest::newRow("negative and large numbers")
        << QStringLiteral("n") << Shortcuts { { -5, 7 }, { 2147483647, -1 } };
}

// Saves under the path the store derives from the name, then reads back twice: once from that path
// and once by scanning the folder. Both ways must give the same profile.
void TestProfileStore::roundTrip()
{
    QFETCH(QString, name);
    QFETCH(Shortcuts, shortcuts);
    Fixture f;
    const QString path = ProfileStore::pathForName(f.dataDir, name);
    QVERIFY(ProfileStore::saveFile(path, name, shortcuts));
    // The file must lie directly in the profile folder, not in a subfolder, whatever characters
    // the name has.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(f.profileFolder).absoluteFilePath());

    Profile read;
    QVERIFY(ProfileStore::loadFile(path, read));
    // Profile holds its name as UTF-8 bytes, hence the conversion before comparing.
    QCOMPARE(read.name, name.toUtf8());
    QCOMPARE(read.shortcuts, shortcuts);

    const QList<Profile> all = ProfileStore::loadAll(f.dataDir);
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first(), read);
}

void TestProfileStore::readRules_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<Shortcuts>("shortcuts");

    QTest::newRow("minimal file without declaration")
        << QByteArray("<profil name=\"m\"><shortcut action=\"1\" key=\"65\"/></profil>") << QByteArray("m")
        << Shortcuts { { 65, 1 } };
    // Entries are applied in file order: 65 gets 1, 66 gets 3, then 65 is overwritten with 2.
    QTest::newRow("later entry for a key wins") << QByteArray(
        "<profil name=\"d\"><shortcut action=\"1\" key=\"65\"/><shortcut action=\"3\" key=\"66\"/>"
        "<shortcut action=\"2\" key=\"65\"/></profil>")
                                                << QByteArray("d") << Shortcuts { { 65, 2 }, { 66, 3 } };
    // The first entry has no key and gives 0 -> 2. The second has no action and gives 70 -> 0. In
    // the third neither "x1" nor "0x41" is a decimal number, so it gives 0 -> 0 and replaces the
    // first.
    QTest::newRow("missing or malformed attributes read 0")
        << QByteArray("<profil name=\"k\"><shortcut action=\"2\"/><shortcut key=\"70\"/>"
                      "<shortcut action=\"x1\" key=\"0x41\"/></profil>")
        << QByteArray("k") << Shortcuts { { 0, 0 }, { 70, 0 } };
    // Only direct children of the root count. The shortcut inside "group" and the attributes of
    // "other" must not leak into the map, which leaves 4 -> 3 alone. A missing name reads as an
    // empty one.
    QTest::newRow("missing name, other children skipped") << QByteArray(
        "<?xml version=\"1.0\"?>\n<profil><!-- c --><other key=\"1\" action=\"1\"/>text"
        "<group><shortcut action=\"1\" key=\"2\"/></group><shortcut action=\"3\" key=\"4\"/></profil>")
                                                          << QByteArray() << Shortcuts { { 4, 3 } };
    // The byte E9 followed by a quote is not valid UTF-8, so a strict UTF-8 reader would stop
    // here. The expected name shows that such a file is read as Latin-1 instead.
    QTest::newRow("undeclared Latin-1 file of an older writer")
        << QByteArray("<?xml version=\"1.0\" ?>\n<!DOCTYPE profil>\n<profil name=\"caf\xe9\"/>\n")
        << QStringLiteral("café").toUtf8() << Shortcuts {};
    QTest::newRow("declared Latin-1")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><profil name=\"\xe9t\xe9\"/>")
        << QStringLiteral("été").toUtf8() << Shortcuts {};

    // Encodings told by a byte-order mark.
    const QString text
        = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!DOCTYPE profil>\n"
                         "<profil name=\"Профиль 😀\">\n <shortcut action=\"2\" key=\"65\"/>\n</profil>\n");
    // The expected name is UTF-8 in all three rows below, since the encoding of the file must not
    // show in the loaded profile.
    const QByteArray name = QStringLiteral("Профиль 😀").toUtf8();
    // The QByteArray around encode() turns the encoder's lazy result into real bytes, mark
    // included, before the row stores it.
    QTest::newRow("UTF-16 little-endian with its mark")
        << QByteArray(QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom).encode(text))
        << name << Shortcuts { { 65, 2 } };
    QTest::newRow("UTF-16 big-endian with its mark")
        << QByteArray(QStringEncoder(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom).encode(text))
        << name << Shortcuts { { 65, 2 } };
    // At the bound, a profile still loads.
    QByteArray many = "<profil name=\"many\">";
    Shortcuts manyShortcuts;
    // The keys are all different, so the expected map has as many entries as the file has
    // elements. Actions cycle through 0 to 3: key 6, for example, gets action 2. This row follows
    // kMaxShortcuts when it changes, but the row for 10,001 shortcuts among the rejected files is
    // written with plain numbers and must be changed by hand.
    for (int key = 0; key < ProfileStore::kMaxShortcuts; ++key) {
        many += "<shortcut action=\"" + QByteArray::number(key % 4) + "\" key=\"" + QByteArray::number(key)
            + "\"/>";
        manyShortcuts.insert(key, key % 4);
    }
    QTest::newRow("10,000 shortcuts") << many + "</profil>" << QByteArray("many") << manyShortcuts;
    // The text is copied because replace() works in place and the original is const. The
    // declaration is changed too, so that it agrees with the mark.
    QTest::newRow("UTF-8 with a mark")
        << "\xef\xbb\xbf" + QString(text).replace(QLatin1String("UTF-16"), QLatin1String("UTF-8")).toUtf8()
        << name << Shortcuts { { 65, 2 } };
}

// The file name "r.xml" matches none of the profile names, so the name can only have come from the
// content.
void TestProfileStore::readRules()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, name);
    QFETCH(Shortcuts, shortcuts);
    Fixture f;
    const QString path = vektest::writeFile(f.profileFile(QStringLiteral("r.xml")), content);
    Profile profile;
    QVERIFY(ProfileStore::loadFile(path, profile));
    QCOMPARE(profile.name, name);
    QCOMPARE(profile.shortcuts, shortcuts);
}

void TestProfileStore::rejectsWhatIsNotAProfile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("logged");

    QTest::newRow("not well-formed") << QByteArray("<profil name=\"x\"><shortcut")
                                     << QStringLiteral("not well-formed");
    QTest::newRow("other root") << QByteArray("<menu name=\"x\"/>") << QStringLiteral("is not a profile");
    // An existing file of zero bytes, unlike the next row: it can be read, and only the parser
    // refuses it.
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("not well-formed");
    // "-" is a marker for the test function, which then writes no file at all.
    QTest::newRow("missing file") << QByteArray("-") << QStringLiteral("cannot be read");
    // The bytes are plain ASCII whatever the declaration says. UTF-16 is accepted by its
    // byte-order mark only, so the declaration alone ends in a parser error.
    QTest::newRow("UTF-16 declared without its mark")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><profil name=\"x\"/>")
        << QStringLiteral("not well-formed (line 1: Encoding UTF-16 is unsupported)");
    QTest::newRow("unknown encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"EBCDIC-FR\"?><profil name=\"x\"/>")
        << QStringLiteral("not well-formed (line 1: Encoding EBCDIC-FR is unsupported)");

    // Hostile files: refused quickly, with one short line.
    // 304 KB whose name expands to 400 million characters.
    QTest::newRow("entity expanded to 400 M characters")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE profil [<!ENTITY e \"" + QByteArray(4000, 'x')
            + "\">]>\n<profil name=\"" + QByteArray("&e;").repeated(100000) + "\"/>\n"
        << QStringLiteral("refused: its document type declaration is not a bare name");
    // 1.4 MB nested 200,000 levels deep.
    QTest::newRow("nested 200,000 levels") << "<profil name=\"deep\">" + QByteArray("<a>").repeated(200000)
            + QByteArray("</a>").repeated(200000)
            + "</profil>" << QStringLiteral("refused: its elements nest deeper than 256 levels (line 1)");
    // The document type may only be a bare name, as in the files the store writes. The refusal
    // comes from the form of the declaration, so the result does not depend on whether the
    // external file exists.
    QTest::newRow("external DTD") << QByteArray(
        "<!DOCTYPE profil SYSTEM \"/etc/passwd\"><profil name=\"x\"/>")
                                  << QStringLiteral(
                                         "refused: its document type declaration is not a bare name");
    // The name alone has 4 * 1024 * 1024 = 4194304 bytes, exactly the limit. The 17 bytes of
    // markup around it take the file over.
    QTest::newRow("over 4 MB") << "<profil name=\"" + QByteArray(4 * 1024 * 1024, 'n') + "\"/>"
                               << QStringLiteral("refused: it is larger than 4194304 bytes");
    QTest::newRow("10,001 shortcuts")
        << "<profil name=\"long\">\n" + QByteArray("<shortcut action=\"1\" key=\"2\"/>\n").repeated(10001)
            + "</profil>"
        << QStringLiteral("refused: it has more than 10000 \"shortcut\" elements (line 10002)");
}

// Each bad file must fail in the same way: false returned, the caller's profile unchanged, one
// warning logged and the rest of the folder still usable.
void TestProfileStore::rejectsWhatIsNotAProfile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, logged);
    Fixture f;
    QString path = f.profileFile(QStringLiteral("bad.xml"));
    if (content != "-")
        vektest::writeFile(path, content);
    vektest::writeFile(f.profileFile(QStringLiteral("good.xml")), "<profil name=\"good\"/>");

    // Filled beforehand with values no file here contains, so that a loader which clears or half
    // fills its output before failing is caught.
    Profile profile { "untouched", { { 1, 1 } } };
    QVERIFY(!ProfileStore::loadFile(path, profile));
    QCOMPARE(profile, (Profile { "untouched", { { 1, 1 } } }));
    // Taken before names() scans the folder below, as that scan meets the bad file again and could
    // log it a second time.
    const QStringList lines = f.env.logLines();
    QVERIFY2(f.env.logContains(logged), qPrintable(lines.join(QLatin1Char('\n'))));
    // One Warning line names the file, and the log stays small.
    const QStringList naming = lines.filter(path);
    QCOMPARE(naming.size(), 1);
    QVERIFY2(naming.first().startsWith(QLatin1String("WARNING: ")), qPrintable(naming.first()));
    // The limit of 2048 bytes keeps file content out of the log: quoting the 4 MB name from one of
    // the rows would break it.
    QVERIFY(QFileInfo(f.env.filePath(QStringLiteral("Vek.log"))).size() < 2048);
    // The other files of the folder still load.
    QCOMPARE(f.names(), QStringList { QStringLiteral("good") });
}

void TestProfileStore::shorterProfileReplacesLongerFile()
{
    Fixture f;
    const QString path = ProfileStore::pathForName(f.dataDir, QStringLiteral("P"));
    Shortcuts longer;
    // Ten keys, 65 to 74, make the first file clearly longer than the second.
    for (int key = 65; key < 75; ++key)
        longer.insert(key, key % 4);
    QVERIFY(ProfileStore::saveFile(path, QStringLiteral("un nom bien plus long que l'autre"), longer));
    // Same path, other name: the path decides which file is replaced. If the old content were
    // overwritten without being cut off, its tail would follow the new closing tag and the file
    // would no longer parse.
    QVERIFY(ProfileStore::saveFile(path, QStringLiteral("P"), Shortcuts { { 66, 1 } }));

    QCOMPARE(readAll(path),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE profil>\n"
                   "<profil name=\"P\">\n <shortcut action=\"1\" key=\"66\"/>\n</profil>\n"));
    // QDir::Hidden is needed to see names with a leading dot, which a listing of plain files would
    // leave out.
    QVERIFY(
        QDir(f.profileFolder).entryList(QDir::Files | QDir::Hidden).size() == 1); // no temporary left behind
}

// Folders are created below a temporary prefix, and the expected value is relative to it. Together
// the rows fix the search order: share/vek, then share, then the parent of bin.
void TestProfileStore::dataDirectoryCandidates_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("expected");

    QTest::newRow("share beside bin")
        << QStringList { QStringLiteral("share/profils") } << QStringLiteral("bin/../share");
    // The result ends in a slash here, so paths built from it contain a double slash. The test
    // function loads a profile through it to show that this works.
    QTest::newRow("parent of bin, kept with its slash")
        << QStringList { QStringLiteral("profils") } << QStringLiteral("bin/../");
    // The order in this list is only the order of creation. The store's own order decides, and it
    // puts share before the parent.
    QTest::newRow("both: the first wins") << QStringList { QStringLiteral("profils"),
        QStringLiteral("share/profils") } << QStringLiteral("bin/../share");
    QTest::newRow("installed tree: share/vek first") << QStringList { QStringLiteral("share/profils"),
        QStringLiteral("share/vek/profils") } << QStringLiteral("bin/../share/vek");
    // The suffix ":file" makes the test function create a plain file with that name. The lookup
    // must pass over it and end with an empty result.
    QTest::newRow("a file is not a folder")
        << QStringList { QStringLiteral("share/profils:file") } << QString();
    QTest::newRow("none") << QStringList {} << QString();
}

void TestProfileStore::dataDirectoryCandidates()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);
    // Used without Fixture, whose ready-made data tree is not wanted here: each row lays out its
    // own.
    vektest::IsolatedEnvironment env;
    const QString root = env.filePath(QStringLiteral("prefix"));
    // bin has to exist, as the system resolves "bin/../share" by going through bin.
    QDir().mkpath(root + QStringLiteral("/bin"));
    for (const QString &folder : folders) {
        // The marker ":file" has five characters, which chopped(5) removes again.
        if (folder.endsWith(QLatin1String(":file")))
            vektest::writeFile(root + QLatin1Char('/') + folder.chopped(5), "x");
        else
            QDir().mkpath(root + QLatin1Char('/') + folder);
    }
    const QString found = ProfileStore::findDataDirectory(root + QStringLiteral("/bin"));
    // Compared as text, so the ".." must still be in the result: the store returns the path as
    // built, not a cleaned one.
    QCOMPARE(found, expected.isEmpty() ? QString() : root + QLatin1Char('/') + expected);
    if (!expected.isEmpty()) {
        vektest::writeFile(found + QStringLiteral("/profils/x.xml"), "<profil name=\"x\"/>");
        QCOMPARE(ProfileStore::loadAll(found).size(), 1);
    }
}

// File names and profile names are crossed on purpose: "b.xml" holds "second" and "a.xml" holds
// "b". Sorting by file name, or removing by the name inside a file, would therefore give a
// different result.
void TestProfileStore::loadsFolderInNameOrderAndRemovesByName()
{
    Fixture f;
    vektest::writeFile(f.profileFile(QStringLiteral("b.xml")), "<profil name=\"second\"/>");
    vektest::writeFile(f.profileFile(QStringLiteral("a.xml")), "<profil name=\"b\"/>");
    vektest::writeFile(f.profileFile(QStringLiteral("C.xml")), "<profil name=\"Test\"/>");
    vektest::writeFile(f.profileFile(QStringLiteral("d.xml")), "<profil name=\"Test\"/>");
    vektest::writeFile(f.profileFile(QStringLiteral("notes.txt")), "<profil name=\"ignored\"/>");
    // Has the right extension but the wrong root, so it is dropped after reading, while
    // "notes.txt" is left out for its extension.
    vektest::writeFile(f.profileFile(QStringLiteral("menu.xml")), "<menu/>");
    // Case-insensitive name order; a name may occur twice.
    QCOMPARE(f.names(),
        (QStringList {
            QStringLiteral("b"), QStringLiteral("second"), QStringLiteral("Test"), QStringLiteral("Test") }));

    // Removing by name uses the file of the name, not the file it was read from.
    QVERIFY(ProfileStore::removeByName(f.dataDir, QStringLiteral("b")));
    // The file that goes is the one holding "second". The profile called "b" lives in "a.xml" and
    // stays.
    QVERIFY(!QFileInfo::exists(f.profileFile(QStringLiteral("b.xml"))));
    QVERIFY(QFileInfo::exists(f.profileFile(QStringLiteral("a.xml"))));
    // A missing file is not an error.
    QVERIFY(ProfileStore::removeByName(f.dataDir, QStringLiteral("nobody")));
}

// Escapes are a percent sign and two capital hex digits. Characters that separate paths or are
// reserved are escaped anywhere in the name, dots and blanks only where they matter: a dot at the
// start, and dots or blanks at the end.
void TestProfileStore::unsafeNamesStayInTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");

    // Only the first dot is escaped. The second is harmless once the name no longer starts with a
    // dot and the slash is gone.
    QTest::newRow("parent folder") << QStringLiteral("../outside") << QStringLiteral("%2E.%2Foutside.xml");
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("%2E%2E.xml");
    QTest::newRow("absolute path") << QStringLiteral("/tmp/x") << QStringLiteral("%2Ftmp%2Fx.xml");
    QTest::newRow("backslash and drive") << QStringLiteral("C:\\x") << QStringLiteral("C%3A%5Cx.xml");
    QTest::newRow("reserved characters")
        << QStringLiteral("a*b?c\"d<e>f|g") << QStringLiteral("a%2Ab%3Fc%22d%3Ce%3Ef%7Cg.xml");
    // The escape sign must itself be escaped, or a name that already contains "%2F" would share a
    // file with one that contains a slash.
    QTest::newRow("percent itself") << QStringLiteral("50%") << QStringLiteral("50%25.xml");
    QTest::newRow("hidden file") << QStringLiteral(".cache") << QStringLiteral("%2Ecache.xml");
    QTest::newRow("trailing dot and blank") << QStringLiteral("a. ") << QStringLiteral("a%2E%20.xml");
    // A lone percent sign cannot result from any other name, because an escaped one is followed by
    // two digits: the name "%" becomes "%25.xml".
    QTest::newRow("empty") << QString() << QStringLiteral("%.xml");
    QTest::newRow("ordinary name untouched")
        << QStringLiteral("Mon profil été 日本") << QStringLiteral("Mon profil été 日本.xml");
}

void TestProfileStore::unsafeNamesStayInTheFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    Fixture f;
    QCOMPARE(ProfileStore::fileNameForName(name), fileName);

    // Files that a verbatim name would reach.
    const QString outside = vektest::writeFile(f.dataDir + QStringLiteral("/outside.xml"), "keep");
    const QString folderFile = vektest::writeFile(f.dataDir + QStringLiteral("/profils.xml"), "keep");

    const QString path = ProfileStore::pathForName(f.dataDir, name);
    QCOMPARE(path, f.profileFolder + QLatin1Char('/') + fileName);
    QVERIFY(ProfileStore::saveFile(path, name, Shortcuts { { 65, 1 } }));
    // The listing proves the name on disk and also that nothing else was created in the folder.
    QCOMPARE(QDir(f.profileFolder).entryList(QDir::Files), QStringList { fileName });
    QCOMPARE(f.names(), QStringList { name });

    // Removal has to derive the same escaped name as saving did, otherwise the file would stay
    // behind.
    QVERIFY(ProfileStore::removeByName(f.dataDir, name));
    QVERIFY(QDir(f.profileFolder).isEmpty());
    // Checked after both the save and the removal, so neither an overwrite nor a deletion outside
    // the folder goes unnoticed.
    QCOMPARE(readAll(outside), QByteArray("keep"));
    QCOMPARE(readAll(folderFile), QByteArray("keep"));
}

void TestProfileStore::distinctNamesGetDistinctFiles()
{
    // Most of these names are the escaped form of another one in the list. "a/b" is stored as
    // "a%2Fb.xml", so the name "a%2Fb" must become "a%252Fb.xml", and "a%252Fb" in turn
    // "a%25252Fb.xml". The same holds for "." with "%2E" and for "x " with "x%20".
    const QStringList names { QStringLiteral("a/b"), QStringLiteral("a%2Fb"), QStringLiteral("a%252Fb"),
        QStringLiteral("."), QStringLiteral("%2E"), QStringLiteral(""), QStringLiteral("%"),
        QStringLiteral("x "), QStringLiteral("x%20"), QStringLiteral("Test"), QStringLiteral("test") };
    QSet<QString> files;
    for (const QString &name : names)
        files.insert(ProfileStore::fileNameForName(name));
    // A set drops duplicates, so equal sizes mean that no two names share a file.
    QCOMPARE(files.size(), names.size());
}

void TestProfileStore::nameProblems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");

    // A slash is no problem for a name, since it is escaped in the file name.
    QTest::newRow("ordinary") << QStringLiteral("Jeu / Lecture") << false;
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << true;
    QTest::newRow("newline") << QStringLiteral("a\nb") << true;
    // XML 1.0 has no way to hold this character, not even as a reference, so a file with it could
    // not be read back. The same is true of NUL and U+FFFF.
    QTest::newRow("escape character") << QStringLiteral("a\x1b") << true;
    // Half of a surrogate pair has no UTF-8 form and would come back as a different name.
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << true;
    QTest::newRow("non-character") << QString(QChar(0xffff)) << true;
    // The limit applies to the file name with its extension: 251 letters and the 4 bytes of ".xml"
    // make 255. One letter more gives 256 and is refused.
    QTest::newRow("255 bytes") << QString(251, QLatin1Char('a')) << false;
    QTest::newRow("256 bytes") << QString(252, QLatin1Char('a')) << true;
    // Bytes count, not characters: 126 letters of 2 bytes each are 252, and ".xml" makes 256.
    QTest::newRow("long in UTF-8 bytes") << QString(126, QChar(0xe9)) << true;
}

// nameProblem returns an empty text for a usable name. saveFile must reach the same verdict by
// itself, so a caller that skips the check still cannot write a bad name.
void TestProfileStore::nameProblems()
{
    QFETCH(QString, name);
    QFETCH(bool, refused);
    Fixture f;
    QCOMPARE(!ProfileStore::nameProblem(name).isEmpty(), refused);
    // What the store refuses is never written, so no unreadable file appears.
    const QString path = ProfileStore::pathForName(f.dataDir, name);
    QCOMPARE(ProfileStore::saveFile(path, name, Shortcuts { { 65, 0 } }), !refused);
    QCOMPARE(f.names(), refused ? QStringList {} : QStringList { name });
}

void TestProfileStore::readOnlyDataTreeFallsBackToUserFolder()
{
#ifdef Q_OS_LINUX
    Fixture f;
    // A folder no one may create files in, not even root.
    QDir(f.profileFolder).removeRecursively();
    // The target is a folder of the proc file system, which refuses new files to everyone.
    // Removing permissions would not do, as root ignores them. The real folder has to go first,
    // because a link is not created over an existing entry.
    QVERIFY(QFile::link(QStringLiteral("/proc/self/fdinfo"), f.profileFolder));

    const QString path = ProfileStore::pathForName(f.dataDir, QStringLiteral("Mien"));
    // writeFile tries exactly the given path and reports failure. The fallback to the per-user
    // folder belongs to saveFile, which is given the same path on the next line and succeeds.
    QVERIFY(!ProfileStore::writeFile(path, QStringLiteral("Mien"), Shortcuts { { 65, 1 } }));
    QVERIFY(ProfileStore::saveFile(path, QStringLiteral("Mien"), Shortcuts { { 65, 1 } }));
    QVERIFY(f.env.logContains(QStringLiteral("saved as")));
    const QString userCopy = ProfileStore::userFolder() + QStringLiteral("/Mien.xml");
    // Makes sure that the fallback stayed inside the temporary environment and did not reach the
    // real user's data.
    QVERIFY(userCopy.startsWith(f.env.filePath(QStringLiteral("userdata"))));
    QVERIFY(QFileInfo::exists(userCopy));

    const QList<Profile> all = ProfileStore::loadAll(f.dataDir);
    QCOMPARE(all, (QList<Profile> { Profile { "Mien", { { 65, 1 } } } }));

    // The caller still passes the data tree. Removal must look in the per-user folder as well, or
    // a profile saved by fallback could never be deleted.
    QVERIFY(ProfileStore::removeByName(f.dataDir, QStringLiteral("Mien")));
    QVERIFY(!QFileInfo::exists(userCopy));
    QVERIFY(ProfileStore::loadAll(f.dataDir).isEmpty());
#else
    // The set-up depends on /proc, which is specific to Linux.
    QSKIP("needs a folder that cannot be written to");
#endif
}

void TestProfileStore::userCopyOverridesAndIsRetiredByALaterWrite()
{
    Fixture f;
    vektest::writeFile(f.profileFile(QStringLiteral("P.xml")),
        "<profil name=\"P\"><shortcut action=\"0\" key=\"1\"/></profil>");
    vektest::writeFile(f.profileFile(QStringLiteral("Q.xml")), "<profil name=\"Q\"/>");
    // Same file name and profile name as the copy in the data tree but another shortcut, so the
    // result shows which of the two was loaded.
    const QString userCopy = vektest::writeFile(ProfileStore::userFolder() + QStringLiteral("/P.xml"),
        "<profil name=\"P\"><shortcut action=\"3\" key=\"2\"/></profil>");
    vektest::writeFile(ProfileStore::userFolder() + QStringLiteral("/O.xml"), "<profil name=\"O\"/>");

    // The two folders are merged: O comes only from the user's folder, Q only from the data tree,
    // and P appears once, with the user's 2 -> 3 instead of 1 -> 0.
    QCOMPARE(ProfileStore::loadAll(f.dataDir),
        (QList<Profile> { Profile { "O", {} }, Profile { "P", { { 2, 3 } } }, Profile { "Q", {} } }));

    // The data tree is writable again: the new file goes there and the older
    // per-user copy no longer hides it.
    QVERIFY(ProfileStore::saveFile(ProfileStore::pathForName(f.dataDir, QStringLiteral("P")),
        QStringLiteral("P"), Shortcuts { { 5, 2 } }));
    // Had the older copy stayed, the next load would prefer it and the change just saved would
    // seem lost.
    QVERIFY(!QFileInfo::exists(userCopy));
    // Index 1 is P because the list is still O, P, Q.
    QCOMPARE(ProfileStore::loadAll(f.dataDir).at(1), (Profile { "P", { { 5, 2 } } }));
}

void TestProfileStore::withoutDataTreeProfilesLiveInUserFolder()
{
    Fixture f;
    // The folder does not exist yet, so the save below also shows that it is created on demand.
    QVERIFY(!QFileInfo::exists(ProfileStore::userFolder()));
    // An empty data directory means that none was found. Each call then works on the per-user
    // folder alone, with the same file naming.
    const QString path = ProfileStore::pathForName(QString(), QStringLiteral("Z"));
    QCOMPARE(path, ProfileStore::userFolder() + QStringLiteral("/Z.xml"));
    QVERIFY(ProfileStore::saveFile(path, QStringLiteral("Z"), Shortcuts { { 90, 3 } }));
    QCOMPARE(ProfileStore::loadAll(QString()), (QList<Profile> { Profile { "Z", { { 90, 3 } } } }));
    QVERIFY(ProfileStore::removeByName(QString(), QStringLiteral("Z")));
    QVERIFY(ProfileStore::loadAll(QString()).isEmpty());
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestProfileStore)
#include "tst_profilestore.moc"
