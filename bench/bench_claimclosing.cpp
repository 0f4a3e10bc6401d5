// The closing runs of both sides: N partners (default 10,000) with a month of credit slips, 10 slips
// of 3 lines each per partner (300,000 lines), taxed on the closing, and a payment each. The run lists
// the open groups and issues every one through the closing engine (run lock, partner lock, re-check,
// previous closing, lines, payments, a savepoint per closing, a commit per batch): customer invoices, then supplier
// payment statements. The run changes no row but the closings it writes (checked on SQLite). The
// fair floor reads what the closings are made of from the run's database (the open groups' slip
// lines with their slips and items, the payments, the opening balances: one plain statement each,
// checked partner by partner against the run's closings) and writes the same closing rows (read
// back from the run) into a fresh database in as many transactions as the run committed, through
// statements prepared once that insert up to 100 rows each (the heads' identities from their
// RETURNING rows), or one row each; the ratio is taken against the faster of the two. One GROUP BY
// over the same slip lines is printed for reference. Every floor works on the engine's own interface
// (the sqlite3 C interface, libpq), the closing rows read back the same way; each floor's rows are
// checked to equal the run's. The run and the floors go in alternating turns, the best of three of each counting, the run
// first (the floors write its rows again); every turn of the run starts from the database without
// the side's closings and compacted, every turn of a floor from its database emptied the same way.
// Usage: bench_claimclosing [N]   PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "EngineRows.h"
#include "FloorReads.h"
#include "PreparedFloor.h"
#include "Turns.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "purchasing/SireClaimClosing.h"
#include "sales/ClaimClosing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int kSlipsPerPartner = 10;
constexpr int kLinesPerSlip = 3;
constexpr int kItems = 500;
const QDate kClosing(2024, 10, 31);
const QDate kDue(2024, 11, 30);

QString classOf(int item)
{
    return item % 3 ? QStringLiteral("課税") : QStringLiteral("軽８％");
}

void bulk(Db &db, const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    DbBulkInsert insert(db, table, columns);
    for (const QVariantList &row : rows)
        insert.add(row);
    insert.finish();
}

void fillSales(Db &db, int customers)
{
    DbTransaction tx(db);
    DbQuery goods(db, QStringLiteral("INSERT INTO CostMast (CostNo, CostName, Unit, Taxation, GoodsNo) VALUES (?, ?, '皿', ?, ?)"));
    for (int g = 1; g <= kItems; ++g)
        goods.bind(0, g).bind(1, QStringLiteral("メニュー %1").arg(g)).bind(2, classOf(g)).bind(3, g).exec();
    QList<QVariantList> customerRows, slipRows, lineRows, receiptRows;
    qint64 slipId = 0;
    for (int c = 1; c <= customers; ++c) {
        customerRows << QVariantList{c, QStringLiteral("C%1").arg(c), QStringLiteral("得意先 %1").arg(c), 2, 31, 2, 0,
                                     DbValue::param(Currency::fromYen(1000 * (c % 7)))};
        for (int s = 0; s < kSlipsPerPartner; ++s) {
            ++slipId;
            Currency total;
            for (int l = 1; l <= kLinesPerSlip; ++l) {
                const int g = 1 + int((slipId * 7 + l * 13) % kItems);
                const Currency price = Currency::fromYen(100 + g);
                total += price * 2;
                lineRows << QVariantList{slipId, l, g, g, 2.0, DbValue::param(price), DbValue::param(price * 2), classOf(g)};
            }
            slipRows << QVariantList{slipId, slipId, QStringLiteral("売上"), c, DbValue::param(QDate(2024, 10, 1 + s * 3)),
                                     2, 2, DbValue::param(kClosing), DbValue::param(kDue), DbValue::param(total)};
        }
        receiptRows << QVariantList{c, DbValue::param(QDate(2024, 10, 15)), c, DbValue::param(Currency::fromYen(500)),
                                    DbValue::param(Currency::fromYen(500))};
    }
    bulk(db, QStringLiteral("Customer"), {"ID", "CustomerNo", "CustomerName", "Fix_0", "Fix_1", "Taxjob", "TaxFrac", "FirstClaim"},
         customerRows);
    bulk(db, QStringLiteral("SaleMast"), {"ID", "SalesNo", "Card", "CustomerID", "SalesDate", "Fix_0", "TaxJob", "SimeDate",
                                          "SihaDate", "SumTotal"}, slipRows);
    bulk(db, QStringLiteral("SaleDetl"), {"ID", "ItemNo", "GoodsNo", "CostNo", "Number", "Price", "SubTotal", "Taxation"},
         lineRows);
    bulk(db, QStringLiteral("MInnMast"), {"CardNo", "MInnDate", "CustomerID", "SumMoney", "Howto100"}, receiptRows);
    tx.commit();
}

