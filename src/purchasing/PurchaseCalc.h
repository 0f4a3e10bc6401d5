#pragma once

#include "common/Tax.h"
#include "purchasing/PurchaseRows.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The figures of a purchase slip: line amounts, returns, discounts, the amounts by taxation class,
// tax and totals, and the food prices in the slip's tax mode. Pure calculations; the window gathers
// the inputs and shows the results, the save stores them as they are.

// What a slip's figures depend on besides its lines.
struct PurchaseTaxContext {
    TaxCalendar calendar; // the company's tax-change date
    int taxMode = PurchaseTaxMode::None;
    int rounding = 0;     // the supplier's TaxFrac, or the company's TaxFrac_S without a supplier
    QDate closingDate;    // the slip's closing date: every rate is taken at it
};

// Works out every figure of the slip. Each food line (FoodsID > 0) gets
//   SubTotal = price x quantity, held at four decimals (halves to even), rounded to whole yen by
//              the rounding mode;
//   Henpin   = SubTotal when the quantity is negative (a return), else 0;
//   Waribiki = SubTotal when the price is negative (a discount), else 0;
// other rows are left as they are. The amounts go by the taxation class at the closing date: from
// the tax-change date on "課税" is standard, "軽８％" reduced and anything else other; before it
// "非課税" is other and anything else standard. Tax mode 0 takes the tax contained in the standard
// and reduced amounts, 1 adds it to the total, each rate rounded to whole yen on its own; mode 2
// has no tax; without a mode total and tax stay 0.
// A number out of range raises CurrencyOverflow (or InvalidFloatOperation); lines is then unchanged.
PurchaseTotals CalcPurchaseSlip(QList<SireDetlRow> &lines, const PurchaseTaxContext &context);

// The same for the window: a number out of range shows "無効な数値が入力されました。" and gives
// nothing, leaving the lines as they were.
std::optional<PurchaseTotals> RecalcPurchaseSlip(QList<SireDetlRow> &lines, const PurchaseTaxContext &context);

// The tax as the totals row shows it: the amount in tax modes 0 and 1, "---" otherwise.
QString PurchaseTaxText(int taxMode, Currency tax);
// The captions of the totals row's total and tax columns: "税込金額"/"内税" in mode 0,
// "税込金額"/"外税" in mode 1, "税抜金額"/"外税" otherwise.
QString PurchaseTotalCaption(int taxMode);
QString PurchaseTaxCaption(int taxMode);

// A food's stored price in the slip's tax mode: its gross price in mode 0, its net price in modes 1
// and 2 (each rounded to whole yen by the rounding mode), unchanged without a mode.
// priceIncludesTax is the food's `TaxChk`, taxation its `Taxation`.
Currency PriceForTaxMode(const PurchaseTaxContext &context, Currency price, bool priceIncludesTax,
                         const QString &taxation);
// The food's price without tax.
Currency NetUnitPrice(const PurchaseTaxContext &context, Currency price, bool priceIncludesTax,
                      const QString &taxation);
// The net unit price of a price typed on a line of the given taxation class: the typed price
// includes tax exactly in mode 0.
Currency NetOfTypedPrice(const PurchaseTaxContext &context, Currency price, const QString &taxation);

// A food's price as the register keeps it.
struct FoodPrice {
    Currency Price;
    bool TaxChk = false; // the price includes tax
    QString Taxation;
};
// Prices every food line afresh from the register in the slip's tax mode (Price and JunPrice);
// lines whose food is no longer in the register keep their prices. Recalculate afterwards.
void RepriceLines(QList<SireDetlRow> &lines, const PurchaseTaxContext &context, const QHash<int, FoodPrice> &foods);

// Whether the line prices should follow a change of the tax mode from pricingMode (the mode the
// prices are in) to newMode: the question to ask between mode 0 and modes 1 or 2, nothing otherwise.
std::optional<QString> PurchaseRepriceQuestion(int newMode, int pricingMode);
// Asks that question (warning, Yes/No). Yes: pricingMode becomes newMode and the answer is true.
// No, or no question: false, pricingMode unchanged.
bool AskPurchaseRepriceOnTaxChange(int newMode, int &pricingMode);
