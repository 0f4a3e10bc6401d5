// Server roles short of rights starting the long maintenance jobs: the data clear, the journal
// rebuild, the CSV import and the taxation change. A role that may only read is stopped before the
// job starts; a role that may write all but one table the job needs gets as far as that table. Either
// way the job ends with the server's refusal told in Japanese, naming the table refused, reports no
// success and leaves every table as it was.
#include "PrivateHome.h"
#include "TestDatabase.h"

#include "common/Cp932.h"
#include "common/Messages.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "data/WriteRights.h"
#include "maintenance/CsvImport.h"
#include "maintenance/DataClear.h"
#include "maintenance/TaxClassChange.h"
#include "stock/JournalRebuild.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDate ClearUpTo(2024, 1, 31);
const QDate Today(2024, 6, 15);
const QString NoRight = QStringLiteral("この操作を実行する権限がありません。");
// Short waits: nothing else holds the tables, and a refused lock is refused at once.
constexpr int Wait = 10000;

void exec(Db &db, const QString &sql, const QVariantList &values = {})
{
    DbQuery q(db, sql);
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, values[i]);
    q.exec();
}

QVariant p(const auto &v) { return DbValue::param(v); }

// Stock keeping on; a supplier with one food and a goods item; a customer; an in/out slip of
// 2024-01-10 with its journal row; a carry-forward row of 2023-12-31. Each job finds something
// to do: the clear has a slip and a journal to fold, the rebuild a journal to rewrite, the import a
// new customer, the taxation change a goods item and a food.
void fill(Db &db)
{
    DbTransaction tx(db);
    exec(db, QStringLiteral("UPDATE FoundInfo SET StockFlg = ?"), {p(true)});
    exec(db, QStringLiteral("INSERT INTO Supplier (ID, SupplierName) VALUES (1, '八百屋')"));
    exec(db, QStringLiteral("INSERT INTO FoodsPri (ID, SupplierID, FoodsName, Number, Taxation) VALUES (1, 1, '玉ねぎ', 1000, '課税')"));
    exec(db, QStringLiteral("INSERT INTO CostMast (CostNo, CostName, Taxation) VALUES (1, 'カレー', '課税')"));
    exec(db, QStringLiteral("INSERT INTO Customer (ID, CustomerNo, CustomerName) VALUES (1, 'C01', '山田食堂')"));
    exec(db, QStringLiteral("INSERT INTO ShipMast (ID, ShipNo, ShipDate) VALUES (1, 1, ?)"), {p(QDate(2024, 1, 10))});
    exec(db, QStringLiteral("INSERT INTO ShipDetl (ID, ItemNo, FoodsID, Arrival, Shipment) VALUES (1, 1, 1, 2, 0)"));
    const QString journal = QStringLiteral("INSERT INTO Stockfoods (Card, CardID, ItemNo, FoodsID, NumberL, NumberR, OutInFlag, "
                                           "WillDate, DueDate) VALUES (?, ?, 1, 1, ?, 0, ?, ?, ?)");
    exec(db, journal, {p(QStringLiteral("1")), p(0), p(500.0), p(true), p(QDate(2023, 12, 31)), p(QDate(2023, 12, 31))});
    exec(db, journal, {p(QStringLiteral("4")), p(1), p(2000.0), p(true), p(QDate(2024, 1, 10)), p(QDate(2024, 1, 10))});
    tx.commit();
}

} // namespace

class tst_TableRights : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void jobStopsAtTheRefusedTable_data();
    void jobStopsAtTheRefusedTable();

private:
    QTemporaryDir m_dir;
};

void tst_TableRights::initTestCase()
{
    UsePrivateTestHome();
    QVERIFY(m_dir.isValid());
}

void tst_TableRights::jobStopsAtTheRefusedTable_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("withheld"); // "*": the role may only read; else the table it may only read
    QTest::addColumn<QString>("privileges"); // what is taken from it on that table
    QTest::addColumn<QString>("named");      // the table the message names
    const QString writes = QStringLiteral("INSERT, UPDATE, DELETE, TRUNCATE");
    // A role that may only read: the windows refuse it before the job (HasNoWriteRight); the job
    // itself, reached another way, is refused by the server at its first table.
    for (const char *job : {"clear", "rebuild", "import", "tax"}) {
        const QString first = QString::fromLatin1(job) == u"clear" ? QStringLiteral("FoundInfo")
            : QString::fromLatin1(job) == u"rebuild"               ? QStringLiteral("SaleMast")
            : QString::fromLatin1(job) == u"import"                ? QStringLiteral("Customer")
                                                                   : QStringLiteral("CostMast");
        QTest::newRow(qPrintable(QStringLiteral("%1, role that may only read").arg(QLatin1String(job))))
            << QString::fromLatin1(job) << QStringLiteral("*") << QString() << first;
    }
    // One table short: the lock of a table the job holds is refused before anything changes; a
    // table written halfway through is refused after other tables were changed, and those changes
    // go back with the rest.
    QTest::newRow("clear, in/out lines held") << "clear" << "ShipDetl" << writes << "ShipDetl";
    QTest::newRow("clear, journal rows not added after the old carry-forward was deleted")
        << "clear" << "Stockfoods" << "INSERT" << "Stockfoods";
    QTest::newRow("rebuild, company row held") << "rebuild" << "FoundInfo" << writes << "FoundInfo";
    QTest::newRow("rebuild, journal rows not added after the journal was emptied")
        << "rebuild" << "Stockfoods" << "INSERT" << "Stockfoods";
    QTest::newRow("import, customers not added") << "import" << "Customer" << "INSERT" << "Customer";
    QTest::newRow("tax change, foods not set after the goods were") << "tax" << "FoodsPri" << "UPDATE" << "FoodsPri";
}

