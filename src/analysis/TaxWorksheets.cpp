#include "analysis/TaxWorksheets.h"

#include "common/Conversions.h"
#include "data/DbQuery.h"
#include "data/RangeScan.h"
#include "data/SqliteBind.h"
#include "data/SqliteParallelRead.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

const QString StandardClass = QString::fromUtf16(TaxClassStandard);
const QString ReducedClass = QString::fromUtf16(TaxClassReduced);

// The amounts a partial select fills, in the order of its columns after the date and the partner.
enum Field { SalePrice, CustPrice10, CustPrice8, SaleNonPc, SuppPrice, SuppPrice10, SuppPrice8, SuppNonPc };
// The fields of one side.
constexpr int SideFields = SuppPrice - SalePrice;

struct Part {
    int cardNo;
    bool monthly; // grouped by month and partner (the date is the latest closing date of the group)
    QString select; // up to its conditions: parameters from, to
    QString group;
    std::vector<Field> fields;
    // The master table the statement reads as B (slips or closings). Read in pieces, each piece
    // takes the masters of a range of IDs.
    QString master;
    // The master has an index led by the closing date: read in pieces only when the period holds
    // much of it; else through that index in one statement.
    bool periodIndexed = false;

    QString sql() const { return select + group; }
    // The statement of one piece: the masters read by their IDs, never through the date's index,
    // parameters from, to, the least and the greatest ID.
    QString pieceSql() const
    {
        QString from = select;
        const QString alias = QStringLiteral(" %1 B").arg(master);
        from.replace(alias, alias + QStringLiteral(" NOT INDEXED"));
        return from + QStringLiteral(" AND B.ID BETWEEN ? AND ?") + group;
    }
};

// Credit slips only count where their closing was issued: the invoice or statement of the same
// partner, closing date and due date holds their taxable amounts, so a group still open gives no
// non-taxable figure without its taxable one.
QString issuedClosing(const QString &closingMast, const QString &partnerColumn)
{
    return QStringLiteral(" AND EXISTS (SELECT 1 FROM %1 C WHERE C.%2 = B.%2 AND C.SimeDate = B.SimeDate"
                          " AND C.SihaDate = B.SihaDate)")
        .arg(closingMast, partnerColumn);
}

const QString InPeriod = QStringLiteral(" WHERE B.SimeDate BETWEEN ? AND ?");
const QString ByMonth = QStringLiteral(" GROUP BY year_of(B.SimeDate), month_of(B.SimeDate), B.%1");
const QString ByDay = QStringLiteral(" GROUP BY B.SimeDate, B.%1");
const QString Cash = QStringLiteral(" AND COALESCE(B.Fix_0, 0) = 0");
const QString Credit = QStringLiteral(" AND COALESCE(B.Fix_0, 0) > 0");
const QString Received = QStringLiteral(" AND B.Card = '入荷'");
const QString Exempt = QStringLiteral(" AND A.Taxation = '非課税'");

QString monthlyHead(const QString &partner)
{
    return QStringLiteral("SELECT MAX(B.SimeDate), B.%1").arg(partner);
}

QString dailyHead(const QString &partner)
{
    return QStringLiteral("SELECT B.SimeDate, B.%1").arg(partner);
}

// A slip's tax-inclusive base of one rate: the base itself under contained tax (mode 0), else the
// base plus its stored tax.
QString slipGross(const QString &jobColumn, int rate)
{
    return QStringLiteral(", SUM(CASE WHEN COALESCE(B.%1, 0) = 0 THEN COALESCE(B.SumPrice%2, 0)"
                          " ELSE COALESCE(B.SumPrice%2, 0) + COALESCE(B.Tax%2, 0) END)")
        .arg(jobColumn)
        .arg(rate);
}

