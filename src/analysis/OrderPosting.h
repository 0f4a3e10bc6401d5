#pragma once

#include "common/Currency.h"
#include "common/Tax.h"
#include "purchasing/PurchaseSlipService.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Db;

// Posting the order quantities of the requirement as purchase slips: one slip per ticked supplier
// that supplies at least one ordered food, stored through the purchase slip service, each in a
// transaction of its own.

// The quantity of an order cell: its number when above 0; nothing (no order) for 0, a negative
// number, an empty text or one that is no number.
std::optional<double> OrderOfText(const QString &text);

// One food to order, in purchase units.
struct FoodOrder {
    int FoodsID = 0;
    double quantity = 0;
};

// A food on an order slip, with its register price.
struct OrderFood {
    int FoodsID = 0;
    double quantity = 0;
    Currency Price;      // FoodsPri.Price
    bool TaxChk = false; // the price includes tax
    QString Taxation;
};

// The supplier's terms an order slip takes; -1 for a term not set.
struct OrderSupplier {
    qint64 ID = 0;
    QString SupplierName;
    int Fix_0 = -1;
    int Fix_1 = 31;
    int Fix_2 = 0;
    int Fix_3 = 31;
    bool Fix2Uses = false;
    int Fix21 = 0;
    int Fix22 = 0;
    int Fix23 = 0;
    int Taxjob = -1;
    int TaxFrac = 0;
};

// What a posting is asked to do.
struct OrderPostingRun {
    QDate orderDate;          // order and arrival date of every slip
    QDate from, to;           // the forecast range, named in each slip's remark
    int newOp = 2;            // [SiireSlip] NewOp: 0 "保留", 1 "発注", 2 "入荷"
    QList<FoodOrder> orders;  // quantities above 0 only are posted
    QList<qint64> suppliers;  // the ticked suppliers, in the order of the dialog
};

struct OrderPostingResult {
    int posted = 0;       // slips committed
    QStringList failed;   // suppliers whose slip was refused or rolled back, each named once
    bool stopped = false; // the posting ended early (the stock-take question answered No, an error)
};

// The order slip of a supplier, its figures worked out: per food (in the order given)
//   net and gross of the register price by SplitNetGross at the order date with the supplier's
//   rounding; "課税" and "軽８％" take the gross price in tax mode 0 and the net one in modes 1 and
//   2 (no price and no amount in any other mode); any other class the register price as it is;
//   amount = quantity x unit price at four decimals (no rounding to whole yen);
// and the totals: quantities, lines, amounts, quantity x net price; the amounts by class (from the
// tax-change date on "課税" standard, "軽８％" reduced, others untaxed; before it "非課税" untaxed,
// others standard); tax per rate contained (mode 0) or added (mode 1), none in mode 2.
// State, received checks, dates, terms and remark as the posting stores them.
PurchaseSlipEdit BuildOrderSlip(const TaxCalendar &calendar, const OrderSupplier &supplier,
                                const QList<OrderFood> &foods, const OrderPostingRun &run);

// The remark of an order slip: "2024/05/01～2024/05/02までの販売予測数から算出".
QString OrderSlipMemo(const QDate &from, const QDate &to);

// Posts the orders. When a stock-take was made after the order date the question is asked once
// (No posts nothing). Each supplier's slip goes through SavePurchaseSlip; its messages name the
// supplier; a refused or failed slip leaves nothing of itself and the posting goes on with the
// next supplier. progress is called per supplier (done, total).
OrderPostingResult PostOrderSlips(Db &db, const OrderPostingRun &run,
                                  const std::function<void(int done, int total)> &progress = {});
