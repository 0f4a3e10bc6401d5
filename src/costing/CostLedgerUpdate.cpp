/*
 * Recomputes the cost sheets in memory and passes changed rows to a CostLedgerWriter.
 * RunCostLedgerSteps is the entry: it sorts the data, refuses the run with CostLedgerStop if a
 * sheet or food cannot give a cost, then carries out the steps asked for in a fixed order and ends
 * with the depth check. The steps share one CostLedgerData, so each reads what the one before left
 * there: new standard prices feed the ingredient lines, and their amounts feed the roll-up. RollUp
 * climbs one layer per pass, turning line sums into sheet totals and pushing these into the lines
 * that use the sheet. Groups and indexes hold pointers and positions into the data's vectors,
 * which must not be resized or reordered while a step runs.
 */
#include "costing/CostLedgerUpdate.h"

#include "common/Conversions.h"
#include "common/RecipeUnfold.h"
#include "common/Rounding.h"
#include "costing/CostMoney.h"
#include "masters/Food.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

namespace {

const QString kHyphens(39, u'-');

QString num(int v)
{
    return QString::number(v);
}

// Money as plain currency text ("1234", "-0.5", "12.3456"), appended without building a string.
void appendMoney(QString &out, Currency c)
{
    // Filled from the back, since digits come out lowest first. A 64-bit magnitude has at most 20
    // digits, so 32 characters also hold the point and the sign.
    char buffer[32];
    char *end = buffer + sizeof buffer;
    char *p = end;
    const bool negative = c.raw() < 0;
    // The negation is done in unsigned arithmetic because the most negative raw value has no
    // positive counterpart in the signed type.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(c.raw())
                                            : static_cast<unsigned long long>(c.raw());
    unsigned long long frac = magnitude % Currency::Scale;
    magnitude /= Currency::Scale;
    // Trailing zeros are cut and digits counts the places left: a fraction of 500 ten-thousandths
    // becomes 5 with 2 places and prints as ".05". A whole amount gets no point at all.
    if (frac != 0) {
        int digits = 4;
        while (frac % 10 == 0) {
            frac /= 10;
            --digits;
        }
        // Counts places instead of stopping when frac reaches 0, which would lose the zeros right
        // after the point.
        for (int i = 0; i < digits; ++i, frac /= 10)
            *--p = char('0' + frac % 10);
        *--p = '.';
    }
    // Runs at least once, so that an amount below 1 still gets its "0" before the point.
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--p = '-';
    out.append(QLatin1StringView(p, end - p));
}

// " , old→new" pieces after the key of a log line.
class ChangeText {
public:
    // Takes the key of the log line, and each add() appends one before/after pair. The reserve
    // spares repeated growth, as a line can carry a dozen pairs.
    explicit ChangeText(QString key) : m_text(std::move(key)) { m_text.reserve(160); }
    ChangeText &add(const QString &before, const QString &after)
    {
        separator();
        m_text += before;
        m_text += u'→';
        m_text += after;
        return *this;
    }
    ChangeText &add(Currency before, Currency after)
    {
        separator();
        appendMoney(m_text, before);
        m_text += u'→';
        appendMoney(m_text, after);
        return *this;
    }
    ChangeText &add(double before, double after) { return add(FloatToStrSafe(before), FloatToStrSafe(after)); }
    const QString &text() const { return m_text; }

private:
    void separator() { m_text += QLatin1StringView(" , "); }
    QString m_text;
};

QString countLine(std::size_t rows, int done)
{
    return QStringLiteral("%1 レコード中 %2 件の処理をしました。").arg(rows).arg(done);
}

// A value rounded half away from zero at 4 decimals, as money; 0 when it has no such value.
Currency roundedMoney(long double value)
{
    return MoneyOrZero(RoundHalfTo(4, static_cast<double>(value)));
}

void begin(const CostLedgerProgress &p, const QString &step, std::size_t count)
{
    // Both callbacks are optional: a CostLedgerProgress left empty runs the steps without any
    // display.
    if (p.beginStep)
        p.beginStep(step, int(count));
}

void advance(const CostLedgerProgress &p, std::size_t row, std::size_t count)
{
    if (p.advance)
        p.advance(int(row), int(count));
}

// --- Step 1 -------------------------------------------------------------------------------------

void lastToStandard(CostLedgerData &data, const QDate &today, CostLedgerWriter &writer,
                    const CostLedgerProgress &progress, QStringList &log)
{
    // Step 1. Decides each food's new standard price in memory, logs the differences and writes
    // them in one call at the end. Step 2 then sees the new prices through data.foods without
    // reading the database again.
    log << kHyphens << QStringLiteral("1. 材料台帳単価（最終単価→標準単価）  ") << kHyphens
        << QStringLiteral("[ID,標準単価］");
    const std::size_t n = data.foods.size();
    begin(progress, QStringLiteral("材料台帳単価更新中（最終単価→標準単価）"), n);
    // Points into data.foods, which keeps its size and order until the write below.
    std::vector<const LedgerFood *> changed;
    for (std::size_t i = 0; i < n; ++i) {
        LedgerFood &food = data.foods[i];
        // A food never bought, or whose last price is 0 or negative, keeps its standard price.
        if (food.LastPrice && *food.LastPrice > Currency()) {
            Currency price = *food.LastPrice;
            // For a food with TaxChk set, the standard price takes the gross side of the split,
            // worked out for today's date and with the supplier's rounding mode.
            if (food.TaxChk) {
                try {
                    price = SplitNetGross(data.calendar, food.Taxation, false, food.TaxFrac, price, today).gross;
                } catch (const std::exception &) {
                    // A split that fails does not stop the batch; the last price is then taken as
                    // it stands.
                    price = *food.LastPrice;
                }
            }
            if (price != food.Price) {
                // Logged before the assignment, while food.Price still holds the old value.
                log << ChangeText(QStringLiteral("ID=") + num(food.ID)).add(food.Price, price).text();
                food.Price = price;
                changed.push_back(&food);
            }
        }
        advance(progress, i + 1, n);
    }
    writer.writeFoodPrices(changed);
    log << countLine(n, int(changed.size()));
}

// --- Step 2 -------------------------------------------------------------------------------------

void foodsToLines(CostLedgerData &data, bool useLastPrice, const QDate &today, CostLedgerWriter &writer,
                  const CostLedgerProgress &progress, QStringList &log)
{
    // Step 2. Computes the values of each food once, compares them with every ingredient line,
    // changes the lines that differ and writes them together. The log lines follow the write,
    // because only the writer's answer tells which lines were stored.
    log << kHyphens << QStringLiteral("2. 原価台帳単価（材料台帳→原価台帳）") << kHyphens
        << (useLastPrice ? QStringLiteral("最終仕入単価で更新") : QStringLiteral("標準単価で更新"))
        << QStringLiteral("層=1 [ID,Row,単位,単価,歩留,金額,栄養成分]");
    std::unordered_map<int, const LedgerFood *> foods;
    foods.reserve(data.foods.size());
    for (const LedgerFood &f : data.foods)
        foods.emplace(f.ID, &f);
    // Positions of the ingredient lines only; component lines get their values from the roll-up.
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < data.lines.size(); ++i)
        if (data.lines[i].clsid == CostLineKind::Food)
            rows.push_back(i);
    begin(progress, QStringLiteral("原価台帳単価更新中（材料台帳→原価台帳）"), rows.size());

