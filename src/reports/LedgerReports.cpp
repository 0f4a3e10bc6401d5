/*
 * Turns finished ledger figures into ListReport layouts and draws them. The two layout functions
 * share setHead for the page head and column for the column list, and take titles and wording from
 * the LedgerSide, so one body serves customers and suppliers. The print functions build a layout
 * and draw it at once. Cells are matched to columns by position, so a column that is added or
 * moved needs the same change in the rows and in the totals.
 */
#include "reports/LedgerReports.h"

#include "common/Conversions.h"

namespace {

// Callers give textX mostly as the left edge plus 10, such as 90 for a column starting at 80, to
// keep the text off the line; without it, -1 is handed on.
ListColumn column(const QString &title, int left, int right, const QString &format, CellAlign align = CellAlign::Left,
                  int textX = -1)
{
    ListColumn c;
    c.title = title;
    c.left = left;
    c.right = right;
    c.format = format;
    c.align = align;
    c.textX = textX;
    return c;
}

void setHead(ListReport &r, const QString &name, const QString &heading, const LedgerReportHead &head,
             const QString &cashSuffix)
{
    r.title = name;
    r.heading = heading;
    r.store = StoreLine(head.storeNo, head.storeName);
    r.period = PeriodLine(head.period.from, head.period.to) + (head.withCash ? cashSuffix : QString());
    r.createdOn = head.today;
}

} // namespace

ListReport BalanceReportLayout(const LedgerSide &side, const BalanceSummary &summary, const LedgerReportHead &head)
{
    ListReport r;
    // The side decides just the wording of the cash remark here; whether it is printed at all
    // depends on head.withCash in setHead.
    const bool customers = side.closing->side == PartnerSide::Customer;
    setHead(r, side.balanceReport, side.balanceHeading, head,
            customers ? QStringLiteral(" <現金販売含む>") : QStringLiteral(" <現金仕入含む>"));
    r.pageFormat = side.balancePageFormat;
    r.pageAt = side.balancePageAt;
    r.columns = {
        column(QStringLiteral("#"), 0, 80, QStringLiteral("%d"), CellAlign::Center),
        column(side.partyTitle, 80, 800, QStringLiteral("%-36.36s"), CellAlign::Left, 90),
        column(QStringLiteral("繰越額"), 800, 1050, QStringLiteral("%13.0n"), CellAlign::Left, 810),
        column(side.debitTitle, 1050, 1300, QStringLiteral("%13.0n"), CellAlign::Left, 1060),
        column(side.creditTitle, 1300, 1550, QStringLiteral("%13.0n"), CellAlign::Left, 1310),
        column(QStringLiteral("残高"), 1550, 1800, QStringLiteral("%13.0n"), CellAlign::Left, 1560),
    };
    int number = 0;
    // Rows are numbered from 1 in the order of the summary, and the balance is worked out per
    // partner by balance().
    for (const PartnerBalance &b : summary.rows)
        r.rows.push_back({++number, b.name, b.opening, b.debit, b.credit, b.balance()});
    r.drawWhenEmpty = true;
    // Totals are set only when there are rows, so an empty summary prints its head without a line
    // of zeros. The two empty cells stand under the number and the name.
    if (!r.rows.empty()) {
        ListTotals t;
        t.labelLeft = 80;
        t.labelRight = 750;
        t.dy = 1;
        t.cells = {ReportCell(), ReportCell(), summary.opening, summary.debit, summary.credit, summary.balance};
        r.totals = t;
    }
    return r;
}

