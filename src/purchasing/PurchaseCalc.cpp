/*
 * Computes the amounts, tax and totals of a purchase slip and converts food prices between
 * tax-included and net. CalcPurchaseSlip is the core, and RecalcPurchaseSlip wraps it for the
 * window by turning number errors into a warning. When the tax mode changes,
 * AskPurchaseRepriceOnTaxChange asks the user; on Yes the prices are to be renewed with
 * RepriceLines and the slip then calculated again. Functions that change lines work on a copy and
 * hand it back at the end.
 */
#include "purchasing/PurchaseCalc.h"

#include "common/Errors.h"
#include "common/Messages.h"
#include "common/Rounding.h"

#include <cmath>

namespace {

const QString StandardClass = QString::fromUtf16(TaxClassStandard);
const QString ReducedClass = QString::fromUtf16(TaxClassReduced);
const QString ExemptClass = QString::fromUtf16(TaxClassExempt);

enum class Base { Standard, Reduced, Other };

// Picks the tax base of a line. The fallback differs by period: an unknown class counts as Other
// from the tax-change date on but as Standard before it, so moving the closing date across that
// day can move an amount to another base.
Base baseOf(const PurchaseTaxContext &context, const QString &taxation)
{
    if (IsNewTaxPeriod(context.calendar, context.closingDate)) {
        if (taxation == StandardClass)
            return Base::Standard;
        if (taxation == ReducedClass)
            return Base::Reduced;
        return Base::Other;
    }
    return taxation == ExemptClass ? Base::Other : Base::Standard;
}

} // namespace

PurchaseTotals CalcPurchaseSlip(QList<SireDetlRow> &lines, const PurchaseTaxContext &context)
{
    // Figures go into this copy, and lines is replaced after the last step that can throw; an
    // exception midway therefore leaves the caller's rows untouched.
    QList<SireDetlRow> out = lines;
    PurchaseTotals t;
    double quantitySum = 0;
    for (SireDetlRow &line : out) {
        if (!line.isFoodLine())
            continue;
        const double q = line.Number;
        // NaN or infinity is stopped before it reaches the Currency multiplication.
        if (!std::isfinite(q))
            throw InvalidFloatOperation();
        const Currency amount = RoundCurrByMode(context.rounding, 0, line.Price.times(q));
        line.SubTotal = amount;
        t.SumTotal += amount;
        // Returns and discounts are parts of SumTotal, not further deductions. A line can count in
        // both: price -100 with quantity -2 gives an amount of 200, which is added to Henpin and
        // to Waribiki.
        line.Henpin = q < 0 ? amount : Currency();
        t.Henpin += line.Henpin;
        line.Waribiki = line.Price < Currency() ? amount : Currency();
        t.Waribiki += line.Waribiki;
        quantitySum += q;
        switch (baseOf(context, line.Taxation)) {
        case Base::Standard: t.SumPrice1 += amount; break;
        case Base::Reduced: t.SumPrice2 += amount; break;
        case Base::Other: t.SumPrice3 += amount; break;
        }
        ++t.KNumber;
    }
    // Adding doubles leaves tiny remainders (0.1 + 0.2 gives 0.30000000000000004); rounding to
    // four places brings back 0.3.
    t.DNumber = RoundHalfTo(4, quantitySum);

    const QDate date = context.closingDate;
    switch (context.taxMode) {
    case PurchaseTaxMode::Included:
        // The tax is already inside the amounts, so Total is the plain sum. At a rate of 10 %,
        // 1,100 contains 100 of tax, and JunTotal below becomes 1,000. SumPrice3 bears no tax.
        t.Tax1 = TaxInGross(context.calendar, StandardClass, context.rounding, t.SumPrice1, date);
        t.Tax2 = TaxInGross(context.calendar, ReducedClass, context.rounding, t.SumPrice2, date);
        t.Tax = t.Tax1 + t.Tax2;
        t.Total = t.SumTotal;
        break;
    case PurchaseTaxMode::PerSlip:
        // Here the amounts are net: at 10 %, 1,000 gives 100 of tax and a Total of 1,100, and
        // JunTotal comes back to 1,000.
        t.Tax1 = TaxOnNet(context.calendar, StandardClass, context.rounding, t.SumPrice1, date);
        t.Tax2 = TaxOnNet(context.calendar, ReducedClass, context.rounding, t.SumPrice2, date);
        t.Tax = t.Tax1 + t.Tax2;
        t.Total = t.SumTotal + t.Tax;
        break;
    case PurchaseTaxMode::OnStatement:
        // Tax keeps its initial value, so JunTotal equals Total.
        t.Total = t.SumTotal;
        break;
    default:
        break;
    }
    t.JunTotal = t.Total - t.Tax;
    lines = std::move(out);
    return t;
}

