// Database failures reach the user as the one fixed message of their kind; bad connection targets
// give a clear message and leave the disk as it was.
#include "RefusingPort.h"
#include "TestDatabase.h"

#include "data/DataModule.h"
#include "common/Messages.h"
#include "data/Connection.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/PostgresConnectError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlError>

#include <sqlite3.h>

// Feeds database failures through the path they take in the program, from engine code, SQLSTATE or
// message text to a DbErrorKind, and from there to the text the user sees. The first half is table
// driven: functions ending in _data fill rows, and the function of the same name checks one row
// per call. The second half causes real failures, by bad statements and by opening bad folders,
// files and servers, and checks the resulting kind and what is left on disk. The tests share no
// state; each builds its own folder, connection and message recorder. Declaring DbErrorKind as a
// metatype lets it serve as a column type in those tables.
Q_DECLARE_METATYPE(DbErrorKind)

class tst_Errors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds these slots by name and runs them in declaration order. A slot ending in _data
    // is not a test itself: it is called first to supply the rows for the slot with the same name,
    // so a pair must be renamed together.
    void sqliteCodes_data();
    void sqliteCodes();
    void postgresStates_data();
    void postgresStates();
    void reportTexts_data();
    void reportTexts();
    void refusedObjectNamed_data();
    void refusedObjectNamed();
    void connectRefusals_data();
    void connectRefusals();
    void provokedErrors();
    void missingFolder();
    void emptyFolderCreatesNothing();
    void fileThatIsNotADatabase();
    void foreignSqliteDatabaseIsNotChanged();
    void serverDown();
    void wrongPasswordAndMissingDatabase();
};

// Most rows leave the message empty, which shows that the code alone must settle the kind. The
// rows with SQLITE_ERROR are the exception, because there the code says too little.
void tst_Errors::sqliteCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<DbErrorKind>("kind");
    // These are extended result codes: the low byte is the primary code and the higher bits hold
    // the detail. Primary key is 1555, unique 2067 and not null 1299, and each has the low byte
    // 19. A classifier that cut the code down to its low byte could not tell a duplicate from a
    // missing value, which has to come out as Other.
    QTest::newRow("primary key") << SQLITE_CONSTRAINT_PRIMARYKEY << "UNIQUE constraint failed" << DbErrorKind::Duplicate;
    QTest::newRow("unique") << SQLITE_CONSTRAINT_UNIQUE << "" << DbErrorKind::Duplicate;
    QTest::newRow("not null") << SQLITE_CONSTRAINT_NOTNULL << "" << DbErrorKind::Other;
    QTest::newRow("busy") << SQLITE_BUSY << "database is locked" << DbErrorKind::RelatedBusy;
    // Here the detail makes no difference: 517 has the low byte 5, the same as SQLITE_BUSY, and
    // gives the same kind. The read-only directory row below relates to SQLITE_READONLY in the
    // same way.
    QTest::newRow("busy snapshot") << SQLITE_BUSY_SNAPSHOT << "" << DbErrorKind::RelatedBusy;
    QTest::newRow("locked") << SQLITE_LOCKED << "" << DbErrorKind::RelatedBusy;
    QTest::newRow("read only") << SQLITE_READONLY << "" << DbErrorKind::NoRights;
    QTest::newRow("read only directory") << SQLITE_READONLY_DIRECTORY << "" << DbErrorKind::NoRights;
    QTest::newRow("cannot open") << SQLITE_CANTOPEN << "" << DbErrorKind::NoData;
    QTest::newRow("not a database") << SQLITE_NOTADB << "" << DbErrorKind::NotOurs;
    QTest::newRow("corrupt") << SQLITE_CORRUPT << "" << DbErrorKind::NotOurs;
    QTest::newRow("io error") << SQLITE_IOERR_WRITE << "" << DbErrorKind::IoError;
    QTest::newRow("disk full") << SQLITE_FULL << "" << DbErrorKind::IoError;
    // SQLITE_ERROR is the generic code 1, so this row and the two after it pass the same number
    // and differ in their message alone. A syntax error gives SqlParse and a missing table NoData,
    // while a missing column stays Other.
    QTest::newRow("syntax") << SQLITE_ERROR << "near \"SELEC\": syntax error" << DbErrorKind::SqlParse;
    QTest::newRow("no table") << SQLITE_ERROR << "no such table: Customer" << DbErrorKind::NoData;
    QTest::newRow("other") << SQLITE_ERROR << "no such column: x" << DbErrorKind::Other;
}