// A closing's tax-inclusive amounts of the standard and the reduced rate from its tax lines, in one
// pass: a contained-tax line's price is tax-inclusive already; a slip-tax or closing-tax line holds
// the base as its price and the tax as its amount.
QString closingGross(const QString &lines, const QString &closings)
{
    const auto rate = [](int contained, int slipTax, int closingTax) {
        return QStringLiteral(", SUM(CASE WHEN A.ItemNo = %1 THEN COALESCE(A.Price, 0)"
                              " WHEN A.ItemNo IN (%2, %3) THEN COALESCE(A.Price, 0) + COALESCE(A.SubTotal, 0) ELSE 0 END)")
            .arg(contained)
            .arg(slipTax)
            .arg(closingTax);
    };
    return rate(9102, 9112, 9202) + rate(9103, 9113, 9203)
           + QStringLiteral(" FROM %1 A JOIN %2 B ON A.ID = B.ID WHERE B.SimeDate BETWEEN ? AND ?"
                            " AND A.ItemNo IN (9102, 9112, 9202, 9103, 9113, 9203)")
                 .arg(lines, closings);
}

std::vector<Part> parts(bool revised)
{
    const QString c = QStringLiteral("CustomerID");
    const QString s = QStringLiteral("SupplierID");
    const QString saleMast = QStringLiteral("SaleMast"), sireMast = QStringLiteral("SireMast");
    const QString saleClosings = QStringLiteral("SaleClMat"), buysClosings = QStringLiteral("BuysClMat");
    std::vector<Part> p;
    const auto add = [&p](int cardNo, bool monthly, const QString &select, const QString &group, std::vector<Field> fields,
                          const QString &master, bool periodIndexed) {
        p.push_back({cardNo, monthly, select, group, std::move(fields), master, periodIndexed});
    };
    if (!revised) {
        add(TaxSheetSource::CashSales, true,
            monthlyHead(c) + QStringLiteral(", SUM(COALESCE(B.Total, 0)) FROM SaleMast B") + InPeriod + Cash, ByMonth.arg(c),
            {SalePrice}, saleMast, false);
        add(TaxSheetSource::CashSales, true,
            monthlyHead(c) + QStringLiteral(", SUM(COALESCE(A.SubTotal, 0)) FROM SaleDetl A JOIN SaleMast B ON A.ID = B.ID") +
                InPeriod + Exempt + Cash,
            ByMonth.arg(c), {SaleNonPc}, saleMast, false);
        add(TaxSheetSource::CreditSales, false,
            dailyHead(c) + QStringLiteral(", SUM(COALESCE(B.ConTotal, 0)) FROM SaleClMat B") + InPeriod, ByDay.arg(c),
            {SalePrice}, saleClosings, true);
        add(TaxSheetSource::CreditSales, false,
            dailyHead(c) + QStringLiteral(", SUM(COALESCE(B.SumPrice3, 0)) FROM SaleMast B") + InPeriod + Credit +
                issuedClosing(saleClosings, c),
            ByDay.arg(c), {SaleNonPc}, saleMast, false);
        add(TaxSheetSource::CashPurchases, true,
            monthlyHead(s) + QStringLiteral(", SUM(COALESCE(B.Total, 0)) FROM SireMast B") + InPeriod + Cash + Received,
            ByMonth.arg(s), {SuppPrice}, sireMast, false);
        add(TaxSheetSource::CashPurchases, true,
            monthlyHead(s) + QStringLiteral(", SUM(COALESCE(A.SubTotal, 0)) FROM SireDetl A JOIN SireMast B ON A.ID = B.ID") +
                InPeriod + Exempt + Cash + Received,
            ByMonth.arg(s), {SuppNonPc}, sireMast, false);
        add(TaxSheetSource::CreditPurchases, false,
            dailyHead(s) + QStringLiteral(", SUM(COALESCE(B.ConTotal, 0)) FROM BuysClMat B") + InPeriod, ByDay.arg(s),
            {SuppPrice}, buysClosings, true);
        add(TaxSheetSource::CreditPurchases, false,
            dailyHead(s) + QStringLiteral(", SUM(COALESCE(B.SumPrice3, 0)) FROM SireMast B") + InPeriod + Credit + Received +
                issuedClosing(buysClosings, s),
            ByDay.arg(s), {SuppNonPc}, sireMast, false);
        return p;
    }
    add(TaxSheetSource::CashSales, true,
        monthlyHead(c) + slipGross(QStringLiteral("TaxJob"), 1) + slipGross(QStringLiteral("TaxJob"), 2) +
            QStringLiteral(", SUM(COALESCE(B.SumPrice3, 0)) FROM SaleMast B") + InPeriod + Cash,
        ByMonth.arg(c), {CustPrice10, CustPrice8, SaleNonPc}, saleMast, false);
    add(TaxSheetSource::CreditSales, true, monthlyHead(c) + closingGross(QStringLiteral("SaleClDel"), saleClosings), ByMonth.arg(c),
        {CustPrice10, CustPrice8}, saleClosings, true);
    add(TaxSheetSource::CreditSales, true,
        monthlyHead(c) + QStringLiteral(", SUM(COALESCE(B.SumPrice3, 0)) FROM SaleMast B") + InPeriod + Credit +
            issuedClosing(saleClosings, c),
        ByMonth.arg(c), {SaleNonPc}, saleMast, false);
    add(TaxSheetSource::CashPurchases, true,
        monthlyHead(s) + slipGross(QStringLiteral("Taxjob"), 1) + slipGross(QStringLiteral("Taxjob"), 2) +
            QStringLiteral(", SUM(COALESCE(B.SumPrice3, 0)) FROM SireMast B") + InPeriod + Cash + Received,
        ByMonth.arg(s), {SuppPrice10, SuppPrice8, SuppNonPc}, sireMast, false);
    add(TaxSheetSource::CreditPurchases, true, monthlyHead(s) + closingGross(QStringLiteral("BuysClDel"), buysClosings),
        ByMonth.arg(s), {SuppPrice10, SuppPrice8}, buysClosings, true);
    add(TaxSheetSource::CreditPurchases, true,
        monthlyHead(s) + QStringLiteral(", SUM(COALESCE(B.SumPrice3, 0)) FROM SireMast B") + InPeriod + Credit + Received +
            issuedClosing(buysClosings, s),
        ByMonth.arg(s), {SuppNonPc}, sireMast, false);
    return p;
}

