#include "purchasing/ui/SiireSlipWindow.h"

#include "common/AppPaths.h"
#include "common/Conversions.h"
#include "common/FixedLists.h"
#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/Periods.h"
#include "common/RunFlags.h"
#include "common/TextFormat.h"
#include "common/ClosingDates.h"
#include "common/NumberPicture.h"
#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "data/WriteRights.h"
#include "masters/ui/CostDlg.h"
#include "print/PrevX.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "purchasing/OrderMail.h"
#include "purchasing/PurchaseList.h"
#include "purchasing/PurchaseReports.h"
#include "purchasing/PurchaseTerms.h"
#include "masters/ui/FoodListPanel.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/GridClipboard.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/TextBox.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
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

#include <chrono>

namespace {

const QString OnHold = QString::fromUtf16(PurchaseCard::OnHold);
const QString Ordered = QString::fromUtf16(PurchaseCard::Ordered);
const QString Received = QString::fromUtf16(PurchaseCard::Received);
const QString SlipListReport = QStringLiteral("普通紙Ａ４（仕入伝票一覧表）");
const QString OrderSheetReport = QStringLiteral("普通紙Ａ４（発注書）");
constexpr int MinRowCount = 100;          // the line grid's rows, the title row included
constexpr int MaxRowCount = PurchaseLineCode::LastFoodLine + 1;

QString moneyText(Currency v)
{
    return v.toString();
}

QString contentsText(double number, const QString &unit)
{
    return Fmt(u"%6s %-4.4s", FormatFloatPicture(number, u"###.###"), unit);
}

void setLabel(QLabel *label, const QString &text, const QColor &colour)
{
    label->setText(text);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// Programmatic changes of a control do not count as the user's.
class Quiet {
public:
    explicit Quiet(bool &flag) : m_flag(flag), m_old(flag) { flag = true; }
    ~Quiet() { m_flag = m_old; }

private:
    bool &m_flag;
    bool m_old;
};

} // namespace

TfmSiireSlip::TfmSiireSlip(Services &services, QWidget *parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("fmSiireSlip"));
    setWindowTitle(QStringLiteral("仕入伝票"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    OpenUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    Ticks = [] {
        using namespace std::chrono;
        return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    buildUi();
    // Where the list's columns and the slip page fit.
    resize(1000, 640);
    try {
        m_readOnly = db() ? HasNoWriteRight(*db()) : true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        m_readOnly = true;
    }
    SireGrid1->setReadOnly(m_readOnly);
    // Lines are moved by dragging their row numbers (the slip then goes into edit).
    SireGrid1->setRowsMovable(!m_readOnly);
    SireGrid2->setReadOnly(m_readOnly);
    if (m_services.printDlg) {
        ReportRegistry &reports = m_services.printDlg->Reports();
        reports.attach(this, QStringLiteral("PrintSlipList"),
                       [this](const ReportJob &job) { return PrintSlipList(job.canvas, job.settings); });
        reports.attach(this, QStringLiteral("PrintOrderSheet"),
                       [this](const ReportJob &job) { return PrintOrderSheet(job.canvas, job.settings); });
    }
    {
        Quiet quiet(m_loading);
        const QString bunrui = m_services.settings.readString(QStringLiteral("SiireSlip"), QStringLiteral("SelectBunrui"),
                                                              QStringLiteral("-1"));
        FoodList->setClassCode(bunrui == u"-1" ? QString() : bunrui);
        SupFoods->setChecked(m_services.settings.readBool(QStringLiteral("SiireSlip"), QStringLiteral("SupFoods"), true));
    }
    OpenByPeriod();
}

TfmSiireSlip::~TfmSiireSlip() = default;

Db *TfmSiireSlip::db() const
{
    return m_services.dm.db();
}

int TfmSiireSlip::iniInt(const char *section, const char *key, int def) const
{
    return m_services.settings.readInteger(QString::fromLatin1(section), QString::fromLatin1(key), def);
}

bool TfmSiireSlip::probe()
{
    m_services.dm.checkSessionAlive();
    return db() && !m_services.flags.DatabaseOpening;
}

// ---- building ----------------------------------------------------------------------------------

void TfmSiireSlip::buildUi()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(this);
    auto action = [this](const char *name, const QString &text, const QString &hint = {}) {
        QAction *a = ToolBar1->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint.isEmpty() ? text : hint);
        return a;
    };
    eAdd = action("eAdd", QStringLiteral("新規"));
    ePost = action("ePost", QStringLiteral("保存"));
    eCancel = action("eCancel", QStringLiteral("ｷｬﾝｾﾙ"));
    eDelete = action("eDelete", QStringLiteral("削除"));
    ToolBar1->addSeparator();
    eFirst = action("eFirst", QStringLiteral("先頭"));
    ePrior = action("ePrior", QStringLiteral("前へ"));
    eNext = action("eNext", QStringLiteral("次へ"));
    eLast = action("eLast", QStringLiteral("最後"));
    ToolBar1->addSeparator();
    eMail = action("eMail", QStringLiteral("メール"));
    eRefresh = action("eRefresh", QStringLiteral("更新"));
    eCalc = action("eCalc", QStringLiteral("再計算"));
    eOption = action("eOption", QStringLiteral("オプション"));
    // Offered where the program has its options dialog.
    eOption->setVisible(m_services.registry && m_services.registry->has(QStringLiteral("TfmEnvOption")));
    ePrint = action("ePrint", QStringLiteral("印刷"));
    eHelp = action("eHelp", QStringLiteral("ヘルプ"));
    eExit = action("eExit", QStringLiteral("閉じる"));
    root->addWidget(ToolBar1);

    connect(eAdd, &QAction::triggered, this, [this] { NewSlip(); });
    connect(ePost, &QAction::triggered, this, [this] {
        if (probe() && m_mode != Mode::Browse)
            SaveSlip();
    });
    connect(eCancel, &QAction::triggered, this, [this] { CancelEdit(); });
    connect(eDelete, &QAction::triggered, this, [this] {
        if (probe())
            DeleteSlip();
    });
    const std::pair<QAction *, int> moves[] = {{eFirst, 1}, {ePrior, 2}, {eNext, 3}, {eLast, 4}};
    for (const auto &[a, tag] : moves) {
        connect(a, &QAction::triggered, this, [this, tag = tag] {
            if (!probe() || !ConfirmSavePending())
                return;
            const int n = DBGridEx1->recordCount();
            const int cur = DBGridEx1->currentRecord();
            const int to = tag == 1 ? 0 : tag == 2 ? cur - 1 : tag == 3 ? cur + 1 : n - 1;
            if (to >= 0 && to < n)
                DBGridEx1->setCurrentRecord(to);
            LoadSlip();
        });
    }
    connect(eMail, &QAction::triggered, this, [this] { MailOrderSheet(); });
    connect(eRefresh, &QAction::triggered, this, [this] {
        if (!probe() || !ConfirmSavePending())
            return;
        m_foodListKey.clear();
        OpenByPeriod();
    });
    connect(eCalc, &QAction::triggered, this, [this] {
        if (PageControl1->currentIndex() == 1)
            RecalcSlip();
    });
    connect(eOption, &QAction::triggered, this, [this] { eOptionExecute(); });
    connect(ePrint, &QAction::triggered, this, [this] {
        if (!probe() || !ConfirmSavePending())
            return;
        OpenByPeriod();
        if (DBGridEx1->recordCount() == 0) {
            ShowWarning(QStringLiteral("印刷するデータはありません。"));
            return;
        }
        if (!m_services.printDlg)
            return;
        const int index = m_services.settings.readInteger(QStringLiteral("PRINT"), QStringLiteral("仕入伝票"), 0, 0, 1);
        m_services.printDlg->ShowReports({SlipListReport, OrderSheetReport}, index);
        m_services.settings.writeInteger(QStringLiteral("PRINT"), QStringLiteral("仕入伝票"),
                                         OrderSheetReport == m_services.printDlg->Settings().Report ? 1 : 0);
    });
    connect(eHelp, &QAction::triggered, this, [this] {
        if (m_services.openHelp)
            m_services.openHelp(106);
    });
    connect(eExit, &QAction::triggered, this, [this] { CloseChildWindow(this); });

    PageControl1 = new QTabWidget(this);
    root->addWidget(PageControl1, 1);

    // List page
    DBGridEx1 = new DataGrid;
    auto mark = [](const char *which) {
        return [which](const DataGrid &g, int row) -> QVariant {
            const PurchaseMarks m = PurchaseMarksOf(g.value(row, QStringLiteral("Fix_0")).isNull()
                                                        ? -1
                                                        : DbValue::toInt(g.value(row, QStringLiteral("Fix_0"))),
                                                    !g.value(row, QStringLiteral("CardID")).isNull(),
                                                    DbValue::toInt(g.value(row, QStringLiteral("Paid"))) != 0,
                                                    DbValue::toDate(g.value(row, QStringLiteral("SimeDate"))));
            const QString w = QString::fromLatin1(which);
            return w == u"Bay" ? m.Bay : w == u"Sei" ? m.Sei : m.Inn;
        };
    };
    DBGridEx1->setColumns({
        DataColumn(QStringLiteral("HachuDate"), QStringLiteral("発注日"), 80, FieldKind::Date).centred(),
        DataColumn(QStringLiteral("SiireDate"), QStringLiteral("入荷日"), 80, FieldKind::Date).centred(),
        DataColumn(QStringLiteral("SiireNo"), QStringLiteral("伝票番号"), 80, FieldKind::Integer),
        DataColumn(QStringLiteral("SupplierName"), QStringLiteral("仕入先名"), 403),
        DataColumn(QStringLiteral("SumTotal"), QStringLiteral("合計金額"), 100, FieldKind::Money).masked(QStringLiteral("#,##0")),
        DataColumn(QStringLiteral("Card"), QStringLiteral("伝票"), 45).centred(),
        DataColumn(QStringLiteral("Bay"), QStringLiteral("取引"), 45).centred().calculated(mark("Bay")),
        DataColumn(QStringLiteral("Sei"), QStringLiteral("請求"), 45).centred().calculated(mark("Sei")),
        DataColumn(QStringLiteral("Inn"), QStringLiteral("支払"), 45).centred().calculated(mark("Inn")),
    });
    DBGridEx1->setDrawCellHandler([](QPainter &p, const QRect &rect, int, int col, const QVariant &value, bool) {
        if (col != 8 || value.toString().isEmpty())
            return false;
        p.save();
        p.setPen(Qt::red);
        p.drawText(rect, Qt::AlignCenter, value.toString());
        p.restore();
        return true;
    });
    PageControl1->addTab(DBGridEx1, QStringLiteral("一覧表"));
    connect(DBGridEx1, &QAbstractItemView::doubleClicked, this, [this] { PageControl1->setCurrentIndex(1); });
    connect(DBGridEx1, &DataGrid::currentRecordChanged, this, [this] {
        updateNavActions();
        if (!m_loading && m_mode == Mode::Browse && PageControl1->currentIndex() == 1)
            LoadSlip();
    });

    // Slip page
    auto *slipPage = new QWidget;
    auto *slipLayout = new QVBoxLayout(slipPage);
    HeaderPanel = new QWidget;
    auto *h = new QGridLayout(HeaderPanel);
    SuppCode = new QLineEdit;
    SuppCode->setObjectName(QStringLiteral("SuppCode"));
    SuppCode->setMaximumWidth(90);
    // Supplier codes are upper-case letters and digits.
    SuppCode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Z]*")), SuppCode));
    DB_SiireName = new QComboBox;
    DB_SiireName->setMinimumWidth(240);
    auto date = [] {
        auto *d = new QDateEdit;
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        d->setCalendarPopup(true);
        return d;
    };
    HachuDate = date();
    SiireDate = date();
    SimeDate = date();
    SihaDate = date();
    Fix_0 = new QComboBox;
    Fix_0->addItems({QStringLiteral("現金仕入"), QStringLiteral("掛（都度支払）"), QStringLiteral("掛（締め支払）")});
    Zei = new QComboBox;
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
    ProsButton->setDefaultAction(ePros);
    connect(ePros, &QAction::triggered, this, [this] { PressStatusButton(); });
    SupplierLabel = new QLabel(QStringLiteral("仕入先"));
    SupplierLabel->setObjectName(QStringLiteral("SupplierLabel"));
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
    DB_Bunrui = FoodList->DB_Bunrui;
    BunruiButton = FoodList->BunruiButton;
    DB_Shouhin = FoodList->DB_Shouhin;
    fl->addWidget(SupFoods);
    fl->addWidget(FoodList, 1);
    Splitter1->addWidget(FoodPanel);
    auto *gridPanel = new QWidget;
    auto *gl = new QVBoxLayout(gridPanel);
    gl->setContentsMargins(0, 0, 0, 0);
    SireGrid1 = new StringGrid;
    SireGrid2 = new StringGrid;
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
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setChildrenCollapsible(false);
    m_panelWidth = std::max(40, m_services.settings.readInteger(QStringLiteral("SiireSlip"),
                                                                QStringLiteral("SelectPanelWidth"), 240));
    Splitter1->setSizes({m_panelWidth, 900});
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        m_panelWidth = Splitter1->sizes().value(0, m_panelWidth);
        layoutGrids();
    });
    slipLayout->addWidget(Splitter1, 1);
    PageControl1->addTab(slipPage, QStringLiteral("仕入伝票"));
    buildGrids();

    // Reactions of the header
    connect(SuppCode, &QLineEdit::editingFinished, this, [this] {
        if (m_loading || m_readOnly || !db())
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
        if (!found) {
            Quiet quiet(m_loading);
            SuppCode->setText(current ? current->SupplierNo : QString());
            return;
        }
        if (!current || *found != current->ID)
            ChooseSupplier(*found);
    });
    connect(DB_SiireName, &QComboBox::activated, this, [this](int index) {
        if (!m_loading && !m_readOnly)
            ChooseSupplier(DB_SiireName->itemData(index).toLongLong());
    });
    connect(Fix_0, &QComboBox::activated, this, [this](int index) { ChooseDealKind(index); });
    connect(Zei, &QComboBox::activated, this, [this](int index) { ChooseTaxMode(index); });
    connect(HachuDate, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (!m_loading)
            ChangeOrderDate(d);
    });
    connect(SiireDate, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (!m_loading)
            ChangeArrivalDate(d);
    });
    connect(SimeDate, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (!m_loading)
            ChangeClosingDate(d);
    });
    connect(SihaDate, &QDateEdit::dateChanged, this, [this] {
        if (!m_loading)
            markEdited();
    });
    connect(DB_Memo, &QLineEdit::textEdited, this, [this] { markEdited(); });
    connect(SupFoods, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading)
            return;
        m_services.settings.writeBool(QStringLiteral("SiireSlip"), QStringLiteral("SupFoods"), on);
        openFoodList();
    });
    connect(FoodList, &FoodListPanel::filterChanged, this, [this] { openFoodList(); });
    connect(FoodList, &FoodListPanel::foodActivated, this, [this] { PutListFoodInRow(); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        layoutGrids();
        if (m_loading)
            return;
        if (index == 1) {
            // A change made from the list (the order sheet's 保留 -> 発注) stays on its slip; one of
            // another slip is saved or dropped as the user answers before the selected one loads.
            if (!showSelectedSlip()) {
                Quiet quiet(m_loading);
                PageControl1->setCurrentIndex(0);
            }
            return;
        }
        if (!ConfirmSavePending()) {
            Quiet quiet(m_loading);
            PageControl1->setCurrentIndex(1);
        }
    });
}

