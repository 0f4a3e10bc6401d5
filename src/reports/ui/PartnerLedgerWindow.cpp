/*
 * Shows a balance list of partners and the ledger of one of them as two tabs of one window. A
 * refresh of the frame ends in Query, which reads the balances and returns to the balance tab.
 * Entering the ledger tab, or zooming from a balance row, runs BuildLedger for the partner of the
 * current row, and fillLedger writes the result. Printing and the record count work from
 * m_balances and m_ledger, not from the grids. m_switching keeps tab changes made by code apart
 * from those made by the user.
 */
#include "reports/ui/PartnerLedgerWindow.h"

#include "common/Conversions.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "print/ui/PrintDialog.h"
#include "reports/LedgerReports.h"
#include "widgets/ui/Services.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Shown by the zoom when the target window cannot be opened, and when a slip or payment window
// reports that it lacks the record.
const QString NotFound = QStringLiteral("目的のページは見つかりませんでした。");

ReportFrameSetup frameSpec(const LedgerSide &side)
{
    ReportFrameSetup setup;
    setup.caption = side.caption;
    setup.refuseEmptyPrint = false; // both reports print a page even without rows
    return setup;
}

QString money(Currency value)
{
    return value.toString();
}

} // namespace

// Only references to services, db and side are kept, so all three must outlive the window. The
// first Refresh comes last because it fills the grids and disables the panels set up before it.
PartnerLedgerWindow::PartnerLedgerWindow(Services &services, Db &db, const LedgerSide &side, QWidget *parent)
    : ReportFrame(services.dm, frameSpec(side), parent), m_services(services), m_db(db), m_side(side)
{
    const bool customers = side.closing->side == PartnerSide::Customer;
    Action2->setObjectName(customers ? QStringLiteral("eSengetu") : QStringLiteral("eSengrtu"));
    Action3->setObjectName(QStringLiteral("eKonnendo"));
    eExit->setObjectName(QStringLiteral("fexit"));
    fzoom = addToolAction("fzoom", QStringLiteral("ズーム"), QStringLiteral("拡"));

    auto *label = new QLabel(side.partyFieldCaption, KeyPanel);
    Edit1 = new QLineEdit(KeyPanel);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setMinimumWidth(300);
    Edit1->setFocusPolicy(Qt::NoFocus);
    CheckBox1 = new QCheckBox(side.cashCaption, KeyPanel);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Inserting at fixed positions puts these widgets ahead of what the layout already holds. The
    // spacing takes position 2 itself, hence 3 for the check box.
    keyLayout()->insertWidget(0, label);
    keyLayout()->insertWidget(1, Edit1);
    keyLayout()->insertSpacing(2, 16);
    keyLayout()->insertWidget(3, CheckBox1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget(PageControl1);
    TabSheet2 = new QWidget(PageControl1);
    BalancePanel = new ReportGridPanel(TabSheet1);
    LedgerPanel = new ReportGridPanel(TabSheet2);
    for (auto [sheet, panel] : {std::pair{TabSheet1, BalancePanel}, std::pair{TabSheet2, LedgerPanel}}) {
        auto *layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panel);
    }
    PageControl1->addTab(TabSheet1, QStringLiteral("残高集計表"));
    PageControl1->addTab(TabSheet2, side.caption);
    setBody(PageControl1);
    MOStringGrid1 = BalancePanel->Grid;
    MOStringGrid2 = BalancePanel->Totals;
    MOStringGrid3 = LedgerPanel->Grid;
    MOStringGrid4 = LedgerPanel->Totals;
    MOStringGrid1->setObjectName(QStringLiteral("MOStringGrid1"));
    MOStringGrid2->setObjectName(QStringLiteral("MOStringGrid2"));
    MOStringGrid3->setObjectName(QStringLiteral("MOStringGrid3"));
    MOStringGrid4->setObjectName(QStringLiteral("MOStringGrid4"));

    const auto right = [](const QString &title, int width, const QString &mask = {}) {
        return GridColumn(title, width).right().masked(mask);
    };
    // The hidden column 6 carries the partner id that currentPartyId reads back, and column 1 the
    // name for currentPartyName. Moving a column means changing those methods, fillBalances and
    // FitColumns too.
    BalancePanel->setColumns({GridColumn(QStringLiteral("#"), 30), GridColumn(side.partyTitle, 343),
                              right(QStringLiteral("繰越"), 100, QStringLiteral("#,###")),
                              right(side.debitTitle, 100, QStringLiteral("#,###")),
                              right(side.creditTitle, 100, QStringLiteral("#,###")),
                              right(QStringLiteral("残高"), 100, QStringLiteral("#,##0")),
                              GridColumn(side.partyIdTitle, 60).hidden()});
    // Twelve columns, 0 to 11, which fillLedger fills by index. The hidden column 11 receives the
    // record id, though the zoom takes the id from m_ledger.
    LedgerPanel->setColumns({GridColumn(QStringLiteral("#"), 30), GridColumn(QStringLiteral("日付"), 80).centred(),
                             GridColumn(QStringLiteral("伝票"), 40).centred(), right(QStringLiteral("伝票番号"), 60),
                             GridColumn(side.itemTitle, 271), right(QStringLiteral("数量"), 50),
                             GridColumn(QStringLiteral("単位"), 40).centred(),
                             right(QStringLiteral("単価"), 80, QStringLiteral("#,###")),
                             right(side.debitTitle, 85, QStringLiteral("#,###")),
                             right(side.creditTitle, 85, QStringLiteral("#,###")),
                             right(QStringLiteral("残高"), 99, QStringLiteral("#,##0")),
                             GridColumn(QStringLiteral("CardID"), 60).hidden()});
    // The totals rows start with the masks of the columns above them. Each masked column gets
    // "#,##0" so that a zero sum still shows a digit, which "#,###" does not demand; unmasked
    // columns, such as the quantity, stay as they are.
    for (StringGrid *foot : {MOStringGrid2, MOStringGrid4})
        for (int c = 2; c < foot->colCount(); ++c) {
            GridColumn column = foot->columnSpec(c);
            if (!column.mask.isEmpty())
                foot->setColumn(c, column.masked(QStringLiteral("#,##0")));
        }
    BalancePanel->setTotalsColor(side.balanceTotalsColor);
    LedgerPanel->setTotalsColor(side.ledgerTotalsColor);
    QFont footFont(QStringLiteral("Tahoma"));
    footFont.setPointSize(9);
    for (StringGrid *foot : {MOStringGrid2, MOStringGrid4})
        foot->setFont(footFont);

    // A refresh disables the two top panels; a ledger build the tabs as well.
    busyPanels = {TopPanel, KeyPanel};

    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool) { CheckBox1Click(); });
    // Tab changes made by showBalanceTab and showLedgerTab are skipped here, since the callers of
    // those two fill the tabs themselves.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        if (!m_switching)
            PageControl1Change();
    });
    connect(fzoom, &QAction::triggered, this, &PartnerLedgerWindow::fzoomExecute);
    connect(MOStringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { fzoomExecute(); });
    connect(MOStringGrid3, &QTableWidget::cellDoubleClicked, this, [this] { fzoomExecute(); });

    showReports = [this](const QStringList &names) {
        if (m_services.printDlg)
            m_services.printDlg->ShowReports(names, 0);
    };
    if (services.printDlg) {
        ReportRegistry &reports = services.printDlg->Reports();
        const QString owner = side.windowClass;
        reports.attach(this, owner, QStringLiteral("PrintBalances"),
                       [this](const ReportJob &job) { return PrintBalances(job.canvas, job.settings); });
        reports.attach(this, owner, QStringLiteral("PrintLedger"),
                       [this](const ReportJob &job) { return PrintLedger(job.canvas, job.settings); });
    }
    showBalanceTab();
    Refresh(PresetThisMonth);
}

