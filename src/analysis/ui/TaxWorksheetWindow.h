#pragma once

#include "analysis/TaxWorksheets.h"

#include <QDate>
#include "widgets/ui/ChildWindow.h"

#include <functional>
#include <vector>

class Db;
class QAction;
class QComboBox;
class QDateEdit;
class QPushButton;
class QTabWidget;
class QToolBar;
class StringGrid;
class TPrevX;
struct PrintSettings;
struct Services;

// "課税資料": the consumption-tax worksheets of a fiscal year. The year list (or the two pickers
// and "表示更新") chooses the period; every refresh aggregates the period once and fills the
// simplified worksheet and the pair of standard-taxation lists that the period start takes (by
// rate from the tax-change date on). The print action offers the report of the tab shown.
class Tfmtaxes2 : public TChildWindow {
    Q_OBJECT
public:
    // A valid `today` stands for the program's date for the window's life (tests); else the date
    // is read whenever it is needed.
    Tfmtaxes2(Services &services, Db &db, QWidget *parent = nullptr, QDate today = {});
    ~Tfmtaxes2() override;

    // Handlers under their usual names.
    void NendoSelect();
    void DateTimePicker1Change();
    void Button1Click();
    void ePrintExecute();
    void eHelpExecute();
    void eExitExecute();

    // Rebuilds the worksheet of the period and fills every tab of its pair.
    void RefreshWorksheets();
    void FitColumns();

    // The report routines of the print dialog.
    bool PrintSimplified(TPrevX &canvas, const PrintSettings &settings);
    bool PrintStandard(TPrevX &canvas, const PrintSettings &settings, int variant);
    bool PrintStandardRevised(TPrevX &canvas, const PrintSettings &settings, int variant);

    QDate PeriodStart() const { return m_start; }
    QDate PeriodEnd() const { return m_end; }
    QDate TaxChangeDate() const { return m_taxChangeDate; }
    QString PeriodText() const { return TaxPeriodText(m_start, m_end); }
    const std::vector<TaxSheetRow> &rows() const { return m_rows; }

    // (showReports, the print dialog's call with the tab's report name, comes with TChildWindow.)

    QWidget *TopPanel1;
    QWidget *MasterPanel;
    QComboBox *Nendo;
    QDateEdit *DateTimePicker1;
    QDateEdit *DateTimePicker2;
    QPushButton *Button1;
    QToolBar *ToolBar;
    QAction *ePrint;
    QAction *eHelp;
    QAction *eExit;
    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QWidget *TabSheet2;
    QWidget *TabSheet3;
    QWidget *TabSheet4;
    QWidget *TabSheet5;
    StringGrid *StrGridEx1;
    StringGrid *StrGridEx2;
    StringGrid *StrGridEx3;
    StringGrid *StrGridEx4;
    StringGrid *StrGridEx5;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Back as the active child: the period read again and shown, the reference mark.
    void windowActivated() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillYearCombo();
    void SetFiscalYearPeriod();
    void SyncYearFromPickers();
    void LoadTaxDate();
    void showPeriod();
    void fillSimplified();
    void fillStandard(StringGrid *grid, StandardSheet sheet);
    bool drawTotalCell(StringGrid *grid, QPainter &painter, const QRect &rect, int row, int col);
    TaxExclusion exclusion(std::optional<QDate> convertAt = std::nullopt);
    struct TaxReportHead reportHead();
    QDate todayDate() const;

    Services &m_services;
    Db &m_db;
    int m_fiscalStartMonth = 1;
    int m_businessCategory = 0;
    QDate m_start;
    QDate m_end;
    QDate m_taxChangeDate;
    QDate m_today;
    bool m_revised = false;
    bool m_syncing = false;
    bool m_stopped = false; // the last read was stopped (the window or the program closing)
    std::vector<TaxSheetRow> m_rows;
    std::vector<SimplifiedLine> m_simplified;
    // The period and kind the worksheet was built for (the reports print what the tabs show).
    QDate m_shownStart;
    QDate m_shownEnd;
    QString m_shownYear;
};
