// Opening the purchase slip list and loading one slip: N slips (default 100,000) of 200 suppliers,
// a tenth of them held by payment statements, and one slip of 500 lines. The list is read into the
// list page's grid (the slips with their supplier and payment marks) and as the slip list report
// reads it; the big slip as the slip page loads it (header and lines with their foods). The floors
// run the same SELECTs on the engine's own interface (the sqlite3 C interface on the program's
// connection, libpq on a connection of its own): for the page every row kept in memory as the
// engine gives it (SQLite's values in their own kinds in one buffer, libpq's whole result), for the
// report every slip made into a row of typed fields with its marks, for the slip every value
// copied into memory. Each is checked to give the program's rows, key by key. Each runs against its
// floor in alternating turns, the best of three of each counting.
// Usage: bench_purchase_list [N]. PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "FloorValues.h"
#include "PreparedFloor.h"
#include "Turns.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "purchasing/PurchaseList.h"
#include "purchasing/PurchaseSlipService.h"
#include "widgets/ui/DataGrid.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <libpq-fe.h>
#include <memory>
#include <vector>

namespace {

constexpr int kSuppliers = 200;
constexpr int kFoods = 2000;
constexpr int kBigLines = 500;

void prepare(Db &db, int n)
{
    CreateOrUpgradeDatabase(db);
    DbTransaction tx(db);
    {
        DbBulkInsert s(db, QStringLiteral("Supplier"), {QStringLiteral("ID"), QStringLiteral("SupplierNo"),
                                                        QStringLiteral("SupplierName")});
        for (int i = 1; i <= kSuppliers; ++i)
            s.addRow(i, QStringLiteral("S%1").arg(i), QStringLiteral("仕入先 %1").arg(i));
        s.finish();
        DbBulkInsert f(db, QStringLiteral("FoodsPri"), {QStringLiteral("ID"), QStringLiteral("FoodsNo"),
                                                        QStringLiteral("FoodsName"), QStringLiteral("Number"),
                                                        QStringLiteral("Unit"), QStringLiteral("SiireUnit")});
        for (int i = 1; i <= kFoods; ++i)
            f.addRow(i, QStringLiteral("F%1").arg(i), QStringLiteral("材料 %1").arg(i), 1000.0, QStringLiteral("g"),
                     QStringLiteral("袋"));
        f.finish();
    }
    {
        DbBulkInsert m(db, QStringLiteral("SireMast"),
                       {QStringLiteral("ID"), QStringLiteral("SiireNo"), QStringLiteral("Card"), QStringLiteral("SupplierID"),
                        QStringLiteral("HachuDate"), QStringLiteral("SiireDate"), QStringLiteral("Fix_0"),
                        QStringLiteral("Taxjob"), QStringLiteral("SimeDate"), QStringLiteral("SihaDate"),
                        QStringLiteral("SumTotal"), QStringLiteral("Total")});
        for (int i = 1; i <= n; ++i) {
            const QDate d = QDate(2020, 1, 1).addDays(i % 1800);
            m.addRow(i, i, QStringLiteral("入荷"), 1 + i % kSuppliers, d, d, i % 3, 1, d, d.addMonths(1),
                     Currency::fromYen(1000 + i % 5000), Currency::fromYen(1100 + i % 5000));
        }
        m.finish();
        DbBulkInsert c(db, QStringLiteral("BuysClMat"), {QStringLiteral("ID"), QStringLiteral("SupplierID"),
                                                         QStringLiteral("SimeDate"), QStringLiteral("MoutFlg")});
        DbBulkInsert d(db, QStringLiteral("BuysClDel"), {QStringLiteral("ID"), QStringLiteral("Date"), QStringLiteral("Card"),
                                                         QStringLiteral("CardID"), QStringLiteral("ItemNo")});
        int statement = 0;
        for (int i = 10; i <= n; i += 10) {
            ++statement;
            c.addRow(statement, 1 + i % kSuppliers, QDate(2020, 1, 31), statement % 2 == 0);
        }
        c.finish();
        statement = 0;
        for (int i = 10; i <= n; i += 10)
            d.addRow(++statement, QDate(2020, 1, 31), QStringLiteral("1"), i, 1);
        d.finish();
        DbBulkInsert l(db, QStringLiteral("SireDetl"),
                       {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"), QStringLiteral("Number"),
                        QStringLiteral("Kenpin"), QStringLiteral("Price"), QStringLiteral("SubTotal"),
                        QStringLiteral("JunPrice"), QStringLiteral("Taxation")});
        for (int k = 1; k <= kBigLines; ++k)
            l.addRow(1, k, 1 + k % kFoods, 2.0, true, Currency::fromYen(100), Currency::fromYen(200),
                     Currency::fromYen(100), QStringLiteral("課税"));
        l.finish();
    }
    tx.commit();
}

// ---- the floor, written apart from the program -------------------------------------------------

using namespace floors;

enum FloorStatement { SlipList, SlipHead, SlipLines };

// The list's slips with their supplier and payment marks.
const char *const kSlipListSql =
    "SELECT M.ID, M.HachuDate, M.SiireDate, M.SiireNo, M.SupplierID, S.SupplierName, M.SumTotal, M.Card, "
    "M.Fix_0, M.SimeDate, C.CardID, C.Paid FROM SireMast M LEFT JOIN Supplier S ON S.ID = M.SupplierID "
    "LEFT JOIN (SELECT D.CardID, MAX(CASE WHEN B.MoutFlg <> 0 THEN 1 ELSE 0 END) AS Paid "
    "FROM BuysClDel D JOIN BuysClMat B ON D.ID = B.ID WHERE D.Card = '1' GROUP BY D.CardID) C "
    "ON C.CardID = M.ID ORDER BY M.HachuDate, M.SiireDate, M.SiireNo, M.ID";

// The floor's statements on the engine's own interface (the sqlite3 C interface on the program's
// connection, libpq on a connection of its own): the list's slips with their supplier and payment
// marks; the slip's header; its lines with their foods.
std::unique_ptr<Floor> floorOf(Db &db)
{
    std::unique_ptr<Floor> floor = FloorOf(db);
    floor->prepare(SlipList, kSlipListSql, 0);
    floor->prepare(SlipHead, "SELECT * FROM SireMast WHERE ID = $1", 1);
    floor->prepare(SlipLines,
                   "SELECT S.ItemNo, S.FoodsID, S.Number, S.Kenpin, S.Price, S.SubTotal, S.Henpin, S.Waribiki, S.JunPrice, "
                   "S.Taxation, F.FoodsNo, F.FoodsName, F.Number, F.Unit, F.SiireUnit FROM SireDetl S "
                   "LEFT JOIN FoodsPri F ON S.FoodsID = F.ID WHERE S.ID = $1 AND S.ItemNo < 9000 ORDER BY S.ItemNo",
                   1);
    return floor;
}

// A statement run and every value of every row copied into memory; the number of rows.
qint64 readAll(Floor &floor, int statement, const QList<QByteArray> &params)
{
    std::vector<QByteArray> values;
    qint64 rows = 0;
    floor.scan(statement, params, [&](const QList<QByteArrayView> &row) {
        for (const QByteArrayView v : row)
            values.push_back(v.toByteArray());
        ++rows;
    });
    return rows;
}

// The list page's floor on SQLite: the list's rows stepped on the engine's own statement, every
// value kept as the engine holds it (a kind byte, then 8 bytes of a number or the length and bytes
// of a text), each row in one piece at the end of the last of a list of growing blocks (so that no
// row is ever copied again); the first field (the slip's ID) read back for the check.
class EngineRows {
public:
    explicit EngineRows(int width) : m_width(width), m_values(size_t(width)) {}