void TfmSiireSlip::layoutGrids()
{
    // The list: the supplier's name takes what the other columns leave.
    DBGridEx1->setColWidth(3, std::max(403, 403 + DBGridEx1->viewport()->width() - 932));
    // The detail grid: its columns grow with the grid by one factor, the name takes the rest.
    const int client = SireGrid1->viewport()->width();
    const double f = std::max(0.0, double(client - 687) / 441.0);
    const auto grown = [f](int base) { return int(base * (1.0 + f)); };
    const int widths[] = {60, grown(221), 70, grown(70), 40, 36, grown(70), grown(80)};
    int used = SireGrid1->colWidth(0);
    for (int c = cCode; c <= cAmount; ++c) {
        SireGrid1->setColWidth(c, widths[c - cCode]);
        used += widths[c - cCode];
    }
    SireGrid1->setColWidth(cName, std::max(widths[cName - cCode], widths[cName - cCode] + client - used - 9));
    // The totals row lines up under the amounts.
    const int price = SireGrid1->colWidth(cPrice);
    const int amount = SireGrid1->colWidth(cAmount);
    SireGrid2->setColWidth(2, price);
    SireGrid2->setColWidth(3, price);
    SireGrid2->setColWidth(5, price);
    SireGrid2->setColWidth(4, amount);
    SireGrid2->setColWidth(6, amount);
    const int rest = SireGrid2->viewport()->width() - SireGrid2->colWidth(0) - 3 * price - 2 * amount - 24;
    SireGrid2->setColWidth(1, std::max(grown(263), rest));
}

void TfmSiireSlip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutGrids();
}

void TfmSiireSlip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutGrids();
}

