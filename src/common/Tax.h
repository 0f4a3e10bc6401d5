#pragma once

#include "common/Currency.h"

#include <QDate>
#include <QStringView>


// Taxation classes (`TTaxClass`, the text of `Taxation` in foods, goods and slip lines). Only the
// first two are compared; every other text, the empty one included, is untaxed from the tax date on.
inline constexpr char16_t TaxClassStandard[] = u"課税";
inline constexpr char16_t TaxClassReduced[] = u"軽８％";
inline constexpr char16_t TaxClassExempt[] = u"非課税";

// The consumption-tax rates by date, around the company's tax-change date `FoundInfo.TaxDate`:
//   1987-04-01 .. 1997-03-31   3 % for every class
//   1997-04-01 .. 2014-03-31   5 % for every class
//   2014-04-01 .. TaxDate - 1  8 % for every class
//   before TaxDate otherwise   no tax
//   from TaxDate               10 % "課税", 8 % "軽８％", no tax for any other class
// The rules are tried in this order; the first that holds decides. An invalid (empty) date has no
// tax. Build one calendar from the company row and pass it to every call.
class TaxCalendar {
public:
    // The schema's default tax-change date, 2019-10-01.
    static QDate defaultTaxDate();

    TaxCalendar() : m_taxDate(defaultTaxDate()) {}
    // An invalid date stands for the default.
    explicit TaxCalendar(QDate taxDate) : m_taxDate(taxDate.isValid() ? taxDate : defaultTaxDate()) {}

    QDate taxDate() const { return m_taxDate; }
    // The rate of a class on a date in percent; 0 when no tax applies.
    int ratePercent(QStringView kind, QDate date) const;

private:
    QDate m_taxDate;
};

// True when date is on or after the tax date and kind is "軽８％".
bool IsReducedRate(const TaxCalendar &calendar, QStringView kind, QDate date);
// True when date is on or after the tax date (the 10 % / reduced 8 % period).
bool IsNewTaxPeriod(const TaxCalendar &calendar, QDate date);

// The tax-inclusive amount of a tax-exclusive one: amount x (100 + r) / 100 to the nearest
// ten-thousandth (halves to even), then to whole yen by RoundCurrByMode when mode is 0, 1 or 2
// (also when no tax applies); any other mode keeps the four decimals. Raises CurrencyOverflow when
// the result is out of range.
Currency AddTax(const TaxCalendar &calendar, QStringView kind, int mode, Currency amount, QDate date);
// The tax-exclusive amount of a tax-inclusive one: amount x 100 / (100 + r), rounded as AddTax.
Currency RemoveTax(const TaxCalendar &calendar, QStringView kind, int mode, Currency amount, QDate date);
// The tax to add to a tax-exclusive amount: amount x r / 100 to the nearest ten-thousandth, then
// RoundCurrByMode(mode, 0) for every mode (so -1 and 5 keep the decimals); 0 when no tax applies.
Currency TaxOnNet(const TaxCalendar &calendar, QStringView kind, int mode, Currency amount, QDate date);
// The tax contained in a tax-inclusive amount: amount x r / (100 + r), rounded as TaxOnNet.
Currency TaxInGross(const TaxCalendar &calendar, QStringView kind, int mode, Currency amount, QDate date);

struct GrossNet {
    Currency gross;
    Currency net;
};
// Both sides of an amount: with amountIsGross (the item's price-includes-tax flag) gross is the
// amount and net its RemoveTax; otherwise net is the amount and gross its AddTax.
GrossNet SplitNetGross(const TaxCalendar &calendar, QStringView kind, bool amountIsGross, int mode, Currency amount,
                       QDate date);

// Stock valuation kinds (`TStockValuation`) for PickUnitPrice.
namespace StockValuation {
inline constexpr int Standard = 0;
inline constexpr int Last = 1;
inline constexpr int Average = 2;
} // namespace StockValuation

// The unit price to value stock with. S = the net of price (SplitNetGross with kind, priceIsGross,
// mode and date). Price type 0 gives S; 1 the last price, or S when it is 0; 2 the average price,
// else the last price, else S (0 meaning "not available"); any other type gives 0.
Currency PickUnitPrice(const TaxCalendar &calendar, int priceType, int mode, QStringView kind, QDate date,
                       bool priceIsGross, Currency price, Currency lastPrice, Currency avgPrice);