    // What a food gives every line that uses it: its unit cost and nutrients per unit of use.
    struct FoodValues {
        const LedgerFood *food;
        Currency unitCost;
        Currency nutrients[NutrientCount];
    };
    // The price basis is the last purchase price (0 when there is none), or the standard price as
    // it stands under Flg1, or else the standard price net of tax on today's date.
    const auto valuesOf = [&](const LedgerFood &food) {
        FoodValues v{&food, Currency(), {}};
        Currency basis;
        if (useLastPrice)
            basis = food.LastPrice.value_or(Currency());
        else if (data.Flg1)
            basis = food.Price;
        else
            basis = NetOfTax(data.calendar, food.Taxation, food.TaxChk, food.Price, today);
        // Price over contents, raised by the yield: 500 for contents of 1000 at a yield of 80
        // gives 500 / 1000 * 100 / 80 = 0.625 per unit. With contents or yield at 0, as for a food
        // that is not found, the cost stays 0 and no division takes place.
        if (food.Number != 0.0 && food.Yield != 0.0)
            v.unitCost = roundedMoney(Extended(basis) / food.Number * 100.0L / food.Yield);
        const Currency number = MoneyOrZero(food.Number);
        const Currency yield = MoneyOrZero(food.Yield);
        // Flg2 chooses how nutrients are scaled: by the food's weight along with contents and
        // yield, or by contents and yield alone.
        for (int k = 0; k < NutrientCount; ++k) {
            if (data.Flg2)
                v.nutrients[k] = MoneyOrZero(IngrForWeight(food.Ingr[k].toDouble(), food.weight, food.Number, food.Yield));
            else
                v.nutrients[k] = IngrPerPortionByYield(food.Ingr[k], number, yield);
        }
        return v;
    };
    // Static because the cached FoodValues keep a pointer to it beyond the call that made them.
    static const LedgerFood gone; // a line whose food is not there reads empty values
    // Cache by food ID, filled at the first line that uses the food. IDs without a food are cached
    // too, with empty values.
    std::unordered_map<int, FoodValues> values;
    values.reserve(data.foods.size());

