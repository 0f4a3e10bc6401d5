// The customer register over many customers: opening the window (its list of every customer and
// the first record), moving the list to a customer by ID, a search by the start of a name, and
// one save (which reads the list again), each next to its floor written apart from the program on
// the engine's own interface: the list's rows read into memory with an index of their IDs and the
// first customer's row; the ID found in that index and that customer's row; the engine's search
// over the four columns and the row found in the list; the customer's memo saved in one transaction and the list
// read again. Program and floor take alternating turns, the best of three of each counting.
// Usage: bench_customers [N]   (default 100,000). PostgreSQL is measured too when
// MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "Turns.h"
#include "data/DataModule.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "masters/Customer.h"
#include "masters/ui/CustomerWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

const char16_t *Names[] = {u"喫茶ポプラ", u"レストラン桜", u"食堂あおば", u"割烹みやび", u"カフェ・ルポ",
                           u"居酒屋だるま", u"ベーカリー麦", u"仕出し弁当まるや", u"ホテル青葉台", u"寿司処いなせ"};

QString nameAt(int i)
{
    return QString::fromUtf16(Names[i % 10]) + QStringLiteral(" %1").arg(i, 6, 10, QChar(u'0'));
}

void fill(Db &db, int n)
{
    DbTransaction tx(db);
    DbBulkInsert bulk(db, QStringLiteral("Customer"),
                      {QStringLiteral("CustomerNo"), QStringLiteral("CustomerName"), QStringLiteral("Address1"),
                       QStringLiteral("Address2"), QStringLiteral("Tel"), QStringLiteral("Fix_0"), QStringLiteral("Fix_1"),
                       QStringLiteral("Fix_2"), QStringLiteral("Fix_3"), QStringLiteral("FirstClaim")});
    for (int i = 0; i < n; ++i) {
        bulk.addRow(QStringLiteral("C%1").arg(i, 7, 10, QChar(u'0')), nameAt(i),
                    QStringLiteral("東京都港区南青山%1-%2").arg(i % 9 + 1).arg(i % 30 + 1),
                    i % 3 == 0 ? QStringLiteral("第%1ビル").arg(i % 50) : QString(),
                    QStringLiteral("03-%1-%2").arg(1000 + i % 9000).arg(i % 10000, 4, 10, QChar(u'0')), i % 3,
                    i % 4 == 0 ? 31 : 20, 1, 10, Currency::fromYen(i % 1000));
    }
    bulk.finish();
    tx.commit();
}

// A row of the list as the engine gave its texts (UTF-8), with the two words.
struct ListRow {
    qint64 id;
    QByteArray no, name, address1, address2, tel, deal, closing;
};

// The list and an index of its rows by ID, made as the list is read (as the window keeps one).
struct List {
    std::vector<ListRow> rows;
    std::unordered_map<qint64, std::size_t> byId;
};

// The floors, written apart from the program: plain statements on the engine's own interface (the
// sqlite3 C interface on the program's connection, which knows the text columns' collation; libpq
// on a connection of its own), every row read into memory, the list's two words made in C++.
class PlainEngine {
public:
    virtual ~PlainEngine() = default;
    // Runs sql with its texts bound; hands each row's columns as texts to `row` (null: not given).
    virtual void query(const char *sql, const std::vector<QByteArray> &params,
                       const std::function<void(const std::vector<const char *> &)> &row) = 0;
};

class PlainSqlite : public PlainEngine {
public:
    explicit PlainSqlite(sqlite3 *h) : m_h(h) {}
    void query(const char *sql, const std::vector<QByteArray> &params,
               const std::function<void(const std::vector<const char *> &)> &row) override
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_h, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(m_h));
            return;
        }
        for (std::size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(st, int(i + 1), params[i].constData(), int(params[i].size()), SQLITE_STATIC);
        std::vector<const char *> cells(std::size_t(sqlite3_column_count(st)));
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (std::size_t c = 0; c < cells.size(); ++c)
                cells[c] = reinterpret_cast<const char *>(sqlite3_column_text(st, int(c)));
            row(cells);
        }
        if (rc != SQLITE_DONE)
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(m_h));
        sqlite3_finalize(st);
    }

