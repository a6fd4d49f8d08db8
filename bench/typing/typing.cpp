// SPDX-License-Identifier: GPL-3.0-or-later
// What typing costs a user who never errs, in commands (left, right, up, down,
// validate), with the shipped keyboard menus: for each sentence of a fixed set,
// English over the English letters and French over the French ones, the
// fewest commands to type it, every focus move being the menus' own (the focus
// search of VEK's scenes, a breadth-first search between entries). A menu that
// opens starts on its first entry; one that comes back keeps its focus.
// Prints commands per character, median over the set, and the characters no
// menu types. Word prediction is not counted: the menus have none yet.
//   typing_bench
#include "actions/cancelaction.h"
#include "actions/execmenuaction.h"
#include "actions/popmenuaction.h"
#include "actions/registration.h"
#include "actions/typeaction.h"
#include "configuration/configuration.h"
#include "navigation/abstractitem.h"
#include "navigation/itembuilder.h"
#include "navigation/menu.h"

#include <QApplication>
#include <QHash>
#include <QTextStream>
#include <queue>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

const QStringList kEnglish = { "the quick brown fox jumps over the lazy dog",
    "please call me when you are back home", "I would like a glass of water",
    "can you open the window for me", "my name is Anna and I live in London", "thank you for your help today",
    "where did you put my glasses", "it is too cold in this room", "let us watch a film tonight",
    "I need to see the doctor on Monday" };
const QStringList kFrench = { "je voudrais un verre d'eau", "peux-tu ouvrir la fenêtre s'il te plaît",
    "il fait trop froid dans cette pièce", "merci beaucoup pour ton aide", "où as-tu mis mes lunettes",
    "je m'appelle Anne et j'habite à Lyon", "on regarde un film ce soir",
    "j'ai besoin de voir le médecin lundi", "appelle-moi quand tu rentres", "le petit déjeuner est prêt" };

// One menu as the overlay shows it, with the fewest commands between its entries.
struct MenuCosts
{
    QString id;
    QList<AbstractItem *> items;
    std::vector<std::vector<int>> moves; // [from][to], focus moves only
    std::unique_ptr<Menu> menu;

    int indexOf(const std::function<bool(IAction *)> &match) const
    {
        for (int i = 0; i < items.size(); ++i)
            if (match(IAction::of(items[i]->action())))
                return i;
        return -1;
    }
};

MenuCosts costsOf(Configuration &configuration, const QString &id)
{
    MenuCosts costs;
    costs.id = id;
    QList<AbstractItem *> items;
    ItemBuilder::menuItems(configuration, id, items);
    costs.menu = std::make_unique<Menu>(id);
    costs.menu->initialize(items);
    costs.items = costs.menu->itemList();
    const int n = int(costs.items.size());
    costs.moves.assign(n, std::vector<int>(n, -1));
    for (int start = 0; start < n; ++start) {
        std::queue<int> queue;
        costs.moves[start][start] = 0;
        queue.push(start);
        while (!queue.empty()) {
            const int at = queue.front();
            queue.pop();
            for (int key : { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down }) {
                costs.menu->giveFocus(costs.items[at]);
                costs.menu->handleKey(key);
                const int next = int(costs.items.indexOf(costs.menu->focusedItem()));
                if (next >= 0 && costs.moves[start][next] < 0) {
                    costs.moves[start][next] = costs.moves[start][at] + 1;
                    queue.push(next);
                }
            }
        }
    }
    return costs;
}

int typeEntry(const MenuCosts &menu, const QString &text)
{
    // A Type, or a Type among the actions of an ExecMenu (the capitals).
    return menu.indexOf([&text](IAction *action) {
        QList<IAction *> actions { action };
        if (auto *execMenu = dynamic_cast<ExecMenuAction *>(action))
            actions = execMenu->children();
        for (IAction *one : actions) {
            auto *type = dynamic_cast<TypeAction *>(one);
            if (type && type->text() == text)
                return true;
        }
        return false;
    });
}
int popEntry(const MenuCosts &menu, const QString &id)
{
    return menu.indexOf([&id](IAction *action) {
        auto *pop = dynamic_cast<PopMenuAction *>(action);
        return pop && pop->menuId() == id;
    });
}
int backEntry(const MenuCosts &menu)
{
    return menu.indexOf([](IAction *action) { return dynamic_cast<CancelAction *>(action) != nullptr; });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    registerActionTypes();
    Configuration configuration(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));

    MenuCosts hub = costsOf(configuration, QStringLiteral("Keyboard"));
    MenuCosts symbols = costsOf(configuration, QStringLiteral("KeyboardSymbols"));
    MenuCosts accents = costsOf(configuration, QStringLiteral("KeyboardAccents"));
    const int hubBack = backEntry(hub);

    for (const auto &language : { std::make_pair(QStringLiteral("English"), QStringLiteral("")),
             std::make_pair(QStringLiteral("French"), QStringLiteral("-fr")) }) {
        MenuCosts letters = costsOf(configuration, QStringLiteral("KeyboardLetters") + language.second);
        MenuCosts capitals = costsOf(configuration, QStringLiteral("KeyboardCapitals") + language.second);
        const int shift = popEntry(letters, QStringLiteral("KeyboardCapitals"));
        const int more = popEntry(letters, QStringLiteral("Keyboard"));
        const QStringList &sentences = language.second.isEmpty() ? kEnglish : kFrench;
        std::vector<double> perCharacter;
        QString missing;
        for (const QString &sentence : sentences) {
            int at = 0; // the letters menu has just opened
            int commands = 0;
            for (const QChar c : sentence) {
                const QString text(c);
                const int direct = typeEntry(letters, text);
                if (direct >= 0) {
                    commands += letters.moves[at][direct] + 1;
                    at = direct;
                    continue;
                }
                const int capital = c.isUpper() ? typeEntry(capitals, text) : -1;
                if (capital >= 0) {
                    // Shift, the capital (which goes back to the letters, on Shift).
                    commands += letters.moves[at][shift] + 1 + capitals.moves[0][capital] + 1;
                    at = shift;
                    continue;
                }
                // More keys, the menu of the character, it, back twice.
                const MenuCosts *other = typeEntry(accents, text) >= 0 ? &accents
                    : typeEntry(symbols, text) >= 0                    ? &symbols
                                                                       : nullptr;
                if (!other) {
                    if (!missing.contains(c))
                        missing += c;
                    continue;
                }
                const int entry = typeEntry(*other, text);
                const int hubEntry = popEntry(hub, other->id);
                commands += letters.moves[at][more] + 1 + hub.moves[0][hubEntry] + 1 + other->moves[0][entry]
                    + 1 + other->moves[entry][backEntry(*other)] + 1 + hub.moves[hubEntry][hubBack] + 1;
                at = more;
            }
            perCharacter.push_back(double(commands) / sentence.size());
        }
        const auto [low, high] = std::minmax_element(perCharacter.begin(), perCharacter.end());
        print(QStringLiteral(
            "%1, %2 sentences, without prediction: %3 commands per character (median; %4 to %5)%6")
                  .arg(language.first)
                  .arg(sentences.size())
                  .arg(median(perCharacter), 0, 'f', 2)
                  .arg(*low, 0, 'f', 2)
                  .arg(*high, 0, 'f', 2)
                  .arg(missing.isEmpty() ? QString() : QStringLiteral("; not in the menus: ") + missing));
    }
    print(QStringLiteral("With prediction: not measured (no prediction in the menus yet)"));
    return 0;
}
