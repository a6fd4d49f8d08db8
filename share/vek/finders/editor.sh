#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the path of the first text editor installed on this system, or nothing.
# Names differ between distributions and desktops; the first found wins.
for candidate in gnome-text-editor gedit mousepad pluma xed kwrite kate featherpad leafpad geany; do
    if found=$(command -v "$candidate" 2>/dev/null); then
        printf '%s\n' "$found"
        exit 0
    fi
done
exit 0
