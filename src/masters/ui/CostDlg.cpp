/*
 * Lets the user pick a food or, in CostSheet mode, a cost sheet from filtered lists on two tabs.
 * Each showing resets the pick, fills the lookups again and reads the list of the current page;
 * after that a filter, a search or a change of tab goes through OpenLists, which reads the rows
 * into m_foods or m_sheets and fills the grid from them. Btn_OKClick turns the grid's cursor row
 * back into an entry of those lists and leaves it in m_picked with m_pickedFood or m_pickedSheet.
 * m_filling marks page changes made by the code, so that they do not start a reading of their own.
 */
#include "masters/ui/CostDlg.h"

#include "common/Conversions.h"
#include "common/EnvOption.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "masters/Food.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QComboBox *lookup(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setMinimumWidth(160);
    return c;
}

// Fills a lookup with an empty first entry (no choice) and the rows of sql (key, name), keeping the
// key that was chosen when it is still there.
void fillLookup(QComboBox *combo, Db *db, const QString &sql)
{
    const QVariant chosen = combo->currentData();
    combo->clear();
    combo->addItem(QString(), QVariant());
    if (db) {
        try {
            DbQuery q(*db, sql);
            q.exec();
            while (q.next())
                combo->addItem(q.text(1), q.value(0));
        } catch (const DbError &) {
            // a lookup that cannot be read offers no choice
        }
    }
    // findData gives -1 when the key is gone from the rows, and the next line turns that into 0,
    // the empty entry. The match is by key, so an entry that was renamed stays chosen.
    const int at = chosen.isValid() ? combo->findData(chosen) : 0;
    combo->setCurrentIndex(std::max(0, at));
}

StringGrid *listGrid(QWidget *parent, const char *name, const std::vector<GridColumn> &columns)
{
    auto *g = new StringGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->setColumns(columns);
    g->setRowNumbers(false);
    g->setFixedCols(0);
    g->setReadOnly(true);
    g->setRowSelect(true);
    g->setRowCount(2);
    return g;
}

// Entry 0 stands for no choice and an index of -1 for a combo without entries; both give an empty
// text, which filter turns into 0 for the supplier.
QString key(const QComboBox *combo)
{
    return combo->currentIndex() > 0 ? combo->currentData().toString() : QString();
}

} // namespace

TfmCostDlg::TfmCostDlg(Services &services, QWidget *parent) : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("fmCostDlg"));
    setWindowTitle(QStringLiteral("素材選択"));
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildFoodPage(), QStringLiteral("仕入材料"));
    PageControl1->addTab(buildSheetPage(), QStringLiteral("仕込素材"));
    StatusLabel = new QLabel(this);
    StatusLabel->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(StatusLabel);
    resize(720, 480);
    // Connected after the tabs were added, because adding the first tab already changes the
    // current page. While the dialog is hidden nothing is read here; showEvent does it when the
    // dialog appears.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        if (!m_filling && isVisible())
            OpenLists(page);
    });
}

TfmCostDlg::~TfmCostDlg() = default;

QWidget *TfmCostDlg::buildFoodPage()
{
    auto *page = new QWidget;
    auto *filters = new QGridLayout;
    DBLookupComboBox4 = lookup(page, "DBLookupComboBox4");
    DBLookupComboBox5 = lookup(page, "DBLookupComboBox5");
    DBLookupComboBox6 = lookup(page, "DBLookupComboBox6");
    Edit2 = new QLineEdit(page);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    filters->addWidget(new QLabel(QStringLiteral("仕入先名"), page), 0, 0);
    filters->addWidget(DBLookupComboBox4, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("分類－１"), page), 0, 2);
    filters->addWidget(DBLookupComboBox5, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("材 料 名"), page), 1, 0);
    filters->addWidget(Edit2, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("分類－２"), page), 1, 2);
    filters->addWidget(DBLookupComboBox6, 1, 3);
    // A choice by the user reads the list at once. activated is not raised by setCurrentIndex, so
    // filling or clearing the lookups starts no query. The typed name takes effect on Enter or
    // with the search button.
    for (QComboBox *c : {DBLookupComboBox4, DBLookupComboBox5, DBLookupComboBox6})
        connect(c, &QComboBox::activated, this, [this] { OpenLists(0); });
    connect(Edit2, &QLineEdit::returnPressed, this, [this] { OpenLists(0); });
    DBGridEx1 = listGrid(page, "DBGridEx1",
                         {GridColumn(QStringLiteral("材料ID"), 60).right(), GridColumn(QStringLiteral("材料名"), 240),
                          GridColumn(QStringLiteral("内容量"), 60).right(), GridColumn(QStringLiteral("単位"), 30).centred(),
                          GridColumn(QStringLiteral("単価"), 70).right().masked(QStringLiteral("#,###")),
                          GridColumn(QStringLiteral("歩留"), 50).right().masked(QStringLiteral("### %"))});
    connect(DBGridEx1, &QTableWidget::cellDoubleClicked, this, [this] { Btn_OKClick(); });
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(filters);
    layout->addWidget(DBGridEx1, 1);
    layout->addWidget(buttonRow(0));
    return page;
}

