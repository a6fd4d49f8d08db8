// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the menu and box loader.
#include "fuzzapplication.h"
#include "menuloaderexercise.h"

namespace {
QString s_root;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The start-up call deletes and recreates the work folder, so the tree can only be prepared
    // after it.
    s_root = startFuzzApplication(argc, argv, "menu_loader") + QStringLiteral("/tree");
    Configuration::setDesktopGeometryOverride(QRect(0, 0, 64, 48));
    if (!menuloaderexercise::prepareTree(s_root, QStringLiteral(VEK_SCHEMA_FILE)))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Only a broken promise clears ok; the abort makes libFuzzer report the input as a crash.
    if (!exerciseMenuLoader(data, size, s_root).ok)
        std::abort();
    return 0;
}
