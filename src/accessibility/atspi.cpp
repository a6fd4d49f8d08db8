// SPDX-License-Identifier: GPL-3.0-or-later

#include "accessibility/atspi.h"

namespace Atspi {

namespace {
constexpr Role kActionable[] = { PushButton, ToggleButton, PushButtonMenu, CheckBox, RadioButton, Switch,
    Link, Menu, MenuItem, CheckMenuItem, RadioMenuItem, PageTab, ListItem, TreeItem, TableCell, ComboBox,
    Entry, PasswordText, Text, Slider, SpinButton };
}

bool isActionable(quint32 role)
{
    for (Role r : kActionable) {
        if (r == role)
            return true;
    }
    return false;
}

QList<qint32> actionableRoleBits()
{
    quint32 words[4] = {};
    for (Role r : kActionable) {
        if (r < 128)
            words[r / 32] |= quint32(1) << (r % 32);
    }
    return { qint32(words[0]), qint32(words[1]), qint32(words[2]), qint32(words[3]) };
}

} // namespace Atspi
