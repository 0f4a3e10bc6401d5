#pragma once

#include "ledger/Closing.h"
#include "widgets/ui/ChildWindow.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class StringGrid;
struct Services;
class Db;

// What makes a closing window the customer's or the supplier's: names, captions and help topic.
struct ClosingWindowWords {
    QString objectName;         // "fmSaleClaimIss"
    QString title;              // "請求締切"
    QString issueButton;        // "請求書発行"
    QString partnerCaption;     // "得 意 先"
    QStringList listCaptions;   // 得意先No, 得意先, 売上額, 回収予定日, 得意先ID
    QStringList totalsCaptions; // 前回請求額 .. 今回請求額
    QString itemCaption;        // "商品名"
    int helpContext = 0;
};

// A closing run window, a child window of the main window: the list of open groups (partner,
// closing date, due date) up to the end date, ticks, the preview of one group's closing with its
// balances, and the issue of the ticked groups through the closing engine.
class ClosingWindow : public TChildWindow {

    Q_OBJECT
public:
    ClosingWindow(Services &services, const ClosingRunSide &side, ClosingWindowWords words, QWidget *parent = nullptr);
    ~ClosingWindow() override;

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

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void adjustColumnWidths();
    Db *db() const;
    bool probe();
    int currentGroupRow() const;
    void pageChanged(int index);

    Services &m_services;
    const ClosingRunSide &m_side;
    ClosingWindowWords m_words;
    QList<ClosingGroup> m_groups;
    int m_lastPage = 0;
};