QWidget *TfmCostDlg::buildSheetPage()
{
    auto *page = new QWidget;
    auto *filters = new QGridLayout;
    DBLookupComboBox2 = lookup(page, "DBLookupComboBox2");
    DBLookupComboBox3 = lookup(page, "DBLookupComboBox3");
    Edit1 = new QLineEdit(page);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    filters->addWidget(new QLabel(QStringLiteral("商品分類"), page), 0, 0);
    filters->addWidget(DBLookupComboBox2, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("商品区分"), page), 0, 2);
    filters->addWidget(DBLookupComboBox3, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("商 品 名"), page), 1, 0);
    filters->addWidget(Edit1, 1, 1);
    for (QComboBox *c : {DBLookupComboBox2, DBLookupComboBox3})
        connect(c, &QComboBox::activated, this, [this] { OpenLists(1); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { OpenLists(1); });
    // The layer comes first here, so the code stands in column 1 and the name in column 2, each
    // one further right than on the food page. SetCodeColumnTitles and ArrangeColumns use these
    // positions as numbers and must follow a change of the order.
    DBGridEx2 = listGrid(page, "DBGridEx2",
                         {GridColumn(QStringLiteral("階層"), 30).right(), GridColumn(QStringLiteral("調書ID"), 60).right(),
                          GridColumn(QStringLiteral("商品名"), 240), GridColumn(QStringLiteral("単位"), 30).centred(),
                          GridColumn(QStringLiteral("単価"), 70).right().masked(QStringLiteral("#,###")),
                          GridColumn(QStringLiteral("歩留"), 50).right().masked(QStringLiteral("### %"))});
    connect(DBGridEx2, &QTableWidget::cellDoubleClicked, this, [this] { Btn_OKClick(); });
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(filters);
    layout->addWidget(DBGridEx2, 1);
    layout->addWidget(buttonRow(1));
    return page;
}

// Called once for each page. The page number ends the object name of each button, so that the two
// rows differ: the ▶ button of the second page is "Nav3_1".
QWidget *TfmCostDlg::buttonRow(int page)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, row);
        b->setObjectName(name + QString::number(page));
        h->addWidget(b);
        return b;
    };
    const char16_t *const arrows[] = {u"|◀", u"◀", u"▶", u"▶|"};
    for (int tag = 1; tag <= 4; ++tag) {
        QPushButton *b = button(QString::fromUtf16(arrows[tag - 1]), QStringLiteral("Nav%1_").arg(tag));
        b->setFixedWidth(36);
        connect(b, &QPushButton::clicked, this, [this, tag] { moveList(tag); });
    }
    h->addStretch();
    connect(button(QStringLiteral("検索"), QStringLiteral("Search")), &QPushButton::clicked, this, [this, page] { OpenLists(page); });
    // ClearFilters works on the page shown, which is the page of the clicked button, and does not
    // read the list itself, so OpenLists has to follow.
    connect(button(QStringLiteral("項目クリア"), QStringLiteral("Clear")), &QPushButton::clicked, this, [this, page] {
        ClearFilters();
        OpenLists(page);
    });
    connect(button(QStringLiteral("ＯＫ"), QStringLiteral("Ok")), &QPushButton::clicked, this, &TfmCostDlg::Btn_OKClick);
    connect(button(QStringLiteral("キャンセル"), QStringLiteral("Cancel")), &QPushButton::clicked, this, &QDialog::reject);
    return row;
}