void tst_Errors::sqliteCodes()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(DbErrorKind, kind);
    QCOMPARE(ClassifySqliteError(code, message), kind);
}

// The kind has to follow from the full five-character SQLSTATE, not from its two-character class:
// 42501, 42P01 and 42601 share class 42 yet give NoRights, NoData and SqlParse.
void tst_Errors::postgresStates_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<DbErrorKind>("kind");
    QTest::newRow("unique") << "23505" << "" << DbErrorKind::Duplicate;
    QTest::newRow("serialization") << "40001" << "" << DbErrorKind::ChangedByOther;
    QTest::newRow("lock not available") << "55P03" << "" << DbErrorKind::RelatedBusy;
    QTest::newRow("deadlock") << "40P01" << "" << DbErrorKind::RelatedBusy;
    QTest::newRow("privilege") << "42501" << "" << DbErrorKind::NoRights;
    QTest::newRow("read-only transaction") << "25006" << "" << DbErrorKind::NoRights;
    QTest::newRow("no database") << "3D000" << "" << DbErrorKind::NoData;
    QTest::newRow("no table") << "42P01" << "" << DbErrorKind::NoData;
    QTest::newRow("password") << "28P01" << "" << DbErrorKind::AccessDenied;
    QTest::newRow("too many") << "53300" << "" << DbErrorKind::TooManyConnections;
    QTest::newRow("syntax") << "42601" << "" << DbErrorKind::SqlParse;
    QTest::newRow("connection failure") << "08006" << "" << DbErrorKind::ServerUnreachable;
    QTest::newRow("admin shutdown") << "57P01" << "" << DbErrorKind::ServerUnreachable;
    QTest::newRow("disk") << "58030" << "" << DbErrorKind::IoError;
    // A connection that breaks off may bring no SQLSTATE, as the state comes from the server. With
    // an empty state the message text has to decide.
    QTest::newRow("lost without state") << "" << "server closed the connection unexpectedly" << DbErrorKind::ServerUnreachable;
    // Same class 23 as the duplicate key 23505 in the first row, but a missing value is not a
    // duplicate and must not be reported as one.
    QTest::newRow("not null") << "23502" << "" << DbErrorKind::Other;
}

void tst_Errors::postgresStates()
{
    QFETCH(QString, state);
    QFETCH(QString, message);
    QFETCH(DbErrorKind, kind);
    QCOMPARE(ClassifyPostgresError(state, message), kind);
}