    // Keeps the line as read, for the log and for putting it back if the write fails.
    struct Pending {
        std::size_t line;
        LedgerLine before;
    };
    std::vector<Pending> pending;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        LedgerLine &line = data.lines[rows[r]];
        auto cached = values.find(line.FoodsID);
        if (cached == values.end()) {
            const auto found = foods.find(line.FoodsID);
            cached = values.emplace(line.FoodsID, valuesOf(found == foods.end() ? gone : *found->second)).first;
        }
        const FoodValues &v = cached->second;
        const LedgerFood &food = *v.food;
        // Uses the unit cost already rounded to 4 decimals, so the amount agrees with the price
        // stored beside it: a quantity of 2 at 0.625 gives 1.25.
        const Currency amount =
            roundedMoney(static_cast<long double>(FractionTextToFloat(line.NumberStr)) * Extended(v.unitCost));

        // Compares every field this step sets; a line that already holds these values is neither
        // logged nor written.
        bool same = line.Unit == food.Unit && line.Price == v.unitCost && line.Yield == food.Yield
                    && line.SubTotal == amount;
        for (int k = 0; k < NutrientCount && same; ++k)
            same = line.Ingr[k] == v.nutrients[k];
        if (!same) {
            // The copy must be taken before the assignments below overwrite the line.
            pending.push_back({rows[r], line});
            line.Unit = food.Unit;
            line.Price = v.unitCost;
            line.Yield = food.Yield;
            line.SubTotal = amount;
            std::copy(std::begin(v.nutrients), std::end(v.nutrients), std::begin(line.Ingr));
        }
        advance(progress, r + 1, rows.size());
    }

    std::vector<const LedgerLine *> toWrite;
    toWrite.reserve(pending.size());
    for (const Pending &p : pending)
        toWrite.push_back(&data.lines[p.line]);
    // One answer per line, in the order of toWrite, which is also the order of pending; the loop
    // below relies on this to match them by index.
    const std::vector<bool> written = writer.writeIngredientLines(toWrite);
    for (std::size_t i = 0; i < pending.size(); ++i) {
        LedgerLine &line = data.lines[pending[i].line];
        const LedgerLine &before = pending[i].before;
        const QString key = QStringLiteral("ID=") + num(line.CostNo) + QStringLiteral(" , Row=") + num(line.ItemNo);
        // A line without an answer counts as not written.
        if (i < written.size() && written[i]) {
            ChangeText text(key);
            text.add(before.Unit, line.Unit).add(before.Price, line.Price).add(before.Yield, line.Yield);
            text.add(before.SubTotal, line.SubTotal);
            for (int k = 0; k < NutrientCount; ++k)
                text.add(before.Ingr[k], line.Ingr[k]);
            log << text.text();
        } else {
            // Without this the roll-up would sum an amount that the database does not hold.
            line = before; // the database keeps the line as it was
            log << key + QStringLiteral(" , 失敗");
        }
    }
    log << countLine(rows.size(), int(pending.size())) << QString();
}

// --- Before anything is written -----------------------------------------------------------------

QString sheetKey(const LedgerSheet &sheet)
{
    return QStringLiteral("ID=%1「%2」").arg(sheet.CostNo).arg(sheet.CostName);
}

// Gives the text only; the caller has already found the rate to be at fault. An empty rate gets
// its own wording, as there is no number to show.
QString lossRateFault(const LedgerSheet &sheet)
{
    if (!sheet.LossRate)
        return sheetKey(sheet) + QStringLiteral("の減損率が空です。");
    return sheetKey(sheet) + QStringLiteral("の減損率が %1 です（0 以上 100 未満が必要です）。").arg(FloatToStrSafe(*sheet.LossRate));
}