PartnerLedgerWindow::~PartnerLedgerWindow() = default;

bool PartnerLedgerWindow::onLedgerTab() const
{
    return PageControl1->currentWidget() == TabSheet2;
}

// currentChanged is emitted inside setCurrentWidget, so m_switching has to be true around just
// that call to keep PageControl1Change from running. The name field is then emptied and takes the
// button colour.
void PartnerLedgerWindow::showBalanceTab()
{
    m_switching = true;
    PageControl1->setCurrentWidget(TabSheet1);
    m_switching = false;
    Edit1->clear();
    Edit1->setStyleSheet(QString());
    Edit1->setBackgroundRole(QPalette::Button);
    Edit1->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
}

// The caller must have built the ledger and set the name field already, as the guard suppresses
// the handler that would otherwise do both.
void PartnerLedgerWindow::showLedgerTab()
{
    m_switching = true;
    PageControl1->setCurrentWidget(TabSheet2);
    m_switching = false;
}

// Goes back to the balance tab first, because a ledger on display would belong to the earlier
// period; it is built anew on entry. m_balances is emptied before the read, so a failure shows an
// empty list instead of the previous rows, and the exception then goes on to the caller.
void PartnerLedgerWindow::Query(const DateRange &period)
{
    showBalanceTab();
    m_balances = BalanceSummary();
    try {
        m_balances = BuildBalances(queryDb(m_db), m_side, {period.from, period.to, CheckBox1->isChecked()});
    } catch (...) {
        fillBalances();
        throw;
    }
    fillBalances();
    showBalanceTab();
}

