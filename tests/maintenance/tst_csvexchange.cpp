// Register and slip files on SQLite and PostgreSQL: the exported bytes, the code texts, periods
// and joins of the kinds, the file name and a write that fails; registers exported, imported into
// an empty register and exported again give the same bytes; the import's rules and report; files
// refused whole with the line named and nothing changed; the postal-code dictionary.
#include "BuildPaths.h"
#include "ChildProcess.h"
#include "TestDatabase.h"

#include "common/Cp932.h"
#include "common/CsvWriter.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Record.h"
#include "data/RecordGateway.h"
#include "maintenance/CsvExport.h"
#include "maintenance/CsvImport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

Q_DECLARE_METATYPE(ImportTarget)

class tst_CsvExchange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void unitsWithHeaderByteForByte();
    void codeTextsPeriodAndJoins();
    void fileNameNoRowsAndFailedWrite();
    void roundTrip_data();
    void roundTrip();
    void customerReport();
    void importRules();
    void malformedFileChangesNothing_data();
    void malformedFileChangesNothing();
    void refusedValueChangesNothing_data();
    void refusedValueChangesNothing();
    void cutOffFileChangesNothing_data();
    void cutOffFileChangesNothing();
    void streamedFileRefusedNearItsEnd_data();
    void streamedFileRefusedNearItsEnd();
    void streamedFileAsWhole();
    void killedImportChangesNothing();
    void postalDictionary();

private:
    QTemporaryDir m_dir;
};