void fillPurchases(Db &db, int suppliers)
{
    DbTransaction tx(db);
    DbQuery food(db, QStringLiteral("INSERT INTO FoodsPri (ID, FoodsName, SiireUnit, Taxation) VALUES (?, ?, 'kg', ?)"));
    for (int f = 1; f <= kItems; ++f)
        food.bind(0, f).bind(1, QStringLiteral("材料 %1").arg(f)).bind(2, classOf(f)).exec();
    QList<QVariantList> supplierRows, slipRows, lineRows, paymentRows;
    qint64 slipId = 0;
    for (int s = 1; s <= suppliers; ++s) {
        supplierRows << QVariantList{s, QStringLiteral("S%1").arg(s), QStringLiteral("仕入先 %1").arg(s), 2, 31, 2, 0,
                                     DbValue::param(Currency::fromYen(1000 * (s % 7)))};
        for (int k = 0; k < kSlipsPerPartner; ++k) {
            ++slipId;
            Currency total;
            for (int l = 1; l <= kLinesPerSlip; ++l) {
                const int f = 1 + int((slipId * 7 + l * 13) % kItems);
                const Currency price = Currency::fromYen(100 + f);
                total += price * 2;
                lineRows << QVariantList{slipId, l, f, 2.0, DbValue::param(price), DbValue::param(price * 2), classOf(f)};
            }
            slipRows << QVariantList{slipId, slipId, QStringLiteral("入荷"), s, DbValue::param(QDate(2024, 10, 1 + k * 3)),
                                     2, 2, DbValue::param(kClosing), DbValue::param(kDue), DbValue::param(total)};
        }
        paymentRows << QVariantList{s, DbValue::param(QDate(2024, 10, 15)), s, DbValue::param(Currency::fromYen(500)),
                                    DbValue::param(Currency::fromYen(500))};
    }
    bulk(db, QStringLiteral("Supplier"), {"ID", "SupplierNo", "SupplierName", "Fix_0", "Fix_1", "Taxjob", "TaxFrac", "FirstClaim"},
         supplierRows);
    bulk(db, QStringLiteral("SireMast"), {"ID", "SiireNo", "Card", "SupplierID", "SiireDate", "Fix_0", "Taxjob", "SimeDate",
                                          "SihaDate", "SumTotal"}, slipRows);
    bulk(db, QStringLiteral("SireDetl"), {"ID", "ItemNo", "FoodsID", "Number", "Price", "SubTotal", "Taxation"}, lineRows);
    bulk(db, QStringLiteral("MOutMast"), {"CardNo", "MOutDate", "SupplierID", "SumMoney", "Howto100"}, paymentRows);
    tx.commit();
}

using namespace floors;

// For reference: one GROUP BY over the open groups' slip lines, counted, on the engine's own
// interface (the sqlite3 C interface on the program's connection, or libpq on `pg`).
double floorSeconds(Db &db, PgReader *pg, const QString &mast, const QString &detl, const QString &partner, int partners)
{
    const QByteArray sql = QStringLiteral("SELECT M.%1, M.SimeDate, M.SihaDate, SUM(D.SubTotal), COUNT(*) FROM %2 M "
                                          "JOIN %3 D ON D.ID = M.ID WHERE M.SimeDate <= $1 GROUP BY M.%1, M.SimeDate, M.SihaDate")
                               .arg(partner, mast, detl)
                               .toUtf8();
    QElapsedTimer timer;
    timer.start();
    int rows = 0;
    if (pg) {
        rows = pg->query(sql.constData(), {text(kClosing)}).rows();
    } else {
        SqliteRows q(db.sqliteHandle(), sql.constData(), {IsoText(kClosing)});
        while (q.next())
            ++rows;
    }
    if (rows != partners)
        std::fprintf(stderr, "floor: %d groups\n", rows);
    return timer.nsecsElapsed() / 1e9;
}

struct Head {
    QList<QByteArray> values; // partner, closing date, due date, then the money columns
    QList<QList<QByteArray>> lines;
};

