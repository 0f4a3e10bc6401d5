/*
 * Shows a list of sales slips and lets one of them be entered, changed, copied, printed or
 * deleted. The header on screen is held in m_head and the lines in m_entry; showHead and showEntry
 * write both back to the controls. A change first has to be admitted (takeHeaderChange, takeChange
 * or beginEdit), then alters the held values, and ends with a recalculation or a fresh showEntry.
 * The tax context depends on customer, tax mode and closing date, so refreshContext comes before
 * work on the lines. Saving puts m_head and m_entry together, while printing a slip document reads
 * the stored slip again.
 */
#include "sales/ui/SalesSlipWindow.h"

#include "common/Conversions.h"
#include "common/EnvOption.h"
#include "common/FindOrReadAgain.h"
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
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/NumberedList.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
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

#include <algorithm>
#include <cmath>

namespace {

const int HelpContext = 84;
const QString Whole = QStringLiteral("Whole");
const QString DeleteQuestion = QStringLiteral("伝票を削除します。よろしいですか？");
const QColor DarkBlue(0x00, 0x00, 0x8b);

// A value outside the box's entries blanks the box: with three entries, 2 picks the last one,
// while 3 and -1 both give -1. Just the display is affected; the value held in m_head stays as it
// is.
void setIndex(QComboBox *combo, int index)
{
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void setLabel(QLabel *label, const QString &text, const QColor &colour)
{
    label->setText(text);
    // The palette is copied, changed in one colour and set again, so the label's other colours
    // stay.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

int rounded(double v)
{
    // Halves go away from zero: 346.5 becomes 347.
    return int(std::lround(v));
}

} // namespace

TfmSalesSlip::TfmSalesSlip(Services &services, QWidget *parent) : TSlipWindow(services, parent)
{
    setObjectName(QStringLiteral("fmSalesSlip"));
    // Closing leaves the object alive, so the window can be shown again with what it holds.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // The actions of this window besides the frame's: 再計算, オプション, and the hidden コピー新規.
    eCalc = addToolAction("eCalc", QStringLiteral("再計算"), QString(), QStringLiteral("計"));
    eOption = addOptionsAction();
    Action5 = addToolAction("Action5", QStringLiteral("コピー新規"), QStringLiteral("一年後の日付で伝票をコピー"), QStringLiteral("写"));
    Action5->setVisible(false);
    // The delete, print and refresh of a slip are the window's own.
    disconnect(eDelete, &QAction::triggered, nullptr, nullptr);
    // A null receiver drops every connection of the signal, whoever made it. The disconnects must
    // therefore stay ahead of the connects below, or the window's own handlers would go too.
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
        // stateChanged uses the same condition; the two have to be changed together.
        eCalc->setEnabled(!m_readOnly && sessionHasRecord() && PageControl1->currentWidget() == DetailPage);
    });
    connect(eOption, &QAction::triggered, this, &TfmSalesSlip::eOptionExecute);
    connect(Action5, &QAction::triggered, this, &TfmSalesSlip::Action5Execute);

    QWidget *header = buildHeader();
    QWidget *grids = buildGrids();
    Splitter1 = layOutSlipPage(header, grids, buildPicker(), SaleSlipKeys::Section);
    const IniFile &ini = services.settings;

    // Without a print dialog there is nothing to attach to. Of the three routines only the
    // delivery note passes on the job's variant, which chooses the two documents of its sheet.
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
    // Has to be known before the first fillGoods, which passes it on as a yes or no: 0 is one
    // order, any other number the other.
    m_goodsSort = ini.readInteger(Whole, QStringLiteral("SelectSort"), 0);
    fillGoods();
    // Lets the line entry ask for the goods to be read again. fillGoods ends in showGoods, which
    // hands the list back to the entry, so both keep working on the same goods.
    m_entry.setGoodsReload([this] { fillGoods(); });
    // The class shown at creation does not filter the list.
    const QString bunrui = ini.readString(SaleSlipKeys::Section, QStringLiteral("SelectBunrui"), QStringLiteral("-1"));
    // done() stores "-1" when no class was filtering. A code that is not among the entries makes
    // findData return -1, which leaves the box blank.
    DB_Bunrui->setCurrentIndex(DB_Bunrui->findData(bunrui));