namespace {

// Inserts one row through the gateway; columns not given keep their defaults.
qint64 insertRow(Db &db, const QString &table, const QVariantMap &values)
{
    RecordGateway g(db, table);
    Record r = g.newRecord(QDate(2024, 4, 1));
    for (auto it = values.begin(); it != values.end(); ++it)
        r.setValue(it.key(), it.value());
    g.insert(r);
    const ColumnDef *id = g.table().identityColumn();
    return id ? r.int64(id->name) : 0;
}

QVariant money(const char *text) { return QVariant::fromValue(*Currency::parse(QString::fromLatin1(text))); }
QVariant i64(qint64 v) { return QVariant::fromValue<qint64>(v); }

QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 count(Db &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

const QString Tricky = QStringLiteral("ソ表,\"引\"\r\n行"); // 0x5C second bytes, comma, quote, line break

// Registers with every kind of value the files must carry.
void fillRegisters(Db &db)
{
    for (const char *t : {"ClsCusto", "ClsSuppl", "ClsFoods1", "ClsFoods2"}) {
        insertRow(db, QString::fromLatin1(t), {{"Code", "A1"}, {"ClsName", Tricky}});
        insertRow(db, QString::fromLatin1(t), {{"Code", "B2"}, {"ClsName", QStringLiteral("乙")}});
    }
    insertRow(db, "Storage", {{"Code", "A1"}, {"StorageName", Tricky}});
    insertRow(db, "ClsMenu", {{"BunruiNo", "A1"}, {"BunruiName", Tricky}});
    insertRow(db, "ClsDish", {{"KubunNo", "A1"}, {"KubunName", Tricky}});
    insertRow(db, "Employee", {{"Code", "E1"}, {"Name", Tricky}});
    insertRow(db, "Employee", {{"Code", "E2"}, {"Name", QStringLiteral("山田 太郎")}});
    insertRow(db, "SaleNote", {{"SalesNote", Tricky}});
    insertRow(db, "SireNote", {{"SireNote", Tricky}});
    insertRow(db, "PricUnit", {{"Tani", QStringLiteral("ソ,\"")}});
    for (const char *t : {"Customer", "Supplier"}) {
        const bool c = QByteArray(t) == "Customer";
        QVariantMap full{{c ? "CustomerNo" : "SupplierNo", "C01"}, {c ? "CustomerName" : "SupplierName", Tricky},
                         {"Companny", QStringLiteral("表株式会社")}, {"Person", QStringLiteral("山田 太郎")},
                         {"Title", QStringLiteral("様")}, {"ZipCode", "100-0001"}, {"Address0", QStringLiteral("東京都")},
                         {"Address1", QStringLiteral("千代田区")}, {"Address2", Tricky}, {"Tel", "03-1"},
                         {"Fax", "03-2"}, {"eMail", "a@b"}, {"Memo", Tricky}, {"ClsCode", "A1"},
                         {"Fix_0", i64(1)}, {"Taxjob", i64(2)}, {"Fix_1", i64(20)}, {"Fix_2", i64(7)},
                         {"Fix_3", i64(10)}, {"Fix21", i64(31)}, {"Fix22", i64(0)}, {"Fix23", i64(5)},
                         {"Fix_4", i64(201)}, {"TaxFrac", i64(2)}, {"FirstClaim", money("-0.0001")}};
        if (c)
            full.insert("EmpCode", "E1");
        insertRow(db, QString::fromLatin1(t), full);
        insertRow(db, QString::fromLatin1(t), {{c ? "CustomerNo" : "SupplierNo", "C02"},
                                               {c ? "CustomerName" : "SupplierName", QStringLiteral("乙")},
                                               // beyond a double's precision
                                               {"FirstClaim", money(c ? "1234.5" : "12345678901234.5678")}});
    }
    const qint64 supplier = db.scalar("SELECT MIN(ID) FROM Supplier").toLongLong();
    insertRow(db, "FoodsPri", {{"SupplierID", i64(supplier)}, {"FoodsNo", "F1"}, {"FoodsName", Tricky},
                               {"Number", 1.5}, {"Unit", "g"}, {"Price", money("-0.0001")}, {"TaxChk", true},
                               {"SiireUnit", QStringLiteral("袋")}, {"Yield", 95.5}, {"Taxation", QStringLiteral("軽８％")},
                               {"TekiZai", 12.25}, {"Memo", Tricky}, {"ClsLCode", "A1"}, {"ClsMCode", "B2"},
                               {"StorageCode", "A1"}, {"Ingr1", money("12.3456")}, {"Ingr6", money("-3")},
                               {"NoStkFlg", true}, {"MarkFlg0", false}});
    insertRow(db, "FoodsPri", {{"SupplierID", i64(supplier)}, {"FoodsNo", "F2"}, {"FoodsName", QStringLiteral("乙")},
                               {"Price", money("1234.5")}, {"Yield", 100.0}, {"Taxation", QStringLiteral("非課税")}});
    insertRow(db, "CostMast", {{"GoodsFlg", true}, {"GoodsNo", i64(5)}, {"CostName", Tricky}, {"BunruiNo", "A1"},
                               {"KubunNo", "A1"}, {"Genka", money("-0.0001")}, {"Price", money("1234.5")},
                               {"TaxFlg", true}, {"TourokuDate", QDate(2024, 2, 29)}, {"Unit", QStringLiteral("皿")},
                               {"Taxation", QStringLiteral("課税")}, {"HiHanbai", false}, {"NoStkFlg", false},
                               {"SauceCk", false}});
    insertRow(db, "CostMast", {{"GoodsFlg", false}, {"CostName", QStringLiteral("乙")}, {"TaxFlg", false},
                               {"TourokuDate", QDate(2023, 12, 31)}, {"Taxation", QStringLiteral("非課税")},
                               {"HiHanbai", false}, {"NoStkFlg", false}, {"SauceCk", false}});
}

ExportResult exportKind(Db &db, const QString &kind, const QString &file, bool header = true,
                        QDate start = QDate(2024, 1, 1), QDate end = QDate(2024, 12, 31))
{
    ExportRequest r;
    r.kind = kind;
    r.start = start;
    r.end = end;
    r.fields = LoadFieldNames(*FindExportKind(kind));
    r.header = header;
    r.fileName = file;
    return WriteExportFile(db, r);
}

ImportRequest importRequest(ImportTarget target, const QString &file, int columns)
{
    ImportRequest r;
    r.target = target;
    r.fileName = file;
    for (int i = 1; i <= columns; ++i)
        r.mapping << i;
    r.firstLineIsHeader = true;
    r.report = true;
    r.today = QDate(2025, 6, 1);
    return r;
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray csv(const QList<QStringList> &rows)
{
    QByteArray b;
    for (const QStringList &r : rows)
        b += CsvLine(r);
    return b;
}

} // namespace

void tst_CsvExchange::unitsWithHeaderByteForByte()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    t->exec("DELETE FROM PricUnit");
    insertRow(t.db(), "PricUnit", {{"Tani", QStringLiteral("個")}});
    insertRow(t.db(), "PricUnit", {{"Tani", QStringLiteral("A\"B,C")}});
    const QString file = m_dir.filePath("units.csv");
    const ExportResult r = exportKind(t.db(), QStringLiteral("単位"), file);
    QCOMPARE(int(r.outcome), int(ExportOutcome::Written));
    QCOMPARE(r.rows, qint64(2));
    // Header, then the rows in the collation's order; code page 932, CR LF, no byte-order mark.
    QCOMPARE(readFile(file), QByteArray("\"\x92\x50\x88\xca\"\r\n\"A\"\"B,C\"\r\n\"\x8c\xc2\"\r\n"));
}

void tst_CsvExchange::codeTextsPeriodAndJoins()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    const qint64 c1 = insertRow(db, "Customer", {{"CustomerNo", "1"}, {"CustomerName", "A"}, {"Fix_0", i64(1)}});
    insertRow(db, "Customer", {{"CustomerNo", "2"}, {"CustomerName", "B"}, {"Fix_0", i64(9)}});
    const qint64 goods = insertRow(db, "CostMast", {{"CostName", QStringLiteral("カレー")}, {"GoodsNo", i64(7)}});
    // A slip on the period's last day with a goods line and a tax line, one a day later, and the
    // night-time and note-date rules.
    for (const auto &[no, date] : {std::pair{1, QDate(2024, 3, 31)}, std::pair{2, QDate(2024, 4, 1)}}) {
        const qint64 id = insertRow(db, "SaleMast", {{"SalesNo", i64(no)}, {"CustomerID", i64(c1)}, {"SalesDate", date},
                                                    {"Fix_0", i64(2)}, {"InTime", QTime(0, 0)},
                                                    {"OutTime", QTime(21, 5, 9)}, {"GuestType", i64(3)}});
        insertRow(db, "SaleDetl", {{"ID", i64(id)}, {"ItemNo", i64(1)}, {"CostNo", i64(goods)}, {"GoodsNo", i64(7)},
                                   {"Number", 2.5}, {"Price", money("100.25")}, {"SubTotal", money("250.625")}});
        insertRow(db, "SaleDetl", {{"ID", i64(id)}, {"ItemNo", i64(2)}, {"SubTotal", money("25")},
                                   {"Taxation", QStringLiteral("課税")}});
    }
    const QString customers = m_dir.filePath("cust.csv");
    QCOMPARE(int(exportKind(db, QStringLiteral("得意先台帳"), customers, false).outcome), int(ExportOutcome::Written));
    const QList<CsvFileLine> lines = ReadCsvFile(customers).lines;
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].items[14], QStringLiteral("掛(都度請求)"));
    QCOMPARE(lines[1].items[14], QString());

    const QString sales = m_dir.filePath("sales.csv");
    const ExportResult r = exportKind(db, QStringLiteral("売上伝票"), sales, false, QDate(2024, 3, 1), QDate(2024, 3, 31));
    QCOMPARE(int(r.outcome), int(ExportOutcome::Written));
    const QList<CsvFileLine> slip = ReadCsvFile(sales).lines;
    QCOMPARE(slip.size(), 1); // the tax line and the next day's slip are not exported
    const QStringList &v = slip[0].items;
    QCOMPARE(v[0], QStringLiteral("1"));
    QCOMPARE(v[1], QStringLiteral("2024/03/31"));
    QCOMPARE(v[4], QStringLiteral("掛(締め請求)"));
    QCOMPARE(v[10], QStringLiteral("カレー"));
    QCOMPARE(v[11], QStringLiteral("2.5"));
    QCOMPARE(v[13], QStringLiteral("100.25"));
    QCOMPARE(v[14], QStringLiteral("250.625"));
    QCOMPARE(v[22], QString());                    // 0:00:00
    QCOMPARE(v[23], QStringLiteral("21:05:09"));
    QCOMPARE(v[24], QStringLiteral("ビジネス"));
    QCOMPARE(v[25], QString()); // no guest age chosen

    // Purchase slips go by their order date; payment lines leave the zero note date empty.
    const qint64 s = insertRow(db, "Supplier", {{"SupplierNo", "9"}, {"SupplierName", "S"}});
    const qint64 food = insertRow(db, "FoodsPri", {{"SupplierID", i64(s)}, {"FoodsName", "F"}});
    const qint64 sire = insertRow(db, "SireMast", {{"SiireNo", i64(4)}, {"SupplierID", i64(s)},
                                                  {"HachuDate", QDate(2024, 3, 30)}, {"SiireDate", QDate(2024, 4, 2)}});
    insertRow(db, "SireDetl", {{"ID", i64(sire)}, {"ItemNo", i64(1)}, {"FoodsID", i64(food)}, {"Kenpin", true}});
    const QString purchases = m_dir.filePath("sire.csv");
    QCOMPARE(int(exportKind(db, QStringLiteral("仕入伝票"), purchases, false, QDate(2024, 3, 1), QDate(2024, 3, 31)).outcome),
             int(ExportOutcome::Written));
    QCOMPARE(ReadCsvFile(purchases).lines.value(0).items.value(14), QStringLiteral("True"));
    QCOMPARE(int(exportKind(db, QStringLiteral("仕入伝票"), purchases, false, QDate(2024, 4, 1), QDate(2024, 4, 30)).outcome),
             int(ExportOutcome::NoData));
    const qint64 pay = insertRow(db, "MInnMast", {{"CardNo", i64(3)}, {"MInnDate", QDate(2024, 3, 5)}, {"CustomerID", i64(c1)}});
    insertRow(db, "MInnDetl", {{"ID", i64(pay)}, {"ItemNo", i64(1)}, {"HowtoNo", i64(401)}, {"Money", money("5000")},
                               {"TegataDate", QDate(1899, 12, 30)}});
    insertRow(db, "MInnDetl", {{"ID", i64(pay)}, {"ItemNo", i64(2)}, {"HowtoNo", i64(401)}, {"Money", money("1")},
                               {"TegataDate", QDate(2024, 6, 30)}});
    // In/out slips by their date, one row per line with the food's number and name.
    const qint64 ship = insertRow(db, "ShipMast", {{"ShipNo", i64(8)}, {"ShipDate", QDate(2024, 3, 9)}, {"Memo", "m"}});
    insertRow(db, "ShipDetl", {{"ID", i64(ship)}, {"ItemNo", i64(1)}, {"FoodsID", i64(food)}, {"Arrival", 0.25},
                               {"EditShip", QStringLiteral("本店")}});
    const QString shipped = m_dir.filePath("ship.csv");
    QCOMPARE(int(exportKind(db, QStringLiteral("入出庫伝票"), shipped, false, QDate(2024, 3, 9), QDate(2024, 3, 9)).outcome),
             int(ExportOutcome::Written));
    QCOMPARE(ReadCsvFile(shipped).lines.value(0).items,
             (QStringList{"2024/03/09", "8", "m", "", "F", "0.25", "", QStringLiteral("本店")}));
    const QString payments = m_dir.filePath("minn.csv");
    QCOMPARE(int(exportKind(db, QStringLiteral("入金伝票"), payments, false).outcome), int(ExportOutcome::Written));
    const QList<CsvFileLine> paid = ReadCsvFile(payments).lines;
    QCOMPARE(paid.size(), 2);
    QCOMPARE(paid[0].items[10], QString());
    QCOMPARE(paid[1].items[10], QStringLiteral("2024/06/30"));
}