// Row i of m_balances goes to grid row i + 1, below the heading. The cursor is put on the first
// partner, so a zoom without a choice opens that one's ledger.
void PartnerLedgerWindow::fillBalances()
{
    BalancePanel->sizeRows(int(m_balances.rows.size()));
    for (qsizetype i = 0; i < m_balances.rows.size(); ++i) {
        const PartnerBalance &b = m_balances.rows[i];
        const int r = int(i) + 1;
        MOStringGrid1->setRowTexts(r, {QString(), b.name, money(b.opening), money(b.debit), money(b.credit),
                                       money(b.balance()), QString::number(b.partnerId)});
    }
    MOStringGrid1->setCurrentCell(1, 1);
    MOStringGrid2->setRowTexts(0, {QString(), QStringLiteral("合計"), money(m_balances.opening), money(m_balances.debit),
                                   money(m_balances.credit), money(m_balances.balance), QString()});
}

// A line fills only the cells that apply to it, and the rest stay empty strings. For a slip of
// three lines with groupEnd on the third, credit and balance appear on the third line and are
// blank on the first two.
void PartnerLedgerWindow::fillLedger()
{
    const int n = int(m_ledger.lines.size());
    LedgerPanel->sizeRows(n);
    ShowMainGauge(std::max(n, 1));
    for (int i = 0; i < n; ++i) {
        const LedgerLine &l = m_ledger.lines[i];
        QStringList cells(12);
        if (l.showDate)
            cells[1] = ShortDateText(l.date);
        cells[2] = LedgerKindWord(m_side, l.kind);
        if (l.slipNo != 0)
            cells[3] = QString::number(l.slipNo);
        cells[4] = l.text;
        if (l.goods) {
            cells[5] = FloatToStrSafe(l.quantity);
            cells[6] = l.unit;
            cells[7] = money(l.price);
        }
        if (l.kind != LedgerKind::Opening && l.kind != LedgerKind::Payment)
            cells[8] = money(l.debit);
        if (l.groupEnd) {
            cells[9] = money(l.groupCredit);
            cells[10] = money(l.balance);
        }
        if (l.recordId > 0)
            cells[11] = QString::number(l.recordId);
        MOStringGrid3->setRowTexts(i + 1, cells);
        SetMainGaugeProgress(i + 1);
    }
    MOStringGrid3->setCurrentCell(1, 4);
    QStringList foot(12);
    foot[4] = QStringLiteral("合計");
    foot[8] = money(m_ledger.totalDebit);
    foot[9] = money(m_ledger.totalCredit);
    foot[10] = money(m_ledger.closing);
    MOStringGrid4->setRowTexts(0, foot);
}

// currentRow is -1 without a current cell and 0 on the heading; both fall back to row 1, the first
// partner. The id is read from the hidden column 6 of that row.
qint64 PartnerLedgerWindow::currentPartyId() const
{
    const int row = std::max(MOStringGrid1->currentRow(), 1);
    return StrToIntSafe(MOStringGrid1->cellText(row, 6));
}

QString PartnerLedgerWindow::currentPartyName() const
{
    const int row = std::max(MOStringGrid1->currentRow(), 1);
    return MOStringGrid1->cellText(row, 1);
}

