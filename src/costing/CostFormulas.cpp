/*
 * Turns foods and finished sheets into cost lines, and cost lines into the totals of a sheet.
 * ApplyIngredientLine and ApplyComponentLine fill a line's unit cost and nutrients, then
 * RecalcSheet multiplies them by the quantities and writes the sheet. Since a sheet can itself be
 * a component of another, it must be recalculated before ApplyComponentLine reads it.
 * CalcSheetFields, FillRateTable and FillNutrientList derive display values from the stored totals
 * and change no sheet.
 */
#include "costing/CostFormulas.h"

#include "common/Conversions.h"
#include "common/RecipeUnfold.h"
#include "common/Rounding.h"
#include "common/TextFormat.h"
#include "costing/CostMoney.h"
#include "data/FoundInfo.h"

#include <algorithm>
#include <cmath>

namespace {

// A figure of the roll-up rounded half away from zero at 4 decimals; CurrencyOverflow when it is
// beyond the range of money (never 0 in its place).
Currency RoundedMoney(long double value)
{
    // The finite test is needed besides the limit: a NaN compares false with everything and would
    // slip past the second condition.
    if (!std::isfinite(value) || std::fabs(value) >= 922337203685477.0L)
        throw CurrencyOverflow();
    return Currency::fromDouble(RoundHalfTo(4, static_cast<double>(value)));
}

// A quotient of the roll-up at currency precision; CurrencyOverflow beyond the range of money.
Currency QuotientMoney(long double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 922337203685477.0L)
        throw CurrencyOverflow();
    // Without RoundHalfTo a tie goes to the even digit: 0.03125 becomes 0.0312 here but 0.0313 in
    // RoundedMoney.
    return Currency::fromDouble(static_cast<double>(value));
}

} // namespace

CostRules CostRulesFor(const FoundInfoRow &company, QDate today)
{
    CostRules rules;
    rules.Flg1 = company.Flg1;
    rules.Flg2 = company.Flg2;
    rules.calendar = TaxCalendar(company.TaxDate);
    rules.today = today;
    return rules;
}

void ApplyIngredientLine(CostLine &line, const FoodForCost &food, const CostRules &rules)
{
    Currency basis = food.Price;
    if (!rules.Flg1)
        basis = NetOfTax(rules.calendar, food.Taxation, food.TaxChk, food.Price, rules.today);
    line.clsid = CostLineKind::Food;
    line.FoodsID = food.ID;
    line.Unit = food.Unit;
    line.Yield = food.Yield;
    // Price 500 for contents of 1000 at a yield of 80 gives 500 / 1000 x 100 / 80 = 0.625 per
    // usable unit. Zero contents or yield gives a cost of 0 instead of a division by zero.
    line.Price = food.Number == 0.0 || food.Yield == 0.0
                     ? Currency()
                     : MoneyOrZero(Extended(basis) / food.Number * 100.0L / food.Yield);
    for (int k = 1; k <= NutrientCount; ++k) {
        const Currency value = food.Ingr[k - 1];
        if (rules.Flg2)
            line.ingr(k) = MoneyOrZero(IngrForWeight(value.toDouble(), food.weight, food.Number, food.Yield));
        else
            line.ingr(k) = IngrPerPortionByYield(value, MoneyOrZero(food.Number), MoneyOrZero(food.Yield));
    }
}

// Genka already carries the loss, so the unit cost is not divided by the yield again. The nutrient
// totals are summed without loss, so they are: 40 over 4 portions at a loss rate of 20 gives 40 /
// 4 x 100 / 80 = 12.5.
void ApplyComponentLine(CostLine &line, const CostSheet &component)
{
    line.clsid = component.FreeInt;
    line.FoodsID = component.CostNo;
    line.Price = component.SauceCk ? component.Perfoods : component.Genka;
    line.Unit = component.SauceCk ? component.Tani : component.Unit;
    line.Yield = 100.0 - component.LossRate;
    const double portions = component.SauceCk ? component.portions() : 1.0;
    for (int k = 1; k <= NutrientCount; ++k)
        line.ingr(k) = IngrPerPortionByYield(component.ingr(k), MoneyOrZero(portions), MoneyOrZero(line.Yield));
}