    // The current row of st: first each value's kind, bytes and length, then the row written.
    void add(sqlite3_stmt *st)
    {
        size_t size = 0;
        for (int c = 0; c < m_width; ++c) {
            Value &v = m_values[size_t(c)];
            v.kind = sqlite3_column_type(st, c);
            switch (v.kind) {
            case SQLITE_INTEGER:
                v.number = sqlite3_column_int64(st, c);
                size += 9;
                break;
            case SQLITE_FLOAT: {
                const double d = sqlite3_column_double(st, c);
                std::memcpy(&v.number, &d, 8);
                size += 9;
                break;
            }
            case SQLITE_NULL:
                size += 1;
                break;
            default:
                v.bytes = v.kind == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(st, c)) : sqlite3_column_blob(st, c);
                v.length = quint32(sqlite3_column_bytes(st, c));
                size += 5 + v.length;
                break;
            }
        }
        if (m_blocks.empty() || m_left < size) {
            // 16 KiB, twice as much for each block after, up to 1 MiB.
            const size_t block = std::max<size_t>(size_t(1) << std::min<size_t>(14 + m_blocks.size(), 20), size);
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
            m_end = m_blocks.back().get();
            m_left = block;
        }
        char *p = m_end;
        m_rows.push_back(p);
        m_end += size;
        m_left -= size;
        for (const Value &v : m_values) {
            *p++ = char(v.kind);
            if (v.kind == SQLITE_INTEGER || v.kind == SQLITE_FLOAT) {
                std::memcpy(p, &v.number, 8);
                p += 8;
            } else if (v.kind != SQLITE_NULL) {
                std::memcpy(p, &v.length, 4);
                if (v.length)
                    std::memcpy(p + 4, v.bytes, v.length);
                p += 4 + v.length;
            }
        }
    }
    size_t size() const { return m_rows.size(); }
    qint64 id(size_t row) const
    {
        qint64 v;
        std::memcpy(&v, m_rows[row] + 1, 8);
        return v;
    }

private:
    struct Value {
        int kind = SQLITE_NULL;
        qint64 number = 0;
        const void *bytes = nullptr;
        quint32 length = 0;
    };
    int m_width;
    std::vector<Value> m_values;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_end = nullptr;
    size_t m_left = 0;
    std::vector<const char *> m_rows;
};

