// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLineEdit>

// One-line field that records the last key pressed in it (shown as a key
// sequence) instead of taking typed text.
class KeyboardHandle : public QLineEdit
{
    Q_OBJECT

public:
    explicit KeyboardHandle(QWidget *parent = nullptr);

    // Toolkit key code of the last captured key, without modifiers; 0 before the
    // first capture.
    int key = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
