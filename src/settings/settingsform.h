// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Keeps the pointers through which a dialog reaches its form, as a plain base class that
// SettingsDialog inherits beside QDialog. Nothing initialises the pointers before setupUi runs, so
// it has to come before any use of them. The widgets belong to their Qt parents, which is why
// there is no destructor. Only pointers are declared, so forward declarations are enough here, and
// code that uses a widget includes its Qt header itself.
class QCheckBox;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListView;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QWidget;

// The widgets of the settings dialog. setupUi builds them on the dialog, gives
// them their object names and texts, and connects the dialog's on_<object>_<signal>
// slots by name.
class Ui_SettingsDialog
{
public:
    QListWidget *confList;
    QStackedWidget *confStack;
    QWidget *General;
    QWidget *Profils;
    QWidget *Color;
    QWidget *Network;

    QLabel *generalLabel;
    QLabel *label_2;
    QComboBox *languageComboBox;
    QGroupBox *defaultGroupBox;
    QLabel *label;
    QSpinBox *squareNumberBox;
    QCheckBox *controlsCheckBox;
    QCheckBox *autostartCheckBox;
    QGroupBox *scanGroupBox;
    QLabel *scanningLabel;
    QComboBox *scanningComboBox; // off, automatic, step
    QLabel *scanIntervalLabel;
    QSpinBox *scanIntervalBox;
    QLabel *scanCyclesLabel;
    QSpinBox *scanCyclesBox;
    QLabel *scanFirstDelayLabel;
    QDoubleSpinBox *scanFirstDelayBox;
    QCheckBox *repeatValidateCheckBox;

    QLabel *ProfilLabel;
    QGroupBox *groupBox;
    QListView *ProfillistView;
    QPushButton *AddProfil;
    QPushButton *EditProfil;
    QPushButton *RemoveProfil;
    QPushButton *LoadProfil;
    QGroupBox *groupBox_2;
    QLabel *label_current_profil;

    QLabel *colorLabel;
    QLabel *label_4;
    QLabel *label_5;
    QLabel *label_6;
    QLabel *label_7;
    QPushButton *colorFocusButton;
    QPushButton *colorBlurButton;
    QPushButton *colorTextButton;
    QLabel *colorFocusLabel;
    QLabel *colorBlurLabel;
    QLabel *colorTextLabel;
    QSlider *colorOpacitySlider;
    QLabel *colorOpacityLabel;

    QDialogButtonBox *buttonBox;

    // Meant for one call per dialog: a second would build another set of widgets and overwrite
    // these pointers.
    void setupUi(QDialog *SettingsDialog);
    // Needs the widgets of setupUi, which already calls it once.
    void retranslateUi(QDialog *SettingsDialog);
};
