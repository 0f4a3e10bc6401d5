#pragma once

#include "common/Tax.h"
#include "sales/SaleRows.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The figures of a sales slip: line amounts, discounts, returns, the taxable bases, tax and totals,
// and the prices of goods items in the slip's tax mode. Pure calculations; the window gathers the
// inputs and shows the results, the save stores them as they are.

// What a slip's figures depend on besides its lines.
struct SalesTaxContext {
    TaxCalendar calendar; // the company's tax-change date
    int taxMode = SalesTaxMode::None;
    int rounding = 0;     // the customer's TaxFrac, or the company's TaxFrac_H without a customer
    QDate taxDate;        // the slip's closing date
};

// Works out every figure of the slip. Each goods line (CostNo > 0) gets
//   SubTotal = price x quantity, held at four decimals (halves to even), rounded to whole yen by
//              the rounding mode;
//   Waribiki = SubTotal when the price is negative (a discount), else 0;
//   Henpin   = SubTotal when the quantity is negative (a return), else 0;
// the other lines are left as they are. The totals sum the lines; the bases go by the taxation
// class as of the tax date: from the tax-change date on "課税" is standard, "軽８％" reduced and
// anything else non-taxable; before it "非課税" is non-taxable and anything else standard. Tax
// mode 0 takes the tax contained in each base, 1 adds it to the total, 2 and none have no tax;
// without a tax mode the total is 0 too.
// A number out of range raises CurrencyOverflow (or InvalidFloatOperation); lines is then
// unchanged.
SaleTotals CalcSalesSlip(QList<SaleDetlRow> &lines, const SalesTaxContext &context);

// The same for the window: a number out of range shows "無効な数値が入力されました。" and gives
// nothing, leaving the lines as they were.
std::optional<SaleTotals> RecalcSlip(QList<SaleDetlRow> &lines, const SalesTaxContext &context);

// The tax total as the totals row shows it: the amount in tax modes 0 and 1, "---" otherwise.
QString TaxTotalText(int taxMode, Currency tax);

// A goods item's stored price in the slip's tax mode: its gross price in mode 0, its net price in
// modes 1 and 2 (each rounded to whole yen by the rounding mode), unchanged without a mode.
// priceIncludesTax is the item's `TaxFlg`, taxation its `Taxation`.
Currency PriceForTaxMode(const SalesTaxContext &context, Currency price, bool priceIncludesTax,
                         const QString &taxation);
// The goods item's price without tax.
Currency NetUnitPrice(const SalesTaxContext &context, Currency price, bool priceIncludesTax, const QString &taxation);
// The net unit price of a price typed on a line of the given taxation class (the typed price
// includes tax in mode 0).
Currency NetOfTypedPrice(const SalesTaxContext &context, Currency price, const QString &taxation);

// A goods item's price as the register keeps it.
struct GoodsPrice {
    Currency Price;
    bool TaxFlg = false; // the price includes tax
    QString Taxation;
};
// Prices every goods line afresh from the register in the slip's tax mode (Price and JunPrice);
// lines whose goods item is no longer in goods keep their prices. Recalculate afterwards.
void RepriceLines(QList<SaleDetlRow> &lines, const SalesTaxContext &context, const QHash<int, GoodsPrice> &goods);

// Whether the line prices should follow a change of the tax mode from lastMode (the mode the prices
// are in) to shownMode: the question to ask, or nothing when both are tax-excluded or both
// tax-included.
std::optional<QString> RepriceQuestion(int shownMode, int lastMode);
// Asks that question (warning, Yes/No). Yes: lastMode becomes shownMode and the answer is true.
// No, or no question: false, lastMode unchanged.
bool AskRepriceOnTaxChange(int shownMode, int &lastMode);
