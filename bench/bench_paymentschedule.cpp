// The payment schedule over many statements and the saving of many paid marks at once, each next
// to its floor on the engine's own interface (the sqlite3 C interface on the program's connection,
// libpq on a connection of its own): the schedule's SELECT with every row made into a row of typed
// fields, checked to give the program's rows key by key; and the marks written in one transaction
// (SQLite: one prepared UPDATE stepped for each statement; PostgreSQL: one UPDATE of an array of
// IDs), checked to mark the same statements. Program and floor run in alternating turns, the best
// of three of each counting; every turn of the save starts from the statements as filled (the
// marks of the turn before undone outside the clock).
// Usage: bench_paymentschedule [suppliers] [marks]   (default 10,000 suppliers x 12 months =
// 120,000 statements, 5,000 marks). PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "FloorValues.h"
#include "PreparedFloor.h"
#include "Turns.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "ledger/IssuedClosings.h"
#include "purchasing/PaymentStatements.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void fill(Db &db, int suppliers)
{
    DbTransaction tx(db);
    {
        DbBulkInsert bulk(db, QStringLiteral("Supplier"),
                          {QStringLiteral("SupplierNo"), QStringLiteral("SupplierName"), QStringLiteral("Fix_4"),
                           QStringLiteral("FirstClaim")});
        for (int i = 0; i < suppliers; ++i)
            bulk.addRow(QStringLiteral("S%1").arg(i, 7, 10, QChar(u'0')), QStringLiteral("仕入先 %1").arg(i), 201 + i % 3,
                        Currency());
        bulk.finish();
    }
    DbBulkInsert bulk(db, QStringLiteral("BuysClMat"),
                      {QStringLiteral("SupplierID"), QStringLiteral("SimeDate"), QStringLiteral("SihaDate"),
                       QStringLiteral("ZenClaim"), QStringLiteral("ConMoney"), QStringLiteral("Kurikosi"),
                       QStringLiteral("ConPrice"), QStringLiteral("ConTax"), QStringLiteral("ConTotal"),
                       QStringLiteral("ConClaim"), QStringLiteral("MoutFlg")});
    for (int i = 0; i < suppliers; ++i)
        for (int m = 1; m <= 12; ++m) {
            const QDate closing = QDate(2024, m, 1).addMonths(1).addDays(-1);
            bulk.addRow(qint64(i + 1), closing, closing.addMonths(1), Currency::fromYen(10000), Currency::fromYen(5000),
                        Currency::fromYen(5000), Currency::fromYen(20000), Currency::fromYen(2000),
                        Currency::fromYen(22000), Currency::fromYen(27000), m <= 6);
        }
    bulk.finish();
    tx.commit();
}

void line(const char *engine, const char *what, double layer, double floor)
{
    std::printf("%-10s %-34s %9.4f s   floor %9.4f s   ratio %7.2f\n", engine, what, layer, floor, layer / floor);
}

// The statements marked paid.
QList<qint64> paidIds(Db &db)
{
    QList<qint64> ids;
    DbQuery q(db, QStringLiteral("SELECT ID FROM BuysClMat WHERE COALESCE(MoutFlg, 0) = 1 ORDER BY ID"));
    q.exec();
    while (q.next())
        ids << q.int64(0);
    return ids;
}

using namespace floors;

// The floor's statements: the schedule (unpaid statements of all suppliers, by payment date,
// supplier, closing date and ID); one statement marked paid (SQLite, run once for each); the
// statements of an array marked paid (PostgreSQL).
const char *const kScheduleSql =
    "SELECT M.ID, M.SupplierID, M.SihaDate, M.SimeDate, S.SupplierName, M.ZenClaim, M.ConMoney, M.ConTotal, "
    "M.ConClaim, M.MoutFlg, H.HowtoNo, H.Bunrui, H.HowtoName "
    "FROM BuysClMat M LEFT JOIN Supplier S ON S.ID = M.SupplierID LEFT JOIN HowToTo H ON H.HowtoNo = S.Fix_4 "
    "WHERE COALESCE(M.MoutFlg, 0) = 0 ORDER BY M.SihaDate, M.SupplierID, M.SimeDate, M.ID";
