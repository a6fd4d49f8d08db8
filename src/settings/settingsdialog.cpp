// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/settingsdialog.h"

#include "configuration/languages.h"
#include "configuration/settingskeys.h"
#include "configuration/settingsstore.h"
#include "configuration/settingsvalue.h"
#include "configuration/stylesettings.h"
#include "profiles/addprofilwindow.h"
#include "profiles/profiles.h"
#include "profiles/profilestore.h"
#include "profiles/usernotice.h"
#include "settings/autostart.h"
#include "settings/logging.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>

namespace {

void paintSwatch(QLabel *label, const QColor &color)
{
    label->setPalette(QPalette(color));
    label->setAutoFillBackground(true);
}

QString swatchName(const QLabel *label)
{
    return label->palette().color(QPalette::Window).name();
}

} // namespace

SettingsDialog::SettingsDialog(Profiles *profiles, QWidget *parent)
    : QDialog(parent)
    , profileSet(profiles)
    , languageCodes(Languages::shipped())
{
    setupUi(this);
    on_colorOpacitySlider_valueChanged(colorOpacitySlider->value());

    loadSettings();

    connect(AddProfil, &QPushButton::clicked, this, &SettingsDialog::addProfil);
    connect(RemoveProfil, &QPushButton::clicked, this, &SettingsDialog::removeProfil);
    connect(EditProfil, &QPushButton::clicked, this, &SettingsDialog::editProfil);
    connect(LoadProfil, &QPushButton::clicked, this, &SettingsDialog::loadProfil);
    ProfilLabel->setAlignment(Qt::AlignCenter);
    autostartCheckBox->setChecked(Autostart::isEnabled());

    ProfillistView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    profileModel = std::make_unique<QStringListModel>();
    for (const Profile &profile : std::as_const(profileSet->list()))
        profileNames << QString::fromUtf8(profile.name);
    profileModel->setStringList(profileNames);
    ProfillistView->setModel(profileModel.get());

    // The first focus goes to OK: a list taking the focus would make its first
    // entry current and turn the page or pick a profile.
    buttonBox->button(QDialogButtonBox::Ok)->setFocus();
}

SettingsDialog::~SettingsDialog()
{
    ProfillistView->setModel(nullptr);
}

bool SettingsDialog::writeProfile(const QString &path, const QString &name, const QMap<int, int> &shortcuts)
{
    return ProfileStore::saveFile(path, name, shortcuts);
}

QString SettingsDialog::profilePath(const QString &name) const
{
    return ProfileStore::pathForName(profileSet->dataDirectory(), name);
}

QString SettingsDialog::currentProfileName() const
{
    const QModelIndex current = ProfillistView->currentIndex();
    return current.isValid() ? profileModel->data(current, Qt::DisplayRole).toString() : QString();
}

void SettingsDialog::addProfil()
{
    AddProfilWindow editor(this);
    if (editor.exec() != QDialog::Accepted)
        return;

    const QString name = editor.nameEdit->text();
    if (!writeProfile(profilePath(name), name, editor.shortcuts))
        UserNotice::show(UserNotice::Warning, this, tr("Profil"),
            tr("The profile \"%1\" could not be saved; it will be lost when the program ends.").arg(name));
    profileSet->add(Profile { name.toUtf8(), editor.shortcuts });

    profileNames << name;
    const int row = profileModel->rowCount();
    profileModel->insertRows(row, 1);
    profileModel->setData(profileModel->index(row), name);
}

void SettingsDialog::editProfil()
{
    if (!ProfillistView->currentIndex().isValid())
        return;
    const QString name = currentProfileName();

    Profile profile;
    for (const Profile &candidate : std::as_const(profileSet->list())) {
        if (candidate.name == name.toUtf8()) {
            profile = candidate;
            break;
        }
    }

    AddProfilWindow editor(this);
    editor.nameEdit->setText(name);
    QStandardItemModel *model = editor.model();
    for (auto it = profile.shortcuts.cbegin(); it != profile.shortcuts.cend(); ++it) {
        editor.shortcuts.insert(it.key(), it.value());
        // Just before the model's last (empty) row.
        const int row = model->rowCount() - 1;
        model->insertRow(row);
        model->setData(model->index(row, 0), editor.actionBox->itemText(it.value()));
        model->setData(model->index(row, 1), QKeySequence(it.key()).toString(QKeySequence::NativeText));
    }
    editor.table()->setModel(model);

    if (editor.exec() != QDialog::Accepted)
        return;

    // The name field is not read back: an edit never renames a profile. The file
    // is replaced in one step, so a failed save keeps the profile as it was.
    if (!writeProfile(profilePath(name), name, editor.shortcuts))
        UserNotice::show(UserNotice::Warning, this, tr("Profil"),
            tr("The profile \"%1\" could not be saved; it is kept as it was.").arg(name));
}

