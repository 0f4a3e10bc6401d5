// The report column formatter: the cells of N report rows of the usual shapes (a name cut and padded
// in code page 932 bytes, amounts with thousands commas, quantities with decimals, page counters),
// formatted through Fmt and through the plainest route of the same work (snprintf on UTF-8 bytes,
// which neither counts code page 932 widths nor avoids splitting a character).
// Usage: bench_textformat [N]   (default 1,000,000 rows)

#include "Turns.h"
#include "common/Currency.h"
#include "common/TextFormat.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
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

double viaSnprintf(int n)
{
    QElapsedTimer timer;
    timer.start();
    char buf[256];
    for (int i = 0; i < n; ++i) {
        const Row r = rowAt(i);
        const QByteArray name = r.name.toUtf8();
        const QByteArray unit = r.unit.toUtf8();
        const double amount = r.amount.toDouble();
        qsizetype total = 0;
        total += QString::fromUtf8(buf, std::snprintf(buf, sizeof buf, "%-40.40s", name.constData())).size();
        total += QString::fromUtf8(buf, std::snprintf(buf, sizeof buf, "%13.0f", amount)).size();
        total += QString::fromUtf8(buf, std::snprintf(buf, sizeof buf, "%7.1f", r.quantity)).size();
        total += QString::fromUtf8(buf, std::snprintf(buf, sizeof buf, "%6g %-4.4s", r.quantity, unit.constData())).size();
        total += QString::fromUtf8(buf, std::snprintf(buf, sizeof buf, "Page:%3d/%3d", int(r.code % 999), 999)).size();
        total += QString::fromUtf8(buf, std::snprintf(buf, sizeof buf, "%-40.40s %5s  %-6.6s %9.0f %11.0f", name.constData(),
                                                      unit.constData(), unit.constData(), amount, amount))
                     .size();
        sink = sink + total;
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    viaFormatter(n / 20 + 1); // warm up
    // The two in alternating turns, the best of three of each counting.
    const TurnTimes best = BestOfAlternatingTurns([&] { return viaFormatter(n); }, [&] { return viaSnprintf(n); });
    const double fmt = best.program, floor = best.floor;
    const int cells = 10; // cells per row in both loops
    std::printf("rows %d (%d cells)  formatter %.3f s (%.0f ns/cell)  snprintf floor %.3f s (%.0f ns/cell)  ratio %.2f\n", n,
                n * cells, fmt, fmt * 1e9 / (double(n) * cells), floor, floor * 1e9 / (double(n) * cells), fmt / floor);
    return 0;
}
