// The closing runs of both sides: N partners (default 10,000) with a month of credit slips, 10 slips
// of 3 lines each per partner (300,000 lines), taxed on the closing, and a payment each. The run lists
// the open groups and issues every one through the closing engine (run lock, partner lock, re-check,
// previous closing, lines, payments, one transaction per closing): customer invoices, then supplier
// payment statements. The floor is one GROUP BY over the same slip lines.
// Usage: bench_claimclosing [N]

#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "purchasing/SireClaimClosing.h"
#include "sales/ClaimClosing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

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

void fillSales(Db &db, int customers)
{
    DbTransaction tx(db);
    DbQuery goods(db, QStringLiteral("INSERT INTO CostMast (CostNo, CostName, Unit, Taxation, GoodsNo) VALUES (?, ?, '皿', ?, ?)"));
    for (int g = 1; g <= kItems; ++g)
        goods.bind(0, g).bind(1, QStringLiteral("メニュー %1").arg(g)).bind(2, classOf(g)).bind(3, g).exec();
    DbQuery customer(db, QStringLiteral("INSERT INTO Customer (ID, CustomerNo, CustomerName, Fix_0, Fix_1, Taxjob, TaxFrac, "
                                        "FirstClaim) VALUES (?, ?, ?, 2, 31, 2, 0, ?)"));
    DbQuery slip(db, QStringLiteral("INSERT INTO SaleMast (ID, SalesNo, Card, CustomerID, SalesDate, Fix_0, TaxJob, SimeDate, "
                                    "SihaDate, SumTotal) VALUES (?, ?, '売上', ?, ?, 2, 2, ?, ?, ?)"));
    DbQuery line(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, GoodsNo, CostNo, Number, Price, SubTotal, Taxation) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    DbQuery receipt(db, QStringLiteral("INSERT INTO MInnMast (CardNo, MInnDate, CustomerID, SumMoney, Howto100) "
                                       "VALUES (?, ?, ?, ?, ?)"));
    qint64 slipId = 0;
    for (int c = 1; c <= customers; ++c) {
        customer.bind(0, c).bind(1, QStringLiteral("C%1").arg(c)).bind(2, QStringLiteral("得意先 %1").arg(c))
            .bind(3, Currency::fromYen(1000 * (c % 7))).exec();
        for (int s = 0; s < kSlipsPerPartner; ++s) {
            ++slipId;
            Currency total;
            for (int l = 1; l <= kLinesPerSlip; ++l) {
                const int g = 1 + int((slipId * 7 + l * 13) % kItems);
                const Currency price = Currency::fromYen(100 + g);
                total += price * 2;
                line.bind(0, slipId).bind(1, l).bind(2, g).bind(3, g).bind(4, 2.0).bind(5, price).bind(6, price * 2)
                    .bind(7, classOf(g)).exec();
            }
            slip.bind(0, slipId).bind(1, slipId).bind(2, c).bind(3, QDate(2024, 10, 1 + s * 3)).bind(4, kClosing)
                .bind(5, kDue).bind(6, total).exec();
        }
        receipt.bind(0, c).bind(1, QDate(2024, 10, 15)).bind(2, c).bind(3, Currency::fromYen(500))
            .bind(4, Currency::fromYen(500)).exec();
    }
    tx.commit();
}

