// The register copy on both engines: SQLite folder to folder, PostgreSQL database to database.
// The copy is whole rows of the chosen registers with the old books' fields cleared, one
// transaction of the target, never into the current database, and a failure leaves the target as
// it was.
#include "BuildPaths.h"
#include "ChildProcess.h"
#include "CopyFixture.h"
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "maintenance/RegisterCopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace copyfixture;

namespace {

// The target of a copy: on SQLite a folder, empty or holding a database of schema 2.1; on
// PostgreSQL a database of the same server, empty or of schema 2.1.
class Target {
public:
    Target(DbEngine engine, bool withSchema) : m_engine(engine)
    {
        if (engine == DbEngine::SQLite && !withSchema) {
            m_dir = std::make_unique<QTemporaryDir>();
            return;
        }
        m_db = std::make_unique<TestDatabase>(engine, withSchema ? TestSchema::Current : TestSchema::Empty);
    }
    // What the copy is given: the folder, or the server database's name.
    QString name() const
    {
        if (m_dir)
            return m_dir->path();
        return m_engine == DbEngine::SQLite ? m_db->folder() : m_db->pgParams().database;
    }
    QStringList serverDatabases() const { return m_engine == DbEngine::PostgreSQL ? QStringList{name()} : QStringList(); }
    // A connection of its own to look at the target.
    std::unique_ptr<Db> connect() const
    {
        if (m_dir)
            return Db::openFolder(m_dir->path());
        return m_db->connect();
    }
    Db &fixtureDb() { return m_db->db(); }
    // PostgreSQL: ends the sessions of other processes on the target (a killed copy's).
    void endOtherSessions()
    {
        if (m_db)
            m_db->endOtherSessions();
    }
    bool hasFixture() const { return m_db != nullptr; }

private:
    DbEngine m_engine;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestDatabase> m_db;
};

QStringList everyTable()
{
    QStringList all;
    for (const CopyableTable &t : CopyableTableList())
        all << t.table;
    return all;
}

} // namespace

class tst_RegisterCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void theListOfRegisters();
    void copiesEveryRegisterIntoANewDatabase();
    void copiesOnlyTheChosenRegisters_data();
    void copiesOnlyTheChosenRegisters();
    void neverIntoTheCurrentDatabase();
    void refusesATargetThatIsNoDatabaseOfOurs();
    void aValueTheRulesRefuseStopsTheCopy_data();
    void aValueTheRulesRefuseStopsTheCopy();
    void aNumberOutOfItsRangeStopsTheCopy();
    void aValueIsCopiedAsAWriteStoresIt_data();
    void aValueIsCopiedAsAWriteStoresIt();
    void aFailureLeavesTheTargetAsItWas_data();
    void aFailureLeavesTheTargetAsItWas();
    void countsTheSlipsOfTheTarget();
    void aKilledCopyLeavesNoDatabase_data();
    void aKilledCopyLeavesNoDatabase();
};

void tst_RegisterCopy::theListOfRegisters()
{
    const QList<CopyableTable> list = CopyableTableList();
    QCOMPARE(list.size(), 18);
    QCOMPARE(list.first().table, QStringLiteral("FoundInfo"));
    QCOMPARE(list.first().description, QStringLiteral("基本情報"));
    QCOMPARE(list[4].table, QStringLiteral("CostMast"));
    QCOMPARE(list[4].description, QStringLiteral("原価台帳"));
    QCOMPARE(list.last().table, QStringLiteral("ZipDic"));
    QCOMPARE(TablesCopiedWith(QStringLiteral("CostMast")), (QStringList{"CostMast", "CostDetl"}));
    QCOMPARE(TablesCopiedWith(QStringLiteral("Customer")), QStringList{"Customer"});
}

