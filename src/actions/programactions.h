// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "actions/iaction.h"

// What the tray menu offers, as actions of boxes: the Home menu shows them where
// the desktop has no tray, and a user's menu may use them anywhere. Each asks
// the program (ActionContext::requestOfProgram), which does it once the action
// has ended.

// "EyeTracking": switches eye tracking on or off; with enable="1" only on, with
// enable="0" only off.
class EyeTrackingAction : public IAction
{
public:
    explicit EyeTrackingAction(const QDomElement &element);

    void load(const QDomElement &element) override;
    void exec(ActionContext &context) override;

    enum class Mode { Toggle, On, Off };
    Mode mode() const { return m_mode; }

private:
    Mode m_mode = Mode::Toggle;
};

// "Settings": opens the settings dialog, the overlay hidden while it is open.
class SettingsAction : public IAction
{
public:
    explicit SettingsAction(const QDomElement &element);

    void load(const QDomElement &element) override;
    void exec(ActionContext &context) override;
};

// "Exit": ends VEK, as the tray's Quit does (the launched programs are asked
// to end first). Not to be confused with "Quit", which only hides the overlay.
class ExitAction : public IAction
{
public:
    explicit ExitAction(const QDomElement &element);

    void load(const QDomElement &element) override;
    void exec(ActionContext &context) override;
};

// "Pause": the overlay shows nothing and ignores every command until three
// quick validations (or the tray's Resume) bring it back.
class PauseAction : public IAction
{
public:
    explicit PauseAction(const QDomElement &element);

    void load(const QDomElement &element) override;
    void exec(ActionContext &context) override;
};
