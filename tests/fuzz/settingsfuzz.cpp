// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the settings file and every reader of its values.
#include "profiles/profiles.h"
#include "fuzzapplication.h"
#include "settingsexercise.h"

namespace {
QString s_work;
// Alive for the whole process (never destroyed: the application object is
// destroyed first at exit).
Configuration *s_configuration = nullptr;
SettingsDialog *s_dialog = nullptr;
quint64 s_inputs = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    s_work = startFuzzApplication(argc, argv, "settings");
    Configuration::setDesktopGeometryOverride(QRect(0, 0, 64, 48));
    s_configuration = new Configuration(s_work + QStringLiteral("/bin"));
    s_dialog = new SettingsDialog(new Profiles);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A settings file of its own per input: Qt caches them by path.
    const QString folder = s_work + QStringLiteral("/settings/") + QString::number(s_inputs++);
    const bool ok = exerciseSettings(data, size, folder, *s_configuration, s_dialog).ok;
    QDir(folder).removeRecursively();
    if (!ok)
        std::abort();
    return 0;
}
