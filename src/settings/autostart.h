// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Starting VEK with the desktop session, by the XDG autostart convention: a
// desktop entry named "vek.desktop" in the "autostart" folder of the user's
// configuration folder ($XDG_CONFIG_HOME, by default ~/.config) starts the
// program with --start; one in a system folder ($XDG_CONFIG_DIRS, by default
// /etc/xdg) does so for every user unless the user's folder hides it.
namespace Autostart {

// The user's entry: $XDG_CONFIG_HOME/autostart/vek.desktop.
QString userEntryPath();

// Whether the session starts VEK: the user's entry when there is one, else the
// first system entry; an entry with Hidden=true, or one that GNOME's
// X-GNOME-Autostart-enabled=false turns off, does not start it.
bool isEnabled();

// Writes the user's entry, which starts the given program with --start. False,
// with the reason in error, when it cannot be written.
bool enable(const QString &program, QString *error = nullptr);

// Removes the user's entry; when a system entry would still start VEK, writes
// a user entry with Hidden=true instead, as the convention asks.
bool disable(QString *error = nullptr);

// The program as an argument of a desktop entry's Exec key: quoted when it
// holds a reserved character, with the escapes the entry format needs.
QString execArgument(const QString &program);

} // namespace Autostart
