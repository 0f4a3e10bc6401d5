#include "reports/Totals.h"

#include "common/Conversions.h"
#include "common/Rounding.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"
#include "data/RangeScan.h"
#include "data/SqliteGroupSums.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace {

const QString Received = QStringLiteral("入荷");

// How one query reads a row: the key columns first (ID, name; a date key has no ID column), then
// `quantity` and `money` sum columns; `products` of the money columns are sums of a price times a
// quantity in ten-thousandths of a yen, made currency here.
struct Shape {
    bool dateKey = false;
    bool withQuantity = false;
    int money = 0;
    std::vector<bool> product; // per money column
    bool modeColumn = false;   // a rounding mode column after the key
};

Currency productSum(const QVariant &v)
{
    const double raw = DbValue::toReal(v);
    if (!std::isfinite(raw) || std::fabs(raw) > 9.2e18)
        throw CurrencyOverflow();
    return Currency::fromRaw(std::llround(raw));
}

// The row's figures from its sum columns, `valueAt(i)` giving the i-th after the key columns.
template <typename ValueAt> void takeSums(TotalsRow &r, const Shape &shape, int mode, ValueAt valueAt)
{
    int c = 0;
    r.mode = shape.modeColumn ? DbValue::toInt(valueAt(c++)) : mode;
    if (shape.withQuantity)
        r.quantity = DbValue::toReal(valueAt(c++));
    for (int m = 0; m < shape.money; ++m, ++c)
        r.money.push_back(shape.product[size_t(m)] ? productSum(valueAt(c)) : DbValue::toMoney(valueAt(c)));
}

std::vector<TotalsRow> run(DbQuery &q, const Shape &shape, int mode)
{
    std::vector<TotalsRow> rows;
    q.exec();
    while (q.next()) {
        TotalsRow r;
        int c = 0;
        if (shape.dateKey) {
            r.key = DbValue::toDate(q.value(c++)).toString(QStringLiteral("yyyy/MM/dd"));
        } else {
            r.keyId = q.int64(c++);
            r.key = q.text(c++);
        }
        takeSums(r, shape, mode, [&](int i) { return q.value(c + i); });
        rows.push_back(std::move(r));
    }
    return rows;
}

QString filter(int key, int unfilteredKey, qint64 partyId, const QString &column)
{
    return key != unfilteredKey && partyId != 0 ? QStringLiteral(" AND %1 = ?").arg(column) : QString();
}

// Where the name of a grouped ID comes from: the register, read as N, its key and name columns, and
// what else a key must join to be shown. No table: the key is a date, which has no name.
struct Names {
    QString table;
    QString key;
    QString name;
    QString more;
};

// The slip lines that a total reads: the lines D of the slips M, the slips' conditions (with their
// `params`, bound in order) and the lines' own (without parameters).
struct Lines {
    QString lineTable;
    QString slipTable;
    QString slipWhere;
    QVariantList params;
    QString lineWhere;
    RangeScan scan;

    // FROM ... WHERE ... for one statement.
    QString sql() const
    {
        return QStringLiteral("FROM %1 D%2 %3 %4 M%2 ON D.ID = M.ID WHERE %5 AND %6")
            .arg(lineTable, scan.notIndexed(), scan.join(), slipTable, slipWhere, lineWhere);
    }
};