void SettingsDialog::removeProfil()
{
    const QModelIndex current = ProfillistView->currentIndex();
    if (!current.isValid())
        return;
    const QString name = currentProfileName();

    QList<Profile> &profiles = profileSet->list();
    for (const Profile &candidate : std::as_const(profiles)) {
        if (candidate.name == name.toUtf8()) {
            const Profile found = candidate;
            profiles.removeAll(found);
            // A removed profile no longer drives the overlay, now or at the next start.
            if (profileSet->current() == found) {
                profileSet->setCurrent(Profile());
                saveChosenProfile(QString());
            }
            break;
        }
    }

    if (current.row() < profileNames.size())
        profileNames.removeAt(current.row());
    profileModel->removeRows(current.row(), 1);
    removeProfilByName(name);
}

void SettingsDialog::loadProfil()
{
    const QString name = currentProfileName();
    if (name.isEmpty())
        return;
    label_current_profil->setText(name);
    for (const Profile &candidate : std::as_const(profileSet->list())) {
        if (candidate.name == name.toUtf8()) {
            profileSet->setCurrent(candidate);
            // Chosen for the next starts too, whatever button closes the dialog.
            saveChosenProfile(name);
            break;
        }
    }
}

void SettingsDialog::loadSettings()
{
    using namespace SettingsKeys;
    SettingsStore &settings = SettingsStore::instance();
    // The language the program speaks: the stored one, else the system's (as at
    // start-up), shown as the shipped language it is displayed in.
    const int language = languageCodes.indexOf(Languages::shippedFor(settings.language()));
    if (language >= 0)
        languageComboBox->setCurrentIndex(language);
    squareNumberBox->setValue(settings.value(SquareNumber));
    controlsCheckBox->setChecked(settings.value(Controls));
    static const QStringList scanModes { QStringLiteral("off"), QStringLiteral("automatic"),
        QStringLiteral("step") };
    scanningComboBox->setCurrentIndex(
        qMax(0, int(scanModes.indexOf(settings.value(Scanning).trimmed().toLower()))));
    scanIntervalBox->setValue(settings.value(ScanInterval));
    scanCyclesBox->setValue(settings.value(ScanCycles));
    scanFirstDelayBox->setValue(settings.value(ScanFirstDelay));
    repeatValidateCheckBox->setChecked(settings.value(RepeatValidate));

    paintSwatch(colorFocusLabel, QColor(settings.value(FocusColor)));
    paintSwatch(colorBlurLabel, QColor(settings.value(BlurColor)));
    paintSwatch(colorTextLabel, QColor(settings.value(TextColor)));
    colorOpacitySlider->setValue(SettingsValue::truncated(settings.value(Opacity) * 100));
}

void SettingsDialog::saveChosenProfile(const QString &name)
{
    QString error;
    if (!SettingsStore::instance().set(SettingsKeys::Profile, name, &error))
        UserNotice::show(UserNotice::Warning, this, tr("Settings"),
            tr("The choice of profile could not be saved (%1). It applies until VEK ends.").arg(error));
}

void SettingsDialog::removeProfilByName(QString name)
{
    ProfileStore::removeByName(profileSet->dataDirectory(), name);
}

void SettingsDialog::on_confList_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    QListWidgetItem *item = current ? current : previous;
    if (item)
        confStack->setCurrentIndex(confList->row(item));
}

