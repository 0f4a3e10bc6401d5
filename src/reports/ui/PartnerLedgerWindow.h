#pragma once

#include "reports/LedgerReports.h"
#include "reports/PartnerLedger.h"
#include "widgets/ui/ReportFrame.h"

class Db;
class QCheckBox;
class QLineEdit;
class QTabWidget;
class TPrevX;
struct PrintSettings;
struct Services;

// The partner ledger screen of one side, on the report frame: tab "残高集計表" lists every
// partner's opening, debits, credits and balance for the period; tab "得意先元帳" ("仕入先元帳")
// shows the ledger of the partner of the current balance row. CheckBox1 counts cash slips on both
// sides. The zoom (fzoom) opens the slip, payment slip or closing of a ledger line in its window;
// each tab prints as its report.
class PartnerLedgerWindow : public ReportFrame {
    Q_OBJECT
public:
    PartnerLedgerWindow(Services &services, Db &db, const LedgerSide &side, QWidget *parent = nullptr);
    ~PartnerLedgerWindow() override;

    // The ledger of the partner of the current balance row for the pickers' period.
    void BuildLedger();
    void PageControl1Change();
    void CheckBox1Click();
    void fzoomExecute();
    void FitColumns() override;
    bool PrintBalances(TPrevX &canvas, const PrintSettings &settings);
    bool PrintLedger(TPrevX &canvas, const PrintSettings &settings);

    const BalanceSummary &balances() const { return m_balances; }
    const Ledger &ledger() const { return m_ledger; }
    const LedgerSide &side() const { return m_side; }
    bool onLedgerTab() const;

    QLineEdit *Edit1;
    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QWidget *TabSheet2;
    ReportGridPanel *BalancePanel; // MOStringGrid1 with MOStringGrid2
    ReportGridPanel *LedgerPanel;  // MOStringGrid3 with MOStringGrid4
    StringGrid *MOStringGrid1;
    StringGrid *MOStringGrid2;
    StringGrid *MOStringGrid3;
    StringGrid *MOStringGrid4;
    QAction *fzoom;

protected:
    void Query(const DateRange &period) override;
    int recordCount() const override;
    QStringList reportNames() const override;

private:
    void fillBalances();
    void fillLedger();
    void showLedgerTab();
    void showBalanceTab();
    QString currentPartyName() const;
    qint64 currentPartyId() const;
    LedgerReportHead reportHead() const;

    Services &m_services;
    Db &m_db;
    const LedgerSide &m_side;
    BalanceSummary m_balances;
    Ledger m_ledger;
    QString m_ledgerParty;
    bool m_switching = false;
};

// "得意先元帳".
class TfmSaleLedger : public PartnerLedgerWindow {
    Q_OBJECT
public:
    TfmSaleLedger(Services &services, Db &db, QWidget *parent = nullptr);
};

// "仕入先元帳".
class TfmSiireLedger : public PartnerLedgerWindow {
    Q_OBJECT
public:
    TfmSiireLedger(Services &services, Db &db, QWidget *parent = nullptr);
};
