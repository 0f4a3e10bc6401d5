// The register and slip files: exporting sales-slip lines, importing the national postal-code
// list into the dictionary and importing a customer file of about 100 MB, each next to its floor:
// the same SELECT on the engine's own interface written through a plain formatting and encoding loop
// into the same file as the export's; for the postal list and the customers,
// the file read in pieces, decoded by iconv, split plainly and written in one transaction by the
// engine's own interface (SQLite: one prepared statement through the sqlite3 C interface, as the
// sqlite3 shell's .import writes; PostgreSQL: COPY ... FROM STDIN through libpq, as psql's \copy
// writes), each with the import's cache size. The floor's rows and the program's are compared. The
// customer file's import and its floor each run in a process of their own, whose peak memory (VmHWM
// of /proc/self/status, never reset) is printed over the memory before the work. The postal list's
// and the customer file's floor and import run in alternating turns (floor, import; import, floor;
// floor, import), each from an empty table: the best time of each is printed, with the highest peak
// memory of the three. The export of the sales lines and its floor also take alternating turns; the
// two files are compared line by line.
// Usage: bench_csv [sales lines] [postal lines] [customers]   (default 500,000 124,000 660,000, a
// customer file of about 100 MB). PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "EngineRows.h"
#include "Turns.h"
#include "common/Conversions.h"
#include "common/Cp932.h"
#include "common/CsvWriter.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "data/Record.h"
#include "maintenance/CsvExport.h"
#include "maintenance/CsvImport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <QCryptographicHash>

#include <sqlite3.h>
#include <libpq-fe.h>
#include <unicode/ucol.h>

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

void fillSales(Db &db, int lines)
{
    DbTransaction tx(db);
    {
        DbBulkInsert c(db, QStringLiteral("Customer"), {QStringLiteral("CustomerNo"), QStringLiteral("CustomerName")});
        for (int i = 1; i <= 1000; ++i)
            c.addRow(QStringLiteral("C%1").arg(i), QStringLiteral("得意先 %1").arg(i));
        c.finish();
        DbBulkInsert m(db, QStringLiteral("CostMast"), {QStringLiteral("CostName"), QStringLiteral("Unit")});
        for (int i = 1; i <= 100; ++i)
            m.addRow(QStringLiteral("商品%1").arg(i), QStringLiteral("皿"));
        m.finish();
    }
    const qint64 firstCustomer = db.scalar(QStringLiteral("SELECT MIN(ID) FROM Customer")).toLongLong();
    const qint64 firstCost = db.scalar(QStringLiteral("SELECT MIN(CostNo) FROM CostMast")).toLongLong();
    const int slips = lines / 10;
    DbBulkInsert s(db, QStringLiteral("SaleMast"),
                   {QStringLiteral("ID"), QStringLiteral("SalesNo"), QStringLiteral("CustomerID"), QStringLiteral("SalesDate"),
                    QStringLiteral("Fix_0"), QStringLiteral("TaxJob"), QStringLiteral("Memo")});
    for (int i = 1; i <= slips; ++i)
        s.addRow(i, i, firstCustomer + i % 1000, QDate(2024, 1, 1).addDays(i % 366), i % 3, 1,
                 QStringLiteral("備考,\"%1\"").arg(i));
    s.finish();
    DbBulkInsert d(db, QStringLiteral("SaleDetl"),
                   {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("GoodsNo"), QStringLiteral("CostNo"),
                    QStringLiteral("Number"), QStringLiteral("Price"), QStringLiteral("SubTotal"), QStringLiteral("Taxation")});
    for (int i = 1; i <= slips; ++i)
        for (int l = 1; l <= 10; ++l)
            d.addRow(i, l, l, firstCost + (i + l) % 100, 1.5, Currency::fromYen(480), Currency::fromYen(720),
                     QStringLiteral("課税"));
    d.finish();
    tx.commit();
}

QByteArray postalFile(int lines)
{
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += CsvLine({QStringLiteral("13101"), QStringLiteral("100  "), QStringLiteral("%1").arg(1000000 + i),
                          QStringLiteral("ﾄｳｷｮｳﾄ"), QStringLiteral("ﾁﾖﾀﾞｸ"), QStringLiteral("ﾏﾙﾉｳﾁ"), QStringLiteral("東京都"),
                          QStringLiteral("千代田区"), QStringLiteral("丸の内%1丁目").arg(i % 9 + 1), "0", "0", "1", "0", "0", "0"});
    return bytes;
}