void tst_CsvExchange::fileNameNoRowsAndFailedWrite()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    QCOMPARE(CsvExportFileName(QStringLiteral("/x/foods.txt")), QStringLiteral("/x/foods.csv"));
    QCOMPARE(CsvExportFileName(QStringLiteral("/x/foods")), QStringLiteral("/x/foods.csv"));
    QCOMPARE(CsvExportFileName(QStringLiteral("  ")), QString());

    const qint64 s = insertRow(db, "Supplier", {{"SupplierName", "S"}});
    insertRow(db, "FoodsPri", {{"SupplierID", i64(s)}, {"FoodsName", QStringLiteral("有")}});
    insertRow(db, "FoodsPri", {{"FoodsName", QStringLiteral("無")}});
    const ExportResult r = exportKind(db, QStringLiteral("材料台帳"), m_dir.filePath("foods.txt"), false);
    QCOMPARE(r.fileName, m_dir.filePath("foods.csv"));
    QVERIFY(!QFile::exists(m_dir.filePath("foods.txt")));
    const QList<CsvFileLine> foods = ReadCsvFile(r.fileName).lines;
    QCOMPARE(foods.size(), 1); // the food without a supplier is left out
    QCOMPARE(foods[0].items[2], QStringLiteral("有"));

    const QString none = m_dir.filePath("none.csv");
    QCOMPARE(int(exportKind(db, QStringLiteral("入金伝票"), none).outcome), int(ExportOutcome::NoData));
    QVERIFY(!QFile::exists(none));

    // A value that cannot be written ends the export; the earlier file stays as it was.
    const QString kept = m_dir.filePath("kept.csv");
    writeFile(kept, "old");
    db.exec(QStringLiteral("DELETE FROM SaleNote"));
    DbQuery(db, "INSERT INTO SaleNote (SalesNote) VALUES (?)").bind(0, QStringLiteral("a")).exec();
    DbQuery(db, "INSERT INTO SaleNote (SalesNote) VALUES (?)").bind(0, QStringLiteral("b😀")).exec();
    const ExportResult failed = exportKind(db, QStringLiteral("売上摘要"), kept);
    QCOMPARE(int(failed.outcome), int(ExportOutcome::Failed));
    QVERIFY(!failed.error.isEmpty());
    QCOMPARE(readFile(kept), QByteArray("old"));
    QCOMPARE(QDir(m_dir.path()).entryList({"kept*"}, QDir::Files), QStringList{"kept.csv"});
}

