#pragma once

#include "common/Currency.h"
#include "ledger/TradeRows.h"

#include <QDate>
#include <QList>
#include <QString>

// The rows of one purchase slip: its header in `SireMast` and its food lines in `SireDetl`, each
// member under its column's name.

// `TTaxMode`, the slip's `Taxjob` (and a supplier's `Taxjob`): how tax is worked out.
namespace PurchaseTaxMode {
inline constexpr int None = -1;      // no mode chosen: no tax and no total; such a slip is not stored
inline constexpr int Included = 0;   // "税込": prices include tax
inline constexpr int PerSlip = 1;    // "税抜(伝票計)": tax added per slip, stored as tax lines
inline constexpr int OnStatement = 2; // "税抜(請求計)": tax added on the payment statement
} // namespace PurchaseTaxMode

// `TDealKind`, the slip's `Fix_0`.
namespace PurchaseDealKind {
inline constexpr int Cash = 0;         // "現金仕入"
inline constexpr int CreditEach = 1;   // "掛（都度支払）"
inline constexpr int CreditClosing = 2; // "掛（締め支払）"
} // namespace PurchaseDealKind

// Food lines carry their row (1 to 8999); a slip of tax mode 1 adds tax lines (Price = the taxable
// base, SubTotal = the tax).
namespace PurchaseLineCode {
inline constexpr int LastFoodLine = TradeLineCode::LastItemLine;
inline constexpr int SlipTax = TradeLineCode::SlipTax;                 // both rates together
inline constexpr int SlipTaxStandard = TradeLineCode::SlipTaxStandard; // the standard rate, from the tax-change date on
inline constexpr int SlipTaxReduced = TradeLineCode::SlipTaxReduced;   // the reduced rate, from the tax-change date on
} // namespace PurchaseLineCode

// The figures of a slip that the calculation gives and the header stores.
struct PurchaseTotals {
    Currency Henpin;    // returns (lines with a negative quantity)
    Currency Waribiki;  // discounts (lines with a negative price)
    Currency Total;     // slip total: the line sum, plus the tax in tax mode 1
    Currency Tax;       // Tax1 + Tax2 in modes 0 and 1, else 0
    Currency SumTotal;  // sum of the line amounts
    Currency JunTotal;  // Total - Tax
    double DNumber = 0; // sum of the quantities, at four decimals
    int KNumber = 0;    // number of lines
    Currency SumPrice1; // standard-rate amount
    Currency SumPrice2; // reduced-rate amount
    Currency SumPrice3; // other amount
    Currency Tax1;      // tax on SumPrice1
    Currency Tax2;      // tax on SumPrice2
    bool operator==(const PurchaseTotals &) const = default;
};

struct SireMastRow {
    qint64 ID = 0;       // 0 for a slip not stored yet
    qint64 SiireNo = 0;  // 0: the next number of the counter on save
    QString Card;        // state: "保留", "発注" or "入荷"
    qint64 SupplierID = 0;
    QDate HachuDate;     // order date
    QDate SiireDate;     // arrival date
    int Fix_0 = PurchaseDealKind::CreditClosing;
    int Taxjob = PurchaseTaxMode::PerSlip;
    QDate SimeDate;      // closing date, also the date taxes are worked out by
    QDate SihaDate;      // payment date
    Currency SumTotal;
    Currency Tax;
    Currency Total;
    Currency Waribiki;
    Currency Henpin;
    QString Memo;        // remark (備考)
    double DNumber = 0;
    int KNumber = 0;
    Currency JunTotal;
    QString SireNote;    // remark phrase (摘要)
    Currency SumPrice1;
    Currency SumPrice2;
    Currency SumPrice3;
    Currency Tax1;
    Currency Tax2;

    PurchaseTotals totals() const;
    void setTotals(const PurchaseTotals &totals);
};

// A purchase discount: a line whose price (in the slip's tax mode, or net of tax) is below zero,
// whatever the sign of its quantity (a discount taken back has a quantity below zero too). It
// changes what the goods cost and moves no stock. A return (a quantity below zero at a price of
// zero or more) takes its goods out. The one test of the journal, its rebuild and the total
// average.
inline bool IsPurchaseDiscount(Currency price, Currency netPrice)
{
    return price < Currency() || netPrice < Currency();
}

// A food line. ItemNo is the line's row on the slip, kept when rows in between are empty.
struct SireDetlRow {
    int ItemNo = 0;
    int FoodsID = 0;     // the food; a row without one (0) is no line
    double Number = 0;   // quantity in purchase units, negative for a return
    bool Kenpin = false; // received
    Currency Price;      // unit price in the slip's tax mode
    Currency SubTotal;   // line amount
    Currency Henpin;     // the amount again when the quantity is negative, else 0
    Currency Waribiki;   // the amount again when the price is negative, else 0
    Currency JunPrice;   // unit price without tax
    QString Taxation;    // taxation class, the food's

    // Shown with the line, read from the food register as it is today; not stored.
    QString FoodsNo;
    QString FoodsName;
    double Contents = 0; // the food's `Number`: content units per purchase unit
    QString Unit;        // content unit
    QString SiireUnit;   // purchase unit

    bool isFoodLine() const { return FoodsID > 0; }
    // A discount (IsPurchaseDiscount): it changes what was paid and moves no goods.
    bool isDiscount() const;
};
// Moved by its bytes when a slip's list of lines grows (its texts allow it), not line by line.
Q_DECLARE_TYPEINFO(SireDetlRow, Q_RELOCATABLE_TYPE);

inline bool SireDetlRow::isDiscount() const
{
    return IsPurchaseDiscount(Price, JunPrice);
}

struct PurchaseSlip {
    SireMastRow head;
    QList<SireDetlRow> lines; // food lines in ItemNo order
};