// The customer file, written a line at a time.
void writeCustomerFile(const QString &name, int n)
{
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(CsvLine(ImportFieldLabels(ImportTarget::Customer)));
    for (int i = 0; i < n; ++i) {
        QStringList v(26);
        v[0] = QStringLiteral("N%1").arg(i);
        v[1] = QStringLiteral("取込得意先 %1").arg(i);
        v[7] = QStringLiteral("東京都港区南青山%1").arg(i % 9 + 1);
        v[9] = QStringLiteral("03-1234-%1").arg(i % 10000);
        v[14] = QStringLiteral("掛(締め請求)");
        v[16] = QStringLiteral("20");
        v[24] = QStringLiteral("1234.5");
        f.write(CsvLine(v));
    }
}

void writeBytes(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

double seconds(QElapsedTimer &t)
{
    const double s = t.nsecsElapsed() / 1e9;
    t.restart();
    return s;
}

void line(const char *engine, const char *what, double layer, double floor)
{
    std::printf("%-10s %-30s %9.3f s   floor %9.3f s   ratio %6.2f\n", engine, what, layer, floor, layer / floor);
    std::fflush(stdout);
}

// The floor of the export: the sales slips' lines of the period with their customer and goods, in
// slip order, as an engineer would select them (written apart from the program's own statement) on
// the engine's own interface: the sqlite3 C interface on the program's connection, or libpq on a
// connection of the floor's own, its rows taken one by one as the server sends them (libpq's
// single-row mode), as the export streams them. Each value written as the export shows its kind (a date as
// yyyy/MM/dd, an amount in yen with the decimals it has, a number as its shortest text, a code as
// its name, a time of day but midnight), every item quoted, the lines encoded to code page 932 by
// iconv a megabyte at a time into a file beside the target, which is synced and then takes the
// target's place. Gives the number of lines written.
namespace exportfloor {

const char *const Sql =
    "SELECT s.SalesNo, s.SalesDate, c.CustomerNo, c.CustomerName, s.Fix_0, s.TaxJob, s.SimeDate, s.SihaDate,"
    " d.ItemNo, d.GoodsNo, m.CostName, d.Number, m.Unit, d.Price, d.SubTotal, d.Bikou, d.Genka, d.Waribiki,"
    " d.Henpin, d.Taxation, s.Man, s.Woman, s.InTime, s.OutTime, s.GuestType, s.GuestAge, s.Memo"
    " FROM SaleMast s JOIN SaleDetl d ON d.ID = s.ID JOIN Customer c ON c.ID = s.CustomerID"
    " JOIN CostMast m ON m.CostNo = d.CostNo WHERE s.SalesDate BETWEEN $1 AND $2"
    " ORDER BY s.SalesDate, s.SalesNo, s.ID, d.ItemNo";

enum Kind { Text, Whole, Real, Money, Day, TimeOfDay, Deal, TaxMode, GuestType, GuestAge };
constexpr Kind Columns[] = {Whole, Day,   Text,  Text,  Deal,      TaxMode,   Day,       Day,      Whole,
                            Whole, Text,  Real,  Text,  Money,     Money,     Text,      Money,    Money,
                            Money, Text,  Whole, Whole, TimeOfDay, TimeOfDay, GuestType, GuestAge, Text};
constexpr int ColumnCount = int(sizeof Columns / sizeof Columns[0]);

// The names of the coded columns' values, by code.
const std::vector<std::string_view> &names(Kind k)
{
    static const std::vector<std::string_view> deals{"現金販売", "掛(都度請求)", "掛(締め請求)"};
    static const std::vector<std::string_view> taxModes{"税込", "税抜(伝票計)", "税抜(請求計)"};
    static const std::vector<std::string_view> guestTypes{"シングル", "カップル", "ファミリー", "ビジネス", "グループ", "その他"};
    static const std::vector<std::string_view> guestAges{"１０代", "２０代", "３０代", "４０代", "５０代", "６０代以上"};
    return k == Deal ? deals : k == TaxMode ? taxModes : k == GuestType ? guestTypes : guestAges;
}

void appendNumber(std::string &out, long long v)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

// An amount held in ten-thousandths of a yen, in yen with the decimals it has.
void appendMoney(std::string &out, long long raw)
{
    const unsigned long long magnitude = raw < 0 ? 0ULL - static_cast<unsigned long long>(raw) : static_cast<unsigned long long>(raw);
    if (raw < 0)
        out += '-';
    appendNumber(out, static_cast<long long>(magnitude / 10000));
    unsigned long long part = magnitude % 10000;
    if (!part)
        return;
    char decimals[5] = {'.', char('0' + part / 1000), char('0' + part / 100 % 10), char('0' + part / 10 % 10), char('0' + part % 10)};
    int n = 5;
    while (decimals[n - 1] == '0')
        --n;
    out.append(decimals, size_t(n));
}

// One value of column c, a NULL as nothing, into the line, quoted. `row` gives the engine's values
// (null, whole, real, text).
template <typename Row>
void appendValue(std::string &out, const Row &row, int c)
{
    out += '"';
    const Kind kind = Columns[c];
    if (!row.null(c)) {
        switch (kind) {
        case Text: {
            const QByteArrayView t = row.text(c);
            for (const char ch : t) {
                if (ch == '"')
                    out += '"';
                out += ch;
            }
            break;
        }
        case Whole:
            appendNumber(out, row.whole(c));
            break;
        case Real: {
            char digits[32];
            const auto r = std::to_chars(digits, digits + sizeof digits, row.real(c));
            out.append(digits, r.ptr);
            break;
        }
        case Money:
            appendMoney(out, row.whole(c));
            break;
        case Day: {
            const QByteArrayView t = row.text(c);
            if (t.size() >= 10 && t[4] == '-' && t[7] == '-') {
                out.append(t.data(), 4);
                out += '/';
                out.append(t.data() + 5, 2);
                out += '/';
                out.append(t.data() + 8, 2);
            }
            break;
        }
        case TimeOfDay: {
            // "HH:mm:ss", past any fraction of a second; none at midnight.
            const QByteArrayView t = row.text(c);
            if (t.size() >= 8 && t != QByteArrayView("00:00:00"))
                out.append(t.data(), 8);
            break;
        }
        default: {
            const qint64 code = row.whole(c);
            const std::vector<std::string_view> &list = names(kind);
            if (code >= 0 && code < qint64(list.size()))
                out += list[size_t(code)];
            break;
        }
        }
    }
    out += '"';
    out += c + 1 < ColumnCount ? ',' : '\r';
    if (c + 1 == ColumnCount)
        out += '\n';
}

// A row of libpq's result, read from its texts.
struct PgRow {
    const floors::PgReader::Result &r;
    int i;
    bool null(int c) const { return r.null(i, c); }
    qint64 whole(int c) const { return r.whole(i, c); }
    double real(int c) const { return r.real(i, c); }
    QByteArrayView text(int c) const { return r.text(i, c); }
};

// The file written beside the target: the lines of UTF-8 gathered, encoded and written a megabyte
// at a time, synced and moved into the target's place.
class Cp932File {
public:
    explicit Cp932File(const QString &target)
        : m_target(QFile::encodeName(target).toStdString()), m_part(m_target + ".part"),
          m_fd(::open(m_part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)), m_cd(iconv_open("CP932", "UTF-8"))
    {
        if (m_fd < 0 || m_cd == iconv_t(-1)) {
            std::fprintf(stderr, "floor: cannot write %s\n", m_part.c_str());
            std::exit(2);
        }
    }
    ~Cp932File() { iconv_close(m_cd); }
    Cp932File(const Cp932File &) = delete;
    Cp932File &operator=(const Cp932File &) = delete;

    std::string &lines() { return m_utf8; }
    // Writes out the lines gathered once they come to a megabyte (the lines whole).
    void lineDone()
    {
        if (m_utf8.size() >= (1 << 20))
            flush();
    }
    void finish()
    {
        flush();
        if (::fsync(m_fd) != 0 || ::close(m_fd) != 0 || std::rename(m_part.c_str(), m_target.c_str()) != 0) {
            std::fprintf(stderr, "floor: cannot finish %s\n", m_target.c_str());
            std::exit(2);
        }
    }

private:
    void flush()
    {
        m_out.resize(m_utf8.size() + 16); // code page 932 takes no more bytes than UTF-8 for any character
        char *in = m_utf8.data();
        size_t left = m_utf8.size();
        char *out = m_out.data();
        size_t room = m_out.size();
        if (iconv(m_cd, &in, &left, &out, &room) == size_t(-1)) {
            std::fprintf(stderr, "floor: a character code page 932 cannot hold\n");
            std::exit(2);
        }
        const size_t bytes = m_out.size() - room;
        for (size_t at = 0; at < bytes;) {
            const ssize_t n = ::write(m_fd, m_out.data() + at, bytes - at);
            if (n <= 0) {
                std::fprintf(stderr, "floor: cannot write %s\n", m_part.c_str());
                std::exit(2);
            }
            at += size_t(n);
        }
        m_utf8.clear();
    }

    std::string m_target, m_part;
    int m_fd;
    iconv_t m_cd;
    std::string m_utf8, m_out;
};

} // namespace exportfloor

qint64 plainExport(Db &db, floors::PgReader *pg, const QStringList &headers, const QDate &from, const QDate &to, const QString &file)
{
    using namespace exportfloor;
    Cp932File out(file);
    std::string &lines = out.lines();
    for (qsizetype i = 0; i < headers.size(); ++i) {
        lines += '"';
        lines += headers[i].toStdString();
        lines += i + 1 < headers.size() ? "\"," : "\"\r\n";
    }
    qint64 rows = 0;
    if (pg) {
        rows = pg->stream(Sql, {floors::PgDay(from), floors::PgDay(to)}, [&](const floors::PgReader::Result &r, int i) {
            const PgRow row{r, i};
            for (int c = 0; c < ColumnCount; ++c)
                appendValue(lines, row, c);
            out.lineDone();
        });
    } else {
        floors::SqliteRows q(db.sqliteHandle(), Sql, {floors::IsoText(from), floors::IsoText(to)});
        while (q.next()) {
            for (int c = 0; c < ColumnCount; ++c)
                appendValue(lines, q, c);
            out.lineDone();
            ++rows;
        }
    }
    out.finish();
    return rows;
}

// The first line in which two files differ (1 for the first), 0 when they are the same.
qint64 firstDifferentLine(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return 1;
    for (qint64 n = 1;; ++n) {
        const QByteArray la = fa.readLine(), lb = fb.readLine();
        if (la != lb)
            return n;
        if (la.isEmpty())
            return 0;
    }
}

// ---- the customer file's floors, written apart from the program -------------------------------

// A line of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:").
long statusKb(const char *field)
{
    std::FILE *f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            kb = std::atol(line + std::strlen(field));
    if (f)
        std::fclose(f);
    return kb;
}

struct Measured {
    double seconds = 0;
    double peakMb = 0; // the peak resident memory over the memory before
};

// The time of `work` and its peak memory over the memory before it. Each is measured in a process
// of its own (see runPhase), so the process's high-water mark is the phase's own, as any outside
// tool sees it too.
template <typename Work> Measured measured(Work work)
{
    const long before = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    work();
    Measured m;
    m.seconds = t.nsecsElapsed() / 1e9;
    m.peakMb = double(statusKb("VmHWM:") - before) / 1024.0;
    return m;
}

// The items of each line after the header, as UTF-8: the file read a megabyte at a time, the
// whole lines of each piece decoded by iconv, each line's quoted items split at the separators
// (the generated file has no quote, comma or line break inside a value).
void plainCustomerLines(const QString &file, const std::function<void(const std::vector<std::string_view> &)> &row,
                        bool hasHeader = true)
{
    std::FILE *f = std::fopen(QFile::encodeName(file).constData(), "rb");
    iconv_t cd = iconv_open("UTF-8", "CP932");
    std::string pending;
    std::string utf8;
    std::vector<char> block(1 << 20);
    std::vector<std::string_view> items;
    bool header = hasHeader;
    auto lines = [&](const char *from, size_t size) {
        utf8.resize(size * 3 + 16);
        char *in = const_cast<char *>(from);
        char *out = utf8.data();
        size_t left = size;
        size_t room = utf8.size();
        iconv(cd, &in, &left, &out, &room);
        const std::string_view text(utf8.data(), utf8.size() - room);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view line = text.substr(at, end - at);
            at = end + 2;
            if (header) {
                header = false;
                continue;
            }
            items.clear();
            const std::string_view inner = line.substr(1, line.size() - 2);
            size_t from = 0;
            for (;;) {
                const size_t sep = inner.find("\",\"", from);
                items.push_back(inner.substr(from, sep == std::string_view::npos ? std::string_view::npos : sep - from));
                if (sep == std::string_view::npos)
                    break;
                from = sep + 3;
            }
            row(items);
        }
    };
    for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), f);
        pending.append(block.data(), got);
        const size_t last = got ? pending.rfind('\n') : pending.size() - 1;
        if (!pending.empty() && last != std::string::npos) {
            lines(pending.data(), last + 1);
            pending.erase(0, last + 1);
        }
        if (!got)
            break;
    }
    iconv_close(cd);
    std::fclose(f);
}