Currency &field(TaxSheetRow &r, Field f)
{
    switch (f) {
    case SalePrice: return r.SalePrice;
    case CustPrice10: return r.CustPrice10;
    case CustPrice8: return r.CustPrice8;
    case SaleNonPc: return r.SaleNonPc;
    case SuppPrice: return r.SuppPrice;
    case SuppPrice10: return r.SuppPrice10;
    case SuppPrice8: return r.SuppPrice8;
    case SuppNonPc: return r.SuppNonPc;
    }
    return r.SalePrice;
}

// One group of a part's statement: the partner's sums of a month (revised, cash) or a closing date.
struct Sums {
    int cardNo;
    int period;    // (year x 16 + month) x 32 + day
    qint64 partner;
    QDate closing; // the latest of the group
    // The amounts of the row's side: SalePrice .. SaleNonPc on a sales row, SuppPrice .. SuppNonPc
    // on a purchase row, in the order of Field.
    Currency amounts[SideFields];
};

// Adds the group of a part's statement that `row` holds (the latest closing date, the partner, the
// part's amounts), read as DbQuery reads them; a group without a valid closing date is left out.
template <typename Row>
void gatherGroup(std::vector<Sums> &into, const Part &p, bool revised, const Row &row)
{
    const QDate closing = row.date(0);
    if (!closing.isValid())
        return;
    const bool cash = p.cardNo == TaxSheetSource::CashSales || p.cardNo == TaxSheetSource::CashPurchases;
    int y = 0, m = 0, d = 0;
    closing.getDate(&y, &m, &d);
    Sums &r = into.emplace_back();
    r.cardNo = p.cardNo;
    r.partner = row.int64(1);
    r.period = (y * 16 + m) * 32 + (cash ? 31 : (revised ? 0 : d));
    r.closing = closing;
    for (size_t i = 0; i < p.fields.size(); ++i)
        r.amounts[p.fields[i] % SideFields] = row.money(int(i) + 2);
}

