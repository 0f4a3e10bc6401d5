#include "ledger/PartnerBalances.h"

#include "data/DbQuery.h"
#include "data/RangeScan.h"
#include "data/SqliteGroupSums.h"
#include "data/SqliteParallelRead.h"
#include "ledger/IssuedClosings.h"

#include <QHash>

#include <functional>
#include <optional>
#include <utility>

namespace {

struct Sums {
    Currency opening;
    Currency debit;
    Currency credit;
};

// The table and column names are the side's constants, never user values; dates and the partner
// are bound.
QString partnerCondition(const QString &column, qint64 partnerId)
{
    return partnerId > 0 ? QStringLiteral(" AND %1 = ?").arg(column) : QString();
}

// Binds from, from, from, to [, partner] after the leading `extra` date binds.
void bindRange(DbQuery &q, int &at, const BalancePeriod &p)
{
    q.bind(at, p.from).bind(at + 1, p.from).bind(at + 2, p.to);
    at += 3;
}

// One partner's row of sums read in pieces, with the columns of the statement's row (the partner
// first), as the sums' `add` reads a DbQuery's row.
class PieceSums {
public:
    PieceSums(const SqliteKeyedSums &sums, size_t entry) : m_sums(sums), m_entry(entry) {}
    Currency money(int column) const { return DbValue::toMoney(m_sums.value(m_entry, column - 1)); }

private:
    const SqliteKeyedSums &m_sums;
    size_t m_entry;
};

// The reads of all partners' sums split over several connections: gathered table by table and
// read together at the end, each table's rows added to the partners' sums by its own `add`.
struct SplitSums {
    std::vector<SqlitePiecedRead> reads;
    std::vector<std::function<void(Sums &, const PieceSums &)>> adds;