// What a sheet holds that the roll-up cannot turn into a cost: a loss rate that is empty, negative
// or 100 and more (its cost after loss would be infinite or negative, and that of every sheet
// above it with it), and no portions on a portioned sheet (its cost per portion would be 0).
QStringList sheetFaults(const LedgerSheet &sheet)
{
    QStringList faults;
    // Put as the negation of the valid range so that a NaN, which fails every comparison, is
    // refused too. 0 is allowed; 100 is not, since the yield 100 - 100 would be a divisor of 0.
    if (!sheet.LossRate || !(*sheet.LossRate >= 0.0 && *sheet.LossRate < 100.0))
        faults << lossRateFault(sheet);
    // Portions matter only with SauceCk set; an empty value counts as 0 and is refused with it.
    if (sheet.SauceCk && !(sheet.Sauce.value_or(0.0) > 0.0))
        faults << sheetKey(sheet) + QStringLiteral("は店内調理品ですが、仕上容量が%1です（0 より大きい数値が必要です）。")
                                        .arg(sheet.Sauce ? u' ' + FloatToStrSafe(*sheet.Sauce) + u' ' : QStringLiteral("空"));
    return faults;
}

// --- Step 3 -------------------------------------------------------------------------------------

// The lines of one sheet (a range of the sorted lines) and its header, null when it is gone.
struct Group {
    int costNo;
    std::size_t begin;
    // One past the last line, so the group covers begin up to but not including end.
    std::size_t end;
    LedgerSheet *sheet;
};

// Cuts the lines into runs of equal CostNo. They must be sorted by CostNo, or one sheet would fall
// into several groups with partial sums. The header pointers lead into data.sheets and hold only
// while that vector is neither resized nor sorted.
std::vector<Group> groupLines(CostLedgerData &data)
{
    std::unordered_map<int, LedgerSheet *> sheets;
    sheets.reserve(data.sheets.size());
    for (LedgerSheet &s : data.sheets)
        sheets.emplace(s.CostNo, &s);
    std::vector<Group> groups;
    for (std::size_t i = 0; i < data.lines.size();) {
        const int costNo = data.lines[i].CostNo;
        std::size_t j = i;
        while (j < data.lines.size() && data.lines[j].CostNo == costNo)
            ++j;
        const auto it = sheets.find(costNo);
        groups.push_back({costNo, i, j, it == sheets.end() ? nullptr : it->second});
        i = j;
    }
    return groups;
}

// The highest clsid among the group's lines, which places the sheet: it belongs one layer above
// its highest line. It is read afresh from the lines on each call, because the roll-up changes
// clsid between passes.
int highestKind(const CostLedgerData &data, const Group &g)
{
    int h = 0;
    for (std::size_t i = g.begin; i < g.end; ++i)
        h = std::max(h, data.lines[i].clsid);
    return h;
}

// The sums of a sheet's lines as they stand at the start of a pass.
struct Sums {
    const Group *group;
    Currency sumTotal;
    std::optional<double> yield; // 100 - loss rate; empty when the loss rate is
    double perPortion = 0;       // the sum of amount x 100 / yield / portions; 0 when it has none
    double ingr[NutrientCount] = {};
};

// Adds up one sheet without changing it. A missing header or loss rate leaves yield empty, and
// perPortion is summed only when both yield and portions are nonzero, which keeps the divisions
// below defined.
Sums sumsOf(const CostLedgerData &data, const Group &g)
{
    Sums s{&g, Currency(), std::nullopt};
    const LedgerSheet *sheet = g.sheet;
    if (sheet && sheet->LossRate)
        s.yield = 100.0 - *sheet->LossRate;
    const double portions = sheet ? sheet->Sauce.value_or(0.0) : 0.0;
    const bool perPortion = s.yield && *s.yield != 0.0 && portions != 0.0;
    for (std::size_t i = g.begin; i < g.end; ++i) {
        const LedgerLine &line = data.lines[i];
        s.sumTotal += line.SubTotal;
        // An amount of 400 at a yield of 80 for 10 portions adds 400 * 100 / 80 / 10 = 50. The sum
        // stays unrounded until refreshUsers turns it into the price of the lines using the sheet.
        if (perPortion)
            s.perPortion += line.SubTotal.toDouble() * 100.0 / *s.yield / portions;
        // Line nutrients are per unit of use, so the quantity scales them to what the line
        // contributes.
        const double q = FractionTextToFloat(line.NumberStr);
        for (int k = 0; k < NutrientCount; ++k)
            s.ingr[k] += q * line.Ingr[k].toDouble();
    }
    return s;
}

// Step 3, for a single run() over sorted data. Each pass settles the sheets of one layer and
// refreshes the lines that use them, which the next passes then sum. Rows are changed in memory
// only, with their first state kept aside, and written after the last pass.
class RollUp {
public:
    RollUp(CostLedgerData &data, const QDateTime &now, const CostLedgerProgress &progress, QStringList &log)
        : m_data(data), m_now(now), m_progress(progress), m_log(log), m_groups(groupLines(data))
    {
        // For a component line, FoodsID holds the CostNo of the sheet it uses. The index lets
        // refreshUsers reach those lines without searching all of them.
        for (std::size_t i = 0; i < data.lines.size(); ++i)
            if (data.lines[i].clsid > CostLineKind::Food)
                m_users[data.lines[i].FoodsID].push_back(i);
    }

