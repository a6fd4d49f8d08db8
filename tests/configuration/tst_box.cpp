// SPDX-License-Identifier: GPL-3.0-or-later

#include "configuration/box.h"
#include "recordedaction.h"
#include "testsupport.h"

#include <QDomDocument>
#include <QStringList>
#include <QTest>

#include <memory>

namespace {
using vektest::RecordedAction;

std::unique_ptr<Box> parseBox(const QString &xml)
{
    QDomDocument document;
    QString error;
    if (!document.setContent(xml, &error)) {
        qWarning() << "bad fixture" << error;
        return nullptr;
    }
    return std::make_unique<Box>(document.documentElement());
}

QString traceName(const Box *box)
{
    const auto *action = dynamic_cast<const RecordedAction *>(box->action());
    return action ? action->name : QStringLiteral("<none>");
}

QRect inclusive(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}
} // namespace

class TestBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void attributes_data();
    void attributes();
    void lastActionAndStyleWin();
    void childrenNestAndKnowTheirParent();
    void destructionFreesChildrenAndActions();
    void gridCell();
};

void TestBox::initTestCase()
{
    vektest::IsolatedEnvironment environment;
    RecordedAction::install({ QStringLiteral("Traced"), QStringLiteral("PopMenu") });
}

void TestBox::attributes_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("typeWarning");
    QTest::addColumn<bool>("fits");

    QTest::newRow("no attributes") << "<box/>" << 1u << inclusive(0, 0, -1, -1) << false << true;
    QTest::newRow("full rectangle") << "<box x=\"10\" y=\"20\" width=\"100\" height=\"50\"/>" << 1u
                                    << inclusive(10, 20, 109, 69) << false << true;
    QTest::newRow("attribute order does not matter") << "<box height=\"50\" width=\"100\" y=\"20\" x=\"10\"/>"
                                                     << 1u << inclusive(10, 20, 109, 69) << false << true;
    QTest::newRow("only width") << "<box width=\"100\"/>" << 1u << inclusive(0, 0, 99, -1) << false << true;
    QTest::newRow("only height") << "<box y=\"5\" height=\"10\"/>" << 1u << inclusive(0, 5, -1, 14) << false
                                 << true;
    QTest::newRow("position without size keeps -1 edges")
        << "<box x=\"30\" y=\"40\"/>" << 1u << inclusive(30, 40, -1, -1) << false << true;
    QTest::newRow("negative position")
        << "<box x=\"-5\" width=\"10\"/>" << 1u << inclusive(-5, 0, 4, -1) << false << true;
    QTest::newRow("menu entry") << "<box type=\"2\"/>" << 2u << inclusive(0, 0, -1, -1) << false << true;
    QTest::newRow("unknown type is stored")
        << "<box type=\"7\"/>" << 7u << inclusive(0, 0, -1, -1) << false << true;
    QTest::newRow("type 0 read as 1") << "<box type=\"0\"/>" << 1u << inclusive(0, 0, -1, -1) << true << true;
    QTest::newRow("non-numeric type read as 1")
        << "<box type=\"big\"/>" << 1u << inclusive(0, 0, -1, -1) << true << true;
    QTest::newRow("negative type read as 1")
        << "<box type=\"-2\"/>" << 1u << inclusive(0, 0, -1, -1) << true << true;
    QTest::newRow("non-numeric numbers read as 0") << "<box x=\"ten\" y=\"20px\" width=\"abc\" height=\"5\"/>"
                                                   << 1u << inclusive(0, 0, -1, 4) << false << true;
    QTest::newRow("hexadecimal is not decimal")
        << "<box x=\"0x10\" width=\"10\"/>" << 1u << inclusive(0, 0, 9, -1) << false << true;

    // The coordinate range: every corner within -32767..32767. A box outside it
    // keeps the empty rectangle and is marked, whatever the sums would give in int.
    const QRect empty = inclusive(0, 0, -1, -1);
    QTest::newRow("corners at both ends of the range")
        << "<box x=\"-32767\" y=\"-32767\" width=\"65535\" height=\"65535\"/>" << 1u
        << inclusive(-32767, -32767, 32767, 32767) << false << true;
    QTest::newRow("right edge one past the range")
        << "<box x=\"1\" width=\"32768\"/>" << 1u << empty << false << false;
    QTest::newRow("left edge one past the range") << "<box x=\"-32768\"/>" << 1u << empty << false << false;
    QTest::newRow("x + width - 1 overflows int")
        << "<box type=\"2\" x=\"2147483647\" y=\"0\" width=\"2147483647\" height=\"10\"/>" << 2u << empty
        << false << false;
    QTest::newRow("y + height - 1 below int")
        << "<box y=\"-2147483648\" height=\"0\"/>" << 1u << empty << false << false;
    QTest::newRow("number beyond 64 bits")
        << "<box width=\"99999999999999999999999\"/>" << 1u << empty << false << false;
    QTest::newRow("negative size beyond the range")
        << "<box x=\"100\" width=\"-40000\"/>" << 1u << empty << false << false;
}

