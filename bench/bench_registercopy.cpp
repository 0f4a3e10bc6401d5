// The register copy of a large store into a fresh database of schema 2.1: 20,000 customers, 5,000
// suppliers, 30,000 foods, 10,000 cost sheets with 60,000 lines and 124,000 postal codes, all 18
// registers ticked. The floor is the plainest way of the same rows in one transaction, with its own
// list of tables and the columns read from the database: one INSERT ... SELECT per table from the
// attached source on the engine's own interface with the program's cache (SQLite), one COPY out of
// the source and into the target per table (PostgreSQL, libpq), the balances and the store's
// identity cleared in the SELECT as the copy clears them; the floor's rows are checked to equal the
// copy's. Each clock starts before the source is opened. The copy and the floor run in alternating
// turns, the best of three of each counting; every turn copies into a new database holding the
// schema alone, made before its clock starts.
// Usage: bench_registercopy        PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "Turns.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "maintenance/RegisterCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int kCustomers = 20000;
constexpr int kSuppliers = 5000;
constexpr int kFoods = 30000;
constexpr int kSheets = 10000;
constexpr int kLinesPerSheet = 6;
constexpr int kZipCodes = 124000;

QStringList everyRegister()
{
    QStringList all;
    for (const CopyableTable &t : CopyableTableList())
        all << t.table;
    return all;
}

void store(Db &db)
{
    CreateOrUpgradeDatabase(db);
    DbTransaction tx(db);
    {
        DbBulkInsert c(db, QStringLiteral("Customer"), {"ID", "CustomerNo", "CustomerName", "Companny", "Address1", "Tel",
                                                        "FirstClaim", "ZanClaim", "LastClaim", "LastDate"});
        for (int i = 1; i <= kCustomers; ++i)
            c.addRow(i, QStringLiteral("C%1").arg(i), QStringLiteral("得意先%1").arg(i), QStringLiteral("株式会社%1").arg(i),
                     QStringLiteral("東京都千代田区%1").arg(i), QStringLiteral("03-1234-%1").arg(i % 10000),
                     Currency::fromYen(i * 10), Currency::fromYen(i), Currency::fromYen(i * 2),
                     QDateTime(QDate(2024, 1, 1), QTime(10, 0)));
        c.finish();
    }
    {
        DbBulkInsert s(db, QStringLiteral("Supplier"), {"ID", "SupplierNo", "SupplierName", "Address1", "FirstClaim"});
        for (int i = 1; i <= kSuppliers; ++i)
            s.addRow(i, QStringLiteral("S%1").arg(i), QStringLiteral("仕入先%1").arg(i), QStringLiteral("大阪府%1").arg(i),
                     Currency::fromYen(i * 5));
        s.finish();
    }
    {
        DbBulkInsert f(db, QStringLiteral("FoodsPri"), {"ID", "SupplierID", "FoodsNo", "FoodsName", "Number", "Unit", "Price",
                                                        "Taxation", "Yield"});
        for (int i = 1; i <= kFoods; ++i)
            f.addRow(i, 1 + i % kSuppliers, QStringLiteral("F%1").arg(i), QStringLiteral("材料%1").arg(i), 1000.0,
                     QStringLiteral("g"), Currency::fromYen(100 + i % 900), QStringLiteral("課税"), 100.0);
        f.finish();
    }
    {
        DbBulkInsert m(db, QStringLiteral("CostMast"), {"CostNo", "CostName", "Taxation", "SumTotal", "Genka"});
        for (int i = 1; i <= kSheets; ++i)
            m.addRow(i, QStringLiteral("原価%1").arg(i), QStringLiteral("課税"), Currency::fromYen(i), Currency::fromYen(i / 2));
        m.finish();
        DbBulkInsert d(db, QStringLiteral("CostDetl"), {"CostNo", "ItemNo", "clsid", "FoodsID", "NumberStr", "Price"});
        for (int i = 1; i <= kSheets; ++i)
            for (int k = 1; k <= kLinesPerSheet; ++k)
                d.addRow(i, k, 1, 1 + (i * 7 + k) % kFoods, QStringLiteral("120"), Currency::fromYen(k));
        d.finish();
    }
    {
        db.exec(QStringLiteral("DELETE FROM ZipDic"));
        DbBulkInsert z(db, QStringLiteral("ZipDic"), {"ZipCode", "Address0", "Address1", "Address2"});
        for (int i = 0; i < kZipCodes; ++i)
            z.addRow(QStringLiteral("%1-%2").arg(100 + i / 10000, 3, 10, QChar(u'0')).arg(i % 10000, 4, 10, QChar(u'0')),
                     QStringLiteral("東京都"), QStringLiteral("千代田区"), QStringLiteral("町名%1").arg(i));
        z.finish();
    }
    tx.commit();
}

