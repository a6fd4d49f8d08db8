// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eyetrack/eyetracktypes.h"
#include "eyetrack/lookatwidget.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

namespace eyetrack {

// The eye-tracking feedback window: a transparent full-screen window with four
// arrows near the edges that light with the reported gaze, and three messages
// (calibration help, eyes problem, no camera). While a message is on screen the
// navigation overlay is hidden; it comes back once this window hid it and no
// message is left. The window never takes input or focus: the window manager
// does not frame it, no pointer event stops on it, and only its arrows and
// messages are part of it, so everything else of the desktop shows and takes
// clicks, with or without a compositor.
class FeedbackWindow : public QWidget
{
    Q_OBJECT

public:
    // view is the overlay this window hides and shows again; screen is the
    // geometry to cover (the primary screen's when null).
    FeedbackWindow(const QString &dataDirectory, QWidget *view, const QRect &screen = QRect());
    ~FeedbackWindow() override;

    // Hides the overlay (true), or shows it again once no message is left, if
    // this window hid it (false).
    void setViewHidden(bool hide);
    // Shows the overlay again if this window hid it (eye tracking disabled).
    void restoreView();
    // The overlay was hidden by someone else meanwhile (navigation stopped): this
    // window will not show it again.
    void forgetHiddenView() { viewHidden = false; }
    // The overlay was hidden by the window before this one (eye tracking
    // restarted over its message): this window shows it again when it can.
    void adoptHiddenView() { viewHidden = true; }

    Direction current() const { return m_current; }
    bool isViewHidden() const { return viewHidden; }
    LookAtWidget<1> *top() const { return topArrow; }
    LookAtWidget<2> *right() const { return rightArrow; }
    LookAtWidget<3> *bottom() const { return bottomArrow; }
    LookAtWidget<4> *left() const { return leftArrow; }
    QLabel *help() const { return helpLabel; }
    QLabel *problem() const { return problemLabel; }
    QLabel *noDevice() const { return noDeviceLabel; }
    // The part of the screen the window covers, in its own coordinates: the
    // arrows' images and the messages on show with their backdrops.
    QRegion shape() const { return m_shape; }

public Q_SLOTS:
    // Lights the arrow of a look (none for UNKNOWN); a look already lit
    // changes nothing.
    void showLook(eyetrack::Direction direction);
    // The messages; while one is on screen the overlay is hidden.
    void showHelp(bool on);
    void showEyesProblem(bool on);
    void showNoCamera();
    // The camera is back: the no-camera message goes.
    void hideNoCamera();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showView();
    // Recomputes the window's shape after an arrow or a message changed.
    void updateShape();
    // The rectangle of a message's text with a margin, in window coordinates.
    QRect backdrop(const QLabel *label) const;

    LookAtWidget<1> *topArrow;
    LookAtWidget<2> *rightArrow;
    LookAtWidget<3> *bottomArrow;
    LookAtWidget<4> *leftArrow;
    QLabel *helpLabel = nullptr;
    QLabel *problemLabel = nullptr;
    QLabel *noDeviceLabel = nullptr;
    Direction m_current;
    QPointer<QWidget> view;
    bool viewHidden;
    QRegion m_shape;
    QList<QRect> m_backdrops;
};

} // namespace eyetrack
