#pragma once

#include "common/Currency.h"
#include "ledger/TradeRows.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

// The rows of one sales slip: its header in `SaleMast` and its goods lines in `SaleDetl`, each
// member under its column's name.

// `TTaxMode`, the slip's `TaxJob` (and a customer's `Taxjob`): how tax is worked out.
namespace SalesTaxMode {
inline constexpr int None = -1;      // no mode chosen: no tax and no slip total
inline constexpr int Included = 0;   // "税込": prices include tax
inline constexpr int PerSlip = 1;    // "税抜(伝票計)": tax added per slip, stored as tax lines
inline constexpr int OnInvoice = 2;  // "税抜(請求計)": tax added on the invoice
} // namespace SalesTaxMode

// `TSlipLineCode`: goods lines carry their row (1 to 8999); a slip of tax mode 1 adds three tax
// lines (Price = the taxable base, SubTotal = the tax).
namespace SaleLineCode {
inline constexpr int LastGoodsLine = TradeLineCode::LastItemLine;
inline constexpr int SlipTax = TradeLineCode::SlipTax;                 // "＜伝票計消費税＞": both rates together
inline constexpr int SlipTaxStandard = TradeLineCode::SlipTaxStandard; // the standard rate
inline constexpr int SlipTaxReduced = TradeLineCode::SlipTaxReduced;   // the reduced rate
} // namespace SaleLineCode

// The `Card` text of every sales slip header.
inline constexpr char16_t SaleCardText[] = u"売上";

// The figures of a slip that the calculation gives and the header stores.
struct SaleTotals {
    Currency Genka;     // cost of the goods sold
    Currency Rieki;     // profit: SumTotal - Genka
    Currency Henpin;    // returns (lines with a negative quantity)
    Currency Waribiki;  // discounts (lines with a negative price)
    Currency Total;     // slip total
    Currency Tax;       // Tax1 + Tax2 in modes 0 and 1, else 0
    Currency SumTotal;  // sum of the line amounts
    Currency JunTotal;  // sum of net unit price x quantity
    double DNumber = 0; // sum of the quantities
    int KNumber = 0;    // number of goods lines
    Currency SumPrice1; // standard-rate base
    Currency SumPrice2; // reduced-rate base
    Currency SumPrice3; // non-taxable base
    Currency Tax1;      // tax on SumPrice1
    Currency Tax2;      // tax on SumPrice2
    bool operator==(const SaleTotals &) const = default;
};

struct SaleMastRow {
    qint64 ID = 0;        // 0 for a slip not stored yet
    qint64 SalesNo = 0;   // 0: the next number of the counter on save
    QString Card = QString::fromUtf16(SaleCardText);
    qint64 CustomerID = 0;
    QDate SalesDate;
    int Fix_0 = 0;        // deal kind (`TDealKind`)
    int TaxJob = 0;       // tax mode (SalesTaxMode)
    QDate SimeDate;       // closing date, also the date taxes are worked out by
    QDate SihaDate;       // collection date
    Currency SumTotal;
    Currency Tax;
    Currency Total;
    Currency Waribiki;
    Currency Henpin;
    Currency Rieki;
    Currency Genka;
    QString Memo;
    double DNumber = 0;
    int KNumber = 0;
    Currency JunTotal;
    int Man = 0;
    int Woman = 0;
    QTime InTime;
    QTime OutTime;
    int GuestType = -1;   // -1: none chosen, stored as NULL
    int GuestAge = -1;    // likewise
    Currency SumPrice1;
    Currency SumPrice2;
    Currency SumPrice3;
    Currency Tax1;
    Currency Tax2;

    SaleTotals totals() const;
    void setTotals(const SaleTotals &totals);
};

// A goods line. ItemNo is the line's row on the slip, kept when rows in between are empty.
struct SaleDetlRow {
    int ItemNo = 0;
    int GoodsNo = 0;
    int CostNo = 0;      // the goods item; a row without one (0) is no line
    QString Bikou;       // remark
    double Number = 0;   // quantity, negative for a return
    Currency Price;      // unit price in the slip's tax mode
    Currency SubTotal;   // line amount
    Currency Genka;      // unit cost
    Currency Waribiki;   // the amount again when the price is negative, else 0
    Currency Henpin;     // the amount again when the quantity is negative, else 0
    Currency JunPrice;   // unit price without tax
    QString Taxation;    // taxation class

    // Shown with the line, read from the goods register as it is today; not stored.
    QString CostName;
    QString Unit;

    bool isGoodsLine() const { return CostNo > 0; }
};

struct SalesSlip {
    SaleMastRow head;
    QList<SaleDetlRow> lines; // goods lines in ItemNo order
};
