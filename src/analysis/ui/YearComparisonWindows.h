#pragma once

#include "analysis/YearComparison.h"
#include "widgets/ui/ReportFrame.h"

class Db;
class QLabel;
class QTabWidget;
struct Services;

// "売上前年比（客単価）" and "（組単価）": the year page (every calendar year up to this one against
// the year before) and the month page (the months of the selected year against the same months a
// year earlier, total row first). A click on a year selects it; a double click, or leaving the
// year page, shows its months.
class YearComparisonWindow : public ReportFrame {
    Q_OBJECT
public:
    // fixedToday: the date the screen takes for today (tests); invalid: the program's clock.
    YearComparisonWindow(Services &services, Db &db, SegmentUnit unit, QWidget *parent = nullptr, QDate fixedToday = {});

    void RefreshYears();
    void RefreshMonths();
    void SelectYear();
    void ShowSelectedYear();
    void NenGridDblClick();
    void eOptionExecute();
    void eHelpExecute();
    void FitColumns() override;
    bool PrintYearComparison(TPrevX &canvas, const PrintSettings &settings);
    bool PrintMonthComparison(TPrevX &canvas, const PrintSettings &settings);

    int selectedYear() const { return m_year; }
    const std::vector<YearComparisonRow> &years() const { return m_years; }
    const std::vector<MonthComparisonRow> &months() const { return m_months; }

    QLabel *Label1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    StringGrid *NenGrid = nullptr;
    StringGrid *TukiGrid = nullptr;
    QAction *eOption = nullptr;
    QAction *eHelp = nullptr;

protected:
    void Query(const DateRange &period) override;
    int recordCount() const override;
    QStringList reportNames() const override;

private:
    enum class Work { Active, Years, Months };
    void SetupGrids();
    void FillYearGrid();
    void FillMonthGrid();
    bool drawCell(StringGrid *grid, QPainter &painter, const QRect &rect, int row, int col);
    YearReportInput reportInput() const;

    Services &m_services;
    Db &m_db;
    SegmentUnit m_unit;
    std::vector<YearComparisonRow> m_years;
    std::vector<MonthComparisonRow> m_months;
    int m_monthsYear = 0;
    int m_year = 0;
    QDate m_yearDate;
    Work m_work = Work::Active;
    bool m_switching = false;
};

class TfmZennenhi : public YearComparisonWindow {
    Q_OBJECT
public:
    TfmZennenhi(Services &services, Db &db, QWidget *parent = nullptr, QDate fixedToday = {});
};

class TfmZennenhi2 : public YearComparisonWindow {
    Q_OBJECT
public:
    TfmZennenhi2(Services &services, Db &db, QWidget *parent = nullptr, QDate fixedToday = {});
};
