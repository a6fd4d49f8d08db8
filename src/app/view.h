// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QGraphicsView>
#include <QList>
#include <QRectF>
#include <QTransform>

class IAction;
class MainController;
class Systray;

// The transparent full-screen overlay that shows the front scene and turns the
// five navigation keys into actions.
class View : public QGraphicsView
{
    Q_OBJECT

public:
    View(MainController *controller, Systray *systray);
    ~View() override;

    // Puts the controller's current scene on the view and turns the window into
    // the overlay.
    void initializeOverlay();
    // Shows the overlay above every window and gives it the keyboard focus.
    void showOverlay();
    // Hides the overlay and makes sure the window system has received the
    // request. True when it was on the screen: a frame around it may stay there
    // for a moment, which callers that click at its place wait for.
    bool hideAndFlush();
    // Blank: the window stays (and keeps the keyboard, for the resume gesture
    // of a pause) but shows nothing, whatever scene is put on it meanwhile.
    void setBlank(bool blank);
    bool isBlank() const { return m_blank; }

Q_SIGNALS:
    void actionEmitted(IAction &action);
    void triggered();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Limits the window to the items of the scene on it.
    void updateShape();

    MainController *controller;
    // What the current shape was computed from: it changes only with the items'
    // rectangles or the scene-to-window mapping, not with a focus change.
    QList<QRectF> m_shapeRects;
    QTransform m_shapeTransform;
    QPoint m_shapeOffset;
    bool m_shapeValid = false;
    bool m_blank = false;
};
