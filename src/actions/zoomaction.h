// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "actions/iaction.h"

// Rebuilds the current layer with the grid one level finer around its focused
// box (zoom in) or one level coarser (zoom out).
class ZoomAction : public IAction
{
public:
    explicit ZoomAction(const QDomElement &actionElement);

    void load(const QDomElement &element) override;
    void exec(ActionContext &context) override;

    bool isZoom() const { return m_isZoom; }

private:
    bool m_isZoom = false;
};