    void run(CostLedgerWriter &writer)
    {
        m_log << kHyphens << QStringLiteral("3. 階層構成の更新") << kHyphens;
        // Layers must go upwards, since a sheet's sums are right only once the sheets it uses have
        // been rolled up.
        for (int j = 2; j <= MaxLayer; ++j)
            pass(j);
        writeChanges(writer);
    }

private:
    // Handles the sheets whose highest line is of kind j - 1. If a line still says kind 5 for a
    // sheet that now settles in pass 2, refreshUsers sets it to 2, and the sheet holding it is
    // picked up in pass 3 if no other line is higher.
    void pass(int j)
    {
        // The selection and all sums are complete before the first sheet is rolled, so lines
        // refreshed during this pass do not alter what it works on.
        std::vector<Sums> rows;
        for (const Group &g : m_groups)
            if (highestKind(m_data, g) == j - 1)
                rows.push_back(sumsOf(m_data, g));
        m_log << QStringLiteral("< %1 層構成品 >").arg(j) << QStringLiteral("[ID,材料費,材料原価,店内調理単価,栄養成分,素材構成]");
        begin(m_progress, QString::number(j) + QStringLiteral(" 層構成品更新中"), rows.size());
        int written = 0;
        int refreshed = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Lines whose sheet header is gone have nowhere to put totals; they are passed over
            // but still count as progress.
            if (LedgerSheet *sheet = rows[r].group->sheet) {
                if (rollSheet(*sheet, rows[r], j))
                    ++written;
                // Done even when the sheet's own totals did not change, because the lines using it
                // may still hold older values. It needs the m_genka that rollSheet has just set.
                refreshed += refreshUsers(*sheet, rows[r], j);
            }
            advance(m_progress, r + 1, rows.size());
        }
        m_log << countLine(rows.size(), written);
        // The top layer still refreshes its users, which marks them with a kind that checkDepth
        // reports; only the count is left out of the log.
        if (j < MaxLayer)
            m_log << QStringLiteral("%1 件上位階層明細に反映しました。").arg(refreshed);
        m_log << QString();
    }

    // The sheet's totals from its sums; true when they changed and were written.
    bool rollSheet(LedgerSheet &sheet, const Sums &s, int j)
    {
        // Logs the faults before raising, so the log shows why the run ended. Past this point
        // s.yield has a nonzero value, which refreshUsers relies on as well.
        if (QStringList faults = sheetFaults(sheet); !faults.isEmpty() || !s.yield || *s.yield == 0.0) {
            // The check before the run lets no such sheet through; this is the last guard.
            if (faults.isEmpty())
                faults << lossRateFault(sheet);
            const CostLedgerStop stop(faults);
            m_log << stop.lines();
            throw stop;
        }
        // Spreads the loss over the material cost: 400 with a loss rate of 20 has a yield of 80
        // and gives 500. It is set before the comparison below because refreshUsers needs it for
        // unchanged sheets too.
        m_genka = Currency::fromDouble(static_cast<double>(Extended(s.sumTotal) * 100.0L / *s.yield));
        const double portions = sheet.Sauce.value_or(0.0);
        // The cost after loss per portion, 500 / 10 = 50, or 0 for a sheet without portions.
        const Currency perfoods =
            portions != 0.0 ? Currency::fromDouble(static_cast<double>(Extended(m_genka) / portions)) : Currency();
        Currency ingr[NutrientCount];
        for (int k = 0; k < NutrientCount; ++k)
            ingr[k] = roundedMoney(s.ingr[k]);
        bool same = sheet.SumTotal == s.sumTotal && sheet.Genka == m_genka && sheet.Perfoods == perfoods
                    && sheet.FreeInt == j;
        for (int k = 0; k < NutrientCount && same; ++k)
            same = sheet.Ingr[k] == ingr[k];
        if (same)
            return false;
        // The text is built while the sheet still holds its old values.
        ChangeText text(QStringLiteral("ID=") + num(sheet.CostNo));
        text.add(sheet.SumTotal, s.sumTotal).add(sheet.Genka, m_genka).add(sheet.Perfoods, perfoods);
        for (int k = 0; k < NutrientCount; ++k)
            text.add(sheet.Ingr[k], ingr[k]);
        text.add(num(sheet.FreeInt), num(j));
        m_log << text.text();
        // Must come before the assignments, or the copy kept for writeChanges would already hold
        // the new values and the sheet would not be written.
        touch(sheet);
        sheet.SumTotal = s.sumTotal;
        sheet.Genka = m_genka;
        sheet.Perfoods = perfoods;
        std::copy(std::begin(ingr), std::end(ingr), std::begin(sheet.Ingr));
        sheet.FreeInt = j;
        sheet.LastDate = m_now;
        return true;
    }

    // Gives every component line that uses the sheet its cost, unit, yield, nutrients and the kind
    // j, and its amount anew; the number of lines.
    int refreshUsers(const LedgerSheet &sheet, const Sums &s, int j)
    {
        // Nothing to do for a sheet that no component line uses.
        const auto it = m_users.find(sheet.CostNo);
        if (it == m_users.end())
            return 0;
        const Currency yield = MoneyOrZero(*s.yield);
        QString unit;
        Currency price;
        Currency ingr[NutrientCount];
        // A portioned sheet is used by the portion, with Tani as the unit and the cost per portion
        // as price; any other is used with Unit and its whole cost after loss. Nutrients follow
        // the same choice, divided by portions and yield or by yield alone.
        if (sheet.SauceCk) {
            unit = sheet.Tani;
            price = MoneyOrZero(s.perPortion);
            const Currency portions = MoneyOrZero(sheet.Sauce.value_or(0.0));
            for (int k = 0; k < NutrientCount; ++k)
                ingr[k] = IngrPerPortionByYield(MoneyOrZero(s.ingr[k]), portions, yield);
        } else {
            unit = sheet.Unit;
            price = m_genka;
            for (int k = 0; k < NutrientCount; ++k)
                ingr[k] = IngrByYield(MoneyOrZero(s.ingr[k]), yield);
        }
        for (std::size_t index : it->second) {
            LedgerLine &line = m_data.lines[index];
            // Keeps the line as read before the fields below are replaced.
            touch(index);
            line.Unit = unit;
            line.Price = price;
            line.Yield = *s.yield;
            std::copy(std::begin(ingr), std::end(ingr), std::begin(line.Ingr));
            // Raises the sheet that holds this line to at least layer j + 1, so a later pass finds
            // it.
            line.clsid = j;
            // The amount follows the new price, ready to be summed in a later pass: a quantity of
            // 3 at 50 gives 150.
            line.SubTotal =
                roundedMoney(static_cast<long double>(FractionTextToFloat(line.NumberStr)) * Extended(line.Price));
        }
        return int(it->second.size());
    }

    // The sheet must be an element of m_data.sheets, as its index comes from its address.
    // try_emplace keeps the first copy, so a later touch cannot replace the state as it was before
    // the roll-up.
    void touch(const LedgerSheet &sheet)
    {
        const std::size_t index = std::size_t(&sheet - m_data.sheets.data());
        m_sheetsBefore.try_emplace(index, sheet);
    }
    void touch(std::size_t line) { m_linesBefore.try_emplace(line, m_data.lines[line]); }

    // Only rows whose values differ from those read are written.
    void writeChanges(CostLedgerWriter &writer)
    {
        // Compares the final state with the first one, so a row that was changed and then changed
        // back is not written. The maps are ordered by index, which hands the rows to the writer
        // in key order.
        std::vector<const LedgerSheet *> sheets;
        for (const auto &[index, before] : m_sheetsBefore)
            if (!m_data.sheets[index].sameValues(before))
                sheets.push_back(&m_data.sheets[index]);
        std::vector<const LedgerLine *> lines;
        for (const auto &[index, before] : m_linesBefore)
            if (!m_data.lines[index].sameValues(before))
                lines.push_back(&m_data.lines[index]);
        writer.writeSheets(sheets);
        writer.writeComponentLines(lines);
    }

    // The data, progress and log are references and must outlive the object; only the time is
    // copied.
    CostLedgerData &m_data;
    QDateTime m_now;
    const CostLedgerProgress &m_progress;
    QStringList &m_log;
    // Made once by the constructor. The line ranges stay valid because the passes change fields of
    // the lines but never their keys or order.
    std::vector<Group> m_groups;
    std::unordered_map<int, std::vector<std::size_t>> m_users; // component lines by the sheet they use
    std::map<std::size_t, LedgerSheet> m_sheetsBefore;        // as read, by index, for those touched
    std::map<std::size_t, LedgerLine> m_linesBefore;
    // Set by rollSheet and read by refreshUsers for the same sheet, so the two must be called in
    // that order.
    Currency m_genka; // the cost after loss of the sheet being rolled up
};

