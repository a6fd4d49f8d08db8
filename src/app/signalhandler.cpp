// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/signalhandler.h"

#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Carries SIGINT and SIGTERM into the Qt event loop: the signal handler writes the signal number
// as one byte to a socket pair, and a notifier on the other end reads it and emits
// terminationRequested. On Windows the constructor and onReadable() do nothing.
int s_pipe[2] = {-1, -1};

extern "C" void onSignal(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Only async-signal-safe calls here.
    [[maybe_unused]] ssize_t written = ::write(s_pipe[1], &byte, 1);
}
} // namespace

SignalHandler::SignalHandler(QObject *parent)
    : QObject(parent)
{
    // The pair is made once and stays open for the process, so a later object reuses it.
    if (s_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0)
        return;
    ::fcntl(s_pipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalHandler::onReadable);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

SignalHandler::~SignalHandler()
{
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
}

void SignalHandler::onReadable()
{
    unsigned char byte = 0;
    // One byte per activation: the notifier fires again while more are waiting.
    if (::read(s_pipe[0], &byte, 1) == 1)
        Q_EMIT terminationRequested(byte);
}
#else
SignalHandler::SignalHandler(QObject *parent)
    : QObject(parent)
{
}

SignalHandler::~SignalHandler() = default;

void SignalHandler::onReadable() {}
#endif
