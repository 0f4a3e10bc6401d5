/*
 * Tries each line's money arithmetic in list order and turns the first CurrencyOverflow into a
 * warning and a false result.
 */
#include "ledger/LineFigures.h"

#include "common/Messages.h"

#include <cmath>

namespace {

bool refuse(int row, const QString &column)
{
    ShowWarning(QStringLiteral("%1行目の%2が範囲外です。").arg(row).arg(column));
    return false;
}

} // namespace

bool LineFiguresHold(const QList<TradeLineFigures> &lines)
{
    Currency sum;
    for (const TradeLineFigures &l : lines) {
        try {
            Currency::fromDouble(l.quantity); // a quantity is kept to four decimals as money is
        } catch (const CurrencyOverflow &) {
            return refuse(l.itemNo, QStringLiteral("数量"));
        }
        try {
            // The product is discarded: only its overflow counts, and it isn't compared with
            // l.amount.
            l.price.times(l.quantity);
        } catch (const CurrencyOverflow &) {
            return refuse(l.itemNo, QStringLiteral("金額"));
        }
        try {
            // Amounts that fit singly can overflow together, so the row named is where the running
            // sum fails.
            sum += l.amount;
        } catch (const CurrencyOverflow &) {
            return refuse(l.itemNo, QStringLiteral("金額"));
        }
    }
    return true;
}
