// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QMap>

class KeyboardHandle;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

// Dialog in which the user names a profile and builds its key -> action table.
// The opener reads nameEdit and shortcuts back after it was accepted.
class ProfileEditor : public QDialog
{
    Q_OBJECT

public:
    explicit ProfileEditor(QWidget *parent = nullptr);

    QStandardItemModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }

    QComboBox *actionBox;
    KeyboardHandle *keyEdit;
    QLineEdit *nameEdit;
    // Key code -> action index (position in actionBox): the profile being built.
    QMap<int, int> shortcuts;

public Q_SLOTS:
    void addShortcut();
    void removeShortcut();

public:
    // Accepts unless the name cannot be stored (the user is told why).
    void accept() override;

private:
    QTableView *m_table;
    QLabel *actionLabel;
    QLabel *keyLabel;
    QPushButton *okButton;
    QPushButton *cancelButton;
    QPushButton *addButton;
    QPushButton *removeButton;
    QStandardItemModel *m_model;
    QLabel *nameLabel;
};
