// SPDX-License-Identifier: GPL-3.0-or-later

#include "profiles/keyboardhandle.h"
#include "profiles/profileeditor.h"
#include "profiles/usernotice.h"
#include "testsupport.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using Shortcuts = QMap<int, int>;

namespace {

// Finds a button at any depth by its exact visible text; the first match wins and null means there
// is none. Changing a caption in the dialog therefore breaks the tests that click it.
QPushButton *button(const ProfileEditor &w, const QString &text)
{
    const QList<QPushButton *> buttons = w.findChildren<QPushButton *>();
    for (QPushButton *b : buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

void press(
    QWidget *widget, Qt::Key key, const QString &text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The events go straight to the widget, so it needs neither focus nor a visible window. The
    // text is passed apart from the key because the field's behaviour depends on both.
    QTest::sendKeyEvent(QTest::Press, widget, key, text, modifiers);
    QTest::sendKeyEvent(QTest::Release, widget, key, text, modifiers);
}

// Captures key (with its text) and adds it with the given action.
void add(ProfileEditor &w, int action, Qt::Key key, const QString &text)
{
    // The index chosen here is the value the tests expect in the shortcuts map. Action and key
    // must both be set before the click, since that is when the entry is made.
    w.actionBox->setCurrentIndex(action);
    press(w.keyEdit, key, text);
    QTest::mouseClick(button(w, QStringLiteral("Add")), Qt::LeftButton);
}

// Column 0 holds the action's text and column 1 the key's.
QStringList row(const QStandardItemModel *model, int r)
{
    return { model->index(r, 0).data().toString(), model->index(r, 1).data().toString() };
}

} // namespace

// Tests of the dialog that ties keyboard keys to actions, from the key field alone up to the whole
// window. They fill the fields, click the real buttons and then compare two separate stores, the
// shortcuts map and the table's model, because the two can differ after an addition or a removal.
class TestProfileEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyCapture_data();
    void keyCapture();
    void form();
    void addWritesTheRowOfTheMapSize();
    void removeTakesKeyEntryAndSelectedRowsIndependently();
    void removeBeforeAnyAdd();
    void closeButtons_data();
    void closeButtons();
};

void TestProfileEditor::keyCapture_data()
{
    // Key and modifiers travel as plain ints and are turned back into Qt types when the event is
    // built. "capturedKey" is the number kept in the field, "shown" its text.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("capturedKey");
    QTest::addColumn<QString>("shown");

    // Z was captured before each row.
    QTest::newRow("letter") << int(Qt::Key_A) << QStringLiteral("a") << int(Qt::NoModifier) << int(Qt::Key_A)
                            << QStringLiteral("A");
    // With Ctrl held the text is the control character 0x01, not a letter, and still counts as
    // text. The modifier appears in the field but not in the stored key.
    QTest::newRow("ctrl+letter keeps the bare key")
        << int(Qt::Key_A) << QStringLiteral("\x01") << int(Qt::ControlModifier) << int(Qt::Key_A)
        << QStringLiteral("Ctrl+A");
    QTest::newRow("shift+letter") << int(Qt::Key_A) << QStringLiteral("A") << int(Qt::ShiftModifier)
                                  << int(Qt::Key_A) << QStringLiteral("Shift+A");
    // Return carries the text "\r", which is why it is captured while the arrow and F1 below, with
    // empty text, are not.
    QTest::newRow("return types a character")
        << int(Qt::Key_Return) << QStringLiteral("\r") << int(Qt::NoModifier) << int(Qt::Key_Return)
        << QStringLiteral("Return");
    QTest::newRow("digit") << int(Qt::Key_5) << QStringLiteral("5") << int(Qt::NoModifier) << int(Qt::Key_5)
                           << QStringLiteral("5");
    // Without text the event changes nothing, so the Z captured earlier is still expected in both
    // the key and the display.
    QTest::newRow("arrow: nothing") << int(Qt::Key_Left) << QString() << int(Qt::NoModifier) << int(Qt::Key_Z)
                                    << QStringLiteral("Z");
    QTest::newRow("F1: nothing") << int(Qt::Key_F1) << QString() << int(Qt::NoModifier) << int(Qt::Key_Z)
                                 << QStringLiteral("Z");
    QTest::newRow("modifier alone: nothing") << int(Qt::Key_Control) << QString() << int(Qt::ControlModifier)
                                             << int(Qt::Key_Z) << QStringLiteral("Z");
}

void TestProfileEditor::keyCapture()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(int, capturedKey);
    QFETCH(QString, shown);

