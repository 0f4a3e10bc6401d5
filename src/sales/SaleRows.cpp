/*
 * Copies a slip's calculated figures between header and SaleTotals; Genka and Rieki are assigned
 * separately, beside the shared CopySlipFigures.
 */
#include "sales/SaleRows.h"

#include "ledger/TradeRows.h"

SaleTotals SaleMastRow::totals() const
{
    SaleTotals t;
    CopySlipFigures(*this, t);
    t.Genka = Genka;
    t.Rieki = Rieki;
    return t;
}

void SaleMastRow::setTotals(const SaleTotals &t)
{
    CopySlipFigures(t, *this);
    Genka = t.Genka;
    Rieki = t.Rieki;
}
