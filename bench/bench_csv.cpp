// The register and slip files: exporting sales-slip lines, importing the national postal-code
// list into the dictionary and importing customers, each next to its floor: the same SELECT
// written through a plain encoding loop; a plain line split feeding one prepared insert in one
// transaction.
// Usage: bench_csv [sales lines] [postal lines] [customers]   (default 500,000 124,000 50,000).
// PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "common/Conversions.h"
#include "common/Cp932.h"
#include "common/CsvWriter.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "maintenance/CsvExport.h"
#include "maintenance/CsvImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <cstdlib>

namespace {

void fillSales(Db &db, int lines)
{
    DbTransaction tx(db);
    {
        DbBulkInsert c(db, QStringLiteral("Customer"), {QStringLiteral("CustomerNo"), QStringLiteral("CustomerName")});
        for (int i = 1; i <= 1000; ++i)
            c.addRow(QStringLiteral("C%1").arg(i), QStringLiteral("得意先 %1").arg(i));
        c.finish();
        DbBulkInsert m(db, QStringLiteral("CostMast"), {QStringLiteral("CostName"), QStringLiteral("Unit")});
        for (int i = 1; i <= 100; ++i)
            m.addRow(QStringLiteral("商品%1").arg(i), QStringLiteral("皿"));
        m.finish();
    }
    const qint64 firstCustomer = db.scalar(QStringLiteral("SELECT MIN(ID) FROM Customer")).toLongLong();
    const qint64 firstCost = db.scalar(QStringLiteral("SELECT MIN(CostNo) FROM CostMast")).toLongLong();
    const int slips = lines / 10;
    DbBulkInsert s(db, QStringLiteral("SaleMast"),
                   {QStringLiteral("ID"), QStringLiteral("SalesNo"), QStringLiteral("CustomerID"), QStringLiteral("SalesDate"),
                    QStringLiteral("Fix_0"), QStringLiteral("TaxJob"), QStringLiteral("Memo")});
    for (int i = 1; i <= slips; ++i)
        s.addRow(i, i, firstCustomer + i % 1000, QDate(2024, 1, 1).addDays(i % 366), i % 3, 1,
                 QStringLiteral("備考,\"%1\"").arg(i));
    s.finish();
    DbBulkInsert d(db, QStringLiteral("SaleDetl"),
                   {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("GoodsNo"), QStringLiteral("CostNo"),
                    QStringLiteral("Number"), QStringLiteral("Price"), QStringLiteral("SubTotal"), QStringLiteral("Taxation")});
    for (int i = 1; i <= slips; ++i)
        for (int l = 1; l <= 10; ++l)
            d.addRow(i, l, l, firstCost + (i + l) % 100, 1.5, Currency::fromYen(480), Currency::fromYen(720),
                     QStringLiteral("課税"));
    d.finish();
    tx.commit();
}

QByteArray postalFile(int lines)
{
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += CsvLine({QStringLiteral("13101"), QStringLiteral("100  "), QStringLiteral("%1").arg(1000000 + i),
                          QStringLiteral("ﾄｳｷｮｳﾄ"), QStringLiteral("ﾁﾖﾀﾞｸ"), QStringLiteral("ﾏﾙﾉｳﾁ"), QStringLiteral("東京都"),
                          QStringLiteral("千代田区"), QStringLiteral("丸の内%1丁目").arg(i % 9 + 1), "0", "0", "1", "0", "0", "0"});
    return bytes;
}

QByteArray customerFile(int n)
{
    QByteArray bytes = CsvLine(ImportFieldLabels(ImportTarget::Customer));
    for (int i = 0; i < n; ++i) {
        QStringList v(26);
        v[0] = QStringLiteral("N%1").arg(i);
        v[1] = QStringLiteral("取込得意先 %1").arg(i);
        v[7] = QStringLiteral("東京都港区南青山%1").arg(i % 9 + 1);
        v[9] = QStringLiteral("03-1234-%1").arg(i % 10000);
        v[14] = QStringLiteral("掛(締め請求)");
        v[16] = QStringLiteral("20");
        v[24] = QStringLiteral("1234.5");
        bytes += CsvLine(v);
    }
    return bytes;
}

void writeBytes(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

double seconds(QElapsedTimer &t)
{
    const double s = t.nsecsElapsed() / 1e9;
    t.restart();
    return s;
}

void line(const char *engine, const char *what, double layer, double floor)
{
    std::printf("%-10s %-30s %9.3f s   floor %9.3f s   ratio %6.2f\n", engine, what, layer, floor, layer / floor);
    std::fflush(stdout);
}

// The floor of the export: the sales slips' lines of the period with their customer and goods, in
// slip order, as an engineer would select them (written apart from the program's own statement),
// each value as the driver gives it, quoted and encoded. Gives the number of lines written.
qint64 plainExport(Db &db, const QString &file)
{
    DbQuery q(db, QStringLiteral(
                      "SELECT s.SalesNo, s.SalesDate, c.CustomerNo, c.CustomerName, s.Fix_0, s.TaxJob, s.SimeDate, s.SihaDate,"
                      " d.ItemNo, d.GoodsNo, m.CostName, d.Number, m.Unit, d.Price, d.SubTotal, d.Bikou, d.Genka, d.Waribiki,"
                      " d.Henpin, d.Taxation, s.Man, s.Woman, s.InTime, s.OutTime, s.GuestType, s.GuestAge, s.Memo"
                      " FROM SaleMast s JOIN SaleDetl d ON d.ID = s.ID JOIN Customer c ON c.ID = s.CustomerID"
                      " JOIN CostMast m ON m.CostNo = d.CostNo WHERE s.SalesDate BETWEEN ? AND ?"
                      " ORDER BY s.SalesDate, s.SalesNo, s.ID, d.ItemNo"));
    q.bind(0, QDate(2000, 1, 1)).bind(1, QDate(2100, 1, 1));
    q.exec();
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    const int n = q.columnCount();
    QString text;
    qint64 rows = 0;
    while (q.next()) {
        text.clear();
        for (int i = 0; i < n; ++i) {
            if (i)
                text += u',';
            text += u'"' + q.value(i).toString() + u'"';
        }
        text += QStringLiteral("\r\n");
        f.write(EncodeCp932(text));
        ++rows;
    }
    return rows;
}

// The floor of an import: lines split plainly, one prepared insert, one transaction; `convert`
// turns an item into what its column binds (a code from its text, a number).
using Convert = std::function<QVariant(int column, const QString &item)>;
void plainImport(Db &db, const QString &file, const QString &table, const QStringList &columns, const QList<int> &items,
                 int skip, const Convert &convert = {})
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QStringList lines = DecodeCp932(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    DbTransaction tx(db);
    db.exec(QStringLiteral("DELETE FROM ") + table);
    DbQuery ins(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(u','), marks.join(u',')));
    for (qsizetype l = skip; l < lines.size(); ++l) {
        const QStringList v = SplitCommaText(lines[l]);
        for (qsizetype i = 0; i < items.size(); ++i)
            ins.sqlQuery().bindValue(int(i), convert ? convert(int(i), v.value(items[i])) : QVariant(v.value(items[i])));
        ins.exec();
    }
    tx.commit();
}

void measure(const char *engine, Db &db, const QString &dir, int sales, int postal, int customers)
{
    QElapsedTimer t;
    fillSales(db, sales);
    const QString out = dir + QStringLiteral("/sales.csv");
    t.start();
    const qint64 floorRows = plainExport(db, dir + QStringLiteral("/floor.csv"));
    const double floorExport = seconds(t);
    ExportRequest r;
    r.kind = QStringLiteral("売上伝票");
    r.start = QDate(2000, 1, 1);
    r.end = QDate(2100, 1, 1);
    r.fields = LoadFieldNames(*FindExportKind(r.kind));
    r.fileName = out;
    const ExportResult e = WriteExportFile(db, r);
    const double exported = seconds(t);
    if (e.outcome != ExportOutcome::Written || e.rows != sales || floorRows != e.rows)
        std::fprintf(stderr, "%s: export wrote %lld rows\n", engine, qlonglong(e.rows));
    line(engine, "export sales lines", exported, floorExport);
    std::printf("%-10s %-30s %9.1f MB\n", engine, "  file size", double(QFile(out).size()) / 1e6);

    const QString zip = dir + QStringLiteral("/KEN_ALL.CSV");
    writeBytes(zip, postalFile(postal));
    t.restart();
    plainImport(db, zip, QStringLiteral("ZipDic"),
                {QStringLiteral("ZipCode"), QStringLiteral("Address0"), QStringLiteral("Address1"), QStringLiteral("Address2")},
                {2, 6, 7, 8}, 0);
    const double floorZip = seconds(t);
    ImportRequest z;
    z.target = ImportTarget::ZipDic;
    z.fileName = zip;
    const ImportResult zr = ImportRows(db, z);
    const double zipped = seconds(t);
    if (!zr.ok || zr.stored != postal)
        std::fprintf(stderr, "%s: postal import %s\n", engine, qPrintable(zr.error));
    line(engine, "import postal list", zipped, floorZip);

    const QString cust = dir + QStringLiteral("/customers.csv");
    writeBytes(cust, customerFile(customers));
    db.exec(QStringLiteral("DELETE FROM Customer"));
    t.restart();
    plainImport(db, cust, QStringLiteral("Customer"),
                {QStringLiteral("CustomerNo"), QStringLiteral("CustomerName"), QStringLiteral("Address1"), QStringLiteral("Tel"),
                 QStringLiteral("Fix_0"), QStringLiteral("Fix_1"), QStringLiteral("FirstClaim")},
                {0, 1, 7, 9, 14, 16, 24}, 1, [](int column, const QString &item) -> QVariant {
                    if (column == 4)
                        return item == u"掛(締め請求)" ? 2 : 0;
                    if (column == 5)
                        return item.toInt();
                    if (column == 6)
                        return DbValue::param(Currency::parse(item).value_or(Currency()));
                    return item;
                });
    const double floorCust = seconds(t);
    db.exec(QStringLiteral("DELETE FROM Customer"));
    t.restart();
    ImportRequest c;
    c.target = ImportTarget::Customer;
    c.fileName = cust;
    for (int i = 1; i <= 26; ++i)
        c.mapping << i;
    const ImportResult cr = ImportRows(db, c);
    const double imported = seconds(t);
    if (!cr.ok || cr.stored != customers)
        std::fprintf(stderr, "%s: customer import %s\n", engine, qPrintable(cr.error));
    line(engine, "import customers", imported, floorCust);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int sales = argc > 1 ? std::atoi(argv[1]) : 500000;
    const int postal = argc > 2 ? std::atoi(argv[2]) : 124000;
    const int customers = argc > 3 ? std::atoi(argv[3]) : 50000;
    QTemporaryDir dir;
    {
        auto db = Db::openFolder(dir.path(), SqliteOptions{true});
        CreateOrUpgradeDatabase(*db);
        measure("SQLite", *db, dir.path(), sales, postal, customers);
    }
    if (const auto server = BenchPostgresServer()) {
        BenchPostgresDatabase pg(*server);
        measure("PostgreSQL", *pg.openWithSchema(), dir.path(), sales, postal, customers);
    }
    return 0;
}