// All 18 ticked into an empty target: the target becomes a database of schema 2.1 whose registers
// equal the source's but for the cleared fields; the source is untouched; identities are kept and
// the next customer added gets the highest number + 1.
void tst_RegisterCopy::copiesEveryRegisterIntoANewDatabase()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase source(engine, TestSchema::Current);
    FillRegisters(source.db(), 1);
    const QHash<QString, QStringList> before = AllRows(source.db());
    const QStringList sourceDump = DumpDatabase(source.db());
    Target target(engine, false);

    QStringList seen;
    try {
        std::unique_ptr<RegisterCopyTarget> copy = RegisterCopyTarget::open(source.db(), target.name(), target.serverDatabases());
        QVERIFY(copy->isNew() == (engine == DbEngine::SQLite));
        QCOMPARE(copy->slipCount(), qint64(0));
        copy->copy(source.db(), everyTable(), [&](int index, int count, const QString &description) {
            seen << QStringLiteral("%1/%2 %3").arg(index).arg(count).arg(description);
        });
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QCOMPARE(seen.size(), 18);
    QCOMPARE(seen.first(), QStringLiteral("1/18 基本情報"));
    QCOMPARE(seen.last(), QStringLiteral("18/18 郵便番号"));

    std::unique_ptr<Db> copy = target.connect();
    QCOMPARE(DetectDbVersion(*copy), 210);
    QVERIFY(!RequiredTableMissing(*copy));
    for (const QString &table : CopiedTables()) {
        const QStringList expected = Rows(source.db(), table, Cleared(table));
        QVERIFY2(!expected.isEmpty(), qPrintable(table));
        QCOMPARE(Rows(*copy, table), expected);
    }
    // The cleared fields had values in the source.
    QVERIFY(!before.value(QStringLiteral("FoundInfo")).first().contains(QStringLiteral("StoreNo=NULL")));
    QCOMPARE(AllRows(source.db()), before);
    QCOMPARE(DumpDatabase(source.db()), sourceDump);

    const qint64 highest = copy->scalar(QStringLiteral("SELECT MAX(ID) FROM Customer")).toLongLong();
    QVERIFY(highest > 3);
    DbQuery add(*copy, QStringLiteral("INSERT INTO Customer (CustomerName) VALUES (?) RETURNING ID"));
    add.bind(0, QStringLiteral("新しい得意先"));
    QVERIFY(add.first());
    QCOMPARE(add.int64(0), highest + 1);
}

void tst_RegisterCopy::copiesOnlyTheChosenRegisters_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("written"); // the tables of the target that change
    QTest::newRow("only customers") << QStringList{"Customer"} << QStringList{"Customer"};
    QStringList allButSheets = everyTable();
    allButSheets.removeAll(QStringLiteral("CostMast"));
    QTest::newRow("cost sheets unchecked") << allButSheets << allButSheets;
    QTest::newRow("cost sheets bring their lines") << QStringList{"CostMast", "Supplier"}
                                                   << QStringList{"CostMast", "CostDetl", "Supplier"};
    QTest::newRow("nothing") << QStringList() << QStringList();
}

// Into a database that holds registers of its own: the chosen ones are replaced (balances 0), every
// other table keeps its rows.
void tst_RegisterCopy::copiesOnlyTheChosenRegisters()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, written);
    TestDatabase source(engine, TestSchema::Current);
    FillRegisters(source.db(), 1);
    Target target(engine, true);
    FillRegisters(target.fixtureDb(), 2);
    const QHash<QString, QStringList> targetBefore = AllRows(target.fixtureDb());
    const QHash<QString, QStringList> sourceBefore = AllRows(source.db());

    MT_TRY(RegisterCopyTarget::open(source.db(), target.name(), target.serverDatabases())->copy(source.db(), chosen));

    std::unique_ptr<Db> copy = target.connect();
    for (const QString &table : CopiedTables()) {
        if (written.contains(table))
            QCOMPARE(Rows(*copy, table), Rows(source.db(), table, Cleared(table)));
        else
            QCOMPARE(Rows(*copy, table), targetBefore.value(table));
    }
    if (chosen.contains(QStringLiteral("Customer")))
        QCOMPARE(copy->scalar(QStringLiteral("SELECT COUNT(*) FROM Customer WHERE FirstClaim = 0 AND ZanClaim = 0 AND LastClaim = 0"))
                     .toLongLong(),
                 source->scalar(QStringLiteral("SELECT COUNT(*) FROM Customer")).toLongLong());
    QCOMPARE(AllRows(source.db()), sourceBefore);
}

