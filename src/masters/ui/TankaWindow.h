#pragma once

#include "masters/Food.h"
#include "masters/ui/RegisterWindow.h"

class MoneyEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class TPrevX;
struct PrintSettings;

// "材料台帳": the food register. The list of foods in one of four orders ([Tanka] SuppSort: the foods
// of the supplier picked in the supplier list, by supplier, by code, by name), narrowed by the food
// search while the window lives; the detail page of one food with its classes and nutrients; the
// price from the last purchase; the list report "普通紙Ａ４（材料一覧表）" of what the list shows.
class TfmTanka : public TRegisterOf<FoodRow> {
    Q_OBJECT
public:
    explicit TfmTanka(Services &services, QWidget *parent = nullptr);
    ~TfmTanka() override;

    // (Re)opens the list for the list order, the supplier and the search in force.
    void OpenFoodList();
    // Applies [Tanka] SuppSort and [Whole] codeno to the controls and reopens the list.
    void ApplyListSettings();
    // The name column takes the width the other columns leave.
    void SizeListColumns();
    bool ConfirmPendingEdits() { return ConfirmSavePending(); }
    bool SaveFood() { return postRecord(); }
    bool DeleteFood() { return deleteRecord(); }
    void UpdateNavigation() { updateNavigation(); }
    // Draws the food list on the canvas (the print dialog's routine of the report name).
    bool PrintFoodList(TPrevX &canvas, const PrintSettings &settings);

    // A list order picked in the combo (written to [Tanka] SuppSort).
    void ComboBox1Select(int index);
    // A supplier picked in the supplier list (order 0).
    void SupplierListSelect(int row);
    // Enter in "コード検索": moves to the first food whose code is the text typed.
    void CodeSearchEnter();
    // "←単価代入".
    void Button1Click();
    // 絞込 and オプション.
    void eSearchExecute();
    void eOptionExecute();

    // What the list shows now.
    const FoodListView &listView() const { return m_view; }
    // The supplier picked in the supplier list; 0 for none.
    qint64 selectedSupplierID() const { return m_view.supplierID; }

    QAction *eSearch; // 絞込
    QAction *eOption; // オプション
    // List page
    QComboBox *ComboBox1;    // list order
    QLineEdit *CodeSearch;   // コード検索
    QListWidget *SupplierList;
    // Detail page
    QLabel *CodeLabel;
    QLineEdit *FoodsNo; // the code box: the ID (read-only) or FoodsNo by [Whole] codeno
    QLineEdit *FoodsName;
    QLineEdit *Number;
    QComboBox *Unit;
    MoneyEdit *Price;
    QCheckBox *TaxChk;
    QComboBox *SiireUnit;
    QLineEdit *Yield;
    QComboBox *Taxation;
    QLineEdit *TekiZai;
    MoneyEdit *LastPrice;
    QPushButton *Button1; // ←単価代入
    QLabel *WeightLabel;
    QLineEdit *weight;
    QTabWidget *SubPages; // 分類, 栄養成分
    QLineEdit *ClsLCode;
    QComboBox *ClsLList;
    QPushButton *ClsLButton;
    QLineEdit *ClsMCode;
    QComboBox *ClsMList;
    QPushButton *ClsMButton;
    QLineEdit *StorageCode;
    QComboBox *StorageList;
    QPushButton *StorageButton;
    QGroupBox *NutrientGroup;
    QLabel *IngrLabel[8];
    MoneyEdit *Ingr[8];
    QLabel *IngrUnit[8];
    QComboBox *SupplierID;
    QCheckBox *NoStkFlg;
    QCheckBox *MarkFlg0;
    QCheckBox *FreeBol;
    QLineEdit *Memo;

protected:
    std::optional<FoodRow> loadRow(const QVariant &key) override;
    FoodRow newRow() override;
    std::optional<Refusal> checkRow(const FoodRow &row) override;
    void storeRow(FoodRow &row) override;
    QVariant keyOf(const FoodRow &row) const override;
    bool rowUsed(const FoodRow &row) override;
    bool removeRow(const FoodRow &row) override;
    QString inUseText() const override;
    void fieldChanged(const QString &column) override;
    void applyFieldAccess() override;

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildListStrip();
    QWidget *buildDetailPage();
    void fillChoices();
    void fillSuppliers();
    void fillClasses();
    std::vector<DataColumn> listColumns() const;
    // The controls of the list order: the supplier list, the supplier column, the code search.
    void showListOrder();
    void selectSupplierInList();
    int supplierRounding(int supplierID) const;
    void openClassRegister(int page);

    FoodListView m_view;
    FoundInfoRow m_company;
    std::vector<SupplierChoice> m_suppliers;
    std::vector<CodeChoice> m_classes1;
    std::vector<CodeChoice> m_classes2;
    std::vector<CodeChoice> m_storages;
    QStringList m_uses;
    bool m_choosing = false;
};
