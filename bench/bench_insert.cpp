// Inserting slip lines: N rows of the shape of a sales slip line, in one transaction, through the
// data layer and through the plainest route of each engine: SQLite's C API with one prepared
// statement (of one row for DbQuery, of as many rows as DbBulkInsert writes a statement for it;
// checked to leave the same lines); on PostgreSQL, the row-at-a-time DbQuery next to one INSERT prepared through libpq and
// run per row, and DbBulkInsert (COPY) next to libpq's COPY (one COPY, its text sent in pieces, the
// server reading one while the next is made). PostgreSQL is measured too when
// MENSALTO_TEST_PG names a server.
//
// Register rows through the record gateway: M customers of the schema's Customer table inserted
// from a plain struct, then each read, changed and updated (naming its LastDate as read), next to
// the floor of the same statements prepared once on the engine's own API (SQLite's C API, libpq),
// with wall-clock and processor times.
//
// The slip lines' paths and their floors run in alternating turns, the best of three each.
//
// The DbQuery row measures the general query class used row by row: on SQLite it binds through
// Qt's SQL driver (a variant and a placeholder per value), which the program's many-row writes do
// not use (they go through DbBulkInsert or the record gateway's statements on the engine's own
// interface); it is there to show what that class costs per row.
//
// Usage: bench_insert [N] [M]   (defaults 1,000,000 and 200,000)

#include "BenchDatabases.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Record.h"
#include "data/RecordGateway.h"
#include "data/Schema.h"
#include "data/SqlFunctions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace {

// The one list of columns and their order for the slip line paths: it is spliced into INSERT, COPY
// and SELECT, and viaBulkInsert splits it at ", ". The values are bound by position, so a column
// added or moved here must be followed in createSql and in each path's binds.
const char *kColumns = "ID, ItemNo, GoodsID, GoodsName, Number, Unit, Price, SumPrice, TaxKind, SalesDate";

