#include "stock/StockTake.h"

#include "common/ClearedPeriod.h"
#include "common/Conversions.h"
#include "common/Cp932.h"
#include "common/Messages.h"
#include "common/Rounding.h"
#include "common/StockArithmetic.h"
#include "common/Tax.h"
#include "data/DbBulkInsert.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbRowUpdate.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"
#include "data/ListStatement.h"
#include "data/Lookups.h"
#include "data/RecordGateway.h"
#include "data/Schema.h"
#include "data/SlipNumbers.h"
#include "data/SqliteBind.h"
#include "data/SqliteParallelRead.h"
#include "ledger/SlipQuestions.h"
#include "ledger/SlipStamp.h"
#include "ledger/TradeSlip.h"
#include "purchasing/PurchaseRows.h"
#include "stock/StockBook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

const QString AdjuMastTable = QStringLiteral("AdjuMast");
const QString AdjuDetlTable = QStringLiteral("AdjuDetl");
const QString TakeCard = QString::fromUtf16(StockMoveKind::StockTake);

// A figure beyond this many purchase units is taken for a typing slip.
constexpr double QuantityLimit = 1e9;

const TableDef &adjuMast()
{
    return *FindTable(AdjuMastTable);
}

const TableDef &adjuDetl()
{
    return *FindTable(AdjuDetlTable);
}

const QHash<QString, QString> &headCaptions()
{
    static const QHash<QString, QString> captions{{QStringLiteral("EditAdju"), QStringLiteral("入出庫先")},
                                                  {QStringLiteral("Memo"), QStringLiteral("備考")},
                                                  {QStringLiteral("EmpCode"), QStringLiteral("担当者")}};
    return captions;
}

// The group a line belongs to under the first key: its code and caption.
std::pair<QString, QString> groupOf(const TanaLine &l, int sortCls1)
{
    switch (sortCls1) {
    case StockTakeSort::ByClass:
        return {l.ClsLCode, l.ClsName};
    case StockTakeSort::ByStorage:
        return {l.StorageCode, l.StorageName};
    case StockTakeSort::BySupplier:
        return {l.SupplierNo, l.SupplierName};
    default:
        return {};
    }
}

// The food columns the list reads, with the names of class, storage and supplier.
const QString FoodSelect = QStringLiteral(
    "F.ID, F.FoodsNo, F.FoodsName, F.Number, F.Unit, F.SiireUnit, F.ClsLCode, A.ClsName, F.StorageCode, "
    "B.StorageName, F.SupplierID, C.SupplierNo, C.SupplierName");
const QString FoodJoins = QStringLiteral(
    "LEFT OUTER JOIN ClsFoods1 A ON F.ClsLCode = A.Code LEFT OUTER JOIN Storage B ON F.StorageCode = B.Code "
    "LEFT OUTER JOIN Supplier C ON F.SupplierID = C.ID");
constexpr int FoodSelectColumns = 13;

void readFood(const DbQuery &q, int first, TanaLine &l)
{
    l.FoodsID = q.integer(first);
    l.FoodsNo = q.text(first + 1);
    l.FoodsName = q.text(first + 2);
    l.Number = q.real(first + 3);
    l.Unit = q.text(first + 4);
    l.SiireUnit = q.text(first + 5);
    l.ClsLCode = q.text(first + 6);
    l.ClsName = q.text(first + 7);
    l.StorageCode = q.text(first + 8);
    l.StorageName = q.text(first + 9);
    l.SupplierID = q.int64(first + 10);
    l.SupplierNo = q.text(first + 11);
    l.SupplierName = q.text(first + 12);
}

// The case parts of counted and difference, after one of their totals was typed. The book's
// parts stay as the line was built or loaded.
void splitCountAndDifference(TanaLine &l)
{
    const CaseSplit c = SplitTanaQuantity(l.counted, l.Number);
    const CaseSplit d = SplitTanaQuantity(l.difference, l.Number);
    l.countCases = c.cases;
    l.countLoose = c.loose;
    l.diffCases = d.cases;
    l.diffLoose = d.loose;
}

// The case parts of the three totals of a loaded line.
void splitTotals(TanaLine &l)
{
    const CaseSplit b = SplitTanaQuantity(l.book, l.Number);
    l.bookCases = b.cases;
    l.bookLoose = b.loose;
    splitCountAndDifference(l);
}

// a - b of two quantities in purchase units, worked out in content units where the food has
// contents: 2.05 - 2 bags of 1000 g are 50 g, 0.05 bags.
double tanaLess(double a, double b, double perCase)
{
    if (perCase == 0)
        return a - b;
    return (TanaContents(a, perCase) - TanaContents(b, perCase)) / perCase;
}

