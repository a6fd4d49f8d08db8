// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/settingsform.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Sets the object name and hands back the same pointer with its concrete type, so a widget can be
// created, named and stored in its member in one expression. The name matters beyond debugging:
// connectSlotsByName at the end of setupUi finds widgets by it.
template<typename T> T *named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// Makes the heading of a page. The caller still has to add it to the page's layout, which then
// places it.
QLabel *pageTitle(QWidget *page, const char *name)
{
    auto *title = named(new QLabel(page), name);
    // The label's own font is copied, changed and set back, so the family and the other attributes
    // stay those of the application.
    QFont font = title->font();
    font.setPointSize(15);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    title->setMaximumHeight(25);
    return title;
}

// Makes the framed label that previews a colour beside its button.
QLabel *swatch(QWidget *page, const char *name)
{
    auto *label = named(new QLabel(page), name);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMaximumWidth(100);
    // A plain label does not paint the background colour of its palette; with this on, a colour
    // set in the palette fills the swatch.
    label->setAutoFillBackground(true);
    return label;
}

} // namespace

// Builds the form from the outside in: the list of pages beside the stack, then the pages in stack
// order, then the buttons below. The last three calls depend on everything before them, so new
// widgets belong above them. Each widget ends up under the dialog, through its parent or through
// the stack, and is deleted with it.
void Ui_SettingsDialog::setupUi(QDialog *SettingsDialog)
{
    SettingsDialog->setObjectName(QStringLiteral("SettingsDialog"));
    // The size is fixed, so the window does not grow with its content: a row added to a page has
    // to fit in what is left of 653 by 520.
    SettingsDialog->setFixedSize(653, 520);
    SettingsDialog->setWindowModality(Qt::WindowModal);
    SettingsDialog->setWindowIcon(QIcon(QStringLiteral(":/images/systray-transparent-32x32.png")));

    auto *dialogLayout = new QVBoxLayout(SettingsDialog);
    auto *pagesLayout = new QHBoxLayout;
    dialogLayout->addLayout(pagesLayout);

    confList = named(new QListWidget(SettingsDialog), "confList");
    // Icon mode would let the user drag the entries about; static movement keeps them in place.
    confList->setViewMode(QListView::IconMode);
    confList->setMovement(QListView::Static);
    confList->setSpacing(17);
    confList->setIconSize(QSize(76, 79));
    confList->setMaximumWidth(128);
    // An item built with the list as its parent appends itself and belongs to the list. The order
    // fixes the rows, 0 General, 1 Profils, 2 Color, which is also the order of the pages in
    // confStack. The texts are empty because retranslateUi fills them by row.
    new QListWidgetItem(QIcon(QStringLiteral(":/images/settings/parameter.png")), QString(), confList);
    new QListWidgetItem(QIcon(QStringLiteral(":/images/settings/program.png")), QString(), confList);
    new QListWidgetItem(QIcon(QStringLiteral(":/images/settings/color.png")), QString(), confList);
    pagesLayout->addWidget(confList);

    confStack = named(new QStackedWidget(SettingsDialog), "confStack");
    confStack->setFrameShape(QFrame::NoFrame);
    pagesLayout->addWidget(confStack);

    // General
    General = named(new QWidget, "General");
    auto *generalLayout = new QVBoxLayout(General);
    generalLabel = pageTitle(General, "generalLabel");
    generalLayout->addWidget(generalLabel);
    auto *languageForm = new QFormLayout;
    label_2 = named(new QLabel(General), "label_2");
    languageComboBox = named(new QComboBox(General), "languageComboBox");
    // The empty entries only reserve indexes 0 and 1, which retranslateUi fills with setItemText.
    // A further language needs an entry here as well as a text there, since setItemText does not
    // create entries.
    languageComboBox->addItem(QString());
    languageComboBox->addItem(QString());
    languageComboBox->setMaximumWidth(150);
    languageForm->addRow(label_2, languageComboBox);
    generalLayout->addLayout(languageForm);
    defaultGroupBox = named(new QGroupBox(General), "defaultGroupBox");
    auto *defaultForm = new QFormLayout(defaultGroupBox);
    label = named(new QLabel(defaultGroupBox), "label");
    squareNumberBox = named(new QSpinBox(defaultGroupBox), "squareNumberBox");
    // The spin box clamps what it is given: 12 becomes 10 and 2 becomes 3.
    squareNumberBox->setRange(3, 10);
    squareNumberBox->setMaximumWidth(50);
    defaultForm->addRow(label, squareNumberBox);
    controlsCheckBox = named(new QCheckBox(defaultGroupBox), "controlsCheckBox");
    defaultForm->addRow(controlsCheckBox);
    generalLayout->addWidget(defaultGroupBox);
    scanGroupBox = named(new QGroupBox(General), "scanGroupBox");
    auto *scanForm = new QFormLayout(scanGroupBox);
    scanningLabel = named(new QLabel(scanGroupBox), "scanningLabel");
    scanningComboBox = named(new QComboBox(scanGroupBox), "scanningComboBox");
    // Reserves indexes 0 to 2. The index carries the meaning, so the order has to stay in step
    // with the texts in retranslateUi.
    for (int i = 0; i < 3; ++i)
        scanningComboBox->addItem(QString());
    scanForm->addRow(scanningLabel, scanningComboBox);
    scanIntervalLabel = named(new QLabel(scanGroupBox), "scanIntervalLabel");
    scanIntervalBox = named(new QSpinBox(scanGroupBox), "scanIntervalBox");
    // The lower bound also becomes the first value, as the initial 0 is out of range: the box
    // shows 300 until a value is set. The arrows move by 100, but a typed 350 is accepted.
    scanIntervalBox->setRange(300, 10000);
    scanIntervalBox->setSingleStep(100);
    scanForm->addRow(scanIntervalLabel, scanIntervalBox);
    scanCyclesLabel = named(new QLabel(scanGroupBox), "scanCyclesLabel");
    scanCyclesBox = named(new QSpinBox(scanGroupBox), "scanCyclesBox");
    // The minimum of 1 rules out a setting with no pass at all.
    scanCyclesBox->setRange(1, 100);
    scanForm->addRow(scanCyclesLabel, scanCyclesBox);
    scanFirstDelayLabel = named(new QLabel(scanGroupBox), "scanFirstDelayLabel");
    scanFirstDelayBox = named(new QDoubleSpinBox(scanGroupBox), "scanFirstDelayBox");
    scanFirstDelayBox->setRange(1.0, 5.0);
    scanFirstDelayBox->setSingleStep(0.1);
    // One decimal matches the step of 0.1; a value with more digits is rounded to it, so 1.24
    // becomes 1.2.
    scanFirstDelayBox->setDecimals(1);
    scanForm->addRow(scanFirstDelayLabel, scanFirstDelayBox);
    generalLayout->addWidget(scanGroupBox);
    repeatValidateCheckBox = named(new QCheckBox(General), "repeatValidateCheckBox");
    generalLayout->addWidget(repeatValidateCheckBox);
    autostartCheckBox = named(new QCheckBox(General), "autostartCheckBox");
    generalLayout->addWidget(autostartCheckBox);
    // The stretch takes the spare height, which keeps the rows together at the top of the page.
    generalLayout->addStretch();
    // The page was created without a parent; the stack takes ownership here and gives it index 0.
    confStack->addWidget(General);

    // Profils
    Profils = named(new QWidget, "Profils");
    auto *profilsLayout = new QVBoxLayout(Profils);
    ProfilLabel = pageTitle(Profils, "ProfilLabel");
    profilsLayout->addWidget(ProfilLabel);
    groupBox = named(new QGroupBox(Profils), "groupBox");
    auto *listLayout = new QVBoxLayout(groupBox);
    ProfillistView = named(new QListView(groupBox), "ProfillistView");
    // A string list model reports its rows as editable, so without this a double click would open
    // an editor on a profile name in the list.
    ProfillistView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listLayout->addWidget(ProfillistView);
    auto *buttonsLayout = new QHBoxLayout;
    AddProfil = named(new QPushButton(groupBox), "AddProfil");
    EditProfil = named(new QPushButton(groupBox), "EditProfil");
    RemoveProfil = named(new QPushButton(groupBox), "RemoveProfil");
    LoadProfil = named(new QPushButton(groupBox), "LoadProfil");
    // In a dialog push buttons are auto-default, so Enter could press one of these. Turning that
    // off leaves Enter to the button box. The order in the braces is the order on the screen.
    for (QPushButton *button : { AddProfil, EditProfil, RemoveProfil, LoadProfil }) {
        button->setAutoDefault(false);
        buttonsLayout->addWidget(button);
    }
    listLayout->addLayout(buttonsLayout);
    profilsLayout->addWidget(groupBox);
    groupBox_2 = named(new QGroupBox(Profils), "groupBox_2");
    auto *currentLayout = new QVBoxLayout(groupBox_2);
    // This label gets no text here or in retranslateUi, so translating the form again leaves what
    // it shows untouched.
    label_current_profil = named(new QLabel(groupBox_2), "label_current_profil");
    currentLayout->addWidget(label_current_profil);
    profilsLayout->addWidget(groupBox_2);
    confStack->addWidget(Profils);

    // Color
    Color = named(new QWidget, "Color");
    auto *colorLayout = new QVBoxLayout(Color);
    colorLabel = pageTitle(Color, "colorLabel");
    colorLayout->addWidget(colorLabel);
    auto *colorGrid = new QGridLayout;
    label_4 = named(new QLabel(Color), "label_4");
    label_5 = named(new QLabel(Color), "label_5");
    label_6 = named(new QLabel(Color), "label_6");
    label_7 = named(new QLabel(Color), "label_7");
    colorFocusButton = named(new QPushButton(Color), "colorFocusButton");
    colorBlurButton = named(new QPushButton(Color), "colorBlurButton");
    colorTextButton = named(new QPushButton(Color), "colorTextButton");
    colorFocusLabel = swatch(Color, "colorFocusLabel");
    colorBlurLabel = swatch(Color, "colorBlurLabel");
    colorTextLabel = swatch(Color, "colorTextLabel");
    colorOpacitySlider = named(new QSlider(Qt::Horizontal, Color), "colorOpacitySlider");
    colorOpacitySlider->setRange(10, 70);
    // Set before any slot can be connected to the slider, so this first value notifies nobody.
    colorOpacitySlider->setValue(50);
    colorOpacitySlider->setTracking(true);
    colorOpacitySlider->setTickPosition(QSlider::TicksBelow);
    colorOpacitySlider->setMaximumWidth(150);
    colorOpacityLabel = named(new QLabel(Color), "colorOpacityLabel");
    // The 50 pixel square is as high as the minimum row height of the grid below.
    colorOpacityLabel->setFixedSize(50, 50);
    colorOpacityLabel->setAutoFillBackground(true);
    // Each line is one row of the grid: caption, control, preview. The widgets already have the
    // page as parent, so the table only decides their places.
    const QList<QWidget *> rows[] = {
        { label_4, colorFocusButton, colorFocusLabel },
        { label_5, colorBlurButton, colorBlurLabel },
        { label_6, colorTextButton, colorTextLabel },
        { label_7, colorOpacitySlider, colorOpacityLabel },
    };
    // The bounds repeat the table's shape, 4 rows of 3, and must change with it. For example
    // rows[1].at(2) is colorBlurLabel, which lands in row 1, column 2.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column)
            colorGrid->addWidget(rows[row].at(column), row, column);
        colorGrid->setRowMinimumHeight(row, 50);
    }
    // As with the profile buttons, Enter must not open a colour chooser.
    for (QPushButton *button : { colorFocusButton, colorBlurButton, colorTextButton })
        button->setAutoDefault(false);
    colorLayout->addLayout(colorGrid);
    colorLayout->addStretch();
    confStack->addWidget(Color);

    // Network: no list entry leads to it.
    Network = named(new QWidget, "Network");
    // Added last, at index 3, so that the indexes of the other pages stay equal to their rows in
    // confList.
    confStack->addWidget(Network);

    buttonBox = named(
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, SettingsDialog), "buttonBox");
    dialogLayout->addWidget(buttonBox);

    // Comes after all construction, because it dereferences nearly every member and the items of
    // the lists.
    retranslateUi(SettingsDialog);
    // Index 1 is the Profils page, so that one is in front until another is selected; the list's
    // current row is not set here.
    confStack->setCurrentIndex(1);
    // Searches the dialog's descendants by object name, so a widget created or named after this
    // call would be missed.
    QMetaObject::connectSlotsByName(SettingsDialog);
}

