// SPDX-License-Identifier: GPL-3.0-or-later

#include "profiles/keyboardhandle.h"

#include <QKeyEvent>
#include <QKeySequence>

KeyboardHandle::KeyboardHandle(QWidget *parent)
    : QLineEdit(parent)
{
}

void KeyboardHandle::keyPressEvent(QKeyEvent *event)
{
    if (!isEnabled()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    // Keys that type nothing (arrows, function keys, a modifier alone) are not
    // captured.
    if (event->text().isEmpty())
        return;
    key = event->key();
    setText(QKeySequence(QKeyCombination(event->modifiers(), static_cast<Qt::Key>(event->key())))
                .toString(QKeySequence::PortableText));
}