// The floor's own list of what a copy of every register writes: each register, the cost sheets
// with their lines.
const QStringList FloorTables{"FoundInfo", "Customer", "Supplier", "FoodsPri", "CostMast", "CostDetl", "ClsCusto",
                              "ClsSuppl", "ClsFoods1", "ClsFoods2", "Storage", "ClsMenu", "ClsDish", "HowToTo",
                              "SaleNote", "SireNote", "Employee", "PricUnit", "ZipDic"};

// A column's name as SQL takes it whatever it is ("UpDate" is a keyword).
QString quoted(const QString &name)
{
    return u'"' + name + u'"';
}

// The table's columns as the database has them, less the store file's own record number, which a
// copy leaves to the new file.
QStringList columnsOf(Db &db, const QString &table)
{
    DbQuery q(db, db.isSqlite() ? QStringLiteral("SELECT name FROM pragma_table_info(?)")
                                : QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema ="
                                                 " current_schema() AND table_name = lower(?) ORDER BY ordinal_position"));
    q.bind(0, table).exec();
    QStringList names;
    while (q.next())
        if (q.text(0).compare(u"RecordID", Qt::CaseInsensitive) != 0)
            names << quoted(q.text(0));
    return names;
}

// The columns read from the source: the copy clears the old books' balances and the store's
// identity, and so does the floor.
QString selectedList(const QString &table, const QStringList &columns)
{
    static const QStringList cleared{"firstclaim", "zanclaim", "lastclaim"};
    static const QStringList identity{"deldate", "storeno", "storename"};
    QStringList names;
    for (const QString &c : columns) {
        const QString name = c.mid(1, c.size() - 2).toLower();
        if ((table == u"Customer" || table == u"Supplier") && cleared.contains(name))
            names << QStringLiteral("0");
        else if (table == u"FoundInfo" && identity.contains(name))
            names << QStringLiteral("NULL");
        else
            names << c;
    }
    return names.join(u',');
}

// Every row of the copied tables, each value as text, in the order of its columns.
QStringList copiedRows(Db &db)
{
    QStringList out;
    for (const QString &t : FloorTables) {
        DbQuery q(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(columnsOf(db, t).join(u','), t));
        q.exec();
        while (q.next()) {
            QStringList row{t};
            for (int c = 0; c < q.columnCount(); ++c)
                row << (q.isNull(c) ? QStringLiteral("NULL") : q.value(c).toString());
            out << row.join(u'|');
        }
    }
    return out;
}

// The copy as a user starts it, the source opened first.
template <typename OpenSource> double timedCopy(OpenSource openSource, const QString &target, const QStringList &servers)
{
    QElapsedTimer timer;
    timer.start();
    const std::unique_ptr<Db> source = openSource();
    RegisterCopyTarget::open(*source, target, servers)->copy(*source, everyRegister());
    return timer.nsecsElapsed() / 1e9;
}

void sqliteExec(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "floor: %s\n", error);
        sqlite3_free(error);
    }
}

// The target opened on the engine's own interface with the program's cache and commits, the source
// attached, the tables' columns read from the target, one INSERT ... SELECT each.
double sqliteFloor(const QString &sourceFile, const QString &targetFile)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(targetFile.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqliteExec(db, QStringLiteral("PRAGMA cache_size = -65536; PRAGMA synchronous = FULL"));
    sqliteExec(db, QStringLiteral("ATTACH DATABASE '%1' AS src").arg(QString(sourceFile).replace(u'\'', QStringLiteral("''"))));
    sqliteExec(db, QStringLiteral("BEGIN IMMEDIATE"));
    for (const QString &t : FloorTables) {
        QStringList columns;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(t).toUtf8().constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString c = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            if (c.compare(u"RecordID", Qt::CaseInsensitive) != 0)
                columns << quoted(c);
        }
        sqlite3_finalize(st);
        sqliteExec(db, QStringLiteral("DELETE FROM main.") + t);
        sqliteExec(db, QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM src.%1").arg(t, columns.join(u','), selectedList(t, columns)));
    }
    sqliteExec(db, QStringLiteral("COMMIT"));
    sqlite3_close(db);
    return timer.nsecsElapsed() / 1e9;
}

