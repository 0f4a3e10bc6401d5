#pragma once

#include "data/Record.h"
#include "masters/ui/SlipWindow.h"
#include "sales/SalesSlipEntry.h"
#include "sales/SalesSlipHeader.h"
#include "sales/SalesSlipReports.h"

#include <optional>

class NumberedListDelegate;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QTimeEdit;
class StringGrid;
class TPrevX;
struct PrintSettings;

// "売上伝票": the sales slip window, a child window of the main window. The list page shows the
// slips of the display period ([Whole] oBetween) with their billing state; the slip page shows one
// slip: the header (customer by combo, code or the customer register, deal kind, tax mode, dates,
// guests), the line grid with the goods picker at its right and the totals under it. Figures come
// from the slip's entry (SalesSlipEntry), loading and storing from the slip service (SalesSlip.h).
class TfmSalesSlip : public TSlipWindow {
    Q_OBJECT
public:
    explicit TfmSalesSlip(Services &services, QWidget *parent = nullptr);
    ~TfmSalesSlip() override;

    // What the slip reports print: the slip shown and the list's range.
    SalesSlipScope PrintScope() const;
    // The report routines of the print dialog: the slips of the dialog's period, the B5 order slip
    // and the A4 sheet of two documents (variant 0, 1 or 2) of the slip shown.
    bool PrintSlipList(TPrevX &canvas, const PrintSettings &settings);
    bool PrintOrderSlip(TPrevX &canvas, const PrintSettings &settings);
    bool PrintDeliveryNote(TPrevX &canvas, const PrintSettings &settings, int variant);
    // The header and the entry as the slip page shows them.
    const SaleMastRow &Head() const { return m_head; }
    const SalesSlipEntry &Entry() const { return m_entry; }
    // The list's billing columns of the slip shown.
    const SaleListState &ListState() const { return m_listState; }
    int LastTaxMode() const { return m_lastTaxMode; }

    // The zoom of the invoice and ledger windows: the list page, on the slip with this ID; false
    // (nothing moves) when the list does not hold it.
    Q_INVOKABLE bool zoomToRecord(qint64 id);
    // (Re)opens the list for the display period of [Whole] oBetween, on its last slip.
    void OpenByPeriod();
    // Empties the slip page and disables it.
    void ClearSlip();
    // The customer chosen in the header: its terms, dates, and the figures again.
    void CustomerChosen();
    // Header edits as their controls report them.
    void KeitaiSelect(int index);
    void ZeiSelect(int index);
    void SalesDateChange(const QDate &date);
    void SimeDateChange(const QDate &date);
    void SihaDateChange(const QDate &date);
    // "…": the customer register in pick mode.
    void plButton4Click();
    // The figures of the slip shown again ("再計算").
    void RecalcSlip();
    // Stores the slip being edited; true when stored.
    bool SaveSlip();
    // "コピー新規": the slip shown, one year on, stored as a new slip.
    void Action5Execute();
    void eDeleteSlip();
    void ePrintSlip();
    void eRefreshSlip();
    void eOptionExecute();
    // The picker's current goods item into the grid's current row.
    void PutGoodsInRow();
    // The row operations of the grid's context menu on the grid's current row.
    void N3Click(); // 行挿入
    void N6Click(); // 行削除
    void N7Click(); // 行クリア
    void N8Click(); // 商品一括入力
    void NoteExecute();
    // The picker's class filter ("分類"/"解除").
    void DB_BunruiClick(int index);
    void Button1Click();

    // 一覧表
    // 伝票: the header
    QFrame *HeaderPanel1;
    QLineEdit *DB_No;
    QLineEdit *CustCode;
    QComboBox *DB_CustomerName;
    QPushButton *plButton4;
    QDateEdit *SalesDate;
    QComboBox *Keitai;
    QComboBox *Zei;
    QDateEdit *SimeDate;
    QDateEdit *SihaDate;
    QLabel *ProsMsg01;
    QLabel *ProsMsg02;
    QFrame *GuestPanel;
    QComboBox *GuestType;
    QComboBox *GuestAge;
    QComboBox *DBComboBox1; // men
    QComboBox *DBComboBox2; // women
    QTimeEdit *InTime;
    QTimeEdit *OutTime;
    QLineEdit *DB_Memo;
    // 伝票: the grids and the picker
    QSplitter *Splitter1;
    StringGrid *SalesGrid;
    StringGrid *SalesGrid2;
    QWidget *PickerPanel;
    QComboBox *DB_Bunrui;
    QPushButton *Button1;
    QListWidget *DB_Shouhin;
    QAction *eCalc;
    QAction *eOption;
    QAction *Action5;
    QAction *N3;
    QAction *N6;
    QAction *N7;
    QAction *N8;
    QAction *Note;

    void done(int result) override;

protected:
    void setSessionReadOnly(bool on) override;
    void showListRecord(const std::optional<QVariant> &key) override;
    bool startInsert() override;
    bool saveRecord() override { return SaveSlip(); }
    void stateChanged() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    StringGrid *linesGrid() const override { return SalesGrid; }
    qint64 slipID() const override { return m_head.ID; }
    void layoutGrids() override;
    void clearSlipPage() override { ClearSlip(); }
    void showSlipHead() override { showHead(); }
    void optionsChanged() override;
    void frameActivated() override;

private:
    QWidget *buildHeader();
    QWidget *buildGrids();
    QWidget *buildPicker();
    void fillCustomers();
    void fillGoods();
    // The goods held into the entry and the list, with the class filter.
    void showGoods();
    void fillClasses();
    void fillRemarks();
    // The header and the entry into the controls.
    void showHead();
    void showHeadControls();
    void showEntry();
    void showBillingState();
    void enableClosingDates();
    void setTaxColumnCaptions();
    void applyEntryAccess();
    void proposeClosingDates();
    const SaleCustomer *customer() const;
    // The customer of the code, read from the register again when the list does not hold it.
    const SaleCustomer *customerByCode(const QString &code);
    void refreshContext();
    void custCodeExit();
    void cellEdited(int row, int col);
    QList<SaleGoodsItem> shownGoods() const;
    bool busy();
    // The stored slip shown, as the slip documents print it; nothing without one.
    std::optional<SlipDocument> printDocument();

    SaleMastRow m_head;
    std::optional<Record> m_asRead;
    SalesSlipEntry m_entry;
    SaleListState m_listState;

    QList<SaleCustomer> m_customers;
    QList<SaleGoodsItem> m_goods;
    NumberedListDelegate *m_goodsNumbers = nullptr;
    QDate m_periodStart;
    int m_goodsSort = -1;
    int m_lastTaxMode = 0;
    QString m_oldCustCode;
};