void tst_TableRights::jobStopsAtTheRefusedTable()
{
    QFETCH(QString, job);
    QFETCH(QString, withheld);
    QFETCH(QString, privileges);
    QFETCH(QString, named);
    if (!PostgresAvailable())
        QSKIP("a server's roles: a local file is written by whoever may write the file (tst_writerights)");
    const TestRole clerk(QStringLiteral("pw")); // outlives the database, which holds its grants
    TestDatabase t(DbEngine::PostgreSQL, TestSchema::Current);
    MT_TRY(fill(t.db()));
    const QString role = clerk.name();
    if (withheld == u"*") {
        t->exec(QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(role));
        t->exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(role));
        t->exec(QStringLiteral("GRANT SELECT ON ALL SEQUENCES IN SCHEMA public TO %1").arg(role));
    } else {
        t->exec(QStringLiteral("GRANT USAGE, CREATE ON SCHEMA public TO %1").arg(role));
        t->exec(QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA public TO %1").arg(role));
        t->exec(QStringLiteral("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO %1").arg(role));
        t->exec(QStringLiteral("REVOKE %1 ON %2 FROM %3").arg(privileges, withheld, role));
    }
    PgConnectParams params = t.pgParams();
    params.user = role;
    params.password = QStringLiteral("pw");
    std::unique_ptr<Db> seat;
    MT_TRY(seat = Db::openPostgres(params));
    // Whether the windows let the job start at all.
    QCOMPARE(HasNoWriteRight(*seat), withheld == u"*");

    const QStringList before = DumpDatabase(t.db());
    ScriptedMessages messages;
    bool succeeded = false;
    try {
        if (job == u"clear") {
            QString backup;
            RunDataClear(*seat, ClearUpTo, Today, backup, {}, QDateTime(Today, QTime(9, 0)), Wait);
            succeeded = true;
        } else if (job == u"rebuild") {
            // Shows its own messages, as in the window.
            succeeded = RunJournalRebuild(*seat, Today, {}, Wait) == JournalRunResult::Rebuilt;
        } else if (job == u"import") {
            const QString file = m_dir.filePath(QStringLiteral("customers.csv"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(EncodeCp932(u"C02,佐藤商店\r\n"));
            f.close();
            ImportRequest r;
            r.target = ImportTarget::Customer;
            r.fileName = file;
            r.firstLineIsHeader = false;
            r.mapping = QList<int>(ImportFieldLabels(ImportTarget::Customer).size(), 0);
            r.mapping[0] = 1;
            r.mapping[1] = 2;
            r.today = Today;
            const ImportResult result = ImportRows(*seat, r);
            if (!result.ok)
                ShowMessage(MsgKind::Error, MsgButtons::Ok, result.error);
            succeeded = result.ok;
        } else {
            TaxClassChange change;
            change.goods = true;
            change.goodsClass = QStringLiteral("軽８％");
            change.suppliers = {1};
            change.foodsClass = QStringLiteral("軽８％");
            ApplyTaxClass(*seat, change, QDateTime(Today, QTime(9, 0)));
            succeeded = true;
        }
    } catch (const DataClearRefused &e) {
        ShowMessage(MsgKind::Warning, MsgButtons::Ok, e.message());
    } catch (const std::exception &e) {
        ReportDbError(e); // as the windows do
    }
    QVERIFY2(!succeeded, qPrintable(messages.texts().join(u'|')));
    const QString refusal = NoRight + QStringLiteral("\n権限のないテーブル：%1（%2）").arg(FindTable(named)->description, named);
    QVERIFY2(messages.texts().contains(refusal), qPrintable(messages.texts().join(u'|')));
    if (job == u"rebuild")
        QCOMPARE(messages.texts(), (QStringList{refusal, QString::fromUtf16(JournalRebuildText::RebuildFailed)}));
    else
        QCOMPARE(messages.texts(), QStringList{refusal});
    seat.reset();
    QCOMPARE(DumpDatabase(t.db()), before);
}

QTEST_GUILESS_MAIN(tst_TableRights)
#include "tst_tablerights.moc"