// Pins the exact wording for each kind listed, line breaks and full-width characters included, so
// a changed text has to be changed here too. The serverLost column is true for two kinds,
// ServerUnreachable and TooManyConnections.
void tst_Errors::reportTexts_data()
{
    QTest::addColumn<DbErrorKind>("kind");
    QTest::addColumn<int>("ioCode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("serverLost");
    QTest::newRow("changed") << DbErrorKind::ChangedByOther << 0
                             << "別のユーザーによって修正あるいは削除されました。\r\n編集中のデータをキャンセルする必要があります。" << false;
    QTest::newRow("duplicate") << DbErrorKind::Duplicate << 0 << "入力データが重複しています" << false;
    QTest::newRow("related") << DbErrorKind::RelatedBusy << 0
                             << "別のユーザーが関連データを編集中で実行できませんでした。処理を中止します。" << false;
    QTest::newRow("row locked") << DbErrorKind::RowLocked << 0 << "別のユーザーがこのページを編集中です。" << false;
    QTest::newRow("no data") << DbErrorKind::NoData << 0 << "接続先にデータがありません。" << false;
    QTest::newRow("access") << DbErrorKind::AccessDenied << 0
                            << "アクセスを拒否されました。他で接続していれば終了する必要があります。" << false;
    QTest::newRow("server") << DbErrorKind::ServerUnreachable << 0
                            << "データベースサーバに接続できません。サーバが停止しているか、タイムアウトしセッションが確立していません。"
                            << true;
    QTest::newRow("connections") << DbErrorKind::TooManyConnections << 0
                                 << QString::fromUtf16(ServerFullText) << true;
    QTest::newRow("rights") << DbErrorKind::NoRights << 0 << "この操作を実行する権限がありません。" << false;
    QTest::newRow("parse") << DbErrorKind::SqlParse << 0 << "SQL parsing error" << false;
    QTest::newRow("not ours") << DbErrorKind::NotOurs << 0 << "認証エラー：このデータは当システムのデータではありません。" << false;
    // The I/O code becomes part of the text: ioCode 32 ends up as "#32". The other rows pass 0 and
    // their texts show no number.
    QTest::newRow("io 32") << DbErrorKind::IoError << 32 << "入出力エラー。データが他でオープンされていませんか？　#32" << false;
    // Other has no fixed sentence, so the engine's own message comes through. In the rows above,
    // that same message is passed in and must not appear.
    QTest::newRow("other") << DbErrorKind::Other << 0 << "engine says no" << false;
}

void tst_Errors::reportTexts()
{
    QFETCH(DbErrorKind, kind);
    QFETCH(int, ioCode);
    QFETCH(QString, text);
    QFETCH(bool, serverLost);
    // Must exist before the first report, since it records the messages shown from then on. The
    // list keeps growing, which is why the second check below expects the text twice.
    ScriptedMessages messages;
    ReportDbError(DbError(kind, QStringLiteral("engine says no"), QString(), ioCode));
    // Comparing the whole list also proves that one failure shows one message, not two.
    QCOMPARE(messages.texts(), QStringList{text});
    QCOMPARE(messages.messages().front().kind, MsgKind::Warning);
    // The data module shows the same text and remembers a lost or full server for the run.
    Tdm dm;
    dm.reportError(DbError(kind, QStringLiteral("engine says no"), QString(), ioCode));
    QCOMPARE(messages.texts(), (QStringList{text, text}));
    QCOMPARE(dm.serverLost(), serverLost);
}

void tst_Errors::refusedObjectNamed_data()
{
    QTest::addColumn<QString>("engineMessage");
    QTest::addColumn<QString>("text");
    // The general sentence opens every expected text here; when an object can be named, a second
    // line follows it.
    const QString noRight = QStringLiteral("この操作を実行する権限がありません。");
    // The server folds the name to lower case, and the user gets the description plus the
    // program's own spelling, Stockfoods. The line with the state after the name must not be taken
    // as part of it.
    QTest::newRow("a table of ours") << "ERROR:  permission denied for table stockfoods\n(42501)"
                                     << noRight + QStringLiteral("\n権限のないテーブル：入出庫履歴（Stockfoods）");
    // A table without a known description is shown under the name the server gave.
    QTest::newRow("another table") << "permission denied for table work_notes" << noRight + QStringLiteral("\n権限のないテーブル：work_notes");
    // The sequence name leads back to its table: adjumast_id_seq belongs to adjumast, so the text
    // adds that table's description after the raw name.
    QTest::newRow("a table's numbers") << "permission denied for sequence adjumast_id_seq"
                                       << noRight + QStringLiteral("\n権限のないシーケンス：adjumast_id_seq（棚卸表題（AdjuMast）の番号）");
    // Nothing named (a read-only file), or named in words not read here: the general text alone.
    QTest::newRow("nothing named") << "attempt to write a readonly database" << noRight;
    // The table name does occur in this message, but only the English wording is parsed, so
    // nothing is picked out of it.
    QTest::newRow("another language") << "テーブル stockfoods へのアクセスが拒否されました" << noRight;
}

// The server says which table it refused: the user is told that table, by its description too.
void tst_Errors::refusedObjectNamed()
{
    QFETCH(QString, engineMessage);
    QFETCH(QString, text);
    // Each row passes the same kind and state, so any difference between the texts comes from the
    // engine message.
    QCOMPARE(DbErrorText(DbError(DbErrorKind::NoRights, engineMessage, QStringLiteral("42501"))), text);
}

// Three different limits share the state 53300: sessions per role, per database and for the whole
// server. Only the server's wording tells them apart, and the user needs to know which one was
// reached.
void tst_Errors::connectRefusals_data()
{
    QTest::addColumn<QString>("serverText"); // libpq's message for the refused connection
    QTest::addColumn<DbErrorKind>("kind");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("text");
    // libpq puts this prefix before the server's own words, so the diagnosis has to find the
    // reason further on in the text.
    const QString at = QStringLiteral("connection to server at \"192.168.1.10\", port 5432 failed: ");
    const QString full = QString::fromUtf16(ServerFullText);
    QTest::newRow("role limit") << at + "FATAL:  too many connections for role \"clerk1\"\n" << DbErrorKind::TooManyConnections
                                << "53300" << RoleConnectionLimitText(QStringLiteral("clerk1"));
    QTest::newRow("database limit") << at + "FATAL:  too many connections for database \"mensalto\"" << DbErrorKind::TooManyConnections
                                    << "53300" << DatabaseConnectionLimitText(QStringLiteral("mensalto"));
    QTest::newRow("server full") << at + "FATAL:  sorry, too many clients already" << DbErrorKind::TooManyConnections << "53300" << full;
    // Servers of different versions word this refusal differently. This row and the next two must
    // all end in the same text as a full server.
    QTest::newRow("only reserved slots left")
        << at + "FATAL:  remaining connection slots are reserved for non-replication superuser connections"
        << DbErrorKind::TooManyConnections << "53300" << full;
    QTest::newRow("only reserved slots left, later servers")
        << at + "FATAL:  remaining connection slots are reserved for roles with the SUPERUSER attribute"
        << DbErrorKind::TooManyConnections << "53300" << full;
    QTest::newRow("only the reserved role's slots left")
        << at + "FATAL:  remaining connection slots are reserved for roles with privileges of the \"pg_use_reserved_connections\" role"
        << DbErrorKind::TooManyConnections << "53300" << full;
    QTest::newRow("password") << at + "FATAL:  password authentication failed for user \"clerk1\"" << DbErrorKind::AccessDenied
                              << "28P01" << QStringLiteral("ユーザー名またはパスワードが正しくありません（ユーザー：clerk1）。");
    // Shares the kind AccessDenied with the wrong password but has its own state and text, so the
    // kind alone does not determine what the user reads.
    QTest::newRow("no such role") << at + "FATAL:  role \"clerk1\" does not exist" << DbErrorKind::AccessDenied << "28000"
                                  << QStringLiteral("ユーザー「clerk1」はデータベースサーバに登録されていません。");
    QTest::newRow("no such database") << at + "FATAL:  database \"mensalto\" does not exist" << DbErrorKind::NoData << "3D000"
                                      << QStringLiteral("データベース「mensalto」はデータベースサーバにありません。");
    QTest::newRow("no right to connect")
        << at + "FATAL:  permission denied for database \"mensalto\"\nDETAIL:  User does not have CONNECT privilege."
        << DbErrorKind::NoRights << "42501" << QStringLiteral("ユーザー clerk1 にはデータベース mensalto に接続する権限がありません。");
}

// What the server answers a connection it refuses, as the seat tells it: each limit on sessions
// by its own words (the role or database named), never the client library's English.
void tst_Errors::connectRefusals()
{
    QFETCH(QString, serverText);
    QFETCH(DbErrorKind, kind);
    QFETCH(QString, state);
    QFETCH(QString, text);
    // No native code is passed, so the error carries no SQLSTATE. The state compared below must
    // have been worked out from the server text.
    const QSqlError error(QStringLiteral("Unable to connect"), serverText, QSqlError::ConnectionError);
    const DbError e = DiagnosePostgresConnect(QStringLiteral("clerk1"), QStringLiteral("mensalto"),
                                              QStringLiteral("host=192.168.1.10 port=5432 dbname=mensalto user=clerk1"), error);
    QCOMPARE(e.kind(), kind);
    QCOMPARE(e.nativeCode(), state);
    QCOMPARE(DbErrorText(e), text);
    // By this point the expected text is known to equal the actual one. The search is still needed
    // because some rows take their expected text from the program's own functions and constants,
    // and an English phrase in those would pass the comparison.
    for (const char *english : {"FATAL", "connection to server", "too many", "slots"})
        QVERIFY2(!text.contains(QLatin1String(english)), qPrintable(text));
}

void tst_Errors::provokedErrors()
{
    ScriptedMessages messages;
    ReportDbError(SilentAbort());
    ReportDbError(InvalidFloatOperation());
    ReportDbError(std::runtime_error("その他のエラー"));
    // Three reports give two messages: SilentAbort is swallowed without showing anything, and an
    // ordinary exception shows its own what() text.
    QCOMPARE(messages.texts(), (QStringList{QStringLiteral("無効な数値が入力されました。"), QStringLiteral("その他のエラー")}));

    for (DbEngine engine : TestEngines()) {
        TestDatabase t(engine);
        t->exec(QStringLiteral("CREATE TABLE k (id INTEGER NOT NULL PRIMARY KEY)"));
        t->exec(QStringLiteral("INSERT INTO k (id) VALUES (1)"));
        // Gives Other when the statement succeeds as well. None of the checks below expects Other,
        // so a statement that unexpectedly works fails the test. No transaction is opened around
        // them, since on PostgreSQL one failed statement makes the rest of its transaction fail
        // too.
        const auto kindOf = [&](const QString &sql) {
            try {
                t->exec(sql);
            } catch (const DbError &e) {
                return e.kind();
            }
            return DbErrorKind::Other;
        };
        // Key 1 was inserted above, so the same statement now breaks the primary key.
        QCOMPARE(kindOf(QStringLiteral("INSERT INTO k (id) VALUES (1)")), DbErrorKind::Duplicate);
        QCOMPARE(kindOf(QStringLiteral("SELEC 1")), DbErrorKind::SqlParse);
        QCOMPARE(kindOf(QStringLiteral("SELECT * FROM nothing_here")), DbErrorKind::NoData);
    }
}

// The parent folder exists and the child does not. Opening must report NoData and must not create
// the child on the way.
void tst_Errors::missingFolder()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("ない"));
    try {
        Db::openFolder(missing);
        // Reached only if no exception came; QFAIL records the failure and leaves the function.
        QFAIL("a missing folder was opened");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::NoData);
        QCOMPARE(DbErrorText(e), QStringLiteral("接続先にデータがありません。"));
    }
    QVERIFY(!QFileInfo::exists(missing));
}

