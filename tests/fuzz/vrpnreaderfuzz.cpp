// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the VRPN message reader.
#include "vrpnreaderexercise.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!exerciseVrpnReader(data, size).ok)
        std::abort();
    return 0;
}
