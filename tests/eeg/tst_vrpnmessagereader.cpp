// SPDX-License-Identifier: GPL-3.0-or-later

#include "../fuzz/vrpnreaderexercise.h"
#include "eeg/vrpnmessagereader.h"
#include "fakevrpnserver.h"
#include "testsupport.h"

#include <QDir>
#include <QtTest>

namespace {

using Event = VrpnMessageReader::Event;
using Result = VrpnMessageReader::Result;

// The device name each reader here listens for. It is 20 bytes long, so a well-formed description
// of it declares length 21, counting the closing NUL; the length rows further down depend on that.
const QByteArray Device = "openvibe-vrpn_button";

// One decoded event, in a comparable text form.
QString describeEvent(const Event &event)
{
    // The texts built here are compared literally by the tests, so a change of format means
    // changing the expected lists too. sameVersion prints as 1 or 0, giving for instance "cookie
    // 07.38 1".
    switch (event.type) {
    case Event::Cookie:
        return QStringLiteral("cookie %1 %2")
            .arg(QString::fromLatin1(event.peerVersion))
            .arg(event.sameVersion);
    case Event::ButtonChange:
        return QStringLiteral("change %1 %2 at %3.%4")
            .arg(event.button)
            .arg(event.state)
            .arg(event.seconds)
            .arg(event.microseconds);
    case Event::Pong:
        return QStringLiteral("pong at %1").arg(event.seconds);
    }
    // Reached only if the type is none of the three above; the empty string then shows up as an
    // unexpected entry in the compared list.
    return QString();
}

// Feeds bytes in chunks (0: all at once), draining after each; "broken: why" ends it.
QStringList decode(const QByteArray &stream, int chunk = 0, VrpnMessageReader *reader = nullptr)
{
    // Used when the caller passes no reader. Passing one lets the test look at buffered(), error()
    // and malformedCount() afterwards, or go on with the same connection in a second call.
    VrpnMessageReader local(Device);
    if (!reader)
        reader = &local;
    QStringList events;
    // The minimum of 1 keeps the step positive for an empty stream, for which the loop never runs
    // and the list stays empty.
    const qsizetype step = chunk > 0 ? chunk : qMax<qsizetype>(1, stream.size());
    for (qsizetype at = 0; at < stream.size(); at += step) {
        reader->append(stream.mid(at, step));
        Event event;
        Result result;
        // One chunk can complete several messages, so next() is called until it returns something
        // other than Event. NeedMore leads on to the next chunk, Broken ends the whole run and
        // leaves later chunks unfed.
        while ((result = reader->next(event)) == Result::Event)
            events << describeEvent(event);
        if (result == Result::Broken) {
            events << QStringLiteral("broken: ") + QString::fromLatin1(reader->error());
            break;
        }
    }
    return events;
}

// The default minor is the one the reader reports as its own version; other values still decode
// but give sameVersion 0.
QByteArray cookie(const QByteArray &minor = "38")
{
    return FakeVrpnServer::goodCookie(minor);
}

// Server stream: cookie and the server's descriptions.
QByteArray opening()
{
    // Both parts are needed before changes decode: the cookie opens the stream, and the
    // descriptions tie the sender and type ids to the names the reader looks for.
    FakeVrpnServer server;
    return cookie() + server.descriptions();
}

// Overwrites the first four bytes, the big-endian length field, and leaves the rest alone, so the
// declared length can disagree with the bytes really present. The message must hold at least four
// bytes.
QByteArray withLength(QByteArray message, quint32 length)
{
    message[0] = char(length >> 24);
    message[1] = char(length >> 16);
    message[2] = char(length >> 8);
    message[3] = char(length);
    return message;
}

// A sender description with a hand-made payload.
QByteArray rawSenderDescription(qint32 id, const QByteArray &payload)
{
    // Type -1 marks a sender description, and the sender field then carries the id being named
    // rather than the origin of the message.
    return FakeVrpnServer::encode(0, 0, id, -1, payload);
}

// Writes n as four big-endian bytes, QDataStream's default order, in front of the bytes. It is
// deliberately not checked against their size, so that rows can declare a wrong length.
QByteArray lengthPrefixed(qint32 n, const QByteArray &bytes)
{
    QByteArray payload;
    QDataStream(&payload, QIODevice::WriteOnly) << n;
    return payload + bytes;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its table of rows. The two tests without such a slot run once.
class TestVrpnMessageReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesInAnySplit_data();
    void decodesInAnySplit();
    void checksTheCookie_data();
    void checksTheCookie();
    void rejectsBadLengths_data();
    void rejectsBadLengths();
    void skipsMalformedDescriptions_data();
    void skipsMalformedDescriptions();
    void followsRenamedIds();
    void resetForgetsTheConnection();
    void replaysFuzzInputs_data();
    void replaysFuzzInputs();
};

void TestVrpnMessageReader::decodesInAnySplit_data()
{
    QTest::addColumn<int>("chunk");
    // The sizes straddle the boundaries that matter: 24 bytes is both the cookie and a message
    // header, and 31 is one byte less than a whole change message of 32. 0 feeds everything at
    // once.
    for (int chunk : { 1, 2, 3, 7, 23, 24, 25, 31, 0 })
        QTest::newRow(qPrintable(QStringLiteral("chunk %1").arg(chunk))) << chunk;
}

void TestVrpnMessageReader::decodesInAnySplit()
{
    QFETCH(int, chunk);
    QByteArray stream = opening();
    // Payloads of every padding length from another sender, unknown types, the
    // states message, system messages the client ignores.
    for (int size = 0; size <= 9; ++size)
        stream += FakeVrpnServer::encode(5, 0, FakeVrpnServer::OtherSender, 0, QByteArray(size, 'x'));
    stream += FakeVrpnServer::change(2, 1, 10, 20);
    stream += FakeVrpnServer::encode(6, 0, FakeVrpnServer::DeviceSender, FakeVrpnServer::StatesType,
        QByteArray::fromHex("000000020000000100000000"));
    // The explicit size keeps the trailing NUL in the payload, which a plain string conversion
    // would drop.
    stream += FakeVrpnServer::encode(6, 0, 3883, -3, QByteArray("127.0.0.1\0", 10));
    stream += FakeVrpnServer::encode(6, 0, 0, -4, QByteArray("in\0out\0", 7));
    stream += FakeVrpnServer::encode(6, 0, FakeVrpnServer::DeviceSender, 40, QByteArray(3, 'y'));
    stream += FakeVrpnServer::change(2, 0, 11, 21);
    stream += FakeVrpnServer::encode(12, 0, FakeVrpnServer::DeviceSender, FakeVrpnServer::PongType, {});
    // A change with a longer payload than needed still counts.
    stream += FakeVrpnServer::encode(13, 1, FakeVrpnServer::DeviceSender, FakeVrpnServer::ChangeType,
        QByteArray::fromHex("000000040000000100000000"));
    // A negative button number is passed through as it is, not rejected or read as unsigned.
    stream += FakeVrpnServer::change(-7, 1, 14, 2);

    // Only the cookie, the device's changes and the pong appear, in stream order. The longer
    // payload gives button 4, state 1 from its first eight bytes, and the last four are ignored.
    const QStringList expected { QStringLiteral("cookie 07.38 1"), QStringLiteral("change 2 1 at 10.20"),
        QStringLiteral("change 2 0 at 11.21"), QStringLiteral("pong at 12"),
        QStringLiteral("change 4 1 at 13.1"), QStringLiteral("change -7 1 at 14.2") };
    VrpnMessageReader reader(Device);
    QCOMPARE(decode(stream, chunk, &reader), expected);
    // Nothing left over means that the padding of every message was consumed too. The zero below
    // shows that unknown senders and types are skipped without counting as malformed.
    QCOMPARE(reader.buffered(), 0);
    QCOMPARE(reader.malformedCount(), 0);

    // A message cut short waits for the rest.
    reader.append(FakeVrpnServer::change(1, 1).left(31));
    // The reader has already taken the whole stream, so this also checks that it carries on after
    // it. With 31 of 32 bytes there is no event yet; the last byte releases it.
    Event event;
    QCOMPARE(reader.next(event), Result::NeedMore);
    reader.append(FakeVrpnServer::change(1, 1).mid(31));
    QCOMPARE(reader.next(event), Result::Event);
    QCOMPARE(event.button, 1);
}

void TestVrpnMessageReader::checksTheCookie_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("events");