void fillPurchases(Db &db, int suppliers)
{
    DbTransaction tx(db);
    DbQuery food(db, QStringLiteral("INSERT INTO FoodsPri (ID, FoodsName, SiireUnit, Taxation) VALUES (?, ?, 'kg', ?)"));
    for (int f = 1; f <= kItems; ++f)
        food.bind(0, f).bind(1, QStringLiteral("材料 %1").arg(f)).bind(2, classOf(f)).exec();
    DbQuery supplier(db, QStringLiteral("INSERT INTO Supplier (ID, SupplierNo, SupplierName, Fix_0, Fix_1, Taxjob, TaxFrac, "
                                        "FirstClaim) VALUES (?, ?, ?, 2, 31, 2, 0, ?)"));
    DbQuery slip(db, QStringLiteral("INSERT INTO SireMast (ID, SiireNo, Card, SupplierID, SiireDate, Fix_0, Taxjob, SimeDate, "
                                    "SihaDate, SumTotal) VALUES (?, ?, '入荷', ?, ?, 2, 2, ?, ?, ?)"));
    DbQuery line(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, Price, SubTotal, Taxation) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    DbQuery payment(db, QStringLiteral("INSERT INTO MOutMast (CardNo, MOutDate, SupplierID, SumMoney, Howto100) "
                                       "VALUES (?, ?, ?, ?, ?)"));
    qint64 slipId = 0;
    for (int s = 1; s <= suppliers; ++s) {
        supplier.bind(0, s).bind(1, QStringLiteral("S%1").arg(s)).bind(2, QStringLiteral("仕入先 %1").arg(s))
            .bind(3, Currency::fromYen(1000 * (s % 7))).exec();
        for (int k = 0; k < kSlipsPerPartner; ++k) {
            ++slipId;
            Currency total;
            for (int l = 1; l <= kLinesPerSlip; ++l) {
                const int f = 1 + int((slipId * 7 + l * 13) % kItems);
                const Currency price = Currency::fromYen(100 + f);
                total += price * 2;
                line.bind(0, slipId).bind(1, l).bind(2, f).bind(3, 2.0).bind(4, price).bind(5, price * 2)
                    .bind(6, classOf(f)).exec();
            }
            slip.bind(0, slipId).bind(1, slipId).bind(2, s).bind(3, QDate(2024, 10, 1 + k * 3)).bind(4, kClosing)
                .bind(5, kDue).bind(6, total).exec();
        }
        payment.bind(0, s).bind(1, QDate(2024, 10, 15)).bind(2, s).bind(3, Currency::fromYen(500))
            .bind(4, Currency::fromYen(500)).exec();
    }
    tx.commit();
}

double floorSeconds(Db &db, const QString &mast, const QString &detl, const QString &partner, int partners)
{
    QElapsedTimer timer;
    timer.start();
    DbQuery q(db, QStringLiteral("SELECT M.%1, M.SimeDate, M.SihaDate, SUM(D.SubTotal), COUNT(*) FROM %2 M "
                                 "JOIN %3 D ON D.ID = M.ID WHERE M.SimeDate <= ? GROUP BY M.%1, M.SimeDate, M.SihaDate")
                      .arg(partner, mast, detl));
    q.bind(0, kClosing).exec();
    int rows = 0;
    while (q.next())
        ++rows;
    if (rows != partners)
        std::fprintf(stderr, "floor: %d groups\n", rows);
    return timer.nsecsElapsed() / 1e9;
}

bool measure(Db &db, const char *label, const ClosingRunSide &side, const QString &mast, const QString &detl,
             int partners)
{
    const double floor = floorSeconds(db, mast, detl, side.partnerColumn, partners);
    QElapsedTimer run;
    run.start();
    const QList<ClosingGroup> groups = ListOpenClosings(db, side, kClosing);
    const ClosingRunCounts counts = RunClosings(db, side, groups, QDate(2024, 12, 1));
    const double seconds = run.nsecsElapsed() / 1e9;
    DbQuery lines(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(side.closingDetl));
    lines.first();
    std::printf("SQLite %-10s partners %6d  slip lines %7d  closing %8.2f s (%d closings, %lld lines)  "
                "GROUP BY floor %6.3f s  ratio %6.0f\n",
                label, partners, partners * kSlipsPerPartner * kLinesPerSlip, seconds, counts.issued,
                static_cast<long long>(lines.int64(0)), floor, seconds / floor);
    return counts.issued == partners;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int partners = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;
    QTemporaryDir dir;
    SqliteOptions o;
    o.create = true;
    std::unique_ptr<Db> db = Db::openFolder(dir.path(), o);
    CreateOrUpgradeDatabase(*db);
    fillSales(*db, partners);
    fillPurchases(*db, partners);
    bool ok = measure(*db, "invoices", CustomerClosingSide(), QStringLiteral("SaleMast"), QStringLiteral("SaleDetl"), partners);
    ok = measure(*db, "statements", SupplierClosingSide(), QStringLiteral("SireMast"), QStringLiteral("SireDetl"), partners) && ok;
    return ok ? 0 : 1;
}
