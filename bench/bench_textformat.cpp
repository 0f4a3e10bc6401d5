// The report column formatter: the cells of N report rows of the usual shapes (a name cut and padded
// in code page 932 bytes, amounts with thousands commas, quantities with decimals, page counters),
// formatted through Fmt and through a floor that writes each cell by code of its own shape (no
// pattern read), checked to write every cell of every row the same.
// Usage: bench_textformat [N]   (default 1,000,000 rows)

#include "Turns.h"
#include "common/Currency.h"
#include "common/TextFormat.h"

#include <QElapsedTimer>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace {

struct Row {
    QString name;
    QString unit;
    double quantity;
    Currency amount;
    qint64 code;
};

Row rowAt(int i)
{
    static const QString names[] = {QStringLiteral("日替わり定食（ご飯大盛り・味噌汁付き）"), QStringLiteral("生ビール（中）"),
                                    QStringLiteral("ｶﾞｰﾘｯｸﾄｰｽﾄ"), QStringLiteral("Coffee & Cake Set"),
                                    QStringLiteral("株式会社山田商店　本店営業部")};
    static const QString units[] = {QStringLiteral("人前"), QStringLiteral("杯"), QStringLiteral("kg"), QStringLiteral("ｹｰｽ")};
    return {names[i % 5], units[i % 4], (i % 97) * 0.25 + 0.125, Currency::fromRaw(qint64(i) * 1234567 % 100000000000LL - 3000000000LL),
            qint64(i)};
}

volatile qsizetype sink = 0;

double viaFormatter(int n)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        const Row r = rowAt(i);
        QString a = Fmt(u"%-40.40s", r.name);
        QString b = Fmt(u"%13.0n", r.amount);
        QString c = Fmt(u"%7.1n", r.quantity);
        QString d = Fmt(u"%6s %-4.4s", QString::number(r.quantity), r.unit);
        QString e = Fmt(u"Page:%3d/%3d", int(r.code % 999), 999);
        QString f = Fmt(u"%-40.40s %5s  %-6.6s %9.0n %11.0n", r.name, r.unit, r.unit, r.amount, r.amount);
        sink = sink + a.size() + b.size() + c.size() + d.size() + e.size() + f.size();
    }
    return timer.nsecsElapsed() / 1e9;
}

// The floor: each of the six cells written by code of its own shape straight into a buffer of
// UTF-16 units, one QString made of it: texts measured in code page 932 bytes (a full-width
// character two, a half-width katakana or ASCII one, never split), amounts with thousands commas,
// rounded half away from zero.
class Cell {
public:
    QString take() const { return QString(reinterpret_cast<const QChar *>(m_text), m_size); }

