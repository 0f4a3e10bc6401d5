/*
 * Edits stock slips: a header and a grid of food lines, next to a food list that feeds the grid. A
 * slip read from the database goes into m_edit and from there to the page through showHead and
 * showLines; ShownSlip takes the way back when the slip is saved or copied. Between the two, line
 * edits live only in the grid, where the row number is the line's number and the hidden ID cell
 * tells whether the row holds a food. Code that changes a line first asks the base window through
 * takeChange or beginEdit, and code that fills the page holds a PageFill. The register, the edit
 * states and the save and delete frames come from TSlipWindow.
 */
#include "stock/ui/PickSlipWindow.h"

#include "common/Conversions.h"
#include "common/FixedLists.h"
#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "masters/CostPick.h"
#include "masters/ui/CostDlg.h"
#include "masters/ui/FoodListPanel.h"
#include "sales/SalesSlipHeader.h"
#include "widgets/TextRules.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const int HelpContext = 126;
const QString Whole = QStringLiteral("Whole");
const QString Section = QStringLiteral("PickSlip");
const QString DeleteQuestion = QStringLiteral("伝票を削除します。よろしいですか？");

// The one placeholder is the earliest date; there is no upper bound. Slips of one day follow by
// number, and the ID settles equal numbers so that the order stays the same from one reading to
// the next.
QString listSql()
{
    return QStringLiteral("SELECT ID, ShipDate, ShipNo, EditAdju, Memo FROM ShipMast WHERE ShipDate >= ? "
                          "ORDER BY ShipDate, ShipNo, ID");
}

} // namespace

TfmPickSlip::TfmPickSlip(Services &services, QWidget *parent) : TSlipWindow(services, parent)
{
    setObjectName(QStringLiteral("fmPickSlip"));
    // The window outlives its closing; Qt does not delete it then.
    setAttribute(Qt::WA_DeleteOnClose, false);

    eAddcopy = addToolAction("eAddcopy", QStringLiteral("コピー新規"), QStringLiteral("表示中の伝票をコピーして新規入力"),
                             QStringLiteral("写"));
    eOption = addOptionsAction();
    ePrint->setVisible(false); // no report prints these slips
    // The connections made before are dropped first, or one click would run both the earlier
    // handler and the one of this class.
    disconnect(eDelete, &QAction::triggered, nullptr, nullptr);
    disconnect(eRefresh, &QAction::triggered, nullptr, nullptr);
    connect(eDelete, &QAction::triggered, this, &TfmPickSlip::eDeleteSlip);
    connect(eRefresh, &QAction::triggered, this, &TfmPickSlip::eRefreshSlip);
    connect(eAddcopy, &QAction::triggered, this, &TfmPickSlip::eAddcopyExecute);
    connect(eOption, &QAction::triggered, this, &TfmPickSlip::eOptionExecute);

    QWidget *header = buildHeader();
    QWidget *grid = buildGrid();
    SelectPanel = new FoodListPanel(DetailPage);
    SelectPanel->setObjectName(QStringLiteral("SelectPanel"));
    // The header, the grid and the food list must exist by now, since this call arranges the three
    // on the page.
    Splitter1 = layOutSlipPage(header, grid, SelectPanel, Section);
    connect(SelectPanel, &FoodListPanel::filterChanged, this, [this] {
        this->services().dm.checkSessionAlive();
        openFoodList();
    });
    connect(SelectPanel, &FoodListPanel::foodActivated, this, [this] { PutListFoodInRow(); });

    Setup setup = slipSetup(QStringLiteral("入出庫伝票"), listSql(), SalesListParams, HelpContext, DeleteQuestion);
    setup.columns = {
        DataColumn(QStringLiteral("ShipDate"), QStringLiteral("入出庫日"), 100, FieldKind::Date).centred(),
        DataColumn(QStringLiteral("ShipNo"), QStringLiteral("伝票番号"), 100, FieldKind::Integer),
        DataColumn(QStringLiteral("EditAdju"), QStringLiteral("入出庫先"), 200),
        DataColumn(QStringLiteral("Memo"), QStringLiteral("備考"), 500),
    };
    setup.nothingToDelete = QStringLiteral("削除するレコードがありません。");
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { layoutGrids(); });
    setupRegister(setup);

    const bool listed = showPeriodList();
    if (db()) {
        // A failure here is reported and the window still opens, only without its class choices.
        try {
            SelectPanel->fillClasses(*db());
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    }
    openFoodList();
    // With no slip list to show, the page is emptied and disabled instead of keeping whatever the
    // widgets start with.
    if (!listed)
        ClearSlipView();
    layoutGrids();
}

