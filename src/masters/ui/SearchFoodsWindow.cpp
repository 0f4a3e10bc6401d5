/*
 * Asks for the conditions that narrow the food list and keeps two results apart: how the dialog
 * was closed, and what its fields hold. The buttons set the outcome and close the dialog; the
 * caller then reads outcome() and, when a filter was applied, filter(). A drop-down with nothing
 * chosen gives an empty code.
 */
#include "masters/ui/SearchFoodsWindow.h"

#include "masters/ui/DetailControls.h"
#include "widgets/TextRules.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shows the name of each choice and carries its code as item data, from where chosenCode() takes
// it back.
QComboBox *choiceBox(QWidget *parent, const char *name, const std::vector<CodeChoice> &choices)
{
    QComboBox *box = ListBox(parent, name);
    for (const CodeChoice &c : choices)
        box->addItem(c.name, c.code);
    // Qt makes the first item added to an empty box the current one; without this reset the dialog
    // would open with a class or storage place already chosen.
    box->setCurrentIndex(-1);
    box->setMinimumWidth(180);
    return box;
}

QString chosenCode(const QComboBox *box)
{
    return box->currentIndex() >= 0 ? box->currentData().toString() : QString();
}

} // namespace

TfmSearchFoods::TfmSearchFoods(const std::vector<CodeChoice> &classes1, const std::vector<CodeChoice> &classes2,
                               const std::vector<CodeChoice> &storages, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSearchFoods"));
    setWindowTitle(QStringLiteral("材料絞込"));
    FoodsNo = TextBox(this, "FoodsNo", 14, ColumnBytes(QStringLiteral("FoodsPri"), "FoodsNo"), {}, false);
    FoodsNo->setFixedWidth(140);
    FoodsName = TextBox(this, "FoodsName", FoodNameBytes, FoodNameBytes);
    FoodsName->setMinimumWidth(260);
    ClsLCode = choiceBox(this, "ClsLCode", classes1);
    ClsMCode = choiceBox(this, "ClsMCode", classes2);
    StorageCode = choiceBox(this, "StorageCode", storages);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("材料ｺｰﾄﾞ"), FoodsNo);
    form->addRow(QStringLiteral("材料名"), FoodsName);
    form->addRow(QStringLiteral("分類１"), ClsLCode);
    form->addRow(QStringLiteral("分類２"), ClsMCode);
    form->addRow(QStringLiteral("保管庫"), StorageCode);

    Button3 = new QPushButton(QStringLiteral("項目クリア"), this);
    CancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    SetFilterBtn = new QPushButton(QStringLiteral("絞込"), this);
    Button4 = new QPushButton(QStringLiteral("解除"), this);
    // Enter in a field then applies the filter.
    SetFilterBtn->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch();
    for (QPushButton *b : {SetFilterBtn, Button4, CancelButton})
        buttons->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(SetFilterBtn, &QPushButton::clicked, this, &TfmSearchFoods::SetFilterBtnClick);
    connect(Button4, &QPushButton::clicked, this, &TfmSearchFoods::Button4Click);
    connect(Button3, &QPushButton::clicked, this, &TfmSearchFoods::Button3Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    FoodsNo->setFocus();
}

// Reads the fields whatever the outcome is: after 解除 they may still be filled, so outcome() has to
// be looked at first.
FoodFilter TfmSearchFoods::filter() const
{
    FoodFilter f;
    f.code = FoodsNo->text();
    f.name = FoodsName->text();
    f.cls1 = chosenCode(ClsLCode);
    f.cls2 = chosenCode(ClsMCode);
    f.storage = chosenCode(StorageCode);
    return f;
}

void TfmSearchFoods::SetFilterBtnClick()
{
    // Set before accept(), which closes the dialog. Both this button and 解除 end in Accepted, so
    // the dialog's result code alone can't tell them apart; reject() leaves the starting value
    // Cancelled.
    m_outcome = Outcome::Applied;
    accept();
}

void TfmSearchFoods::Button4Click()
{
    m_outcome = Outcome::Removed;
    accept();
}

void TfmSearchFoods::Button3Click()
{
    FoodsNo->clear();
    FoodsName->clear();
    // Index -1 means no choice, as when the dialog opened. The outcome isn't touched, since the
    // dialog goes on.
    for (QComboBox *box : {ClsLCode, ClsMCode, StorageCode})
        box->setCurrentIndex(-1);
}
