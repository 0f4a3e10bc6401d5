// How the purchase slip window is put together: the tool bar and what its actions start, the list
// page, the slip page with the header, the food list, the line and totals grids with their menu, and
// how the grids follow the window's width. What the header and the lines do is in
// SiireSlipWindowHeader.cpp and SiireSlipWindowLines.cpp.
#include "purchasing/ui/SiireSlipWindow.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "masters/ui/FoodListPanel.h"
#include "print/ui/PrintDialog.h"
#include "purchasing/PurchaseList.h"
#include "purchasing/ui/SiireSlipWindowParts.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/EnterMoves.h"
#include "widgets/ui/GridClipboard.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/TextBox.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SiireSlipParts;

// Creates the widgets first and connects the header's reactions last. No slip is read here; the
// boxes stay without data until the loading methods fill them.
void TfmSiireSlip::buildUi()
{
    // The frame's tool bar with the window's actions, as words: メール before 更新, then 再計算 and
    // オプション before 印刷.
    eMail = addToolAction("eMail", QStringLiteral("メール"), QString(), QStringLiteral("信"));
    ToolBar1->insertAction(eRefresh, eMail);
    eCalc = addToolAction("eCalc", QStringLiteral("再計算"), QString(), QStringLiteral("計"));
    eOption = addOptionsAction();
    useWordToolBar();

    // 新規, 保存, ｷｬﾝｾﾙ, 削除, 更新 and 印刷 of a purchase slip are the window's own.
    for (QAction *a : {eAdd, ePost, eCancel, eDelete, eRefresh, ePrint})
        disconnect(a, &QAction::triggered, nullptr, nullptr);
    // The window's own connections have to come after the loop above, which cuts everything from
    // these signals. Without that cut one click would run the frame's routine as well as this one.
    connect(eAdd, &QAction::triggered, this, [this] { NewSlip(); });
    connect(ePost, &QAction::triggered, this, [this] {
        // In Browse state there is no edit to save, so the button does nothing.
        if (probe() && m_state != EditState::Browse)
            SaveSlip();
    });
    connect(eCancel, &QAction::triggered, this, [this] { CancelEdit(); });
    connect(eDelete, &QAction::triggered, this, [this] {
        if (probe())
            DeleteSlip();
    });
    connect(eMail, &QAction::triggered, this, [this] { MailOrderSheet(); });
    connect(eRefresh, &QAction::triggered, this, [this] {
        // A pending edit is settled before the list is read again; when that is refused, nothing
        // is refreshed.
        if (!probe() || !ConfirmSavePending())
            return;
        m_foodListKey.clear();
        OpenByPeriod();
    });
    connect(eCalc, &QAction::triggered, this, [this] {
        if (PageControl1->currentWidget() == DetailPage)
            RecalcSlip();
    });
    connect(eOption, &QAction::triggered, this, [this] { eOptionExecute(); });
    connect(ePrint, &QAction::triggered, this, [this] {
        // The pending edit is settled and the period read again before printing, so that the
        // record count below is taken from the slips as stored.
        if (!probe() || !db() || !ConfirmSavePending())
            return;
        OpenByPeriod();
        if (DBGrid1->recordCount() == 0) {
            ShowWarning(QStringLiteral("印刷するデータはありません。"));
            return;
        }
        TfmPrintDlg *dialog = services().printDlg;
        if (!dialog)
            return;
        IniFile &ini = services().settings;
        // 0 stands for the slip list and 1 for the order sheet, in the order of the list given to
        // ShowReports. Choosing the order sheet writes 1 below, and the next print starts with it.
        const int index = ini.readInteger(QStringLiteral("PRINT"), QStringLiteral("仕入伝票"), 0, 0, 1);
        dialog->ShowReports({SlipListReport, OrderSheetReport}, index);
        ini.writeInteger(QStringLiteral("PRINT"), QStringLiteral("仕入伝票"), OrderSheetReport == dialog->Settings().Report ? 1 : 0);
    });

    // List page
    DBGridEx1 = DBGrid1;
    // Column 8, counted from 0, is the payment mark Inn at the end of listColumns. The number must
    // follow when columns are added or moved there.
    DBGrid1->setDrawCellHandler([](QPainter &p, const QRect &rect, int, int col, const QVariant &value, bool) {
        if (col != 8 || value.toString().isEmpty())
            return false;
        // The painter is saved and restored so that the red pen does not carry over into what is
        // drawn next.
        p.save();
        p.setPen(Qt::red);
        p.drawText(rect, Qt::AlignCenter, value.toString());
        p.restore();
        return true;
    });

    // Slip page
    auto *slipLayout = new QVBoxLayout(DetailPage);
    // One panel holds the whole header, so that showPaymentState can lock it with a single call.
    HeaderPanel = new QWidget;
    auto *h = new QGridLayout(HeaderPanel);
    SuppCode = new QLineEdit;
    SuppCode->setObjectName(QStringLiteral("SuppCode"));
    SuppCode->setMaximumWidth(90);
    // Supplier codes are upper-case letters and digits.
    SuppCode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Z]*")), SuppCode));
    DB_SiireName = new QComboBox;
    DB_SiireName->setMinimumWidth(240);
    // The header's dates move one another (order and arrival, closing and payment): only a
    // finished date does, never a half-typed one.
    auto date = [] {
        auto *d = new DateBox;
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        d->setCalendarPopup(true);
        return d;
    };
    HachuDate = date();
    SiireDate = date();
    SimeDate = date();
    SihaDate = date();
    Fix_0 = new QComboBox;
    // The position of an item is the deal kind itself: the index is compared with
    // PurchaseDealKind::Cash, set from the supplier's Fix_0 and tested as 0, 1 and 2. Another
    // order would change the meaning of stored values.
    Fix_0->addItems({QStringLiteral("現金仕入"), QStringLiteral("掛（都度支払）"), QStringLiteral("掛（締め支払）")});
    Zei = new QComboBox;
    // Here too the index is the value, compared with the PurchaseTaxMode constants and set from
    // Taxjob.
    Zei->addItems({QStringLiteral("税込"), QStringLiteral("税抜(伝票計)"), QStringLiteral("税抜(請求計)")});
    SiireNo = new QLabel;
    SiireNo->setMinimumWidth(70);
    ProsMsg = new QLabel;
    QFont bold = ProsMsg->font();
    bold.setBold(true);
    ProsMsg->setFont(bold);
    ePros = new QAction(QStringLiteral("状態"), this);
    ePros->setToolTip(QStringLiteral("伝票状態"));
    ProsButton = new QToolButton;
    // The button takes its text, tool tip and enabled state from the action, so code that enables
    // ePros, such as showSlipStatus, need not touch the button.
    ProsButton->setDefaultAction(ePros);
    connect(ePros, &QAction::triggered, this, [this] { PressStatusButton(); });
    SupplierLabel = new QLabel(QStringLiteral("仕入先"));
    SupplierLabel->setObjectName(QStringLiteral("SupplierLabel"));
    // A QLabel has no click signal, so its mouse events are caught in eventFilter.
    SupplierLabel->installEventFilter(this);
    h->addWidget(SupplierLabel, 0, 0);
    h->addWidget(SuppCode, 0, 1);
    h->addWidget(DB_SiireName, 0, 2, 1, 3);
    h->addWidget(new QLabel(QStringLiteral("伝票番号")), 0, 5);
    h->addWidget(SiireNo, 0, 6);
    h->addWidget(ProsMsg, 0, 7);
    h->addWidget(ProsButton, 0, 8);
    h->addWidget(new QLabel(QStringLiteral("発注日")), 1, 0);
    h->addWidget(HachuDate, 1, 1);
    h->addWidget(new QLabel(QStringLiteral("入荷日")), 1, 2);
    h->addWidget(SiireDate, 1, 3);
    h->addWidget(new QLabel(QStringLiteral("取引区分")), 1, 4);
    h->addWidget(Fix_0, 1, 5);
    h->addWidget(new QLabel(QStringLiteral("消費税")), 1, 6);
    h->addWidget(Zei, 1, 7, 1, 2);
    h->addWidget(new QLabel(QStringLiteral("締め日")), 2, 0);
    h->addWidget(SimeDate, 2, 1);
    h->addWidget(new QLabel(QStringLiteral("支払日")), 2, 2);
    h->addWidget(SihaDate, 2, 3);
    h->setColumnStretch(9, 1);
    slipLayout->addWidget(HeaderPanel);

    Splitter1 = new QSplitter(Qt::Horizontal);
    FoodPanel = new QWidget;
    auto *fl = new QVBoxLayout(FoodPanel);
    fl->setContentsMargins(0, 0, 0, 0);
    SupFoods = new QCheckBox(QStringLiteral("仕入先ごとに表示"));
    FoodList = new FoodListPanel;
    // DB_Bunrui, BunruiButton and DB_Shouhin are shortcuts to widgets that belong to the food list
    // panel.
    DB_Bunrui = FoodList->DB_Bunrui;
    BunruiButton = FoodList->BunruiButton;
    // Enter on the slip page never presses 分類.
    BunruiButton->setAutoDefault(false);
    DB_Shouhin = FoodList->DB_Shouhin;
    fl->addWidget(SupFoods);
    fl->addWidget(FoodList, 1);
    Splitter1->addWidget(FoodPanel);
    auto *gridPanel = new QWidget;
    auto *gl = new QVBoxLayout(gridPanel);
    gl->setContentsMargins(0, 0, 0, 0);
    SireGrid1 = new StringGrid;
    SireGrid1->setObjectName(QStringLiteral("SireGrid1"));
    SireGrid2 = new StringGrid;
    SireGrid2->setObjectName(QStringLiteral("SireGrid2"));
    gl->addWidget(SireGrid1, 1);
    gl->addWidget(SireGrid2);
    auto *bottom = new QHBoxLayout;
    ProsMsg01 = new QLabel;
    ProsMsg02 = new QLabel;
    for (QLabel *l : {ProsMsg01, ProsMsg02}) {
        l->setFont(bold);
        l->setMinimumWidth(60);
        l->setAlignment(Qt::AlignCenter);
    }
    DB_Memo = new QLineEdit;
    DB_Memo->setObjectName(QStringLiteral("DB_Memo"));
    SetTextRule(DB_Memo, {}, 120);
    bottom->addWidget(ProsMsg01);
    bottom->addWidget(ProsMsg02);
    bottom->addSpacing(20);
    bottom->addWidget(new QLabel(QStringLiteral("備考")));
    bottom->addWidget(DB_Memo, 1);
    gl->addLayout(bottom);
    Splitter1->addWidget(gridPanel);
    // With stretch 0 against 1, a wider window gives its extra width to the grids and the food
    // list keeps the width the user set.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setChildrenCollapsible(false);
    // A stored width under 40 is raised to 40, so that the panel cannot start out too narrow to be
    // seen and dragged.
    m_panelWidth = std::max(40, services().settings.readInteger(QStringLiteral("SiireSlip"),
                                                                QStringLiteral("SelectPanelWidth"), 240));
    Splitter1->setSizes({m_panelWidth, 900});
    // Dragging the handle changes the viewport of the line grid, so the columns are worked out
    // again after the new panel width is noted.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        m_panelWidth = Splitter1->sizes().value(0, m_panelWidth);
        layoutGrids();
    });
    slipLayout->addWidget(Splitter1, 1);
    // Has to wait until here: buildGrids works on both grids and on HeaderPanel.
    buildGrids();

    // Reactions of the header
    connect(SuppCode, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when the box merely loses the focus, so the code below must
        // cope with an unchanged text.
        if (m_showing || m_readOnly || !db())
            return;
        const QString code = SuppCode->text().trimmed();
        std::optional<qint64> found;
        try {
            DbQuery q(*db(), QStringLiteral("SELECT ID FROM Supplier WHERE SupplierNo = ?"));
            q.bind(0, code);
            if (q.first())
                found = q.int64(0);
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
        const std::optional<SupplierTerms> current = supplierTerms(m_edit.slip.head.SupplierID);
        // An unregistered code, or a failed query, puts the number of the slip's own supplier
        // back, or empties the box when the slip has none.
        if (!found) {
            const PageFill filling(*this);
            SuppCode->setText(current ? current->SupplierNo : QString());
            return;
        }
        // Choosing a supplier resets the deal kind and tax mode to its terms. Leaving the box with
        // the same code must not do that to a slip whose terms were changed by hand.
        if (!current || *found != current->ID)
            ChooseSupplier(*found);
    });
    // activated comes only from the user's pick, not from setCurrentIndex. It also comes when the
    // same entry is picked again, and then the supplier's terms are applied afresh.
    connect(DB_SiireName, &QComboBox::activated, this, [this](int index) {
        if (!m_showing && !m_readOnly)
            ChooseSupplier(DB_SiireName->itemData(index).toLongLong());
    });
    connect(Fix_0, &QComboBox::activated, this, [this](int index) { ChooseDealKind(index); });
    connect(Zei, &QComboBox::activated, this, [this](int index) { ChooseTaxMode(index); });
    // Unlike activated, dateChanged is also sent when code sets a date. Without the m_showing
    // test, filling the page would move the other dates and mark the slip as edited.
    connect(HachuDate, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (!m_showing)
            ChangeOrderDate(d);
    });
    connect(SiireDate, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (!m_showing)
            ChangeArrivalDate(d);
    });
    connect(SimeDate, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (!m_showing)
            ChangeClosingDate(d);
    });
    // The payment date moves no other date and enters no calculation here, so the slip is only
    // marked as edited.
    connect(SihaDate, &QDateEdit::dateChanged, this, [this] {
        if (!m_showing)
            markEdited();
    });
    // textEdited is sent for typing but not for setText, so this one needs no m_showing test.
    connect(DB_Memo, &QLineEdit::textEdited, this, [this] { markEdited(); });
    // toggled is sent for setChecked too; the test keeps a box set by code from being written back
    // to the settings.
    connect(SupFoods, &QCheckBox::toggled, this, [this](bool on) {
        if (m_showing)
            return;
        services().settings.writeBool(QStringLiteral("SiireSlip"), QStringLiteral("SupFoods"), on);
        openFoodList();
    });
    connect(FoodList, &FoodListPanel::filterChanged, this, [this] { openFoodList(); });
    connect(FoodList, &FoodListPanel::foodActivated, this, [this] { PutListFoodInRow(); });
    // A page that is not shown may not have its final size yet, so the widths are worked out again
    // when the page changes.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { layoutGrids(); });
}

