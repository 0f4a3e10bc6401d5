// A connection's progress handler may let window events run from inside the connection's own
// statement; SQLite forbids running another statement on that connection meanwhile. Every way a
// statement reaches the connection is refused then, with the busy database's error and its message,
// and the refusal is reported to the hook the test programs make fail; the statement running
// underneath reads on undisturbed, and the same statement goes through once the handler is over.
// Another connection to the same database is free meanwhile.
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"

#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <functional>

class tst_ProgressHandler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void testProgramsFailOnARefusal();
    void statementInsideTheHandler_data();
    void statementInsideTheHandler();
    void waitOfASplitReadRefusesToo();
};

namespace {

// Counts the refusals reported while it lives, in place of the test programs' hook.
struct RecordRefusals {
    static inline QStringList seen;
    Db::RefusedStatementHook previous;
    RecordRefusals()
    {
        seen.clear();
        previous = Db::setRefusedStatementHook([](const QString &what) { seen << what; });
    }
    ~RecordRefusals() { Db::setRefusedStatementHook(previous); }
};

// Hundreds of thousands of virtual-machine steps on the connection: its handler is called many times.
const QString LongRead = QStringLiteral(
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) SELECT COUNT(*) FROM n");

// What a statement planted in an event does: nothing when it went through, else what stopped it.
using Plant = std::function<void(TestDatabase &t, Db &main, DbQuery &before)>;

void raiseIfFailed(Db &db, const QSqlQuery &q, bool ok)
{
    if (!ok)
        db.raise(q.lastError());
}

} // namespace

Q_DECLARE_METATYPE(Plant)

void tst_ProgressHandler::testProgramsFailOnARefusal()
{
    // tests/support puts a hook in every test program.
    const Db::RefusedStatementHook installed = Db::setRefusedStatementHook(nullptr);
    Db::setRefusedStatementHook(installed);
    QVERIFY(installed != nullptr);
}

void tst_ProgressHandler::statementInsideTheHandler_data()
{
    QTest::addColumn<Plant>("plant");
    QTest::addColumn<bool>("refused");
    const auto cust = QStringLiteral("SELECT COUNT(*) FROM Customer");
    QTest::newRow("exec") << Plant([](TestDatabase &, Db &db, DbQuery &) {
        db.exec(QStringLiteral("UPDATE Customer SET CustomerName = 'B' WHERE CustomerNo = 'A'"));
    }) << true;
    QTest::newRow("scalar") << Plant([cust](TestDatabase &, Db &db, DbQuery &) { db.scalar(cust); }) << true;
    QTest::newRow("table names") << Plant([](TestDatabase &, Db &db, DbQuery &) { db.tableNames(); }) << true;
    QTest::newRow("query") << Plant([cust](TestDatabase &, Db &db, DbQuery &) { DbQuery(db, cust).first(); }) << true;
    QTest::newRow("kept query") << Plant([cust](TestDatabase &, Db &db, DbQuery &) { DbQuery(db, cust, Kept).first(); }) << true;
    QTest::newRow("kept statement") << Plant([cust](TestDatabase &, Db &db, DbQuery &) {
        db.giveBackSqliteStatement(cust, db.takeSqliteStatement(cust));
    }) << true;
    QTest::newRow("save") << Plant([](TestDatabase &, Db &db, DbQuery &) {
        DbTransaction save(db);
        DbQuery(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('C', 'C商店')")).exec();
        save.commit();
    }) << true;
    QTest::newRow("Qt query") << Plant([cust](TestDatabase &, Db &db, DbQuery &) {
        QSqlQuery q(db.connection());
        raiseIfFailed(db, q, q.exec(cust));
    }) << true;
    QTest::newRow("engine handle") << Plant([cust](TestDatabase &, Db &db, DbQuery &) {
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = cust.toUtf8();
        const int rc = sqlite3_prepare_v2(db.sqliteHandle(), sql.constData(), -1, &st, nullptr);
        sqlite3_finalize(st);
        if (rc != SQLITE_OK)
            db.raise(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db.sqliteHandle())), QSqlError::StatementError,
                               QString::number(rc)));
    }) << true;
    QTest::newRow("step of a query run before") << Plant([](TestDatabase &, Db &, DbQuery &before) { before.next(); }) << true;
    QTest::newRow("another connection") << Plant([](TestDatabase &t, Db &, DbQuery &) {
        const std::unique_ptr<Db> other = t.connect();
        DbTransaction save(*other);
        DbQuery(*other, QStringLiteral("UPDATE Customer SET CustomerName = 'B' WHERE CustomerNo = 'A'")).exec();
        save.commit();
    }) << false;
}

