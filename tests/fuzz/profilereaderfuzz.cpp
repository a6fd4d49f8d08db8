// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the profile reader.
#include "fuzzapplication.h"
#include "profilereaderexercise.h"

namespace {
QString s_folder;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Only the path is set here; exerciseProfileReader creates the folder on each input.
    s_folder = startFuzzApplication(argc, argv, "profile_reader") + QStringLiteral("/profils");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A rejected input still passes, provided the reader left the profile it was given unchanged.
    if (!exerciseProfileReader(data, size, s_folder).ok)
        std::abort();
    return 0;
}
