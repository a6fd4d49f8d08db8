#include "actions/iaction.h"
#include "actions/idomfactory.h"
#include "actions/registration.h"
#include "testsupport.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QTest>

#include <memory>

// The start-up registration: the types that files may name, in the fixed order.
class TestRegistration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typesAreRegisteredInOrderAndBuildActions();
};

void TestRegistration::typesAreRegisteredInOrderAndBuildActions()
{
    const QStringList order = { "Cancel", "Click", "Close", "Keyboard", "ExecMenu", "ExecProcess", "Move",
        "PopMenu", "Quit", "Read", "Zoom" };

    vektest::IsolatedEnvironment environment;
    registerActionTypes();

    static const QRegularExpression line(
        QStringLiteral("^INFO: Action enregistree: (\\w+)Valeur du pointeur : 0x[0-9a-f]+$"));
    QStringList registered;
    for (const QString &logged : environment.logLines()) {
        const QRegularExpressionMatch match = line.match(logged);
        QVERIFY2(match.hasMatch(), qPrintable(logged));
        registered << match.captured(1);
    }
    QVERIFY(!registered.isEmpty());
    QCOMPARE(registered.removeDuplicates(), 0);
    // Each registered name is one of the file types, in the start-up order.
    int previous = -1;
    for (const QString &name : std::as_const(registered)) {
        const int position = order.indexOf(name);
        QVERIFY2(position > previous, qPrintable(name));
        previous = position;
    }

    // Every registered type builds its action from an element naming it, and
    // only the exact name does.
    QDomDocument document;
    for (const QString &name : order) {
        QDomElement element = document.createElement(QStringLiteral("action"));
        element.setAttribute(QStringLiteral("id"), name);
        const std::unique_ptr<IAction> action(IDomFactory::createInstance(element));
        QCOMPARE(bool(action), registered.contains(name));
        QCOMPARE(IDomFactory::isRegistered(name), registered.contains(name));

        element.setAttribute(QStringLiteral("id"), name.toLower());
        QVERIFY(!std::unique_ptr<IAction>(IDomFactory::createInstance(element)));
    }
}

QTEST_MAIN(TestRegistration)
#include "tst_registration.moc"