void tst_ProgressHandler::statementInsideTheHandler()
{
    QFETCH(Plant, plant);
    QFETCH(bool, refused);
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    t->exec(QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('A', 'A商店'), ('Z', 'Z商店')"));
    const QStringList before = DumpDatabase(*t.connect());
    DbQuery running(t.db(), QStringLiteral("SELECT CustomerNo FROM Customer ORDER BY CustomerNo"));
    QVERIFY(running.first());

    struct Event {
        TestDatabase *t;
        DbQuery *running;
        Plant plant;
        int calls = 0;
        QString outcome;
    } event{&t, &running, plant, 0, QString()};
    const auto handler = [](void *context) {
        Event &e = *static_cast<Event *>(context);
        if (++e.calls != 1)
            return false;
        try {
            e.plant(*e.t, e.t->db(), *e.running);
            e.outcome = QStringLiteral("done");
        } catch (const DbError &err) {
            e.outcome = err.kind() == DbErrorKind::RelatedBusy ? DbErrorText(err) : err.message();
        }
        return false;
    };
    qint64 counted = 0;
    {
        const RecordRefusals refusals;
        t->setProgressHandler(handler, &event);
        try {
            counted = t->scalar(LongRead).toLongLong();
        } catch (const std::exception &e) {
            t->setProgressHandler(nullptr, nullptr);
            QFAIL(e.what());
        }
        t->setProgressHandler(nullptr, nullptr);
        QVERIFY(event.calls > 1);
        if (refused) {
            QCOMPARE(event.outcome, QString::fromUtf16(Db::StatementRefusedText));
            QVERIFY(!RecordRefusals::seen.isEmpty());
            // Nothing of the refused work was done.
            QCOMPARE(DumpDatabase(*t.connect()), before);
        } else {
            QCOMPARE(event.outcome, QStringLiteral("done"));
            QVERIFY2(RecordRefusals::seen.isEmpty(), qPrintable(RecordRefusals::seen.join(u'\n')));
            QVERIFY(DumpDatabase(*t.connect()) != before);
        }
    }
    // The statement underneath read to its end.
    QCOMPARE(counted, 200000);
    QVERIFY(!t->inTransaction());
    QVERIFY(!t->insideProgressHandler());

    // Outside the handler the same statement goes through.
    if (refused) {
        MT_TRY(plant(t, t.db(), running));
        QVERIFY(!t->inTransaction());
    }
}

// A split read waits for its other connections and asks the handler meanwhile
// (Db::progressWantsAbort): the connection takes no statement then either.
void tst_ProgressHandler::waitOfASplitReadRefusesToo()
{
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    struct Event {
        Db *db;
        QString outcome;
    } event{&t.db(), QString()};
    const auto handler = [](void *context) {
        Event &e = *static_cast<Event *>(context);
        try {
            e.db->scalar(QStringLiteral("SELECT COUNT(*) FROM Customer"));
            e.outcome = QStringLiteral("done");
        } catch (const DbError &err) {
            e.outcome = DbErrorText(err);
        }
        return false;
    };
    const RecordRefusals refusals;
    t->setProgressHandler(handler, &event);
    const bool abort = t->progressWantsAbort();
    t->setProgressHandler(nullptr, nullptr);
    QVERIFY(!abort);
    QCOMPARE(event.outcome, QString::fromUtf16(Db::StatementRefusedText));
    QCOMPARE(RecordRefusals::seen.size(), 1);
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM Customer")).toLongLong(), 0);
}

QTEST_GUILESS_MAIN(tst_ProgressHandler)
#include "tst_progresshandler.moc"
