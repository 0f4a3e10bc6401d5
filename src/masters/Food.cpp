/*
 * Supplies the food register with new-row defaults, save checks, the list statement and the
 * printed list. FoodListQuery turns a view into SQL text plus parameters in placeholder order;
 * PrintFoodList runs that statement, finds its columns by name and hands the rows to a ListReport.
 * FoodMeasureHolds is the one test of contents and yield, shared by the save check and by the
 * fault texts for stored foods. The functions keep no state between calls and work from their
 * arguments and, where they take a Db, from the database.
 */
#include "masters/Food.h"

#include "common/Codes.h"
#include "common/Conversions.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "print/ListReport.h"
#include "print/PrintSettings.h"

#include <cmath>

namespace {

// Each item has to end in a null character, as a u"" literal does, because fromUtf16 gets no
// length here.
QStringList texts(std::initializer_list<const char16_t *> items)
{
    QStringList out;
    for (const char16_t *s : items)
        out << QString::fromUtf16(s);
    return out;
}

} // namespace

QStringList FoodTaxationNames()
{
    return texts({TaxClassStandard, TaxClassReduced, TaxClassExempt});
}

// The row does not pass CheckFood yet: its name is empty and its contents are 0. Its stored
// pointer stays empty, which makes SaveFood insert it and DeleteFood refuse it.
FoodRow NewFood(int supplierID, bool priceIncludesTax)
{
    FoodRow r;
    r.SupplierID = supplierID;
    r.Number = 0;
    r.Price = Currency();
    r.Yield = 100;
    r.TaxChk = priceIncludesTax;
    r.Taxation = QString::fromUtf16(TaxClassStandard);
    return r;
}

// Stops at the first failure, so a row with no name and contents 0 is refused for the name alone.
// The second member of a refusal is the name of the field at fault.
std::optional<Refusal> CheckFood(const FoodRow &row)
{
    if (row.FoodsName.isEmpty())
        return Refusal{QStringLiteral("材料名が必要です。"), QStringLiteral("FoodsName")};
    // Every line cost divides by the contents and by the yield.
    if (!FoodMeasureHolds(row.Number))
        return Refusal{QStringLiteral("内容量には0より大きい数値を入力して下さい。"), QStringLiteral("Number")};
    if (!FoodMeasureHolds(row.Yield))
        return Refusal{QStringLiteral("歩留り(%)には0より大きい数値を入力して下さい。"), QStringLiteral("Yield")};
    return std::nullopt;
}

bool FoodMeasureHolds(double value)
{
    // NaN fails the first comparison, and infinity passes it but is stopped by isfinite. So 0, -1,
    // NaN and infinity are refused, while 0.001 holds.
    return value > 0.0 && std::isfinite(value);
}

QStringList FoodCostFaults(qint64 id, const QString &name, double number, double yield, const QString &usedIn)
{
    QStringList faults;
    // The id goes in first, then name and usedIn together in one pass, so a food name that itself
    // contains "%3" is not taken for a placeholder.
    const QString key = QStringLiteral("材料 ID=%1「%2」%3").arg(id).arg(name, usedIn);
    const QString fix = QStringLiteral("材料台帳で 0 より大きい数値にしてください。");
    // The two tests are independent: contents 0 with yield 0 gives two texts. Here arg works on
    // the literal alone, before key is joined to it, so percent signs in the name are left as they
    // are.
    if (!FoodMeasureHolds(number))
        faults << key + QStringLiteral("の内容量が %1 です。").arg(FloatToStrSafe(number)) + fix;
    if (!FoodMeasureHolds(yield))
        faults << key + QStringLiteral("の歩留りが %1 です。").arg(FloatToStrSafe(yield)) + fix;
    return faults;
}

QString CutFoodName(const QString &name)
{
    // The limit counts bytes, not characters: 25 double-byte characters fill the 50 bytes and a
    // 26th is dropped.
    return CutCp932(name, FoodNameBytes);
}

Currency PriceFromLastPurchase(const FoodRow &row, const TaxCalendar &calendar, int rounding, QDate today)
{
    if (!row.TaxChk)
        return row.LastPrice;
    // LastPrice is without tax, hence the false for "price includes tax"; the gross side is the
    // one wanted. At a rate of 8 percent a last price of 100 becomes 108.
    return SplitNetGross(calendar, row.Taxation, false, rounding, row.LastPrice, today).gross;
}

// --- The list -----------------------------------------------------------------------------------

QStringList FoodListOrderNames()
{
    return texts({u"仕入先別", u"仕入先順", u"材料番号順", u"材料名順"});
}

bool FoodFilter::isEmpty() const
{
    // FoodListQuery does not call this but tests each field itself, so a field added to the filter
    // needs a test in both places.
    return code.isEmpty() && name.isEmpty() && cls1.isEmpty() && cls2.isEmpty() && storage.isEmpty();
}

