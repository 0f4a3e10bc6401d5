// The cost-ledger update, steps 2 (food values into the recipe lines) and 3 (the roll-up through
// seven layers), over 10,000 cost sheets with 50,000 lines: a first run that changes every computed
// value and a second run that changes nothing. The floor of each run is the plainest way of the
// same database work: one read of the three tables and the same changed rows written by one
// prepared statement per table (SQLite's C API), or on PostgreSQL one UPDATE per table of all its
// rows, each column's values as one array (libpq), the sheets and lines it
// leaves checked to equal the run's. The run and the floor go in alternating turns, the best of three
// of each counting; every turn works on a new copy of the database as it stood before the run (for
// the second run, after one run), made while no connection is open to it.
// Usage: bench_costledger        PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "Turns.h"
#include "costing/CostLedgerStore.h"
#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

namespace {

constexpr int kFoods = 2000;
constexpr int kLinesPerSheet = 5;
// Sheets per layer 2 .. 7: 10,000 in all.
constexpr int kPerLayer[] = {4000, 2200, 1500, 1100, 700, 500};

const QDateTime kNow(QDate(2026, 1, 15), QTime(10, 0, 0));

// Foods with prices and nutrients; sheets of layer 2 hold five foods, a sheet of a higher layer L
// three foods, one sheet of layer L - 1 and one of a lower layer, every component line stored with
// kind 2 and every computed value 0, as after an import.
void store(Db &db)
{
    CreateOrUpgradeDatabase(db);
    QRandomGenerator rng(20260115);
    DbTransaction tx(db);
    DbQuery f(db, QStringLiteral("INSERT INTO FoodsPri (ID, FoodsName, Unit, Number, Price, TaxChk, Taxation, LastPrice, "
                                 "Yield, Ingr1, Ingr2, Ingr3) VALUES (?, ?, 'g', ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int id = 1; id <= kFoods; ++id) {
        const Currency price = Currency::fromYen(100 + rng.bounded(4900));
        f.bind(0, id).bind(1, QStringLiteral("材料%1").arg(id)).bind(2, double(100 + rng.bounded(1900)));
        f.bind(3, price).bind(4, rng.bounded(2) == 0).bind(5, rng.bounded(3) == 0 ? QStringLiteral("軽８％") : QStringLiteral("課税"));
        f.bind(6, price).bind(7, double(70 + rng.bounded(31)));
        for (int k = 0; k < 3; ++k)
            f.bind(8 + k, Currency::fromRaw(rng.bounded(5000000)));
        f.exec();
    }
    DbQuery m(db, QStringLiteral("INSERT INTO CostMast (CostNo, CostName, BunruiNo, LossRate, SauceCk, Sauce, Tani, Unit) "
                                 "VALUES (?, ?, '01', ?, ?, ?, '人前', '皿')"));
    DbQuery d(db, QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, NumberStr, clsid, Price, SubTotal, Yield) "
                                 "VALUES (?, ?, ?, ?, ?, 0, 0, 0)"));
    static const QString numbers[] = {QStringLiteral("120"), QStringLiteral("1/3"), QStringLiteral("0.5"),
                                      QStringLiteral("2"), QStringLiteral("35.5"), QStringLiteral("1/4")};
    QList<QList<int>> byLayer(8);
    int costNo = 0;
    for (int layer = 2; layer <= 7; ++layer) {
        for (int i = 0; i < kPerLayer[layer - 2]; ++i) {
            ++costNo;
            const bool portioned = rng.bounded(3) == 0;
            m.bind(0, costNo).bind(1, QStringLiteral("原価 %1").arg(costNo)).bind(2, double(rng.bounded(31)));
            m.bind(3, portioned).bind(4, portioned ? double(2 + rng.bounded(19)) : 0.0).exec();
            int item = 0;
            if (layer > 2) {
                const QList<int> &below = byLayer[layer - 1];
                const QList<int> &lower = byLayer[2 + rng.bounded(layer - 2)];
                for (int component : {below[rng.bounded(below.size())], lower[rng.bounded(lower.size())]})
                    d.bind(0, costNo).bind(1, ++item).bind(2, component).bind(3, numbers[rng.bounded(6)]).bind(4, 2).exec();
            }
            while (item < kLinesPerSheet)
                d.bind(0, costNo).bind(1, ++item).bind(2, 1 + int(rng.bounded(kFoods))).bind(3, numbers[rng.bounded(6)]).bind(4, 1).exec();
            byLayer[layer] << costNo;
        }
    }
    tx.commit();
}

