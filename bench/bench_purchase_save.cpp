// Saving purchase slips: N slips (default 100,000) of 5 food lines each, tax per slip, over 2,000
// foods with stock keeping on, each slip saved on its own through the purchase slip service (checks,
// supplier lock, number, header, lines, tax lines, purchase movements, last prices, one
// transaction). The floor inserts the same header, line, tax-line and movement rows with
// DbBulkInsert in one transaction. Usage: bench_purchase_save [N]
// PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "purchasing/PurchaseSlipService.h"
#include "purchasing/PurchaseState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kFoods = 2000;
constexpr int kSuppliers = 100;
constexpr int kLinesPerSlip = 5;

struct Registers {
    QList<qint64> suppliers;
    QList<int> foods;
    QList<double> contents;
};

Registers prepare(Db &db)
{
    CreateOrUpgradeDatabase(db);
    Registers r;
    DbTransaction tx(db);
    DbQuery s(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName, Fix_0, Taxjob, TaxFrac) "
                                 "VALUES (?, ?, 2, 1, 0) RETURNING ID"));
    for (int i = 1; i <= kSuppliers; ++i) {
        s.bind(0, QStringLiteral("S%1").arg(i)).bind(1, QStringLiteral("仕入先 %1").arg(i));
        if (s.first())
            r.suppliers << s.int64(0);
        s.finish();
    }
    DbQuery f(db, QStringLiteral("INSERT INTO FoodsPri (SupplierID, FoodsNo, FoodsName, Number, Unit, Price, Taxation, "
                                 "SiireUnit) VALUES (?, ?, ?, ?, 'g', ?, ?, '袋') RETURNING ID"));
    for (int i = 1; i <= kFoods; ++i) {
        const double contents = (i % 4 == 0) ? 0.333 : 1000;
        f.bind(0, r.suppliers[i % kSuppliers])
            .bind(1, QStringLiteral("F%1").arg(i))
            .bind(2, QStringLiteral("材料 %1").arg(i))
            .bind(3, contents)
            .bind(4, Currency::fromYen(100 + i % 900))
            .bind(5, QString::fromUtf16(i % 3 ? TaxClassStandard : TaxClassReduced));
        if (f.first()) {
            r.foods << f.integer(0);
            r.contents << contents;
        }
        f.finish();
    }
    DbQuery(db, QStringLiteral("UPDATE FoundInfo SET StockFlg = ?")).bind(0, true).exec();
    tx.commit();
    return r;
}

// Slip i: its supplier, dates and five lines, with the figures worked out.
PurchaseSlipEdit slipAt(int i, const Registers &r)
{
    PurchaseSlipEdit edit;
    SireMastRow &h = edit.slip.head;
    h.Card = QString::fromUtf16(i % 4 ? PurchaseCard::Received : PurchaseCard::Ordered);
    h.SupplierID = r.suppliers[i % r.suppliers.size()];
    h.SiireDate = QDate(2025, 1, 1).addDays(i % 365);
    h.HachuDate = h.SiireDate.addDays(-1);
    h.SimeDate = QDate(h.SiireDate.year(), h.SiireDate.month(), h.SiireDate.daysInMonth());
    h.SihaDate = h.SimeDate.addMonths(1);
    h.Fix_0 = 2;
    h.Taxjob = PurchaseTaxMode::PerSlip;
    for (int k = 0; k < kLinesPerSlip; ++k) {
        SireDetlRow l;
        l.ItemNo = k + 1;
        const int index = int((quint64(i) * 5 + k) * 2654435761u % quint64(r.foods.size()));
        l.FoodsID = r.foods[index];
        l.Contents = r.contents[index];
        l.Number = 1 + (i + k) % 3;
        l.Kenpin = i % 4 != 0;
        l.Price = Currency::fromYen(100 + l.FoodsID % 900);
        l.JunPrice = l.Price;
        l.Taxation = QString::fromUtf16(l.FoodsID % 3 ? TaxClassStandard : TaxClassReduced);
        edit.slip.lines << l;
    }
    PurchaseTaxContext context;
    context.taxMode = h.Taxjob;
    context.closingDate = h.SimeDate;
    h.setTotals(CalcPurchaseSlip(edit.slip.lines, context));
    return edit;
}

