// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "app/maincontroller.h"

#include <QWidget>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The program's permanent presence: the tray icon with its menu. It owns the main
// controller and is the parent of the dialogs it opens; it is never shown itself.
//
// Where the desktop has no system tray (hasTray() false at start), the icon
// waits for one to appear, and the boxes offer what its menu would: the Home
// menu's boxes marked when="no-tray" ask for it (MainController::programRequested),
// and messages go on the overlay instead of balloons.
class Systray : public QWidget
{
    Q_OBJECT

public:
    explicit Systray(QWidget *parent = nullptr);
    ~Systray() override;

    MainController &controller() { return _controller; }
    QSystemTrayIcon *trayIcon() const { return _trayIcon; }
    QMenu *trayMenu() const { return _trayMenu; }
    QAction *startAction() const { return _startAction; }
    QAction *startEyeTrackingAction() const { return _startEyeTracking; }
    QAction *quitAction() const { return _quitAction; }
    // In the menu only while navigation is paused.
    QAction *resumeAction() const { return _resumeAction; }
    // The states the toggles show: the controller's.
    bool isNavigationRunning() const { return _controller.isNavigationRunning(); }
    bool isEyeTrackingOn() const { return _controller.isEyeTrackingOn(); }
    // Tells the user, in a balloon, that their settings file could not be read and
    // the defaults are in use.
    void warnOfSettings(const QString &path, const QString &problem);
    // Whether the desktop showed a system tray when VEK started.
    bool hasTray() const { return m_hasTray; }
    // The start-up message: a balloon that tells how to start navigation, or
    // that it is on already; without a tray, a message on the overlay that
    // says where the tray's entries are.
    void announceStart(bool navigationStarting);
    // The settings dialog asked for from a box: the overlay leaves the screen
    // while the dialog is open (the keys go to the dialog) and comes back after.
    void openSettingsFromOverlay();
    // Quit has been asked: the launched programs are being waited for.
    bool isQuitting() const { return _quitting; }

Q_SIGNALS:
    void navigationStarted();
    void navigationStoped();
    void eyeTrackingStarted();
    void eyeTrackingStopped();
    // The first Quit: the event loop goes on until the launched programs have
    // ended, then the application quits.
    void quitStarted();

public Q_SLOTS:
    void on__startAction_triggered();
    void on__startEyeTracking_triggered();
    // Quit (the tray's entry, SIGTERM, SIGINT): the launched programs still
    // running are asked to end and waited for, up to 30 s, with the tray still
    // there; then the event loop ends. A second Quit during the wait does not
    // wait: the programs still running are killed and the event loop ends.
    void on__quitAction_triggered();

private Q_SLOTS:
    // What a box asked for (an ActionContext::ProgramRequest).
    void onProgramRequested(int request);
    void onPausedChanged(bool paused);
    // The toggles' texts, from the controller's state.
    void onNavigationRunningChanged(bool running);
    void onEyeTrackingOnChanged(bool on);
    void on__aboutQtAction_triggered();
    void on__settingAction_triggered();
    void on__aboutVekAction_triggered();

private:
    MainController _controller;
    QSystemTrayIcon *_trayIcon = nullptr;
    QMenu *_trayMenu = nullptr;
    QAction *_startEyeTracking = nullptr;
    QAction *_startAction = nullptr;
    QAction *_settingAction = nullptr;
    QAction *_aboutQtAction = nullptr;
    QAction *_aboutVekAction = nullptr;
    QAction *_quitAction = nullptr;
    QAction *_resumeAction = nullptr;
    bool _quitting = false;
    bool m_hasTray = false;
};