CostLedgerOptions steps2and3()
{
    CostLedgerOptions o;
    o.foodsToLines = true;
    o.rollUp = true;
    return o;
}

// The rows a run changes, found by running the steps in memory.
class Changes : public CostLedgerWriter {
public:
    std::vector<LedgerLine> lines;
    std::vector<LedgerSheet> sheets;
    void writeFoodPrices(const std::vector<const LedgerFood *> &) override {}
    std::vector<bool> writeIngredientLines(const std::vector<const LedgerLine *> &l) override
    {
        for (const LedgerLine *line : l)
            lines.push_back(*line);
        return std::vector<bool>(l.size(), true);
    }
    void writeSheets(const std::vector<const LedgerSheet *> &s) override
    {
        for (const LedgerSheet *sheet : s)
            sheets.push_back(*sheet);
    }
    void writeComponentLines(const std::vector<const LedgerLine *> &l) override
    {
        for (const LedgerLine *line : l)
            lines.push_back(*line);
    }
};

Changes changesOf(Db &db)
{
    CostLedgerData data = ReadCostLedgerData(db);
    Changes c;
    QStringList log;
    RunCostLedgerSteps(data, steps2and3(), kNow, c, {}, log);
    return c;
}

const char *const kReadFoods = "SELECT ID, SupplierID, Unit, Number, Price, TaxChk, Taxation, LastPrice, Yield, weight, "
                               "Ingr1, Ingr2, Ingr3, Ingr4, Ingr5, Ingr6, Ingr7, Ingr8 FROM FoodsPri ORDER BY ID";
const char *const kReadSheets = "SELECT CostNo, CostName, LossRate, SauceCk, Sauce, Tani, Unit, SumTotal, Genka, Perfoods, "
                                "FreeInt, Ingr1, Ingr2, Ingr3, Ingr4, Ingr5, Ingr6, Ingr7, Ingr8 FROM CostMast ORDER BY CostNo";
const char *const kReadLines = "SELECT CostNo, ItemNo, FoodsID, clsid, NumberStr, Unit, Price, Yield, SubTotal, Ingr1, "
                               "Ingr2, Ingr3, Ingr4, Ingr5, Ingr6, Ingr7, Ingr8 FROM CostDetl ORDER BY CostNo, ItemNo, FoodsID";
const char *const kWriteLine = "UPDATE CostDetl SET Unit = $1, Price = $2, Yield = $3, SubTotal = $4, Ingr1 = $5, "
                               "Ingr2 = $6, Ingr3 = $7, Ingr4 = $8, Ingr5 = $9, Ingr6 = $10, Ingr7 = $11, Ingr8 = $12, "
                               "clsid = $13 WHERE CostNo = $14 AND ItemNo = $15 AND FoodsID = $16";
const char *const kWriteSheet = "UPDATE CostMast SET SumTotal = $1, Genka = $2, Perfoods = $3, Ingr1 = $4, Ingr2 = $5, "
                                "Ingr3 = $6, Ingr4 = $7, Ingr5 = $8, Ingr6 = $9, Ingr7 = $10, Ingr8 = $11, FreeInt = $12, "
                                "LastDate = $13 WHERE CostNo = $14";

