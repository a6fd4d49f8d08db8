// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QMap>

// A named table of keyboard key code -> command index.
struct Profile
{
    QByteArray name; // UTF-8
    QMap<int, int> shortcuts;

    bool operator==(const Profile &other) const
    {
        return name == other.name && shortcuts == other.shortcuts;
    }
};
