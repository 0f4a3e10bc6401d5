// Inserting slip lines: N rows of the shape of a sales slip line, in one transaction, through the
// data layer and through the plainest route of each engine (SQLite's C API with one prepared
// statement; PostgreSQL's COPY). Usage: bench_insert [N]   (default 1,000,000)
// PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

const char *kColumns = "ID, ItemNo, GoodsID, GoodsName, Number, Unit, Price, SumPrice, TaxKind, SalesDate";

QString createSql(bool pg)
{
    return QStringLiteral("CREATE TABLE SaleDetl (ID INTEGER NOT NULL, ItemNo SMALLINT NOT NULL, GoodsID INTEGER, "
                          "GoodsName VARCHAR(40), Number %1, Unit VARCHAR(8), Price BIGINT, SumPrice BIGINT, "
                          "TaxKind VARCHAR(8), SalesDate DATE, PRIMARY KEY (ID, ItemNo))")
        .arg(pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL"));
}

struct Line {
    int id;
    int item;
    int goods;
    QString name;
    double number;
    Currency price;
    Currency sum;
    QDate date;
};

Line lineAt(int i)
{
    static const QString names[] = {QStringLiteral("日替わり定食"), QStringLiteral("生ビール（中）"), QStringLiteral("唐揚げ"),
                                    QStringLiteral("ｻﾗﾀﾞ"), QStringLiteral("Coffee")};
    const int goods = i % 997;
    const double number = 1 + (i % 7) * 0.5;
    const Currency price = Currency::fromYen(380 + goods);
    return {i / 8 + 1, i % 8 + 1, goods, names[i % 5], number, price, Currency::fromDouble(price.toDouble() * number),
            QDate(2026, 1, 1).addDays(i % 365)};
}

double viaDataLayer(Db &db, int n)
{
    db.exec(createSql(db.isPostgres()));
    QElapsedTimer timer;
    timer.start();
    DbTransaction tx(db);
    DbQuery q(db, QStringLiteral("INSERT INTO SaleDetl (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(QLatin1String(kColumns)));
    const QString unit = QStringLiteral("人前");
    const QString tax = QStringLiteral("軽８％");
    for (int i = 0; i < n; ++i) {
        const Line l = lineAt(i);
        q.bind(0, l.id).bind(1, l.item).bind(2, l.goods).bind(3, l.name).bind(4, l.number).bind(5, unit);
        q.bind(6, l.price).bind(7, l.sum).bind(8, tax).bind(9, l.date);
        q.exec();
    }
    tx.commit();
    return timer.nsecsElapsed() / 1e9;
}

double viaBulkInsert(Db &db, int n)
{
    db.exec(QStringLiteral("DROP TABLE IF EXISTS SaleDetl"));
    db.exec(createSql(db.isPostgres()));
    QElapsedTimer timer;
    timer.start();
    DbTransaction tx(db);
    DbBulkInsert bulk(db, QStringLiteral("SaleDetl"), QString::fromLatin1(kColumns).split(QStringLiteral(", ")));
    const QString unit = QStringLiteral("人前");
    const QString tax = QStringLiteral("軽８％");
    for (int i = 0; i < n; ++i) {
        const Line l = lineAt(i);
        bulk.addRow(l.id, l.item, l.goods, l.name, l.number, unit, l.price, l.sum, tax, l.date);
    }
    bulk.finish();
    tx.commit();
    return timer.nsecsElapsed() / 1e9;
}

double sqliteFloor(const QString &file, int n)
{
    sqlite3 *h = nullptr;
    sqlite3_open(file.toUtf8().constData(), &h);
    sqlite3_exec(h, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr);
    sqlite3_exec(h, createSql(false).toUtf8().constData(), nullptr, nullptr, nullptr);
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = QStringLiteral("INSERT INTO SaleDetl (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(QLatin1String(kColumns)).toUtf8();
    sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
    const QByteArray unit = QStringLiteral("人前").toUtf8();
    const QByteArray tax = QStringLiteral("軽８％").toUtf8();
    for (int i = 0; i < n; ++i) {
        const Line l = lineAt(i);
        const QByteArray name = l.name.toUtf8();
        const QByteArray date = l.date.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        sqlite3_bind_int(st, 1, l.id);
        sqlite3_bind_int(st, 2, l.item);
        sqlite3_bind_int(st, 3, l.goods);
        sqlite3_bind_text(st, 4, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 5, l.number);
        sqlite3_bind_text(st, 6, unit.constData(), int(unit.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 7, l.price.raw());
        sqlite3_bind_int64(st, 8, l.sum.raw());
        sqlite3_bind_text(st, 9, tax.constData(), int(tax.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 10, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(h));
            break;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    const double s = timer.nsecsElapsed() / 1e9;
    sqlite3_close(h);
    return s;
}

double postgresFloor(const PgConnectParams &p, int n)
{
    PGconn *conn = PQconnectdb(p.toConnInfo(true).toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "postgres: %s\n", PQerrorMessage(conn));
        PQfinish(conn);
        return -1;
    }
    PQclear(PQexec(conn, "DROP TABLE IF EXISTS SaleDetl"));
    PQclear(PQexec(conn, createSql(true).toUtf8().constData()));
    QElapsedTimer timer;
    timer.start();
    PQclear(PQexec(conn, "BEGIN"));
    PQclear(PQexec(conn, QStringLiteral("COPY SaleDetl (%1) FROM STDIN").arg(QLatin1String(kColumns)).toUtf8().constData()));
    QByteArray buffer;
    for (int i = 0; i < n; ++i) {
        const Line l = lineAt(i);
        buffer += QStringLiteral("%1\t%2\t%3\t%4\t%5\t人前\t%6\t%7\t軽８％\t%8\n")
                      .arg(l.id).arg(l.item).arg(l.goods).arg(l.name).arg(l.number, 0, 'g', 17)
                      .arg(l.price.raw()).arg(l.sum.raw()).arg(l.date.toString(QStringLiteral("yyyy-MM-dd")))
                      .toUtf8();
        if (buffer.size() > (1 << 16)) {
            PQputCopyData(conn, buffer.constData(), int(buffer.size()));
            buffer.clear();
        }
    }
    PQputCopyData(conn, buffer.constData(), int(buffer.size()));
    PQputCopyEnd(conn, nullptr);
    PQclear(PQgetResult(conn));
    PQclear(PQexec(conn, "COMMIT"));
    const double s = timer.nsecsElapsed() / 1e9;
    PQfinish(conn);
    return s;
}

void report(const char *engine, const char *path, int n, double layer, double floor)
{
    std::printf("%-10s %-12s rows %9d  %8.3f s (%9.0f rows/s)  floor %8.3f s (%9.0f rows/s)  ratio %.2f\n", engine, path,
                n, layer, n / layer, floor, n / floor, layer / floor);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;

    QTemporaryDir dir;
    double layer = 0;
    double bulk = 0;
    {
        SqliteOptions o;
        o.create = true;
        auto db = Db::openFolder(dir.path(), o);
        layer = viaDataLayer(*db, n);
        bulk = viaBulkInsert(*db, n);
    }
    const double floor = sqliteFloor(dir.filePath(QStringLiteral("floor.db")), n);
    report("SQLite", "DbQuery", n, layer, floor);
    report("SQLite", "DbBulkInsert", n, bulk, floor);

    if (!qEnvironmentVariableIsEmpty("MENSALTO_TEST_PG")) {
        PgConnectParams server = PgConnectParams::fromConnInfo(qEnvironmentVariable("MENSALTO_TEST_PG"));
        if (server.database.isEmpty())
            server.database = QStringLiteral("postgres");
        const QString name = QStringLiteral("mt_bench_%1").arg(QCoreApplication::applicationPid());
        {
            auto admin = Db::openPostgres(server);
            admin->exec(QStringLiteral("CREATE DATABASE %1").arg(name));
        }
        PgConnectParams p = server;
        p.database = name;
        double pgLayer = 0;
        double pgBulk = 0;
        {
            auto db = Db::openPostgres(p);
            pgLayer = viaDataLayer(*db, n);
            pgBulk = viaBulkInsert(*db, n);
        }
        const double pgFloor = postgresFloor(p, n);
        report("PostgreSQL", "DbQuery", n, pgLayer, pgFloor);
        report("PostgreSQL", "DbBulkInsert", n, pgBulk, pgFloor);
        auto admin = Db::openPostgres(server);
        admin->exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
    }
    return 0;
}