// Read from the settings at each call, so a changed option needs no new dialog. 0 shows the ID, 1
// the code and 2 the JAN code.
int TfmCostDlg::codeno() const
{
    return ReadEnvOptions(m_services.settings).codeno;
}

// Each statement gives the key first and the name second, as fillLookup expects. Without a
// database just the empty entries remain, and the earlier choices are lost.
void TfmCostDlg::fillLookups()
{
    Db *db = m_services.dm.db();
    m_filling = true;
    fillLookup(DBLookupComboBox4, db, QStringLiteral("SELECT ID, SupplierName FROM Supplier ORDER BY ID"));
    fillLookup(DBLookupComboBox5, db, QStringLiteral("SELECT Code, ClsName FROM ClsFoods1 ORDER BY Code COLLATE ja"));
    fillLookup(DBLookupComboBox6, db, QStringLiteral("SELECT Code, ClsName FROM ClsFoods2 ORDER BY Code COLLATE ja"));
    fillLookup(DBLookupComboBox2, db, QStringLiteral("SELECT BunruiNo, BunruiName FROM ClsMenu ORDER BY BunruiNo COLLATE ja"));
    fillLookup(DBLookupComboBox3, db, QStringLiteral("SELECT KubunNo, KubunName FROM ClsDish ORDER BY KubunNo COLLATE ja"));
    m_filling = false;
}

// Collects the filters of both pages, and OpenLists hands the whole set to the statement of either
// page. An unchosen supplier is 0, an unchosen class an empty text.
CostPickFilter TfmCostDlg::filter() const
{
    CostPickFilter f;
    f.supplierID = key(DBLookupComboBox4).toLongLong();
    f.clsLCode = key(DBLookupComboBox5);
    f.clsMCode = key(DBLookupComboBox6);
    f.foodName = Edit2->text();
    f.bunruiNo = key(DBLookupComboBox2);
    f.kubunNo = key(DBLookupComboBox3);
    f.costName = Edit1->text();
    return f;
}

void TfmCostDlg::ClearFilters()
{
    if (PageControl1->currentIndex() == 0) {
        for (QComboBox *c : {DBLookupComboBox4, DBLookupComboBox5, DBLookupComboBox6})
            c->setCurrentIndex(0);
        Edit2->clear();
    } else {
        for (QComboBox *c : {DBLookupComboBox2, DBLookupComboBox3})
            c->setCurrentIndex(0);
        Edit1->clear();
    }
}

void TfmCostDlg::setSupplierFilter(qint64 supplierId)
{
    // The lists are read first, so that the supplier is there to be chosen before the first showing.
    fillLookups();
    // Entry 0 is the empty choice, so the search starts at 1 and ends at the first match. For an
    // id of 0 or less, or a supplier that is not listed, at stays 0 and no supplier is filtered.
    // showEvent fills the lookups again, and fillLookup then keeps this choice by its key.
    int at = 0;
    for (int i = 1; supplierId > 0 && at == 0 && i < DBLookupComboBox4->count(); ++i)
        if (DBLookupComboBox4->itemData(i).toLongLong() == supplierId)
            at = i;
    DBLookupComboBox4->setCurrentIndex(at);
}

