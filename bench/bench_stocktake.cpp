// A stock-take of 5,000 foods over J journal rows (default 2,000,000), each step next to the floor
// of the same work done the plainest way, measured in the same run:
//  1. building its lines on 標準単価 (book stock of every food, valued): floor the grouped sum of
//     the journal and the food rows read into memory;
//  2. building them on 総平均単価 (with an earlier count and 20,000 received purchase lines since):
//     floor the same plus the earlier count read and the purchase lines summed by food as they come;
//     on SQLite both floors read on connections of their own, as many as the program may read on,
//     each on a thread taking the next piece not yet read: each other statement a piece (rows kept
//     as the engine gives them), the journal's sums by ranges of food IDs;
//  3. saving it again after some counts were corrected (every 20th of the foods counted short,
//     another set each turn; lines and journal rows written where they changed, one transaction):
//     floor the stored lines read (every column, as a check for another seat's change would) and
//     compared with the new ones by number, the stock-take's journal rows read in the order they
//     were written and compared position by position, and only the lines and rows that differ
//     written (on SQLite through the engine's own interface, every statement prepared once for
//     the run and bound with the values' own types; on PostgreSQL one UPDATE ... FROM (VALUES ...)
//     for the lines and one for the journal rows), one commit; every turn of either side starts
//     with the write-ahead log checkpointed (outside the timing), so that neither pays for the
//     pages the other wrote, and the floor's lines and journal rows after the same correction
//     from the same stock-take are checked against the program's;
//  4. loading it: floor every column of the lines (what a save checks for another seat's change)
//     joined to their foods, read into memory.
// Usage: bench_stocktake [J]. PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "EngineRows.h"
#include "FloorReads.h"
#include "common/Messages.h"
#include "Turns.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "ledger/SlipStamp.h"
#include "stock/StockTake.h"

#include <QCoreApplication>
#include <QHash>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr int kFoods = 5000;
constexpr int kPurchases = 20000;
const QDate kFirstDay(2024, 1, 1);
const QDate kEarlierCount(2025, 9, 30);
const QDate kTakeDate(2025, 10, 31);

QList<int> prepare(Db &db, int rows)
{
    CreateOrUpgradeDatabase(db);
    QList<int> ids;
    DbTransaction tx(db);
    DbQuery f(db, QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit, Price, TaxChk, "
                                 "LastPrice, ClsLCode, StorageCode) VALUES (?, ?, ?, 'g', '袋', ?, ?, ?, ?, ?) RETURNING ID"));
    for (int i = 1; i <= kFoods; ++i) {
        f.bind(0, QStringLiteral("F%1").arg(i, 5, 10, QLatin1Char('0')))
            .bind(1, QStringLiteral("材料 %1").arg(i))
            .bind(2, i % 7 == 0 ? 12.0 : 1000.0)
            .bind(3, Currency::fromYen(100 + i % 900))
            .bind(4, i % 2 == 0)
            .bind(5, Currency::fromYen(90 + i % 800))
            .bind(6, QStringLiteral("%1").arg(i % 20, 2, 10, QLatin1Char('0')))
            .bind(7, QStringLiteral("%1").arg(i % 5, 2, 10, QLatin1Char('0')));
        if (f.first())
            ids << f.integer(0);
        f.finish();
    }
    DbBulkInsert moves(db, QStringLiteral("Stockfoods"),
                       {QStringLiteral("Card"), QStringLiteral("CardID"), QStringLiteral("ItemNo"),
                        QStringLiteral("WillDate"), QStringLiteral("DueDate"), QStringLiteral("FoodsID"),
                        QStringLiteral("NumberL"), QStringLiteral("NumberR"), QStringLiteral("OutInFlag"),
                        QStringLiteral("CardNo")});
    for (int i = 0; i < rows; ++i) {
        const QDate date = kFirstDay.addDays(i % 700);
        const int food = ids[int(quint64(i) * 2654435761u % quint64(ids.size()))];
        const double quantity = double(1 + i % 50000) / 10000.0 * 37;
        const bool in = i % 3 != 0;
        moves.addRow(QString::number(2 + i % 3), 1 + i / 10, 1 + i % 10, date, date, food, in ? quantity : 0.0,
                     in ? 0.0 : quantity, i % 17 != 0, 1 + i / 10);
    }
    moves.finish();

    // Stock keeping is on: a saved stock-take writes its journal rows.
    DbQuery(db, QStringLiteral("UPDATE FoundInfo SET StockFlg = 1")).exec();

    // The earlier count: every food at its standard price.
    const qint64 earlier = [&] {
        DbQuery q(db, QStringLiteral("INSERT INTO AdjuMast (AdjuDate, EditAdju, PriceType, PriceRate) VALUES (?, '前回', 0, 100) "
                                     "RETURNING ID"));
        q.bind(0, kEarlierCount);
        return q.first() ? q.int64(0) : 0;
    }();
    DbBulkInsert counted(db, QStringLiteral("AdjuDetl"),
                         {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"), QStringLiteral("Stock"),
                          QStringLiteral("Zaiko"), QStringLiteral("Difference"), QStringLiteral("CostPrice"),
                          QStringLiteral("Number")});
    for (int i = 0; i < ids.size(); ++i)
        counted.addRow(earlier, i + 1, ids[i], 10.0, 10.0, 0.0, Currency::fromYen(100 + i % 900), 1000.0);
    counted.finish();

    // Received purchase lines after it, one slip of ten lines each.
    DbQuery head(db, QStringLiteral("INSERT INTO SireMast (SiireDate) VALUES (?) RETURNING ID"));
    DbQuery line(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, Kenpin, JunPrice) VALUES (?, ?, ?, ?, ?, ?)"));
    qint64 slip = 0;
    for (int i = 0; i < kPurchases; ++i) {
        if (i % 10 == 0) {
            head.bind(0, kEarlierCount.addDays(1 + i % 30));
            slip = head.first() ? head.int64(0) : 0;
            head.finish();
        }
        line.bind(0, slip)
            .bind(1, 1 + i % 10)
            .bind(2, ids[(i * 7) % ids.size()])
            .bind(3, 1.0 + i % 5)
            .bind(4, i % 9 != 0)
            .bind(5, Currency::fromYen(80 + i % 700))
            .exec();
    }
    tx.commit();
    db.exec(QStringLiteral("ANALYZE")); // a plain statement: PostgreSQL prepares no ANALYZE
    return ids;
}

