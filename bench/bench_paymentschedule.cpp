// The payment schedule over many statements and the saving of many paid marks at once, each next
// to its floor: the schedule's SELECT read into memory, and one UPDATE of the same rows, checked to
// mark the same statements. Program and floor run in alternating turns, the best of three of each
// counting; every turn of the save starts from the statements as filled (the marks of the turn
// before undone outside the clock).
// Usage: bench_paymentschedule [suppliers] [marks]   (default 10,000 suppliers x 12 months =
// 120,000 statements, 5,000 marks). PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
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

#include <cstdio>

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

void measure(const char *engine, Db &db, int marks)
{
    const auto floorRead = [&] {
        // The schedule's own statement.
        DbQuery q(db, QStringLiteral(
                          "SELECT M.ID, M.SupplierID, M.SihaDate, M.SimeDate, S.SupplierName, M.ZenClaim, M.ConMoney, "
                          "M.ConTotal, M.ConClaim, M.MoutFlg, H.HowtoNo, H.Bunrui, H.HowtoName "
                          "FROM BuysClMat M LEFT JOIN Supplier S ON S.ID = M.SupplierID "
                          "LEFT JOIN HowToTo H ON H.HowtoNo = S.Fix_4 WHERE COALESCE(M.MoutFlg, 0) = 0 "
                          "ORDER BY M.SihaDate, M.SupplierID, M.SimeDate, M.ID"));
        q.exec();
        int n = 0;
        while (q.next()) {
            q.int64(0);
            q.date(2);
            q.money(7);
            ++n;
        }
        return n;
    };
    floorRead(); // warms the engine's cache for both
    int floorRows = 0;
    QList<ScheduleRow> rows;
    const TurnTimes schedule = BestOfAlternatingTurns([&] { rows = LoadPaymentSchedule(db, QDate(2024, 1, 1), 0, false); },
                                                      [&] { floorRows = floorRead(); });
    if (rows.size() != floorRows)
        std::fprintf(stderr, "%s: the schedule holds %lld rows, not %d\n", engine, qlonglong(rows.size()), floorRows);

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
    QStringList placeholders(ids.size(), QStringLiteral("?"));
    const QString floorUpdate =
        QStringLiteral("UPDATE BuysClMat SET MoutFlg = 1 WHERE ID IN (%1)").arg(placeholders.join(u','));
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
                DbTransaction tx(db);
                DbQuery q(db, floorUpdate);
                for (int i = 0; i < ids.size(); ++i)
                    q.bind(i, ids[i]);
                q.exec();
                tx.commit();
            });
            unmark(floorMarked);
            return s;
        });
    if (marked != floorMarked || paidIds(db) != before)
        std::fprintf(stderr, "%s: the floor marks other statements than the program\n", engine);

    std::printf("%-10s %lld statements listed, %d marks\n", engine, qlonglong(rows.size()), marks);
    line(engine, "schedule (unpaid, all suppliers)", schedule.program, schedule.floor);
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
