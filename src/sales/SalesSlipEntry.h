#pragma once

#include "common/Tax.h"
#include "sales/SaleRows.h"
#include "sales/SalesSlipCalc.h"
#include "widgets/GridMove.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class Db;

// The line entry of a sales slip as cell texts, the way the slip page's line grid shows them (row
// 0 is the title row, line rows from 1), and the totals row under it. The window mirrors these
// texts into its grids; everything that decides what a cell holds lives here, so that it is the
// same with or without a screen.

// Columns of the line grid.
namespace SalesCol {
inline constexpr int GoodsNo = 1;
inline constexpr int Name = 2;      // the goods name, with " (※)" where the reduced rate applies
inline constexpr int Mark = 3;      // reduced-rate mark
inline constexpr int Remark = 4;
inline constexpr int Quantity = 5;
inline constexpr int Unit = 6;
inline constexpr int Price = 7;
inline constexpr int Amount = 8;
inline constexpr int Cost = 9;      // hidden from here on
inline constexpr int CostNo = 10;   // the goods sheet: a row with one above 0 is a line
inline constexpr int Discount = 11;
inline constexpr int Return = 12;
inline constexpr int NetPrice = 13;
inline constexpr int Taxation = 14;
inline constexpr int PlainName = 15;
inline constexpr int Count = 16;
} // namespace SalesCol

// Columns of the totals row.
namespace SalesTotalCol {
inline constexpr int Cost = 3;
inline constexpr int Profit = 4;
inline constexpr int Returns = 5;
inline constexpr int Discounts = 6;
inline constexpr int Total = 7;
inline constexpr int Tax = 8;
inline constexpr int Sum = 9;
inline constexpr int NetSum = 10;
inline constexpr int Quantity = 11;
inline constexpr int Lines = 12;
inline constexpr int Base1 = 13;
inline constexpr int Base2 = 14;
inline constexpr int Base3 = 15;
inline constexpr int Tax1 = 16;
inline constexpr int Tax2 = 17;
inline constexpr int Count = 18;
} // namespace SalesTotalCol

// Row counts of the line grid, the title row included: at least 99 line rows; line rows stop at
// 8999, below the item numbers of the tax lines.
inline constexpr int SalesGridMinRows = 100;
inline constexpr int SalesGridMaxRows = SaleLineCode::LastGoodsLine + 1;
// The remark column's size in code page 932 bytes (SaleDetl.Bikou).
inline constexpr int SalesRemarkBytes = 20;

// The texts of the mark cell.
inline const QString SalesMarkOn = QStringLiteral("1");
inline const QString SalesMarkOff = QString();

inline const QString NonTaxableMarkWarning = QStringLiteral("非課税商品の変更はできません。");
inline const QString TooManyLinesWarning = QStringLiteral("明細は8999行までです。これ以上の行は追加できません。");

// A goods item the picker offers.
struct SaleGoodsItem {
    int GoodsNo = 0;
    int CostNo = 0;
    QString CostName;
    QString Unit;
    QString BunruiNo;
    Currency Price;
    Currency Genka;
    bool TaxFlg = false; // the price includes tax
    QString Taxation;
    bool operator==(const SaleGoodsItem &) const = default;
};

// The goods for sale (GoodsFlg), by goods number or by name. Raises DbError.
QList<SaleGoodsItem> LoadSaleGoods(Db &db, bool byNumber);
// The remark phrases in table order. Raises DbError.
QStringList LoadSaleNotes(Db &db);

// What a goods number on a line that no sellable item has is refused with: the number and the line
// named, and where an item gets its number and becomes sellable.
QString UnknownGoodsNoMessage(const QString &goodsNo, int row);

// Where Enter takes the cursor in the line grid, by [Option] CellMovement and whether the remark
// column is shown ([SaleSlip] Okonomi): the rules for StringGrid::setEnterMoves.
std::vector<EnterMove> SalesEnterMoves(int cellMovement, bool remarkShown);
// Where the cursor goes after a goods item was put into row `row`.
GridCell CursorAfterPick(int cellMovement, bool remarkShown, int row, int rowCount);

class SalesSlipEntry {
public:
    SalesSlipEntry();