// Unlike a missing folder, an existing one without a database opens successfully. The result acts
// as an empty database: it lists no tables and refuses to write.
void tst_Errors::emptyFolderCreatesNothing()
{
    QTemporaryDir dir;
    std::unique_ptr<Db> db;
    MT_TRY(db = Db::openFolder(dir.path()));
    QVERIFY(db->isEmptyFolder());
    QVERIFY(db->tableNames().isEmpty());
    QVERIFY_THROWS_EXCEPTION(DbError, db->exec(QStringLiteral("CREATE TABLE x (a INTEGER)")));
    // Closes the connection before the folder is listed, so that anything written on closing would
    // be found too.
    db.reset();
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_Errors::fileThatIsNotADatabase()
{
    QTemporaryDir dir;
    const QString file = Db::databaseFileIn(dir.path());
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' lack the header that begins a SQLite file, so SQLite cannot accept it as a
    // database.
    f.write(QByteArray(8192, 'x'));
    f.close();
    try {
        Db::openFolder(dir.path());
        QFAIL("a text file was opened as a database");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::NotOurs);
    }
    // The size is unchanged, and the listing below shows that no journal or other file was left
    // beside it.
    QCOMPARE(QFileInfo(file).size(), 8192);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("mensalto.db")});
}

void tst_Errors::foreignSqliteDatabaseIsNotChanged()
{
    QTemporaryDir dir;
    const QString file = Db::databaseFileIn(dir.path());
    {
        // Uses the SQLite library directly so that the file holds one unrelated table and nothing
        // this program would add. It is closed before the first digest is taken.
        sqlite3 *h = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &h), SQLITE_OK);
        sqlite3_exec(h, "CREATE TABLE photos (id INTEGER); INSERT INTO photos VALUES (1);", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    // Reads the file afresh on each call, so the two digests compare what is on disk before and
    // after.
    const auto digest = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    };
    const QByteArray before = digest();
    {
        // This scope ends before the second digest, so the comparison covers changes made on
        // closing as well as on opening. The open itself succeeds, in contrast to the file of
        // plain bytes above; only the program's own table is absent.
        std::unique_ptr<Db> db;
        MT_TRY(db = Db::openFolder(dir.path()));
        QVERIFY(!db->tableExists(QStringLiteral("FoundInfo")));
    }
    QCOMPARE(digest(), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("mensalto.db")});
}

