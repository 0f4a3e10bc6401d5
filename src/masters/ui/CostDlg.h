#pragma once

#include "masters/CostPick.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class StringGrid;
struct Services;

// "素材選択": the ingredient and component picker. One instance lives for the whole run
// (SharedCostDlg), so its filters keep their values from one use to the next. A caller sets the
// mode (and for a cost sheet the sheet being edited), shows it modally and, on OK, reads the food or
// sheet picked and fills its own line with it. Only a cost sheet is offered the page of prepared
// components ("仕込素材").
class TfmCostDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfmCostDlg(Services &services, QWidget *parent = nullptr);
    ~TfmCostDlg() override;

    Services &services() { return m_services; }
    void setMode(TCostDlgMode mode) { m_mode = mode; }
    TCostDlgMode mode() const { return m_mode; }
    // The sheet being edited (mode 1): never offered, nor any sheet that uses it.
    void setExcludedSheet(int costNo) { m_excluded = costNo; }
    int excludedSheet() const { return m_excluded; }

    // Empties the three filters and the name of the active page.
    void ClearFilters();
    // Sets the supplier filter of the ingredient page to this supplier (0 or less: no supplier).
    void setSupplierFilter(qint64 supplierId);
    // Runs the search of a page (0 ingredients, 1 components) and makes it the active one.
    void OpenLists(int page);
    // "ＯＫ" and a double-click: takes the current row of the active list (none when it is empty)
    // and closes with the OK result. For a cost sheet a food whose stored contents or yield is not
    // above 0 is refused (FoodCostFaults) and the dialog stays open.
    void Btn_OKClick();

    enum class Picked { None, Food, Sheet };
    Picked picked() const { return m_picked; }
    const PickedFood &pickedFood() const { return m_pickedFood; }
    const PickedSheet &pickedSheet() const { return m_pickedSheet; }

    // The filters as the controls show them.
    CostPickFilter filter() const;
    const std::vector<PickedFood> &foods() const { return m_foods; }
    const std::vector<PickedSheet> &sheets() const { return m_sheets; }

    QTabWidget *PageControl1;
    QComboBox *DBLookupComboBox4; // 仕入先名
    QComboBox *DBLookupComboBox5; // 分類－１
    QComboBox *DBLookupComboBox6; // 分類－２
    QLineEdit *Edit2;             // 材 料 名
    StringGrid *DBGridEx1;
    QComboBox *DBLookupComboBox2; // 商品分類
    QComboBox *DBLookupComboBox3; // 商品区分
    QLineEdit *Edit1;             // 商 品 名
    StringGrid *DBGridEx2;
    QLabel *StatusLabel;          // the row count of the last search

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildFoodPage();
    QWidget *buildSheetPage();
    QWidget *buttonRow(int page);
    void fillLookups();
    void SetCodeColumnTitles();
    void moveList(int tag);
    // The name column takes the width the other columns leave.
    void ArrangeColumns();
    int codeno() const;

    Services &m_services;
    TCostDlgMode m_mode = TCostDlgMode::CostSheet;
    int m_excluded = 0;
    bool m_filling = false;
    std::vector<PickedFood> m_foods;
    std::vector<PickedSheet> m_sheets;
    Picked m_picked = Picked::None;
    PickedFood m_pickedFood;
    PickedSheet m_pickedSheet;
};

// The picker of the run: created on the first call (the program calls it at start-up) and kept.
TfmCostDlg &SharedCostDlg(Services &services);
