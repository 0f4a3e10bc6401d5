#pragma once

#include "costing/CostSearch.h"
#include "costing/CostSheet.h"
#include "masters/EditSession.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialog;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class StringGrid;
class CostLineGrid;
class CostPhotoPanel;
class CostSheetListPage;
class Tdm;
class TfmCostDlg;
struct Services;

// "原価台帳": the cost sheets of menu items and prepared components. The list page shows one panel
// per sheet of the list (narrowed and sorted by the search, kept while the window lives); the sheet
// page shows one sheet with its header, its lines in the line grid with the totals row under it, its
// two photos and the recipe, structure, nutrient and wholesale-rate tabs. Lines are picked through
// the shared picker; every change of the lines rolls the sheet up at once. Save and delete go
// through the cost-sheet store, each one transaction. A user who may not write sees "参照" and can
// change nothing.
// The window assembles its pieces: the line grid (CostLineGrid), the picking of a line's item
// (CostLinePicker), the photos (CostPhotoPanel) and the list page (CostSheetListPage); the search
// reads its list through ReadCostList, the cost-sheet report prints through PrintCostSheet, and
// GenkaWindowLayout.cpp lays the controls out.
class TfmGenka : public QWidget {
    Q_OBJECT
public:
    explicit TfmGenka(Services &services, QWidget *parent = nullptr);
    ~TfmGenka() override;

    // The sheet shown (0 for none, and while a new sheet is being inserted) and the sheets of the
    // list in their order.
    int CurrentCostNo() const;
    QList<int> ListCostNos() const;
    // The sheet as the window holds it (header fields, photos) and its lines as the grid holds them.
    const CostSheet &currentSheet() const { return m_sheet; }
    std::vector<CostLine> gridLines() const;
    EditState editState() const { return m_state; }
    bool referenceOnly() const { return m_readOnly; }
    bool listOpen() const { return m_listOpen; }
    // The decimals of unit costs and of amounts (the company's GenkaBeam1, GenkaBeam2; 0 to 3, -1
    // keeps the usual ones), which the printed sheet uses too.
    int unitCostDecimals() const { return m_unitDecimals; }
    int amountDecimals() const { return m_amountDecimals; }
    const CostSearchFilter &searchFilter() const { return m_filter; }
    int returnSheet() const { return m_returnSheet; }

    // (Re)opens the list with the search in force.
    void OpenSheets();
    // Runs a search and keeps it for the window; a refused search (a number box holding something
    // else) is told and changes nothing. False when refused or when the list could not be read.
    bool RunSearch(const CostSearchFilter &filter);
    // Fills the sheet page from the current sheet of the list.
    void LoadSheetGrid();
    bool SaveSheet();
    bool DeleteSheet();
    // True when the window may move on: nothing is edited, or the edit was saved (Yes) or dropped
    // (No) after "編集中のデータを保存しますか？".
    bool ConfirmPendingEdits();
    // Re-totals the sheet from the grid: the line amounts, the totals row and the sheet's totals.
    // False, after the message, when an amount is beyond the range of money (nothing changes).
    bool RecalcSheet();
    // The portion check box clicked.
    void ApplyPortionSwitch();
    void ApplyCodeMode();
    void ApplyItemNames();
    void ArrangeLayout();

    // The goods register's hand-over: shows sheet costNo on the sheet page; 0 starts a new sheet.
    void ShowSheet(int costNo);
    // Moves the list to sheet costNo and loads it; false when the list does not hold it.
    bool LocateSheet(int costNo);
    // Moves to list row `row` (0-based) and shows it where the window is.
    void SelectListRow(int row);

    // Tool bar actions.
    void eAddcopyExecute();
    void eAddExecute();
    void ePostExecute();
    void eCancelExecute();
    void eDeleteExecute();
    void eMoveExecute(int tag);
    void eUndoExecute();
    void eSearchExecute();
    void eRefreshExecute();
    void eOptionExecute();
    void ePrintExecute();
    void eHelpExecute();

    // The line grid.
    // Opens the picker for grid row `row` and fills the row with what is picked.
    void PickItem(int row);
    // A double-click on the code of row `row`: the food register on that food (kind 1) or the
    // component's sheet (kinds 2 to 6).
    void JumpFromLine(int row);
    void N3Click();  // 行挿入
    void N6Click();  // 行削除
    void N7Click();  // 行クリア
    void N11Click(); // 再計算