const char *const kMarkOneSql = "UPDATE BuysClMat SET MoutFlg = 1 WHERE ID = $1";
const char *const kMarkAllSql = "UPDATE BuysClMat SET MoutFlg = 1 WHERE ID = ANY($1::bigint[])";
enum FloorStatement { Schedule, MarkOne, MarkAll };

// A row of the floor's schedule: the fields the program's row holds, made from the engine's
// values (SQLite's own kinds; PostgreSQL's texts).
struct FloorScheduleRow {
    qint64 id = 0, supplier = 0;
    QDate due, closing;
    QString name;
    qint64 carried = 0, paidIn = 0, total = 0, claim = 0;
    bool done = false;
    QString method;
};

// The usual payment method's class word, unless it is a 300s method or has no name.
QString methodOf(qint64 code, const QString &word, bool named)
{
    return !(code >= 300 && code <= 399) && named ? word : QString();
}

std::vector<FloorScheduleRow> sqliteSchedule(sqlite3_stmt *st)
{
    std::vector<FloorScheduleRow> rows;
    const auto text = [st](int c) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
    };
    const auto day = [st](int c) {
        return IsoDayOfText(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        FloorScheduleRow &r = rows.emplace_back();
        r.id = sqlite3_column_int64(st, 0);
        r.supplier = sqlite3_column_int64(st, 1);
        r.due = day(2);
        r.closing = day(3);
        r.name = text(4);
        r.carried = sqlite3_column_int64(st, 5);
        r.paidIn = sqlite3_column_int64(st, 6);
        r.total = sqlite3_column_int64(st, 7);
        r.claim = sqlite3_column_int64(st, 8);
        r.done = sqlite3_column_int64(st, 9) != 0;
        if (sqlite3_column_type(st, 10) != SQLITE_NULL)
            r.method = methodOf(sqlite3_column_int64(st, 10), text(11), sqlite3_column_bytes(st, 12) > 0);
    }
    sqlite3_reset(st);
    return rows;
}

std::vector<FloorScheduleRow> serverSchedule(Floor &floor)
{
    std::vector<FloorScheduleRow> rows;
    floor.scan(Schedule, {}, [&](const QList<QByteArrayView> &v) {
        FloorScheduleRow &r = rows.emplace_back();
        r.id = WholeOfText(v[0]);
        r.supplier = WholeOfText(v[1]);
        r.due = IsoDayOfText(v[2].data(), v[2].size());
        r.closing = IsoDayOfText(v[3].data(), v[3].size());
        r.name = QString::fromUtf8(v[4]);
        r.carried = WholeOfText(v[5]);
        r.paidIn = WholeOfText(v[6]);
        r.total = WholeOfText(v[7]);
        r.claim = WholeOfText(v[8]);
        r.done = WholeOfText(v[9]) != 0;
        // libpq's NULL: an empty text.
        if (!v[10].isEmpty())
            r.method = methodOf(WholeOfText(v[10]), QString::fromUtf8(v[11]), !v[12].isEmpty());
    });
    return rows;
}

bool sameSchedule(const QList<ScheduleRow> &program, const std::vector<FloorScheduleRow> &floor)
{
    if (size_t(program.size()) != floor.size())
        return false;
    for (size_t i = 0; i < floor.size(); ++i) {
        const ScheduleRow &p = program[qsizetype(i)];
        const FloorScheduleRow &f = floor[i];
        if (p.ID != f.id || p.partnerId != f.supplier || p.SihaDate != f.due || p.SimeDate != f.closing ||
            p.partnerName != f.name || p.ZenClaim.raw() != f.carried || p.payments.raw() != f.paidIn ||
            p.ConTotal.raw() != f.total || p.ConClaim.raw() != f.claim || p.done != f.done || p.method != f.method)
            return false;
    }
    return true;
}