QString cellCaption(TanaCell cell)
{
    switch (cell) {
    case TanaCell::Counted:
        return QStringLiteral("実棚在庫");
    case TanaCell::Difference:
        return QStringLiteral("差異");
    case TanaCell::Price:
        return QStringLiteral("評価単価");
    case TanaCell::CountCases:
        return QStringLiteral("実棚在庫（ケース）");
    case TanaCell::CountLoose:
        return QStringLiteral("実棚在庫（バラ）");
    case TanaCell::DiffCases:
        return QStringLiteral("差異（ケース）");
    case TanaCell::DiffLoose:
        return QStringLiteral("差異（バラ）");
    case TanaCell::Note:
        return QStringLiteral("摘要");
    }
    return QString();
}

// A typed figure: blank is 0; nothing when it is no number or out of range.
std::optional<double> typedFigure(const QString &text)
{
    if (text.trimmed().isEmpty())
        return 0.0;
    const std::optional<double> v = ParseFloat(text.trimmed());
    if (!v || !std::isfinite(*v) || std::fabs(*v) > QuantityLimit)
        return std::nullopt;
    return v;
}

double number(const QString &text)
{
    return ParseFloat(text).value_or(0.0);
}

} // namespace

QStringList StockTakeSortNames()
{
    return {QStringLiteral("材料順"), QStringLiteral("分類１順"), QStringLiteral("保管庫順"), QStringLiteral("仕入先順")};
}

QStringList StockTakeSubKeyNames()
{
    return {QStringLiteral("番号順"), QStringLiteral("アイウエオ順")};
}

QStringList StockTakeBasisNames()
{
    return {QStringLiteral("標準単価"), QStringLiteral("最終仕入単価"), QStringLiteral("総平均単価")};
}

namespace {

// A quantity in content units worked out in doubles (a product, a sum, a difference), snapped to
// the decimals the digits of a double still hold: the decimal it stands for, the same double
// whichever way it was worked out.
double snappedContents(double q)
{
    const double a = std::fabs(q);
    return a < 1e6 ? RoundHalfTo(9, q) : a < 1e9 ? RoundHalfTo(6, q) : q;
}

} // namespace

double TanaContents(double inCases, double perCase)
{
    // The product of a quotient and its divisor is off by a few units of its last digit; snapped,
    // it is the quantity that was divided.
    return snappedContents(inCases * perCase);
}

CaseSplit SplitTanaQuantity(double inCases, double perCase)
{
    if (inCases == 0 || perCase == 0)
        return {};
    CaseSplit s = SplitIntoCases(TanaContents(inCases, perCase), perCase);
    s.inCases = inCases;
    return s;
}

Currency TanaValue(int mode, Currency price, double inCases, double perCase)
{
    if (perCase == 0)
        return StockValue(mode, price, inCases, 1);
    return StockValue(mode, price, TanaContents(inCases, perCase), perCase);
}

double TanaJournalQuantity(double difference, double perCase)
{
    return JournalQuantity(TanaContents(difference, perCase), false);
}

std::optional<StockMove> StockTakeMoveOf(int itemNo, int foodsId, double difference, double perCase, const QDate &date,
                                         qint64 cardNo)
{
    const double q = TanaJournalQuantity(difference, perCase);
    if (q == 0)
        return std::nullopt;
    StockMove m;
    m.ItemNo = itemNo;
    m.FoodsID = foodsId;
    m.NumberL = q < 0 ? -q : 0;
    m.NumberR = q > 0 ? q : 0;
    m.OutInFlag = true;
    m.WillDate = date;
    m.DueDate = date;
    m.CardNo = cardNo;
    return m;
}

QString TanaQuantityText(double inCases)
{
    const double shown = RoundHalfTo(3, inCases);
    if (shown != 0 || inCases == 0 || !std::isfinite(inCases))
        return FormatFloat(shown + 0.0);
    // Less than half a thousandth, yet not nothing (0.399 g of a 1000 g bag): its first three
    // digits, never a 0 beside a value.
    const int decimals = std::min(2 - int(std::floor(std::log10(std::fabs(inCases)))), 15);
    QString text = QString::number(RoundHalfTo(decimals, inCases), 'f', decimals);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text == u"-0" ? QStringLiteral("0") : text;
}

QString TanaFoodCode(const TanaLine &line, int codeno)
{
    return codeno == 0 ? QString::number(line.FoodsID) : line.FoodsNo;
}