// The plain conversions of the items the file holds: a deal kind's place in its list, a number,
// an amount in ten-thousandths of a yen.
int dealKind(std::string_view t)
{
    if (t == "現金販売")
        return 0;
    if (t == "掛(都度請求)")
        return 1;
    return t == "掛(締め請求)" ? 2 : -1;
}

long long tenThousandths(std::string_view t)
{
    long long whole = 0;
    long long part = 0;
    int digits = 0;
    bool negative = false;
    bool fraction = false;
    for (char c : t) {
        if (c == '-')
            negative = true;
        else if (c == '.')
            fraction = true;
        else if (fraction && digits < 4) {
            part = part * 10 + (c - '0');
            ++digits;
        } else if (!fraction)
            whole = whole * 10 + (c - '0');
    }
    while (digits++ < 4)
        part *= 10;
    const long long v = whole * 10000 + part;
    return negative ? -v : v;
}

// The columns the floors write; the closing and payment days of the file are empty, which the
// program stores as NULL over the table's default of 31.
const char *const FloorColumns = "CustomerNo, CustomerName, Address1, Tel, Fix_0, Fix_1, Fix_3, Fix21, Fix23, FirstClaim, LastDate";

int jaCompare(void *collator, int lenA, const void *a, int lenB, const void *b)
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(static_cast<UCollator *>(collator), static_cast<const char *>(a), lenA,
                                                static_cast<const char *>(b), lenB, &status);
    if (U_SUCCESS(status) && r != UCOL_EQUAL)
        return r == UCOL_LESS ? -1 : 1;
    const int c = std::memcmp(a, b, size_t(std::min(lenA, lenB)));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
}

