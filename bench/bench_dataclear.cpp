// The data clear of one year out of two: per year 60,000 sales slips of 5 lines, 20,000 purchase
// slips, 7,500 receipts and 7,500 payments, 5,000 in/out slips, 12 stock-takes of 2,000 foods, all
// invoiced, paid and settled; 1,000 customers, 200 suppliers; about 1,200,000 stock journal rows in
// all. The clear runs next to its floor: the same deletes by date, one grouped insert of the
// carry-forward and one grouped update of each side's balances, in one transaction (on SQLite with a
// page cache that holds the pages it changes; on PostgreSQL the sums read by plain SELECTs and
// written from arrays). The two take alternating turns, the best of three of each counting, each on
// a fresh copy of the filled database. The safety backup the window takes first is timed apart.
// Usage: bench_dataclear [scale, 1.0 = the sizes above]. PostgreSQL is measured too when
// MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "Turns.h"
#include "data/BackupService.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "maintenance/DataClear.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QDate YearOne(2023, 4, 1);
const QDate ClearUpTo(2024, 3, 31);
const QDate Today(2025, 4, 15);
const int Customers = 1000;
const int Suppliers = 200;
const int Foods = 2000;
const int Lines = 5;

struct Sizes {
    int sales, purchases, receipts, payments, inOut, foods;
};

QDate monthEnd(const QDate &d) { return QDate(d.year(), d.month(), d.daysInMonth()); }

