/*
 * Keeps a sales slip's lines and totals row as cell texts and works the figures out again after a
 * change. An edit writes into its row, lines() turns the rows with goods into numeric records, the
 * calculation runs on that copy, and applyFigures writes the results back as text, so a failed
 * calculation leaves the shown figures alone. The texts are the only store: lines() and
 * totalsValue() read them back through the conversion functions. The tax context has to be set
 * before a load or an edit, because the shown names, the prices and the tax column depend on it.
 */
#include "sales/SalesSlipEntry.h"

#include "common/Conversions.h"
#include "common/Messages.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"

#include <algorithm>
#include <climits>

namespace {

const QString Reduced = QString::fromUtf16(TaxClassReduced);
const QString Standard = QString::fromUtf16(TaxClassStandard);
const QString Exempt = QString::fromUtf16(TaxClassExempt);
// Appended to the plain name by shownName and setMark. The plain name is kept in its own hidden
// column, so the suffix never has to be cut off again.
const QString ReducedSuffix = QStringLiteral(" (※)");

// An empty row still holds one text per column, which lets the other methods index any SalesCol
// column without checking the size.
QStringList emptyRowTexts()
{
    QStringList r;
    for (int c = 0; c < SalesCol::Count; ++c)
        r << QString();
    return r;
}

QString money(Currency c)
{
    return c.toString();
}

// The discount and return columns: the amount where it is one, else empty.
QString amountIf(bool applies, Currency amount)
{
    return applies ? money(amount) : QString();
}

} // namespace

// The sort order is spliced in from two fixed texts, since a column list can't be a bound
// parameter. CostNo as the second key keeps items with equal numbers or names in a steady order.
QList<SaleGoodsItem> LoadSaleGoods(Db &db, bool byNumber)
{
    QList<SaleGoodsItem> list;
    DbQuery q(db, QStringLiteral("SELECT GoodsNo, CostNo, CostName, Unit, BunruiNo, Price, Genka, TaxFlg, Taxation "
                                 "FROM CostMast WHERE GoodsFlg = ? ORDER BY %1")
                      .arg(byNumber ? QStringLiteral("GoodsNo, CostNo") : QStringLiteral("CostName COLLATE ja, CostNo")));
    q.bind(0, true);
    q.exec();
    while (q.next()) {
        SaleGoodsItem g;
        // The values are read by position, so the SELECT list and these indexes have to change
        // together.
        g.GoodsNo = q.integer(0);
        g.CostNo = q.integer(1);
        g.CostName = q.text(2);
        g.Unit = q.text(3);
        g.BunruiNo = q.text(4);
        g.Price = q.money(5);
        g.Genka = q.money(6);
        g.TaxFlg = q.boolean(7);
        g.Taxation = q.text(8);
        list << g;
    }
    return list;
}

QStringList LoadSaleNotes(Db &db)
{
    QStringList notes;
    DbQuery q(db, QStringLiteral("SELECT SalesNote FROM SaleNote ORDER BY SalesNote COLLATE ja"));
    q.exec();
    while (q.next())
        notes << q.text(0);
    return notes;
}

// Mode 1 skips from the goods number to the quantity, mode 2 also stops at the mark and the price,
// and any other mode returns no rules. CursorAfterPick has to agree with these stops.
std::vector<EnterMove> SalesEnterMoves(int cellMovement, bool remarkShown)
{
    using namespace SalesCol;
    if (cellMovement == 1)
        return {{GoodsNo, Remark, Quantity}, {Quantity, Amount, GoodsNo, true}};
    if (cellMovement == 2) {
        std::vector<EnterMove> moves{{GoodsNo, Name, Mark}};
        // With the remark column hidden the mark leads straight to the quantity, so the cursor
        // doesn't land in a column the user can't see.
        if (remarkShown)
            moves.push_back({Mark, Mark, Remark});
        else
            moves.push_back({Mark, Mark, Quantity});
        moves.push_back({Remark, Remark, Quantity});
        moves.push_back({Quantity, Unit, Price});
        moves.push_back({Price, Amount, GoodsNo, true});
        return moves;
    }
    return {};
}