std::unique_ptr<EngineRows> stepAll(sqlite3_stmt *st)
{
    auto out = std::make_unique<EngineRows>(sqlite3_column_count(st));
    while (sqlite3_step(st) == SQLITE_ROW)
        out->add(st);
    sqlite3_reset(st);
    return out;
}

// The list page's floor on PostgreSQL: the list's statement, prepared once on a libpq connection of
// its own, its whole result kept as libpq read it.
class ServerList {
public:
    explicit ServerList(const PgConnectParams &p) : m_conn(PQconnectdb(p.toConnInfo(true).toUtf8().constData()))
    {
        PQclear(PQexec(m_conn, "SET datestyle TO 'ISO, YMD'"));
        PGresult *r = PQprepare(m_conn, "list", kSlipListSql, 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            std::fprintf(stderr, "%s", PQerrorMessage(m_conn));
        PQclear(r);
    }
    ~ServerList()
    {
        PQclear(m_result);
        PQfinish(m_conn);
    }
    void read()
    {
        PQclear(m_result);
        m_result = PQexecPrepared(m_conn, "list", 0, nullptr, nullptr, nullptr, 0);
    }
    std::vector<qint64> ids() const
    {
        std::vector<qint64> out;
        for (int i = 0; i < PQntuples(m_result); ++i)
            out.push_back(QByteArray(PQgetvalue(m_result, i, 0)).toLongLong());
        return out;
    }

private:
    PGconn *m_conn;
    PGresult *m_result = nullptr;
};

// The report's floor: each slip made into a row of typed fields with its marks, from the engine's
// values (SQLite's own kinds; PostgreSQL's texts in libpq's result).
struct FloorSlipRow {
    qint64 id = 0;
    QDate ordered, arrived;
    qint64 number = 0, supplier = 0;
    QString supplierName;
    qint64 sum = 0;
    QString card;
    int deal = -1;
    QDate closing;
    bool held = false, paid = false;
    QString bay, sei, inn;
};

void markFloorRow(FloorSlipRow &r)
{
    static const QString cash = QStringLiteral("現金"), none = QStringLiteral("----"), credit = QStringLiteral("買掛"),
                         open = QStringLiteral("未発行"), done = QStringLiteral("済");
    if (r.deal == 0) {
        r.bay = cash;
        r.sei = none;
    } else if (r.deal == 1 || r.deal == 2) {
        r.bay = credit;
        if (!r.held) {
            r.sei = open;
        } else {
            const char16_t text[5] = {char16_t(u'0' + r.closing.month() / 10), char16_t(u'0' + r.closing.month() % 10), u'/',
                                      char16_t(u'0' + r.closing.day() / 10), char16_t(u'0' + r.closing.day() % 10)};
            r.sei = r.closing.isValid() ? QString(reinterpret_cast<const QChar *>(text), 5) : QString();
            if (r.paid)
                r.inn = done;
        }
    }
}

std::vector<FloorSlipRow> sqliteReport(sqlite3_stmt *st)
{
    std::vector<FloorSlipRow> rows;
    const auto text = [st](int c) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
    };
    const auto day = [st](int c) {
        return IsoDayOfText(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        FloorSlipRow &r = rows.emplace_back();
        r.id = sqlite3_column_int64(st, 0);
        r.ordered = day(1);
        r.arrived = day(2);
        r.number = sqlite3_column_int64(st, 3);
        r.supplier = sqlite3_column_int64(st, 4);
        r.supplierName = text(5);
        r.sum = sqlite3_column_int64(st, 6);
        r.card = text(7);
        r.deal = sqlite3_column_type(st, 8) == SQLITE_NULL ? -1 : sqlite3_column_int(st, 8);
        r.closing = day(9);
        r.held = sqlite3_column_type(st, 10) != SQLITE_NULL;
        r.paid = sqlite3_column_int(st, 11) != 0;
        markFloorRow(r);
    }
    sqlite3_reset(st);
    return rows;
}

std::vector<FloorSlipRow> serverReport(Floor &floor)
{
    std::vector<FloorSlipRow> rows;
    floor.scan(SlipList, {}, [&](const QList<QByteArrayView> &v) {
        FloorSlipRow &r = rows.emplace_back();
        r.id = WholeOfText(v[0]);
        r.ordered = IsoDayOfText(v[1].data(), v[1].size());
        r.arrived = IsoDayOfText(v[2].data(), v[2].size());
        r.number = WholeOfText(v[3]);
        r.supplier = WholeOfText(v[4]);
        r.supplierName = QString::fromUtf8(v[5]);
        r.sum = WholeOfText(v[6]);
        r.card = QString::fromUtf8(v[7]);
        r.deal = v[8].isEmpty() ? -1 : int(WholeOfText(v[8])); // libpq's NULL: an empty text
        r.closing = IsoDayOfText(v[9].data(), v[9].size());
        r.held = !v[10].isEmpty();
        r.paid = WholeOfText(v[11]) != 0;
        markFloorRow(r);
    });
    return rows;
}

bool sameRows(const QList<PurchaseListRow> &program, const std::vector<FloorSlipRow> &floor)
{
    if (size_t(program.size()) != floor.size())
        return false;
    for (size_t i = 0; i < floor.size(); ++i) {
        const PurchaseListRow &p = program[qsizetype(i)];
        const FloorSlipRow &f = floor[i];
        if (p.ID != f.id || p.HachuDate != f.ordered || p.SiireDate != f.arrived || p.SiireNo != f.number ||
            p.SupplierID != f.supplier || p.SupplierName != f.supplierName || p.SumTotal.raw() != f.sum || p.Card != f.card ||
            p.Fix_0 != f.deal || p.SimeDate != f.closing || p.inStatement != f.held || p.paid != f.paid ||
            p.marks.Bay != f.bay || p.marks.Sei != f.sei || p.marks.Inn != f.inn)
            return false;
    }
    return true;
}

void measure(const char *engine, Db &db, int n)
{
    prepare(db, n);
    qint64 listed = 0, lines = 0;
    DataGrid grid;
    grid.setColumns({DataColumn(QStringLiteral("HachuDate"), QStringLiteral("発注日"), 80, FieldKind::Date),
                     DataColumn(QStringLiteral("SupplierName"), QStringLiteral("仕入先名"), 400),
                     DataColumn(QStringLiteral("SumTotal"), QStringLiteral("合計金額"), 100, FieldKind::Money)});
    // Each against its floor in alternating turns, the best of three of each counting; all only
    // read.
    qint64 floorLines = 0;
    const std::unique_ptr<Floor> floor = floorOf(db);
    // SQLite: the list's statement of the floor's own, read with the engine's kinds of values.
    sqlite3_stmt *list = nullptr;
    if (db.isSqlite()) {
        if (sqlite3_prepare_v2(db.sqliteHandle(), kSlipListSql, -1, &list, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "%s: %s\n", engine, sqlite3_errmsg(db.sqliteHandle()));
    }
    // The page: every row in memory as the engine gives it (SQLite's kinds in blocks; on
    // PostgreSQL libpq's whole result, read on its own connection).
    std::unique_ptr<EngineRows> pageRows;
    std::unique_ptr<ServerList> serverList;
    if (!list)
        serverList = std::make_unique<ServerList>(db.pgParams());
    const auto pageProgram = [&] {
        DbQuery q(db, PurchaseListSql(false, false));
        grid.open(q);
    };
    const auto pageFloor = [&] {
        // The rows of the turn before go first (the page keeps its rows until the new ones are
        // read, in case the read fails; the floor need not).
        if (list) {
            pageRows.reset();
            pageRows = stepAll(list);
        } else {
            serverList->read();
        }
    };
    // Once each untimed first, so that neither meets the tables and the memory cold.
    pageProgram();
    pageFloor();
    const TurnTimes page = BestOfAlternatingTurns(pageProgram, pageFloor);
    std::vector<qint64> pageIds;
    if (list) {
        for (size_t i = 0; i < pageRows->size(); ++i)
            pageIds.push_back(pageRows->id(i));
    } else {
        pageIds = serverList->ids();
    }
    std::vector<FloorSlipRow> floorReport;
    QList<PurchaseListRow> programReport;
    const TurnTimes report = BestOfAlternatingTurns([&] { programReport = LoadPurchaseList(db, QDate()); },
                                                    [&] { floorReport = list ? sqliteReport(list) : serverReport(*floor); });
    listed = programReport.size();
    const TurnTimes slip = BestOfAlternatingTurns([&] { lines = LoadPurchaseSlip(db, 1)->slip.lines.size(); },
                                                  [&] {
                                                      readAll(*floor, SlipHead, {"1"});
                                                      floorLines = readAll(*floor, SlipLines, {"1"});
                                                  });
    bool samePage = grid.recordCount() == qint64(pageIds.size());
    for (size_t i = 0; samePage && i < pageIds.size(); ++i)
        samePage = grid.value(int(i), QStringLiteral("ID")).toLongLong() == pageIds[i];
    if (!samePage || !sameRows(programReport, floorReport) || floorLines != lines)
        std::fprintf(stderr, "%s: the floor read other slips (page %s, report %s) or %lld lines\n", engine,
                     samePage ? "same" : "other", sameRows(programReport, floorReport) ? "same" : "other",
                     static_cast<long long>(floorLines));
    if (list)
        sqlite3_finalize(list);
    std::printf("%-10s list of %lld slips: list page %8.3f s (floor %8.3f s, ratio %.2f), report rows %8.3f s "
                "(floor %8.3f s, ratio %.2f);   slip of %lld lines %8.4f s (floor %8.4f s, ratio %.2f)\n",
                engine, static_cast<long long>(listed), page.program, page.floor, page.ratio(), report.program, report.floor,
                report.ratio(), static_cast<long long>(lines), slip.program, slip.floor, slip.ratio());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    {
        QTemporaryDir dir;
        SqliteOptions o;
        o.create = true;
        auto db = Db::openFolder(dir.path(), o);
        measure("SQLite", *db, n);
    }
    if (const auto server = BenchPostgresServer()) {
        BenchPostgresDatabase pg(*server);
        measure("PostgreSQL", *pg.open(), n);
    }
    return 0;
}