// The groups of every part read in pieces over the connections of `read`: each part's masters by
// ranges of their IDs, a few pieces per connection so that one held up by other work leaves its
// share to the others. A part whose master is found through its date's index is read whole where the
// period holds little of it. A group that the pieces split is merged again with the others.
std::vector<Sums> gatherInPieces(SqliteParallelRead &read, const std::vector<Part> &all, QDate from, QDate to, bool revised)
{
    Db &db = read.db();
    struct Piece {
        const Part *part;
        size_t statement;            // in `statements`
        std::optional<KeyRange> ids; // none: the part's whole statement
    };
    std::vector<QString> statements;
    std::vector<Piece> pieces;
    QHash<QString, std::optional<KeyRange>> spans;
    for (const Part &p : all) {
        if (p.periodIndexed && !ChooseRangeScan(db, p.master, QStringLiteral("SimeDate"), from, to).wide) {
            statements.push_back(p.sql());
            pieces.push_back({&p, statements.size() - 1, std::nullopt});
            continue;
        }
        if (!spans.contains(p.master)) {
            // Two seeks into the table's key.
            DbQuery span(db, QStringLiteral("SELECT MIN(ID), MAX(ID) FROM %1").arg(p.master));
            span.exec();
            spans.insert(p.master, span.next() && !span.isNull(0) ? std::optional(KeyRange{span.int64(0), span.int64(1)})
                                                                  : std::nullopt);
        }
        const std::optional<KeyRange> ids = spans.value(p.master);
        if (!ids)
            continue; // no masters at all
        statements.push_back(p.pieceSql());
        for (const KeyRange &r : SplitKeyRange(ids->low, ids->high, read.connections() * 3))
            pieces.push_back({&p, statements.size() - 1, r});
    }
    const QVariantList period{DbValue::param(from), DbValue::param(to)};
    std::vector<std::vector<Sums>> groups(pieces.size());
    read.run(int(pieces.size()), [&](const SqliteReadPart &part) {
        const Piece &piece = pieces[size_t(part.piece)];
        std::vector<QByteArray> held;
        const SqliteStatement st = part.prepare(statements[piece.statement], period, held);
        if (piece.ids) {
            sqlite3_bind_int64(st.get(), 3, piece.ids->low);
            sqlite3_bind_int64(st.get(), 4, piece.ids->high);
        }
        std::vector<Sums> &into = groups[size_t(part.piece)];
        const SqliteStatementRow row(st.get());
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
            gatherGroup(into, *piece.part, revised, row);
        if (rc != SQLITE_DONE)
            part.fail();
    });
    size_t count = 0;
    for (const std::vector<Sums> &g : groups)
        count += g.size();
    std::vector<Sums> out;
    out.reserve(count);
    for (std::vector<Sums> &g : groups) {
        out.insert(out.end(), g.begin(), g.end());
        std::vector<Sums>().swap(g);
    }
    return out;
}

QHash<qint64, QString> names(Db &db, const QString &table, const QString &column)
{
    QHash<qint64, QString> out;
    DbQuery q(db, QStringLiteral("SELECT ID, %1 FROM %2").arg(column, table));
    q.exec();
    while (q.next())
        out.insert(q.int64(0), q.text(1));
    return out;
}

void addRow(TaxSheetRow &to, const TaxSheetRow &r)
{
    to.SalePrice += r.SalePrice;
    to.CustPrice10 += r.CustPrice10;
    to.CustPrice8 += r.CustPrice8;
    to.SaleNonPc += r.SaleNonPc;
    to.SuppPrice += r.SuppPrice;
    to.SuppPrice10 += r.SuppPrice10;
    to.SuppPrice8 += r.SuppPrice8;
    to.SuppNonPc += r.SuppNonPc;
}

} // namespace

