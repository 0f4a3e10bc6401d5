#pragma once

#include "costing/CostSheet.h"
#include "widgets/GridMove.h"

#include <QHash>
#include <QStringList>

#include <vector>

// The line grid of the cost-sheet window as data: which cell holds what, which cells the user may
// type into, where Enter goes, and the lines a grid row stands for. Row r (1 to 99) holds the line
// with ItemNo r; a row is a line when cell 19 holds an item number above 0.
namespace CostCell {
inline constexpr int Kind = 1;      // "層": the line kind (clsid)
inline constexpr int Code = 2;      // the code shown (codeno)
inline constexpr int Name = 3;      // "材料名"
inline constexpr int Quantity = 4;  // "数量", as typed (NumberStr)
inline constexpr int Unit = 5;
inline constexpr int Price = 6;     // unit cost
inline constexpr int Yield = 7;
inline constexpr int Amount = 8;
inline constexpr int Remark = 9;    // what [Cost] Bikou says
inline constexpr int Note = 10;     // the line's own note (hidden)
inline constexpr int Ingr1 = 11;    // 11 .. 18 nutrients (hidden)
inline constexpr int Item = 19;     // FoodsID (hidden)
inline constexpr int ItemCode = 20; // FoodsNo of a food, GoodsCode of a sheet (hidden)
inline constexpr int Count = 21;
} // namespace CostCell

inline constexpr int QuantityBytes = 10;
inline constexpr int RemarkBytes = 30;

// Whether the user may type into a cell: the quantity and the unit cost on a row with a kind; the
// remark on such a row only while it shows the line's own note ([Cost] Bikou 0). The name cell is
// changed through the picker only; the kind, code, unit, yield and amount never.
bool CostCellEditable(int col, bool rowHasKind, int bikou);

// The Enter moves of [Option] CellMovement 1 and 2 (0 never moves).
std::vector<EnterMove> CostEnterMoves(int cellMovement, int bikou);

// What the remark cell (9) shows of a line for [Cost] Bikou: 0 its note, 1 the food's contents, unit,
// "\" and price, 2 its supplier, 3 its memo (cut to 40 characters); empty for a component.
struct LineItemInfo {
    QString code;        // FoodsNo or GoodsCode
    QString name;
    int kind = 0;        // the food's 1 or the used sheet's current layer
    QString contents;    // Bikou 1
    QString supplier;    // Bikou 2
    QString memo;        // Bikou 3
};

// The cells of a row for a stored line (numbers as plain decimal text).
QStringList CostRowTexts(const CostLine &line, const LineItemInfo &item, int codeno, int bikou);

// The line a row stands for (ItemNo = row); FoodsID 0 when the row holds no line. The note is
// cell 10 when [Cost] Bikou is not 0, else cell 9.
CostLine CostLineOfRow(const QStringList &cells, int row, int bikou);

// The quantity total of lines as the totals row shows it: the sum of the quantities, each cut at 4
// decimals, as its shortest text.
QString QuantityTotalText(const std::vector<CostLine> &lines);

class Db;
// The items the lines of sheet costNo use, by row (ItemNo): a food's code, name and remarks, or a
// used sheet's code, name and current layer.
QHash<int, LineItemInfo> LoadLineItems(Db &db, int costNo);
