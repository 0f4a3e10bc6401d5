// The lines of the purchase slip window: the line and totals grids' cells, typed codes and prices,
// the received checks, the figures worked out after each edit, the row commands, the food list and
// the ingredient picker.
#include "purchasing/ui/SiireSlipWindow.h"

#include "common/Conversions.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "masters/ui/CostDlg.h"
#include "masters/ui/FoodListPanel.h"
#include "purchasing/ui/SiireSlipWindowParts.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

using namespace SiireSlipParts;

// Edits to the slip's lines end in RecalcSlip, which reads the line grid back into records, has
// the amounts and totals worked out, and writes them to both grids and to the slip head in m_edit.
// The cells of SireGrid1 are the working store between edits, so whatever puts a food in a row
// must fill the cells that gatherLines reads. Typed codes and prices pass through reactToCell
// first, because the recalculation uses the prices it leaves behind. Received marks take another
// path, as events given to ApplyPurchaseEvent whose outcome applyStatus writes back.
void TfmSiireSlip::ensureRows(int rows)
{
    // The count includes row 0, which never holds a line, so 12 foods need 13 rows. A request
    // beyond the limits is silently clamped, so a caller with too many lines must refuse
    // beforehand, as FillAllFoods does.
    SireGrid1->setRowCount(std::clamp(rows, MinRowCount, MaxRowCount));
}

// Leaves cReturn and cDiscount untouched; RecalcSlip fills those. The quantity is overwritten with
// l.Number, so a caller that wants to keep a typed quantity must save it first.
void TfmSiireSlip::writeLineCells(int row, const SireDetlRow &l)
{
    const bool byCode = iniInt("Whole", "codeno", 0) != 0;
    // The reduced-rate mark is judged on the closing date in SimeDate, not on the purchase date.
    // Without a database an empty calendar is used.
    const TaxCalendar calendar = db() ? LoadTaxCalendar(*db()) : TaxCalendar();
    QString name = l.FoodsName;
    if (IsReducedRate(calendar, l.Taxation, SimeDate->date()))
        name += QStringLiteral(" (※)");
    SireGrid1->setCellText(row, cCode, byCode ? l.FoodsNo : QString::number(l.FoodsID));
    SireGrid1->setCellText(row, cName, name);
    SireGrid1->setCellText(row, cContents, contentsText(l.Contents, l.Unit));
    SireGrid1->setCellText(row, cQuantity, FormatFloat(l.Number));
    SireGrid1->setCellText(row, cUnit, l.SiireUnit);
    // Check cells hold "-1" for ticked and "0" for not; gatherLines takes any non-zero number as
    // ticked.
    SireGrid1->setCellText(row, cCheck, l.Kenpin ? QStringLiteral("-1") : QStringLiteral("0"));
    SireGrid1->setCellText(row, cPrice, moneyText(l.Price));
    SireGrid1->setCellText(row, cAmount, moneyText(l.SubTotal));
    SireGrid1->setCellText(row, cPerUnit, FormatFloat(l.Contents));
    SireGrid1->setCellText(row, cNetPrice, moneyText(l.JunPrice));
    SireGrid1->setCellText(row, cTaxation, l.Taxation);
    // Both identifiers are stored whichever one cCode shows, so applyCodeColumn can switch the
    // column without a query.
    SireGrid1->setCellText(row, cFoodsID, QString::number(l.FoodsID));
    SireGrid1->setCellText(row, cFoodsNo, l.FoodsNo);
}

// Fills row 1 from column 2 onwards. Column 1 is left alone because it holds the slip's note,
// which gatherHead reads from there.
void TfmSiireSlip::writeTotals(const PurchaseTotals &t, int taxMode)
{
    const int r = 1;
    SireGrid2->setCellText(r, 2, moneyText(t.Henpin));
    SireGrid2->setCellText(r, 3, moneyText(t.Waribiki));
    SireGrid2->setCellText(r, 4, moneyText(t.Total));
    // Column 5 takes the tax as worded for the tax mode, while column 7 takes the plain amount.
    SireGrid2->setCellText(r, 5, PurchaseTaxText(taxMode, t.Tax));
    SireGrid2->setCellText(r, 6, moneyText(t.SumTotal));
    SireGrid2->setCellText(r, 7, moneyText(t.Tax));
    SireGrid2->setCellText(r, 8, moneyText(t.JunTotal));
    SireGrid2->setCellText(r, 9, FormatFloat(t.DNumber));
    SireGrid2->setCellText(r, 10, QString::number(t.KNumber));
    SireGrid2->setCellText(r, 11, moneyText(t.SumPrice1));
    SireGrid2->setCellText(r, 12, moneyText(t.SumPrice2));
    SireGrid2->setCellText(r, 13, moneyText(t.SumPrice3));
    SireGrid2->setCellText(r, 14, moneyText(t.Tax1));
    SireGrid2->setCellText(r, 15, moneyText(t.Tax2));
    SireGrid2->setCellText(r, 16, moneyText(t.Tax));
}