QDate TaxSheetRow::lineDate() const
{
    if (YearNo <= 0 || MonthNo < 1 || MonthNo > 12)
        return {};
    const QDate first(YearNo, MonthNo, 1);
    return QDate(YearNo, MonthNo, std::clamp(DayNo, 1, first.daysInMonth()));
}

bool TaxSheetRevised(QDate periodStart, QDate taxChangeDate)
{
    return periodStart >= TaxCalendar(taxChangeDate).taxDate();
}

std::vector<TaxSheetRow> BuildTaxWorksheet(Db &db, QDate periodStart, QDate periodEnd, bool revised, QDate today,
                                           int sqliteThreads)
{
    // One row per year, month, day (pre-change only; a revised row takes its day afterwards),
    // source and partner; cash rows always carry day 31. Every part's rows are gathered as plain
    // records, sorted by that key and merged. On SQLite the parts are read in one snapshot split
    // over several connections (the names in it too); PostgreSQL splits its reads itself.
    std::optional<SqliteParallelRead> split;
    if (db.isSqlite())
        split.emplace(db, sqliteThreads);
    std::vector<Sums> gathered;
    if (split && split->connections() > 1) {
        gathered = gatherInPieces(*split, parts(revised), periodStart, periodEnd, revised);
    } else {
        for (const Part &p : parts(revised)) {
            DbQuery q(db, p.sql());
            q.bind(0, periodStart).bind(1, periodEnd).exec();
            while (q.next())
                gatherGroup(gathered, p, revised, q);
        }
    }
    const auto key = [](const Sums &a) { return std::tie(a.period, a.cardNo, a.partner); };
    std::sort(gathered.begin(), gathered.end(), [&](const Sums &a, const Sums &b) { return key(a) < key(b); });
    // Merged in place: each key's first record takes the others'.
    auto merged = gathered.begin();
    for (auto r = gathered.begin(); r != gathered.end(); ++r) {
        if (merged == gathered.begin() || key(merged[-1]) != key(*r)) {
            if (merged != r)
                *merged = *r;
            ++merged;
            continue;
        }
        // A partner's row of a month carries its latest closing date of that month.
        Sums &to = merged[-1];
        to.closing = std::max(to.closing, r->closing);
        for (int f = 0; f < SideFields; ++f)
            to.amounts[f] += r->amounts[f];
    }
    gathered.erase(merged, gathered.end());
    const std::vector<Sums> &sums = gathered;
    if (sums.empty())
        return {};

    const QHash<qint64, QString> customers = names(db, QStringLiteral("Customer"), QStringLiteral("CustomerName"));
    const QHash<qint64, QString> suppliers = names(db, QStringLiteral("Supplier"), QStringLiteral("SupplierName"));

    const QString sale = QStringLiteral("売上"), purchase = QStringLiteral("仕入");
    const QString cash = QStringLiteral("現金"), receivable = QStringLiteral("売掛"), payable = QStringLiteral("買掛");
    std::vector<TaxSheetRow> rows;
    rows.reserve(sums.size() + 1);
    rows.emplace_back();
    TaxSheetRow total;
    total.SimeDate = today;
    for (const Sums &s : sums) {
        TaxSheetRow &r = rows.emplace_back();
        const bool cashRow = s.cardNo == TaxSheetSource::CashSales || s.cardNo == TaxSheetSource::CashPurchases;
        r.YearNo = s.closing.year();
        r.MonthNo = s.closing.month();
        r.DayNo = cashRow ? 31 : s.closing.day();
        r.SimeDate = s.closing;
        r.CardNo = s.cardNo;
        r.ID = s.partner;
        const int side = r.isSales() ? SalePrice : SuppPrice;
        for (int f = 0; f < SideFields; ++f)
            field(r, Field(side + f)) = s.amounts[f];
        if (revised) {
            r.SalePrice = r.CustPrice10 + r.CustPrice8;
            r.SuppPrice = r.SuppPrice10 + r.SuppPrice8;
        } else {
            // The totals of slips, invoices and statements hold their non-taxable part.
            r.SalePrice -= r.SaleNonPc;
            r.SuppPrice -= r.SuppNonPc;
        }
        const bool sales = r.isSales();
        r.Card = sales ? sale : purchase;
        r.CType = cashRow ? cash : (sales ? receivable : payable);
        r.CSName = (sales ? customers : suppliers).value(r.ID);
        addRow(total, r);
    }
    // By year, month, day, (the revised rows' closing date,) source and partner.
    std::sort(rows.begin() + 1, rows.end(), [revised](const TaxSheetRow &a, const TaxSheetRow &b) {
        const QDate da = revised ? a.SimeDate : QDate(), dz = revised ? b.SimeDate : QDate();
        return std::tie(a.YearNo, a.MonthNo, a.DayNo, da, a.CardNo, a.ID) <
               std::tie(b.YearNo, b.MonthNo, b.DayNo, dz, b.CardNo, b.ID);
    });
    rows.front() = total;
    return rows;
}