    // Photos of slot 1 or 2.
    void LoadPhotoFile(int slot, const QString &path);
    void LoadPhotoFromDialog(int slot);
    void PastePhoto(int slot);
    void SavePhotoAs(int slot);
    void DeletePhoto(int slot);
    void CopyPhoto(int slot);
    void CopyThumbnail(int slot);
    void PreviewPhoto(int slot);

    // Test seams: how modal dialogs run (exec by default) and which files the file dialogs give.
    std::function<int(QDialog &)> dialogRunner;
    std::function<QString(const QString &filter)> openFileName;
    std::function<QString(const QString &proposed)> saveFileName;

    QToolBar *ToolBar1;
    QAction *eAddcopy;
    QAction *eAdd;
    QAction *ePost;
    QAction *eCancel;
    QAction *eDelete;
    QAction *eFirst;
    QAction *ePrior;
    QAction *eNext;
    QAction *eLast;
    QAction *eUndo;
    QAction *eSearch;
    QAction *eRefresh;
    QAction *eOption;
    QAction *ePrint;
    QAction *eHelp;
    QAction *eExit;

    QTabWidget *PageControl1;
    QScrollArea *ListArea;
    QWidget *ListPanel;
    QWidget *BasePanel;
    // Header of the sheet page.
    QLabel *IdCaption;
    QLabel *CostNoLabel;
    QLineEdit *GoodsCode;
    QLabel *GoodsNoLabel;
    QLabel *DatePanel;
    QLineEdit *CostName;
    QComboBox *BunruiNo;
    QComboBox *KubunNo;
    QDateEdit *TourokuDate;
    QComboBox *MakerNo;
    QLineEdit *Price;
    QCheckBox *TaxFlg;
    QLineEdit *TaxPrice;
    QLineEdit *Riekiritu;
    QLineEdit *SumTotal;
    QLineEdit *LossRate;
    QLineEdit *Genka;
    QLineEdit *GenkaRate;
    QLineEdit *KaisouComp;
    QCheckBox *SauceCk;
    QLineEdit *Sauce;
    QComboBox *Tani;
    QLineEdit *Perfoods;
    QComboBox *Unit;
    QComboBox *Taxation;
    QCheckBox *HiHanbai;
    QCheckBox *NoStkFlg;
    StringGrid *CostGrid;
    StringGrid *CostGrid2;
    QLabel *Image1;
    QLabel *Image2;
    QFrame *PhotoPanel1;
    QFrame *PhotoPanel2;
    QLabel *PhotoCaption1;
    QLabel *PhotoCaption2;
    QPlainTextEdit *Memo_1;
    QPlainTextEdit *Memo_2;
    QPlainTextEdit *Bikou;
    QTabWidget *PageControl2;
    QPlainTextEdit *Resipi;
    QTreeWidget *TreeView1;
    QListWidget *NutrientList;
    QListWidget *RateList;
    QMenu *PopupMenu1;
    QMenu *PopupMenu2;
    QAction *PastePhotoAction;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildListPage();
    QWidget *buildSheetPage();
    QWidget *buildHeader();
    QWidget *buildLowerPanel();
    void buildGrid();
    void buildActions();
    int runDialog(QDialog &dialog);
    bool probe();
    bool probeWrite();
    int codeno() const;
    int bikou() const;
    bool photoGraph() const;

    bool startEdit();
    void cancelEdit();
    void showState();
    void updateNavActions();
    void showSheetFields();
    void showTotals();
    void showPhotos();
    void refreshSheetLists();
    void BuildStructureTree();
    void clearSheetPage();
    void clearGridRows();
    void rebuildListPanels();
    void highlightListRow();
    void fillLookups();
    void headerEdited(QWidget *control);
    void cellEdited(int row, int col, const QString &oldText);
    std::optional<QString> headerRefusal() const;
    void showElapsed(qint64 milliseconds);

    Services &m_services;
    Tdm &m_dm;
    bool m_readOnly = true;
    bool m_listOpen = false;
    bool m_loading = false;
    bool m_copyMode = false;
    int m_codeMode = -1;
    int m_returnSheet = 0;
    int m_unitDecimals = -1;
    int m_amountDecimals = -1;
    int m_row = -1;
    EditState m_state = EditState::Browse;
    CostSearchFilter m_filter;
    std::vector<CostSheet> m_list; // the list's columns of every sheet
    CostSheet m_sheet;             // the sheet shown, as edited
    CostLineGrid *m_grid = nullptr;
    CostPhotoPanel *m_photos = nullptr;
    CostSheetListPage *m_listPage = nullptr;
};