// Tests the stored food ID and not the visible code, so a code that was typed but not resolved
// does not make the row a food line.
bool TfmSiireSlip::rowHasFood(int row) const
{
    return StrToIntSafe(SireGrid1->cellText(row, cFoodsID)) > 0;
}

// Looser than rowHasFood: any text in the code or name cell counts, even when no food stands
// behind it.
bool TfmSiireSlip::hasLines() const
{
    for (int r = 1; r < SireGrid1->rowCount(); ++r)
        if (!SireGrid1->cellText(r, cCode).isEmpty() || !SireGrid1->cellText(r, cName).isEmpty())
            return true;
    return false;
}

// Collects the food rows only, skipping blanks between them without closing the gaps in the
// numbering.
QList<SireDetlRow> TfmSiireSlip::gatherLines() const
{
    QList<SireDetlRow> lines;
    for (int r = 1; r < SireGrid1->rowCount(); ++r) {
        if (!rowHasFood(r))
            continue;
        SireDetlRow l;
        // ItemNo is the grid row itself: foods in rows 1 and 3 give items 1 and 3. RecalcSlip
        // relies on this to write each result back to its own row.
        l.ItemNo = r;
        l.FoodsID = StrToIntSafe(SireGrid1->cellText(r, cFoodsID));
        l.Number = StrToFloatSafe(SireGrid1->cellText(r, cQuantity));
        l.Kenpin = StrToFloatSafe(SireGrid1->cellText(r, cCheck)) != 0;
        l.Price = StrToCurrSafe(SireGrid1->cellText(r, cPrice));
        l.SubTotal = StrToCurrSafe(SireGrid1->cellText(r, cAmount));
        l.Henpin = StrToCurrSafe(SireGrid1->cellText(r, cReturn));
        l.Waribiki = StrToCurrSafe(SireGrid1->cellText(r, cDiscount));
        l.JunPrice = StrToCurrSafe(SireGrid1->cellText(r, cNetPrice));
        l.Taxation = SireGrid1->cellText(r, cTaxation);
        l.Contents = StrToFloatSafe(SireGrid1->cellText(r, cPerUnit));
        l.FoodsNo = SireGrid1->cellText(r, cFoodsNo);
        l.FoodsName = SireGrid1->cellText(r, cName);
        lines << l;
    }
    return lines;
}

// Copies the fields entered on screen into the head. Supplier, card status and totals are not read
// here; they are kept up to date in m_edit by other steps.
void TfmSiireSlip::gatherHead()
{
    SireMastRow &h = m_edit.slip.head;
    h.HachuDate = HachuDate->date();
    h.SiireDate = SiireDate->date();
    h.Fix_0 = Fix_0->currentIndex();
    // A combo box with nothing selected gives -1, which is stored as it is; RecalcSlip treats a
    // negative value as no tax mode.
    h.Taxjob = Zei->currentIndex();
    h.SimeDate = SimeDate->date();
    h.SihaDate = SihaDate->date();
    h.SireNote = SireGrid2->cellText(1, 1);
    h.Memo = DB_Memo->text();
}

// Blank rows are included so that positions match: entry i always describes grid row i + 1.
PurchaseStatus TfmSiireSlip::gridStatus() const
{
    PurchaseStatus s;
    s.card = m_edit.slip.head.Card;
    for (int r = 1; r < SireGrid1->rowCount(); ++r)
        s.rows << PurchaseRowCheck{rowHasFood(r), SireGrid1->isChecked(r, cCheck)};
    return s;
}