    KeyboardHandle field;
    QCOMPARE(field.key, 0);
    // Starting from Z instead of an empty field lets the rows tell "kept the old key" from
    // "cleared the field".
    press(&field, Qt::Key_Z, QStringLiteral("z"));
    QCOMPARE(field.text(), QStringLiteral("Z"));

    // Built by hand instead of through press(), because the test needs the event afterwards to see
    // whether it was accepted.
    QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QCoreApplication::sendEvent(&field, &event);
    // Holds for the rows that capture nothing too. An ignored key event would go on to the parent
    // widget, and in a dialog keys such as Return have a meaning of their own.
    QVERIFY(event.isAccepted());
    QCOMPARE(field.key, capturedKey);
    // Only the last captured key is shown, never typed text.
    QCOMPARE(field.text(), shown);
}

void TestProfileEditor::form()
{
    ProfileEditor w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Add a profile"));
    QStringList entries;
    for (int i = 0; i < w.actionBox->count(); ++i)
        entries << w.actionBox->itemText(i);
    // The order is part of the contract: the position in this list is the number stored in the
    // shortcuts map, so moving an entry would change what stored numbers mean.
    QCOMPARE(entries,
        (QStringList { QStringLiteral("Right -- EEG"), QStringLiteral("Down -- EEG"),
            QStringLiteral("Enter -- EEG"), QStringLiteral("Right blink -- Eye tracking"),
            QStringLiteral("Up -- EEG"), QStringLiteral("Left -- EEG") }));

    auto *box = qobject_cast<QVBoxLayout *>(w.layout());
    QVERIFY(box);
    // The grid is the first item of the outer vertical box; the positions checked below are rows
    // and columns of this grid.
    auto *grid = qobject_cast<QGridLayout *>(box->itemAt(0)->layout());
    QVERIFY(grid);
    QCOMPARE(grid->columnStretch(1), 4);
    // Gives an empty string when the cell is empty or holds no label, so a changed layout fails a
    // comparison instead of crashing the test.
    auto label = [&](int r) {
        auto *l = qobject_cast<QLabel *>(
            grid->itemAtPosition(r, 0) ? grid->itemAtPosition(r, 0)->widget() : nullptr);
        return l ? l->text() : QString();
    };
    QCOMPARE(label(0), QStringLiteral("Name"));
    QCOMPARE(label(2), QStringLiteral("Action"));
    QCOMPARE(label(3), QStringLiteral("Keyboard key"));
    QCOMPARE(grid->itemAtPosition(0, 1)->widget(), static_cast<QWidget *>(w.nameEdit));
    QCOMPARE(grid->itemAtPosition(1, 1)->widget(), static_cast<QWidget *>(w.table()));
    QCOMPARE(grid->itemAtPosition(2, 1)->widget(), static_cast<QWidget *>(w.actionBox));
    QCOMPARE(grid->itemAtPosition(3, 1)->widget(), static_cast<QWidget *>(w.keyEdit));
    // Lists the button captions of a nested row in layout order and skips items that are not
    // buttons, such as spacers. A cell without a nested layout gives an empty list.
    auto rowTexts = [&](int r) {
        QStringList texts;
        QLayout *l = grid->itemAtPosition(r, 1)->layout();
        for (int i = 0; l && i < l->count(); ++i)
            if (auto *b = qobject_cast<QPushButton *>(l->itemAt(i)->widget()))
                texts << b->text();
        return texts;
    };
    QCOMPARE(rowTexts(4), (QStringList { QStringLiteral("Add"), QStringLiteral("Remove") }));
    QCOMPARE(rowTexts(5), (QStringList { QStringLiteral("OK"), QStringLiteral("Cancel") }));
    QCOMPARE(grid->itemAtPosition(5, 1)->alignment(), Qt::AlignRight);

    QVERIFY(w.table()->horizontalHeader()->isHidden());
    QVERIFY(w.table()->verticalHeader()->isHidden());
    QCOMPARE(w.table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    // One empty row, not shown until the first addition.
    QCOMPARE(w.model()->rowCount(), 1);
    QCOMPARE(w.model()->columnCount(), 2);
    // The model exists from the start but the view is not connected to it yet. That happens on the
    // first click on Add or, as removeBeforeAnyAdd() checks, on Remove.
    QVERIFY(w.table()->model() != w.model());
    QVERIFY(w.shortcuts.isEmpty());
}

void TestProfileEditor::addWritesTheRowOfTheMapSize()
{
    ProfileEditor w;
    add(w, 1, Qt::Key_A, QStringLiteral("a"));
    // The map goes from key to action index: key A, action 1, which is "Down -- EEG".
    QCOMPARE(w.shortcuts, (Shortcuts { { Qt::Key_A, 1 } }));
    QCOMPARE(w.table()->model(), static_cast<QAbstractItemModel *>(w.model()));
    QCOMPARE(w.model()->rowCount(), 1); // the first row was already there
    QCOMPARE(row(w.model(), 0), (QStringList { QStringLiteral("Down -- EEG"), QStringLiteral("A") }));

    // The row written is the map's size after the insertion, less one: A made the size 1 and went
    // to row 0, B makes it 2 and goes to row 1.
    add(w, 0, Qt::Key_B, QStringLiteral("b"));
    QCOMPARE(w.model()->rowCount(), 2);
    QCOMPARE(row(w.model(), 1), (QStringList { QStringLiteral("Right -- EEG"), QStringLiteral("B") }));

    // A again with another action: one entry, and its texts land in the last row.
    add(w, 3, Qt::Key_A, QStringLiteral("a"));
    // The key is already in the map, so its action is replaced and the size stays 2. The texts go
    // to row 1 again and cover those of B, whose map entry is untouched.
    QCOMPARE(w.shortcuts, (Shortcuts { { Qt::Key_A, 3 }, { Qt::Key_B, 0 } }));
    QCOMPARE(w.model()->rowCount(), 2);
    QCOMPARE(row(w.model(), 0), (QStringList { QStringLiteral("Down -- EEG"), QStringLiteral("A") }));
    QCOMPARE(row(w.model(), 1),
        (QStringList { QStringLiteral("Right blink -- Eye tracking"), QStringLiteral("A") }));
}

void TestProfileEditor::removeTakesKeyEntryAndSelectedRowsIndependently()
{
    ProfileEditor w;
    // Gives the rows 0 to 3 for A to D, with the actions 0 to 3 in the same order.
    add(w, 0, Qt::Key_A, QStringLiteral("a"));
    add(w, 1, Qt::Key_B, QStringLiteral("b"));
    add(w, 2, Qt::Key_C, QStringLiteral("c"));
    add(w, 3, Qt::Key_D, QStringLiteral("d"));

    // Key field on a key that is not in the map; rows 0 and 2 selected (row 2
    // through both of its cells).
    press(w.keyEdit, Qt::Key_X, QStringLiteral("x"));
    // Fetched only after the additions, because a view gets a new selection model when its model
    // is set.
    QItemSelectionModel *selection = w.table()->selectionModel();
    // Select adds to the selection without clearing it, so the three calls leave three cells
    // selected in two rows.
    selection->select(w.model()->index(2, 0), QItemSelectionModel::Select);
    selection->select(w.model()->index(2, 1), QItemSelectionModel::Select);
    selection->select(w.model()->index(0, 1), QItemSelectionModel::Select);
    QTest::mouseClick(button(w, QStringLiteral("Remove")), Qt::LeftButton);
    // X has no entry, so the map keeps all four even though two rows go.
    QCOMPARE(w.shortcuts.size(), 4);
    QCOMPARE(w.model()->rowCount(), 2);
    // B and D remain only if row 2 is removed once and the shift of rows is allowed for. Taking
    // row 0 first and then index 2 would hit D instead of C, and so would removing row 2 twice.
    QCOMPARE(row(w.model(), 0).at(1), QStringLiteral("B"));
    QCOMPARE(row(w.model(), 1).at(1), QStringLiteral("D"));

    // Key field on B, nothing selected: the entry goes, the rows stay.
    w.table()->clearSelection();
    press(w.keyEdit, Qt::Key_B, QStringLiteral("b"));
    QTest::mouseClick(button(w, QStringLiteral("Remove")), Qt::LeftButton);
    // A and C are still in the map although their rows went in the first step: rows follow the
    // selection, entries follow the key field.
    QCOMPARE(w.shortcuts, (Shortcuts { { Qt::Key_A, 0 }, { Qt::Key_C, 2 }, { Qt::Key_D, 3 } }));
    QCOMPARE(w.model()->rowCount(), 2);
}

void TestProfileEditor::removeBeforeAnyAdd()
{
    ProfileEditor w;
    // Filled as the settings dialog does before editing a profile.
    w.shortcuts = Shortcuts { { Qt::Key_A, 1 }, { Qt::Key_B, 2 } };
    press(w.keyEdit, Qt::Key_A, QStringLiteral("a"));
    QTest::mouseClick(button(w, QStringLiteral("Remove")), Qt::LeftButton);
    // The map was filled directly, without any rows, and the entry is still found by its key.
    QCOMPARE(w.shortcuts, (Shortcuts { { Qt::Key_B, 2 } }));
    // The single row is the empty one made with the dialog; with no selection, Remove leaves it
    // alone.
    QCOMPARE(w.model()->rowCount(), 1);
    QCOMPARE(w.table()->model(), static_cast<QAbstractItemModel *>(w.model()));
}

void TestProfileEditor::closeButtons_data()
{
    // "result" is the expected QDialog code, or -1 when the dialog must stay open; -1 is neither
    // Accepted (1) nor Rejected (0).
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("warned");

    QTest::newRow("OK") << QStringLiteral("Jeu") << QStringLiteral("OK") << int(QDialog::Accepted) << false;
    QTest::newRow("Ok with an empty name")
        << QString() << QStringLiteral("OK") << int(QDialog::Accepted) << false;
    // Slashes and dots do not keep the dialog open; among these rows only the control character
    // does.
    QTest::newRow("Ok with a path as name")
        << QStringLiteral("../../etc/x") << QStringLiteral("OK") << int(QDialog::Accepted) << false;
    QTest::newRow("Cancel") << QStringLiteral("Jeu") << QStringLiteral("Cancel") << int(QDialog::Rejected)
                            << false;
    // The tab between the letters is the control character.
    QTest::newRow("Ok with a control character stays open")
        << QStringLiteral("a\tb") << QStringLiteral("OK") << -1 << true;
}

void TestProfileEditor::closeButtons()
{
    QFETCH(QString, name);
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(bool, warned);

    QStringList notices;
    // The handler gathers title and text for the checks below. It holds a reference to the local
    // list, so it must not outlive this function.
    UserNotice::setHandler([&](UserNotice::Kind kind, QWidget *, const QString &title, const QString &text) {
        QCOMPARE(kind, UserNotice::Warning);
        notices << title + QLatin1Char('|') + text;
    });
    ProfileEditor w;
    w.show();
    // The window has to be really on screen first, otherwise the later check that it is no longer
    // visible would prove nothing.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.nameEdit->setText(name);
    QSignalSpy finished(&w, &QDialog::finished);
    // The "::" is needed because the fetched local "button" hides the helper function of that
    // name.
    QTest::mouseClick(::button(w, button), Qt::LeftButton);
    // Taken off before the comparisons, since a failing one returns from the function at once and
    // would leave the handler pointing at a dead list.
    UserNotice::setHandler({});

    QCOMPARE(notices.size(), warned ? 1 : 0);
    // A refused OK must leave the window open, emit no finished() and name the reason. first() can
    // be used because the count was compared just above.
    if (result < 0) {
        QVERIFY(w.isVisible());
        QVERIFY(finished.isEmpty());
        QVERIFY(notices.first().contains(QStringLiteral("control")));
    } else {
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), result);
    }
}

// Widgets need a full QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestProfileEditor)
#include "tst_profileeditor.moc"