// The best of three turns each, alternating, so that neither pays for a cold cache alone.
void compare(const char *engine, const char *what, const std::function<long long()> &work,
             const std::function<long long()> &floorWork)
{
    long long n = 0, floorN = 0;
    const TurnTimes t = BestOfAlternatingTurns([&] { n = work(); }, [&] { floorN = floorWork(); });
    std::printf("%-10s %-22s %6lld rows %7.3f s  floor %7.3f s (%lld rows)  ratio %.2f\n", engine, what, n, t.program,
                t.floor, floorN, t.ratio());
    std::fflush(stdout);
}

// Every row of a libpq result kept as its texts; the number of rows.
long long keepAll(const floors::PgReader::Result &r, std::vector<QByteArray> &keep)
{
    for (int i = 0; i < r.rows(); ++i)
        for (int c = 0; c < r.columns(); ++c)
            keep.emplace_back(r.text(i, c).toByteArray());
    return r.rows();
}

const char *const FloorFoodsSql =
    "SELECT F.ID, F.FoodsNo, F.FoodsName, F.Number, F.Unit, F.SiireUnit, F.Price, F.TaxChk, F.LastPrice, F.Taxation, F.ClsLCode, "
    "A.ClsName, F.StorageCode, B.StorageName, F.SupplierID, C.SupplierNo, C.SupplierName FROM FoodsPri F "
    "LEFT OUTER JOIN ClsFoods1 A ON F.ClsLCode = A.Code LEFT OUTER JOIN Storage B ON F.StorageCode = B.Code "
    "LEFT OUTER JOIN Supplier C ON F.SupplierID = C.ID WHERE COALESCE(F.NoStkFlg, 0) = 0";

// The book stock's reads on PostgreSQL through libpq: the journal's sums by food and the foods.
long long bookFloor(floors::PgReader &pg, std::vector<QByteArray> &keep)
{
    long long n = keepAll(pg.query("SELECT FoodsID, SUM(COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) FROM Stockfoods "
                                   "WHERE OutInFlag = 1 AND DueDate <= $1 GROUP BY FoodsID",
                                   {floors::PgDay(kTakeDate)}),
                          keep);
    return n + keepAll(pg.query(QByteArray(FloorFoodsSql).constData()), keep);
}

// What one thread of the SQLite floor read: the journal's sums, the other statements' rows kept as
// the engine gives them (numbers as numbers, texts as their bytes), the received lines summed by
// food as they come (SQLite would sort them to group them).
struct BuildShare {
    floors::KeyedSums sums;
    std::vector<double> numbers;
    std::vector<QByteArray> texts;
    long long rows = 0;
    std::unordered_map<qint64, std::pair<double, qint64>> bought;
};

sqlite3_stmt *floorStatement(sqlite3 *h, const char *sql, const std::vector<QByteArray> &texts)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
        std::exit(1);
    }
    int at = 1;
    for (const QByteArray &t : texts)
        sqlite3_bind_text(st, at++, t.constData(), int(t.size()), SQLITE_STATIC);
    return st;
}

void floorKeepRows(sqlite3 *h, const char *sql, const std::vector<QByteArray> &texts, BuildShare &into)
{
    sqlite3_stmt *st = floorStatement(h, sql, texts);
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                into.texts.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
            else
                into.numbers.push_back(sqlite3_column_double(st, c));
        }
        ++into.rows;
    }
    sqlite3_finalize(st);
}

