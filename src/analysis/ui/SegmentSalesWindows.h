#pragma once

#include "analysis/SegmentSales.h"
#include "widgets/ui/ReportFrame.h"

#include <array>

class Db;
class QLabel;
class QTabWidget;
struct Services;

// "客層別売上集計表（客単価）" and "（組単価）": the seven breakdowns of the sales slips on seven
// tabs. The month tab (its window from [Analysis] Between) chooses the month of the other six;
// a double click drills into the next tab; the measure list picks the day-part measure and, with
// [Analysis] Chart set, the column drawn as bars. Each tab prints as its A4 landscape report.
class SegmentSalesWindow : public ReportFrame {
    Q_OBJECT
public:
    // fixedToday: the date the screen takes for today (tests); invalid: the program's clock.
    SegmentSalesWindow(Services &services, Db &db, SegmentUnit unit, QWidget *parent = nullptr, QDate fixedToday = {});

    // Refreshes one tab (0 月別 .. 6 時間帯別) through the frame's refresh cycle.
    void RefreshTab(int tab);
    void SelectMonth();
    void TukiPriceGridDblClick(int tab);
    void eOptionExecute();
    void eHelpExecute();
    void FitColumns() override;
    bool PrintTab(TPrevX &canvas, const PrintSettings &settings, int kind);

    const SegmentResult &result(int tab) const { return m_results[std::size_t(tab)]; }
    QDate selectedMonth() const { return m_selectedMonth; }
    const DateRange &monthWindow() const { return m_window; }

    QLabel *Label1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    std::array<StringGrid *, 7> Grids{};
    StringGrid *TukiPriceGrid;
    StringGrid *DailyPriceGrid;
    StringGrid *WeekPriceGrid;
    StringGrid *GuestPriceGrid;
    StringGrid *AgePriceGrid;
    StringGrid *BunruiGrid;
    StringGrid *TimeZoneGrid;
    QAction *eOption;
    QAction *eHelp;

protected:
    void Query(const DateRange &period) override;
    int recordCount() const override;
    QStringList reportNames() const override;
    void closeEvent(QCloseEvent *event) override;

private:
    void SetupGrids();
    void fillGrid(int tab);
    bool drawCell(int tab, QPainter &painter, const QRect &rect, int row, int col, bool selected);
    int measure() const;
    bool chart() const;
    bool hasDayPartBars(int tab) const;
    int lastDrillTab() const;

    Services &m_services;
    Db &m_db;
    SegmentUnit m_unit;
    QColor m_pen;
    QColor m_brush;
    std::array<SegmentResult, 7> m_results;
    std::array<SegmentGridText, 7> m_texts;
    DateRange m_window;
    QDate m_selectedMonth;
    QString m_selectedMonthText;
    int m_refreshTab = -1;
    bool m_drilling = false;
};

class TfmGuestPrice : public SegmentSalesWindow {
    Q_OBJECT
public:
    TfmGuestPrice(Services &services, Db &db, QWidget *parent = nullptr, QDate fixedToday = {});
};

class TfmGuestPrice2 : public SegmentSalesWindow {
    Q_OBJECT
public:
    TfmGuestPrice2(Services &services, Db &db, QWidget *parent = nullptr, QDate fixedToday = {});
};