// Writes the outcome of a status event to the head, the check cells and the status display,
// undoing a click if the event rules did not accept it.
void TfmSiireSlip::applyStatus(const PurchaseStatusChange &change)
{
    m_edit.slip.head.Card = change.status.card;
    for (int i = 0; i < change.status.rows.size(); ++i) {
        const int r = i + 1;
        // Food rows are always written, but a blank row only when its mark differs, so untouched
        // blank rows do not all gain a "0".
        if (change.status.rows[i].hasFood || SireGrid1->isChecked(r, cCheck) != change.status.rows[i].checked)
            SireGrid1->setCellText(r, cCheck, change.status.rows[i].checked ? QStringLiteral("-1") : QStringLiteral("0"));
    }
    showSlipStatus(change.status.card);
    if (change.edited)
        markEdited();
    // The warning comes last, when the cells and the card status already agree with each other.
    if (!change.warning.isEmpty())
        ShowWarning(change.warning);
}

// The grid has already taken the click, but the event rules need the state before it, so that
// state is rebuilt first. Ticking row 3 sets rows[2] back to unticked and sends an event for index
// 2 with checked true.
void TfmSiireSlip::onCheckToggled(int row)
{
    const bool checked = SireGrid1->isChecked(row, cCheck);
    PurchaseStatus before = gridStatus();
    before.rows[row - 1].checked = !checked; // as it was before the click
    PurchaseEvent e;
    e.kind = PurchaseEventKind::ToggleCheck;
    e.row = row - 1;
    e.checked = checked;
    applyStatus(ApplyPurchaseEvent(before, e));
}

void TfmSiireSlip::onCellEdited(int row, int col, const QString &oldText)
{
    if (m_showing)
        return;
    // The grid already holds the new text at this point, so refusing the edit means putting the
    // old text back.
    if (m_readOnly) {
        SireGrid1->setCellText(row, col, oldText);
        return;
    }
    // This branch comes before markEdited because applyStatus marks the slip edited only if the
    // event says so.
    if (col == cCheck) {
        onCheckToggled(row);
        return;
    }
    markEdited();
    // Only these three columns feed the figures. The order matters: reactToCell sets the food and
    // net price that RecalcSlip then reads.
    if (col == cCode || col == cQuantity || col == cPrice) {
        reactToCell(row, col);
        RecalcSlip();
    }
}

void TfmSiireSlip::reactToCell(int row, int col)
{
    if (col == cCode) {
        const QString code = SireGrid1->cellText(row, cCode).trimmed();
        if (code.isEmpty() || !db())
            return;
        const bool byCode = iniInt("Whole", "codeno", 0) != 0;
        std::optional<int> found;
        try {
            // Several foods may share a FoodsNo; the ordering makes the lowest ID win each time.
            DbQuery q(*db(), byCode ? QStringLiteral("SELECT ID FROM FoodsPri WHERE FoodsNo = ? ORDER BY ID")
                                    : QStringLiteral("SELECT ID FROM FoodsPri WHERE ID = ?"));
            if (byCode)
                q.bind(0, code);
            else
                q.bind(0, qint64(StrToIntSafe(code)));
            if (q.first())
                found = q.integer(0);
        } catch (const std::exception &e) {
            // Returning here keeps a failed lookup from being taken for an unknown code, which
            // would clear the row.
            ReportDbError(e);
            return;
        }
        if (found)
            PutFoodInRow(row, *found);
        else
            SireGrid1->clearRow(row);
    } else if (col == cQuantity) {
        // A quantity without a food is wiped, since gatherLines would skip the row anyway.
        if (!rowHasFood(row))
            SireGrid1->setCellText(row, cQuantity, QString());
    } else if (col == cPrice) {
        if (!rowHasFood(row)) {
            SireGrid1->setCellText(row, cPrice, QString());
            SireGrid1->setCellText(row, cNetPrice, QString());
            return;
        }
        if (!db())
            return;
        // The typed price is read under the slip's current tax mode and closing date, and its net
        // value goes to cNetPrice, where gatherLines picks up JunPrice.
        const PurchaseTaxContext ctx =
            PurchaseTaxContextFor(*db(), m_edit.slip.head.SupplierID, Zei->currentIndex(), SimeDate->date());
        try {
            SireGrid1->setCellText(row, cNetPrice,
                                   moneyText(NetOfTypedPrice(ctx, StrToCurrSafe(SireGrid1->cellText(row, cPrice)),
                                                             SireGrid1->cellText(row, cTaxation))));
        } catch (const std::exception &) {
            // A blank is better than the net price of the previous entry, which would no longer
            // match the typed one.
            SireGrid1->setCellText(row, cNetPrice, QString());
        }
    }
}