// Sets texts only, so it can run again after a change of language without disturbing values or
// selections. A translation is looked up by the context "SettingsDialog" and the source text
// together: altering either loses it, and the source text is then shown as it stands.
void Ui_SettingsDialog::retranslateUi(QDialog *SettingsDialog)
{
    SettingsDialog->setWindowTitle(QCoreApplication::translate("SettingsDialog", "Settings"));
    // Rows are addressed by number and item() returns null for a missing one, so setupUi must have
    // created all three.
    confList->item(0)->setText(QCoreApplication::translate("SettingsDialog", "General"));
    confList->item(1)->setText(QCoreApplication::translate("SettingsDialog", "Profils"));
    confList->item(2)->setText(QCoreApplication::translate("SettingsDialog", "Color"));
    generalLabel->setText(QCoreApplication::translate("SettingsDialog", "General"));
    label_2->setText(QCoreApplication::translate("SettingsDialog", "Language:"));
    // Replacing the text of an entry keeps the current index, so the chosen language stays
    // selected.
    languageComboBox->setItemText(0, QCoreApplication::translate("SettingsDialog", "English"));
    languageComboBox->setItemText(1, QCoreApplication::translate("SettingsDialog", "French"));
    defaultGroupBox->setTitle(QCoreApplication::translate("SettingsDialog", "Default Boxes"));
    label->setText(QCoreApplication::translate("SettingsDialog", "Number of squares:"));
    controlsCheckBox->setText(QCoreApplication::translate(
        "SettingsDialog", "Boxes on the controls of windows, when programs describe them"));
    autostartCheckBox->setText(
        QCoreApplication::translate("SettingsDialog", "Start VEK with the session, with navigation on"));
    scanGroupBox->setTitle(QCoreApplication::translate("SettingsDialog", "Switch scanning"));
    scanningLabel->setText(QCoreApplication::translate("SettingsDialog", "Scanning:"));
    // These follow the index order off, automatic, step, whatever the language.
    scanningComboBox->setItemText(0, QCoreApplication::translate("SettingsDialog", "Off"));
    scanningComboBox->setItemText(1, QCoreApplication::translate("SettingsDialog", "Automatic (one switch)"));
    scanningComboBox->setItemText(2, QCoreApplication::translate("SettingsDialog", "Step (two switches)"));
    scanIntervalLabel->setText(QCoreApplication::translate("SettingsDialog", "Time per box (ms):"));
    scanCyclesLabel->setText(QCoreApplication::translate("SettingsDialog", "Passes before it rests:"));
    scanFirstDelayLabel->setText(QCoreApplication::translate("SettingsDialog", "First box longer by:"));
    repeatValidateCheckBox->setText(
        QCoreApplication::translate("SettingsDialog", "Closed eyes validate again every half second"));
    ProfilLabel->setText(QCoreApplication::translate("SettingsDialog", "Profils"));
    groupBox->setTitle(QCoreApplication::translate("SettingsDialog", "Profil"));
    // The French text is the lookup key for these buttons, and is what appears when no translation
    // is found for it.
    AddProfil->setText(QCoreApplication::translate("SettingsDialog", "Ajouter"));
    EditProfil->setText(QCoreApplication::translate("SettingsDialog", "Editer"));
    RemoveProfil->setText(QCoreApplication::translate("SettingsDialog", "Supprimer"));
    LoadProfil->setText(QCoreApplication::translate("SettingsDialog", "Charger"));
    groupBox_2->setTitle(QCoreApplication::translate("SettingsDialog", "Profil actuel"));
    colorLabel->setText(QCoreApplication::translate("SettingsDialog", "Color"));
    label_4->setText(QCoreApplication::translate("SettingsDialog", "On focus:"));
    label_5->setText(QCoreApplication::translate("SettingsDialog", "On blur:"));
    label_6->setText(QCoreApplication::translate("SettingsDialog", "Text:"));
    label_7->setText(QCoreApplication::translate("SettingsDialog", "Opacity (min to max):"));
    colorFocusButton->setText(QCoreApplication::translate("SettingsDialog", "Choose a color"));
    colorBlurButton->setText(QCoreApplication::translate("SettingsDialog", "Choose a color"));
    colorTextButton->setText(QCoreApplication::translate("SettingsDialog", "Choose a color"));
}