QString TanaContentsText(const TanaLine &line)
{
    return ContentsUnitsText(FormatFloat(line.Number), line.Unit, line.SiireUnit);
}

QList<TanaLine> SortTanaLines(QList<TanaLine> lines, int sortCls1, int sortCls2, int codeno)
{
    lines.removeIf([](const TanaLine &l) { return l.isGroup; });
    const auto second = [&](const TanaLine &a, const TanaLine &b) {
        if (sortCls2 == StockTakeSort::ByName && a.FoodsName != b.FoodsName)
            return a.FoodsName < b.FoodsName;
        if (sortCls2 != StockTakeSort::ByName && codeno != 0 && a.FoodsNo != b.FoodsNo)
            return a.FoodsNo < b.FoodsNo;
        return a.FoodsID < b.FoodsID;
    };
    const QString none;
    const auto groupCode = [&](const TanaLine &l) -> const QString & {
        switch (sortCls1) {
        case StockTakeSort::ByClass:
            return l.ClsLCode;
        case StockTakeSort::ByStorage:
            return l.StorageCode;
        case StockTakeSort::BySupplier:
            return l.SupplierNo;
        default:
            return none;
        }
    };
    const auto less = [&](const TanaLine &a, const TanaLine &b) {
        const QString &ga = groupCode(a);
        const QString &gb = groupCode(b);
        if (ga != gb)
            return ga < gb;
        return second(a, b);
    };
    // Lines read back in their stored order are mostly in order already: nothing to move then.
    if (!std::is_sorted(lines.cbegin(), lines.cend(), less))
        std::stable_sort(lines.begin(), lines.end(), less);
    if (sortCls1 < StockTakeSort::ByClass || sortCls1 > StockTakeSort::BySupplier)
        return lines;
    QList<TanaLine> out;
    out.reserve(lines.size() + 16);
    std::optional<QString> previous;
    for (const TanaLine &l : lines) {
        const auto [code, name] = groupOf(l, sortCls1);
        if (!previous || *previous != code) {
            TanaLine g;
            g.isGroup = true;
            g.caption = code.isEmpty() ? QStringLiteral("【分類なし】") : QStringLiteral("【%1】").arg(name);
            out << g;
            previous = code;
        }
        out << l;
    }
    return out;
}

QList<TanaLine> BuildStockTakeLines(Db &db, const QDate &date, int basis, int rate, int sortCls1, int sortCls2,
                                    int codeno)
{
    // Every read in one snapshot, the book stock split over several connections on SQLite.
    std::optional<SqliteParallelRead> read;
    if (db.isSqlite())
        read.emplace(db);
    const FoundInfoRow company = ReadFoundInfo(db);
    const int mode = company.TaxFrac_S;
    const TaxCalendar calendar = LoadTaxCalendar(db);
    const QHash<int, double> book = BookStockAt(db, date, read ? &*read : nullptr);
    const QHash<int, Currency> averages = basis == StockTakeBasis::Average ? TotalAveragePrices(db, date) : QHash<int, Currency>();

    DbQuery q(db, QStringLiteral("SELECT %1, F.Price, F.TaxChk, F.LastPrice, F.Taxation FROM FoodsPri F %2 "
                                 "WHERE COALESCE(F.NoStkFlg, 0) = 0 ORDER BY F.ID")
                      .arg(FoodSelect, FoodJoins));
    q.exec();
    QList<TanaLine> lines;
    while (q.next()) {
        TanaLine l;
        readFood(q, 0, l);
        const int c = FoodSelectColumns;
        const double stock = book.value(l.FoodsID);
        const CaseSplit split = SplitIntoCases(stock, l.Number);
        l.book = stock == 0 || l.Number == 0 ? 0.0 : stock / l.Number;
        l.bookCases = split.cases;
        l.bookLoose = split.loose;
        l.counted = l.book;
        l.countCases = l.bookCases;
        l.countLoose = l.bookLoose;
        const Currency p = PickUnitPrice(calendar, basis, mode, q.text(c + 3), date, q.boolean(c + 1), q.money(c),
                                         q.money(c + 2), averages.value(l.FoodsID));
        l.price = RoundQuotientByMode(mode, static_cast<__int128>(p.raw()) * rate, __int128(100) * Currency::Scale);
        l.value = TanaValue(mode, l.price, l.counted, l.Number);
        lines << l;
    }
    return SortTanaLines(lines, sortCls1, sortCls2, codeno);
}

Currency StockTakeTotal(const QList<TanaLine> &lines)
{
    Currency total;
    for (const TanaLine &l : lines)
        if (!l.isGroup)
            total += l.value;
    return total;
}