// SQLite's C API: the three tables read column by column, the rows written by one prepared
// statement per table in one transaction.
double sqliteFloor(const QString &file, const Changes &c)
{
    sqlite3 *h = nullptr;
    sqlite3_open(file.toUtf8().constData(), &h);
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const char *sql : {kReadFoods, kReadSheets, kReadLines}) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int col = 0; col < sqlite3_column_count(st); ++col)
                if (sqlite3_column_type(st, col) == SQLITE_TEXT)
                    (void)sqlite3_column_text16(st, col);
                else
                    (void)sqlite3_column_double(st, col);
        sqlite3_finalize(st);
    }
    sqlite3_stmt *line = nullptr;
    sqlite3_prepare_v2(h, kWriteLine, -1, &line, nullptr);
    for (const LedgerLine &l : c.lines) {
        sqlite3_bind_text16(line, 1, l.Unit.utf16(), int(l.Unit.size() * 2), SQLITE_STATIC);
        sqlite3_bind_int64(line, 2, l.Price.raw());
        sqlite3_bind_double(line, 3, l.Yield);
        sqlite3_bind_int64(line, 4, l.SubTotal.raw());
        for (int k = 0; k < 8; ++k)
            sqlite3_bind_int64(line, 5 + k, l.Ingr[k].raw());
        sqlite3_bind_int(line, 13, l.clsid);
        sqlite3_bind_int(line, 14, l.CostNo);
        sqlite3_bind_int(line, 15, l.ItemNo);
        sqlite3_bind_int(line, 16, l.FoodsID);
        sqlite3_step(line);
        sqlite3_reset(line);
    }
    sqlite3_finalize(line);
    sqlite3_stmt *sheet = nullptr;
    sqlite3_prepare_v2(h, kWriteSheet, -1, &sheet, nullptr);
    const QByteArray stamp = kNow.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    for (const LedgerSheet &s : c.sheets) {
        sqlite3_bind_int64(sheet, 1, s.SumTotal.raw());
        sqlite3_bind_int64(sheet, 2, s.Genka.raw());
        sqlite3_bind_int64(sheet, 3, s.Perfoods.raw());
        for (int k = 0; k < 8; ++k)
            sqlite3_bind_int64(sheet, 4 + k, s.Ingr[k].raw());
        sqlite3_bind_int(sheet, 12, s.FreeInt);
        sqlite3_bind_text(sheet, 13, stamp.constData(), int(stamp.size()), SQLITE_STATIC);
        sqlite3_bind_int(sheet, 14, s.CostNo);
        sqlite3_step(sheet);
        sqlite3_reset(sheet);
    }
    sqlite3_finalize(sheet);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    const double s = timer.nsecsElapsed() / 1e9;
    sqlite3_close(h);
    return s;
}

// An array's text for a statement's parameter: {1,2,3}, texts quoted.
class ArrayText {
public:
    void number(qint64 v) { next() += QByteArray::number(v); }
    void real(double v) { next() += QByteArray::number(v, 'g', 17); }
    void text(const QString &v)
    {
        if (v.isEmpty()) {
            next() += "NULL"; // an empty text is stored as NULL
            return;
        }
        QByteArray &out = next();
        out += '"';
        for (char ch : v.toUtf8()) {
            if (ch == '"' || ch == '\\')
                out += '\\';
            out += ch;
        }
        out += '"';
    }
    const char *done()
    {
        m_text += '}';
        return m_text.constData();
    }

private:
    QByteArray &next()
    {
        m_text += m_text.isEmpty() ? '{' : ',';
        return m_text;
    }
    QByteArray m_text;
};