    Setup setup = slipSetup(QStringLiteral("売上伝票"), SalesListSql(), SalesListParams, HelpContext, DeleteQuestion, &m_periodStart);
    // Works out the texts for deal, invoice and collection from fields of the row, some of which
    // have no column of their own. A null InClaim means that no invoice holds the slip. The three
    // calculated columns share this function, so they can't contradict each other.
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
        // Column 6 is "Inn", counted from 0 in the column list above, so this number has to follow
        // when columns are moved. The handler returns true just for the cells it has painted
        // itself.
        if (col != 6 || value.toString() != u"済")
            return false;
        // Save and restore keep the bold font and the red pen from reaching the cells painted
        // next.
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
    // layoutGrids skips the line grid while its page is hidden, so the widths are worked out again
    // when a page comes forward.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { layoutGrids(); });

    setupRegister(setup);
    // Enter in the line grid belongs to the grid.
    SalesGrid->removeEventFilter(this);
    // The goods list, too, gets its events without this window's eventFilter seeing them first.
    DB_Shouhin->removeEventFilter(this);
    showPeriodList();
    GuestPanel->setVisible(ini.readBool(SaleSlipKeys::Section, QStringLiteral("Details"), false));
    layoutGrids();
}

TfmSalesSlip::~TfmSalesSlip() = default;

// --- The customers, goods, classes and remark phrases offered ------------------------------------

void TfmSalesSlip::fillCustomers()
{
    // The list is emptied before the read, so a failure leaves no customers, whereas fillGoods
    // keeps the goods it had. A SaleCustomer pointer taken before this call must not be used after
    // it, because it points into the list replaced here.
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
        // findData searches the column the box displays, which is 1, so the ID has to be on the
        // name cell as well.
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
    // The box keeps showing the slip's customer.
    const SaleCustomer *c = customer();
    // Setting a new model makes the box choose an entry by itself, so the slip's customer is put
    // back here. Without one in the list the box goes blank.
    DB_CustomerName->setCurrentIndex(c ? DB_CustomerName->findData(c->ID, Qt::UserRole) : -1);
}