SheetField IngrField(int k)
{
    // k runs from 1 to 8: 1 gives bit 4 and 8 gives bit 11.
    return SheetField(unsigned(SheetField::Ingr1) << (k - 1));
}

SheetRecalc RecalcSheet(CostSheet &sheet, std::vector<CostLine> &lines)
{
    // Everything is worked out first, so that a failure changes nothing.
    SheetRecalc result;
    std::vector<Currency> amounts(lines.size());
    Currency total;
    long double quantity = 0;
    long double nutrients[NutrientCount] = {};
    int highestKind = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const CostLine &line = lines[i];
        // A line without an item adds nothing, and its SubTotal keeps its old value.
        if (line.FoodsID <= 0)
            continue;
        const double q = FractionTextToFloat(line.NumberStr);
        amounts[i] = RoundedMoney(q * Extended(line.Price));
        // Sums the rounded amounts, not the raw products, so the total agrees with the amounts
        // stored in the lines.
        total += amounts[i];
        // The cut quantity goes into the quantity total alone; the amount and the nutrients use
        // the full q.
        double cut = q;
        try {
            cut = RoundDownTo(4, q);
        } catch (const std::exception &) {
            // beyond the range of the cut: the quantity as it is
        }
        quantity += cut;
        for (int k = 1; k <= NutrientCount; ++k)
            nutrients[k - 1] += Extended(line.ingr(k)) * q;
        highestKind = std::max(highestKind, line.clsid);
    }
    // With a total of 800, a loss rate of 20 and 4 portions, genka is 800 x 100 / 80 = 1000 and
    // perfoods is 250. Perfoods starts from genka as already rounded to money.
    const double complement = 100.0 - sheet.LossRate;
    const Currency genka = complement == 0.0 ? Currency() : QuotientMoney(Extended(total) * 100.0L / complement);
    const double portions = sheet.portions();
    const Currency perfoods = portions == 0.0 ? Currency() : QuotientMoney(Extended(genka) / portions);
    Currency ingr[NutrientCount];
    for (int k = 0; k < NutrientCount; ++k)
        ingr[k] = RoundedMoney(nutrients[k]);

    // Writing starts here, after the checks that can raise CurrencyOverflow. New line amounts are
    // not reported in result.changed, which covers sheet fields only.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].FoodsID > 0)
            lines[i].SubTotal = amounts[i];
    const auto put = [&result](Currency &field, Currency value, SheetField flag) {
        if (field != value) {
            field = value;
            result.changed |= flag;
        }
    };
    put(sheet.SumTotal, total, SheetField::SumTotal);
    put(sheet.Genka, genka, SheetField::Genka);
    put(sheet.Perfoods, perfoods, SheetField::Perfoods);
    // A sheet stands one layer above its highest line: components of layer 2 make it layer 3, and
    // a sheet without items gets 1.
    if (sheet.FreeInt != highestKind + 1) {
        sheet.FreeInt = highestKind + 1;
        result.changed |= SheetField::FreeInt;
    }
    for (int k = 1; k <= NutrientCount; ++k)
        put(sheet.ingr(k), ingr[k - 1], IngrField(k));
    result.quantityTotal = static_cast<double>(quantity);
    result.quantityText = FloatToStrSafe(result.quantityTotal);
    result.amountTotal = total;
    return result;
}

QString LayerCaption(int layer)
{
    static const char16_t *const captions[] = {u"一層構成品", u"二層構成品", u"三層構成品", u"四層構成品",
                                               u"五層構成品", u"六層構成品", u"七層構成品"};
    // The captions are indexed from 0, so the table must hold at least MaxLayer entries.
    if (layer < 1 || layer > MaxLayer)
        return QString();
    return QString::fromUtf16(captions[layer - 1]);
}

