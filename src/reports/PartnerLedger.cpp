/*
 * Builds the balance summary of all partners and the dated ledger of one. A LedgerSide holds the
 * tables, words and colours of customers or suppliers, and the code after it is common to both.
 * For a ledger, three readers append slip lines, closing tax and payments to one vector, which is
 * then sorted and walked once to work out running balances and groups. That walk relies on the
 * sort: lines of one group have to be neighbours.
 */
#include "reports/PartnerLedger.h"

#include "data/DbQuery.h"
#include "purchasing/SireClaimClosing.h"
#include "sales/ClaimClosing.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

// The side is built on the first call and lives until the program ends, so callers may keep the
// reference. It stores the address of the closing side, not a copy.
const LedgerSide &CustomerLedgerSide()
{
    static const LedgerSide side = [] {
        LedgerSide s;
        s.closing = &CustomerClosingSide();
        s.payDetl = QStringLiteral("MInnDetl");
        s.windowClass = QStringLiteral("TfmSaleLedger");
        s.caption = QStringLiteral("得意先元帳");
        s.partyTitle = QStringLiteral("得意先");
        s.partyIdTitle = QStringLiteral("得意先ID");
        s.partyFieldCaption = QStringLiteral("　得 意 先");
        s.itemTitle = QStringLiteral("商品名");
        s.debitTitle = QStringLiteral("売上額");
        s.creditTitle = QStringLiteral("入金額");
        s.slipWord = QStringLiteral("売上");
        s.paymentWord = QStringLiteral("入金");
        s.claimWord = QStringLiteral("請求");
        s.cashCaption = QStringLiteral("現金販売含む");
        s.slipWindow = QStringLiteral("TfmSalesSlip");
        s.paymentWindow = QStringLiteral("TfmSaleDepoSlip");
        s.claimWindow = QStringLiteral("TfmSaleClaimWri");
        s.balanceReport = QStringLiteral("普通紙Ａ４（得意先残高集計表）");
        s.ledgerReport = QStringLiteral("普通紙Ａ４（得意先元帳）");
        s.balanceHeading = QStringLiteral("得意先残高集計表");
        s.ledgerHeading = QStringLiteral("得意先元帳");
        s.balancePageFormat = QStringLiteral("Page:%3d/%3d");
        s.balancePageAt = QPoint(1580, 128);
        s.balanceTotalsColor = QColor::fromRgb(0x00, 0x66, 0x99);   // 10053376 as BGR
        s.ledgerTotalsColor = QColor::fromRgb(0x80, 0x71, 0xa8);    // 11039232 as BGR
        return s;
    }();
    return side;
}

// Follows CustomerLedgerSide field by field; a field added to one needs its value in the other.
const LedgerSide &SupplierLedgerSide()
{
    static const LedgerSide side = [] {
        LedgerSide s;
        s.closing = &SupplierClosingSide();
        s.payDetl = QStringLiteral("MOutDetl");
        s.windowClass = QStringLiteral("TfmSiireLedger");
        s.caption = QStringLiteral("仕入先元帳");
        s.partyTitle = QStringLiteral("仕入先");
        s.partyIdTitle = QStringLiteral("SupplierNo");
        s.partyFieldCaption = QStringLiteral("　　 仕入先");
        s.itemTitle = QStringLiteral("材料名");
        s.debitTitle = QStringLiteral("仕入額");
        s.creditTitle = QStringLiteral("支払額");
        s.slipWord = QStringLiteral("仕入");
        s.paymentWord = QStringLiteral("支払");
        s.claimWord = QStringLiteral("請求");
        s.cashCaption = QStringLiteral("現金仕入含む");
        s.slipWindow = QStringLiteral("TfmSiireSlip");
        s.paymentWindow = QStringLiteral("TfmSireDbitSlip");
        s.claimWindow = QStringLiteral("TfmSireClaimWri");
        s.balanceReport = QStringLiteral("普通紙Ａ４（仕入先残高集計表）");
        s.ledgerReport = QStringLiteral("普通紙Ａ４（仕入先元帳）");
        s.balanceHeading = QStringLiteral("仕入先残高集計表");
        s.ledgerHeading = QStringLiteral("仕入先元帳");
        s.balancePageFormat = QStringLiteral("Page:%2d/%2d");
        s.balancePageAt = QPoint(1615, 118);
        // 3635520 is 377940 in hex. With red in the lowest byte that reads as red 40, green 79,
        // blue 37.
        s.balanceTotalsColor = QColor::fromRgb(0x40, 0x79, 0x37);   // 3635520 as BGR
        s.ledgerTotalsColor = QColor::fromRgb(0x40, 0x79, 0x37);
        return s;
    }();
    return side;
}