// The current database, however it is named, is never a target: nothing is opened or written.
void tst_RegisterCopy::neverIntoTheCurrentDatabase()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase source(engine, TestSchema::Current);
    FillRegisters(source.db(), 1);
    const QStringList dump = DumpDatabase(source.db());
    QStringList names;
    QTemporaryDir links;
    QStringList servers;
    if (engine == DbEngine::SQLite) {
        const QString link = links.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(source.folder(), link));
        names << source.folder() << source.folder() + u'/' << source.folder() + QStringLiteral("/./") << link
              << link + u'/';
    } else {
        names << source.pgParams().database;
        servers << source.pgParams().database;
    }
    for (const QString &name : names) {
        QVERIFY2(IsCurrentDatabase(source.db(), name), qPrintable(name));
        try {
            RegisterCopyTarget::open(source.db(), name, servers)->copy(source.db(), everyTable());
            QFAIL(qPrintable(QStringLiteral("copied into ") + name));
        } catch (const CopyTargetRefused &e) {
            QVERIFY2(e.message().contains(QStringLiteral("出力先ＤＢ")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("現在接続している")), qPrintable(e.message()));
        }
    }
    QCOMPARE(DumpDatabase(source.db()), dump);
    // Another database is not the current one.
    Target other(engine, false);
    QVERIFY(!IsCurrentDatabase(source.db(), other.name()));
}

// A target that is no folder, no database of the server, another program's file or a database of
// an older version is refused with a message naming 出力先ＤＢ and the target; nothing is written.
void tst_RegisterCopy::refusesATargetThatIsNoDatabaseOfOurs()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase source(engine, TestSchema::Current);
    struct Case {
        QString name;
        QString says;
    };
    QList<Case> cases;
    QTemporaryDir dir;
    std::unique_ptr<TestDatabase> older;
    QStringList servers;
    if (engine == DbEngine::SQLite) {
        const QString file = dir.filePath(QStringLiteral("file.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a folder");
        f.close();
        cases << Case{file, QStringLiteral("フォルダ")} << Case{dir.filePath(QStringLiteral("missing")), QStringLiteral("フォルダ")};
        const QString stranger = dir.filePath(QStringLiteral("stranger"));
        QVERIFY(QDir().mkpath(stranger));
        QFile s(Db::databaseFileIn(stranger));
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write("hello, this is some other program's file, long enough to be read as a header of one");
        s.close();
        cases << Case{stranger, QStringLiteral("このシステムのデータベースではありません")};
    } else {
        cases << Case{QStringLiteral("mt_no_such_database"), QStringLiteral("データベースサーバにありません")};
    }
    // A database of this program of an older version.
    older = std::make_unique<TestDatabase>(engine, TestSchema::Current);
    older->db().exec(QStringLiteral("UPDATE FoundInfo SET DbName = 'mensalto200'"));
    WriteTableVersion(older->db(), QStringLiteral("FoundInfo"), QStringLiteral("基本情報"), TableVersion{2, 0});
    const QString olderName = engine == DbEngine::SQLite ? older->folder() : older->pgParams().database;
    servers << olderName;
    cases << Case{olderName, QStringLiteral("古いバージョン")};
    const QStringList olderDump = DumpDatabase(older->db());

    for (const Case &c : cases) {
        try {
            RegisterCopyTarget::open(source.db(), c.name, servers)->copy(source.db(), everyTable());
            QFAIL(qPrintable(QStringLiteral("copied into ") + c.name));
        } catch (const CopyTargetRefused &e) {
            QVERIFY2(e.message().contains(QStringLiteral("出力先ＤＢ")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(c.says), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(c.name)), qPrintable(e.message()));
        }
    }
    QCOMPARE(DumpDatabase(older->db()), olderDump);
    if (engine == DbEngine::SQLite) {
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
        QFile s(Db::databaseFileIn(dir.filePath(QStringLiteral("stranger"))));
        QVERIFY(s.open(QIODevice::ReadOnly));
        QVERIFY(s.readAll().startsWith("hello, this is some other program's file"));
    }
}

void tst_RegisterCopy::aValueTheRulesRefuseStopsTheCopy_data()
{
    QTest::addColumn<QString>("address1");
    QTest::addColumn<QString>("address2");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("past its bytes") << QStringLiteral("千代田区丸の内一丁目二") << QStringLiteral("一丁目")
                                    << int(DbErrorKind::TooLong) << QStringLiteral("(ZipDic)のAddress1は20バイトまでです。");
    QTest::newRow("out of code page 932") << QStringLiteral("千代田区") << QStringLiteral("一丁目😀") << int(DbErrorKind::CannotEncode)
                                          << QStringLiteral("(ZipDic)のAddress2に使用できない文字「😀」が含まれています。");
}