void TfmSiireSlip::buildGrids()
{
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
    const char16_t *hidden[] = {u"容量", u"返品", u"値引", u"税抜単価", u"税抜金額", u"課税", u"FoodsID", u"FoodsNo"};
    for (int c = cPerUnit; c < ColCount; ++c)
        cols[c] = GridColumn(QString::fromUtf16(hidden[c - cPerUnit])).hidden();
    if (!byCode)
        cols[cCode].right();
    SireGrid1->setColumns(cols);
    SireGrid1->setRowCount(MinRowCount);
    SireGrid1->setEnterMoves(1, {{1, 3, 4, false}, {4, 8, 1, true}});
    SireGrid1->setEnterMoves(2, {{1, 1, 2, false}, {2, 3, 4, false}, {4, 5, 6, false}, {6, 6, 7, false}, {7, 8, 1, true}});
    SireGrid1->setEditPredicate([this](int, int col) { return !m_readOnly && col != cContents && col != cUnit && col != cAmount; });
    connect(SireGrid1, &StringGrid::cellEdited, this, [this](int row, int col, const QString &old) { onCellEdited(row, col, old); });
    connect(SireGrid1, &StringGrid::rowMoved, this, [this] { markEdited(); });
    connect(SireGrid1, &StringGrid::ellipsisClicked, this, [this](int row, int) { PickFoodByDialog(row, SupFoods->isChecked()); });
    SireGrid1->installEventFilter(this);

    std::vector<GridColumn> totals(17);
    totals[0] = GridColumn(QString(), 32);
    totals[1] = GridColumn(QStringLiteral("摘要"), 263).list({}, 40);
    totals[2] = GridColumn(QStringLiteral("(返品額)"), 70).masked(QStringLiteral("#,##0")).right().unselectable();
    totals[3] = GridColumn(QStringLiteral("(値引額)"), 70).masked(QStringLiteral("#,##0")).right().unselectable();
    totals[4] = GridColumn(QStringLiteral("税込金額"), 80).masked(QStringLiteral("#,##0")).right().unselectable();
    totals[5] = GridColumn(QStringLiteral("外税"), 70).masked(QStringLiteral("#,##0")).right().unselectable();
    totals[6] = GridColumn(QStringLiteral("合　計"), 80).masked(QStringLiteral("#,##0")).right().unselectable();
    const char16_t *hiddenTotals[] = {u"消費税", u"税抜合計", u"数量合計", u"行数", u"課税10％合計", u"課税８％合計",
                                      u"非課税", u"Tax1", u"Tax2", u"消費税"};
    for (int c = 7; c < 17; ++c)
        totals[c] = GridColumn(QString::fromUtf16(hiddenTotals[c - 7])).hidden();
    SireGrid2->setColumns(totals);
    SireGrid2->setRowNumbers(false);
    SireGrid2->setRowCount(2);
    SireGrid2->setFixedHeight(SireGrid2->defaultRowHeight() * 2 + 8);
    connect(SireGrid2, &StringGrid::cellEdited, this, [this](int, int col, const QString &) {
        if (col == 1)
            markEdited();
    });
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
    mSireNote->setVisible(m_services.registry && m_services.registry->has(QStringLiteral("TfmClsSiireNote")));
    // The main window's cut, copy and paste, on the detail grid's cell.
    QAction *clipSep = PopupMenu2->addSeparator();
    const GridClipboardActions clip = MakeGridClipboardActions(SireGrid1, PopupMenu2);
    PopupMenu2->addActions({clip.cut, clip.copy, clip.paste});
    const QList<QAction *> clipActions{clipSep, clip.cut, clip.copy, clip.paste};
    for (StringGrid *g : {SireGrid1, SireGrid2}) {
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(g, &QWidget::customContextMenuRequested, this, [this, g, clipActions](const QPoint &pos) {
            const bool detail = g == SireGrid1;
            // A user who may only read is offered no row command.
            mInsertRow->setEnabled(detail && !m_readOnly);
            mDeleteRow->setEnabled(detail && !m_readOnly);
            mClearRow->setEnabled(detail && !m_readOnly);
            mFillAll->setEnabled(!m_readOnly);
            for (QAction *a : clipActions)
                a->setVisible(detail);
            PopupMenu2->popup(g->viewport()->mapToGlobal(pos));
        });
    }
}

// ---- list and load --------------------------------------------------------------------------------