bool RecalcTanaLine(TanaLine &line, TanaCell cell, const QString &text, int mode, int row)
{
    if (line.isGroup)
        return false;
    if (cell == TanaCell::Note) {
        line.Note = text;
        return true;
    }
    const auto refuse = [&] {
        ShowWarning(QStringLiteral("%1行目の%2「%3」は数値ではありません。").arg(row).arg(cellCaption(cell), text.trimmed()));
        return false;
    };
    if (!typedFigure(text))
        return refuse();
    TanaLine l = line;
    const double n = l.Number;
    switch (cell) {
    case TanaCell::Counted:
        l.counted = number(TruncFloatText(text.trimmed(), 3));
        l.difference = tanaLess(l.book, l.counted, n);
        splitCountAndDifference(l);
        break;
    case TanaCell::Difference:
        l.difference = number(TruncFloatText(text.trimmed(), 3));
        l.counted = tanaLess(l.book, l.difference, n);
        splitCountAndDifference(l);
        break;
    case TanaCell::Price: {
        const std::optional<Currency> p = Currency::parse(TruncFloatText(text.trimmed(), 0));
        if (!p)
            return refuse();
        l.price = *p;
        break;
    }
    case TanaCell::CountCases:
    case TanaCell::CountLoose:
    case TanaCell::DiffCases:
    case TanaCell::DiffLoose: {
        const bool counting = cell == TanaCell::CountCases || cell == TanaCell::CountLoose;
        const bool cases = cell == TanaCell::CountCases || cell == TanaCell::DiffCases;
        const double typed = *typedFigure(text);
        if (n == 0) {
            // Without contents a line has no loose units: it is counted in purchase units only.
            if (!cases) {
                ShowWarning(QStringLiteral("%1行目は内容量が0のため、バラ数は入力できません。").arg(row));
                return false;
            }
            const double whole = number(TruncFloatText(text.trimmed(), 3));
            if (counting) {
                l.counted = whole;
                l.difference = tanaLess(l.book, whole, n);
            } else {
                l.difference = whole;
                l.counted = tanaLess(l.book, whole, n);
            }
            l.countCases = l.counted;
            l.diffCases = l.difference;
            l.countLoose = l.diffLoose = 0;
            break;
        }
        // The figure typed joins the other part as the line holds it, not as the grid shows it:
        // the whole units of the stored total, cut toward zero, and every decimal of the content
        // units they leave (85.10045 g, shown as 85.1; 999.99999 g, shown as a whole bag more).
        // Whole and loose units typed in either order so come to the same count.
        const double held = TanaContents(counting ? l.counted : l.difference, n);
        const double whole = std::trunc(RoundHalfTo(9, held / n));
        const double looseHeld = snappedContents(held - whole * n);
        const double first = snappedContents(cases ? typed * n + looseHeld : whole * n + typed);
        const double other = TanaContents(l.book, n) - first;
        const CaseSplit a = SplitIntoCases(first, n);
        const CaseSplit b = SplitIntoCases(other, n);
        const double aTotal = first / n, bTotal = other / n;
        if (!std::isfinite(aTotal) || !std::isfinite(bTotal) || !std::isfinite(a.loose) || !std::isfinite(b.loose)) {
            ShowWarning(QStringLiteral("無効な数値が入力されました。"));
            return false;
        }
        // Typed as the difference, the roles of counted and difference swap.
        if (counting) {
            l.countCases = a.cases, l.countLoose = a.loose, l.counted = aTotal;
            l.diffCases = b.cases, l.diffLoose = b.loose, l.difference = bTotal;
        } else {
            l.diffCases = a.cases, l.diffLoose = a.loose, l.difference = aTotal;
            l.countCases = b.cases, l.countLoose = b.loose, l.counted = bTotal;
        }
        break;
    }
    case TanaCell::Note:
        break;
    }
    try {
        l.value = TanaValue(mode, l.price, l.counted, n);
    } catch (const std::exception &) {
        ShowWarning(QStringLiteral("無効な数値が入力されました。"));
        return false;
    }
    line = l;
    return true;
}

QList<StockMove> StockTakeMovesOf(const StockTake &take)
{
    QList<StockMove> moves;
    for (int i = 0; i < take.lines.size(); ++i) {
        const TanaLine &l = take.lines[i];
        if (l.isGroup || l.FoodsID <= 0)
            continue;
        if (const std::optional<StockMove> m = StockTakeMoveOf(i + 1, l.FoodsID, l.difference, l.Number, take.AdjuDate, take.CardNo))
            moves << *m;
    }
    return moves;
}

