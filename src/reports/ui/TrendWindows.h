#pragma once

#include "reports/Trends.h"
#include "widgets/ui/ReportFrame.h"

#include <QColor>

class Db;
class QComboBox;
class TPrevX;
struct PrintSettings;
struct Services;

// What the sales and the purchase trend screens name differently.
struct TrendScreen {
    QString windowClass; // "TfmSalesSuii"
    QString objectName;  // "fmSalesSuii"
    QString gridName;    // "SaleSuiiGrid"
    TrendSide side = TrendSide::Sales;
    ReportFrameSetup frame;
    QStringList keyTitles;   // the name column's title by key (grid)
    QStringList reportNames; // by key
    QStringList headings;    // printed titles by key
    QStringList printTitles; // the printed name column's title by key
    QColor nameColor;        // the fill of the name column
    QString pageFormat = QStringLiteral("Page:%3d/%3d");
    QPoint pageAt{2455, 114};
};

// A trend screen: the fiscal year from the year list (the pickers only show it), the key, the
// measure and the party filter; one row per key with twelve monthly sums in the fiscal year's
// order; the report drawn from the grid.
class TrendWindow : public ReportFrame {
    Q_OBJECT
public:
    TrendWindow(Services &services, Db &db, TrendScreen screen, QWidget *parent = nullptr);

    // Rebuilds the year list from today and the fiscal start month and sets the current fiscal
    // year's period; runs no query.
    void FillYears();
    // The year chosen in the list: its period, then the refresh.
    void NendoSelect();
    bool PrintTrend(TPrevX &canvas, const PrintSettings &settings, int variant);
    TrendMeasure measure() const;

    // The main-window action of the purchase screen: the key, then the refresh, the party filter
    // left as it is.
    static void ApplyKeyRefresh(QWidget *window, int item);
    // The name column takes 200 px and each month 70 px while the grid has room for them; in a
    // narrower grid the name gives way down to 160 px, then the months share the rest (at least
    // 56 px each), so that the whole year stays in view.
    void FitColumns() override;

    const std::vector<TrendRow> &rows() const { return m_rows; }
    QComboBox *Nendo;
    ReportGridPanel *Panel;
    StringGrid *TrendGrid; // SaleSuiiGrid / SireSuiiGrid

protected:
    void Query(const DateRange &period) override;
    int recordCount() const override { return int(m_rows.size()); }
    QStringList reportNames() const override;

private:
    void fill(const DateRange &period);
    Services &m_services;
    Db &m_db;
    TrendScreen m_screen;
    std::vector<TrendRow> m_rows;
};

// "売上推移表"
class TfmSalesSuii : public TrendWindow {
    Q_OBJECT
public:
    TfmSalesSuii(Services &services, Db &db, QWidget *parent = nullptr);
};

// "仕入推移表"
class TfmSiireSuii : public TrendWindow {
    Q_OBJECT
public:
    TfmSiireSuii(Services &services, Db &db, QWidget *parent = nullptr);
};