    // Holds no cookie, because each row puts its own in front.
    const QByteArray change = FakeVrpnServer().descriptions() + FakeVrpnServer::change(0, 1, 5, 0);
    QTest::newRow("same version") << cookie() + change
                                  << QStringList { "cookie 07.38 1", "change 0 1 at 5.0" };
    QTest::newRow("other minor") << cookie("12") + change
                                 << QStringList { "cookie 07.12 0", "change 0 1 at 5.0" };
    // Odd minor characters do not break the connection. The unprintable byte comes out as the four
    // characters \x01, so the text stays readable.
    QTest::newRow("odd minor text") << cookie("\x01z") + change
                                    << QStringList { "cookie 07.\\x01z 0", "change 0 1 at 5.0" };
    QByteArray major = cookie();
    // Byte 11 is the first digit after "vrpn: ver. ", which turns 07.38 into 17.38. A different
    // major version ends the stream, unlike a different minor one.
    major[11] = '1';
    QTest::newRow("other major") << major + change
                                 << QStringList { "broken: not a VRPN server or an incompatible version "
                                                  "(cookie \"vrpn: ver. 17.38\")" };
    // The error quotes just the first 16 of the 24 bytes, each escaped as \xff.
    QTest::newRow("binary garbage") << QByteArray(24, '\xff')
                                    << QStringList { "broken: not a VRPN server or an incompatible version "
                                                     "(cookie \""
                                           + QString("\\xff").repeated(16) + "\")" };
    // One byte short of a full cookie is neither an event nor an error; the reader keeps waiting.
    QTest::newRow("short cookie") << cookie().left(23) << QStringList {};
}