// Only Number's type depends on the engine: REAL is an 8-byte float in SQLite but a 4-byte one in
// PostgreSQL, which needs DOUBLE PRECISION for the same values. Price and SumPrice are BIGINT
// because the floors store Currency's raw integer.
QString createSql(bool pg)
{
    return QStringLiteral("CREATE TABLE SaleDetl (ID INTEGER NOT NULL, ItemNo SMALLINT NOT NULL, GoodsID INTEGER, "
                          "GoodsName VARCHAR(40), Number %1, Unit VARCHAR(8), Price BIGINT, SumPrice BIGINT, "
                          "TaxKind VARCHAR(8), SalesDate DATE, PRIMARY KEY (ID, ItemNo))")
        .arg(pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL"));
}

// Holds what varies from row to row; the unit and tax texts are the same for all rows, so each
// path makes them once before its loop.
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

// A row depends on i alone, so each path writes the same table and the results can be compared.
// Eight items share one ID: i = 10 gives ID 2, item 3, goods 10, number 1 + 3 * 0.5 = 2.5, price
// 390 yen, sum 975 yen and date 2026-01-11. The pair (i / 8 + 1, i % 8 + 1) never repeats, as the
// primary key requires.
Line lineAt(int i)
{
    // Static, so that the texts are built once and a row only takes a reference to shared data.
    static const QString names[] = {QStringLiteral("日替わり定食"), QStringLiteral("生ビール（中）"), QStringLiteral("唐揚げ"),
                                    QStringLiteral("ｻﾗﾀﾞ"), QStringLiteral("Coffee")};
    const int goods = i % 997;
    const double number = 1 + (i % 7) * 0.5;
    const Currency price = Currency::fromYen(380 + goods);
    return {i / 8 + 1, i % 8 + 1, goods, names[i % 5], number, price, Currency::fromDouble(price.toDouble() * number),
            QDate(2026, 1, 1).addDays(i % 365)};
}

// The date's ISO text (yyyy-MM-dd, ten characters, no terminator) digit by digit: a format string
// goes through the locale's parser.
void floorIsoDate(QDate date, char *out)
{
    // The parts are written at offsets 0, 5 and 8, with dashes at 4 and 7; the years must have
    // four digits.
    const int ymd[] = {date.year(), date.month(), date.day()};
    for (int k = 0, at = 0; k < 3; ++k) {
        const int width = k ? 2 : 4;
        // Fills a part from its last digit backwards, which pads with zeros by itself: month 1 at
        // width 2 writes '1', then 0 / 10 leaves '0' before it, giving "01".
        for (int d = width - 1, v = ymd[k]; d >= 0; --d, v /= 10)
            out[at + d] = char('0' + v % 10);
        at += width;
        if (k < 2)
            out[at++] = '-';
    }
}

// Returns seconds. The table is dropped and made anew before the clock starts, so that each turn
// inserts into an empty table and only the inserting and its commit are timed.
double viaDataLayer(Db &db, int n)
{
    db.exec(QStringLiteral("DROP TABLE IF EXISTS SaleDetl"));
    db.exec(createSql(db.isPostgres()));
    QElapsedTimer timer;
    timer.start();
    DbTransaction tx(db);
    // Made once and run n times with fresh values; the statement's text is not built again per
    // row.
    DbQuery q(db, QStringLiteral("INSERT INTO SaleDetl (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(QLatin1String(kColumns)));
    const QString unit = QStringLiteral("人前");
    const QString tax = QStringLiteral("軽８％");
    for (int i = 0; i < n; ++i) {
        const Line l = lineAt(i);
        // Positions count from 0 here, while the SQLite floor's sqlite3_bind calls count from 1.
        q.bind(0, l.id).bind(1, l.item).bind(2, l.goods).bind(3, l.name).bind(4, l.number).bind(5, unit);
        q.bind(6, l.price).bind(7, l.sum).bind(8, tax).bind(9, l.date);
        q.exec();
    }
    // The commit is inside the measured time, as it is in the floors, since making the rows
    // durable is part of the cost.
    tx.commit();
    return timer.nsecsElapsed() / 1e9;
}

// Has the same frame as viaDataLayer (fresh table, clock, one transaction), so that the two differ
// only in how the rows are handed over.
double viaBulkInsert(Db &db, int n)
{
    db.exec(QStringLiteral("DROP TABLE IF EXISTS SaleDetl"));
    db.exec(createSql(db.isPostgres()));
    QElapsedTimer timer;
    timer.start();
    DbTransaction tx(db);
    // The column names come from kColumns, so the arguments of addRow below must stand in that
    // order.
    DbBulkInsert bulk(db, QStringLiteral("SaleDetl"), QString::fromLatin1(kColumns).split(QStringLiteral(", ")));
    const QString unit = QStringLiteral("人前");
    const QString tax = QStringLiteral("軽８％");
    for (int i = 0; i < n; ++i) {
        const Line l = lineAt(i);
        bulk.addRow(l.id, l.item, l.goods, l.name, l.number, unit, l.price, l.sum, tax, l.date);
    }
    // Rows are written in groups, so finish has to come before the commit for the last, incomplete
    // group to belong to the transaction.
    bulk.finish();
    tx.commit();
    return timer.nsecsElapsed() / 1e9;
}

// The floor on SQLite's C interface: the lines inserted by one prepared statement of `group` rows
// (one for DbQuery, as many as DbBulkInsert writes a statement for it), the rows left over one by
// one.
double sqliteFloor(const QString &file, int n, int group = 1)
{
    sqlite3 *h = nullptr;
    sqlite3_open(file.toUtf8().constData(), &h);
    // Set before BEGIN, because SQLite does not change the journal mode or the synchronous level
    // inside a transaction.
    sqlite3_exec(h, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr);
    sqlite3_exec(h, createSql(false).toUtf8().constData(), nullptr, nullptr, nullptr);
    QElapsedTimer timer;
    timer.start();
    // IMMEDIATE takes the write lock at once instead of at the first INSERT.
    sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // Builds an INSERT with ten placeholders a row, so a statement for 64 rows has 640 parameters.
    // The caller must finalize what it returns.
    const auto prepare = [&](int rows) {
        QString sql = QStringLiteral("INSERT INTO SaleDetl (%1) VALUES ").arg(QLatin1String(kColumns));
        for (int r = 0; r < rows; ++r)
            sql += r ? QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") : QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt *st = nullptr;
        // The persistent flag tells SQLite that the statement will be kept and run many times.
        sqlite3_prepare_v3(h, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        return st;
    };
    // A negative value makes sqlite3_limit return the current limit without changing it. Divided
    // by ten parameters a row it caps the group: a limit of 999 allows 99 rows, so 64 stays 64,
    // while a limit of 500 would cut it to 50. The group must be at least 1 on entry.
    group = std::clamp(sqlite3_limit(h, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / 10, 1, group);
    sqlite3_stmt *many = prepare(group);
    // With groups of one row both names point to the same statement, which is why it is finalized
    // only once below.
    sqlite3_stmt *one = group > 1 ? prepare(1) : many;
    const QByteArray unit = QStringLiteral("人前").toUtf8();
    const QByteArray tax = QStringLiteral("軽８％").toUtf8();
    // The loop has no step of its own, since the inner loop advances i once for each row bound.
    // With n = 130 and groups of 64, two statements take 128 rows and two single ones the rest.
    for (int i = 0; i < n;) {
        sqlite3_stmt *st = i + group <= n ? many : one;
        const int rows = st == many ? group : 1;
        for (int r = 0; r < rows; ++r, ++i) {
            const Line l = lineAt(i);
            const QByteArray name = l.name.toUtf8();
            char date[10];
            floorIsoDate(l.date, date);
            // Parameters are numbered through the whole statement from 1, so row r takes r * 10 +
            // 1 to r * 10 + 10; the third row binds 21 to 30.
            const int at = r * 10;
            sqlite3_bind_int(st, at + 1, l.id);
            sqlite3_bind_int(st, at + 2, l.item);
            sqlite3_bind_int(st, at + 3, l.goods);
            // SQLITE_TRANSIENT makes SQLite copy the text: name dies at the end of this pass, but
            // the statement runs only after all rows of the group are bound. The same holds for
            // date below.
            sqlite3_bind_text(st, at + 4, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, at + 5, l.number);
            // SQLITE_STATIC needs no copy here, as unit outlives the statement's last run.
            sqlite3_bind_text(st, at + 6, unit.constData(), int(unit.size()), SQLITE_STATIC);
            sqlite3_bind_int64(st, at + 7, l.price.raw());
            sqlite3_bind_int64(st, at + 8, l.sum.raw());
            sqlite3_bind_text(st, at + 9, tax.constData(), int(tax.size()), SQLITE_STATIC);
            // The length is given because date has no terminator.
            sqlite3_bind_text(st, at + 10, date, int(sizeof date), SQLITE_TRANSIENT);
        }
        // A failure ends the loop but not the function: the rows before it are still committed,
        // and the comparison in main then finds the lines missing.
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(h));
            break;
        }
        // Reset makes the statement ready to run again. It keeps the old bindings, but the next
        // group overwrites every one of them.
        sqlite3_reset(st);
    }
    // The statements go before the connection, since sqlite3_close refuses to close while any is
    // left.
    sqlite3_finalize(many);
    if (one != many)
        sqlite3_finalize(one);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    // Taken before the close, so that moving the WAL into the database file at the last close is
    // not counted.
    const double s = timer.nsecsElapsed() / 1e9;
    sqlite3_close(h);
    return s;
}

// Every line of the table in the key's order, as text: two files hold the same lines when these agree.
QByteArrayList sqliteLines(const QString &file)
{
    // Opens a second, read-only connection, which sees what is committed. It runs outside the
    // timed parts and holds the whole table in memory.
    sqlite3 *h = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h, QStringLiteral("SELECT %1 FROM SaleDetl ORDER BY ID, ItemNo").arg(QLatin1String(kColumns)).toUtf8().constData(),
                       -1, &st, nullptr);
    QByteArrayList out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QByteArray line;
        // Each value is preceded by its storage type, so that an integer 1 and a text "1" do not
        // pass for equal.
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            line += QByteArray::number(sqlite3_column_type(st, c)) + ':'
                + QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, c))) + '\t';
        out << line;
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

// A connection of the floor's own with the lines' table made anew; null when it does not connect.
PGconn *freshFloorTable(const PgConnectParams &p)
{
    // The caller owns the connection and ends it with PQfinish. The table is made before the
    // caller starts its clock.
    PGconn *conn = PQconnectdb(p.toConnInfo(true).toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "postgres: %s\n", PQerrorMessage(conn));
        // libpq wants PQfinish even for a connection that failed, after its message has been read.
        PQfinish(conn);
        return nullptr;
    }
    PQclear(PQexec(conn, "DROP TABLE IF EXISTS SaleDetl"));
    PQclear(PQexec(conn, createSql(true).toUtf8().constData()));
    return conn;
}