// The last three columns have no field of their own: each is calculated from Fix_0, CardID, Paid
// and SimeDate of the row. The query of the list must therefore deliver these fields although no
// column shows them.
std::vector<DataColumn> TfmSiireSlip::listColumns() const
{
    auto mark = [](const char *which) {
        // The pointer is kept in the returned function, which outlives this call. That holds
        // because the callers pass string literals.
        return [which](const DataGrid &g, int row) -> QVariant {
            // A null deal kind is passed as -1, since 0 would make it a cash purchase.
            const PurchaseMarks m = PurchaseMarksOf(g.value(row, QStringLiteral("Fix_0")).isNull()
                                                        ? -1
                                                        : DbValue::toInt(g.value(row, QStringLiteral("Fix_0"))),
                                                    !g.value(row, QStringLiteral("CardID")).isNull(),
                                                    DbValue::toInt(g.value(row, QStringLiteral("Paid"))) != 0,
                                                    DbValue::toDate(g.value(row, QStringLiteral("SimeDate"))));
            const QString w = QString::fromLatin1(which);
            // Any name other than Bay and Sei ends in the Inn mark.
            return w == u"Bay" ? m.Bay : w == u"Sei" ? m.Sei : m.Inn;
        };
    };
    // Two positions are used by number elsewhere: layoutGrids widens column 3, the supplier's
    // name, and the draw handler in buildUi paints column 8 red.
    return {
        DataColumn(QStringLiteral("HachuDate"), QStringLiteral("発注日"), 80, FieldKind::Date).centred(),
        DataColumn(QStringLiteral("SiireDate"), QStringLiteral("入荷日"), 80, FieldKind::Date).centred(),
        DataColumn(QStringLiteral("SiireNo"), QStringLiteral("伝票番号"), 80, FieldKind::Integer),
        DataColumn(QStringLiteral("SupplierName"), QStringLiteral("仕入先名"), 403),
        DataColumn(QStringLiteral("SumTotal"), QStringLiteral("合計金額"), 100, FieldKind::Money).masked(QStringLiteral("#,##0")),
        DataColumn(QStringLiteral("Card"), QStringLiteral("伝票"), 45).centred(),
        DataColumn(QStringLiteral("Bay"), QStringLiteral("取引"), 45).centred().calculated(mark("Bay")),
        DataColumn(QStringLiteral("Sei"), QStringLiteral("請求"), 45).centred().calculated(mark("Sei")),
        DataColumn(QStringLiteral("Inn"), QStringLiteral("支払"), 45).centred().calculated(mark("Inn")),
    };
}