// A value of the source that a write of the column would refuse (stored there by other means)
// stops the copy with the column's message, and the target stays as it was.
void tst_RegisterCopy::aValueTheRulesRefuseStopsTheCopy()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, address1);
    QFETCH(QString, address2);
    QFETCH(int, kind);
    QFETCH(QString, message);
    TestDatabase source(engine, TestSchema::Current);
    FillRegisters(source.db(), 1);
    DbQuery(source.db(), QStringLiteral("INSERT INTO ZipDic (ZipCode, Address0, Address1, Address2) VALUES ('999-9999', '東京都', ?, ?)"))
        .bind(0, address1)
        .bind(1, address2)
        .exec();
    Target target(engine, true);
    FillRegisters(target.fixtureDb(), 2);
    const QStringList before = DumpDatabase(target.fixtureDb());
    QString refused;
    try {
        RegisterCopyTarget::open(source.db(), target.name(), target.serverDatabases())->copy(source.db(), everyTable());
    } catch (const DbError &e) {
        QCOMPARE(int(e.kind()), kind);
        refused = e.message();
    }
    QVERIFY2(refused.endsWith(message), qPrintable(refused));
    QCOMPARE(DumpDatabase(*target.connect()), before);
}

// A number past its column's range in the source stops the copy with the column's message.
void tst_RegisterCopy::aNumberOutOfItsRangeStopsTheCopy()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase source(engine, TestSchema::Current);
    FillRegisters(source.db(), 1);
    source.db().exec(QStringLiteral("UPDATE CostDetl SET ItemNo = 70000 WHERE ItemNo = (SELECT MAX(ItemNo) FROM CostDetl)"));
    Target target(engine, true);
    FillRegisters(target.fixtureDb(), 2);
    const QStringList before = DumpDatabase(target.fixtureDb());
    QString refused;
    try {
        RegisterCopyTarget::open(source.db(), target.name(), target.serverDatabases())->copy(source.db(), everyTable());
    } catch (const DbError &e) {
        QCOMPARE(int(e.kind()), int(DbErrorKind::OutOfRange));
        refused = e.message();
    }
    QVERIFY2(refused.endsWith(QStringLiteral("(CostDetl)のItemNoは0から65535までの整数です。")), qPrintable(refused));
    QCOMPARE(DumpDatabase(*target.connect()), before);
}

void tst_RegisterCopy::aValueIsCopiedAsAWriteStoresIt_data()
{
    QTest::addColumn<QString>("change"); // made in the source past the write rules
    QTest::addColumn<QString>("read");   // the value in the target
    QTest::addColumn<QString>("stored");
    QTest::newRow("an empty text where the column keeps NULL")
        << QStringLiteral("UPDATE ZipDic SET Address2 = ''") << QStringLiteral("SELECT MIN(Address2) FROM ZipDic")
        << QStringLiteral("NULL");
    QTest::newRow("an empty key text") << QStringLiteral("UPDATE ZipDic SET ZipCode = '' WHERE ZipCode = (SELECT MIN(ZipCode) FROM ZipDic)")
                                       << QStringLiteral("SELECT COUNT(*) FROM ZipDic WHERE ZipCode = ''") << QStringLiteral("1");
    QTest::newRow("a zero where zero is no value") << QStringLiteral("UPDATE Customer SET Fix_4 = 0")
                                                   << QStringLiteral("SELECT MIN(Fix_4) FROM Customer") << QStringLiteral("NULL");
    QTest::newRow("a Boolean of 2") << QStringLiteral("UPDATE FoodsPri SET TaxChk = 2")
                                    << QStringLiteral("SELECT MIN(TaxChk) FROM FoodsPri") << QStringLiteral("1");
    QTest::newRow("a zero where zero is a value") << QStringLiteral("UPDATE Customer SET Fix_0 = 0")
                                                  << QStringLiteral("SELECT MAX(Fix_0) FROM Customer") << QStringLiteral("0");
}

// A value of the source that a write would store otherwise is copied as the write stores it.
void tst_RegisterCopy::aValueIsCopiedAsAWriteStoresIt()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, change);
    QFETCH(QString, read);
    QFETCH(QString, stored);
    TestDatabase source(engine, TestSchema::Current);
    FillRegisters(source.db(), 1);
    source.db().exec(change);
    Target target(engine, true);
    try {
        RegisterCopyTarget::open(source.db(), target.name(), target.serverDatabases())->copy(source.db(), everyTable());
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    const QVariant v = target.connect()->scalar(read);
    QCOMPARE(v.isNull() ? QStringLiteral("NULL") : v.toString(), stored);
}

