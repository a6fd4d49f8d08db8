#pragma once

#include <QGraphicsView>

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

Q_SIGNALS:
    void actionEmitted(IAction &action);
    void triggered();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    MainController *controller;
};
