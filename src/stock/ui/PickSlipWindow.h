#pragma once

#include "masters/ui/SlipWindow.h"
#include "stock/InOutSlipService.h"

#include <QDate>

#include <functional>
#include <optional>

class FoodListPanel;
class QComboBox;
class QDateEdit;
class QDialog;
class QLabel;
class QLineEdit;
class QSplitter;
class StringGrid;

// "入出庫伝票": the stock in/out slip window, a child window of the main window. The list page
// shows the slips of the display period ([Whole] oBetween); the slip page edits one slip: its
// number, date, counterpart and memo, the line grid (typed codes, the picker on the name cell, the
// row commands and the bulk fill of the foods marked for it) and the food list with its class
// filter at the right. Loading, saving and deleting go through the in/out slip service
// (stock/InOutSlipService.h), one transaction each.
class TfmPickSlip : public TSlipWindow {
    Q_OBJECT
public:
    // Columns of the line grid; 8 to 10 are hidden.
    enum Col { cCode = 1, cName, cContents, cUnit, cIn, cOut, cNote, cNumber, cID, cFoodsNo, ColCount };
    // Data rows the grid keeps at least (the title row included).
    static constexpr int GridRows = 100;

    explicit TfmPickSlip(Services &services, QWidget *parent = nullptr);
    ~TfmPickSlip() override;

    // The slip as the page shows it (the header and the grid's lines gathered).
    InOutSlip ShownSlip() const;
    const InOutSlipEdit &Slip() const { return m_edit; }

    // (Re)opens the list for the display period of [Whole] oBetween, on its last slip.
    void OpenByPeriod();
    // Empties the slip page and disables it.
    void ClearSlipView();
    // Stores the slip being inserted or edited; true when stored.
    bool SaveSlip();
    // "削除".
    void eDeleteSlip();
    // "コピー新規": the header and the lines the page shows become a new slip dated today.
    void eAddcopyExecute();
    void eOptionExecute();
    void eRefreshSlip();
    // The food of this ID into a grid row, as the food list and the picker put it: code, name,
    // contents, unit and the hidden columns; quantities and note stay.
    void PutFoodInRow(int row, int foodId);
    // The food list's current food into the grid's current row.
    void PutListFoodInRow();
    // The picker ("素材選択", mode 3) for a grid row.
    void PickFoodByDialog(int row, bool clearFilters);
    void N3Click(); // 行挿入
    void N6Click(); // 行削除
    void N7Click(); // 行クリア
    void N2Click(); // 入出庫対象一括表示

    QLineEdit *DBEdit1;       // 伝票番号
    QDateEdit *NyukoDate;     // 入出庫日
    QComboBox *DBComboBox3;   // 入出庫先
    QLineEdit *DB_Memo;       // 備考
    QLabel *addcopypanel;     // "コピー新規" while a copy is entered
    QSplitter *Splitter1;
    StringGrid *PickSlipGrid;
    FoodListPanel *SelectPanel;
    QAction *eAddcopy;
    QAction *eOption;
    QAction *N3;
    QAction *N6;
    QAction *N7;
    QAction *N2;


    void done(int result) override;

protected:
    void setSessionReadOnly(bool on) override;
    void showListRecord(const std::optional<QVariant> &key) override;
    bool startInsert() override;
    bool saveRecord() override { return SaveSlip(); }
    void cancelRecord() override;
    void stateChanged() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    StringGrid *linesGrid() const override { return PickSlipGrid; }
    qint64 slipID() const override { return m_edit.slip.ID; }
    void layoutGrids() override;
    void clearSlipPage() override { ClearSlipView(); }
    void showSlipHead() override { showHead(); }
    void optionsChanged() override { openFoodList(); }

private:
    QWidget *buildHeader();
    QWidget *buildGrid();
    void showHead();
    void showLines(const QList<InOutLine> &lines);
    void writeFood(int row, const InOutLine &food);
    void cellEdited(int row, int col, const QString &oldText);
    void openFoodList();
    void applyCodeColumn();
    int codeno();

    InOutSlipEdit m_edit;
    int m_codeno = -1;
};
