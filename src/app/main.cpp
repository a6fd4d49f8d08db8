#include "actions/registration.h"
#include "app/defaultsettings.h"
#include "app/log.h"
#include "app/signalhandler.h"
#include "app/systray.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTranslator>

#include <memory>

namespace {
// Logs the outcome of one translation lookup.
void logTranslation(bool loaded, const QString &baseName)
{
    if (loaded)
        Log::instance()->log(Log::Info, QStringLiteral("Translation ") + baseName + QStringLiteral(" loaded"));
    else
        Log::instance()->log(Log::Warning, QStringLiteral("Failed to load translation ") + baseName);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Omba"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vek.invalid"));
    QCoreApplication::setApplicationName(QStringLiteral("VEK"));

    auto app = std::make_unique<QApplication>(argc, argv);

    writeDefaultSettings();

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        QMessageBox box(QMessageBox::Critical, QObject::tr("Systray"),
                        QObject::tr("Couldn't detect any system tray on this system."),
                        QMessageBox::Ok);
        box.setDefaultButton(static_cast<QPushButton *>(nullptr));
        box.exec();
        app.reset();
        return 1;
    }

    QApplication::setQuitOnLastWindowClosed(false);

    registerActionTypes();

    auto settings = std::make_unique<QSettings>();
    const QString language = settings->value(QStringLiteral("general/language"), QLocale::system().name()).toString();

    auto qtTranslator = std::make_unique<QTranslator>();
    const QString qtBase = QStringLiteral("qt_") + language;
    logTranslation(qtTranslator->load(qtBase, QLibraryInfo::path(QLibraryInfo::TranslationsPath)), qtBase);
    QCoreApplication::installTranslator(qtTranslator.get());

    auto vekTranslator = std::make_unique<QTranslator>();
    const QString vekBase = QStringLiteral("vek_") + language;
    bool loaded = vekTranslator->load(vekBase, QStringLiteral("../share/vek/translations"));
    if (!loaded)
        loaded = vekTranslator->load(vekBase, QStringLiteral("./translations"));
    if (!loaded) // started from elsewhere: the program's own data tree
        loaded = vekTranslator->load(vekBase, QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vek/translations"));
    logTranslation(loaded, vekBase);
    QCoreApplication::installTranslator(vekTranslator.get());

    // Builds the controller, the overlay and the configuration, then shows the
    // tray icon with its start-up balloon.
    auto systray = std::make_unique<Systray>();

    SignalHandler signalHandler;
    QObject::connect(&signalHandler, &SignalHandler::terminationRequested, app.get(), &QCoreApplication::quit);

    const int result = app->exec();

    systray.reset(); // closes the log and destroys the controller
    vekTranslator.reset();
    qtTranslator.reset();
    settings.reset();
    app.reset();
    return result;
}
