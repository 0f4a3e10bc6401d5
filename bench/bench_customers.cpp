// The customer register over many customers: opening the window (its list of every customer and
// the first record), moving the list to a customer by ID, a search by the start of a name, and
// one save (which reads the list again), each next to its floor written apart from the program on
// the engine's own interface: the list's rows read into memory with an index of their IDs and the
// first customer's row; the ID found in that index and that customer's row; the engine's search
// over the four columns (on SQLite split over read-only connections of the floor's own, as many
// as the program may read on) and the row found in the list; the customer's memo saved in one
// transaction and the list read again. Program and floor take alternating turns, the best of three of each counting.
// Usage: bench_customers [N]   (default 100,000). PostgreSQL is measured too when
// MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "FloorReads.h"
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

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// The list as the engine gave its texts (UTF-8), every row's texts one after the other in one
// buffer, with the two words; and an index of its IDs (sorted, searched by halving), made when the
// list has been read.
struct List {
    static constexpr int Texts = 7; // code, name, two address lines, telephone, deal, closing
    struct Row {
        qint64 id;
        std::array<quint32, Texts + 1> at; // where each text starts in `texts`, then the row's end
    };
    std::string texts;
    std::vector<Row> rows;
    std::vector<std::pair<qint64, std::size_t>> byId;

    std::string_view text(std::size_t row, int column) const
    {
        const Row &r = rows[row];
        return std::string_view(texts).substr(r.at[size_t(column)], r.at[size_t(column) + 1] - r.at[size_t(column)]);
    }
    // The row of a customer's ID, or -1.
    std::ptrdiff_t rowOf(qint64 id) const
    {
        const auto at = std::lower_bound(byId.begin(), byId.end(), std::make_pair(id, std::size_t(0)));
        return at == byId.end() || at->first != id ? -1 : std::ptrdiff_t(at->second);
    }
};

// The floors, written apart from the program: plain statements on the engine's own interface (the
// sqlite3 C interface on the program's connection, which knows the text columns' collation; libpq
// on a connection of its own), every row read into memory, the list's two words made in C++.
// One row of a result as the engine holds it.
class Cells {
public:
    virtual ~Cells() = default;
    virtual int count() const = 0;
    virtual bool isNull(int column) const = 0;
    virtual std::string_view text(int column) const = 0; // empty for NULL
    virtual qint64 integer(int column) const = 0;        // 0 for NULL
};

class PlainEngine {
public:
    virtual ~PlainEngine() = default;
    // Runs sql with its texts bound; hands each row to `row`.
    virtual void query(const char *sql, const std::vector<QByteArray> &params,
                       const std::function<void(const Cells &)> &row) = 0;
};

// SQLite's columns read by their own kinds: an integer as an integer (no text made of it), a
// text as its bytes in the engine's UTF-8.
class SqliteCells final : public Cells {
public:
    explicit SqliteCells(sqlite3_stmt *st) : m_st(st) {}
    int count() const override { return sqlite3_column_count(m_st); }
    bool isNull(int column) const override { return sqlite3_column_type(m_st, column) == SQLITE_NULL; }
    std::string_view text(int column) const override
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_st, column));
        return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(m_st, column))) : std::string_view();
    }
    qint64 integer(int column) const override { return sqlite3_column_int64(m_st, column); }

private:
    sqlite3_stmt *m_st;
};

class PlainSqlite : public PlainEngine {
public:
    explicit PlainSqlite(sqlite3 *h) : m_h(h) {}
    void query(const char *sql, const std::vector<QByteArray> &params, const std::function<void(const Cells &)> &row) override
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_h, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(m_h));
            return;
        }
        for (std::size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(st, int(i + 1), params[i].constData(), int(params[i].size()), SQLITE_STATIC);
        const SqliteCells cells(st);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            row(cells);
        if (rc != SQLITE_DONE)
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(m_h));
        sqlite3_finalize(st);
    }

private:
    sqlite3 *m_h;
};

// libpq's row of texts.
class PostgresCells final : public Cells {
public:
    PostgresCells(const PGresult *r, int row) : m_r(r), m_row(row) {}
    int count() const override { return PQnfields(m_r); }
    bool isNull(int column) const override { return PQgetisnull(m_r, m_row, column); }
    std::string_view text(int column) const override
    {
        return std::string_view(PQgetvalue(m_r, m_row, column), std::size_t(PQgetlength(m_r, m_row, column)));
    }
    qint64 integer(int column) const override { return std::atoll(PQgetvalue(m_r, m_row, column)); }

private:
    const PGresult *m_r;
    int m_row;
};