ListReport LedgerReportLayout(const LedgerSide &side, const Ledger &ledger, const QString &partyName,
                              const LedgerReportHead &head)
{
    ListReport r;
    const bool customers = side.closing->side == PartnerSide::Customer;
    setHead(r, side.ledgerReport, side.ledgerHeading, head,
            customers ? QStringLiteral("　＜現金販売含む＞") : QStringLiteral("　＜現金仕入含む＞"));
    r.headTexts.push_back({QStringLiteral("＜") + partyName + QStringLiteral("＞"), 0, 80, 12, true, false, true});
    r.rowSize = 9;
    r.headingSize = 9;
    // Built apart from the others because its title needs its own position and 80 percent size:
    // four characters have to fit a column 120 wide.
    ListColumn slipNo = column(QStringLiteral("伝票番号"), 260, 380, QStringLiteral("%7.7s"), CellAlign::Left, 260);
    slipNo.titleX = 265;
    slipNo.titlePercent = 80;
    r.columns = {
        column(QStringLiteral("日付"), 0, 180, QStringLiteral("%-10.10s"), CellAlign::Left, 10),
        column(QStringLiteral("伝票"), 180, 260, QStringLiteral("%-4.4s"), CellAlign::Left, 190),
        slipNo,
        column(side.itemTitle, 380, 1030, QStringLiteral("%-40.40s"), CellAlign::Left, 390),
        column(QStringLiteral("数量"), 1030, 1130, QStringLiteral("%5s"), CellAlign::Left, 1040),
        column(QStringLiteral("単価"), 1130, 1260, QStringLiteral("%7.0n"), CellAlign::Left, 1140),
        column(side.debitTitle, 1260, 1440, QStringLiteral("%10.0n"), CellAlign::Left, 1270),
        column(side.creditTitle, 1440, 1620, QStringLiteral("%10.0n"), CellAlign::Left, 1450),
        column(QStringLiteral("残高"), 1620, 1800, QStringLiteral("%10.0n"), CellAlign::Left, 1630),
    };
    // Turns an amount of zero into an empty cell, so that the column shows only real movements.
    const auto nonZero = [](Currency v) { return v == Currency() ? ReportCell() : ReportCell(v); };
    for (const LedgerLine &l : ledger.lines) {
        // Nine cells for the nine columns; those not set below stay blank.
        ReportRow row(9);
        if (l.showDate && l.date.isValid())
            row[0] = ShortDateText(l.date);
        row[1] = LedgerKindWord(side, l.kind);
        if (l.slipNo != 0)
            row[2] = QString::number(l.slipNo);
        row[3] = l.text;
        // A goods line prints its quantity even when it is zero, while a price of zero is left
        // blank.
        if (l.goods) {
            row[4] = FloatToStrSafe(l.quantity);
            row[5] = nonZero(l.price);
        }
        if (l.kind != LedgerKind::Opening)
            row[6] = nonZero(l.debit);
        // The credit column shows the sum of the group, not each line's own credit. Two payment
        // lines of 300 and 700 on one slip print nothing on the first and 1000 on the second,
        // beside the balance.
        if (l.groupEnd) {
            row[7] = nonZero(l.groupCredit);
            // A balance of zero at a slip's end prints "0"; lines inside a slip print none.
            row[8] = l.balance;
        }
        r.rows.push_back(row);
    }
    ListTotals t;
    t.labelLeft = 380;
    t.labelRight = 1030;
    t.dy = 1;
    t.takesRow = true;
    // Six empty cells, then the sums of debit and credit. The last one is the closing balance, not
    // a sum of the column above it.
    t.cells = {ReportCell(), ReportCell(), ReportCell(), ReportCell(), ReportCell(), ReportCell(),
               ledger.totalDebit, ledger.totalCredit, ledger.closing};
    r.totals = t;
    r.drawWhenEmpty = true;
    return r;
}

// The return value is fixed, so a failure while drawing can reach the caller only as an exception.
bool PrintBalanceReport(TPrevX &canvas, const PrintSettings &settings, const LedgerSide &side,
                        const BalanceSummary &summary, const LedgerReportHead &head)
{
    BalanceReportLayout(side, summary, head).Draw(canvas, settings);
    return true;
}

bool PrintLedgerReport(TPrevX &canvas, const PrintSettings &settings, const LedgerSide &side, const Ledger &ledger,
                       const QString &partyName, const LedgerReportHead &head)
{
    LedgerReportLayout(side, ledger, partyName, head).Draw(canvas, settings);
    return true;
}
