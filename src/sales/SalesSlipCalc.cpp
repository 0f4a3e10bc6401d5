/*
 * Works out a sales slip's line amounts, tax bases, taxes and totals, and converts register prices
 * to the slip's tax mode. The tax context supplies the mode, the rounding and the date for all of
 * it. RecalcSlip wraps CalcSalesSlip and turns failed arithmetic into a warning and no result.
 * RepriceLines changes unit prices only, so the slip has to be calculated again afterwards. Both
 * line routines work on a copy and hand it back at the end, so an exception leaves the caller's
 * lines as they were.
 */
#include "sales/SalesSlipCalc.h"

#include "common/Errors.h"
#include "common/Messages.h"
#include "common/Rounding.h"

namespace {

const QString StandardClass = QString::fromUtf16(TaxClassStandard);
const QString ReducedClass = QString::fromUtf16(TaxClassReduced);
const QString ExemptClass = QString::fromUtf16(TaxClassExempt);

enum class Base { Standard, Reduced, NonTaxable };

// In the new tax period a class that is neither standard nor reduced counts as non-taxable; before
// it, whatever is not exempt counts as standard. A reduced-class item therefore moves from the
// standard base to the reduced one when the tax date enters the new period.
Base baseOf(const SalesTaxContext &context, const QString &taxation)
{
    if (IsNewTaxPeriod(context.calendar, context.taxDate)) {
        if (taxation == StandardClass)
            return Base::Standard;
        if (taxation == ReducedClass)
            return Base::Reduced;
        return Base::NonTaxable;
    }
    return taxation == ExemptClass ? Base::NonTaxable : Base::Standard;
}

} // namespace

SaleTotals CalcSalesSlip(QList<SaleDetlRow> &lines, const SalesTaxContext &context)
{
    QList<SaleDetlRow> out = lines;
    SaleTotals t;
    float quantitySum = 0; // summed in single precision, as the slip has always shown it
    for (SaleDetlRow &line : out) {
        if (!line.isGoodsLine())
            continue;
        const double q = line.Number;
        // Rounded line by line, so SumTotal adds up exactly the amounts the lines carry.
        const Currency amount = RoundCurrByMode(context.rounding, 0, line.Price.times(q));
        line.SubTotal = amount;
        t.SumTotal += amount;
        // Discount and return are judged apart. A price of -100 with a quantity of -2 gives an
        // amount of 200 that counts in both Waribiki and Henpin.
        line.Waribiki = line.Price < Currency() ? amount : Currency();
        t.Waribiki += line.Waribiki;
        // The quantity as money: a quantity that rounds to 0 at four decimals is no return.
        const Currency quantity = Currency::fromDouble(q);
        line.Henpin = quantity < Currency() ? amount : Currency();
        t.Henpin += line.Henpin;
        t.Genka += line.Genka.times(q);
        quantitySum = float(double(quantitySum) + q);
        // raw() carries the quantity scaled up, and the division takes the scale out again: at
        // four decimals 1.5 goes in as 15000 over 10000.
        t.JunTotal += line.JunPrice.mulDiv(quantity.raw(), Currency::Scale);
        // An amount lands in exactly one base, so the three bases add up to SumTotal.
        switch (baseOf(context, line.Taxation)) {
        case Base::Standard: t.SumPrice1 += amount; break;
        case Base::Reduced: t.SumPrice2 += amount; break;
        case Base::NonTaxable: t.SumPrice3 += amount; break;
        }
        ++t.KNumber;
    }
    // Stored through the four-decimal currency value, as the purchase side does: the single-
    // precision sum would otherwise carry its noise (three times 0.1 as 0.30000001192092896).
    t.DNumber = Currency::fromDouble(double(quantitySum)).toDouble();

    // With a standard base of 1100 at 10%, mode 0 finds 100 of tax inside it and Total stays 1100;
    // mode 1 adds 110 and Total becomes 1210. Mode 2 leaves the taxes at 0, and without a mode
    // Total stays 0 as well.
    switch (context.taxMode) {
    case SalesTaxMode::Included:
        t.Tax1 = TaxInGross(context.calendar, StandardClass, context.rounding, t.SumPrice1, context.taxDate);
        t.Tax2 = TaxInGross(context.calendar, ReducedClass, context.rounding, t.SumPrice2, context.taxDate);
        t.Tax = t.Tax1 + t.Tax2;
        t.Total = t.SumTotal;
        break;
    case SalesTaxMode::PerSlip:
        t.Tax1 = TaxOnNet(context.calendar, StandardClass, context.rounding, t.SumPrice1, context.taxDate);
        t.Tax2 = TaxOnNet(context.calendar, ReducedClass, context.rounding, t.SumPrice2, context.taxDate);
        t.Tax = t.Tax1 + t.Tax2;
        t.Total = t.SumTotal + t.Tax;
        break;
    case SalesTaxMode::OnInvoice:
        t.Total = t.SumTotal;
        break;
    default:
        break;
    }
    // Taken from SumTotal rather than Total, so the tax added in mode 1 doesn't count as profit.
    t.Rieki = t.SumTotal - t.Genka;
    lines = std::move(out);
    return t;
}

