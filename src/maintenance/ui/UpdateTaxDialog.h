#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class StringGrid;
class Tdm;

// The bulk change of taxation classes "課税区分一括変更": every goods item (the cost-sheet register)
// and the foods of the ticked suppliers take the chosen class. The supplier list is filled when the
// dialog is made; without suppliers it is disabled.
class TfmUpdateTax : public QDialog {
    Q_OBJECT
public:
    explicit TfmUpdateTax(Tdm &dm, QWidget *parent = nullptr);

    QCheckBox *CheckBox1 = nullptr;   // "商品台帳（原価台帳）"
    QComboBox *ComboBox1 = nullptr;   // the class for the goods
    QComboBox *ComboBox2 = nullptr;   // the class for the foods
    StringGrid *StrGridEx1 = nullptr; // 対象, 仕入先, the supplier's ID (hidden)
    QPushButton *Button1 = nullptr;   // 実行
    QPushButton *Button2 = nullptr;   // キャンセル

    // Fills the supplier list from the register, in the register's order. Errors are shown.
    void FillSuppliers();
    void Button1Click();
    // Runs the change as the dialog says; the number of rows set. Raises DbError.
    int ApplyTaxClass(bool goods, bool suppliers);

private:
    Tdm &m_dm;
};