// ---- the fiscal year list and the period ----

TaxYearList TaxYearItems(QDate today, int fiscalStartMonth)
{
    TaxYearList list;
    for (int i = -5; i <= 0; ++i)
        list.items << QString::number(today.year() + i) + QStringLiteral("年度");
    list.selected = today.month() < fiscalStartMonth ? 4 : 5;
    return list;
}

TaxPeriod TaxYearPeriod(const QString &yearItem, int fiscalStartMonth)
{
    bool ok = false;
    const int year = yearItem.left(4).toInt(&ok);
    if (!ok || year < 1)
        return {};
    const int month = fiscalStartMonth >= 1 && fiscalStartMonth <= 12 ? fiscalStartMonth : 1;
    const QDate start(year, month, 1);
    const QDate lastMonth = start.addMonths(11);
    return {start, QDate(lastMonth.year(), lastMonth.month(), lastMonth.daysInMonth())};
}

QString TaxYearItemOf(QDate periodStart, int fiscalStartMonth)
{
    const int year = periodStart.year() - (periodStart.month() < fiscalStartMonth ? 1 : 0);
    return QString::number(year) + QStringLiteral("年度");
}

QString TaxPeriodText(QDate start, QDate end)
{
    return ShortDateText(start) + QStringLiteral("～") + ShortDateText(end);
}

// ---- simplified taxation ----

namespace {

// value x numerator / denominator (a whole-yen value) cut toward zero to a multiple of 10^digits.
qint64 cut(__int128 numerator, __int128 denominator, int digits)
{
    __int128 unit = 1;
    for (int i = 0; i < digits; ++i)
        unit *= 10;
    const __int128 q = numerator / (denominator * unit); // C++ division truncates toward zero
    return qint64(q * unit);
}

// A currency amount (ten-thousandths) x numerator / denominator, cut as above.
qint64 cutMoney(Currency amount, __int128 numerator, __int128 denominator, int digits)
{
    return cut(__int128(amount.raw()) * numerator, denominator * Currency::Scale, digits);
}

QString yen(qint64 v)
{
    return QString::number(v);
}

QString deductionCaption(int rate)
{
    return QStringLiteral("仕入控除税額（みなし仕入率 ") + QString::number(rate) + QStringLiteral("％）");
}

} // namespace

int DeemedPurchaseRate(int category)
{
    static const int rates[] = {90, 80, 70, 60, 50, 40};
    return category >= 0 && category <= 5 ? rates[category] : 60;
}

