// SPDX-License-Identifier: GPL-3.0-or-later

#include "profiles/profilekeymap.h"

#include "profiles/profile.h"

ProfileKeyMap::ProfileKeyMap(const Profile &profile)
{
    for (auto it = profile.shortcuts.cbegin(); it != profile.shortcuts.cend(); ++it) {
        const int overlay = overlayKeyOf(it.value());
        if (it.key() == 0 || isOverlayKey(it.key()) || overlay == 0)
            m_ignored.append(it.key());
        else
            m_overlayKeys.insert(it.key(), overlay);
    }
}

int ProfileKeyMap::overlayKey(int key) const
{
    return m_overlayKeys.value(key, 0);
}

bool ProfileKeyMap::isOverlayKey(int key)
{
    return key == Qt::Key_Return || (key >= Qt::Key_Left && key <= Qt::Key_Down);
}

int ProfileKeyMap::overlayKeyOf(int command)
{
    switch (command) {
    case MoveRight:
        return Qt::Key_Right;
    case MoveDown:
        return Qt::Key_Down;
    case MoveUp:
        return Qt::Key_Up;
    case MoveLeft:
        return Qt::Key_Left;
    case Validate:
    case BlinkValidate:
        return Qt::Key_Return;
    default:
        return 0;
    }
}
