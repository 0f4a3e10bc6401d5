#pragma once

#include "common/Currency.h"
#include "common/StockArithmetic.h"

#include <QDate>
#include <QHash>

class Db;

// The total average of the stock-take's valuation, and what a data clear keeps of the purchases
// it deletes (AdjuKuri) so that the average comes out after the clear as it did before.

// The received purchase lines of a food as the total average counts them: the quantities in
// purchase units, summed as the decimals they were typed as, and the amounts at the net price (each
// line's to the ten-thousandth). A discount (IsPurchaseDiscount: a price below zero, whatever the
// quantity) changes the amount and adds no quantity; a return (a quantity below zero at a price of
// zero or more) takes both.
struct ReceivedSum {
    DecimalSum quantity;
    Currency amount;
};
void AddReceivedLine(ReceivedSum &sum, double quantity, const Currency &price, const Currency &netPrice);
// The received purchase lines (Kenpin) of every food dated after `after` (no lower bound when
// invalid) up to `upTo`, whatever the state of their slip. Raises DbError.
QHash<int, ReceivedSum> ReceivedPurchaseSums(Db &db, const QDate &after, const QDate &upTo);

// What a data clear keeps of the purchases it deletes (table AdjuKuri): per food the received
// quantity and amount after the stock-take it keeps (the last one up to its date; none: all of
// them) up to its date, so that a later total-average valuation opened by that stock-take comes out
// as it did before the clear. Runs in the clear's transaction before the purchases go, while
// DelDate still holds the previous clear's date: figures an earlier clear kept after the same
// stock-take are carried on. Raises DbError.
void KeepClearedReceivedPurchases(Db &db, const QDate &clearUpTo);
// The figures kept by the clear up to delDate after the stock-take stockTakeId (0: none); nothing
// for any other clear or stock-take, or in a database without the table. A kept quantity is read as
// the decimal of at most 15 significant digits its stored double stands for: the exact sum as
// written, and a sum of an earlier build (added in doubles) without the noise of that addition.
// Raises DbError.
QHash<int, ReceivedSum> ClearedReceivedPurchases(Db &db, qint64 stockTakeId, const QDate &delDate);

// The total-average price per purchase unit of each food at `date`: (the counted stock of the
// latest earlier stock-take x its price + the received purchase lines after that stock-take up to
// the date) / (that stock + those quantities), the exact amount over the exact quantity, rounded
// once to the ten-thousandth: no part of the amount is rounded before the division, and the
// quantities are summed as the decimals they are, so that no grouping of the sums (a data clear's
// kept figures among them) moves the result. Without an earlier stock-take
// every received purchase up to the date counts, with no opening stock. The lines a data clear
// deleted in that period count through what it kept of them. A food whose divisor is 0 has none.
// Raises DbError.
QHash<int, Currency> TotalAveragePrices(Db &db, const QDate &date);
