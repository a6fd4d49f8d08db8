// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "actions/iaction.h"

#include <QPoint>
#include <QRect>

// Moves the pointer to the centre of the current layer's focused box and clicks
// there, with the overlay out of the way. The action goes on after exec()
// returns: the overlay comes back after the pause.
class ClickAction : public IAction
{
public:
    explicit ClickAction(const QDomElement &actionElement);

    void load(const QDomElement &element) override;
    void exec(ActionContext &context) override;

    int clickType() const { return m_type; }

    // Centre of an inclusive rectangle, each coordinate rounded toward zero.
    static QPoint centreOf(const QRect &rect);

    // The pause after the click, with the overlay hidden.
    static constexpr int kPauseMs = 700;

private:
    int m_type = 1;
};