// Each row of `sql` handed to `row`, every value as the engine's text and a NULL as a null
// QByteArray: through the sqlite3 C interface on the connection of `db` (it knows the text columns'
// collation), or through libpq on `pg`.
void engineRows(Db &db, PgReader *pg, const QByteArray &sql, const std::function<void(const QList<QByteArray> &)> &row)
{
    QList<QByteArray> values;
    if (pg) {
        const PgReader::Result r = pg->query(sql.constData());
        values.resize(r.columns());
        for (int i = 0; i < r.rows(); ++i) {
            for (int c = 0; c < r.columns(); ++c)
                values[c] = r.null(i, c) ? QByteArray() : r.text(i, c).toByteArray();
            row(values);
        }
        return;
    }
    sqlite3 *h = db.sqliteHandle();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        FloorFail(h);
    values.resize(sqlite3_column_count(st));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < values.size(); ++c)
            values[c] = sqlite3_column_type(st, c) == SQLITE_NULL
                            ? QByteArray()
                            : QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
        row(values);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        FloorFail(h);
}

// The closing rows the run wrote (or a floor wrote again), as the engine's texts.
QList<Head> closingRows(Db &from, PgReader *pg, const ClosingRunSide &side)
{
    QList<Head> heads;
    QHash<QByteArray, int> at;
    engineRows(from, pg,
               QStringLiteral("SELECT ID, %1, SimeDate, SihaDate, ZenClaim, %2, Kurikosi, ConPrice, ConTax, "
                              "ConTotal, ConClaim FROM %3 ORDER BY %1, SimeDate, SihaDate")
                   .arg(side.partnerColumn, side.paidColumn, side.closingMast)
                   .toUtf8(),
               [&](const QList<QByteArray> &r) {
                   at.insert(r[0], int(heads.size()));
                   heads << Head{r.mid(1), {}};
               });
    engineRows(from, pg,
               QStringLiteral("SELECT ID, Date, Card, CardID, ItemNo, CardNo, %1, %2, Number, Unit, Price, "
                              "SubTotal FROM %3 ORDER BY ID, Date, Card, CardID, ItemNo")
                   .arg(side.closingCodeColumn, side.closingNameColumn, side.closingDetl)
                   .toUtf8(),
               [&](const QList<QByteArray> &r) { heads[at.value(r[0])].lines << r.mid(1); });
    return heads;
}

QByteArray headInsert(const ClosingRunSide &side)
{
    return QStringLiteral("INSERT INTO %1 (%2, SimeDate, SihaDate, ZenClaim, %3, Kurikosi, ConPrice, ConTax, ConTotal, "
                          "ConClaim, %4) VALUES ")
        .arg(side.closingMast, side.partnerColumn, side.paidColumn, side.doneFlagColumn)
        .toUtf8();
}

QByteArray lineInsert(const ClosingRunSide &side)
{
    return QStringLiteral("INSERT INTO %1 (ID, Date, Card, CardID, ItemNo, CardNo, %2, %3, Number, Unit, Price, SubTotal) VALUES ")
        .arg(side.closingDetl, side.closingCodeColumn, side.closingNameColumn)
        .toUtf8();
}

constexpr int kRowsPerStatement = 100;

