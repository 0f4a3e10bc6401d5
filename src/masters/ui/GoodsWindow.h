#pragma once

#include "masters/Goods.h"
#include "masters/ui/RegisterWindow.h"

class MoneyEdit;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class TPrevX;
struct PrintSettings;

// "商品台帳": the goods register, a child window of the main window. The list of cost sheets,
// filtered and ordered as the two combos say (kept in the settings section [Goods]); the sale flag
// toggled by a click into the "販売" column, which hands out the next goods number; the detail page
// of one sheet's goods data; the delete of sheets that nothing uses; the list report
// "普通紙Ａ４（販売商品一覧表）". The recipe of a sheet is edited in the cost-sheet window.
class TfmGoods : public TRegisterOf<GoodsRow> {
    Q_OBJECT
public:
    explicit TfmGoods(Services &services, QWidget *parent = nullptr);
    ~TfmGoods() override;

    // Builds the list's statement from the combos and the class list and reads it.
    void RefreshGoodsList();
    bool SaveGoods() { return postRecord(); }
    bool DeleteGoods() { return deleteRecord(); }
    // A click into the "販売" cell of the list's current row: the sale flag is inverted; a goods
    // item without a number gets the next one. Nothing is stored until the row is saved.
    void ToggleSaleFlag();
    // Hands the current goods item (Edit) or a new one (New) over to the cost-sheet window "原価台帳"
    // after asking about a pending edit; the list is read again when the register comes forward.
    enum class GoodsEditorMode { Edit, New };
    void OpenGoodsEditor(GoodsEditorMode mode);
    // Draws the goods list as the list shows it (the print dialog's routine of the report name).
    bool PrintGoodsList(TPrevX &canvas, const PrintSettings &settings);

    // 商品台帳: the order, the filter and the classes of the order "商品分類別".
    QComboBox *ComboBox1;
    QComboBox *ComboBox2;
    QListWidget *ClassList;
    // 商品情報
    QWidget *DetailPanel;
    QLineEdit *GoodsNo;
    QLineEdit *CostName;
    QComboBox *BunruiNo;
    QComboBox *KubunNo;
    QDateEdit *TourokuDate;
    MoneyEdit *Genka;
    QLineEdit *GenkaRate;
    MoneyEdit *Price;
    QLineEdit *JunPrice;
    QComboBox *Unit;
    QComboBox *Taxation;
    QCheckBox *TaxFlg;
    QCheckBox *GoodsFlg;

    void done(int result) override;

protected:
    std::optional<GoodsRow> loadRow(const QVariant &key) override;
    GoodsRow newRow() override;
    std::optional<Refusal> checkRow(const GoodsRow &row) override;
    void storeRow(GoodsRow &row) override;
    QVariant keyOf(const GoodsRow &row) const override;
    bool rowUsed(const GoodsRow &row) override;
    QString recordUseRefusal() override;
    bool removeRow(const GoodsRow &row) override;
    void fieldChanged(const QString &column) override;

    void stateChanged() override;
    void listRead() override;
    void frameActivated() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildListStrip();
    QWidget *buildDetailPage();
    void fillChoices();
    // The list's value of a field, or the edited record's where the row is the one being edited;
    // the net price and the cost rate computed.
    QVariant listValue(int row, const QString &field) const;
    bool isEditedRow(int row) const;
    void showComputed();
    // The name column takes the rest of the grid's width; the detail panel stays centred.
    void arrangeLayout();
    QString selectedClass() const;
    bool classOrder() const;

    TaxCalendar m_calendar;
    int m_roundingMode = 0;
    QHash<QString, QString> m_classNames;
    QHash<QString, QString> m_divisionNames;
    bool m_maximized = false;
    bool m_handedOver = false;
};