void TfmCostDlg::SetCodeColumnTitles()
{
    const int code = codeno();
    const char16_t *foodTitle = code == 0 ? u"材料ID" : code == 1 ? u"材料ｺｰﾄﾞ" : u"JAN CODE";
    const char16_t *sheetTitle = code == 0 ? u"調書ID" : code == 1 ? u"調書ｺｰﾄﾞ" : u"JAN CODE";
    // A JAN code has up to 13 digits, hence the wider column.
    const int width = code == 2 ? 95 : 60;
    GridColumn food = DBGridEx1->columnSpec(0);
    food.title = QString::fromUtf16(foodTitle);
    food.align = (code == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    food.width = width;
    DBGridEx1->setColumn(0, food);
    GridColumn sheet = DBGridEx2->columnSpec(1);
    sheet.title = QString::fromUtf16(sheetTitle);
    sheet.align = food.align;
    sheet.width = width;
    DBGridEx2->setColumn(1, sheet);
}

// Prepares the dialog afresh, as one dialog serves many uses. Clearing m_picked first means that a
// cancelled showing leaves no earlier pick behind. The lookups have to come before OpenLists,
// because filter reads them.
void TfmCostDlg::showEvent(QShowEvent *event)
{
    m_picked = Picked::None;
    // Hiding the second tab or moving off it can raise currentChanged; the flag keeps that from
    // reading a list before the lookups are filled.
    m_filling = true;
    PageControl1->setTabVisible(1, m_mode == TCostDlgMode::CostSheet);
    if (m_mode != TCostDlgMode::CostSheet)
        PageControl1->setCurrentIndex(0);
    m_filling = false;
    fillLookups();
    SetCodeColumnTitles();
    OpenLists(PageControl1->currentIndex());
    QDialog::showEvent(event);
}

// Reads the list of one page with the present filters, brings that page to the front and writes
// the number of rows below it. Outside CostSheet mode a request for page 1 is served with the
// foods, since the tab of the sheets is hidden then.
void TfmCostDlg::OpenLists(int page)
{
    if (page == 1 && m_mode != TCostDlgMode::CostSheet)
        page = 0;
    Db *db = m_services.dm.db();
    const EnvOptions options = ReadEnvOptions(m_services.settings);
    const CostPickFilter f = filter();
    int rows = 0;
    int leftOut = 0;
    LayerLeftOut byLayer;
    try {
        if (page == 0) {
            m_foods = db ? LoadPickedFoods(*db, FoodPickStatement(f, options.SelectSort, options.codeno)) : std::vector<PickedFood>{};
            rows = int(m_foods.size());
            // The titles and a row for each food, but at least one blank line: 0 foods give 2
            // rows, 5 foods give 6. The rows are cleared because the blank line of an empty list
            // would otherwise keep the text of an earlier one.
            DBGridEx1->setRowCount(std::max(2, rows + 1));
            for (int r = 1; r < DBGridEx1->rowCount(); ++r)
                DBGridEx1->clearRow(r);
            for (int i = 0; i < rows; ++i) {
                const PickedFood &p = m_foods[std::size_t(i)];
                // Entry i of m_foods stands in grid row i + 1. Btn_OKClick finds the entry again
                // by the row number alone, so the grid must keep the order of the list.
                DBGridEx1->setRowTexts(i + 1, {options.codeno == 0 ? QString::number(p.ID) : p.FoodsNo, p.FoodsName,
                                               FormatFloat(p.Number), p.Unit, p.Price.toString(), FormatFloat(p.Yield)});
            }
            if (rows > 0)
                DBGridEx1->setCurrentCell(1, 0);
        } else {
            m_sheets = db ? LoadPickedSheets(*db, ComponentPickStatement(f, m_excluded, options.SelectSort, options.codeno))
                          : std::vector<PickedSheet>{};
            rows = int(m_sheets.size());
            // The counts get the same filter and the same m_excluded as the statement, so that the
            // status text speaks of the list being shown.
            leftOut = db ? CountCycleLeftOut(*db, f, m_excluded) : 0;
            if (db)
                byLayer = CountLayerLeftOut(*db, f, m_excluded);
            DBGridEx2->setRowCount(std::max(2, rows + 1));
            for (int r = 1; r < DBGridEx2->rowCount(); ++r)
                DBGridEx2->clearRow(r);
            for (int i = 0; i < rows; ++i) {
                const PickedSheet &p = m_sheets[std::size_t(i)];
                DBGridEx2->setRowTexts(i + 1, {QString::number(p.FreeInt),
                                               options.codeno == 0 ? QString::number(p.CostNo) : p.GoodsCode, p.CostName,
                                               p.Tani, p.Tanka.toString(), FormatFloat(p.Yield)});
            }
            if (rows > 0)
                DBGridEx2->setCurrentCell(1, 1);
        }
    } catch (const DbError &e) {
        m_services.dm.reportError(e);
    }
    // Without the flag this change of page would call OpenLists again through the currentChanged
    // handler.
    m_filling = true;
    PageControl1->setCurrentIndex(page);
    m_filling = false;
    // The sheets left out are counted, with why: so that the open sheet never contains itself, and
    // for their layer.
    QString status = QStringLiteral("%1 件").arg(rows);
    if (page == 1 && leftOut > 0)
        status += QStringLiteral("（この調書と、これを材料に使う調書の %1 件は、調書が自身を含むことになるため表示していません）")
                      .arg(leftOut);
    if (page == 1 && byLayer.withoutLines > 0)
        status += QStringLiteral("（材料のない調書の %1 件は、構成品にしても材料がないため表示していません）").arg(byLayer.withoutLines);
    if (page == 1 && byLayer.lastLayer > 0)
        status += QStringLiteral("（七層構成品の %1 件は、構成品に使うと７層を超えるため表示していません）").arg(byLayer.lastLayer);
    StatusLabel->setText(status);
    ArrangeColumns();
}

void TfmCostDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    ArrangeColumns();
}