// Returns seconds, or -1 without a connection. The server's wait for the data, the end of the COPY
// and the commit are all in the time.
double postgresFloor(const PgConnectParams &p, int n)
{
    PGconn *conn = freshFloorTable(p);
    if (!conn)
        return -1;
    QElapsedTimer timer;
    timer.start();
    PQclear(PQexec(conn, "BEGIN"));
    // From here until PQputCopyEnd the connection takes only COPY data. The fields follow
    // kColumns, separated by tabs, one row a line.
    PQclear(PQexec(conn, QStringLiteral("COPY SaleDetl (%1) FROM STDIN").arg(QLatin1String(kColumns)).toUtf8().constData()));
    QByteArray buffer;
    // The constant texts carry their tabs on both sides, so no separate tab is added before or
    // after them below.
    const QByteArray unit = QStringLiteral("\t人前\t").toUtf8();
    const QByteArray tax = QStringLiteral("\t軽８％\t").toUtf8();
    // Each line's text appended field by field, numbers written in place.
    const auto number = [&buffer](qint64 v) {
        // 24 characters hold any 64-bit integer, which needs 20 at most with its sign; to_chars
        // writes no terminator, so the length comes from the returned pointer.
        char digits[24];
        buffer.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr - digits);
    };
    for (int i = 0; i < n; ++i) {
        const Line l = lineAt(i);
        number(l.id);
        buffer += '\t';
        number(l.item);
        buffer += '\t';
        number(l.goods);
        buffer += '\t';
        // Appended without escaping, which COPY's text format allows only because lineAt's names
        // hold no tab, line break or backslash.
        buffer += l.name.toUtf8();
        buffer += '\t';
        // 17 significant digits are enough for any double to come back as the same value; 2.5 is
        // still written as "2.5".
        buffer += QByteArray::number(l.number, 'g', 17);
        buffer += unit;
        number(l.price.raw());
        buffer += '\t';
        number(l.sum.raw());
        buffer += tax;
        char date[10];
        floorIsoDate(l.date, date);
        buffer.append(date, 10);
        buffer += '\n';
        // Sent in pieces of 64 KiB on the one open COPY, so that the server reads one while the
        // next is made: of the ways DbBulkInsert can send (a whole COPY for each megabyte, waited
        // for, or pieces on one COPY), the fastest here, ahead of pieces of a megabyte.
        if (buffer.size() >= (1 << 16)) {
            // The size is looked at after a whole line, so a piece ends on a line's end and can be
            // a little over 65,536 bytes.
            PQputCopyData(conn, buffer.constData(), int(buffer.size()));
            buffer.clear();
        }
    }
    // Sends what is left under the 64 KiB mark.
    PQputCopyData(conn, buffer.constData(), int(buffer.size()));
    // A null message ends the COPY normally; a text here would make the server fail it.
    PQputCopyEnd(conn, nullptr);
    // Waits for the server's result of the whole COPY, so that COMMIT follows only once the rows
    // are in.
    PQclear(PQgetResult(conn));
    PQclear(PQexec(conn, "COMMIT"));
    const double s = timer.nsecsElapsed() / 1e9;
    PQfinish(conn);
    return s;
}

// The row-at-a-time floor on PostgreSQL, for the data layer's row-at-a-time path: the same INSERT
// prepared once through libpq and run per row with its values as text, one transaction.
double postgresRowFloor(const PgConnectParams &p, int n)
{
    PGconn *conn = freshFloorTable(p);
    if (!conn)
        return -1;
    QElapsedTimer timer;
    timer.start();
    PQclear(PQexec(conn, "BEGIN"));
    const QByteArray sql =
        QStringLiteral("INSERT INTO SaleDetl (%1) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)").arg(QLatin1String(kColumns)).toUtf8();
    // With no parameter types given, the server takes them from the columns, so each value can be
    // sent as text.
    PQclear(PQprepare(conn, "ins", sql.constData(), 10, nullptr));
    const QByteArray unit = QStringLiteral("人前").toUtf8();
    const QByteArray tax = QStringLiteral("軽８％").toUtf8();
    for (int i = 0; i < n; ++i) {
        const Line l = lineAt(i);
        char date[10];
        floorIsoDate(l.date, date);
        // Owns the bytes that values points to, so it must live until PQexecPrepared has returned.
        // QByteArray ends its data with a zero, which libpq needs for text parameters and which
        // date itself lacks.
        const QByteArray texts[] = {QByteArray::number(l.id), QByteArray::number(l.item), QByteArray::number(l.goods),
                                    l.name.toUtf8(), QByteArray::number(l.number, 'g', 17), unit,
                                    QByteArray::number(l.price.raw()), QByteArray::number(l.sum.raw()), tax,
                                    QByteArray(date, 10)};
        const char *values[10];
        for (int k = 0; k < 10; ++k)
            values[k] = texts[k].constData();
        // Null for lengths and formats means that all parameters are zero-terminated text.
        PGresult *r = PQexecPrepared(conn, "ins", 10, values, nullptr, nullptr, 0);
        // Read before PQclear, which frees the result together with its message.
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            std::fprintf(stderr, "postgres: %s\n", PQresultErrorMessage(r));
        PQclear(r);
        // After an error PostgreSQL refuses further statements in the transaction, and COMMIT then
        // rolls it back, so the row count taken in main shows 0.
        if (!ok)
            break;
    }
    PQclear(PQexec(conn, "COMMIT"));
    const double s = timer.nsecsElapsed() / 1e9;
    PQfinish(conn);
    return s;
}

// Counts over a connection of its own, which sees only what the other paths have committed.
qint64 saleDetlRows(const PgConnectParams &p)
{
    return Db::openPostgres(p)->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleDetl")).toLongLong();
}

// Takes both times in seconds. With a million rows, a layer time of 2.0 s and a floor of 1.6 s
// print 500,000 and 625,000 rows/s and the ratio 1.25, so a ratio above 1 is what the layer costs
// over the floor.
void report(const char *engine, const char *path, int n, double layer, double floor)
{
    std::printf("%-10s %-14s rows %9d  %8.3f s (%9.0f rows/s)  floor %8.3f s (%9.0f rows/s)  ratio %.2f\n", engine, path,
                n, layer, n / layer, floor, n / floor, layer / floor);
}

// ---- register rows through the record gateway --------------------------------------------------

// What a customer register keeps of a row; the table's other columns keep their defaults.
struct CustomerRow {
    // The members carry the exact names of the table's columns, because customerMapping makes the
    // column name from the member's name.
    qint64 ID = 0;
    QString CustomerNo, CustomerName, Companny, Person, Title, ZipCode, Address0, Address1, Address2, Tel, Fax, eMail,
        Memo, ClsCode, EmpCode;
    int Fix_0 = 0, Fix_1 = 0, Fix_2 = 0, Fix_3 = 0, Fix_4 = 0, Taxjob = 0, TaxFrac = 0, ClaimCustID = 0, Fix21 = 0,
        Fix22 = 0, Fix23 = 0;
    Currency FirstClaim;
    bool Fix2Uses = false;
};