    void ascii(const char *text)
    {
        while (*text)
            m_text[m_size++] = char16_t(*text++);
    }
    void blanks(int count)
    {
        for (int i = 0; i < count; ++i)
            m_text[m_size++] = u' ';
    }
    // text in width bytes, cut at `cut` bytes (none when negative), on the left or on the right.
    void text(const QString &text, int width, int cut, bool left)
    {
        const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
        const qsizetype n = text.size();
        int bytes = 0;
        qsizetype keep = 0;
        while (keep < n) {
            const char16_t u = p[keep];
            const bool pair = u >= 0xD800 && u <= 0xDBFF && keep + 1 < n && p[keep + 1] >= 0xDC00 && p[keep + 1] <= 0xDFFF;
            const int b = u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F) ? 1 : 2;
            if (cut >= 0 && bytes + b > cut)
                break;
            bytes += b;
            keep += pair ? 2 : 1;
        }
        if (!left)
            blanks(width - bytes);
        std::memcpy(m_text + m_size, p, size_t(keep) * sizeof(char16_t));
        m_size += int(keep);
        if (left)
            blanks(width - bytes);
    }
    // A whole number (its magnitude and sign) with thousands commas, right-justified in width.
    void grouped(quint64 magnitude, bool negative, int width, int decimals = 0, int fraction = 0)
    {
        char digits[24];
        const int count = int(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
        const int length = (negative ? 1 : 0) + count + (count - 1) / 3 + (decimals ? decimals + 1 : 0);
        blanks(width - length);
        if (negative)
            m_text[m_size++] = u'-';
        for (int i = 0; i < count; ++i) {
            if (i > 0 && (count - i) % 3 == 0)
                m_text[m_size++] = u',';
            m_text[m_size++] = char16_t(digits[i]);
        }
        if (decimals) {
            m_text[m_size++] = u'.';
            for (int i = decimals - 1, f = fraction; i >= 0; --i, f /= 10)
                m_text[m_size + i] = char16_t(u'0' + f % 10);
            m_size += decimals;
        }
    }
    // Money in whole yen, rounded half away from zero.
    void yen(Currency amount, int width)
    {
        const qint64 raw = amount.raw();
        const quint64 magnitude = raw < 0 ? 0ULL - quint64(raw) : quint64(raw);
        const quint64 whole = (magnitude + quint64(Currency::Scale / 2)) / quint64(Currency::Scale);
        grouped(whole, raw < 0 && whole != 0, width);
    }
    // A quantity with one decimal, rounded half away from zero.
    void tenths(double value, int width)
    {
        const quint64 count = quint64(std::llround(std::fabs(value) * 10));
        grouped(count / 10, value < 0 && count != 0, width, 1, int(count % 10));
    }
    void number(int value, int width)
    {
        char digits[16];
        const int count = int(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
        blanks(width - count);
        for (int i = 0; i < count; ++i)
            m_text[m_size++] = char16_t(digits[i]);
    }

private:
    char16_t m_text[256];
    int m_size = 0;
};

struct Cells {
    QString a, b, c, d, e, f;
};

Cells floorCells(const Row &r)
{
    Cells out;
    Cell a;
    a.text(r.name, 40, 40, true);
    out.a = a.take();
    Cell b;
    b.yen(r.amount, 13);
    out.b = b.take();
    Cell c;
    c.tenths(r.quantity, 7);
    out.c = c.take();
    Cell d;
    d.text(QString::number(r.quantity), 6, -1, false);
    d.ascii(" ");
    d.text(r.unit, 4, 4, true);
    out.d = d.take();
    Cell e;
    e.ascii("Page:");
    e.number(int(r.code % 999), 3);
    e.ascii("/");
    e.number(999, 3);
    out.e = e.take();
    Cell f;
    f.text(r.name, 40, 40, true);
    f.ascii(" ");
    f.text(r.unit, 5, -1, false);
    f.ascii("  ");
    f.text(r.unit, 6, 6, true);
    f.ascii(" ");
    f.yen(r.amount, 9);
    f.ascii(" ");
    f.yen(r.amount, 11);
    out.f = f.take();
    return out;
}

double viaFloor(int n)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        const Cells c = floorCells(rowAt(i));
        sink = sink + c.a.size() + c.b.size() + c.c.size() + c.d.size() + c.e.size() + c.f.size();
    }
    return timer.nsecsElapsed() / 1e9;
}

// The rows (of the first n) whose cells the floor writes otherwise than the formatter.
int differingRows(int n)
{
    int differing = 0;
    for (int i = 0; i < n; ++i) {
        const Row r = rowAt(i);
        const Cells c = floorCells(r);
        if (c.a != Fmt(u"%-40.40s", r.name) || c.b != Fmt(u"%13.0n", r.amount) || c.c != Fmt(u"%7.1n", r.quantity) ||
            c.d != Fmt(u"%6s %-4.4s", QString::number(r.quantity), r.unit) || c.e != Fmt(u"Page:%3d/%3d", int(r.code % 999), 999) ||
            c.f != Fmt(u"%-40.40s %5s  %-6.6s %9.0n %11.0n", r.name, r.unit, r.unit, r.amount, r.amount))
            ++differing;
    }
    return differing;
}

} // namespace

int main(int argc, char *argv[])
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // Every row checked (which also warms both up).
    if (const int differing = differingRows(n))
        std::fprintf(stderr, "the floor writes %d of %d rows otherwise than the formatter\n", differing, n);
    // The two in alternating turns, the best of three of each counting.
    const TurnTimes best = BestOfAlternatingTurns([&] { return viaFormatter(n); }, [&] { return viaFloor(n); });
    const double fmt = best.program, floor = best.floor;
    const int cells = 10; // cells per row in both loops
    std::printf("rows %d (%d cells)  formatter %.3f s (%.0f ns/cell)  floor %.3f s (%.0f ns/cell)  ratio %.2f\n", n,
                n * cells, fmt, fmt * 1e9 / (double(n) * cells), floor, floor * 1e9 / (double(n) * cells), fmt / floor);
    return 0;
}