// Without a movement mode the cursor goes down to the next goods number, ready for the next pick.
// On the last row it stays: with 100 rows, row 98 leads to 99 and row 99 to itself.
GridCell CursorAfterPick(int cellMovement, bool remarkShown, int row, int rowCount)
{
    if (cellMovement == 0 || cellMovement < 0 || cellMovement > 2)
        return row < rowCount - 1 ? GridCell{row + 1, SalesCol::GoodsNo} : GridCell{row, SalesCol::GoodsNo};
    if (remarkShown && cellMovement == 2)
        return {row, SalesCol::Remark};
    return {row, SalesCol::Quantity};
}

SalesSlipEntry::SalesSlipEntry()
{
    clear();
}

// A position outside the grid reads as empty instead of failing; isLine relies on this for rows
// that don't exist.
QString SalesSlipEntry::cell(int row, int col) const
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= SalesCol::Count)
        return QString();
    return m_rows[std::size_t(row)][col];
}

// The goods sheet number decides, not the goods number or name: a row with only a typed name is no
// line and stays out of the sums.
bool SalesSlipEntry::isLine(int row) const
{
    return StrToIntSafe(cell(row, SalesCol::CostNo)) > 0;
}

// Takes a row of any length and cuts or pads it to the full column count, which the other methods
// index without checking. No figures are worked out here.
void SalesSlipEntry::setRowTexts(int row, const QStringList &texts)
{
    if (row < 1 || row >= rowCount())
        return;
    QStringList r = texts.mid(0, SalesCol::Count);
    while (r.size() < SalesCol::Count)
        r << QString();
    // Column 0 has no meaning in a line row. A text left there would make insertRow take an
    // otherwise empty last row for a used one.
    r[0].clear();
    m_rows[std::size_t(row)] = r;
}

// Resets rows, totals and the recalculation flag; the tax context, the goods and the reload
// function stay for the next slip.
void SalesSlipEntry::clear()
{
    m_needsRecalc = false;
    m_rows.assign(SalesGridMinRows, emptyRowTexts());
    m_totals.clear();
    for (int c = 0; c < SalesTotalCol::Count; ++c)
        m_totals << QString();
}

// Shows the stored figures without recalculating, so an old slip keeps the amounts it was saved
// with. The first pass over the lines finds the highest item number to size the grid, the second
// fills the rows.
void SalesSlipEntry::load(const SalesSlip &slip)
{
    clear();
    int last = 0;
    for (const SaleDetlRow &l : slip.lines)
        if (l.ItemNo > 0 && l.ItemNo <= SaleLineCode::LastGoodsLine)
            last = std::max(last, l.ItemNo);
    // Row 0 is the title, hence the extra one: a highest item number of 40 gives the minimum of
    // 100 rows, one of 150 gives 151.
    m_rows.assign(std::size_t(std::max(SalesGridMinRows, last + 1)), emptyRowTexts());
    for (const SaleDetlRow &l : slip.lines) {
        // Item numbers outside the goods range have no row in the grid; without this check they
        // would index past its end.
        if (l.ItemNo <= 0 || l.ItemNo > SaleLineCode::LastGoodsLine)
            continue;
        QStringList &r = m_rows[std::size_t(l.ItemNo)];
        r[SalesCol::GoodsNo] = QString::number(l.GoodsNo);
        r[SalesCol::Name] = shownName(l.CostName, l.Taxation);
        r[SalesCol::Mark] = l.Taxation == Reduced ? SalesMarkOn : SalesMarkOff;
        r[SalesCol::Remark] = l.Bikou;
        r[SalesCol::Quantity] = FormatFloat(l.Number);
        r[SalesCol::Unit] = l.Unit;
        r[SalesCol::Price] = money(l.Price);
        r[SalesCol::Amount] = money(l.SubTotal);
        r[SalesCol::Cost] = money(l.Genka);
        r[SalesCol::CostNo] = QString::number(l.CostNo);
        r[SalesCol::Discount] = money(l.Waribiki);
        r[SalesCol::Return] = money(l.Henpin);
        r[SalesCol::NetPrice] = money(l.JunPrice);
        r[SalesCol::Taxation] = l.Taxation;
        r[SalesCol::PlainName] = l.CostName;
    }
    const SaleMastRow &h = slip.head;
    SaleTotals t = h.totals();
    // The profit is worked out from the stored total and cost.
    t.Rieki = h.SumTotal - h.Genka;
    // This writes the tax column by the context's tax mode, so the slip's own tax mode has to be
    // applied after it.
    setTotalsTexts(t);
    // The tax column as the slip stored it.
    m_totals[SalesTotalCol::Tax] = TaxTotalText(h.TaxJob, h.Tax);
}

