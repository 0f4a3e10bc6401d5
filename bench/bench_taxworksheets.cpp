// The consumption-tax worksheet of a fiscal year by rate over 200,000 slips (1,000,000 lines),
// 120,000 invoices and 60,000 payment statements of 10,000 customers and 2,000 suppliers, next to
// its floor: the same figures by closing month, source and partner in six statements written apart
// from the program, on SQLite grouped by closing date and read in pieces on as many connections of
// its own as the program uses. Usage: bench_taxworksheets [slips]. PostgreSQL is measured too when MENSALTO_TEST_PG names
// a server.

#include "BenchDatabases.h"
#include "EngineRows.h"
#include "Turns.h"
#include "analysis/TaxWorksheets.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

namespace {

const QDate First(2024, 4, 1);
const QDate Last(2025, 3, 31);
const int Customers = 10000;
const int Suppliers = 2000;
const int InvoicesPerCustomer = 12;  // 120,000 invoices
const int StatementsPerSupplier = 30; // 60,000 statements
const int LinesPerSlip = 5;

Currency yen(qint64 v)
{
    return Currency::fromYen(v);
}

QDate invoiceDate(int k)
{
    const QDate month = First.addMonths(k);
    return QDate(month.year(), month.month(), month.daysInMonth());
}

QDate statementDate(int k)
{
    return First.addDays(11 + 12 * k);
}

// One generated slip: sales take 60 % of the slips; half of every side is on credit, filed under
// one of its partner's closings.
struct GenSlip {
    bool sales;
    qint64 id;
    qint64 partner;
    bool credit;
    int mode;
    QDate date;
    QDate closing;
    QDate due;
    qint64 lines[LinesPerSlip];
    int classes[LinesPerSlip];
};

GenSlip slipOf(int s, int slips)
{
    GenSlip g{};
    const int salesSlips = slips * 3 / 5;
    g.sales = s <= salesSlips;
    const int n = g.sales ? s : s - salesSlips;
    g.id = n;
    g.partner = g.sales ? 1 + (n * 7919) % Customers : 1 + (n * 313) % Suppliers;
    g.credit = n % 2 == 0;
    g.mode = n % 3;
    if (g.credit) {
        g.closing = g.sales ? invoiceDate(n % InvoicesPerCustomer) : statementDate(n % StatementsPerSupplier);
        g.due = g.closing.addDays(30);
        g.date = g.closing.addDays(-(n % 9));
    } else {
        g.date = First.addDays((n * 31) % 365);
        g.closing = g.due = g.date;
    }
    for (int l = 0; l < LinesPerSlip; ++l) {
        g.classes[l] = (n + l) % 3;
        g.lines[l] = 100 * (1 + (n + l) % 20);
    }
    return g;
}

void fill(Db &db, int slips)
{
    DbTransaction tx(db);
    {
        DbBulkInsert c(db, QStringLiteral("Customer"), {QStringLiteral("CustomerNo"), QStringLiteral("CustomerName")});
        for (int i = 0; i < Customers; ++i)
            c.addRow(QStringLiteral("C%1").arg(i, 7, 10, QChar(u'0')), QStringLiteral("得意先 %1").arg(i));
        c.finish();
    }
    {
        DbBulkInsert s(db, QStringLiteral("Supplier"), {QStringLiteral("SupplierNo"), QStringLiteral("SupplierName")});
        for (int i = 0; i < Suppliers; ++i)
            s.addRow(QStringLiteral("S%1").arg(i, 7, 10, QChar(u'0')), QStringLiteral("仕入先 %1").arg(i));
        s.finish();
    }
    const QString classes[] = {QStringLiteral("課税"), QStringLiteral("軽８％"), QStringLiteral("非課税")};
    // One table at a time (PostgreSQL copies into one table at a time).
    for (bool sales : {true, false}) {
        {
            DbBulkInsert heads(db, sales ? QStringLiteral("SaleMast") : QStringLiteral("SireMast"),
                               {QStringLiteral("ID"), sales ? QStringLiteral("CustomerID") : QStringLiteral("SupplierID"),
                                sales ? QStringLiteral("SalesDate") : QStringLiteral("SiireDate"), QStringLiteral("Fix_0"),
                                sales ? QStringLiteral("TaxJob") : QStringLiteral("Taxjob"), QStringLiteral("SimeDate"),
                                QStringLiteral("SihaDate"), QStringLiteral("Total"), QStringLiteral("SumPrice1"),
                                QStringLiteral("SumPrice2"), QStringLiteral("SumPrice3"), QStringLiteral("Tax1"),
                                QStringLiteral("Tax2"), QStringLiteral("Card")});
            for (int s = 1; s <= slips; ++s) {
                const GenSlip g = slipOf(s, slips);
                if (g.sales != sales)
                    continue;
                qint64 base[3] = {0, 0, 0};
                for (int l = 0; l < LinesPerSlip; ++l)
                    base[g.classes[l]] += g.lines[l];
                const qint64 tax1 = base[0] / 10;
                const qint64 tax2 = base[1] * 8 / 100;
                const qint64 total = base[0] + base[1] + base[2] + (g.mode == 1 ? tax1 + tax2 : 0);
                const QString card = sales ? QStringLiteral("売上")
                                           : (g.id % 10 == 0 ? QStringLiteral("発注") : QStringLiteral("入荷"));
                heads.addRow(g.id, g.partner, g.date, g.credit ? 1 : 0, g.mode, g.closing, g.due, yen(total), yen(base[0]),
                             yen(base[1]), yen(base[2]), yen(tax1), yen(tax2), card);
            }
            heads.finish();
        }
        {
            DbBulkInsert lines(db, sales ? QStringLiteral("SaleDetl") : QStringLiteral("SireDetl"),
                               {QStringLiteral("ID"), QStringLiteral("ItemNo"),
                                sales ? QStringLiteral("GoodsNo") : QStringLiteral("FoodsID"), QStringLiteral("Number"),
                                QStringLiteral("Price"), QStringLiteral("SubTotal"), QStringLiteral("Taxation")});
            for (int s = 1; s <= slips; ++s) {
                const GenSlip g = slipOf(s, slips);
                if (g.sales != sales)
                    continue;
                for (int l = 0; l < LinesPerSlip; ++l)
                    lines.addRow(g.id, l + 1, qint64(1 + (g.id + l) % 2000), 1.0, yen(g.lines[l]), yen(g.lines[l]),
                                 classes[g.classes[l]]);
            }
            lines.finish();
        }
        // The closings, each with the tax lines of both rates, and the credit slips' lines (filed
        // under closing 0: they add to the size of the table as real slip lines do).
        const int partners = sales ? Customers : Suppliers;
        const int per = sales ? InvoicesPerCustomer : StatementsPerSupplier;
        {
            DbBulkInsert heads(db, sales ? QStringLiteral("SaleClMat") : QStringLiteral("BuysClMat"),
                               {QStringLiteral("ID"), sales ? QStringLiteral("CustomerID") : QStringLiteral("SupplierID"),
                                QStringLiteral("SimeDate"), QStringLiteral("SihaDate"), QStringLiteral("ConPrice"),
                                QStringLiteral("ConTax"), QStringLiteral("ConTotal")});
            qint64 id = 0;
            for (int p = 1; p <= partners; ++p)
                for (int k = 0; k < per; ++k) {
                    const QDate closing = sales ? invoiceDate(k) : statementDate(k);
                    heads.addRow(++id, qint64(p), closing, closing.addDays(30), yen(3000), yen(260), yen(3260));
                }
            heads.finish();
        }
        DbBulkInsert lines(db, sales ? QStringLiteral("SaleClDel") : QStringLiteral("BuysClDel"),
                           {QStringLiteral("ID"), QStringLiteral("Date"), QStringLiteral("Card"), QStringLiteral("CardID"),
                            QStringLiteral("ItemNo"), sales ? QStringLiteral("GoodsNo") : QStringLiteral("FoodsID"),
                            QStringLiteral("Price"), QStringLiteral("SubTotal")});
        qint64 id = 0;
        for (int p = 1; p <= partners; ++p)
            for (int k = 0; k < per; ++k) {
                const QDate closing = sales ? invoiceDate(k) : statementDate(k);
                const int code = 9102 + ((p + k) % 3 == 0 ? 0 : (p + k) % 3 == 1 ? 10 : 100);
                ++id;
                lines.addRow(id, closing, QStringLiteral("2"), qint64(0), code, qint64(0), yen(2000), yen(200));
                lines.addRow(id, closing, QStringLiteral("2"), qint64(0), code + 1, qint64(0), yen(1000), yen(80));
            }
        for (int s = 1; s <= slips; ++s) {
            const GenSlip g = slipOf(s, slips);
            if (g.sales != sales || !g.credit)
                continue;
            for (int l = 0; l < LinesPerSlip; ++l)
                lines.addRow(qint64(0), g.date, QStringLiteral("1"), g.id, l + 1, qint64(1), yen(g.lines[l]), yen(g.lines[l]));
        }
        lines.finish();
    }
    tx.commit();
}

// The worksheet's figures by closing month, source and partner as an engineer who knows the engine
// would sum them, with none of the program's statements or SQL functions: on SQLite grouped by the
// stored closing date itself, each day's group added to its month in memory (no SQL function, so
// no value is made per row: with this system's SQLite, built without lookaside memory, each such
// value is an allocation under the library's one memory lock, which the reading threads would
// queue on); on PostgreSQL each date truncated to its month, a date, made the month's text only per
// group. One statement per table, both rates of a closing's tax lines in one pass, the issued
// closing looked up by its unique key. On SQLite the statements are read in pieces of the master
// rows' IDs on as many connections of the floor's own as the program reads on, one thread each
// (PostgreSQL reads in parallel itself).
struct FloorKey {
    int month; // year x 100 + month
    int source;
    qint64 partner;
    bool operator<(const FloorKey &o) const { return std::tie(month, source, partner) < std::tie(o.month, o.source, o.partner); }
};
struct FloorSums {
    QDate closing;
    qint64 rate10 = 0, rate8 = 0, exempt = 0;
};
struct FloorRow {
    FloorKey key;
    FloorSums sums;
};
// The groups of all statements, sorted by key and merged: one row a key.
using FloorSheet = std::vector<FloorRow>;

struct FloorStatement {
    int source;
    QString sql;
    bool rates, exempt;
    QString masters; // the table read as B
};

// The columns of a floor statement: on SQLite the closing date, the partner, then the sums; on
// PostgreSQL the month, the partner, the latest closing date, then the sums.
int firstSumColumn(bool sqlite)
{
    return sqlite ? 2 : 3;
}

// The six statements; on SQLite each takes the range of B's IDs as its last two parameters, B read
// by its key.
std::vector<FloorStatement> floorStatements(bool sqlite)
{
    const QString byMonth = QStringLiteral("CAST(date_trunc('month', CAST(B.SimeDate AS timestamp)) AS date)");
    const QString byKey = sqlite ? QStringLiteral(" NOT INDEXED") : QString();
    const QString inRange = sqlite ? QStringLiteral(" AND B.ID BETWEEN ? AND ?") : QString();
    const auto gross = [](const QString &job, int rate) {
        return QStringLiteral("SUM(CASE WHEN COALESCE(B.%1, 0) = 0 THEN COALESCE(B.SumPrice%2, 0)"
                              " ELSE COALESCE(B.SumPrice%2, 0) + COALESCE(B.Tax%2, 0) END)")
            .arg(job)
            .arg(rate);
    };
    const auto closingLines = [](int contained, int slipTax, int closingTax) {
        return QStringLiteral("SUM(CASE WHEN A.ItemNo = %1 THEN COALESCE(A.Price, 0)"
                              " WHEN A.ItemNo IN (%2, %3) THEN COALESCE(A.Price, 0) + COALESCE(A.SubTotal, 0) ELSE 0 END)")
            .arg(contained)
            .arg(slipTax)
            .arg(closingTax);
    };
    std::vector<FloorStatement> statements;
    for (const bool sales : {true, false}) {
        const QString partner = sales ? QStringLiteral("CustomerID") : QStringLiteral("SupplierID");
        const QString slips = sales ? QStringLiteral("SaleMast") : QStringLiteral("SireMast");
        const QString closings = sales ? QStringLiteral("SaleClMat") : QStringLiteral("BuysClMat");
        const QString closingLinesTable = sales ? QStringLiteral("SaleClDel") : QStringLiteral("BuysClDel");
        const QString job = sales ? QStringLiteral("TaxJob") : QStringLiteral("Taxjob");
        const QString received = sales ? QString() : QStringLiteral(" AND B.Card = '入荷'");
        const QString head = sqlite ? QStringLiteral("SELECT B.SimeDate, B.") + partner + QStringLiteral(", ")
                                    : QStringLiteral("SELECT ") + byMonth + QStringLiteral(", B.") + partner + QStringLiteral(", MAX(B.SimeDate), ");
        const QString group = inRange + QStringLiteral(" GROUP BY B.") + partner + (sqlite ? QStringLiteral(", B.SimeDate") : QStringLiteral(", 1"));
        statements.push_back({sales ? TaxSheetSource::CashSales : TaxSheetSource::CashPurchases,
                              head + gross(job, 1) + QStringLiteral(", ") + gross(job, 2) + QStringLiteral(", SUM(COALESCE(B.SumPrice3, 0)) FROM ")
                                  + slips + QStringLiteral(" B") + byKey
                                  + QStringLiteral(" WHERE B.SimeDate BETWEEN ? AND ? AND COALESCE(B.Fix_0, 0) = 0") + received + group,
                              true, true, slips});
        statements.push_back({sales ? TaxSheetSource::CreditSales : TaxSheetSource::CreditPurchases,
                              head + closingLines(9102, 9112, 9202) + QStringLiteral(", ") + closingLines(9103, 9113, 9203)
                                  + QStringLiteral(" FROM ") + closingLinesTable + QStringLiteral(" A JOIN ") + closings
                                  + QStringLiteral(" B") + byKey
                                  + QStringLiteral(" ON B.ID = A.ID WHERE B.SimeDate BETWEEN ? AND ?"
                                                   " AND A.ItemNo IN (9102, 9112, 9202, 9103, 9113, 9203)")
                                  + group,
                              true, false, closings});
        statements.push_back({sales ? TaxSheetSource::CreditSales : TaxSheetSource::CreditPurchases,
                              head + QStringLiteral("SUM(COALESCE(B.SumPrice3, 0)) FROM ") + slips + QStringLiteral(" B") + byKey
                                  + QStringLiteral(" WHERE B.SimeDate BETWEEN ? AND ? AND COALESCE(B.Fix_0, 0) > 0") + received
                                  + QStringLiteral(" AND EXISTS (SELECT 1 FROM ") + closings + QStringLiteral(" C WHERE C.") + partner
                                  + QStringLiteral(" = B.") + partner + QStringLiteral(" AND C.SimeDate = B.SimeDate AND C.SihaDate = B.SihaDate)")
                                  + group,
                              false, true, slips});
    }
    return statements;
}

// Adds one group of a statement to the sheet: its latest closing date, then the statement's sums.
void addFloorGroup(FloorSheet &sheet, const FloorStatement &st, int month, qint64 partner, QDate closing,
                   const qint64 *sums)
{
    FloorRow &row = sheet.emplace_back();
    row.key = {month, st.source, partner};
    FloorSums &f = row.sums;
    f.closing = closing;
    int c = 0;
    if (st.rates) {
        f.rate10 += sums[c++];
        f.rate8 += sums[c++];
    }
    if (st.exempt)
        f.exempt += sums[c++];
}

// SQLite: the floor's own read-only connections to the database file, one for each thread, opened
// once (as the program keeps its readers open) with the page cache of the program's connection and
// its pages read by read calls, never mapped, as the program's connections read them.
class FloorReaders {
public:
    FloorReaders(Db &db, int count)
    {
        DbQuery cache(db, QStringLiteral("PRAGMA cache_size"));
        cache.exec();
        const QByteArray pragma = "PRAGMA mmap_size = 0; PRAGMA cache_size = " + QByteArray::number(cache.next() ? cache.int64(0) : -2000);
        const QByteArray file = db.fileName().toUtf8();
        for (int i = 0; i < count; ++i) {
            sqlite3 *h = nullptr;
            if (sqlite3_open_v2(file.constData(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "floor: cannot open %s\n", file.constData());
                std::exit(1);
            }
            sqlite3_exec(h, pragma.constData(), nullptr, nullptr, nullptr);
            handles.push_back(h);
        }
    }
    ~FloorReaders()
    {
        for (sqlite3 *h : handles)
            sqlite3_close_v2(h);
    }
    FloorReaders(const FloorReaders &) = delete;
    FloorReaders &operator=(const FloorReaders &) = delete;
    std::vector<sqlite3 *> handles;
};

// The year and month of a "yyyy-MM-dd" date as year x 100 + month.
int monthOf(sqlite3_stmt *st, int column)
{
    const auto *t = sqlite3_column_text(st, column);
    if (!t || sqlite3_column_bytes(st, column) < 7)
        return 0;
    const auto digit = [t](int i) { return t[i] - '0'; };
    return (digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3)) * 100 + digit(5) * 10 + digit(6);
}

// "yyyy-MM-dd" as a date; invalid for anything else.
QDate dateOf(sqlite3_stmt *st, int column)
{
    const auto *t = sqlite3_column_text(st, column);
    if (!t || sqlite3_column_bytes(st, column) != 10 || t[4] != '-' || t[7] != '-')
        return {};
    const auto number = [t](int at, int digits) {
        int n = 0;
        for (int i = at; i < at + digits; ++i)
            n = n * 10 + (t[i] - '0');
        return n;
    };
    return QDate(number(0, 4), number(5, 2), number(8, 2));
}

// The groups of the statements sorted by key, a key's groups merged into one row.
FloorSheet merged(FloorSheet sheet)
{
    std::sort(sheet.begin(), sheet.end(), [](const FloorRow &a, const FloorRow &b) { return a.key < b.key; });
    size_t kept = 0;
    for (size_t i = 0; i < sheet.size(); ++i) {
        if (kept > 0 && !(sheet[kept - 1].key < sheet[i].key)) {
            FloorSums &to = sheet[kept - 1].sums;
            const FloorSums &from = sheet[i].sums;
            to.closing = std::max(to.closing, from.closing);
            to.rate10 += from.rate10;
            to.rate8 += from.rate8;
            to.exempt += from.exempt;
            continue;
        }
        sheet[kept++] = sheet[i];
    }
    sheet.resize(kept);
    return sheet;
}

FloorSheet floorSheet(Db &db, FloorReaders *readers, floors::PgReader *pg)
{
    const std::vector<FloorStatement> statements = floorStatements(db.isSqlite());
    FloorSheet sheet;
    if (!readers) {
        // PostgreSQL: each statement through libpq.
        for (const FloorStatement &st : statements) {
            const floors::PgReader::Result q = pg->query(floors::PgNumbered(st.sql).constData(), {floors::PgDay(First), floors::PgDay(Last)});
            const int first = firstSumColumn(false), columns = first + (st.rates ? 2 : 0) + (st.exempt ? 1 : 0);
            for (int i = 0; i < q.rows(); ++i) {
                qint64 sums[3] = {};
                for (int c = first; c < columns; ++c)
                    sums[c - first] = q.whole(i, c);
                const QDate month = q.day(i, 0);
                addFloorGroup(sheet, st, month.year() * 100 + month.month(), q.whole(i, 1), q.day(i, 2), sums);
            }
        }
        return merged(std::move(sheet));
    }
    // The pieces: each statement over a few ranges of its masters' IDs per connection.
    const int threads = int(readers->handles.size());
    struct Piece {
        size_t statement;
        qint64 low, high;
    };
    std::vector<Piece> pieces;
    for (size_t i = 0; i < statements.size(); ++i) {
        // The masters' span of IDs by two seeks, on the floor's first connection.
        const QByteArray masters = statements[i].masters.toUtf8();
        floors::SqliteRows span(readers->handles.front(),
                                ("SELECT (SELECT MIN(ID) FROM " + masters + "), (SELECT MAX(ID) FROM " + masters + ")").constData());
        if (!span.next() || span.null(0))
            continue;
        const qint64 low = span.whole(0), high = span.whole(1), parts = threads * 3;
        for (qint64 p = 0; p < parts; ++p)
            if (const qint64 a = low + (high - low + 1) * p / parts, z = low + (high - low + 1) * (p + 1) / parts - 1; a <= z)
                pieces.push_back({i, a, z});
    }
    struct Group {
        size_t statement;
        int month;
        qint64 partner;
        QDate closing;
        qint64 sums[3];
    };
    std::vector<std::vector<Group>> groups(static_cast<size_t>(threads));
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const QByteArray from = First.toString(Qt::ISODate).toUtf8(), to = Last.toString(Qt::ISODate).toUtf8();
    std::vector<QByteArray> texts;
    for (const FloorStatement &st : statements)
        texts.push_back(st.sql.toUtf8());
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            sqlite3 *h = readers->handles[size_t(t)];
            sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
            std::vector<sqlite3_stmt *> prepared(statements.size(), nullptr);
            for (size_t p; (p = next.fetch_add(1)) < pieces.size();) {
                const Piece &piece = pieces[p];
                sqlite3_stmt *&st = prepared[piece.statement];
                if (!st)
                    sqlite3_prepare_v2(h, texts[piece.statement].constData(), -1, &st, nullptr);
                sqlite3_reset(st);
                sqlite3_bind_text(st, 1, from.constData(), -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 2, to.constData(), -1, SQLITE_STATIC);
                sqlite3_bind_int64(st, 3, piece.low);
                sqlite3_bind_int64(st, 4, piece.high);
                const int first = firstSumColumn(true), columns = sqlite3_column_count(st);
                int rc;
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                    Group &g = groups[size_t(t)].emplace_back();
                    g.statement = piece.statement;
                    g.month = monthOf(st, 0);
                    g.partner = sqlite3_column_int64(st, 1);
                    g.closing = dateOf(st, 0);
                    for (int c = first; c < columns; ++c)
                        g.sums[c - first] = sqlite3_column_int64(st, c);
                }
                if (rc != SQLITE_DONE)
                    failed = true;
            }
            for (sqlite3_stmt *st : prepared)
                sqlite3_finalize(st);
            sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        });
    for (std::thread &w : workers)
        w.join();
    if (failed)
        std::fprintf(stderr, "floor: a read failed\n");
    size_t count = 0;
    for (const std::vector<Group> &part : groups)
        count += part.size();
    sheet.reserve(count);
    for (const std::vector<Group> &part : groups)
        for (const Group &g : part)
            addFloorGroup(sheet, statements[g.statement], g.month, g.partner, g.closing, g.sums);
    return merged(std::move(sheet));
}

