/*
 * Finds the consumption-tax rate for a class and a date, and uses it to move amounts between their
 * net and gross sides. The amount functions ask ratePercent first, scale with one mulDiv, then
 * round through RoundCurrByMode. SplitNetGross builds on AddTax and RemoveTax, and PickUnitPrice
 * on SplitNetGross. The one thing kept between calls is the calendar's tax date, so they may come
 * in any order.
 */
#include "common/Tax.h"

#include "common/Rounding.h"

namespace {

bool roundsToYen(int mode)
{
    return mode == 0 || mode == 1 || mode == 2;
}

} // namespace

QDate TaxCalendar::defaultTaxDate()
{
    return QDate(2019, 10, 1);
}

int TaxCalendar::ratePercent(QStringView kind, QDate date) const
{
    if (!date.isValid())
        return 0;
    // The two fixed periods are tried before the tax date, so a calendar whose tax date falls
    // inside them still gives 3 or 5 there.
    if (date >= QDate(1987, 4, 1) && date <= QDate(1997, 3, 31))
        return 3;
    if (date >= QDate(1997, 4, 1) && date <= QDate(2014, 3, 31))
        return 5;
    // With the default tax date, 2019-09-30 gives 8 and 1980-01-01 gives 0; dates from 1987-04-01
    // to 2014-03-31 have already returned.
    if (date < m_taxDate)
        return date >= QDate(2014, 4, 1) ? 8 : 0;
    if (kind == QStringView(TaxClassStandard))
        return 10;
    if (kind == QStringView(TaxClassReduced))
        return 8;
    return 0;
}

bool IsReducedRate(const TaxCalendar &calendar, QStringView kind, QDate date)
{
    return IsNewTaxPeriod(calendar, date) && kind == QStringView(TaxClassReduced);
}

bool IsNewTaxPeriod(const TaxCalendar &calendar, QDate date)
{
    return date.isValid() && date >= calendar.taxDate();
}

Currency AddTax(const TaxCalendar &calendar, QStringView kind, int mode, Currency amount, QDate date)
{
    const int r = calendar.ratePercent(kind, date);
    Currency result = r > 0 ? amount.mulDiv(100 + r, 100) : amount;
    return roundsToYen(mode) ? RoundCurrByMode(mode, 0, result) : result;
}

Currency RemoveTax(const TaxCalendar &calendar, QStringView kind, int mode, Currency amount, QDate date)
{
    const int r = calendar.ratePercent(kind, date);
    // Gross 1000 at 8 % becomes 1000 x 100 / 108 = 925.9259 before any rounding to yen.
    Currency result = r > 0 ? amount.mulDiv(100, 100 + r) : amount;
    return roundsToYen(mode) ? RoundCurrByMode(mode, 0, result) : result;
}

Currency TaxOnNet(const TaxCalendar &calendar, QStringView kind, int mode, Currency amount, QDate date)
{
    const int r = calendar.ratePercent(kind, date);
    return RoundCurrByMode(mode, 0, r > 0 ? amount.mulDiv(r, 100) : Currency());
}

Currency TaxInGross(const TaxCalendar &calendar, QStringView kind, int mode, Currency amount, QDate date)
{
    const int r = calendar.ratePercent(kind, date);
    // Gross 1100 at 10 % contains 1100 x 10 / 110 = 100.
    return RoundCurrByMode(mode, 0, r > 0 ? amount.mulDiv(r, 100 + r) : Currency());
}

GrossNet SplitNetGross(const TaxCalendar &calendar, QStringView kind, bool amountIsGross, int mode, Currency amount,
                       QDate date)
{
    if (amountIsGross)
        return {amount, RemoveTax(calendar, kind, mode, amount, date)};
    return {AddTax(calendar, kind, mode, amount, date), amount};
}

Currency PickUnitPrice(const TaxCalendar &calendar, int priceType, int mode, QStringView kind, QDate date,
                       bool priceIsGross, Currency price, Currency lastPrice, Currency avgPrice)
{
    // Runs only where a case falls back to it; a last or average price is returned as passed in,
    // with no tax taken out.
    const auto standard = [&] { return SplitNetGross(calendar, kind, priceIsGross, mode, price, date).net; };
    switch (priceType) {
    case StockValuation::Standard:
        return standard();
    case StockValuation::Last:
        return !lastPrice.isZero() ? lastPrice : standard();
    case StockValuation::Average:
        if (!avgPrice.isZero())
            return avgPrice;
        return !lastPrice.isZero() ? lastPrice : standard();
    default:
        return Currency();
    }
}
