#pragma once

#include "data/CompanyInfo.h"
#include "sales/DepoSlip.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QComboBox;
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

// "入金伝票": customer payment slips, a child window of the main window. Page "一覧表" lists the
// slips of the display period (closed ones marked "済"); page "伝票" edits one slip: customer,
// receipt date, up to 99 lines of method code, amount and note, the memo; beside it the methods to
// pick by class, the customer's collection terms and invoice history, whose amounts can be pasted
// into a line. Saves and deletes go through the payment-slip service.
class TfmSaleDepoSlip : public QWidget {
    Q_OBJECT
public:
    enum class EditState { Browse, Insert, Edit };

    explicit TfmSaleDepoSlip(Services &services, QWidget *parent = nullptr);
    ~TfmSaleDepoSlip() override;

    // Reads the list of the display period ([Whole] oBetween) and shows its last slip.
    void OpenByPeriod();
    void eAddExecute();
    bool ePostExecute();
    void eCancelExecute();
    bool eDeleteExecute();
    // 1 first, 2 prior, 3 next, 4 last.
    void eNavigate(int tag);
    void ePrintExecute();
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

    // The customer of the slip by its code; false (the code box restored) when there is none.
    bool setCustomerByCode(const QString &code);
    void setCustomer(qint64 id);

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
    QLineEdit *CustCode;
    QComboBox *DB_CustomerName;
    QPushButton *plButton4;    // "…"
    QDateEdit *MInnDate;
    StringGrid *SaleDepoGrid;
    StringGrid *SaleDepoGrid2; // totals
    QLabel *ProsMsg01;
    QLineEdit *DB_Memo;
    QListWidget *DB_Shouhin;   // methods
    QComboBox *ComboBox1;      // class filter
    QPushButton *Button1;      // "分類" / "解除"
    QLabel *Label7;
    QLabel *Label8;
    QLabel *Label9;
    QLabel *Label12;
    StringGrid *DBGridEx1;     // invoice history
    QMenu *PopupMenu2;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Db *db() const;
    bool probe();
    void buildListPage();
    void buildSlipPage();
    void readMethods();
    void fillList();
    void showSlip(const PaymentSlipEdit &edit);
    void clearSlipView();
    void showClosedState();
    void showCustomerTerms();
    void showHistory();
    void updateNavigation();
    void updateActions();
    void setEditState(EditState state);
    void markEdited();
    bool canModify() const;
    PaymentSlipEdit gather() const;
    QString methodName(int code) const;
    QString classWord(int code) const;
    void writeMethod(int row, const QString &code);
    qint64 currentCustomerId() const;

    Services &m_services;
    QList<PaymentListRow> m_list;
    int m_index = -1;
    int m_period = -1;
    QDate m_periodStart;
    PaymentSlipEdit m_edit;
    EditState m_state = EditState::Browse;
    bool m_closed = false;
    bool m_filling = false;
    QList<CustomerChoice> m_customers;
    QList<ClaimHistoryRow> m_history;
    std::vector<PayMethod> m_methods;
    QHash<int, PayMethod> m_methodByCode;
    QString m_codeBefore;
};
