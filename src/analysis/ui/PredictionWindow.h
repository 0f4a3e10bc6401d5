#pragma once

#include "analysis/ForecastStore.h"
#include "analysis/IngredientRequirement.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QWidget>

#include <memory>

class Db;
class QAction;
class QDateEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class StringGrid;
struct Services;

// "発注材料の算出": the portions expected to sell per menu item and day (page "販売予測数"), and the
// ingredients to order for a range of days, posted as purchase slips (page "材料算出"). The
// forecasts are edited on one seat at a time (analysis/ForecastStore.h); the requirement and the
// posting are analysis/IngredientRequirement.h and analysis/OrderPosting.h.
class TfmPrediction : public QWidget {
    Q_OBJECT
public:
    explicit TfmPrediction(Services &services, QWidget *parent = nullptr);
    ~TfmPrediction() override;

    // Forecast grid columns and rows.
    static constexpr int FirstDayCol = 4;
    static constexpr int DayCount = 7;
    static constexpr int CostNoCol = 11;
    static constexpr int GoodsNoCol = 12;
    static constexpr int FirstGoodsRow = 3;
    // Requirement grid columns.
    static constexpr int OrderCol = 8;
    static constexpr int FoodsIdCol = 9;

    void LoadScreen();
    void RefreshWeek();
    void LoadForecastCells();
    // Notes a day cell's text as its forecast; false when the lock is refused.
    bool StoreForecastCell(int col, int row);
    bool LockForecasts();
    bool SaveForecasts();
    void CancelForecastEdits();
    bool ConfirmPendingEdits();
    void ImportSalesCounts();
    void CalcOrderQuantities();
    bool HasOrderQuantities() const;
    void Action2Execute();
    void ePostExecute();
    void eCancelExecute();
    void SpeedButton1Click(int tag); // 1 前週, 2 前日, 3 翌日, 4 翌週, 5 本日
    void CopyColumn();               // 列コピー
    void PasteColumn();              // 列貼り付け
    void ClearColumn();              // 列消去

    int goodsCount() const { return int(m_goods.size()); }
    const ForecastEdits *edits() const { return m_edits.get(); }

    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QWidget *TabSheet2;
    QAction *ePost;
    QAction *eCancel;
    QAction *eHelp;
    QAction *eExit;
    QAction *Action1; // 計算開始
    QAction *Action2; // 仕入伝票へ転記
    QAction *N10;     // 列コピー
    QAction *N11;     // 列貼り付け
    QAction *N1;      // 列消去
    QDateEdit *YosouDate;
    QDateEdit *SaleDate;
    QDateEdit *FoodsDate1;
    QDateEdit *FoodsDate2;
    QPushButton *SpeedButton3; // 売上伝票より販売数取得
    StringGrid *PredGrid1;
    StringGrid *PredGrid2;
    QMenu *PopupMenu1;

    // Runs a modal dialog (the supplier choice); tests answer it. Default: the services' runner.
    std::function<int(QDialog &)> runDialog;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Db *db() const;
    void buildForecastPage();
    void buildRequirementPage();
    void FillGoodsRows();
    void ShowWeekHeader();
    void FitNameColumns();
    void updateEditState();
    void clearRequirement();
    QDate columnDate(int col) const;
    bool drawForecastCell(QPainter &painter, const QRect &rect, int row, int col);
    void showElapsed(qint64 ms);

    Services &m_services;
    QList<ForecastGoods> m_goods;
    QHash<ForecastKey, double> m_stored; // the stored forecasts of the week shown
    QHash<QDate, int> m_weather;          // weather codes of the week shown
    std::unique_ptr<ForecastEdits> m_edits;
    bool m_canWrite = true;
};