// Goes by the tax date as well as the class, so the same item can show with or without the suffix
// depending on the slip's closing date.
QString SalesSlipEntry::shownName(const QString &name, const QString &taxation) const
{
    if (IsReducedRate(m_context.calendar, taxation, m_context.taxDate))
        return name + ReducedSuffix;
    return name;
}

// QString::arg fills the lowest marker left, so the row goes in first. The typed text goes in
// last, and a percent sign with a digit in it can't be taken for a marker.
QString UnknownGoodsNoMessage(const QString &goodsNo, int row)
{
    return QStringLiteral("%1行目の商品番号 %2 の販売商品はありません。\n"
                          "商品台帳で「販売商品」にチェックを付けた商品に商品番号が付き、伝票に入力できます。")
        .arg(row)
        .arg(goodsNo);
}

// Gives the first match in list order, or null. The pointer leads into m_goods and is good only
// until setGoods replaces the list.
const SaleGoodsItem *SalesSlipEntry::findGoodsNo(int goodsNo) const
{
    for (const SaleGoodsItem &g : m_goods)
        if (g.GoodsNo == goodsNo)
            return &g;
    return nullptr;
}

// Reloads at most once per lookup, and only after a miss. The reload replaces the list, so the
// search starts again from its beginning.
const SaleGoodsItem *SalesSlipEntry::lookUpGoodsNo(int goodsNo)
{
    if (const SaleGoodsItem *g = findGoodsNo(goodsNo))
        return g;
    if (!m_reloadGoods)
        return nullptr;
    m_reloadGoods();
    return findGoodsNo(goodsNo);
}

void SalesSlipEntry::emptyRow(int row)
{
    m_rows[std::size_t(row)] = emptyRowTexts();
}

// Writes everything that comes from the goods item and leaves goods number, remark, quantity and
// the calculated columns to the caller. Both prices are derived from the register price, not one
// from the other, so the net price isn't rounded twice.
void SalesSlipEntry::fillFromGoods(int row, const SaleGoodsItem &g)
{
    QStringList &r = m_rows[std::size_t(row)];
    r[SalesCol::Name] = shownName(g.CostName, g.Taxation);
    r[SalesCol::Mark] = g.Taxation == Reduced ? SalesMarkOn : SalesMarkOff;
    r[SalesCol::Unit] = g.Unit;
    r[SalesCol::Price] = money(PriceForTaxMode(m_context, g.Price, g.TaxFlg, g.Taxation));
    r[SalesCol::Cost] = money(g.Genka);
    r[SalesCol::CostNo] = QString::number(g.CostNo);
    r[SalesCol::NetPrice] = money(NetUnitPrice(m_context, g.Price, g.TaxFlg, g.Taxation));
    r[SalesCol::Taxation] = g.Taxation;
    r[SalesCol::PlainName] = g.CostName;
}

