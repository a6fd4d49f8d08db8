#pragma once

// Runs one input through the settings the way the fuzzer does, for the fuzzer
// itself and for the unit test that replays its findings.
//
// The input is the user's settings file (Qt's INI format, which may carry
// "@Variant" values of any type). It goes through writeDefaultSettings as at
// start-up, then through every reader of settings values: the grid size of the
// zoom grid, the colours and opacity of box styles, the language of box texts
// and of the translations, the camera, the EEG host and, when a controller is
// given, the settings dialog. Promises checked on the way: after the defaults,
// every key but the language exists; the zoom limit follows the grid size
// without overflow; a grid is n x n cells or none.

#include "app/defaultsettings.h"
#include "app/maincontroller.h"
#include "configuration/settingsvalue.h"
#include "configuration/box.h"
#include "configuration/boxstyle.h"
#include "configuration/configuration.h"
#include "configuration/stylesettings.h"
#include "navigation/abstractitem.h"
#include "navigation/itembuilder.h"
#include "settings/settingsdialog.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QSettings>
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

// folder: a fresh folder for this input's settings file (Qt caches settings
// files by path). configuration: one without files, its desktop pinned small.
inline SettingsExercise exerciseSettings(const uint8_t *data, size_t size, const QString &folder,
    const Configuration &configuration, SettingsDialog *dialog)
{
    SettingsExercise outcome;
    auto check = [&outcome](bool condition) {
        if (!condition)
            outcome.ok = false;
        return condition;
    };
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    {
        QDir().mkpath(folder + QStringLiteral("/Omba"));
        QFile file(folder + QStringLiteral("/Omba/VEK.conf"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return outcome;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    StyleSettings::invalidate();

    writeDefaultSettings();
    {
        const QSettings settings;
        for (const char *key : { "general/squareNumber", "general/customCheck", "general/customXMLPath",
                 "color/focus", "color/blur", "color/opacity", "color/text", "server/port",
                 "server/passwordCheckBox", "server/password" })
            check(settings.contains(QLatin1String(key)));
        // The readers that take a text as it is.
        const QString language
            = settings.value(QStringLiteral("general/language"), QLocale::system().name()).toString();
        Q_UNUSED(language);
        const QString host = settings.value(QStringLiteral("eeg/host")).toString().trimmed();
        Q_UNUSED(host);
        outcome.squareNumber = SettingsValue::toInt(settings.value(QStringLiteral("general/squareNumber")));
    }
    const QString camera = MainController::eyeTrackingCamera();
    check(!camera.isEmpty());

    // Box styles: the settings' colours and opacity, the language's texts.
    const BoxStyle plain;
    const float opacity = plain.opacity();
    Q_UNUSED(opacity);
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
    check(cells.isEmpty() || qint64(cells.size()) == n * n);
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