TfmPickSlip::~TfmPickSlip() = default;

// --- Building ------------------------------------------------------------------------------------

QWidget *TfmPickSlip::buildHeader()
{
    auto *box = new QWidget(DetailPage);
    auto *h = new QGridLayout(box);
    h->setContentsMargins(4, 2, 4, 2);
    h->setHorizontalSpacing(6);
    DBEdit1 = new QLineEdit(box);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setReadOnly(true);
    DBEdit1->setFocusPolicy(Qt::NoFocus);
    DBEdit1->setMaximumWidth(100);
    NyukoDate = new DateBox(box);
    NyukoDate->setObjectName(QStringLiteral("NyukoDate"));
    NyukoDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd (ddd)"));
    NyukoDate->setCalendarPopup(true);
    NyukoDate->setMinimumWidth(140);
    DBComboBox3 = new QComboBox(box);
    DBComboBox3->setObjectName(QStringLiteral("DBComboBox3"));
    DBComboBox3->setEditable(true);
    DBComboBox3->setMaxVisibleItems(30);
    DBComboBox3->setInsertPolicy(QComboBox::NoInsert);
    DBComboBox3->addItems(FillAdjustReasons());
    DBComboBox3->lineEdit()->setValidator(new TextRuleValidator({}, 32, DBComboBox3));
    DBComboBox3->setMinimumWidth(220);
    DB_Memo = new QLineEdit(box);
    DB_Memo->setObjectName(QStringLiteral("DB_Memo"));
    DB_Memo->setValidator(new TextRuleValidator({}, 120, DB_Memo));
    addcopypanel = new QLabel(QStringLiteral("コピー新規"), box);
    addcopypanel->setObjectName(QStringLiteral("addcopypanel"));
    addcopypanel->setAlignment(Qt::AlignCenter);
    addcopypanel->setStyleSheet(QStringLiteral("QLabel { background: #d00000; color: white; font-weight: bold; padding: 2px 10px; }"));
    addcopypanel->hide();

    const auto caption = [box](const QString &text) {
        auto *l = new QLabel(text, box);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    h->addWidget(caption(QStringLiteral("伝票番号")), 0, 0);
    h->addWidget(DBEdit1, 0, 1);
    h->addWidget(caption(QStringLiteral("入出庫日")), 0, 2);
    h->addWidget(NyukoDate, 0, 3);
    h->addWidget(caption(QStringLiteral("入出庫先")), 0, 4);
    h->addWidget(DBComboBox3, 0, 5);
    h->addWidget(addcopypanel, 0, 6);
    h->addWidget(caption(QStringLiteral("　備考：")), 1, 0);
    h->addWidget(DB_Memo, 1, 1, 1, 6);
    h->setColumnStretch(7, 1);

    // The date and the combo box signal changes made by the program as well as by the user, so a
    // change reaches m_edit only if takeHeaderChange accepts it. The memo uses textEdited, which
    // Qt sends for typing alone.
    connect(NyukoDate, &QDateEdit::dateChanged, this, [this](const QDate &date) {
        if (takeHeaderChange())
            m_edit.slip.ShipDate = date;
    });
    connect(DBComboBox3, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (takeHeaderChange())
            m_edit.slip.EditAdju = text;
    });
    connect(DB_Memo, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (takeHeaderChange())
            m_edit.slip.Memo = text;
    });
    return box;
}