void measure(const char *engine, Db &db, int marks)
{
    // The floor on the engine's own interface: the sqlite3 C interface on the program's connection,
    // libpq on a connection of its own.
    const std::unique_ptr<Floor> floor = FloorOf(db);
    sqlite3_stmt *schedule = nullptr, *markOne = nullptr;
    if (db.isSqlite()) {
        sqlite3 *h = db.sqliteHandle();
        if (sqlite3_prepare_v2(h, kScheduleSql, -1, &schedule, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(h, QByteArray(kMarkOneSql).replace("$1", "?").constData(), -1, &markOne, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "%s: %s\n", engine, sqlite3_errmsg(h));
    } else {
        floor->prepare(Schedule, kScheduleSql, 0);
        floor->prepare(MarkAll, kMarkAllSql, 1);
    }
    const auto floorRead = [&] { return schedule ? sqliteSchedule(schedule) : serverSchedule(*floor); };
    floorRead(); // warms the engine's cache for both
    std::vector<FloorScheduleRow> floorRows;
    QList<ScheduleRow> rows;
    const TurnTimes scheduleTimes = BestOfAlternatingTurns(
        [&] { rows = LoadPaymentSchedule(db, QDate(2024, 1, 1), 0, false); }, [&] { floorRows = floorRead(); });
    if (!sameSchedule(rows, floorRows))
        std::fprintf(stderr, "%s: the floor's schedule (%lld rows) is not the program's (%lld rows)\n", engine,
                     qlonglong(floorRows.size()), qlonglong(rows.size()));

    // The first `marks` statements of the schedule marked paid, and after each turn unmarked again.
    QList<qint64> ids;
    for (int i = 0; i < marks; ++i)
        ids << rows[i].ID;
    const QList<qint64> before = paidIds(db);
    QList<qint64> marked, floorMarked;
    const auto unmark = [&](QList<qint64> &seen) {
        if (seen.isEmpty())
            seen = paidIds(db);
        DbTransaction tx(db);
        DbQuery q(db, QStringLiteral("UPDATE BuysClMat SET MoutFlg = 0 WHERE ID = ?"));
        for (qint64 id : ids)
            q.bind(0, id).exec();
        tx.commit();
    };
    // SQLite: the statements to mark in the order of their IDs, so that the UPDATEs walk the table
    // once from its start. PostgreSQL: the statements to mark as one array parameter.
    QList<qint64> sortedIds = ids;
    std::sort(sortedIds.begin(), sortedIds.end());
    QByteArray idArray = "{";
    for (int i = 0; i < ids.size(); ++i)
        idArray += (i ? "," : "") + QByteArray::number(ids[i]);
    idArray += '}';
    const TurnTimes save = BestOfAlternatingTurns(
        [&] {
            ClosingMarks m(db, PaymentSide());
            m.noteListRead();
            m.lock();
            for (qint64 id : ids)
                m.toggle(id, false);
            const double s = TimedSeconds([&] { m.save(); });
            unmark(marked);
            return s;
        },
        [&] {
            const double s = TimedSeconds([&] {
                floor->exec("BEGIN");
                if (markOne) {
                    // One prepared UPDATE, stepped once for each statement.
                    for (qint64 id : sortedIds) {
                        sqlite3_bind_int64(markOne, 1, id);
                        if (sqlite3_step(markOne) != SQLITE_DONE)
                            std::fprintf(stderr, "%s: %s\n", engine, sqlite3_errmsg(db.sqliteHandle()));
                        sqlite3_reset(markOne);
                    }
                } else {
                    floor->run(MarkAll, {idArray});
                }
                floor->exec("COMMIT");
            });
            unmark(floorMarked);
            return s;
        });
    if (marked != floorMarked || paidIds(db) != before)
        std::fprintf(stderr, "%s: the floor marks other statements than the program\n", engine);
    sqlite3_finalize(schedule);
    sqlite3_finalize(markOne);

    std::printf("%-10s %lld statements listed, %d marks\n", engine, qlonglong(rows.size()), marks);
    line(engine, "schedule (unpaid, all suppliers)", scheduleTimes.program, scheduleTimes.floor);
    line(engine, "save marks in one transaction", save.program, save.floor);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int suppliers = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
    const int marks = std::min(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5000, suppliers * 6);

    QTemporaryDir dir;
    FillAndMeasureOnEachEngine(
        dir.path(), [&](Db &db) { fill(db, suppliers); },
        [&](const char *engine, Db &db) { measure(engine, db, marks); }, false);
    return 0;
}