// The SUMs of `terms` over `lines` grouped by `key`, in the key's order, each ID with its name. The
// name is joined after grouping by the ID alone: grouping by the name as well would compare every
// line's text in the register's collation. On SQLite an ID key is summed in the program, as the
// engine would sort every line to group them: the slips that count are read first, then their
// lines, as much of the table of lines as they take (`keyOfSlip`: the key is a column of the slip);
// the names are read for the keys found only, in the same read as the sums.
std::vector<TotalsRow> groupedRows(Db &db, const QString &key, bool keyOfSlip, const Names &names, const QStringList &terms,
                                   const Lines &lines, const Shape &shape, int mode)
{
    if (db.isSqlite() && !names.table.isEmpty()) {
        const DbReadTransaction read(db);
        const std::map<qint64, std::vector<QVariant>> sums = SqliteJoinedGroupSums(
            db,
            QStringLiteral("SELECT M.ID%1 FROM %2 M%3 WHERE %4")
                .arg(keyOfSlip ? QStringLiteral(", ") + key : QString(), lines.slipTable, lines.scan.notIndexed(), lines.slipWhere),
            lines.params,
            {lines.lineTable,
             QStringLiteral("D.ID%1, %2").arg(keyOfSlip ? QString() : QStringLiteral(", ") + key, terms.join(QStringLiteral(", "))),
             lines.lineWhere},
            keyOfSlip);
        std::vector<qint64> keys;
        keys.reserve(sums.size());
        for (const auto &s : sums)
            keys.push_back(s.first);
        const std::unordered_map<qint64, QString> named = SqliteTextsOfKeys(
            db, QStringLiteral("SELECT N.%1, N.%2 FROM %3 N %4 WHERE N.%1").arg(names.key, names.name, names.table, names.more), keys);
        std::vector<TotalsRow> rows;
        for (const auto &[id, values] : sums) {
            const auto name = named.find(id);
            if (name == named.end())
                continue;
            TotalsRow r;
            r.keyId = id;
            r.key = name->second;
            takeSums(r, shape, mode, [&](int i) { return values[size_t(i)]; });
            rows.push_back(std::move(r));
        }
        return rows;
    }
    QStringList sums;
    for (const QString &t : terms)
        sums << QStringLiteral("SUM(%1)").arg(t);
    QString sql;
    if (names.table.isEmpty()) {
        sql = QStringLiteral("SELECT %1, %2 %3 GROUP BY %1 ORDER BY %1").arg(key, sums.join(QStringLiteral(", ")), lines.sql());
    } else {
        QStringList inner, outer;
        for (qsizetype i = 0; i < sums.size(); ++i) {
            inner << QStringLiteral("%1 AS s%2").arg(sums[i]).arg(i);
            outer << QStringLiteral("G.s%1").arg(i);
        }
        // Put in key order here: asked for the order, the server may read the lines through the index
        // on the key, every line ever stored, to spare itself a sort of the few groups.
        sql = QStringLiteral("SELECT G.k, N.%1, %2 FROM (SELECT %3 AS k, %4 %5 GROUP BY %3) G JOIN %6 N ON N.%7 = G.k %8")
                  .arg(names.name, outer.join(QStringLiteral(", ")), key, inner.join(QStringLiteral(", ")), lines.sql(), names.table,
                       names.key, names.more);
    }
    DbQuery q(db, sql);
    for (qsizetype i = 0; i < lines.params.size(); ++i)
        q.sqlQuery().bindValue(int(i), lines.params[i]);
    std::vector<TotalsRow> rows = run(q, shape, mode);
    if (!names.table.isEmpty())
        std::sort(rows.begin(), rows.end(), [](const TotalsRow &a, const TotalsRow &b) { return a.keyId < b.keyId; });
    return rows;
}

// The sales lines of the period by key. The totals (`ranking` none) have the quantity and money:
// gross, returns, discounts, net, cost (Genka x Number), and keep a goods item only with its class
// row; a ranking has only the money: net, and the cost after it for a ranking by gross profit.
std::vector<TotalsRow> salesSums(Db &db, int key, const DateRange &period, qint64 customerId, std::optional<bool> rankingByProfit)
{
    const bool classJoin = !rankingByProfit;
    QString keyExpr;
    Names names;
    switch (key) {
    case 0:
        keyExpr = QStringLiteral("M.CustomerID");
        names = {QStringLiteral("Customer"), QStringLiteral("ID"), QStringLiteral("CustomerName"), {}};
        break;
    case 1:
        keyExpr = QStringLiteral("D.CostNo");
        names = {QStringLiteral("CostMast"), QStringLiteral("CostNo"), QStringLiteral("CostName"),
                 classJoin ? QStringLiteral("JOIN ClsMenu K ON N.BunruiNo = K.BunruiNo") : QString()};
        break;
    default:
        keyExpr = QStringLiteral("M.SalesDate");
        break;
    }
    const QString net = QStringLiteral("COALESCE(D.SubTotal, 0)");
    const QString cost = QStringLiteral("COALESCE(D.Genka, 0) * COALESCE(D.Number, 0)");
    QStringList terms;
    Shape shape;
    shape.dateKey = key == 2;
    if (!rankingByProfit) {
        terms = {QStringLiteral("CASE WHEN D.Price > 0 THEN COALESCE(D.Number, 0) ELSE 0 END"),
                 QStringLiteral("COALESCE(D.SubTotal, 0) + ABS(COALESCE(D.Henpin, 0)) + ABS(COALESCE(D.Waribiki, 0))"),
                 QStringLiteral("COALESCE(D.Henpin, 0)"), QStringLiteral("COALESCE(D.Waribiki, 0)"), net, cost};
        shape.withQuantity = true;
        shape.product = {false, false, false, false, true};
    } else if (*rankingByProfit) {
        terms = {net, cost};
        shape.product = {false, true};
    } else {
        terms = {net};
        shape.product = {false};
    }
    shape.money = int(shape.product.size());
    const QString partner = filter(key, 0, customerId, QStringLiteral("M.CustomerID"));
    const RangeScan scan = partner.isEmpty() ? ChooseRangeScan(db, QStringLiteral("SaleMast"), QStringLiteral("SalesDate"),
                                                                period.from, period.to)
                                             : RangeScan{};
    Lines lines{QStringLiteral("SaleDetl"), QStringLiteral("SaleMast"), QStringLiteral("M.SalesDate BETWEEN ? AND ?") + partner,
                {DbValue::param(period.from), DbValue::param(period.to)}, QStringLiteral("D.ItemNo < 9000"), scan};
    if (!partner.isEmpty())
        lines.params << DbValue::param(customerId);
    return groupedRows(db, keyExpr, key == 0, names, terms, lines, shape, ReadFoundInfo(db).TaxFrac_H);
}