void TfmSiireSlip::OpenByPeriod()
{
    if (!db())
        return;
    BusyGuard busy(m_services.flags);
    if (!busy.acquired())
        return;
    WaitCursor wait;
    const qint64 started = Ticks();
    const qint64 current = DBGridEx1->currentRecord() >= 0 ? DBGridEx1->currentValue(QStringLiteral("ID")).toLongLong() : 0;
    try {
        const int choice = std::clamp(iniInt("Whole", "oBetween", 0), 0, int(PeriodChoiceNames.size()) - 1);
        const QDate start = GetPeriodStartDate(choice, ReadFoundInfo(*db()).StartMonth);
        DbQuery q(*db(), PurchaseListSql(start.isValid(), false));
        if (start.isValid())
            q.bind(0, start);
        DBGridEx1->open(q);
        m_statusText = PeriodChoiceNames[std::size_t(choice)].toString() + QStringLiteral(" のデータを表示対象としています。");
        SetChildStatusText(this, m_statusText);
        // The remark phrases of the totals row.
        QStringList phrases;
        DbQuery p(*db(), QStringLiteral("SELECT SireNote FROM SireNote ORDER BY SireNote COLLATE ja"));
        p.exec();
        while (p.next())
            phrases << p.text(0);
        SireGrid2->setColumnItems(1, phrases);
        // Food classes.
        {
            Quiet quiet(m_loading);
            FoodList->fillClasses(*db());
        }
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    if (!(current > 0 && DBGridEx1->locate(QStringLiteral("ID"), current)) && DBGridEx1->recordCount() > 0)
        DBGridEx1->setCurrentRecord(DBGridEx1->recordCount() - 1);
    fillSupplierBox();
    updateNavActions();
    showElapsed(started);
}

bool TfmSiireSlip::showSelectedSlip()
{
    if (DBGridEx1->currentRecord() < 0) {
        if (m_mode != Mode::Browse)
            return ConfirmSavePending();
        LoadSlip();
        return true;
    }
    const qint64 id = DBGridEx1->currentValue(QStringLiteral("ID")).toLongLong();
    if (m_mode != Mode::Browse) {
        if (m_edit.asRead && m_edit.slip.head.ID == id)
            return true; // its pending change stays shown
        if (!ConfirmSavePending())
            return false;
        // A save reads the list again: back to the slip selected.
        Quiet quiet(m_loading);
        DBGridEx1->locate(QStringLiteral("ID"), id);
    }
    LoadSlip();
    return m_edit.asRead && m_edit.slip.head.ID == id;
}

bool TfmSiireSlip::LocateSlip(qint64 id)
{
    if (!ConfirmSavePending() || !DBGridEx1->locate(QStringLiteral("ID"), id))
        return false;
    {
        Quiet quiet(m_loading);
        PageControl1->setCurrentIndex(1);
    }
    LoadSlip();
    return true;
}

void TfmSiireSlip::fillSupplierBox()
{
    if (!db())
        return;
    Quiet quiet(m_loading);
    DB_SiireName->clear();
    try {
        DbQuery q(*db(), QStringLiteral("SELECT ID, SupplierNo, SupplierName FROM Supplier ORDER BY SupplierNo COLLATE ja, ID"));
        q.exec();
        while (q.next())
            DB_SiireName->addItem(q.text(2), q.int64(0));
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
}

std::optional<TfmSiireSlip::SupplierTerms> TfmSiireSlip::supplierTerms(qint64 id) const
{
    if (!db() || id <= 0)
        return std::nullopt;
    DbQuery q(*db(), QStringLiteral("SELECT ID, SupplierNo, SupplierName, Fix_0, Fix_1, Fix_2, Fix_3, Fix2Uses, Fix21, "
                                    "Fix22, Fix23, Taxjob, TaxFrac, eMail, Companny, Person, Title "
                                    "FROM Supplier WHERE ID = ?"));
    q.bind(0, id);
    if (!q.first())
        return std::nullopt;
    SupplierTerms t;
    auto orNone = [&](int c) { return q.isNull(c) ? -1 : q.integer(c); };
    t.ID = q.int64(0);
    t.SupplierNo = q.text(1);
    t.SupplierName = q.text(2);
    t.Fix_0 = orNone(3);
    t.Fix_1 = q.isNull(4) ? 31 : q.integer(4);
    t.Fix_2 = q.integer(5);
    t.Fix_3 = q.isNull(6) ? 31 : q.integer(6);
    t.Fix2Uses = q.boolean(7);
    t.Fix21 = q.integer(8);
    t.Fix22 = q.integer(9);
    t.Fix23 = q.integer(10);
    t.Taxjob = orNone(11);
    t.TaxFrac = orNone(12);
    t.eMail = q.text(13);
    t.Companny = q.text(14);
    t.Person = q.text(15);
    t.Title = q.text(16);
    return t;
}

void TfmSiireSlip::ensureRows(int rows)
{
    SireGrid1->setRowCount(std::clamp(rows, MinRowCount, MaxRowCount));
}

void TfmSiireSlip::writeLineCells(int row, const SireDetlRow &l)
{
    const bool byCode = iniInt("Whole", "codeno", 0) != 0;
    const TaxCalendar calendar = db() ? LoadTaxCalendar(*db()) : TaxCalendar();
    QString name = l.FoodsName;
    if (IsReducedRate(calendar, l.Taxation, SimeDate->date()))
        name += QStringLiteral(" (※)");
    SireGrid1->setCellText(row, cCode, byCode ? l.FoodsNo : QString::number(l.FoodsID));
    SireGrid1->setCellText(row, cName, name);
    SireGrid1->setCellText(row, cContents, contentsText(l.Contents, l.Unit));
    SireGrid1->setCellText(row, cQuantity, FormatFloat(l.Number));
    SireGrid1->setCellText(row, cUnit, l.SiireUnit);
    SireGrid1->setCellText(row, cCheck, l.Kenpin ? QStringLiteral("-1") : QStringLiteral("0"));
    SireGrid1->setCellText(row, cPrice, moneyText(l.Price));
    SireGrid1->setCellText(row, cAmount, moneyText(l.SubTotal));
    SireGrid1->setCellText(row, cPerUnit, FormatFloat(l.Contents));
    SireGrid1->setCellText(row, cNetPrice, moneyText(l.JunPrice));
    SireGrid1->setCellText(row, cTaxation, l.Taxation);
    SireGrid1->setCellText(row, cFoodsID, QString::number(l.FoodsID));
    SireGrid1->setCellText(row, cFoodsNo, l.FoodsNo);
}

void TfmSiireSlip::writeTotals(const PurchaseTotals &t, int taxMode)
{
    const int r = 1;
    SireGrid2->setCellText(r, 2, moneyText(t.Henpin));
    SireGrid2->setCellText(r, 3, moneyText(t.Waribiki));
    SireGrid2->setCellText(r, 4, moneyText(t.Total));
    SireGrid2->setCellText(r, 5, PurchaseTaxText(taxMode, t.Tax));
    SireGrid2->setCellText(r, 6, moneyText(t.SumTotal));
    SireGrid2->setCellText(r, 7, moneyText(t.Tax));
    SireGrid2->setCellText(r, 8, moneyText(t.JunTotal));
    SireGrid2->setCellText(r, 9, FormatFloat(t.DNumber));
    SireGrid2->setCellText(r, 10, QString::number(t.KNumber));
    SireGrid2->setCellText(r, 11, moneyText(t.SumPrice1));
    SireGrid2->setCellText(r, 12, moneyText(t.SumPrice2));
    SireGrid2->setCellText(r, 13, moneyText(t.SumPrice3));
    SireGrid2->setCellText(r, 14, moneyText(t.Tax1));
    SireGrid2->setCellText(r, 15, moneyText(t.Tax2));
    SireGrid2->setCellText(r, 16, moneyText(t.Tax));
}

void TfmSiireSlip::clearSlipView()
{
    Quiet quiet(m_loading);
    m_edit = PurchaseSlipEdit{};
    const QDate today = QDate::currentDate();
    for (QDateEdit *d : {HachuDate, SiireDate, SimeDate, SihaDate})
        d->setDate(today);
    ProsMsg->clear();
    ProsMsg01->clear();
    ProsMsg02->clear();
    SuppCode->clear();
    SiireNo->clear();
    DB_SiireName->setCurrentIndex(-1);
    Fix_0->setCurrentIndex(-1);
    Zei->setCurrentIndex(-1);
    DB_Memo->clear();
    for (int r = 1; r < SireGrid1->rowCount(); ++r)
        SireGrid1->clearRow(r);
    ensureRows(MinRowCount);
    SireGrid2->clearRow(1);
    HeaderPanel->setEnabled(false);
    setMode(Mode::Browse);
}

void TfmSiireSlip::LoadSlip()
{
    if (!db())
        return;
    BusyGuard busy(m_services.flags);
    if (!busy.acquired())
        return;
    if (DBGridEx1->currentRecord() < 0) {
        clearSlipView();
        return;
    }
    WaitCursor wait;
    const qint64 started = Ticks();
    std::optional<PurchaseSlipEdit> loaded;
    try {
        loaded = LoadPurchaseSlip(*db(), DBGridEx1->currentValue(QStringLiteral("ID")).toLongLong());
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    if (!loaded) {
        clearSlipView();
        return;
    }
    Quiet quiet(m_loading);
    m_edit = std::move(*loaded);
    const SireMastRow &h = m_edit.slip.head;
    const QDate today = QDate::currentDate();
    SimeDate->setDate(h.SimeDate.isValid() ? h.SimeDate : today);
    SihaDate->setDate(h.SihaDate.isValid() ? h.SihaDate : today);
    HachuDate->setDate(h.HachuDate.isValid() ? h.HachuDate : today);
    SiireDate->setDate(h.SiireDate.isValid() ? h.SiireDate : today);
    Fix_0->setCurrentIndex(h.Fix_0);
    Zei->setCurrentIndex(h.Taxjob);
    m_pricingMode = h.Taxjob;
    SiireNo->setText(QString::number(h.SiireNo));
    DB_Memo->setText(h.Memo);
    const std::optional<SupplierTerms> terms = supplierTerms(h.SupplierID);
    SuppCode->setText(terms ? terms->SupplierNo : QString());
    DB_SiireName->setCurrentIndex(DB_SiireName->findData(h.SupplierID));
    for (int r = 1; r < SireGrid1->rowCount(); ++r)
        SireGrid1->clearRow(r);
    int last = 0;
    for (const SireDetlRow &l : m_edit.slip.lines)
        last = std::max(last, l.ItemNo);
    ensureRows(last + 1);
    for (const SireDetlRow &l : m_edit.slip.lines)
        writeLineCells(l.ItemNo, l);
    SireGrid2->clearRow(1);
    SireGrid2->setCellText(1, 1, h.SireNote);
    writeTotals(h.totals(), h.Taxjob);
    SireGrid2->setCellText(1, 5, moneyText(h.Tax)); // as stored
    showSlipStatus(h.Card);
    showPaymentState();
    enableClosingDates();
    showTotalsCaptions();
    DB_SiireName->setEnabled(!hasLines());
    SuppCode->setEnabled(!hasLines());
    setMode(Mode::Browse);
    openFoodList();
    showElapsed(started);
}

void TfmSiireSlip::updateNavActions()
{
    const int n = DBGridEx1->recordCount();
    const int cur = DBGridEx1->currentRecord();
    eFirst->setEnabled(n > 0 && cur > 0);
    ePrior->setEnabled(n > 0 && cur > 0);
    eNext->setEnabled(n > 0 && cur < n - 1);
    eLast->setEnabled(n > 0 && cur < n - 1);
    SetStatusPanelText(1, n > 0 ? QStringLiteral("%1 / %2").arg(cur + 1).arg(n) : QString());
    eDelete->setEnabled(!m_readOnly && (m_mode == Mode::Insert || n > 0));
}

void TfmSiireSlip::setMode(Mode mode)
{
    m_mode = mode;
    const bool editing = mode != Mode::Browse;
    ePost->setEnabled(editing && !m_readOnly);
    eCancel->setEnabled(editing && !m_readOnly);
    eAdd->setEnabled(!m_readOnly);
    // Nothing to delete on an empty list.
    eDelete->setEnabled(!m_readOnly && (mode == Mode::Insert || DBGridEx1->recordCount() > 0));
    eCalc->setEnabled(!m_readOnly);
    if (m_readOnly) {
        ShowReadOnlyMark();
        return;
    }
    SetStatusPanelText(5, mode == Mode::Insert ? QStringLiteral("新規")
                          : mode == Mode::Edit ? QStringLiteral("変更")
                                               : QString());
    ShowStatusIcon(0);
}

void TfmSiireSlip::markEdited()
{
    if (m_loading || m_readOnly)
        return;
    if (m_mode == Mode::Browse && m_edit.asRead)
        setMode(Mode::Edit);
}

// ---- header ---------------------------------------------------------------------------------------

void TfmSiireSlip::showSlipStatus(const QString &card)
{
    const QColor colour = card == OnHold ? QColor(0, 64, 0) : card == Ordered ? QColor(128, 0, 128) : QColor(Qt::red);
    setLabel(ProsMsg, card, colour);
    if (card == OnHold || card == Ordered)
        ePros->setEnabled(true);
}

void TfmSiireSlip::showPaymentState()
{
    const int deal = Fix_0->currentIndex();
    bool inStatement = false, paid = false;
    if (db() && m_edit.asRead) {
        try {
            DbQuery q(*db(), QStringLiteral("SELECT MAX(CASE WHEN M.MoutFlg <> 0 THEN 1 ELSE 0 END) FROM BuysClDel D "
                                            "JOIN BuysClMat M ON D.ID = M.ID WHERE D.Card = '1' AND D.CardID = ?"));
            q.bind(0, m_edit.asRead->int64(QStringLiteral("ID")));
            if (q.first() && !q.isNull(0)) {
                inStatement = true;
                paid = q.integer(0) != 0;
            }
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    }
    const QColor green(0, 64, 0);
    bool headerOn = true;
    if (deal == 0) {
        setLabel(ProsMsg01, QStringLiteral("現金"), green);
        setLabel(ProsMsg02, QStringLiteral("出金"), Qt::red);
    } else if (deal == 1 || deal == 2) {
        setLabel(ProsMsg01, QStringLiteral("買掛"), green);
        if (!inStatement) {
            setLabel(ProsMsg02, QStringLiteral("未発行"), green);
        } else if (paid) {
            setLabel(ProsMsg02, QStringLiteral("支払"), Qt::red);
            headerOn = false;
        } else {
            setLabel(ProsMsg02, QStringLiteral("締切"), QColor(255, 0, 255));
            headerOn = false;
        }
    } else {
        ProsMsg01->clear();
        ProsMsg02->clear();
    }
    HeaderPanel->setEnabled(headerOn);
}

void TfmSiireSlip::showTotalsCaptions()
{
    const int mode = Zei->currentIndex();
    SireGrid2->setColumnTitle(4, PurchaseTotalCaption(mode));
    SireGrid2->setColumnTitle(5, PurchaseTaxCaption(mode));
    if (mode != PurchaseTaxMode::Included && mode != PurchaseTaxMode::PerSlip)
        SireGrid2->setCellText(1, 5, QStringLiteral("---"));
}

void TfmSiireSlip::showSupplierTerms()
{
    const std::optional<SupplierTerms> t = supplierTerms(m_edit.slip.head.SupplierID);
    if (!t)
        return;
    m_statusText = SlipSupplierTermsText(t->Fix_0, t->Fix_1, t->Fix_2, t->Fix_3, t->Taxjob, t->TaxFrac);
    SetChildStatusText(this, m_statusText);
}

void TfmSiireSlip::enableClosingDates()
{
    const int deal = Fix_0->currentIndex();
    SimeDate->setEnabled(deal == 2);
    SihaDate->setEnabled(deal == 1 || deal == 2);
}

void TfmSiireSlip::applyDealKindRule(bool warnCash)
{
    if (Fix_0->currentIndex() == PurchaseDealKind::Cash && Zei->currentIndex() == PurchaseTaxMode::OnStatement) {
        if (warnCash)
            ShowWarning(QStringLiteral("取引区分が「現金仕入」の場合は税抜(伝票計)になります。"));
        Quiet quiet(m_loading);
        Zei->setCurrentIndex(PurchaseTaxMode::PerSlip);
    }
    markEdited();
    const std::optional<SupplierTerms> t = supplierTerms(m_edit.slip.head.SupplierID);
    if (t) {
        QDate closing = SimeDate->date();
        QDate due = SihaDate->date();
        if (CalcClosingDates(t->Fix2Uses, Fix_0->currentIndex(), t->Fix_1, SiireDate->date(), t->Fix_2, t->Fix_3,
                             t->Fix21, t->Fix22, t->Fix23, closing, due)) {
            Quiet quiet(m_loading);
            SimeDate->setDate(closing);
            SihaDate->setDate(due);
        }
    }
    showPaymentState();
    enableClosingDates();
}

void TfmSiireSlip::ChooseSupplier(qint64 supplierId)
{
    if (m_readOnly)
        return;
    const std::optional<SupplierTerms> t = supplierTerms(supplierId);
    if (!t)
        return;
    m_edit.slip.head.SupplierID = t->ID;
    {
        Quiet quiet(m_loading);
        SuppCode->setText(t->SupplierNo);
        DB_SiireName->setCurrentIndex(DB_SiireName->findData(t->ID));
        Fix_0->setCurrentIndex(t->Fix_0);
        Zei->setCurrentIndex(t->Taxjob);
    }
    // The prices follow the chosen supplier's tax mode: with no lines yet that is simply the basis
    // of what will be entered; lines already priced in another mode are repriced when the user agrees.
    if (!hasLines())
        m_pricingMode = Zei->currentIndex();
    else
        repriceForTaxMode(Zei->currentIndex());
    showSupplierTerms();
    SireGrid1->setCurrentCell(1, cCode);
    markEdited();
    applyDealKindRule(true);
    showTotalsCaptions();
    openFoodList();
    RecalcSlip();
}

void TfmSiireSlip::repriceForTaxMode(int mode)
{
    if (!hasLines() || !AskPurchaseRepriceOnTaxChange(mode, m_pricingMode) || !db())
        return;
    try {
        QList<SireDetlRow> lines = gatherLines();
        QList<int> ids;
        for (const SireDetlRow &l : lines)
            ids << l.FoodsID;
        const PurchaseTaxContext ctx = PurchaseTaxContextFor(*db(), m_edit.slip.head.SupplierID, mode, SimeDate->date());
        RepriceLines(lines, ctx, LoadFoodPrices(*db(), ids));
        for (const SireDetlRow &l : lines) {
            SireGrid1->setCellText(l.ItemNo, cPrice, moneyText(l.Price));
            SireGrid1->setCellText(l.ItemNo, cNetPrice, moneyText(l.JunPrice));
        }
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
}

void TfmSiireSlip::ChooseDealKind(int dealKind)
{
    if (m_readOnly || m_loading)
        return;
    {
        Quiet quiet(m_loading);
        Fix_0->setCurrentIndex(dealKind);
    }
    applyDealKindRule(true);
    RecalcSlip();
}

void TfmSiireSlip::ChooseTaxMode(int taxMode)
{
    if (m_loading)
        return;
    if (m_readOnly) {
        Quiet quiet(m_loading);
        Zei->setCurrentIndex(m_edit.slip.head.Taxjob);
        return;
    }
    int mode = taxMode;
    if (Fix_0->currentIndex() == PurchaseDealKind::Cash && mode == PurchaseTaxMode::OnStatement) {
        ShowWarning(QStringLiteral("取引区分が「現金仕入」の場合は税抜(伝票計)になります。"));
        mode = PurchaseTaxMode::PerSlip;
    }
    {
        Quiet quiet(m_loading);
        Zei->setCurrentIndex(mode);
    }
    markEdited();
    repriceForTaxMode(mode);
    showSupplierTerms();
    showTotalsCaptions();
    RecalcSlip();
}

void TfmSiireSlip::ChangeOrderDate(const QDate &date)
{
    if (m_readOnly)
        return;
    {
        Quiet quiet(m_loading);
        HachuDate->setDate(date);
        if (SiireDate->date() < date)
            SiireDate->setDate(date);
    }
    applyDealKindRule(true);
    RecalcSlip();
}

void TfmSiireSlip::ChangeArrivalDate(const QDate &date)
{
    if (m_readOnly)
        return;
    {
        Quiet quiet(m_loading);
        SiireDate->setDate(date);
        if (HachuDate->date() > date)
            HachuDate->setDate(date);
    }
    applyDealKindRule(true);
    RecalcSlip();
}

void TfmSiireSlip::ChangeClosingDate(const QDate &date)
{
    if (m_readOnly)
        return;
    const std::optional<SupplierTerms> t = supplierTerms(m_edit.slip.head.SupplierID);
    {
        Quiet quiet(m_loading);
        SimeDate->setDate(date);
        if (t) {
            QDate closing = date;
            QDate due = SihaDate->date();
            if (CalcClosingDates(t->Fix2Uses, Fix_0->currentIndex(), t->Fix_1, date, t->Fix_2, t->Fix_3, t->Fix21,
                                 t->Fix22, t->Fix23, closing, due))
                SihaDate->setDate(due);
        }
    }
    markEdited();
    RecalcSlip();
}

// ---- lines ----------------------------------------------------------------------------------------

bool TfmSiireSlip::rowHasFood(int row) const
{
    return StrToIntSafe(SireGrid1->cellText(row, cFoodsID)) > 0;
}

bool TfmSiireSlip::hasLines() const
{
    for (int r = 1; r < SireGrid1->rowCount(); ++r)
        if (!SireGrid1->cellText(r, cCode).isEmpty() || !SireGrid1->cellText(r, cName).isEmpty())
            return true;
    return false;
}

QList<SireDetlRow> TfmSiireSlip::gatherLines() const
{
    QList<SireDetlRow> lines;
    for (int r = 1; r < SireGrid1->rowCount(); ++r) {
        if (!rowHasFood(r))
            continue;
        SireDetlRow l;
        l.ItemNo = r;
        l.FoodsID = StrToIntSafe(SireGrid1->cellText(r, cFoodsID));
        l.Number = StrToFloatSafe(SireGrid1->cellText(r, cQuantity));
        l.Kenpin = StrToFloatSafe(SireGrid1->cellText(r, cCheck)) != 0;
        l.Price = StrToCurrSafe(SireGrid1->cellText(r, cPrice));
        l.SubTotal = StrToCurrSafe(SireGrid1->cellText(r, cAmount));
        l.Henpin = StrToCurrSafe(SireGrid1->cellText(r, cReturn));
        l.Waribiki = StrToCurrSafe(SireGrid1->cellText(r, cDiscount));
        l.JunPrice = StrToCurrSafe(SireGrid1->cellText(r, cNetPrice));
        l.Taxation = SireGrid1->cellText(r, cTaxation);
        l.Contents = StrToFloatSafe(SireGrid1->cellText(r, cPerUnit));
        l.FoodsNo = SireGrid1->cellText(r, cFoodsNo);
        l.FoodsName = SireGrid1->cellText(r, cName);
        lines << l;
    }
    return lines;
}

void TfmSiireSlip::gatherHead()
{
    SireMastRow &h = m_edit.slip.head;
    h.HachuDate = HachuDate->date();
    h.SiireDate = SiireDate->date();
    h.Fix_0 = Fix_0->currentIndex();
    h.Taxjob = Zei->currentIndex();
    h.SimeDate = SimeDate->date();
    h.SihaDate = SihaDate->date();
    h.SireNote = SireGrid2->cellText(1, 1);
    h.Memo = DB_Memo->text();
}

PurchaseStatus TfmSiireSlip::gridStatus() const
{
    PurchaseStatus s;
    s.card = m_edit.slip.head.Card;
    for (int r = 1; r < SireGrid1->rowCount(); ++r)
        s.rows << PurchaseRowCheck{rowHasFood(r), SireGrid1->isChecked(r, cCheck)};
    return s;
}

void TfmSiireSlip::applyStatus(const PurchaseStatusChange &change)
{
    m_edit.slip.head.Card = change.status.card;
    for (int i = 0; i < change.status.rows.size(); ++i) {
        const int r = i + 1;
        if (change.status.rows[i].hasFood || SireGrid1->isChecked(r, cCheck) != change.status.rows[i].checked)
            SireGrid1->setCellText(r, cCheck, change.status.rows[i].checked ? QStringLiteral("-1") : QStringLiteral("0"));
    }
    showSlipStatus(change.status.card);
    if (change.edited)
        markEdited();
    if (!change.warning.isEmpty())
        ShowWarning(change.warning);
}

void TfmSiireSlip::onCheckToggled(int row)
{
    const bool checked = SireGrid1->isChecked(row, cCheck);
    PurchaseStatus before = gridStatus();
    before.rows[row - 1].checked = !checked; // as it was before the click
    PurchaseEvent e;
    e.kind = PurchaseEventKind::ToggleCheck;
    e.row = row - 1;
    e.checked = checked;
    applyStatus(ApplyPurchaseEvent(before, e));
}

void TfmSiireSlip::onCellEdited(int row, int col, const QString &oldText)
{
    if (m_loading)
        return;
    if (m_readOnly) {
        SireGrid1->setCellText(row, col, oldText);
        return;
    }
    if (col == cCheck) {
        onCheckToggled(row);
        return;
    }
    markEdited();
    if (col == cCode || col == cQuantity || col == cPrice) {
        reactToCell(row, col);
        RecalcSlip();
    }
}

void TfmSiireSlip::reactToCell(int row, int col)
{
    if (col == cCode) {
        const QString code = SireGrid1->cellText(row, cCode).trimmed();
        if (code.isEmpty() || !db())
            return;
        const bool byCode = iniInt("Whole", "codeno", 0) != 0;
        std::optional<int> found;
        try {
            DbQuery q(*db(), byCode ? QStringLiteral("SELECT ID FROM FoodsPri WHERE FoodsNo = ? ORDER BY ID")
                                    : QStringLiteral("SELECT ID FROM FoodsPri WHERE ID = ?"));
            if (byCode)
                q.bind(0, code);
            else
                q.bind(0, qint64(StrToIntSafe(code)));
            if (q.first())
                found = q.integer(0);
        } catch (const std::exception &e) {
            ReportDbError(e);
            return;
        }
        if (found)
            PutFoodInRow(row, *found);
        else
            SireGrid1->clearRow(row);
    } else if (col == cQuantity) {
        if (!rowHasFood(row))
            SireGrid1->setCellText(row, cQuantity, QString());
    } else if (col == cPrice) {
        if (!rowHasFood(row)) {
            SireGrid1->setCellText(row, cPrice, QString());
            SireGrid1->setCellText(row, cNetPrice, QString());
            return;
        }
        if (!db())
            return;
        const PurchaseTaxContext ctx =
            PurchaseTaxContextFor(*db(), m_edit.slip.head.SupplierID, Zei->currentIndex(), SimeDate->date());
        try {
            SireGrid1->setCellText(row, cNetPrice,
                                   moneyText(NetOfTypedPrice(ctx, StrToCurrSafe(SireGrid1->cellText(row, cPrice)),
                                                             SireGrid1->cellText(row, cTaxation))));
        } catch (const std::exception &) {
            SireGrid1->setCellText(row, cNetPrice, QString());
        }
    }
}

void TfmSiireSlip::RecalcSlip()
{
    if (m_readOnly || !db() || m_loading)
        return;
    BusyGuard busy(m_services.flags);
    if (!busy.acquired())
        return;
    markEdited();
    PurchaseEvent e;
    e.kind = PurchaseEventKind::Recalculated;
    e.storedSlipEditing = m_mode == Mode::Edit;
    const PurchaseStatusChange change = ApplyPurchaseEvent(gridStatus(), e);
    if (change.status.card != m_edit.slip.head.Card)
        applyStatus(change);
    try {
        QList<SireDetlRow> lines = gatherLines();
        const int mode = Zei->currentIndex();
        const PurchaseTaxContext ctx = PurchaseTaxContextFor(*db(), m_edit.slip.head.SupplierID, mode, SimeDate->date());
        showTotalsCaptions();
        const std::optional<PurchaseTotals> totals = RecalcPurchaseSlip(lines, ctx);
        if (!totals) {
            m_edit.needsRecalc = true;
            return;
        }
        for (const SireDetlRow &l : lines) {
            SireGrid1->setCellText(l.ItemNo, cAmount, moneyText(l.SubTotal));
            SireGrid1->setCellText(l.ItemNo, cReturn, l.Henpin.isZero() ? QString() : moneyText(l.Henpin));
            SireGrid1->setCellText(l.ItemNo, cDiscount, l.Waribiki.isZero() ? QString() : moneyText(l.Waribiki));
        }
        PurchaseTotals t = *totals;
        if (mode < 0) { // no tax mode: total and tax are not worked out
            t.Total = Currency();
            t.JunTotal = Currency();
        }
        m_edit.slip.head.setTotals(t);
        m_edit.needsRecalc = false;
        writeTotals(t, mode);
        if (mode < 0)
            SireGrid2->setCellText(1, 5, QString());
        showTotalsCaptions();
    } catch (const std::exception &ex) {
        ReportDbError(ex);
    }
    const bool lines = hasLines();
    DB_SiireName->setEnabled(!lines);
    SuppCode->setEnabled(!lines);
}

void TfmSiireSlip::PutFoodInRow(int row, int foodId)
{
    if (m_readOnly || !db() || row < 1 || row >= SireGrid1->rowCount())
        return;
    if (m_edit.slip.head.SupplierID <= 0) {
        ShowWarning(QStringLiteral("仕入先を選択して下さい。"));
        return;
    }
    try {
        DbQuery q(*db(), QStringLiteral("SELECT ID, FoodsNo, FoodsName, Number, Unit, SiireUnit, Price, TaxChk, Taxation "
                                        "FROM FoodsPri WHERE ID = ?"));
        q.bind(0, foodId);
        if (!q.first())
            return;
        const PurchaseTaxContext ctx =
            PurchaseTaxContextFor(*db(), m_edit.slip.head.SupplierID, Zei->currentIndex(), SimeDate->date());
        SireDetlRow l;
        l.FoodsID = q.integer(0);
        l.FoodsNo = q.text(1);
        l.FoodsName = q.text(2);
        l.Contents = q.real(3);
        l.Unit = q.text(4);
        l.SiireUnit = q.text(5);
        l.Taxation = q.text(8);
        l.Price = PriceForTaxMode(ctx, q.money(6), q.boolean(7), l.Taxation);
        l.JunPrice = NetUnitPrice(ctx, q.money(6), q.boolean(7), l.Taxation);
        l.Kenpin = CheckForFilledRow(m_edit.slip.head.Card);
        const QString quantity = SireGrid1->cellText(row, cQuantity);
        writeLineCells(row, l);
        SireGrid1->setCellText(row, cQuantity, quantity);
        SireGrid1->setCellText(row, cAmount, QString());
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    markEdited();
}

void TfmSiireSlip::PutListFoodInRow()
{
    if (m_readOnly || DB_Shouhin->currentRecord() < 0)
        return;
    if (m_edit.slip.head.SupplierID <= 0) {
        ShowWarning(QStringLiteral("仕入先を選択して下さい。"));
        return;
    }
    int row = SireGrid1->currentRow();
    if (row < 1)
        row = 1;
    PutFoodInRow(row, DB_Shouhin->currentValue(QStringLiteral("ID")).toInt());
    const int movement = SireGrid1->cellMovement();
    if (movement == 0) {
        if (row + 1 < SireGrid1->rowCount())
            SireGrid1->setCurrentCell(row + 1, cCode);
    } else {
        SireGrid1->setCurrentCell(row, cQuantity);
    }
    SireGrid1->setFocus();
    RecalcSlip();
}

void TfmSiireSlip::InsertRow()
{
    if (m_readOnly)
        return;
    const int row = std::max(1, SireGrid1->currentRow());
    const int last = SireGrid1->rowCount() - 1;
    if (SireGrid1->rowCount() >= MaxRowCount) {
        // The grid holds every row a slip may have: only an empty last row may give way.
        if (rowHasFood(last) || !SireGrid1->cellText(last, cCode).isEmpty()) {
            ShowWarning(QStringLiteral("明細は%1行までです。").arg(PurchaseLineCode::LastFoodLine));
            return;
        }
        SireGrid1->insertLine(row, true);
    } else {
        SireGrid1->insertLine(row, false);
    }
    markEdited();
    RecalcSlip();
}

void TfmSiireSlip::DeleteRow()
{
    if (m_readOnly)
        return;
    const int row = SireGrid1->currentRow();
    if (row < 1)
        return;
    SireGrid1->deleteLine(row, MinRowCount);
    markEdited();
    RecalcSlip();
}

void TfmSiireSlip::ClearRow()
{
    if (m_readOnly)
        return;
    const int row = SireGrid1->currentRow();
    if (row < 1)
        return;
    SireGrid1->clearRow(row);
    markEdited();
    RecalcSlip();
}

void TfmSiireSlip::FillAllFoods()
{
    if (!probe() || m_readOnly)
        return;
    if (m_edit.slip.head.SupplierID <= 0) {
        ShowWarning(QStringLiteral("仕入先を選択して下さい。"));
        return;
    }
    const int n = DB_Shouhin->recordCount();
    if (n + 1 > MaxRowCount) {
        ShowWarning(QStringLiteral("明細は%1行までです。").arg(PurchaseLineCode::LastFoodLine));
        return;
    }
    try {
        const PurchaseTaxContext ctx =
            PurchaseTaxContextFor(*db(), m_edit.slip.head.SupplierID, Zei->currentIndex(), SimeDate->date());
        const bool byCode = iniInt("Whole", "codeno", 0) != 0;
        for (int r = 1; r < SireGrid1->rowCount(); ++r)
            SireGrid1->clearRow(r);
        ensureRows(n + 1);
        DbQuery q(*db(), QStringLiteral("SELECT Price, TaxChk FROM FoodsPri WHERE ID = ?"));
        for (int i = 0; i < n; ++i) {
            const int r = i + 1;
            auto v = [&](const char *f) { return DB_Shouhin->value(i, QString::fromLatin1(f)); };
            const int id = DbValue::toInt(v("ID"));
            q.bind(0, id);
            Currency price;
            bool taxChk = false;
            if (q.first()) {
                price = q.money(0);
                taxChk = q.boolean(1);
            }
            q.finish();
            const QString taxation = DbValue::toText(v("Taxation"));
            const double number = DbValue::toReal(v("Number"));
            SireGrid1->setCellText(r, cCode, byCode ? DbValue::toText(v("FoodsNo")) : QString::number(id));
            SireGrid1->setCellText(r, cName, DbValue::toText(v("FoodsName")));
            SireGrid1->setCellText(r, cContents, Fmt(u"%6s %-4.4s", FormatFloat(number), DbValue::toText(v("Unit"))));
            SireGrid1->setCellText(r, cUnit, DbValue::toText(v("SiireUnit")));
            SireGrid1->setCellText(r, cCheck, CheckForFilledRow(m_edit.slip.head.Card) ? QStringLiteral("-1") : QStringLiteral("0"));
            SireGrid1->setCellText(r, cPrice, moneyText(PriceForTaxMode(ctx, price, taxChk, taxation)));
            SireGrid1->setCellText(r, cPerUnit, FormatFloat(number));
            SireGrid1->setCellText(r, cNetPrice, moneyText(NetUnitPrice(ctx, price, taxChk, taxation)));
            SireGrid1->setCellText(r, cTaxation, taxation);
            SireGrid1->setCellText(r, cFoodsID, QString::number(id));
            SireGrid1->setCellText(r, cFoodsNo, DbValue::toText(v("FoodsNo")));
        }
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    markEdited();
}

void TfmSiireSlip::applyCodeColumn()
{
    const bool byCode = iniInt("Whole", "codeno", 0) != 0;
    GridColumn c = SireGrid1->columnSpec(cCode);
    c.title = byCode ? QStringLiteral("CODE") : QStringLiteral("ID");
    c.align = byCode ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter);
    SireGrid1->setColumn(cCode, c);
    for (int r = 1; r < SireGrid1->rowCount(); ++r)
        if (rowHasFood(r))
            SireGrid1->setCellText(r, cCode, SireGrid1->cellText(r, byCode ? cFoodsNo : cFoodsID));
}

void TfmSiireSlip::openFoodList()
{
    if (!db())
        return;
    FoodListFilter filter;
    filter.supplierID = SupFoods->isChecked() ? m_edit.slip.head.SupplierID : 0;
    filter.selectSort = iniInt("Whole", "SelectSort", 0);
    filter.codeno = iniInt("Whole", "codeno", 0);
    // The key still tells whether the code column changed since the list was last read.
    const QString key = QStringLiteral("%1").arg(filter.codeno);
    const bool forced = m_foodListKey.isEmpty();
    if (!FoodList->open(*db(), filter, forced))
        return;
    if (!m_foodListKey.isEmpty() && m_foodListKey != key)
        applyCodeColumn();
    m_foodListKey = key;
}

// ---- commands -------------------------------------------------------------------------------------

void TfmSiireSlip::NewSlip()
{
    if (!probe() || m_readOnly || !ConfirmSavePending())
        return;
    {
        Quiet quiet(m_loading);
        PageControl1->setCurrentIndex(1);
    }
    clearSlipView();
    HeaderPanel->setEnabled(true);
    const int newOp = iniInt("SiireSlip", "NewOp", 2);
    m_edit = PurchaseSlipEdit{};
    m_edit.slip.head.Card = NewSlipCard(newOp);
    setMode(Mode::Insert);
    showSlipStatus(m_edit.slip.head.Card);
    if (DB_SiireName->count() > 0)
        ChooseSupplier(DB_SiireName->itemData(0).toLongLong());
    m_pricingMode = Zei->currentIndex();
    DB_SiireName->setFocus();
}

bool TfmSiireSlip::SaveSlip()
{
    if (!db() || m_readOnly)
        return false;
    if (m_mode == Mode::Browse)
        return true;
    qint64 id = 0;
    {
        BusyGuard busy(m_services.flags);
        if (!busy.acquired())
            return false;
        WaitCursor wait;
        gatherHead();
        PurchaseSlipEdit edit = m_edit;
        edit.slip.lines = gatherLines();
        if (!SavePurchaseSlip(*db(), edit))
            return false;
        m_edit = edit;
        id = m_edit.slip.head.ID;
        setMode(Mode::Browse);
    }
    OpenByPeriod();
    DBGridEx1->locate(QStringLiteral("ID"), id);
    updateNavActions();
    LoadSlip();
    return true;
}

bool TfmSiireSlip::DeleteSlip()
{
    if (!db() || m_readOnly)
        return false;
    if (!DeletePurchaseSlip(*db(), m_edit))
        return false;
    setMode(Mode::Browse);
    OpenByPeriod();
    LoadSlip();
    return true;
}

void TfmSiireSlip::CancelEdit()
{
    if (m_mode == Mode::Browse)
        return;
    setMode(Mode::Browse);
    LoadSlip();
}

bool TfmSiireSlip::ConfirmSavePending()
{
    if (m_services.flags.ServerLost || m_mode == Mode::Browse)
        return true;
    if (ShowMessage(MsgKind::Question, MsgButtons::YesNo, QStringLiteral("編集中のデータを保存しますか？")) == MsgAnswer::Yes)
        return SaveSlip();
    CancelEdit();
    return true;
}

void TfmSiireSlip::PressStatusButton()
{
    if (m_readOnly || PageControl1->currentIndex() != 1)
        return;
    PurchaseEvent e;
    e.kind = PurchaseEventKind::StatusButton;
    e.newOp = iniInt("SiireSlip", "NewOp", 2);
    applyStatus(ApplyPurchaseEvent(gridStatus(), e));
}

void TfmSiireSlip::afterOrderSent()
{
    if (m_readOnly || !m_edit.asRead || ProsMsg->text() != OnHold)
        return;
    PurchaseEvent e;
    e.kind = PurchaseEventKind::OrderSent;
    applyStatus(ApplyPurchaseEvent(gridStatus(), e));
}

void TfmSiireSlip::MailOrderSheet()
{
    if (!probe())
        return;
    // An edited slip is settled first, so that the mail says what is stored.
    if (!ConfirmSavePending())
        return;
    // From the list page the mail is of the slip selected there.
    if (PageControl1->currentIndex() == 0 && DBGridEx1->currentRecord() >= 0)
        showSelectedSlip();
    if (!m_edit.asRead) {
        ShowWarning(QStringLiteral("メールで送る伝票はありません。"));
        return;
    }
    OrderMailData data;
    MailMessage message;
    try {
        const std::optional<SupplierTerms> t = supplierTerms(m_edit.slip.head.SupplierID);
        if (const std::optional<QString> refusal = RefuseMailAddress(t ? t->eMail : QString())) {
            ShowWarning(*refusal);
            return;
        }
        const std::optional<OrderSheetData> sheet =
            LoadOrderSheetData(*db(), m_edit.slip.head.ID, iniInt("Whole", "codeno", 0));
        if (!sheet)
            return;
        const FoundInfoRow company = ReadFoundInfo(*db());
        data.supplierCompany = t ? t->Companny : QString();
        data.supplierPerson = t ? t->Person : QString();
        data.supplierTitle = t ? t->Title : QString();
        data.company = company.Companny;
        data.tel = company.Tel;
        data.fax = company.Fax;
        data.person = company.Person;
        data.orderMessage = company.HachuM1;
        data.defaultNote = company.HachuM2;
        data.noPrices = company.HachuKin;
        data.slipNo = sheet->slipNo;
        data.orderDate = sheet->orderDate;
        data.arrivalDate = sheet->arrivalDate;
        data.note = sheet->note;
        data.taxMode = sheet->taxMode;
        data.sumTotal = sheet->sumTotal;
        data.tax = sheet->tax;
        data.total = sheet->total;
        for (const OrderSheetData::Line &l : sheet->lines)
            data.lines << OrderMailData::Line{l.name, l.quantity, l.unit, l.price, l.amount};
        message.toName = t ? t->SupplierName : QString();
        message.toAddress = t ? t->eMail.trimmed() : QString();
        message.subject = m_services.settings.readString(QStringLiteral("SiireSlip"), QStringLiteral("Subject"),
                                                         QStringLiteral("発注書"));
        message.body = OrderMailBody(data);
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    QUrl url = MailtoUrl(message);
    QString fileError;
    if (url.toEncoded().size() > MailtoLimitBytes) {
        const QString path = WriteMailFile(message, GetPrivateDir(),
                                           QStringLiteral("発注書_%1.eml").arg(m_edit.slip.head.SiireNo), &fileError);
        url = path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
    }
    const bool launched = url.isValid() && OpenUrl && OpenUrl(url);
    if (!launched) {
        QString text = fileError.isEmpty() ? QStringLiteral("メールを送るプログラムが見つかりませんでした。") : fileError + u'\n';
        if (ProsMsg->text() == OnHold)
            text += QStringLiteral("伝票は「保留」のままです。");
        ShowWarning(text);
        return;
    }
    if (ShowMessage(MsgKind::Question, MsgButtons::YesNo, QStringLiteral("送信しましたか？")) == MsgAnswer::Yes) {
        afterOrderSent();
        return;
    }
    ShowWarning(QStringLiteral("送信はキャンセルされました"));
}

bool TfmSiireSlip::PrintSlipList(TPrevX &canvas, const PrintSettings &settings)
{
    if (!db())
        return false;
    {
        Quiet quiet(m_loading);
        PageControl1->setCurrentIndex(0);
    }
    return PrintPurchaseSlipList(*db(), canvas, settings);
}

bool TfmSiireSlip::PrintOrderSheet(TPrevX &canvas, const PrintSettings &settings)
{
    if (!db())
        return false;
    // From the list page the order sheet is of the slip selected there.
    if (PageControl1->currentIndex() == 0 && DBGridEx1->currentRecord() >= 0 && !showSelectedSlip())
        return false;
    if (!m_edit.asRead)
        return false;
    bool drawn = false;
    try {
        const std::optional<OrderSheetData> data =
            LoadOrderSheetData(*db(), m_edit.slip.head.ID, iniInt("Whole", "codeno", 0));
        drawn = data && DrawOrderSheet(canvas, settings, *data);
    } catch (...) {
        afterOrderSent();
        throw;
    }
    afterOrderSent();
    return drawn;
}

void TfmSiireSlip::PickFoodByDialog(int row, bool bySupplier)
{
    if (m_readOnly || !probe())
        return;
    if (m_edit.slip.head.SupplierID <= 0) {
        ShowWarning(QStringLiteral("仕入先を選択して下さい。"));
        return;
    }
    if (row < 1 || row >= SireGrid1->rowCount())
        return;
    TfmCostDlg &dialog = SharedCostDlg(m_services);
    dialog.setMode(TCostDlgMode::PurchaseSlip);
    dialog.setSupplierFilter(bySupplier ? m_edit.slip.head.SupplierID : 0);
    if (runDialog(dialog) != QDialog::Accepted || dialog.picked() != TfmCostDlg::Picked::Food)
        return;
    // Priced by the slip's own rules (its supplier's rounding, tax mode and closing date), whatever
    // supplier the picker's filter showed; the quantity typed before stays.
    PutFoodInRow(row, int(dialog.pickedFood().ID));
    RecalcSlip();
}

void TfmSiireSlip::eOptionExecute()
{
    if (!probe() || !ConfirmSavePending())
        return;
    WindowRegistry *registry = m_services.registry;
    if (!registry)
        return;
    std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmEnvOption"), m_services, this);
    if (!dialog)
        return;
    // The page "伝票": the display period, the state of new purchase slips, the Enter moves.
    registry->applyPreset(QStringLiteral("TfmEnvOption"), dialog.get(), 3);
    if (runDialog(*dialog) != QDialog::Accepted)
        return;
    OpenByPeriod();
    if (PageControl1->currentIndex() == 1 && m_mode == Mode::Browse)
        LoadSlip();
}

void TfmSiireSlip::OpenSireNote()
{
    if (!probe())
        return;
    WindowRegistry *registry = m_services.registry;
    if (!registry)
        return;
    if (std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmClsSiireNote"), m_services, this))
        runDialog(*dialog);
}

void TfmSiireSlip::ToggleSupplierBoxes()
{
    if (m_readOnly || !HeaderPanel->isEnabled())
        return;
    const bool on = !DB_SiireName->isEnabled();
    DB_SiireName->setEnabled(on);
    SuppCode->setEnabled(on);
}

int TfmSiireSlip::runDialog(QDialog &dialog)
{
    return dialogRunner ? dialogRunner(dialog) : dialog.exec();
}

void TfmSiireSlip::showElapsed(qint64 startTicks)
{
    if (!m_services.flags.ShowElapsedTime || !Ticks)
        return;
    m_statusText = QString::number(double(Ticks() - startTicks) / 1000.0);
    SetChildStatusText(this, m_statusText);
}

bool TfmSiireSlip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SupplierLabel && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier)) {
            ToggleSupplierBoxes();
            return true;
        }
    }
    if (watched == SireGrid1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && SireGrid1->currentColumn() == cName
            && !SireGrid1->openEditor()) {
            PickFoodByDialog(SireGrid1->currentRow(),
                             m_services.settings.readBool(QStringLiteral("SiireSlip"), QStringLiteral("SupFoods"), true));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfmSiireSlip::closeEvent(QCloseEvent *event)
{
    if (!ConfirmSavePending()) {
        event->ignore();
        return;
    }
    // The food list keeps the width the user gave it.
    if (Splitter1->isVisible())
        m_panelWidth = Splitter1->sizes().value(0, m_panelWidth);
    m_services.settings.writeInteger(QStringLiteral("SiireSlip"), QStringLiteral("SelectPanelWidth"), m_panelWidth);
    m_services.settings.writeString(QStringLiteral("SiireSlip"), QStringLiteral("SelectBunrui"),
                                    DB_Bunrui->currentIndex() > 0 ? DB_Bunrui->currentData().toString()
                                                                  : QStringLiteral("-1"));
    ResetMainStatus();
    event->accept();
}
