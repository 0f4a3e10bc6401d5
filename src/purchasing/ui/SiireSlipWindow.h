#pragma once

#include "purchasing/PurchaseSlipService.h"
#include "purchasing/PurchaseState.h"
#include "print/PrintSettings.h"
#include "masters/ui/SlipWindow.h"

#include <QDate>
#include <QUrl>

#include <functional>
#include <optional>

class DataGrid;
class FoodListPanel;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class StringGrid;
class TPrevX;
struct Services;
class Db;

// "仕入伝票": the purchase slip window. The list page shows the slips of the display period
// ([Whole] oBetween) with their payment marks; the slip page edits one slip: the supplier with its
// terms, the four dates, the deal kind and tax mode, the state with its button, the food lines in
// the line grid (typed codes, the food list on the left, the row commands) and the totals row.
// Every figure comes from the purchase calculator after each committed edit; the save and the
// delete go through the purchase slip service, one transaction each. The supplier is always the
// slip's own: its terms are read by the slip's supplier ID.
//
// It stands on the slip-window frame (masters/ui/SlipWindow.h) as the other slip windows do, with
// the frame's options for what its users know: the tool bar of words (メール before 更新), a list
// that moves freely while a slip is edited and loads a slip only for the slip page, the question
// box before an edit is left, the position as "n / m", and a frame of its own size. What is its
// own: the states and their button, the order sheet and its mail, the food list, the figures.
class TfmSiireSlip : public TSlipWindow {
    Q_OBJECT
public:
    // The zoom of the statement windows: shows the slip of this ID; false when it is not listed.
    Q_INVOKABLE bool zoomToRecord(qint64 id) { return LocateSlip(id); }
    // Columns of the line grid.
    enum Col {
        cCode = 1, cName, cContents, cQuantity, cUnit, cCheck, cPrice, cAmount, cPerUnit, cReturn, cDiscount,
        cNetPrice, cNetAmount, cTaxation, cFoodsID, cFoodsNo, ColCount
    };
    enum class Mode { Browse, Edit, Insert };

    explicit TfmSiireSlip(Services &services, QWidget *parent = nullptr);
    ~TfmSiireSlip() override;

    // Tool bar: the frame's actions with these of the window.
    QAction *eMail;
    QAction *eCalc;
    QAction *eOption;
    QAction *ePros; // the state button

    DataGrid *DBGridEx1; // the list (the frame's list grid)

    // The slip page
    QWidget *HeaderPanel;
    QLabel *SupplierLabel; // "仕入先": Ctrl+click frees or locks the supplier boxes
    QLineEdit *SuppCode;
    QComboBox *DB_SiireName;
    QDateEdit *HachuDate;
    QDateEdit *SiireDate;
    QComboBox *Fix_0;
    QComboBox *Zei;
    QDateEdit *SimeDate;
    QDateEdit *SihaDate;
    QLabel *SiireNo;
    QLabel *ProsMsg;
    QToolButton *ProsButton;
    QLabel *ProsMsg01;
    QLabel *ProsMsg02;
    QLineEdit *DB_Memo;
    QSplitter *Splitter1;
    QWidget *FoodPanel; // the food list on the left; its width is kept in the settings
    QCheckBox *SupFoods;
    FoodListPanel *FoodList; // the class box and the list below
    QComboBox *DB_Bunrui;
    QPushButton *BunruiButton;
    DataGrid *DB_Shouhin; // the food list
    StringGrid *SireGrid1;
    StringGrid *SireGrid2;
    QMenu *PopupMenu2;
    QAction *mInsertRow;
    QAction *mDeleteRow;
    QAction *mClearRow;
    QAction *mFillAll;
    QAction *mSireNote; // 仕入摘要: the register of the remark phrases

    Mode mode() const
    {
        return m_state == EditState::Insert ? Mode::Insert : m_state == EditState::Edit ? Mode::Edit : Mode::Browse;
    }
    bool readOnly() const { return m_readOnly; }
    const PurchaseSlipEdit &slip() const { return m_edit; }
    int pricingMode() const { return m_pricingMode; }