class PlainPostgres : public PlainEngine {
public:
    explicit PlainPostgres(const PgConnectParams &p) : m_conn(PQconnectdb(p.toConnInfo(true).toUtf8().constData())) {}
    ~PlainPostgres() override { PQfinish(m_conn); }
    void query(const char *sql, const std::vector<QByteArray> &params, const std::function<void(const Cells &)> &row) override
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PGresult *r = PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
            std::fprintf(stderr, "postgres: %s\n", PQresultErrorMessage(r));
        for (int i = 0; i < PQntuples(r); ++i)
            row(PostgresCells(r, i));
        PQclear(r);
    }

private:
    PGconn *m_conn;
};

// The list: the customers in the order of their codes with the words for the deal and the closing.
List readList(PlainEngine &engine)
{
    List list;
    list.texts.reserve(1 << 20);
    engine.query("SELECT ID, CustomerNo, CustomerName, Address1, Address2, Tel, Fix_0, Fix_1 FROM Customer "
                 "ORDER BY CustomerNo COLLATE ja, ID",
                 {}, [&list](const Cells &c) {
                     List::Row row;
                     row.id = c.integer(0);
                     for (int column = 0; column < 5; ++column) {
                         row.at[size_t(column)] = quint32(list.texts.size());
                         list.texts.append(c.text(column + 1));
                     }
                     const qint64 deal = c.integer(6);
                     const qint64 day = c.integer(7);
                     row.at[5] = quint32(list.texts.size());
                     list.texts.append(deal == 0 ? "現金" : deal <= 2 ? "掛" : "");
                     row.at[6] = quint32(list.texts.size());
                     if (deal == 1) {
                         list.texts.append("都度");
                     } else if (deal == 2) {
                         if (day == 31)
                             list.texts.append("月末");
                         else
                             list.texts.append(std::to_string(day)).append("日");
                     }
                     row.at[7] = quint32(list.texts.size());
                     list.rows.push_back(row);
                 });
    list.byId.reserve(list.rows.size());
    for (std::size_t i = 0; i < list.rows.size(); ++i)
        list.byId.emplace_back(list.rows[i].id, i);
    std::sort(list.byId.begin(), list.byId.end());
    return list;
}

// One customer's whole row.
int readCustomer(PlainEngine &engine, qint64 id)
{
    int columns = 0;
    engine.query("SELECT * FROM Customer WHERE ID = $1", {QByteArray::number(id)},
                 [&columns](const Cells &c) { columns = c.count(); });
    return columns;
}

// The first customer whose code, telephone, name or address holds the text.
qint64 searchCustomer(PlainEngine &engine, const QString &text)
{
    const QByteArray pattern = '%' + text.toUtf8() + '%';
    qint64 id = 0;
    engine.query("SELECT ID FROM Customer WHERE CustomerNo LIKE $1 OR Tel LIKE $1 OR CustomerName LIKE $1 "
                 "OR Address1 LIKE $1 ORDER BY CustomerNo COLLATE ja, ID LIMIT 1",
                 {pattern}, [&id](const Cells &c) { id = c.integer(0); });
    return id;
}

// The same search on SQLite on as many threads as the program may read on (up to four): read-only
// connections of the floor's own, each thread taking the next of three shares a thread of the
// table's rowids not yet taken and listing the IDs that match in it; the first of those in the
// list's order then asked of the program's connection, which knows the codes' collation.
qint64 searchCustomerInShares(sqlite3 *main, const floors::ReadConnections &readers, const QString &text)
{
    const QByteArray pattern = '%' + text.toUtf8() + '%';
    const auto ranges = readers.ranges("Customer", readers.count() * 3);
    const std::vector<std::vector<qint64>> found =
        readers.run<std::vector<qint64>>(int(ranges.size()), [&](sqlite3 *h, int i, std::vector<qint64> &share) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(h, "SELECT ID FROM Customer WHERE (CustomerNo LIKE ?1 OR Tel LIKE ?1 OR CustomerName LIKE ?1 "
                                      "OR Address1 LIKE ?1) AND rowid BETWEEN ?2 AND ?3", -1, &st, nullptr) != SQLITE_OK)
                floors::FloorFail(h);
            sqlite3_bind_text(st, 1, pattern.constData(), int(pattern.size()), SQLITE_STATIC);
            sqlite3_bind_int64(st, 2, ranges[size_t(i)].first);
            sqlite3_bind_int64(st, 3, ranges[size_t(i)].second);
            while (sqlite3_step(st) == SQLITE_ROW)
                share.push_back(sqlite3_column_int64(st, 0));
            sqlite3_finalize(st);
        });
    QByteArray ids;
    for (const std::vector<qint64> &share : found)
        for (const qint64 id : share)
            ids += (ids.isEmpty() ? "" : ", ") + QByteArray::number(id);
    if (ids.isEmpty())
        return 0;
    qint64 id = 0;
    PlainSqlite(main).query(("SELECT ID FROM Customer WHERE ID IN (" + ids + ") ORDER BY CustomerNo COLLATE ja, ID LIMIT 1").constData(),
                            {}, [&id](const Cells &c) { id = c.integer(0); });
    return id;
}