void TestVrpnMessageReader::checksTheCookie()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, events);
    QCOMPARE(decode(stream), events);
    // Fed byte by byte to a fresh reader, the result must be the same, error text included.
    QCOMPARE(decode(stream, 1), events);
}

void TestVrpnMessageReader::rejectsBadLengths_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("outcome");

    const QByteArray change = FakeVrpnServer::change(1, 1);
    QTest::newRow("zero") << withLength(change, 0) << "broken: message length 0 shorter than its header";
    // The largest length that is still too short, as the header alone takes 24 bytes.
    QTest::newRow("23") << withLength(change, 23) << "broken: message length 23 shorter than its header";
    // The length is read as unsigned, so all bits set fails as too large and not as shorter than
    // the header.
    QTest::newRow("negative") << withLength(change, 0xffffffffu)
                              << "broken: message length 4294967295 too large";
    // The limit is inclusive: 1048577 is refused, while 1048576 in the row after it is accepted.
    QTest::newRow("one past the limit") << withLength(change, VrpnMessageReader::MaxMessageLength + 1)
                                        << "broken: message length 1048577 too large";
    // Within the limit: the reader waits for the rest, however long.
    QTest::newRow("at the limit") << withLength(change, VrpnMessageReader::MaxMessageLength) << "waits";
    // The header declares 40 bytes and only 32 are there, so eight are still to come.
    QTest::newRow("length beyond the data") << withLength(change, 40) << "waits";
    // Shorter than the payload it carries: the framing follows the length, so the
    // payload (button 1, state 1) reads as the next header.
    QTest::newRow("payload not counted") << withLength(change, 24) + FakeVrpnServer::change(3, 0)
                                         << "broken: message length 1 shorter than its header";
}

void TestVrpnMessageReader::rejectsBadLengths()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, outcome);
    VrpnMessageReader reader(Device);
    QStringList events = decode(opening() + message, 0, &reader);
    // Takes the cookie off the list, so what remains comes from the message under test alone.
    QCOMPARE(events.takeFirst(), QStringLiteral("cookie 07.38 1"));
    if (outcome == QLatin1String("waits")) {
        QVERIFY(events.isEmpty());
        // A waiting reader keeps the partial message, and no error is set.
        QVERIFY(reader.buffered() > 0);
        QVERIFY(reader.error().isEmpty());
        return;
    }
    QCOMPARE(events, QStringList(outcome));
    if (outcome.startsWith(QLatin1String("broken"))) {
        // It stays broken and holds nothing.
        reader.append(FakeVrpnServer::change(1, 1));
        Event event;
        // Even a well-formed message does not revive a broken reader, and its bytes are dropped
        // rather than piled up.
        QCOMPARE(reader.next(event), Result::Broken);
        QCOMPARE(reader.buffered(), 0);
    }
}