char SimplifiedWorksheetKind(QDate periodStart, QDate taxChangeDate)
{
    if (periodStart < QDate(2014, 4, 1))
        return 'A';
    if (periodStart < TaxCalendar(taxChangeDate).taxDate())
        return 'B';
    return 'C';
}

std::vector<SimplifiedLine> SimplifiedWorksheet(const std::vector<TaxSheetRow> &rows, int category,
                                                QDate periodStart, QDate taxChangeDate)
{
    if (rows.empty())
        return {};
    const TaxSheetRow &t = rows.front();
    const int r = DeemedPurchaseRate(category);
    std::vector<SimplifiedLine> out;
    const auto line = [&out](const QString &caption, const QString &amount) { out.push_back({caption, amount}); };
    const char kind = SimplifiedWorksheetKind(periodStart, taxChangeDate);
    if (kind == 'A' || kind == 'B') {
        const bool a = kind == 'A';
        const qint64 l3 = cutMoney(t.SalePrice, 100, a ? 105 : 108, 3);
        const qint64 l4 = cut(__int128(l3) * (a ? 4 : 8), 100, 0);
        const qint64 l5 = cut(__int128(l4) * r, 100, 0);
        const qint64 l6 = a ? cut(l4 - l5, 1, 2) : cut(__int128(l4 - l5) * 63, 80, 2);
        const qint64 l7 = a ? cut(__int128(l6) * 25, 100, 2) : cut(__int128(l6) * 17, 63, 2);
        line(QStringLiteral("非課税売上高"), t.SaleNonPc.toString());
        line(QStringLiteral("課税売上高（税込）"), t.SalePrice.toString());
        line(QStringLiteral("課税標準額（税抜）"), yen(l3));
        line(a ? QStringLiteral("課税標準額に対する消費税（4％）") : QStringLiteral("課税標準額に対する消費税（8％）"), yen(l4));
        line(deductionCaption(r), yen(l5));
        line(a ? QStringLiteral("消費税（国税） 4％") : QStringLiteral("消費税[国税]（6.3％）"), yen(l6));
        line(a ? QStringLiteral("地方消費税　国税分の25％") : QStringLiteral("地方消費税　（1.7％）[消費税の17/63]"), yen(l7));
        line(a ? QStringLiteral("納税額（消費税+地方消費税 5％）") : QStringLiteral("納税額[消費税+地方消費税]（8％）"),
             yen(l6 + l7));
        return out;
    }
    const qint64 b10 = cutMoney(t.CustPrice10, 100, 110, 3);
    const qint64 b8 = cutMoney(t.CustPrice8, 100, 108, 3);
    const qint64 l9 = cut(__int128(b10) * 10, 100, 0);
    const qint64 l10 = cut(__int128(b8) * 8, 100, 0);
    const qint64 l12 = cut(__int128(r) * l9, 100, 0);
    const qint64 l13 = cut(__int128(r) * l10, 100, 0);
    const qint64 l15 = cut(__int128(l9 - l12) * 78, 100, 2);   // x 7.8 / 10
    const qint64 l16 = cut(__int128(l10 - l13) * 624, 800, 2); // x 6.24 / 8
    const qint64 l18 = cut(__int128(l9 - l12) * 22, 100, 2);   // x 2.2 / 10
    const qint64 l19 = cut(__int128(l10 - l13) * 176, 800, 2); // x 1.76 / 8
    const QString standard = QStringLiteral("　　標準課税10％対象");
    const QString reduced = QStringLiteral("　　軽減税率 8％対象");
    line(QStringLiteral("非課税売上高"), t.SaleNonPc.toString());
    line(QStringLiteral("課税売上高（税込）"), t.SalePrice.toString());
    line(standard, t.CustPrice10.toString());
    line(reduced, t.CustPrice8.toString());
    line(QStringLiteral("課税標準額（税抜）千円未満切捨て"), yen(b10 + b8));
    line(standard, yen(b10));
    line(reduced, yen(b8));
    line(QStringLiteral("課税標準額に対する消費税"), yen(l9 + l10));
    line(standard, yen(l9));
    line(reduced, yen(l10));
    line(deductionCaption(r), yen(l12 + l13));
    line(standard, yen(l12));
    line(reduced, yen(l13));
    line(QStringLiteral("消費税（国税）百円未満切捨て"), yen(l15 + l16));
    line(QStringLiteral("　　標準課税10％対象（7.8％）"), yen(l15));
    line(QStringLiteral("　　軽減税率 8％対象（6.24％）"), yen(l16));
    line(QStringLiteral("地方消費税　　百円未満切捨て"), yen(cut(l18 + l19, 1, 2)));
    line(QStringLiteral("　　標準課税10％対象（2.2％）"), yen(l18));
    line(QStringLiteral("　　軽減税率 8％対象（1.76％）"), yen(l19));
    line(QStringLiteral("納税額（消費税+地方消費税）"), yen(l15 + l18 + l16 + l19));
    line(QStringLiteral("　　標準課税10％対象（10％）"), yen(l15 + l18));
    line(QStringLiteral("　　軽減税率 8％対象（ 8％）"), yen(l16 + l19));
    return out;
}