// The build's reads on SQLite, all at once on the floor's connections: the foods, with the
// average price the earlier count and the received lines since, and the journal's sums by ranges
// of food IDs.
long long buildFloorSqlite(const floors::ReadConnections &readers, bool average)
{
    const auto ranges = readers.ranges("Stockfoods", readers.count() * 3, "FoodsID");
    const QByteArray day = kTakeDate.toString(Qt::ISODate).toUtf8();
    const QByteArray earlier = kEarlierCount.toString(Qt::ISODate).toUtf8();
    const int others = average ? 3 : 1;
    const std::vector<BuildShare> shares =
        readers.run<BuildShare>(others + int(ranges.size()), [&](sqlite3 *h, int i, BuildShare &share) {
            if (i == 0) {
                floorKeepRows(h, FloorFoodsSql, {}, share);
            } else if (i == 1 && average) {
                floorKeepRows(h, "SELECT FoodsID, Zaiko, CostPrice FROM AdjuDetl WHERE ID = (SELECT MAX(ID) FROM AdjuMast WHERE AdjuDate < ?)",
                              {day}, share);
            } else if (i == 2 && average) {
                sqlite3_stmt *st = floorStatement(h, "SELECT D.FoodsID, D.Number, D.JunPrice FROM SireDetl D JOIN SireMast M ON M.ID = D.ID "
                                                     "WHERE D.Kenpin = 1 AND M.SiireDate > ? AND M.SiireDate <= ?",
                                                  {earlier, day});
                while (sqlite3_step(st) == SQLITE_ROW) {
                    auto &sum = share.bought[sqlite3_column_int64(st, 0)];
                    sum.first += sqlite3_column_double(st, 1);
                    sum.second += sqlite3_column_int64(st, 2);
                }
                sqlite3_finalize(st);
            } else {
                const auto &r = ranges[size_t(i - others)];
                floors::FloorGroupedRows(h, "SELECT FoodsID, SUM(COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) FROM Stockfoods "
                                            "WHERE OutInFlag = 1 AND DueDate <= ? AND FoodsID BETWEEN ? AND ? GROUP BY FoodsID",
                                         {day}, r.first, r.second, 1, share.sums);
            }
        });
    long long n = 0;
    std::unordered_map<qint64, std::pair<double, qint64>> bought;
    for (const BuildShare &share : shares) {
        n += (long long)share.sums.size() + share.rows;
        for (const auto &[food, sum] : share.bought) {
            auto &all = bought[food];
            all.first += sum.first;
            all.second += sum.second;
        }
    }
    return n + (long long)bought.size();
}

// The save floors: the lines stored read (every column, as the check for another seat's change
// reads them), each compared with the line of its number, the journal rows of the stock-take read
// in the order they were written and compared with the new rows position by position; only what
// differs is written, in one transaction.