// Runs in a fixed order: check the text, write it, run the column's own step, recalculate. The
// checks come before the first write, so a refusal there needs no undoing; later failures restore
// the row from the copy taken at the start.
bool SalesSlipEntry::commitCell(int row, int col, const QString &text)
{
    if (row < 1 || row >= rowCount() || col < 1 || col >= SalesCol::Count)
        return false;
    QStringList &r = m_rows[std::size_t(row)];
    const QStringList before = r;
    // A quantity or price that is no number the line holds is refused; the cell keeps its text.
    if ((col == SalesCol::Quantity && !NumberTextHolds(NumberKind::Float, text))
        || (col == SalesCol::Price && !NumberTextHolds(NumberKind::Money, text))) {
        ShowWarning(InvalidNumberMessage(col == SalesCol::Quantity ? QStringLiteral("数量") : QStringLiteral("単価"), row));
        return false;
    }
    // A goods number no sellable item has is refused by name; an emptied one empties the line.
    if (col == SalesCol::GoodsNo && !text.trimmed().isEmpty()) {
        const std::optional<qint64> no = ParseInteger(text.trimmed());
        // The range is checked on the 64-bit value before it is narrowed: 4294967297 would
        // otherwise wrap to 1 and pick that item. The lookup may reload the goods, so its pointer
        // isn't kept and the item is found again below.
        if (!no || *no < 1 || *no > INT_MAX || !lookUpGoodsNo(int(*no))) {
            ShowWarning(UnknownGoodsNoMessage(text.trimmed(), row));
            return false;
        }
    }
    r[col] = text;
    switch (col) {
    case SalesCol::GoodsNo: {
        const std::optional<qint64> no = ParseInteger(text.trimmed());
        const SaleGoodsItem *g = no && *no >= 1 && *no <= INT_MAX ? findGoodsNo(int(*no)) : nullptr;
        // Only an emptied goods number gets here, as an unknown one was refused above. The whole
        // row goes, quantity and remark included.
        if (!g) {
            emptyRow(row);
            break;
        }
        const QString quantity = r[SalesCol::Quantity];
        fillFromGoods(row, *g);
        // A typed goods number starts a new line, so the old item's remark goes; putGoods keeps
        // it.
        r[SalesCol::Remark].clear();
        r[SalesCol::Amount].clear();
        r[SalesCol::Quantity] = quantity;
        break;
    }
    case SalesCol::Remark:
        // Text without goods would belong to no line and be lost on saving, so it is taken out at
        // once. Quantity and price do the same.
        if (!isLine(row))
            r[SalesCol::Remark].clear();
        else
            r[SalesCol::Remark] = CutCp932(text, SalesRemarkBytes);
        break;
    case SalesCol::Quantity:
        if (!isLine(row))
            r[SalesCol::Quantity].clear();
        break;
    case SalesCol::Price:
        if (isLine(row)) {
            try {
                // The net price follows the typed price by the line's own tax class, which setMark
                // may have changed from the register's.
                r[SalesCol::NetPrice] = money(NetOfTypedPrice(m_context, StrToCurrSafe(text), r[SalesCol::Taxation]));
            } catch (const std::exception &) {
                ShowMessage(MsgKind::Warning, MsgButtons::Ok, QStringLiteral("無効な数値が入力されました。"));
                // Nothing has been recalculated yet, so restoring the row is enough and the
                // figures still match it.
                r = before;
                return false;
            }
        } else {
            r[SalesCol::Price].clear();
            r[SalesCol::NetPrice].clear();
        }
        break;
    default: break;
    }
    if (recalc())
        return true;
    // The figures can't be worked out with the new text (the message was shown): the row takes
    // back what it held, and the figures follow it again.
    m_rows[std::size_t(row)] = before;
    // Runs without a second message. If the old texts work out, this also clears the flag the
    // failed recalculation set; if they don't, the flag stays on.
    recalcQuietly();
    return false;
}

