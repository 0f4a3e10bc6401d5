// The data clear of one year out of two: per year 60,000 sales slips of 5 lines, 20,000 purchase
// slips, 7,500 receipts and 7,500 payments, 5,000 in/out slips, 12 stock-takes of 2,000 foods, all
// invoiced, paid and settled; 1,000 customers, 200 suppliers; about 1,200,000 stock journal rows in
// all. The clear runs next to its floor: the same deletes by date, one grouped insert of the
// carry-forward and one grouped update of each side's balances, in one transaction, on the engine's own
// interface (on SQLite through the sqlite3 C interface with a page cache that holds the pages it
// changes; on PostgreSQL through libpq, the sums read by plain SELECTs and written from arrays). The two take alternating turns, the best of three of each counting, each on
// a fresh copy of the filled database. The safety backup the window takes first is timed apart.
// Usage: bench_dataclear [scale, 1.0 = the sizes above]. PostgreSQL is measured too when
// MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "EngineRows.h"
#include "FloorReads.h"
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

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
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

// The clear done the plainest way on the engine's own interface: each side's balances by one grouped
// update, the stock carried forward by one grouped insert, then the same deletes by date, in one
// transaction. On SQLite through the sqlite3 C interface on the program's connection, with a page
// cache that holds every page the clear changes until its commit, as the program's clear takes. On
// PostgreSQL through libpq on a connection of the floor's own (opened before the clock): the sums read
// by plain SELECTs, which the server may run on parallel workers (a statement that writes gets none),
// and written by one statement from arrays of them.
class PlainClear {
public:
    explicit PlainClear(Db &db) : m_sqlite(db.isSqlite() ? db.sqliteHandle() : nullptr)
    {
        if (!m_sqlite)
            m_pg = std::make_unique<floors::PgReader>(db);
    }

    void run()
    {
        if (m_sqlite) {
            sqlite();
            return;
        }
        postgres();
    }

private:
    struct Side {
        const char *partner, *column, *slip, *slipDate, *credit, *closing, *closingLines, *pay, *payDate;
    };
    static constexpr Side Sides[] = {
        {"Customer", "CustomerID", "SaleMast", "SalesDate", "S.Fix_0 IN (1, 2)", "SaleClMat", "SaleClDel", "MInnMast", "MInnDate"},
        {"Supplier", "SupplierID", "SireMast", "SiireDate", "S.Fix_0 IN (1, 2) AND S.Card = '入荷'", "BuysClMat", "BuysClDel",
         "MOutMast", "MOutDate"},
    };
    // The slips' tables: head, lines, the head's date.
    static constexpr const char *Slips[][3] = {{"SaleMast", "SaleDetl", "SalesDate"}, {"MInnMast", "MInnDetl", "MInnDate"},
                                               {"SaleClMat", "SaleClDel", "SimeDate"}, {"SireMast", "SireDetl", "SiireDate"},
                                               {"MOutMast", "MOutDetl", "MOutDate"}, {"BuysClMat", "BuysClDel", "SimeDate"},
                                               {"ShipMast", "ShipDetl", "ShipDate"}, {"AdjuMast", "AdjuDetl", "AdjuDate"}};

    // %1 to %9 in a statement: the side's tables, columns and condition (not every statement names
    // all of them).
    static std::string named(std::string sql, const Side &s)
    {
        const char *parts[] = {s.partner, s.column, s.slip, s.slipDate, s.credit, s.closing, s.closingLines, s.pay, s.payDate};
        for (int i = 0; i < 9; ++i) {
            const std::string mark = '%' + std::to_string(i + 1);
            for (size_t at = sql.find(mark); at != std::string::npos; at = sql.find(mark, at))
                sql.replace(at, mark.size(), parts[i]);
        }
        return sql;
    }

    // The statement run to its end, each "?" bound to the clear's date.
    void sqliteRun(const std::string &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_sqlite, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            floors::FloorFail(m_sqlite);
        for (int at = 1; at <= sqlite3_bind_parameter_count(st); ++at)
            sqlite3_bind_text(st, at, m_day.c_str(), int(m_day.size()), SQLITE_STATIC);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            floors::FloorFail(m_sqlite);
    }

