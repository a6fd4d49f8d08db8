#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the path of the first web browser installed on this system, or nothing.
# Names differ between distributions and desktops; the first found wins.
for candidate in firefox-esr firefox chromium chromium-browser google-chrome-stable epiphany-browser falkon konqueror midori x-www-browser; do
    if found=$(command -v "$candidate" 2>/dev/null); then
        printf '%s\n' "$found"
        exit 0
    fi
done
exit 0
