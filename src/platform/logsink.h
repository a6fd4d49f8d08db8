// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QLoggingCategory;

// Where the subsystems' log lines go. Each subsystem writes through its own Qt
// logging category ("vek.navigation", "vek.eeg", ...): a line whose level the
// category has turned off (QT_LOGGING_RULES, QLoggingCategory::setFilterRules)
// is dropped. The program's log installs itself as the writer at start; without
// a writer (or in a module loaded later with its own copy of this class) a line
// goes to Qt's message output under its category, which the program's message
// handler brings back to the same log.
class LogSink
{
public:
    // The levels of the log, with the same values.
    enum Level { Debug = 0, Info = 1, Warning = 2, Error = 3 };
    using Writer = void (*)(int level, const QString &message);

    static constexpr int kMaxExcerptCharacters = 200;

    static void setWriter(Writer writer);
    static Writer writer();
    static void write(const QLoggingCategory &category, int level, const QString &message);

    // A text read from outside (a file, a setting), as a log line may quote it:
    // at most maxCharacters of it, with control characters escaped so that it
    // cannot start a line of its own.
    static QString excerpt(const QString &text, int maxCharacters = kMaxExcerptCharacters);
};