// A connection of the floor's own to the database file, with the text columns' collation and the
// import's cache size.
sqlite3 *openFloorFile(const QString &dbFile)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(QFile::encodeName(dbFile).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    UErrorCode status = U_ZERO_ERROR;
    sqlite3_create_collation_v2(h, "ja", SQLITE_UTF8, ucol_open("ja", &status), jaCompare,
                                [](void *c) { ucol_close(static_cast<UCollator *>(c)); });
    sqlite3_busy_timeout(h, 600000);
    // The import's own page cache.
    sqlite3_exec(h, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    return h;
}

// SQLite: a connection of its own with the text columns' collation, one prepared insert per row,
// one transaction.
void sqliteFloor(const QString &dbFile, const QString &csv, const QByteArray &stamp)
{
    sqlite3 *h = openFloorFile(dbFile);
    sqlite3_exec(h, "PRAGMA synchronous = FULL; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    const std::string sql = std::string("INSERT INTO Customer (") + FloorColumns + ") VALUES (?, ?, ?, ?, ?, ?, NULL, NULL, NULL, ?, ?)";
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
    plainCustomerLines(csv, [&](const std::vector<std::string_view> &v) {
        auto text = [&](int at, std::string_view t) {
            if (t.empty())
                sqlite3_bind_null(st, at);
            else
                sqlite3_bind_text(st, at, t.data(), int(t.size()), SQLITE_STATIC);
        };
        text(1, v[0]);
        text(2, v[1]);
        text(3, v[7]);
        text(4, v[9]);
        const int deal = dealKind(v[14]);
        if (deal < 0)
            sqlite3_bind_null(st, 5);
        else
            sqlite3_bind_int(st, 5, deal);
        sqlite3_bind_int(st, 6, std::atoi(std::string(v[16]).c_str()));
        sqlite3_bind_int64(st, 7, tenThousandths(v[24]));
        sqlite3_bind_text(st, 8, stamp.constData(), int(stamp.size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE)
            std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
        sqlite3_reset(st);
    });
    sqlite3_finalize(st);
    if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
    sqlite3_close(h);
}

// PostgreSQL: a connection of its own, COPY ... FROM STDIN in text format a megabyte at a time,
// one transaction.
// Sends what is left in the buffer, ends the COPY, commits and closes the connection.
void finishCopy(PGconn *c, const std::string &buffer)
{
    PQputCopyData(c, buffer.data(), int(buffer.size()));
    PQputCopyEnd(c, nullptr);
    while (PGresult *done = PQgetResult(c)) {
        if (PQresultStatus(done) != PGRES_COMMAND_OK)
            std::fprintf(stderr, "floor: %s\n", PQresultErrorMessage(done));
        PQclear(done);
    }
    PQclear(PQexec(c, "COMMIT"));
    PQfinish(c);
}

void postgresFloor(const QByteArray &conninfo, const QString &csv, const QByteArray &stamp)
{
    PGconn *c = PQconnectdb(conninfo.constData());
    PQclear(PQexec(c, "BEGIN"));
    const std::string sql = std::string("COPY Customer (") + FloorColumns + ") FROM STDIN";
    PGresult *r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COPY_IN)
        std::fprintf(stderr, "floor: %s\n", PQerrorMessage(c));
    PQclear(r);
    std::string buffer;
    auto text = [&](std::string_view t) {
        if (t.empty()) {
            buffer += "\\N";
            return;
        }
        for (char ch : t) {
            if (ch == '\\' || ch == '\t' || ch == '\n' || ch == '\r')
                buffer += '\\';
            buffer += ch;
        }
    };
    plainCustomerLines(csv, [&](const std::vector<std::string_view> &v) {
        text(v[0]);
        buffer += '\t';
        text(v[1]);
        buffer += '\t';
        text(v[7]);
        buffer += '\t';
        text(v[9]);
        buffer += '\t';
        const int deal = dealKind(v[14]);
        buffer += deal < 0 ? std::string("\\N") : std::to_string(deal);
        buffer += '\t';
        buffer += std::to_string(std::atoi(std::string(v[16]).c_str()));
        buffer += "\t\\N\t\\N\t\\N\t";
        buffer += std::to_string(tenThousandths(v[24]));
        buffer += '\t';
        buffer.append(stamp.constData(), size_t(stamp.size()));
        buffer += '\n';
        if (buffer.size() >= (1 << 20)) {
            PQputCopyData(c, buffer.data(), int(buffer.size()));
            buffer.clear();
        }
    });
    finishCopy(c, buffer);
}

// The postal list's floors: the same reader, the dictionary emptied and the code, prefecture, city
// and town of each line written in one transaction (SQLite: one prepared insert; PostgreSQL: COPY).
void sqlitePostalFloor(const QString &dbFile, const QString &csv)
{
    sqlite3 *h = openFloorFile(dbFile);
    sqlite3_exec(h, "PRAGMA synchronous = FULL; BEGIN; DELETE FROM ZipDic", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, "INSERT INTO ZipDic (ZipCode, Address0, Address1, Address2) VALUES (?, ?, ?, ?)", -1, &st,
                           nullptr) != SQLITE_OK)
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
    plainCustomerLines(
        csv,
        [&](const std::vector<std::string_view> &v) {
            int at = 1;
            for (int item : {2, 6, 7, 8})
                sqlite3_bind_text(st, at++, v[item].data(), int(v[item].size()), SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_DONE)
                std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
            sqlite3_reset(st);
        },
        false);
    sqlite3_finalize(st);
    if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
    sqlite3_close(h);
}

void postgresPostalFloor(const QByteArray &conninfo, const QString &csv)
{
    PGconn *c = PQconnectdb(conninfo.constData());
    PQclear(PQexec(c, "BEGIN"));
    PQclear(PQexec(c, "DELETE FROM ZipDic"));
    PGresult *r = PQexec(c, "COPY ZipDic (ZipCode, Address0, Address1, Address2) FROM STDIN");
    if (PQresultStatus(r) != PGRES_COPY_IN)
        std::fprintf(stderr, "floor: %s\n", PQerrorMessage(c));
    PQclear(r);
    std::string buffer;
    plainCustomerLines(
        csv,
        [&](const std::vector<std::string_view> &v) {
            for (int item : {2, 6, 7, 8}) {
                for (char ch : v[item]) {
                    if (ch == '\\' || ch == '\t' || ch == '\n' || ch == '\r')
                        buffer += '\\';
                    buffer += ch;
                }
                buffer += item == 8 ? '\n' : '\t';
            }
            if (buffer.size() >= (1 << 20)) {
                PQputCopyData(c, buffer.data(), int(buffer.size()));
                buffer.clear();
            }
        },
        false);
    finishCopy(c, buffer);
}

// A digest of the postal dictionary in the order of the codes, and its row count.
QByteArray zipRows(Db &db, qint64 *rows)
{
    DbQuery q(db, QStringLiteral("SELECT ZipCode, Address0, Address1, Address2 FROM ZipDic ORDER BY ZipCode"));
    q.exec();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    *rows = 0;
    while (q.next()) {
        ++*rows;
        for (int i = 0; i < 4; ++i) {
            hash.addData(q.value(i).toString().toUtf8());
            hash.addData(QByteArray(1, '\0'));
        }
    }
    return hash.result();
}

// A digest of every customer row but its identity and time stamp, in the order of the codes,
// and the row count.
QByteArray customerRows(Db &db, qint64 *rows)
{
    QStringList columns;
    for (const ColumnDef &c : FindTable(QStringLiteral("Customer"))->columns)
        if (!c.isIdentity() && c.name != u"LastDate")
            columns << c.name;
    DbQuery q(db, QStringLiteral("SELECT %1 FROM Customer ORDER BY CustomerNo").arg(columns.join(u',')));
    q.exec();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    *rows = 0;
    while (q.next()) {
        ++*rows;
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant v = q.value(i);
            hash.addData(v.isNull() ? QByteArray("\x01") : v.toString().toUtf8());
            hash.addData(QByteArray(1, '\0'));
        }
    }
    return hash.result();
}

