// The consumption-tax worksheet of a fiscal year by rate over 200,000 slips (1,000,000 lines),
// 120,000 invoices and 60,000 payment statements of 10,000 customers and 2,000 suppliers, next to
// its floor: the same eight partial selects run as plain statements, their rows read and nothing
// more. Usage: bench_taxworksheets [slips]. PostgreSQL is measured too when MENSALTO_TEST_PG names
// a server.

#include "analysis/TaxWorksheets.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QDate First(2024, 4, 1);
const QDate Last(2025, 3, 31);
const int Customers = 10000;
const int Suppliers = 2000;
const int InvoicesPerCustomer = 12;  // 120,000 invoices
const int StatementsPerSupplier = 30; // 60,000 statements
const int LinesPerSlip = 5;

Currency yen(qint64 v)
{
    return Currency::fromYen(v);
}

QDate invoiceDate(int k)
{
    const QDate month = First.addMonths(k);
    return QDate(month.year(), month.month(), month.daysInMonth());
}

QDate statementDate(int k)
{
    return First.addDays(11 + 12 * k);
}

void fill(Db &db, int slips)
{
    DbTransaction tx(db);
    {
        DbBulkInsert c(db, QStringLiteral("Customer"), {QStringLiteral("CustomerNo"), QStringLiteral("CustomerName")});
        for (int i = 0; i < Customers; ++i)
            c.addRow(QStringLiteral("C%1").arg(i, 7, 10, QChar(u'0')), QStringLiteral("得意先 %1").arg(i));
        c.finish();
        DbBulkInsert s(db, QStringLiteral("Supplier"), {QStringLiteral("SupplierNo"), QStringLiteral("SupplierName")});
        for (int i = 0; i < Suppliers; ++i)
            s.addRow(QStringLiteral("S%1").arg(i, 7, 10, QChar(u'0')), QStringLiteral("仕入先 %1").arg(i));
        s.finish();
    }
    const QStringList headColumns{QStringLiteral("ID"), QStringLiteral("PartnerID"), QStringLiteral("SlipDate"),
                                  QStringLiteral("Fix_0"), QStringLiteral("TaxJob"), QStringLiteral("SimeDate"),
                                  QStringLiteral("SihaDate"), QStringLiteral("Total"), QStringLiteral("SumPrice1"),
                                  QStringLiteral("SumPrice2"), QStringLiteral("SumPrice3"), QStringLiteral("Tax1"),
                                  QStringLiteral("Tax2")};
    const auto columns = [&](bool sales) {
        QStringList c = headColumns;
        c[1] = sales ? QStringLiteral("CustomerID") : QStringLiteral("SupplierID");
        c[2] = sales ? QStringLiteral("SalesDate") : QStringLiteral("SiireDate");
        if (!sales)
            c[4] = QStringLiteral("Taxjob");
        if (!sales)
            c << QStringLiteral("Card");
        return c;
    };
    DbBulkInsert saleHeads(db, QStringLiteral("SaleMast"), columns(true));
    DbBulkInsert sireHeads(db, QStringLiteral("SireMast"), columns(false));
    DbBulkInsert saleLines(db, QStringLiteral("SaleDetl"),
                           {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("GoodsNo"), QStringLiteral("Number"),
                            QStringLiteral("Price"), QStringLiteral("SubTotal"), QStringLiteral("Taxation")});
    DbBulkInsert sireLines(db, QStringLiteral("SireDetl"),
                           {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"), QStringLiteral("Number"),
                            QStringLiteral("Price"), QStringLiteral("SubTotal"), QStringLiteral("Taxation")});
    DbBulkInsert saleClLines(db, QStringLiteral("SaleClDel"),
                             {QStringLiteral("ID"), QStringLiteral("Date"), QStringLiteral("Card"), QStringLiteral("CardID"),
                              QStringLiteral("ItemNo"), QStringLiteral("GoodsNo"), QStringLiteral("Price"), QStringLiteral("SubTotal")});
    DbBulkInsert buysClLines(db, QStringLiteral("BuysClDel"),
                             {QStringLiteral("ID"), QStringLiteral("Date"), QStringLiteral("Card"), QStringLiteral("CardID"),
                              QStringLiteral("ItemNo"), QStringLiteral("FoodsID"), QStringLiteral("Price"), QStringLiteral("SubTotal")});
    const QString classes[] = {QStringLiteral("課税"), QStringLiteral("軽８％"), QStringLiteral("非課税")};
    // Sales slips take 60 % of the slips; half of every side is on credit.
    const int salesSlips = slips * 3 / 5;
    for (int s = 1; s <= slips; ++s) {
        const bool sales = s <= salesSlips;
        const int n = sales ? s : s - salesSlips;
        const qint64 partner = sales ? 1 + (n * 7919) % Customers : 1 + (n * 313) % Suppliers;
        const bool credit = n % 2 == 0;
        const int mode = n % 3;
        QDate closing, due;
        if (credit) {
            closing = sales ? invoiceDate(n % InvoicesPerCustomer) : statementDate(n % StatementsPerSupplier);
            due = closing.addDays(30);
        }
        const QDate date = credit ? closing.addDays(-(n % 9)) : First.addDays((n * 31) % 365);
        qint64 base[3] = {0, 0, 0};
        for (int l = 1; l <= LinesPerSlip; ++l) {
            const int cls = (n + l) % 3;
            const qint64 amount = 100 * (1 + (n + l) % 20);
            base[cls] += amount;
            (sales ? saleLines : sireLines)
                .addRow(qint64(n), l, qint64(1 + (n + l) % 2000), 1.0, yen(amount), yen(amount), classes[cls]);
        }
        const qint64 tax1 = base[0] / 10;
        const qint64 tax2 = base[1] * 8 / 100;
        const qint64 total = base[0] + base[1] + base[2] + (mode == 1 ? tax1 + tax2 : 0);
        const int fix = credit ? 1 : 0;
        const QDate sime = credit ? closing : date;
        const QDate siha = credit ? due : date;
        if (sales)
            saleHeads.addRow(qint64(n), partner, date, fix, mode, sime, siha, yen(total), yen(base[0]), yen(base[1]),
                             yen(base[2]), yen(tax1), yen(tax2));
        else
            sireHeads.addRow(qint64(n), partner, date, fix, mode, sime, siha, yen(total), yen(base[0]), yen(base[1]),
                             yen(base[2]), yen(tax1), yen(tax2),
                             n % 10 == 0 ? QStringLiteral("発注") : QStringLiteral("入荷"));
        if (credit)
            for (int l = 1; l <= LinesPerSlip; ++l)
                (sales ? saleClLines : buysClLines)
                    .addRow(qint64(0), date, QStringLiteral("1"), qint64(n), l, qint64(1), yen(100), yen(100));
    }
    saleHeads.finish();
    sireHeads.finish();
    saleLines.finish();
    sireLines.finish();
    // The closings, each with its tax lines of both rates; the slip lines above are filed under
    // closing 0, which only adds to the size of the tables as the real slip lines do.
    const auto closings = [&](bool sales, DbBulkInsert &lines) {
        DbBulkInsert heads(db, sales ? QStringLiteral("SaleClMat") : QStringLiteral("BuysClMat"),
                           {QStringLiteral("ID"), sales ? QStringLiteral("CustomerID") : QStringLiteral("SupplierID"),
                            QStringLiteral("SimeDate"), QStringLiteral("SihaDate"), QStringLiteral("ConPrice"),
                            QStringLiteral("ConTax"), QStringLiteral("ConTotal")});
        const int partners = sales ? Customers : Suppliers;
        const int per = sales ? InvoicesPerCustomer : StatementsPerSupplier;
        qint64 id = 0;
        for (int p = 1; p <= partners; ++p)
            for (int k = 0; k < per; ++k) {
                ++id;
                const QDate closing = sales ? invoiceDate(k) : statementDate(k);
                heads.addRow(id, qint64(p), closing, closing.addDays(30), yen(3000), yen(260), yen(3260));
                const int code = 9102 + 10 * ((p + k) % 3 == 0 ? 0 : (p + k) % 3 == 1 ? 1 : 10);
                lines.addRow(id, closing, QStringLiteral("2"), qint64(0), code, qint64(0), yen(2000), yen(200));
                lines.addRow(id, closing, QStringLiteral("2"), qint64(0), code + 1, qint64(0), yen(1000), yen(80));
            }
        heads.finish();
    };
    closings(true, saleClLines);
    closings(false, buysClLines);
    saleClLines.finish();
    buysClLines.finish();
    tx.commit();
}

