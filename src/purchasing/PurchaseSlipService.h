#pragma once

#include "data/Record.h"
#include "ledger/StockJournal.h"
#include "purchasing/PurchaseCalc.h"
#include "purchasing/PurchaseRows.h"

#include <QDate>
#include <QHash>
#include <QList>

#include <optional>

class Db;

// Loading, saving and deleting purchase slips: the header in `SireMast`, its food lines and (in tax
// mode 1) its tax lines in `SireDetl`, the last purchase price of its foods, and, while stock
// keeping is on, its purchase movements in the stock journal (kind "2").
//
// Messages go through ShowMessage; database failures are shown by ReportDbError. A save or delete
// is one transaction: when it fails nothing is stored and the slip passed in is unchanged.

// A slip being edited, with its header row as it was read, so that the save can tell when another
// seat changed it meanwhile.
struct PurchaseSlipEdit {
    PurchaseSlip slip;            // what the window shows and edits
    std::optional<Record> asRead; // the header row as last read or stored; none for a new slip
    // The last recalculation failed (a number out of range): the figures in the header are not
    // the lines', and the slip cannot be stored until a recalculation succeeds.
    bool needsRecalc = false;
};

// The slip with internal number id and its food lines (ItemNo below 9000) in line order, each with
// its food's code, name, contents and units of today (empty when the food is gone); nothing when
// there is no such slip. Raises DbError.
std::optional<PurchaseSlipEdit> LoadPurchaseSlip(Db &db, qint64 id);

// What the figures of a slip depend on: the company's tax-change date, the supplier's rounding (the
// company's TaxFrac_S when the supplier is not in the register), the tax mode and the closing date.
// Raises DbError.
PurchaseTaxContext PurchaseTaxContextFor(Db &db, qint64 supplierId, int taxMode, const QDate &closingDate);

// The register prices of some foods, for RepriceLines. Raises DbError.
QHash<int, FoodPrice> LoadFoodPrices(Db &db, const QList<int> &foodIds);

// The latest closing date of a payment statement of the supplier on or after date; nothing when
// there is none. Raises DbError.
std::optional<QDate> FindLaterPaymentClosing(Db &db, qint64 supplierId, const QDate &date);
// The closing date of the payment statement that holds the slip; nothing when none does. Raises
// DbError.
std::optional<QDate> FindHoldingStatement(Db &db, qint64 slipId);

// The message of a slip refused because of a payment statement closed on closing.
QString PaymentClosedMessage(const QDate &closing);

// The purchase movements of a slip: one per food line but a discount (SireDetlRow::isDiscount),
// which moves no stock, in content units (NumberL = contents x quantity rounded up at four
// decimals; a return's is below zero), effective when the line is received, planned on the order
// date and effective on the arrival date, with the slip's state and number.
QList<StockMove> PurchaseMovesOf(const SireMastRow &head, const QList<SireDetlRow> &lines);

// Makes each food's last purchase price (`FoodsPri.LastPrice`) the net unit price of its newest
// received purchase line (by arrival date, then slip): a quantity above zero at a price not below
// zero, so that returns and discounts never become a price. A food without such a line keeps its
// price. Runs in the caller's transaction. Raises DbError.
void RefreshLastPrices(Db &db, const QList<int> &foodIds);

// Stores the slip as it stands: the save never recalculates, it takes the figures the last
// calculation (or the load) left in the header. Checks first, in this order, and stops at the first
// that fails with its message (warning):
//   1. a supplier of the register: "仕入先を選択して下さい。";
//   2. the arrival date after the cleared-up-to date;
//   3. the order date not after the arrival date;
//   4. the closing date not before the arrival date;
//   5. the payment date not before the closing date;
//   6. for a credit slip, no payment statement of the supplier closed on or after the closing date;
//   7. a tax mode, the figures of a successful recalculation, the remark texts within their bytes,
//      and lines in rows 1 to 8999 of foods in the register with a quantity in range;
//   8. a stock-take after the arrival date asks whether to go on (No ends the save).
// Then, in one transaction with the supplier's account locked (the old and the new supplier of a
// changed slip), a slip that a payment statement holds is refused with the message of check 6, and
// so is one that another seat changed or deleted since it was read, and check 6 is made again; the
// slip number comes from the counter (a slip without one takes the next; a kept number raises the
// counter to it and never lowers it). Lines are stored with their ItemNo, tax lines in tax mode 1;
// the slip's earlier movements are always replaced, by the new ones while stock keeping is on, by
// none otherwise; the last prices of the foods the slip had or has are refreshed.
// True when stored: edit.slip.head then holds its ID and number and edit.asRead the stored header.
bool SavePurchaseSlip(Db &db, PurchaseSlipEdit &edit);

// Deletes the slip shown, after "伝票を削除します。よろしいですか？" (Yes/No): its header, its lines
// and its movements, in one transaction with the supplier's account locked, then refreshes the last
// prices of its foods. A slip that a payment statement holds, or that another seat changed or
// deleted since it was read, is refused. Without a stored slip: "削除する伝票はありません。". True
// when deleted.
bool DeletePurchaseSlip(Db &db, const PurchaseSlipEdit &edit);