// The totals are summed from the same rows that are returned, so they cannot differ from what the
// rows add up to.
BalanceSummary BuildBalances(Db &db, const LedgerSide &side, const BalancePeriod &period)
{
    BalanceSummary s;
    s.rows = PartnerBalances(db, *side.closing, period);
    for (const PartnerBalance &b : std::as_const(s.rows)) {
        s.opening += b.opening;
        s.debit += b.debit;
        s.credit += b.credit;
        s.balance += b.balance();
    }
    return s;
}

// Cash and credit slips share one word. The opening line has none and gets an empty string.
QString LedgerKindWord(const LedgerSide &side, LedgerKind kind)
{
    switch (kind) {
    case LedgerKind::CashSlip:
    case LedgerKind::CreditSlip: return side.slipWord;
    case LedgerKind::Payment: return side.paymentWord;
    case LedgerKind::ClosingTax: return side.claimWord;
    case LedgerKind::Opening: break;
    }
    return {};
}

namespace {

constexpr int SlipTaxLine = ClosingLineCode::SlipTax;

// An item's name and unit as the ledger shows them, read once per item: a busy partner's year holds
// many thousand lines of a few hundred items. Asked only while no other query of the connection is
// being read (a server connection reads one result at a time).
class ItemNames {
public:
    // The statement text is fixed once with the item key as its only placeholder; each look-up
    // just binds another key.
    ItemNames(Db &db, const ClosingRunSide &s)
        : m_query(db, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?")
                          .arg(s.itemNameColumn, s.itemUnitColumn, s.itemTable, s.itemKeyColumn))
    {
    }