void tst_Errors::serverDown()
{
    const RefusingPort down;
    PgConnectParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = down.port();
    p.database = QStringLiteral("shop");
    p.user = QStringLiteral("clerk");
    p.password = QStringLiteral("secret");
    // Bounds the wait to three seconds should the attempt hang instead of being refused at once.
    p.connectTimeoutSec = 3;
    try {
        Db::openPostgres(p);
        QFAIL("connected to nothing");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::ServerUnreachable);
        ScriptedMessages messages;
        Tdm dm;
        dm.reportError(e);
        QVERIFY(dm.serverLost());
        // Compares the beginning alone, which leaves room for details after the first sentence.
        QVERIFY(messages.last().startsWith(QStringLiteral("データベースサーバに接続できません。")));
    }
}

// Three attempts share one parameter set, and each step changes what the next failure depends on.
// The role must outlive them all, so it is held until the function ends.
void tst_Errors::wrongPasswordAndMissingDatabase()
{
    if (!PostgresAvailable())
        QSKIP("needs MENSALTO_TEST_PG");
    const TestRole clerk(QStringLiteral("right"));
    PgConnectParams p = TestPostgresServer();
    p.user = clerk.name();
    p.password = QStringLiteral("wrong");
    try {
        Db::openPostgres(p);
        QFAIL("a wrong password was accepted");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::AccessDenied);
        // A wrong password and a missing one are both AccessDenied. This flag separates them: it
        // is false here and true for the empty password below.
        QVERIFY(!e.passwordRequired());
    }
    p.password.clear();
    try {
        Db::openPostgres(p);
        QFAIL("no password was accepted");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::AccessDenied);
        QVERIFY(e.passwordRequired());
    }
    // PostgreSQL authenticates before it looks up the database. The password has to be right
    // again, or the attempt would end in AccessDenied before the missing database was noticed.
    p.password = QStringLiteral("right");
    p.database = QStringLiteral("mt_no_such_database");
    try {
        Db::openPostgres(p);
        QFAIL("a missing database was opened");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::NoData);
    }
}

// Runs the tests with a core application and no GUI, so no display is needed. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Errors)
#include "tst_errors.moc"