// The SQLite floor of the save: its statements prepared once on the program's connection, kept
// for the run.
class SqliteSaveFloor {
public:
    explicit SqliteSaveFloor(sqlite3 *h) : m_h(h)
    {
        const char *const sqls[] = {
            "SELECT ItemNo, FoodsID, Stock, Zaiko, Difference, CostPrice, EvalPrice, Number, ClsNum, Flg, Note, FreeInt, "
            "FreeFlt, FreeStr, FreeBol FROM AdjuDetl WHERE ID = ? ORDER BY ItemNo",
            "UPDATE AdjuDetl SET FoodsID = ?, Stock = ?, Zaiko = ?, Difference = ?, CostPrice = ?, EvalPrice = NULL, Number = ?, "
            "ClsNum = NULL, Flg = NULL, Note = ?, FreeInt = NULL, FreeFlt = NULL, FreeStr = NULL, FreeBol = NULL "
            "WHERE ID = ? AND ItemNo = ?",
            "SELECT RecordID, ItemNo, WillDate, DueDate, FoodsID, NumberL, NumberR, OutInFlag, Pros, CardNo FROM Stockfoods "
            "WHERE Card = '5' AND CardID = ? ORDER BY RecordID",
            "UPDATE Stockfoods SET ItemNo = ?, WillDate = ?, DueDate = ?, FoodsID = ?, NumberL = ?, NumberR = ?, OutInFlag = 1, "
            "Pros = NULL, CardNo = ? WHERE RecordID = ?",
            "DELETE FROM AdjuDetl WHERE ID = ? AND ItemNo > ?",
            "DELETE FROM Stockfoods WHERE Card = '5' AND CardID = ? AND RecordID >= ?",
            "INSERT INTO AdjuDetl (ID, ItemNo, FoodsID, Stock, Zaiko, Difference, CostPrice, Number, Note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            "INSERT INTO Stockfoods (Card, CardID, ItemNo, WillDate, DueDate, FoodsID, NumberL, NumberR, OutInFlag, CardNo) "
            "VALUES ('5', ?, ?, ?, ?, ?, ?, ?, 1, ?)",
            "BEGIN IMMEDIATE",
            "COMMIT"};
        for (const char *sql : sqls) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(m_h, sql, -1, &st, nullptr) != SQLITE_OK)
                fail();
            m_st.push_back(st);
        }
    }
    ~SqliteSaveFloor()
    {
        for (sqlite3_stmt *st : m_st)
            sqlite3_finalize(st);
    }
    SqliteSaveFloor(const SqliteSaveFloor &) = delete;
    SqliteSaveFloor &operator=(const SqliteSaveFloor &) = delete;

    // Gives the rows written.
    long long save(qint64 id, const QList<TanaLine> &lines, const QList<StockMove> &moves)
    {
        done(m_st[8]);
        long long written = 0;
        // The lines as stored, every column: read to see that no other seat changed them, and
        // each kept where it is the line of its number.
        sqlite3_stmt *read = m_st[0];
        sqlite3_bind_int64(read, 1, id);
        std::vector<char> same(size_t(lines.size()), 0);
        qint64 storedLines = 0;
        while (sqlite3_step(read) == SQLITE_ROW) {
            ++storedLines;
            const qint64 itemNo = sqlite3_column_int64(read, 0);
            if (itemNo < 1 || itemNo > lines.size())
                continue;
            const TanaLine &l = lines[itemNo - 1];
            const QByteArray note = l.Note.toUtf8();
            bool equal = sqlite3_column_int64(read, 1) == l.FoodsID && sameReal(read, 2, l.book)
                && sameReal(read, 3, l.counted) && sameReal(read, 4, l.difference)
                && sqlite3_column_type(read, 5) == SQLITE_INTEGER && sqlite3_column_int64(read, 5) == l.price.raw()
                && sameReal(read, 7, l.Number) && sqlite3_column_type(read, 10) == SQLITE_TEXT
                && sqlite3_column_bytes(read, 10) == note.size()
                && std::memcmp(sqlite3_column_text(read, 10), note.constData(), size_t(note.size())) == 0;
            for (int c : {6, 8, 9, 11, 12, 13, 14})
                equal = equal && sqlite3_column_type(read, c) == SQLITE_NULL;
            same[size_t(itemNo - 1)] = equal ? 1 : 2;
        }
        sqlite3_reset(read);
        if (storedLines > lines.size()) {
            sqlite3_bind_int64(m_st[4], 1, id);
            sqlite3_bind_int64(m_st[4], 2, lines.size());
            done(m_st[4]);
        }
        for (int i = 0; i < lines.size(); ++i) {
            if (same[size_t(i)] == 1)
                continue;
            const TanaLine &l = lines[i];
            const QByteArray note = l.Note.toUtf8();
            const bool update = same[size_t(i)] == 2;
            sqlite3_stmt *st = update ? m_st[1] : m_st[6];
            const int first = update ? 1 : 3;
            sqlite3_bind_int(st, first, l.FoodsID);
            sqlite3_bind_double(st, first + 1, l.book);
            sqlite3_bind_double(st, first + 2, l.counted);
            sqlite3_bind_double(st, first + 3, l.difference);
            sqlite3_bind_int64(st, first + 4, l.price.raw());
            sqlite3_bind_double(st, first + 5, l.Number);
            sqlite3_bind_text(st, first + 6, note.constData(), int(note.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, update ? 8 : 1, id);
            sqlite3_bind_int(st, update ? 9 : 2, i + 1);
            done(st);
            ++written;
        }
        // The journal rows by position.
        sqlite3_stmt *rows = m_st[2];
        sqlite3_bind_int64(rows, 1, id);
        std::vector<qint64> differing;
        qint64 firstSurplus = 0;
        qsizetype at = 0;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            if (at >= moves.size()) {
                if (firstSurplus == 0)
                    firstSurplus = sqlite3_column_int64(rows, 0);
                continue;
            }
            const StockMove &m = moves[at++];
            const bool equal = sqlite3_column_int64(rows, 1) == m.ItemNo && sameText(rows, 2, isoDate(m.WillDate))
                && sameText(rows, 3, isoDate(m.DueDate)) && sqlite3_column_int64(rows, 4) == m.FoodsID
                && sameReal(rows, 5, m.NumberL) && sameReal(rows, 6, m.NumberR) && sqlite3_column_int64(rows, 7) == 1
                && sqlite3_column_type(rows, 7) == SQLITE_INTEGER && sqlite3_column_type(rows, 8) == SQLITE_NULL
                && sqlite3_column_type(rows, 9) == SQLITE_INTEGER && sqlite3_column_int64(rows, 9) == m.CardNo;
            differing.push_back(equal ? 0 : sqlite3_column_int64(rows, 0));
        }
        sqlite3_reset(rows);
        for (size_t k = 0; k < differing.size(); ++k)
            if (differing[k] != 0) {
                bindMove(m_st[3], 1, moves[qsizetype(k)]);
                sqlite3_bind_int64(m_st[3], 8, differing[k]);
                done(m_st[3]);
                ++written;
            }
        if (firstSurplus != 0) {
            sqlite3_bind_int64(m_st[5], 1, id);
            sqlite3_bind_int64(m_st[5], 2, firstSurplus);
            done(m_st[5]);
        }
        for (qsizetype k = qsizetype(differing.size()); k < moves.size(); ++k) {
            sqlite3_bind_int64(m_st[7], 1, id);
            bindMove(m_st[7], 2, moves[k]);
            done(m_st[7]);
            ++written;
        }
        done(m_st[9]);
        return written;
    }