// ---- standard taxation ----

std::vector<StandardSheetLine> StandardSheetLines(const std::vector<TaxSheetRow> &rows, StandardSheet sheet,
                                                  const TaxExclusion &exclusion)
{
    std::vector<StandardSheetLine> out;
    if (rows.empty())
        return out;
    const bool revised = sheet == StandardSheet::RevisedInclusive || sheet == StandardSheet::RevisedExclusive;
    const bool exclusive = sheet == StandardSheet::Exclusive || sheet == StandardSheet::RevisedExclusive;
    const size_t taxable = revised ? 4 : 2;
    const auto convert = [&](const QString &kind, Currency amount, QDate date) {
        return RemoveTax(exclusion.calendar, kind, exclusion.rounding, amount,
                         exclusion.convertAt ? *exclusion.convertAt : date);
    };
    std::vector<Currency> sums(taxable);
    for (const TaxSheetRow &r : rows) {
        StandardSheetLine l;
        l.total = r.isTotal();
        l.date = r.lineDate();
        l.card = r.Card;
        l.ctype = r.CType;
        l.name = r.CSName;
        if (revised)
            l.amounts = {r.CustPrice10, r.CustPrice8, r.SuppPrice10, r.SuppPrice8, r.SaleNonPc, r.SuppNonPc};
        else
            l.amounts = {r.SalePrice, r.SuppPrice, r.SaleNonPc, r.SuppNonPc};
        if (exclusive && (!l.total || exclusion.convertAt)) {
            if (revised) {
                l.amounts[0] = convert(StandardClass, r.CustPrice10, l.date);
                l.amounts[1] = convert(ReducedClass, r.CustPrice8, l.date);
                l.amounts[2] = convert(StandardClass, r.SuppPrice10, l.date);
                l.amounts[3] = convert(ReducedClass, r.SuppPrice8, l.date);
            } else if (l.total) {
                l.amounts[0] = convert(StandardClass, r.SalePrice, l.date);
                l.amounts[1] = convert(StandardClass, r.SuppPrice, l.date);
            } else if (r.isSales()) {
                l.amounts[0] = convert(StandardClass, r.SalePrice, l.date);
                l.amounts[1].reset();
            } else {
                l.amounts[0].reset();
                l.amounts[1] = convert(StandardClass, r.SuppPrice, l.date);
            }
            if (!l.total)
                for (size_t i = 0; i < taxable; ++i)
                    if (l.amounts[i])
                        sums[i] += *l.amounts[i];
        }
        out.push_back(std::move(l));
    }
    // The tax-exclusive total is the sum of the converted lines.
    if (exclusive && !exclusion.convertAt)
        for (size_t i = 0; i < taxable; ++i)
            out.front().amounts[i] = sums[i];
    return out;
}