// A save of one customer's memo and time stamp, naming the stamp as read, in one transaction.
bool saveMemo(PlainEngine &engine, qint64 id, const QString &memo)
{
    QByteArray stamp;
    engine.query("SELECT CAST(LastDate AS VARCHAR(30)) FROM Customer WHERE ID = $1",
                 {QByteArray::number(id)}, [&stamp](const Cells &c) {
                     if (!c.isNull(0))
                         stamp = QByteArray(c.text(0).data(), qsizetype(c.text(0).size()));
                 });
    const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    bool saved = false;
    engine.query("BEGIN", {}, [](const Cells &) {});
    engine.query(stamp.isNull() ? "UPDATE Customer SET Memo = $1, LastDate = $2 "
                                  "WHERE ID = $3 AND LastDate IS NULL RETURNING ID"
                                : "UPDATE Customer SET Memo = $1, LastDate = $2 "
                                  "WHERE ID = $3 AND CAST(LastDate AS VARCHAR(30)) = $4 RETURNING ID",
                 stamp.isNull() ? std::vector<QByteArray>{memo.toUtf8(), now, QByteArray::number(id)}
                                : std::vector<QByteArray>{memo.toUtf8(), now, QByteArray::number(id), stamp},
                 [&saved](const Cells &) { saved = true; });
    engine.query("COMMIT", {}, [](const Cells &) {});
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
    std::unique_ptr<floors::ReadConnections> shareReaders;
    if (db.isSqlite()) {
        plain = std::make_unique<PlainSqlite>(db.sqliteHandle());
        shareReaders = std::make_unique<floors::ReadConnections>(db.sqliteHandle());
    }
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
    const std::vector<List::Row> &rows = list.rows;
    if (int(rows.size()) != n || firstColumns == 0)
        std::fprintf(stderr, "%s: the floor read %lld rows\n", engine, static_cast<long long>(rows.size()));
    if (w->DBGrid1->recordCount() != n)
        std::fprintf(stderr, "%s: the list holds %d rows, not %d\n", engine, w->DBGrid1->recordCount(), n);
    {
        // The floor's list and the window's, row by row and text by text.
        const QString fields[] = {QStringLiteral("CustomerNo"), QStringLiteral("CustomerName"), QStringLiteral("Address1"),
                                  QStringLiteral("Address2"), QStringLiteral("Tel"), QStringLiteral("fFix_0"),
                                  QStringLiteral("fFix_1")};
        int differing = 0;
        for (std::size_t i = 0; i < list.rows.size() && int(i) < w->DBGrid1->recordCount(); ++i) {
            bool same = w->DBGrid1->value(int(i), QStringLiteral("ID")).toLongLong() == list.rows[i].id;
            for (int f = 0; f < List::Texts && same; ++f) {
                const std::string_view t = list.text(i, f);
                same = w->DBGrid1->value(int(i), fields[f]).toString() == QString::fromUtf8(t.data(), qsizetype(t.size()));
            }
            differing += same ? 0 : 1;
        }
        if (differing)
            std::fprintf(stderr, "%s: the floor's list differs from the window's in %d rows\n", engine, differing);
    }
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
            const std::ptrdiff_t at = list.rowOf(wanted);
            found = at < 0 ? 0 : rows[size_t(at)].id;
            foundColumns = readCustomer(*plain, found);
        });
    if (found != wanted || foundColumns == 0 || !located)
        std::fprintf(stderr, "%s: locate missed\n", engine);

    // The start of a name far down the list: found by the engine, then its row in the list.
    const QString prefix = nameAt(n - 3).left(nameAt(n - 3).size() - 1);
    const List::Row *hit = nullptr;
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
            const qint64 hitId =
                shareReaders ? searchCustomerInShares(db.sqliteHandle(), *shareReaders, prefix) : searchCustomer(*plain, prefix);
            const std::ptrdiff_t at = list.rowOf(hitId);
            hit = at < 0 ? nullptr : &rows[size_t(at)];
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