// --- Step 4 -------------------------------------------------------------------------------------

void checkDepth(CostLedgerData &data, QStringList &log)
{
    // Step 4. Only reports and changes no data. It reads the kinds as they stand: refreshed if the
    // roll-up ran, otherwise as they came from the database.
    log << kHyphens << QStringLiteral("4. ７層を超える組立品のチェック") << kHyphens;
    int deep = 0;
    // A sheet sits one layer above its highest line, so a line of kind 7 means an eighth layer.
    for (const Group &g : groupLines(data))
        if (highestKind(data, g) > MaxLayer - 1) {
            log << QStringLiteral("ID= ") + num(g.costNo);
            ++deep;
        }
    if (deep == 0)
        log << QStringLiteral("７層を超える組立品はありません。");
    else
        log << QStringLiteral("%1 件の商品が７層を超えています。修正が必要です。").arg(deep);
    // Cycles are only listed here. With the roll-up asked for, they would already have stopped the
    // run before step 1.
    RecipeGraph graph;
    for (const LedgerLine &line : data.lines)
        if (line.clsid > CostLineKind::Food)
            graph.addLine(line.CostNo, {line.ItemNo, line.clsid, line.FoodsID, QString(), 0});
    // The error object is built for its text alone and is not thrown.
    for (const QList<int> &chain : graph.cycles())
        log << QString::fromUtf8(RecipeCycleError(chain).what());
    log << QString();
}