// The same rows written again into another database in `commits` transactions of equal shares,
// statements prepared once: each row alone (oneRow), or up to kRowsPerStatement rows to a
// statement, the heads' identities taken from their RETURNING rows by partner and dates.
double writeFloor(const QList<Head> &heads, Db &to, const ClosingRunSide &side, qint64 commits, bool oneRow)
{
    std::unique_ptr<Floor> floor = FloorOf(to);
    const auto statement = [&](bool head, int rows) {
        const int id = (head ? 100000 : 200000) + rows;
        if (!floor->prepared(id)) {
            const QByteArray sql = head ? headInsert(side) + ValueRows(rows, 10, "0") + " RETURNING ID, "
                                              + side.partnerColumn.toUtf8() + ", SimeDate, SihaDate"
                                        : lineInsert(side) + ValueRows(rows, 12);
            floor->prepare(id, sql, rows * (head ? 10 : 12));
        }
        return id;
    };
    const qint64 batches = std::max<qint64>(1, commits);
    QElapsedTimer timer;
    timer.start();
    qsizetype next = 0;
    for (qint64 b = 0; b < batches; ++b) {
        const qsizetype end = heads.size() * (b + 1) / batches;
        floor->exec("BEGIN");
        if (oneRow) {
            const int h = statement(true, 1);
            const int l = statement(false, 1);
            for (; next < end; ++next) {
                const qint64 id = floor->run(h, heads[next].values);
                for (const QList<QByteArray> &line : heads[next].lines)
                    floor->run(l, QList<QByteArray>{text(id)} + line);
            }
        } else {
            QHash<QByteArray, QByteArray> ids; // partner, closing date, due date -> ID
            for (qsizetype at = next; at < end; at += kRowsPerStatement) {
                const int n = int(std::min<qsizetype>(kRowsPerStatement, end - at));
                QList<QByteArray> params;
                for (qsizetype i = at; i < at + n; ++i)
                    params += heads[i].values;
                for (const QList<QByteArray> &r : floor->rows(statement(true, n), params))
                    ids.insert(r[1] + '|' + r[2] + '|' + r[3], r[0]);
            }
            QList<QByteArray> params;
            int rows = 0;
            for (; next < end; ++next) {
                const QList<QByteArray> &v = heads[next].values;
                const QByteArray id = ids.value(v[0] + '|' + v[1] + '|' + v[2]);
                for (const QList<QByteArray> &line : heads[next].lines) {
                    params << id;
                    params += line;
                    if (++rows == kRowsPerStatement) {
                        floor->run(statement(false, rows), params);
                        params.clear();
                        rows = 0;
                    }
                }
            }
            if (rows)
                floor->run(statement(false, rows), params);
        }
        floor->exec("COMMIT");
    }
    return timer.nsecsElapsed() / 1e9;
}

// The floor's own reading of what the closings are made of, from the run's database: the slip
// lines of the open groups with their slips and their items' names and units, in the closings'
// order, the payments up to the closing date and the partners' opening balances, each in one plain
// statement. By partner, what it found, to be checked against the run's closings.
struct FloorSide {
    const char *partners;  // "Customer"
    const char *partner;   // "CustomerID"
    const char *lines;     // the slip lines with their slips and items
    const char *payments;
};

const FloorSide &floorSide(const ClosingRunSide &side)
{
    static const FloorSide sales{"Customer", "CustomerID",
                                 "SELECT M.CustomerID, M.SalesDate, M.ID, M.SalesNo, M.TaxJob, D.ItemNo, D.GoodsNo, C.CostName, "
                                 "D.Number, C.Unit, D.Price, D.SubTotal, D.Taxation FROM SaleMast M JOIN SaleDetl D ON D.ID = M.ID "
                                 "LEFT JOIN CostMast C ON C.CostNo = D.CostNo WHERE M.SimeDate <= $1 AND M.Fix_0 IN (1, 2) "
                                 "ORDER BY M.CustomerID, M.SimeDate, M.SihaDate, M.SalesDate, M.ID, D.ItemNo",
                                 "SELECT CustomerID, MInnDate, ID, CardNo, SumMoney FROM MInnMast WHERE MInnDate <= $1 "
                                 "ORDER BY CustomerID, MInnDate, CardNo"};
    static const FloorSide purchases{"Supplier", "SupplierID",
                                     "SELECT M.SupplierID, M.SiireDate, M.ID, M.SiireNo, M.Taxjob, D.ItemNo, D.FoodsID, C.FoodsName, "
                                     "D.Number, C.SiireUnit, D.Price, D.SubTotal, D.Taxation FROM SireMast M "
                                     "JOIN SireDetl D ON D.ID = M.ID LEFT JOIN FoodsPri C ON C.ID = D.FoodsID "
                                     "WHERE M.SimeDate <= $1 AND M.Fix_0 IN (1, 2) AND M.Card = '入荷' "
                                     "ORDER BY M.SupplierID, M.SimeDate, M.SihaDate, M.SiireDate, M.ID, D.ItemNo",
                                     "SELECT SupplierID, MOutDate, ID, CardNo, SumMoney FROM MOutMast WHERE MOutDate <= $1 "
                                     "ORDER BY SupplierID, MOutDate, CardNo"};
    return side.side == PartnerSide::Customer ? sales : purchases;
}

struct FloorInputs {
    qint64 lines = 0;
    qint64 amount = 0;
    qint64 paid = 0;
    QByteArray opening;
};

