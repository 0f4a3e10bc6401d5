/*
 * Copies a slip's figures between its header and PurchaseTotals, both ways through
 * CopySlipFigures.
 */
#include "purchasing/PurchaseRows.h"

#include "ledger/TradeRows.h"

PurchaseTotals SireMastRow::totals() const
{
    PurchaseTotals t;
    CopySlipFigures(*this, t);
    return t;
}

void SireMastRow::setTotals(const PurchaseTotals &t)
{
    CopySlipFigures(t, *this);
}