void notAsked(QStringList &log, const QString &title)
{
    log << kHyphens << title << kHyphens << QStringLiteral("更新処理なし") << QString();
}

} // namespace

// Covers the figures the roll-up computes. LastDate is left out, so a new time stamp alone does
// not cause a write.
bool LedgerSheet::sameValues(const LedgerSheet &o) const
{
    return SumTotal == o.SumTotal && Genka == o.Genka && Perfoods == o.Perfoods && FreeInt == o.FreeInt
           && std::equal(std::begin(Ingr), std::end(Ingr), std::begin(o.Ingr));
}

// Covers the fields the update may set; the keys and the quantity text are left out, as no step
// changes them.
bool LedgerLine::sameValues(const LedgerLine &o) const
{
    return clsid == o.clsid && Unit == o.Unit && Price == o.Price && Yield == o.Yield && SubTotal == o.SubTotal
           && std::equal(std::begin(Ingr), std::end(Ingr), std::begin(o.Ingr));
}

namespace {

constexpr qsizetype kFaultsShown = 20; // in the message; the log holds every one

// Keeps the message short enough to show: with 25 faults it holds the heading, the first 20 and a
// closing line that counts the other 5.
QString stopText(const QStringList &faults)
{
    QStringList text{QString::fromUtf16(CostLedgerStopHeading)};
    text << faults.mid(0, kFaultsShown);
    if (faults.size() > kFaultsShown)
        text << QStringLiteral("ほか %1 件（すべてログにあります）").arg(faults.size() - kFaultsShown);
    return text.join(u'\n');
}

} // namespace

// The base class is initialised before the members, so the message is built from the list before
// it is moved into m_faults.
CostLedgerStop::CostLedgerStop(QStringList faults)
    : std::runtime_error(stopText(faults).toStdString())
    , m_faults(std::move(faults))
{
}

QStringList CostLedgerStop::lines() const
{
    return QStringList{QString::fromUtf16(CostLedgerStopHeading)} + m_faults;
}

// Works on a const view and gathers all faults instead of ending at the first, so they can be
// corrected together. Sheets without lines are not checked, as the roll-up does not reach them,
// and lines whose sheet is gone are skipped.
QStringList CostLedgerFaults(const CostLedgerData &data)
{
    std::unordered_map<int, const LedgerSheet *> sheets;
    for (const LedgerSheet &s : data.sheets)
        sheets.emplace(s.CostNo, &s);
    std::vector<int> withLines;
    RecipeGraph graph;
    for (const LedgerLine &line : data.lines) {
        // Drops only neighbouring repeats to keep the list short; the sort and unique below remove
        // the rest, so the result does not depend on the order of the lines.
        if (withLines.empty() || withLines.back() != line.CostNo)
            withLines.push_back(line.CostNo);
        if (line.clsid > CostLineKind::Food)
            graph.addLine(line.CostNo, {line.ItemNo, line.clsid, line.FoodsID, QString(), 0});
    }
    std::sort(withLines.begin(), withLines.end());
    withLines.erase(std::unique(withLines.begin(), withLines.end()), withLines.end());
    QStringList faults;
    for (int costNo : withLines)
        if (const auto it = sheets.find(costNo); it != sheets.end())
            faults << sheetFaults(*it->second);
    // A cycle has no lowest sheet to start from, so its costs could never settle layer by layer.
    for (const QList<int> &chain : graph.cycles())
        faults << QString::fromUtf8(RecipeCycleError(chain).what());
    return faults;
}