// The lines of the received purchase slips by key; money: gross, returns, discounts, net,
// tax-exclusive (JunPrice x Number).
std::vector<TotalsRow> purchaseSums(Db &db, int key, const DateRange &period, qint64 supplierId, bool detail)
{
    QString keyExpr;
    Names names;
    switch (key) {
    case 0:
        keyExpr = QStringLiteral("M.SupplierID");
        names = {QStringLiteral("Supplier"), QStringLiteral("ID"), QStringLiteral("SupplierName"), {}};
        break;
    case 1:
        keyExpr = QStringLiteral("D.FoodsID");
        names = {QStringLiteral("FoodsPri"), QStringLiteral("ID"), QStringLiteral("FoodsName"), {}};
        break;
    default:
        keyExpr = QStringLiteral("M.SiireDate");
        break;
    }
    QStringList terms;
    if (detail)
        terms << QStringLiteral("COALESCE(D.Number, 0)")
              << QStringLiteral("COALESCE(D.SubTotal, 0) + ABS(COALESCE(D.Henpin, 0)) + ABS(COALESCE(D.Waribiki, 0))")
              << QStringLiteral("COALESCE(D.Henpin, 0)") << QStringLiteral("COALESCE(D.Waribiki, 0)")
              << QStringLiteral("COALESCE(D.SubTotal, 0)");
    terms << QStringLiteral("COALESCE(D.JunPrice, 0) * COALESCE(D.Number, 0)");
    const QString partner = filter(key, 0, supplierId, QStringLiteral("M.SupplierID"));
    const RangeScan scan = partner.isEmpty() ? ChooseRangeScan(db, QStringLiteral("SireMast"), QStringLiteral("SiireDate"),
                                                                period.from, period.to)
                                             : RangeScan{};
    Lines lines{QStringLiteral("SireDetl"), QStringLiteral("SireMast"),
                QStringLiteral("M.SiireDate BETWEEN ? AND ? AND M.Card = ?") + partner,
                {DbValue::param(period.from), DbValue::param(period.to), DbValue::param(Received)},
                QStringLiteral("D.ItemNo < 9000"), scan};
    if (!partner.isEmpty())
        lines.params << DbValue::param(supplierId);
    const int mode = ReadFoundInfo(db).TaxFrac_S;
    if (detail)
        return groupedRows(db, keyExpr, key == 0, names, terms, lines, {key == 2, true, 5, {false, false, false, false, true}, false},
                           mode);
    return groupedRows(db, keyExpr, key == 0, names, terms, lines, {key == 2, false, 1, {true}, false}, mode);
}

} // namespace

QList<TotalsParty> TotalsCustomers(Db &db)
{
    QList<TotalsParty> parties;
    DbQuery q(db, QStringLiteral("SELECT ID, CustomerName FROM Customer ORDER BY ID"));
    q.exec();
    while (q.next())
        parties.push_back({q.int64(0), q.text(1)});
    return parties;
}

QList<TotalsParty> TotalsSuppliers(Db &db)
{
    QList<TotalsParty> parties;
    DbQuery q(db, QStringLiteral("SELECT ID, SupplierName FROM Supplier ORDER BY ID"));
    q.exec();
    while (q.next())
        parties.push_back({q.int64(0), q.text(1)});
    return parties;
}

std::vector<TotalsRow> QuerySalesTotals(Db &db, int key, const DateRange &period, qint64 customerId)
{
    std::vector<TotalsRow> rows = salesSums(db, key, period, customerId, std::nullopt);
    for (TotalsRow &r : rows)
        r.money[4] = r.money[3] - r.money[4]; // net sales less cost: gross profit
    return rows;
}