void tst_RegisterCopy::aFailureLeavesTheTargetAsItWas_data()
{
    QTest::addColumn<bool>("withSchema");
    QTest::newRow("a database with registers") << true;
    QTest::newRow("an empty target") << false;
}

// A failure at the 10th entry (after nine copied tables) leaves the target as it was: its rows, or
// no database at all where it had none.
void tst_RegisterCopy::aFailureLeavesTheTargetAsItWas()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, withSchema);
    TestDatabase source(engine, TestSchema::Current);
    FillRegisters(source.db(), 1);
    Target target(engine, withSchema);
    QStringList before;
    if (withSchema) {
        FillRegisters(target.fixtureDb(), 2);
        before = DumpDatabase(target.fixtureDb());
    }
    bool failed = false;
    try {
        RegisterCopyTarget::open(source.db(), target.name(), target.serverDatabases())
            ->copy(source.db(), everyTable(), [](int index, int, const QString &) {
                if (index == 10)
                    throw DbError(DbErrorKind::Other, QStringLiteral("injected"));
            });
    } catch (const DbError &e) {
        failed = e.message() == u"injected";
    }
    QVERIFY(failed);
    if (withSchema) {
        QCOMPARE(DumpDatabase(*target.connect()), before);
    } else if (engine == DbEngine::SQLite) {
        QCOMPARE(QDir(target.name()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    } else {
        QCOMPARE(target.connect()->tableNames(), QStringList());
    }
}

void tst_RegisterCopy::countsTheSlipsOfTheTarget()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase source(engine, TestSchema::Current);
    Target target(engine, true);
    for (int i = 1; i <= 12; ++i)
        DbQuery(target.fixtureDb(), QStringLiteral("INSERT INTO SaleMast (ID, SalesNo) VALUES (?, ?)")).bind(0, i).bind(1, i).exec();
    DbQuery(target.fixtureDb(), QStringLiteral("INSERT INTO SireMast (ID, SiireNo) VALUES (1, 1)")).exec();
    std::unique_ptr<RegisterCopyTarget> copy;
    MT_TRY(copy = RegisterCopyTarget::open(source.db(), target.name(), target.serverDatabases()));
    QCOMPARE(copy->slipCount(), qint64(13));
    QVERIFY(copy->name().endsWith(QDir::toNativeSeparators(target.name())));
}

void tst_RegisterCopy::aKilledCopyLeavesNoDatabase_data()
{
    QTest::addColumn<int>("entry");
    QTest::newRow("the schema made") << 1;
    QTest::newRow("halfway through the registers") << 10;
    QTest::newRow("at the last register") << 18;
}

// The process copying into an empty target is killed inside the copy: the folder holds no
// mensalto.db (the database is built under a temporary name), the server database stays empty.
// The next copy into the same target goes through, and removes what the killed one left.
void tst_RegisterCopy::aKilledCopyLeavesNoDatabase()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, entry);
    TestDatabase source(engine, TestSchema::Current);
    FillRegisters(source.db(), 1);
    Target target(engine, false);
    const QString file = Db::databaseFileIn(target.name());
    const auto leftovers = [&] {
        return QDir(target.name()).entryList({QStringLiteral("*.part*")}, QDir::Files | QDir::Hidden | QDir::System);
    };

    QProcess child;
    child.start(CopyChildProgram(), {source.childLocation(), target.name(), QString::number(entry)});
    QCOMPARE(ReadChildLine(child), QByteArray("entry " + QByteArray::number(entry)));
    if (engine == DbEngine::SQLite) {
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!leftovers().isEmpty());
    }
    child.kill();
    QVERIFY(WaitForChildEnd(child));
    source.endOtherSessions();
    target.endOtherSessions();

    if (engine == DbEngine::SQLite) {
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!leftovers().isEmpty());
    } else {
        QCOMPARE(target.connect()->tableNames(), QStringList());
    }

    try {
        RegisterCopyTarget::open(source.db(), target.name(), target.serverDatabases())->copy(source.db(), everyTable());
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    std::unique_ptr<Db> copy = target.connect();
    QCOMPARE(Rows(*copy, QStringLiteral("Customer")), Rows(source.db(), QStringLiteral("Customer"), Cleared(QStringLiteral("Customer"))));
    if (engine == DbEngine::SQLite) {
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(leftovers(), QStringList());
    }
}

QTEST_GUILESS_MAIN(tst_RegisterCopy)
#include "tst_registercopy.moc"