void TfmSiireSlip::RecalcSlip()
{
    if (m_readOnly || !db() || m_showing)
        return;
    // Only one holder of the busy flag runs at a time; a call that cannot get it leaves without
    // changing anything.
    BusyGuard busy(services().flags);
    if (!busy.acquired())
        return;
    markEdited();
    PurchaseEvent e;
    e.kind = PurchaseEventKind::Recalculated;
    e.storedSlipEditing = m_state == EditState::Edit;
    const PurchaseStatusChange change = ApplyPurchaseEvent(gridStatus(), e);
    // The checks are rewritten only when the recalculation changes the card status. The slip is
    // already marked edited above, so nothing is lost by skipping applyStatus.
    if (change.status.card != m_edit.slip.head.Card)
        applyStatus(change);
    try {
        QList<SireDetlRow> lines = gatherLines();
        const int mode = Zei->currentIndex();
        const PurchaseTaxContext ctx = PurchaseTaxContextFor(*db(), m_edit.slip.head.SupplierID, mode, SimeDate->date());
        showTotalsCaptions();
        const std::optional<PurchaseTotals> totals = RecalcPurchaseSlip(lines, ctx);
        // Without totals the grids keep their earlier figures, and needsRecalc records that they
        // are out of date.
        if (!totals) {
            m_edit.needsRecalc = true;
            return;
        }
        for (const SireDetlRow &l : lines) {
            SireGrid1->setCellText(l.ItemNo, cAmount, moneyText(l.SubTotal));
            // Zero returns and discounts are shown as blank cells, while the amount is always
            // written.
            SireGrid1->setCellText(l.ItemNo, cReturn, l.Henpin.isZero() ? QString() : moneyText(l.Henpin));
            SireGrid1->setCellText(l.ItemNo, cDiscount, l.Waribiki.isZero() ? QString() : moneyText(l.Waribiki));
        }
        PurchaseTotals t = *totals;
        if (mode < 0) { // no tax mode: total and tax are not worked out
            t.Total = Currency();
            t.JunTotal = Currency();
        }
        // The head receives the same adjusted copy as the grid, so both hold an empty total when
        // there is no tax mode.
        m_edit.slip.head.setTotals(t);
        m_edit.needsRecalc = false;
        writeTotals(t, mode);
        // Must follow writeTotals, which has just put a tax text in this cell.
        if (mode < 0)
            SireGrid2->setCellText(1, 5, QString());
        showTotalsCaptions();
    } catch (const std::exception &ex) {
        ReportDbError(ex);
    }
    // The prices in the rows were worked out under this supplier's tax context, so the supplier
    // fields are locked while any line remains and open again once the grid is empty.
    const bool lines = hasLines();
    DB_SiireName->setEnabled(!lines);
    SuppCode->setEnabled(!lines);
}