// The three number errors share the path after the catch blocks; an exception of another type
// passes through to the caller.
std::optional<PurchaseTotals> RecalcPurchaseSlip(QList<SireDetlRow> &lines, const PurchaseTaxContext &context)
{
    try {
        return CalcPurchaseSlip(lines, context);
    } catch (const CurrencyOverflow &) {
    } catch (const CurrencyDivisionByZero &) {
    } catch (const InvalidFloatOperation &) {
    }
    ShowWarning(QStringLiteral("無効な数値が入力されました。"));
    return std::nullopt;
}

QString PurchaseTaxText(int taxMode, Currency tax)
{
    if (taxMode == PurchaseTaxMode::Included || taxMode == PurchaseTaxMode::PerSlip)
        return tax.toString();
    return QStringLiteral("---");
}

QString PurchaseTotalCaption(int taxMode)
{
    return taxMode == PurchaseTaxMode::Included || taxMode == PurchaseTaxMode::PerSlip ? QStringLiteral("税込金額")
                                                                                       : QStringLiteral("税抜金額");
}

QString PurchaseTaxCaption(int taxMode)
{
    return taxMode == PurchaseTaxMode::Included ? QStringLiteral("内税") : QStringLiteral("外税");
}

Currency PriceForTaxMode(const PurchaseTaxContext &context, Currency price, bool priceIncludesTax,
                         const QString &taxation)
{
    // Both the gross and the net price are worked out first, and the tax mode then picks one. At
    // 10 %, a stored price of 1,100 including tax gives 1,100 in mode 0 and 1,000 in modes 1 and
    // 2.
    const GrossNet split =
        SplitNetGross(context.calendar, taxation, priceIncludesTax, context.rounding, price, context.closingDate);
    switch (context.taxMode) {
    case PurchaseTaxMode::Included: return split.gross;
    case PurchaseTaxMode::PerSlip:
    case PurchaseTaxMode::OnStatement: return split.net;
    default: return price;
    }
}

Currency NetUnitPrice(const PurchaseTaxContext &context, Currency price, bool priceIncludesTax,
                      const QString &taxation)
{
    return SplitNetGross(context.calendar, taxation, priceIncludesTax, context.rounding, price, context.closingDate)
        .net;
}

Currency NetOfTypedPrice(const PurchaseTaxContext &context, Currency price, const QString &taxation)
{
    return NetUnitPrice(context, price, context.taxMode == PurchaseTaxMode::Included, taxation);
}

void RepriceLines(QList<SireDetlRow> &lines, const PurchaseTaxContext &context, const QHash<int, FoodPrice> &foods)
{
    QList<SireDetlRow> out = lines;
    for (SireDetlRow &line : out) {
        if (!line.isFoodLine())
            continue;
        const auto it = foods.constFind(line.FoodsID);
        if (it == foods.constEnd())
            continue;
        // Both prices start from the register, not from the line's present price, so switching
        // back and forth does not pile up rounding. SubTotal still holds the old amount until the
        // slip is calculated again.
        line.Price = PriceForTaxMode(context, it->Price, it->TaxChk, it->Taxation);
        line.JunPrice = NetUnitPrice(context, it->Price, it->TaxChk, it->Taxation);
    }
    lines = std::move(out);
}

std::optional<QString> PurchaseRepriceQuestion(int newMode, int pricingMode)
{
    // Modes 1 and 2 both hold net prices, so a change between them needs no new prices and no
    // question. A change from or to a slip without a mode asks nothing either.
    const bool newExcluded = newMode == PurchaseTaxMode::PerSlip || newMode == PurchaseTaxMode::OnStatement;
    const bool wasExcluded = pricingMode == PurchaseTaxMode::PerSlip || pricingMode == PurchaseTaxMode::OnStatement;
    if (pricingMode == PurchaseTaxMode::Included && newExcluded)
        return QStringLiteral("消費税が税込みから税抜きに変更されました。単価の変更をしますか。");
    if (wasExcluded && newMode == PurchaseTaxMode::Included)
        return QStringLiteral("消費税が税抜きから税込みに変更されました。単価の変更をしますか。");
    return std::nullopt;
}

bool AskPurchaseRepriceOnTaxChange(int newMode, int &pricingMode)
{
    const std::optional<QString> question = PurchaseRepriceQuestion(newMode, pricingMode);
    if (!question)
        return false;
    if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, *question) != MsgAnswer::Yes)
        return false;
    // Updated on Yes alone, because after No the lines still hold prices of the old mode. Prices
    // from mode 0 kept in mode 1 leave it at 0, and going back to mode 0 then asks nothing.
    pricingMode = newMode;
    return true;
}
