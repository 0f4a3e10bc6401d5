#pragma once

#include "masters/ui/SlipWindow.h"
#include "stock/StockTake.h"
#include "stock/StockTakeReports.h"

#include <QDate>
#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class SpinEdit;
class StringGrid;
class TPrevX;
struct PrintSettings;

// "棚卸伝票　材料一括表示条件": what a new stock-take is built from: its date, the valuation basis
// and rate, and the two sort keys.
class TfmTanaAddDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfmTanaAddDlg(QWidget *parent = nullptr);

    QDateEdit *AdjuDate;
    QComboBox *PriceType;
    SpinEdit *PriceRateEdit;
    QComboBox *SortCls1;
    QComboBox *SortCls2;
    QPushButton *OkButton;     // 作成
    QPushButton *CancelButton; // キャンセル
};

// "棚卸伝票": the stock-taking window, a child window of the main window. The list page shows the
// stock-takes of the display period ([Whole] oBetween); the slip page shows one: its header, the
// grid of its lines (TanaGrid, with group rows and the case/loose layout of [Whole] CaseUnit) and
// the total under it (TanaGrid2). A new stock-take is built from book stock after the dialog above;
// counted stock, difference, price and remark are typed into the grid; the save stores header,
// lines and journal rows in one transaction (stock/StockTake.h). The three lists print from the
// grid, or for one chosen supplier from the saved lines.
class TfmTanaSlip : public TSlipWindow {
    Q_OBJECT
public:
    // Columns of the case layout; the plain layout has one column each for book, counted and
    // difference (see the accessors below).
    enum CaseCol { kCode = 1, kName, kContents, kBookCases, kBookLoose, kCountCases, kCountLoose, kDiffCases, kDiffLoose,
                   kPrice, kValue, kNote, kColCount };
    enum PlainCol { pCode = 1, pName, pContents, pBook, pCounted, pDiff, pPrice, pValue, pNote, pColCount };

    explicit TfmTanaSlip(Services &services, QWidget *parent = nullptr);
    ~TfmTanaSlip() override;

    // The stock-take as the page shows it: the header from the controls, the lines in grid order.
    StockTake ShownTake() const;
    const StockTakeEdit &Slip() const { return m_edit; }
    const QList<TanaLine> &Lines() const { return m_lines; }
    bool caseLayout() const { return m_caseUnit != 0; }
    // The grid columns of the case layout or the plain one.
    int priceCol() const { return caseLayout() ? int(kPrice) : int(pPrice); }
    int valueCol() const { return caseLayout() ? int(kValue) : int(pValue); }
    int noteCol() const { return caseLayout() ? int(kNote) : int(pNote); }
    int countedCol() const { return caseLayout() ? int(kCountCases) : int(pCounted); }

    // Lays out both grids for the current [Whole] CaseUnit; the grid keeps one empty line.
    void SetupGridColumns();
    // The code column's caption and texts by [Whole] codeno.
    void ShowCodeColumn();
    void FitColumns();
    // One empty line, the total cleared, the memo empty, the date today, the slip page disabled.
    void ClearSlip();
    // Puts the shown lines in the order of the two sort keys, regrouped, without reading the
    // database or starting an edit.
    void SortShownLines();
    bool SaveSlip();
    void eDeleteSlip();
    void eOptionExecute();
    // Re-reads the display period, the case layout and the code column from the settings.
    void ApplyViewOptions();

    // The three lists, as the print dialog calls them.
    bool PrintCountSheet(TPrevX &canvas, const PrintSettings &settings);
    bool PrintStockTakeList(TPrevX &canvas, const PrintSettings &settings);
    bool PrintStockTakeDetail(TPrevX &canvas, const PrintSettings &settings);

    QLineEdit *DBEdit6;                // 伝票番号
    QPushButton *plButton4;            // 実施日: Ctrl+click unlocks the date
    QDateEdit *TanaDate;               // 実施日
    QComboBox *DBComboBox3;            // 入出庫先
    QComboBox *DBLookupComboBox6;      // 担当者
    QComboBox *DBLookupComboBox5;      // 指定仕入先のみ印刷
    QCheckBox *CheckBox1;              // 全仕入先
    QPushButton *plButton6;            // 評価単価: Ctrl+click unlocks the rate
    QComboBox *ComboBox1;              // basis (shown only)
    QLineEdit *Edit1;                  // rate %
    QComboBox *ComboBox2;              // first sort key
    QComboBox *ComboBox3;              // second sort key
    StringGrid *TanaGrid;
    StringGrid *TanaGrid2;             // the total row
    QLineEdit *Edit2;                  // 備考
    QAction *eOption;

    // The day taken as today (tests fix it).
    std::function<QDate()> today = [] { return QDate::currentDate(); };

protected:
    void setSessionReadOnly(bool on) override;
    void showListRecord(const std::optional<QVariant> &key) override;
    bool startInsert() override;
    bool saveRecord() override { return SaveSlip(); }
    void stateChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    StringGrid *linesGrid() const override { return TanaGrid; }
    qint64 slipID() const override { return m_edit.take.ID; }
    void layoutGrids() override { FitColumns(); }
    void clearSlipPage() override { ClearSlip(); }
    void showSlipHead() override { showHead(); }
    void optionsChanged() override;

private:
    QWidget *buildHeader();
    void showHead();
    void showLines();
    void writeRow(int row, const TanaLine &line);
    void showTotal();
    void cellEdited(int row, int col, const QString &oldText);
    int codeno() const;
    void fillChoices();
    std::optional<TanaCell> cellOf(int col) const;
    bool printReport(StockTakeReport which, TPrevX &canvas, const PrintSettings &settings);

    StockTakeEdit m_edit;
    QList<TanaLine> m_lines; // grid row r shows m_lines[r - 1]
    int m_caseUnit = -1;
    int m_codeno = -1;
};