void SettingsDialog::on_buttonBox_accepted()
{
    using namespace SettingsKeys;
    SettingsStore &settings = SettingsStore::instance();
    QList<SettingsStore::Change> changes;

    const int language = languageComboBox->currentIndex();
    if (language >= 0 && language < languageCodes.size()) {
        const QString code = languageCodes.at(language);
        // The choice shown is kept, also when it is the desktop's: the program
        // then speaks it whatever the desktop later says.
        if (settings.storedText(Language.name()) != code)
            changes.append({ Language.name(), code });
        if (Languages::current() != code)
            UserNotice::show(UserNotice::Information, nullptr, tr("Language changed"),
                tr("The language has been changed. To apply this modification you have to restart the "
                   "program."));
    }
    changes.append({ SquareNumber.name(), squareNumberBox->text() });
    // Written only when changed: a missing key reads as its default.
    if (controlsCheckBox->isChecked() != settings.value(Controls))
        changes.append({ Controls.name(),
            controlsCheckBox->isChecked() ? QStringLiteral("true") : QStringLiteral("false") });
    // The scanning keys too, so that a file never holds them until they are set.
    static const char *const scanModes[] = { "off", "automatic", "step" };
    const QString mode = QString::fromLatin1(scanModes[qBound(0, scanningComboBox->currentIndex(), 2)]);
    if (mode != settings.value(Scanning).trimmed().toLower())
        changes.append({ Scanning.name(), mode });
    if (scanIntervalBox->value() != settings.value(ScanInterval))
        changes.append({ ScanInterval.name(), QString::number(scanIntervalBox->value()) });
    if (scanCyclesBox->value() != settings.value(ScanCycles))
        changes.append({ ScanCycles.name(), QString::number(scanCyclesBox->value()) });
    if (!qFuzzyCompare(scanFirstDelayBox->value(), settings.value(ScanFirstDelay)))
        changes.append({ ScanFirstDelay.name(), SettingsStore::fromReal(scanFirstDelayBox->value()) });
    if (repeatValidateCheckBox->isChecked() != settings.value(RepeatValidate))
        changes.append({ RepeatValidate.name(),
            repeatValidateCheckBox->isChecked() ? QStringLiteral("true") : QStringLiteral("false") });

    const QString focus = swatchName(colorFocusLabel);
    const QString blur = swatchName(colorBlurLabel);
    const QString textColor = swatchName(colorTextLabel);
    const double opacity = colorOpacitySlider->value() / 100.0;
    const bool changed = settings.value(FocusColor) != focus || settings.value(BlurColor) != blur
        || settings.value(Opacity) != opacity || settings.value(TextColor) != textColor;
    if (changed) {
        UserNotice::show(UserNotice::Information, nullptr, tr("Color changed"),
            tr("To apply correctly colors updates, we recommand you to restart the program."));
        changes.append({ FocusColor.name(), focus });
        changes.append({ BlurColor.name(), blur });
        changes.append({ Opacity.name(), SettingsStore::fromReal(opacity) });
        changes.append({ TextColor.name(), textColor });
    }
    const quint64 before = settings.revision();
    QString error;
    if (settings.save(changes, &error)) {
        if (settings.revision() != before)
            qCInfo(lcSettings).noquote() << QStringLiteral("Settings saved");
    } else {
        UserNotice::show(UserNotice::Warning, this, tr("Settings"),
            tr("Your settings could not be saved to %1 (%2). They apply until VEK ends.")
                .arg(settings.filePath(), error));
    }
    if (changed)
        StyleSettings::invalidate();
    applyAutostart();

    accept();
}

void SettingsDialog::applyAutostart()
{
    const bool wanted = autostartCheckBox->isChecked();
    if (wanted == Autostart::isEnabled())
        return;
    QString error;
    const bool done = wanted ? Autostart::enable(QCoreApplication::applicationFilePath(), &error)
                             : Autostart::disable(&error);
    const QString path = Autostart::userEntryPath();
    if (done) {
        qCInfo(lcSettings).noquote() << (wanted ? QStringLiteral("Autostart entry written: ")
                                                : QStringLiteral("Autostart turned off: "))
                + path;
        return;
    }
    qCWarning(lcSettings).noquote() << QStringLiteral("Autostart entry %1 not changed: %2").arg(path, error);
    UserNotice::show(UserNotice::Warning, this, tr("Settings"),
        wanted
            ? tr("VEK could not be set to start with the session: the file %1 cannot be written.").arg(path)
            : tr("VEK could not be kept from starting with the session: the file %1 cannot be changed.")
                  .arg(path));
}

void SettingsDialog::on_buttonBox_rejected()
{
    reject();
}

void SettingsDialog::chooseColor(QLabel *swatch)
{
    const QColor color = QColorDialog::getColor(swatch->palette().color(QPalette::Window), this);
    if (color.isValid())
        paintSwatch(swatch, color);
}

void SettingsDialog::on_colorBlurButton_clicked()
{
    chooseColor(colorBlurLabel);
}

void SettingsDialog::on_colorFocusButton_clicked()
{
    chooseColor(colorFocusLabel);
}

void SettingsDialog::on_colorTextButton_clicked()
{
    chooseColor(colorTextLabel);
}

void SettingsDialog::on_colorOpacitySlider_valueChanged(int value)
{
    QColor color(Qt::blue);
    color.setAlphaF(value / 100.0);
    paintSwatch(colorOpacityLabel, color);
}
