#pragma once

#include "common/Currency.h"
#include "common/Periods.h"

#include <QString>

#include <vector>

class Db;

// Purchase tax by closing date: per supplier, the received (入荷) purchase slips whose closing date
// lies in the period (tax-excluded total, slip tax, total) plus the tax that payment statements
// closing in the period computed at closing time (their lines 9201, and 9222 of older databases;
// never the per-rate breakdown 9202/9203, which would count it twice).

struct PurchaseTaxRow {
    qint64 supplierId = 0;
    QString supplierName; // empty when the supplier is gone
    Currency JunTotal;
    Currency Tax;
    Currency Total;
};

// One row per supplier, in supplier ID order. Raises DbError.
std::vector<PurchaseTaxRow> QueryPurchaseTax(Db &db, const DateRange &period);

// The column sums.
PurchaseTaxRow PurchaseTaxTotals(const std::vector<PurchaseTaxRow> &rows);

// "2024/10/01～2024/10/31の締日集計を表示しています。"
QString PurchaseTaxStatus(const DateRange &period);
