#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the path of the first terminal emulator installed on this system, or nothing.
# Names differ between distributions and desktops; the first found wins.
for candidate in gnome-terminal konsole xfce4-terminal mate-terminal lxterminal qterminal terminator xterm x-terminal-emulator; do
    if found=$(command -v "$candidate" 2>/dev/null); then
        printf '%s\n' "$found"
        exit 0
    fi
done
exit 0
