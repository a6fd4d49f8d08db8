// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <functional>

class QWidget;

// The information and warning boxes of the dialogs. A test (or an unattended
// run) replaces the modal box by its own handler.
class UserNotice
{
public:
    enum Kind { Information, Warning };
    using Handler
        = std::function<void(Kind kind, QWidget *parent, const QString &title, const QString &text)>;

    // Shows a box with a single OK button and returns once it is closed.
    static void show(Kind kind, QWidget *parent, const QString &title, const QString &text);

    // Replaces the boxes by handler; an empty handler brings the boxes back.
    static void setHandler(Handler handler);
};