std::optional<StockTakeEdit> LoadStockTake(Db &db, qint64 id, int codeno)
{
    std::optional<Record> head = RecordGateway(db, AdjuMastTable).load(id);
    if (!head)
        return std::nullopt;
    StockTakeEdit edit;
    StockTake &t = edit.take;
    t.ID = head->int64(QStringLiteral("ID"));
    t.CardNo = head->int64(QStringLiteral("CardNo"));
    t.AdjuDate = head->date(QStringLiteral("AdjuDate"));
    t.EditAdju = head->text(QStringLiteral("EditAdju"));
    t.SortCls1 = head->integer(QStringLiteral("SortCls1"));
    t.SortCls2 = head->integer(QStringLiteral("SortCls2"));
    if (t.SortCls1 == 4) {
        t.SortCls1 = StockTakeSort::ByFood;
        t.SortCls2 = StockTakeSort::ByName;
    }
    if (t.SortCls1 < 0 || t.SortCls1 > 3)
        t.SortCls1 = 0;
    if (t.SortCls2 < 0 || t.SortCls2 > 1)
        t.SortCls2 = 0;
    t.PriceType = head->integer(QStringLiteral("PriceType"));
    t.PriceRate = head->isNull(QStringLiteral("PriceRate")) ? 100 : head->integer(QStringLiteral("PriceRate"));
    t.EmpCode = head->text(QStringLiteral("EmpCode"));
    t.Memo = head->text(QStringLiteral("Memo"));

    // Read before the line query: a second statement while its rows are read would end it.
    const FoundInfoRow company = ReadFoundInfo(db);
    // One pass over every line of the slip: the digest of the lines as read (for the save's check
    // that no other seat changed them) and, for the lines of a food still in the register, the
    // line shown.
    const QStringList stamped = SlipLinesColumns(AdjuDetlTable, QStringLiteral("D"));
    const int food = int(stamped.size());
    const TableDef &detl = *FindTable(AdjuDetlTable);
    const int stock = detl.columnIndex(QStringLiteral("Stock")), counted = detl.columnIndex(QStringLiteral("Zaiko")),
              difference = detl.columnIndex(QStringLiteral("Difference")), price = detl.columnIndex(QStringLiteral("CostPrice")),
              number = detl.columnIndex(QStringLiteral("Number")), note = detl.columnIndex(QStringLiteral("Note"));
    DbQuery q(db, QStringLiteral("SELECT %1, %2 FROM AdjuDetl D LEFT OUTER JOIN FoodsPri F ON F.ID = D.FoodsID %3 "
                                 "WHERE D.ID = ? ORDER BY D.ItemNo")
                      .arg(stamped.join(u", "), FoodSelect, FoodJoins));
    q.bind(0, id).exec();
    SlipLinesDigest digest;
    QList<TanaLine> lines;
    while (q.next()) {
        digest.addLine(q, 0, food);
        if (q.isNull(food) || q.integer(food) <= 0)
            continue;
        TanaLine l;
        readFood(q, food, l);
        l.book = q.real(stock);
        l.counted = q.real(counted);
        l.difference = q.real(difference);
        l.price = q.money(price);
        l.Number = q.real(number);
        l.Note = q.text(note);
        splitTotals(l);
        l.value = TanaValue(company.TaxFrac_S, l.price, l.counted, l.Number);
        lines << l;
    }
    head->setPartsStamp(digest.result());
    edit.asRead = head;
    t.lines = SortTanaLines(lines, t.SortCls1, t.SortCls2, codeno);
    return edit;
}

std::optional<StockTake> LatestStockTake(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT ID FROM AdjuMast ORDER BY AdjuDate DESC, ID DESC"));
    if (!q.first())
        return std::nullopt;
    const qint64 id = q.int64(0);
    RecordGateway heads(db, adjuMast());
    const std::optional<Record> head = heads.load(id);
    if (!head)
        return std::nullopt;
    StockTake t;
    t.AdjuDate = head->date(QStringLiteral("AdjuDate"));
    t.EditAdju = head->text(QStringLiteral("EditAdju"));
    t.SortCls1 = head->integer(QStringLiteral("SortCls1"));
    t.SortCls2 = head->integer(QStringLiteral("SortCls2"));
    if (t.SortCls1 == 4)
        t.SortCls1 = 0, t.SortCls2 = 1;
    t.PriceType = head->integer(QStringLiteral("PriceType"));
    t.PriceRate = head->isNull(QStringLiteral("PriceRate")) ? 100 : head->integer(QStringLiteral("PriceRate"));
    t.EmpCode = head->text(QStringLiteral("EmpCode"));
    return t;
}