void TfmSalesSlip::fillGoods()
{
    // A register that can't be read leaves the goods held before.
    if (db()) {
        try {
            m_goods = LoadSaleGoods(*db(), m_goodsSort != 0);
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    } else {
        m_goods.clear();
    }
    // Runs after a failed read too, so that list box, line entry and m_goods agree in each case.
    showGoods();
}

void TfmSalesSlip::frameActivated()
{
    // Classes and goods registered or changed in another window while this one stood behind;
    // not read while other work runs, the connection is made again or the server is lost.
    if (!services().dm.mayReadUnasked())
        return;
    fillClasses();
    if (!services().dm.mayReadUnasked())
        return; // the server was found lost: said once
    QList<SaleGoodsItem> goods;
    try {
        // Read into a list of its own first: a failure then leaves the goods on show untouched,
        // and the comparison below can tell whether anything changed at all.
        goods = LoadSaleGoods(*db(), m_goodsSort != 0);
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    if (goods == m_goods)
        return; // the list keeps its place
    m_goods = std::move(goods);
    showGoods();
}

void TfmSalesSlip::showGoods()
{
    // Each list item carries its index in m_goods, so a change of m_goods must be followed by this
    // method, or a pick would fetch the wrong goods. Whether the class filter is on is told by the
    // caption of Button1: "解除" means on. With class "3" filtering, an item of class "5" is still
    // added, but hidden, so that lifting the filter needs no rebuilding.
    m_entry.setGoods(m_goods);
    DB_Shouhin->clear();
    const QString filter = Button1->text() == u"解除" ? DB_Bunrui->currentData().toString() : QString();
    for (int i = 0; i < m_goods.size(); ++i) {
        const SaleGoodsItem &g = m_goods[i];
        QListWidgetItem *item = AddNumberedItem(DB_Shouhin, QString::number(g.GoodsNo), g.CostName);
        item->setData(Qt::UserRole, i);
        item->setHidden(!filter.isEmpty() && g.BunruiNo != filter);
    }
    m_goodsNumbers->fitNumbers();
}

void TfmSalesSlip::fillClasses()
{
    QList<std::pair<QString, QString>> classes; // code, name
    if (db()) {
        try {
            DbQuery q(*db(), QStringLiteral("SELECT BunruiNo, BunruiName FROM ClsMenu ORDER BY BunruiNo COLLATE ja"));
            q.exec();
            while (q.next())
                classes.append({q.text(0), q.text(1)});
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    }
    // The entries of the box serve as the record of what was read last, so there is no second copy
    // to keep in step.
    QList<std::pair<QString, QString>> shown;
    for (int i = 0; i < DB_Bunrui->count(); ++i)
        shown.append({DB_Bunrui->itemData(i).toString(), DB_Bunrui->itemText(i)});
    if (classes == shown)
        return; // the filter keeps its place
    // The class the filter shows stays chosen.
    const QString chosen = DB_Bunrui->currentIndex() >= 0 ? DB_Bunrui->currentData().toString() : QString();
    // Clearing the box and adding the first entry change its current index. The blocker keeps
    // those passing changes from being signalled, and the choice is put right once the entries are
    // complete.
    const QSignalBlocker block(DB_Bunrui);
    DB_Bunrui->clear();
    for (const auto &[code, name] : classes)
        DB_Bunrui->addItem(name, code);
    DB_Bunrui->setCurrentIndex(chosen.isEmpty() ? -1 : DB_Bunrui->findData(chosen));
    if (!chosen.isEmpty() && DB_Bunrui->currentIndex() < 0 && Button1->text() == u"解除")
        Button1Click(); // its class is gone: the list shows every item again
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
    // After a failed read the list is empty, and the remark column offers no phrases.
    SalesGrid->setColumnItems(SalesCol::Remark, notes);
}

QList<SaleGoodsItem> TfmSalesSlip::shownGoods() const
{
    // Goes through the items in list order and leaves out the hidden ones. N8Click enters what
    // this returns, so the class filter also decides which goods a bulk entry takes.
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
    // Gives null when the slip has no customer or the list doesn't hold it, so callers have to
    // check. The pointer leads into m_customers and lasts until fillCustomers runs again.
    for (const SaleCustomer &c : m_customers)
        if (c.ID == m_head.CustomerID)
            return &c;
    return nullptr;
}

const SaleCustomer *TfmSalesSlip::customerByCode(const QString &code)
{
    // A code that is not in the list may belong to a customer registered since, which is why
    // fillCustomers is handed along. Pointers from earlier lookups may be stale after this call.
    return FindOrReadAgain(m_customers, [&](const SaleCustomer &c) { return c.CustomerNo == code; }, [this] { fillCustomers(); });
}

void TfmSalesSlip::refreshContext()
{
    // Needed whenever customer, tax mode or closing date may have changed, and so called ahead of
    // each operation on the lines. If the read fails, the entry keeps the context it had.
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
        // The controls are filled first, in a scope of their own, because the calls after it read
        // the deal type and the tax mode back from the boxes Keitai and Zei.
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
    if (m_head.CustomerID > 0 && !customer())
        fillCustomers(); // a customer registered since the list was read
    const SaleCustomer *c = customer();
    CustCode->setText(c ? c->CustomerNo : QString());
    // Remembers the code just shown, so that leaving the field unchanged is not taken for a new
    // customer by custCodeExit.
    m_oldCustCode = CustCode->text();
    DB_CustomerName->setCurrentIndex(c ? DB_CustomerName->findData(c->ID, Qt::UserRole) : -1);
    const QDate today = QDate::currentDate();
    // A missing date is shown as today, but m_head is not changed by that.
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
    // m_entry is the master and the grid its picture. Rows and columns start at 1, since index 0
    // holds titles and row numbers, and cells that already show the right text are not written
    // again. The totals go to row 1 of the second grid.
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
    // A new slip has no row in the list, so its state follows from the deal type alone; a stored
    // slip uses the state taken over when it was shown.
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
    // Two conditions meet here: the billing state must allow header changes, and the slip must be
    // open for writing. Dropping the first would open the header of slips whose state forbids it.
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
    // The column specs are copies that are changed and put back, which keeps their other
    // properties. In the modes Included and PerSlip the total contains the tax and the tax column
    // is a right-aligned number; any other mode shows the total without tax and a centred tax cell
    // without a number mask.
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
    // The header is only switched off here. Switching it on also depends on the billing state and
    // is left to showBillingState.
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
    // Set ahead of the visibility check, so the column is right on a hidden page too. The sums
    // further down count the -1 of a switched-off column as 0.
    SalesGrid->setColWidth(SalesCol::Remark, remark ? std::max(12, SalesGrid->colWidth(SalesCol::Remark)) : -1);
    // Widths follow the page as it is shown; a hidden page is laid out when it comes forward.
    if (!SalesGrid->isVisible())
        return;
    // The row-number column stands left of the grid's viewport.
    SalesGrid->setColWidth(0, 30);
    const int client = SalesGrid->viewport()->width() + 30;
    // Scales the base widths with the page. At 687 pixels k is 0 and the bases apply as they
    // stand; at 1003 pixels k is 0.5, so the quantity column grows from 50 to 75. No column scaled
    // this way gets narrower than 12.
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
    // Rounding and a hidden remark column make the sum miss the grid's width. The name column
    // takes up the difference, leaving 2 pixels free, but never falls below 80.
    SalesGrid->setColWidth(SalesCol::Name, std::max(80, SalesGrid->colWidth(SalesCol::Name) + client - sum - 2));
    // Added up again because the name column has just changed; this is the width the totals grid
    // has to match.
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
    // Column 2 of the totals is left out of the sum and then gets what remains, at least 20
    // pixels. That is what brings the right edges of the two grids together.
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
    // The proposal depends on the customer, the deal type in the box and the sales date, so these
    // have to be set beforehand. When there is none, both dates stay. Otherwise m_head is set
    // directly along with the fields, not left to their change handlers.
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
    // An ID of 0 stands for "nothing stored to print": a slip still being entered can't be read
    // from the database, and printDocument gives up on it.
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
    // The leading :: is needed, because the member function of the same name hides the free one.
    return ::PrintSlipList(*db(), canvas, settings);
}

std::optional<SlipDocument> TfmSalesSlip::printDocument()
{
    // Reads the slip afresh by its ID, so the paper shows what is stored and not what is being
    // typed. ePrintSlip settles pending changes before it opens the dialog.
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
    // The slip is first read into a variable of its own, and this method takes it over only when
    // the read has succeeded; otherwise it returns without touching m_head or the lines.
    std::optional<SalesSlipEdit> loaded;
    if (!readListedSlip(key, [&](Db &database, qint64 id) { return (loaded = LoadSlip(database, id)).has_value(); }))
        return;
    m_head = loaded->slip.head;
    m_asRead = loaded->asRead;
    const int row = DBGrid1->currentRecord();
    // The state texts are taken from the list's current row, so page and list show the same.
    // Without a current row the deal type alone has to do.
    m_listState = row >= 0 ? SaleListState{DBGrid1->value(row, QStringLiteral("Bay")).toString(),
                                           DBGrid1->value(row, QStringLiteral("Sei")).toString(),
                                           DBGrid1->value(row, QStringLiteral("Inn")).toString()}
                           : SaleListStateOf(m_head.Fix_0, false, false, QDate());
    // The stored lines follow the slip's own tax mode, so this is the mode later changes are
    // compared with. The context is then built from the new m_head before the lines are loaded.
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
    // With -1 the deal type box is blank. Record flag, edit state and list state are all reset
    // before showHead, which decides from them what may be edited.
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
    // The first customer of the fresh list is proposed; 0 stands for none when the list is empty.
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
    // The proposed customer counts as chosen: its deal type and tax mode replace the defaults and
    // closing dates are proposed. Without a customer the defaults stand.
    if (customer())
        CustomerChosen();
    return true;
}

void TfmSalesSlip::stateChanged()
{
    const bool writable = !m_readOnly;
    // A slip still being entered can be deleted whatever the list state says; m_listState is asked
    // just for a stored one. Copying needs a stored slip.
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
    // Declared outside both functions because they share it: the first fills it and saves, the
    // second takes header and as-read state back from it. Whatever the save changed there thus
    // reaches the page, and the next save starts from it.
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
    // Expects m_head.CustomerID to be set already and does nothing for a customer that is not in
    // the list.
    const SaleCustomer *c = customer();
    if (!c)
        return;
    SetMainStatusText(CustomerTermsText(*c));
    SalesGrid->setCurrentCell(1, 1);
    // The codes 0 to 2 are accepted. A deal type of 3, for instance, becomes -1 and blanks the
    // box, while an unknown tax mode falls back to None.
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
    // The question whether to price the lines anew is put for an existing slip that has lines. If
    // it is agreed to, the prices are read for the goods numbers on the lines.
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
    // Comes after the boxes are set, because the proposal reads the deal type from Keitai, and
    // before RecalcSlip, because the closing date is part of the tax context, which RecalcSlip
    // builds anew.
    proposeClosingDates();
    enableClosingDates();
    showBillingState();
    RecalcSlip();
}

bool TfmSalesSlip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == CustCode) {
        // The code is remembered on entering the field and compared on leaving it. A loss of focus
        // while the page is being filled is not treated as input. The event is passed on to the
        // base class in each case.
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
    const SaleCustomer *found = customerByCode(text);
    // The ID is copied out at once, so the pointer into the customer list is no longer needed when
    // beginEdit runs.
    const qint64 id = found ? found->ID : 0;
    // For an unknown code, or when the slip may not be edited, the field goes back to the code it
    // had.
    if (id == 0 || !beginEdit()) {
        CustCode->setText(m_oldCustCode);
        return;
    }
    m_oldCustCode = text;
    if (id == m_head.CustomerID)
        return;
    m_head.CustomerID = id;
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
    // The choice has to be read before the dialog is destroyed in the next line.
    const qint64 picked = customers->PickedCustomerID();
    dialog.reset();
    // The register may have added or changed customers.
    fillCustomers();
    if (picked <= 0 || !beginEdit()) {
        // Even without a pick the header is shown again, since the list just read may carry a
        // changed name or code for the slip's customer.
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
    // A new sales date can shift the closing dates and with them the taxes. KeitaiSelect does that
    // work, so it is called with the deal type unchanged; with a blank deal type just the date is
    // kept.
    if (Keitai->currentIndex() >= 0)
        KeitaiSelect(Keitai->currentIndex());
}

void TfmSalesSlip::KeitaiSelect(int index)
{
    if (!takeHeaderChange())
        return;
    m_head.Fix_0 = index;
    int mode = m_head.TaxJob;
    // The deal type can force another tax mode. If it does, m_head and the box are changed
    // together, so that they don't drift apart. The recalculation stands last, when mode and dates
    // are settled.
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
    // The rule may overrule the mode just picked. The box is then corrected, and m_head takes the
    // resulting mode, not the picked one.
    if (ApplyCashTaxRule(Keitai->currentIndex(), mode)) {
        const PageFill filling(*this);
        setIndex(Zei, mode);
    }
    m_head.TaxJob = mode;
    refreshContext();
    // The order of the conditions matters: without lines there is nothing to price anew, so the
    // question isn't asked. The context is already the new one when the lines are repriced.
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
    // When the change isn't admitted, the grid is redrawn from m_entry, which still holds the old
    // value, and so the typed text disappears.
    if (!takeChange([this] { showEntry(); })) // taken back
        return;
    BusyGuard busy(services().flags);
    refreshContext();
    // The mark is a check box, so its state is read instead of a text. Afterwards the whole entry
    // is shown again, because one cell can alter other cells and the totals.
    if (col == SalesCol::Mark)
        m_entry.setMark(row, SalesGrid->isChecked(row, col));
    else
        m_entry.commitCell(row, col, SalesGrid->cellText(row, col));
    showEntry();
}

void TfmSalesSlip::RecalcSlip()
{
    BusyGuard busy(services().flags);
    // Does nothing when the busy flag can't be taken, so a call that arrives in the middle of
    // other work is dropped. The context is refreshed here, which is why handlers such as
    // KeitaiSelect needn't do it themselves.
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
    // Row 0 holds the titles, so the goods go at least to row 1, also when no line is current. The
    // item's index then leads to the goods in m_goods.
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
    // The pattern of the line commands: stop if busy, get the slip into editing, refresh the
    // context, change m_entry, show it. The busy check comes first so that a refused command
    // doesn't start an edit.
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
    // Read again however the dialog was closed, since phrases may have been changed in it.
    fillRemarks();
}

void TfmSalesSlip::DB_BunruiClick(int index)
{
    services().dm.checkSessionAlive();
    const QString code = DB_Bunrui->itemData(index).toString();
    for (int i = 0; i < DB_Shouhin->count(); ++i) {
        QListWidgetItem *item = DB_Shouhin->item(i);
        // Items are hidden, not removed, so their indexes into m_goods stay valid. The caption set
        // afterwards marks the filter as on, which showGoods, fillClasses and done() rely on.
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
    // The caption is also the mark that no filter is on; changing its text means changing the
    // comparisons with "解除" too.
    Button1->setText(QStringLiteral("分類"));
}

// --- Actions -------------------------------------------------------------------------------------

bool TfmSalesSlip::zoomToRecord(qint64 id)
{
    if (!ConfirmSavePending())
        return false;
    PageControl1->setCurrentWidget(ListPage);
    // The page change is checked, not assumed: if the list doesn't come forward, the slip isn't
    // looked up.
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
        // Set before fillGoods, which reads the goods in this order. The comparison spares a read
        // when the order is unchanged.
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
        // A slip that was never stored is passed with ID 0 and without an as-read state.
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
    // Pending changes are settled before anything is read again; if that is refused, lists and
    // slip stay as they are.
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
    // Which reports are offered depends on the slip's tax mode, so the index stored last time may
    // come from a list of another length and is clamped to this one.
    const QStringList reports = SalesSlipReportNames(m_head.TaxJob);
    IniFile &ini = services().settings;
    const int index = ClampReportIndex(ini.readInteger(SaleSlipKeys::PrintSection, SaleSlipKeys::PrintKey, 0), reports.size());
    dialog->ShowReports(reports, index);
    // An empty choice, -1, is stored as 0, so the next call starts with the first report.
    ini.writeInteger(SaleSlipKeys::PrintSection, SaleSlipKeys::PrintKey, std::max(0, dialog->ComboBox2->currentIndex()));
}

void TfmSalesSlip::eOptionExecute()
{
    if (!probe())
        return;
    if (!ConfirmSavePending())
        return;
    // The list is opened anew below, so the current position is noted first. It is restored if it
    // still exists: row 12 of a list that now has 10 records is not.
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
    // Kept aside because m_head becomes the copy in the next line, and the original is needed at
    // the end to find its place in the list. The lines stay in m_entry and become those of the
    // copy.
    const qint64 original = m_head.ID;
    m_head = CopyOneYearOn(m_head);
    m_asRead.reset();
    m_state = EditState::Insert;
    m_listState = SaleListState();
    PageControl1->setCurrentWidget(DetailPage);
    showHead();
    updateState();
    // Run for its effects with the deal type unchanged: it proposes closing dates for the new
    // sales date and recalculates the taxes before the copy is stored.
    if (Keitai->currentIndex() >= 0)
        KeitaiSelect(Keitai->currentIndex());
    ePostExecute();
    // Stored: the list goes on to the slip after the one copied, so that slips are copied in turn.
    if (m_state == EditState::Browse) {
        // The row is looked up by ID, as storing the copy may have moved it. After row 4 comes row
        // 5; after the last row the position stays.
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
    // The class is stored just while it filters; otherwise "-1" is written, the value the
    // constructor also takes when nothing is stored.
    const QString bunrui = Button1->text() == u"解除" ? DB_Bunrui->currentData().toString() : QString();
    ini.writeString(SaleSlipKeys::Section, QStringLiteral("SelectBunrui"), bunrui.isEmpty() ? QStringLiteral("-1") : bunrui);
    // The settings are written first, and the base class ends the window last.
    TSlipWindow::done(result);
}
