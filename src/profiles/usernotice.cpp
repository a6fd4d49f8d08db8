// SPDX-License-Identifier: GPL-3.0-or-later

#include "profiles/usernotice.h"

#include <QMessageBox>

namespace {
// Keeps one handler for the whole program in a function-local static, created empty at first use;
// show() calls it when it is set and otherwise opens a modal message box.
UserNotice::Handler &currentHandler()
{
    static UserNotice::Handler handler;
    return handler;
}
} // namespace

void UserNotice::show(Kind kind, QWidget *parent, const QString &title, const QString &text)
{
    if (const Handler &handler = currentHandler()) {
        handler(kind, parent, title, text);
        return;
    }
    if (kind == Warning)
        QMessageBox::warning(parent, title, text);
    else
        QMessageBox::information(parent, title, text);
}

void UserNotice::setHandler(Handler handler)
{
    currentHandler() = std::move(handler);
}