FoodListStatement FoodListQuery(const FoodListView &view)
{
    // Conditions and parameters are appended in step, because the placeholders are positional. For
    // order 0, supplier 7 and a name filter "ab", the conditions are f.SupplierID = ? AND
    // SUBSTR(f.FoodsName, 1, ?) = ?, with the parameters 7, 2, "ab". Typed text reaches the
    // statement only as a parameter.
    FoodListStatement st;
    QStringList where;
    // An order outside 0 to 3 is treated as the list of one supplier; the default case of the
    // switch below sorts it the same way.
    if (view.order == FoodListOrder::OfSupplier || view.order < 0 || view.order > FoodListOrder::ByName) {
        where << QStringLiteral("f.SupplierID = ?");
        st.params << DbValue::param(view.supplierID);
    }
    if (view.filter) {
        const FoodFilter &f = *view.filter;
        if (!f.code.isEmpty()) {
            where << QStringLiteral("f.FoodsNo = ?");
            st.params << DbValue::param(f.code);
        }
        if (!f.name.isEmpty()) {
            // A name that begins with the text: every character stands for itself.
            where << QStringLiteral("SUBSTR(f.FoodsName, 1, ?) = ?");
            // The length is counted in code points, not in UTF-16 units. A character outside the
            // basic plane takes two units in a QString but is one character to SUBSTR, so size()
            // of the name itself would ask for too long a prefix and match nothing.
            st.params << DbValue::param(int(f.name.toUcs4().size())) << DbValue::param(f.name);
        }
        if (!f.cls1.isEmpty()) {
            where << QStringLiteral("f.ClsLCode = ?");
            st.params << DbValue::param(f.cls1);
        }
        if (!f.cls2.isEmpty()) {
            where << QStringLiteral("f.ClsMCode = ?");
            st.params << DbValue::param(f.cls2);
        }
        if (!f.storage.isEmpty()) {
            where << QStringLiteral("f.StorageCode = ?");
            st.params << DbValue::param(f.storage);
        }
    }
    // The trailing f.ID settles ties, so foods with equal or missing codes keep a fixed order from
    // one run to the next.
    const QString byCode = view.codeno != 0 ? QStringLiteral("f.FoodsNo COLLATE ja NULLS FIRST, f.ID") : QStringLiteral("f.ID");
    const QString byName = QStringLiteral("f.FoodsName COLLATE ja NULLS FIRST, f.ID");
    QString order;
    switch (view.order) {
    case FoodListOrder::BySupplier: order = QStringLiteral("f.SupplierID NULLS FIRST, ") + byCode; break;
    case FoodListOrder::ByCode: order = byCode; break;
    case FoodListOrder::ByName: order = byName; break;
    // Within one supplier selectSort decides: 0 sorts by name, any other value by code.
    default: order = view.selectSort == 0 ? byName : byCode; break;
    }
    // The LEFT JOIN keeps foods whose supplier is 0 or not found; their SupplierName is NULL.
    // PrintFoodList looks columns up by these names, so a renamed column must be changed there
    // too.
    st.sql = QStringLiteral("SELECT f.ID, f.SupplierID, s.SupplierName, f.FoodsNo, f.FoodsName, f.Number, f.Unit, "
                            "f.Price, f.TaxChk, CASE WHEN f.TaxChk = 1 THEN '込' ELSE '抜' END AS fTaxChk, f.Taxation, f.Yield, f.SiireUnit "
                            "FROM FoodsPri f LEFT JOIN Supplier s ON s.ID = f.SupplierID");
    if (!where.isEmpty())
        st.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    st.sql += QStringLiteral(" ORDER BY ") + order;
    return st;
}

// --- Choices ------------------------------------------------------------------------------------

std::vector<SupplierChoice> ReadSupplierChoices(Db &db)
{
    // The braces below fill SupplierChoice by position, so the select list and the order of the
    // struct's fields have to change together.
    std::vector<SupplierChoice> out;
    DbQuery q(db, QStringLiteral("SELECT ID, SupplierNo, SupplierName, TaxFrac FROM Supplier ORDER BY SupplierNo COLLATE ja NULLS FIRST, ID"));
    q.exec();
    while (q.next())
        out.push_back({q.int64(0), q.text(1), q.text(2), q.integer(3)});
    return out;
}

// This reader and the two after it differ only in the table and its name column; each selects the
// code first and the name second.
std::vector<CodeChoice> ReadFoodClasses1(Db &db)
{
    return ReadCodeChoices(db, QStringLiteral("SELECT Code, ClsName FROM ClsFoods1 ORDER BY Code COLLATE ja"));
}

