// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/overlaymessage.h"

#include <QGuiApplication>
#include <QScreen>

OverlayMessage::OverlayMessage(QWidget *parent)
    : QLabel(parent)
{
    // Above everything and out of the way, like a tooltip: the window manager
    // is bypassed, so it is never focused, framed or put behind the overlay.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("overlayMessage"));
    setStyleSheet(QStringLiteral("QLabel#overlayMessage { background: #202020; color: #ffffff; "
                                 "border: 3px solid #ffffff; padding: 24px; font-size: 28px; }"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &OverlayMessage::next);
}

int OverlayMessage::durationFor(const QString &text)
{
    return qBound(kMinimumMs, int(text.size()) * kPerCharacterMs, kMaximumMs);
}

void OverlayMessage::showText(const QString &text)
{
    if (isVisible() && m_timer.isActive()) {
        if (text != this->text() && !m_waiting.contains(text)) {
            m_waiting << text;
            while (m_waiting.size() > kMaxWaiting)
                m_waiting.removeFirst();
        }
        return;
    }
    present(text);
}

void OverlayMessage::next()
{
    if (m_waiting.isEmpty()) {
        hide();
        return;
    }
    present(m_waiting.takeFirst());
}

void OverlayMessage::present(const QString &text)
{
    setText(text);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1280, 1024);
    setFixedWidth(qMin(area.width() * 2 / 3, 900));
    adjustSize();
    // Over the upper part of the screen, where the menus leave room.
    move(area.x() + (area.width() - width()) / 2, area.y() + area.height() / 8);
    show();
    raise();
    m_timer.start(durationFor(text));
}
