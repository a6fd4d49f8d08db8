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

// The eye-tracking feedback window: a transparent full-screen window with four
// arrows near the edges that light with the reported gaze, and three messages
// (calibration help, eyes problem, no camera). While a message is on screen the
// navigation overlay is hidden; it comes back once this window hid it and no
// message is left. The window never takes input or focus: the window manager
// does not frame it, no pointer event stops on it, and only its arrows and
// messages are part of it, so everything else of the desktop shows and takes
// clicks, with or without a compositor.
class Gui : public QWidget
{
    Q_OBJECT

public:
    // view is the overlay this window hides and shows again; screen is the
    // geometry to cover (the primary screen's when null).
    Gui(const QString &dataDirectory, QWidget *view, const QRect &screen = QRect());
    ~Gui() override;

    void set_view_hidden(bool hide);
    // Shows the overlay again if this window hid it (eye tracking disabled).
    void restoreView();
    // The overlay was hidden by someone else meanwhile (navigation stopped): this
    // window will not show it again.
    void forgetHiddenView() { viewHidden = false; }
    // The overlay was hidden by the window before this one (eye tracking
    // restarted over its message): this window shows it again when it can.
    void adoptHiddenView() { viewHidden = true; }

    eyetrack::Direction current() const { return m_current; }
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
    void Update(eyetrack::Direction dir);
    void Slt_LookTop();
    void Slt_LookRight();
    void Slt_LookBottom();
    void Slt_LookLeft();
    void Slt_LookUnknown();
    void Slt_DisplayHelp(bool status);
    void Slt_DisplayNoDevice();
    // The camera is back: the no-camera message goes.
    void Slt_HideNoDevice();
    void Slt_DisplayEyesProblem(bool status);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void lookSlot(eyetrack::Direction dir);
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
    eyetrack::Direction m_current;
    QPointer<QWidget> view;
    bool viewHidden;
    QRegion m_shape;
    QList<QRect> m_backdrops;
};