QWidget *TfmPickSlip::buildGrid()
{
    PickSlipGrid = new StringGrid(DetailPage);
    PickSlipGrid->setObjectName(QStringLiteral("PickSlipGrid"));
    const QColor readOnly(0xf3, 0xf3, 0xe8);
    // ColCount covers the hidden columns too; each index below must stay in step with the column
    // constants, because the rest of the class addresses cells by them.
    std::vector<GridColumn> cols(ColCount);
    cols[0] = GridColumn(QStringLiteral("#"), 30);
    cols[cCode] = GridColumn(QStringLiteral("ID"), 65).text(14).noInputMethod().right();
    cols[cName] = GridColumn(QStringLiteral("材　料　名"), 250).ellipsis(true);
    cols[cContents] = GridColumn(QStringLiteral("内容量"), 64)
                          .withFont(QFontDatabase::systemFont(QFontDatabase::FixedFont))
                          .colors(readOnly);
    cols[cUnit] = GridColumn(QStringLiteral("単位"), 30).colors(readOnly);
    cols[cIn] = GridColumn(QStringLiteral("入庫"), 70).text(16, KeyFilters::Decimal).noInputMethod().right();
    cols[cOut] = GridColumn(QStringLiteral("出庫"), 70).text(16, KeyFilters::Decimal).noInputMethod().right();
    cols[cNote] = GridColumn(QStringLiteral("摘要"), 100).list(FillAdjustReasons(), 40);
    // The hidden columns carry what the visible text cannot give back: the content quantity as a
    // bare number, the food's ID and its code. ShownSlip rebuilds the lines from them, and a code
    // cell can be restored from them without a query.
    cols[cNumber] = GridColumn(QStringLiteral("容量")).hidden().unselectable();
    cols[cID] = GridColumn(QStringLiteral("ID")).hidden().unselectable();
    cols[cFoodsNo] = GridColumn(QStringLiteral("FoodsNo")).hidden().unselectable();
    PickSlipGrid->setColumns(cols);
    PickSlipGrid->setRowCount(GridRows);
    PickSlipGrid->setRowsMovable(true);
    // Beyond the code, a cell takes input only on a row that holds a food.
    PickSlipGrid->setEditPredicate([this](int row, int col) {
        return col == cCode || !PickSlipGrid->cellText(row, cID).isEmpty();
    });
    PickSlipGrid->setEnterMoves(1, {{cCode, cUnit, cIn}, {cIn, cIn, cOut}, {cOut, cNote, cCode, true}});
    PickSlipGrid->setEnterMoves(2, {{cCode, cCode, cName}, {cName, cUnit, cIn}, {cIn, cIn, cOut}, {cOut, cOut, cNote},
                                    {cNote, cNote, cCode, true}});
    connect(PickSlipGrid, &StringGrid::cellEdited, this, &TfmPickSlip::cellEdited);
    connect(PickSlipGrid, &StringGrid::ellipsisClicked, this, [this](int row, int) { PickFoodByDialog(row, false); });
    connect(PickSlipGrid, &StringGrid::itemPicked, this, [this](int row, int col, int) {
        // A note picked from the list of a row without contents empties its quantity out.
        if (col == cNote && PickSlipGrid->cellText(row, cNumber).isEmpty())
            PickSlipGrid->setCellText(row, cOut, QString());
    });
    // The grid has already moved the row when this runs. If the change is refused, drawing the
    // lines again from m_edit puts the old order back.
    connect(PickSlipGrid, &StringGrid::rowMoved, this, [this] {
        takeChange([this] { showLines(m_edit.slip.lines); });
    });

    PickSlipGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Each call adds its action at the end of the context menu, so the order of the calls is the
    // order of the entries. The actions are kept in members because stateChanged switches them on
    // and off.
    const auto menu = [this](const char *name, const QString &text, void (TfmPickSlip::*slot)()) {
        auto *a = new QAction(text, PickSlipGrid);
        a->setObjectName(QString::fromLatin1(name));
        PickSlipGrid->addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    N3 = menu("N3", QStringLiteral("行挿入"), &TfmPickSlip::N3Click);
    N6 = menu("N6", QStringLiteral("行削除"), &TfmPickSlip::N6Click);
    N7 = menu("N7", QStringLiteral("行クリア"), &TfmPickSlip::N7Click);
    auto *sep = new QAction(PickSlipGrid);
    sep->setSeparator(true);
    PickSlipGrid->addAction(sep);
    N2 = menu("N2", QStringLiteral("入出庫対象一括表示"), &TfmPickSlip::N2Click);
    return PickSlipGrid;
}

// --- The slip shown ------------------------------------------------------------------------------

int TfmPickSlip::codeno()
{
    // Read from the settings at each call, so a changed option counts at once. With 0 a food is
    // shown and looked up by its ID, otherwise by its FoodsNo. m_codeno holds the value the grid
    // column was last set up for.
    return services().settings.readInteger(Whole, QStringLiteral("codeno"), 0);
}

void TfmPickSlip::showHead()
{
    // Setting the date and the combo text fires their change signals; the guard marks these as a
    // fill and not as the user's edit.
    const PageFill filling(*this);
    // A slip without a number yet shows an empty field, not 0.
    DBEdit1->setText(m_edit.slip.ShipNo > 0 ? QString::number(m_edit.slip.ShipNo) : QString());
    // A missing date shows as today, and because ShownSlip reads the widget, today is then also
    // what gets saved.
    NyukoDate->setDate(m_edit.slip.ShipDate.isValid() ? m_edit.slip.ShipDate : QDate::currentDate());
    DBComboBox3->setEditText(m_edit.slip.EditAdju);
    DB_Memo->setText(m_edit.slip.Memo);
}

// Writes the cells that describe the food and leaves the two quantities and the note alone, so
// replacing a food keeps what was entered beside it. A food with ID 12 and FoodsNo "A03" shows 12
// when codeno is 0 and A03 otherwise, while the hidden cells take both.
void TfmPickSlip::writeFood(int row, const InOutLine &food)
{
    const PageFill filling(*this);
    PickSlipGrid->setCellText(row, cCode, codeno() != 0 ? food.FoodsNo : QString::number(food.FoodsID));
    PickSlipGrid->setCellText(row, cName, food.FoodsName);
    PickSlipGrid->setCellText(row, cContents, ContentsText(food.Number, food.Unit));
    PickSlipGrid->setCellText(row, cUnit, food.SiireUnit);
    PickSlipGrid->setCellText(row, cNumber, FormatFloat(food.Number));
    PickSlipGrid->setCellText(row, cID, QString::number(food.FoodsID));
    PickSlipGrid->setCellText(row, cFoodsNo, food.FoodsNo);
}

// Places each line on the row given by its ItemNo, so gaps between lines survive. Row 0 holds the
// titles, hence the + 1: a line with ItemNo 120 needs 121 rows. The grid does not go below
// GridRows, and of two lines with the same ItemNo the later one stays.
void TfmPickSlip::showLines(const QList<InOutLine> &lines)
{
    const PageFill filling(*this);
    int rows = GridRows;
    for (const InOutLine &l : lines)
        rows = std::max(rows, l.ItemNo + 1);
    PickSlipGrid->setUpdatesEnabled(false);
    PickSlipGrid->setRowCount(rows);
    // Rows without a line would otherwise keep the food of the slip shown before.
    for (int r = 1; r < PickSlipGrid->rowCount(); ++r)
        PickSlipGrid->clearRow(r);
    for (const InOutLine &l : lines) {
        // Row 0 is the title row, so a line numbered below 1 has no place in the grid.
        if (l.ItemNo < 1)
            continue;
        writeFood(l.ItemNo, l);
        PickSlipGrid->setCellText(l.ItemNo, cIn, l.Arrival);
        PickSlipGrid->setCellText(l.ItemNo, cOut, l.Shipment);
        PickSlipGrid->setCellText(l.ItemNo, cNote, l.EditShip);
    }
    PickSlipGrid->setUpdatesEnabled(true);
}

// The reverse of showHead and showLines. It starts from a copy of m_edit.slip, so fields the page
// does not edit, such as the slip number, pass through unchanged, and replaces the rest with what
// the widgets show.
InOutSlip TfmPickSlip::ShownSlip() const
{
    InOutSlip s = m_edit.slip;
    s.ShipDate = NyukoDate->date();
    s.EditAdju = DBComboBox3->currentText();
    s.Memo = DB_Memo->text();
    s.lines.clear();
    for (int r = 1; r < PickSlipGrid->rowCount(); ++r) {
        const QString id = PickSlipGrid->cellText(r, cID);
        // A row without a food is skipped but still counts: foods on rows 1 and 3 become ItemNo 1
        // and 3. Quantities or notes on a row without a food are not taken over.
        if (id.isEmpty())
            continue;
        InOutLine l;
        l.ItemNo = r;
        l.FoodsID = StrToIntSafe(id);
        l.FoodsNo = PickSlipGrid->cellText(r, cFoodsNo);
        l.FoodsName = PickSlipGrid->cellText(r, cName);
        l.Number = StrToFloatSafe(PickSlipGrid->cellText(r, cNumber));
        l.SiireUnit = PickSlipGrid->cellText(r, cUnit);
        l.Arrival = PickSlipGrid->cellText(r, cIn);
        l.Shipment = PickSlipGrid->cellText(r, cOut);
        l.EditShip = PickSlipGrid->cellText(r, cNote);
        s.lines << l;
    }
    return s;
}

void TfmPickSlip::setSessionReadOnly(bool on)
{
    m_readOnly = on;
    PickSlipGrid->setReadOnly(on);
    NyukoDate->setReadOnly(on);
    // A QComboBox has no read-only mode, so it is disabled instead.
    DBComboBox3->setEnabled(!on);
    DB_Memo->setReadOnly(on);
}

void TfmPickSlip::showListRecord(const std::optional<QVariant> &key)
{
    std::optional<InOutSlipEdit> loaded;
    // The callback leaves the slip in loaded and answers whether it was found. m_edit is replaced
    // only afterwards, so a failed read leaves the slip shown before untouched.
    if (!readListedSlip(key, [&](Db &database, qint64 id) { return (loaded = LoadInOutSlip(database, id)).has_value(); }))
        return;
    m_edit = *loaded;
    addcopypanel->hide();
    showHead();
    showLines(m_edit.slip.lines);
    layoutGrids();
    updateState();
}

void TfmPickSlip::ClearSlipView()
{
    // Leaves an empty slip in browse state with the page disabled; startInsert and eAddcopyExecute
    // enable it again.
    m_edit = InOutSlipEdit();
    m_edit.slip.ShipDate = QDate::currentDate();
    m_hasRecord = false;
    m_state = EditState::Browse;
    addcopypanel->hide();
    showHead();
    showLines({});
    DetailPage->setEnabled(false);
}

bool TfmPickSlip::startInsert()
{
    if (m_readOnly)
        return false;
    m_edit = InOutSlipEdit();
    m_edit.slip.ShipDate = QDate::currentDate();
    m_state = EditState::Insert;
    addcopypanel->hide();
    // Enabled before the focus is set below, because a disabled widget cannot take it.
    DetailPage->setEnabled(true);
    showHead();
    showLines({});
    PickSlipGrid->setCurrentCell(1, cCode);
    layoutGrids();
    DBComboBox3->setFocus();
    return true;
}

void TfmPickSlip::cancelRecord()
{
    addcopypanel->hide();
    TSlipWindow::cancelRecord();
}

void TfmPickSlip::stateChanged()
{
    const bool writable = !m_readOnly;
    // Only a slip already in the database can be copied; one still being entered cannot. Deleting
    // depends on the write right alone, and the line commands also need a slip in the session.
    const bool stored = m_hasRecord && m_state != EditState::Insert;
    eAddcopy->setEnabled(writable && stored);
    eDelete->setEnabled(writable);
    for (QAction *a : {N3, N6, N7, N2})
        a->setEnabled(writable && sessionHasRecord());
}

bool TfmPickSlip::SaveSlip()
{
    // The save works on this copy, which both callbacks share by reference. m_edit takes it over
    // only in the second one, so a save that fails leaves m_edit as it was.
    InOutSlipEdit edit;
    return storeSlip(
        [&](Db &database) {
            edit = m_edit;
            edit.slip = ShownSlip();
            return SaveInOutSlip(database, edit);
        },
        [&] {
            m_edit = edit;
            addcopypanel->hide();
            showHead();
        });
}

// --- Lines ---------------------------------------------------------------------------------------

void TfmPickSlip::cellEdited(int row, int col, const QString &oldText)
{
    // The grid already holds the new text, so a refused change has to be undone with the old one.
    if (!takeChange([&] { putBackCell(PickSlipGrid, row, col, oldText); }))
        return;
    // Quantities and notes need no more work: they stay in the grid until ShownSlip reads them.
    if (col != cCode)
        return;
    const QString typed = PickSlipGrid->cellText(row, cCode).trimmed();
    const QString rowCode = PickSlipGrid->cellText(row, codeno() != 0 ? cFoodsNo : cID);
    // Restores the code from the hidden cells in the form codeno asks for, or empties it if the
    // row holds no food. The visible code therefore does not drift away from the food that would
    // be saved.
    const auto putBack = [&] {
        putBackCell(PickSlipGrid, row, cCode, PickSlipGrid->cellText(row, cID).isEmpty() ? QString() : rowCode);
    };
    if (typed.isEmpty() || !db()) {
        // The row keeps its food until it is cleared.
        putBack();
        return;
    }
    std::optional<InOutLine> food;
    try {
        // The same setting that chooses what the column shows decides how the typed text is
        // understood: as an ID with 0, as a code otherwise.
        food = FoodForCode(*db(), typed, codeno());
    } catch (const std::exception &e) {
        ReportDbError(e);
        putBack();
        return;
    }
    if (!food) {
        // The cell is put right before the message, so the grid behind the warning already shows
        // the old code. The message itself uses the typed text kept above.
        putBack();
        ShowWarning(QStringLiteral("%1行目の材料コード「%2」は登録されていません。").arg(row).arg(typed));
        return;
    }
    // A code typed while the list is narrowed to a class is looked up in every class.
    if (!SelectPanel->classCode().isEmpty()) {
        SelectPanel->setClassCode(QString());
        openFoodList();
    }
    writeFood(row, *food);
}

void TfmPickSlip::PutFoodInRow(int row, int foodId)
{
    // Valid rows run from 1 to rowCount() - 1, row 0 being the titles.
    if (!db() || row < 1 || row >= PickSlipGrid->rowCount())
        return;
    std::optional<InOutLine> food;
    try {
        food = FoodForLine(*db(), foodId);
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    // The food is looked up before the edit begins, so an unknown food or a failed query does not
    // put the slip into edit state.
    if (!food || !beginEdit())
        return;
    writeFood(row, *food);
}

void TfmPickSlip::PutListFoodInRow()
{
    const int id = SelectPanel->currentFoodID();
    if (id <= 0 || m_readOnly || !sessionHasRecord())
        return;
    // With the title row or no row current, the food goes into row 1.
    const int row = std::max(1, PickSlipGrid->currentRow());
    PutFoodInRow(row, id);
    // The cursor goes on to the incoming quantity, except on the last row, where the current cell
    // stays as it is.
    if (row < PickSlipGrid->rowCount() - 1)
        PickSlipGrid->setCurrentCell(row, cIn);
    PickSlipGrid->setFocus();
}

void TfmPickSlip::PickFoodByDialog(int row, bool clearFilters)
{
    if (!probe() || m_readOnly || !sessionHasRecord() || row < 1 || row >= PickSlipGrid->rowCount())
        return;
    TfmCostDlg &dialog = SharedCostDlg(services());
    // The space key asks for cleared filters, the cell's button does not. The dialog instance is
    // shared, so its mode is also set at each use.
    if (clearFilters)
        dialog.ClearFilters();
    dialog.setMode(TCostDlgMode::PickSlip);
    // The dialog can be accepted with something other than a food; that is treated like a cancel.
    if (runDialog(dialog) != QDialog::Accepted || dialog.picked() != TfmCostDlg::Picked::Food)
        return;
    PutFoodInRow(row, int(dialog.pickedFood().ID));
}

void TfmPickSlip::N3Click()
{
    const int row = PickSlipGrid->currentRow();
    if (row < 1 || !beginEdit())
        return;
    // The rows pushed down get new line numbers, because ShownSlip numbers lines by row.
    PickSlipGrid->insertLine(row);
}

void TfmPickSlip::N6Click()
{
    const int row = PickSlipGrid->currentRow();
    if (row < 1 || !beginEdit())
        return;
    PickSlipGrid->deleteLine(row, GridRows);
}

void TfmPickSlip::N7Click()
{
    const int row = PickSlipGrid->currentRow();
    if (row < 1 || !beginEdit())
        return;
    // The emptied row stays in place, so the lines below it keep their numbers.
    PickSlipGrid->clearRow(row);
}

void TfmPickSlip::N2Click()
{
    if (!probe() || !db() || m_readOnly || !sessionHasRecord())
        return;
    // The foods are read before beginEdit, so a failed query leaves the slip unedited. The inner
    // block gives the wait cursor up before the edit starts.
    QList<InOutLine> foods;
    {
        WaitCursor wait;
        try {
            foods = MarkedFoods(*db());
        } catch (const std::exception &e) {
            ReportDbError(e);
            return;
        }
    }
    if (!beginEdit())
        return;
    const PageFill filling(*this);
    PickSlipGrid->setUpdatesEnabled(false);
    // The grid only grows here: 150 foods need 151 rows with the title row, while a shorter list
    // leaves the row count alone.
    if (foods.size() + 1 > PickSlipGrid->rowCount())
        PickSlipGrid->setRowCount(int(foods.size()) + 1);
    // The foods overwrite the rows from 1 on; rows after the last food keep their contents.
    for (int i = 0; i < foods.size(); ++i) {
        const int row = i + 1;
        writeFood(row, foods[i]);
        // writeFood does not touch these cells, and what they held belonged to the food that was
        // on the row before.
        for (int c : {cIn, cOut, cNote})
            PickSlipGrid->setCellText(row, c, QString());
    }
    PickSlipGrid->setUpdatesEnabled(true);
}

// --- The food list -------------------------------------------------------------------------------

void TfmPickSlip::openFoodList()
{
    if (!db())
        return;
    const int code = codeno();
    // The code column is redone only when the setting differs from the one last applied. This
    // comes before the list opens, so grid and list show foods by the same kind of code.
    if (code != m_codeno) {
        m_codeno = code;
        applyCodeColumn();
    }
    FoodListFilter filter;
    filter.selectSort = services().settings.readInteger(Whole, QStringLiteral("SelectSort"), 0);
    filter.codeno = code;
    SelectPanel->open(*db(), filter);
}

void TfmPickSlip::applyCodeColumn()
{
    const bool byCode = m_codeno != 0;
    // A copy of the column's settings is changed and set back, so the width, the filter and the
    // rest carry over.
    GridColumn col = PickSlipGrid->columnSpec(cCode);
    col.title = byCode ? QStringLiteral("CODE") : QStringLiteral("ID");
    col.align = (byCode ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    PickSlipGrid->setColumn(cCode, col);
    {
        const PageFill filling(*this);
        // The codes are switched from the hidden cells, without a query and without counting as an
        // edit.
        for (int r = 1; r < PickSlipGrid->rowCount(); ++r)
            if (!PickSlipGrid->cellText(r, cID).isEmpty())
                PickSlipGrid->setCellText(r, cCode, PickSlipGrid->cellText(r, byCode ? cFoodsNo : cID));
    }
    layoutGrids();
}

void TfmPickSlip::layoutGrids()
{
    // The memo column of the list takes what the other columns leave.
    if (DBGrid1->isVisible())
        DBGrid1->setColumnWidth(3, std::max(100, DBGrid1->viewport()->width() - 432));
    // The line grid's columns keep their proportions; the name takes the rest.
    const int design[] = {0, 65, 250, 64, 30, 70, 70, 100};
    const int client = PickSlipGrid->viewport()->width();
    // A grid that is not laid out yet has no width to share; a later call does the work.
    if (client <= 0)
        return;
    // 649 is the sum of the design widths, 30 the row-number column and 8 a reserve. A width of
    // 1336 gives (1336 - 38) / 649 = 2, so the code column becomes 130; below a scale of 1 the
    // columns do not shrink.
    const double scale = std::max(1.0, double(client - 30 - 8) / 649.0);
    // The contents and the unit show their longest text whole ("999999 ケース", "ケース") at
    // any size of the window and font.
    const int padding = 2 * PickSlipGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, PickSlipGrid) + 8;
    // The contents column has a font of its own, so its text is measured with that one and the
    // unit with the grid's.
    const QFontMetrics fixed(PickSlipGrid->columnSpec(cContents).font.value_or(PickSlipGrid->font()));
    const QFontMetrics plain(PickSlipGrid->font());
    const auto least = [&](int c) {
        if (c == cContents)
            return fixed.horizontalAdvance(QStringLiteral("999999 ケース")) + padding;
        if (c == cUnit)
            return plain.horizontalAdvance(QStringLiteral("ケース")) + padding;
        return 0;
    };
    int used = 30;
    // The column constants from cCode to cNote must run in step with the design array, whose entry
    // 0 is not used.
    for (int c = cCode; c <= cNote; ++c) {
        if (c == cName)
            continue;
        const int w = std::max(int(design[c] * scale), least(c));
        PickSlipGrid->setColWidth(c, w);
        used += w;
    }
    // At a scale of 2, and if no minimum widens a column, the others use 828 and the name gets
    // 1336 - 828 - 8 = 500, twice its design width. In a narrow window it keeps 120 and the
    // columns may run past the view.
    PickSlipGrid->setColWidth(cName, std::max(120, client - used - 8));
}

// --- Actions -------------------------------------------------------------------------------------

void TfmPickSlip::OpenByPeriod()
{
    openByPeriod();
}

void TfmPickSlip::eDeleteSlip()
{
    deleteSlip(DeleteQuestion, [this](Db &database) {
        // The deletion gets a copy, so m_edit stays intact. If no stored slip is shown or the list
        // is empty, the copy goes without asRead, the slip as it was read.
        InOutSlipEdit edit = m_edit;
        if (!m_hasRecord || DBGrid1->recordCount() == 0)
            edit.asRead.reset();
        return DeleteInOutSlip(database, edit);
    });
}

void TfmPickSlip::eAddcopyExecute()
{
    if (!probe())
        return;
    if (!services().dm.checkWriteRight())
        return;
    // m_edit is about to be replaced, so open changes must be settled first; if that is refused,
    // the page stays as it is.
    if (!ConfirmSavePending())
        return;
    PageControl1->setCurrentWidget(DetailPage);
    PageControl1->setFocus();
    // The lines are those the page shows, not read again.
    m_edit = CopyInOutSlip(ShownSlip(), QDate::currentDate());
    // The grid is not filled again, as it already shows the copied lines; only the header changes.
    // The red label stays until the copy is saved, cancelled or replaced by another slip.
    m_state = EditState::Insert;
    DetailPage->setEnabled(true);
    showHead();
    addcopypanel->show();
    PickSlipGrid->setCurrentCell(1, cCode);
    updateState();
}

void TfmPickSlip::eRefreshSlip()
{
    if (!probe())
        return;
    // Pending changes are settled before the lists are read again, since the reading can replace
    // the slip shown.
    if (!ConfirmSavePending())
        return;
    SelectPanel->invalidate();
    openFoodList();
    refreshList();
}

void TfmPickSlip::eOptionExecute()
{
    if (runOptionsDialog())
        OpenByPeriod();
}

bool TfmPickSlip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PickSlipGrid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Space on the name opens the picker with its filters cleared.
        if (key->key() == Qt::Key_Space && !PickSlipGrid->isEditing() && PickSlipGrid->currentColumn() == cName) {
            PickFoodByDialog(PickSlipGrid->currentRow(), true);
            return true;
        }
        // Other keys go on to the grid itself but not to the base window's filter. Space is left
        // alone while a cell is being edited, where it is ordinary text.
        return false;
    }
    // Events of this input field in the food list bypass the base window's filter and reach the
    // field unchanged.
    if (watched == SelectPanel->DB_Shouhin)
        return false;
    return TSlipWindow::eventFilter(watched, event);
}

void TfmPickSlip::done(int result)
{
    TSlipWindow::done(result);
}
