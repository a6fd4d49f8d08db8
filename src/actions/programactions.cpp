// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/programactions.h"

#include "actions/actioncontext.h"
#include "actions/logging.h"

// Passes requests from boxes on to the program: each exec makes one call to requestOfProgram and
// does none of the work itself. Only EyeTrackingAction has state, the mode that its constructor
// reads through load() and that exec turns into one of three requests. The other actions ignore
// their element, so their load() is empty and their constructors do not call it.
EyeTrackingAction::EyeTrackingAction(const QDomElement &element)
{
    qCDebug(lcActions, "EyeTrackingAction::EyeTrackingAction");
    load(element);
}

void EyeTrackingAction::load(const QDomElement &element)
{
    // Blanks around the value and the case of the words are ignored, so " True " means On.
    // Anything else, a missing attribute included, means Toggle; "yes" therefore toggles and does
    // not switch on.
    const QString enable = element.attribute(QStringLiteral("enable")).trimmed();
    if (enable == QLatin1String("1") || enable.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        m_mode = Mode::On;
    else if (enable == QLatin1String("0") || enable.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        m_mode = Mode::Off;
    else
        m_mode = Mode::Toggle;
}

void EyeTrackingAction::exec(ActionContext &context)
{
    qCDebug(lcActions, "EyeTrackingAction::exec");
    // On and Off are requests of their own, so repeating one does not flip the state back as
    // Toggle would.
    switch (m_mode) {
    case Mode::On:
        context.requestOfProgram(ActionContext::ProgramRequest::EnableEyeTracking);
        break;
    case Mode::Off:
        context.requestOfProgram(ActionContext::ProgramRequest::DisableEyeTracking);
        break;
    case Mode::Toggle:
        context.requestOfProgram(ActionContext::ProgramRequest::ToggleEyeTracking);
        break;
    }
}

SettingsAction::SettingsAction(const QDomElement &)
{
    qCDebug(lcActions, "SettingsAction::SettingsAction");
}

void SettingsAction::load(const QDomElement &)
{
}

void SettingsAction::exec(ActionContext &context)
{
    qCDebug(lcActions, "SettingsAction::exec");
    context.requestOfProgram(ActionContext::ProgramRequest::OpenSettings);
}

ExitAction::ExitAction(const QDomElement &)
{
    qCDebug(lcActions, "ExitAction::ExitAction");
}

void ExitAction::load(const QDomElement &)
{
}

void ExitAction::exec(ActionContext &context)
{
    qCDebug(lcActions, "ExitAction::exec");
    context.requestOfProgram(ActionContext::ProgramRequest::Quit);
}

PauseAction::PauseAction(const QDomElement &)
{
    qCDebug(lcActions, "PauseAction::PauseAction");
}

void PauseAction::load(const QDomElement &)
{
}

void PauseAction::exec(ActionContext &context)
{
    qCDebug(lcActions, "PauseAction::exec");
    context.requestOfProgram(ActionContext::ProgramRequest::Pause);
}
