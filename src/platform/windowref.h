// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGui/qwindowdefs.h>

// A native window, as the platform names it: the one whose keyboard focus
// navigation saves at its start, or the one a program layer was made for.
struct WindowRef
{
    WId windowHandle = 0;
};
