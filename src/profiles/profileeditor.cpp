// SPDX-License-Identifier: GPL-3.0-or-later

#include "profiles/profileeditor.h"

#include "profiles/keyboardhandle.h"
#include "profiles/profilestore.h"
#include "profiles/usernotice.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

ProfileEditor::ProfileEditor(QWidget *parent)
    : QDialog(parent)
{
    actionLabel = new QLabel(tr("Action"));
    keyLabel = new QLabel(tr("Keyboard key"));
    nameLabel = new QLabel(tr("Name"));
    m_table = new QTableView;
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    okButton = new QPushButton(tr("OK"));
    cancelButton = new QPushButton(tr("Cancel"));
    addButton = new QPushButton(tr("Add"));
    removeButton = new QPushButton(tr("Remove"));
    nameEdit = new QLineEdit;
    actionBox = new QComboBox;
    keyEdit = new KeyboardHandle;
    actionBox->addItem(QIcon(), tr("Right -- EEG"));
    actionBox->addItem(QIcon(), tr("Down -- EEG"));
    actionBox->addItem(QIcon(), tr("Enter -- EEG"));
    actionBox->addItem(QIcon(), tr("Right blink -- Eye tracking"));
    // A switch may stand for any of the five commands.
    actionBox->addItem(QIcon(), tr("Up -- EEG"));
    actionBox->addItem(QIcon(), tr("Left -- EEG"));

    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 4);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(nameEdit, 0, 1);
    grid->addWidget(m_table, 1, 1);
    grid->addWidget(actionLabel, 2, 0);
    grid->addWidget(actionBox, 2, 1);
    grid->addWidget(keyLabel, 3, 0);
    grid->addWidget(keyEdit, 3, 1);
    auto *editRow = new QHBoxLayout;
    editRow->addWidget(addButton);
    editRow->addWidget(removeButton);
    grid->addLayout(editRow, 4, 1);
    auto *closeRow = new QHBoxLayout;
    closeRow->addWidget(okButton);
    closeRow->addWidget(cancelButton);
    grid->addLayout(closeRow, 5, 1, Qt::AlignRight);
    auto *box = new QVBoxLayout;
    box->addLayout(grid);
    setLayout(box);

    m_model = new QStandardItemModel(1, 2, this);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(addButton, &QPushButton::clicked, this, &ProfileEditor::addShortcut);
    connect(removeButton, &QPushButton::clicked, this, &ProfileEditor::removeShortcut);

    setWindowTitle(tr("Add a profile"));
}

void ProfileEditor::addShortcut()
{
    const int action = actionBox->currentIndex();
    const int key = keyEdit->key;
    shortcuts.insert(key, action);

    // The row written is always the last one of the map's size, also when the key
    // was already there.
    const int n = shortcuts.size();
    if (m_model->rowCount() < n)
        m_model->appendRow(QList<QStandardItem *> { new QStandardItem, new QStandardItem });
    m_model->setData(m_model->index(n - 1, 0), actionBox->currentText());
    m_model->setData(m_model->index(n - 1, 1), keyEdit->text());
    m_table->setModel(m_model);
}

void ProfileEditor::removeShortcut()
{
    shortcuts.remove(keyEdit->key);

    QList<int> rows;
    if (QItemSelectionModel *selection = m_table->selectionModel()) {
        const QModelIndexList selected = selection->selectedIndexes();
        for (const QModelIndex &index : selected)
            rows << index.row();
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        m_model->removeRow(*it);
    m_table->setModel(m_model);
}

void ProfileEditor::accept()
{
    const QString problem = ProfileStore::nameProblem(nameEdit->text());
    if (!problem.isEmpty()) {
        UserNotice::show(UserNotice::Warning, this, tr("Add a profile"), problem);
        nameEdit->setFocus();
        return;
    }
    QDialog::accept();
}
