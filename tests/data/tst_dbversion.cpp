// Telling a database's version and whether its required tables are there and current.
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/DbQuery.h"
#include "data/Schema.h"

// Builds a database with the current schema or an empty one, changes one thing about it and checks
// what the version functions then say. Two sources have to agree for a version to be detected: the
// version recorded for FoundInfo and the DbName in its first row. The tests also separate a
// database that is merely not recognised, which gives 0 in silence, from one whose reading fails,
// which gives 0 and a warning. The last test runs the upgrade over a table of a later version and
// checks that it stays as it was.
class tst_DbVersion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void detectDbVersion_data();
    void detectDbVersion();
    void firstRowDecides();
    void noDataOfOurs();
    void detectionErrorIsReported();
    void requiredTableMissing();
    void tablesAtCurrentVersion_data();
    void tablesAtCurrentVersion();
    void laterVersionIsLeftAlone();
};

namespace {
// The UPDATE has no WHERE and adds no row, so FoundInfo must already have one, as it does under
// TestSchema::Current.
void stampFoundInfo(Db &db, TableVersion version, const QString &dbName)
{
    WriteTableVersion(db, QStringLiteral("FoundInfo"), QStringLiteral("基本情報"), version);
    DbQuery q(db, QStringLiteral("UPDATE FoundInfo SET DbName = ?"));
    q.bind(0, dbName).exec();
}
} // namespace

void tst_DbVersion::detectDbVersion_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("dbName");
    QTest::addColumn<int>("expected");
    QTest::newRow("1.0") << 1 << 0 << u"Vmoov100"_qs << 100;
    QTest::newRow("1.5") << 1 << 5 << u"vmov150"_qs << 150;
    QTest::newRow("1.6 vmov") << 1 << 6 << u"vmov160"_qs << 160;
    QTest::newRow("1.6 mensalto") << 1 << 6 << u"mensalto160"_qs << 160;
    QTest::newRow("1.7") << 1 << 7 << u"mensalto170"_qs << 170;
    QTest::newRow("1.8") << 1 << 8 << u"mensalto180"_qs << 180;
    QTest::newRow("2.0") << 2 << 0 << u"mensalto200"_qs << 200;
    QTest::newRow("2.1") << 2 << 1 << u"mensalto210"_qs << 210;
    QTest::newRow("2.1 with another name") << 2 << 1 << u"mensalto200"_qs << 0;
    // Names are compared exactly: 1.0 goes with a capital V and 2.1 with a small m.
    QTest::newRow("letter case counts") << 2 << 1 << u"Mensalto210"_qs << 0;
    QTest::newRow("1.0 in lower case") << 1 << 0 << u"vmoov100"_qs << 0;
    QTest::newRow("empty name") << 2 << 1 << QString() << 0;
    QTest::newRow("name of another version") << 1 << 5 << u"vmov160"_qs << 0;
    QTest::newRow("later version") << 2 << 2 << u"mensalto210"_qs << 0;
}

void tst_DbVersion::detectDbVersion()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, dbName);
    QFETCH(int, expected);
    TestDatabase t(engine, TestSchema::Current);
    stampFoundInfo(t.db(), {major, minor}, dbName);
    // Collects the messages raised during the call, so it has to exist before it. An unknown name
    // or version is an ordinary answer and must not produce one.
    ScriptedMessages messages;
    QCOMPARE(DetectDbVersion(t.db()), expected);
    QVERIFY(messages.messages().empty());
}

void tst_DbVersion::firstRowDecides()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The new row gets its RecordID from the database and comes after the company row, so the
    // answer stays 210.
    t->exec(QStringLiteral("INSERT INTO FoundInfo (DbName) VALUES ('vmov150')"));
    QCOMPARE(DetectDbVersion(t.db()), 210);
    // The row with the lowest record number is the company row, wherever it is stored.
    t->exec(QStringLiteral("INSERT INTO FoundInfo (RecordID, DbName) VALUES (0, 'vmov150')"));
    // Row 0 now comes first. Its name belongs to 1.5 while the recorded version is still 2.1, so
    // the two disagree and the result is 0, not 150.
    QCOMPARE(DetectDbVersion(t.db()), 0);
}

// The steps build on one another in a single database, each taking away or adding one condition,
// so their order matters.
void tst_DbVersion::noDataOfOurs()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    QCOMPARE(DetectDbVersion(t.db()), 0);
    // A FoundInfo of somebody else: no version recorded, no rows, or no DbName.
    t->exec(QStringLiteral("CREATE TABLE FoundInfo (RecordID INTEGER, DbName VARCHAR(30))"));
    t->exec(QStringLiteral("INSERT INTO FoundInfo VALUES (1, 'mensalto210')"));
    QCOMPARE(DetectDbVersion(t.db()), 0);
    WriteTableVersion(t.db(), QStringLiteral("FoundInfo"), QString(), CurrentSchemaVersion);
    // With the version recorded the same table is recognised, which shows that the missing version
    // alone caused the 0 before.
    QCOMPARE(DetectDbVersion(t.db()), 210);
    t->exec(QStringLiteral("DELETE FROM FoundInfo"));
    QCOMPARE(DetectDbVersion(t.db()), 0);
    t->exec(QStringLiteral("DROP TABLE FoundInfo"));
    t->exec(QStringLiteral("CREATE TABLE FoundInfo (StoreName VARCHAR(40))"));
    t->exec(QStringLiteral("INSERT INTO FoundInfo VALUES ('mensalto210')"));
    // The version record is still there and the text is the right one, but it stands in a column
    // that is not DbName.
    QCOMPARE(DetectDbVersion(t.db()), 0);
}