private:
    static QByteArray isoDate(const QDate &d) { return d.toString(Qt::ISODate).toUtf8(); }
    static bool sameReal(sqlite3_stmt *st, int c, double v)
    {
        const double stored = sqlite3_column_double(st, c);
        return sqlite3_column_type(st, c) == SQLITE_FLOAT && std::memcmp(&stored, &v, sizeof v) == 0;
    }
    static bool sameText(sqlite3_stmt *st, int c, const QByteArray &text)
    {
        return sqlite3_column_type(st, c) == SQLITE_TEXT && sqlite3_column_bytes(st, c) == text.size()
            && std::memcmp(sqlite3_column_text(st, c), text.constData(), size_t(text.size())) == 0;
    }
    // ItemNo, the two dates, FoodsID, NumberL, NumberR and CardNo from parameter `first` on.
    static void bindMove(sqlite3_stmt *st, int first, const StockMove &m)
    {
        const QByteArray will = isoDate(m.WillDate), due = isoDate(m.DueDate);
        sqlite3_bind_int(st, first, m.ItemNo);
        sqlite3_bind_text(st, first + 1, will.constData(), int(will.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, first + 2, due.constData(), int(due.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, first + 3, m.FoodsID);
        sqlite3_bind_double(st, first + 4, m.NumberL);
        sqlite3_bind_double(st, first + 5, m.NumberR);
        sqlite3_bind_int64(st, first + 6, m.CardNo);
    }
    void done(sqlite3_stmt *st)
    {
        if (sqlite3_step(st) != SQLITE_DONE)
            fail();
        sqlite3_reset(st);
    }
    [[noreturn]] void fail()
    {
        std::fprintf(stderr, "save floor: %s\n", sqlite3_errmsg(m_h));
        std::exit(1);
    }
    sqlite3 *m_h;
    std::vector<sqlite3_stmt *> m_st;
};

// Rows of `width` parameters each, numbered from `first` + 1: "($1, ...), ($n, ...)"; the first
// row's with `casts` (one type a column) so that the server knows the columns' types.
QByteArray pgTuples(int rows, int width, int first, const std::vector<const char *> &casts = {})
{
    QByteArray out;
    int n = first;
    for (int r = 0; r < rows; ++r) {
        out += r ? ", (" : "(";
        for (int c = 0; c < width; ++c) {
            if (c)
                out += ", ";
            ++n;
            if (r == 0 && !casts.empty())
                out += "CAST($" + QByteArray::number(n) + " AS " + casts[size_t(c)] + ")";
            else
                out += "$" + QByteArray::number(n);
        }
        out += ')';
    }
    return out;
}

QByteArray pgNumber(double v)
{
    return QByteArray::number(v, 'g', 17);
}

// A text as stored: an empty text is no NULL.
QByteArray pgText(const QString &s)
{
    QByteArray out = s.toUtf8();
    return out.isNull() ? QByteArray("") : out;
}

// The save's floor on PostgreSQL, through libpq in one transaction: the stored lines read once and
// compared with the new ones by number, only those that differ written (new ones in one INSERT, the
// rest in one UPDATE ... FROM (VALUES ...)); then the journal rows in the order written compared
// position by position, only those that differ written, the surplus deleted, the missing added.
long long postgresSaveFloor(floors::PgReader &pg, qint64 id, const QList<TanaLine> &lines, const QList<StockMove> &moves)
{
    long long written = 0;
    const QByteArray idText = QByteArray::number(id);
    pg.exec("BEGIN");
    std::vector<char> same(size_t(lines.size()), 0);
    qint64 storedLines = 0;
    {
        const floors::PgReader::Result stored =
            pg.query("SELECT ItemNo, FoodsID, Stock, Zaiko, Difference, CostPrice, EvalPrice, Number, ClsNum, Flg, Note, FreeInt, "
                     "FreeFlt, FreeStr, FreeBol FROM AdjuDetl WHERE ID = $1 ORDER BY ItemNo",
                     {idText});
        for (int i = 0; i < stored.rows(); ++i) {
            ++storedLines;
            const qint64 itemNo = stored.whole(i, 0);
            if (itemNo < 1 || itemNo > lines.size())
                continue;
            const TanaLine &l = lines[itemNo - 1];
            bool equal = stored.whole(i, 1) == l.FoodsID && stored.real(i, 2) == l.book && stored.real(i, 3) == l.counted
                && stored.real(i, 4) == l.difference && !stored.null(i, 5) && stored.whole(i, 5) == l.price.raw()
                && stored.real(i, 7) == l.Number && !stored.null(i, 10) && stored.text(i, 10) == l.Note.toUtf8();
            for (int c : {2, 3, 4, 7, 1})
                equal = equal && !stored.null(i, c);
            for (int c : {6, 8, 9, 11, 12, 13, 14})
                equal = equal && stored.null(i, c);
            same[size_t(itemNo - 1)] = equal ? 1 : 2;
        }
    }
    if (storedLines > lines.size())
        pg.command("DELETE FROM AdjuDetl WHERE ID = $1 AND ItemNo > $2", {idText, QByteArray::number(lines.size())});
    std::vector<QByteArray> added, changed;
    int addedRows = 0, changedRows = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (same[size_t(i)] == 1)
            continue;
        const TanaLine &l = lines[i];
        ++written;
        if (same[size_t(i)] == 0) {
            for (const QByteArray &v : {idText, QByteArray::number(i + 1), QByteArray::number(l.FoodsID), pgNumber(l.book), pgNumber(l.counted),
                                        pgNumber(l.difference), QByteArray::number(l.price.raw()), pgNumber(l.Number), pgText(l.Note)})
                added.push_back(v);
            ++addedRows;
            continue;
        }
        for (const QByteArray &v : {QByteArray::number(l.FoodsID), pgNumber(l.book), pgNumber(l.counted), pgNumber(l.difference),
                                    QByteArray::number(l.price.raw()), pgNumber(l.Number), pgText(l.Note), QByteArray::number(i + 1)})
            changed.push_back(v);
        ++changedRows;
    }
    if (addedRows)
        pg.command(("INSERT INTO AdjuDetl (ID, ItemNo, FoodsID, Stock, Zaiko, Difference, CostPrice, Number, Note) VALUES "
                  + pgTuples(addedRows, 9, 0, {"INTEGER", "INTEGER", "INTEGER", "DOUBLE PRECISION", "DOUBLE PRECISION", "DOUBLE PRECISION",
                                               "BIGINT", "DOUBLE PRECISION", "TEXT"})
                  + "")
                     .constData(),
                 added);
    if (changedRows) {
        changed.push_back(idText);
        pg.command(("UPDATE AdjuDetl AS t SET FoodsID = v.f, Stock = v.s, Zaiko = v.z, Difference = v.d, CostPrice = v.p, "
                  "EvalPrice = NULL, Number = v.n, ClsNum = NULL, Flg = NULL, Note = v.note, FreeInt = NULL, FreeFlt = NULL, "
                  "FreeStr = NULL, FreeBol = NULL FROM (VALUES "
                  + pgTuples(changedRows, 8, 0, {"INTEGER", "DOUBLE PRECISION", "DOUBLE PRECISION", "DOUBLE PRECISION", "BIGINT",
                                                 "DOUBLE PRECISION", "TEXT", "INTEGER"})
                  + ") AS v(f, s, z, d, p, n, note, item) WHERE t.ID = $" + QByteArray::number(changedRows * 8 + 1)
                  + " AND t.ItemNo = v.item")
                     .constData(),
                 changed);
    }
    // The journal rows by position.
    qsizetype at = 0;
    qint64 firstSurplus = 0;
    std::vector<QByteArray> rewritten;
    int rewrittenRows = 0;
    {
        const floors::PgReader::Result rows = pg.query("SELECT RecordID, ItemNo, WillDate, DueDate, FoodsID, NumberL, NumberR, OutInFlag, "
                                                       "Pros, CardNo FROM Stockfoods WHERE Card = '5' AND CardID = $1 ORDER BY RecordID",
                                                       {idText});
        for (int i = 0; i < rows.rows(); ++i) {
            if (at >= moves.size()) {
                if (firstSurplus == 0)
                    firstSurplus = rows.whole(i, 0);
                continue;
            }
            const StockMove &m = moves[at++];
            const QByteArrayView flag = rows.text(i, 7);
            bool equal = rows.whole(i, 1) == m.ItemNo && rows.day(i, 2) == m.WillDate && rows.day(i, 3) == m.DueDate
                && rows.whole(i, 4) == m.FoodsID && rows.real(i, 5) == m.NumberL && rows.real(i, 6) == m.NumberR
                && (flag == "1" || flag == "t") && rows.null(i, 8) && rows.whole(i, 9) == m.CardNo;
            for (int c : {1, 2, 3, 4, 5, 6, 7, 9})
                equal = equal && !rows.null(i, c);
            if (equal)
                continue;
            for (const QByteArray &v : {QByteArray::number(m.ItemNo), floors::PgDay(m.WillDate), floors::PgDay(m.DueDate),
                                        QByteArray::number(m.FoodsID), pgNumber(m.NumberL), pgNumber(m.NumberR), QByteArray::number(m.CardNo),
                                        rows.text(i, 0).toByteArray()})
                rewritten.push_back(v);
            ++rewrittenRows;
            ++written;
        }
    }
    if (rewrittenRows)
        pg.command(("UPDATE Stockfoods AS t SET ItemNo = v.item, WillDate = v.will, DueDate = v.due, FoodsID = v.f, NumberL = v.l, "
                  "NumberR = v.r, OutInFlag = 1, Pros = NULL, CardNo = v.no FROM (VALUES "
                  + pgTuples(rewrittenRows, 8, 0, {"INTEGER", "DATE", "DATE", "INTEGER", "DOUBLE PRECISION", "DOUBLE PRECISION", "INTEGER", "INTEGER"})
                  + ") AS v(item, will, due, f, l, r, no, rid) WHERE t.RecordID = v.rid")
                     .constData(),
                 rewritten);
    if (firstSurplus != 0)
        pg.command("DELETE FROM Stockfoods WHERE Card = '5' AND CardID = $1 AND RecordID >= $2", {idText, QByteArray::number(firstSurplus)});
    if (at < moves.size()) {
        std::vector<QByteArray> more;
        int moreRows = 0;
        for (; at < moves.size(); ++at) {
            const StockMove &m = moves[at];
            for (const QByteArray &v : {idText, QByteArray::number(m.ItemNo), floors::PgDay(m.WillDate), floors::PgDay(m.DueDate),
                                        QByteArray::number(m.FoodsID), pgNumber(m.NumberL), pgNumber(m.NumberR), QByteArray::number(m.CardNo)})
                more.push_back(v);
            ++moreRows;
            ++written;
        }
        QByteArray values;
        for (int r = 0; r < moreRows; ++r) {
            const int b = r * 8;
            values += (r ? ", ('5', " : "('5', ") + QByteArray("$") + QByteArray::number(b + 1);
            for (int c = 2; c <= 7; ++c)
                values += ", $" + QByteArray::number(b + c);
            values += ", 1, $" + QByteArray::number(b + 8) + ")";
        }
        // The first row's types, for the server.
        values.replace("('5', $1, $2, $3, $4, $5, $6, $7, 1, $8)",
                       "('5', CAST($1 AS INTEGER), CAST($2 AS INTEGER), CAST($3 AS DATE), CAST($4 AS DATE), CAST($5 AS INTEGER), "
                       "CAST($6 AS DOUBLE PRECISION), CAST($7 AS DOUBLE PRECISION), 1, CAST($8 AS INTEGER))");
        pg.command(("INSERT INTO Stockfoods (Card, CardID, ItemNo, WillDate, DueDate, FoodsID, NumberL, NumberR, OutInFlag, CardNo) VALUES "
                  + values + "")
                     .constData(),
                 more);
    }
    pg.exec("COMMIT");
    return written;
}