private:
    sqlite3 *m_h;
};

class PlainPostgres : public PlainEngine {
public:
    explicit PlainPostgres(const PgConnectParams &p) : m_conn(PQconnectdb(p.toConnInfo(true).toUtf8().constData())) {}
    ~PlainPostgres() override { PQfinish(m_conn); }
    void query(const char *sql, const std::vector<QByteArray> &params,
               const std::function<void(const std::vector<const char *> &)> &row) override
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PGresult *r = PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
            std::fprintf(stderr, "postgres: %s\n", PQresultErrorMessage(r));
        std::vector<const char *> cells(std::size_t(PQnfields(r)));
        for (int i = 0; i < PQntuples(r); ++i) {
            for (std::size_t c = 0; c < cells.size(); ++c)
                cells[c] = PQgetisnull(r, i, int(c)) ? nullptr : PQgetvalue(r, i, int(c));
            row(cells);
        }
        PQclear(r);
    }

private:
    PGconn *m_conn;
};

QByteArray cell(const char *text)
{
    return text ? QByteArray(text) : QByteArray();
}

// The list: the customers in the order of their codes with the words for the deal and the closing.
List readList(PlainEngine &engine)
{
    List list;
    engine.query("SELECT ID, CustomerNo, CustomerName, Address1, Address2, Tel, Fix_0, Fix_1 FROM Customer "
                 "ORDER BY CustomerNo COLLATE ja, ID",
                 {}, [&list](const std::vector<const char *> &c) {
                     const int deal = c[6] ? std::atoi(c[6]) : 0;
                     const int day = c[7] ? std::atoi(c[7]) : 0;
                     QByteArray closing;
                     if (deal == 1)
                         closing = "都度";
                     else if (deal == 2)
                         closing = day == 31 ? QByteArray("月末") : QByteArray::number(day) + "日";
                     const qint64 id = std::atoll(c[0]);
                     list.byId.emplace(id, list.rows.size());
                     list.rows.push_back({id, cell(c[1]), cell(c[2]), cell(c[3]), cell(c[4]), cell(c[5]),
                                          deal == 0 ? QByteArray("現金") : deal <= 2 ? QByteArray("掛") : QByteArray(), closing});
                 });
    return list;
}

// One customer's whole row.
int readCustomer(PlainEngine &engine, qint64 id)
{
    int columns = 0;
    engine.query("SELECT * FROM Customer WHERE ID = $1", {QByteArray::number(id)},
                 [&columns](const std::vector<const char *> &c) { columns = int(c.size()); });
    return columns;
}

// The first customer whose code, telephone, name or address holds the text.
qint64 searchCustomer(PlainEngine &engine, const QString &text)
{
    const QByteArray pattern = '%' + text.toUtf8() + '%';
    qint64 id = 0;
    engine.query("SELECT ID FROM Customer WHERE CustomerNo LIKE $1 OR Tel LIKE $1 OR CustomerName LIKE $1 "
                 "OR Address1 LIKE $1 ORDER BY CustomerNo COLLATE ja, ID LIMIT 1",
                 {pattern}, [&id](const std::vector<const char *> &c) { id = std::atoll(c[0]); });
    return id;
}