void tst_CsvExchange::roundTrip_data()
{
    QTest::addColumn<ImportTarget>("target");
    QTest::addColumn<QString>("table");
    for (int i = 0; i < int(ImportTarget::ZipDic); ++i) {
        const auto target = ImportTarget(i);
        if (target == ImportTarget::HowToTo)
            continue;
        static const char *tables[] = {"ClsCusto", "ClsSuppl", "ClsFoods1", "ClsFoods2", "Storage", "ClsMenu",
                                       "ClsDish", "HowToTo", "SaleNote", "SireNote", "Employee", "PricUnit",
                                       "Customer", "Supplier", "FoodsPri", "CostMast"};
        QTest::newRow(qPrintable(ImportTargetName(target))) << target << QString::fromLatin1(tables[i]);
    }
}

void tst_CsvExchange::roundTrip()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(ImportTarget, target);
    QFETCH(QString, table);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    fillRegisters(db);
    const QString kind = ImportTargetName(target);
    const QString first = m_dir.filePath(table + "1.csv");
    const QString second = m_dir.filePath(table + "2.csv");
    const ExportResult out = exportKind(db, kind, first);
    QCOMPARE(int(out.outcome), int(ExportOutcome::Written));
    if (target == ImportTarget::Supplier) // money written exactly, never through a double
        QVERIFY(readFile(first).contains("\"12345678901234.5678\""));
    const qint64 rows = count(db, table);
    db.exec(QStringLiteral("DELETE FROM ") + table);
    ImportResult in;
    MT_TRY(in = ImportRows(db, importRequest(target, first, int(ImportFieldLabels(target).size()))));
    QVERIFY2(in.ok, qPrintable(in.error));
    QCOMPARE(in.stored, int(rows));
    QCOMPARE(in.report.size(), 2); // the summary and the header, nothing refused
    QCOMPARE(int(exportKind(db, kind, second).outcome), int(ExportOutcome::Written));
    QCOMPARE(readFile(second), readFile(first));
}

void tst_CsvExchange::customerReport()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    db.exec("UPDATE FoundInfo SET Purcform_H = 2");
    insertRow(db, "Customer", {{"CustomerName", QStringLiteral("既存")}});
    const QString file = m_dir.filePath("customers.csv");
    writeFile(file, csv({{QStringLiteral("ｺｰﾄﾞ"), QStringLiteral("名前")},
                         {"1", QStringLiteral("新規一")},
                         {"2", ""},
                         {"3", QStringLiteral("既存")},
                         {"4", QStringLiteral("新規二")}}));
    ImportRequest r = importRequest(ImportTarget::Customer, file, 2);
    const ImportResult result = ImportRows(db, r);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.report, (QStringList{QStringLiteral("5 件中 2件のデータを取り込みました。"), QStringLiteral("1行目　見出し"),
                                         QStringLiteral("3行目　得意先名（必須）"), QStringLiteral("4行目　得意先名（重複）")}));
    QCOMPARE(count(db, "Customer"), 3);
    DbQuery q(db, "SELECT Fix_0, LastDate FROM Customer WHERE CustomerNo = ?");
    q.bind(0, QStringLiteral("4"));
    QVERIFY(q.first());
    QCOMPARE(q.integer(0), 2); // unmapped: the company's default
    QVERIFY(!q.isNull(1));     // stamped for change detection

    // Without the report box only the summary and the header line are listed.
    db.exec("DELETE FROM Customer");
    r.report = false;
    QCOMPARE(ImportRows(db, r).report.size(), 2);
}

