#pragma once

#include "common/RecipeUnfold.h"
#include "data/Record.h"
#include "ledger/StockJournal.h"
#include "sales/SaleRows.h"
#include "sales/SalesSlipCalc.h"

#include <QDate>
#include <QHash>
#include <QList>

#include <optional>

class Db;

// Loading, saving and deleting sales slips: the header in `SaleMast`, its goods lines and (in tax
// mode 1) its tax lines in `SaleDetl`, and, while stock keeping is on, its sales movements in the
// stock journal (kind "3", the sold goods unfolded through their recipes into foods).
//
// Messages go through ShowMessage; database failures are shown by ReportDbError. A save or delete
// is one transaction: when it fails nothing is stored and the slip passed in is unchanged.

// A slip being edited, with its header row as it was read, so that the save can tell when another
// seat changed it meanwhile.
struct SalesSlipEdit {
    SalesSlip slip;               // what the window shows and edits
    std::optional<Record> asRead; // the header row as last read or stored; none for a new slip
    bool needsRecalc = false;     // the lines' figures failed to work out: the slip is refused
};

// The slip with internal number id and its goods lines (ItemNo below 9000) in line order, each
// with the goods item's name and unit of today (empty when the item is gone); nothing when there
// is no such slip. Raises DbError.
std::optional<SalesSlipEdit> LoadSlip(Db &db, qint64 id);

// What the figures of a slip depend on: the company's tax-change date, the customer's rounding
// (the company's TaxFrac_H when the customer is not in the register), the tax mode and the closing
// date. Raises DbError.
SalesTaxContext SalesTaxContextFor(Db &db, qint64 customerId, int taxMode, const QDate &closingDate);

// The register prices of some goods items, for RepriceLines. Raises DbError.
QHash<int, GoodsPrice> LoadGoodsPrices(Db &db, const QList<int> &costNos);

// The latest closing date of an invoice of the customer on or after date; nothing when there is
// none. Raises DbError.
std::optional<QDate> FindLaterClosing(Db &db, qint64 customerId, const QDate &date);
// The closing date of the invoice that holds the slip; nothing when none does. Raises DbError.
std::optional<QDate> FindHoldingInvoice(Db &db, qint64 slipId);

bool IsClosingBeforeSale(const SaleMastRow &head);
bool IsDueBeforeClosing(const SaleMastRow &head);

// The sales movements of a slip: per goods line, one movement per food its recipe unfolds to, the
// quantities of each food summed over the line's paths and rounded to four decimals. Raises
// RecipeCycleError for a recipe that contains itself.
QList<StockMove> SalesMovesOf(const RecipeGraph &recipes, const SaleMastRow &head, const QList<SaleDetlRow> &lines);

// Stores the slip as it stands: the save never recalculates, it takes the figures the last
// calculation (or the load) left in the header and the lines. Checks first, in this order, and
// stops at the first that fails with its message (warning):
//   1. a customer of the register: "得意先名の選択が必要です。";
//   2. the sales date after the cleared-up-to date;
//   3. the closing date not before the sales date;
//   4. the collection date not before the closing date;
//   5. for a credit slip, no invoice of the customer closed on or after the slip's closing date;
//   6. a stock-take after the sales date asks whether to go on (No ends the save).
// Then, in one transaction with the customer's account locked (the old and the new customer of a
// changed slip), a slip that an issued invoice holds is refused with the message of check 5, and
// so is one that another seat changed or deleted since it was read; the slip number comes from the
// counter (a slip without one takes the next; a typed or kept number raises the counter to it and
// never lowers it). Goods lines are stored with their ItemNo; the slip's earlier movements are
// always replaced, by the new ones while stock keeping is on, by none otherwise.
// True when stored: edit.slip.head then holds its ID and number and edit.asRead the stored header.
bool SaveSlip(Db &db, SalesSlipEdit &edit);

// Deletes the slip shown, after "伝票を削除します。よろしいですか？" (Yes/No): its header, its lines
// and its sales movements, in one transaction with the customer's account locked. A slip that an
// issued invoice holds, or that another seat changed or deleted since it was read, is refused.
// Without a stored slip: "削除する伝票はありません。". True when deleted.
bool DeleteSlip(Db &db, const SalesSlipEdit &edit);