void TestBox::attributes()
{
    QFETCH(QString, xml);
    QFETCH(quint32, type);
    QFETCH(QRect, rect);
    QFETCH(bool, typeWarning);
    QFETCH(bool, fits);

    vektest::IsolatedEnvironment environment;
    const std::unique_ptr<Box> box = parseBox(xml);
    QVERIFY(box);
    QCOMPARE(box->type(), type);
    QCOMPARE(box->rect().left(), rect.left());
    QCOMPARE(box->rect().top(), rect.top());
    QCOMPARE(box->rect().right(), rect.right());
    QCOMPARE(box->rect().bottom(), rect.bottom());
    QCOMPARE(box->fitsCoordinateRange(), fits);
    QVERIFY(!box->parent());
    QVERIFY(!box->action());
    QVERIFY(!box->style().fromXml());
    QVERIFY(box->children().isEmpty());
    QCOMPARE(environment.logContains(QStringLiteral("WARNING: Box of type 0")), typeWarning);

    // The reader the configuration checks boxes with says the same, and why.
    QDomDocument document;
    QVERIFY(document.setContent(xml));
    QRect read;
    QString problem;
    QCOMPARE(Box::readRect(document.documentElement(), &read, &problem), fits);
    if (fits) {
        QCOMPARE(read, box->rect());
        QVERIFY(problem.isEmpty());
    } else {
        QVERIFY2(problem.contains(QLatin1String("does not fit the coordinate range -32767..32767")),
            qPrintable(problem));
    }
}

void TestBox::lastActionAndStyleWin()
{
    vektest::IsolatedEnvironment environment;
    RecordedAction::liveCount() = 0;
    {
        const std::unique_ptr<Box> box = parseBox(
            QStringLiteral("<box><action id=\"Traced\" name=\"first\"/><style text=\"one\"/><unknown/>"
                           "<action id=\"Traced\" name=\"second\"/><style font=\"Serif\"/></box>"));
        QVERIFY(box);
        QCOMPARE(traceName(box.get()), QStringLiteral("second"));
        QCOMPARE(RecordedAction::liveCount(), 1); // the first action is not leaked
        // The second style replaces the first one as a whole.
        QVERIFY(box->style().fromXml());
        QCOMPARE(box->style().font(), QStringLiteral("Serif"));
        QCOMPARE(box->style().text(), QString());
    }
    {
        // An unregistered type leaves the box without action, even after a good one.
        const std::unique_ptr<Box> box
            = parseBox(QStringLiteral("<box><action id=\"Traced\"/><action id=\"Nope\"/></box>"));
        QVERIFY(!box->action());
        QCOMPARE(RecordedAction::liveCount(), 0);
    }
}

void TestBox::childrenNestAndKnowTheirParent()
{
    vektest::IsolatedEnvironment environment;
    const std::unique_ptr<Box> box
        = parseBox(QStringLiteral("<box x=\"1\"><children>"
                                  "  <box x=\"2\"><children><box x=\"21\"/></children></box>"
                                  "  <text>ignored</text>"
                                  "  <box x=\"3\"/>"
                                  "</children>"
                                  "<children><box x=\"4\"/></children></box>"));
    QVERIFY(box);
    const QList<Box *> &children = box->children();
    QCOMPARE(children.size(), 3);
    QCOMPARE(children[0]->rect().left(), 2);
    QCOMPARE(children[1]->rect().left(), 3);
    QCOMPARE(children[2]->rect().left(), 4);
    for (const Box *child : children)
        QCOMPARE(child->parent(), box.get());
    QCOMPARE(children[0]->children().size(), 1);
    QCOMPARE(children[0]->children()[0]->parent(), children[0]);
    QCOMPARE(children[0]->children()[0]->rect().left(), 21);
}

void TestBox::destructionFreesChildrenAndActions()
{
    vektest::IsolatedEnvironment environment;
    RecordedAction::liveCount() = 0;
    std::unique_ptr<Box> box = parseBox(
        QStringLiteral("<box><action id=\"Traced\"/><children><box><action id=\"Traced\"/><children>"
                       "<box><action id=\"Traced\"/></box></children></box></children></box>"));
    QCOMPARE(RecordedAction::liveCount(), 3);
    box.reset();
    QCOMPARE(RecordedAction::liveCount(), 0);
}

void TestBox::gridCell()
{
    vektest::IsolatedEnvironment environment;
    RecordedAction::liveCount() = 0;
    RecordedAction::requestedIds().clear();
    {
        const Box cell(3, inclusive(426, 341, 851, 681));
        QCOMPARE(cell.type(), quint32(Box::GridCell));
        QCOMPARE(cell.depth(), quint16(3));
        QCOMPARE(cell.rect(), inclusive(426, 341, 851, 681));
        QVERIFY(!cell.style().fromXml());
        QVERIFY(cell.children().isEmpty());
        // Validating a cell opens the menu "Event".
        const auto *action = dynamic_cast<const RecordedAction *>(cell.action());
        QVERIFY(action);
        QCOMPARE(action->menuId, QStringLiteral("Event"));
        QCOMPARE(RecordedAction::requestedIds(), QStringList({ QStringLiteral("PopMenu") }));
    }
    QCOMPARE(RecordedAction::liveCount(), 0);
}

QTEST_GUILESS_MAIN(TestBox)
#include "tst_box.moc"