void tst_CsvExchange::importRules()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    const QString foods = m_dir.filePath("foods-in.csv");
    QStringList header = ImportFieldLabels(ImportTarget::FoodsPri);
    QStringList a(23), b(23);
    a[2] = QStringLiteral("甲");
    a[8] = "";
    a[9] = ""; // an empty taxation class is the default one
    a[5] = "1234.5";
    b[2] = QStringLiteral("乙");
    b[8] = "95.5";
    b[9] = QStringLiteral("軽８％");
    b[5] = "-0.0001";
    writeFile(foods, csv({header, a, b}));
    ImportResult r = ImportRows(db, importRequest(ImportTarget::FoodsPri, foods, 23));
    QVERIFY2(r.ok, qPrintable(r.error));
    DbQuery q(db, "SELECT Yield, Taxation, Price FROM FoodsPri ORDER BY ID");
    q.exec();
    QVERIFY(q.next());
    QCOMPARE(q.real(0), 100.0);
    QCOMPARE(q.text(1), QStringLiteral("課税"));
    QCOMPARE(q.money(2), *Currency::parse(u"1234.5"));
    QVERIFY(q.next());
    QCOMPARE(q.real(0), 95.5);
    QCOMPARE(q.text(1), QStringLiteral("軽８％"));
    QCOMPARE(q.money(2).raw(), -1);
    q.finish();

    const QString goods = m_dir.filePath("goods-in.csv");
    writeFile(goods, csv({ImportFieldLabels(ImportTarget::CostMast),
                          {"True", "0", QStringLiteral("商品"), "", "", "", "", "", "", "", ""}}));
    QVERIFY(ImportRows(db, importRequest(ImportTarget::CostMast, goods, 11)).ok);
    DbQuery g(db, "SELECT GoodsNo, TourokuDate FROM CostMast WHERE CostName = ?");
    g.bind(0, QStringLiteral("商品"));
    QVERIFY(g.first());
    QVERIFY(g.isNull(0));
    QCOMPARE(g.date(1), QDate(2025, 6, 1));
    g.finish();

    const QString classes = m_dir.filePath("cls-in.csv");
    insertRow(db, "ClsCusto", {{"Code", "B"}, {"ClsName", "x"}});
    writeFile(classes, csv({{"c", "n"}, {"A-1", "x"}, {"A", "y"}, {"B", "z"}}));
    r = ImportRows(db, importRequest(ImportTarget::ClsCusto, classes, 2));
    QVERIFY(r.ok);
    QCOMPARE(r.report, (QStringList{QStringLiteral("4 件中 1件のデータを取り込みました。"), QStringLiteral("1行目　見出し"),
                                    QStringLiteral("2行目　コード（不正）"), QStringLiteral("4行目　重複")}));

    // Payment methods are renamed, never added; a code the register does not show is reported
    // even without the report box.
    const QString methods = m_dir.filePath("howto-in.csv");
    writeFile(methods, csv({{"c", "n"}, {"101", QStringLiteral("現金払")}, {"301", "x"}, {"999", "y"}}));
    ImportRequest hr = importRequest(ImportTarget::HowToTo, methods, 2);
    hr.report = false;
    r = ImportRows(db, hr);
    QVERIFY(r.ok);
    QCOMPARE(r.report, (QStringList{QStringLiteral("4 件中 1件のデータを取り込みました。"), QStringLiteral("1行目　見出し"),
                                    QStringLiteral("3行目　ｺｰﾄﾞ範囲外"), QStringLiteral("4行目　ｺｰﾄﾞ範囲外")}));
    QCOMPARE(db.scalar("SELECT HowtoName FROM HowToTo WHERE HowtoNo = 101").toString(), QStringLiteral("現金払"));
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM HowToTo WHERE HowtoNo = 999").toInt(), 0);

    QString label;
    QVERIFY(!CheckRequiredColumns(ImportTarget::Customer, {1, 0, 3}, &label));
    QCOMPARE(label, QStringLiteral("得意先名"));
    QVERIFY(CheckRequiredColumns(ImportTarget::ZipDic, {}, &label));
}

void tst_CsvExchange::malformedFileChangesNothing_data()
{
    // Line 57 of 100 customers is bad; the other lines are `good` with their number for %1. The
    // mapping gives code and name and, where the lines have them, one more field.
    QTest::addColumn<QString>("good");
    QTest::addColumn<QByteArray>("line57");
    QTest::addColumn<int>("extraRow");
    QTest::addColumn<int>("column"); // the file's column named
    const QString two = QStringLiteral("\"%1\",\"名%1\"");
    const QString three = QStringLiteral("\"%1\",\"名%1\",\"20\"");
    QTest::newRow("unclosed quote") << two << QByteArray("\"57\",\"abc") << -1 << 2;
    QTest::newRow("not code page 932") << two << QByteArray("\"57\",\"\x85\x40\"") << -1 << 2;
    QTest::newRow("unquoted blank adds an item") << two << EncodeCp932(u"57,山田 太郎") << -1 << 3;
    QTest::newRow("too few items for a mapped column") << three << QByteArray("\"57\",\"x\"") << 2 << 3;
    QTest::newRow("letters for a closing day") << three << QByteArray("\"57\",\"x\",\"abc\"") << 16 << 3;
    QTest::newRow("no number for money") << three << QByteArray("\"57\",\"x\",\"1,5\"") << 24 << 3;
    QTest::newRow("name over its bytes") << two << QByteArray("\"57\",\"" + QByteArray(41, 'x') + "\"") << -1 << 2;
}