double postgresFloor(const PgConnectParams &source, const PgConnectParams &target)
{
    QElapsedTimer timer;
    timer.start();
    PGconn *in = PQconnectdb(source.toConnInfo(true).toUtf8().constData());
    PGconn *out = PQconnectdb(target.toConnInfo(true).toUtf8().constData());
    PQclear(PQexec(in, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    PQclear(PQexec(out, "BEGIN"));
    for (const QString &t : FloorTables) {
        QStringList columns;
        PGresult *names = PQexec(out, QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema ="
                                                     " current_schema() AND table_name = lower('%1') ORDER BY ordinal_position")
                                          .arg(t)
                                          .toUtf8()
                                          .constData());
        for (int r = 0; r < PQntuples(names); ++r)
            if (QString::fromUtf8(PQgetvalue(names, r, 0)).compare(u"RecordID", Qt::CaseInsensitive) != 0)
                columns << quoted(QString::fromUtf8(PQgetvalue(names, r, 0)));
        PQclear(names);
        PQclear(PQexec(out, QStringLiteral("DELETE FROM %1").arg(t).toUtf8().constData()));
        PQclear(PQexec(in, QStringLiteral("COPY (SELECT %2 FROM %1) TO STDOUT").arg(t, selectedList(t, columns)).toUtf8().constData()));
        PQclear(PQexec(out, QStringLiteral("COPY %1 (%2) FROM STDIN").arg(t, columns.join(u',')).toUtf8().constData()));
        char *buffer = nullptr;
        int n = 0;
        while ((n = PQgetCopyData(in, &buffer, 0)) > 0) {
            PQputCopyData(out, buffer, n);
            PQfreemem(buffer);
        }
        while (PGresult *r = PQgetResult(in))
            PQclear(r);
        PQputCopyEnd(out, nullptr);
        while (PGresult *r = PQgetResult(out)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                std::fprintf(stderr, "floor: %s", PQresultErrorMessage(r));
            PQclear(r);
        }
    }
    PQclear(PQexec(out, "COMMIT"));
    PQclear(PQexec(in, "COMMIT"));
    PQfinish(in);
    PQfinish(out);
    return timer.nsecsElapsed() / 1e9;
}

void report(const char *engine, const TurnTimes &t, bool same)
{
    std::printf("%-10s copy %7.3f s  floor %7.3f s  ratio %.2f%s\n", engine, t.program, t.floor, t.ratio(),
                same ? "" : "  (the floor's rows differ from the copy's)");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("register copy: %d customers, %d suppliers, %d foods, %d sheets with %d lines, %d postal codes\n", kCustomers,
                kSuppliers, kFoods, kSheets, kSheets * kLinesPerSheet, kZipCodes);
    QTemporaryDir dir;
    {
        const QString source = dir.filePath(QStringLiteral("source"));
        QDir().mkpath(source);
        SqliteOptions o;
        o.create = true;
        store(*Db::openFolder(source, o));
        // A new folder with the schema for each turn; the rows of each side's first turn compared.
        int targets = 0;
        const auto newTarget = [&] {
            const QString folder = dir.filePath(QStringLiteral("target%1").arg(++targets));
            QDir().mkpath(folder);
            CreateOrUpgradeDatabase(*Db::openFolder(folder, o));
            return folder;
        };
        QStringList copied, floorCopied;
        const TurnTimes t = BestOfAlternatingTurns(
            [&] {
                const QString target = newTarget();
                const double s = timedCopy([&] { return Db::openFolder(source); }, target, {});
                if (copied.isEmpty())
                    copied = copiedRows(*Db::openFolder(target));
                QDir(target).removeRecursively();
                return s;
            },
            [&] {
                const QString target = newTarget();
                const double s = sqliteFloor(Db::databaseFileIn(source), Db::databaseFileIn(target));
                if (floorCopied.isEmpty())
                    floorCopied = copiedRows(*Db::openFolder(target));
                QDir(target).removeRecursively();
                return s;
            });
        report("SQLite", t, copied == floorCopied);
    }
    if (const auto server = BenchPostgresServer()) {
        const BenchPostgresDatabase source(*server, QStringLiteral("_source"));
        store(*source.open());
        int targets = 0;
        QStringList copied, floorCopied;
        const TurnTimes t = BestOfAlternatingTurns(
            [&] {
                const BenchPostgresDatabase target(*server, QStringLiteral("_target%1").arg(++targets));
                target.openWithSchema();
                const double s = timedCopy([&] { return source.open(); }, target.params().database, {target.params().database});
                if (copied.isEmpty())
                    copied = copiedRows(*target.open());
                return s;
            },
            [&] {
                const BenchPostgresDatabase target(*server, QStringLiteral("_target%1").arg(++targets));
                target.openWithSchema();
                const double s = postgresFloor(source.params(), target.params());
                if (floorCopied.isEmpty())
                    floorCopied = copiedRows(*target.open());
                return s;
            });
        report("PostgreSQL", t, copied == floorCopied);
    }
    return 0;
}