void TestVrpnMessageReader::skipsMalformedDescriptions_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<bool>("named");
    // Counts what the description itself adds; the short change sent in every row is added in the
    // test.
    QTest::addColumn<int>("malformed");

    // Must stay equal to the sender id 8 that the test uses for the messages following the
    // description.
    const qint32 id = 8;
    QTest::newRow("well formed") << rawSenderDescription(id, lengthPrefixed(21, Device + '\0')) << true << 0;
    // The payload holds 23 bytes after the length, but the name ends where the declared 21 do.
    QTest::newRow("padding after the name")
        << rawSenderDescription(id, lengthPrefixed(21, Device + QByteArray(3, '\0'))) << true << 0;
    // The length fits the payload exactly, yet the last counted byte is a letter and not the NUL
    // that must close the name.
    QTest::newRow("no NUL") << rawSenderDescription(id, lengthPrefixed(20, Device)) << false << 1;
    QTest::newRow("NUL inside") << rawSenderDescription(id, lengthPrefixed(21, "openvibe\0vrpn_button\0"))
                                << false << 1;
    QTest::newRow("length beyond the payload")
        << rawSenderDescription(id, lengthPrefixed(22, Device + '\0')) << false << 1;
    // Adding the four bytes of the length field to this value would overflow a signed 32-bit
    // integer, so the bounds check has to hold without such a sum.
    QTest::newRow("huge length") << rawSenderDescription(id, lengthPrefixed(0x7fffffff, Device + '\0'))
                                 << false << 1;
    QTest::newRow("zero length") << rawSenderDescription(id, lengthPrefixed(0, Device + '\0')) << false << 1;
    QTest::newRow("negative length") << rawSenderDescription(id, lengthPrefixed(-1, Device + '\0')) << false
                                     << 1;
    // Two bytes cannot even hold the four-byte length field.
    QTest::newRow("no length") << rawSenderDescription(id, QByteArray("ab")) << false << 1;
    // The payload is well formed here, so it is the id alone that gets the description refused.
    QTest::newRow("negative id") << rawSenderDescription(-8, lengthPrefixed(21, Device + '\0')) << false << 1;
}

void TestVrpnMessageReader::skipsMalformedDescriptions()
{
    QFETCH(QByteArray, description);
    QFETCH(bool, named);
    QFETCH(int, malformed);
    // Cutting off the 24-byte header leaves the eight payload bytes, button 2 and state 1, to be
    // sent again under another sender.
    const QByteArray payload = FakeVrpnServer::change(2, 1).mid(24);
    const QByteArray fromIt = FakeVrpnServer::encode(7, 0, 8, FakeVrpnServer::ChangeType, payload);
    // A change with too short a payload is skipped as well.
    const QByteArray shortChange = FakeVrpnServer::encode(
        7, 0, FakeVrpnServer::DeviceSender, FakeVrpnServer::ChangeType, payload.left(7));

    VrpnMessageReader reader(Device);
    // The order matters: the description must come before the messages from sender 8. A malformed
    // message is skipped by its framing length, so the ones after it still line up.
    const QStringList events = decode(opening() + shortChange + description + fromIt + fromIt, 0, &reader);
    QStringList expected { QStringLiteral("cookie 07.38 1") };
    // Once id 8 carries the device's name both of its messages count; otherwise the id stays
    // unknown and they are ignored.
    if (named)
        expected << QStringLiteral("change 2 1 at 7.0") << QStringLiteral("change 2 1 at 7.0");
    QCOMPARE(events, expected);
    // The malformed description, if any, and the short change.
    QCOMPARE(reader.malformedCount(), malformed + 1);
}

