#include "stock/TotalAverage.h"

#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/SlipNumbers.h"
#include "purchasing/PurchaseRows.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

const QString ClearedPurchasesTable = QStringLiteral("AdjuKuri");

} // namespace

void AddReceivedLine(ReceivedSum &sum, double quantity, const Currency &price, const Currency &netPrice)
{
    sum.amount += netPrice.times(quantity);
    // A discount brings in no goods, nor takes any out when taken back: it changes what the goods
    // cost, not how many there are. A return takes its goods out.
    if (!IsPurchaseDiscount(price, netPrice))
        sum.quantity.add(quantity);
}

QHash<int, ReceivedSum> ReceivedPurchaseSums(Db &db, const QDate &after, const QDate &upTo)
{
    // Received lines only, whatever the state of their slip.
    DbQuery q(db, after.isValid()
                      ? QStringLiteral("SELECT D.FoodsID, D.Number, D.Price, D.JunPrice FROM SireDetl D JOIN SireMast M ON D.ID = M.ID "
                                       "WHERE D.Kenpin = 1 AND D.FoodsID > 0 AND M.SiireDate <= ? AND M.SiireDate > ?")
                      : QStringLiteral("SELECT D.FoodsID, D.Number, D.Price, D.JunPrice FROM SireDetl D JOIN SireMast M ON D.ID = M.ID "
                                       "WHERE D.Kenpin = 1 AND D.FoodsID > 0 AND M.SiireDate <= ?"));
    q.bind(0, upTo);
    if (after.isValid())
        q.bind(1, after);
    q.exec();
    QHash<int, ReceivedSum> sums;
    while (q.next())
        AddReceivedLine(sums[q.integer(0)], q.real(1), q.money(2), q.money(3));
    return sums;
}

namespace {

// A kept quantity as stored: the double nearest to the decimal of at most 15 significant digits
// that it stands for (every such decimal comes back from its double so).
double keptQuantity(double stored)
{
    if (!std::isfinite(stored) || stored == 0)
        return stored;
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", stored);
    return std::strtod(text, nullptr);
}

} // namespace

QHash<int, ReceivedSum> ClearedReceivedPurchases(Db &db, qint64 stockTakeId, const QDate &delDate)
{
    QHash<int, ReceivedSum> sums;
    if (!delDate.isValid() || !db.tableExists(ClearedPurchasesTable))
        return sums;
    DbQuery q(db, QStringLiteral("SELECT FoodsID, SireNumber, SireTotal FROM AdjuKuri WHERE AdjuID = ? AND DelDate = ?"));
    q.bind(0, stockTakeId).bind(1, delDate).exec();
    while (q.next()) {
        ReceivedSum &s = sums[q.integer(0)];
        s.quantity.add(keptQuantity(q.real(1)));
        s.amount += q.money(2);
    }
    return sums;
}

namespace {

// The ID and date of the latest stock-take dated `comparison` ("<" or "<=") the date; 0 and no date
// where there is none.
std::pair<qint64, QDate> LastStockTake(Db &db, const QString &comparison, const QDate &date)
{
    DbQuery q(db, QStringLiteral("SELECT ID, AdjuDate FROM AdjuMast WHERE AdjuDate %1 ? ORDER BY AdjuDate DESC, ID DESC LIMIT 1")
                      .arg(comparison));
    q.bind(0, date);
    if (!q.first())
        return {0, QDate()};
    return {q.int64(0), q.date(1)};
}

void AddSums(QHash<int, ReceivedSum> &sums, const QHash<int, ReceivedSum> &more)
{
    for (auto it = more.cbegin(); it != more.cend(); ++it) {
        ReceivedSum &s = sums[it.key()];
        s.quantity.add(it->quantity);
        s.amount += it->amount;
    }
}

} // namespace

void KeepClearedReceivedPurchases(Db &db, const QDate &clearUpTo)
{
    // The stock-take the clear keeps: the last one up to the date.
    const auto [keptId, keptDate] = LastStockTake(db, QStringLiteral("<="), clearUpTo);
    QHash<int, ReceivedSum> sums = ReceivedPurchaseSums(db, keptDate, clearUpTo);
    // An earlier clear after the same stock-take kept what it deleted: carried on with the rest.
    AddSums(sums, ClearedReceivedPurchases(db, keptId, LoadDelDate(db)));
    DbQuery(db, QStringLiteral("DELETE FROM AdjuKuri")).exec();
    QList<int> foods = sums.keys();
    std::sort(foods.begin(), foods.end());
    DbQuery insert(db, QStringLiteral("INSERT INTO AdjuKuri (AdjuID, DelDate, FoodsID, SireNumber, SireTotal) VALUES (?, ?, ?, ?, ?)"));
    for (int food : foods) {
        const ReceivedSum &s = sums.value(food);
        if (s.quantity.isZero() && s.amount.isZero())
            continue;
        insert.bind(0, keptId).bind(1, clearUpTo).bind(2, food).bind(3, s.quantity.toDouble()).bind(4, s.amount).exec();
    }
}

QHash<int, Currency> TotalAveragePrices(Db &db, const QDate &date)
{
    struct Sums {
        DecimalSum quantity;
        DecimalSum amount;
    };
    QHash<int, Sums> sums;
    const auto addReceived = [&sums](const QHash<int, ReceivedSum> &received) {
        for (auto it = received.cbegin(); it != received.cend(); ++it) {
            Sums &s = sums[it.key()];
            s.quantity.add(it->quantity);
            s.amount.add(it->amount);
        }
    };
    const auto [previousId, previousDate] = LastStockTake(db, QStringLiteral("<"), date);
    if (previousId > 0) {
        DbQuery q(db, QStringLiteral("SELECT FoodsID, Zaiko, CostPrice FROM AdjuDetl WHERE ID = ? AND FoodsID > 0"));
        q.bind(0, previousId).exec();
        while (q.next()) {
            Sums &s = sums[q.integer(0)];
            // The count as the decimal it stands for, its value exactly: 85.101 g of a 1000 g bag
            // at 1980 are worth 168.49998, which rounded to 168.5 would lift the average off 1980.
            s.quantity.add(q.real(1));
            s.amount.addProduct(q.money(2), q.real(1));
        }
    }
    addReceived(ReceivedPurchaseSums(db, previousDate, date));
    // The received lines a data clear deleted after the stock-take it kept, up to its date, count
    // as they did before it: they belong to this period when that stock-take opens it.
    const QDate delDate = LoadDelDate(db);
    if (delDate.isValid() && date > delDate)
        addReceived(ClearedReceivedPurchases(db, previousId, delDate));
    QHash<int, Currency> out;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        if (it->quantity.isZero())
            continue;
        out.insert(it.key(), DecimalSum::quotient(it->amount, it->quantity));
    }
    return out;
}