    // The name and unit of the line's item (empty when it has none or it is gone).
    const std::pair<QString, QString> &of(const QVariant &item)
    {
        if (item.isNull())
            return m_none;
        // Only integer keys are kept in the hash. An item with a key of another type is looked up
        // again each time.
        const bool integer = item.typeId() == QMetaType::LongLong || item.typeId() == QMetaType::Int;
        if (integer) {
            const auto known = m_known.constFind(item.toLongLong());
            if (known != m_known.constEnd())
                return *known;
        }
        std::pair<QString, QString> found;
        m_query.sqlQuery().bindValue(0, item);
        if (m_query.first())
            found = {m_query.text(0), m_query.text(1)};
        // Ends the result before the next look-up or another query uses the connection.
        m_query.finish();
        // An item that was not found is stored too, as an empty pair, so a deleted item is asked
        // for once. The returned reference may not survive the next call, which can grow the hash
        // or overwrite m_other; copy the names first.
        if (integer)
            return *m_known.insert(item.toLongLong(), found);
        m_other = found;
        return m_other;
    }

private:
    DbQuery m_query;
    QHash<qint64, std::pair<QString, QString>> m_known;
    std::pair<QString, QString> m_none;
    std::pair<QString, QString> m_other;
};

// The table and column names are the side's constants; the partner and the dates are bound. The
// item's name is looked up per item rather than joined to every line.
void slipLines(Db &db, const LedgerSide &ls, qint64 partnerId, const BalancePeriod &p, std::vector<LedgerLine> &out)
{
    const ClosingRunSide &s = *ls.closing;
    // Two tax line codes are left out, while the SlipTax line stays and is labelled below. The
    // first arg call fills %1 to %6, the next two fill %7 and %8. A missing Fix_0 counts as 0.
    QString sql = QStringLiteral("SELECT M.ID, M.%1, M.%2, D.ItemNo, D.%3, D.Number, D.Price, D.SubTotal, "
                                 "COALESCE(M.Fix_0, 0) "
                                 "FROM %4 D JOIN %5 M ON D.ID = M.ID "
                                 "WHERE M.%6 = ? AND M.%1 BETWEEN ? AND ? AND D.ItemNo <> %7 AND D.ItemNo <> %8")
                      .arg(s.slipDateColumn, s.slipNoColumn, s.lineItemColumn, s.slipDetl, s.slipMast, s.partnerColumn)
                      .arg(ClosingLineCode::SlipTaxStandard)
                      .arg(ClosingLineCode::SlipTaxReduced);
    if (!s.slipCondition.isEmpty())
        sql += QStringLiteral(" AND ") + s.slipCondition;
    // Fix_0 of 0 marks a cash slip further down, so this condition removes exactly the slips that
    // would get that kind.
    if (!p.withCash)
        sql += QStringLiteral(" AND COALESCE(M.Fix_0, 0) <> 0");
    std::vector<std::pair<size_t, QVariant>> goods; // each goods line's place in `out` and its item
    DbQuery q(db, sql);
    q.bind(0, partnerId).bind(1, p.from).bind(2, p.to);
    q.exec();
    LedgerLine slip; // the slip of the line before: its lines share the slip's date, number and kind
    // Makes the first row count as a new slip, provided no slip has the ID -1.
    slip.recordId = -1;
    while (q.next()) {
        const qint64 recordId = q.int64(0);
        // The query sets no order. Should the lines of two slips come mixed, the slip's data is
        // simply taken again from the current row; sorting follows in BuildLedger.
        if (recordId != slip.recordId) {
            slip.recordId = recordId;
            slip.date = q.date(1);
            slip.slipNo = q.int64(2);
            slip.kind = q.integer(8) == 0 ? LedgerKind::CashSlip : LedgerKind::CreditSlip;
        }
        LedgerLine l;
        l.recordId = recordId;
        l.date = slip.date;
        l.slipNo = slip.slipNo;
        l.lineNo = q.int64(3);
        l.kind = slip.kind;
        l.debit = q.money(7);
        // A cash slip is settled on the spot: 1000 of debit brings 1000 of credit, so it shows in
        // both totals and leaves the balance unchanged.
        if (l.kind == LedgerKind::CashSlip)
            l.credit = l.debit;
        if (l.lineNo == SlipTaxLine) {
            l.text = QStringLiteral("＜伝票計消費税＞");
        } else {
            // The place is kept as an index because pointers into the vector would break when it
            // grows. It is taken before the push, so it is the index this line will get.
            goods.emplace_back(out.size(), q.value(4));
            l.goods = true;
            l.quantity = q.real(5);
            l.price = q.money(6);
        }
        out.push_back(std::move(l));
    }
    // The reading has to end here, as ItemNames runs its own queries on the same connection.
    q.finish();
    ItemNames items(db, s);
    for (const auto &[at, item] : goods) {
        const std::pair<QString, QString> &names = items.of(item);
        out[at].text = names.first;
        out[at].unit = names.second;
    }
}

void closingTaxLines(Db &db, const LedgerSide &ls, qint64 partnerId, const BalancePeriod &p, std::vector<LedgerLine> &out)
{
    const ClosingRunSide &s = *ls.closing;
    DbQuery q(db, QStringLiteral("SELECT M.ID, M.SimeDate, D.SubTotal FROM %1 D JOIN %2 M ON D.ID = M.ID "
                                 "WHERE M.%3 = ? AND M.SimeDate BETWEEN ? AND ? AND D.ItemNo IN (%4, 9222)")
                      .arg(s.closingDetl, s.closingMast, s.partnerColumn)
                      .arg(ClosingLineCode::ClosingTax));
    q.bind(0, partnerId).bind(1, p.from).bind(2, p.to);
    q.exec();
    while (q.next()) {
        LedgerLine l;
        l.kind = LedgerKind::ClosingTax;
        l.recordId = q.int64(0);
        // The closing's ID stands in as the line number, since lineBefore skips recordId for this
        // kind and orders closings of one day by lineNo.
        l.lineNo = l.recordId;
        l.date = q.date(1);
        l.text = QStringLiteral("＜請求時消費税＞");
        // Tax charged at closing raises the balance like a purchase or sale does, so it goes to
        // the debit.
        l.debit = q.money(2);
        out.push_back(std::move(l));
    }
}

void paymentLines(Db &db, const LedgerSide &ls, qint64 partnerId, const BalancePeriod &p, std::vector<LedgerLine> &out)
{
    const ClosingRunSide &s = *ls.closing;
    // A method no longer in HowToTo still shows, with an empty text: the lines then add up to the
    // payment slip's total that the balances count.
    DbQuery q(db, QStringLiteral("SELECT M.ID, M.%1, M.CardNo, D.ItemNo, H.HowtoNo, H.Bunrui, H.HowtoName, D.Money "
                                 "FROM %2 D JOIN %3 M ON D.ID = M.ID LEFT JOIN HowToTo H ON D.HowtoNo = H.HowtoNo "
                                 "WHERE M.%4 = ? AND M.%1 BETWEEN ? AND ?")
                      .arg(s.payDateColumn, ls.payDetl, s.payMast, s.partnerColumn));
    q.bind(0, partnerId).bind(1, p.from).bind(2, p.to);
    q.exec();
    while (q.next()) {
        LedgerLine l;
        l.kind = LedgerKind::Payment;
        l.recordId = q.int64(0);
        l.date = q.date(1);
        l.slipNo = q.int64(2);
        l.lineNo = q.int64(3);
        // HowtoNo comes from the joined table, so null means the method was not found, and the
        // text stays empty while the amount still counts.
        if (!q.isNull(4))
            l.text = QStringLiteral("〔") + q.text(5) + QStringLiteral("〕") + QStringLiteral("　") + q.text(6);
        l.credit = q.money(7);
        out.push_back(std::move(l));
    }
}

// Orders by date, kind, slip number, slip and line. Within a day the numeric order of the
// LedgerKind values decides which kind comes first, so reordering that enum would reorder the
// ledger.
bool lineBefore(const LedgerLine &a, const LedgerLine &b)
{
    if (a.date != b.date)
        return a.date < b.date;
    if (a.kind != b.kind)
        return int(a.kind) < int(b.kind);
    if (a.slipNo != b.slipNo)
        return a.slipNo < b.slipNo;
    if (a.kind != LedgerKind::ClosingTax && a.recordId != b.recordId)
        return a.recordId < b.recordId; // two slips that share a number stay apart
    return a.lineNo < b.lineNo;
}

// Lines of one slip form a group; closing tax lines of one date form one even across closings. The
// fields compared are the leading sort keys of lineBefore, which is what keeps a group unbroken;
// change the two together.
bool sameGroup(const LedgerLine &a, const LedgerLine &b)
{
    return a.kind != LedgerKind::Opening && a.date == b.date && a.kind == b.kind && a.slipNo == b.slipNo
           && (a.kind == LedgerKind::ClosingTax || a.recordId == b.recordId);
}

} // namespace

