/*
 * Converts cost lines between their stored form and the texts of a grid row, and decides which
 * cells take typing and where Enter goes. LoadLineItems fetches the joined food or sheet data by
 * ItemNo, CostRowTexts merges one such entry with its line into a row of texts, and CostLineOfRow
 * rebuilds the line from that row. Hidden cells carry what the visible ones may not show, so both
 * directions must be given the same bikou.
 */
#include "costing/CostGridRules.h"

#include "common/Conversions.h"
#include "common/RecipeUnfold.h"
#include "costing/CostFormulas.h"
#include "data/DbQuery.h"

bool CostCellEditable(int col, bool rowHasKind, int bikou)
{
    switch (col) {
    case CostCell::Quantity:
    case CostCell::Price: return rowHasKind;
    case CostCell::Remark: return rowHasKind && bikou == 0;
    default: return false;
    }
}

std::vector<EnterMove> CostEnterMoves(int cellMovement, int bikou)
{
    using C = EnterMove;
    if (cellMovement == 1)
        return {C{1, 2, 3}, C{3, 3, 4}, C{4, 9, 3, true}};
    // Column 9 is a target only in the Bikou 0 list below, because CostCellEditable lets the
    // remark be typed in that setting alone.
    if (cellMovement == 2 && bikou != 0)
        return {C{1, 2, 3}, C{3, 3, 4}, C{4, 5, 6}, C{6, 9, 3, true}};
    if (cellMovement == 2)
        return {C{1, 2, 3}, C{3, 3, 4}, C{4, 5, 6}, C{6, 8, 9}, C{9, 9, 3, true}};
    return {};
}

namespace {

QString number(double v)
{
    return FormatFloat(v);
}

} // namespace

QStringList CostRowTexts(const CostLine &line, const LineItemInfo &item, int codeno, int bikou)
{
    QStringList cells;
    // The assignments below index into the list, so it is filled to its full length first; cell 0
    // stays empty.
    for (int i = 0; i < CostCell::Count; ++i)
        cells << QString();
    cells[CostCell::Kind] = QString::number(line.clsid);
    cells[CostCell::Code] = codeno == 0 ? QString::number(line.FoodsID) : item.code;
    cells[CostCell::Name] = item.name;
    cells[CostCell::Quantity] = line.NumberStr;
    cells[CostCell::Unit] = line.Unit;
    cells[CostCell::Price] = line.Price.toString();
    cells[CostCell::Yield] = number(line.Yield);
    cells[CostCell::Amount] = line.SubTotal.toString();
    const bool food = line.clsid == CostLineKind::Food;
    switch (bikou) {
    case 0: cells[CostCell::Remark] = line.Note; break;
    case 1: cells[CostCell::Remark] = food ? item.contents : QString(); break;
    case 2: cells[CostCell::Remark] = food ? item.supplier : QString(); break;
    case 3: cells[CostCell::Remark] = food ? item.memo.left(40) : QString(); break;
    default: break;
    }
    // Kept in every mode: cell 9 may show a supplier or memo, and CostLineOfRow then takes the
    // note from here.
    cells[CostCell::Note] = line.Note;
    // k starts at 1, so nutrient 1 lands in cell 11 and nutrient 8 in 11 + 8 - 1 = 18, just before
    // Item.
    for (int k = 1; k <= NutrientCount; ++k)
        cells[CostCell::Ingr1 + k - 1] = line.ingr(k).toString();
    cells[CostCell::Item] = QString::number(line.FoodsID);
    cells[CostCell::ItemCode] = item.code;
    return cells;
}

CostLine CostLineOfRow(const QStringList &cells, int row, int bikou)
{
    // A short row reads as empty cells instead of being indexed past its end.
    const auto cell = [&](int c) { return c < cells.size() ? cells[c] : QString(); };
    CostLine line;
    line.ItemNo = row;
    line.FoodsID = std::max(0, StrToIntSafe(cell(CostCell::Item)));
    line.clsid = StrToIntSafe(cell(CostCell::Kind));
    line.NumberStr = cell(CostCell::Quantity);
    line.Unit = cell(CostCell::Unit);
    line.Price = StrToCurrSafe(cell(CostCell::Price));
    // A yield that does not parse counts as 100.
    const std::optional<double> yield = ParseFloat(cell(CostCell::Yield));
    line.Yield = yield.value_or(100.0);
    line.SubTotal = StrToCurrSafe(cell(CostCell::Amount));
    line.Note = bikou != 0 ? cell(CostCell::Note) : cell(CostCell::Remark);
    for (int k = 1; k <= NutrientCount; ++k)
        line.ingr(k) = StrToCurrSafe(cell(CostCell::Ingr1 + k - 1));
    return line;
}

QString QuantityTotalText(const std::vector<CostLine> &lines)
{
    // The roll-up's own total, worked out on copies.
    CostSheet sheet;
    std::vector<CostLine> copy = lines;
    // A roll-up that throws shows as "0" here; the error does not reach the caller.
    try {
        return RecalcSheet(sheet, copy).quantityText;
    } catch (const std::exception &) {
        return QStringLiteral("0");
    }
}

QHash<int, LineItemInfo> LoadLineItems(Db &db, int costNo)
{
    // FoodsID is matched against both foods and sheets, and one number may exist in both, so clsid
    // decides below which columns count. The outer joins keep a line whose item is gone.
    DbQuery q(db, QStringLiteral("SELECT A.ItemNo, A.clsid, B.FoodsNo, B.FoodsName, B.Number, B.Unit, B.Price, C.SupplierName,"
                                 " B.Memo, D.GoodsCode, D.CostName, D.FreeInt"
                                 " FROM CostDetl A"
                                 " LEFT OUTER JOIN FoodsPri B ON A.FoodsID = B.ID"
                                 " LEFT OUTER JOIN Supplier C ON B.SupplierID = C.ID"
                                 " LEFT OUTER JOIN CostMast D ON A.FoodsID = D.CostNo"
                                 " WHERE A.CostNo = ?"));
    q.bind(0, costNo).exec();
    QHash<int, LineItemInfo> items;
    while (q.next()) {
        LineItemInfo info;
        if (q.integer(1) == CostLineKind::Food) {
            info.kind = CostLineKind::Food;
            info.code = q.text(2);
            info.name = q.text(3);
            info.contents = FormatFloat(q.real(4)) + q.text(5) + QLatin1Char('\\') + q.money(6).toString();
            info.supplier = q.text(7);
            info.memo = q.text(8).left(40);
        } else {
            info.code = q.text(9);
            info.name = q.text(10);
            // The sheet's present value, which may differ from the clsid stored in the line.
            info.kind = q.integer(11);
        }
        items.insert(q.integer(0), info);
    }
    return items;
}