// An empty customer register on a compacted database with an empty journal, so that the floor
// and the import start alike.
void emptyCustomers(Db &db)
{
    db.exec(QStringLiteral("DELETE FROM Customer"));
    if (db.isSqlite()) {
        db.exec(QStringLiteral("VACUUM"));
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } else {
        db.exec(QStringLiteral("VACUUM Customer"));
    }
}

// Floor and program run in turns this many times; the best time of each counts.
constexpr int Turns = 3;

// The best time of the turns so far, with the highest peak memory of any turn.
Measured best(const Measured &sofar, const Measured &turn, int turnIndex)
{
    if (turnIndex == 0)
        return turn;
    Measured m;
    m.seconds = std::min(sofar.seconds, turn.seconds);
    m.peakMb = std::max(sofar.peakMb, turn.peakMb);
    return m;
}

void lineWithMemory(const char *engine, const char *what, const Measured &program, const Measured &floor)
{
    std::printf("%-10s %-30s %9.3f s   floor %9.3f s   ratio %6.2f   peak memory %+.0f MB (floor %+.0f MB)\n", engine, what,
                program.seconds, floor.seconds, program.seconds / floor.seconds, program.peakMb, floor.peakMb);
    std::fflush(stdout);
}

// Where the floors reach the database: the SQLite file, or the PostgreSQL conninfo.
struct FloorTarget {
    QString sqliteFile;
    QByteArray conninfo;
};