    // What the figures depend on (tax mode, rounding, closing date); set before every change.
    void setContext(const SalesTaxContext &context) { m_context = context; }
    const SalesTaxContext &context() const { return m_context; }
    // Every goods item for sale, whatever the picker's class filter: the goods number column looks
    // items up here.
    void setGoods(const QList<SaleGoodsItem> &goods) { m_goods = goods; }
    // Reads the register again (it calls setGoods): a goods number not among the items held is
    // looked up once more before it is refused, so that an item made since the slip was opened, on
    // this seat or another, can be sold.
    void setGoodsReload(std::function<void()> reload) { m_reloadGoods = std::move(reload); }

    int rowCount() const { return int(m_rows.size()); }
    QString cell(int row, int col) const;
    const QStringList &rowTexts(int row) const { return m_rows[row]; }
    bool isLine(int row) const;
    QString total(int col) const { return m_totals.value(col); }
    const QStringList &totals() const { return m_totals; }

    // A row's texts as the grid holds them after the user dragged rows about.
    void setRowTexts(int row, const QStringList &texts);

    // Empty: 99 line rows, no totals.
    void clear();
    // The slip's lines in the rows of their item numbers and its stored totals.
    void load(const SalesSlip &slip);

    // A cell the user changed, once, when its editor closed: the cell takes the text, the step of
    // its column runs (the goods number fills the row from the goods or empties it, a remark,
    // quantity or price without goods is emptied, a typed price gets its net price, a remark is cut
    // to its column's size), then the sums. False when the text is refused: a quantity or price
    // that is no number the line holds ("3行目の「数量」に無効な数値が入力されました。"), or one whose
    // figures can't be worked out ("無効な数値が入力されました。"); the row keeps what it held.
    bool commitCell(int row, int col, const QString &text);
    // The sums over the lines and the totals row, as "再計算", a header change and the row
    // operations run it. A typed price is never replaced here. False, with the message, when the
    // figures can't be worked out: they stay as they were and needsRecalc() holds until a
    // recalculation works.
    bool recalc();
    // The lines' figures are not those of their quantities and prices: the slip is not saved.
    bool needsRecalc() const { return m_needsRecalc; }

    // The picker's goods item into the row (its remark and quantity stay); recalculated.
    bool putGoods(int row, const SaleGoodsItem &item);

    enum class MarkResult { Changed, NoGoods, NonTaxable, BeforeTaxChange };
    // The reduced-rate mark of a row set or cleared. Before the tax-change date (by the closing
    // date) the mark goes back to the line's class; a row without goods stays unmarked; a
    // non-taxable line stays unmarked with the warning "非課税商品の変更はできません。".
    MarkResult setMark(int row, bool on);

    // "行挿入": an empty row at `row`, the rows below one lower, the grid one row longer. At 8999
    // line rows the last row must be empty (it drops off), else the warning and nothing changes.
    bool insertRow(int row);
    // "行削除": the rows below move up; a grid above the minimum loses its last row.
    bool deleteRow(int row);
    // "行クリア".
    bool clearRow(int row);
    // "商品一括入力": every row emptied, then the items one per row from row 1 (quantity and remark
    // empty). More items than line rows: the warning and nothing changes.
    bool bulkEntry(const QList<SaleGoodsItem> &items);

    // Any row with a goods number or name.
    bool hasLines() const;
    // The goods lines (rows with a goods sheet) with their rows as item numbers, as the save stores
    // them.
    QList<SaleDetlRow> lines() const;
    // The totals row as the header stores it ("---" as 0).
    SaleTotals totalsValue() const;
    // The goods sheets of the lines.
    QList<int> lineCostNos() const;
    // Every line priced afresh from the register in the slip's tax mode (not recalculated).
    void reprice(const QHash<int, GoodsPrice> &prices);

private:
    bool recalcQuietly();
    void applyFigures(const QList<SaleDetlRow> &all, const SaleTotals &totals);
    void emptyRow(int row);
    void fillFromGoods(int row, const SaleGoodsItem &item);
    const SaleGoodsItem *findGoodsNo(int goodsNo) const;
    const SaleGoodsItem *lookUpGoodsNo(int goodsNo);
    QString shownName(const QString &name, const QString &taxation) const;
    void setTotalsTexts(const SaleTotals &t);

    SalesTaxContext m_context;
    QList<SaleGoodsItem> m_goods;
    std::function<void()> m_reloadGoods;
    std::vector<QStringList> m_rows;
    QStringList m_totals;
    bool m_needsRecalc = false;
};
