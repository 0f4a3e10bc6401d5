#pragma once

#include "data/CompanyInfo.h"
#include "ledger/PaymentSlip.h"
#include "ledger/PaymentSlipList.h"

#include <QHash>
#include "widgets/ui/ChildWindow.h"

#include <array>
#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QDialog;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class StringGrid;
class TPrevX;
struct PrintSettings;
struct Services;
class Db;

// What makes a payment-slip window the customer's or the supplier's: its names, captions and help
// topic, the register to open, the report, and the partner's terms.
struct PaymentWindowWords {
    QString windowClass;       // "TfmSaleDepoSlip": the window class the report name belongs to
    QString objectName;        // "fmSaleDepoSlip"
    QString title;             // "入金伝票"
    QString gridName;          // "SaleDepoGrid"
    QString partnerCaption;    // "得意先"
    QString dateCaption;       // "入金日"
    QString sumCaption;        // "入金合計"
    QString methodCaption;     // "回収方法"
    QString termsTitle;        // "得意先販売条件"
    QStringList termsCaptions; // 【取引区分】, 【締め日】, 【回収予定日】, 【回収方法】
    QString historyTitle;      // "  請求履歴"
    QStringList historyCaptions; // 請求日, 入金予定日, 繰越額, 売上額, 入金額, 残　高
    QString salesPaste;        // "売上額貼り付け"
    QString balancePaste;      // "残高貼り付け"
    QString matchPaste;        // "残高回収合計一致"
    QString registerClass;     // "TfmCustomer": opened by "…"
    int helpContext = 0;
    PaymentListWords report;
    std::function<PartnerTermsText(Db &db, qint64 partnerId)> terms;
};

// A payment-slip window, a child window of the main window. Page "一覧表" lists the slips of the
// display period (closed ones marked "済"); page "伝票" edits one slip: partner, date, up to 99
// lines of method code, amount and note, the memo; beside it the methods to pick by class, the
// partner's terms and issued closings, whose amounts can be pasted into a line. Saves and deletes go
// through the payment-slip service.
//
// It stands on TChildWindow rather than the slip-window frame (masters/ui/SlipWindow.h): its bar is
// of push buttons (新規 .. 閉じる, as its users and its callers click them) where the frame's tool
// bar holds actions, its list is a grid of the rows it reads itself (with the closed marks read
// again whenever the window comes forward) where the frame's is a list of a statement, and its edit
// state is its own. Its closing, first size and status text are TChildWindow's.
class PaymentSlipWindow : public TChildWindow {
    Q_OBJECT
public:
    // The zoom of the statement windows: shows the slip of this ID on the slip page, after the
    // question about a slip being edited; false when the list does not hold it.
    Q_INVOKABLE bool zoomToRecord(qint64 id);
    enum class EditState { Browse, Insert, Edit };

    PaymentSlipWindow(Services &services, const PaymentSlipSide &side, PaymentWindowWords words,
                      QWidget *parent = nullptr);
    ~PaymentSlipWindow() override;

    // Reads the list of the display period ([Whole] oBetween) and shows its last slip.
    void OpenByPeriod();
    void eAddExecute();
    bool ePostExecute();
    void eCancelExecute();
    bool eDeleteExecute();
    // 1 first, 2 prior, 3 next, 4 last.
    void eNavigate(int tag);
    void ePrintExecute();
    // オプション: the options dialog on its page "伝票"; OK applies the display period again.
    void eOptionExecute();
    // 入出金区分 of the line grid's menu: the payment-method register, then the methods again.
    void OpenMethodRegister();
    // Shows the list's current slip on the slip page.
    void LoadSlip();
    void RecalcTotal();
    bool ConfirmSavePending();
    // Locates a slip in the list and shows it; false when it is not listed.
    bool LocateSlip(qint64 id);

