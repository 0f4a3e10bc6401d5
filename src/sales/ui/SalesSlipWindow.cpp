#include "sales/ui/SalesSlipWindow.h"

#include "common/Conversions.h"
#include "common/EnvOption.h"
#include "common/FixedLists.h"
#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "masters/ui/CustomerWindow.h"
#include "print/ui/PrintDialog.h"
#include "sales/SalesSlip.h"
#include "widgets/TextRules.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/GridClipboard.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const int HelpContext = 84;
const QString Whole = QStringLiteral("Whole");
const QString DeleteQuestion = QStringLiteral("伝票を削除します。よろしいですか？");
const QColor DarkBlue(0x00, 0x00, 0x8b);

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QDateEdit *datePicker(const char *name, QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    d->setCalendarPopup(true);
    d->setMinimumWidth(110);
    return d;
}

QTimeEdit *timePicker(const char *name, QWidget *parent)
{
    auto *t = new QTimeEdit(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setDisplayFormat(QStringLiteral("HH:mm"));
    return t;
}

QComboBox *dropDown(const char *name, const QStringList &items, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

void setIndex(QComboBox *combo, int index)
{
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

QStringList names(const auto &list)
{
    QStringList out;
    for (const QStringView n : list)
        out << n.toString();
    return out;
}

void setLabel(QLabel *label, const QString &text, const QColor &colour)
{
    label->setText(text);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

int rounded(double v)
{
    return int(std::lround(v));
}

} // namespace

TfmSalesSlip::TfmSalesSlip(Services &services, QWidget *parent) : TSlipWindow(services, parent)
{
    setObjectName(QStringLiteral("fmSalesSlip"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    // The actions of this window besides the frame's: 再計算, オプション, and the hidden コピー新規.
    eCalc = addToolAction("eCalc", QStringLiteral("再計算"), QString(), QStringLiteral("計"));
    eOption = addOptionsAction();
    Action5 = addToolAction("Action5", QStringLiteral("コピー新規"), QStringLiteral("一年後の日付で伝票をコピー"), QStringLiteral("写"));
    Action5->setVisible(false);
    // The delete, print and refresh of a slip are the window's own.
    disconnect(eDelete, &QAction::triggered, nullptr, nullptr);
    disconnect(ePrint, &QAction::triggered, nullptr, nullptr);
    disconnect(eRefresh, &QAction::triggered, nullptr, nullptr);
    connect(eDelete, &QAction::triggered, this, &TfmSalesSlip::eDeleteSlip);
    connect(ePrint, &QAction::triggered, this, &TfmSalesSlip::ePrintSlip);
    connect(eRefresh, &QAction::triggered, this, &TfmSalesSlip::eRefreshSlip);
    connect(eCalc, &QAction::triggered, this, [this] {
        if (PageControl1->currentWidget() == DetailPage)
            RecalcSlip();
    });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        eCalc->setEnabled(!m_readOnly && sessionHasRecord() && PageControl1->currentWidget() == DetailPage);
    });
    connect(eOption, &QAction::triggered, this, &TfmSalesSlip::eOptionExecute);
    connect(Action5, &QAction::triggered, this, &TfmSalesSlip::Action5Execute);

    QWidget *header = buildHeader();
    QWidget *grids = buildGrids();
    Splitter1 = layOutSlipPage(header, grids, buildPicker(), SaleSlipKeys::Section);
    const IniFile &ini = services.settings;

    if (services.printDlg) {
        ReportRegistry &reports = services.printDlg->Reports();
        reports.attach(this, QStringLiteral("PrintSlipList"),
                       [this](const ReportJob &job) { return PrintSlipList(job.canvas, job.settings); });
        reports.attach(this, QStringLiteral("PrintOrderSlip"),
                       [this](const ReportJob &job) { return PrintOrderSlip(job.canvas, job.settings); });
        reports.attach(this, QStringLiteral("PrintDeliveryNote"), [this](const ReportJob &job) {
            return PrintDeliveryNote(job.canvas, job.settings, job.variant());
        });
    }

    fillCustomers();
    fillClasses();
    fillRemarks();
    m_goodsSort = ini.readInteger(Whole, QStringLiteral("SelectSort"), 0);
    fillGoods();
    // The class shown at creation does not filter the list.
    const QString bunrui = ini.readString(SaleSlipKeys::Section, QStringLiteral("SelectBunrui"), QStringLiteral("-1"));
    DB_Bunrui->setCurrentIndex(DB_Bunrui->findData(bunrui));

    Setup setup = slipSetup(QStringLiteral("売上伝票"), SalesListSql(), SalesListParams, HelpContext, DeleteQuestion, &m_periodStart);
    const auto state = [](const DataGrid &grid, int row) {
        return SaleListStateOf(grid.value(row, QStringLiteral("Fix_0")).toInt(),
                               !grid.value(row, QStringLiteral("InClaim")).isNull(),
                               grid.value(row, QStringLiteral("cMinnFlg")).toInt() != 0,
                               grid.value(row, QStringLiteral("SimeDate")).toDate());
    };
    setup.columns = {
        DataColumn(QStringLiteral("SalesDate"), QStringLiteral("販売日"), 80, FieldKind::Date).centred(),
        DataColumn(QStringLiteral("SalesNo"), QStringLiteral("伝票番号"), 80, FieldKind::Integer),
        DataColumn(QStringLiteral("CustomerName"), QStringLiteral("得意先名"), 300),
        DataColumn(QStringLiteral("SumTotal"), QStringLiteral("合計金額"), 100, FieldKind::Money).masked(QStringLiteral("#,##0")),
        DataColumn(QStringLiteral("Bay"), QStringLiteral("取引"), 45).calculated([state](const DataGrid &g, int r) {
            return QVariant(state(g, r).Bay);
        }),
        DataColumn(QStringLiteral("Sei"), QStringLiteral("請求"), 45).calculated([state](const DataGrid &g, int r) {
            return QVariant(state(g, r).Sei);
        }),
        DataColumn(QStringLiteral("Inn"), QStringLiteral("回収"), 45).centred().calculated([state](const DataGrid &g, int r) {
            return QVariant(state(g, r).Inn);
        }),
    };
    // "済" in red.
    DBGrid1->setDrawCellHandler([](QPainter &painter, const QRect &rect, int, int col, const QVariant &value, bool) {
        if (col != 6 || value.toString() != u"済")
            return false;
        painter.save();
        QFont bold = painter.font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(Qt::red);
        painter.drawText(rect, Qt::AlignCenter, value.toString());
        painter.restore();
        return true;
    });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { layoutGrids(); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { layoutGrids(); });

    setupRegister(setup);
    // Enter in the line grid belongs to the grid.
    SalesGrid->removeEventFilter(this);
    DB_Shouhin->removeEventFilter(this);
    showPeriodList();
    GuestPanel->setVisible(ini.readBool(SaleSlipKeys::Section, QStringLiteral("Details"), false));
    layoutGrids();
}

TfmSalesSlip::~TfmSalesSlip() = default;

// --- Building ------------------------------------------------------------------------------------

QWidget *TfmSalesSlip::buildHeader()
{
    auto *box = new QWidget(DetailPage);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);

    HeaderPanel1 = new QFrame(box);
    HeaderPanel1->setObjectName(QStringLiteral("HeaderPanel1"));
    HeaderPanel1->setFrameShape(QFrame::StyledPanel);
    auto *g = new QGridLayout(HeaderPanel1);
    g->setContentsMargins(6, 4, 6, 4);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);

    DB_No = new QLineEdit(HeaderPanel1);
    DB_No->setObjectName(QStringLiteral("DB_No"));
    DB_No->setFocusPolicy(Qt::ClickFocus);
    DB_No->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DB_No->setValidator(new TextRuleValidator(KeyFilters::Digits, 9, DB_No));
    DB_No->setFixedWidth(90);
    CustCode = new QLineEdit(HeaderPanel1);
    CustCode->setObjectName(QStringLiteral("CustCode"));
    CustCode->setValidator(new TextRuleValidator(KeyFilters::UpperAlnum, 10, CustCode));
    CustCode->setFixedWidth(80);
    CustCode->installEventFilter(this);
    DB_CustomerName = new QComboBox(HeaderPanel1);
    DB_CustomerName->setObjectName(QStringLiteral("DB_CustomerName"));
    DB_CustomerName->setMinimumWidth(260);
    DB_CustomerName->setMaxVisibleItems(30);
    plButton4 = new QPushButton(QStringLiteral("…"), HeaderPanel1);
    plButton4->setObjectName(QStringLiteral("plButton4"));
    plButton4->setFixedWidth(28);
    plButton4->setToolTip(QStringLiteral("得意先台帳から選択"));
    SalesDate = datePicker("SalesDate", HeaderPanel1);
    Keitai = dropDown("Keitai", {QStringLiteral("現金販売"), QStringLiteral("掛（都度請求）"), QStringLiteral("掛（締め請求）")},
                      HeaderPanel1);
    Zei = dropDown("Zei", {QStringLiteral("税込"), QStringLiteral("税抜(伝票計)"), QStringLiteral("税抜(請求計)")}, HeaderPanel1);
    SimeDate = datePicker("SimeDate", HeaderPanel1);
    SihaDate = datePicker("SihaDate", HeaderPanel1);
    ProsMsg01 = new QLabel(HeaderPanel1);
    ProsMsg01->setObjectName(QStringLiteral("ProsMsg01"));
    ProsMsg02 = new QLabel(HeaderPanel1);
    ProsMsg02->setObjectName(QStringLiteral("ProsMsg02"));
    QFont big = ProsMsg01->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    for (QLabel *l : {ProsMsg01, ProsMsg02}) {
        l->setFont(big);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumWidth(70);
    }

    auto *customerRow = new QHBoxLayout;
    customerRow->setSpacing(2);
    customerRow->addWidget(CustCode);
    customerRow->addWidget(DB_CustomerName, 1);
    customerRow->addWidget(plButton4);
    g->addWidget(caption(QStringLiteral("伝票番号"), HeaderPanel1), 0, 0);
    g->addWidget(DB_No, 0, 1);
    g->addWidget(caption(QStringLiteral("得 意 先"), HeaderPanel1), 0, 2);
    g->addLayout(customerRow, 0, 3, 1, 3);
    g->addWidget(caption(QStringLiteral("販売日"), HeaderPanel1), 0, 6);
    g->addWidget(SalesDate, 0, 7);
    g->addWidget(caption(QStringLiteral("取引区分"), HeaderPanel1), 1, 0);
    g->addWidget(Keitai, 1, 1, 1, 2);
    g->addWidget(caption(QStringLiteral("消費税"), HeaderPanel1), 1, 3);
    g->addWidget(Zei, 1, 4);
    g->addWidget(caption(QStringLiteral("締め日"), HeaderPanel1), 1, 5);
    g->addWidget(SimeDate, 1, 6);
    g->addWidget(caption(QStringLiteral("回収日"), HeaderPanel1), 1, 7);
    g->addWidget(SihaDate, 1, 8);
    g->addWidget(ProsMsg01, 0, 9, 2, 1);
    g->addWidget(ProsMsg02, 0, 10, 2, 1);
    g->setColumnStretch(11, 1);
    v->addWidget(HeaderPanel1);

    GuestPanel = new QFrame(box);
    GuestPanel->setObjectName(QStringLiteral("GuestPanel"));
    GuestPanel->setFrameShape(QFrame::StyledPanel);
    auto *h = new QHBoxLayout(GuestPanel);
    h->setContentsMargins(6, 2, 6, 2);
    GuestType = dropDown("GuestType", names(GuestTypeNames), GuestPanel);
    GuestAge = dropDown("GuestAge", names(GuestAgeNames), GuestPanel);
    QStringList counts;
    for (int i = 0; i <= 20; ++i)
        counts << QString::number(i);
    DBComboBox1 = dropDown("DBComboBox1", counts, GuestPanel);
    DBComboBox2 = dropDown("DBComboBox2", counts, GuestPanel);
    InTime = timePicker("InTime", GuestPanel);
    OutTime = timePicker("OutTime", GuestPanel);
    h->addWidget(caption(QStringLiteral("客タイプ"), GuestPanel));
    h->addWidget(GuestType);
    h->addWidget(caption(QStringLiteral("客年代"), GuestPanel));
    h->addWidget(GuestAge);
    h->addSpacing(8);
    h->addWidget(caption(QStringLiteral("客数"), GuestPanel));
    h->addWidget(caption(QStringLiteral("男"), GuestPanel));
    h->addWidget(DBComboBox1);
    h->addWidget(caption(QStringLiteral("女"), GuestPanel));
    h->addWidget(DBComboBox2);
    h->addSpacing(8);
    h->addWidget(caption(QStringLiteral("入店"), GuestPanel));
    h->addWidget(InTime);
    h->addWidget(caption(QStringLiteral("出店"), GuestPanel));
    h->addWidget(OutTime);
    h->addStretch();
    v->addWidget(GuestPanel);

    // The header's edits.
    connect(DB_CustomerName, &QComboBox::activated, this, [this](int index) {
        const qint64 id = DB_CustomerName->itemData(index).toLongLong();
        if (id == m_head.CustomerID || !takeHeaderChange())
            return; // the same customer: its terms stay as the slip has them
        m_head.CustomerID = id;
        CustomerChosen();
    });
    connect(plButton4, &QPushButton::clicked, this, &TfmSalesSlip::plButton4Click);
    connect(SalesDate, &QDateEdit::dateChanged, this, &TfmSalesSlip::SalesDateChange);
    connect(Keitai, &QComboBox::activated, this, &TfmSalesSlip::KeitaiSelect);
    connect(Zei, &QComboBox::activated, this, &TfmSalesSlip::ZeiSelect);
    connect(SimeDate, &QDateEdit::dateChanged, this, &TfmSalesSlip::SimeDateChange);
    connect(SihaDate, &QDateEdit::dateChanged, this, &TfmSalesSlip::SihaDateChange);
    const auto headEdit = [this](auto apply) {
        return [this, apply](auto value) {
            if (takeHeaderChange())
                apply(m_head, value);
        };
    };
    connect(GuestType, &QComboBox::activated, this, headEdit([](SaleMastRow &h, int i) { h.GuestType = i; }));
    connect(GuestAge, &QComboBox::activated, this, headEdit([](SaleMastRow &h, int i) { h.GuestAge = i; }));
    connect(DBComboBox1, &QComboBox::activated, this, headEdit([](SaleMastRow &h, int i) { h.Man = i; }));
    connect(DBComboBox2, &QComboBox::activated, this, headEdit([](SaleMastRow &h, int i) { h.Woman = i; }));
    connect(InTime, &QTimeEdit::timeChanged, this, headEdit([](SaleMastRow &h, const QTime &t) { h.InTime = t; }));
    connect(OutTime, &QTimeEdit::timeChanged, this, headEdit([](SaleMastRow &h, const QTime &t) { h.OutTime = t; }));
    connect(DB_No, &QLineEdit::textEdited, this,
            headEdit([](SaleMastRow &h, const QString &t) { h.SalesNo = t.trimmed().toLongLong(); }));
    return box;
}

QWidget *TfmSalesSlip::buildGrids()
{
    auto *box = new QWidget(DetailPage);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);

    SalesGrid = new StringGrid(box);
    SalesGrid->setObjectName(QStringLiteral("SalesGrid"));
    const auto right = [](GridColumn c) { return c.right(); };
    std::vector<GridColumn> cols(SalesCol::Count);
    cols[0] = GridColumn(QStringLiteral("#"), 30);
    cols[SalesCol::GoodsNo] = right(GridColumn(QStringLiteral("商品番号"), 60).text(9, KeyFilters::Digits).noInputMethod());
    cols[SalesCol::Name] = GridColumn(QStringLiteral("商品名"), 231);
    cols[SalesCol::Mark] = GridColumn(QStringLiteral("※"), 30).check(SalesMarkOn, SalesMarkOff);
    cols[SalesCol::Remark] = GridColumn(QStringLiteral("摘要/お好み"), 80).list({}, SalesRemarkBytes);
    cols[SalesCol::Quantity] =
        right(GridColumn(QStringLiteral("数量"), 50).text(12, KeyFilters::Decimal).noInputMethod().masked(QStringLiteral("###.###")));
    cols[SalesCol::Unit] = GridColumn(QStringLiteral("単位"), 30);
    cols[SalesCol::Price] =
        right(GridColumn(QStringLiteral("単価"), 70).text(14, KeyFilters::Decimal).numeric(NumberKind::Money).noInputMethod().masked(QStringLiteral("#,###")));
    cols[SalesCol::Amount] = right(GridColumn(QStringLiteral("金額"), 80).masked(QStringLiteral("#,###")));
    const char *hidden[] = {"原価", "調書No", "割引", "返品", "税抜単価", "課税", "商品名"};
    for (int c = SalesCol::Cost; c < SalesCol::Count; ++c)
        cols[c] = GridColumn(QString::fromUtf8(hidden[c - SalesCol::Cost])).hidden().unselectable();
    const QColor readOnly(0xf3, 0xf3, 0xe8);
    for (int c : {SalesCol::Name, SalesCol::Unit, SalesCol::Amount})
        cols[c].background = readOnly;
    SalesGrid->setColumns(cols);
    SalesGrid->setRowCount(SalesGridMinRows);
    SalesGrid->setRowsMovable(true);
    SalesGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SalesGrid->setEditPredicate([this](int, int col) {
        if (col == SalesCol::Mark)
            return IsNewTaxPeriod(m_entry.context().calendar, SimeDate->date());
        return true;
    });
    SalesGrid->setEnterMoves(1, SalesEnterMoves(1, false));
    SalesGrid->setEnterMoves(2, SalesEnterMoves(2, false));
    connect(SalesGrid, &StringGrid::cellEdited, this, [this](int row, int col, const QString &) { cellEdited(row, col); });
    connect(SalesGrid, &StringGrid::rowMoved, this, [this](int from, int to) {
        // The grid moved the texts; the entry follows (no recalculation).
        if (!takeChange([this] { showEntry(); }))
            return;
        for (int r = std::min(from, to); r <= std::max(from, to) && r < m_entry.rowCount(); ++r)
            m_entry.setRowTexts(r, SalesGrid->rowTexts(r));
        showEntry();
    });

    // The context menu: row operations, remark phrases, bulk entry.
    SalesGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto menu = [this](const char *name, const QString &text, void (TfmSalesSlip::*slot)()) {
        auto *a = new QAction(text, SalesGrid);
        a->setObjectName(QString::fromLatin1(name));
        SalesGrid->addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    N3 = menu("N3", QStringLiteral("行挿入"), &TfmSalesSlip::N3Click);
    N6 = menu("N6", QStringLiteral("行削除"), &TfmSalesSlip::N6Click);
    N7 = menu("N7", QStringLiteral("行クリア"), &TfmSalesSlip::N7Click);
    auto *sep = new QAction(SalesGrid);
    sep->setSeparator(true);
    SalesGrid->addAction(sep);
    Note = menu("Note", QStringLiteral("摘要／お好み登録"), &TfmSalesSlip::NoteExecute);
    Note->setVisible(services().registry && services().registry->has(QStringLiteral("TfmClsSaleNote")));
    N8 = menu("N8", QStringLiteral("商品一括入力"), &TfmSalesSlip::N8Click);
    // The main window's cut, copy and paste, on the grid's cell.
    auto *clipSep = new QAction(SalesGrid);
    clipSep->setSeparator(true);
    SalesGrid->addAction(clipSep);
    const GridClipboardActions clip = MakeGridClipboardActions(SalesGrid, SalesGrid);
    SalesGrid->addActions({clip.cut, clip.copy, clip.paste});
    v->addWidget(SalesGrid, 1);

    SalesGrid2 = new StringGrid(box);
    SalesGrid2->setObjectName(QStringLiteral("SalesGrid2"));
    std::vector<GridColumn> totals(SalesTotalCol::Count);
    totals[0] = GridColumn(QString(), 30);
    totals[1] = GridColumn().hidden();
    totals[2] = GridColumn(QStringLiteral(" "), 80);
    const char *titles[] = {"原価", "粗利益", "(返品額)", "（値引額）", "税込金額", "内税", "合　計"};
    for (int c = SalesTotalCol::Cost; c <= SalesTotalCol::Sum; ++c)
        totals[c] = right(GridColumn(QString::fromUtf8(titles[c - SalesTotalCol::Cost]), 80).masked(QStringLiteral("#,##0")));
    for (int c = SalesTotalCol::NetSum; c < SalesTotalCol::Count; ++c)
        totals[c] = GridColumn().hidden();
    SalesGrid2->setColumns(totals);
    SalesGrid2->setRowNumbers(false);
    SalesGrid2->setRowCount(2);
    SalesGrid2->setReadOnly(true);
    SalesGrid2->setFocusPolicy(Qt::NoFocus);
    SalesGrid2->setStriped(false);
    SalesGrid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SalesGrid2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SalesGrid2->setFixedHeight(2 * SalesGrid2->defaultRowHeight() + 6);
    QFont bold = SalesGrid2->font();
    bold.setBold(true);
    SalesGrid2->setCellFont(1, SalesTotalCol::Sum, bold);
    v->addWidget(SalesGrid2);

    auto *memoRow = new QHBoxLayout;
    memoRow->setSpacing(4);
    DB_Memo = new QLineEdit(box);
    DB_Memo->setObjectName(QStringLiteral("DB_Memo"));
    DB_Memo->setValidator(new TextRuleValidator({}, 120, DB_Memo));
    connect(DB_Memo, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (takeHeaderChange())
            m_head.Memo = t;
    });
    memoRow->addWidget(new QLabel(QStringLiteral(" 　備考"), box));
    memoRow->addWidget(DB_Memo, 1);
    v->addLayout(memoRow);
    return box;
}