std::vector<TotalsRow> QuerySalesRanking(Db &db, int key, bool profit, const DateRange &period, qint64 customerId)
{
    std::vector<TotalsRow> rows = salesSums(db, key, period, customerId, profit);
    if (profit)
        for (TotalsRow &r : rows)
            r.money = {r.money[0] - r.money[1]};
    SortRanking(rows);
    return rows;
}

std::vector<TotalsRow> QueryPurchaseTotals(Db &db, int key, const DateRange &period, qint64 supplierId)
{
    return purchaseSums(db, key, period, supplierId, true);
}

std::vector<TotalsRow> QueryPurchaseRanking(Db &db, int key, const DateRange &period, qint64 supplierId)
{
    std::vector<TotalsRow> rows = purchaseSums(db, key, period, supplierId, false);
    SortRanking(rows);
    return rows;
}

std::vector<TotalsRow> QueryPurchaseSlipTotals(Db &db, int key, const DateRange &period, qint64 supplierId)
{
    const bool bySupplier = key == 0;
    const QString measures = QStringLiteral(
        ", SUM(COALESCE(M.SumTotal, 0) + ABS(COALESCE(M.Henpin, 0)) + ABS(COALESCE(M.Waribiki, 0)))"
        ", SUM(COALESCE(M.Henpin, 0)), SUM(COALESCE(M.Waribiki, 0)), SUM(COALESCE(M.SumTotal, 0))"
        ", SUM(COALESCE(M.JunTotal, 0)), SUM(COALESCE(M.Tax, 0))");
    const QString sql =
        bySupplier ? QStringLiteral("SELECT M.SupplierID, S.SupplierName, COALESCE(S.TaxFrac, 0)%1"
                                    " FROM SireMast M JOIN Supplier S ON M.SupplierID = S.ID"
                                    " WHERE M.SiireDate BETWEEN ? AND ? AND M.Card = ?"
                                    " GROUP BY M.SupplierID, S.SupplierName, S.TaxFrac ORDER BY M.SupplierID")
                         .arg(measures)
                   : QStringLiteral("SELECT M.SiireDate%1 FROM SireMast M"
                                    " WHERE M.SiireDate BETWEEN ? AND ? AND M.Card = ?%2"
                                    " GROUP BY M.SiireDate ORDER BY M.SiireDate")
                         .arg(measures, filter(key, 0, supplierId, QStringLiteral("M.SupplierID")));
    DbQuery q(db, sql);
    q.bind(0, period.from).bind(1, period.to).bind(2, Received);
    if (!bySupplier && supplierId != 0)
        q.bind(3, supplierId);
    const int mode = bySupplier ? 0 : ReadFoundInfo(db).TaxFrac_S;
    return run(q, {!bySupplier, false, 6, std::vector<bool>(6, false), bySupplier}, mode);
}

void SortTotals(std::vector<TotalsRow> &rows, int column)
{
    if (column < 0)
        return;
    if (column == 0) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const TotalsRow &a, const TotalsRow &b) { return a.quantity > b.quantity; });
        return;
    }
    const size_t m = size_t(column - 1);
    std::stable_sort(rows.begin(), rows.end(),
                     [m](const TotalsRow &a, const TotalsRow &b) { return a.money[m] > b.money[m]; });
}

void SortRanking(std::vector<TotalsRow> &rows)
{
    SortTotals(rows, 1);
}

RoundedTotals RoundTotals(const std::vector<TotalsRow> &rows, bool withQuantity, int quantityDecimals)
{
    RoundedTotals t;
    const size_t money = rows.empty() ? 0 : rows.front().money.size();
    for (const TotalsRow &r : rows) {
        RoundedTotals::Row out;
        out.key = r.key;
        if (withQuantity)
            out.cells.push_back(RoundCurrByMode(r.mode, quantityDecimals, Currency::fromDouble(r.quantity)));
        for (Currency v : r.money)
            out.cells.push_back(RoundCurrByMode(r.mode, 0, v));
        if (t.totals.empty())
            t.totals.resize(out.cells.size());
        for (size_t i = 0; i < out.cells.size(); ++i)
            t.totals[i] += out.cells[i];
        t.rows.push_back(std::move(out));
    }
    if (t.totals.empty())
        t.totals.resize((withQuantity ? 1 : 0) + money);
    return t;
}

