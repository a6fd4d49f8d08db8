// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Runs one input through the profile reader the way the fuzzer does, for the
// fuzzer itself and for the unit test that replays its findings.
//
// The input is the content of one profile file. The reader's promises are
// checked on the way: a profile it accepts, when its name can be stored, is
// written and read back to the same name and shortcuts, and writing that again
// gives the very same bytes.

#include "profiles/profilestore.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

struct ProfileReaderExercise
{
    bool ok = true; // every promise held
    bool read = false; // the input was read as a profile
    bool roundTrip = false; // and written back
};

inline ProfileReaderExercise exerciseProfileReader(const uint8_t *data, size_t size, const QString &folder)
{
    ProfileReaderExercise outcome;
    auto check = [&outcome](bool condition) {
        if (!condition)
            outcome.ok = false;
        return condition;
    };
    QDir().mkpath(folder);
    const QString input = folder + QStringLiteral("/input.xml");
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return outcome;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    Profile profile { "untouched", { { 1, 1 } } };
    outcome.read = ProfileStore::loadFile(input, profile);
    if (!outcome.read) {
        check(profile == (Profile { "untouched", { { 1, 1 } } })); // left as it was
    } else if (ProfileStore::nameProblem(QString::fromUtf8(profile.name)).isEmpty()) {
        const QString first = folder + QStringLiteral("/first.xml");
        const QString second = folder + QStringLiteral("/second.xml");
        Profile again;
        if (check(ProfileStore::writeFile(first, QString::fromUtf8(profile.name), profile.shortcuts))
            && check(ProfileStore::loadFile(first, again))) {
            check(again == profile);
            check(ProfileStore::writeFile(second, QString::fromUtf8(again.name), again.shortcuts));
            QFile a(first);
            QFile b(second);
            check(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll());
            outcome.roundTrip = true;
        }
        QFile::remove(first);
        QFile::remove(second);
    }
    QFile::remove(input);
    return outcome;
}