void tst_CsvExchange::malformedFileChangesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, good);
    QFETCH(QByteArray, line57);
    QFETCH(int, extraRow);
    QFETCH(int, column);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    insertRow(db, "Customer", {{"CustomerName", QStringLiteral("既存")}});
    QByteArray bytes;
    for (int i = 1; i <= 100; ++i)
        bytes += (i == 57 ? line57 : EncodeCp932(good.arg(i))) + "\r\n";
    const QString file = m_dir.filePath("bad.csv");
    writeFile(file, bytes);
    ImportRequest r;
    r.target = ImportTarget::Customer;
    r.fileName = file;
    r.firstLineIsHeader = false;
    r.mapping = QList<int>(26, 0);
    r.mapping[0] = 1;
    r.mapping[1] = 2;
    if (extraRow >= 0)
        r.mapping[extraRow] = 3;
    const QStringList before = DumpDatabase(db);
    const ImportResult result = ImportRows(db, r);
    QVERIFY(!result.ok);
    QCOMPARE(result.errorLine, 57);
    QCOMPARE(result.errorColumn, column);
    QVERIFY2(result.error.startsWith(QStringLiteral("57行目：")), qPrintable(result.error));
    QVERIFY2(result.error.endsWith(QStringLiteral("（桁%1）").arg(column)), qPrintable(result.error));
    QCOMPARE(DumpDatabase(db), before);
}

void tst_CsvExchange::refusedValueChangesNothing_data()
{
    // A file of the target with every field mapped, a header and four lines of names alone; line 4
    // gets `value` in the field of row `row`, the file's column row + 1.
    QTest::addColumn<ImportTarget>("target");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("why");
    const auto customer = ImportTarget::Customer;
    const auto supplier = ImportTarget::Supplier;
    const auto foods = ImportTarget::FoodsPri;
    const auto goods = ImportTarget::CostMast;
    QTest::newRow("customer code not half-width") << customer << 0 << "C-01" << "半角英数字ではありません";
    QTest::newRow("unknown customer class") << customer << 13 << "無い分類" << "登録されていません";
    QTest::newRow("unknown deal kind") << customer << 14 << "掛け" << "のどれでもありません";
    QTest::newRow("unknown tax mode") << customer << 15 << "内税" << "のどれでもありません";
    QTest::newRow("closing day not a number") << customer << 16 << "末日" << "整数ではありません";
    QTest::newRow("unknown collection month") << customer << 17 << "来月" << "のどれでもありません";
    QTest::newRow("unknown collection method") << customer << 22 << "小切手払" << "登録されていません";
    QTest::newRow("unknown tax rounding") << customer << 23 << "五捨六入" << "のどれでもありません";
    QTest::newRow("opening balance not money") << customer << 24 << "1,000" << "数値ではありません";
    QTest::newRow("unknown staff member") << customer << 25 << "誰か" << "登録されていません";
    QTest::newRow("unknown supplier payment month") << supplier << 20 << "再来月" << "のどれでもありません";
    QTest::newRow("unknown supplier of a food") << foods << 0 << "無い仕入先" << "登録されていません";
    QTest::newRow("food code not half-width") << foods << 1 << "Ｆ１" << "半角英数字ではありません";
    QTest::newRow("tax flag neither true nor false") << foods << 6 << "はい" << "True、False または数値ではありません";
    QTest::newRow("unknown taxation of a food") << foods << 9 << "免税" << "のどれでもありません";
    QTest::newRow("unknown storage place") << foods << 14 << "倉庫" << "登録されていません";
    QTest::newRow("stock flag neither true nor false") << foods << 21 << "yes" << "True、False または数値ではありません";
    QTest::newRow("calories not money") << foods << 15 << "多い" << "数値ではありません";
    QTest::newRow("sale flag neither true nor false") << goods << 0 << "x" << "True、False または数値ではありません";
    QTest::newRow("goods number not whole") << goods << 1 << "1.5" << "整数ではありません";
    QTest::newRow("unknown goods class") << goods << 3 << "麺類" << "登録されていません";
    QTest::newRow("day that never was") << goods << 8 << "2024/02/30" << "日付ではありません";
    QTest::newRow("no date") << goods << 8 << "abc" << "日付ではありません";
    QTest::newRow("month thirteen") << goods << 8 << "2024/13/01" << "日付ではありません";
    QTest::newRow("unknown taxation of goods") << goods << 10 << "内税" << "のどれでもありません";
}

void tst_CsvExchange::refusedValueChangesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(ImportTarget, target);
    QFETCH(int, row);
    QFETCH(QString, value);
    QFETCH(QString, why);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    fillRegisters(db);
    const QStringList labels = ImportFieldLabels(target);
    const int nameRow = RequiredFieldRow(target);
    QList<QStringList> rows{labels};
    for (int line = 2; line <= 5; ++line) {
        QStringList items(labels.size());
        items[nameRow] = QStringLiteral("新%1").arg(line);
        if (line == 4)
            items[row] = value;
        rows << items;
    }
    const QString file = m_dir.filePath("refused.csv");
    writeFile(file, csv(rows));
    const QStringList before = DumpDatabase(db);
    const ImportResult result = ImportRows(db, importRequest(target, file, int(labels.size())));
    QVERIFY(!result.ok);
    QCOMPARE(result.errorLine, 4);
    QCOMPARE(result.errorColumn, row + 1);
    QVERIFY2(result.error.startsWith(QStringLiteral("4行目：「%1」の値「%2」は").arg(labels[row], value)), qPrintable(result.error));
    QVERIFY2(result.error.contains(why), qPrintable(result.error));
    QVERIFY2(result.error.endsWith(QStringLiteral("（桁%1）").arg(row + 1)), qPrintable(result.error));
    QCOMPARE(DumpDatabase(db), before);

    // The same line with the field left empty goes in.
    rows[3][row] = QString();
    writeFile(file, csv(rows));
    const ImportResult taken = ImportRows(db, importRequest(target, file, int(labels.size())));
    QVERIFY2(taken.ok, qPrintable(taken.error));
    QCOMPARE(taken.stored, 4);
}