void tst_DbVersion::detectionErrorIsReported()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // A metadata table that cannot be read as ours.
    t->exec(QStringLiteral("DROP TABLE SchemaInfo"));
    t->exec(QStringLiteral("CREATE TABLE SchemaInfo (TableName VARCHAR(40))"));
    ScriptedMessages messages;
    // The failed query must not escape as an exception: the caller gets 0, and the single warning
    // tells it apart from a database that is just unknown.
    QCOMPARE(DetectDbVersion(t.db()), 0);
    QCOMPARE(messages.messages().size(), std::size_t(1));
    QCOMPARE(messages.messages().front().kind, MsgKind::Warning);
}

void tst_DbVersion::requiredTableMissing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    QVERIFY(!RequiredTableMissing(t.db()));
    t->exec(QStringLiteral("DROP TABLE tenki"));
    // One missing table is enough, even though all the others are there.
    QVERIFY(RequiredTableMissing(t.db()));
    TestDatabase empty(engine);
    QVERIFY(RequiredTableMissing(empty.db()));
}

// The change column is a small command: empty leaves the schema alone, "drop" and "unstamped"
// remove the table or its version record, and other text is a version to write.
void tst_DbVersion::tablesAtCurrentVersion_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("expected");
    QTest::newRow("complete") << QString() << true;
    // A missing table does not count against the version; RequiredTableMissing is the check that
    // reports it.
    QTest::newRow("a missing table is skipped") << u"drop"_qs << true;
    QTest::newRow("2.2") << u"2.2"_qs << false;
    QTest::newRow("3.0") << u"3.0"_qs << false;
    QTest::newRow("2.0") << u"2.0"_qs << false;
    QTest::newRow("no version recorded") << u"unstamped"_qs << false;
}

void tst_DbVersion::tablesAtCurrentVersion()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, change);
    QFETCH(bool, expected);
    TestDatabase t(engine, TestSchema::Current);
    const QString table = QStringLiteral("tenki");
    if (change == u"drop") {
        t->exec(QStringLiteral("DROP TABLE tenki"));
    } else if (change == u"unstamped") {
        t->exec(QStringLiteral("DELETE FROM SchemaInfo WHERE TableName = 'tenki'"));
    } else if (!change.isEmpty()) {
        // Splits at the point, so "2.0" becomes major 2 and minor 0. Older and later versions both
        // have to give false.
        WriteTableVersion(t.db(), table, QStringLiteral("天気"), {change.section(u'.', 0, 0).toInt(), change.section(u'.', 1).toInt()});
    }
    QCOMPARE(TablesAtCurrentVersion(t.db()), expected);

    // One missing table is skipped, but a database with none of them must not pass as current.
    TestDatabase empty(engine);
    QVERIFY(!TablesAtCurrentVersion(empty.db()));
}

void tst_DbVersion::laterVersionIsLeftAlone()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    // tenki as a later program left it: another column, version 2.2.
    db.exec(QStringLiteral("ALTER TABLE tenki ADD COLUMN humidity INTEGER"));
    db.exec(QStringLiteral("INSERT INTO tenki (Adate, tenki, humidity) VALUES ('2024-05-01', 3, 80)"));
    WriteTableVersion(db, QStringLiteral("tenki"), QStringLiteral("天気"), {2, 2});
    // Taken before the upgrade, so that a humidity column dropped by it would show in the count
    // afterwards.
    const QList<DbColumnInfo> columns = ReadDbColumns(db, QStringLiteral("tenki"));
    QVERIFY(!TablesAtCurrentVersion(db));

    MT_TRY(CreateOrUpgradeDatabase(db));
    // The upgrade must not write the current version over a later one, or the later program would
    // find its table marked as older than it is.
    QCOMPARE(ReadTableVersion(db, QStringLiteral("tenki")), std::optional(TableVersion{2, 2}));
    QCOMPARE(ReadDbColumns(db, QStringLiteral("tenki")).size(), columns.size());
    QCOMPARE(db.scalar(QStringLiteral("SELECT humidity FROM tenki")).toInt(), 80);
    // Leaving the table alone also means that the database still does not count as current after a
    // successful upgrade.
    QVERIFY(!TablesAtCurrentVersion(db));
}

QTEST_GUILESS_MAIN(tst_DbVersion)
#include "tst_dbversion.moc"