// Starts from fixed base widths each time, so repeated calls do not add up. In the list the
// columns take 923 pixels and 9 are kept spare, which makes the 932: a viewport of 1100 gives the
// name 403 + 1100 - 932 = 571, and one below 932 leaves it at 403.
void TfmSiireSlip::layoutGrids()
{
    // The list: the supplier's name takes what the other columns leave.
    DBGrid1->setColWidth(3, std::max(403, 403 + DBGrid1->viewport()->width() - 932));
    // The detail grid: its columns grow with the grid by one factor, the name takes the rest.
    const int client = SireGrid1->viewport()->width();
    // 441 is the sum of the growing base widths, 221 + 70 + 70 + 80. Up to a width of 687 the
    // factor is 0; at 1128 it is 1, so that a price column of 70 becomes 140 and the amount column
    // of 80 becomes 160.
    const double f = std::max(0.0, double(client - 687) / 441.0);
    const auto grown = [f](int base) { return int(base * (1.0 + f)); };
    // One width for each column from cCode to cAmount, in the order of the enum, because the loop
    // below looks them up by c - cCode.
    const int widths[] = {60, grown(221), 70, grown(70), 40, 36, grown(70), grown(80)};
    // The row numbers stand left of the viewport, outside its width.
    int used = 0;
    // At a width of 1128 the columns add up to 1088, and the name then gets 442 + 1128 - 1088 - 9
    // = 473. At 600 they add up to 647 and the name shrinks to 221 + 600 - 647 - 9 = 165; it never
    // goes below 120.
    for (int c = cCode; c <= cAmount; ++c) {
        SireGrid1->setColWidth(c, widths[c - cCode]);
        used += widths[c - cCode];
    }
    // In a narrow window the name gives way first, so that the amounts stay in sight.
    SireGrid1->setColWidth(cName, std::max(120, widths[cName - cCode] + client - used - 9));
    // The totals row lines up under the amounts.
    const int price = SireGrid1->colWidth(cPrice);
    const int amount = SireGrid1->colWidth(cAmount);
    SireGrid2->setColWidth(2, price);
    SireGrid2->setColWidth(3, price);
    SireGrid2->setColWidth(5, price);
    SireGrid2->setColWidth(4, amount);
    SireGrid2->setColWidth(6, amount);
    // The remark takes the rest of the row, so that the figures and 合計 stay in sight at any width.
    const int rest = SireGrid2->viewport()->width() - SireGrid2->colWidth(0) - 3 * price - 2 * amount;
    // With a viewport of 800, a first column of 32, prices of 70 and amounts of 80, the remark
    // gets 800 - 32 - 210 - 160 = 398. At 500 only 98 would be left, so it takes the minimum of
    // 120.
    SireGrid2->setColWidth(1, std::max(120, rest));
}