// The customer file imported in a process of its own: "import" through the program, "floor" by the
// floor; the child prints its time and peak memory.
Measured runPhase(const char *phase, const FloorTarget &target, const QString &csv, const QByteArray &stamp)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--phase"), QString::fromLatin1(phase), target.sqliteFile,
                 QString::fromUtf8(target.conninfo), csv, QString::fromUtf8(stamp)});
    child.waitForFinished(-1);
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    Measured m;
    if (child.exitCode() != 0 || figures.size() != 2) {
        std::fprintf(stderr, "the %s phase failed\n", phase);
        return m;
    }
    m.seconds = figures[0].toDouble();
    m.peakMb = figures[1].toDouble();
    return m;
}

// The child's side of runPhase: the database opened, then the phase measured.
int phaseMain(const QStringList &args)
{
    const QString phase = args[0], sqliteFile = args[1], csv = args[3];
    const QByteArray conninfo = args[2].toUtf8(), stamp = args[4].toUtf8();
    Measured m;
    if (phase == u"floor") {
        m = measured([&] {
            if (sqliteFile.isEmpty())
                postgresFloor(conninfo, csv, stamp);
            else
                sqliteFloor(sqliteFile, csv, stamp);
        });
    } else {
        std::unique_ptr<Db> db = sqliteFile.isEmpty() ? Db::openPostgres(PgConnectParams::fromConnInfo(QString::fromUtf8(conninfo)))
                                                      : Db::openFolder(QFileInfo(sqliteFile).path());
        ImportRequest c;
        c.target = ImportTarget::Customer;
        c.fileName = csv;
        for (int i = 1; i <= 26; ++i)
            c.mapping << i;
        ImportResult cr;
        m = measured([&] { cr = ImportRows(*db, c); });
        if (!cr.ok) {
            std::fprintf(stderr, "customer import %s\n", qPrintable(cr.error));
            return 1;
        }
    }
    std::printf("%.6f %.1f\n", m.seconds, m.peakMb);
    return 0;
}