namespace {

std::optional<QString> inputRefusal(const StockTake &t)
{
    if (t.PriceRate < 1 || t.PriceRate > 100)
        return QStringLiteral("評価率は1から100の間で入力して下さい。");
    if (t.PriceType < 0 || t.PriceType > 2)
        return QStringLiteral("評価単価の種類が正しくありません。");
    try {
        const TableDef &mast = adjuMast();
        CheckColumnText(mast, *mast.column(QStringLiteral("EditAdju")), t.EditAdju, QStringLiteral("入出庫先"));
        CheckColumnText(mast, *mast.column(QStringLiteral("EmpCode")), t.EmpCode, QStringLiteral("担当者"));
        CheckColumnText(mast, *mast.column(QStringLiteral("Memo")), t.Memo, QStringLiteral("備考"));
        const TableDef &detl = adjuDetl();
        const ColumnDef &note = *detl.column(QStringLiteral("Note"));
        if (t.lines.size() > 65535)
            return QStringLiteral("棚卸の行数が多すぎます。");
        // Each line's caption is made only for its message: a stock-take has thousands of lines.
        for (int i = 0; i < t.lines.size(); ++i) {
            const TanaLine &l = t.lines[i];
            if (l.isGroup)
                continue;
            for (double v : {l.book, l.counted, l.difference})
                if (!std::isfinite(v) || std::fabs(v) > QuantityLimit)
                    return QStringLiteral("%1行目の数量が大きすぎます。").arg(i + 1);
            // An empty note always fits.
            if (!l.Note.isEmpty())
                CheckColumnText(detl, note, l.Note, QStringLiteral("%1行目の摘要").arg(i + 1));
        }
    } catch (const DbError &e) {
        return e.message();
    }
    return std::nullopt;
}

} // namespace

namespace {

// The two-line warning of a date on or before the cleared-up-to date `cleared`.
void warnCleared(const QDate &cleared)
{
    ShowWarning(ClearedPeriodRefusal(cleared, u"\n"));
}

} // namespace

bool RefusesClearedStockTakeDate(Db &db, const QDate &date)
{
    QDate cleared = date;
    if (!IsInDeletedPeriod(db, cleared))
        return false;
    warnCleared(cleared);
    return true;
}

bool ConfirmsNewStockTakeDate(Db &db, const QDate &date)
{
    const QDate latest = GetLastAdjuDate(db);
    if (!latest.isValid() || latest < date)
        return true;
    return ShowMessage(MsgKind::Warning, MsgButtons::YesNo,
                       ShortDateText(latest) + QStringLiteral(" に棚卸しが行われています。よろしいですか？")) == MsgAnswer::Yes;
}