    // The list of the display period again; the current slip stays current where it can.
    void OpenByPeriod();
    // Moves the list to the slip of this ID and shows it on the slip page; false when the list
    // does not hold it.
    bool LocateSlip(qint64 id);
    void LoadSlip();
    void RecalcSlip();
    bool SaveSlip();
    bool DeleteSlip();
    void NewSlip();
    void CancelEdit();
    // Applies the supplier of this ID to the slip as choosing it does.
    void ChooseSupplier(qint64 supplierId);
    void ChooseDealKind(int dealKind);
    void ChooseTaxMode(int taxMode);
    void ChangeOrderDate(const QDate &date);
    void ChangeArrivalDate(const QDate &date);
    void ChangeClosingDate(const QDate &date);
    // The food of this ID into a grid row as a pick from the food list does.
    void PutFoodInRow(int row, int foodId);
    // The current food of the food list into the current row.
    void PutListFoodInRow();
    void InsertRow();
    void DeleteRow();
    void ClearRow();
    void FillAllFoods();
    // The ingredient picker for this grid row: the slip's supplier must be chosen; the picker
    // lists the slip's supplier's foods when bySupplier, else every supplier's. The food picked
    // fills the row as a typed code does and the slip is worked out again.
    void PickFoodByDialog(int row, bool bySupplier);
    // オプション: the options on their page of slips; OK applies the display period again.
    void eOptionExecute();
    // 仕入摘要: the register of the remark phrases (the totals row offers them from the next
    // opening of the list on).
    void OpenSireNote();
    // Ctrl+click on the supplier label: a slip with lines may take another supplier.
    void ToggleSupplierBoxes();
    void PressStatusButton();
    void MailOrderSheet();
    // The report routines the print dialog runs.
    bool PrintSlipList(TPrevX &canvas, const PrintSettings &settings);
    bool PrintOrderSheet(TPrevX &canvas, const PrintSettings &settings);

    // How the mail link or file is handed to the desktop mail program; tests replace it.
    std::function<bool(const QUrl &)> OpenUrl;
    // Milliseconds of a steady clock for the elapsed seconds of long steps; tests replace it.
    std::function<qint64()> Ticks;

    void done(int result) override;
    // Where the list's columns and the slip page fit (a child frame takes its first size from it).
    QSize sizeHint() const override { return QSize(1000, 640); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The frame's side of the slip.
    StringGrid *linesGrid() const override { return SireGrid1; }
    qint64 slipID() const override { return m_edit.slip.head.ID; }
    void layoutGrids() override;
    void clearSlipPage() override { clearSlipView(); }
    // The slip as stored, in every control.
    void showSlipHead() override { LoadSlip(); }
    void setSessionReadOnly(bool on) override;
    // The list's row is shown only on the slip page; LoadSlip reads it.
    void showListRecord(const std::optional<QVariant> &key) override;
    bool startInsert() override;
    bool saveRecord() override;
    void readListAfterSave(const QVariant &key) override;
    void cancelRecord() override { CancelEdit(); }
    bool detailPageShown() override;
    QString recordPositionText(int row, int count) const override;
    void stateChanged() override;
    void listRead() override;

private:
    int iniInt(const char *section, const char *key, int def);
    // The list's columns: dates, number, supplier, total, the slip's state and its payment marks.
    std::vector<DataColumn> listColumns() const;
    void buildUi();
    void buildGrids();
    void setMode(Mode mode);
    // The remark phrases of the totals row, the food classes and the suppliers offered, read again.
    void readChoices();
    void showSlipStatus(const QString &card);
    void showPaymentState();
    void showTotalsCaptions();
    void showSupplierTerms();
    void enableClosingDates();
    void applyDealKindRule(bool warnCash);
    // Shows the slip selected in the list (loaded unless its pending change is shown already); a
    // pending change of another slip is settled first (ConfirmSavePending). False when refused.
    bool showSelectedSlip();
    // A new tax mode for lines already priced: the reprice question, and the prices from the
    // register in that mode when the user agrees.
    void repriceForTaxMode(int mode);
    void clearSlipView();
    void openFoodList();
    void applyCodeColumn();
    void fillSupplierBox();
    // The slip's supplier in the box, read from the register again when the box does not hold it.
    void showSupplierInBox();
    void onCellEdited(int row, int col, const QString &oldText);
    void onCheckToggled(int row);
    void reactToCell(int row, int col);
    void writeTotals(const PurchaseTotals &t, int taxMode);
    void writeLineCells(int row, const SireDetlRow &line);
    QList<SireDetlRow> gatherLines() const;
    void gatherHead();
    PurchaseStatus gridStatus() const;
    void applyStatus(const PurchaseStatusChange &change);
    bool hasLines() const;
    bool rowHasFood(int row) const;
    void markEdited();
    void ensureRows(int rows);
    void afterOrderSent();
    // Panel 0 shows the seconds since startTicks when the run shows elapsed times.
    void showElapsed(qint64 startTicks);

    struct SupplierTerms {
        qint64 ID = 0;
        QString SupplierNo;
        QString SupplierName;
        int Fix_0 = -1, Fix_1 = 0, Fix_2 = 0, Fix_3 = 0, Fix21 = 0, Fix22 = 0, Fix23 = 0;
        bool Fix2Uses = false;
        int Taxjob = -1, TaxFrac = -1;
        QString eMail, Companny, Person, Title;
    };
    std::optional<SupplierTerms> supplierTerms(qint64 id) const;

    PurchaseSlipEdit m_edit;
    int m_pricingMode = -1;
    QString m_foodListKey;
    int m_panelWidth = 240;
};
