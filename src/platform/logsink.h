// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// What the subsystems' log lines share. The lines themselves go through each
// subsystem's Qt logging category (qCInfo(lcNavigation) and the like), so that a
// line whose level the category has turned off is never built; the program's
// message handler (Log) makes the "vek.*" ones lines of the log.
class LogSink
{
public:
    static constexpr int kMaxExcerptCharacters = 200;

    // A text read from outside (a file, a setting), as a log line may quote it:
    // at most maxCharacters of it, with control characters escaped so that it
    // cannot start a line of its own.
    static QString excerpt(const QString &text, int maxCharacters = kMaxExcerptCharacters);
};