// Fills a row from the food master but does not recalculate; callers follow with RecalcSlip. An ID
// that is not found leaves the row as it was.
void TfmSiireSlip::PutFoodInRow(int row, int foodId)
{
    if (m_readOnly || !db() || row < 1 || row >= SireGrid1->rowCount())
        return;
    if (m_edit.slip.head.SupplierID <= 0) {
        ShowWarning(QStringLiteral("仕入先を選択して下さい。"));
        return;
    }
    try {
        DbQuery q(*db(), QStringLiteral("SELECT ID, FoodsNo, FoodsName, Number, Unit, SiireUnit, Price, TaxChk, Taxation "
                                        "FROM FoodsPri WHERE ID = ?"));
        q.bind(0, foodId);
        if (!q.first())
            return;
        const PurchaseTaxContext ctx =
            PurchaseTaxContextFor(*db(), m_edit.slip.head.SupplierID, Zei->currentIndex(), SimeDate->date());
        SireDetlRow l;
        l.FoodsID = q.integer(0);
        l.FoodsNo = q.text(1);
        l.FoodsName = q.text(2);
        l.Contents = q.real(3);
        l.Unit = q.text(4);
        l.SiireUnit = q.text(5);
        l.Taxation = q.text(8);
        // Both prices come from the same master price and TaxChk: one as the tax mode shows it,
        // the other net.
        l.Price = PriceForTaxMode(ctx, q.money(6), q.boolean(7), l.Taxation);
        l.JunPrice = NetUnitPrice(ctx, q.money(6), q.boolean(7), l.Taxation);
        l.Kenpin = CheckForFilledRow(m_edit.slip.head.Card);
        // writeLineCells would replace the quantity with the new record's unset Number. If 5 was
        // typed and another food is then chosen, the 5 stays.
        const QString quantity = SireGrid1->cellText(row, cQuantity);
        writeLineCells(row, l);
        SireGrid1->setCellText(row, cQuantity, quantity);
        // The old amount belonged to the previous food, so it is blanked until the next
        // recalculation.
        SireGrid1->setCellText(row, cAmount, QString());
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    markEdited();
}

void TfmSiireSlip::PutListFoodInRow()
{
    if (m_readOnly || DB_Shouhin->currentRecord() < 0)
        return;
    if (m_edit.slip.head.SupplierID <= 0) {
        ShowWarning(QStringLiteral("仕入先を選択して下さい。"));
        return;
    }
    int row = SireGrid1->currentRow();
    if (row < 1)
        row = 1;
    PutFoodInRow(row, DB_Shouhin->currentValue(QStringLiteral("ID")).toInt());
    const int movement = SireGrid1->cellMovement();
    // Movement 0 goes down to the next row's code, ready for another food; any other setting goes
    // to the quantity of the same row.
    if (movement == 0) {
        if (row + 1 < SireGrid1->rowCount())
            SireGrid1->setCurrentCell(row + 1, cCode);
    } else {
        SireGrid1->setCurrentCell(row, cQuantity);
    }
    SireGrid1->setFocus();
    RecalcSlip();
}

void TfmSiireSlip::InsertRow()
{
    if (m_readOnly)
        return;
    const int row = std::max(1, SireGrid1->currentRow());
    const int last = SireGrid1->rowCount() - 1;
    if (SireGrid1->rowCount() >= MaxRowCount) {
        // The grid holds every row a slip may have: only an empty last row may give way.
        if (rowHasFood(last) || !SireGrid1->cellText(last, cCode).isEmpty()) {
            ShowWarning(QStringLiteral("明細は%1行までです。").arg(PurchaseLineCode::LastFoodLine));
            return;
        }
        // The row count cannot grow here, so the insertion has to use up the blank last row.
        SireGrid1->insertLine(row, true);
    } else {
        SireGrid1->insertLine(row, false);
    }
    markEdited();
    RecalcSlip();
}

void TfmSiireSlip::DeleteRow()
{
    if (m_readOnly)
        return;
    const int row = SireGrid1->currentRow();
    if (row < 1)
        return;
    // MinRowCount is passed as the floor, matching the lower limit in ensureRows.
    SireGrid1->deleteLine(row, MinRowCount);
    markEdited();
    RecalcSlip();
}

void TfmSiireSlip::ClearRow()
{
    if (m_readOnly)
        return;
    const int row = SireGrid1->currentRow();
    if (row < 1)
        return;
    // The row stays in place as a blank, so the lines below keep their item numbers, unlike with
    // DeleteRow.
    SireGrid1->clearRow(row);
    markEdited();
    RecalcSlip();
}

// Replaces all lines with the foods now in the list, leaving quantities and amounts empty.
void TfmSiireSlip::FillAllFoods()
{
    if (!probe() || m_readOnly)
        return;
    if (m_edit.slip.head.SupplierID <= 0) {
        ShowWarning(QStringLiteral("仕入先を選択して下さい。"));
        return;
    }
    const int n = DB_Shouhin->recordCount();
    // Checked before anything is cleared, so a refusal leaves the present lines intact. The added
    // 1 is for row 0.
    if (n + 1 > MaxRowCount) {
        ShowWarning(QStringLiteral("明細は%1行までです。").arg(PurchaseLineCode::LastFoodLine));
        return;
    }
    try {
        const PurchaseTaxContext ctx =
            PurchaseTaxContextFor(*db(), m_edit.slip.head.SupplierID, Zei->currentIndex(), SimeDate->date());
        const bool byCode = iniInt("Whole", "codeno", 0) != 0;
        for (int r = 1; r < SireGrid1->rowCount(); ++r)
            SireGrid1->clearRow(r);
        ensureRows(n + 1);
        DbQuery q(*db(), QStringLiteral("SELECT Price, TaxChk FROM FoodsPri WHERE ID = ?"));
        for (int i = 0; i < n; ++i) {
            const int r = i + 1;
            auto v = [&](const char *f) { return DB_Shouhin->value(i, QString::fromLatin1(f)); };
            const int id = DbValue::toInt(v("ID"));
            q.bind(0, id);
            // A listed food no longer found in FoodsPri keeps these defaults and is still entered.
            Currency price;
            bool taxChk = false;
            if (q.first()) {
                price = q.money(0);
                taxChk = q.boolean(1);
            }
            // The one query is bound again for each food, so its result is closed before the next
            // round.
            q.finish();
            const QString taxation = DbValue::toText(v("Taxation"));
            const double number = DbValue::toReal(v("Number"));
            SireGrid1->setCellText(r, cCode, byCode ? DbValue::toText(v("FoodsNo")) : QString::number(id));
            SireGrid1->setCellText(r, cName, DbValue::toText(v("FoodsName")));
            // The number is right-aligned to six places and the unit is cut or padded to four
            // characters.
            SireGrid1->setCellText(r, cContents, Fmt(u"%6s %-4.4s", FormatFloat(number), DbValue::toText(v("Unit"))));
            SireGrid1->setCellText(r, cUnit, DbValue::toText(v("SiireUnit")));
            SireGrid1->setCellText(r, cCheck, CheckForFilledRow(m_edit.slip.head.Card) ? QStringLiteral("-1") : QStringLiteral("0"));
            SireGrid1->setCellText(r, cPrice, moneyText(PriceForTaxMode(ctx, price, taxChk, taxation)));
            SireGrid1->setCellText(r, cPerUnit, FormatFloat(number));
            SireGrid1->setCellText(r, cNetPrice, moneyText(NetUnitPrice(ctx, price, taxChk, taxation)));
            SireGrid1->setCellText(r, cTaxation, taxation);
            SireGrid1->setCellText(r, cFoodsID, QString::number(id));
            SireGrid1->setCellText(r, cFoodsNo, DbValue::toText(v("FoodsNo")));
        }
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    markEdited();
}

void TfmSiireSlip::applyCodeColumn()
{
    const bool byCode = iniInt("Whole", "codeno", 0) != 0;
    GridColumn c = SireGrid1->columnSpec(cCode);
    c.title = byCode ? QStringLiteral("CODE") : QStringLiteral("ID");
    c.align = byCode ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter);
    SireGrid1->setColumn(cCode, c);
    // Rows without a food keep whatever was typed in them, as they have no stored identifier to
    // show.
    for (int r = 1; r < SireGrid1->rowCount(); ++r)
        if (rowHasFood(r))
            SireGrid1->setCellText(r, cCode, SireGrid1->cellText(r, byCode ? cFoodsNo : cFoodsID));
}

void TfmSiireSlip::openFoodList()
{
    if (!db())
        return;
    FoodListFilter filter;
    filter.supplierID = SupFoods->isChecked() ? m_edit.slip.head.SupplierID : 0;
    filter.selectSort = iniInt("Whole", "SelectSort", 0);
    filter.codeno = iniInt("Whole", "codeno", 0);
    // The key still tells whether the code column changed since the list was last read.
    const QString key = QStringLiteral("%1").arg(filter.codeno);
    // An empty key means the list has not been read yet, so the first opening is forced.
    const bool forced = m_foodListKey.isEmpty();
    if (!FoodList->open(*db(), filter, forced))
        return;
    if (!m_foodListKey.isEmpty() && m_foodListKey != key)
        applyCodeColumn();
    // Stored only after a successful opening, so a change of code column is still noticed on the
    // next try if this one fails.
    m_foodListKey = key;
}

void TfmSiireSlip::PickFoodByDialog(int row, bool bySupplier)
{
    if (m_readOnly || !probe())
        return;
    if (m_edit.slip.head.SupplierID <= 0) {
        ShowWarning(QStringLiteral("仕入先を選択して下さい。"));
        return;
    }
    if (row < 1 || row >= SireGrid1->rowCount())
        return;
    // The dialog is shared, so its mode and supplier filter are set anew before each use.
    TfmCostDlg &dialog = SharedCostDlg(services());
    dialog.setMode(TCostDlgMode::PurchaseSlip);
    dialog.setSupplierFilter(bySupplier ? m_edit.slip.head.SupplierID : 0);
    if (runDialog(dialog) != QDialog::Accepted || dialog.picked() != TfmCostDlg::Picked::Food)
        return;
    // Priced by the slip's own rules (its supplier's rounding, tax mode and closing date), whatever
    // supplier the picker's filter showed; the quantity typed before stays.
    PutFoodInRow(row, int(dialog.pickedFood().ID));
    RecalcSlip();
}
