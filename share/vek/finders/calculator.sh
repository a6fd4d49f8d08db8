#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the path of the first calculator installed on this system, or nothing.
# Names differ between distributions and desktops; the first found wins.
for candidate in gnome-calculator galculator kcalc mate-calc qalculate-gtk speedcrunch xcalc; do
    if found=$(command -v "$candidate" 2>/dev/null); then
        printf '%s\n' "$found"
        exit 0
    fi
done
exit 0