// Two years of settled business: every credit slip invoiced, every invoice paid, every payment on
// a closing.
void fill(Db &db, const Sizes &n)
{
    DbTransaction tx(db);
    {
        DbBulkInsert c(db, QStringLiteral("Customer"), {QStringLiteral("ID"), QStringLiteral("CustomerName"), QStringLiteral("FirstClaim")});
        for (int i = 1; i <= Customers; ++i)
            c.addRow(qint64(i), QStringLiteral("得意先 %1").arg(i), Currency::fromYen(i * 10));
        c.finish();
        DbBulkInsert s(db, QStringLiteral("Supplier"), {QStringLiteral("ID"), QStringLiteral("SupplierName"), QStringLiteral("FirstClaim")});
        for (int i = 1; i <= Suppliers; ++i)
            s.addRow(qint64(i), QStringLiteral("仕入先 %1").arg(i), Currency::fromYen(i * 100));
        s.finish();
        DbBulkInsert f(db, QStringLiteral("FoodsPri"), {QStringLiteral("ID"), QStringLiteral("FoodsName"), QStringLiteral("Number")});
        for (int i = 1; i <= n.foods; ++i)
            f.addRow(qint64(i), QStringLiteral("材料 %1").arg(i), 1000);
        f.finish();
    }
    DbBulkInsert journal(db, QStringLiteral("Stockfoods"),
                         {QStringLiteral("Card"), QStringLiteral("CardID"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"),
                          QStringLiteral("NumberL"), QStringLiteral("NumberR"), QStringLiteral("OutInFlag"), QStringLiteral("WillDate"),
                          QStringLiteral("DueDate")});
    auto move = [&](const char *card, qint64 id, int item, qint64 food, double in, double out, const QDate &on) {
        journal.addRow(QString::fromLatin1(card), id, item, food, in, out, true, on, on);
    };

    // One side's slips, payments and closings: the slips of a partner's month are closed at the
    // month end with the month's payments.
    struct SideTables {
        QString partner, slip, slipDate, slipNo, slipLines, item, pay, payDate, payLines, closing, closingLines, flag;
        const char *journalCard;
        int partners;
    };
    const SideTables sides[] = {
        {QStringLiteral("CustomerID"), QStringLiteral("SaleMast"), QStringLiteral("SalesDate"), QStringLiteral("SalesNo"),
         QStringLiteral("SaleDetl"), QStringLiteral("CostNo"), QStringLiteral("MInnMast"), QStringLiteral("MInnDate"),
         QStringLiteral("MInnDetl"), QStringLiteral("SaleClMat"), QStringLiteral("SaleClDel"), QStringLiteral("MinnFlg"), "3",
         Customers},
        {QStringLiteral("SupplierID"), QStringLiteral("SireMast"), QStringLiteral("SiireDate"), QStringLiteral("SiireNo"),
         QStringLiteral("SireDetl"), QStringLiteral("FoodsID"), QStringLiteral("MOutMast"), QStringLiteral("MOutDate"),
         QStringLiteral("MOutDetl"), QStringLiteral("BuysClMat"), QStringLiteral("BuysClDel"), QStringLiteral("MoutFlg"), "2",
         Suppliers},
    };
    for (const SideTables &s : sides) {
        const bool sales = &s == &sides[0];
        const int slipsPerYear = sales ? n.sales : n.purchases;
        const int paysPerYear = sales ? n.receipts : n.payments;
        QStringList heads{QStringLiteral("ID"), s.partner, s.slipDate, s.slipNo, QStringLiteral("Fix_0"), QStringLiteral("SimeDate"),
                          QStringLiteral("SihaDate"), QStringLiteral("Total"), QStringLiteral("TaxJob")};
        if (!sales)
            heads << QStringLiteral("Card");
        DbBulkInsert slip(db, s.slip, heads);
        DbBulkInsert line(db, s.slipLines,
                          {QStringLiteral("ID"), QStringLiteral("ItemNo"), s.item, QStringLiteral("Number"), QStringLiteral("Price"),
                           QStringLiteral("SubTotal")});
        DbBulkInsert pay(db, s.pay, {QStringLiteral("ID"), s.partner, s.payDate, QStringLiteral("CardNo"), QStringLiteral("SumMoney")});
        DbBulkInsert payLine(db, s.payLines, {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("HowtoNo"), QStringLiteral("Money")});
        DbBulkInsert closing(db, s.closing,
                             {QStringLiteral("ID"), s.partner, QStringLiteral("SimeDate"), QStringLiteral("SihaDate"), QStringLiteral("ConClaim"),
                              s.flag});
        DbBulkInsert closingLine(db, s.closingLines,
                                 {QStringLiteral("ID"), QStringLiteral("Date"), QStringLiteral("Card"), QStringLiteral("CardID"),
                                  QStringLiteral("ItemNo")});
        // closing ID by (year, month, partner); its next line number
        QHash<qint64, int> closingItems;
        auto closingOf = [&](int year, int month, int partner, const QDate &end) {
            const qint64 id = (qint64(year) * 12 + month) * s.partners + partner;
            if (!closingItems.contains(id)) {
                closingItems.insert(id, 0);
                closing.addRow(id, qint64(partner), end, monthEnd(end.addDays(1)), Currency::fromYen(1000), 1);
            }
            return id;
        };
        for (int year = 0; year < 2; ++year) {
            const QDate first = YearOne.addYears(year);
            for (int k = 0; k < slipsPerYear; ++k) {
                const qint64 id = qint64(year) * slipsPerYear + k + 1;
                const int partner = 1 + k % s.partners;
                const int month = (k / s.partners) % 12;
                const QDate on = first.addMonths(month).addDays((k / (s.partners * 12)) % 28);
                const QDate end = monthEnd(on);
                const qint64 yen = 1000 + k % 500;
                if (sales)
                    slip.addRow(id, qint64(partner), on, id, 2, end, monthEnd(end.addDays(1)), Currency::fromYen(yen * Lines), 1);
                else
                    slip.addRow(id, qint64(partner), on, id, 2, end, monthEnd(end.addDays(1)), Currency::fromYen(yen * Lines), 1,
                                QStringLiteral("入荷"));
                for (int l = 1; l <= Lines; ++l) {
                    const qint64 food = 1 + (k * 7 + l) % n.foods;
                    line.addRow(id, l, food, 1.0, Currency::fromYen(yen), Currency::fromYen(yen));
                    // A dish uses two foods on every other line.
                    if (sales) {
                        move(s.journalCard, id, 2 * l - 1, food, 0, 1, on);
                        if (l % 2 == 1)
                            move(s.journalCard, id, 2 * l, 1 + (food + 1) % n.foods, 0, 0.5, on);
                    } else {
                        move(s.journalCard, id, l, food, 3, 0, on);
                    }
                }
                const qint64 c = closingOf(year, month, partner, end);
                closingLine.addRow(c, on, QStringLiteral("1"), id, ++closingItems[c]);
            }
            for (int k = 0; k < paysPerYear; ++k) {
                const qint64 id = qint64(year) * paysPerYear + k + 1;
                const int partner = 1 + k % s.partners;
                const int month = (k / s.partners) % 12;
                const QDate on = first.addMonths(month).addDays(14);
                pay.addRow(id, qint64(partner), on, id, Currency::fromYen(800));
                payLine.addRow(id, 1, 100, Currency::fromYen(800));
                const qint64 c = closingOf(year, month, partner, monthEnd(on));
                closingLine.addRow(c, on, QStringLiteral("3"), id, ++closingItems[c]);
            }
        }
        slip.finish();
        line.finish();
        pay.finish();
        payLine.finish();
        closing.finish();
        closingLine.finish();
    }
    {
        DbBulkInsert ship(db, QStringLiteral("ShipMast"), {QStringLiteral("ID"), QStringLiteral("ShipDate")});
        DbBulkInsert shipLine(db, QStringLiteral("ShipDetl"),
                              {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"), QStringLiteral("Shipment")});
        DbBulkInsert take(db, QStringLiteral("AdjuMast"), {QStringLiteral("ID"), QStringLiteral("AdjuDate")});
        DbBulkInsert takeLine(db, QStringLiteral("AdjuDetl"),
                              {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"), QStringLiteral("Difference")});
        for (int year = 0; year < 2; ++year) {
            const QDate first = YearOne.addYears(year);
            for (int k = 0; k < n.inOut; ++k) {
                const qint64 id = qint64(year) * n.inOut + k + 1;
                const QDate on = first.addDays(k % 365);
                ship.addRow(id, on);
                for (int l = 1; l <= Lines; ++l) {
                    const qint64 food = 1 + (k * 11 + l) % n.foods;
                    shipLine.addRow(id, l, food, 1.0);
                    move("4", id, l, food, 0, 1, on);
                }
            }
            for (int m = 0; m < 12; ++m) {
                const qint64 id = year * 12 + m + 1;
                const QDate on = monthEnd(first.addMonths(m));
                take.addRow(id, on);
                for (int f = 1; f <= n.foods; ++f) {
                    takeLine.addRow(id, f, qint64(f), -0.25);
                    move("5", id, f, f, 0, 0.25, on);
                }
            }
        }
        ship.finish();
        shipLine.finish();
        take.finish();
        takeLine.finish();
    }
    journal.finish();
    tx.commit();
}

// The clear done the plainest way: each side's balances by one grouped update, the stock carried
// forward by one grouped insert, then the same deletes by date. On SQLite a page cache that holds
// every page the clear changes until its commit, as the program's clear takes. On PostgreSQL the sums
// are read by plain SELECTs, which the server may run on parallel workers (a statement that writes
// gets none), and written by one statement from arrays of them.
void plainClear(Db &db)
{
    const QDate d = ClearUpTo;
    if (db.isSqlite())
        db.exec(QStringLiteral("PRAGMA cache_size = -262144"));
    DbTransaction tx(db, TxMode::Write);
    // One column of a grouped read as the text of a PostgreSQL array.
    const auto arrayOf = [](const QStringList &items) { return u'{' + items.join(u',') + u'}'; };
    struct Side {
        const char *partner, *column, *slip, *slipDate, *credit, *closing, *closingLines, *pay, *payDate;
    };
    for (const Side &s : {Side{"Customer", "CustomerID", "SaleMast", "SalesDate", "S.Fix_0 IN (1, 2)", "SaleClMat", "SaleClDel",
                               "MInnMast", "MInnDate"},
                          Side{"Supplier", "SupplierID", "SireMast", "SiireDate", "S.Fix_0 IN (1, 2) AND S.Card = '入荷'", "BuysClMat",
                               "BuysClDel", "MOutMast", "MOutDate"}}) {
        // %1 to %9 in a statement: the side's tables, columns and condition (not every statement
        // names all of them).
        const auto names = [&](QString sql) {
            const char *parts[] = {s.partner, s.column, s.slip, s.slipDate, s.credit, s.closing, s.closingLines, s.pay, s.payDate};
            for (int i = 0; i < 9; ++i)
                sql.replace(u'%' + QString::number(i + 1), QString::fromUtf8(parts[i]));
            return sql;
        };
        if (db.isSqlite()) {
            // Each partner's sums through the indexes.
            DbQuery(db, names(QStringLiteral("UPDATE %1 SET FirstClaim = COALESCE(FirstClaim, 0)"
                                             " + COALESCE((SELECT SUM(S.Total) FROM %3 S WHERE S.%2 = %1.ID AND S.%4 <= ? AND %5), 0)"
                                             " + COALESCE((SELECT SUM(D.SubTotal) FROM %7 D JOIN %6 M ON D.ID = M.ID WHERE M.%2 = %1.ID"
                                             " AND M.SimeDate <= ? AND D.ItemNo IN (9201, 9222)), 0)"
                                             " - COALESCE((SELECT SUM(P.SumMoney) FROM %8 P WHERE P.%2 = %1.ID AND P.%9 <= ?), 0)")))
                .bind(0, d)
                .bind(1, d)
                .bind(2, d)
                .exec();
            continue;
        }
        // The slips, invoice tax and payments summed once, grouped by partner, then added to the
        // partners' balances by one update.
        DbQuery sums(db, names(QStringLiteral("SELECT U.k, SUM(U.v) FROM ("
                                              "SELECT S.%2 AS k, S.Total AS v FROM %3 S WHERE S.%4 <= ? AND %5"
                                              " UNION ALL SELECT M.%2, D.SubTotal FROM %7 D JOIN %6 M ON D.ID = M.ID"
                                              " WHERE M.SimeDate <= ? AND D.ItemNo IN (9201, 9222)"
                                              " UNION ALL SELECT P.%2, -P.SumMoney FROM %8 P WHERE P.%9 <= ?) U GROUP BY U.k")));
        sums.bind(0, d).bind(1, d).bind(2, d).exec();
        QStringList partners, amounts;
        while (sums.next()) {
            partners << QString::number(sums.int64(0));
            amounts << QString::number(sums.int64(1));
        }
        DbQuery(db, names(QStringLiteral("UPDATE %1 SET FirstClaim = COALESCE(%1.FirstClaim, 0) + G.v"
                                         " FROM unnest(CAST(? AS BIGINT[]), CAST(? AS BIGINT[])) AS G(k, v) WHERE G.k = %1.ID")))
            .bind(0, arrayOf(partners))
            .bind(1, arrayOf(amounts))
            .exec();
    }
    // The stock at the date carried forward as one row a food.
    const QString stockAt = QStringLiteral("SELECT FoodsID AS f, SUM(NumberL - NumberR) AS s FROM Stockfoods WHERE DueDate <= ? AND OutInFlag = 1"
                                           " GROUP BY FoodsID");
    const QString carried = QStringLiteral("INSERT INTO Stockfoods (Card, CardID, ItemNo, FoodsID, NumberL, NumberR, OutInFlag, WillDate,"
                                           " DueDate) SELECT '1', 0, f, f, CASE WHEN s > 0 THEN s ELSE 0 END,"
                                           " CASE WHEN s < 0 THEN -s ELSE 0 END, 1, ?, ? FROM ");
    if (db.isSqlite()) {
        DbQuery(db, carried + u'(' + stockAt + QStringLiteral(") G"))
            .bind(0, d)
            .bind(1, d)
            .bind(2, d)
            .exec();
    } else {
        DbQuery stock(db, stockAt);
        stock.bind(0, d).exec();
        QStringList foods, quantities;
        while (stock.next()) {
            foods << QString::number(stock.int64(0));
            quantities << QString::number(stock.real(1), 'g', 17);
        }
        DbQuery(db, carried + QStringLiteral("unnest(CAST(? AS INTEGER[]), CAST(? AS DOUBLE PRECISION[])) AS G(f, s)"))
            .bind(0, d)
            .bind(1, d)
            .bind(2, arrayOf(foods))
            .bind(3, arrayOf(quantities))
            .exec();
    }
    DbQuery(db, QStringLiteral("DELETE FROM Stockfoods WHERE Card <> '1' AND DueDate <= ?")).bind(0, d).exec();
    const char *slips[][3] = {{"SaleMast", "SaleDetl", "SalesDate"}, {"MInnMast", "MInnDetl", "MInnDate"},
                              {"SaleClMat", "SaleClDel", "SimeDate"}, {"SireMast", "SireDetl", "SiireDate"},
                              {"MOutMast", "MOutDetl", "MOutDate"}, {"BuysClMat", "BuysClDel", "SimeDate"},
                              {"ShipMast", "ShipDetl", "ShipDate"}, {"AdjuMast", "AdjuDetl", "AdjuDate"}};
    for (const auto &s : slips) {
        DbQuery(db, QStringLiteral("DELETE FROM %1 WHERE ID IN (SELECT ID FROM %2 WHERE %3 <= ?)")
                        .arg(QString::fromLatin1(s[1]), QString::fromLatin1(s[0]), QString::fromLatin1(s[2])))
            .bind(0, d)
            .exec();
        DbQuery(db, QStringLiteral("DELETE FROM %1 WHERE %2 <= ?").arg(QString::fromLatin1(s[0]), QString::fromLatin1(s[2])))
            .bind(0, d)
            .exec();
    }
    DbQuery(db, QStringLiteral("UPDATE FoundInfo SET DelDate = ?")).bind(0, d).exec();
    tx.commit();
}

// What both ways must leave alike: the balances and each food's stock, as one text.
QString outcome(Db &db)
{
    QString text;
    for (const QString &sql : {QStringLiteral("SELECT ID, FirstClaim FROM Customer ORDER BY ID"),
                               QStringLiteral("SELECT ID, FirstClaim FROM Supplier ORDER BY ID"),
                               QStringLiteral("SELECT FoodsID, SUM(NumberL - NumberR) FROM Stockfoods GROUP BY FoodsID ORDER BY FoodsID"),
                               QStringLiteral("SELECT COUNT(*), 0 FROM Stockfoods")}) {
        DbQuery q(db, sql);
        q.exec();
        while (q.next())
            text += q.text(0) + u' ' + QString::number(q.real(1), 'f', 4) + u'\n';
    }
    return text;
}

double seconds(QElapsedTimer &t)
{
    const double s = t.nsecsElapsed() / 1e9;
    t.restart();
    return s;
}

// Where the turns' databases come from: the filled database, and copies of it as filled.
struct Databases {
    std::function<std::unique_ptr<Db>()> filled;
    // A fresh copy of the filled database (closed by then); given back by `drop` once closed.
    std::function<std::unique_ptr<Db>()> copy;
    std::function<void()> drop;
};

void measure(const char *engine, const Databases &databases, const Sizes &sizes)
{
    QElapsedTimer t;
    t.start();
    qint64 journalRows = 0;
    double backupTime = 0, surveyTime = 0;
    {
        auto db = databases.filled();
        fill(*db, sizes);
        db->exec(QStringLiteral("ANALYZE"));
        journalRows = db->scalar(QStringLiteral("SELECT COUNT(*) FROM Stockfoods")).toLongLong();
        std::printf("%-10s filled a database of %lld journal rows in %.1f s\n", engine, journalRows, seconds(t));
        QString backup;
        MakeSafetyBackup(*db, backup);
        backupTime = seconds(t);
        const DataClearSurveyResult survey = SurveyDataClear(*db, ClearUpTo);
        surveyTime = seconds(t);
        if (!survey.settled())
            std::fprintf(stderr, "%s: the survey finds %lld unsettled\n", engine, survey.unsettled());
    }
    // The clear and its floor in alternating turns, the best of three of each counting. A clear
    // deletes what it clears, so every turn starts from a fresh copy of the filled database, made
    // (and dropped after) outside the timing; each turn's balances and stock are kept for the
    // check.
    QString programOutcome, floorOutcome;
    bool steady = true;
    const auto turn = [&](const std::function<void(Db &)> &clear, QString &kept) {
        auto db = databases.copy();
        const double s = TimedSeconds([&] { clear(*db); });
        const QString left = outcome(*db);
        steady = steady && (kept.isEmpty() || kept == left);
        kept = left;
        db.reset();
        databases.drop();
        return s;
    };
    const TurnTimes times = BestOfAlternatingTurns(
        [&] { return turn([](Db &db) { ClearSlipsUpTo(db, ClearUpTo, Today); }, programOutcome); },
        [&] { return turn(plainClear, floorOutcome); });
    if (!steady || programOutcome != floorOutcome)
        std::fprintf(stderr, "%s: the clear and its floor leave different balances or stock\n", engine);
    std::printf("%-10s %-32s %9.3f s\n", engine, "safety backup (apart)", backupTime);
    std::printf("%-10s %-32s %9.3f s\n", engine, "survey", surveyTime);
    std::printf("%-10s %-32s %9.3f s   floor %9.3f s   ratio %6.2f\n", engine, "clear one year", times.program, times.floor,
                times.ratio());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const double scale = argc > 1 ? std::max(0.01, std::atof(argv[1])) : 1.0;
    auto sized = [&](int n) { return std::max(12, int(n * scale)); };
    const Sizes sizes{sized(60000), sized(20000), sized(7500), sized(7500), sized(5000), std::max(10, int(Foods * scale))};

    // The safety backups go into a home folder of the benchmark's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);

    QTemporaryDir dir;
    {
        // The filled file in a folder of its own, each copy the folder's files copied.
        const QString filled = dir.path() + QStringLiteral("/filled");
        const QString copy = dir.path() + QStringLiteral("/copy");
        SqliteOptions o;
        measure("SQLite",
                {[&] { return NewBenchSqlite(filled); },
                 [&] {
                     QDir(copy).removeRecursively();
                     QDir().mkpath(copy);
                     for (const QString &name : QDir(filled).entryList(QDir::Files))
                         QFile::copy(filled + u'/' + name, copy + u'/' + name);
                     return Db::openFolder(copy, o);
                 },
                 [&] { QDir(copy).removeRecursively(); }},
                sizes);
    }
    if (const auto server = BenchPostgresServer()) {
        // Each copy made by the server from the filled database as its template.
        BenchPostgresDatabase filled(*server, QStringLiteral("_filled"));
        PgConnectParams copy = filled.params();
        copy.database += QStringLiteral("_copy");
        measure("PostgreSQL",
                {[&] { return filled.openWithSchema(); },
                 [&] {
                     auto admin = Db::openPostgres(*server);
                     admin->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(copy.database, filled.params().database));
                     // The copy's pages written out before the clock starts, as a copied file's are.
                     admin->exec(QStringLiteral("CHECKPOINT"));
                     return Db::openPostgres(copy);
                 },
                 [&] { Db::openPostgres(*server)->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(copy.database)); }},
                sizes);
    }
    return 0;
}