std::optional<SaleTotals> RecalcSlip(QList<SaleDetlRow> &lines, const SalesTaxContext &context)
{
    // The three arithmetic failures share one message; other exceptions pass on to the caller.
    try {
        return CalcSalesSlip(lines, context);
    } catch (const CurrencyOverflow &) {
    } catch (const CurrencyDivisionByZero &) {
    } catch (const InvalidFloatOperation &) {
    }
    ShowWarning(QStringLiteral("無効な数値が入力されました。"));
    return std::nullopt;
}

QString TaxTotalText(int taxMode, Currency tax)
{
    // Other modes show dashes rather than 0, because the calculation works out no tax for them.
    if (taxMode == SalesTaxMode::Included || taxMode == SalesTaxMode::PerSlip)
        return tax.toString();
    return QStringLiteral("---");
}

Currency PriceForTaxMode(const SalesTaxContext &context, Currency price, bool priceIncludesTax,
                         const QString &taxation)
{
    // For a net price of 1000 at 10%, mode 0 gives 1100 and modes 1 and 2 give 1000; without a
    // mode the register price is used as it is.
    const GrossNet split = SplitNetGross(context.calendar, taxation, priceIncludesTax, context.rounding, price,
                                         context.taxDate);
    switch (context.taxMode) {
    case SalesTaxMode::Included: return split.gross;
    case SalesTaxMode::PerSlip:
    case SalesTaxMode::OnInvoice: return split.net;
    default: return price;
    }
}

Currency NetUnitPrice(const SalesTaxContext &context, Currency price, bool priceIncludesTax, const QString &taxation)
{
    return SplitNetGross(context.calendar, taxation, priceIncludesTax, context.rounding, price, context.taxDate).net;
}

Currency NetOfTypedPrice(const SalesTaxContext &context, Currency price, const QString &taxation)
{
    // A typed price is in the slip's own mode: at 10%, 1100 typed in mode 0 is 1000 net, while in
    // the other modes it is taken as net already.
    return NetUnitPrice(context, price, context.taxMode == SalesTaxMode::Included, taxation);
}

void RepriceLines(QList<SaleDetlRow> &lines, const SalesTaxContext &context, const QHash<int, GoodsPrice> &goods)
{
    QList<SaleDetlRow> out = lines;
    for (SaleDetlRow &line : out) {
        if (!line.isGoodsLine())
            continue;
        const auto it = goods.constFind(line.CostNo);
        // A line whose item is not among the given goods keeps its prices.
        if (it == goods.constEnd())
            continue;
        line.Price = PriceForTaxMode(context, it->Price, it->TaxFlg, it->Taxation);
        line.JunPrice = NetUnitPrice(context, it->Price, it->TaxFlg, it->Taxation);
    }
    lines = std::move(out);
}

std::optional<QString> RepriceQuestion(int shownMode, int lastMode)
{
    // Only a crossing between gross and net prices raises a question. Going from mode 1 to 2 asks
    // nothing, as both hold net prices.
    if (shownMode == SalesTaxMode::Included && lastMode != SalesTaxMode::Included)
        return QStringLiteral("消費税が税抜きから税込みに変更されました。単価の変更をしますか。");
    if (shownMode >= SalesTaxMode::PerSlip && lastMode == SalesTaxMode::Included)
        return QStringLiteral("消費税が税込みから税抜きに変更されました。単価の変更をしますか。");
    return std::nullopt;
}

bool AskRepriceOnTaxChange(int shownMode, int &lastMode)
{
    const std::optional<QString> question = RepriceQuestion(shownMode, lastMode);
    if (!question)
        return false;
    if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, *question) != MsgAnswer::Yes)
        return false;
    // Moves on only after Yes, so lastMode keeps standing for the mode the prices are in. After No
    // to a change from 1 to 0 it is still 1: the next call with mode 0 asks again, and going back
    // to 1 asks nothing.
    lastMode = shownMode;
    return true;
}