double viaService(Db &db, int n, const Registers &r)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        PurchaseSlipEdit edit = slipAt(i, r);
        if (!SavePurchaseSlip(db, edit)) {
            std::fprintf(stderr, "slip %d was not saved\n", i);
            return -1;
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

// The same rows inserted in bulk, worked out before the clock starts.
double viaBulk(Db &db, int n, const Registers &r)
{
    QList<PurchaseSlipEdit> slips;
    slips.reserve(n);
    for (int i = 0; i < n; ++i) {
        slips << slipAt(i, r);
        slips.back().slip.head.ID = i + 1;
        slips.back().slip.head.SiireNo = i + 1;
    }
    QElapsedTimer timer;
    timer.start();
    DbTransaction tx(db);
    {
        DbBulkInsert heads(db, QStringLiteral("SireMast"),
                           {QStringLiteral("ID"), QStringLiteral("SiireNo"), QStringLiteral("Card"),
                            QStringLiteral("SupplierID"), QStringLiteral("HachuDate"), QStringLiteral("SiireDate"),
                            QStringLiteral("Fix_0"), QStringLiteral("Taxjob"), QStringLiteral("SimeDate"),
                            QStringLiteral("SihaDate"), QStringLiteral("SumTotal"), QStringLiteral("Tax"),
                            QStringLiteral("Total"), QStringLiteral("DNumber"), QStringLiteral("KNumber"),
                            QStringLiteral("JunTotal"), QStringLiteral("SumPrice1"), QStringLiteral("SumPrice2"),
                            QStringLiteral("SumPrice3"), QStringLiteral("Tax1"), QStringLiteral("Tax2")});
        for (const PurchaseSlipEdit &e : slips) {
            const SireMastRow &h = e.slip.head;
            heads.addRow(h.ID, h.SiireNo, h.Card, h.SupplierID, h.HachuDate, h.SiireDate, h.Fix_0, h.Taxjob,
                         h.SimeDate, h.SihaDate, h.SumTotal, h.Tax, h.Total, h.DNumber, h.KNumber, h.JunTotal,
                         h.SumPrice1, h.SumPrice2, h.SumPrice3, h.Tax1, h.Tax2);
        }
        heads.finish();
    }
    {
        DbBulkInsert lines(db, QStringLiteral("SireDetl"),
                           {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"),
                            QStringLiteral("Number"), QStringLiteral("Kenpin"), QStringLiteral("Price"),
                            QStringLiteral("SubTotal"), QStringLiteral("Henpin"), QStringLiteral("Waribiki"),
                            QStringLiteral("JunPrice"), QStringLiteral("Taxation")});
        for (const PurchaseSlipEdit &e : slips) {
            for (const SireDetlRow &l : e.slip.lines)
                lines.addRow(e.slip.head.ID, l.ItemNo, l.FoodsID, l.Number, l.Kenpin, l.Price, l.SubTotal, l.Henpin,
                             l.Waribiki, l.JunPrice, l.Taxation);
        }
        lines.finish();
        DbBulkInsert taxes(db, QStringLiteral("SireDetl"),
                           {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("Price"),
                            QStringLiteral("SubTotal")});
        for (const PurchaseSlipEdit &e : slips) {
            const SireMastRow &h = e.slip.head;
            taxes.addRow(h.ID, 9111, h.SumPrice1 + h.SumPrice2, h.Tax1 + h.Tax2);
            taxes.addRow(h.ID, 9112, h.SumPrice1, h.Tax1);
            taxes.addRow(h.ID, 9113, h.SumPrice2, h.Tax2);
        }
        taxes.finish();
    }
    {
        DbBulkInsert moves(db, QStringLiteral("Stockfoods"),
                           {QStringLiteral("Card"), QStringLiteral("CardID"), QStringLiteral("ItemNo"),
                            QStringLiteral("WillDate"), QStringLiteral("DueDate"), QStringLiteral("FoodsID"),
                            QStringLiteral("NumberL"), QStringLiteral("NumberR"), QStringLiteral("Pros"),
                            QStringLiteral("OutInFlag"), QStringLiteral("CardNo")});
        for (const PurchaseSlipEdit &e : slips)
            for (const StockMove &m : PurchaseMovesOf(e.slip.head, e.slip.lines))
                moves.addRow(QStringLiteral("2"), e.slip.head.ID, m.ItemNo, m.WillDate, m.DueDate, m.FoodsID,
                             m.NumberL, m.NumberR, m.Pros, m.OutInFlag, m.CardNo);
        moves.finish();
    }
    tx.commit();
    return timer.nsecsElapsed() / 1e9;
}

qint64 rowCount(Db &db, const char *table)
{
    DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table)));
    return q.first() ? q.int64(0) : 0;
}

void measure(const char *engine, Db &serviceDb, Db &floorDb, int n)
{
    const Registers r = prepare(serviceDb);
    const double service = viaService(serviceDb, n, r);
    const Registers rf = prepare(floorDb);
    const double floor = viaBulk(floorDb, n, rf);
    std::printf("%-10s slips %7d  service %8.2f s (%8.0f slips/s, %lld lines, %lld movements)  "
                "bulk floor %7.2f s (%9.0f slips/s, %lld lines)  ratio %.1f\n",
                engine, n, service, n / service, static_cast<long long>(rowCount(serviceDb, "SireDetl")),
                static_cast<long long>(rowCount(serviceDb, "Stockfoods")), floor, n / floor,
                static_cast<long long>(rowCount(floorDb, "SireDetl")), service / floor);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    {
        QTemporaryDir serviceDir;
        QTemporaryDir floorDir;
        SqliteOptions o;
        o.create = true;
        auto serviceDb = Db::openFolder(serviceDir.path(), o);
        auto floorDb = Db::openFolder(floorDir.path(), o);
        measure("SQLite", *serviceDb, *floorDb, n);
    }
    if (!qEnvironmentVariableIsEmpty("MENSALTO_TEST_PG")) {
        PgConnectParams server = PgConnectParams::fromConnInfo(qEnvironmentVariable("MENSALTO_TEST_PG"));
        if (server.database.isEmpty())
            server.database = QStringLiteral("postgres");
        const QString name = QStringLiteral("mt_bench_purchase_%1").arg(QCoreApplication::applicationPid());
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
            auto serviceDb = Db::openPostgres(p);
            auto floorDb = Db::openPostgres(pf);
            measure("PostgreSQL", *serviceDb, *floorDb, n);
        }
        auto admin = Db::openPostgres(server);
        admin->exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
        admin->exec(QStringLiteral("DROP DATABASE %1_floor WITH (FORCE)").arg(name));
    }
    return 0;
}