// libpq: the same reads, and each table's changed rows written by one UPDATE joined to the rows
// unnested from one array parameter per column.
double postgresFloor(const PgConnectParams &p, const Changes &c)
{
    PGconn *conn = PQconnectdb(p.toConnInfo(true).toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "postgres: %s", PQerrorMessage(conn));
        PQfinish(conn);
        return -1;
    }
    const auto check = [conn](PGresult *r) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            std::fprintf(stderr, "postgres: %s", PQresultErrorMessage(r));
        PQclear(r);
    };
    QElapsedTimer timer;
    timer.start();
    check(PQexec(conn, "BEGIN"));
    for (const char *sql : {kReadFoods, kReadSheets, kReadLines}) {
        PGresult *r = PQexec(conn, sql);
        for (int row = 0; row < PQntuples(r); ++row)
            for (int col = 0; col < PQnfields(r); ++col)
                (void)PQgetvalue(r, row, col);
        PQclear(r);
    }
    // One UPDATE, its arrays as its parameters.
    const auto update = [&](const char *sql, std::vector<ArrayText> &arrays) {
        std::vector<const char *> params;
        for (ArrayText &t : arrays)
            params.push_back(t.done());
        check(PQexecParams(conn, sql, int(params.size()), nullptr, params.data(), nullptr, nullptr, 0));
    };
    // A line changed by both steps is written once, with its values after the second.
    std::map<std::tuple<int, int, int>, std::size_t> last;
    for (std::size_t i = 0; i < c.lines.size(); ++i)
        last[{c.lines[i].CostNo, c.lines[i].ItemNo, c.lines[i].FoodsID}] = i;
    if (!c.lines.empty()) {
        std::vector<ArrayText> a(16);
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const LedgerLine &l = c.lines[i];
            if (last[{l.CostNo, l.ItemNo, l.FoodsID}] != i)
                continue;
            a[0].text(l.Unit);
            a[1].number(l.Price.raw());
            a[2].real(l.Yield);
            a[3].number(l.SubTotal.raw());
            for (int k = 0; k < 8; ++k)
                a[4 + k].number(l.Ingr[k].raw());
            a[12].number(l.clsid);
            a[13].number(l.CostNo);
            a[14].number(l.ItemNo);
            a[15].number(l.FoodsID);
        }
        update("UPDATE CostDetl AS d SET Unit = v.u, Price = v.p, Yield = v.y, SubTotal = v.s, Ingr1 = v.i1, "
               "Ingr2 = v.i2, Ingr3 = v.i3, Ingr4 = v.i4, Ingr5 = v.i5, Ingr6 = v.i6, Ingr7 = v.i7, Ingr8 = v.i8, "
               "clsid = v.k FROM unnest($1::text[], $2::bigint[], $3::float8[], $4::bigint[], $5::bigint[], "
               "$6::bigint[], $7::bigint[], $8::bigint[], $9::bigint[], $10::bigint[], $11::bigint[], "
               "$12::bigint[], $13::int[], $14::int[], $15::int[], $16::int[]) "
               "AS v(u, p, y, s, i1, i2, i3, i4, i5, i6, i7, i8, k, c, n, f) "
               "WHERE d.CostNo = v.c AND d.ItemNo = v.n AND d.FoodsID = v.f",
               a);
    }
    if (!c.sheets.empty()) {
        std::vector<ArrayText> a(14);
        const QString stamp = kNow.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        for (const LedgerSheet &s : c.sheets) {
            a[0].number(s.SumTotal.raw());
            a[1].number(s.Genka.raw());
            a[2].number(s.Perfoods.raw());
            for (int k = 0; k < 8; ++k)
                a[3 + k].number(s.Ingr[k].raw());
            a[11].number(s.FreeInt);
            a[12].text(stamp);
            a[13].number(s.CostNo);
        }
        update("UPDATE CostMast AS m SET SumTotal = v.s, Genka = v.g, Perfoods = v.p, Ingr1 = v.i1, "
               "Ingr2 = v.i2, Ingr3 = v.i3, Ingr4 = v.i4, Ingr5 = v.i5, Ingr6 = v.i6, Ingr7 = v.i7, Ingr8 = v.i8, "
               "FreeInt = v.f, LastDate = v.d FROM unnest($1::bigint[], $2::bigint[], $3::bigint[], "
               "$4::bigint[], $5::bigint[], $6::bigint[], $7::bigint[], $8::bigint[], $9::bigint[], "
               "$10::bigint[], $11::bigint[], $12::int[], $13::timestamp[], $14::int[]) "
               "AS v(s, g, p, i1, i2, i3, i4, i5, i6, i7, i8, f, d, c) WHERE m.CostNo = v.c",
               a);
    }
    check(PQexec(conn, "COMMIT"));
    const double s = timer.nsecsElapsed() / 1e9;
    PQfinish(conn);
    return s;
}