    void sqliteExec(const char *sql)
    {
        if (sqlite3_exec(m_sqlite, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            floors::FloorFail(m_sqlite);
    }

    void sqlite()
    {
        sqliteExec("PRAGMA cache_size = -262144");
        sqliteExec("BEGIN IMMEDIATE");
        for (const Side &s : Sides)
            // Each partner's sums through the indexes.
            sqliteRun(named("UPDATE %1 SET FirstClaim = COALESCE(FirstClaim, 0)"
                            " + COALESCE((SELECT SUM(S.Total) FROM %3 S WHERE S.%2 = %1.ID AND S.%4 <= ?1 AND %5), 0)"
                            " + COALESCE((SELECT SUM(D.SubTotal) FROM %7 D JOIN %6 M ON D.ID = M.ID WHERE M.%2 = %1.ID"
                            " AND M.SimeDate <= ?1 AND D.ItemNo IN (9201, 9222)), 0)"
                            " - COALESCE((SELECT SUM(P.SumMoney) FROM %8 P WHERE P.%2 = %1.ID AND P.%9 <= ?1), 0)",
                            s));
        // The stock at the date carried forward as one row a food.
        sqliteRun(carriedForward("?1") + "(" + stockAt("?1") + ") G");
        deletes([this](const std::string &sql) { sqliteRun(sql); }, "?1");
        sqliteExec("COMMIT");
    }

    void postgres()
    {
        floors::PgReader &pg = *m_pg;
        const std::vector<QByteArray> day{QByteArray::fromStdString(m_day)};
        // One column of a grouped read as the text of a PostgreSQL array (a NULL sum as 0).
        const auto arrayOf = [](const floors::PgReader::Result &r, int c) {
            QByteArray a("{");
            for (int i = 0; i < r.rows(); ++i) {
                if (i)
                    a += ',';
                if (r.null(i, c))
                    a += '0';
                else
                    a += r.text(i, c);
            }
            return a + '}';
        };
        pg.exec("BEGIN");
        for (const Side &s : Sides) {
            // The slips, invoice tax and payments summed once, grouped by partner, then added to the
            // partners' balances by one update.
            const floors::PgReader::Result sums =
                pg.query(named("SELECT U.k, SUM(U.v) FROM ("
                               "SELECT S.%2 AS k, S.Total AS v FROM %3 S WHERE S.%4 <= $1 AND %5"
                               " UNION ALL SELECT M.%2, D.SubTotal FROM %7 D JOIN %6 M ON D.ID = M.ID"
                               " WHERE M.SimeDate <= $1 AND D.ItemNo IN (9201, 9222)"
                               " UNION ALL SELECT P.%2, -P.SumMoney FROM %8 P WHERE P.%9 <= $1) U GROUP BY U.k",
                               s)
                             .c_str(),
                         day);
            pg.command(named("UPDATE %1 SET FirstClaim = COALESCE(%1.FirstClaim, 0) + G.v"
                             " FROM unnest(CAST($1 AS BIGINT[]), CAST($2 AS BIGINT[])) AS G(k, v) WHERE G.k = %1.ID",
                             s)
                           .c_str(),
                       {arrayOf(sums, 0), arrayOf(sums, 1)});
        }
        const floors::PgReader::Result stock = pg.query(stockAt("$1").c_str(), day);
        pg.command((carriedForward("$1") + "unnest(CAST($2 AS INTEGER[]), CAST($3 AS DOUBLE PRECISION[])) AS G(f, s)").c_str(),
                   {day[0], arrayOf(stock, 0), arrayOf(stock, 1)});
        deletes([&pg, &day](const std::string &sql) { pg.command(sql.c_str(), day); }, "$1");
        pg.exec("COMMIT");
    }

    // The journal's cleared rows, then each slip's lines and heads up to the date, and the date of
    // the clear; `day` the statements' mark of the date.
    template <typename Run>
    static void deletes(const Run &run, const std::string &day)
    {
        run("DELETE FROM Stockfoods WHERE Card <> '1' AND DueDate <= " + day);
        for (const auto &s : Slips) {
            run(std::string("DELETE FROM ") + s[1] + " WHERE ID IN (SELECT ID FROM " + s[0] + " WHERE " + s[2] + " <= " + day + ")");
            run(std::string("DELETE FROM ") + s[0] + " WHERE " + s[2] + " <= " + day);
        }
        run("UPDATE FoundInfo SET DelDate = " + day);
    }

    // The stock at the date (`day` the statement's mark of it), one row a food.
    static std::string stockAt(const std::string &day)
    {
        return "SELECT FoodsID AS f, SUM(NumberL - NumberR) AS s FROM Stockfoods WHERE DueDate <= " + day
               + " AND OutInFlag = 1 GROUP BY FoodsID";
    }
    // The carry-forward's insert, its rows from the FROM that follows.
    static std::string carriedForward(const std::string &day)
    {
        return "INSERT INTO Stockfoods (Card, CardID, ItemNo, FoodsID, NumberL, NumberR, OutInFlag, WillDate, DueDate)"
               " SELECT '1', 0, f, f, CASE WHEN s > 0 THEN s ELSE 0 END, CASE WHEN s < 0 THEN -s ELSE 0 END, 1, "
               + day + ", " + day + " FROM ";
    }

    sqlite3 *m_sqlite;
    std::unique_ptr<floors::PgReader> m_pg;
    const std::string m_day = floors::IsoText(ClearUpTo);
};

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
    const auto turn = [&](const std::function<double(Db &)> &clear, QString &kept) {
        auto db = databases.copy();
        const double s = clear(*db);
        const QString left = outcome(*db);
        steady = steady && (kept.isEmpty() || kept == left);
        kept = left;
        db.reset();
        databases.drop();
        return s;
    };
    const TurnTimes times = BestOfAlternatingTurns(
        [&] {
            return turn([](Db &db) { return TimedSeconds([&] { ClearSlipsUpTo(db, ClearUpTo, Today); }); }, programOutcome);
        },
        [&] {
            return turn(
                [](Db &db) {
                    PlainClear floor(db); // its PostgreSQL connection opened before the clock
                    return TimedSeconds([&] { floor.run(); });
                },
                floorOutcome);
        });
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
