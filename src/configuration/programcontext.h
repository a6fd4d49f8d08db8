#pragma once

#include <QRect>
#include <QString>
#include <QtGui/qwindowdefs.h>

// The program a layer is made for, or the window whose focus navigation saves.
struct ProgramContext
{
    QString program;
    WId windowHandle = 0;
    // Inclusive integer rectangle x1, y1, x2, y2; (0, 0, -1, -1) when empty.
    QRect region = QRect(QPoint(0, 0), QPoint(-1, -1));
};