// Built on the first call and shared by all later ones, so that matching names to columns is not
// paid per row.
const RecordMapping<CustomerRow> &customerMapping()
{
// One name gives both the column's text and the member pointer, so the two cannot drift apart.
#define M(name) RecordMember<CustomerRow>{#name, &CustomerRow::name}
    static const RecordMapping<CustomerRow> mapping(
        *FindTable(QStringLiteral("Customer")),
        {M(ID), M(CustomerNo), M(CustomerName), M(Companny), M(Person), M(Title), M(ZipCode), M(Address0), M(Address1),
         M(Address2), M(Tel), M(Fax), M(eMail), M(Memo), M(Fix_0), M(Fix_1), M(Fix_2), M(Fix_3), M(Fix_4), M(Taxjob),
         M(TaxFrac), M(FirstClaim), M(ClsCode), M(EmpCode), M(ClaimCustID), M(Fix21), M(Fix22), M(Fix23), M(Fix2Uses)});
#undef M
    return mapping;
}

// Like lineAt, depends on i alone, so that the gateway and the floors write the same customers. ID
// stays 0, as the table's identity column numbers the rows.
CustomerRow customerAt(int i)
{
    static const QString names[] = {QStringLiteral("山田食堂"), QStringLiteral("喫茶ひまわり"), QStringLiteral("ﾚｽﾄﾗﾝ ｿﾚｲﾕ"),
                                    QStringLiteral("Bistro Kobe"), QStringLiteral("居酒屋　鈴木")};
    CustomerRow r;
    // Seven digits filled with zeros: i = 22 gives C0000022.
    r.CustomerNo = QStringLiteral("C%1").arg(i, 7, 10, QLatin1Char('0'));
    r.CustomerName = names[i % 5] + QString::number(i);
    r.Companny = QStringLiteral("株式会社") + names[(i + 1) % 5];
    r.Person = QStringLiteral("担当者") + QString::number(i % 97);
    r.Title = QStringLiteral("様");
    r.ZipCode = QStringLiteral("100-%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
    r.Address0 = QStringLiteral("東京都");
    r.Address1 = QStringLiteral("千代田区千代田%1-%2").arg(i % 9 + 1).arg(i % 30 + 1);
    // Every third customer has no Address2, so that a missing text is part of the load; the floors
    // bind it as NULL.
    r.Address2 = i % 3 ? QStringLiteral("第%1ビル").arg(i % 50) : QString();
    // The last four digits of i come first, then the next four: i = 123456 gives 03-3456-0012.
    r.Tel = QStringLiteral("03-%1-%2").arg(i % 10000, 4, 10, QLatin1Char('0')).arg(i / 10000 % 10000, 4, 10, QLatin1Char('0'));
    r.Fax = r.Tel;
    r.eMail = QStringLiteral("shop%1@example.jp").arg(i);
    r.Memo = QStringLiteral("配達は午前中");
    r.ClsCode = QStringLiteral("A%1").arg(i % 9);
    r.EmpCode = QStringLiteral("E%1").arg(i % 7);
    r.Fix_0 = 2;
    r.Fix_1 = 20;
    r.Fix_2 = 1;
    r.Fix_3 = 10;
    r.Fix_4 = 201;
    r.Taxjob = 1;
    // Every eleventh customer names another one, the rest 0: i = 22 gives 22 / 11 + 1 = 3.
    r.ClaimCustID = i % 11 ? 0 : i / 11 + 1;
    r.Fix21 = 31;
    r.Fix22 = 1;
    r.Fix23 = 31;
    r.FirstClaim = Currency::fromYen(i % 100000);
    return r;
}

// The change an update makes.
void changeCustomer(CustomerRow &r)
{
    // Both floors write out this same change themselves in their update, so a change here must be
    // made there too or the two sides do different work.
    r.Memo = QStringLiteral("配達は午後");
    r.FirstClaim += Currency::fromYen(100);
}

// Wall-clock and processor time of one piece of work.
struct Times {
    // Both in seconds, added up over the rounds by operator+=.
    double wall = 0;
    double cpu = 0;
    Times &operator+=(const Times &o)
    {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
};

// Runs from its construction, and elapsed can be read without stopping it. That is why each timed
// function makes it first, so that preparing statements counts as well.
class Stopwatch {
public:
    Stopwatch() : m_cpu(cpuNow()) { m_wall.start(); }
    Times elapsed() const { return {m_wall.nsecsElapsed() / 1e9, cpuNow() - m_cpu}; }

private:
    static double cpuNow()
    {
        timespec t{};
        // Counts the processor time of all threads of this process. SQLite works inside the
        // process and is included; PostgreSQL's server is not, so there the figure is the client's
        // share only.
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + t.tv_nsec / 1e9;
    }
    QElapsedTimer m_wall;
    double m_cpu;
};

// The wall-clock line comes from report; the line below it leaves engine and path blank but keeps
// their widths, so the columns stay aligned.
void reportGateway(const char *engine, const char *path, int n, const Times &gateway, const Times &floor)
{
    report(engine, path, n, gateway.wall, floor.wall);
    std::printf("%-10s %-14s processor time %8.3f s, floor %8.3f s, ratio %.2f\n", "", "", gateway.cpu, floor.cpu,
                gateway.cpu / floor.cpu);
}

// The schema can give more than one statement for the table, and they run in the order given.
void createCustomer(Db &db)
{
    for (const QString &sql : GetCreateTableSql(db.engine(), *FindTable(QStringLiteral("Customer"))))
        db.exec(sql);
}

// Customers from..to-1, inserted; their IDs are from+1..to.
Times gatewayInsert(Db &db, int from, int to)
{
    const Stopwatch timer;
    DbTransaction tx(db);
    RecordGateway gateway(db, QStringLiteral("Customer"));
    const RecordMapping<CustomerRow> &mapping = customerMapping();
    // Read once, so that all rows of a round get the same day and the clock is not asked per row.
    const QDate today = QDate::currentDate();
    for (int i = from; i < to; ++i) {
        // The new record comes first and the mapping writes over it, so that columns CustomerRow
        // does not have keep the record's values.
        Record r = gateway.newRecord(today);
        mapping.write(customerAt(i), r);
        gateway.insert(r);
    }
    tx.commit();
    // Read after the commit, so that the commit is part of the time.
    return timer.elapsed();
}

// Must run after gatewayInsert with the same range on a table filled from empty, since it relies
// on the IDs running on from 1.
Times gatewayUpdate(Db &db, int from, int to)
{
    const Stopwatch timer;
    DbTransaction tx(db);
    RecordGateway gateway(db, QStringLiteral("Customer"));
    const RecordMapping<CustomerRow> &mapping = customerMapping();
    for (qint64 id = from + 1; id <= to; ++id) {
        // The loaded record is used without a test, so each ID of the range has to exist.
        Record r = *gateway.load(id);
        CustomerRow row = mapping.read(r);
        changeCustomer(row);
        // Written back into the same record, which still holds the unmapped columns and the
        // LastDate as read that the update names.
        mapping.write(row, r);
        gateway.update(r);
    }
    tx.commit();
    return timer.elapsed();
}

// The floor: the same INSERT, SELECT and UPDATE (every column but ID; the key and LastDate as read
// in the WHERE), prepared once on the C API, values bound straight from the struct and the row read.
struct SqliteFloor {
    // Owns the connection and keeps it over all rounds; insert and update each prepare and
    // finalize their own statements.
    sqlite3 *h = nullptr;
    const TableDef &t = *FindTable(QStringLiteral("Customer"));
    QList<int> written;  // column positions but ID
    // Also the index of LastDate in the row that update reads, since it selects the columns in the
    // table's order.
    int lastDate = -1;

    explicit SqliteFloor(const QString &file)
    {
        sqlite3_open(file.toUtf8().constData(), &h);
        sqlite3_exec(h, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr);
        // SQLite's added functions belong to one connection, so they are registered on this one
        // before any of the schema's SQL runs.
        RegisterSqliteFunctions(h);
        for (const QString &sql : GetCreateTableSql(DbEngine::SQLite, t))
            sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        // The identity column is left out of written, so that SQLite numbers the rows itself, as
        // update expects.
        for (int i = 0; i < t.columns.size(); ++i) {
            if (!t.columns[i].isIdentity())
                written << i;
            if (t.columns[i].name == u"LastDate")
                lastDate = i;
        }
    }
    ~SqliteFloor() { sqlite3_close(h); }

    // The caller finalizes the statement. When preparing fails, the error is printed and the
    // result is null.
    sqlite3_stmt *prepare(const QString &sql) const
    {
        sqlite3_stmt *st = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v3(h, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(h));
        return st;
    }
    // Gives the names in the order of written, the same order in which bindRow lays out its
    // values.
    QString names() const
    {
        QStringList n;
        for (int c : written)
            n << SqlName(t.columns[c].name);
        return n.join(QStringLiteral(", "));
    }
    static QByteArray now()
    {
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    }
    static void bindText(sqlite3_stmt *st, int at, const QString &s)
    {
        // An empty text is stored as NULL, whether the QString is null or just empty.
        if (s.isEmpty())
            sqlite3_bind_null(st, at);
        else
            sqlite3_bind_text16(st, at, s.utf16(), int(s.size() * 2), SQLITE_STATIC);
    }
    // Binds a customer's written columns from position 1.
    void bindRow(sqlite3_stmt *st, const CustomerRow &r, const QByteArray &stamp) const
    {
        // The positions follow the Customer table's column order by hand, so a column added or
        // moved in the schema must be followed here. The null pointer holds the place of a column
        // that CustomerRow lacks. The texts take positions 1 to 14, the five numbers after them 15
        // to 19.
        const QString *texts[] = {&r.CustomerNo, &r.CustomerName, &r.Companny, &r.Person, &r.Title, &r.ZipCode,
                                  &r.Address0, &r.Address1, &r.Address2, &r.Tel, &r.Fax, nullptr, &r.eMail, &r.Memo};
        const int smalls[] = {r.Fix_0, r.Fix_1, r.Fix_2, r.Fix_3, r.Fix_4};
        int at = 1;
        for (const QString *text : texts) { // CustomerNo .. Memo, Portable NULL
            if (text)
                bindText(st, at++, *text);
            else
                sqlite3_bind_null(st, at++);
        }
        for (int v : smalls) // Fix_0 .. Fix_4
            sqlite3_bind_int(st, at++, v);
        sqlite3_bind_null(st, at++);          // Cycle
        sqlite3_bind_int(st, at++, r.Taxjob);
        sqlite3_bind_int(st, at++, r.TaxFrac);
        // Bound without a copy, as the row's texts are, so the caller must keep both the row and
        // stamp alive until the statement has run.
        sqlite3_bind_text(st, at++, stamp.constData(), int(stamp.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, at++, r.FirstClaim.raw());
        sqlite3_bind_null(st, at++);          // ZanClaim
        sqlite3_bind_null(st, at++);          // LastClaim
        bindText(st, at++, r.ClsCode);
        sqlite3_bind_double(st, at++, 100);   // SalesRate
        bindText(st, at++, r.EmpCode);
        sqlite3_bind_int(st, at++, r.ClaimCustID);
        sqlite3_bind_null(st, at++);          // Fix20
        sqlite3_bind_int(st, at++, r.Fix21);
        sqlite3_bind_int(st, at++, r.Fix22);
        sqlite3_bind_int(st, at++, r.Fix23);
        // Starts at position 35 and runs up to the last but one. With 50 written columns, 35 to 49
        // become NULL, and then 49 is bound again to 0 and 50 to Fix2Uses.
        while (at <= written.size() - 1)      // the spare columns up to FreeBol2
            sqlite3_bind_null(st, at++);
        sqlite3_bind_int(st, written.size() - 1, 0); // FreeBol2
        sqlite3_bind_int(st, written.size(), r.Fix2Uses ? 1 : 0);
    }

    Times insert(int from, int to) const
    {
        const Stopwatch timer;
        sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        QStringList marks;
        // One placeholder for each written column, so the count always fits names().
        for (qsizetype i = 0; i < written.size(); ++i)
            marks << QStringLiteral("?");
        sqlite3_stmt *st = prepare(QStringLiteral("INSERT INTO Customer (%1) VALUES (%2)").arg(names(), marks.join(u',')));
        for (int i = from; i < to; ++i) {
            // Row and stamp are named variables because their bytes are bound without a copy and
            // must last until sqlite3_step.
            const CustomerRow r = customerAt(i);
            const QByteArray stamp = now();
            bindRow(st, r, stamp);
            if (sqlite3_step(st) != SQLITE_DONE) {
                std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(h));
                break;
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        return timer.elapsed();
    }

    Times update(int from, int to) const
    {
        const Stopwatch timer;
        sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        QStringList all;
        // All columns in the table's order, ID included, so that a column's position in the schema
        // is also its position in the result and in row.
        for (const ColumnDef &c : t.columns)
            all << SqlName(c.name);
        sqlite3_stmt *select = prepare(QStringLiteral("SELECT %1 FROM Customer WHERE ID = ?").arg(all.join(QStringLiteral(", "))));
        QStringList sets;
        for (int c : written)
            sets << SqlName(t.columns[c].name) + QStringLiteral(" = ?");
        // IS NOT DISTINCT FROM counts two NULLs as equal, where = would match nothing. A row whose
        // LastDate is no longer the one read is not updated.
        sqlite3_stmt *update = prepare(QStringLiteral("UPDATE Customer SET %1 WHERE ID = ? AND LastDate IS NOT DISTINCT FROM ?")
                                           .arg(sets.join(QStringLiteral(", "))));
        const int memo = t.columnIndex(QStringLiteral("Memo"));
        const int firstClaim = t.columnIndex(QStringLiteral("FirstClaim"));
        const QString changedMemo = QStringLiteral("配達は午後");
        // The type tells which of the three values counts; the others may still hold something
        // from an earlier row.
        struct Cell {
            int type;
            qint64 i;
            double d;
            QString s;
        };
        // One row buffer for the whole run, overwritten by each ID.
        std::vector<Cell> row(t.columns.size());
        for (qint64 id = from + 1; id <= to; ++id) {
            // Read the whole row.
            sqlite3_bind_int64(select, 1, id);
            if (sqlite3_step(select) != SQLITE_ROW) {
                std::fprintf(stderr, "sqlite: no row %lld\n", id);
                break;
            }
            for (int c = 0; c < int(row.size()); ++c) {
                Cell &cell = row[c];
                // Asked before the value is fetched, because fetching it in another form can
                // convert it and leave the type undefined.
                cell.type = sqlite3_column_type(select, c);
                if (cell.type == SQLITE_INTEGER)
                    cell.i = sqlite3_column_int64(select, c);
                else if (cell.type == SQLITE_FLOAT)
                    cell.d = sqlite3_column_double(select, c);
                else if (cell.type == SQLITE_TEXT)
                    cell.s = QString(static_cast<const QChar *>(sqlite3_column_text16(select, c)),
                                     sqlite3_column_bytes16(select, c) / 2);
            }
            // Ends the read before the update runs. The texts were copied into row, since SQLite's
            // pointers are not valid after the reset.
            sqlite3_reset(select);
            // Change it and write every column back, naming the key and the stamp as read.
            const QString readStamp = row[lastDate].s;
            // Only the value changes and the type stays as read, which works because customerAt
            // gives every customer a memo. FirstClaim likewise is an integer already.
            row[memo].s = changedMemo;
            row[firstClaim].i += Currency::fromYen(100).raw();
            // Replaced only after the old stamp has been kept in readStamp, which the WHERE still
            // needs.
            row[lastDate].s = QString::fromLatin1(now());
            int at = 1;
            for (int c : written) {
                // Bound with the type it was read with, so that the columns not changed go back as
                // they were; the texts are not copied, so row must stay untouched until the
                // statement has run.
                const Cell &cell = row[c];
                if (cell.type == SQLITE_INTEGER)
                    sqlite3_bind_int64(update, at++, cell.i);
                else if (cell.type == SQLITE_FLOAT)
                    sqlite3_bind_double(update, at++, cell.d);
                else if (cell.type == SQLITE_TEXT)
                    sqlite3_bind_text16(update, at++, cell.s.utf16(), int(cell.s.size() * 2), SQLITE_STATIC);
                else
                    sqlite3_bind_null(update, at++);
            }
            // The key and the stamp take the two parameters after the written columns.
            sqlite3_bind_int64(update, at++, id);
            sqlite3_bind_text16(update, at++, readStamp.utf16(), int(readStamp.size() * 2), SQLITE_STATIC);
            // An UPDATE that matches no row also ends in SQLITE_DONE, so the count of changed rows
            // must be checked as well.
            if (sqlite3_step(update) != SQLITE_DONE || sqlite3_changes(h) != 1) {
                std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(h));
                break;
            }
            sqlite3_reset(update);
        }
        sqlite3_finalize(select);
        sqlite3_finalize(update);
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        return timer.elapsed();
    }
};

// The floor on PostgreSQL: the same statements prepared once through libpq, values as text, on a
// table of the same layout named CustomerFloor in the same database.
struct PgFloor {
    PGconn *conn = nullptr;
    // A copy and not a reference as in SqliteFloor, because the constructor renames the table in
    // it.
    TableDef t = *FindTable(QStringLiteral("Customer"));
    QList<int> written;
    int lastDate = -1;

    explicit PgFloor(const PgConnectParams &p)
    {
        // Renamed before the CREATE statements are made, so that the floor's table can stand
        // beside the gateway's Customer.
        t.name = QStringLiteral("CustomerFloor");
        conn = PQconnectdb(p.toConnInfo(true).toUtf8().constData());
        // Fixes the form in which this connection reads and writes dates, whatever the server's
        // default is.
        PQclear(PQexec(conn, "SET datestyle TO 'ISO, YMD'"));
        for (const QString &sql : GetCreateTableSql(DbEngine::PostgreSQL, t))
            check(PQexec(conn, sql.toUtf8().constData()), PGRES_COMMAND_OK);
        for (int i = 0; i < t.columns.size(); ++i) {
            if (!t.columns[i].isIdentity())
                written << i;
            if (t.columns[i].name == u"LastDate")
                lastDate = i;
        }
    }
    ~PgFloor() { PQfinish(conn); }

    // Takes over the result and clears it in either case, so callers must not use it afterwards;
    // that is why calls that need the rows do not go through here.
    bool check(PGresult *r, ExecStatusType expected) const
    {
        const bool ok = PQresultStatus(r) == expected;
        if (!ok)
            std::fprintf(stderr, "postgres: %s\n", PQresultErrorMessage(r));
        PQclear(r);
        return ok;
    }
    void prepare(const char *name, const QString &sql) const
    {
        // Given no parameter count or types, the server works them out from the statement.
        check(PQprepare(conn, name, sql.toUtf8().constData(), 0, nullptr), PGRES_COMMAND_OK);
    }
    static QByteArray now()
    {
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    }
    // A customer's written columns as texts (a null QByteArray is NULL), in the layout's order.
    std::vector<QByteArray> rowTexts(const CustomerRow &r, const QByteArray &stamp) const
    {
        // An empty text becomes a null QByteArray, which pointers turns into NULL, as bindText
        // does on SQLite.
        const auto text = [](const QString &s) { return s.isEmpty() ? QByteArray() : s.toUtf8(); };
        const auto number = [](qint64 v) { return QByteArray::number(v); };
        // The same hand-laid order as SqliteFloor's bindRow; both must follow the schema.
        std::vector<QByteArray> v = {text(r.CustomerNo), text(r.CustomerName), text(r.Companny), text(r.Person),
                                     text(r.Title), text(r.ZipCode), text(r.Address0), text(r.Address1),
                                     text(r.Address2), text(r.Tel), text(r.Fax), QByteArray(), text(r.eMail),
                                     text(r.Memo), number(r.Fix_0), number(r.Fix_1), number(r.Fix_2), number(r.Fix_3),
                                     number(r.Fix_4), QByteArray(), number(r.Taxjob), number(r.TaxFrac), stamp,
                                     number(r.FirstClaim.raw()), QByteArray(), QByteArray(), text(r.ClsCode),
                                     QByteArrayLiteral("100"), text(r.EmpCode), number(r.ClaimCustID), QByteArray(),
                                     number(r.Fix21), number(r.Fix22), number(r.Fix23)};
        // Leaves room for the last two columns: the list starts with 34 values, so with 50 written
        // columns it is filled with NULLs up to 48, and the two values below make 50.
        while (v.size() < std::size_t(written.size()) - 2) // the spare columns up to FreeBol2
            v.push_back(QByteArray());
        v.push_back(QByteArrayLiteral("0"));
        v.push_back(number(r.Fix2Uses ? 1 : 0));
        return v;
    }
    // The pointers lead into texts, which must stay alive and unchanged until the statement has
    // run.
    static std::vector<const char *> pointers(const std::vector<QByteArray> &texts)
    {
        std::vector<const char *> p;
        p.reserve(texts.size());
        for (const QByteArray &b : texts)
            p.push_back(b.isNull() ? nullptr : b.constData());
        return p;
    }

    Times insert(int from, int to) const
    {
        const Stopwatch timer;
        check(PQexec(conn, "BEGIN"), PGRES_COMMAND_OK);
        QStringList names;
        QStringList marks;
        for (int c : written) {
            names << SqlName(t.columns[c].name);
            // The size before the append gives the number, so the first mark is $1.
            marks << QStringLiteral("$%1").arg(marks.size() + 1);
        }
        prepare("ins", QStringLiteral("INSERT INTO CustomerFloor (%1) VALUES (%2)").arg(names.join(u','), marks.join(u',')));
        for (int i = from; i < to; ++i) {
            // Kept in a variable of its own, as p only points into it.
            const std::vector<QByteArray> texts = rowTexts(customerAt(i), now());
            const std::vector<const char *> p = pointers(texts);
            if (!check(PQexecPrepared(conn, "ins", int(p.size()), p.data(), nullptr, nullptr, 0), PGRES_COMMAND_OK))
                break;
        }
        // The connection lives through all rounds, and preparing "ins" again under a name still in
        // use would be refused.
        check(PQexec(conn, "DEALLOCATE ins"), PGRES_COMMAND_OK);
        check(PQexec(conn, "COMMIT"), PGRES_COMMAND_OK);
        return timer.elapsed();
    }

    Times update(int from, int to) const
    {
        const Stopwatch timer;
        check(PQexec(conn, "BEGIN"), PGRES_COMMAND_OK);
        QStringList all;
        // LastDate is fetched as text, so that the stamp can be sent back in the WHERE just as it
        // was read.
        for (const ColumnDef &c : t.columns)
            all << (c.name == u"LastDate" ? QStringLiteral("CAST(LastDate AS TEXT)") : SqlName(c.name));
        prepare("sel", QStringLiteral("SELECT %1 FROM CustomerFloor WHERE ID = $1").arg(all.join(u',')));
        QStringList sets;
        for (int c : written)
            sets << SqlName(t.columns[c].name) + QStringLiteral(" = $%1").arg(sets.size() + 1);
        // The key and the stamp are numbered after the SET list: with 50 written columns they are
        // $51 and $52. The list holds $ signs but no % marks, so the later arg calls find only
        // their own places.
        prepare("upd", QStringLiteral("UPDATE CustomerFloor SET %1 WHERE ID = $%2 AND LastDate IS NOT DISTINCT FROM $%3")
                           .arg(sets.join(u','))
                           .arg(written.size() + 1)
                           .arg(written.size() + 2));
        const int memo = t.columnIndex(QStringLiteral("Memo"));
        const int firstClaim = t.columnIndex(QStringLiteral("FirstClaim"));
        const QByteArray changedMemo = QStringLiteral("配達は午後").toUtf8();
        std::vector<QByteArray> row(t.columns.size());
        for (qint64 id = from + 1; id <= to; ++id) {
            const QByteArray key = QByteArray::number(id);
            const char *keyParam[] = {key.constData()};
            PGresult *r = PQexecPrepared(conn, "sel", 1, keyParam, nullptr, nullptr, 0);
            // A SELECT that finds nothing still reports success, so the number of rows is checked
            // too.
            if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) {
                std::fprintf(stderr, "postgres: no row %lld\n", id);
                PQclear(r);
                break;
            }
            // Keeps NULL and an empty text apart, and copies the bytes, since PQclear below frees
            // the result.
            for (int c = 0; c < int(row.size()); ++c)
                row[c] = PQgetisnull(r, 0, c) ? QByteArray() : QByteArray(PQgetvalue(r, 0, c), PQgetlength(r, 0, c));
            PQclear(r);
            const QByteArray readStamp = row[lastDate];
            row[memo] = changedMemo;
            // The values travel as text, so the sum is read as a number, raised in Currency's raw
            // unit and written as text again.
            row[firstClaim] = QByteArray::number(row[firstClaim].toLongLong() + Currency::fromYen(100).raw());
            row[lastDate] = now();
            std::vector<QByteArray> texts;
            texts.reserve(written.size() + 2);
            // In the order of the SET list's marks, with the key and the stamp as read after them.
            for (int c : written)
                texts.push_back(row[c]);
            texts.push_back(key);
            texts.push_back(readStamp);
            const std::vector<const char *> p = pointers(texts);
            r = PQexecPrepared(conn, "upd", int(p.size()), p.data(), nullptr, nullptr, 0);
            // An UPDATE that matches no row is still a success to libpq, so the count of affected
            // rows must be "1".
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK && QByteArray(PQcmdTuples(r)) == "1";
            if (!ok)
                std::fprintf(stderr, "postgres: %s\n", PQresultErrorMessage(r));
            PQclear(r);
            if (!ok)
                break;
        }
        check(PQexec(conn, "DEALLOCATE sel"), PGRES_COMMAND_OK);
        check(PQexec(conn, "DEALLOCATE upd"), PGRES_COMMAND_OK);
        check(PQexec(conn, "COMMIT"), PGRES_COMMAND_OK);
        return timer.elapsed();
    }
};

// Both gateways and floors take turns over five rounds of M/5 rows (each round one insert and one
// update transaction), so that both meet the machine in the same state.
template <typename Floor>
void gatewayRounds(Db &db, const Floor &floor, int m, Times &gwInsert, Times &gwUpdate, Times &floorInsert,
                   Times &floorUpdate)
{
    const int rounds = 5;
    for (int r = 0; r < rounds; ++r) {
        // Multiplied in 64 bits, as m * rounds could pass the range of int. The ranges join
        // without gap or overlap and cover all of m: for m = 12 they are 0-2, 2-4, 4-7, 7-9 and
        // 9-12, each end left out.
        const int from = int(qint64(m) * r / rounds);
        const int to = int(qint64(m) * (r + 1) / rounds);
        // The update comes second because it works on the rows this round's insert has just made.
        const auto viaGateway = [&] {
            gwInsert += gatewayInsert(db, from, to);
            gwUpdate += gatewayUpdate(db, from, to);
        };
        const auto viaFloor = [&] {
            floorInsert += floor.insert(from, to);
            floorUpdate += floor.update(from, to);
        };
        // The floor goes first in rounds 1 and 3, the gateway in 0, 2 and 4.
        if (r % 2) {
            viaFloor();
            viaGateway();
        } else {
            viaGateway();
            viaFloor();
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt's SQL drivers are plugins, which need the application object to be there.
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int m = argc > 2 ? std::atoi(argv[2]) : 200000;

    // Removed with all its files at the end of main, after the blocks below have closed their
    // databases.
    QTemporaryDir dir;
    // The program's paths and the floor in alternating turns, the best of three each: other work on
    // a shared machine only ever slows a turn.
    double layer = 1e9;
    // Starting values far above any real time in seconds, so that the first turn replaces them.
    double bulk = 1e9;
    double floor = 1e9;
    double manyFloor = 1e9;
    bool sameLines = true;
    {
        SqliteOptions o;
        o.create = true;
        auto db = Db::openFolder(dir.path(), o);
        // In the same folder as the data layer's database, so both meet the same disk.
        const QString floorFile = dir.filePath(QStringLiteral("floor.db"));
        // The floor creates its table without dropping an old one, so the file has to go first,
        // and with it the WAL and shared-memory files that belong to it. Removing a file that is
        // not there does no harm.
        const auto freshFloor = [&] {
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(floorFile + QLatin1String(suffix));
        };
        for (int turn = 0; turn < 3; ++turn) {
            // Each path and its floor, the path first in even turns.
            const auto pair = [&](const auto &path, const auto &itsFloor) {
                freshFloor();
                if (turn % 2) {
                    itsFloor();
                    path();
                } else {
                    path();
                    itsFloor();
                }
                // Compared after both have run, whichever went first. Once false it stays false,
                // and later turns skip the reading.
                sameLines = sameLines && sqliteLines(floorFile) == sqliteLines(db->fileName());
            };
            pair([&] { layer = std::min(layer, viaDataLayer(*db, n)); }, [&] { floor = std::min(floor, sqliteFloor(floorFile, n)); });
            // As many rows a statement as DbBulkInsert writes.
            pair([&] { bulk = std::min(bulk, viaBulkInsert(*db, n)); },
                 [&] { manyFloor = std::min(manyFloor, sqliteFloor(floorFile, n, 64)); });
        }
    }
    report("SQLite", "DbQuery", n, layer, floor);
    report("SQLite", "DbBulkInsert", n, bulk, manyFloor);
    if (!sameLines)
        std::fprintf(stderr, "sqlite: the floors' lines differ from the data layer's\n");

    {
        Times gwInsert, gwUpdate, floorInsert, floorUpdate;
        // The gateway's database gets a folder of its own, apart from the slip lines' database in
        // dir.
        QTemporaryDir gwDir;
        SqliteOptions o;
        o.create = true;
        auto db = Db::openFolder(gwDir.path(), o);
        // The table has to exist before the first round; SqliteFloor makes its own in its
        // constructor.
        createCustomer(*db);
        const SqliteFloor f(dir.filePath(QStringLiteral("floor-customer.db")));
        gatewayRounds(*db, f, m, gwInsert, gwUpdate, floorInsert, floorUpdate);
        reportGateway("SQLite", "Gateway insert", m, gwInsert, floorInsert);
        reportGateway("SQLite", "Gateway update", m, gwUpdate, floorUpdate);
    }

    // Without a server the PostgreSQL part is skipped and the SQLite results stand alone.
    if (const auto server = BenchPostgresServer()) {
        BenchPostgresDatabase pg(*server);
        const PgConnectParams &p = pg.params();
        double pgLayer = 1e9;
        double pgBulk = 1e9;
        double pgRowFloor = 1e9;
        double pgFloor = 1e9;
        qint64 rowFloorRows = 0;
        for (int turn = 0; turn < 3; ++turn) {
            pgRowFloor = std::min(pgRowFloor, postgresRowFloor(p, n));
            // Counted right here, because the data layer's paths below drop the same table.
            rowFloorRows = saleDetlRows(p);
            // DbBulkInsert and its floor one after the other, the floor first in odd turns.
            if (turn % 2)
                pgFloor = std::min(pgFloor, postgresFloor(p, n));
            {
                // In a block of its own, so that this connection is closed before the COPY floor
                // runs in even turns.
                auto db = Db::openPostgres(p);
                pgLayer = std::min(pgLayer, viaDataLayer(*db, n));
                pgBulk = std::min(pgBulk, viaBulkInsert(*db, n));
            }
            // The last turn is number 2, an even one, so the COPY floor is the last to write
            // SaleDetl and the count below is of its rows.
            if (turn % 2 == 0)
                pgFloor = std::min(pgFloor, postgresFloor(p, n));
        }
        // PostgreSQL's paths are compared by their row counts only, not line by line as on SQLite.
        if (rowFloorRows != n || saleDetlRows(p) != n)
            std::fprintf(stderr, "postgres: the floors wrote %lld and %lld rows, not %d\n", qlonglong(rowFloorRows),
                         qlonglong(saleDetlRows(p)), n);
        report("PostgreSQL", "DbQuery", n, pgLayer, pgRowFloor);
        report("PostgreSQL", "DbBulkInsert", n, pgBulk, pgFloor);
        {
            Times gwInsert, gwUpdate, floorInsert, floorUpdate;
            auto db = Db::openPostgres(p);
            createCustomer(*db);
            // Uses the same database as the gateway, over a connection of its own; it is declared
            // after db and so closed before it.
            const PgFloor f(p);
            gatewayRounds(*db, f, m, gwInsert, gwUpdate, floorInsert, floorUpdate);
            reportGateway("PostgreSQL", "Gateway insert", m, gwInsert, floorInsert);
            reportGateway("PostgreSQL", "Gateway update", m, gwUpdate, floorUpdate);
        }
    }
    // The exit status is 0 even when lines or counts differ; such differences show only on stderr.
    return 0;
}