void tst_CsvExchange::cutOffFileChangesNothing_data()
{
    // 99 whole lines of customers, then the last one cut off.
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<int>("column");
    QTest::newRow("inside a quoted field") << QByteArray("\"100\",\"名") << 2;
    QTest::newRow("inside a quoted field, after a line break") << QByteArray("\"100\",\"名\r\n百") << 2;
    QTest::newRow("inside a two-byte character") << EncodeCp932(u"\"100\",\"名").left(8) << 2;
    QTest::newRow("inside an unquoted two-byte character") << EncodeCp932(u"100,名").left(5) << 2;
}

void tst_CsvExchange::cutOffFileChangesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QByteArray, last);
    QFETCH(int, column);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    insertRow(db, "Customer", {{"CustomerName", QStringLiteral("既存")}});
    QByteArray bytes;
    for (int i = 1; i <= 99; ++i)
        bytes += EncodeCp932(QStringLiteral("\"%1\",\"名%1\"\r\n").arg(i));
    bytes += last;
    const QString file = m_dir.filePath("cut.csv");
    writeFile(file, bytes);
    ImportRequest r = importRequest(ImportTarget::Customer, file, 2);
    r.firstLineIsHeader = false;
    const QStringList before = DumpDatabase(db);
    const ImportResult result = ImportRows(db, r);
    QVERIFY(!result.ok);
    QCOMPARE(result.errorLine, 100);
    QCOMPARE(result.errorColumn, column);
    QVERIFY2(result.error.startsWith(QStringLiteral("100行目：")), qPrintable(result.error));
    QCOMPARE(DumpDatabase(db), before);
}

namespace {

// Customers "名<n>" with a code, an address holding a comma, a quote and a line break, a deal
// kind and a closing day, up to line `lines` of the file; the customer that would start at line
// `bad` (when not 0) is `badLine` instead.
QByteArray customerLines(int lines, int bad = 0, const QByteArray &badLine = {})
{
    QByteArray bytes = CsvLine(ImportFieldLabels(ImportTarget::Customer).mid(0, 17));
    int line = 2;
    for (int i = 1; line <= lines; ++i) {
        if (line == bad) {
            bytes += badLine + "\r\n";
            ++line;
            continue;
        }
        QStringList items(17);
        items[0] = QStringLiteral("N%1").arg(i);
        items[1] = QStringLiteral("名%1").arg(i);
        items[7] = i % 7 ? QStringLiteral("港区南青山%1").arg(i) : QStringLiteral("港区,\"南青山\"\r\n%1丁目").arg(i);
        items[14] = QStringLiteral("掛(締め請求)");
        items[16] = QString::number(i % 31);
        bytes += CsvLine(items);
        line += i % 7 ? 1 : 2;
    }
    return bytes;
}

ImportRequest streamedRequest(const QString &file, qsizetype piece)
{
    ImportRequest r = importRequest(ImportTarget::Customer, file, 17);
    r.report = false;
    r.pieceBytes = piece;
    return r;
}

} // namespace

void tst_CsvExchange::streamedFileRefusedNearItsEnd_data()
{
    QTest::addColumn<QByteArray>("badLine");
    QTest::addColumn<int>("column");
    QByteArray unknown = CsvLine({"X1", QStringLiteral("名X"), "", "", "", "", "", "", "", "", "", "", "", "",
                                  QStringLiteral("掛け"), "", "1"});
    unknown.chop(2);
    QTest::newRow("unknown deal kind") << unknown << 15;
    QTest::newRow("too few items") << QByteArray("\"X1\",\"x\"") << 3;
    QTest::newRow("not code page 932") << QByteArray("\"X1\",\"\x85\x40\"") << 2;
}

// The file is read in pieces far smaller than itself; rows of the pieces before the bad line are
// in the table (inside the import's transaction) when the bad line is reached, and go with it.
void tst_CsvExchange::streamedFileRefusedNearItsEnd()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QByteArray, badLine);
    QFETCH(int, column);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    insertRow(db, "Customer", {{"CustomerName", QStringLiteral("既存")}});
    const QString file = m_dir.filePath("streamed.csv");
    const QByteArray bytes = customerLines(2000, 1990, badLine);
    const qsizetype piece = 1024;
    QVERIFY(bytes.size() > 50 * piece);
    writeFile(file, bytes);
    const QStringList before = DumpDatabase(db);
    qint64 seen = 0;
    const ImportResult result = ImportRows(db, streamedRequest(file, piece), [&](int, int) {
        seen = std::max(seen, count(db, "Customer"));
    });
    QVERIFY(!result.ok);
    QCOMPARE(result.errorLine, 1990);
    QCOMPARE(result.errorColumn, column);
    QVERIFY2(result.error.startsWith(QStringLiteral("1990行目：")), qPrintable(result.error));
    QVERIFY2(seen > 1000, qPrintable(QString::number(seen)));
    QCOMPARE(DumpDatabase(db), before);
}

