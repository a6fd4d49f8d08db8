// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/systray.h"

#include "platform/log.h"
#include "settings/settingsdialog.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>

namespace {
const char kIconPath[] = ":/images/systray-transparent-32x32.png";
} // namespace

Systray::Systray(QWidget *parent)
    : QWidget(parent)
{
    const QIcon icon(QString::fromLatin1(kIconPath));

    _trayIcon = new QSystemTrayIcon(icon, this);
    _trayMenu = new QMenu(this);

    _startAction = new QAction(tr("Start"), this);
    _settingAction = new QAction(tr("Setting"), this);
    _aboutQtAction = new QAction(tr("About Qt"), this);
    _aboutVekAction = new QAction(tr("About Vek"), this);
    _quitAction = new QAction(tr("Quit"), this);
    _startEyeTracking = new QAction(tr("Enable EyeTracking"), this);

    _trayMenu->addAction(_startEyeTracking);
    _trayMenu->addAction(_startAction);
    _trayMenu->addAction(_settingAction);
    _trayMenu->addAction(_aboutVekAction);
    _trayMenu->addAction(_aboutQtAction);
    _trayMenu->addSeparator();
    _trayMenu->addAction(_quitAction);

    _trayIcon->setContextMenu(_trayMenu);

    connect(_quitAction, &QAction::triggered, this, &Systray::on__quitAction_triggered);
    connect(
        &_controller, &MainController::programsEnded, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(_startAction, &QAction::triggered, this, &Systray::on__startAction_triggered);
    connect(_aboutVekAction, &QAction::triggered, this, &Systray::on__aboutVekAction_triggered);
    connect(_aboutQtAction, &QAction::triggered, this, &Systray::on__aboutQtAction_triggered);
    connect(_settingAction, &QAction::triggered, this, &Systray::on__settingAction_triggered);
    connect(_startEyeTracking, &QAction::triggered, this, &Systray::on__startEyeTracking_triggered);
    connect(this, &Systray::navigationStarted, &_controller, &MainController::on_start_navigation);
    connect(this, &Systray::navigationStoped, &_controller, &MainController::on_stop_navigation);
    connect(this, &Systray::eyeTrackingStarted, &_controller, &MainController::on_start_eyetracking);
    connect(this, &Systray::eyeTrackingStopped, &_controller, &MainController::on_stop_eyetracking);
    connect(&_controller, &MainController::programRequested, this, &Systray::onProgramRequested);
    // Only while paused, first in the menu: the way back.
    _resumeAction = new QAction(tr("Resume navigation"), this);
    connect(_resumeAction, &QAction::triggered, &_controller, &MainController::resume);
    connect(&_controller, &MainController::pausedChanged, this, &Systray::onPausedChanged);
    connect(
        &_controller, &MainController::navigationRunningChanged, this, &Systray::onNavigationRunningChanged);
    connect(&_controller, &MainController::eyeTrackingOnChanged, this, &Systray::onEyeTrackingOnChanged);
    // Closing the overlay's window stops navigation, as Stop does.
    connect(&_controller.view(), &View::triggered, this, &Systray::on__startAction_triggered);

    setWindowIcon(icon);
    // Without a tray now, the icon goes into one that appears later.
    m_hasTray = QSystemTrayIcon::isSystemTrayAvailable();
    _trayIcon->setVisible(true);
}

void Systray::announceStart(bool navigationStarting)
{
    if (!m_hasTray) {
        _controller.showMessage(tr("There is no system tray on this desktop: eye tracking, the settings and "
                                   "Quit VEK are in the Home menu."));
        return;
    }
    _trayIcon->showMessage(tr("Information Message"),
        navigationStarting ? tr("VEK is running with navigation on. Choose Stop in this menu to hide it.")
                           : tr("Click on Start to launch the Default Navigator"),
        QSystemTrayIcon::NoIcon, 7000);
}

void Systray::onProgramRequested(int request)
{
    using Request = ActionContext::ProgramRequest;
    switch (Request(request)) {
    case Request::ToggleEyeTracking:
    case Request::EnableEyeTracking:
    case Request::DisableEyeTracking: {
        const bool on = isEyeTrackingOn();
        if ((Request(request) == Request::EnableEyeTracking && on)
            || (Request(request) == Request::DisableEyeTracking && !on))
            return;
        on__startEyeTracking_triggered();
        if (!_controller.isEyeTrackingAvailable())
            _controller.showMessage(tr("Eye tracking is not installed."));
        return;
    }
    case Request::OpenSettings:
        openSettingsFromOverlay();
        return;
    case Request::Quit:
        on__quitAction_triggered();
        return;
    case Request::Pause: // the controller pauses by itself
        return;
    }
}

void Systray::onPausedChanged(bool paused)
{
    if (paused) {
        const QList<QAction *> entries = _trayMenu->actions();
        _trayMenu->insertAction(entries.value(0), _resumeAction);
        _trayIcon->setToolTip(tr("VEK is paused"));
    } else {
        _trayMenu->removeAction(_resumeAction);
        _trayIcon->setToolTip(QString());
    }
}

void Systray::openSettingsFromOverlay()
{
    if (_quitting || !_settingAction->isEnabled())
        return;
    View &view = _controller.view();
    const bool shown = view.isVisible();
    // The overlay stays above every window: the dialog would be under it, and
    // the commands must reach the dialog.
    view.hide();
    on__settingAction_triggered();
    if (shown && isNavigationRunning() && !_quitting)
        _controller.showOverlay();
}

Systray::~Systray()
{
    delete _quitAction;
    delete _aboutQtAction;
    delete _aboutVekAction;
    delete _settingAction;
    delete _startAction;
    delete _trayMenu;
    delete _trayIcon;
    Log::release();
    // _controller, then the remaining children, go with the members and the base.
}

void Systray::warnOfSettings(const QString &path, const QString &problem)
{
    const QString text = tr("Your settings could not be read from %1 (%2). VEK uses its default settings and "
                            "leaves the file as it is.")
                             .arg(path, problem);
    if (!m_hasTray) {
        _controller.showMessage(text);
        return;
    }
    _trayIcon->showMessage(tr("Settings"), text, QSystemTrayIcon::Warning, 15000);
}

void Systray::on__startAction_triggered()
{
    if (_quitting)
        return;
    if (_controller.isNavigationRunning())
        Q_EMIT navigationStoped();
    else
        Q_EMIT navigationStarted();
}

void Systray::onNavigationRunningChanged(bool running)
{
    _startAction->setText(running ? tr("Stop") : tr("Start"));
}

void Systray::on__startEyeTracking_triggered()
{
    // Eye tracking is not installed: the entry says so and does nothing.
    if (!_startEyeTracking->isEnabled() || _quitting)
        return;
    if (_controller.isEyeTrackingOn()) {
        Q_EMIT eyeTrackingStopped();
        return;
    }
    Q_EMIT eyeTrackingStarted();
    if (!_controller.isEyeTrackingAvailable()) {
        _startEyeTracking->setText(tr("Eye tracking is not installed"));
        _startEyeTracking->setEnabled(false);
    }
}

void Systray::onEyeTrackingOnChanged(bool on)
{
    _startEyeTracking->setText(on ? tr("Disable EyeTracking") : tr("Enable EyeTracking"));
}

void Systray::on__quitAction_triggered()
{
    if (_quitting) {
        _controller.killPrograms();
        return;
    }
    _quitting = true;
    // What would start something again is off; About and Quit stay.
    _startAction->setEnabled(false);
    _startEyeTracking->setEnabled(false);
    _settingAction->setEnabled(false);
    Q_EMIT quitStarted();
    _controller.endPrograms();
}

void Systray::on__aboutQtAction_triggered()
{
    QMessageBox::aboutQt(this, tr("About Qt"));
}

void Systray::on__settingAction_triggered()
{
    SettingsDialog dialog(&_controller.keyboardProfiles(), this);
    dialog.exec();
}

void Systray::on__aboutVekAction_triggered()
{
    QMessageBox::about(this, tr("About VEK"), tr("Allows users to control machine by thinking."));
}