// A save of one customer's memo and time stamp, naming the stamp as read, in one transaction.
bool saveMemo(PlainEngine &engine, qint64 id, const QString &memo)
{
    QByteArray stamp;
    engine.query("SELECT CAST(LastDate AS VARCHAR(30)) FROM Customer WHERE ID = $1",
                 {QByteArray::number(id)}, [&stamp](const std::vector<const char *> &c) { stamp = c[0]; });
    const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    bool saved = false;
    engine.query("BEGIN", {}, [](const std::vector<const char *> &) {});
    engine.query(stamp.isNull() ? "UPDATE Customer SET Memo = $1, LastDate = $2 "
                                  "WHERE ID = $3 AND LastDate IS NULL RETURNING ID"
                                : "UPDATE Customer SET Memo = $1, LastDate = $2 "
                                  "WHERE ID = $3 AND CAST(LastDate AS VARCHAR(30)) = $4 RETURNING ID",
                 stamp.isNull() ? std::vector<QByteArray>{memo.toUtf8(), now, QByteArray::number(id)}
                                : std::vector<QByteArray>{memo.toUtf8(), now, QByteArray::number(id), stamp},
                 [&saved](const std::vector<const char *> &) { saved = true; });
    engine.query("COMMIT", {}, [](const std::vector<const char *> &) {});
    return saved;
}

void line(const char *engine, const char *what, const TurnTimes &t)
{
    std::printf("%-10s %-34s %9.4f s   floor %9.4f s   ratio %7.2f\n", engine, what, t.program, t.floor, t.ratio());
}

// A customer's memo and time stamp as stored, to put back after a save.
struct StoredMemo {
    std::optional<QString> memo;
    QDateTime stamp;
};

StoredMemo storedMemo(Db &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT Memo, LastDate FROM Customer WHERE ID = ?"));
    q.bind(0, id);
    StoredMemo m;
    if (q.first()) {
        if (!q.isNull(0))
            m.memo = q.text(0);
        m.stamp = q.timestamp(1);
    }
    return m;
}

void putBack(Db &db, qint64 id, const StoredMemo &m)
{
    DbTransaction tx(db);
    DbQuery(db, QStringLiteral("UPDATE Customer SET Memo = ?, LastDate = ? WHERE ID = ?")).bind(0, m.memo).bind(1, m.stamp).bind(2, id).exec();
    tx.commit();
}