std::vector<CodeChoice> ReadFoodClasses2(Db &db)
{
    return ReadCodeChoices(db, QStringLiteral("SELECT Code, ClsName FROM ClsFoods2 ORDER BY Code COLLATE ja"));
}

std::vector<CodeChoice> ReadStoragePlaces(Db &db)
{
    return ReadCodeChoices(db, QStringLiteral("SELECT Code, StorageName FROM Storage ORDER BY Code COLLATE ja"));
}

// --- Report -------------------------------------------------------------------------------------

QString FoodContentsText(double number)
{
    // Three decimals are asked for, then the zeros at the end go: "1.500" becomes "1.5", and
    // "1,000.000" becomes "1,000." and then "1,000". The test for a point protects whole numbers,
    // as "100" would otherwise shrink to "1".
    QString text = FormatNumber(number, 3);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // A tiny negative that rounds to "-0.000" is stripped to "-0"; the sign is dropped here.
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

bool PrintFoodList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoodListView &view,
                   const FoundInfoRow &company, const QString &supplierName, const QDate &today)
{
    // Line pitch p, offset d: the band from 4p - d, rows from 5p.
    constexpr int p = 59;
    ListReport r;
    r.title = QStringLiteral("材料一覧表");
    r.paper = A4Portrait;
    r.store = StoreLine(company.StoreNo, company.StoreName);
    r.storeAt = {0, 3 * p};
    r.pageAt = {1580, 2 * p + 10};
    r.createdOn = today;
    r.createdFormat = QStringLiteral("%32.32s");
    r.createdAt = {1230, 3 * p};
    if (view.order == FoodListOrder::OfSupplier)
        r.headTexts.push_back({QStringLiteral("仕入先：") + supplierName, 0, 2 * p + 10, 12, true});
    // The band starts at 4 * 59 - 16 = 220. The 16 is the same distance as textOffset below, so
    // the two belong together.
    r.top = 4 * p - 16;
    r.headHeight = p;
    r.pitch = p;
    r.rowsPerPage = 40;
    r.textOffset = 16;
    r.headingSize = 10;
    r.rowSize = 10;
    const auto column = [](const QString &title, int left, int right, const char16_t *format) {
        ListColumn c;
        c.title = title;
        c.left = left;
        c.right = right;
        c.format = QString::fromUtf16(format);
        return c;
    };
    // Caption, alignment and cell content of the first column all follow this flag: IDs are set to
    // the right, food codes to the left.
    const bool byId = view.codeno == 0;
    // Built apart from the others because its title needs two settings that the column helper does
    // not take.
    ListColumn unit = column(QStringLiteral("仕入単位"), 1550, 1680, u"%-6.6s");
    unit.titleX = 1560;
    unit.titlePercent = 75;
    r.columns = {
        column(FoodCodeCaption(view.codeno), 0, 250, byId ? u"%13.13s" : u"%-13.13s"),
        column(QStringLiteral("材料名"), 250, 1060, u"%-44.44s"),
        column(QStringLiteral("内容量"), 1060, 1300, u"%8s %-4.4s"),
        column(QStringLiteral("単価"), 1300, 1480, u"%9.0n"),
        column(QStringLiteral("税"), 1480, 1550, u"%-2s"),
        unit,
        column(QStringLiteral("歩留り"), 1680, 1800, u"%4.0n%%"),
    };
    // Index 4 is the tax column; a column inserted before it shifts this index.
    r.columns[4].textX = 1500;

    const FoodListStatement st = FoodListQuery(view);
    DbQuery q(db, st.sql);
    // Binding is by position from 0, in the order in which FoodListQuery appended the parameters.
    for (int i = 0; i < st.params.size(); ++i)
        q.sqlQuery().bindValue(i, st.params[i]);
    q.exec();
    const auto col = [&](const char *name) { return q.columnIndex(QString::fromLatin1(name)); };
    const int id = col("ID"), no = col("FoodsNo"), name = col("FoodsName"), number = col("Number"), unitWord = col("Unit"),
              price = col("Price"), taxChk = col("TaxChk"), siireUnit = col("SiireUnit"), yield = col("Yield");
    while (q.next()) {
        // The cells follow the order of r.columns. The contents cell carries two arguments, one
        // for each conversion in "%8s %-4.4s": the number as text and its unit.
        r.rows.push_back({
            byId ? ReportCell(QString::number(q.int64(id))) : ReportCell(q.text(no)),
            q.text(name),
            ReportCell{FmtArg(FoodContentsText(q.real(number))), FmtArg(q.text(unitWord))},
            q.money(price),
            q.boolean(taxChk) ? QStringLiteral("込") : QStringLiteral("抜"),
            q.text(siireUnit),
            q.real(yield),
        });
    }
    return r.Draw(canvas, settings);
}