namespace {

// The columns a stock-take line writes, in the order of takeLineValues. The table's other columns
// (none has a default) are NULL in a line as first inserted.
const QStringList &takeLineColumns()
{
    static const QStringList columns{QStringLiteral("ID"),         QStringLiteral("ItemNo"),    QStringLiteral("FoodsID"),
                                     QStringLiteral("Stock"),      QStringLiteral("Zaiko"),     QStringLiteral("Difference"),
                                     QStringLiteral("CostPrice"),  QStringLiteral("Number"),    QStringLiteral("Note")};
    return columns;
}

// Value k (in the order of takeLineColumns) of line itemNo of the stock-take as stored, given to
// `put` in its own type: a group row with food 0 and no figures.
template <typename Put> void takeLineValue(qint64 id, int itemNo, const TanaLine &l, qsizetype k, Put &&put)
{
    const bool food = !l.isGroup && l.FoodsID > 0;
    switch (k) {
    case 0: return put(id);
    case 1: return put(itemNo);
    case 2: return put(food ? l.FoodsID : 0);
    case 3: return put(food ? l.book : 0.0);
    case 4: return put(food ? l.counted : 0.0);
    case 5: return put(food ? l.difference : 0.0);
    case 6: return put(food ? l.price : Currency());
    case 7: return put(food ? l.Number : 0.0);
    case 8: return put(food ? l.Note : QString());
    default: throw std::logic_error("no such stock-take line column");
    }
}

// Line itemNo of the stock-take as its parameters, in the order of takeLineColumns.
QVariantList takeLineValues(qint64 id, int itemNo, const TanaLine &l)
{
    QVariantList values;
    values.reserve(takeLineColumns().size());
    for (qsizetype k = 0; k < takeLineColumns().size(); ++k)
        takeLineValue(id, itemNo, l, k, [&](const auto &v) { values << DbValue::param(v); });
    return values;
}

// Stores the lines of stock-take id numbered from 1 in their order, over the lines stored before
// (none for a new stock-take; for one stored, the lines its header asRead was read with, checked
// here that no other seat changed them): a stored line that differs in any column from the line
// of its number is updated in place, a stored number beyond the lines goes, a line without a
// stored one is inserted. What is stored afterwards is what deleting the old lines and inserting
// the new ones would store. Gives the digest of the lines as stored afterwards (SlipLinesStamp).
QByteArray writeTakeLines(Db &db, qint64 id, const QList<TanaLine> &lines, const std::optional<Record> &asRead)
{
    const TableDef &detl = adjuDetl();
    const QStringList &written = takeLineColumns();
    // Each column of the table: where its value sits in takeLineValues, or -1 for NULL.
    QList<int> from(detl.columns.size(), -1);
    QStringList set;
    for (qsizetype c = 0; c < detl.columns.size(); ++c) {
        const ColumnDef &column = detl.columns[c];
        from[c] = int(written.indexOf(column.name));
        if (from[c] < 0 && column.defaultKind != DefaultKind::None)
            throw std::logic_error("a stock-take line column left out has a default");
        if (!detl.primaryKey.contains(column.name))
            set << column.name;
    }
    const QVariant none = DbValue::param(Null);
    const auto valueOf = [&](const QVariantList &values, qsizetype c) -> const QVariant & {
        return from[c] < 0 ? none : values[from[c]];
    };
    // The stored line of each number 1 to lines.size() (at index number - 1), or -1; whether it
    // is stored as the line of its number would be.
    QList<qsizetype> storedOf(lines.size(), -1);
    QList<bool> same(lines.size(), false);
    bool surplus = false;
    std::optional<StoredSlipLines> stored;
    if (asRead) {
        qsizetype k = 0;
        SqliteStoredLine expected;
        stored.emplace(db, AdjuDetlTable, *asRead, [&](const ListStatement &row, qint64 itemNo, QByteArrayView line) {
            const qsizetype at = k++;
            if (itemNo < 1 || itemNo > lines.size()) {
                surplus = true;
                return;
            }
            storedOf[itemNo - 1] = at;
            const TanaLine &l = lines[itemNo - 1];
            if (row.sqliteStatement()) {
                // On SQLite the line as read, byte for byte, with what the new one stores.
                expected.clear();
                for (const int w : std::as_const(from)) {
                    if (w < 0)
                        expected.addNull();
                    else
                        takeLineValue(id, int(itemNo), l, w, [&](const auto &v) { expected.add(v); });
                }
                same[itemNo - 1] = expected.isStoredIn(line);
                return;
            }
            const QVariantList values = takeLineValues(id, int(itemNo), l);
            qsizetype c = 0;
            while (c < from.size() && DbValue::isStoredAs(row.value(int(c)), valueOf(values, c)))
                ++c;
            same[itemNo - 1] = c == from.size();
        });
    }
    if (surplus)
        DbQuery(db, QStringLiteral("DELETE FROM AdjuDetl WHERE ID = ? AND NOT (ItemNo BETWEEN 1 AND ?)"), Kept)
            .bind(0, id)
            .bind(1, qint64(lines.size()))
            .exec();

    std::optional<DbRowUpdate> update;
    // Many new lines at a time: one prepared statement reused (COPY on PostgreSQL).
    std::optional<DbBulkInsert> insert;
    QVariantList changed;
    for (int i = 0; i < lines.size(); ++i) {
        if (same[i])
            continue;
        const QVariantList values = takeLineValues(id, i + 1, lines[i]);
        if (storedOf[i] < 0) {
            if (!insert)
                insert.emplace(db, AdjuDetlTable, written);
            insert->add(values);
            continue;
        }
        changed.clear();
        for (qsizetype c = 0; c < from.size(); ++c)
            if (!detl.primaryKey.contains(detl.columns[c].name))
                changed << valueOf(values, c);
        changed << DbValue::param(id) << DbValue::param(i + 1);
        if (!update)
            update.emplace(db, detl, set, detl.primaryKey);
        update->add(changed);
    }
    if (update)
        update->finish();
    if (insert)
        insert->finish();
    if (!stored)
        return SlipLinesStamp(db, AdjuDetlTable, id);
    // The lines that stayed as read, and those written read back.
    QList<qsizetype> keptOf(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        keptOf[i] = same[i] ? storedOf[i] : -1;
    return SlipLinesStampAfterSave(db, AdjuDetlTable, id, *stored, keptOf);
}

} // namespace

bool SaveStockTake(Db &db, StockTakeEdit &edit)
{
    const StockTake &take = edit.take;
    try {
        if (take.EditAdju.trimmed().isEmpty()) {
            ShowWarning(QStringLiteral("入出庫先の入力が必要です。"));
            return false;
        }
        if (!take.AdjuDate.isValid()) {
            ShowWarning(QStringLiteral("実施日を入力して下さい。"));
            return false;
        }
        // A stored stock-take of the cleared period stays as it is, even when given a later date.
        const auto afterCleared = [&] {
            return !RefusesClearedStockTakeDate(db, take.AdjuDate)
                && !(edit.asRead && RefusesClearedStockTakeDate(db, edit.asRead->date(QStringLiteral("AdjuDate"))));
        };
        if (!afterCleared())
            return false;
        if (const std::optional<QString> refusal = inputRefusal(take)) {
            ShowWarning(*refusal);
            return false;
        }
        if (!ConfirmsStockTake(db, take.AdjuDate))
            return false;

        const Currency total = StockTakeTotal(take.lines);
        const bool stockKeeping = ReadFoundInfo(db).StockFlg;
        const bool isNew = !edit.asRead;
        DbTransaction tx(db);
        // Again inside the transaction: a data clear may have run while the question was open.
        if (!afterCleared()) {
            tx.rollback();
            return false;
        }
        const std::optional<qint64> number =
            AssignSlipNumber(db, AdjuMastTable, isNew ? take.CardNo : edit.asRead->int64(QStringLiteral("CardNo")));
        if (!number)
            throw DbError(DbErrorKind::Other, QStringLiteral("伝票番号を採番できませんでした。"));

        RecordGateway heads(db, adjuMast());
        heads.setCaptions(headCaptions());
        Record record = isNew ? heads.newRecord() : *edit.asRead;
        record.set(QStringLiteral("CardNo"), *number);
        record.set(QStringLiteral("AdjuDate"), take.AdjuDate);
        record.set(QStringLiteral("EditAdju"), take.EditAdju);
        record.set(QStringLiteral("SortCls1"), take.SortCls1);
        record.set(QStringLiteral("SortCls2"), take.SortCls2);
        record.set(QStringLiteral("PriceType"), take.PriceType);
        record.set(QStringLiteral("PriceRate"), take.PriceRate);
        record.set(QStringLiteral("EmpCode"), take.EmpCode);
        record.set(QStringLiteral("SumPrice"), total);
        record.set(QStringLiteral("Memo"), take.Memo);
        if (isNew)
            heads.insert(record);
        else
            heads.update(record);
        const qint64 id = record.int64(QStringLiteral("ID"));
        // The header as read names its row (its update above is refused when another seat changed
        // it, and holds the row from here on); the lines as read are compared too, so that another
        // seat's change of a line alone is never written over. The same read gives the lines as
        // stored, so that only those that changed are written, and the digest of the lines after
        // the save from the lines kept and those written.
        record.setPartsStamp(writeTakeLines(db, id, take.lines, edit.asRead));

        StockTake stored = take;
        stored.ID = id;
        stored.CardNo = *number;
        ReplaceStockMoves(db, TakeCard, id, stockKeeping ? StockTakeMovesOf(stored) : QList<StockMove>());
        tx.commit();
        edit.take.ID = id;
        edit.take.CardNo = *number;
        edit.asRead = record;
        return true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}

bool DeleteStockTake(Db &db, const StockTakeEdit &edit)
{
    try {
        // A stock-take of the cleared period is neither changed nor deleted: the one a clear keeps
        // opens the month after it, and no other can be entered in its place.
        if (edit.asRead && RefusesClearedStockTakeDate(db, edit.asRead->date(QStringLiteral("AdjuDate"))))
            return false;
        if (!AsksToDeleteSlip(edit.asRead.has_value()))
            return false;
        Record record = *edit.asRead;
        const qint64 id = record.int64(QStringLiteral("ID"));
        DbTransaction tx(db);
        // A clear may have run while the question was open.
        if (RefusesClearedStockTakeDate(db, record.date(QStringLiteral("AdjuDate")))) {
            tx.rollback();
            return false;
        }
        RecordGateway heads(db, adjuMast());
        heads.remove(record);
        CheckSlipLinesAsRead(db, AdjuDetlTable, *edit.asRead);
        DbQuery(db, QStringLiteral("DELETE FROM AdjuDetl WHERE ID = ?")).bind(0, id).exec();
        DeleteStockMoves(db, TakeCard, id);
        tx.commit();
        return true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}