void measure(const char *engine, Tdm &dm, int n)
{
    Db &db = *dm.db();
    Services services(dm);
    // A first window, closed again: what the process loads once for any window (fonts, style,
    // platform) is not the register's to pay, as the floor's first read warms the engine for both.
    delete new TfmCustomer(services);
    std::unique_ptr<PlainEngine> plain;
    if (db.isSqlite())
        plain = std::make_unique<PlainSqlite>(db.sqliteHandle());
    else
        plain = std::make_unique<PlainPostgres>(db.pgParams());
    readList(*plain); // the first read warms the engine's cache for both
    // Each step: program and floor in alternating turns, the best of three of each counting. Each
    // turn starts from the same state: a new window (the one before closed outside the timing), the
    // list on its first row, the stored customer as it was (a save put back outside the timing).

    List list;
    int firstColumns = 0;
    std::unique_ptr<TfmCustomer> w;
    const TurnTimes open = BestOfAlternatingTurns(
        [&] {
            w.reset();
            return TimedSeconds([&] { w = std::make_unique<TfmCustomer>(services); });
        },
        [&] {
            list = readList(*plain);
            firstColumns = readCustomer(*plain, list.rows.front().id);
        });
    const std::vector<ListRow> &rows = list.rows;
    if (int(rows.size()) != n || firstColumns == 0)
        std::fprintf(stderr, "%s: the floor read %lld rows\n", engine, static_cast<long long>(rows.size()));
    if (w->DBGrid1->recordCount() != n)
        std::fprintf(stderr, "%s: the list holds %d rows, not %d\n", engine, w->DBGrid1->recordCount(), n);
    const qint64 firstId = w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong();

    // A customer near the end of the list, by ID.
    const qint64 wanted = rows[size_t(n - 7)].id;
    qint64 found = 0;
    int foundColumns = 0;
    bool located = true;
    const TurnTimes locate = BestOfAlternatingTurns(
        [&] {
            w->locateKey(firstId);
            const double s = TimedSeconds([&] { w->locateKey(wanted); });
            located = located && w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong() == wanted;
            return s;
        },
        [&] {
            const auto at = list.byId.find(wanted);
            found = at == list.byId.end() ? 0 : rows[at->second].id;
            foundColumns = readCustomer(*plain, found);
        });
    if (found != wanted || foundColumns == 0 || !located)
        std::fprintf(stderr, "%s: locate missed\n", engine);

    // The start of a name far down the list: found by the engine, then its row in the list.
    const QString prefix = nameAt(n - 3).left(nameAt(n - 3).size() - 1);
    const ListRow *hit = nullptr;
    bool searched = true;
    const TurnTimes search = BestOfAlternatingTurns(
        [&] {
            w->locateKey(firstId);
            w->Edit1->clear();
            const double s = TimedSeconds([&] {
                w->Edit1->setText(prefix);
                w->SearchButtonClick();
            });
            searched = searched && hit && w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong() == hit->id;
            return s;
        },
        [&] {
            const qint64 hitId = searchCustomer(*plain, prefix);
            const auto at = list.byId.find(hitId);
            hit = at == list.byId.end() ? nullptr : &rows[at->second];
        });
    if (!hit || !searched)
        std::fprintf(stderr, "%s: search missed\n", engine);

    // One save of the record shown: one transaction, then the list is read again. The floor's
    // save: the same customer's memo, one transaction, then the list read again.
    const qint64 saved = hit ? hit->id : 0;
    const StoredMemo before = storedMemo(db, saved);
    w->locateKey(saved);
    bool programSaved = true, floorSaved = true;
    const TurnTimes save = BestOfAlternatingTurns(
        [&] {
            w->Memo->setText(QStringLiteral("bench"));
            Q_EMIT w->Memo->textEdited(QStringLiteral("bench"));
            const double s = TimedSeconds([&] { programSaved = w->SaveCustomer() && programSaved; });
            programSaved = programSaved && storedMemo(db, saved).memo == QStringLiteral("bench");
            putBack(db, saved, before);
            w->refreshList(saved);
            return s;
        },
        [&] {
            List again;
            const double s = TimedSeconds([&] {
                floorSaved = saveMemo(*plain, saved, QStringLiteral("bench")) && floorSaved;
                again = readList(*plain);
            });
            floorSaved = floorSaved && again.rows.size() == rows.size() && storedMemo(db, saved).memo == QStringLiteral("bench");
            putBack(db, saved, before);
            return s;
        });
    if (!programSaved)
        std::fprintf(stderr, "%s: save failed\n", engine);
    if (!floorSaved)
        std::fprintf(stderr, "%s: the floor's save failed\n", engine);

    std::printf("%-10s %d customers\n", engine, n);
    line(engine, "open (list + first record)", open);
    line(engine, "locate by ID (list + record)", locate);
    line(engine, "search by name start", search);
    line(engine, "save + list read again", save);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100000;

    QTemporaryDir dir;
    fill(*NewBenchSqlite(dir.path()), n);
    {
        Tdm dm;
        dm.sessionSettings.SessionType = 0;
        dm.sessionSettings.LocalDatabase = dir.path();
        if (!dm.connectDatabase())
            return 1;
        measure("SQLite", dm, n);
    }

    if (const auto server = BenchPostgresServer()) {
        BenchPostgresDatabase pg(*server);
        const PgConnectParams &p = pg.params();
        {
            auto db = pg.openWithSchema();
            fill(*db, n);
            db->exec(QStringLiteral("ANALYZE"));
        }
        {
            Tdm dm;
            dm.remoteSessionAllowed = true;
            dm.sessionSettings.SessionType = 1;
            dm.sessionSettings.RemoteHost = p.hostOrAddress();
            dm.sessionSettings.RemotePort = std::uint16_t(p.port);
            dm.sessionSettings.RemoteUser = p.user;
            dm.sessionSettings.RemotePassword = p.password;
            dm.sessionSettings.RemoteDatabase = p.database;
            if (dm.connectDatabase())
                measure("PostgreSQL", dm, n);
        }
    }
    return 0;
}