double timedRun(Db &db, const QString &logs)
{
    CostLedgerRun run;
    run.now = kNow;
    run.logFolder = logs;
    QElapsedTimer timer;
    timer.start();
    if (!UpdateCostLedger(db, steps2and3(), run)) {
        std::fprintf(stderr, "the update failed\n");
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

void report(const char *engine, const char *which, const TurnTimes &t, std::size_t lines, std::size_t sheets, bool same)
{
    std::printf("%-10s %-6s run %7.3f s  (%6zu lines, %5zu sheets written)  floor %7.3f s  ratio %.2f%s\n", engine, which,
                t.program, lines, sheets, t.floor, t.ratio(), same ? "" : "  (THE FLOOR'S ROWS DIFFER)");
    std::fflush(stdout);
}

// The sheets and their lines as they stand.
QByteArray ledgerDigest(Db &db)
{
    return RowsDigest(db, {"SELECT CostNo, SumTotal, Genka, Perfoods, Ingr1, Ingr2, Ingr3, Ingr4, Ingr5, Ingr6, Ingr7, Ingr8, "
                           "FreeInt FROM CostMast ORDER BY CostNo",
                           "SELECT CostNo, ItemNo, FoodsID, Unit, Price, Yield, SubTotal, Ingr1, Ingr2, Ingr3, Ingr4, Ingr5, "
                           "Ingr6, Ingr7, Ingr8, clsid FROM CostDetl ORDER BY CostNo, ItemNo, FoodsID"});
}

// The databases of one engine, by name (a folder on SQLite, a database on PostgreSQL).
struct Databases {
    std::function<QString(const QString &from)> copy; // a new copy of `from`, made while no connection is open
    std::function<std::unique_ptr<Db>(const QString &)> open;
    std::function<double(const QString &, const Changes &)> floor;
    std::function<void(const QString &)> drop;
};

// The first and the second run on a database, each next to its floor, every turn on a new copy of
// the database as it stood before the run.
void measure(const char *engine, const Databases &d, const QString &main, const QString &logs)
{
    const QString after = d.copy(main);
    timedRun(*d.open(after), logs); // the database after a first run: where the second starts
    for (const auto &[which, from] : {std::pair<const char *, QString>{"first", main}, {"second", after}}) {
        const Changes changes = changesOf(*d.open(from));
        QByteArray digest, floorDigest;
        const TurnTimes t = BestOfAlternatingTurns(
            [&] {
                const QString copy = d.copy(from);
                const double s = timedRun(*d.open(copy), logs);
                if (digest.isEmpty())
                    digest = ledgerDigest(*d.open(copy));
                d.drop(copy);
                return s;
            },
            [&] {
                const QString copy = d.copy(from);
                const double s = d.floor(copy, changes);
                if (floorDigest.isEmpty())
                    floorDigest = ledgerDigest(*d.open(copy));
                d.drop(copy);
                return s;
            });
        report(engine, which, t, changes.lines.size(), changes.sheets.size(), digest == floorDigest);
    }
    d.drop(after);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString logs = dir.filePath(QStringLiteral("logs"));
    QDir().mkpath(logs);
    const QString main = dir.filePath(QStringLiteral("main"));
    QDir().mkpath(main);
    std::printf("cost sheets: 10000 in layers 2 to 7, %d lines, %d foods; steps 2 and 3\n", 10000 * kLinesPerSheet, kFoods);
    {
        SqliteOptions o;
        o.create = true;
        store(*Db::openFolder(main, o));
        int copies = 0;
        measure("SQLite",
                {[&](const QString &from) {
                     const QString folder = dir.filePath(QStringLiteral("copy%1").arg(++copies));
                     QDir().mkpath(folder);
                     QFile::copy(Db::databaseFileIn(from), Db::databaseFileIn(folder));
                     return folder;
                 },
                 [](const QString &folder) { return Db::openFolder(folder); },
                 [](const QString &folder, const Changes &c) { return sqliteFloor(Db::databaseFileIn(folder), c); },
                 [](const QString &folder) { QDir(folder).removeRecursively(); }},
                main, logs);
    }

    if (!qEnvironmentVariableIsEmpty("MENSALTO_TEST_PG")) {
        PgConnectParams server = PgConnectParams::fromConnInfo(qEnvironmentVariable("MENSALTO_TEST_PG"));
        if (server.database.isEmpty())
            server.database = QStringLiteral("postgres");
        const QString name = QStringLiteral("mt_bench_costledger_%1").arg(QCoreApplication::applicationPid());
        const auto admin = [&](const QString &sql) { Db::openPostgres(server)->exec(sql); };
        const auto params = [&](const QString &database) {
            PgConnectParams p = server;
            p.database = database;
            return p;
        };
        admin(QStringLiteral("CREATE DATABASE %1").arg(name));
        store(*Db::openPostgres(params(name)));
        int copies = 0;
        measure("PostgreSQL",
                {[&](const QString &from) {
                     const QString copy = QStringLiteral("%1_copy%2").arg(name).arg(++copies);
                     admin(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(copy, from));
                     return copy;
                 },
                 [&](const QString &database) { return Db::openPostgres(params(database)); },
                 [&](const QString &database, const Changes &c) { return postgresFloor(params(database), c); },
                 [&](const QString &database) { admin(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(database)); }},
                name, logs);
        admin(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
    }
    return 0;
}