// The saved stock-take's lines and journal rows, every stored column.
QByteArray savedDigest(Db &db, qint64 id)
{
    const QByteArray lines = QStringLiteral("SELECT ID, ItemNo, FoodsID, Stock, Zaiko, Difference, CostPrice, EvalPrice, Number, "
                                            "ClsNum, Flg, Note, FreeInt, FreeFlt, FreeStr, FreeBol FROM AdjuDetl WHERE ID = %1 "
                                            "ORDER BY ItemNo").arg(id).toUtf8();
    const QByteArray moves = QStringLiteral("SELECT Card, CardID, ItemNo, FoodsID, NumberL, NumberR, OutInFlag, WillDate, DueDate, "
                                            "Pros, CardNo FROM Stockfoods WHERE Card = '5' AND CardID = %1 ORDER BY RecordID").arg(id).toUtf8();
    return RowsDigest(db, {lines.constData(), moves.constData()});
}

void measure(const char *engine, Db &db, int rows)
{
    const QList<int> ids = prepare(db, rows);
    // The floors' connections of their own: read-only SQLite ones (the sqlite3 C interface), or a
    // libpq one.
    std::unique_ptr<floors::ReadConnections> readers;
    std::unique_ptr<floors::PgReader> pg;
    if (db.isSqlite())
        readers = std::make_unique<floors::ReadConnections>(db.sqliteHandle());
    else
        pg = std::make_unique<floors::PgReader>(db);
    std::vector<QByteArray> keep; // what a PostgreSQL floor read, kept as its texts
    compare(
        engine, "build 標準単価",
        [&] { return (long long)BuildStockTakeLines(db, kTakeDate, StockTakeBasis::Standard, 100, 0, 0, 0).size(); },
        [&] {
            keep.clear();
            return readers ? buildFloorSqlite(*readers, false) : bookFloor(*pg, keep);
        });
    compare(
        engine, "build 総平均単価",
        [&] { return (long long)BuildStockTakeLines(db, kTakeDate, StockTakeBasis::Average, 90, 0, 0, 0).size(); },
        [&] {
            if (readers)
                return buildFloorSqlite(*readers, true);
            keep.clear();
            long long n = bookFloor(*pg, keep);
            n += keepAll(pg->query("SELECT FoodsID, Zaiko, CostPrice FROM AdjuDetl WHERE ID = "
                                   "(SELECT MAX(ID) FROM AdjuMast WHERE AdjuDate < $1)",
                                   {floors::PgDay(kTakeDate)}),
                         keep);
            // The received lines since, summed by food here as they come.
            const floors::PgReader::Result bought =
                pg->query("SELECT D.FoodsID, D.Number, D.JunPrice FROM SireDetl D JOIN SireMast M "
                          "ON M.ID = D.ID WHERE D.Kenpin = 1 AND M.SiireDate > $1 AND M.SiireDate <= $2",
                          {floors::PgDay(kEarlierCount), floors::PgDay(kTakeDate)});
            std::unordered_map<qint64, std::pair<double, qint64>> sums;
            for (int i = 0; i < bought.rows(); ++i) {
                auto &sum = sums[bought.whole(i, 0)];
                sum.first += bought.real(i, 1);
                sum.second += bought.whole(i, 2);
            }
            return n + (long long)sums.size();
        });

    // The stock-take saved: every third food counted one purchase unit short.
    StockTakeEdit edit;
    edit.take.AdjuDate = kTakeDate;
    edit.take.EditAdju = QStringLiteral("１０月棚卸");
    edit.take.lines = BuildStockTakeLines(db, kTakeDate, StockTakeBasis::Standard, 100, 0, 0, 0);
    for (int i = 0; i < edit.take.lines.size(); i += 3) {
        TanaLine &l = edit.take.lines[i];
        l.counted = l.book - 1;
        l.difference = 1;
    }
    if (!SaveStockTake(db, edit)) {
        std::printf("%s: the stock-take was not saved\n", engine);
        return;
    }
    const qint64 id = edit.take.ID;
    // Each turn of the save, the program's and the floor's, first corrects the counts of every 20th
    // of the foods counted short, another twentieth each turn, to a count they never had (turn n:
    // n/8 more short), so that each save changes 84 lines and their 84 journal rows; the floor is
    // given the same lines and journal rows as the program.
    QList<StockMove> takeMoves = StockTakeMovesOf(edit.take);
    int turn = 0;
    const auto correctCounts = [&] {
        ++turn;
        for (int i = 0; i < edit.take.lines.size(); i += 3) {
            if ((i / 3) % 20 != turn % 20)
                continue;
            TanaLine &l = edit.take.lines[i];
            l.difference = 1 + turn / 8.0;
            l.counted = l.book - l.difference;
        }
        takeMoves = StockTakeMovesOf(edit.take);
    };
    // The program's save checks that the lines are still those it read: after a floor's turn it
    // reads them anew, as a seat that loaded the stock-take again would.
    const auto lineStampRead = [&] { edit.asRead->setPartsStamp(SlipLinesStamp(db, QStringLiteral("AdjuDetl"), id)); };
    std::unique_ptr<SqliteSaveFloor> sqliteSave;
    if (db.isSqlite())
        sqliteSave = std::make_unique<SqliteSaveFloor>(db.sqliteHandle());
    // Both sides start from the log as the other left it written back into the file.
    const auto checkpointed = [&] {
        if (db.isSqlite())
            db.exec(QStringLiteral("PRAGMA wal_checkpoint(RESTART)"));
    };
    const auto floorSave = [&]() -> long long {
        return sqliteSave ? sqliteSave->save(id, edit.take.lines, takeMoves)
                          : postgresSaveFloor(*pg, id, edit.take.lines, takeMoves);
    };
    const auto programSave = [&]() -> long long {
        return SaveStockTake(db, edit) ? (long long)(edit.take.lines.size() + takeMoves.size()) : -1LL;
    };
    {
        long long n = 0, floorN = 0;
        const TurnTimes t = BestOfAlternatingTurns(
            [&] {
                checkpointed();
                lineStampRead();
                correctCounts();
                return TimedSeconds([&] { n = programSave(); });
            },
            [&] {
                checkpointed();
                correctCounts();
                return TimedSeconds([&] { floorN = floorSave(); });
            });
        std::printf("%-10s %-22s %6lld rows %7.3f s  floor %7.3f s (%lld rows written)  ratio %.2f\n", engine, "save (corrected)", n,
                    t.program, t.floor, floorN, t.ratio());
        std::fflush(stdout);
        // The same correction from the same stored stock-take, by the program and by the floor:
        // the program's save, the stock-take as it was saved back, the floor's save.
        const QList<TanaLine> before = edit.take.lines;
        lineStampRead();
        correctCounts();
        const QList<TanaLine> after = edit.take.lines;
        const QList<StockMove> afterMoves = takeMoves;
        programSave();
        const QByteArray programStored = savedDigest(db, id);
        edit.take.lines = before;
        programSave();
        edit.take.lines = after;
        takeMoves = afterMoves;
        floorSave();
        if (savedDigest(db, id) != programStored)
            std::fprintf(stderr, "%s: the save's floor stores other lines or journal rows than the program\n", engine);
        lineStampRead();
    }
    compare(
        engine, "load",
        [&] {
            const std::optional<StockTakeEdit> loaded = LoadStockTake(db, id, 0);
            return loaded ? (long long)loaded->take.lines.size() : -1LL;
        },
        [&] {
            // Every column of every line (what a later save compares to see whether another seat
            // changed them), with the food of each line shown; on the floor's own connection.
            static const char *const sql =
                "SELECT D.ID, D.ItemNo, D.FoodsID, D.Stock, D.Zaiko, D.Difference, D.CostPrice, "
                "D.EvalPrice, D.Number, D.ClsNum, D.Flg, D.Note, D.FreeInt, D.FreeFlt, D.FreeStr, "
                "D.FreeBol, F.ID, F.FoodsNo, F.FoodsName, F.Unit, F.SiireUnit, F.ClsLCode, A.ClsName, "
                "F.StorageCode, B.StorageName, F.SupplierID, C.SupplierNo, C.SupplierName FROM AdjuDetl D "
                "LEFT OUTER JOIN FoodsPri F ON F.ID = D.FoodsID "
                "LEFT OUTER JOIN ClsFoods1 A ON F.ClsLCode = A.Code "
                "LEFT OUTER JOIN Storage B ON F.StorageCode = B.Code "
                "LEFT OUTER JOIN Supplier C ON F.SupplierID = C.ID WHERE D.ID = ?1 ORDER BY D.ItemNo";
            long long shown = 0;
            if (readers) {
                BuildShare kept;
                floors::SqliteRows q(readers->first(), sql, {}, {id});
                while (q.next()) {
                    for (int c = 0; c < 28; ++c) {
                        if (q.type(c) == SQLITE_TEXT)
                            kept.texts.emplace_back(q.text(c).toByteArray());
                        else
                            kept.numbers.push_back(q.real(c));
                    }
                    if (!q.null(16) && q.whole(2) > 0)
                        ++shown;
                }
                return shown;
            }
            keep.clear();
            const floors::PgReader::Result q = pg->query(QByteArray(sql).replace("?1", "$1").constData(), {QByteArray::number(id)});
            keepAll(q, keep);
            for (int i = 0; i < q.rows(); ++i)
                if (!q.null(i, 16) && q.whole(i, 2) > 0)
                    ++shown;
            return shown;
        });
    Q_UNUSED(ids);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ScriptedMessages messages; // nothing here asks; a message would be printed below
    const int journalRows = argc > 1 ? std::atoi(argv[1]) : 2000000;
    SqliteOptions o;
    o.create = true;
    {
        QTemporaryDir dir;
        auto db = Db::openFolder(dir.path(), o);
        measure("SQLite", *db, journalRows);
    }
    if (const auto server = BenchPostgresServer()) {
        BenchPostgresDatabase pg(*server, QStringLiteral("_stocktake"));
        auto db = pg.open();
        measure("PostgreSQL", *db, journalRows);
    }
    for (const QString &text : messages.texts())
        std::printf("message: %s\n", qPrintable(text));
    return 0;
}