// Read in pieces of a few bytes (a two-byte character, a quoted line break, a CR LF and a doubled
// quote cut between two pieces) or of a megabyte, the file gives the same rows.
void tst_CsvExchange::streamedFileAsWhole()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    const QString file = m_dir.filePath("whole.csv");
    writeFile(file, customerLines(300));
    QStringList dumps;
    for (const qsizetype piece : {qsizetype(1) << 20, qsizetype(1), qsizetype(3), qsizetype(64)}) {
        db.exec("DELETE FROM Customer");
        const ImportResult result = ImportRows(db, streamedRequest(file, piece));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.stored, 262); // lines 2 to 300, every seventh customer on two lines
        DbQuery q(db, "SELECT CustomerNo, CustomerName, Address1, Fix_0, Fix_1 FROM Customer ORDER BY CustomerNo");
        q.exec();
        QString dump;
        while (q.next())
            dump += QStringLiteral("%1|%2|%3|%4|%5\n").arg(q.text(0), q.text(1), q.text(2)).arg(q.integer(3)).arg(q.integer(4));
        dumps << dump;
    }
    QVERIFY(dumps[0].contains(QStringLiteral("N7|名7|港区,\"南青山\"\r\n7丁目|2|7\n")));
    for (const QString &d : dumps)
        QCOMPARE(d, dumps[0]);

    // Many names: one the file had further up, or the register has, is a duplicate.
    QByteArray many = customerLines(2000);
    QStringList again(17);
    again[1] = QStringLiteral("名1000");
    many += CsvLine(again);
    writeFile(file, many);
    db.exec("DELETE FROM Customer");
    ImportRequest r = streamedRequest(file, 4096);
    r.report = true;
    const ImportResult once = ImportRows(db, r);
    QVERIFY2(once.ok, qPrintable(once.error));
    QCOMPARE(once.stored, 1750);
    QCOMPARE(once.report.last(), QStringLiteral("2002行目　得意先名（重複）"));
    const ImportResult twice = ImportRows(db, r);
    QVERIFY2(twice.ok, qPrintable(twice.error));
    QCOMPARE(twice.stored, 0);
    QCOMPARE(twice.report.size(), 2 + 1751);
}

// An import killed halfway through its file, with rows of the pieces before already in the
// table, leaves the table as it was.
void tst_CsvExchange::killedImportChangesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    insertRow(t.db(), "Customer", {{"CustomerName", QStringLiteral("既存")}});
    const QString file = m_dir.filePath("killed.csv");
    writeFile(file, customerLines(3000));
    const QStringList before = DumpDatabase(t.db());
    t.closeConnection();

    QProcess child;
    child.start(ImportChildProgram(), {t.childLocation(), file, QStringLiteral("2048")});
    const QByteArray said = ReadChildLine(child);
    QVERIFY2(said.startsWith("halfway "), said.constData());
    QVERIFY2(said.mid(8).toLongLong() > 1000, said.constData()); // rows written, not committed
    child.kill();
    QVERIFY(WaitForChildEnd(child));
    t.endOtherSessions();

    t.reopen();
    QCOMPARE(DumpDatabase(t.db()), before);
}

void tst_CsvExchange::postalDictionary()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    insertRow(db, "ZipDic", {{"ZipCode", "9990000"}, {"Address0", QStringLiteral("旧")}});
    auto line = [](const char *zip, const QString &town) {
        return QStringList{"13101", "100  ", zip, "ﾄｳｷｮｳﾄ", "ﾁﾖﾀﾞｸ", "ﾏﾙﾉｳﾁ", QStringLiteral("東京都"),
                           QStringLiteral("千代田区"), town, "0", "0", "1", "0", "0", "0"};
    };
    const QString longTown = QString(35, QChar(u'表')); // 70 bytes: cut at 60, a whole character
    const QString file = m_dir.filePath("KEN_ALL.CSV");
    writeFile(file, csv({line("1000000", QStringLiteral("以下に掲載がない場合")), line("1000001", QStringLiteral("千代田")),
                         line("1000001", QStringLiteral("重複")), line("1000002", longTown),
                         line("1000003", QStringLiteral("丸の内"))}));
    ImportRequest r;
    r.target = ImportTarget::ZipDic;
    r.fileName = file;
    r.report = true;
    const ImportResult result = ImportRows(db, r);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.report, (QStringList{QStringLiteral("5 件中 4件のデータを取り込みました。"), QStringLiteral("3行目　重複")}));
    QCOMPARE(count(db, "ZipDic"), 4);
    QVERIFY(db.scalar("SELECT Address2 FROM ZipDic WHERE ZipCode = '1000000'").isNull());
    QCOMPARE(db.scalar("SELECT Address2 FROM ZipDic WHERE ZipCode = '1000001'").toString(), QStringLiteral("千代田"));
    QCOMPARE(db.scalar("SELECT Address2 FROM ZipDic WHERE ZipCode = '1000002'").toString(), QString(30, QChar(u'表')));

    // A code that is no postal code at line 3 refuses the file: the dictionary stays.
    const QStringList before = DumpDatabase(db);
    writeFile(file, csv({line("2000000", "a"), line("2000001", "b"), line("200-002", "c")}));
    const ImportResult bad = ImportRows(db, r);
    QVERIFY(!bad.ok);
    QCOMPARE(bad.errorLine, 3);
    QCOMPARE(DumpDatabase(db), before);
}

QTEST_GUILESS_MAIN(tst_CsvExchange)
#include "tst_csvexchange.moc"