// Gives the name column of each grid the width the other columns leave, less 6, but at least 120.
// With the food columns at 60, 60, 30, 70 and 50 the others take 270, so a viewport 700 wide
// leaves 424 for the name.
void TfmCostDlg::ArrangeColumns()
{
    for (auto [grid, nameCol] : {std::pair{DBGridEx1, 1}, std::pair{DBGridEx2, 2}}) {
        int others = 0;
        for (int c = 0; c < grid->colCount(); ++c)
            if (c != nameCol)
                others += std::max(0, grid->colWidth(c));
        grid->setColWidth(nameCol, std::max(120, grid->viewport()->width() - others - 6));
    }
}

// Moves the cursor within grid rows 1 to rows without wrapping round: with 5 rows, next on row 5
// stays on 5 and previous on row 1 stays on 1. An empty list returns early, so the cursor is not
// moved on the blank line.
void TfmCostDlg::moveList(int tag)
{
    StringGrid *grid = PageControl1->currentIndex() == 0 ? DBGridEx1 : DBGridEx2;
    const int rows = PageControl1->currentIndex() == 0 ? int(m_foods.size()) : int(m_sheets.size());
    if (rows == 0)
        return;
    int row = std::max(1, grid->currentRow());
    switch (tag) {
    case 1: row = 1; break;
    case 2: row = std::max(1, row - 1); break;
    case 3: row = std::min(rows, row + 1); break;
    default: row = rows; break;
    }
    grid->setCurrentCell(row, std::max(0, grid->currentColumn()));
}

void TfmCostDlg::Btn_OKClick()
{
    // Set back first, so that a refused food or a blank line leaves no pick from before.
    m_picked = Picked::None;
    if (PageControl1->currentIndex() == 0) {
        const int i = DBGridEx1->currentRow() - 1;
        if (i >= 0 && i < int(m_foods.size())) {
            const PickedFood &food = m_foods[std::size_t(i)];
            // A cost sheet divides the food's price by its contents and its yield: a food whose
            // stored contents or yield is not above 0 gives no cost, and is refused with the fault
            // the register mends; the picker stays open for another.
            if (m_mode == TCostDlgMode::CostSheet) {
                if (const QStringList faults = FoodCostFaults(food.ID, food.FoodsName, food.Number, food.Yield);
                    !faults.isEmpty()) {
                    ShowWarning(faults.join(u'\n'));
                    return;
                }
            }
            m_pickedFood = food;
            m_picked = Picked::Food;
        }
    } else {
        const int i = DBGridEx2->currentRow() - 1;
        if (i >= 0 && i < int(m_sheets.size())) {
            m_pickedSheet = m_sheets[std::size_t(i)];
            m_picked = Picked::Sheet;
        }
    }
    // Reached also when no listed row was under the cursor. The dialog is then accepted with
    // m_picked still None, so acceptance alone does not tell a caller that something was chosen.
    accept();
}

// One picker is shared, so its filters last from one use to the next. When its parent, the main
// window, deletes it, the QPointer turns null and a later call makes a new one; the delete below
// relies on the same effect.
TfmCostDlg &SharedCostDlg(Services &services)
{
    static QPointer<TfmCostDlg> instance;
    // A run has one set of services; a new set (a database test's next case) gets a new picker.
    if (instance && &instance->services() != &services)
        delete instance.data();
    if (!instance)
        instance = new TfmCostDlg(services, services.mainWindow);
    return *instance;
}