void measure(const char *engine, Db &db, const QString &dir, int sales, int postal, int customers, const FloorTarget &target)
{
    QElapsedTimer t;
    t.start();
    fillSales(db, sales);
    const QString out = dir + QStringLiteral("/sales.csv");
    const QString floorOut = dir + QStringLiteral("/floor.csv");
    ExportRequest r;
    r.kind = QStringLiteral("売上伝票");
    r.start = QDate(2000, 1, 1);
    r.end = QDate(2100, 1, 1);
    r.fields = LoadFieldNames(*FindExportKind(r.kind));
    r.fileName = out;
    // The export and its floor in alternating turns, the best of three of each counting; the floor's
    // PostgreSQL connection opened before.
    std::unique_ptr<floors::PgReader> pg;
    if (!db.isSqlite())
        pg = std::make_unique<floors::PgReader>(db);
    ExportResult e;
    qint64 exportFloorRows = 0;
    const TurnTimes exportTimes = BestOfAlternatingTurns([&] { e = WriteExportFile(db, r); },
                                                         [&] { exportFloorRows = plainExport(db, pg.get(), r.fields, r.start, r.end, floorOut); });
    pg.reset();
    if (e.outcome != ExportOutcome::Written || e.rows != sales || exportFloorRows != e.rows)
        std::fprintf(stderr, "%s: export wrote %lld rows, the floor %lld\n", engine, qlonglong(e.rows), qlonglong(exportFloorRows));
    const qint64 differs = firstDifferentLine(out, floorOut);
    if (differs)
        std::fprintf(stderr, "%s: the floor's export file differs from the program's at line %lld\n", engine, differs);
    line(engine, "export sales lines", exportTimes.program, exportTimes.floor);
    std::printf("%-10s %-30s %9.1f MB, %s\n", engine, "  file size", double(QFile(out).size()) / 1e6,
                differs ? "NOT the floor's file" : "line by line the floor's file");

    // The postal list and the customer file: floor and import in turns, three times, the best
    // time of each; every import's rows are compared with the floor's.
    const QString zip = dir + QStringLiteral("/KEN_ALL.CSV");
    writeBytes(zip, postalFile(postal));
    double floorZip = 0;
    double zipped = 0;
    // Each side starts from an empty dictionary: floor, import; import, floor; floor, import.
    for (int turn = 0; turn < Turns; ++turn) {
        qint64 floorZipRows = 0, zipRowCount = 0;
        QByteArray floorZipDigest, zipDigest;
        for (int part = 0; part < 2; ++part) {
            db.exec(QStringLiteral("DELETE FROM ZipDic"));
            if ((turn + part) % 2 == 0) {
                t.restart();
                if (target.sqliteFile.isEmpty())
                    postgresPostalFloor(target.conninfo, zip);
                else
                    sqlitePostalFloor(target.sqliteFile, zip);
                const double floorTurn = seconds(t);
                floorZip = turn == 0 ? floorTurn : std::min(floorZip, floorTurn);
                floorZipDigest = zipRows(db, &floorZipRows);
            } else {
                t.restart();
                ImportRequest z;
                z.target = ImportTarget::ZipDic;
                z.fileName = zip;
                const ImportResult zr = ImportRows(db, z);
                const double importTurn = seconds(t);
                zipped = turn == 0 ? importTurn : std::min(zipped, importTurn);
                if (!zr.ok || zr.stored != postal)
                    std::fprintf(stderr, "%s: postal import %s\n", engine, qPrintable(zr.error));
                zipDigest = zipRows(db, &zipRowCount);
            }
        }
        if (zipDigest != floorZipDigest || zipRowCount != floorZipRows)
            std::fprintf(stderr, "%s: the floor's postal rows (%lld) and the import's (%lld) differ\n", engine,
                         qlonglong(floorZipRows), qlonglong(zipRowCount));
    }
    line(engine, "import postal list", zipped, floorZip);

    const QString cust = dir + QStringLiteral("/customers.csv");
    writeCustomerFile(cust, customers);
    std::printf("%-10s %-30s %9.1f MB\n", engine, "  customer file", double(QFile(cust).size()) / 1e6);
    const QByteArray stamp = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
    Measured floor;
    Measured program;
    bool same = true;
    qint64 programRows = 0;
    // Floor, import; import, floor; floor, import: each from an empty register.
    for (int turn = 0; turn < Turns; ++turn) {
        qint64 floorRows = 0;
        QByteArray floorDigest, programDigest;
        for (int part = 0; part < 2; ++part) {
            emptyCustomers(db);
            if ((turn + part) % 2 == 0) {
                floor = best(floor, runPhase("floor", target, cust, stamp), turn);
                floorDigest = customerRows(db, &floorRows);
            } else {
                program = best(program, runPhase("import", target, cust, stamp), turn);
                programDigest = customerRows(db, &programRows);
            }
        }
        if (programRows != customers || floorRows != customers || programDigest != floorDigest) {
            std::fprintf(stderr, "%s: the floor's rows (%lld) and the import's (%lld) differ\n", engine,
                         qlonglong(floorRows), qlonglong(programRows));
            same = false;
        }
    }
    if (same)
        std::printf("%-10s %-30s %lld rows, the same\n", engine, "  floor and import", qlonglong(programRows));
    lineWithMemory(engine, "import customers", program, floor);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 7 && std::strcmp(argv[1], "--phase") == 0)
        return phaseMain(app.arguments().mid(2));
    const int sales = argc > 1 ? std::atoi(argv[1]) : 500000;
    const int postal = argc > 2 ? std::atoi(argv[2]) : 124000;
    const int customers = argc > 3 ? std::atoi(argv[3]) : 660000;
    QTemporaryDir dir;
    {
        auto db = Db::openFolder(dir.path(), SqliteOptions{true});
        CreateOrUpgradeDatabase(*db);
        measure("SQLite", *db, dir.path(), sales, postal, customers, {dir.filePath(QStringLiteral("mensalto.db")), {}});
    }
    if (const auto server = BenchPostgresServer()) {
        BenchPostgresDatabase pg(*server);
        measure("PostgreSQL", *pg.openWithSchema(), dir.path(), sales, postal, customers,
                {{}, pg.params().toConnInfo(true).toUtf8()});
    }
    return 0;
}