void TestVrpnMessageReader::followsRenamedIds()
{
    // The messages below carry the same payload and differ in their seconds, which tell in the
    // expected list which of them got through.
    const QByteArray payload = FakeVrpnServer::change(1, 1).mid(24);
    QByteArray stream = opening();
    // The change type renamed away: changes no longer count...
    stream += FakeVrpnServer::describe(-2, FakeVrpnServer::ChangeType, "vrpn_Button Other");
    stream += FakeVrpnServer::change(1, 1, 1);
    // ...until the name is given to another id; a name has one id at a time, and
    // the pong's id given to the change name is no longer the pong.
    stream += FakeVrpnServer::describe(-2, 9, "vrpn_Button Change");
    stream += FakeVrpnServer::encode(2, 0, FakeVrpnServer::DeviceSender, 9, payload);
    // Moves the change name from id 9 to the pong's id. The message at second 3 with id 9 is
    // therefore dropped, and the one at second 4 decodes as a change.
    stream += FakeVrpnServer::describe(-2, FakeVrpnServer::PongType, "vrpn_Button Change");
    stream += FakeVrpnServer::encode(3, 0, FakeVrpnServer::DeviceSender, 9, payload);
    stream += FakeVrpnServer::encode(4, 0, FakeVrpnServer::DeviceSender, FakeVrpnServer::PongType, payload);
    // A sender named like the device by a prefix or a suffix is another device.
    stream += FakeVrpnServer::describe(-1, FakeVrpnServer::DeviceSender, "openvibe-vrpn_butto");
    const QByteArray changeNow
        = FakeVrpnServer::encode(5, 0, FakeVrpnServer::DeviceSender, FakeVrpnServer::PongType, payload);
    stream += changeNow;
    // A trailing space makes a different name as well, so names are compared exactly, without
    // trimming.
    stream += FakeVrpnServer::describe(-1, FakeVrpnServer::DeviceSender, "openvibe-vrpn_button ");
    stream += changeNow;
    // Seconds 1, 3 and both messages at 5 are missing: the first two had an id that did not mean a
    // change at that point, the last two a sender that was not the device.
    QCOMPARE(decode(stream), (QStringList { "cookie 07.38 1", "change 1 1 at 2.0", "change 1 1 at 4.0" }));
}

void TestVrpnMessageReader::resetForgetsTheConnection()
{
    VrpnMessageReader reader(Device);
    // A length of 3 breaks the stream after the names are learnt, so there is both an error and a
    // set of ids for the reset to clear.
    decode(opening() + withLength(FakeVrpnServer::change(1, 1), 3), 0, &reader);
    QVERIFY(!reader.error().isEmpty());
    reader.reset();
    QVERIFY(reader.error().isEmpty());
    // A new connection starts with a cookie again and knows no names.
    QCOMPARE(decode(cookie() + FakeVrpnServer::change(1, 1), 0, &reader), QStringList { "cookie 07.38 1" });
}

// The fuzzer's seeds and every failing input it found, replayed as it runs them.
void TestVrpnMessageReader::replaysFuzzInputs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("seed");
    // Seeds are counted apart from regressions, because the regressions folder may be empty while
    // an empty seeds folder must fail.
    int seeds = 0;
    for (const QString &folder : { QStringLiteral("seeds"), QStringLiteral("regressions") }) {
        const QDir dir(
            vektest::sourceDir() + QStringLiteral("/tests/fuzz/") + folder + QStringLiteral("/vrpn_reader"));
        for (const QString &name : dir.entryList(QDir::Files)) {
            // The folder is part of the row name, so equal file names in the two folders stay
            // distinct.
            QTest::newRow(qPrintable(folder + QLatin1Char('/') + name))
                << dir.filePath(name) << (folder == QLatin1String("seeds"));
            seeds += folder == QLatin1String("seeds") ? 1 : 0;
        }
    }
    QVERIFY2(seeds > 0, "no fuzz seeds found under VEK_SOURCE_DIR/tests/fuzz/seeds/vrpn_reader");
}

void TestVrpnMessageReader::replaysFuzzInputs()
{
    QFETCH(QString, path);
    QFETCH(bool, seed);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // The exercise reads through a raw pointer, so data has to stay alive and unchanged during the
    // call.
    const VrpnReaderExercise outcome
        = exerciseVrpnReader(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    // Required of every file. A regression input may well leave the reader broken, so the stricter
    // checks below are for seeds only.
    QVERIFY(outcome.ok);
    // The seeds are sound sessions: they decode to changes without breaking.
    if (seed) {
        QVERIFY(!outcome.broken);
        QVERIFY(outcome.changes > 0);
    }
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestVrpnMessageReader)
#include "tst_vrpnmessagereader.moc"