bool sameSheet(const std::vector<TaxSheetRow> &rows, const FloorSheet &sheet)
{
    if (rows.size() != sheet.size() + 1)
        return false;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const TaxSheetRow &r = rows[i];
        const FloorKey key{r.YearNo * 100 + r.MonthNo, r.CardNo, r.ID};
        const auto at = std::lower_bound(sheet.begin(), sheet.end(), key, [](const FloorRow &a, const FloorKey &k) { return a.key < k; });
        if (at == sheet.end() || key < at->key || at->sums.closing != r.SimeDate)
            return false;
        const FloorSums &f = at->sums;
        const bool ok = r.isSales() ? r.CustPrice10.raw() == f.rate10 && r.CustPrice8.raw() == f.rate8 && r.SaleNonPc.raw() == f.exempt
                                    : r.SuppPrice10.raw() == f.rate10 && r.SuppPrice8.raw() == f.rate8 && r.SuppNonPc.raw() == f.exempt;
        if (!ok)
            return false;
    }
    return true;
}

void measure(const char *engine, Db &db)
{
    // As many connections as the program reads on: the machine's threads, at most four.
    std::optional<FloorReaders> readers;
    if (db.isSqlite())
        readers.emplace(db, std::clamp(QThread::idealThreadCount(), 1, 4));
    FloorReaders *floorReaders = readers ? &*readers : nullptr;
    std::unique_ptr<floors::PgReader> pg;
    if (!db.isSqlite())
        pg = std::make_unique<floors::PgReader>(db);
    floorSheet(db, floorReaders, pg.get()); // warms the engine's cache
    FloorSheet sheet;
    std::vector<TaxSheetRow> rows;
    // Program and floor in alternating turns, the best of three of each counting: other work on
    // the machine only ever slows a turn. Both only read, so every turn starts from the same
    // database.
    const TurnTimes best = BestOfAlternatingTurns([&] { rows = BuildTaxWorksheet(db, First, Last, true); },
                                                  [&] { sheet = floorSheet(db, floorReaders, pg.get()); });
    const double layer = best.program, floor = best.floor;
    if (!sameSheet(rows, sheet))
        std::fprintf(stderr, "%s: the worksheet differs from its floor\n", engine);
    std::printf("%-10s %-40s %9.4f s   floor %9.4f s   ratio %7.2f   (%zu rows, floor %zu)\n", engine,
                "tax worksheet by rate, year", layer, floor, layer / floor, rows.size(), sheet.size());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int slips = argc > 1 ? std::max(100, std::atoi(argv[1])) : 200000;

    QTemporaryDir dir;
    FillAndMeasureOnEachEngine(
        dir.path(), [&](Db &db) { fill(db, slips); },
        [&](const char *engine, Db &db) { measure(engine, db); });
    return 0;
}
