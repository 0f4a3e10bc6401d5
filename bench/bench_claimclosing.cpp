// The invoice closing run: N customers (default 10,000) with a month of credit slips, 10 slips of 3
// goods lines each per customer (300,000 lines), taxed on the invoice, and a receipt each. The run
// lists the open groups and issues every one through the closing engine (run lock, customer lock,
// re-check, previous invoice, lines, receipts, one transaction per invoice). The floor is one
// GROUP BY over the same slip lines. Usage: bench_claimclosing [N]

#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "sales/ClaimClosing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kSlipsPerCustomer = 10;
constexpr int kLinesPerSlip = 3;
constexpr int kGoods = 500;
const QDate kClosing(2024, 10, 31);
const QDate kDue(2024, 11, 30);

void fill(Db &db, int customers)
{
    DbTransaction tx(db);
    DbQuery goods(db, QStringLiteral("INSERT INTO CostMast (CostNo, CostName, Unit, Taxation, GoodsNo) VALUES (?, ?, '皿', ?, ?)"));
    for (int g = 1; g <= kGoods; ++g)
        goods.bind(0, g).bind(1, QStringLiteral("メニュー %1").arg(g)).bind(2, g % 3 ? QStringLiteral("課税") : QStringLiteral("軽８％"))
            .bind(3, g).exec();
    DbQuery customer(db, QStringLiteral("INSERT INTO Customer (ID, CustomerNo, CustomerName, Fix_0, Fix_1, Taxjob, TaxFrac, "
                                        "FirstClaim) VALUES (?, ?, ?, 2, 31, 2, 0, ?)"));
    DbQuery slip(db, QStringLiteral("INSERT INTO SaleMast (ID, SalesNo, Card, CustomerID, SalesDate, Fix_0, TaxJob, SimeDate, "
                                    "SihaDate, SumTotal) VALUES (?, ?, '売上', ?, ?, 2, 2, ?, ?, ?)"));
    DbQuery line(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, GoodsNo, CostNo, Number, Price, SubTotal, Taxation) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    DbQuery receipt(db, QStringLiteral("INSERT INTO MInnMast (CardNo, MInnDate, CustomerID, SumMoney, Howto100) VALUES (?, ?, ?, ?, ?)"));
    qint64 slipId = 0;
    for (int c = 1; c <= customers; ++c) {
        customer.bind(0, c).bind(1, QStringLiteral("C%1").arg(c)).bind(2, QStringLiteral("得意先 %1").arg(c))
            .bind(3, Currency::fromYen(1000 * (c % 7))).exec();
        for (int s = 0; s < kSlipsPerCustomer; ++s) {
            ++slipId;
            Currency total;
            for (int l = 1; l <= kLinesPerSlip; ++l) {
                const int g = 1 + int((slipId * 7 + l * 13) % kGoods);
                const Currency price = Currency::fromYen(100 + g);
                const Currency sub = price * 2;
                total += sub;
                line.bind(0, slipId).bind(1, l).bind(2, g).bind(3, g).bind(4, 2.0).bind(5, price).bind(6, sub)
                    .bind(7, g % 3 ? QStringLiteral("課税") : QStringLiteral("軽８％")).exec();
            }
            slip.bind(0, slipId).bind(1, slipId).bind(2, c).bind(3, QDate(2024, 10, 1 + s * 3)).bind(4, kClosing)
                .bind(5, kDue).bind(6, total).exec();
        }
        receipt.bind(0, c).bind(1, QDate(2024, 10, 15)).bind(2, c).bind(3, Currency::fromYen(500)).bind(4, Currency::fromYen(500)).exec();
    }
    tx.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int customers = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;
    QTemporaryDir dir;
    SqliteOptions o;
    o.create = true;
    std::unique_ptr<Db> db = Db::openFolder(dir.path(), o);
    CreateOrUpgradeDatabase(*db);
    fill(*db, customers);

    QElapsedTimer floor;
    floor.start();
    {
        DbQuery q(*db, QStringLiteral("SELECT M.CustomerID, M.SimeDate, M.SihaDate, SUM(D.SubTotal), COUNT(*) "
                                      "FROM SaleMast M JOIN SaleDetl D ON D.ID = M.ID WHERE M.SimeDate <= ? "
                                      "GROUP BY M.CustomerID, M.SimeDate, M.SihaDate"));
        q.bind(0, kClosing).exec();
        int rows = 0;
        while (q.next())
            ++rows;
        if (rows != customers)
            std::fprintf(stderr, "floor: %d groups\n", rows);
    }
    const double floorSec = floor.nsecsElapsed() / 1e9;

    QElapsedTimer run;
    run.start();
    const QList<ClosingGroup> groups = ListOpenClosings(*db, CustomerClosingSide(), kClosing);
    const ClosingRunCounts counts = RunClosings(*db, CustomerClosingSide(), groups, QDate(2024, 12, 1));
    const double runSec = run.nsecsElapsed() / 1e9;

    DbQuery lines(*db, QStringLiteral("SELECT COUNT(*) FROM SaleClDel"));
    lines.first();
    std::printf("SQLite     customers %6d  lines %7d  closing %8.2f s (%d invoices, %lld invoice lines)  "
                "GROUP BY floor %6.3f s  ratio %6.0f\n",
                customers, customers * kSlipsPerCustomer * kLinesPerSlip, runSec, counts.issued,
                static_cast<long long>(lines.int64(0)), floorSec, runSec / floorSec);
    return counts.issued == customers ? 0 : 1;
}
