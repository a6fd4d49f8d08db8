// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLabel>
#include <QStringList>
#include <QTimer>

// A short message in large letters over the middle of the screen, above the
// overlay, that goes away by itself after a time that grows with its length.
// It never takes the keyboard or the pointer: the overlay keeps the commands,
// and no one has to close it.
class OverlayMessage : public QLabel
{
    Q_OBJECT

public:
    explicit OverlayMessage(QWidget *parent = nullptr);

    // Shows the text and starts its time; while another is on screen it comes
    // after that one (a text already on screen or waiting is not repeated, and
    // at most kMaxWaiting wait: the oldest goes first).
    void showText(const QString &text);
    const QStringList &waiting() const { return m_waiting; }
    // How long a text stays: kMinimumMs, more for a long one, at most kMaximumMs.
    static int durationFor(const QString &text);

    static constexpr int kMinimumMs = 5000;
    static constexpr int kPerCharacterMs = 80;
    static constexpr int kMaximumMs = 15000;
    static constexpr int kMaxWaiting = 3;

private:
    void present(const QString &text);
    void next();

    QTimer m_timer;
    QStringList m_waiting;
};