double seconds(QElapsedTimer &t)
{
    const double s = t.nsecsElapsed() / 1e9;
    t.restart();
    return s;
}

// The eight selects as plain statements: every row's date, partner and amounts read, nothing
// merged.
int floorSelects(Db &db)
{
    int rows = 0;
    for (const QString &sql : TaxSheetPartSelects(true)) {
        DbQuery q(db, sql);
        q.bind(0, First).bind(1, Last).exec();
        const int columns = q.columnCount();
        Currency sum;
        while (q.next()) {
            if (q.date(0).isValid() && q.int64(1) > 0)
                for (int c = 2; c < columns; ++c)
                    sum += q.money(c);
            ++rows;
        }
    }
    return rows;
}

void measure(const char *engine, Db &db)
{
    QElapsedTimer t;
    t.start();
    floorSelects(db); // warms the engine's cache
    double floor = 1e9, layer = 1e9;
    int floorRows = 0;
    size_t rows = 0;
    // The best of three runs of each, interleaved.
    for (int run = 0; run < 3; ++run) {
        t.restart();
        floorRows = floorSelects(db);
        floor = std::min(floor, seconds(t));
        rows = BuildTaxWorksheet(db, First, Last, true).size();
        layer = std::min(layer, seconds(t));
    }
    std::printf("%-10s %-40s %9.4f s   floor %9.4f s   ratio %7.2f   (%zu rows from %d)\n", engine,
                "tax worksheet by rate, year", layer, floor, layer / floor, rows, floorRows);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int slips = argc > 1 ? std::max(100, std::atoi(argv[1])) : 200000;

    QTemporaryDir dir;
    {
        SqliteOptions o;
        o.create = true;
        auto db = Db::openFolder(dir.path(), o);
        CreateOrUpgradeDatabase(*db);
        fill(*db, slips);
        db->exec(QStringLiteral("ANALYZE"));
        measure("SQLite", *db);
    }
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
        {
            auto db = Db::openPostgres(p);
            CreateOrUpgradeDatabase(*db);
            fill(*db, slips);
            db->exec(QStringLiteral("ANALYZE"));
            measure("PostgreSQL", *db);
        }
        auto admin = Db::openPostgres(server);
        admin->exec(QStringLiteral("DROP DATABASE %1").arg(name));
    }
    return 0;
}