SheetPriceFields CalcSheetFields(const CostSheet &sheet, const TaxCalendar &calendar, QDate today)
{
    SheetPriceFields f;
    f.TaxPrice = NetOfTax(calendar, sheet.Taxation, sheet.TaxFlg, sheet.Price, today);
    // A Genka of 100 against a net price of 400 gives 25, and Riekiritu 75. Without a net price
    // GenkaRate stays 0, so Riekiritu reads 100.
    if (!f.TaxPrice.isZero()) {
        const double rate = static_cast<double>(Extended(sheet.Genka) / Extended(f.TaxPrice) * 100.0L);
        f.GenkaRate = std::isfinite(rate) ? rate : 0.0;
    }
    f.Riekiritu = 100.0 - f.GenkaRate;
    f.KaisouComp = LayerCaption(sheet.FreeInt);
    return f;
}

void FillRateTable(bool withHeader, QStringList &lines, QStringView pieceRate, Currency taxPrice, Currency genka)
{
    lines.clear();
    if (withHeader) {
        lines << Fmt(u"%6S %9S %9S %8S", u"掛率", u"原価率", u"粗利益率", u"卸値");
        lines << QString(38, u'-');
    }
    static constexpr char16_t pattern[] = u"%3S ％ %6.1f ％ %6.1f ％  %7.1n 円";
    for (const QString &text : SplitCommaText(pieceRate)) {
        const std::optional<qint64> parsed = ParseInteger(text);
        // Text that does not parse or lies outside the int range is calculated as 100, while the
        // row still prints the text as given.
        const qint64 rate = parsed && *parsed >= INT_MIN && *parsed <= INT_MAX ? *parsed : 100;
        Currency wholesale;
        Currency costRate;
        Currency margin;
        // A net price of 1000 at rate 80 gives a wholesale price of 800; with genka 240 the cost
        // rate is 30 and the margin 70. A failed multiplication leaves all three figures at 0.
        if (!taxPrice.isZero()) {
            try {
                wholesale = taxPrice.mulDiv(rate, 100);
            } catch (const std::exception &) {
                wholesale = Currency();
            }
            // Guards the division for a rate of 0. A genka above the wholesale price makes the
            // margin negative: 900 against 800 gives 112.5 and -12.5.
            if (!wholesale.isZero()) {
                costRate = MoneyOrZero(Extended(genka) / Extended(wholesale) * 100.0L);
                margin = Currency::fromYen(100) - costRate;
            }
        }
        lines << Fmt(pattern, text, costRate, margin, wholesale);
    }
}

NutrientLabels NutrientLabelsFor(const FoundInfoRow &company)
{
    // The order must follow the nutrient numbers, as FillNutrientList pairs entry k - 1 with
    // sheet.ingr(k).
    return {{company.A1, company.A2, company.A3, company.A4, company.A5, company.A6, company.A7, company.A8},
            {company.B1, company.B2, company.B3, company.B4, company.B5, company.B6, company.B7, company.B8}};
}

void FillNutrientList(QStringList &lines, const NutrientLabels &labels, const CostSheet &sheet)
{
    lines.clear();
    for (int k = 1; k <= NutrientCount; ++k) {
        const QString &name = labels.names[std::size_t(k - 1)];
        // Unnamed nutrients leave no blank line, so a line's position in the list is not its
        // nutrient number.
        if (!name.isEmpty())
            lines << Fmt(u"%-14.14S %7.1n %-4S", name, sheet.ingr(k), labels.units[std::size_t(k - 1)]);
    }
}

QString LossRateRefusal(const QString &text, bool whole)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const std::optional<double> rate = ParseFloat(t);
    // A lone "-" passes while typing and is refused once the box is left.
    if (!rate)
        return whole ? QStringLiteral("減損率は数値で入力してください。") : QString();
    // Checked while typing too, so "100" is refused at once and "99.9" passes. This keeps the
    // divisor 100 - LossRate in RecalcSheet above zero.
    if (*rate < 0 || *rate >= 100)
        return QStringLiteral("減損率は0以上100未満の数値で入力してください。");
    return {};
}