double readFloor(Floor &floor, const ClosingRunSide &side, QHash<QByteArray, FloorInputs> &out)
{
    const FloorSide &f = floorSide(side);
    constexpr int Lines = 300001, Payments = 300002, Partners = 300003;
    if (!floor.prepared(Lines)) {
        floor.prepare(Lines, f.lines, 1);
        floor.prepare(Payments, f.payments, 1);
        floor.prepare(Partners, QByteArray("SELECT ID, FirstClaim, TaxFrac FROM ") + f.partners, 0);
    }
    out.clear();
    QElapsedTimer timer;
    timer.start();
    const QList<QByteArray> closing{text(kClosing)};
    QByteArray last;
    FloorInputs *at = nullptr;
    floor.scan(Lines, closing, [&](const QList<QByteArrayView> &r) {
        if (!at || r[0] != QByteArrayView(last)) {
            last = r[0].toByteArray();
            at = &out[last];
        }
        ++at->lines;
        at->amount += r[11].toLongLong();
    });
    floor.scan(Payments, closing, [&](const QList<QByteArrayView> &r) {
        out[r[0].toByteArray()].paid += r[4].toLongLong();
    });
    floor.scan(Partners, {}, [&](const QList<QByteArrayView> &r) {
        const auto found = out.find(r[0].toByteArray());
        if (found != out.end())
            found->opening = r[1].isEmpty() ? QByteArray("0") : r[1].toByteArray();
    });
    return timer.nsecsElapsed() / 1e9;
}

// Whether what the floor read makes the run's closings: each partner's slip lines, their amounts,
// payments and opening balance.
bool sameInputs(const QHash<QByteArray, FloorInputs> &read, const QList<Head> &heads)
{
    if (read.size() != heads.size())
        return false;
    for (const Head &h : heads) {
        const FloorInputs in = read.value(h.values[0]);
        qint64 slipLines = 0;
        for (const QList<QByteArray> &l : h.lines)
            slipLines += l[1] == "1";
        if (in.lines != slipLines || text(in.amount) != h.values[6] || text(in.paid) != h.values[4]
            || in.opening != h.values[3])
            return false;
    }
    return true;
}

qsizetype lineCount(const QList<Head> &heads)
{
    qsizetype n = 0;
    for (const Head &h : heads)
        n += h.lines.size();
    return n;
}

bool sameRows(const QList<Head> &a, const QList<Head> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].values != b[i].values || a[i].lines != b[i].lines)
            return false;
    return true;
}

// The side's closings removed and the database compacted: the state every turn starts from.
void withoutClosings(Db &db, const ClosingRunSide &side)
{
    db.exec(QStringLiteral("DELETE FROM ") + side.closingDetl);
    db.exec(QStringLiteral("DELETE FROM ") + side.closingMast);
    db.exec(db.isSqlite() ? QStringLiteral("VACUUM") : QStringLiteral("VACUUM %1, %2").arg(side.closingMast, side.closingDetl));
}