// The same as recalc() without the message, for use after the user has already been told.
bool SalesSlipEntry::recalcQuietly()
{
    QList<SaleDetlRow> all = lines();
    std::optional<SaleTotals> totals;
    try {
        totals = CalcSalesSlip(all, m_context);
    } catch (const std::exception &) {
        m_needsRecalc = true;
        return false;
    }
    applyFigures(all, *totals);
    return true;
}

// Relies on ItemNo being the row index, which lines() guarantees. Rows without goods are not
// touched.
void SalesSlipEntry::applyFigures(const QList<SaleDetlRow> &all, const SaleTotals &totals)
{
    for (const SaleDetlRow &l : all) {
        QStringList &r = m_rows[std::size_t(l.ItemNo)];
        r[SalesCol::Amount] = money(l.SubTotal);
        // The amount goes into each column that applies: price -100 with quantity 2 puts -200
        // under discounts, and with quantity -2 it puts 200 under both discounts and returns.
        r[SalesCol::Discount] = amountIf(l.Price < Currency(), l.SubTotal);
        r[SalesCol::Return] = amountIf(StrToCurrSafe(r[SalesCol::Quantity]) < Currency(), l.SubTotal);
    }
    setTotalsTexts(totals);
    m_needsRecalc = false;
}

// Calculates on a copy of the lines, so a failure changes nothing but the flag.
bool SalesSlipEntry::recalc()
{
    QList<SaleDetlRow> all = lines();
    const std::optional<SaleTotals> totals = RecalcSlip(all, m_context);
    if (!totals) {
        m_needsRecalc = true;
        return false;
    }
    applyFigures(all, *totals);
    return true;
}

// The one place that maps totals to columns; totalsValue reads the same columns back, so a new
// total has to be added to both.
void SalesSlipEntry::setTotalsTexts(const SaleTotals &t)
{
    using namespace SalesTotalCol;
    m_totals[Cost] = money(t.Genka);
    m_totals[Profit] = money(t.Rieki);
    m_totals[Returns] = money(t.Henpin);
    m_totals[Discounts] = money(t.Waribiki);
    m_totals[Total] = money(t.Total);
    m_totals[Tax] = TaxTotalText(m_context.taxMode, t.Tax);
    m_totals[Sum] = money(t.SumTotal);
    m_totals[NetSum] = money(t.JunTotal);
    m_totals[Quantity] = FormatFloat(t.DNumber);
    m_totals[Lines] = QString::number(t.KNumber);
    m_totals[Base1] = money(t.SumPrice1);
    m_totals[Base2] = money(t.SumPrice2);
    m_totals[Base3] = money(t.SumPrice3);
    m_totals[Tax1] = money(t.Tax1);
    m_totals[Tax2] = money(t.Tax2);
}

// A false result has two meanings: the row doesn't exist and nothing changed, or the figures
// failed. In the second case the new item stays in the row and needsRecalc() is on, unlike in
// commitCell, which restores the row.
bool SalesSlipEntry::putGoods(int row, const SaleGoodsItem &item)
{
    if (row < 1 || row >= rowCount())
        return false;
    m_rows[std::size_t(row)][SalesCol::GoodsNo] = QString::number(item.GoodsNo);
    fillFromGoods(row, item);
    return recalc();
}