// Checks only foods that an ingredient line uses, so a faulty food nobody uses does not block the
// run. A line whose food is missing gives no fault here; step 2 gives it empty values.
QStringList CostLedgerFoodFaults(const CostLedgerData &data)
{
    // The first sheet (in key order) whose ingredient lines use each food.
    std::unordered_map<int, int> usedBy;
    // emplace ignores later lines of the same food, so the first sheet is the one named; this
    // needs the lines in key order.
    for (const LedgerLine &line : data.lines)
        if (line.clsid == CostLineKind::Food)
            usedBy.emplace(line.FoodsID, line.CostNo);
    std::unordered_map<int, const LedgerSheet *> sheets;
    for (const LedgerSheet &s : data.sheets)
        sheets.emplace(s.CostNo, &s);
    QStringList faults;
    for (const LedgerFood &food : data.foods) {
        const auto used = usedBy.find(food.ID);
        if (used == usedBy.end() || (FoodMeasureHolds(food.Number) && FoodMeasureHolds(food.Yield)))
            continue;
        // Falls back to the bare number when the sheet's header is gone.
        const auto sheet = sheets.find(used->second);
        const QString where = sheet != sheets.end() ? sheetKey(*sheet->second) : QStringLiteral("ID=%1").arg(used->second);
        faults << FoodCostFaults(food.ID, food.FoodsName, food.Number, food.Yield, QStringLiteral("（%1で使用）").arg(where));
    }
    return faults;
}

QStringList CostLedgerLogHeader(const QDateTime &now)
{
    return {QStringLiteral("原価台帳更新　") + now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), QString()};
}

// Checks come first and the steps after, each relying on the data the earlier ones left. It does
// not catch what a step raises, so the caller must undo rows already handed to the writer.
void RunCostLedgerSteps(CostLedgerData &data, const CostLedgerOptions &options, const QDateTime &now,
                        CostLedgerWriter &writer, const CostLedgerProgress &progress, QStringList &log)
{
    // Sorting comes before anything else: groupLines needs the lines of a sheet side by side, and
    // the pointers and indexes made later would be wrong if rows moved afterwards.
    std::sort(data.foods.begin(), data.foods.end(), [](const LedgerFood &a, const LedgerFood &b) { return a.ID < b.ID; });
    std::sort(data.sheets.begin(), data.sheets.end(),
              [](const LedgerSheet &a, const LedgerSheet &b) { return a.CostNo < b.CostNo; });
    std::sort(data.lines.begin(), data.lines.end(), [](const LedgerLine &a, const LedgerLine &b) {
        return std::tie(a.CostNo, a.ItemNo, a.FoodsID) < std::tie(b.CostNo, b.ItemNo, b.FoodsID);
    });
    const QDate today = now.date();

    // Both checks run before step 1, and their faults are reported together. Each is made only if
    // its step is asked for, so a bad loss rate does not hinder a run that updates prices alone.
    QStringList faults;
    if (options.rollUp)
        faults << CostLedgerFaults(data);
    if (options.foodsToLines)
        faults << CostLedgerFoodFaults(data);
    if (!faults.isEmpty()) {
        const CostLedgerStop stop(faults);
        log << stop.lines();
        throw stop;
    }

    if (options.lastToStandard)
        lastToStandard(data, today, writer, progress, log);
    else
        notAsked(log, QStringLiteral("1. 材料台帳単価（最終単価→標準単価）"));

    // After step 1, so that lines priced at the standard price take the one just set.
    if (options.foodsToLines)
        foodsToLines(data, options.useLastPrice, today, writer, progress, log);
    else
        notAsked(log, QStringLiteral("2. 原価台帳単価（材料台帳→原価台帳）"));

    // After step 2, because the sheet totals are summed from the amounts of the ingredient lines.
    if (options.rollUp)
        RollUp(data, now, progress, log).run(writer);
    else
        notAsked(log, QStringLiteral("3. 階層構成の更新"));

    // Runs whatever the options are, and after the roll-up so that it judges the refreshed kinds.
    checkDepth(data, log);
}