void TfmSiireSlip::buildGrids()
{
    // Read once while the grid is built; it decides the heading of the first column and whether
    // its entries stand on the right as numbers.
    const bool byCode = iniInt("Whole", "codeno", 0) != 0;
    std::vector<GridColumn> cols(ColCount);
    cols[0] = GridColumn(QStringLiteral("#"), 32);
    cols[cCode] = GridColumn(byCode ? QStringLiteral("CODE") : QStringLiteral("ID"), 60).text(14).noInputMethod();
    // The "…" button opens the ingredient picker; the name itself is never typed.
    cols[cName] = GridColumn(QStringLiteral("材料名"), 221).ellipsis(true);
    cols[cContents] = GridColumn(QStringLiteral("内容量"), 70);
    cols[cQuantity] = GridColumn(QStringLiteral("数量"), 70).text(12, KeyFilters::Decimal).masked(QStringLiteral("###.###")).right().noInputMethod();
    cols[cUnit] = GridColumn(QStringLiteral("単位"), 40);
    cols[cCheck] = GridColumn(QStringLiteral("検品"), 36).check();
    cols[cPrice] = GridColumn(QStringLiteral("単価"), 70).text(14, KeyFilters::Decimal).numeric(NumberKind::Money).masked(QStringLiteral("#,###")).right().noInputMethod();
    cols[cAmount] = GridColumn(QStringLiteral("金額"), 80).masked(QStringLiteral("#,###")).right();
    // The hidden columns carry values of the line that the user does not see; repriceForTaxMode,
    // for one, writes the net price there. The eight names follow the enum from cPerUnit to
    // cFoodsNo.
    const char16_t *hidden[] = {u"容量", u"返品", u"値引", u"税抜単価", u"税抜金額", u"課税", u"FoodsID", u"FoodsNo"};
    for (int c = cPerUnit; c < ColCount; ++c)
        cols[c] = GridColumn(QString::fromUtf16(hidden[c - cPerUnit])).hidden();
    if (!byCode)
        cols[cCode].right();
    SireGrid1->setColumns(cols);
    SireGrid1->setRowCount(MinRowCount);
    // The column numbers in these two tables are the Col values written out, such as 4 for
    // cQuantity and 7 for cPrice, so a change to the enum has to be carried over here.
    SireGrid1->setEnterMoves(1, {{1, 3, 4, false}, {4, 8, 1, true}});
    SireGrid1->setEnterMoves(2, {{1, 1, 2, false}, {2, 3, 4, false}, {4, 5, 6, false}, {6, 6, 7, false}, {7, 8, 1, true}});
    // Asked anew for each cell, so a change of m_readOnly counts without building the grid again.
    // The name column is let through because its button has to work.
    SireGrid1->setEditPredicate([this](int, int col) { return !m_readOnly && col != cContents && col != cUnit && col != cAmount; });
    connect(SireGrid1, &StringGrid::cellEdited, this, [this](int row, int col, const QString &old) { onCellEdited(row, col, old); });
    // Moving a row changes only the order of the lines, so the slip is marked as edited without a
    // new calculation.
    connect(SireGrid1, &StringGrid::rowMoved, this, [this] { markEdited(); });
    // The picker follows the check box of the food list, so both offer the foods of the same
    // suppliers.
    connect(SireGrid1, &StringGrid::ellipsisClicked, this, [this](int row, int) { PickFoodByDialog(row, SupFoods->isChecked()); });
    SireGrid1->installEventFilter(this);
    // Enter in the header takes what was typed and goes on to the next box.
    MoveOnEnterWithin(HeaderPanel, [this](bool next) { focusNextPrevChild(next); });

    // Seven columns in sight and ten hidden ones. Only the remark can be entered; the other
    // figures in sight cannot be selected.
    std::vector<GridColumn> totals(17);
    totals[0] = GridColumn(QString(), 32);
    // The list starts empty here; readChoices supplies the phrases.
    totals[1] = GridColumn(QStringLiteral("摘要"), 263).list({}, 40);
    totals[2] = GridColumn(QStringLiteral("(返品額)"), 70).masked(QStringLiteral("#,##0")).right().unselectable();
    totals[3] = GridColumn(QStringLiteral("(値引額)"), 70).masked(QStringLiteral("#,##0")).right().unselectable();
    // The titles of columns 4 and 5 are only starting values: showTotalsCaptions replaces them
    // according to the tax mode.
    totals[4] = GridColumn(QStringLiteral("税込金額"), 80).masked(QStringLiteral("#,##0")).right().unselectable();
    totals[5] = GridColumn(QStringLiteral("外税"), 70).masked(QStringLiteral("#,##0")).right().unselectable();
    totals[6] = GridColumn(QStringLiteral("合　計"), 80).masked(QStringLiteral("#,##0")).right().unselectable();
    // Columns 7 and 16 carry the same heading, so the hidden totals have to be told apart by
    // number, not by title.
    const char16_t *hiddenTotals[] = {u"消費税", u"税抜合計", u"数量合計", u"行数", u"課税10％合計", u"課税８％合計",
                                      u"非課税", u"Tax1", u"Tax2", u"消費税"};
    for (int c = 7; c < 17; ++c)
        totals[c] = GridColumn(QString::fromUtf16(hiddenTotals[c - 7])).hidden();
    SireGrid2->setColumns(totals);
    SireGrid2->setRowNumbers(false);
    // Row 0 is the heading and row 1 holds the figures, which is why showTotalsCaptions writes
    // into row 1.
    SireGrid2->setRowCount(2);
    // The fixed height leaves all spare height to the line grid above.
    SireGrid2->setFixedHeight(SireGrid2->defaultRowHeight() * 2 + 8);
    connect(SireGrid2, &StringGrid::cellEdited, this, [this](int, int col, const QString &) {
        if (col == 1)
            markEdited();
    });
    // A phrase picked from the list counts as an edit like a typed one, and the focus goes on to
    // the memo box.
    connect(SireGrid2, &StringGrid::itemPicked, this, [this] {
        markEdited();
        DB_Memo->setFocus();
    });

    PopupMenu2 = new QMenu(this);
    mInsertRow = PopupMenu2->addAction(QStringLiteral("行挿入"), this, [this] { InsertRow(); });
    mDeleteRow = PopupMenu2->addAction(QStringLiteral("行削除"), this, [this] { DeleteRow(); });
    mClearRow = PopupMenu2->addAction(QStringLiteral("行クリア"), this, [this] { ClearRow(); });
    mFillAll = PopupMenu2->addAction(QStringLiteral("材料一括入力"), this, [this] { FillAllFoods(); });
    mSireNote = PopupMenu2->addAction(QStringLiteral("仕入摘要"), this, [this] { OpenSireNote(); });
    // The entry is hidden when there is no registry or the window it opens is not registered
    // there.
    mSireNote->setVisible(services().registry && services().registry->has(QStringLiteral("TfmClsSiireNote")));
    // The main window's cut, copy and paste, on the detail grid's cell.
    QAction *clipSep = PopupMenu2->addSeparator();
    // These actions are bound to the line grid, so the handler below hides them when the menu
    // opens on the totals grid.
    const GridClipboardActions clip = MakeGridClipboardActions(SireGrid1, PopupMenu2);
    PopupMenu2->addActions({clip.cut, clip.copy, clip.paste});
    const QList<QAction *> clipActions{clipSep, clip.cut, clip.copy, clip.paste};
    for (StringGrid *g : {SireGrid1, SireGrid2}) {
        // Qt sends customContextMenuRequested only under this policy.
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        // The grid pointer and the action list are captured by value, because both are locals that
        // are gone when the menu is opened.
        connect(g, &QWidget::customContextMenuRequested, this, [this, g, clipActions](const QPoint &pos) {
            const bool detail = g == SireGrid1;
            // A user who may only read is offered no row command.
            mInsertRow->setEnabled(detail && !m_readOnly);
            mDeleteRow->setEnabled(detail && !m_readOnly);
            mClearRow->setEnabled(detail && !m_readOnly);
            // Unlike the three row commands, this one is also offered on the totals grid.
            mFillAll->setEnabled(!m_readOnly);
            for (QAction *a : clipActions)
                a->setVisible(detail);
            // For a scrolling widget the position is given in viewport coordinates, so it is the
            // viewport that maps it to the screen.
            PopupMenu2->popup(g->viewport()->mapToGlobal(pos));
        });
    }
}
