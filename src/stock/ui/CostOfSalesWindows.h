#pragma once

#include "common/Periods.h"
#include "stock/CostOfSales.h"
#include "widgets/ui/ChildWindow.h"

#include <QList>

#include <functional>

struct PrintSettings;
class QAction;
class QDialog;
class QLabel;
class QTabWidget;
class QToolBar;
class StringGrid;
class TPrevX;
struct Services;

// The two cost-of-sales windows: per month of the [Analysis] window the stock-take cost of sales
// against the sales and the recipe cost (stock/CostOfSales.h). They only read.
//
// The frame both share: the tool bar (更新, オプション, 印刷, ヘルプ, 閉じる), the chosen month in
// Label1, and the month grid with the month of each row in hidden columns 12 and 13.
class CostOfSalesWindow : public TChildWindow {
    Q_OBJECT
public:
    // The refresh of the view shown now (the busy flag held, the gauge shown, errors to
    // ReportDbError; the grids keep what was filled before an error).
    virtual void RefreshView() = 0;
    void eRefreshExecute();
    void eOptionExecute();
    virtual void ePrintExecute() = 0;
    // A month row clicked: the chosen month label from the row's hidden year and month.
    void MonthGridClick();

    const QList<CostOfSalesMonth> &months() const { return m_months; }
    const DateRange &window() const { return m_window; }
    const QString &periodText() const { return m_periodText; }
    // The month of the month grid's current row; 0 and 0 when none.
    std::pair<int, int> chosenMonth() const;

    QLabel *Label1;
    StringGrid *MonthGrid; // TanaRiekiGrid / TanaRateGrid
    QToolBar *ToolBar;
    QAction *eRefresh;
    QAction *eOption;
    QAction *ePrint;
    QAction *eHelp;
    QAction *eExit;

    // Shows the print dialog with one report name. (dialogRunner, the options dialog's runner that
    // tests answer, and today come with TChildWindow.)
    std::function<void(const QString &name)> showReport;

protected:
    CostOfSalesWindow(Services &services, const QString &objectName, const QString &caption, bool profit,
                      QWidget *parent);
    // Reads the months of the window and fills the month grid.
    void LoadMonths();
    void FillMonthGrid();
    void FitMonthColumns();
    virtual void FitColumns() { FitMonthColumns(); }
    bool showPrint(const QString &name, bool hasRows);

    // Runs work inside the refresh frame: skipped while the busy flag is set.
    void refreshFrame(const std::function<void()> &work);

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Back as the active child: the month window in panel 0, panel 1 empty.
    void windowActivated() override;

    Services &m_services;
    bool m_profit;
    QList<CostOfSalesMonth> m_months;
    DateRange m_window;
    QString m_periodText;
};

// "棚卸原価計算（利益率）": actual and theoretical profit and profit rates by month.
class TfmTanaRieki : public CostOfSalesWindow {
    Q_OBJECT
public:
    explicit TfmTanaRieki(Services &services, QWidget *parent = nullptr);
    void RefreshView() override;
    void ePrintExecute() override;
    bool PrintProfitRate(TPrevX &canvas, const PrintSettings &settings);
};

// "棚卸原価計算（原価率）": actual and theoretical cost rates and the loss by month (first tab), the
// foods with the largest stock-take loss of the chosen month (tab "材料別棚卸ロス順位表"), and the goods
// whose recipes use the chosen food (tab "ロス材料使用商品"), from which a cost sheet opens.
class TfmTanaGenka : public CostOfSalesWindow {
    Q_OBJECT
public:
    explicit TfmTanaGenka(Services &services, QWidget *parent = nullptr);
    void RefreshView() override;
    void ePrintExecute() override;
    void PageControl1Change();
    void TanaRateGridDblClick();
    void StrGridEx1Click();
    void StrGridEx1DblClick();
    void StrGridEx2DblClick() { OpenGoodsSheet(); }
    void eZoomExecute();
    void QueryLossRanking();
    void ShowGoodsUsingFood();
    // Opens the cost-sheet window on the goods of the goods grid's current row; nothing for an empty row.
    void OpenGoodsSheet();
    bool PrintCostRate(TPrevX &canvas, const PrintSettings &settings);
    bool PrintLossRanking(TPrevX &canvas, const PrintSettings &settings);

    const QList<LossRankingRow> &lossRows() const { return m_loss; }
    const QList<GoodsUsingFoodRow> &goodsRows() const { return m_goods; }

    QTabWidget *PageControl1;
    QLabel *Panel7; // "<" the chosen food ">"
    StringGrid *StrGridEx1; // loss ranking
    StringGrid *StrGridEx2; // goods using the food
    QAction *eZoom;

protected:
    void FitColumns() override;

private:
    void FillLossGrid();
    void FillGoodsGrid();
    QList<LossRankingRow> m_loss;
    QList<GoodsUsingFoodRow> m_goods;
};
