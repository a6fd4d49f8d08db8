// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/programactions.h"

#include "actions/actioncontext.h"
#include "actions/logging.h"
#include "platform/logsink.h"

namespace {
void trace(const char *text)
{
    LogSink::write(lcActions(), LogSink::Debug, QString::fromLatin1(text));
}
} // namespace

EyeTrackingAction::EyeTrackingAction(const QDomElement &element)
{
    trace("EyeTrackingAction::EyeTrackingAction");
    load(element);
}

void EyeTrackingAction::load(const QDomElement &element)
{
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
    trace("EyeTrackingAction::exec");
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
    trace("SettingsAction::SettingsAction");
}

void SettingsAction::load(const QDomElement &)
{
}

void SettingsAction::exec(ActionContext &context)
{
    trace("SettingsAction::exec");
    context.requestOfProgram(ActionContext::ProgramRequest::OpenSettings);
}

ExitAction::ExitAction(const QDomElement &)
{
    trace("ExitAction::ExitAction");
}

void ExitAction::load(const QDomElement &)
{
}

void ExitAction::exec(ActionContext &context)
{
    trace("ExitAction::exec");
    context.requestOfProgram(ActionContext::ProgramRequest::Quit);
}

PauseAction::PauseAction(const QDomElement &)
{
    trace("PauseAction::PauseAction");
}

void PauseAction::load(const QDomElement &)
{
}

void PauseAction::exec(ActionContext &context)
{
    trace("PauseAction::exec");
    context.requestOfProgram(ActionContext::ProgramRequest::Pause);
}