bool measure(const char *engine, Db &db, Db &floorDb, const char *label, const ClosingRunSide &side, const QString &mast,
             const QString &detl, int partners)
{
    // The floors' connections of their own on PostgreSQL, opened before any clock.
    std::unique_ptr<PgReader> pg, floorPg;
    if (!db.isSqlite()) {
        pg = std::make_unique<PgReader>(db);
        floorPg = std::make_unique<PgReader>(floorDb);
    }
    const double groupBy = floorSeconds(db, pg.get(), mast, detl, side.partnerColumn, partners);
    qint64 commits = 0;
    ClosingRunCounts counts;
    QList<Head> written;
    bool same = true;
    double floors[2] = {1e9, 1e9};
    const std::unique_ptr<Floor> reader = FloorOf(db);
    QHash<QByteArray, FloorInputs> read;
    double reading = 1e9;
    const TurnTimes t = BestOfAlternatingTurns(
        [&] {
            withoutClosings(db, side);
            const qint64 commitsBefore = db.commitCount();
            const qint64 changesBefore = db.isSqlite() ? sqlite3_total_changes64(db.sqliteHandle()) : 0;
            QElapsedTimer run;
            run.start();
            const QList<ClosingGroup> groups = ListOpenClosings(db, side, kClosing);
            counts = RunClosings(db, side, groups, QDate(2024, 12, 1));
            const double seconds = run.nsecsElapsed() / 1e9;
            commits = db.commitCount() - commitsBefore;
            if (written.isEmpty()) {
                written = closingRows(db, pg.get(), side);
                // The run writes the closings' heads and lines and nothing else (no slip or partner
                // row is changed), so the floor writes those rows alone.
                if (db.isSqlite()) {
                    const qint64 changed = sqlite3_total_changes64(db.sqliteHandle()) - changesBefore;
                    if (changed != written.size() + lineCount(written)) {
                        std::fprintf(stderr, "%s %s: the run changed %lld rows, not only its closings\n", engine, label,
                                     static_cast<long long>(changed));
                        same = false;
                    }
                }
            }
            return seconds;
        },
        [&] {
            for (bool oneRow : {false, true}) {
                withoutClosings(floorDb, side); // each floor starts from the same file
                const double r = readFloor(*reader, side, read);
                reading = std::min(reading, r);
                floors[oneRow] = std::min(floors[oneRow], r + writeFloor(written, floorDb, side, commits, oneRow));
                if (!sameInputs(read, written)) {
                    std::fprintf(stderr, "%s %s: what the floor read differs from the run's closings\n", engine, label);
                    same = false;
                }
                if (!sameRows(closingRows(floorDb, floorPg.get(), side), written)) {
                    std::fprintf(stderr, "%s %s: the floor's rows differ from the run's\n", engine, label);
                    same = false;
                }
            }
            return std::min(floors[0], floors[1]);
        },
        FirstTurn::Program);
    const double seconds = t.program;
    std::printf("%-10s %-10s partners %6d  slip lines %7d  closing %7.2f s (%d closings, %lld lines, %lld commits)\n", engine,
                label, partners, partners * kSlipsPerPartner * kLinesPerSlip, seconds, counts.issued,
                static_cast<long long>(lineCount(written)), static_cast<long long>(commits));
    std::printf("%-10s %-10s floors, the slips read and the same rows written in as many commits: %d to a statement %6.2f s, "
                "one to a statement %6.2f s (the read %.2f s); best of three turns each, alternating with the run\n",
                engine, label, kRowsPerStatement, floors[0], floors[1], reading);
    const int fastest = floors[1] < floors[0] ? 1 : 0;
    std::printf("%-10s %-10s ratio to the faster floor (%s) %5.2f\n", engine, label,
                fastest ? "one to a statement" : "many to a statement", seconds / floors[fastest]);
    std::printf("%-10s %-10s for reference: one GROUP BY over the slip lines, writing nothing, %6.3f s  ratio %5.0f\n",
                engine, label, groupBy, seconds / groupBy);
    std::fflush(stdout);
    return counts.issued == partners && same;
}

bool measureBoth(const char *engine, Db &db, Db &floorDb, int partners)
{
    CreateOrUpgradeDatabase(db);
    CreateOrUpgradeDatabase(floorDb);
    fillSales(db, partners);
    fillPurchases(db, partners);
    bool ok = measure(engine, db, floorDb, "invoices", CustomerClosingSide(), QStringLiteral("SaleMast"),
                      QStringLiteral("SaleDetl"), partners);
    ok = measure(engine, db, floorDb, "statements", SupplierClosingSide(), QStringLiteral("SireMast"),
                 QStringLiteral("SireDetl"), partners)
         && ok;
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int partners = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;
    bool ok = true;
    {
        QTemporaryDir dir;
        QTemporaryDir floorDir;
        SqliteOptions o;
        o.create = true;
        std::unique_ptr<Db> db = Db::openFolder(dir.path(), o);
        std::unique_ptr<Db> floorDb = Db::openFolder(floorDir.path(), o);
        ok = measureBoth("SQLite", *db, *floorDb, partners);
    }
    if (!qEnvironmentVariableIsEmpty("MENSALTO_TEST_PG")) {
        PgConnectParams server = PgConnectParams::fromConnInfo(qEnvironmentVariable("MENSALTO_TEST_PG"));
        if (server.database.isEmpty())
            server.database = QStringLiteral("postgres");
        const QString name = QStringLiteral("mt_bench_closing_%1").arg(QCoreApplication::applicationPid());
        {
            auto admin = Db::openPostgres(server);
            admin->exec(QStringLiteral("CREATE DATABASE %1").arg(name));
            admin->exec(QStringLiteral("CREATE DATABASE %1_floor").arg(name));
        }
        PgConnectParams p = server;
        p.database = name;
        PgConnectParams pf = server;
        pf.database = name + QStringLiteral("_floor");
        {
            auto db = Db::openPostgres(p);
            auto floorDb = Db::openPostgres(pf);
            ok = measureBoth("PostgreSQL", *db, *floorDb, partners) && ok;
        }
        auto admin = Db::openPostgres(server);
        admin->exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
        admin->exec(QStringLiteral("DROP DATABASE %1_floor WITH (FORCE)").arg(name));
    }
    return ok ? 0 : 1;
}