    // The context menu's actions on the current grid row.
    void InsertRow();
    void DeleteRow();
    void ClearRow();
    void PasteFromHistory(HistoryPaste paste);
    // Puts the method of the selection list's current item into the current row.
    void PutMethodInRow();
    void FilterMethods(int classIndex); // -1 removes the filter

    // The partner of the slip by its code; false (the code box restored) when there is none.
    bool setPartnerByCode(const QString &code);
    // The partner shown (its name and code), read again from the register when the list lacks it.
    void setPartner(qint64 id);

    bool PrintSlipList(TPrevX &canvas, const PrintSettings &settings);

    EditState state() const { return m_state; }
    const QList<PaymentListRow> &listRows() const { return m_list; }
    int listIndex() const { return m_index; }

    QPushButton *eAdd;
    QPushButton *ePost;
    QPushButton *eCancel;
    QPushButton *eDelete;
    QPushButton *eFirst;
    QPushButton *ePrior;
    QPushButton *eNext;
    QPushButton *eLast;
    QPushButton *eRefresh;
    QPushButton *eOption;
    QPushButton *ePrint;
    QPushButton *eHelp;
    QPushButton *eExit;
    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QWidget *TabSheet2;
    StringGrid *DBGridEx2;     // the list
    QWidget *DenpyoPanel;
    QWidget *StatusPanel_1;
    QLineEdit *DBEdit1;        // slip number
    QLineEdit *PartnerCode;
    QComboBox *PartnerName;
    QPushButton *plButton4;    // "…"
    QDateEdit *SlipDate;
    StringGrid *SlipGrid;
    StringGrid *SlipGrid2;     // totals
    QLabel *ProsMsg01;
    QLineEdit *DB_Memo;
    QListWidget *DB_Shouhin;   // methods
    QComboBox *ComboBox1;      // class filter
    QPushButton *Button1;      // "分類" / "解除"
    QLabel *Label7;
    QLabel *Label8;
    QLabel *Label9;
    QLabel *Label12;
    StringGrid *DBGridEx1;     // issued closings
    QMenu *PopupMenu2;
    QAction *mMethodRegister; // 入出金区分

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Back as the active child: the closed marks read again.
    void windowActivated() override;
public:
    // Where the list's columns and the slip page fit (a child frame takes its first size from it).
    QSize sizeHint() const override { return QSize(1000, 620); }
protected:
    bool event(QEvent *event) override;

private:
    Db *db() const;
    bool probe();
    // The list's closed marks and the shown slip's closed state read again (the window came forward).
    void rereadClosedMarks();
    void buildListPage();
    void buildSlipPage();
    void readMethods();
    // The partners of the name box from the register; the box keeps the partner it showed.
    void readPartners();
    void fillList();
    void showSlip(const PaymentSlipEdit &edit);
    void clearSlipView();
    // The edits dropped: the slip shown read again (or the page emptied), browsing.
    void cancelEdits();
    void showClosedState();
    void showPartnerTerms();
    void showHistory();
    void updateNavigation();
    void adjustColumnWidths();
    // The history columns' widths that show their headings whole.
    std::array<int, 6> historyHeadingWidths() const;
    void updateActions();
    void setEditState(EditState state);
    void markEdited();
    bool canModify() const;
    PaymentSlipEdit gather() const;
    QString methodName(int code) const;
    QString classWord(int code) const;
    void writeMethod(int row, const QString &code);
    qint64 currentPartnerId() const;

    Services &m_services;
    const PaymentSlipSide &m_side;
    PaymentWindowWords m_words;
    QList<PaymentListRow> m_list;
    int m_index = -1;
    int m_period = -1;
    QDate m_periodStart;
    PaymentSlipEdit m_edit;
    EditState m_state = EditState::Browse;
    bool m_closed = false;
    bool m_filling = false;
    bool m_readOnly = false;
    QList<PartnerChoice> m_partners;
    QList<ClosingHistoryRow> m_history;
    std::vector<PayMethod> m_methods;
    QHash<int, PayMethod> m_methodByCode;
    QString m_codeBefore;
};