    // Reads them all, `alongside` (when set) on the caller's connection meanwhile, and clears it.
    void run(SqliteParallelRead &split, QHash<qint64, Sums> &sums, std::function<void()> &alongside)
    {
        if (reads.empty())
            return;
        const std::function<void()> meanwhile = std::exchange(alongside, {});
        const std::vector<SqliteKeyedSums> read = SqliteGroupSumsInParts(split, reads, meanwhile);
        for (size_t r = 0; r < read.size(); ++r)
            for (size_t e = 0; e < read[r].keys.size(); ++e)
                adds[r](sums[read[r].keys[e]], PieceSums(read[r], e));
    }
};

// Ends one split-sum query with the partner filter and the grouping, binds `leading` period starts
// before the range, and hands each partner's row to `add`. With a read split over several
// connections (`split`: all partners, a statement of plain columns), the rows are read in pieces
// of the rowids of `table` (alias `alias`, read in stored order) on the read's connections, each
// piece summed by partner apart and the pieces added up: integer sums, the same figures. Such a
// read is only added to `pieces`, which reads all of them at once.
template <typename Add>
void sumByPartner(Db &db, QString sql, const ClosingRunSide &s, const BalancePeriod &p, qint64 partnerId, int leading,
                  QHash<qint64, Sums> &sums, Add add, SqliteParallelRead *split, const QString &table, const QString &alias,
                  SplitSums &pieces)
{
    if (split) {
        QVariantList params;
        for (int i = 0; i < leading; ++i)
            params << DbValue::param(p.from);
        params << DbValue::param(p.from) << DbValue::param(p.from) << DbValue::param(p.to);
        std::vector<KeyRange> ranges = SqliteRowidPieces(*split, table);
        if (ranges.empty())
            return;
        pieces.reads.push_back({sql + QStringLiteral(" AND %1.rowid BETWEEN ? AND ?").arg(alias), params, std::move(ranges)});
        pieces.adds.emplace_back([add](Sums &t, const PieceSums &q) { add(t, q); });
        return;
    }
    sql += partnerCondition(QStringLiteral("M.") + s.partnerColumn, partnerId);
    sql += QStringLiteral(" GROUP BY M.%1").arg(s.partnerColumn);
    DbQuery q(db, sql);
    int at = 0;
    for (int i = 0; i < leading; ++i)
        q.bind(at++, p.from);
    bindRange(q, at, p);
    if (partnerId > 0)
        q.bind(at++, partnerId);
    q.exec();
    while (q.next())
        add(sums[q.int64(0)], q);
}

void accumulate(Db &db, const ClosingRunSide &s, const BalancePeriod &p, qint64 partnerId, QHash<qint64, Sums> &sums,
                SqliteParallelRead *split, std::function<void()> &alongside)
{
    const QString credit = QStringLiteral("COALESCE(M.Fix_0, 0) <> 0");
    const QString inRange = QStringLiteral("(M.%1 < ? OR M.%1 BETWEEN ? AND ?)");
    SplitSums inParts;
    // All partners' slips and payments up to the period's end: read in stored order where they are
    // much of the table, rather than through an index on the date or on the partner.
    const auto scan = [&](const QString &table, const QString &dateColumn) {
        return partnerId > 0 ? RangeScan{} : ChooseRangeScan(db, table, dateColumn, QDate(), p.to);
    };
    // Such a read is split over the connections of `split`, when it has several; one through an
    // index reads too little to gain from it.
    const auto pieces = [&](const RangeScan &r) {
        return r.wide && split && split->connections() > 1 && partnerId == 0 ? split : nullptr;
    };
    // A column of sums: summed by the engine, or by the pieces' reading.
    const auto sum = [](SqliteParallelRead *inPieces, const QString &value) {
        return inPieces ? value : QStringLiteral("SUM(%1)").arg(value);
    };
    {
        // Slips: credit before the period, credit and cash within it.
        const RangeScan r = scan(s.slipMast, s.slipDateColumn);
        SqliteParallelRead *inPieces = pieces(r);
        QString sql = QStringLiteral("SELECT M.%1, %2, %3, %4 FROM %5 M%6 WHERE ")
                          .arg(s.partnerColumn,
                               sum(inPieces, QStringLiteral("CASE WHEN M.%1 < ? AND %2 THEN M.Total ELSE 0 END").arg(s.slipDateColumn, credit)),
                               sum(inPieces, QStringLiteral("CASE WHEN M.%1 >= ? AND %2 THEN M.Total ELSE 0 END").arg(s.slipDateColumn, credit)),
                               sum(inPieces, QStringLiteral("CASE WHEN M.%1 >= ? AND NOT (%2) THEN M.Total ELSE 0 END").arg(s.slipDateColumn, credit)),
                               s.slipMast, r.notIndexed())
                      + inRange.arg(s.slipDateColumn);
        if (!s.slipCondition.isEmpty())
            sql += QStringLiteral(" AND ") + s.slipCondition;
        sumByPartner(db, sql, s, p, partnerId, 3, sums, [&p](Sums &t, const auto &q) {
            t.opening += q.money(1);
            t.debit += q.money(2);
            if (p.withCash) {
                t.debit += q.money(3);
                t.credit += q.money(3);
            }
        }, inPieces, s.slipMast, QStringLiteral("M"), inParts);
    }
    {
        // Invoice-time tax by the closing date. In pieces the lines are read in stored order, each
        // finding its invoice by its key: half the lookups of walking the invoices and seeking
        // their two kinds of tax line.
        SqliteParallelRead *inPieces = pieces(scan(s.closingMast, QStringLiteral("SimeDate")));
        QString sql = QStringLiteral("SELECT M.%1, %2, %3 FROM %4 D%5 %6 %7 M ON D.ID = M.ID WHERE D.ItemNo IN (%8, 9222) AND ")
                          .arg(s.partnerColumn, sum(inPieces, QStringLiteral("CASE WHEN M.SimeDate < ? THEN D.SubTotal ELSE 0 END")),
                               sum(inPieces, QStringLiteral("CASE WHEN M.SimeDate >= ? THEN D.SubTotal ELSE 0 END")), s.closingDetl,
                               inPieces ? QStringLiteral(" NOT INDEXED") : QString(),
                               inPieces ? QStringLiteral("CROSS JOIN") : QStringLiteral("JOIN"), s.closingMast)
                          .arg(ClosingLineCode::ClosingTax)
                      + inRange.arg(QStringLiteral("SimeDate"));
        sumByPartner(db, sql, s, p, partnerId, 2, sums, [](Sums &t, const auto &q) {
            t.opening += q.money(1);
            t.debit += q.money(2);
        }, inPieces, s.closingDetl, QStringLiteral("D"), inParts);
    }
    {
        // Payments.
        const RangeScan r = scan(s.payMast, s.payDateColumn);
        SqliteParallelRead *inPieces = pieces(r);
        QString sql = QStringLiteral("SELECT M.%1, %2, %3 FROM %4 M%5 WHERE ")
                          .arg(s.partnerColumn, sum(inPieces, QStringLiteral("CASE WHEN M.%1 < ? THEN M.SumMoney ELSE 0 END").arg(s.payDateColumn)),
                               sum(inPieces, QStringLiteral("CASE WHEN M.%1 >= ? THEN M.SumMoney ELSE 0 END").arg(s.payDateColumn)),
                               s.payMast, r.notIndexed())
                      + inRange.arg(s.payDateColumn);
        sumByPartner(db, sql, s, p, partnerId, 2, sums, [](Sums &t, const auto &q) {
            t.opening -= q.money(1);
            t.credit += q.money(2);
        }, inPieces, s.payMast, QStringLiteral("M"), inParts);
    }
    // The tables read in pieces, in one go: no connection waits for the others between two tables.
    if (split)
        inParts.run(*split, sums, alongside);
}

// The same sums in one statement, for a server: PostgreSQL starts, plans and (on big tables) runs
// each statement with workers of its own, and the three statements took about twice as long as one
// that reads the same rows. Columns: the partner, what goes to the opening balance, the period's
// credit slips and invoice tax, its cash slips, its payments.
void accumulateInOne(Db &db, const ClosingRunSide &s, const BalancePeriod &p, qint64 partnerId, QHash<qint64, Sums> &sums)
{
    const QString credit = QStringLiteral("COALESCE(M.Fix_0, 0) <> 0");
    const QString inRange = QStringLiteral("(M.%1 < ? OR M.%1 BETWEEN ? AND ?)");
    const QString partner = partnerCondition(QStringLiteral("M.") + s.partnerColumn, partnerId);
    QString slips = QStringLiteral("SELECT M.%1 AS P, CASE WHEN M.%2 < ? AND %3 THEN M.Total ELSE 0 END AS O, "
                                   "CASE WHEN M.%2 >= ? AND %3 THEN M.Total ELSE 0 END AS D, "
                                   "CASE WHEN M.%2 >= ? AND NOT (%3) THEN M.Total ELSE 0 END AS K, 0 AS C FROM %4 M WHERE ")
                        .arg(s.partnerColumn, s.slipDateColumn, credit, s.slipMast)
                    + inRange.arg(s.slipDateColumn);
    if (!s.slipCondition.isEmpty())
        slips += QStringLiteral(" AND ") + s.slipCondition;
    const QString tax = QStringLiteral("SELECT M.%1, CASE WHEN M.SimeDate < ? THEN D.SubTotal ELSE 0 END, "
                                       "CASE WHEN M.SimeDate >= ? THEN D.SubTotal ELSE 0 END, 0, 0 "
                                       "FROM %2 D JOIN %3 M ON D.ID = M.ID WHERE D.ItemNo IN (%4, 9222) AND ")
                            .arg(s.partnerColumn, s.closingDetl, s.closingMast)
                            .arg(ClosingLineCode::ClosingTax)
                        + inRange.arg(QStringLiteral("SimeDate"));
    const QString payments = QStringLiteral("SELECT M.%1, CASE WHEN M.%2 < ? THEN -M.SumMoney ELSE 0 END, 0, 0, "
                                            "CASE WHEN M.%2 >= ? THEN M.SumMoney ELSE 0 END FROM %3 M WHERE ")
                                 .arg(s.partnerColumn, s.payDateColumn, s.payMast)
                             + inRange.arg(s.payDateColumn);
    DbQuery q(db, QStringLiteral("SELECT X.P, SUM(X.O), SUM(X.D), SUM(X.K), SUM(X.C) FROM (") + slips + partner
                      + QStringLiteral(" UNION ALL ") + tax + partner + QStringLiteral(" UNION ALL ") + payments + partner
                      + QStringLiteral(") X GROUP BY X.P"));
    int at = 0;
    for (int leading : {3, 2, 2}) {
        for (int i = 0; i < leading; ++i)
            q.bind(at++, p.from);
        bindRange(q, at, p);
        if (partnerId > 0)
            q.bind(at++, partnerId);
    }
    q.exec();
    while (q.next()) {
        Sums &t = sums[q.int64(0)];
        t.opening += q.money(1);
        t.debit += q.money(2);
        if (p.withCash) {
            t.debit += q.money(3);
            t.credit += q.money(3);
        }
        t.credit += q.money(4);
    }
}

QList<PartnerBalance> balances(Db &db, const ClosingRunSide &s, const BalancePeriod &p, qint64 partnerId)
{
    // The partners in the Japanese order of their numbers, each with its balance at the start
    // (FirstClaim) in `opening`.
    QList<PartnerBalance> rows;
    const auto readPartners = [&] {
        QString sql = QStringLiteral("SELECT ID, %1, FirstClaim FROM %2").arg(s.partnerNameColumn, s.partnerTable);
        if (partnerId > 0)
            sql += QStringLiteral(" WHERE ID = ?");
        sql += QStringLiteral(" ORDER BY %1 COLLATE ja, ID").arg(PartnerNoColumn(s));
        DbQuery q(db, sql);
        if (partnerId > 0)
            q.bind(0, partnerId);
        q.exec();
        while (q.next()) {
            PartnerBalance b;
            b.partnerId = q.int64(0);
            b.name = q.text(1);
            b.opening = q.money(2);
            rows.append(b);
        }
    };
    QHash<qint64, Sums> sums;
    // On SQLite every partner's sums are read in one snapshot split over several connections, the
    // partners' list (sorting them in the Japanese order costs as much as a piece of the sums) on
    // the caller's connection meanwhile; PostgreSQL splits its reads itself.
    std::optional<SqliteParallelRead> split;
    if (db.isSqlite() && partnerId == 0)
        split.emplace(db);
    std::function<void()> alongside = readPartners;
    if (db.isSqlite())
        accumulate(db, s, p, partnerId, sums, split ? &*split : nullptr, alongside);
    else
        accumulateInOne(db, s, p, partnerId, sums);
    if (alongside)
        alongside();
    for (PartnerBalance &b : rows) {
        const Sums t = sums.value(b.partnerId);
        b.opening += t.opening;
        b.debit = t.debit;
        b.credit = t.credit;
    }
    return rows;
}

} // namespace

QList<PartnerBalance> PartnerBalances(Db &db, const ClosingRunSide &side, const BalancePeriod &period)
{
    return balances(db, side, period, 0);
}

PartnerBalance PartnerBalanceOf(Db &db, const ClosingRunSide &side, qint64 partnerId, const BalancePeriod &period)
{
    if (partnerId <= 0)
        return {};
    const QList<PartnerBalance> rows = balances(db, side, period, partnerId);
    return rows.isEmpty() ? PartnerBalance{} : rows.constFirst();
}