Ledger BuildLedger(Db &db, const LedgerSide &side, qint64 partnerId, const BalancePeriod &period)
{
    Ledger ledger;
    BalancePeriod before = period;
    // This range ends the day before it begins: for a period from 1 April, its end is 31 March. It
    // covers no day, and only the opening balance is taken from the result.
    before.to = period.from.addDays(-1);
    before.withCash = false;
    ledger.opening = PartnerBalanceOf(db, *side.closing, partnerId, before).opening;

    // Lines are many thousand for a busy partner: they are gathered where growing moves them.
    std::vector<LedgerLine> lines;
    // Without a partner nothing is read, but the ledger still gets its opening line.
    if (partnerId > 0) {
        slipLines(db, side, partnerId, period, lines);
        closingTaxLines(db, side, partnerId, period, lines);
        paymentLines(db, side, partnerId, period, lines);
    }
    // Lines that compare equal keep the order in which they were read.
    std::stable_sort(lines.begin(), lines.end(), lineBefore);

    // One more than the lines gathered, for the opening line.
    ledger.lines.reserve(qsizetype(lines.size()) + 1);
    LedgerLine opening;
    opening.kind = LedgerKind::Opening;
    opening.text = QStringLiteral("＜繰越＞");
    opening.showDate = false;
    opening.groupEnd = true;
    opening.balance = ledger.opening;
    ledger.lines.append(opening);

    Currency balance = ledger.opening;
    Currency groupCredit;
    for (size_t i = 0; i < lines.size(); ++i) {
        LedgerLine &l = lines[i];
        // Taken from the finished list because lines[i - 1] has already been moved from. The
        // reference holds until the append below.
        const LedgerLine &previous = ledger.lines.constLast();
        // The date shows again when the kind changes within a day. The first line shows it in any
        // case, as the line before it is the opening.
        l.showDate = !(i > 0 && previous.date == l.date && previous.kind == l.kind);
        ledger.totalDebit += l.debit;
        ledger.totalCredit += l.credit;
        balance += l.debit - l.credit;
        groupCredit += l.credit;
        // Looks one line ahead, at a line not yet moved; the last line closes its group without
        // looking.
        l.groupEnd = i + 1 == lines.size() || !sameGroup(l, lines[i + 1]);
        // Only the last line of a group gets a balance. With an opening of 1000 and a credit slip
        // of 300 and 200, the second line shows 1500; a payment of 400 and 100 then shows a
        // groupCredit of 500 and a balance of 1000. The group sum restarts at zero afterwards.
        if (l.groupEnd) {
            l.groupCredit = groupCredit;
            l.balance = balance;
            groupCredit = Currency();
        }
        ledger.lines.append(std::move(l));
    }
    // Equals the opening plus totalDebit less totalCredit, and the opening itself when there are
    // no lines.
    ledger.closing = balance;
    return ledger;
}