// Rebuilds the ledger with the panels and tabs disabled. When the busy flag is already taken it
// returns at once and leaves m_ledger and the grid as they are.
void PartnerLedgerWindow::BuildLedger()
{
    BusyGuard busy(dm().flags);
    if (!busy.acquired())
        return;
    const QList<QWidget *> panels{TopPanel, KeyPanel, PageControl1};
    for (QWidget *w : panels)
        w->setEnabled(false);
    WaitCursor wait;
    // The destructor also runs when an exception leaves the method. Locals are destroyed in
    // reverse order: the gauge is hidden and the panels enabled first, then the wait cursor goes,
    // and the busy flag is released last.
    struct Restore {
        QList<QWidget *> panels;
        ~Restore()
        {
            HideMainGauge();
            for (QWidget *w : std::as_const(panels))
                w->setEnabled(true);
        }
    } restore{panels};
    const DateRange p = period();
    m_ledgerParty = currentPartyName();
    try {
        // The leading :: picks the free function, which the member of the same name would
        // otherwise hide.
        m_ledger = ::BuildLedger(m_db, m_side, currentPartyId(), {p.from, p.to, CheckBox1->isChecked()});
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    fillLedger();
}

// Runs when the user changes the tab. The session is checked before anything is read. The ledger
// tab is built on each entry, while the balance tab only resets the name field, since its rows are
// still in the grid.
void PartnerLedgerWindow::PageControl1Change()
{
    dm().checkSessionAlive();
    if (onLedgerTab()) {
        Edit1->setStyleSheet(QStringLiteral("QLineEdit { background: white; }"));
        Edit1->setText(currentPartyName());
        BuildLedger();
        FitColumns();
    } else {
        Edit1->clear();
        Edit1->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
    }
    ShowRecordCount();
}

// The cash choice is an input of the query, so a click reads the balances again, except while
// DatabaseOpening is set.
void PartnerLedgerWindow::CheckBox1Click()
{
    if (!dm().flags.DatabaseOpening)
        Refresh(0);
}

void PartnerLedgerWindow::fzoomExecute()
{
    if (!onLedgerTab()) {
        // The ledger is built before the switch, and the guarded switch keeps PageControl1Change
        // from building it a second time. ShowRecordCount has to follow the switch, because
        // recordCount looks at the tab in front.
        Edit1->setStyleSheet(QStringLiteral("QLineEdit { background: white; }"));
        Edit1->setText(currentPartyName());
        BuildLedger();
        FitColumns();
        showLedgerTab();
        ShowRecordCount();
        return;
    }
    const int row = MOStringGrid3->currentRow();
    if (row < 1 || row > m_ledger.lines.size())
        return;
    const LedgerLine &line = m_ledger.lines[row - 1];
    if (line.recordId <= 0)
        return;
    QString window;
    switch (line.kind) {
    case LedgerKind::CashSlip:
    case LedgerKind::CreditSlip: window = m_side.slipWindow; break;
    case LedgerKind::Payment: window = m_side.paymentWindow; break;
    case LedgerKind::ClosingTax: window = m_side.claimWindow; break;
    case LedgerKind::Opening: return;
    }
    const qint64 id = line.recordId;
    QWidget *target = m_services.showChild ? m_services.showChild(window) : nullptr;
    if (!target) {
        ShowWarning(NotFound);
        return;
    }
    // The target is called by method name, so it needs an invokable zoomToRecord with exactly
    // these argument types. The direct connection makes the call finish before found is tested,
    // and found stays false if no such method exists.
    bool found = false;
    if (line.kind == LedgerKind::ClosingTax) {
        // The closings window lists every partner's closings for this, and itself warns and closes
        // when the closing is not in its list.
        QMetaObject::invokeMethod(target, "zoomToRecord", Qt::DirectConnection, Q_RETURN_ARG(bool, found),
                                  Q_ARG(qint64, id), Q_ARG(bool, true));
        return;
    }
    QMetaObject::invokeMethod(target, "zoomToRecord", Qt::DirectConnection, Q_RETURN_ARG(bool, found), Q_ARG(qint64, id));
    if (!found) {
        ShowWarning(NotFound);
        if (m_services.closeChild)
            m_services.closeChild(window);
    }
}

// 743 is the sum of the scaled widths, 343 + 4 x 100, and has to follow them when one changes. The
// ledger scales no columns by a list; its 4 is the index of the item column, as 1 is that of the
// partner column.
void PartnerLedgerWindow::FitColumns()
{
    BalancePanel->setColumnFit({780, 743, 1, {{1, 343}, {2, 100}, {3, 100}, {4, 100}, {5, 100}}});
    LedgerPanel->setColumnFit({0, 1, 4, {}});
}

int PartnerLedgerWindow::recordCount() const
{
    return onLedgerTab() ? int(m_ledger.lines.size()) : int(m_balances.rows.size());
}

QStringList PartnerLedgerWindow::reportNames() const
{
    return {onLedgerTab() ? m_side.ledgerReport : m_side.balanceReport};
}

// Period and check box are taken as they stand when the print starts. The today hook, when set,
// replaces the system date.
LedgerReportHead PartnerLedgerWindow::reportHead() const
{
    LedgerReportHead head;
    head.storeNo = m_services.dm.foundInfo().StoreNo;
    head.storeName = m_services.dm.foundInfo().StoreName;
    head.period = period();
    head.withCash = CheckBox1->isChecked();
    head.today = today ? today() : QDate::currentDate();
    return head;
}

bool PartnerLedgerWindow::PrintBalances(TPrevX &canvas, const PrintSettings &settings)
{
    return PrintBalanceReport(canvas, settings, m_side, m_balances, reportHead());
}

bool PartnerLedgerWindow::PrintLedger(TPrevX &canvas, const PrintSettings &settings)
{
    return PrintLedgerReport(canvas, settings, m_side, m_ledger, Edit1->text(), reportHead());
}

// The base constructor has already run the first Refresh by the time this object name is set.
TfmSaleLedger::TfmSaleLedger(Services &services, Db &db, QWidget *parent)
    : PartnerLedgerWindow(services, db, CustomerLedgerSide(), parent)
{
    setObjectName(QStringLiteral("fmSaleLedger"));
}

TfmSiireLedger::TfmSiireLedger(Services &services, Db &db, QWidget *parent)
    : PartnerLedgerWindow(services, db, SupplierLedgerSide(), parent)
{
    setObjectName(QStringLiteral("fmSiireLedger"));
}
