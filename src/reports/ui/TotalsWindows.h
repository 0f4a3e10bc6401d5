#pragma once

#include "reports/Totals.h"
#include "widgets/ui/ReportFrame.h"

#include <functional>

class Db;
class TPrevX;
struct PrintSettings;
struct Services;

// What one totals or ranking screen is made of: its texts, its query and its report.
struct TotalsScreen {
    QString windowClass;             // "TfmSalesTotal"
    QString objectName;              // "fmSalesTotal"
    ReportFrameSetup frame;
    QStringList keyTitles;           // column 1 title by key (grid)
    QStringList printKeyTitles;      // column 1 title by key (report)
    QStringList measureTitles;       // totals: the figures after the key; rankings: by measure
    QStringList reportNames;         // by key; empty: the screen does not print
    QStringList headings;            // printed titles by key
    std::vector<int> sortColumns;    // by ComboBox2 item: -1 key, 0 quantity, 1.. money measures
    bool withQuantity = false;
    int quantityDecimals = 0;
    bool partiesAreSuppliers = false;
    bool numberPerPage = false;      // rankings: each page numbers its rows from 1
    int shareDecimals = 0;           // rankings: decimals of the printed shares
    QColor totalsColor;
};

// A totals screen: one row per key with the rounded figures and their sums under the grid. The totals
// and ranking screens read nothing when made: their first read comes with the key of the menu entry
// that opens them (ReportFrame::ApplyKeyPreset).
class TotalsWindow : public ReportFrame {
    Q_OBJECT
public:
    using QueryFn = std::function<std::vector<TotalsRow>(Db &, int key, const DateRange &, qint64 party)>;
    TotalsWindow(Services &services, Db &db, TotalsScreen screen, QueryFn query, QWidget *parent = nullptr);

    // Draws the report of the current result; the variant is the key it was named for.
    bool PrintTotals(TPrevX &canvas, const PrintSettings &settings, int variant);
    void FitColumns() override;

    const std::vector<TotalsRow> &rows() const { return m_rows; }
    const RoundedTotals &grid() const { return m_grid; }
    ReportGridPanel *Panel;
    StringGrid *ResultGrid; // SaleTotalGrid / SireTotalGrid
    StringGrid *MOStringGrid2;

protected:
    void Query(const DateRange &period) override;
    int recordCount() const override { return int(m_rows.size()); }
    QStringList reportNames() const override;

private:
    void fill();
    Services &m_services;
    Db &m_db;
    TotalsScreen m_screen;
    QueryFn m_query;
    std::vector<TotalsRow> m_rows;
    RoundedTotals m_grid;
};

// A ranking screen: rank, key, measure, share, running amount and running share.
class RankingWindow : public ReportFrame {
    Q_OBJECT
public:
    using QueryFn = std::function<std::vector<TotalsRow>(Db &, int key, int measure, const DateRange &, qint64 party)>;
    RankingWindow(Services &services, Db &db, TotalsScreen screen, QueryFn query, QWidget *parent = nullptr);

    bool PrintRanking(TPrevX &canvas, const PrintSettings &settings, int variant);
    void FitColumns() override;

    const std::vector<RankLine> &lines() const { return m_lines; }
    ReportGridPanel *Panel;
    StringGrid *ResultGrid; // SaleRankGrid / SireRankGrid
    StringGrid *MOStringGrid2;

protected:
    void Query(const DateRange &period) override;
    int recordCount() const override { return int(m_lines.size()); }
    QStringList reportNames() const override;

private:
    int measure() const;
    void fill();
    Services &m_services;
    Db &m_db;
    TotalsScreen m_screen;
    QueryFn m_query;
    std::vector<RankLine> m_lines;
};

// "売上集計表"
class TfmSalesTotal : public TotalsWindow {
    Q_OBJECT
public:
    TfmSalesTotal(Services &services, Db &db, QWidget *parent = nullptr);
};

// "仕入集計表"
class TfmSiireTotal : public TotalsWindow {
    Q_OBJECT
public:
    TfmSiireTotal(Services &services, Db &db, QWidget *parent = nullptr);
};

// "仕入伝票集計表"
class TfmSireTotal2 : public TotalsWindow {
    Q_OBJECT
public:
    TfmSireTotal2(Services &services, Db &db, QWidget *parent = nullptr);
};

// "売上順位表"
class TfmSaleRanking : public RankingWindow {
    Q_OBJECT
public:
    TfmSaleRanking(Services &services, Db &db, QWidget *parent = nullptr);
};

// "仕入順位表"
class TfmSiireRanking : public RankingWindow {
    Q_OBJECT
public:
    TfmSiireRanking(Services &services, Db &db, QWidget *parent = nullptr);
};