// The mark is another view of the line's tax class: setting it makes the class reduced, clearing
// it makes it standard. The cases that refuse it rewrite the mark cell, because the grid may
// already show the user's click.
SalesSlipEntry::MarkResult SalesSlipEntry::setMark(int row, bool on)
{
    QStringList &r = m_rows[std::size_t(row)];
    if (!IsNewTaxPeriod(m_context.calendar, m_context.taxDate)) {
        r[SalesCol::Mark] = r[SalesCol::Taxation] == Reduced ? SalesMarkOn : SalesMarkOff;
        return MarkResult::BeforeTaxChange;
    }
    if (!isLine(row)) {
        r[SalesCol::Mark] = SalesMarkOff;
        return MarkResult::NoGoods;
    }
    if (r[SalesCol::Taxation] == Exempt) {
        r[SalesCol::Mark] = SalesMarkOff;
        ShowMessage(MsgKind::Warning, MsgButtons::Ok, NonTaxableMarkWarning);
        return MarkResult::NonTaxable;
    }
    r[SalesCol::Mark] = on ? SalesMarkOn : SalesMarkOff;
    // Built from the plain name, so marking twice doesn't add the suffix twice.
    r[SalesCol::Name] = on ? r[SalesCol::PlainName] + ReducedSuffix : r[SalesCol::PlainName];
    r[SalesCol::Taxation] = on ? Reduced : Standard;
    recalc();
    return MarkResult::Changed;
}

// The rows below shift down, and with them the item numbers their lines are saved under.
bool SalesSlipEntry::insertRow(int row)
{
    if (row < 1 || row >= rowCount())
        return false;
    if (rowCount() >= SalesGridMaxRows) {
        // The last line row drops off; it must hold nothing.
        const QStringList &last = m_rows.back();
        if (std::any_of(last.begin(), last.end(), [](const QString &t) { return !t.isEmpty(); })) {
            ShowMessage(MsgKind::Warning, MsgButtons::Ok, TooManyLinesWarning);
            return false;
        }
        // The spare row goes first, so the count stays at the maximum after the insert. Inserting
        // at row 8999 then means appending, which is still a valid position.
        m_rows.pop_back();
    }
    m_rows.insert(m_rows.begin() + row, emptyRowTexts());
    return recalc();
}

bool SalesSlipEntry::deleteRow(int row)
{
    if (row < 1 || row >= rowCount())
        return false;
    m_rows.erase(m_rows.begin() + row);
    // An empty row replaces the deleted one, then goes again if the grid is above the minimum: 100
    // rows stay 100, while 120 become 119.
    m_rows.push_back(emptyRowTexts());
    if (rowCount() > SalesGridMinRows)
        m_rows.pop_back();
    return recalc();
}

bool SalesSlipEntry::clearRow(int row)
{
    if (row < 1 || row >= rowCount())
        return false;
    emptyRow(row);
    return recalc();
}

bool SalesSlipEntry::bulkEntry(const QList<SaleGoodsItem> &items)
{
    // Row 0 holds no item, so 8999 items still fit and 9000 are refused before anything is
    // emptied.
    if (items.size() >= SalesGridMaxRows) {
        ShowMessage(MsgKind::Warning, MsgButtons::Ok, TooManyLinesWarning);
        return false;
    }
    // One row more than the items for the title: 30 items give 100 rows, 100 items give 101.
    const int rows = items.size() < SalesGridMinRows ? SalesGridMinRows : int(items.size()) + 1;
    m_rows.assign(std::size_t(rows), emptyRowTexts());
    int row = 1;
    for (const SaleGoodsItem &g : items) {
        m_rows[std::size_t(row)][SalesCol::GoodsNo] = QString::number(g.GoodsNo);
        fillFromGoods(row, g);
        ++row;
    }
    return recalc();
}

// Wider than isLine: a row with only a typed name counts too, though lines() leaves it out.
bool SalesSlipEntry::hasLines() const
{
    for (int r = 1; r < rowCount(); ++r)
        if (!m_rows[std::size_t(r)][SalesCol::GoodsNo].isEmpty() || !m_rows[std::size_t(r)][SalesCol::Name].isEmpty())
            return true;
    return false;
}

