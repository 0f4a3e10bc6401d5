#pragma once

#include "ledger/Closing.h"

#include <QWidget>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class StringGrid;
struct Services;
class Db;

// "請求締切": the invoice closing run, a child window of the main window. The list of open groups
// (customer, closing date, collection date) up to the end date, ticks, the preview of one group's
// invoice with its balances, and the issue of the ticked groups.
class TfmSaleClaimIss : public QWidget {
    Q_OBJECT
public:
    explicit TfmSaleClaimIss(Services &services, QWidget *parent = nullptr);
    ~TfmSaleClaimIss() override;

    // Fills the group list for the end date; every row unticked.
    void ListOpenClosings();
    // Issues the ticked groups and lists again.
    void Btn_Claim1Click();
    void Btn_SelectClick();
    // The preview of the current list row on page "明細表".
    void ShowInvoicePreview();
    void MainGridDblClick();
    int CountChecked() const;
    void SetAllChecks(bool checked);
    void SetListMode(bool listMode);

    const QList<ClosingGroup> &groups() const { return m_groups; }

    QDateEdit *EndDate;
    QPushButton *eRefresh;
    QPushButton *fhelp;
    QPushButton *fexit;
    QPushButton *Btn_Claim1;
    QLineEdit *Edit1;
    QPushButton *Btn_Select;
    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QWidget *TabSheet2;
    StringGrid *MainGrid;
    QLabel *Label4;
    StringGrid *SubTotalGrid;
    StringGrid *SubDetlGrid;

private:
    Db *db() const;
    bool probe();
    int currentGroupRow() const;
    void pageChanged(int index);

    Services &m_services;
    QList<ClosingGroup> m_groups;
    int m_lastPage = 0;
};