std::vector<RankLine> RankLines(const std::vector<TotalsRow> &rows)
{
    Currency total;
    for (const TotalsRow &r : rows)
        total += r.money.front();
    std::vector<RankLine> lines;
    Currency cumulative;
    double cumulativeShare = 0;
    for (const TotalsRow &r : rows) {
        RankLine l;
        l.key = r.key;
        l.amount = r.money.front();
        l.share = total.isZero() ? 0.0 : RoundHalfTo(4, double(l.amount.raw()) / double(total.raw()) * 100.0);
        cumulative += l.amount;
        cumulativeShare = RoundHalfTo(4, cumulativeShare + l.share);
        l.cumulative = cumulative;
        l.cumulativeShare = cumulativeShare;
        lines.push_back(l);
    }
    return lines;
}

namespace {

ListColumn column(const QString &title, int left, int right, const QString &format, CellAlign align = CellAlign::Left)
{
    ListColumn c;
    c.title = title;
    c.left = left;
    c.right = right;
    c.format = format;
    c.align = align;
    c.textX = align == CellAlign::Left ? left + 10 : -1;
    return c;
}

void setHead(ListReport &r, const QString &report, const QString &heading, const TotalsReportHead &head)
{
    r.title = report;
    r.heading = heading;
    r.store = StoreLine(head.storeNo, head.storeName);
    r.period = PeriodLine(head.period.from, head.period.to);
    r.createdOn = head.today;
}

// "#", the key from 80 to 630 and six figures of 195 each.
void totalsColumns(ListReport &r, const QString &keyTitle, const QStringList &measureTitles)
{
    r.columns = {column(QStringLiteral("#"), 0, 80, QStringLiteral("%d"), CellAlign::Center),
                 column(keyTitle, 80, 630, QStringLiteral("%-34.34s"))};
    for (int i = 0; i < measureTitles.size(); ++i)
        r.columns.push_back(column(measureTitles[i], 630 + 195 * i, 825 + 195 * i, QStringLiteral("%10.0n")));
}

ListTotals totalsLine(const std::vector<Currency> &totals)
{
    ListTotals t;
    t.labelLeft = 80;
    t.labelRight = 630;
    t.cells = {ReportCell(), ReportCell()};
    for (Currency v : totals)
        t.cells.push_back(v);
    return t;
}

} // namespace

ListReport TotalsReportLayout(const QString &report, const QString &heading, const QString &keyTitle,
                              const QStringList &measureTitles, const std::vector<TotalsRow> &rows,
                              bool withQuantity, const std::vector<Currency> &totals, const TotalsReportHead &head)
{
    ListReport r;
    setHead(r, report, heading, head);
    totalsColumns(r, keyTitle, measureTitles);
    int number = 0;
    for (const TotalsRow &row : rows) {
        ReportRow cells{++number, row.key};
        if (withQuantity)
            cells.push_back(row.quantity);
        for (Currency v : row.money)
            cells.push_back(v);
        r.rows.push_back(cells);
    }
    r.totals = totalsLine(totals);
    return r;
}

ListReport SlipTotalsReportLayout(const QString &report, const QString &heading, const QString &keyTitle,
                                  const QStringList &measureTitles, const RoundedTotals &grid,
                                  const TotalsReportHead &head)
{
    ListReport r;
    setHead(r, report, heading, head);
    totalsColumns(r, keyTitle, measureTitles);
    int number = 0;
    for (const RoundedTotals::Row &row : grid.rows) {
        ReportRow cells{++number, row.key};
        for (Currency v : row.cells)
            cells.push_back(v);
        r.rows.push_back(cells);
    }
    r.totals = totalsLine(grid.totals);
    return r;
}

ListReport RankingReportLayout(const QString &report, const QString &heading, const QString &keyTitle,
                               const QString &measureTitle, const std::vector<RankLine> &lines, bool numberPerPage,
                               int shareDecimals, const TotalsReportHead &head)
{
    ListReport r;
    setHead(r, report, heading, head);
    const QString share = shareDecimals > 0 ? QStringLiteral("%7.1n %") : QStringLiteral("%7.0n %");
    r.columns = {column(QStringLiteral("#"), 0, 80, QStringLiteral("%d"), CellAlign::Center),
                 column(keyTitle, 80, 1020, numberPerPage ? QStringLiteral("%-36.36s") : QStringLiteral("%-34.34s")),
                 column(measureTitle, 1020, 1215, QStringLiteral("%10.0n")),
                 column(QStringLiteral("構成比"), 1215, 1410, share),
                 column(QStringLiteral("累計額"), 1410, 1605, QStringLiteral("%10.0n")),
                 column(QStringLiteral("累計比"), 1605, 1800, share)};
    int index = 0;
    for (const RankLine &l : lines) {
        const int number = numberPerPage ? index % r.rowsPerPage + 1 : index + 1;
        ++index;
        r.rows.push_back({number, l.key, l.amount, l.share, l.cumulative, l.cumulativeShare});
    }
    return r;
}