// Gaps are kept: goods in rows 1 and 3 give the item numbers 1 and 3, and load puts them back into
// the same rows.
QList<SaleDetlRow> SalesSlipEntry::lines() const
{
    QList<SaleDetlRow> out;
    const int last = std::min(rowCount(), SalesGridMaxRows);
    for (int row = 1; row < last; ++row) {
        if (!isLine(row))
            continue;
        const QStringList &r = m_rows[std::size_t(row)];
        SaleDetlRow l;
        l.ItemNo = row;
        l.GoodsNo = StrToIntSafe(r[SalesCol::GoodsNo]);
        l.CostNo = StrToIntSafe(r[SalesCol::CostNo]);
        // Cut again here, because load and setRowTexts put remarks into the row uncut.
        l.Bikou = CutCp932(r[SalesCol::Remark], SalesRemarkBytes);
        l.Number = StrToFloatSafe(r[SalesCol::Quantity]);
        l.Price = StrToCurrSafe(r[SalesCol::Price]);
        l.SubTotal = StrToCurrSafe(r[SalesCol::Amount]);
        l.Genka = StrToCurrSafe(r[SalesCol::Cost]);
        l.Waribiki = StrToCurrSafe(r[SalesCol::Discount]);
        l.Henpin = StrToCurrSafe(r[SalesCol::Return]);
        l.JunPrice = StrToCurrSafe(r[SalesCol::NetPrice]);
        l.Taxation = r[SalesCol::Taxation];
        // The plain name is stored, without the reduced-rate suffix, which load adds afresh for
        // the slip's tax date.
        l.CostName = r[SalesCol::PlainName];
        l.Unit = r[SalesCol::Unit];
        out << l;
    }
    return out;
}

SaleTotals SalesSlipEntry::totalsValue() const
{
    using namespace SalesTotalCol;
    SaleTotals t;
    t.Genka = StrToCurrSafe(m_totals[Cost]);
    t.Rieki = StrToCurrSafe(m_totals[Profit]);
    t.Henpin = StrToCurrSafe(m_totals[Returns]);
    t.Waribiki = StrToCurrSafe(m_totals[Discounts]);
    t.Total = StrToCurrSafe(m_totals[Total]);
    t.Tax = StrToCurrSafe(m_totals[Tax]); // "---" reads as 0
    t.SumTotal = StrToCurrSafe(m_totals[Sum]);
    t.JunTotal = StrToCurrSafe(m_totals[NetSum]);
    t.DNumber = StrToFloatSafe(m_totals[Quantity]);
    t.KNumber = StrToIntSafe(m_totals[Lines]);
    t.SumPrice1 = StrToCurrSafe(m_totals[Base1]);
    t.SumPrice2 = StrToCurrSafe(m_totals[Base2]);
    t.SumPrice3 = StrToCurrSafe(m_totals[Base3]);
    t.Tax1 = StrToCurrSafe(m_totals[Tax1]);
    t.Tax2 = StrToCurrSafe(m_totals[Tax2]);
    return t;
}

// An item entered on two rows is listed twice.
QList<int> SalesSlipEntry::lineCostNos() const
{
    QList<int> nos;
    for (int row = 1; row < rowCount(); ++row)
        if (isLine(row))
            nos << StrToIntSafe(cell(row, SalesCol::CostNo));
    return nos;
}

// Replaces typed prices too. Amounts and totals still belong to the old prices until recalc()
// runs.
void SalesSlipEntry::reprice(const QHash<int, GoodsPrice> &prices)
{
    for (int row = 1; row < rowCount(); ++row) {
        if (!isLine(row))
            continue;
        QStringList &r = m_rows[std::size_t(row)];
        const auto it = prices.find(StrToIntSafe(r[SalesCol::CostNo]));
        // An item no longer in the register keeps the price its line has.
        if (it == prices.end())
            continue;
        r[SalesCol::Price] = money(PriceForTaxMode(m_context, it->Price, it->TaxFlg, it->Taxation));
        r[SalesCol::NetPrice] = money(NetUnitPrice(m_context, it->Price, it->TaxFlg, it->Taxation));
    }
}