QWidget *TfmSalesSlip::buildPicker()
{
    PickerPanel = new QWidget(DetailPage);
    PickerPanel->setObjectName(QStringLiteral("PickerPanel"));
    auto *v = new QVBoxLayout(PickerPanel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto *row = new QHBoxLayout;
    DB_Bunrui = new QComboBox(PickerPanel);
    DB_Bunrui->setObjectName(QStringLiteral("DB_Bunrui"));
    DB_Bunrui->setMaxVisibleItems(30);
    Button1 = new QPushButton(QStringLiteral("分類"), PickerPanel);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedWidth(48);
    row->addWidget(DB_Bunrui, 1);
    row->addWidget(Button1);
    v->addLayout(row);
    DB_Shouhin = new QListWidget(PickerPanel);
    DB_Shouhin->setObjectName(QStringLiteral("DB_Shouhin"));
    DB_Shouhin->setToolTip(QStringLiteral("ダブルクリックで明細に入力"));
    v->addWidget(DB_Shouhin, 1);
    connect(DB_Bunrui, &QComboBox::activated, this, &TfmSalesSlip::DB_BunruiClick);
    connect(Button1, &QPushButton::clicked, this, &TfmSalesSlip::Button1Click);
    connect(DB_Shouhin, &QListWidget::itemDoubleClicked, this, [this] { PutGoodsInRow(); });
    return PickerPanel;
}

void TfmSalesSlip::fillCustomers()
{
    m_customers.clear();
    if (db()) {
        try {
            m_customers = LoadSaleCustomers(*db());
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    }
    // The drop-down shows code and name; the box shows the name.
    auto *model = new QStandardItemModel(0, 2, DB_CustomerName);
    for (const SaleCustomer &c : m_customers) {
        auto *code = new QStandardItem(c.CustomerNo);
        code->setData(c.ID, Qt::UserRole);
        auto *name = new QStandardItem(c.CustomerName);
        name->setData(c.ID, Qt::UserRole);
        model->appendRow({code, name});
    }
    const PageFill filling(*this);
    DB_CustomerName->setModel(model);
    DB_CustomerName->setModelColumn(1);
    auto *view = new QTableView(DB_CustomerName);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    view->setColumnWidth(0, 8 * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 8);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setMinimumWidth(221);
    DB_CustomerName->setView(view);
}

void TfmSalesSlip::fillGoods()
{
    m_goods.clear();
    if (db()) {
        try {
            m_goods = LoadSaleGoods(*db(), m_goodsSort != 0);
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    }
    m_entry.setGoods(m_goods);
    DB_Shouhin->clear();
    const QString filter = Button1->text() == u"解除" ? DB_Bunrui->currentData().toString() : QString();
    for (int i = 0; i < m_goods.size(); ++i) {
        const SaleGoodsItem &g = m_goods[i];
        auto *item = new QListWidgetItem(QStringLiteral("%1  %2").arg(g.GoodsNo, 4).arg(g.CostName), DB_Shouhin);
        item->setData(Qt::UserRole, i);
        item->setHidden(!filter.isEmpty() && g.BunruiNo != filter);
    }
}

void TfmSalesSlip::fillClasses()
{
    DB_Bunrui->clear();
    if (!db())
        return;
    try {
        DbQuery q(*db(), QStringLiteral("SELECT BunruiNo, BunruiName FROM ClsMenu ORDER BY BunruiNo COLLATE ja"));
        q.exec();
        while (q.next())
            DB_Bunrui->addItem(q.text(1), q.text(0));
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    DB_Bunrui->setCurrentIndex(-1);
}

void TfmSalesSlip::fillRemarks()
{
    QStringList notes;
    if (db()) {
        try {
            notes = LoadSaleNotes(*db());
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    }
    SalesGrid->setColumnItems(SalesCol::Remark, notes);
}

QList<SaleGoodsItem> TfmSalesSlip::shownGoods() const
{
    QList<SaleGoodsItem> shown;
    for (int i = 0; i < DB_Shouhin->count(); ++i) {
        const QListWidgetItem *item = DB_Shouhin->item(i);
        if (!item->isHidden())
            shown << m_goods.value(item->data(Qt::UserRole).toInt());
    }
    return shown;
}

// --- The slip shown ------------------------------------------------------------------------------

bool TfmSalesSlip::busy()
{
    return services().flags.DatabaseOpening;
}

const SaleCustomer *TfmSalesSlip::customer() const
{
    for (const SaleCustomer &c : m_customers)
        if (c.ID == m_head.CustomerID)
            return &c;
    return nullptr;
}

void TfmSalesSlip::refreshContext()
{
    if (!db())
        return;
    try {
        m_entry.setContext(SalesTaxContextFor(*db(), m_head.CustomerID, m_head.TaxJob, m_head.SimeDate));
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
}

void TfmSalesSlip::showHead()
{
    {
        const PageFill filling(*this);
        showHeadControls();
    }
    showBillingState();
    enableClosingDates();
    setTaxColumnCaptions();
    applyEntryAccess();
}

void TfmSalesSlip::showHeadControls()
{
    DB_No->setText(m_head.SalesNo > 0 ? QString::number(m_head.SalesNo) : QString());
    const SaleCustomer *c = customer();
    CustCode->setText(c ? c->CustomerNo : QString());
    m_oldCustCode = CustCode->text();
    DB_CustomerName->setCurrentIndex(c ? DB_CustomerName->findData(c->ID, Qt::UserRole) : -1);
    const QDate today = QDate::currentDate();
    SalesDate->setDate(m_head.SalesDate.isValid() ? m_head.SalesDate : today);
    setIndex(Keitai, m_head.Fix_0);
    setIndex(Zei, m_head.TaxJob);
    if (m_head.SimeDate.isValid())
        SimeDate->setDate(m_head.SimeDate);
    if (m_head.SihaDate.isValid())
        SihaDate->setDate(m_head.SihaDate);
    setIndex(GuestType, m_head.GuestType);
    setIndex(GuestAge, m_head.GuestAge);
    setIndex(DBComboBox1, m_head.Man);
    setIndex(DBComboBox2, m_head.Woman);
    InTime->setTime(m_head.InTime.isValid() ? m_head.InTime : QTime(0, 0));
    OutTime->setTime(m_head.OutTime.isValid() ? m_head.OutTime : QTime(0, 0));
    DB_Memo->setText(m_head.Memo);
}

void TfmSalesSlip::showEntry()
{
    const PageFill filling(*this);
    if (SalesGrid->rowCount() != m_entry.rowCount())
        SalesGrid->setRowCount(m_entry.rowCount());
    for (int r = 1; r < m_entry.rowCount(); ++r) {
        const QStringList &texts = m_entry.rowTexts(r);
        for (int c = 1; c < SalesCol::Count; ++c)
            if (SalesGrid->cellText(r, c) != texts[c])
                SalesGrid->setCellText(r, c, texts[c]);
    }
    for (int c = 0; c < SalesTotalCol::Count; ++c)
        SalesGrid2->setCellText(1, c, m_entry.total(c));
}

void TfmSalesSlip::showBillingState()
{
    const SaleListState state = m_state == EditState::Insert || !m_hasRecord
        ? SaleListStateOf(m_head.Fix_0, false, false, QDate())
        : m_listState;
    const std::optional<BillingLabels> labels = BillingLabelsOf(Keitai->currentIndex(), state);
    if (!labels) {
        HeaderPanel1->setEnabled(!m_readOnly && sessionHasRecord());
        return;
    }
    setLabel(ProsMsg01, labels->deal, DarkBlue);
    const QColor tone = labels->billingTone == BillingLabels::Red ? QColor(Qt::red)
        : labels->billingTone == BillingLabels::Fuchsia             ? QColor(0xff, 0x00, 0xff)
                                                                    : DarkBlue;
    setLabel(ProsMsg02, labels->billing, tone);
    HeaderPanel1->setEnabled(labels->headerEnabled && !m_readOnly && sessionHasRecord());
}

void TfmSalesSlip::enableClosingDates()
{
    const ClosingDateAccess access = ClosingDateAccessFor(Keitai->currentIndex());
    SimeDate->setEnabled(access.closing);
    SihaDate->setEnabled(access.collection);
}

void TfmSalesSlip::setTaxColumnCaptions()
{
    const int mode = Zei->currentIndex();
    GridColumn total = SalesGrid2->columnSpec(SalesTotalCol::Total);
    GridColumn tax = SalesGrid2->columnSpec(SalesTotalCol::Tax);
    if (mode == SalesTaxMode::Included || mode == SalesTaxMode::PerSlip) {
        total.title = QStringLiteral("税込金額");
        tax.title = mode == SalesTaxMode::Included ? QStringLiteral("内税") : QStringLiteral("外税");
        tax.mask = QStringLiteral("#,##0");
        tax.align = Qt::AlignRight | Qt::AlignVCenter;
    } else {
        total.title = QStringLiteral("税抜金額");
        tax.title = QStringLiteral("外税");
        tax.mask.clear();
        tax.align = Qt::AlignCenter;
    }
    SalesGrid2->setColumn(SalesTotalCol::Total, total);
    SalesGrid2->setColumn(SalesTotalCol::Tax, tax);
}

void TfmSalesSlip::applyEntryAccess()
{
    const bool writable = !m_readOnly && sessionHasRecord();
    SalesGrid->setReadOnly(!writable);
    for (QAction *a : {N3, N6, N7, N8, Note})
        a->setEnabled(writable);
    for (QWidget *w : std::initializer_list<QWidget *>{GuestPanel, DB_Memo})
        w->setEnabled(writable);
    if (!writable)
        HeaderPanel1->setEnabled(false);
}

void TfmSalesSlip::layoutGrids()
{
    // The list's name column takes the rest.
    DBGrid1->setColWidth(2, std::max(120, DBGrid1->viewport()->width() - 402));
    const bool remark = services().settings.readBool(SaleSlipKeys::Section, QStringLiteral("Okonomi"), false);
    // The remark column comes and goes with its setting; so do the Enter moves that skip it.
    SalesGrid->setEnterMoves(1, SalesEnterMoves(1, remark));
    SalesGrid->setEnterMoves(2, SalesEnterMoves(2, remark));
    SalesGrid->setColWidth(SalesCol::Remark, remark ? std::max(12, SalesGrid->colWidth(SalesCol::Remark)) : -1);
    // Widths follow the page as it is shown; a hidden page is laid out when it comes forward.
    if (!SalesGrid->isVisible())
        return;
    // The row-number column stands left of the grid's viewport.
    SalesGrid->setColWidth(0, 30);
    const int client = SalesGrid->viewport()->width() + 30;
    const double k = (client - 687) / 632.0;
    const auto w = [k](double base) { return std::max(12, rounded(base * (1 + k))); };
    SalesGrid->setColWidth(SalesCol::GoodsNo, w(60));
    SalesGrid->setColWidth(SalesCol::Name, w(231));
    SalesGrid->setColWidth(SalesCol::Mark, w(30));
    SalesGrid->setColWidth(SalesCol::Remark, remark ? w(80) : -1);
    SalesGrid->setColWidth(SalesCol::Quantity, w(50));
    SalesGrid->setColWidth(SalesCol::Unit, w(30));
    SalesGrid->setColWidth(SalesCol::Price, w(70));
    SalesGrid->setColWidth(SalesCol::Amount, w(80));
    int sum = 0;
    for (int c = 0; c <= SalesCol::Amount; ++c)
        sum += std::max(0, SalesGrid->colWidth(c));
    SalesGrid->setColWidth(SalesCol::Name, std::max(80, SalesGrid->colWidth(SalesCol::Name) + client - sum - 2));
    sum = 0;
    for (int c = 0; c <= SalesCol::Amount; ++c)
        sum += std::max(0, SalesGrid->colWidth(c));
    // The totals stand under quantity with unit, price and amount: their right edges meet.
    SalesGrid2->setColWidth(0, 30);
    for (int c = SalesTotalCol::Cost; c <= SalesTotalCol::Discounts; ++c)
        SalesGrid2->setColWidth(c, w(80));
    SalesGrid2->setColWidth(SalesTotalCol::Total, SalesGrid->colWidth(SalesCol::Quantity) + SalesGrid->colWidth(SalesCol::Unit));
    SalesGrid2->setColWidth(SalesTotalCol::Tax, SalesGrid->colWidth(SalesCol::Price));
    SalesGrid2->setColWidth(SalesTotalCol::Sum, SalesGrid->colWidth(SalesCol::Amount));
    int others = 0;
    for (int c = 0; c <= SalesTotalCol::Sum; ++c)
        if (c != 2)
            others += std::max(0, SalesGrid2->colWidth(c));
    SalesGrid2->setColWidth(2, std::max(20, sum - others));
}

void TfmSalesSlip::proposeClosingDates()
{
    const SaleCustomer *c = customer();
    if (!c)
        return;
    const std::optional<ClosingProposal> p = ProposeClosingDates(*c, Keitai->currentIndex(), m_head.SalesDate);
    if (!p)
        return;
    m_head.SimeDate = p->closing;
    m_head.SihaDate = p->collection;
    const PageFill filling(*this);
    SimeDate->setDate(p->closing);
    SihaDate->setDate(p->collection);
}

SalesSlipScope TfmSalesSlip::PrintScope() const
{
    SalesSlipScope scope;
    scope.slipId = m_hasRecord && m_state != EditState::Insert ? m_head.ID : 0;
    scope.periodStart = m_periodStart;
    scope.customerId = 0; // the list shows every customer's slips
    return scope;
}

// --- Reports ---------------------------------------------------------------------------------------

bool TfmSalesSlip::PrintSlipList(TPrevX &canvas, const PrintSettings &settings)
{
    if (!db())
        return false;
    WaitCursor wait;
    return ::PrintSlipList(*db(), canvas, settings);
}

std::optional<SlipDocument> TfmSalesSlip::printDocument()
{
    const qint64 id = PrintScope().slipId;
    if (!db() || id <= 0)
        return std::nullopt;
    WaitCursor wait;
    try {
        return ReadSlipDocument(*db(), id, ReadEnvOptions(services().settings).Okonomi);
    } catch (const std::exception &e) {
        ReportDbError(e);
        return std::nullopt;
    }
}

bool TfmSalesSlip::PrintOrderSlip(TPrevX &canvas, const PrintSettings &settings)
{
    const std::optional<SlipDocument> doc = printDocument();
    return doc && DrawOrderSlip(canvas, settings, *doc);
}

bool TfmSalesSlip::PrintDeliveryNote(TPrevX &canvas, const PrintSettings &settings, int variant)
{
    const std::optional<SlipDocument> doc = printDocument();
    return doc && DrawDeliveryNote(canvas, settings, *doc, variant);
}

// --- The session's side of the frame -------------------------------------------------------------

void TfmSalesSlip::setSessionReadOnly(bool on)
{
    m_readOnly = on;
    applyEntryAccess();
}

void TfmSalesSlip::showListRecord(const std::optional<QVariant> &key)
{
    std::optional<SalesSlipEdit> loaded;
    if (!readListedSlip(key, [&](Db &database, qint64 id) { return (loaded = LoadSlip(database, id)).has_value(); }))
        return;
    m_head = loaded->slip.head;
    m_asRead = loaded->asRead;
    const int row = DBGrid1->currentRecord();
    m_listState = row >= 0 ? SaleListState{DBGrid1->value(row, QStringLiteral("Bay")).toString(),
                                           DBGrid1->value(row, QStringLiteral("Sei")).toString(),
                                           DBGrid1->value(row, QStringLiteral("Inn")).toString()}
                           : SaleListStateOf(m_head.Fix_0, false, false, QDate());
    m_lastTaxMode = m_head.TaxJob;
    refreshContext();
    m_entry.load(loaded->slip);
    showHead();
    showEntry();
    layoutGrids();
    updateState();
}

void TfmSalesSlip::ClearSlip()
{
    m_head = SaleMastRow();
    m_head.Fix_0 = -1;
    m_head.TaxJob = SalesTaxMode::None;
    m_head.SalesDate = m_head.SimeDate = m_head.SihaDate = QDate::currentDate();
    m_asRead.reset();
    m_hasRecord = false;
    m_state = EditState::Browse;
    m_listState = SaleListState();
    m_entry.clear();
    showHead();
    showEntry();
    SalesGrid->setCurrentCell(1, 1);
    CustCode->clear();
    DetailPage->setEnabled(false);
}

bool TfmSalesSlip::startInsert()
{
    if (m_readOnly)
        return false;
    fillCustomers();
    const qint64 first = m_customers.isEmpty() ? 0 : m_customers.front().ID;
    // A new slip always starts from the defaults, also after a copy.
    m_head = NewSalesSlip(first, QDate::currentDate(), ReadNewSlipDefaults(services().settings));
    m_asRead.reset();
    m_state = EditState::Insert;
    m_listState = SaleListState();
    m_lastTaxMode = 0;
    m_entry.clear();
    refreshContext();
    DetailPage->setEnabled(true);
    showHead();
    showEntry();
    SalesGrid->setCurrentCell(1, 1);
    layoutGrids();
    DB_CustomerName->setFocus();
    if (customer())
        CustomerChosen();
    return true;
}

void TfmSalesSlip::stateChanged()
{
    const bool writable = !m_readOnly;
    const bool stored = m_hasRecord && m_state != EditState::Insert;
    // A slip that an issued invoice holds is not deleted.
    eDelete->setEnabled(writable && (m_state == EditState::Insert || (stored && m_listState.open())));
    Action5->setEnabled(writable && stored);
    // 再計算 works on the slip page only.
    eCalc->setEnabled(writable && sessionHasRecord() && PageControl1->currentWidget() == DetailPage);
    applyEntryAccess();
    showBillingState();
}

bool TfmSalesSlip::SaveSlip()
{
    SalesSlipEdit edit;
    return storeSlip(
        [&](Db &database) {
            edit.slip.head = m_head;
            edit.slip.head.setTotals(m_entry.totalsValue());
            edit.slip.lines = m_entry.lines();
            edit.asRead = m_asRead;
            edit.needsRecalc = m_entry.needsRecalc();
            return ::SaveSlip(database, edit);
        },
        [&] {
            m_head = edit.slip.head;
            m_asRead = edit.asRead;
            showHead();
        });
}

// --- The header ----------------------------------------------------------------------------------

void TfmSalesSlip::CustomerChosen()
{
    services().dm.checkSessionAlive();
    const SaleCustomer *c = customer();
    if (!c)
        return;
    SetMainStatusText(CustomerTermsText(*c));
    SalesGrid->setCurrentCell(1, 1);
    m_head.Fix_0 = c->Fix_0 >= 0 && c->Fix_0 <= 2 ? c->Fix_0 : -1;
    m_head.TaxJob = c->Taxjob >= 0 && c->Taxjob <= 2 ? c->Taxjob : SalesTaxMode::None;
    {
        const PageFill filling(*this);
        CustCode->setText(c->CustomerNo);
        m_oldCustCode = c->CustomerNo;
        DB_CustomerName->setCurrentIndex(DB_CustomerName->findData(c->ID, Qt::UserRole));
        setIndex(Keitai, m_head.Fix_0);
        setIndex(Zei, m_head.TaxJob);
    }
    refreshContext();
    if (m_state != EditState::Insert && m_entry.hasLines()) {
        if (AskRepriceOnTaxChange(m_head.TaxJob, m_lastTaxMode) && db()) {
            try {
                m_entry.reprice(LoadGoodsPrices(*db(), m_entry.lineCostNos()));
            } catch (const std::exception &e) {
                ReportDbError(e);
            }
        }
    } else if (!m_entry.hasLines()) {
        // No line is priced yet: the lines to come take the customer's mode.
        m_lastTaxMode = m_head.TaxJob;
    }
    setTaxColumnCaptions();
    proposeClosingDates();
    enableClosingDates();
    showBillingState();
    RecalcSlip();
}

bool TfmSalesSlip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == CustCode) {
        if (event->type() == QEvent::FocusIn)
            m_oldCustCode = CustCode->text();
        else if (event->type() == QEvent::FocusOut && !m_showing)
            custCodeExit();
    }
    return TSlipWindow::eventFilter(watched, event);
}

void TfmSalesSlip::custCodeExit()
{
    const QString text = CustCode->text().trimmed();
    if (text == m_oldCustCode)
        return;
    const auto it = std::find_if(m_customers.begin(), m_customers.end(),
                                 [&](const SaleCustomer &c) { return c.CustomerNo == text; });
    if (it == m_customers.end() || !beginEdit()) {
        CustCode->setText(m_oldCustCode);
        return;
    }
    m_oldCustCode = text;
    if (it->ID == m_head.CustomerID)
        return;
    m_head.CustomerID = it->ID;
    CustomerChosen();
}

void TfmSalesSlip::plButton4Click()
{
    if (!probe())
        return;
    WindowRegistry *registry = services().registry;
    if (!registry)
        return;
    std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmCustomer"), services(), this);
    auto *customers = dynamic_cast<TfmCustomer *>(dialog.get());
    if (!customers)
        return;
    customers->EnablePick();
    customers->exec();
    const qint64 picked = customers->PickedCustomerID();
    dialog.reset();
    // The register may have added or changed customers.
    fillCustomers();
    if (picked <= 0 || !beginEdit()) {
        showHead();
        return;
    }
    m_head.CustomerID = picked;
    CustomerChosen();
}

void TfmSalesSlip::SalesDateChange(const QDate &date)
{
    if (!takeHeaderChange())
        return;
    m_head.SalesDate = date;
    if (Keitai->currentIndex() >= 0)
        KeitaiSelect(Keitai->currentIndex());
}

void TfmSalesSlip::KeitaiSelect(int index)
{
    if (!takeHeaderChange())
        return;
    m_head.Fix_0 = index;
    int mode = m_head.TaxJob;
    if (ApplyCashTaxRule(index, mode)) {
        m_head.TaxJob = mode;
        const PageFill filling(*this);
        setIndex(Zei, mode);
    }
    proposeClosingDates();
    setTaxColumnCaptions();
    showBillingState();
    enableClosingDates();
    RecalcSlip();
}

void TfmSalesSlip::ZeiSelect(int index)
{
    if (!takeHeaderChange())
        return;
    int mode = index;
    if (ApplyCashTaxRule(Keitai->currentIndex(), mode)) {
        const PageFill filling(*this);
        setIndex(Zei, mode);
    }
    m_head.TaxJob = mode;
    refreshContext();
    if (m_entry.hasLines() && AskRepriceOnTaxChange(mode, m_lastTaxMode) && db()) {
        try {
            m_entry.reprice(LoadGoodsPrices(*db(), m_entry.lineCostNos()));
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    }
    setTaxColumnCaptions();
    if (const SaleCustomer *c = customer())
        SetMainStatusText(CustomerTermsText(*c));
    RecalcSlip();
}

void TfmSalesSlip::SimeDateChange(const QDate &date)
{
    if (!takeHeaderChange())
        return;
    m_head.SimeDate = date;
    // Only the collection date follows; the taxes follow at the next recalculation.
    if (const SaleCustomer *c = customer()) {
        if (const std::optional<QDate> due = CollectionDateFor(*c, Keitai->currentIndex(), date)) {
            m_head.SihaDate = *due;
            const PageFill filling(*this);
            SihaDate->setDate(*due);
        }
    }
}

void TfmSalesSlip::SihaDateChange(const QDate &date)
{
    if (!takeHeaderChange())
        return;
    m_head.SihaDate = date;
}

// --- The lines -----------------------------------------------------------------------------------

void TfmSalesSlip::cellEdited(int row, int col)
{
    if (!takeChange([this] { showEntry(); })) // taken back
        return;
    BusyGuard busy(services().flags);
    refreshContext();
    if (col == SalesCol::Mark)
        m_entry.setMark(row, SalesGrid->isChecked(row, col));
    else
        m_entry.commitCell(row, col, SalesGrid->cellText(row, col));
    showEntry();
}

void TfmSalesSlip::RecalcSlip()
{
    BusyGuard busy(services().flags);
    if (!busy.acquired() || !beginEdit())
        return;
    refreshContext();
    m_entry.recalc();
    showEntry();
}

void TfmSalesSlip::PutGoodsInRow()
{
    QListWidgetItem *item = DB_Shouhin->currentItem();
    if (!item || busy() || !beginEdit())
        return;
    const int row = std::max(1, SalesGrid->currentRow());
    refreshContext();
    m_entry.putGoods(row, m_goods.value(item->data(Qt::UserRole).toInt()));
    showEntry();
    const bool remark = services().settings.readBool(SaleSlipKeys::Section, QStringLiteral("Okonomi"), false);
    const GridCell to = CursorAfterPick(SalesGrid->cellMovement(), remark, row, SalesGrid->rowCount());
    SalesGrid->setCurrentCell(to.row, to.col);
    SalesGrid->setFocus();
}

void TfmSalesSlip::N3Click()
{
    if (busy() || !beginEdit())
        return;
    refreshContext();
    m_entry.insertRow(std::max(1, SalesGrid->currentRow()));
    showEntry();
}

void TfmSalesSlip::N6Click()
{
    if (busy() || !beginEdit())
        return;
    refreshContext();
    m_entry.deleteRow(std::max(1, SalesGrid->currentRow()));
    showEntry();
}

void TfmSalesSlip::N7Click()
{
    if (busy() || !beginEdit())
        return;
    refreshContext();
    m_entry.clearRow(std::max(1, SalesGrid->currentRow()));
    showEntry();
}

void TfmSalesSlip::N8Click()
{
    services().dm.checkSessionAlive();
    if (busy() || !beginEdit())
        return;
    refreshContext();
    m_entry.bulkEntry(shownGoods());
    showEntry();
}

void TfmSalesSlip::NoteExecute()
{
    services().dm.checkSessionAlive();
    WindowRegistry *registry = services().registry;
    if (m_readOnly || !registry)
        return;
    if (std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmClsSaleNote"), services(), this))
        dialog->exec();
    fillRemarks();
}

void TfmSalesSlip::DB_BunruiClick(int index)
{
    services().dm.checkSessionAlive();
    const QString code = DB_Bunrui->itemData(index).toString();
    for (int i = 0; i < DB_Shouhin->count(); ++i) {
        QListWidgetItem *item = DB_Shouhin->item(i);
        item->setHidden(m_goods.value(item->data(Qt::UserRole).toInt()).BunruiNo != code);
    }
    Button1->setText(QStringLiteral("解除"));
}

void TfmSalesSlip::Button1Click()
{
    services().dm.checkSessionAlive();
    for (int i = 0; i < DB_Shouhin->count(); ++i)
        DB_Shouhin->item(i)->setHidden(false);
    DB_Bunrui->setCurrentIndex(-1);
    Button1->setText(QStringLiteral("分類"));
}

// --- Actions -------------------------------------------------------------------------------------

bool TfmSalesSlip::zoomToRecord(qint64 id)
{
    if (!ConfirmSavePending())
        return false;
    PageControl1->setCurrentWidget(ListPage);
    if (PageControl1->currentWidget() != ListPage)
        return false;
    return locateKey(id);
}

void TfmSalesSlip::OpenByPeriod()
{
    openByPeriod(&m_periodStart);
}

void TfmSalesSlip::optionsChanged()
{
    const IniFile &ini = services().settings;
    const int sort = ini.readInteger(Whole, QStringLiteral("SelectSort"), 0);
    if (sort != m_goodsSort) {
        m_goodsSort = sort;
        fillGoods();
    }
    GuestPanel->setVisible(ini.readBool(SaleSlipKeys::Section, QStringLiteral("Details"), false));
}

void TfmSalesSlip::eDeleteSlip()
{
    deleteSlip(DeleteQuestion, [this](Db &database) {
        SalesSlipEdit edit;
        edit.slip.head = m_head;
        edit.slip.lines = m_entry.lines();
        edit.asRead = m_hasRecord ? m_asRead : std::nullopt;
        if (!m_hasRecord)
            edit.slip.head.ID = 0;
        return ::DeleteSlip(database, edit);
    });
}

void TfmSalesSlip::eRefreshSlip()
{
    if (!probe())
        return;
    if (!ConfirmSavePending())
        return;
    fillCustomers();
    fillGoods();
    refreshList();
}

void TfmSalesSlip::ePrintSlip()
{
    if (!probe())
        return;
    if (!ConfirmSavePending())
        return;
    refreshList();
    if (!DBGrid1->isOpen() || DBGrid1->recordCount() == 0) {
        ShowWarning(QStringLiteral("印刷するデータはありません。"));
        return;
    }
    TfmPrintDlg *dialog = services().printDlg;
    if (!dialog)
        return;
    const QStringList reports = SalesSlipReportNames(m_head.TaxJob);
    IniFile &ini = services().settings;
    const int index = ClampReportIndex(ini.readInteger(SaleSlipKeys::PrintSection, SaleSlipKeys::PrintKey, 0), reports.size());
    dialog->ShowReports(reports, index);
    ini.writeInteger(SaleSlipKeys::PrintSection, SaleSlipKeys::PrintKey, std::max(0, dialog->ComboBox2->currentIndex()));
}

void TfmSalesSlip::eOptionExecute()
{
    if (!probe())
        return;
    if (!ConfirmSavePending())
        return;
    const int listRecNo = DBGrid1->currentRecord();
    // The page "伝票".
    if (!showOptionsDialog(3))
        return;
    OpenByPeriod();
    if (listRecNo >= 0 && listRecNo < DBGrid1->recordCount())
        DBGrid1->setCurrentRecord(listRecNo);
}

void TfmSalesSlip::Action5Execute()
{
    if (!probe())
        return;
    if (!m_hasRecord || m_state == EditState::Insert)
        return;
    if (!services().dm.checkWriteRight())
        return;
    if (!ConfirmSavePending())
        return;
    const qint64 original = m_head.ID;
    m_head = CopyOneYearOn(m_head);
    m_asRead.reset();
    m_state = EditState::Insert;
    m_listState = SaleListState();
    PageControl1->setCurrentWidget(DetailPage);
    showHead();
    updateState();
    if (Keitai->currentIndex() >= 0)
        KeitaiSelect(Keitai->currentIndex());
    ePostExecute();
    // Stored: the list goes on to the slip after the one copied, so that slips are copied in turn.
    if (m_state == EditState::Browse) {
        const int row = rowOfKey(original);
        if (row >= 0 && row + 1 < DBGrid1->recordCount())
            DBGrid1->setCurrentRecord(row + 1);
    }
}

void TfmSalesSlip::done(int result)
{
    IniFile &ini = services().settings;
    const QList<int> sizes = Splitter1->sizes();
    if (sizes.size() == 2)
        ini.writeInteger(SaleSlipKeys::Section, QStringLiteral("SelectPanelWidth"), sizes[1]);
    const QString bunrui = Button1->text() == u"解除" ? DB_Bunrui->currentData().toString() : QString();
    ini.writeString(SaleSlipKeys::Section, QStringLiteral("SelectBunrui"), bunrui.isEmpty() ? QStringLiteral("-1") : bunrui);
    TSlipWindow::done(result);
}
