#pragma once

#include "stock/StockInquiry.h"

#include "widgets/ui/ChildWindow.h"

#include <QDate>

#include <functional>
#include <optional>

struct PrintSettings;
class QAction;
class QComboBox;
class QDateEdit;
class QDialog;
class QLabel;
class QTabWidget;
class QToolBar;
class StringGrid;
class TPrevX;
struct Services;

// "在庫管理": the stock inquiry, a child window of the main window with one tab per question —
// "在庫一覧表" (the stock at a date and its value), "入出庫一覧表" (a period's movements per food)
// and "入出庫明細表" (one food's history) — each with its own dates, status text and line count, and
// its own list printed from what its grid shows. It only reads (stock/StockInquiry.h).
class TfmStock : public TChildWindow {
    Q_OBJECT
public:
    explicit TfmStock(Services &services, QWidget *parent = nullptr);
    ~TfmStock() override;

    // The main window's actions "在庫一覧表", "入出庫一覧表", "入出庫明細表" (tab 0 to 2).
    void ShowTab(int tab);
    // The refresh of the active tab; periodCode 0 keeps the pickers, 101 this month, 102 last
    // month, 103 this fiscal year.
    void RefreshView(int periodCode);
    void ComboBox1Select(); // grouping of the stock list
    void ComboBox4Select(); // grouping of the in/out list
    void eSearchExecute();  // the picker for the history's food
    void ePrintExecute();
    void eOptionExecute();
    void PageControl1Change();

    // The report routines (through the print dialog).
    bool PrintStockList(TPrevX &canvas, const PrintSettings &settings);
    bool PrintInOutList(TPrevX &canvas, const PrintSettings &settings);
    bool PrintInOutDetail(TPrevX &canvas, const PrintSettings &settings);

    // Grid rows as texts, column 0 included (the reports' input).
    static QList<QStringList> GridRows(const StringGrid &grid);
    int lineCount(int tab) const { return m_tabs[tab].count; }
    const QString &statusText(int tab) const { return m_tabs[tab].status; }

    QTabWidget *PageControl1;
    QDateEdit *StartDate;
    QDateEdit *EndDate;
    QLabel *Tilde;
    QAction *eFrefresh;
    QAction *Action1; // 今月
    QAction *Action2; // 先月
    QAction *Action3; // 今年度
    QAction *eOption;
    QAction *ePrint;
    QAction *eHelp;
    QAction *eExit;
    QAction *eSearch;
    QComboBox *ComboBox1; // grouping
    QComboBox *ComboBox2; // group item
    QComboBox *ComboBox3; // price basis
    QComboBox *ComboBox4;
    QComboBox *ComboBox5;
    QComboBox *DBComb_Foods;
    StringGrid *StockGrid1;
    StringGrid *StrGridEx1;
    StringGrid *StockGrid2;
    StringGrid *StockGrid3;
    StringGrid *StrGridEx2;

    // Shows the print dialog with one report name. (dialogRunner, the modal dialogs' runner that
    // tests answer, and today come with TChildWindow.)
    std::function<void(const QString &name)> showReport;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Back as the active child: the tab's status text and line count.
    void windowActivated() override;

private:
    struct TabState {
        QDate start;
        QDate end;
        QString status;
        int count = 0;
    };
    QWidget *buildStockTab();
    QWidget *buildInOutTab();
    QWidget *buildHistoryTab();
    void LoadStockList();
    void FillStockGrid();
    void BuildInOutSummary();
    bool BuildHistory();
    void ApplyCaseUnitLayout();
    void ApplyCodeColumn();
    void LayoutGrids();
    void FillGroupItems(QComboBox *items, int grouping);
    void FillFoods();
    void storeDates();
    void showTabStatus();
    std::optional<QString> groupKey(const QComboBox *items) const;
    QString codeText(const StockFood &food) const;

    Services &m_services;
    TabState m_tabs[3];
    std::optional<StockInquiry::StockListResult> m_stockList;
    int m_caseUnit = -1;
    int m_codeno = -1;
    bool m_switching = false;
};
