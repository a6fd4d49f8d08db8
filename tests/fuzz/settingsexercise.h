// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Runs one input through the settings the way the fuzzer does, for the fuzzer
// itself and for the unit test that replays its findings.
//
// The input is the user's settings file (Qt's INI format, which may carry
// "@Variant" values of any type, or anything else). It goes through
// writeDefaultSettings as at start-up, then through every reader of settings
// values: the grid size of the zoom grid, the colours and opacity of box styles,
// the language of box texts and of the translations, the EEG host and, when a
// dialog is given, the settings dialog. Promises checked on the way: a file that
// cannot be read is left byte for byte as it was; after the defaults of a
// readable file, every key but the language exists; every typed value is within
// its key's bounds; the zoom limit follows the grid size without overflow; a grid
// is n x n cells.

#include "app/defaultsettings.h"
#include "app/maincontroller.h"
#include "configuration/box.h"
#include "configuration/boxstyle.h"
#include "configuration/configuration.h"
#include "configuration/settingskeys.h"
#include "configuration/settingsstore.h"
#include "configuration/stylesettings.h"
#include "navigation/abstractitem.h"
#include "navigation/itembuilder.h"
#include "settings/settingsdialog.h"

#include <QColor>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSpinBox>

#include <algorithm>
#include <cstddef>
#include <cstdint>

struct SettingsExercise
{
    bool ok = true; // every promise held
    int squareNumber = 0;
    int cells = 0;
};

// folder: a fresh folder for this input's settings file. configuration: one
// without files, its desktop pinned small.
inline SettingsExercise exerciseSettings(const uint8_t *data, size_t size, const QString &folder,
    const Configuration &configuration, SettingsDialog *dialog)
{
    using namespace SettingsKeys;
    SettingsExercise outcome;
    auto check = [&outcome](bool condition) {
        if (!condition)
            outcome.ok = false;
        return condition;
    };
    const QString path = folder + QStringLiteral("/Omba/VEK.conf");
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QDir().mkpath(folder + QStringLiteral("/Omba"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return outcome;
        file.write(input);
    }
    SettingsStore &store = SettingsStore::instance();
    store.setFilePath(path);

    writeDefaultSettings();
    if (!store.isWritable()) {
        QFile file(path);
        check(file.open(QIODevice::ReadOnly) && file.readAll() == input);
    } else {
        for (const char *key : { "general/squareNumber", "general/customCheck", "general/customXMLPath",
                 "color/focus", "color/blur", "color/opacity", "color/text", "server/port",
                 "server/passwordCheckBox", "server/password" })
            check(store.contains(QLatin1String(key)));
    }
    outcome.squareNumber = store.value(SquareNumber);
    check(outcome.squareNumber >= SquareNumber.minimum && outcome.squareNumber <= SquareNumber.maximum);
    const double opacity = store.value(Opacity);
    check(opacity >= Opacity.minimum && opacity <= Opacity.maximum);
    for (const TextKey &colour : { FocusColor, BlurColor, TextColor })
        check(QColor::isValidColorName(store.value(colour)));
    check(!store.language().isEmpty());
    check(!store.value(EegHost).isEmpty());
    const QString camera = MainController::eyeTrackingCamera();
    check(!camera.isEmpty());

    // Box styles: the settings' colours and opacity, the language's texts.
    const BoxStyle plain;
    check(plain.opacity() >= float(Opacity.minimum) && plain.opacity() <= float(Opacity.maximum));
    check(plain.focusColor() == StyleSettings::focusColor());
    QDomDocument document;
    document.setContent(QStringLiteral("<style text=\"t\" en-text=\"e\" fr-text=\"f\"/>"));
    const BoxStyle styled(document.documentElement());
    check(!styled.text().isEmpty());

    // The zoom grid over a 64 x 48 desktop.
    const qint64 n = outcome.squareNumber;
    for (int depth = -1; depth <= 8; ++depth)
        check(configuration.canZoomIn(depth) == (depth < std::max<qint64>(7 - n, 1)));
    const QRect desktop = Configuration::desktopGeometry();
    const QList<Box *> cells = configuration.createGrid(desktop, 0);
    outcome.cells = int(cells.size());
    check(qint64(cells.size()) == n * n);
    if (!cells.isEmpty()) {
        QList<AbstractItem *> zoomed;
        ItemBuilder::zoomIn(configuration, cells.last(), zoomed);
        check(zoomed.isEmpty() || qint64(zoomed.size()) == n * n);
        if (!zoomed.isEmpty()) {
            const QRect parent = configuration.parentGridRegion(zoomed.first()->box());
            check(parent == desktop || !parent.isValid());
        }
        qDeleteAll(zoomed);
    }
    qDeleteAll(cells);

    if (dialog) {
        dialog->loadSettings();
        check(dialog->squareNumberBox->value() >= dialog->squareNumberBox->minimum()
            && dialog->squareNumberBox->value() <= dialog->squareNumberBox->maximum());
    }
    return outcome;
}
